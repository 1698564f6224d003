/*
 * Tests showReport, which takes a function that prepares a report document rather than the
 * document itself, plus the preview's buttons and a parent window. ScriptedAvisos records each
 * message shown and PreviewWatcher records each preview opened, so every test checks both. A
 * prepared document opens one preview with the given buttons and parent, and shows no message. A
 * ReportError only shows its text as an error. Anything that preparing left out is told as a
 * warning before the preview.
 */
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/templateparser.h"
#include "platform/ui/avisos.h"
#include "platform/ui/showreport.h"
#include "support/previewwatcher.h"

#include <gtest/gtest.h>
#include <QWidget>

using namespace tz::report;
using namespace tz::ui;

namespace {

// Two pages, one student each.
ReportDocument twoPages() {
    // The data band repeats once per row of "alumnos", and startNewPage puts each row on its own
    // page, so the two rows below give the two pages checked in the first test.
    Report report(parseTemplate(R"(<report name="Lista"><page>
        <data dataset="alumnos" height="10" startNewPage="true"><text w="190" h="8">[alumnos.nombre]</text></data>
      </page></report>)",
                                QStringLiteral("lista.xml")));
    RowSet rows({"nombre"});
    for (const char* name : {"Ana Núñez", "Luis Peña"})
        rows.addRow({QString::fromUtf8(name)});
    report.setDataset(QStringLiteral("alumnos"), rows);
    return report.prepare();
}

} // namespace

TEST(ShowReport, OpensThePreparedPagesInAModalPreview) {
    ScriptedAvisos avisos;
    tz::test::PreviewWatcher previews;
    QWidget window;
    // twoPages is passed uncalled, so showReport itself runs the preparation.
    EXPECT_TRUE(showReport(twoPages, shortPreview(), &window));
    ASSERT_EQ(previews.seen.size(), 1u);
    const auto& seen = previews.seen.front();
    EXPECT_EQ(seen.document.pageCount(), 2);
    // Pages count from zero: page 1 holds the second row.
    EXPECT_EQ(seen.document.pageText(1), QStringLiteral("Luis Peña"));
    EXPECT_EQ(seen.buttons, shortPreview());
    EXPECT_EQ(seen.parent, &window);
    EXPECT_TRUE(avisos.shown.isEmpty());
}

TEST(ShowReport, AReportThatCannotBePreparedShowsOnlyTheReason) {
    ScriptedAvisos avisos;
    tz::test::PreviewWatcher previews;
    QWidget window;
    const QString reason =
        QStringLiteral("La plantilla lista.xml pide el campo «alumnos.nota», que no existe.");
    // The function throws before any document exists, so nothing can be previewed and showReport
    // returns false.
    EXPECT_FALSE(showReport([&]() -> ReportDocument { throw ReportError(reason); }, fullPreview(), &window));
    EXPECT_TRUE(previews.seen.empty());
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_EQ(avisos.shown[0].icon, Avisos::Icon::Error);
    EXPECT_EQ(avisos.shown[0].text, reason);
}

// A picture that could not be read does not stop the report: the user is told which row, then
// sees the preview.
TEST(ShowReport, TellsWhatPreparingLeftOutBeforeThePreview) {
    ScriptedAvisos avisos;
    tz::test::PreviewWatcher previews;
    QWidget window;
    Report report(parseTemplate(R"(<report><page>
        <data dataset="fotos" height="40"><image w="30" h="30" field="fotos.foto"/></data></page></report>)",
                                QStringLiteral("fotos.xml")));
    RowSet rows({"numero", "foto"});
    // The first column's value, 100007, is what the warning quotes beside row 1. The bytes given
    // for "foto" are not an image.
    rows.addRow({"100007", QByteArray("no es una imagen")});
    report.setDataset(QStringLiteral("fotos"), rows);
    EXPECT_TRUE(showReport([&] { return report.prepare(); }, fullPreview(), &window));
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_EQ(avisos.shown[0].icon, Avisos::Icon::Warning);
    EXPECT_TRUE(avisos.shown[0].text.contains(QStringLiteral("fila 1 de «fotos» (100007)")))
        << avisos.shown[0].text.toStdString();
    EXPECT_EQ(previews.seen.size(), 1u);
}
