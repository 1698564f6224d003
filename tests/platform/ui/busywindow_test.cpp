#include "platform/ui/busywindow.h"

#include <gtest/gtest.h>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using tz::ui::BusyWindow;

namespace {

// A window with a command, a text box and a shortcut, each counting what reaches it.
class Window : public QDialog {
public:
    Window() {
        auto* layout = new QVBoxLayout(this);
        command = new QPushButton(QStringLiteral("CARGAR"), this);
        text = new QLineEdit(this);
        notice = new QLabel(QStringLiteral("Cargando datos..."), this);
        notice->hide();
        layout->addWidget(command);
        layout->addWidget(text);
        layout->addWidget(notice);
        connect(command, &QPushButton::clicked, this, [this] { ++clicks; });
        auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), this);
        connect(shortcut, &QShortcut::activated, this, [this] { ++shortcuts; });
        resize(300, 200);
    }

    // A click as the window system delivers it: through the window, where modality and filters act.
    void clickCommand() {
        QTest::mouseClick(windowHandle(), Qt::LeftButton, {}, command->mapTo(this, command->rect().center()));
    }

    QPushButton* command;
    QLineEdit* text;
    QLabel* notice;
    int clicks = 0;
    int shortcuts = 0;
};

} // namespace

// While held busy a window takes no click, key, shortcut or close; Escape and the close button run the
// cancel instead; once the last hold goes it takes input again.
TEST(BusyWindow, SetsAsideTheUsersInputAndCancelsOnEscapeOrClose) {
    Window window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.text->setFocus();

    window.clickCommand();
    EXPECT_EQ(window.clicks, 1);

    int cancels = 0;
    {
        const BusyWindow outer(&window);
        const BusyWindow inner(window.text, [&] { ++cancels; });
        EXPECT_TRUE(BusyWindow::isBusy(window.command));
        EXPECT_EQ(window.cursor().shape(), Qt::BusyCursor);

        window.clickCommand();
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {},
                           window.command->mapTo(&window, window.command->rect().center()));
        QTest::keyClicks(window.text, QStringLiteral("abc"));
        QTest::keyClick(&window, Qt::Key_G, Qt::ControlModifier);
        EXPECT_EQ(window.clicks, 1);
        EXPECT_EQ(window.text->text(), QString());
        EXPECT_EQ(window.shortcuts, 0);
        EXPECT_FALSE(window.command->isDown());

        QTest::keyClick(window.text, Qt::Key_Escape);
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(window.isVisible()) << "Escape cancels, it does not close";
        // The close button: a close that comes from the window system.
        QCloseEvent closing;
        QSpontaneKeyEvent::setSpontaneous(&closing);
        QCoreApplication::sendEvent(window.windowHandle(), &closing);
        EXPECT_EQ(cancels, 2);
        EXPECT_TRUE(window.isVisible()) << "the close button cancels, it does not close";
    }
    EXPECT_FALSE(BusyWindow::isBusy(&window));
    EXPECT_NE(window.cursor().shape(), Qt::BusyCursor);
    window.clickCommand();
    EXPECT_EQ(window.clicks, 2);
    QTest::keyClicks(window.text, QStringLiteral("abc"));
    EXPECT_EQ(window.text->text(), QStringLiteral("abc"));
}

// The notice shows at once and goes with its guard; meanwhile its window is busy.
TEST(BusyWindow, ANoticeHoldsItsWindowWhileItShows) {
    Window window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    {
        const auto notice = tz::ui::showBusy(window.notice);
        EXPECT_TRUE(window.notice->isVisible());
        EXPECT_TRUE(BusyWindow::isBusy(&window));
        window.clickCommand();
        EXPECT_EQ(window.clicks, 0);
    }
    EXPECT_FALSE(window.notice->isVisible());
    EXPECT_FALSE(BusyWindow::isBusy(&window));
}
