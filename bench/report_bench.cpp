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
#include "support/officepages.h"

#include <benchmark/benchmark.h>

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

void BM_DocxInLibreOffice(benchmark::State& state) {
    const int students = int(state.range(0));
    tz::report::Report report = makeReport(students, 0, state.range(1) != 0);
    tz::bench::compareInLibreOffice(state, report.prepare(),
                                    QStringLiteral("boletines%1%2")
                                        .arg(students)
                                        .arg(state.range(1) ? QStringLiteral("-propios") : QString()));
}
// Second argument 1: each card its own numbering and section (see cardsOfTheirOwn).
BENCHMARK(BM_DocxInLibreOffice)
    ->ArgsProduct({{10, 100, 300, 1000}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(5); // the ratio wandered by a third between pairs under load: a median of five

} // namespace
