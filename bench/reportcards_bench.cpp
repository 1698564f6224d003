// The report cards of a whole 1,000-student school (every primary and secondary group, first
// evaluation): assembled from the school tables and written to PDF, one file per student and one
// combined file, in pages per second. Beside it, in the same run, LibreOffice converting the same
// cards of a 300-page sample from DOCX to PDF (`soffice --headless --convert-to pdf`, launch
// included), the way a school would otherwise turn exported cards into PDF files, and in turns with
// that the same pages as plain HTML: the floor of LibreOffice's reading of our DOCX.
#include "data/referencetables.h"
#include "data/rutinas.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"
#include "reportcards/cardassembly.h"
#include "reportcards/cardreport.h"
#include "reportcards/cardselection.h"
#include "support/officepages.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

using namespace tz::reportcards;

struct Group {
    CardScope scope;
    CardRun run;
    CardHeader header;
};

// The demo school's tables in memory, and every group's cards assembled once.
struct School {
    QTemporaryDir dir;
    QSqlDatabase db;
    QList<Group> groups;
    int cards = 0;

    School() {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("demo"));
        options.students = 1000;
        const tz::demo::Summary summary = tz::demo::generate(options);
        db = tz::db::openInMemory(QStringLiteral("reportcards_bench"));
        for (auto it = summary.plainTables.cbegin(); it != summary.plainTables.cend(); ++it) {
            QString name = it.key().toLower();
            name.chop(4);
            if (name == u"profedg")
                name = QStringLiteral("profesores");
            tz::db::importTable(db, it.value(), name);
        }
        tz::data::loadReferenceTables(db);
        const CardHeader centre = CardHeader::fromSchool(db);
        for (const QString& course : cursosBoletin(db, summary.schoolYear)) {
            for (const QString& group : gruposCurso(db, summary.schoolYear, course)) {
                Group g;
                g.scope.schoolYear = summary.schoolYear;
                g.scope.course = course;
                g.scope.group = group;
                g.scope.evaluation = QStringLiteral("1");
                g.scope.law = rutinas::leyCurso(course, summary.schoolYear.left(4));
                g.scope.options.faltas = true;
                g.scope.options.logotipo = true;
                QStringList numeros;
                for (const CardStudent& s : alumnosGrupo(db, summary.schoolYear, course, group))
                    numeros << s.numero;
                g.run = CardAssembly(db, g.scope).assemble(numeros);
                g.header = centre;
                g.header.readTutor(db, group, summary.schoolYear.left(4));
                cards += int(g.run.cards.size());
                groups.append(g);
            }
        }
    }

    // The cards of the first `groupCount` groups (all of them when negative) in one document.
    tz::report::ReportDocument combined(qsizetype groupCount = -1) const {
        tz::report::ReportDocument document;
        for (const Group& g : groupCount < 0 ? groups : groups.first(std::min(groupCount, groups.size()))) {
            tz::report::Report report = cardReport(g.run, g.scope, g.header);
            report.prepareInto(document);
        }
        return document;
    }
};

School& school() {
    static School instance;
    return instance;
}

void reportPages(benchmark::State& state, int pages) {
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] =
        benchmark::Counter(pages * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Assembling every card from the tables (no output).
void BM_AssembleCards(benchmark::State& state) {
    School& s = school();
    int cards = 0;
    for (auto _ : state) {
        cards = 0;
        for (const Group& g : s.groups) {
            QStringList numeros;
            for (const ReportCard& c : g.run.cards)
                numeros << c.numero;
            cards += int(CardAssembly(s.db, g.scope).assemble(numeros).cards.size());
        }
    }
    state.counters["cards"] = cards;
    state.counters["cards_per_s"] =
        benchmark::Counter(cards * double(state.iterations()), benchmark::Counter::kIsRate);
}

// "Directo a PDF": one file per student.
void BM_PdfPerStudent(benchmark::State& state) {
    School& s = school();
    int pages = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        pages = 0;
        for (const Group& g : s.groups) {
            const PdfRun written = writeCardPdfs(g.run, g.scope, g.header, out.path());
            if (!written.failed.isEmpty())
                throw std::runtime_error(written.failed.first().toStdString());
            pages += int(written.files.size());
        }
    }
    reportPages(state, pages);
}

// Every card of the school in one PDF.
void BM_PdfCombined(benchmark::State& state) {
    School& s = school();
    int pages = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        const tz::report::ReportDocument document = s.combined();
        pages = document.pageCount();
        tz::report::exportDocument(document, tz::report::ExportFormat::Pdf,
                                   out.filePath(QStringLiteral("todos.pdf")));
    }
    reportPages(state, pages);
}

// LibreOffice takes minutes over the whole school's cards, so it and our engine are compared on the
// cards of the first groups: enough of them for 300 pages, so that LibreOffice's launch is a small
// part of its time.
constexpr int kSamplePages = 300;

qsizetype sampleGroups() {
    static const qsizetype groups = [] {
        const School& s = school();
        for (qsizetype n = 1; n < s.groups.size(); ++n) {
            if (s.combined(n).pageCount() >= kSamplePages)
                return n;
        }
        return s.groups.size();
    }();
    return groups;
}

// The sample's cards in one PDF, by our engine.
void BM_PdfCombinedSample(benchmark::State& state) {
    School& s = school();
    int pages = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        const tz::report::ReportDocument document = s.combined(sampleGroups());
        pages = document.pageCount();
        tz::report::exportDocument(document, tz::report::ExportFormat::Pdf,
                                   out.filePath(QStringLiteral("muestra.pdf")));
    }
    reportPages(state, pages);
}

// LibreOffice converting the same sample's cards from our DOCX, beside the same pages as plain HTML,
// in turns (see compareInLibreOffice).
void BM_LibreOfficeDocxToPdf(benchmark::State& state) {
    tz::bench::compareInLibreOffice(state, school().combined(sampleGroups()), QStringLiteral("muestra"));
}

} // namespace

BENCHMARK(BM_AssembleCards)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PdfPerStudent)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfCombined)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfCombinedSample)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibreOfficeDocxToPdf)->Unit(benchmark::kSecond)->Iterations(2)->UseManualTime();
