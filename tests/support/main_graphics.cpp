// GoogleTest entry for tests that draw without widgets (fonts, images, PDF): a QGuiApplication on the
// offscreen platform.
#include "support/testenvironment.h"

#include <clocale>
#include <gtest/gtest.h>
#include <QGuiApplication>

int main(int argc, char** argv) {
    const tz::test::TestEnvironment environment;
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
