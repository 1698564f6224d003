// Report engine throughput: a 1,000-page report (one page per student, ten fields and a table of
// grades each) prepared and written to PDF, and a combined report of 1,000 students whose long
// observation texts run over two pages each. The goal is at least 50 pages per second.
//
// BM_DocxInLibreOffice converts DOCX exports of 10, 100 and 300 pages to PDF with LibreOffice
// (soffice must be installed; skipped otherwise): the seconds per page should stay flat as the
// pages grow, and 300 pages take under a minute.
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

tz::report::Report makeReport(int studentCount = kStudents, int observationWords = 0) {
    tz::report::Report report(tz::report::parseTemplate(kTemplate, QStringLiteral("boletines.xml")));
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
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed");
        return;
    }
    const int students = int(state.range(0));
    tz::report::Report report = makeReport(students);
    const tz::report::ReportDocument document = report.prepare();
    QTemporaryDir dir;
    const QString docx = dir.filePath(QStringLiteral("boletines%1.docx").arg(students));
    tz::sys::writeFileAtomically(docx, tz::report::docxBytes(document, docx));
    double seconds = 0;
    for (auto _ : state) {
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(
            office, {QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("perfil")),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                     QStringLiteral("--outdir"), dir.path(), docx});
        if (!process.waitForFinished(30 * 60 * 1000) || process.exitCode() != 0) {
            state.SkipWithError("LibreOffice failed");
            return;
        }
        seconds = timer.elapsed() / 1000.0;
        state.SetIterationTime(seconds);
    }
    // The pages LibreOffice laid out, which should be ours.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {dir.filePath(QStringLiteral("boletines%1.pdf").arg(students))});
    info.waitForFinished();
    const QString pdfInfo = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = pdfInfo.indexOf(QStringLiteral("Pages:"));
    state.counters["paginas LibreOffice"] =
        at < 0 ? -1 : pdfInfo.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
    state.counters["paginas"] = document.pageCount();
    state.counters["s"] = seconds;
    state.counters["s/pagina"] = seconds / document.pageCount();
}
BENCHMARK(BM_DocxInLibreOffice)
    ->Arg(10)
    ->Arg(100)
    ->Arg(300)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
