// GoogleTest entry for tests of the non-widget layers: a QCoreApplication exists, as in the program.
#include "support/testenvironment.h"

#include <clocale>
#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    const tz::test::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
