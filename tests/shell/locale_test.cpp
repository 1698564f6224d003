// The program started under LANG=es_ES.UTF-8 must still write numbers with decimal points in its
// dBase tables and spreadsheets.
#include "platform/dbf/dbf.h"
#include "shell/application.h"
#include "support/testenvironment.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace {

// Formats 8.5 with C printf, whose decimal separator follows the C library's numeric locale: "8,5"
// while the Spanish locale is active, "8.5" under the C locale.
QString printfDecimal() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 8.5);
    return QString::fromLatin1(text);
}

} // namespace

// Runs after main has made the application and applied the program locale, so both writers are
// checked under the locale the program itself starts with.
TEST(SpanishLocale, WritersKeepDecimalPointsAfterTheApplicationExists) {
    QTemporaryDir dir;

    tz::dbf::Table table;
    // Width 5 with 2 decimals: 8.5 is expected right-aligned as " 8.50", with one leading blank,
    // and never with a comma.
    table.fields = {{QStringLiteral("nota"), tz::dbf::FieldType::Numeric, 5, 2}};
    table.records = {{8.5}};
    const QString dbfPath = dir.filePath(QStringLiteral("notas.dbf"));
    tz::dbf::write(dbfPath, table);
    QFile dbf(dbfPath);
    ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
    const QByteArray bytes = dbf.readAll();
    EXPECT_TRUE(bytes.contains(" 8.50")) << bytes.toHex().constData();
    EXPECT_FALSE(bytes.contains("8,50"));

    const QByteArray xlsxPath = dir.filePath(QStringLiteral("notas.xlsx")).toLocal8Bit();
    lxw_workbook* workbook = workbook_new(xlsxPath.constData());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    worksheet_write_number(sheet, 0, 0, 8.5, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    QProcess unzip;
    // unzip -p prints one member of the workbook to standard output; the cell's number is held as
    // the text of its <v> element.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), QString::fromLocal8Bit(xlsxPath),
                                          QStringLiteral("xl/worksheets/sheet1.xml")});
    ASSERT_TRUE(unzip.waitForFinished());
    const QByteArray sheetXml = unzip.readAllStandardOutput();
    EXPECT_TRUE(sheetXml.contains("<v>8.5</v>")) << sheetXml.constData();
}

int main(int argc, char** argv) {
    const tz::test::TestEnvironment environment;
    QApplication app(argc, argv);
    // Prove that the locale is Spanish here; otherwise the test would prove nothing.
    if (printfDecimal() != QStringLiteral("8,5")) {
        std::fprintf(stderr,
                     "The es_ES.UTF-8 locale is not active (printf gives %s); run scripts/install-deps.\n",
                     qPrintable(printfDecimal()));
        return 1;
    }
    // Applied only after the check, so the tests start from an active Spanish locale and see what
    // this call changes.
    tz::shell::useProgramLocale();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
