// Every window of the program on a school laptop: the tests' screen is 1280x720
// (tests/support/laptop-screen.json), and every window that shows must lie inside it with all its
// buttons (tests/support/windowfit.h). Tutors of each stage and the director run every command of the
// main window, hidden ones included, and each window that opens is checked and closed; the windows
// that only open from inside another one are opened here on their own as well (and the end-to-end
// tests that open them from their windows check them there too).
#include "evaluation/common/tfrmevalorigen.h"
#include "exchange/tfrmclave.h"
#include "exchange/tfrmftp.h"
#include "individualeval/tfrmevalindi_todos2.h"
#include "reportcards/tfrmboletin0.h"
#include "shell/mainmenu.h"
#include "shell/program.h"
#include "shell/tfrmayuda2.h"
#include "shell/tfrmidentif.h"
#include "shell/tfrmusuarios.h"
#include "shell/tinicial.h"
#include "students/records/tfrmaluficha.h"
#include "students/records/tfrmalumnado.h"
#include "students/records/tfrmasignaalugru.h"
#include "students/records/tfrminfo.h"
#include "support/endtoend.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using tz::test::sftpServer;

namespace {

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 30);
    return instance;
}

// The commands of the menu bar, hidden ones included, each once (the toolbar repeats some of them),
// without the one that closes the program.
QList<QAction*> commands(const TInicial& main) {
    QList<QAction*> found;
    for (QAction* action : main.MainMenu2->findChildren<QAction*>()) {
        // Hidden commands count too (Qt disables hidden actions, but they still run when triggered);
        // the windows still to come have none.
        if (action->objectName().isEmpty() || action->menu() || action->toolTip() == MainMenu::comingSoon() ||
            action->objectName() == u"MenuItem161" || found.contains(action))
            continue;
        found << action;
    }
    // The commands that end the program go last, so that every window gets its turn.
    std::stable_partition(found.begin(), found.end(), [](const QAction* action) {
        return !QStringList{QStringLiteral("ToolButton9Click"), QStringLiteral("Portada2Click"),
                            QStringLiteral("RzToolButton13Click"), QStringLiteral("SALIRClick")}
                    .contains(action->objectName());
    });
    return found;
}

// Closes every modal window as soon as it has been checked, so that each command runs to its end.
class Closer : public QObject {
public:
    Closer() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (m_closing.contains(modal))
                modal->hide(); // refused to close: a hidden dialog ends its event loop all the same
            else
                m_closing << QPointer<QWidget>(modal);
            modal->close();
        });
        m_timer.start(250);
    }

private:
    QTimer m_timer;
    QList<QPointer<QWidget>> m_closing;
};

class WindowSizes : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override { useSchool(school()); }

    // Runs every command as `dni`; gives the windows seen.
    QStringList runEveryCommand(const QString& dni) {
        std::unique_ptr<Program> program = startProgram(dni, dni);
        if (!program)
            return {};
        TInicial& main = *program->window();
        {
            const QRect screen = main.screen()->availableGeometry();
            EXPECT_EQ(screen.size(), QSize(1280, 720)) << "the tests' screen is not the laptop's";
            EXPECT_TRUE(tz::test::WindowFitWatcher::problems(&main).isEmpty())
                << tz::test::WindowFitWatcher::problems(&main).join(u'\n').toStdString();
        }
        Closer closer;
        for (QAction* action : commands(main)) {
            SCOPED_TRACE(action->objectName().toStdString());
            action->trigger();
            QTest::qWait(10);
        }
        main.close();
        return windowFit.seen();
    }
};

} // namespace

// Each kind of teacher opens the windows of their groups: the tutors of a primary group, of a year-6
// group, of a pre-school and of a lower-secondary group, and the director (management), who reaches
// the school-wide windows.
TEST_F(WindowSizes, EveryWindowOfTheMainWindowsCommandsFitsTheLaptop) {
    const tz::demo::Summary& demo = school().summary();
    QSet<QString> seen;
    for (const QString& dni : {demo.tutorDni, school().firstGroup(QStringLiteral("P6")).tutorDni,
                               demo.preschoolTutorDni, demo.secondaryTutorDni, demo.directorDni}) {
        SCOPED_TRACE(dni.toStdString());
        const QStringList opened = runEveryCommand(dni);
        seen.unite(QSet<QString>(opened.begin(), opened.end()));
    }
    for (const char* window : {"TInicial",
                               "TFrmAlumnado",
                               "TFrmHistorico",
                               "TFrmapoyos",
                               "TFrmAsignaAlugru",
                               "TFrmListadosGRU",
                               "tz::ui::ReportPreview",
                               "TFrmEvaluacionPRI6ftp",
                               "TFrmEvaluacionPRIftp",
                               "TFrmObservFtp",
                               "TFrmMencionH",
                               "TFrmLOMCEfintapaftp",
                               "TFrmLOMCEfintapa",
                               "TFrmLomceinfotapa6",
                               "TFrmEvalindi_todos",
                               "TFrmevainfftp",
                               "TFrmObservInfFtp",
                               "TFrmhabievalalu2",
                               "Tfrminfcaliinf",
                               "TFrmEvasecimparteftp",
                               "Tfrmobservsecftp",
                               "TFrmCompeteso",
                               "TFrmfaltasftp",
                               "TFrmEvalFechas",
                               "TFrmPriListado0",
                               "TFrmEstaEvalPri2",
                               "TFrmESTADIScen",
                               "TFrmCopiaseg"})
        EXPECT_TRUE(seen.contains(QString::fromLatin1(window))) << window << " did not open";
    QStringList all(seen.begin(), seen.end());
    all.sort();
    std::cout << "Ventanas abiertas: " << all.join(QStringLiteral(", ")).toStdString() << '\n';
}

// The windows that open from inside others, and the page that no command shows: shown on their own
// over the main window.
TEST_F(WindowSizes, TheWindowsOpenedFromOtherWindowsFitTheLaptop) {
    std::unique_ptr<Program> program = startProgram(QStringLiteral("tutor"), school().summary().tutorDni);
    ASSERT_NE(program, nullptr);
    TInicial& main = *program->window();
    const RunContext& context = main.context();
    QSqlQuery first(context.school);
    ASSERT_TRUE(first.exec(QStringLiteral("SELECT numero FROM historia WHERE grupo = '%1' LIMIT 1")
                               .arg(school().summary().tutorGroup)) &&
                first.next());
    const QString numero = first.value(0).toString();

    std::vector<std::unique_ptr<QDialog>> windows;
    windows.push_back(std::make_unique<Tfrmayuda2>(&main));
    windows.push_back(std::make_unique<TFrmFTP>(&main));
    windows.push_back(std::make_unique<TFrmclave>(QStringLiteral("FTP"), &main));
    windows.push_back(std::make_unique<TFrmInfo>(&main));
    windows.push_back(std::make_unique<Tfrmevalorigen>(context.school, &main));
    windows.push_back(std::make_unique<TFrmEvalindi_todos2>(context.school, &main));
    windows.push_back(std::make_unique<Tfrmidentif>(&main));
    windows.push_back(std::make_unique<Tfrmusuarios>(context.school, &main));
    windows.push_back(std::make_unique<TFrmAluficha>(context, numero, &main));
    windows.push_back(std::make_unique<TFrmboletin0>(
        context,
        ReportCardRequest{QStringLiteral("P") + school().summary().tutorGroup.mid(1, 1),
                          school().summary().tutorGroup, QStringLiteral("1"),
                          tz::reportcards::CardPreset::Always},
        &main));
    // The group assignment page of "Fichas del alumnado", which no command shows.
    auto assignment = std::make_unique<TFrmAsignaAlugru>(context, TFrmAsignaAlugru::Pagina::Fichas, &main);
    assignment->muestraAsignacion();
    windows.push_back(std::move(assignment));
    for (const std::unique_ptr<QDialog>& window : windows) {
        SCOPED_TRACE(window->metaObject()->className());
        window->show();
        QTest::qWait(20);
        const QStringList problems = tz::test::WindowFitWatcher::problems(window.get());
        EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
        window->hide();
    }
    main.close();
}

// "Alumnado" fills the laptop's screen, and every page of its tabs (the inner pages too) shows whole
// there: no page needs a scroll bar, and every button lies inside the window.
TEST_F(WindowSizes, EveryPageOfTheStudentRecordsFitsTheLaptopWithoutScrolling) {
    fromMainWindow<TFrmAlumnado>(
        QStringLiteral("director"), school().summary().directorDni, QStringLiteral("BtnAlumnos"),
        [](TFrmAlumnado& window) {
            EXPECT_EQ(window.size(), window.screen()->availableGeometry().size());
            const auto check = [&window](const QString& page) {
                QTest::qWait(20); // laid out
                for (const QScrollArea* area : window.findChildren<QScrollArea*>()) {
                    if (!area->isVisibleTo(&window))
                        continue;
                    const QSize needed = area->widget()->minimumSizeHint();
                    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0)
                        << page.toStdString() << ": " << needed.width() << " wide in "
                        << area->viewport()->width();
                    EXPECT_EQ(area->verticalScrollBar()->maximum(), 0)
                        << page.toStdString() << ": " << needed.height() << " high in "
                        << area->viewport()->height();
                }
                const QStringList problems = tz::test::WindowFitWatcher::problems(&window);
                EXPECT_TRUE(problems.isEmpty())
                    << page.toStdString() << ": " << problems.join(u'\n').toStdString();
            };
            for (int tab = 0; tab < window.PC1->count(); ++tab) {
                window.PC1->setCurrentIndex(tab);
                check(window.PC1->tabText(tab));
                for (QTabWidget* inner : {window.PGmatriculas, window.PGTUTODOMI}) {
                    if (!inner->isVisibleTo(&window))
                        continue;
                    for (int page = 0; page < inner->count(); ++page) {
                        // The secondary enrolments open with a secondary student; the layout is the same.
                        inner->setTabEnabled(page, true);
                        inner->setCurrentIndex(page);
                        check(window.PC1->tabText(tab) + QStringLiteral(" > ") + inner->tabText(page));
                    }
                }
            }
            window.close();
        });
}

// The help pop-up wraps a line longer than itself instead of cutting it at its right edge: its own
// text and a caller's.
TEST(HelpPopUp, ShowsEveryLineWhole) {
    const QStringList longer{QStringLiteral(
        "Para que las faltas aparezcan en los boletines hay que introducirlas en la ventana de faltas de "
        "asistencia, calcularlas por grupos y asignarlas a la evaluación antes de imprimir los boletines.")};
    for (const QStringList& lines : {Tfrmayuda2::defaultLines(), longer}) {
        Tfrmayuda2 popUp;
        popUp.setLines(lines);
        popUp.show();
        QTest::qWait(20);
        EXPECT_EQ(popUp.Memo1->horizontalScrollBar()->maximum(), 0) << lines.first().toStdString();
        EXPECT_EQ(popUp.lines(), lines);
    }
}
