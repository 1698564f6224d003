/*
 * Tests ReportPreview against a prepared three-page report, driving it through its named actions
 * and widgets, looked up by object name, as well as its public methods. ScriptedPreview overrides
 * the export-file, printer and error hooks so that no dialog opens and the errors can be
 * inspected. Tests that use a plain ReportPreview answer its file questions through ScriptedAvisos
 * instead, which hands out the fileAnswers in order and records each notice shown. Pages are
 * counted from 0 by currentPage but shown from 1 in the page box.
 */
#include "platform/report/report.h"
#include "platform/report/reporttesttools.h"
#include "platform/report/templateparser.h"
#include "platform/ui/avisos.h"
#include "platform/ui/pageview.h"
#include "platform/ui/reportpreview.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>

using namespace tz::report;
using namespace tz::ui;

namespace {

// Three pages, one student each.
ReportDocument threePages() {
    // startNewPage puts each row on its own page, so three rows give three pages, each with a
    // "Página n de 3" footer.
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
    // A fromPage of 0 leaves the printer's range untouched, so the whole document prints;
    // otherwise fromPage and toPage are 1-based.
    int fromPage = 0, toPage = 0;
    QStringList errors;

protected:
    // The same answer is given for every format, so tests set exportFile before each export.
    QString chooseExportFile(ExportFormat) override { return exportFile; }
    bool choosePrinter(QPrinter& printer) override {
        if (printFile.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printFile);
        // Only when a range is asked for does the printer switch to PageRange; choosePrinter
        // returning false stands for a cancelled print dialog.
        if (fromPage > 0) {
            printer.setPrintRange(QPrinter::PageRange);
            printer.setFromTo(fromPage, toPage);
        }
        return true;
    }
    // Collecting the messages instead of showing them lets a test count them: a cancel must add
    // none.
    void showError(const QString& message) override { errors.append(message); }
};

// Returns nullptr when the window has no action of that object name, which the button-set tests
// rely on.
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
    // The page box is 1-based, so the value 1 selects page 0, and the page view follows.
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
    // Each zoom step is 0.25: 1.0 goes to 1.25, then two steps out give 1.0 and then 0.75.
    action(preview, "btnAmpliar")->trigger();
    EXPECT_DOUBLE_EQ(preview.zoom(), 1.25);
    EXPECT_GT(view->sizeHint().width(), actual.width());
    action(preview, "btnReducir")->trigger();
    action(preview, "btnReducir")->trigger();
    EXPECT_DOUBLE_EQ(preview.zoom(), 0.75);
    // Fitting the page width on a 900-pixel-wide window must leave the page narrower than the
    // window but wider than 800.
    preview.fitPageWidth();
    EXPECT_LE(view->sizeHint().width(), 900);
    EXPECT_GT(view->sizeHint().width(), 800);
}

// Find goes through every place the text shows, forward and back, wrapping round; the place shown
// is the one marked.
TEST(ReportPreview, FindMovesThroughEveryHit) {
    ScriptedPreview preview(threePages());
    // The search ignores case: "eva ibáñez" finds "Eva Ibáñez" on the third page.
    EXPECT_TRUE(preview.find(QStringLiteral("eva ibáñez")));
    EXPECT_EQ(preview.currentPage(), 2);
    preview.setCurrentPage(1);
    // "p" shows in every footer ("Página") and in "Peña": a new search starts at this page.
    QList<std::pair<int, int>> visited; // page, hit
    // Hits are numbered through the document: 0 is page 0's footer, 1 is "Peña" and 2 the footer
    // on page 1, and 3 is page 2's footer. Starting on page 1, the searches visit 1, 2 and 3, wrap
    // to 0 and then return to 1, five calls in all.
    for (int i = 0; i < 5 && preview.find(QStringLiteral("P")); ++i)
        visited.append({preview.currentPage(), preview.currentHit()});
    const auto& hits = preview.hits();
    ASSERT_EQ(hits.size(), 4u); // "Página" on each page, "Peña" on the second
    EXPECT_EQ(visited, (QList<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 3}, {0, 0}, {1, 1}}));
    EXPECT_EQ(hits[1].page, 1);
    EXPECT_EQ(hits[1].start, 5); // "Luis Peña"
    // findPrevious steps back from hit 1 to hit 0 and then wraps from the first hit to the last.
    EXPECT_TRUE(preview.findPrevious(QStringLiteral("P")));
    EXPECT_EQ(preview.currentHit(), 0);
    EXPECT_TRUE(preview.findPrevious(QStringLiteral("P")));
    EXPECT_EQ(preview.currentHit(), 3); // wraps back to the last page
    EXPECT_EQ(preview.currentPage(), 2);
    EXPECT_FALSE(preview.find(QStringLiteral("Nadie")));

    // Through the tool bar: the text box and the two buttons.
    auto* box = preview.findChild<QLineEdit*>(QStringLiteral("textoBuscar"));
    ASSERT_NE(box, nullptr);
    // The lowercase "página" still matches every footer, so with the current page at 0 the first
    // search stays there.
    box->setText(QStringLiteral("página"));
    preview.setCurrentPage(0);
    action(preview, "btnBuscar")->trigger();
    EXPECT_EQ(preview.currentPage(), 0);
    action(preview, "btnBuscar")->trigger();
    EXPECT_EQ(preview.currentPage(), 1);
    action(preview, "btnBuscarAnterior")->trigger();
    EXPECT_EQ(preview.currentPage(), 0);
    box->setText(QStringLiteral("Nadie"));
    // A search with no hit reports through showError with the text quoted, rather than returning a
    // value to the toolbar.
    action(preview, "btnBuscar")->trigger();
    EXPECT_EQ(preview.errors, QStringList{"No se encuentra «Nadie»."});
}

// The outline lists the report's entries, nested; choosing one shows its page.
TEST(ReportPreview, OutlineGoesToTheStudentsPage) {
    // Every student row adds an outline entry named after the student, and each group header adds
    // a "Grupo" entry. The tree nests the students under their group's entry.
    Report report(parseTemplate(R"(<report name="Listado"><page>
        <data dataset="alumnos" height="10" startNewPage="true" outline="[alumnos.nombre]">
          <group expression="[alumnos.grupo]"><header height="6" outline="Grupo [alumnos.grupo]"/></group>
          <text w="190" h="8">[alumnos.nombre]</text></data>
      </page></report>)",
                                QStringLiteral("listado.xml")));
    RowSet rows({"grupo", "nombre"});
    for (const auto& [g, n] : {std::pair{"P1A", "Ana"}, {"P1A", "Luis"}, {"P2B", "Eva"}})
        rows.addRow({QString::fromUtf8(g), QString::fromUtf8(n)});
    report.setDataset(QStringLiteral("alumnos"), rows);
    ScriptedPreview preview(report.prepare());
    EXPECT_TRUE(preview.outlineShown());
    auto* tree = preview.findChild<QTreeWidget*>(QStringLiteral("indice"));
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Grupo P1A"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), QStringLiteral("Eva"));
    // Emitting itemClicked stands in for a user click. Eva is the third student, so on her own
    // page, which is page 2.
    Q_EMIT tree->itemClicked(tree->topLevelItem(1)->child(0), 0);
    EXPECT_EQ(preview.currentPage(), 2);
    Q_EMIT tree->itemClicked(tree->topLevelItem(0)->child(1), 0);
    EXPECT_EQ(preview.currentPage(), 1);
    // btnIndice toggles the outline, so after it has been shown, one trigger hides it.
    action(preview, "btnIndice")->trigger();
    EXPECT_FALSE(preview.outlineShown());

    // A report without entries shows no outline; a short preview has none at all.
    ScriptedPreview plain(threePages());
    EXPECT_FALSE(plain.outlineShown());
    // A short preview builds no outline tree at all, even for a report that has entries.
    ScriptedPreview brief(report.prepare(), nullptr, shortPreview());
    EXPECT_EQ(brief.findChild<QTreeWidget*>(), nullptr);
}

// Saved from one preview and opened in another, the prepared report shows the same pages.
TEST(ReportPreview, SavesThePreparedReportAndOpensItAgain) {
    QTemporaryDir dir;
    ScriptedAvisos avisos;
    const QString file = dir.filePath(QStringLiteral("listado.tzp"));
    // The answers are used in order: save gets a name without a suffix, open gets the saved file,
    // and the later openPrepared gets a missing path.
    avisos.fileAnswers = {dir.filePath(QStringLiteral("listado")), file, QStringLiteral("/no/existe.tzp")};
    ReportPreview first(threePages());
    action(first, "btnGuardar")->trigger();
    ASSERT_TRUE(QFileInfo::exists(file)); // the suffix is added

    // A preview can start with an empty document and zero pages; opening a file fills it.
    ReportPreview second(ReportDocument{}, nullptr, fullPreview());
    EXPECT_EQ(second.pageCount(), 0);
    action(second, "btnAbrir")->trigger();
    ASSERT_EQ(second.pageCount(), 3);
    // The title comes from the saved report's name, and the page box's maximum is updated to the
    // new page count.
    EXPECT_EQ(second.windowTitle(), QStringLiteral("Vista previa - Listado"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(second.document().pageText(i), first.document().pageText(i)) << i;
    EXPECT_EQ(second.findChild<QSpinBox*>(QStringLiteral("numeroPagina"))->maximum(), 3);
    EXPECT_TRUE(second.find(QStringLiteral("Peña")));
    EXPECT_EQ(second.currentPage(), 1);

    // A failed open shows one notice naming the path and keeps the pages already shown.
    EXPECT_FALSE(second.openPrepared()); // a file that is not there: the reason, the pages stay
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_TRUE(avisos.shown[0].text.contains(QStringLiteral("/no/existe.tzp")));
    EXPECT_EQ(second.pageCount(), 3);
}

// Every export goes through the file hook; cancelling writes nothing, a bad folder is reported.
TEST(ReportPreview, ExportsEveryFormatThroughTheFileHook) {
    QTemporaryDir dir;
    ScriptedPreview preview(threePages());
    // Each format has an action named "exportar" plus its suffix in capitals, and each one writes
    // the file that the hook returns.
    for (ExportFormat format : allExportFormats()) {
        preview.exportFile = dir.filePath(QStringLiteral("listado.") + suffix(format));
        QAction* item = action(preview, qPrintable(QStringLiteral("exportar") + suffix(format).toUpper()));
        ASSERT_NE(item, nullptr) << suffix(format).toStdString();
        item->trigger();
        EXPECT_TRUE(QFileInfo::exists(preview.exportFile)) << preview.exportFile.toStdString();
    }
    EXPECT_EQ(tz::test::pdfPages(dir.filePath(QStringLiteral("listado.pdf"))), 3);

    preview.exportFile.clear();
    // An empty answer cancels quietly. A folder that does not exist fails with exactly one error
    // naming the path.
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
    // A plain ReportPreview has no overridden hooks. The first answer gets ".docx" added, the
    // second points into a folder that does not exist, and a third call finds no answer left.
    avisos.fileAnswers = {dir.filePath(QStringLiteral("listado")), QStringLiteral("/no/existe/listado.rtf")};
    ReportPreview preview(threePages());
    EXPECT_TRUE(preview.exportAs(ExportFormat::Docx));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("listado.docx")))); // the suffix is added
    EXPECT_FALSE(preview.exportAs(ExportFormat::Rtf));
    EXPECT_FALSE(preview.exportAs(ExportFormat::Pdf)); // no answer left: cancelled
    // Only the failed RTF export shows a notice, with the Error icon; the cancel shows none.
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
    // The test expects an empty result, meaning the labels appear in the printed text in this
    // order.
    EXPECT_EQ(tz::test::firstLabelOutOfOrder(all, {"Ana Núñez", "Página 1 de 3", "Luis Peña", "Eva Ibáñez"}),
              QString());

    preview.printFile = dir.filePath(QStringLiteral("parte.pdf"));
    preview.fromPage = 2;
    preview.toPage = 3;
    // Printing pages 2 to 3 gives two pages, so the first student, Ana, is left out.
    EXPECT_TRUE(preview.print());
    EXPECT_EQ(tz::test::pdfPages(preview.printFile), 2);
    EXPECT_FALSE(tz::test::pdfText(preview.printFile).contains(QStringLiteral("Ana")));

    preview.printFile.clear();
    // An empty printFile makes choosePrinter refuse, so print returns false.
    EXPECT_FALSE(preview.print());
}

TEST(ReportPreview, ShortPreviewHasNoSearch) {
    // The first five actions exist in both button sets. The next five, find, outline, save and
    // open, only exist in the full preview.
    ScriptedPreview full(threePages(), nullptr, fullPreview());
    ScriptedPreview brief(threePages(), nullptr, shortPreview());
    for (const char* name :
         {"btnImprimir", "btnExportar", "btnAmpliar", "btnSiguiente", "btnConfigurarPagina"}) {
        EXPECT_NE(action(full, name), nullptr) << name;
        EXPECT_NE(action(brief, name), nullptr) << name;
    }
    for (const char* name : {"btnBuscar", "btnBuscarAnterior", "btnIndice", "btnGuardar", "btnAbrir"}) {
        EXPECT_NE(action(full, name), nullptr) << name;
        EXPECT_EQ(action(brief, name), nullptr) << name;
    }
    // A preview built with only the Print button has neither export nor page navigation.
    ScriptedPreview printOnly(threePages(), nullptr, PreviewButton::Print);
    EXPECT_EQ(action(printOnly, "btnExportar"), nullptr);
    EXPECT_EQ(action(printOnly, "btnSiguiente"), nullptr);
}

// On a narrow window the commands may fold into the toolbar's "»", but the page navigation, the page
// count and "Cerrar" stay in sight.
TEST(ReportPreview, KeepsThePageNavigationAndCerrarInSightWhenNarrow) {
    // At 560 pixels wide, each navigation widget, the page count and btnCerrar must be visible and
    // must lie within the preview. Each must also lie within its own parent, not be pushed past
    // the edge.
    for (const PreviewButtons buttons : {fullPreview(), shortPreview()}) {
        ScriptedPreview preview(threePages(), nullptr, buttons);
        preview.resize(560, 600);
        preview.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(preview.width(), 560);
        for (const char* name : {"btnPrimera", "btnAnterior", "numeroPagina", "totalPaginas", "btnSiguiente",
                                 "btnUltima", "btnCerrar"}) {
            const auto* shown = preview.findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(shown, nullptr) << name;
            EXPECT_TRUE(shown->isVisibleTo(&preview)) << name;
            const QRect place(shown->mapTo(&preview, QPoint()), shown->size());
            EXPECT_TRUE(preview.rect().contains(place)) << name;
            EXPECT_TRUE(shown->parentWidget()->rect().contains(shown->geometry())) << name;
        }
        // The page-count label reads " de 3 " for three pages.
        EXPECT_EQ(preview.findChild<QLabel*>(QStringLiteral("totalPaginas"))->text(),
                  QStringLiteral(" de 3 "));
    }
}

// What the window shows can be saved as a picture (the docs use it).
TEST(ReportPreview, ShowsThePageOffscreen) {
    // The window is grabbed into an image without any user interaction.
    ScriptedPreview preview(threePages());
    preview.resize(800, 900);
    preview.show();
    const QImage shot = preview.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // The paper is white and its text dark: both appear in the window.
    bool white = false, dark = false;
    // Every third pixel in both directions is sampled. Pure white counts as paper and a lightness
    // below 60 counts as text.
    for (int y = 0; y < shot.height(); y += 3) {
        for (int x = 0; x < shot.width(); x += 3) {
            const QColor c = shot.pixelColor(x, y);
            white = white || c == Qt::white;
            dark = dark || c.lightness() < 60;
        }
    }
    EXPECT_TRUE(white && dark);
}
