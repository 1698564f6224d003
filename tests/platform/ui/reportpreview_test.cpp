#include "platform/report/report.h"
#include "platform/report/reporttesttools.h"
#include "platform/report/templateparser.h"
#include "platform/ui/avisos.h"
#include "platform/ui/pageview.h"
#include "platform/ui/reportpreview.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QFileInfo>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace tz::report;
using namespace tz::ui;

namespace {

// Three pages, one student each.
ReportDocument threePages() {
    Report report(parseTemplate(R"(<report name="Listado"><page>
        <data dataset="alumnos" height="10" startNewPage="true"><text w="190" h="8">[alumnos.nombre]</text></data>
        <pageFooter height="6"><text w="190" h="6" align="right">Página [Page] de [TotalPages]</text></pageFooter>
      </page></report>)",
                                QStringLiteral("listado.xml")));
    RowSet rows({"nombre"});
    for (const char* name : {"Ana Núñez", "Luis Peña", "Eva Ibáñez"})
        rows.addRow({QString::fromUtf8(name)});
    report.setDataset(QStringLiteral("alumnos"), rows);
    return report.prepare();
}

// A preview whose dialogs are answered by the test.
class ScriptedPreview : public ReportPreview {
public:
    using ReportPreview::ReportPreview;

    QString exportFile; // the answer to the save dialog ("" cancels)
    QString printFile;  // the printer prints into this PDF; "" cancels
    int fromPage = 0, toPage = 0;
    QStringList errors;

protected:
    QString chooseExportFile(ExportFormat) override { return exportFile; }
    bool choosePrinter(QPrinter& printer) override {
        if (printFile.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printFile);
        if (fromPage > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(fromPage, toPage);
        }
        return true;
    }
    void showError(const QString& message) override { errors.append(message); }
};

QAction* action(QWidget& window, const char* name) {
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

} // namespace

TEST(ReportPreview, NavigatesThePages) {
    ScriptedPreview preview(threePages());
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Vista previa - Listado"));
    EXPECT_EQ(preview.pageCount(), 3);
    EXPECT_EQ(preview.currentPage(), 0);
    auto* pageBox = preview.findChild<QSpinBox*>(QStringLiteral("numeroPagina"));
    ASSERT_NE(pageBox, nullptr);
    action(preview, "btnSiguiente")->trigger();
    EXPECT_EQ(preview.currentPage(), 1);
    EXPECT_EQ(pageBox->value(), 2);
    action(preview, "btnUltima")->trigger();
    EXPECT_EQ(preview.currentPage(), 2);
    action(preview, "btnSiguiente")->trigger(); // stays on the last page
    EXPECT_EQ(preview.currentPage(), 2);
    pageBox->setValue(1);
    EXPECT_EQ(preview.currentPage(), 0);
    EXPECT_EQ(preview.findChild<PageView*>()->page(), 0);
}

TEST(ReportPreview, ZoomsInStepsAndToThePageWidth) {
    ScriptedPreview preview(threePages());
    preview.resize(900, 700);
    preview.show();
    auto* view = preview.findChild<PageView*>();
    const QSize actual = view->sizeHint();
    action(preview, "btnAmpliar")->trigger();
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.25);
    EXPECT_GT(view->sizeHint().width(), actual.width());
    action(preview, "btnReducir")->trigger();
    action(preview, "btnReducir")->trigger();
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.75);
    preview.fitPageWidth();
    EXPECT_LE(view->sizeHint().width(), 900);
    EXPECT_GT(view->sizeHint().width(), 800);
}

TEST(ReportPreview, FindsTextOnTheFollowingPages) {
    ScriptedPreview preview(threePages());
    EXPECT_TRUE(preview.find(QStringLiteral("eva ibáñez")));
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_TRUE(preview.find(QStringLiteral("Página")));
    EXPECT_EQ(preview.currentPage(), 0); // wraps round
    EXPECT_FALSE(preview.find(QStringLiteral("Nadie")));
}

// Every export goes through the file hook; cancelling writes nothing, a bad folder is reported.
TEST(ReportPreview, ExportsEveryFormatThroughTheFileHook) {
    QTemporaryDir dir;
    ScriptedPreview preview(threePages());
    for (ExportFormat format : allExportFormats()) {
        preview.exportFile = dir.filePath(QStringLiteral("listado.") + suffix(format));
        QAction* item = action(preview, qPrintable(QStringLiteral("exportar") + suffix(format).toUpper()));
        ASSERT_NE(item, nullptr) << suffix(format).toStdString();
        item->trigger();
        EXPECT_TRUE(QFileInfo::exists(preview.exportFile)) << preview.exportFile.toStdString();
    }
    EXPECT_EQ(tz::test::pdfPages(dir.filePath(QStringLiteral("listado.pdf"))), 3);

    preview.exportFile.clear();
    EXPECT_FALSE(preview.exportAs(ExportFormat::Pdf));
    preview.exportFile = QStringLiteral("/no/existe/listado.pdf");
    EXPECT_FALSE(preview.exportAs(ExportFormat::Pdf));
    ASSERT_EQ(preview.errors.size(), 1);
    EXPECT_TRUE(preview.errors[0].contains(QStringLiteral("/no/existe/listado.pdf")));
}

// Without a window of its own, the preview asks the prompt service for the file and reports
// through it.
TEST(ReportPreview, DefaultHooksGoThroughThePromptService) {
    QTemporaryDir dir;
    ScriptedAvisos avisos;
    avisos.fileAnswers = {dir.filePath(QStringLiteral("listado")), QStringLiteral("/no/existe/listado.rtf")};
    ReportPreview preview(threePages());
    EXPECT_TRUE(preview.exportAs(ExportFormat::Docx));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("listado.docx")))); // the suffix is added
    EXPECT_FALSE(preview.exportAs(ExportFormat::Rtf));
    EXPECT_FALSE(preview.exportAs(ExportFormat::Pdf)); // no answer left: cancelled
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_EQ(avisos.shown[0].icon, Avisos::Icon::Error);
    EXPECT_TRUE(avisos.shown[0].text.contains(QStringLiteral("/no/existe/listado.rtf")));
}

TEST(ReportPreview, PrintsThePagesTheUserChooses) {
    QTemporaryDir dir;
    ScriptedPreview preview(threePages());
    preview.printFile = dir.filePath(QStringLiteral("todo.pdf"));
    action(preview, "btnImprimir")->trigger();
    EXPECT_EQ(tz::test::pdfPages(preview.printFile), 3);
    const QString all = tz::test::pdfText(preview.printFile);
    EXPECT_EQ(tz::test::firstLabelOutOfOrder(all, {"Ana Núñez", "Página 1 de 3", "Luis Peña", "Eva Ibáñez"}),
              QString());

    preview.printFile = dir.filePath(QStringLiteral("parte.pdf"));
    preview.fromPage = 2;
    preview.toPage = 3;
    EXPECT_TRUE(preview.print());
    EXPECT_EQ(tz::test::pdfPages(preview.printFile), 2);
    EXPECT_FALSE(tz::test::pdfText(preview.printFile).contains(QStringLiteral("Ana")));

    preview.printFile.clear();
    EXPECT_FALSE(preview.print());
}

TEST(ReportPreview, ShortPreviewHasNoSearch) {
    ScriptedPreview full(threePages(), nullptr, fullPreview());
    ScriptedPreview brief(threePages(), nullptr, shortPreview());
    for (const char* name :
         {"btnImprimir", "btnExportar", "btnAmpliar", "btnSiguiente", "btnConfigurarPagina"}) {
        EXPECT_NE(action(full, name), nullptr) << name;
        EXPECT_NE(action(brief, name), nullptr) << name;
    }
    EXPECT_NE(action(full, "btnBuscar"), nullptr);
    EXPECT_EQ(action(brief, "btnBuscar"), nullptr);
    ScriptedPreview printOnly(threePages(), nullptr, PreviewButton::Print);
    EXPECT_EQ(action(printOnly, "btnExportar"), nullptr);
    EXPECT_EQ(action(printOnly, "btnSiguiente"), nullptr);
}

// What the window shows can be saved as a picture (the docs use it).
TEST(ReportPreview, ShowsThePageOffscreen) {
    ScriptedPreview preview(threePages());
    preview.resize(800, 900);
    preview.show();
    const QImage shot = preview.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The paper is white and its text dark: both appear in the window.
    bool white = false, dark = false;
    for (int y = 0; y < shot.height(); y += 3) {
        for (int x = 0; x < shot.width(); x += 3) {
            const QColor c = shot.pixelColor(x, y);
            white = white || c == Qt::white;
            dark = dark || c.lightness() < 60;
        }
    }
    EXPECT_TRUE(white && dark);
}
