#include "shell/tinicial.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QStatusBar>

TEST(TInicial, ShowsCaptionAndVersionWithoutTheMinorNumber) {
    TInicial window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tizanova"));
    // The build's version is 8.0.9.1: major, release and build are shown.
    EXPECT_EQ(TInicial::versionText(), QStringLiteral("Versión: 8.9.1"));
    const auto labels = window.statusBar()->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first()->text(), QStringLiteral("Versión: 8.9.1"));
}
