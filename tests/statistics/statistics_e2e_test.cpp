// The statistics windows on the demo school, each from the main window's command to the exported
// PDF of its reports: the tutor's evaluation sheet and its comparison, the school's pass/fail tallies
// and grade distributions (the secondary one also to XLSX and DOCX through the preview's export),
// and the blank class lists. The pictures of the windows and of the reports'
// first pages land in the build's docs-shots folder.
#include "evaluation/common/identificacion.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporttesttools.h"
#include "platform/ui/reportpreview.h"
#include "shell/program.h"
#include "statistics/evaluationsheet.h"
#include "statistics/sheetmodel.h"
#include "statistics/tfrmestadiscen.h"
#include "statistics/tfrmestaevalpri2.h"
#include "statistics/tfrmprilistado0.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using tz::test::sftpServer;

namespace {

// The school is served once, on the first call, and that one instance backs every test here. The
// fixture loads it and the tests read its summary, so the expected year, group and identifiers
// match what the windows load.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 60);
    return instance;
}

// Runs `print` and, once its report preview shows, exports the report to PDF and its first page to
// PNG under `name`, runs `alsoInPreview` on the preview, then closes it. Returns the text of every
// page.
QString printed(const std::function<void()>& print, const QString& name,
                const std::function<void(tz::ui::ReportPreview&)>& alsoInPreview = {}) {
    // `text` gathers the preview's pages and `seen` records whether a preview was ever found. The
    // timer's handler captures both by reference and fills them while `print()` is still running.
    QString text;
    bool seen = false;
    // The report is handled while `print()` has not yet returned, so a timer started before the
    // call looks every 20 ms for a report preview as the active modal widget. `print()` only comes
    // back here after the handler rejects the preview.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<tz::ui::ReportPreview*>(QApplication::activeModalWidget());
        // No report preview is up yet, so the handler tries again on the next tick.
        if (!preview)
            return;
        // The timer is stopped at once so the export runs a single time, even if more ticks arrive
        // before the preview closes.
        timer.stop();
        seen = true;
        const tz::report::ReportDocument& document = preview->document();
        const QString pdf = tz::test::docsShots() + u'/' + name + QStringLiteral(".pdf");
        // A file left by an earlier run is removed first, so the size check below only passes on
        // what this export wrote.
        QFile::remove(pdf);
        tz::report::exportDocument(document, tz::report::ExportFormat::Pdf, pdf);
        // A missing file has size 0, so it fails here just as a near-empty one does.
        EXPECT_TRUE(QFile(pdf).size() > 1000) << name.toStdString();
        tz::test::saveFirstPage(document, tz::test::docsShots() + u'/' + name + QStringLiteral(".png"));
        // The pages' texts are joined in page order so that callers can search the whole report
        // with one `contains`.
        for (int page = 0; page < document.pageCount(); ++page)
            text += document.pageText(page);
        // The extra work runs before the preview is rejected, while its document and its export
        // commands are still there.
        if (alsoInPreview)
            alsoInPreview(*preview);
        // Rejecting the preview lets `print()` return to the caller below.
        preview->reject();
    });
    timer.start();
    print();
    // If no preview ever appeared, the timer is still running when `print()` returns, so the
    // polling is ended here before the result is checked.
    timer.stop();
    // `seen` stays false when the command opened no preview, for instance when it only warned
    // about missing data.
    EXPECT_TRUE(seen) << name.toStdString() << ": no preview";
    return text;
}

// Presses a print button as above.
QString printed(QPushButton* button, const QString& name) {
    // A disabled button's click does nothing and would only show up later as "no preview".
    // Checking it first reports the failure under the report's name.
    EXPECT_TRUE(button->isEnabled()) << name.toStdString();
    return printed([button] { button->click(); }, name);
}

// Selects the entry showing `text` and fails the test if the box has no such entry.
// `setCurrentIndex` does not emit `activated`, the signal a user's choice sends, so it is emitted
// by hand for windows that react to that signal.
void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

// Every test in this fixture runs against the one shared school.
class StatisticsEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override { useSchool(school()); }
};

} // namespace

TEST_F(StatisticsEndToEnd, TheTutorsEvaluationSheetAndComparison) {
    const tz::demo::Summary& demo = school().summary();
    // The window comes from the main window's command with this object name, opened with the tutor
    // role and the demo tutor's identifier. The window under test is handed to the callback.
    fromMainWindow<TFrmEstaEvalPri2>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("Estadsticadeevaluacion1"),
        [&](TFrmEstaEvalPri2& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Sábana de evaluación de primaria"));
            EXPECT_EQ(window.CbAnno->currentText(), demo.schoolYear);
            // Six school years ending with the one under way; a school year starts in September.
            EXPECT_EQ(TFrmEstaEvalPri2::annos(QDate(2026, 9, 1)),
                      (QStringList{QStringLiteral("2021/2022"), QStringLiteral("2022/2023"),
                                   QStringLiteral("2023/2024"), QStringLiteral("2024/2025"),
                                   QStringLiteral("2025/2026"), QStringLiteral("2026/2027")}));
            // 31 August 2027 still belongs to the year that began in September 2026, so the list
            // ends with the same year as it does for 1 September 2026.
            EXPECT_EQ(TFrmEstaEvalPri2::annos(QDate(2027, 8, 31)).last(), QStringLiteral("2026/2027"));
            choose(window.CBgrupos, demo.tutorGroup);
            // The chosen course is the group's first two characters; for example, a group "P3A"
            // gives "P3".
            EXPECT_EQ(window.cursoElegido(), demo.tutorGroup.left(2));

            window.btnCargarEval->click(); // no evaluation yet
            // `value(0)` gives an empty text when nothing was warned, so a missing warning fails
            // the comparison instead of crashing the test. The whole message is compared, with its
            // CR-LF line breaks.
            EXPECT_EQ(avisos.texts().value(0),
                      QStringLiteral("Falta algún dato\r\nCurso\r\nGrupo\r\nEvaluación"));
            choose(window.CBeval, QStringLiteral("1"));
            window.btnCargarEval->click();
            // The reference points into the sheet the window holds, and it is read before any
            // other button changes that sheet.
            const QList<tz::statistics::SheetRow>& rows = window.sabana()->rows();
            ASSERT_GT(rows.size(), 3);
            // The summary rows come after the students: the pass-rate row is third from last, and
            // the teachers' initials are on the last row.
            EXPECT_EQ(rows.at(rows.size() - 3).kind, tz::statistics::RowKind::Aprobados);
            EXPECT_TRUE(rows.at(rows.size() - 3).notas.value(QStringLiteral("CN")).endsWith(u'%'));
            EXPECT_FALSE(rows.last().notas.isEmpty()) << "the teachers' initials";
            EXPECT_TRUE(window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmestaevalpri2.png")));
            const QString first = rows.first().alumno;
            // The student report has to contain the first student's name, which shows that the
            // loaded rows reached the report.
            EXPECT_TRUE(printed(window.btnInforme, QStringLiteral("frxIEval")).contains(first));
            EXPECT_TRUE(printed(window.btnObservaciones, QStringLiteral("frxOEval"))
                            .contains(QStringLiteral("OBSERVACIONES DE LA EVALUACIÓN 1")));

            // The comparison is on the second tab. Switching to it empties the sheet, which turns
            // the report button off.
            window.RzPestanas->setCurrentIndex(1);
            EXPECT_FALSE(window.btnInforme->isEnabled()) << "switching tabs clears the sheet";
            // Evaluation 1 is compared with the one labelled "F".
            choose(window.CBEvalI, QStringLiteral("1"));
            choose(window.CBEvalF, QStringLiteral("F"));
            window.btnComparar->click();
            ASSERT_FALSE(window.sabana()->isEmpty());
            EXPECT_TRUE(window.sabana()->isComparison());
            // In the comparison, the row of pass-rate changes is second from last, and it carries
            // that label where a student name would be.
            EXPECT_EQ(window.sabana()->rows().at(window.sabana()->rowCount() - 2).alumno,
                      QStringLiteral("Variación % aprobados"));
            EXPECT_TRUE(window.grab().save(tz::test::docsShots() +
                                           QStringLiteral("/tfrmestaevalpri2-comparativa.png")));
            EXPECT_TRUE(printed(window.btnImprimirSombra, QStringLiteral("frxSombra"))
                            .contains(QStringLiteral("COMPARACIÓN ENTRE LA EVALUACIÓN 1 Y LA EVALUACIÓN F")));
            // The window is closed through its own exit button before the callback returns.
            window.btnSalir->click();
        });
}

TEST_F(StatisticsEndToEnd, TheSchoolsTalliesAndGradeDistribution) {
    const tz::demo::Summary& demo = school().summary();
    fromMainWindow<TFrmESTADIScen>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("MenuItem112"),
        [&](TFrmESTADIScen& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Estadística de resultados"));
            // When it is opened from this command, the window shows the tallies button and hides
            // the primary distribution's button.
            EXPECT_TRUE(window.Btn_Aprosus->isVisible());
            EXPECT_FALSE(window.Btn_imppri->isVisible());
            EXPECT_EQ(window.lanno88->text(), demo.schoolYear);
            window.Btn_Aprosus->click();
            // Asking for the tallies before choosing an evaluation only produces a warning.
            EXPECT_EQ(avisos.texts().value(0), QStringLiteral("NO HAY EVALUACIÓN SELECCIONADA"));
            choose(window.CBe, QStringLiteral("1"));
            // The tallies report has to name the course and write evaluation 1 as "PRIMERA".
            const QString text = printed(window.Btn_Aprosus, QStringLiteral("frxaprosus"));
            EXPECT_TRUE(text.contains(QStringLiteral("3º Primaria")));
            EXPECT_TRUE(text.contains(QStringLiteral("PRIMERA")));
            EXPECT_TRUE(window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmestadiscen.png")));
            window.RzBitBtn1->click();
        });
    // The other command opens the same window class, this time with the primary distribution's
    // button shown.
    fromMainWindow<TFrmESTADIScen>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("MenuItem110"),
        [&](TFrmESTADIScen& window) {
            EXPECT_TRUE(window.Btn_imppri->isVisible());
            // "R" is refused for the primary distribution: the click warns and clears the
            // selection, so `CBe` has to be chosen again below.
            choose(window.CBe, QStringLiteral("R"));
            window.Btn_imppri->click();
            EXPECT_TRUE(avisos.texts().contains(QStringLiteral("Dato INCORRECTO en la evaluación")));
            EXPECT_EQ(window.CBe->currentIndex(), -1);
            choose(window.CBe, QStringLiteral("1"));
            const QString text = printed(window.Btn_imppri, QStringLiteral("frxpri"));
            EXPECT_TRUE(text.contains(QStringLiteral("Ciencias de la naturaleza")));
            EXPECT_TRUE(text.contains(QStringLiteral("3º DE PRIMARIA")));
            window.RzBitBtn1->click();
        });
}

// The secondary distribution has no visible button: the window's hidden command runs it. Its report
// is exported as a user would, from the preview's export commands.
TEST_F(StatisticsEndToEnd, TheSecondaryDistributionFromTheWindowsHiddenCommand) {
    // The exports go under the test's home folder because their paths are the answers handed to
    // the preview's file prompts, not the docs-shots paths that `printed` uses.
    const tz::demo::Summary& demo = school().summary();
    const QString pdf = home.filePath(QStringLiteral("frxESO.pdf"));
    const QString xlsx = home.filePath(QStringLiteral("frxESO.xlsx"));
    const QString docx = home.filePath(QStringLiteral("frxESO.docx"));
    fromMainWindow<TFrmESTADIScen>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("MenuItem110"),
        [&](TFrmESTADIScen& window) {
            // The button stays hidden, but the window's action with this object name still runs
            // the command when triggered.
            EXPECT_FALSE(window.Btn_impeso->isVisible());
            auto* command = window.findChild<QAction*>(QStringLiteral("Btn_impesoClick"));
            ASSERT_NE(command, nullptr);
            EXPECT_FALSE(command->isVisible());
            // Triggering it before an evaluation is chosen only warns, just as the visible buttons
            // do.
            command->trigger();
            EXPECT_EQ(avisos.texts().value(0), QStringLiteral("NO HAY EVALUACIÓN SELECCIONADA"));

            choose(window.CBe, QStringLiteral("1"));
            // The three paths answer the preview's file prompts in the order the exports below ask
            // for them: PDF, then XLSX, then DOCX.
            avisos.fileAnswers = {pdf, xlsx, docx};
            const QString shown = printed(
                [command] { command->trigger(); }, QStringLiteral("frxESO"),
                [](tz::ui::ReportPreview& preview) {
                    // The report is expected to have two pages, and each of the three exports has
                    // to report success.
                    EXPECT_EQ(preview.pageCount(), 2) << "one page per secondary course";
                    for (const auto format : {tz::report::ExportFormat::Pdf, tz::report::ExportFormat::Xlsx,
                                              tz::report::ExportFormat::Docx})
                        EXPECT_TRUE(preview.exportAs(format));
                });
            EXPECT_TRUE(shown.contains(QStringLiteral("2º DE E.S.O.")));
            // The first suggested name is the one offered for the PDF export, and it carries the
            // report's title and the evaluation.
            EXPECT_EQ(QFileInfo(avisos.suggestedFiles.value(0)).fileName(),
                      QStringLiteral("Resultados por cursos y materias 1ª evaluación.pdf"));
            // The literal keeps the two spaces before the course, as the warning text has them.
            EXPECT_FALSE(avisos.texts().contains(
                QStringLiteral("Revise la matriculación de las optativas en el curso  S1")))
                << "the demo's secondary students take an optional subject";
            window.RzBitBtn1->click();
        });

    // The PDF's text with its runs of blanks made one, as the title's are.
    const QString text = tz::test::pdfText(pdf, true).simplified();
    // Each heading, course and subject listed here has to appear in the exported PDF, and a
    // failure prints the whole extracted text.
    for (const char* shown : {"RESULTADOS ESTADÍSTICOS POR MATERIA Y CURSO", "PRIMERA", "1º DE E.S.O.",
                              "2º DE E.S.O.", "Biología y geología", "Tecnología", "Física y Química",
                              "Música", "LCA: Segunda lengua extranjera: Francés", "Religión Católica"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << "\n" << text.toStdString();
    // The spreadsheet's strings are read from its shared-strings member, and the document's body
    // from its main XML member, both straight out of the zip archives.
    EXPECT_TRUE(QString::fromUtf8(tz::test::zipMember(xlsx, QStringLiteral("xl/sharedStrings.xml")))
                    .contains(QStringLiteral("Cultura clásica")));
    EXPECT_TRUE(QString::fromUtf8(tz::test::zipMember(docx, QStringLiteral("word/document.xml")))
                    .contains(QStringLiteral("Geografía e Historia")));
}

TEST_F(StatisticsEndToEnd, TheBlankClassLists) {
    const tz::demo::Summary& demo = school().summary();
    fromMainWindow<TFrmPriListado0>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("MenuItem77"), [&](TFrmPriListado0& window) {
            EXPECT_EQ(window.Matcom->text(), QStringLiteral("G"));
            // Only primary courses are offered, so a secondary course such as "S1" is missing from
            // the box.
            EXPECT_EQ(window.CBClispri->findText(QStringLiteral("S1")), -1) << "primary courses only";
            choose(window.CBClispri, demo.tutorGroup.left(2));
            choose(window.CBGlispri, demo.tutorGroup);
            // Printing before an evaluation is chosen only warns.
            window.BtnImpril->click();
            EXPECT_EQ(avisos.texts().value(0), QStringLiteral("Se deben completar todos los datos"));
            choose(window.CBElispri, QStringLiteral("2"));
            // With the box checked, the printed list is expected to include an "Observaciones"
            // column.
            window.cbmat->setChecked(true);
            const QString text = printed(window.BtnImpril, QStringLiteral("frxprigru"));
            EXPECT_TRUE(text.contains(QStringLiteral("SEGUNDA")));
            EXPECT_TRUE(text.contains(QStringLiteral("Observaciones")));
            EXPECT_TRUE(window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmprilistado0.png")));
            window.RzBitBtn1->click();
        });
    // The competence command opens the same window class with another title and without the box.
    fromMainWindow<TFrmPriListado0>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("Listadoparacalificacindecompetencias1"),
        [&](TFrmPriListado0& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Listado para calificaciones por competencias"));
            EXPECT_FALSE(window.cbmat->isVisible());
            choose(window.CBClispri, demo.tutorGroup.left(2));
            choose(window.CBGlispri, demo.tutorGroup);
            choose(window.CBElispri, QStringLiteral("1"));
            // The competence list has to print the stage heading and the line for the rating
            // scale.
            const QString text = printed(window.BtnImpril, QStringLiteral("frxprilis"));
            EXPECT_TRUE(text.contains(QStringLiteral("EDUCACIÓN PRIMARIA")));
            EXPECT_TRUE(text.contains(QStringLiteral("Escala de valoración:")));
            window.RzBitBtn1->click();
        });
}
