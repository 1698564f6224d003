// The report cards of a whole school (every primary and secondary group, first evaluation): assembled
// from the school tables and written to PDF, one file per student and one combined file, in pages per
// second. Beside it, in the same run, LibreOffice converting the same cards of a 300-page sample from
// DOCX to PDF (`soffice --headless --convert-to pdf`, launch included), the way a school would
// otherwise turn exported cards into PDF files, and in turns with that the same pages as plain HTML:
// the floor of LibreOffice's reading of our DOCX.
//
// BM_WholeSchoolPdfMemory runs the whole school's cards into one PDF in a process of its own (this
// program, started again with --cards), at 1,000, 5,000 and 10,000 students, and reads its peak
// memory from the kernel; in turns with it, the floor: the same process loading the same tables and
// assembling the same cards, group by group, without laying out or writing a page. Each group's cards
// go into the PDF as they are laid out, so the peak should stay near the floor's whatever the number
// of groups: what the PDF adds is one group's pages, and grows only with the largest group.
#include "data/referencetables.h"
#include "data/rutinas.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/pdfexport.h"
#include "platform/report/reportdocument.h"
#include "reportcards/cardassembly.h"
#include "reportcards/cardreport.h"
#include "reportcards/cardselection.h"
#include "support/childprocess.h"
#include "support/officepages.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

using namespace tz::reportcards;

struct Group {
    CardScope scope;
    CardRun run;
    CardHeader header;
};

// The name of a generated table file in the school database.
QString tableName(const QString& file) {
    QString name = file.toLower();
    name.chop(4);
    return name == u"profedg" ? QStringLiteral("profesores") : name;
}

// Every group's cards of the school year (first evaluation, with absences and logo), handed to `use`
// one group at a time, assembled from the tables.
template <typename Use> void forEachGroup(const QSqlDatabase& db, const QString& schoolYear, const Use& use) {
    const CardHeader centre = CardHeader::fromSchool(db);
    for (const QString& course : cursosBoletin(db, schoolYear)) {
        for (const QString& group : gruposCurso(db, schoolYear, course)) {
            Group g;
            g.scope.schoolYear = schoolYear;
            g.scope.course = course;
            g.scope.group = group;
            g.scope.evaluation = QStringLiteral("1");
            g.scope.law = rutinas::leyCurso(course, schoolYear.left(4));
            g.scope.options.faltas = true;
            g.scope.options.logotipo = true;
            QStringList numeros;
            for (const CardStudent& s : alumnosGrupo(db, schoolYear, course, group))
                numeros << s.numero;
            g.run = CardAssembly(db, g.scope).assemble(numeros);
            g.header = centre;
            g.header.readTutor(db, group, schoolYear.left(4));
            use(g);
        }
    }
}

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
        for (auto it = summary.plainTables.cbegin(); it != summary.plainTables.cend(); ++it)
            tz::db::importTable(db, it.value(), tableName(it.key()));
        tz::data::loadReferenceTables(db);
        forEachGroup(db, summary.schoolYear, [this](const Group& g) {
            cards += int(g.run.cards.size());
            groups.append(g);
        });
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

// Every card of the school in one PDF, each group's cards written as they are laid out.
void BM_PdfCombined(benchmark::State& state) {
    School& s = school();
    int pages = 0;
    for (auto _ : state) {
        QTemporaryDir out;
        tz::report::PdfFile pdf(out.filePath(QStringLiteral("todos.pdf")));
        for (const Group& g : s.groups)
            pdf.add(cardReport(g.run, g.scope, g.header).prepare());
        pages = pdf.pageCount();
        pdf.finish();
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

// A generated school's plain tables as .dbf files, for the processes that make its cards.
struct SchoolTables {
    QTemporaryDir dir;
    QString folder;
    QString schoolYear;

    explicit SchoolTables(int students) {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("demo"));
        options.students = students;
        const tz::demo::Summary summary = tz::demo::generate(options);
        folder = dir.filePath(QStringLiteral("tablas"));
        QDir().mkpath(folder);
        for (auto it = summary.plainTables.cbegin(); it != summary.plainTables.cend(); ++it)
            tz::dbf::write(folder + u'/' + tableName(it.key()) + QStringLiteral(".dbf"), it.value());
        schoolYear = summary.schoolYear;
        QDir(options.outputFolder).removeRecursively();
    }
};

std::map<int, std::unique_ptr<SchoolTables>> g_tables;

SchoolTables& schoolTables(int students) {
    std::unique_ptr<SchoolTables>& s = g_tables[students];
    if (!s)
        s = std::make_unique<SchoolTables>(students);
    return *s;
}

// How the cards process treats the cards it assembles.
enum class CardsMode {
    Streamed, // each group's cards into the one PDF as they are laid out
    Held,     // every group's pages in one document, then the PDF (how the engine worked before)
    Floor,    // assembled only: the tables and the cards' data, no page
};

// One whole school's cards, in this process (started with --cards): the school tables of `tables`
// loaded into memory as the program holds them, every group's cards assembled and, unless for the
// floor, written into one PDF `out`. Prints the cards, the pages and the largest group's cards.
int cardsOnce(const QString& tables, const QString& schoolYear, const QString& out, CardsMode mode) {
    const QSqlDatabase db = tz::db::openInMemory(QStringLiteral("cards"));
    for (const QFileInfo& file : QDir(tables).entryInfoList({QStringLiteral("*.dbf")}, QDir::Files))
        tz::db::importDbf(db, file.filePath(), file.completeBaseName());
    // The keys the program's school database has on its large tables.
    tz::db::run(db, QStringLiteral("CREATE INDEX eval_clave ON eval (numero, anno, curso, n_eval)"));
    tz::db::run(db, QStringLiteral("CREATE INDEX historia_alumno ON historia (numero, anno)"));
    tz::data::loadReferenceTables(db);
    std::optional<tz::report::PdfFile> pdf;
    if (mode == CardsMode::Streamed)
        pdf.emplace(out);
    tz::report::ReportDocument held;
    int cards = 0;
    int largestGroup = 0;
    forEachGroup(db, schoolYear, [&](const Group& g) {
        cards += int(g.run.cards.size());
        largestGroup = std::max(largestGroup, int(g.run.cards.size()));
        if (mode == CardsMode::Streamed)
            pdf->add(cardReport(g.run, g.scope, g.header).prepare());
        else if (mode == CardsMode::Held)
            cardReport(g.run, g.scope, g.header).prepareInto(held);
    });
    int pages = 0;
    if (pdf) {
        pages = pdf->pageCount();
        pdf->finish();
    } else if (mode == CardsMode::Held) {
        pages = held.pageCount();
        tz::report::exportDocument(held, tz::report::ExportFormat::Pdf, out);
    }
    std::printf("%d %d %d\n", cards, pages, largestGroup);
    std::fflush(stdout);
    return 0;
}

QString modeWord(CardsMode mode) {
    return mode == CardsMode::Streamed ? QStringLiteral("pdf")
           : mode == CardsMode::Held   ? QStringLiteral("held")
                                       : QStringLiteral("floor");
}

struct CardsRun {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMb = 0;
    int cards = 0;
    int pages = 0;
    int largestGroup = 0;
};

CardsRun runCards(const SchoolTables& s, const QString& workFolder, CardsMode mode) {
    const QString self = QCoreApplication::applicationFilePath();
    const tz::bench::ChildRun run =
        tz::bench::runMeasured(self, workFolder + QStringLiteral("/peak"),
                               {self, QStringLiteral("--cards"), s.folder, s.schoolYear,
                                workFolder + QStringLiteral("/todos.pdf"), modeWord(mode)});
    const QStringList printed = QString::fromUtf8(run.output).simplified().split(u' ');
    return {run.seconds,
            run.cpuSeconds,
            run.peakMb,
            printed.value(0).toInt(),
            printed.value(1).toInt(),
            printed.value(2).toInt()};
}

// The whole school's cards in one PDF, written as they are laid out, against the floor (the same
// process without a page), in turns. The goal: a peak under 150 MB at 10,000 students, and a time per
// page that does not grow with the school. The time per page is given in processor time too: on a
// shared machine the wall time of one pair wanders by a factor of two or three with the load.
void BM_WholeSchoolPdfMemory(benchmark::State& state) {
    const SchoolTables& s = schoolTables(int(state.range(0)));
    QTemporaryDir work;
    double ours = 0, floor = 0, oursCpu = 0, floorCpu = 0, oursPeak = 0, floorPeak = 0;
    CardsRun last;
    double pdfMb = 0;
    int round = 0;
    for (auto _ : state) {
        CardsRun f;
        if (round % 2 == 1)
            f = runCards(s, work.path(), CardsMode::Floor);
        last = runCards(s, work.path(), CardsMode::Streamed);
        pdfMb = double(QFileInfo(work.filePath(QStringLiteral("todos.pdf"))).size()) / 1e6;
        if (round++ % 2 == 0)
            f = runCards(s, work.path(), CardsMode::Floor);
        ours += last.seconds;
        floor += f.seconds;
        oursCpu += last.cpuSeconds;
        floorCpu += f.cpuSeconds;
        oursPeak = std::max(oursPeak, last.peakMb);
        floorPeak = std::max(floorPeak, f.peakMb);
        state.SetIterationTime(last.seconds);
    }
    const double n = double(state.iterations());
    state.counters["cards"] = last.cards;
    state.counters["pages"] = last.pages;
    state.counters["largest_group"] = last.largestGroup;
    state.counters["pdf_MB"] = pdfMb;
    state.counters["ours_peak_MB"] = oursPeak;
    state.counters["floor_peak_MB"] = floorPeak;
    state.counters["ours_s"] = ours / n;
    state.counters["floor_s"] = floor / n;
    // What the pages themselves cost, the floor's work taken out: flat when the time is linear.
    state.counters["pages_ms_per_page"] = (ours - floor) / n / std::max(last.pages, 1) * 1e3;
    state.counters["ours_cpu_s"] = oursCpu / n;
    state.counters["floor_cpu_s"] = floorCpu / n;
    state.counters["pages_cpu_ms_per_page"] = (oursCpu - floorCpu) / n / std::max(last.pages, 1) * 1e3;
}

// The same cards with every page held in one document before the PDF is written, as the engine did
// before: what writing the pages as they come saves.
void BM_WholeSchoolPdfHeldMemory(benchmark::State& state) {
    const SchoolTables& s = schoolTables(int(state.range(0)));
    QTemporaryDir work;
    CardsRun last;
    for (auto _ : state) {
        last = runCards(s, work.path(), CardsMode::Held);
        state.SetIterationTime(last.seconds);
    }
    state.counters["pages"] = last.pages;
    state.counters["held_peak_MB"] = last.peakMb;
    state.counters["held_s"] = last.seconds;
}

} // namespace

BENCHMARK(BM_AssembleCards)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_PdfPerStudent)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfCombined)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PdfCombinedSample)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibreOfficeDocxToPdf)->Unit(benchmark::kSecond)->Iterations(5)->UseManualTime();
// Three pairs per size: the peak memory barely moves from run to run, but the times of one pair do
// on a busy machine; at 10,000 students a pair takes about a minute.
BENCHMARK(BM_WholeSchoolPdfMemory)
    ->ArgName("students")
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_WholeSchoolPdfHeldMemory)
    ->ArgName("students")
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    if (const int status = tz::bench::peakOfMain(argc, argv); status >= 0)
        return status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 6 && QByteArrayView(argv[1]) == "--cards") {
        const QByteArrayView word(argv[5]);
        const CardsMode mode = word == "pdf"    ? CardsMode::Streamed
                               : word == "held" ? CardsMode::Held
                                                : CardsMode::Floor;
        try {
            return cardsOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                             QString::fromLocal8Bit(argv[4]), mode);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "reportcards_bench: %s\n", e.what());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reportcards_bench: %s\n", e.what());
        status = 1;
    }
    g_tables.clear();
    benchmark::Shutdown();
    return status;
}
