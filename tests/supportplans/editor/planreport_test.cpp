/*
 * Tests the plan report. Each plan type gets its own model, exported as PDF or Word under the
 * student's listed name with a suffix per type. The sections come out in order and long texts run
 * over several sheets. The recovery model adds a page for each area that has a name and a plan.
 * Student details, teachers and the signature place are read from PlanSchool's in-memory tables.
 * Output is checked through the PDF text, the page count and zip members, which the report test
 * tools read back.
 */
#include "planfixture.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporttesttools.h"
#include "supportplans/editor/planreport.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace tz::supportplans::editor;

namespace {

// About four sheets of text: it must grow its section and go on over the following sheets.
QString longText(const QString& mark) {
    // 900 numbered words between a start mark and "FIN" plus the mark, so the end mark shows only
    // if the end of the text reached the output.
    QStringList words;
    for (int i = 0; i < 900; ++i)
        words << QStringLiteral("palabra%1").arg(i);
    return mark + u' ' + words.join(u' ') + QStringLiteral(" FIN") + mark;
}

PlanReportValues valuesFor(const QString& tipo) {
    PlanReportValues values;
    values.tipo = tipo;
    // One mark per section, in section order, so the order checks can find each section by its
    // text.
    const char* marks[kSectionCount] = {"TRAY", "CARAC", "CIRC", "NECE", "OTRA", "PLANT", "AREASOB", "SEGUI"};
    for (int i = 0; i < kSectionCount; ++i)
        values.sections[size_t(i)] = QLatin1String(marks[i]) + QStringLiteral("texto");
    // Only the first section is long, so it alone has to spread over sheets.
    values.sections[0] = longText(QStringLiteral("TRAY"));
    // Spaced as signaturePlace writes it.
    values.fechafirma = QStringLiteral("En  Valdoria  a   14  de  diciembre  de  2026");
    values.anno = QStringLiteral("2026/2027");
    values.annoaca = QStringLiteral("2025/2026");
    values.apellidos = QStringLiteral("García López, Ana");
    values.tutor = QStringLiteral("Tutor autorizado: Pedro Gómez Sanz");
    return values;
}

TEST(PlanReport, EachModelExportsToPdfWithItsSectionsInOrderAndLongTextsOverSeveralSheets) {
    QTemporaryDir folder;
    struct Case {
        const char* tipo;
        const char* file;
        QStringList labels;
    };
    // Labels every model shares, in this order: the start of the long section, then its end mark,
    // then sections 2 to 5.
    const QStringList common{
        QStringLiteral("DATOS DEL ALUMNO"), QStringLiteral("García López, Ana"), QStringLiteral("TRAY"),
        QStringLiteral("FINTRAY"),          QStringLiteral("CARACtexto"),        QStringLiteral("CIRCtexto"),
        QStringLiteral("NECEtexto"),        QStringLiteral("OTRAtexto")};
    const Case cases[] = {
        {"102", "García López, Ana_REF.pdf",
         QStringList{QStringLiteral("PLAN ESPECÍFICO DE REFUERZO Y APOYO"),
                     QStringLiteral("PARA EL ALUMNADO QUE NO PROMOCIONA")} +
             common +
             QStringList{QStringLiteral("PLAN DE TRABAJO PARA EL CURSO 2026/2027"),
                         QStringLiteral("PLANTtexto"), QStringLiteral("SEGUItexto"),
                         QStringLiteral("EL/LA TUTOR/A"),
                         QStringLiteral("Tutor autorizado: Pedro Gómez Sanz")}},
        {"103", "García López, Ana_ENR.pdf",
         QStringList{QStringLiteral("PLAN DE ENRIQUECIMIENTO CURRICULAR")} + common +
             QStringList{QStringLiteral("PLANTtexto"), QStringLiteral("SEGUItexto")}},
        {"104", "García López, Ana_REC.pdf",
         QStringList{QStringLiteral("PLAN DE RECUPERACIÓN")} + common +
             QStringList{QStringLiteral("AREASOBtexto"), QStringLiteral("SEGUItexto"),
                         QStringLiteral("Fdo.: Tutor autorizado: Pedro Gómez Sanz")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipo);
        const QString path =
            exportPlanReport(valuesFor(QLatin1String(c.tipo)), folder.path(), QStringLiteral("pdf"));
        EXPECT_EQ(QFileInfo(path).fileName(), QString::fromUtf8(c.file));
        // At least three pages, because the long first section has to run on over the following
        // sheets.
        EXPECT_GE(tz::test::pdfPages(path), 3);
        const QString text = tz::test::pdfText(path);
        // An empty result is expected, meaning every label was found in the order listed.
        EXPECT_EQ(tz::test::firstLabelOutOfOrder(text, c.labels), QString());
        // The recovery model has no work plan section; the others no areas to recover.
        EXPECT_EQ(tz::test::occurrences(text, QStringLiteral("PLANTtexto")),
                  QLatin1String(c.tipo) == u"104" ? 0 : 1);
        EXPECT_EQ(tz::test::occurrences(text, QStringLiteral("AREASOBtexto")),
                  QLatin1String(c.tipo) == u"104" ? 1 : 0);
    }
}

// A .docx is a zip, and the body in word/document.xml must hold the title and the end mark of the
// long section.
TEST(PlanReport, WordExportsGoUnderTheStudentsNameToo) {
    QTemporaryDir folder;
    const QString path =
        exportPlanReport(valuesFor(QStringLiteral("103")), folder.path(), QStringLiteral("docx"));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("García López, Ana_ENR.docx"));
    const QString document =
        QString::fromUtf8(tz::test::zipMember(path, QStringLiteral("word/document.xml")));
    EXPECT_TRUE(document.contains(QStringLiteral("PLAN DE ENRIQUECIMIENTO CURRICULAR")));
    EXPECT_TRUE(document.contains(QStringLiteral("FINTRAY")));
}

TEST(PlanReport, TheRecoveryModelPrintsAPageForEachAreaWithANameAndAPlan) {
    QTemporaryDir folder;
    PlanReportValues values = valuesFor(QStringLiteral("104"));
    values.sections[0] = QStringLiteral("Breve");
    // A plan long enough to take more than one page, with its own end mark.
    values.areaPages[0] = {QStringLiteral("Matemáticas"), longText(QStringLiteral("MATES")),
                           QStringLiteral("Gómez Sanz, Pedro")};
    // No plan, a plan of blanks, a plan without an area: no page.
    values.areaPages[1] = {QStringLiteral("Música"), QString(), QStringLiteral("Nadie")};
    values.areaPages[2] = {QStringLiteral("Tecnología"), QStringLiteral(" \n "), QStringLiteral("Nadie")};
    values.areaPages[3] = {QString(), QStringLiteral("Sin área"), QStringLiteral("Nadie")};
    values.areaPages[4] = {QStringLiteral("Refuerzo"), QStringLiteral("Lectura diaria"),
                           QStringLiteral("11111111A")};
    // The same values without any area page, to count the pages the areas add.
    const tz::report::ReportDocument alone = preparePlanReport([&] {
        PlanReportValues without = values;
        without.areaPages = {};
        return without;
    }());
    const QString path = exportPlanReport(values, folder.path(), QStringLiteral("pdf"));
    // At least three more pages: the long Matemáticas plan takes two or more and Refuerzo takes
    // one, while the three slots lacking a name or a plan add none.
    EXPECT_GE(tz::test::pdfPages(path), alone.pageCount() + 3);
    const QString text = tz::test::pdfText(path);
    EXPECT_EQ(tz::test::firstLabelOutOfOrder(
                  text, {QStringLiteral("INFORMACIÓN DE ÁREAS DE EDUCACIÓN PRIMARIA OBJETO DE RECUPERACIÓN:"),
                         QStringLiteral("PLAN DE TRABAJO PARA EL CURSO 2026/2027"), QStringLiteral("ÀREA:"),
                         QStringLiteral("Matemáticas"), QStringLiteral("MATES"), QStringLiteral("FINMATES"),
                         QStringLiteral("EL/LA MAESTRO/A"), QStringLiteral("Fdo.: Gómez Sanz, Pedro"),
                         QStringLiteral("Refuerzo"), QStringLiteral("Lectura diaria"),
                         QStringLiteral("Fdo.: 11111111A")}),
              QString());
    // The skipped slots are the only ones whose teacher is "Nadie", so that signature line would
    // reveal a page printed for them.
    EXPECT_EQ(tz::test::occurrences(text, QStringLiteral("Fdo.: Nadie")), 0);
    EXPECT_EQ(tz::test::occurrences(text, QStringLiteral("INFORMACIÓN DE ÁREAS")), 2);
}

TEST(PlanReport, StudentTeachersAndPlaceComeFromTheSchoolTables) {
    tz::test::PlanSchool school;
    // Student 100201 is the one row PlanSchool holds.
    const StudentDetails student = studentDetails(school.db(), QStringLiteral("100201"));
    EXPECT_EQ(student.telefono, QStringLiteral("600111222"));
    // The stored date 2016-02-01 comes back as day/month/year.
    EXPECT_EQ(student.fecha, QStringLiteral("01/02/2016"));
    // A parent's name is surnames then name, taken from ap1_pad, ap2_pad and nom_pad.
    EXPECT_EQ(student.tutor1, QStringLiteral("García Pérez Juan"));
    EXPECT_EQ(student.tutor2, QStringLiteral("López Ruiz María"));
    // An unknown student gives empty details.
    EXPECT_EQ(studentDetails(school.db(), QStringLiteral("999")).telefono, QString());

    // The place is the centre's loca from d_gene, and the day is not zero-padded.
    EXPECT_EQ(signaturePlace(school.db(), QDate(2026, 12, 4)),
              QStringLiteral("En  Valdoria  a   4  de  diciembre  de  2026"));

    const QList<Teacher> teachers = activeTeachers(school.db());
    ASSERT_EQ(teachers.size(), 2); // the inactive one is not offered
    // Names read as ape1 ape2, then a comma, then nomb.
    EXPECT_EQ(teachers.at(0).name, QStringLiteral("Gómez Sanz, Pedro"));
    EXPECT_EQ(teachers.at(1).name, QStringLiteral("Ñúñez Alba, Lucía")); // Ñ after N and G
    EXPECT_EQ(teacherName(teachers, QStringLiteral("22222222B")), QStringLiteral("Ñúñez Alba, Lucía"));
    // A DNI not found among the active teachers comes back unchanged.
    EXPECT_EQ(teacherName(teachers, QStringLiteral("33333333C")), QStringLiteral("33333333C"));

    const QList<AreaPlan> saved{
        {QStringLiteral("Música"), QStringLiteral("Ritmo"), QStringLiteral("11111111A")},
        {QStringLiteral("Refuerzo"), QStringLiteral("Leer"), QStringLiteral("33333333C")}};
    // Each saved row's teacher DNI is turned into a name where one is known; slots past the saved
    // rows come back empty.
    const auto pages = areaPagesOf(saved, teachers);
    EXPECT_EQ(pages[0].profesor, QStringLiteral("Gómez Sanz, Pedro"));
    EXPECT_EQ(pages[1].profesor, QStringLiteral("33333333C"));
    EXPECT_TRUE(pages[2].materia.isEmpty());
}

} // namespace
