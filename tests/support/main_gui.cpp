// GoogleTest entry for tests that need widgets: a QApplication on the offscreen platform.
#include "support/testenvironment.h"

#include <clocale>
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    const tz::test::TestEnvironment environment;
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
