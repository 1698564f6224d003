/*
 * Tests the pre-school reports built from a school database: the per-student evaluation report and
 * the blank grading sheet, plus the helpers for school years, evaluation captions and sheet
 * titles. The fixture fills an in-memory database with catalogues of ability types, abilities,
 * grade words and observation texts. It also adds three students enrolled in I5A, with grades and
 * observations that each leave a deliberate gap in those catalogues. Each report is exported to
 * PDF and checked through its extracted text, and its first page is also painted to a PNG in the
 * build tree's docs folder.
 */
#include "data/schooltables.h"
#include "evaluation/preschool/preschoolreports.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporttesttools.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

using namespace tz::preschool;
using tz::db::run;

namespace {

const QString kYear = QStringLiteral("2026/2027");

// A pre-school group I5A with three students: one whose province and nationality are not in the
// reference tables, grades of two evaluations (one word and one ability the catalogue lacks, one
// ability out of use, one type out of use), observations with a code the catalogue lacks.
class PreschoolReports : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter gives each test its own in-memory connection name.
        static int tests = 0;
        db = tz::db::openInMemory(QStringLiteral("preschoolreports%1").arg(++tests));
        for (const char* table :
             {"vdrinfhabilidades", "vdrinftipohabi", "vdrinfcalificaciones", "vdrinfevaluacion",
              "vdrinfobserfal", "vdrobserva", "vdrescudologo", "historia", "alumnos", "grupos"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
        // The province and country tables are made by hand with two columns and one row each, so
        // student 000002's "99" and "XXX" find no literal.
        run(db, QStringLiteral("CREATE TABLE lprovinc (clave, literal)"));
        run(db, QStringLiteral("CREATE TABLE lpaises (clave, literal)"));
        run(db, QStringLiteral("INSERT INTO lprovinc VALUES ('37', 'Salamanca')"));
        run(db, QStringLiteral("INSERT INTO lpaises VALUES ('724', 'España')"));
        // Type 03 is marked out of use ('N'); both the report and the blank sheet below leave out
        // Religión and its ability 301.
        run(db, QStringLiteral("INSERT INTO vdrinftipohabi (tipo, orden, litcort, literal, utilizado) VALUES "
                               "('01', 1, 'Crec', 'Crecimiento en armonía', 'S'), "
                               "('02', 2, 'Ent', 'Descubrimiento del entorno', 'S'), "
                               "('03', 3, 'Rel', 'Religión', 'N')"));
        // The evaluacion column takes the values empty, NULL, 'F' and '1', and ability 103 is out
        // of use. Ability 102 is marked only in b3, and below it shows on the I5 sheet but not on
        // the I4 one.
        run(db, QStringLiteral(
                    "INSERT INTO vdrinfhabilidades (tipo, codihabi, literal, orden, utilizado, evaluacion, "
                    "b1, b2, b3) VALUES "
                    "('01', '101', 'Conoce su cuerpo.', 1, 'S', '', 'S', 'S', 'S'), "
                    "('01', '102', 'Expresa emociones.', 2, 'S', NULL, 'N', 'N', 'S'), "
                    "('01', '103', 'Ítem retirado.', 3, 'N', '', 'S', 'S', 'S'), "
                    "('02', '201', 'Observa el entorno.', 1, 'S', '', 'N', 'N', 'S'), "
                    "('02', '199', 'Valoración global del área.', 99, 'S', 'F', 'N', 'N', 'S'), "
                    "('02', '202', 'Solo en la primera.', 2, 'S', '1', 'N', 'N', 'S'), "
                    "('03', '301', 'Conoce fiestas.', 1, 'S', '', 'S', 'S', 'S')"));
        run(db, QStringLiteral(
                    "INSERT INTO vdrinfcalificaciones (literal_corto, literal_largo, orden, estado) VALUES "
                    "('C', 'Conseguido', 1, 1), ('EP', 'En proceso', 2, 1)"));
        // The only observation text is for code 01, so the '88' stored for student 000001 has no
        // text and the report prints the code itself.
        run(db, QStringLiteral(
                    "INSERT INTO vdrobserva (codigo, texto, tipo) VALUES ('01', 'Muestra interés.', 'I')"));
        // Each row is number, first surname, province and country; s[3] is bound twice, as country
        // of birth and as nationality.
        for (const QVariantList& s : QList<QVariantList>{{"000001", "Alba", "37", "724"},
                                                         {"000002", "Brea", "99", "XXX"},
                                                         {"000003", "Cano", "37", "724"}}) {
            run(db,
                QStringLiteral(
                    "INSERT INTO alumnos (numero, ape1, ape2, nomb, prv_res, pai_nac, nacion, f_naci, "
                    "domi, N_HER, PTS_HER) VALUES (?, ?, 'Gil', 'Eva', ?, ?, ?, '2021-03-04', "
                    "'Calle Mayor 1', 2, 1)"),
                {s[0], s[1], s[2], s[3], s[3]});
            // All three students enrol in I5A for kYear; Cano is missing from the report only
            // because the test does not choose 000003.
            run(db,
                QStringLiteral("INSERT INTO historia (numero, anno, curso, grupo, etapa, estado) "
                               "VALUES (?, ?, 'I5', 'I5A', 'I', 'A')"),
                {s[0], kYear});
        }
        // Each row is number, type, ability, evaluation and grade word. The grades carry the
        // four-digit year '2026', while the enrolments carry "2026/2027".
        const QList<QVariantList> grades{
            {"000001", "01", "101", "1", "C"},
            {"000001", "01", "102", "1", "XX"}, // a word not in the catalogue
            {"000001", "01", "103", "1", "C"},  // an ability out of use
            {"000001", "01", "177", "1", "EP"}, // an ability not in the catalogue
            {"000001", "03", "301", "1", "C"},  // a type out of use
            {"000002", "02", "201", "1", "EP"},
            {"000001", "02", "201", "2", "C"},
        };
        for (const QVariantList& g : grades)
            run(db,
                QStringLiteral(
                    "INSERT INTO vdrinfevaluacion (numero, anno, curso, grupo, tipohabi, habilidad, eval, "
                    "nota, tipoinforme) VALUES (?, '2026', 'I5', 'I5A', ?, ?, ?, ?, '3')"),
                g);
        // The second absences row belongs to group 'XXX', so its fj of 9 must not reach the I5A
        // report, which shows only the first row's 4 and 1.
        run(db, QStringLiteral(
                    "INSERT INTO vdrinfobserfal (numero, curso, grupo, anno, eval, ob1, ob2, fj, fnj) VALUES "
                    "('000001', 'I5', 'I5A', '2026', '1', '01', '88', '4', '1'), "
                    "('000001', 'I5', 'XXX', '2026', '2', '01', '', '9', '9')"));
    }

    // The first page as the documentation shows it, at 100 dpi.
    static void picture(const tz::report::ReportDocument& document, const QString& name) {
        // Takes the page size as millimetres: a 210 mm width gives 210 / 25.4 × 100 ≈ 826.8,
        // rounded to 827 pixels.
        const tz::report::LaidOutPage& page = document.pages().front();
        constexpr double dpi = 100;
        QImage image(qRound(page.width / 25.4 * dpi), qRound(page.height / 25.4 * dpi), QImage::Format_RGB32);
        // 100 dots per inch is 100 / 0.0254 ≈ 3937 dots per metre, so the saved file states the
        // resolution the pixels were sized for.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        // A Format_RGB32 image starts with undefined content; the white fill gives the page its
        // background before painting.
        image.fill(Qt::white);
        QPainter painter(&image);
        tz::report::PagePainter(document).paint(painter, 0);
        painter.end();
        // mkpath creates the folder when it is missing and succeeds when it exists, so repeated
        // runs overwrite the same PNG.
        QDir().mkpath(QStringLiteral(TZ_BINARY_DIR "/docs"));
        image.save(QStringLiteral(TZ_BINARY_DIR "/docs/") + name);
    }

    // Writes the PDF into the fixture's temporary folder, which goes away with the fixture, and
    // returns the text extracted from that file.
    QString pdf(const tz::report::ReportDocument& document, const QString& name) {
        const QString path = dir.filePath(name);
        tz::report::exportDocument(document, tz::report::ExportFormat::Pdf, path);
        return tz::test::pdfText(path);
    }

    QSqlDatabase db;
    QTemporaryDir dir;
};

TEST(PreschoolReportChoices, SchoolYearsAndCaptions) {
    // The list holds six years and ends with the school year that contains the date, which turns
    // over on 1 September. Every date from 1 September 2026 to 31 August 2027 ends in "2026/2027",
    // while 31 August 2026 still ends in "2025/2026".
    const QStringList autumn{"2021/2022", "2022/2023", "2023/2024", "2024/2025", "2025/2026", "2026/2027"};
    EXPECT_EQ(lastSchoolYears(QDate(2026, 9, 1)), autumn);
    EXPECT_EQ(lastSchoolYears(QDate(2026, 12, 14)), autumn);
    EXPECT_EQ(lastSchoolYears(QDate(2027, 8, 31)), autumn);
    EXPECT_EQ(lastSchoolYears(QDate(2026, 8, 31)).last(), QStringLiteral("2025/2026"));
    EXPECT_EQ(evaluationCaption(QStringLiteral("2")), QStringLiteral("2ª evaluación"));
    EXPECT_EQ(evaluationCaption(QStringLiteral("F")), QStringLiteral("Final"));
    EXPECT_EQ(blankSheetTitle(QStringLiteral("1")), QStringLiteral("Informe de la PRIMERA evaluación"));
    EXPECT_EQ(blankSheetTitle(QStringLiteral("F")), QStringLiteral("Informe de la evaluación FINAL"));
}

TEST_F(PreschoolReports, TheEvaluationReportPrintsEveryChosenStudentAndWhatTheCataloguesLack) {
    // The students are passed as 000002 then 000001, yet the report prints them in name order;
    // both evaluations are chosen.
    const tz::report::ReportDocument report =
        evaluationReport(db, {kYear,
                              QStringLiteral("I5A"),
                              {QStringLiteral("000002"), QStringLiteral("000001")},
                              {QStringLiteral("1"), QStringLiteral("2")}});
    picture(report, QStringLiteral("informe-evaluacion-infantil.png"));
    const QString text = pdf(report, QStringLiteral("informe.pdf"));
    // "XX" and "177" are a grade word and an ability missing from the catalogues and are printed
    // as they stand, as is the unknown observation code "88". "Justificadas: 4" and "No
    // justificadas: 1" come from the I5A row of absences.
    for (const char* expected : {"Informe de evaluación educación infantil",
                                 "Curso académico: 2026/2027",
                                 "Grupo: I5A",
                                 "DATOS PERSONALES DEL ALUMNO/A",
                                 "Alba Gil",
                                 "Brea Gil",
                                 "04/03/2021",
                                 "España",
                                 "Calle Mayor 1",
                                 "1ª evaluación",
                                 "2ª evaluación",
                                 "Crecimiento en armonía",
                                 "VALORACIÓN",
                                 "Conoce su cuerpo.",
                                 "Conseguido",
                                 "XX",
                                 "177",
                                 "En proceso",
                                 "Descubrimiento del entorno",
                                 "OBSERVACIONES DE LA TUTORA",
                                 "Muestra interés.",
                                 "88",
                                 "FALTAS DE ASISTENCIA",
                                 "Justificadas: 4",
                                 "No justificadas: 1",
                                 "Nombre de la madre o tutora"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The student outside the reference tables keeps her section, with the codes; the province is
    // never printed.
    EXPECT_TRUE(text.contains(QStringLiteral("XXX")));
    // Ability 103 and type 03 are out of use, Cano is not chosen, and the 9 absences belong to
    // group XXX.
    for (const char* absent :
         {"Ítem retirado.", "Religión", "Conoce fiestas.", "Cano Gil", "Justificadas: 9"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
    // Students in name order, one per page.
    EXPECT_LT(text.indexOf(QStringLiteral("Alba Gil")), text.indexOf(QStringLiteral("Brea Gil")));
    // There is one page per student, so two chosen students give two pages.
    EXPECT_EQ(tz::test::pdfPages(dir.filePath(QStringLiteral("informe.pdf"))), 2);
}

TEST_F(PreschoolReports, TheBlankSheetListsTheAbilitiesOfTheCourseAndEvaluation) {
    // Only 11111111A has groups in 2026; the one group of 22222222B is from 2025, so its lookup
    // below finds nothing.
    run(db,
        QStringLiteral("INSERT INTO grupos (anno, clave, curso, etapa, dni) VALUES "
                       "('2026', 'P3A', 'P3', 'P', '11111111A'), ('2026', 'I4A', 'I4', 'I', '11111111A'), "
                       "('2026', 'I5A', 'I5', 'I', '11111111A'), ('2026', 'P4A', 'P4', 'P', '11111111A'), "
                       "('2025', 'I3A', 'I3', 'I', '22222222B')"));
    // Of this teacher's four 2026 groups, P3A and P4A have stage 'P' and I4A and I5A stage 'I';
    // the lookup returns I5A.
    const PreschoolGroup group =
        teacherPreschoolGroup(db, QStringLiteral("11111111A"), QStringLiteral("2026"));
    EXPECT_EQ(group.grupo, QStringLiteral("I5A")); // the last pre-school group read
    EXPECT_EQ(group.curso, QStringLiteral("I5"));
    EXPECT_TRUE(
        teacherPreschoolGroup(db, QStringLiteral("22222222B"), QStringLiteral("2026")).grupo.isEmpty());

    // The arguments are year, course, group, evaluation and the school's name, which heads the
    // sheet.
    const tz::report::ReportDocument sheet =
        blankSheet(db, {kYear, QStringLiteral("I5"), QStringLiteral("I5A"), QStringLiteral("F"),
                        QStringLiteral("CEIP Virgen de la Peña")});
    picture(sheet, QStringLiteral("plantilla-calificaciones-infantil.png"));
    const QString final = pdf(sheet, QStringLiteral("plantilla.pdf"));
    for (const char* expected :
         {"CEIP Virgen de la Peña", "Informe de la evaluación FINAL", "Curso:I5 — Grupo:I5A",
          "Curso académico", "2026/2027", "ÁREAS / ALUMNOS", "25", "Crecimiento en armonía",
          "Conoce su cuerpo.", "Expresa emociones.", "Valoración global del área."})
        EXPECT_TRUE(final.contains(QString::fromUtf8(expected))) << expected;
    // Ability 202 belongs only to evaluation '1', and ability 103 and type 03 are out of use.
    for (const char* absent : {"Solo en la primera.", "Ítem retirado.", "Religión"})
        EXPECT_FALSE(final.contains(QString::fromUtf8(absent))) << absent;

    // On the first-evaluation sheet for I4, ability 101, marked in every b column, shows, while
    // 102, marked only in b3, does not.
    const QString first = pdf(blankSheet(db, {kYear, QStringLiteral("I4"), QStringLiteral("I4A"),
                                              QStringLiteral("1"), QStringLiteral("CEIP")}),
                              QStringLiteral("plantilla-i4.pdf"));
    EXPECT_TRUE(first.contains(QStringLiteral("Informe de la PRIMERA evaluación")));
    EXPECT_TRUE(first.contains(QStringLiteral("Conoce su cuerpo.")));
    EXPECT_FALSE(first.contains(QStringLiteral("Expresa emociones."))); // I5 only

    // With every type out of use, the sheet keeps its header but lists no ability.
    run(db, QStringLiteral("UPDATE vdrinftipohabi SET utilizado = 'N'"));
    const QString none = pdf(blankSheet(db, {kYear, QStringLiteral("I5"), QStringLiteral("I5A"),
                                             QStringLiteral("1"), QStringLiteral("CEIP")}),
                             QStringLiteral("plantilla-vacia.pdf"));
    EXPECT_TRUE(none.contains(QStringLiteral("ÁREAS / ALUMNOS")));
    EXPECT_FALSE(none.contains(QStringLiteral("Conoce su cuerpo.")));
}

} // namespace
