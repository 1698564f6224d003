#include "platform/ui/avisos.h"
#include "shell/mainmenu.h"
#include "shell/startupsteps.h"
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

struct NoSteps : StartupSteps {
    std::optional<Login> login(TInicial&) override { return std::nullopt; }
    std::optional<QString> askDni(TInicial&) override { return std::nullopt; }
    Download download(TInicial&, const QString&) override { return Download::Failed; }
    void importSchoolData(TInicial&) override {}
    Identification identify(TInicial&, const QString&, const QString&) override { return {}; }
    void loadPersonalData(TInicial&, const QString&, const QString&, const QString&) override {}
    bool newVersionAvailable(TInicial&) override { return false; }
    void storeVersion(TInicial&) override {}
    void releasePersonalData() override {}
};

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
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("TIZANOVA_CONFIG", home.filePath(QStringLiteral("t.conf")).toUtf8());
        window = std::make_unique<TInicial>(&steps);
    }
    QTemporaryDir home;
    NoSteps steps;
    ScriptedAvisos avisos;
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
    for (const char* hidden : {"MenuItem8", "MenuItem36", "MenuItem69", "Mencinhonorifica1",
                               "Introducircalificaciones1", "Copiadeseguridad2"})
        EXPECT_FALSE(menu.action(QString::fromLatin1(hidden))->isVisible()) << hidden;
    // Shown and doing nothing, as they always did.
    for (const char* idle : {"ValoracinderendimientoPRIMARIA2", "MenuItem111"})
        EXPECT_TRUE(menu.action(QString::fromLatin1(idle))->isEnabled()) << idle;
    // A window that is not part of the program yet.
    QAction* programmes = menu.action(QStringLiteral("MenuItem8"));
    EXPECT_FALSE(programmes->isEnabled());
    EXPECT_EQ(programmes->toolTip(), QStringLiteral("Disponible próximamente"));
    // The primary grade window is.
    QAction* grades = menu.action(QStringLiteral("Calificacindeconocimientos1"));
    EXPECT_TRUE(grades->isEnabled());
    EXPECT_NE(grades->toolTip(), QStringLiteral("Disponible próximamente"));
    EXPECT_TRUE(menu.action(QStringLiteral("MenuItem10"))->isEnabled());
    // The former laws' grade window has its command, on an item nobody sees.
    EXPECT_NE(menu.action(QStringLiteral("Introducircalificaciones1"))->toolTip(), MainMenu::comingSoon());
}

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
    QTimer::singleShot(300, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modalClass = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    window->menu().action(QStringLiteral("MenuItem10"))->trigger();
    EXPECT_EQ(modalClass, QStringLiteral("tz::ui::ReportPreview"));
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();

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

TEST_F(MainMenuTest, HandlersThatNoItemBindsKeepAHiddenCommand) {
    const MainMenu& menu = window->menu();
    for (const char* name : {"N3Primaria1Click", "N6Primaria1Click", "AEXIMPClick", "adquiClick"}) {
        QAction* action = menu.action(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isVisible()) << name;
        EXPECT_NE(action->toolTip(), MainMenu::comingSoon()) << name;
    }
    // The consultation's items have their openers inside the hidden submenu.
    for (const char* name : {"MenuItem72", "MenuItem73"})
        EXPECT_NE(menu.action(QString::fromLatin1(name))->toolTip(), MainMenu::comingSoon()) << name;
    EXPECT_EQ(menu.action(QStringLiteral("BtnEvPriClick")), nullptr)
        << "bound handlers get no second command";
}
