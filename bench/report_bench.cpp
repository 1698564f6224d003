// Report engine throughput: a 1,000-page report (one page per student, ten fields and a table of
// grades each) prepared and written to PDF. The goal is at least 50 pages per second.
#include "platform/report/pdfexport.h"
#include "platform/report/report.h"
#include "platform/report/templateparser.h"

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
      <text x="0" y="2" w="190" h="6" align="right">Página [Page] de [TotalPages]</text>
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

tz::report::Report makeReport() {
    tz::report::Report report(tz::report::parseTemplate(kTemplate, QStringLiteral("boletines.xml")));
    tz::report::RowSet students({"numero", "apellidos", "nombre", "curso", "grupo", "nacimiento", "localidad",
                                 "domicilio", "tutor", "observaciones"});
    tz::report::RowSet grades({"numero", "area", "nota", "medida"});
    for (int i = 0; i < kStudents; ++i) {
        const QString number = QStringLiteral("%1").arg(100000 + i);
        students.addRow(
            {number, QStringLiteral("Núñez Peña %1").arg(i), QStringLiteral("María José"),
             QStringLiteral("5º Primaria"), QStringLiteral("P5A"), QStringLiteral("12/03/2014"),
             QStringLiteral("Mérida"), QStringLiteral("Calle de la Constitución, %1").arg(i % 90 + 1),
             QStringLiteral("Fernández Gómez, Ana"),
             QStringLiteral("Trabaja con constancia y participa en clase; debe cuidar la presentación "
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

} // namespace
