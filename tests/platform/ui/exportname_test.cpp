/*
 * Tests how an export file name is built from a report title, first by calling fileNameFor
 * directly on a table of awkward titles and then through a real preview opened by showReport. The
 * second test runs its checks inside a zero-delay timer, because showReport blocks in a modal loop
 * until the preview is rejected. ScriptedAvisos records every file name the preview suggests, so
 * the test can inspect them after showReport returns.
 */
#include "platform/report/exportformat.h"
#include "platform/report/report.h"
#include "platform/report/templateparser.h"
#include "platform/ui/avisos.h"
#include "platform/ui/reportpreview.h"
#include "platform/ui/showreport.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

using namespace tz::report;

TEST(ExportFileName, IsTheTitleLessWhatAFileNameCannotCarry) {
    // Each pair is a title and the expected name. Path separators, colons and pipes become "-",
    // and the characters ?*"<> are dropped. Tabs and newlines become spaces, control characters
    // go, and the ends are trimmed along with leading and trailing dots. An empty result falls
    // back to "informe", so " . " trims to "." and then to nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"Boletines P3A 3ª evaluación", "Boletines P3A 3ª evaluación.pdf"},
        {"Alumnado que dejó el centro 2025/2026", "Alumnado que dejó el centro 2025-2026.pdf"},
        {"a\\b:c|d", "a-b-c-d.pdf"},
        {"¿Qué?* \"dice\" <aquí>", "¿Qué dice aquí.pdf"},
        {"  Dos\tlíneas\n\x01juntas\x7f  ", "Dos líneas juntas.pdf"},
        {"..oculto.", "oculto.pdf"},
        {"../../etc/passwd", "-..-etc-passwd.pdf"},
        {"", "informe.pdf"},
        {"/", "-.pdf"},
        {" . ", "informe.pdf"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(fileNameFor(QString::fromUtf8(title), QStringLiteral("pdf")), QString::fromUtf8(expected))
            << title;

    // The base name is cut to 100 UTF-16 units before the suffix is added: 120 ñ give 100 ñ plus
    // ".docx".
    const QString longTitle = QString(120, u'ñ');
    EXPECT_EQ(fileNameFor(longTitle, QStringLiteral("docx")), QString(100, u'ñ') + QStringLiteral(".docx"));
    // A character outside the basic plane is never cut in half.
    const QString emoji = QString(99, u'a') + QString::fromUtf8("😀");
    // 99 letters plus a surrogate pair make 101 units, so a cut at 100 would split the pair; the
    // whole emoji goes instead.
    EXPECT_EQ(fileNameFor(emoji, QStringLiteral("pdf")), QString(99, u'a') + QStringLiteral(".pdf"));
}

// The export of a report shown with a title offers that title as the file name, in the folder
// where the user's documents go; the template's name appears nowhere.
TEST(ExportFileName, ThePreviewOffersTheReportsTitle) {
    ScriptedAvisos avisos;
    Report report(parseTemplate(R"(<report name="frxPrimaria"><page>
        <data dataset="alumnos" height="10"><text w="190" h="8">[alumnos.nombre]</text></data>
      </page></report>)",
                                QStringLiteral("frxprimaria.xml")));
    RowSet rows({"nombre"});
    rows.addRow({QStringLiteral("Ana Núñez")});
    report.setDataset(QStringLiteral("alumnos"), rows);
    // The timer fires once showReport's modal loop is running, so the preview is then the active
    // modal widget.
    QTimer::singleShot(0, [] {
        auto* preview = qobject_cast<tz::ui::ReportPreview*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Vista previa - Boletines P3A 3ª evaluación"));
        EXPECT_FALSE(preview->exportAs(ExportFormat::Pdf)); // the scripted chooser cancels
        EXPECT_FALSE(preview->exportAs(ExportFormat::Docx));
        preview->reject();
    });
    // The title passed here replaces the template's name "frxPrimaria" in both the window title
    // and the suggested file names.
    ASSERT_TRUE(tz::ui::showReport([&] { return report.prepare(); }, tz::ui::fullPreview(), nullptr,
                                   QStringLiteral("Boletines P3A 3ª evaluación")));
    // Each of the two cancelled exports leaves one suggested path in the order called, the PDF
    // before the DOCX.
    ASSERT_EQ(avisos.suggestedFiles.size(), 2);
    EXPECT_EQ(QFileInfo(avisos.suggestedFiles[0]).fileName(),
              QStringLiteral("Boletines P3A 3ª evaluación.pdf"));
    EXPECT_EQ(QFileInfo(avisos.suggestedFiles[1]).fileName(),
              QStringLiteral("Boletines P3A 3ª evaluación.docx"));
}
