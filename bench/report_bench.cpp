// Report engine throughput: a 1,000-page report (one report card per student and page, ten fields
// and a table of grades each, its page numbers its own) prepared and written to PDF, and a combined
// report of 1,000 students whose long observation texts run over two pages each. The goal is at
// least 50 pages per second.
//
// BM_DocxInLibreOffice has LibreOffice convert our DOCX of 10, 100, 300 and 1,000 report cards to
// PDF and, in the same run, the same pages written as plain HTML (the texts, the same tables, no
// header or footer parts): each conversion a whole `soffice` process, launch included, the two
// alternating. Ours should stay within 1.5x of the HTML at every size, its seconds per page flat.
// The cards come as one numbering, and as a numbering (and a section) each. soffice must be
// installed; skipped otherwise.
#include "platform/report/docxexport.h"
#include "platform/report/pdfexport.h"
#include "platform/report/report.h"
#include "platform/report/templateparser.h"
#include "platform/sys/files.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

constexpr int kStudents = 1000;
constexpr int kGradesPerStudent = 10;

const char* const kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<report name="boletines" fontSize="10">
  <page size="A4" margins="10">
    <pageHeader height="22">
      <text x="0" y="0" w="190" h="7" size="13" bold="true" align="center">COLEGIO DE EDUCACIÓN INFANTIL Y PRIMARIA</text>
      <text x="0" y="7" w="190" h="6" align="center">[centro] – Curso académico [anno]</text>
      <line x1="0" y1="15" x2="190" y2="15" width="0.4"/>
    </pageHeader>
    <data name="alumno" dataset="alumnos" height="62" startNewPage="true">
      <text x="0" y="0" w="30" h="6" bold="true">Alumno/a:</text>
      <text x="30" y="0" w="160" h="6">[alumnos.apellidos], [alumnos.nombre]</text>
      <text x="0" y="7" w="30" h="6" bold="true">Número:</text>
      <text x="30" y="7" w="40" h="6">[alumnos.numero]</text>
      <text x="75" y="7" w="30" h="6" bold="true">Curso:</text>
      <text x="105" y="7" w="85" h="6">[alumnos.curso] – Grupo [alumnos.grupo]</text>
      <text x="0" y="14" w="30" h="6" bold="true">Nacimiento:</text>
      <text x="30" y="14" w="40" h="6">[alumnos.nacimiento]</text>
      <text x="75" y="14" w="30" h="6" bold="true">Localidad:</text>
      <text x="105" y="14" w="85" h="6">[alumnos.localidad]</text>
      <text x="0" y="21" w="30" h="6" bold="true">Domicilio:</text>
      <text x="30" y="21" w="160" h="6">[alumnos.domicilio]</text>
      <text x="0" y="28" w="30" h="6" bold="true">Tutor/a:</text>
      <text x="30" y="28" w="160" h="6">[alumnos.tutor]</text>
      <text x="0" y="35" w="190" h="20" frame="all" stretch="text">Observaciones: [alumnos.observaciones]</text>
      <text x="0" y="56" w="130" h="6" bold="true" fill="#E0E0E0" frame="all">Áreas cursadas</text>
      <text x="130" y="56" w="30" h="6" bold="true" fill="#E0E0E0" frame="all" align="center">Calificación</text>
      <text x="160" y="56" w="30" h="6" bold="true" fill="#E0E0E0" frame="all" align="center">Medidas</text>
      <data name="nota" dataset="notas" height="6" filter="numero = alumnos.numero">
        <text x="0" y="0" w="130" h="6" frame="all">[notas.area]</text>
        <text x="130" y="0" w="30" h="6" frame="all" align="center">[notas.nota]</text>
        <text x="160" y="0" w="30" h="6" frame="all" align="center">[notas.medida]</text>
      </data>
    </data>
    <pageFooter height="8">
      <text x="150" y="2" w="40" h="6" align="right">Página [Page] de [TotalPages]</text>
    </pageFooter>
  </page>
</report>
)";

const char* const kAreas[kGradesPerStudent] = {"Ciencias de la Naturaleza",
                                               "Ciencias Sociales",
                                               "Educación Artística",
                                               "Educación Física",
                                               "Lengua Castellana y Literatura",
                                               "Primera Lengua Extranjera: Inglés",
                                               "Matemáticas",
                                               "Religión Católica",
                                               "Valores Sociales y Cívicos",
                                               "Segunda Lengua Extranjera: Francés"};

QString observation(int student, int words) {
    static const QStringList kWords =
        QStringLiteral("el alumno trabaja con constancia y participa en clase debe cuidar la "
                       "presentación de sus trabajos y la ortografía muestra interés por la "
                       "lectura y progresa adecuadamente en todas las áreas")
            .split(u' ');
    QStringList out;
    for (int i = 0; i < words; ++i)
        out.append(kWords[(i + student) % kWords.size()]);
    return out.join(u' ') + u'.';
}

// The same cards, each with its own page numbers and the student's name in the page footer, as
// the program's report cards are: each card is a section of its own in the DOCX export.
QByteArray cardsOfTheirOwn() {
    return QByteArray(kTemplate)
        .replace("startNewPage=\"true\"", "resetPageNumbers=\"true\"")
        .replace("<text x=\"150\" y=\"2\"",
                 "<text x=\"0\" y=\"2\" w=\"150\" h=\"6\">[alumnos.apellidos], [alumnos.nombre]</text>"
                 "<text x=\"150\" y=\"2\"");
}

tz::report::Report makeReport(int studentCount = kStudents, int observationWords = 0,
                              bool ownNumbering = false) {
    tz::report::Report report(tz::report::parseTemplate(
        ownNumbering ? cardsOfTheirOwn() : QByteArray(kTemplate), QStringLiteral("boletines.xml")));
    tz::report::RowSet students({"numero", "apellidos", "nombre", "curso", "grupo", "nacimiento", "localidad",
                                 "domicilio", "tutor", "observaciones"});
    tz::report::RowSet grades({"numero", "area", "nota", "medida"});
    for (int i = 0; i < studentCount; ++i) {
        const QString number = QStringLiteral("%1").arg(100000 + i);
        students.addRow(
            {number, QStringLiteral("Núñez Peña %1").arg(i), QStringLiteral("María José"),
             QStringLiteral("5º Primaria"), QStringLiteral("P5A"), QStringLiteral("12/03/2014"),
             QStringLiteral("Mérida"), QStringLiteral("Calle de la Constitución, %1").arg(i % 90 + 1),
             QStringLiteral("Fernández Gómez, Ana"),
             observationWords > 0
                 ? observation(i, observationWords)
                 : QStringLiteral("Trabaja con constancia y participa en clase; debe cuidar la presentación "
                                  "de sus trabajos y la ortografía.")});
        for (int a = 0; a < kGradesPerStudent; ++a)
            grades.addRow({number, QString::fromUtf8(kAreas[a]), (i + a) % 10 + 1, a % 3 == 0 ? "RE" : ""});
    }
    report.setDataset(QStringLiteral("alumnos"), students);
    report.setDataset(QStringLiteral("notas"), grades);
    report.setVariable(QStringLiteral("centro"), QStringLiteral("CEIP Los Almendros"));
    report.setVariable(QStringLiteral("anno"), QStringLiteral("2024-2025"));
    return report;
}

void BM_ReportToPdf(benchmark::State& state) {
    tz::report::Report report = makeReport();
    qint64 pages = 0;
    for (auto _ : state) {
        const tz::report::ReportDocument document = report.prepare();
        const QByteArray pdf = tz::report::pdfBytes(document);
        benchmark::DoNotOptimize(pdf.size());
        if (document.pageCount() != kStudents) {
            state.SkipWithError("not one page per student");
            return;
        }
        pages += document.pageCount();
    }
    state.counters["paginas/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ReportLayoutOnly(benchmark::State& state) {
    tz::report::Report report = makeReport();
    qint64 pages = 0;
    for (auto _ : state) {
        const tz::report::ReportDocument document = report.prepare();
        pages += document.pageCount();
    }
    state.counters["paginas/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReportLayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// One report per student appended into one document, as the end-of-stage reports are; every
// student's observations fill more than a page, so each band splits.
void BM_CombinedLongTextsToPdf(benchmark::State& state) {
    constexpr int kWords = 900;
    qint64 pages = 0;
    for (auto _ : state) {
        tz::report::ReportDocument all;
        for (int i = 0; i < kStudents; ++i) {
            tz::report::Report report = makeReport(1, kWords + i % 50);
            report.prepareInto(all);
        }
        const QByteArray pdf = tz::report::pdfBytes(all);
        benchmark::DoNotOptimize(pdf.size());
        if (all.pageCount() < 2 * kStudents) {
            state.SkipWithError("the observations do not run over two pages");
            return;
        }
        pages += all.pageCount();
    }
    state.counters["paginas/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CombinedLongTextsToPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same pages as HTML, the way a plain writer would put them: a paragraph for a lone text, one
// table for rows of texts side by side (and framed texts), a rule for a line, a page break
// before every page; the header and footer as paragraphs of each page.
QByteArray htmlOf(const tz::report::ReportDocument& document) {
    using namespace tz::report;
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                                  "<style>body{font-family:Arial;font-size:10pt}p{margin:0}"
                                  "table{border-collapse:collapse}td{padding:0 0.5mm}</style></head><body>")
                       .arg(document.title.toHtmlEscaped());
    const auto style = [&](const TextItem& text) {
        const FontStyle& font = document.font(text.font);
        return QStringLiteral("font-size:%1pt;%2%3text-align:%4")
            .arg(font.size)
            .arg(font.bold ? QStringLiteral("font-weight:bold;") : QString(),
                 font.italic ? QStringLiteral("font-style:italic;") : QString(),
                 text.align == HAlign::Center  ? QStringLiteral("center")
                 : text.align == HAlign::Right ? QStringLiteral("right")
                                               : QStringLiteral("left"));
    };
    const auto escaped = [](const QString& text) {
        return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    };
    for (size_t p = 0; p < document.pages().size(); ++p) {
        const LaidOutPage& page = document.pages()[p];
        struct Cell {
            const TextItem* text;
            const RectItem* frame;
        };
        std::vector<std::pair<double, std::vector<Cell>>> rows; // by top
        std::vector<double> rules;
        for (size_t i = 0; i < page.items.size(); ++i) {
            const RectItem* frame = std::get_if<RectItem>(&page.items[i]);
            const TextItem* text =
                frame && i + 1 < page.items.size() ? std::get_if<TextItem>(&page.items[i + 1]) : nullptr;
            if (frame && text && text->box == frame->box)
                ++i;
            else if (!frame)
                text = std::get_if<TextItem>(&page.items[i]);
            else
                frame = nullptr;
            if (const auto* line = std::get_if<LineItem>(&page.items[i]))
                rules.push_back(line->from.y());
            if (!text || text->text.trimmed().isEmpty())
                continue;
            auto row = std::find_if(rows.begin(), rows.end(),
                                    [&](const auto& r) { return std::abs(r.first - text->box.top()) < 0.3; });
            if (row == rows.end())
                row = rows.insert(rows.end(), {text->box.top(), {}});
            row->second.push_back({text, frame});
        }
        for (double y : rules)
            rows.push_back({y, {}});
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The page's first paragraph or table starts a new page (LibreOffice does not break before a
        // division).
        QString pageBreak = p > 0 ? QStringLiteral("page-break-before:always;") : QString();
        bool inTable = false;
        for (auto& [top, cells] : rows) {
            std::sort(cells.begin(), cells.end(),
                      [](const Cell& a, const Cell& b) { return a.text->box.left() < b.text->box.left(); });
            const bool tableRow = cells.size() > 1 || (cells.size() == 1 && cells[0].frame);
            if (inTable && !tableRow)
                html += QStringLiteral("</table>");
            if (cells.empty()) {
                html += QStringLiteral("<hr style=\"%1\">").arg(pageBreak);
            } else if (!tableRow) {
                html += QStringLiteral("<p style=\"%1margin-left:%2mm;width:%3mm;%4\">%5</p>")
                            .arg(pageBreak)
                            .arg(cells[0].text->box.left())
                            .arg(cells[0].text->box.width())
                            .arg(style(*cells[0].text), escaped(cells[0].text->text));
            } else {
                if (!inTable)
                    html += QStringLiteral("<table style=\"%1\">").arg(pageBreak);
                html += QStringLiteral("<tr>");
                for (const Cell& cell : cells) {
                    QString css =
                        QStringLiteral("width:%1mm;%2").arg(cell.text->box.width()).arg(style(*cell.text));
                    if (cell.frame && cell.frame->frame.any())
                        css += QStringLiteral(";border:0.2mm solid black");
                    if (cell.frame && cell.frame->fill.isValid())
                        css += QStringLiteral(";background:") + cell.frame->fill.name();
                    html += QStringLiteral("<td style=\"%1\">%2</td>").arg(css, escaped(cell.text->text));
                }
                html += QStringLiteral("</tr>");
            }
            inTable = tableRow;
            pageBreak.clear();
        }
        if (inTable)
            html += QStringLiteral("</table>");
    }
    return (html + QStringLiteral("</body></html>")).toUtf8();
}

// One conversion to PDF by a whole LibreOffice process, from its start to its end; the seconds.
double convertWithLibreOffice(const QString& office, const QString& profile, const QString& file,
                              const QString& outDir) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(office, {QStringLiteral("-env:UserInstallation=file://") + profile,
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, file});
    if (!process.waitForFinished(30 * 60 * 1000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

int pdfPageCount(const QString& pdf) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = text.indexOf(QStringLiteral("Pages:"));
    return at < 0 ? -1 : text.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
}

void BM_DocxInLibreOffice(benchmark::State& state) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed");
        return;
    }
    const int students = int(state.range(0));
    const bool ownNumbering = state.range(1) != 0;
    tz::report::Report report = makeReport(students, 0, ownNumbering);
    const tz::report::ReportDocument document = report.prepare();
    QTemporaryDir dir;
    const QString docx = dir.filePath(QStringLiteral("boletines%1.docx").arg(students));
    const QString html = dir.filePath(QStringLiteral("boletines%1-html.html").arg(students));
    tz::sys::writeFileAtomically(docx, tz::report::docxBytes(document, docx));
    tz::sys::writeFileAtomically(html, htmlOf(document));
    // A profile of its own, made before the clock runs: its first start builds it.
    const QString profile = dir.filePath(QStringLiteral("perfil"));
    const QString warmUp = dir.filePath(QStringLiteral("calentar.html"));
    tz::sys::writeFileAtomically(warmUp, "<html><body><p>Hola</p></body></html>");
    if (convertWithLibreOffice(office, profile, warmUp, dir.path()) < 0) {
        state.SkipWithError("LibreOffice failed");
        return;
    }
    double docxSeconds = 0, htmlSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        // The two in turn, each first every other time, so that neither gets the quieter moments.
        double seconds[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const int which = (k + round) % 2;
            seconds[which] = convertWithLibreOffice(office, profile, which == 0 ? docx : html, dir.path());
            if (seconds[which] < 0) {
                state.SkipWithError("LibreOffice failed");
                return;
            }
        }
        ++round;
        docxSeconds += seconds[0];
        htmlSeconds += seconds[1];
        state.SetIterationTime(seconds[0]);
    }
    const double n = double(state.iterations());
    state.counters["pages"] = document.pageCount();
    state.counters["pages_lo_docx"] =
        pdfPageCount(dir.filePath(QStringLiteral("boletines%1.pdf").arg(students)));
    state.counters["pages_lo_html"] =
        pdfPageCount(dir.filePath(QStringLiteral("boletines%1-html.pdf").arg(students)));
    state.counters["docx_s"] = docxSeconds / n;
    state.counters["html_s"] = htmlSeconds / n;
    state.counters["docx_per_html"] = docxSeconds / htmlSeconds;
    state.counters["docx_ms_per_page"] = docxSeconds / n / document.pageCount() * 1e3;
}
// Second argument 1: each card its own numbering and section (see cardsOfTheirOwn).
BENCHMARK(BM_DocxInLibreOffice)
    ->ArgsProduct({{10, 100, 300, 1000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(2);

} // namespace
