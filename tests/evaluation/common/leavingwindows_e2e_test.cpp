// The ways out of the grade windows with work unsaved, on the demo school served by the loopback
// SFTP server: each window opened from its main-window command, loaded and edited as its teacher
// would, then left by the close button, by Escape and by its "SALIR" button. Each way asks the
// window's question; "No" keeps the window and the work, "Yes" closes it.
#include "demo-school/demoschool.h"
#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/other/secondary/tfrmevasecimparteftp.h"
#include "evaluation/primary/tfrmevaluacionpri6ftp.h"
#include "evaluation/primary/tfrmevaluacionpriftp.h"
#include "evaluation/primary/tfrmevaprimparteftp.h"
#include "evaluation/primary/tfrmobservftp.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWindow>

using tz::evaluation::EvaluationWindow;
using tz::evaluation::GradeGridModel;
using tz::test::sftpServer;

namespace {

// The two schools take turns on the one server: each row serves its own before its window opens.
const tz::test::ServedSchool& tutorSchool() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}
const tz::test::ServedSchool& perSubjectSchool() {
    static const tz::test::ServedSchool instance(sftpServer(), 40, true);
    return instance;
}

const QString kGrades = QStringLiteral("Han habido cambios de calificaciones o medidas, si sale sin grabar "
                                       "antes, se perderán. ¿Desea continuar?");
const QString kObservations = QStringLiteral(
    "Han habido cambios de observaciones, si carga datos de nuevo, se perderán. ¿Desea continuar?");

enum class Way { CloseButton, Escape, Exit };

const char* nameOf(Way way) {
    switch (way) {
    case Way::CloseButton:
        return "close button";
    case Way::Escape:
        return "Escape";
    case Way::Exit:
        return "SALIR";
    }
    return "";
}

// Leaves the window as the teacher would: the window manager's close button, Escape on the control
// with the focus, or the window's "SALIR".
void leave(EvaluationWindow& window, QPushButton* exit, Way way) {
    switch (way) {
    case Way::CloseButton: {
        QCloseEvent event;
        QCoreApplication::sendEvent(window.windowHandle(), &event);
        break;
    }
    case Way::Escape:
        QTest::keyClick(window.focusWidget() ? window.focusWidget() : &window, Qt::Key_Escape);
        break;
    case Way::Exit:
        exit->click();
        break;
    }
}

// Chooses the item of a group selector, as its handler would be told.
template <typename Window> void chooseItem(Window& window, const QString& item) {
    const int index = window.CBgrupos->findText(item);
    ASSERT_GE(index, 0) << item.toStdString();
    window.CBgrupos->setCurrentIndex(index);
    window.CBgruposChange(index);
}

template <typename Window> void chooseEvaluation(Window& window, const QString& evaluation) {
    window.CBeval->setCurrentIndex(window.CBeval->findText(evaluation));
    window.CBevalChange(window.CBeval->currentIndex());
}

// Lifts the edit lock of a load with the settings' key chord.
void unlock(QDialog& window, QWidget* grid) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(grid, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
}

// Presses the entry button `caption` of `bar` on the cell (row 0, `field`) of `view`.
void enter(QTableView* view, GradeGridModel* grid, QWidget* bar, const QString& field,
           const QString& caption) {
    view->setCurrentIndex(grid->index(0, grid->columnOf(field)));
    auto* button = bar->findChild<QPushButton*>(QStringLiteral("Btn") + caption);
    ASSERT_NE(button, nullptr) << caption.toStdString();
    button->click();
}

class LeavingEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    // One window of the table: how it opens, how its teacher leaves work unsaved in it, and what it
    // asks before that work is lost.
    struct Row {
        const char* name;
        std::function<void(const std::function<void(EvaluationWindow&, QPushButton* exit)>&)> open;
        QString question;
        Way yes; // the way out that is answered "Yes" at the end
    };

    template <typename Window>
    Row row(const char* name, const tz::test::ServedSchool& school, const QString& dni, const char* command,
            std::function<void(Window&)> edit, QPushButton* Window::*exit, QString question, Way yes) {
        return {name,
                [this, name, &school, dni, command, edit,
                 exit](const std::function<void(EvaluationWindow&, QPushButton*)>& leaving) {
                    serve(school);
                    fromMainWindow<Window>(QString::fromLatin1(name), dni, QString::fromLatin1(command),
                                           [&](Window& window) {
                                               edit(window);
                                               leaving(window, window.*exit);
                                           });
                },
                std::move(question), yes};
    }

    void serve(const tz::test::ServedSchool& school) {
        school.serve();
        useSchool(school);
    }
};

} // namespace

TEST_F(LeavingEndToEnd, EveryWayOutAsksBeforeUnsavedWorkIsLost) {
    const tz::demo::Summary& tutors = tutorSchool().summary();
    const tz::demo::Summary& perSubject = perSubjectSchool().summary();
    const tz::test::ServedSchool::Group sixth = tutorSchool().firstGroup(QStringLiteral("P6"));
    ASSERT_FALSE(sixth.clave.isEmpty());

    const QList<Row> rows = {
        row<TFrmEvaluacionPRI6ftp>(
            "tutor", tutorSchool(), tutors.tutorDni, "BtnEvPri",
            [](TFrmEvaluacionPRI6ftp& window) {
                chooseItem(window, QStringLiteral("P3A-TUT"));
                chooseEvaluation(window, QStringLiteral("2"));
                window.btn_evaluar->click();
                ASSERT_GT(window.grid()->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
                unlock(window, window.DBpri);
                enter(window.DBpri, window.grid(), window.Barra1, QStringLiteral("a10c"),
                      QStringLiteral("SB"));
            },
            &TFrmEvaluacionPRI6ftp::btnSalir, kGrades, Way::CloseButton),
        row<TFrmEvaluacionPRIftp>(
            "ley-anterior", tutorSchool(), sixth.tutorDni, "Introducircalificaciones1Click",
            [&sixth](TFrmEvaluacionPRIftp& window) {
                chooseItem(window, sixth.clave + QStringLiteral("-TUT"));
                chooseEvaluation(window, QStringLiteral("F"));
                window.btn_evaluar->click();
                ASSERT_GT(window.grid()->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
                enter(window.DBpri, window.grid(), window.Barra8, QStringLiteral("a10c"),
                      QStringLiteral("7"));
            },
            &TFrmEvaluacionPRIftp::RzBitBtn1, kGrades, Way::Escape),
        row<TFrmObservFtp>(
            "observaciones", tutorSchool(), tutors.tutorDni, "BtnObsPri",
            [this](TFrmObservFtp& window) {
                // Observations wait for the group's grades.
                ASSERT_TRUE(serveDemoExchangeFile(QStringLiteral("2026P3A2P3.csv")));
                window.CBEvalOF->setCurrentIndex(window.CBEvalOF->findText(QStringLiteral("2")));
                window.CBEvalOFChange(window.CBEvalOF->currentIndex());
                window.btn_cargar->click();
                GradeGridModel* grid = window.grid();
                ASSERT_GT(grid->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
                window.dbpriobfal->setCurrentIndex(grid->index(0, 2));
                QAbstractItemModel* catalogue = window.Gobser->model();
                ASSERT_GT(catalogue->rowCount(), 0);
                window.Gobser->selectionModel()->select(
                    catalogue->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
                window.BtnAsigna->click();
            },
            &TFrmObservFtp::RzBitBtn1, kObservations, Way::Exit),
        row<TFrmEvasecimparteftp>(
            "secundaria", tutorSchool(), tutors.secondaryTutorDni, "BtnEvSec",
            [&tutors](TFrmEvasecimparteftp& window) {
                // The tutor's promotion decisions of the final evaluation: the one entry of this window.
                chooseItem(window, tutors.secondaryGroup + QStringLiteral("-TUT"));
                window.cursos->button(1)->setChecked(true);
                window.RgcursoClick(1);
                chooseEvaluation(window, QStringLiteral("F"));
                window.btn_evaluar->click();
                ASSERT_GT(window.grid()->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
                ASSERT_TRUE(window.Barra3->isVisible());
                window.DBEso->setCurrentIndex(
                    window.grid()->index(0, window.grid()->columnOf(QStringLiteral("promo"))));
                window.Barra3->findChild<QPushButton*>(QStringLiteral("BtnPro"))->click();
            },
            &TFrmEvasecimparteftp::btnSalir, kGrades, Way::Exit),
        row<Tfrmevaprimparteftp>(
            "por-areas", perSubjectSchool(), perSubject.specialistDni, "BtnEvPri",
            [](Tfrmevaprimparteftp& window) {
                chooseItem(window, QStringLiteral("P3A-EFI"));
                chooseEvaluation(window, QStringLiteral("2"));
                window.btn_evaluar->click();
                ASSERT_GT(window.grid()->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
                unlock(window, window.DBPri);
                enter(window.DBPri, window.grid(), window.Barra1, QStringLiteral("a13c"),
                      QStringLiteral("NT"));
            },
            &Tfrmevaprimparteftp::RzBitBtn1, kGrades, Way::Escape),
    };

    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        bool left = false;
        r.open([&](EvaluationWindow& window, QPushButton* exit) {
            const auto ways = [&] {
                ASSERT_FALSE(HasFatalFailure()) << "the window was not ready to leave";
                ASSERT_TRUE(window.hayCambios()) << "the edit is unsaved work";
                for (Way way : {Way::CloseButton, Way::Escape, Way::Exit}) {
                    SCOPED_TRACE(nameOf(way));
                    avisos.questionsAsked.clear();
                    avisos.questionAnswers = {false};
                    leave(window, exit, way);
                    EXPECT_EQ(avisos.questionsAsked, QStringList{r.question});
                    EXPECT_TRUE(window.isVisible()) << "\"No\" stays";
                    EXPECT_TRUE(window.hayCambios()) << "and keeps the work";
                }
                SCOPED_TRACE(nameOf(r.yes));
                avisos.questionsAsked.clear();
                avisos.questionAnswers = {true};
                leave(window, exit, r.yes);
                EXPECT_EQ(avisos.questionsAsked, QStringList{r.question});
                EXPECT_FALSE(window.isVisible()) << "\"Yes\" leaves";
                left = !window.isVisible();
            };
            ways();
            // A failure above must not hold the test on an open window.
            if (window.isVisible()) {
                avisos.questionAnswers = {true};
                static_cast<QDialog&>(window).done(QDialog::Rejected);
            }
        });
        EXPECT_TRUE(left);
    }
}
