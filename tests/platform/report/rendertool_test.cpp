/*
 * Runs the built report-render tool as a child process on the nested master/detail fixture and
 * checks what it leaves behind: a line-by-line layout dump compared with a saved copy, the four
 * export formats with a PNG preview, and a failing run. Each test writes into its own
 * QTemporaryDir. render returns the exit code together with standard error, so failed assertions
 * print the tool's own diagnostics. The PDF text is read back with the pdftotext helpers from
 * reporttesttools.h.
 */
#include "platform/report/reporttesttools.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

using namespace tz::test;

namespace {

// Both paths are fixed at build time through TZ_BINARY_DIR and TZ_FIXTURES_DIR, so the tool must
// be built before these tests run.
const QString kTool = QStringLiteral(TZ_BINARY_DIR "/tools/report-render/report-render");
const QString kFixtures = QStringLiteral(TZ_FIXTURES_DIR "/report/");

struct ToolRun {
    int exitCode;
    QString errors;
};

// Sets a UTF-8 C locale and Qt's offscreen platform so the run does not depend on the caller's
// locale and needs no display; the wait is capped at 60 seconds.
ToolRun render(const QStringList& args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.start(kTool, args);
    process.waitForFinished(60000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

QString read(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty string, which splits into a single empty line, so the
    // comparison below fails rather than passing on nothing.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// The layout of the master/detail fixture, item by item, as saved. When the layout changes on
// purpose, write the file again with:
//   report-render nested.xml --data nested.json --dump nested.layout.txt
TEST(ReportRender, LaysOutTheNestedFixtureAsSaved) {
    QTemporaryDir dir;
    const QString dump = dir.filePath(QStringLiteral("nested.layout.txt"));
    const ToolRun run =
        render({kFixtures + "nested.xml", "--data", kFixtures + "nested.json", "--dump", dump});
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QStringList expected = read(kFixtures + "nested.layout.txt").split(u'\n');
    const QStringList actual = read(dump).split(u'\n');
    ASSERT_FALSE(expected.isEmpty());
    // Runs to the longer of the two lists; value(i) gives an empty string past the end, so a
    // missing or extra trailing line is reported at its own line number.
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        ASSERT_EQ(actual.value(i), expected.value(i)) << "first difference at line " << i + 1;
    }
}

TEST(ReportRender, WritesEveryFormatAndThePreview) {
    QTemporaryDir dir;
    QStringList outputs;
    for (const char* suffix : {"pdf", "docx", "xlsx", "rtf"})
        outputs.append(dir.filePath(QStringLiteral("nested.") + QLatin1String(suffix)));
    const QString png = dir.filePath(QStringLiteral("preview.png"));
    // The output paths come after the options, so a single run writes all four formats and the
    // preview.
    const ToolRun run = render(
        QStringList{kFixtures + "nested.xml", "--data", kFixtures + "nested.json", "--preview-png", png}
        << outputs);
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    for (const QString& output : outputs)
        EXPECT_GT(QFileInfo(output).size(), 1000) << output.toStdString();
    EXPECT_EQ(QImage(png).isNull(), false);
    // The first student's heading must come before the third's in the PDF's drawing-order text; an
    // empty result means both were found in that order.
    EXPECT_EQ(firstLabelOutOfOrder(pdfText(outputs[0]), {"Alumno: Ana Núñez (A1)", "Alumno: Sin Notas (A3)"}),
              QString());
}

TEST(ReportRender, ReportsAMissingVariableAndFails) {
    QTemporaryDir dir;
    // Without --data the template's variables have no values, so the run must exit with 1, name
    // the template in its errors and leave no PDF behind.
    const ToolRun run = render({kFixtures + "nested.xml", dir.filePath(QStringLiteral("x.pdf"))});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("nested.xml"))) << run.errors.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x.pdf"))));
}
