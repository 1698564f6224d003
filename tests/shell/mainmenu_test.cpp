/*
 * Tests the main window's menus, toolbar and commands. Each test builds a TInicial over NoSteps,
 * with the data folder and config file pointed into a temporary folder, and finds actions by
 * object name through MainMenu::action. A command counts as implemented when its tooltip differs
 * from MainMenu::comingSoon(). Commands that open modal windows run with a timer that closes the
 * active modal window, so that trigger returns. An event filter records the class of the first
 * modal window and whether the main window closed.
 */
#include "nosteps.h"
#include "platform/ui/avisos.h"
#include "shell/mainmenu.h"
#include "shell/tinicial.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

namespace {

// Only visible actions, in menu order, so hidden items drop out of the compared lists.
QStringList captions(const QList<QAction*>& actions) {
    QStringList list;
    for (QAction* a : actions)
        if (a->isVisible())
            list.append(a->text());
    return list;
}

class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both variables are set before the window is made, so they point into the temporary
        // folder from its construction on.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("TIZANOVA_CONFIG", home.filePath(QStringLiteral("t.conf")).toUtf8());
        window = std::make_unique<TInicial>(&steps);
    }
    QTemporaryDir home;
    NoSteps steps;
    ScriptedAvisos avisos;
    // Declared last, so it is destroyed first, before avisos, the steps it was given and the
    // temporary folder.
    std::unique_ptr<TInicial> window;
};

} // namespace

TEST_F(MainMenuTest, MenusShowTheirCaptionsInOrderAndHideWhatIsHidden) {
    EXPECT_EQ(captions(window->MainMenu2->actions()),
              (QStringList{QStringLiteral("Alumnado"), QStringLiteral("Evaluación"),
                           QStringLiteral("Estadisticas"), QStringLiteral("SALIR")}));
    const MainMenu& menu = window->menu();
    EXPECT_EQ(captions(menu.action(QStringLiteral("MenuItem1"))->menu()->actions()),
              (QStringList{QStringLiteral("Datos"), QStringLiteral("Datos Histórico"),
                           QStringLiteral("Apoyos y refuerzos"), QStringLiteral("Ficha de recogida de datos"),
                           QStringLiteral("Listas de alumnos"), QStringLiteral("Fichas del alumnado"),
                           QStringLiteral("Autorización del uso de fotos"),
                           QStringLiteral("Justificante faltas del alumnado")}));
    // These items remain in the menus but are hidden; MenuItem8 is also disabled and explains
    // itself in its tooltip.
    for (const char* hidden :
         {"MenuItem8", "MenuItem36", "MenuItem69", "Mencinhonorifica1", "Copiadeseguridad2"})
        EXPECT_FALSE(menu.action(QString::fromLatin1(hidden))->isVisible()) << hidden;
    // Shown and doing nothing, as they always did.
    for (const char* idle : {"ValoracinderendimientoPRIMARIA2", "MenuItem111"})
        EXPECT_TRUE(menu.action(QString::fromLatin1(idle))->isEnabled()) << idle;
    // A page the program does not have: its item says why it opens nothing.
    QAction* programmes = menu.action(QStringLiteral("MenuItem8"));
    EXPECT_FALSE(programmes->isEnabled());
    EXPECT_TRUE(programmes->toolTip().startsWith(
        QStringLiteral("Los apoyos asociados a programas no forman parte de este programa")));
    // MenuItem8 binds the programasClick handler, so no separate hidden command exists for it.
    EXPECT_EQ(menu.action(QStringLiteral("programasClick")), nullptr) << "its item binds it";
    // Every other command opens what it names.
    for (QAction* action : window->findChildren<QAction*>()) {
        if (action != programmes && !action->menu()) {
            EXPECT_NE(action->toolTip(), MainMenu::comingSoon()) << action->objectName().toStdString();
        }
    }
}

// Visible toolbar actions in order. The toolbar is disabled when built, and the primary evaluation
// button's stylesheet carries its colour in the #rrggbb form that QColor::name gives.
TEST_F(MainMenuTest, ToolbarHasElevenButtonsThatWaitForTheStartup) {
    const QList<QAction*> buttons = window->RzToolbarPrin->actions();
    EXPECT_EQ(captions(buttons),
              (QStringList{QStringLiteral("Alumnos"), QStringLiteral("Listados"),
                           QStringLiteral("Ev. Infantil"), QStringLiteral("Obs. Infantil"),
                           QStringLiteral("Ev. Primaria"), QStringLiteral("Obs. Primaria"),
                           QStringLiteral("Inf. Final Ciclo"), QStringLiteral("Evaluación ESO"),
                           QStringLiteral("Faltas"), QStringLiteral("Actualizar"), QStringLiteral("SALIR")}));
    EXPECT_FALSE(window->RzToolbarPrin->isEnabled());
    auto* evPri = window->RzToolbarPrin->findChild<QToolButton*>(QStringLiteral("BtnEvPri"));
    ASSERT_NE(evPri, nullptr);
    EXPECT_TRUE(evPri->styleSheet().contains(QColor(255, 226, 213).name()));
}

TEST_F(MainMenuTest, SalirClosesAndABlankFormOpensItsPreview) {
    window->show();
    QString modalClass;
    // MenuItem10 opens a modal window whose event loop keeps trigger from returning; this timer
    // fires inside that loop, records the window's class and closes it. If no modal window opens,
    // modalClass stays empty and the check fails.
    QTimer::singleShot(300, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modalClass = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    window->menu().action(QStringLiteral("MenuItem10"))->trigger();
    EXPECT_EQ(modalClass, QStringLiteral("tz::ui::ReportPreview"));
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();

    // MenuItem161 closes the main window.
    window->menu().action(QStringLiteral("MenuItem161"))->trigger();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainMenuTest, TheAbsenceRegisterHasItsOpenerInTheMenuAndTheToolbar) {
    const MainMenu& menu = window->menu();
    for (const char* name : {"Faltasdeasistencia1", "BtnFaltas"}) {
        QAction* action = menu.action(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(action->isEnabled()) << name;
        EXPECT_NE(action->toolTip(), MainMenu::comingSoon()) << name;
    }
}

TEST_F(MainMenuTest, TheEvaluationDatesHaveTheirOpener) {
    QAction* action = window->menu().action(QStringLiteral("MenuItem96"));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Fechas de evaluación"));
    EXPECT_TRUE(action->isEnabled());
    EXPECT_NE(action->toolTip(), MainMenu::comingSoon());
}

// Every handler of the main window that no item or button binds keeps a hidden command named after
// it; chosen, it does what its handler does.
TEST_F(MainMenuTest, HandlersThatNoItemBindsKeepAHiddenCommand) {
    const MainMenu& menu = window->menu();
    for (const char* name :
         {"N3Primaria1Click", "N6Primaria1Click", "AEXIMPClick", "adquiClick",
          "Introducircalificaciones1Click", "Exportarobservacionescomotutor1Click", "Copiadeseguridad1Click",
          "ftpnewClick", "cali6primariaClick", "Justificanteausencia1Click", "modelactaClick",
          "ToolButton9Click", "Portada2Click", "RzToolButton13Click", "SALIRClick"}) {
        // Each handler name is looked up as a command, which must exist, stay hidden and be
        // implemented.
        QAction* action = menu.action(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isVisible()) << name;
        EXPECT_NE(action->toolTip(), MainMenu::comingSoon()) << name;
    }
    // The consultation's items have their openers inside the hidden submenu.
    for (const char* name : {"MenuItem72", "MenuItem73"})
        EXPECT_NE(menu.action(QString::fromLatin1(name))->toolTip(), MainMenu::comingSoon()) << name;
    // BtnEvPriClick is bound to a toolbar button, so it has no hidden command of its own.
    EXPECT_EQ(menu.action(QStringLiteral("BtnEvPriClick")), nullptr)
        << "bound handlers get no second command";
}

namespace {

// What choosing a command did: the modal window it opened (closed as soon as seen), the messages, and
// whether it closed the main window.
struct Chosen {
    // Class name of the first modal window shown; empty if none.
    QString modal;
    QStringList messages;
    bool closedMainWindow = false;
};

// Watches the main window's closing and the first modal window shown.
struct Watch : QObject {
    // The main window whose Close event sets closed.
    QObject* main = nullptr;
    bool closed = false;
    QString modal;
    // Installed on the application, so it sees every object's events. It returns false, so nothing
    // is filtered out, and modal is set only while still empty, so it keeps the first modal
    // window's class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == main && event->type() == QEvent::Close)
            closed = true;
        if (event->type() == QEvent::Show && modal.isEmpty() && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->isModal())
                modal = QString::fromLatin1(widget->metaObject()->className());
        }
        return false;
    }
};

} // namespace

TEST_F(MainMenuTest, EachHiddenCommandDoesWhatItsHandlerDoes) {
    // Builds a fresh main window for each command, so a command that closes its window cannot
    // affect the next. The look timer closes any active modal window every 20 ms, letting trigger
    // return; the filter is removed once trigger returns.
    const auto choose = [this](const QString& command) {
        TInicial main(&steps);
        Watch watch;
        watch.main = &main;
        qApp->installEventFilter(&watch);
        avisos.shown.clear();
        Chosen chosen;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        look.start(20);
        QAction* action = main.menu().action(command);
        if (!action) {
            ADD_FAILURE() << "no command " << command.toStdString();
            return chosen;
        }
        action->trigger();
        qApp->removeEventFilter(&watch);
        chosen.modal = watch.modal;
        chosen.messages = avisos.texts();
        chosen.closedMainWindow = watch.closed;
        return chosen;
    };
    // An empty modal or message expects none, and a null message leaves the messages unchecked.
    // The four commands that close the main window open nothing and show no message.
    const struct {
        const char* command;
        const char* modal;
        const char* message;
        bool closes;
    } cases[] = {
        {"Copiadeseguridad1Click", "TFrmCopiaseg", "", false},
        {"Justificanteausencia1Click", "tz::ui::ReportPreview", "", false},
        {"modelactaClick", "tz::ui::ReportPreview", "", false},
        {"cali6primariaClick", "", "en revisión", false},
        {"ftpnewClick", "TFrmFTP", nullptr, false},
        {"ToolButton9Click", "", "", true},
        {"Portada2Click", "", "", true},
        {"RzToolButton13Click", "", "", true},
        {"SALIRClick", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Chosen chosen = choose(QString::fromLatin1(c.command));
        EXPECT_EQ(chosen.modal, QString::fromLatin1(c.modal));
        if (c.message) {
            EXPECT_EQ(chosen.messages.join(u'\n'), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(chosen.closedMainWindow, c.closes);
    }
    // The same as the button it copies.
    const Chosen exported = choose(QStringLiteral("Exportarobservacionescomotutor1Click"));
    const Chosen button = choose(QStringLiteral("Calificacindeobservaciones1"));
    EXPECT_EQ(exported.modal, button.modal);
    EXPECT_EQ(exported.messages, button.messages);
    EXPECT_FALSE(exported.messages.isEmpty() && exported.modal.isEmpty()) << "it did something";
}
