#include "evaluation/common/backgroundclick.h"

#include <gtest/gtest.h>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// Only a click on the window's own free background runs the action; a control's click, a click on a
// label (which the label passes on to the window) or on a group's frame, the right button, and a
// press that ends on a control do not.
TEST(BackgroundClick, OnlyTheWindowsFreeBackgroundCounts) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* label = new QLabel(QStringLiteral("Grupo"), &window);
    auto* button = new QPushButton(QStringLiteral("(1) CARGAR DATOS"), &window);
    auto* group = new QGroupBox(QStringLiteral("Curso"), &window);
    group->setMinimumHeight(60);
    layout->addWidget(label);
    layout->addWidget(button);
    layout->addWidget(group);
    window.resize(300, 250);
    int runs = 0;
    tz::evaluation::onBackgroundClick(&window, [&] { ++runs; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const QPoint background(5, 5);
    ASSERT_EQ(window.childAt(background), nullptr);
    const auto inWindow = [&](QWidget* w) { return w->mapTo(&window, w->rect().center()); };
    const struct {
        const char* name;
        QPoint press;
        QPoint release;
        Qt::MouseButton mouseButton;
        int runs;
    } cases[] = {
        {"the free background", background, background, Qt::LeftButton, 1},
        {"the right button", background, background, Qt::RightButton, 0},
        {"a label", inWindow(label), inWindow(label), Qt::LeftButton, 0},
        {"a group's frame", inWindow(group), inWindow(group), Qt::LeftButton, 0},
        {"a button", inWindow(button), inWindow(button), Qt::LeftButton, 0},
        {"pressed on the background, released on a label", background, inWindow(label), Qt::LeftButton, 0},
    };
    for (const auto& c : cases) {
        runs = 0;
        QWidget* pressed = window.childAt(c.press) ? window.childAt(c.press) : &window;
        QTest::mousePress(pressed, c.mouseButton, {}, pressed->mapFrom(&window, c.press));
        QTest::mouseRelease(pressed, c.mouseButton, {}, pressed->mapFrom(&window, c.release));
        EXPECT_EQ(runs, c.runs) << c.name;
    }
}
