// The pre-school grade window as a tutor uses it: the program started against the loopback SFTP
// server serving a generated demo school, the window opened from the main window's command, an I5
// group graded, saved and loaded again, and two tutors' saves that cross.
#include "demo-school/demoschool.h"
#include "evaluation/preschool/preschoolgradefile.h"
#include "evaluation/preschool/preschoolobservations.h"
#include "evaluation/preschool/tfrmevainfftp.h"
#include "evaluation/preschool/tfrmhabievalalu2.h"
#include "evaluation/preschool/tfrminfcaliinf.h"
#include "evaluation/preschool/tfrmobservinfftp.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/reporttesttools.h"
#include "platform/ui/avisos.h"
#include "shell/mainmenu.h"
#include "shell/program.h"
#include "shell/tinicial.h"
#include "support/endtoend.h"
#include "support/previewwatcher.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using tz::preschool::PreschoolGradeFile;
using tz::test::sftpServer;

namespace {

// The demo school, with its first I5 group and that group's tutor.
struct ServedSchool : tz::test::ServedSchool {
    // At construction, the group key and the tutor's DNI are taken from the first I5 group of the
    // generated school.
    ServedSchool() : tz::test::ServedSchool(sftpServer(), 60) {
        const Group i5 = firstGroup(QStringLiteral("I5"));
        i5Group = i5.clave;
        i5TutorDni = i5.tutorDni;
    }
    QString i5Group;
    QString i5TutorDni;
};

const ServedSchool& school() {
    // A single instance is shared by all tests of the file, so the school is generated and served
    // once.
    static const ServedSchool instance;
    return instance;
}

class PreschoolGradesEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        // Every test needs an I5 group, so the fixture stops at once if the demo school has none.
        ASSERT_FALSE(school().i5Group.isEmpty());
        useSchool(school());
        // The grade files and observation files of evaluations 2 and 3 are deleted from the
        // server. This way a test that expects "not found" or compares counts is not affected by
        // an earlier test's save.
        for (const QString& nEval : {QStringLiteral("2"), QStringLiteral("3")}) {
            QFile::remove(serverFile(nEval));
            // The observation file has the grade file's name with ".csv" replaced by "_O.csv". For
            // example, "X.csv" becomes "X_O.csv". serverFile's result is copied first because
            // replace changes the string in place.
            QFile::remove(
                QString(serverFile(nEval)).replace(QStringLiteral(".csv"), QStringLiteral("_O.csv")));
        }
        // The program is started as the I5 tutor, so the grade window identifies that tutor and
        // offers that group.
        program = startProgram(QStringLiteral("usuario"), school().i5TutorDni);
        ASSERT_TRUE(program);
        main = program->window();
        // Messages shown during start-up are cleared so that each test checks only the messages
        // its own actions produce.
        avisos.shown.clear();
    }

    QString fileName(const QString& nEval) const {
        // The file name is derived from the school year, the group, course "I5" and the
        // evaluation, in the same way the program derives it.
        return PreschoolGradeFile::archivoNotasInfantil(
            {school().summary().schoolYear, school().i5Group, QStringLiteral("I5"), nEval});
    }
    QString serverFile(const QString& nEval) const { return serverExchangeFile(fileName(nEval)); }
    // The server copy's lines as "numero habilidad nota".
    QStringList onServer(const QString& nEval) const {
        QStringList lines;
        // Every line of the server file must also carry the first four characters of the school
        // year, course I5, the group and report type "3". The line is then reduced to "numero
        // habilidad nota".
        for (const tz::preschool::PreschoolGradeLine& l : PreschoolGradeFile::read(serverFile(nEval)).lines) {
            EXPECT_EQ(l.anno, school().summary().schoolYear.left(4));
            EXPECT_EQ(l.curso, QStringLiteral("I5"));
            EXPECT_EQ(l.grupo, school().i5Group);
            EXPECT_EQ(l.tipoinforme, QStringLiteral("3"));
            lines << l.numero + u' ' + l.habilidad + u' ' + l.nota;
        }
        // Sorting makes the server lines and the database rows comparable as lists, whatever order
        // each was written in.
        lines.sort();
        return lines;
    }
    QStringList stored(const QString& nEval) const {
        // The same three values are joined in SQL from the program's school database. A test that
        // compares this with onServer shows that one save updated both the database and the
        // server.
        QSqlQuery q =
            tz::db::run(main->context().school,
                        QStringLiteral("SELECT numero || ' ' || habilidad || ' ' || nota FROM "
                                       "vdrinfevaluacion WHERE anno = ? AND grupo = ? AND eval = ?"),
                        {school().summary().schoolYear.left(4), school().i5Group, nEval});
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString();
        rows.sort();
        return rows;
    }

    // Runs `command`, which opens a window of type W modally, and `use` on it once it is up.
    template <typename W>
    void withModal(const std::function<void()>& command, const std::function<void(W&)>& use,
                   const std::function<void(W&)>& close) {
        // command does not return while the modal window is open. The use callback is therefore
        // queued with singleShot(0) and runs inside the modal's own event loop.
        bool used = false;
        QTimer::singleShot(0, [&] {
            // It waits up to 10000 ms for the active modal widget to be of type W.
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return qobject_cast<W*>(QApplication::activeModalWidget()) != nullptr; }, 10000));
            auto* window = qobject_cast<W*>(QApplication::activeModalWidget());
            use(*window);
            used = true;
            // close must end the modal window, otherwise command never returns. The used flag
            // shows afterwards that the callback did run.
            close(*window);
        });
        command();
        EXPECT_TRUE(used);
    }

    // Runs `command`, which opens the grade window modally, and `use` on the window once it is up.
    void withWindow(const std::function<void()>& command, const std::function<void(TFrmevainfftp&)>& use) {
        // Same pattern as withModal, fixed to the grade window and always closed with RzBitBtn1.
        bool used = false;
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor(
                [] { return qobject_cast<TFrmevainfftp*>(QApplication::activeModalWidget()) != nullptr; },
                10000));
            auto* window = qobject_cast<TFrmevainfftp*>(QApplication::activeModalWidget());
            use(*window);
            used = true;
            window->RzBitBtn1->click();
        });
        command();
        EXPECT_TRUE(used);
    }

    static void chooseEvaluation(TFrmevainfftp& window, const QString& nEval) {
        // The text is set and then the change handler is called directly, so the window reacts
        // exactly as it would to a user's choice.
        window.CBeval->setCurrentText(nEval);
        window.CBevalChange(window.CBeval->currentIndex());
    }
    // Grades every item of the current student with the first button, then the last item with the
    // second.
    static QStringList gradeStudent(TFrmevainfftp& window, int student) {
        // Each press of btnValor[0] grades the current item and moves on. After the last item the
        // window wraps back to the first, so BtnBorrarC clears the first item. With 5 items the
        // result is one empty grade and four graded items, which gives the items - 1 lines per
        // student counted in the tests.
        window.DBGrid1CellClick(student);
        const int items = window.visibleRows();
        for (int i = 0; i < items; ++i)
            window.btnValor[0]->click();
        window.BtnBorrarC->click(); // back on the first item: cleared again
        QStringList grades;
        for (int i = 0; i < items; ++i)
            grades << window.visibleGrade(i);
        return grades;
    }

    std::unique_ptr<Program> program;
    TInicial* main = nullptr;
};

TEST_F(PreschoolGradesEndToEnd, ATutorGradesAnI5GroupAndTheServerFileRoundTrips) {
    tz::test::PreviewWatcher previews;
    QString firstName;
    QString firstGrade;
    QString secondGrade;
    QStringList firstStudentLines;
    withWindow([this] { main->menu().action(QStringLiteral("BtnEvInf"))->trigger(); },
               [&](TFrmevainfftp& window) {
                   EXPECT_TRUE(window.lblprofesor->text().startsWith(QStringLiteral("Tutor autorizado: ")));
                   EXPECT_EQ(window.CBgrupos->currentText(), school().i5Group);
                   // Grading stays closed until an evaluation has been loaded with btn_evaluar.
                   EXPECT_FALSE(window.gradingEnabled());
                   chooseEvaluation(window, QStringLiteral("2"));
                   window.btn_evaluar->click();
                   // SetUp deleted the evaluation 2 file, so the download reports it missing.
                   // Grading still opens, on an empty grid.
                   EXPECT_TRUE(window.Memo1->toPlainText().contains(
                       QStringLiteral("No se encuentra el archivo de notas de ") + school().i5Group +
                       QStringLiteral(", no se descarga")))
                       << window.Memo1->toPlainText().toStdString();
                   ASSERT_TRUE(window.gradingEnabled());
                   ASSERT_GT(window.visibleRows(), 1);
                   const QStringList grades = gradeStudent(window, 0);
                   // The text of the first grade button is the grade it writes, and it is used
                   // below as the expected value.
                   firstGrade = window.btnValor[0]->text();
                   EXPECT_EQ(grades.first(), QString());
                   EXPECT_EQ(grades.last(), firstGrade);
                   EXPECT_TRUE(window.isModified());
                   // This message is the wrap to the first item that gradeStudent relies on.
                   EXPECT_TRUE(avisos.texts().contains(
                       QStringLiteral("Último item. ¡ATENCIÓN! Volvemos al primero")));
                   // One "yes" is queued for the save's confirmation question.
                   avisos.questionAnswers = {true};
                   window.btn_grabar->click();
                   EXPECT_FALSE(window.isModified());
                   EXPECT_TRUE(window.Memo1->toPlainText().contains(
                       QStringLiteral("Notas enviadas correctamente al servidor")))
                       << window.Memo1->toPlainText().toStdString();
                   window.btnImprimir->click();
                   // The print goes to a preview, which the PreviewWatcher captures. Exactly one
                   // preview must appear, and its document is then exported to PDF for the text
                   // checks below.
                   ASSERT_EQ(previews.seen.size(), 1u);
                   tz::report::exportDocument(previews.seen.back().document, tz::report::ExportFormat::Pdf,
                                              home.filePath(QStringLiteral("notas.pdf")));
                   // The first student's name is read from column 0 of the grid so that the PDF
                   // can be checked for it.
                   firstName = window.DBGrid1->model()->index(0, 0).data().toString();
               });
    const QString listing = tz::test::pdfText(home.filePath(QStringLiteral("notas.pdf")));
    for (const QString& expected :
         {QStringLiteral("LISTADO DE NOTAS DEL GRUPO"), school().i5Group + QStringLiteral("-I5"),
          QStringLiteral("Alumno/a: ") + firstName, QStringLiteral("Ítem a evaluar"),
          QStringLiteral("Conoce su cuerpo y sus posibilidades de movimiento."),
          QStringLiteral("Tutor autorizado: ")})
        EXPECT_TRUE(listing.contains(expected)) << expected.toStdString();
    firstStudentLines = onServer(QStringLiteral("2"));
    ASSERT_FALSE(firstStudentLines.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("2")), firstStudentLines);
    // After the save, no CSV file may remain in the local work folder.
    EXPECT_TRUE(QDir(main->context().workFolder).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());

    // Again from the menu: the grades come back from the server, and a second student is added.
    withWindow([this] { main->menu().action(QStringLiteral("Calificacindereas1"))->trigger(); },
               [&](TFrmevainfftp& window) {
                   chooseEvaluation(window, QStringLiteral("2"));
                   window.btn_evaluar->click();
                   EXPECT_TRUE(window.Memo1->toPlainText().contains(
                       QStringLiteral("Descarga correcta del archivo de notas")));
                   window.DBGrid1CellClick(0);
                   // The first student's grades are restored as they were saved: item 0 still
                   // empty and item 1 holding firstGrade.
                   EXPECT_EQ(window.visibleGrade(0), QString());
                   EXPECT_EQ(window.visibleGrade(1), firstGrade);
                   EXPECT_FALSE(window.isModified());
                   // The second student gets items - 1 grades with the first button. Since
                   // gradeStudent ends on the cleared first item, the second button then grades
                   // that item too.
                   gradeStudent(window, 1);
                   secondGrade = window.btnValor[1]->text();
                   window.btnValor[1]->click(); // the first item of the second student
                   // The window as the documentation shows it.
                   QDir().mkpath(QStringLiteral(TZ_BINARY_DIR "/docs"));
                   window.grab().save(QStringLiteral(TZ_BINARY_DIR "/docs/evaluacion-infantil.png"));
                   avisos.questionAnswers = {true};
                   window.btn_grabar->click();
                   EXPECT_FALSE(window.isModified());
               });
    const QStringList both = onServer(QStringLiteral("2"));
    // With 5 items, the first student has 4 lines and the second has 5, so the server file holds 2
    // × 4 + 1 = 9 lines.
    EXPECT_EQ(both.size(), 2 * firstStudentLines.size() + 1);
    for (const QString& line : firstStudentLines)
        EXPECT_TRUE(both.contains(line)) << line.toStdString();
    EXPECT_EQ(stored(QStringLiteral("2")), both);
}

TEST_F(PreschoolGradesEndToEnd, TwoTutorsWhoseSavesCrossLoseNothing) {
    // Two windows on the same group and evaluation, each with its own server connection.
    TFrmevainfftp first(main->context());
    TFrmevainfftp second(main->context());
    for (TFrmevainfftp* window : {&first, &second}) {
        ASSERT_TRUE(window->identificaTutor());
        window->show();
        chooseEvaluation(*window, QStringLiteral("2"));
        window->btn_evaluar->click();
        ASSERT_TRUE(window->gradingEnabled());
    }
    gradeStudent(first, 0);
    gradeStudent(second, 1);
    // One "yes" is queued for each of the two saves.
    avisos.questionAnswers = {true, true};
    first.btn_grabar->click();
    second.btn_grabar->click();
    // The second save finds that the server file changed after its own download, so it merges the
    // file before sending.
    EXPECT_TRUE(second.Memo1->toPlainText().contains(
        QStringLiteral("Hay cambios en el archivo: Actualizamos y enviamos")));
    const QStringList lines = onServer(QStringLiteral("2"));
    const int items = first.visibleRows();
    // Each student keeps items - 1 grades, so with 5 items the merged file has 8 lines.
    EXPECT_EQ(lines.size(), 2 * (items - 1));
    EXPECT_EQ(stored(QStringLiteral("2")), lines);

    // The first tutor clears one grade and saves again: the other's grades stay, the cleared row goes.
    first.DBGrid1CellClick(0);
    // On the first student, the current cell moves to the last item, the one that gradeStudent
    // graded last, and that grade is cleared.
    first.DBxx->setCurrentIndex(first.DBxx->model()->index(items - 1, 2));
    first.BtnBorrarC->click();
    avisos.questionAnswers = {true};
    first.btn_grabar->click();
    // Exactly one line fewer shows that the clear removed only that row. The second tutor's lines
    // survive, even though this window loaded before they existed.
    EXPECT_EQ(onServer(QStringLiteral("2")).size(), 2 * (items - 1) - 1);
    EXPECT_EQ(stored(QStringLiteral("2")), onServer(QStringLiteral("2")));
}

TEST_F(PreschoolGradesEndToEnd, AFailedDownloadLeavesGradingAndSavingClosed) {
    RunContext offlineContext = main->context();
    // The copied context points at a closed port, so the window's download has to fail.
    offlineContext.server.port = tz::test::closedPort();
    TFrmevainfftp offline(offlineContext);
    ASSERT_TRUE(offline.identificaTutor());
    offline.show();
    chooseEvaluation(offline, QStringLiteral("2"));
    offline.btn_evaluar->click();
    EXPECT_TRUE(offline.Memo1->toPlainText().contains(QStringLiteral("No hay conexión a Internet")))
        << offline.Memo1->toPlainText().toStdString();
    // The items are listed without grades, and both grading and saving stay closed. The grade
    // click and the save that follow change nothing and create no server file.
    EXPECT_GT(offline.visibleRows(), 0); // the items show, without grades
    EXPECT_FALSE(offline.gradingEnabled());
    offline.btnValor[0]->click();
    offline.btn_grabar->click();
    EXPECT_FALSE(offline.isModified());
    EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("2"))));
}

TEST_F(PreschoolGradesEndToEnd, ChangingTheEvaluationForgetsTheUnsavedGrid) {
    TFrmevainfftp window(main->context());
    ASSERT_TRUE(window.identificaTutor());
    window.show();
    chooseEvaluation(window, QStringLiteral("2"));
    window.btn_evaluar->click();
    gradeStudent(window, 0);
    ASSERT_TRUE(window.isModified());
    // The single queued "yes" answers the question asked when the evaluation changes while there
    // are unsaved grades.
    avisos.questionAnswers = {true}; // "Está cambiando de evaluación..." Yes
    chooseEvaluation(window, QStringLiteral("3"));
    // Only that one question is asked, and the unsaved grid is dropped: nothing modified, grading
    // closed and no rows shown.
    EXPECT_EQ(avisos.questionsAsked.size(), 1);
    EXPECT_FALSE(window.isModified());
    EXPECT_FALSE(window.gradingEnabled());
    EXPECT_EQ(window.visibleRows(), 0);
    window.btn_grabar->click(); // nothing loaded for "3": nothing is sent
    EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("3"))));
    EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("2"))));

    // A grade given and cleared again: the save finds nothing to send and, told so, sends nothing.
    window.btn_evaluar->click();
    window.btnValor[0]->click();
    window.DBxx->setCurrentIndex(window.DBxx->model()->index(0, 2));
    window.BtnBorrarC->click();
    ASSERT_TRUE(window.isModified());
    avisos.questionAnswers = {
        true, false}; // "Los datos actuales se grabarán." Yes; "¿Desea enviar datos vacíos?" No
    window.btn_grabar->click();
    EXPECT_TRUE(avisos.questionsAsked.contains(QStringLiteral("¿Desea enviar datos vacíos?")));
    EXPECT_TRUE(
        window.Memo1->toPlainText().contains(QStringLiteral("No enviamos archivo de notas, está vacío")));
    // Since sending empty data was refused, the server still has no evaluation 3 file.
    EXPECT_FALSE(QFile::exists(serverFile(QStringLiteral("3"))));
}

TEST_F(PreschoolGradesEndToEnd, AreasOneAtATimeAndTheFinalEvaluationsPromotion) {
    TFrmevainfftp window(main->context());
    ASSERT_TRUE(window.identificaTutor());
    window.show();
    // The course choice is hidden because the group has only one course.
    EXPECT_TRUE(window.Rgcurso->isHidden()); // one course in the group: nothing to choose
    chooseEvaluation(window, QStringLiteral("F"));
    // Column 2 of the student grid is shown only in the final evaluation "F".
    EXPECT_FALSE(window.DBGrid1->isColumnHidden(2)); // "Promo"
    window.btn_evaluar->click();
    ASSERT_TRUE(window.gradingEnabled());
    const int all = window.visibleRows();
    // The final evaluation adds each area's overall item.
    EXPECT_EQ(all, 15);

    // The first press filters the items to area "01" and shows its 5 rows.
    window.btnArea->click(); // the first press shows the first area
    EXPECT_EQ(window.chosenType(), QStringLiteral("01"));
    EXPECT_EQ(window.visibleRows(), 5);
    // Changing the student keeps the chosen area and its 5 rows.
    window.DBGrid1CellClick(1); // another student keeps the area
    EXPECT_EQ(window.chosenType(), QStringLiteral("01"));
    EXPECT_EQ(window.visibleRows(), 5);
    window.btnArea->click();
    EXPECT_EQ(window.chosenType(), QStringLiteral("02"));
    window.btnArea->click();
    // Three presses after the first one bring the area back to "01", so the cycle has three areas.
    window.btnArea->click(); // after the last area, the first again
    EXPECT_EQ(window.chosenType(), QStringLiteral("01"));
    window.BtnBorrarX->click(); // clears the area's items only
    // Showing all areas clears the chosen type and brings back all 15 rows.
    window.btnTodasAreas->click();
    EXPECT_EQ(window.chosenType(), QString());
    EXPECT_EQ(window.visibleRows(), all);

    chooseEvaluation(window, QStringLiteral("1"));
    // Going back to evaluation "1" hides column 2 again.
    EXPECT_TRUE(window.DBGrid1->isColumnHidden(2));
}

TEST_F(PreschoolGradesEndToEnd, ObservationsNeedTheGradeFileAndRoundTrip) {
    const auto open = [this] { main->menu().action(QStringLiteral("BtnObsInf"))->trigger(); };
    const auto leave = [](TFrmObservInfFtp& window) { window.RzBitBtn1->click(); };
    const auto choose = [](TFrmObservInfFtp& window, const QString& nEval) {
        window.CBEvalOF->setCurrentText(nEval);
        window.CBEvalOFChange(window.CBEvalOF->currentIndex());
    };
    withModal<TFrmObservInfFtp>(
        open,
        [&](TFrmObservInfFtp& window) {
            // Without a grade file for evaluation 2, loading is refused with a warning and a log
            // line, and observations and saving stay closed.
            EXPECT_EQ(window.CBGruposOF->currentText(), school().i5Group);
            choose(window, QStringLiteral("2"));
            window.btn_cargar->click();
            EXPECT_TRUE(avisos.texts().contains(
                QStringLiteral("No hay calificaciones de ese grupo: no se puede continuar")));
            EXPECT_TRUE(window.Memo1->toPlainText().contains(
                QStringLiteral("No hay calificaciones de ese grupo: no se puede continuar.")));
            EXPECT_FALSE(window.observationsEnabled());
            EXPECT_FALSE(window.btn_grabar->isEnabled());
        },
        leave);

    // Once the grades of the evaluation are on the server.
    QFile grades(serverFile(QStringLiteral("2")));
    // One hand-written line is enough for the window to find grades for evaluation 2.
    ASSERT_TRUE(grades.open(QIODevice::WriteOnly));
    grades.write("000000;2026;I5;X;01;101;2;C;3;\r\n");
    grades.close();
    // The file written straight into the server's folder is passed to giveToAccount before the
    // window tries to download it.
    sftpServer().giveToAccount(serverFile(QStringLiteral("2")));
    QStringList given;
    QStringList givenTexts;
    tz::test::PreviewWatcher previews;
    withModal<TFrmObservInfFtp>(
        open,
        [&](TFrmObservInfFtp& window) {
            choose(window, QStringLiteral("2"));
            window.btn_cargar->click();
            // The grade file is found, but there is still no observation file for the group.
            EXPECT_TRUE(window.Memo1->toPlainText().contains(
                QStringLiteral("No se encuentra el archivo con observaciones de ") + school().i5Group))
                << window.Memo1->toPlainText().toStdString();
            ASSERT_TRUE(window.observationsEnabled());
            ASSERT_GT(window.students(), 1);
            // More than four observation rows are required because rows 0 to 4 are all selected
            // below.
            ASSERT_GT(window.Gobser->model()->rowCount(), 4);
            // Row 3 is selected before row 1, yet the expected codes put row 1's code first, in
            // the list's order. The remaining two of the four slots stay empty.
            for (int row : {3, 1})
                window.Gobser->selectionModel()->select(window.Gobser->model()->index(row, 0),
                                                        QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
            given = {window.Gobser->model()->index(1, 0).data().toString(),
                     window.Gobser->model()->index(3, 0).data().toString()};
            window.BtnAsigna->click(); // the first student, in the list's order
            EXPECT_EQ(window.codes(0), (QStringList{given[0], given[1], QString(), QString()}));
            // Rows 1 and 3 are still selected, so adding rows 0, 2 and 4 makes five. BtnAsigna
            // refuses that number with a warning and leaves the codes as they were.
            for (int row : {0, 2, 4})
                window.Gobser->selectionModel()->select(window.Gobser->model()->index(row, 0),
                                                        QItemSelectionModel::Select |
                                                            QItemSelectionModel::Rows);
            window.BtnAsigna->click(); // five chosen: refused
            EXPECT_TRUE(avisos.texts().contains(
                QStringLiteral("Por favor, revise el número de observaciones seleccionadas")));
            avisos.questionAnswers = {true};
            window.btn_grabar->click();
            EXPECT_FALSE(window.isModified());
            EXPECT_TRUE(window.Memo1->toPlainText().contains(
                QStringLiteral("Observaciones enviadas correctamente al servidor")));
            QDir().mkpath(QStringLiteral(TZ_BINARY_DIR "/docs"));
            window.grab().save(QStringLiteral(TZ_BINARY_DIR "/docs/observaciones-infantil.png"));
            // The texts in column 1 of rows 1 and 3 are the words the printed listing must
            // contain.
            givenTexts = {window.Gobser->model()->index(1, 1).data().toString(),
                          window.Gobser->model()->index(3, 1).data().toString()};
            window.btnImprimir->click();
            ASSERT_EQ(previews.seen.size(), 1u);
            tz::report::exportDocument(previews.seen.back().document, tz::report::ExportFormat::Pdf,
                                       home.filePath(QStringLiteral("observaciones.pdf")));
        },
        leave);
    const QString observationFile =
        QString(serverFile(QStringLiteral("2"))).replace(QStringLiteral(".csv"), QStringLiteral("_O.csv"));
    const auto onServerNow = tz::preschool::PreschoolObservationFile::read(observationFile);
    const QString listing = tz::test::pdfText(home.filePath(QStringLiteral("observaciones.pdf")));
    EXPECT_TRUE(listing.contains(QStringLiteral("LISTADO DE OBSERVACIONES DEL GRUPO")));
    for (const QString& text : givenTexts)
        EXPECT_TRUE(listing.contains(text)) << text.toStdString();
    // Only the first student was given codes, so the server's observation file has one line, with
    // the two codes and two empty slots.
    ASSERT_EQ(onServerNow.lines.size(), 1);
    EXPECT_EQ(onServerNow.lines.first().ob, (QStringList{given[0], given[1], QString(), QString()}));
    EXPECT_EQ(onServerNow.lines.first().grupo, school().i5Group);

    // A second menu command opens the same window, and it reloads the codes from the server.
    withModal<TFrmObservInfFtp>(
        [this] { main->menu().action(QStringLiteral("Introduccindeobservaciones1"))->trigger(); },
        [&](TFrmObservInfFtp& window) {
            choose(window, QStringLiteral("2"));
            window.btn_cargar->click();
            EXPECT_EQ(window.codes(0), (QStringList{given[0], given[1], QString(), QString()}));
        },
        leave);
}

TEST_F(PreschoolGradesEndToEnd, TheEvaluationReportAndTheBlankSheetPrintFromTheMenu) {
    tz::test::PreviewWatcher previews;
    const QString pdf = home.filePath(QStringLiteral("informe.pdf"));
    withModal<TFrmhabievalalu2>(
        [this] { main->menu().action(QStringLiteral("infInformeEval"))->trigger(); },
        [&](TFrmhabievalalu2& window) {
            // The year combo holds six years, and the current school year is preselected.
            EXPECT_EQ(window.CbAnno->count(), 6);
            EXPECT_EQ(window.CbAnno->currentText(), school().summary().schoolYear);
            ASSERT_GT(window.GAlumnos->model()->rowCount(), 0);
            window.btnImprimir->click();
            // Printing with no student and no evaluation chosen only warns and opens no preview.
            EXPECT_TRUE(avisos.texts().contains(
                QStringLiteral("Debe seleccionar al menos un alumno y una evaluación")));
            EXPECT_TRUE(previews.seen.empty());
            window.chkEvaluaciones->item(0)->setCheckState(Qt::Checked);
            // The first evaluation is checked and Btn_todos selects every student, after which the
            // print opens exactly one preview.
            window.Btn_todos->click();
            window.btnImprimir->click();
            ASSERT_EQ(previews.seen.size(), 1u);
            tz::report::exportDocument(previews.seen.back().document, tz::report::ExportFormat::Pdf, pdf);
            QDir().mkpath(QStringLiteral(TZ_BINARY_DIR "/docs"));
            window.grab().save(QStringLiteral(TZ_BINARY_DIR "/docs/informe-infantil-ventana.png"));
        },
        [](TFrmhabievalalu2& window) { window.RzBitBtn1->click(); });
    const QString text = tz::test::pdfText(pdf);
    for (const char* expected :
         {"Informe de evaluación educación infantil", "DATOS PERSONALES DEL ALUMNO/A", "1ª evaluación",
          "Crecimiento en armonía", "VALORACIÓN", "FALTAS DE ASISTENCIA"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(text.contains(QStringLiteral("Grupo: ") + school().i5Group));

    const QString sheet = home.filePath(QStringLiteral("plantilla.pdf"));
    withModal<Tfrminfcaliinf>(
        [this] { main->menu().action(QStringLiteral("Informeparacalificaciones1"))->trigger(); },
        [&](Tfrminfcaliinf& window) {
            EXPECT_EQ(window.lblGrupo->text(), school().i5Group);
            EXPECT_EQ(window.lblCurso->text(), QStringLiteral("I5"));
            // Printing stays disabled until an evaluation is chosen, and choosing "F" gives the
            // FINAL title.
            EXPECT_FALSE(window.btnImprimir->isEnabled());
            window.CBeval->setCurrentText(QStringLiteral("F"));
            EXPECT_EQ(window.lblTitulo->text(), QStringLiteral("Informe de la evaluación FINAL"));
            window.btnImprimir->click();
            // The PreviewWatcher is shared with the report above, so this print is the second
            // preview and is taken with back().
            ASSERT_EQ(previews.seen.size(), 2u);
            tz::report::exportDocument(previews.seen.back().document, tz::report::ExportFormat::Pdf, sheet);
            window.grab().save(QStringLiteral(TZ_BINARY_DIR "/docs/plantilla-infantil-ventana.png"));
        },
        [](Tfrminfcaliinf& window) { window.btnSalir->click(); });
    const QString sheetText = tz::test::pdfText(sheet);
    for (const char* expected :
         {"Informe de la evaluación FINAL", "ÁREAS / ALUMNOS", "Valoración global del área.",
          "Conoce su cuerpo y sus posibilidades de movimiento."})
        EXPECT_TRUE(sheetText.contains(QString::fromUtf8(expected))) << expected;
    // The blank sheet also carries the demo school's centre name.
    EXPECT_TRUE(sheetText.contains(school().summary().centreName));
}

} // namespace
