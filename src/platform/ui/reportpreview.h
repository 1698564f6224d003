#pragma once

#include "platform/report/documentsearch.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"

#include <memory>
#include <QDialog>
#include <QFlags>
#include <QStyle>

class QAction;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QComboBox;
class QToolBar;
class QTreeWidget;
class QSplitter;

namespace tz::report {
class TextMeasurer;
}

namespace tz::ui {

class PageView;

// The commands a preview offers; `fullPreview` and `shortPreview` are the two sets that report
// windows choose from.
enum class PreviewButton {
    Print = 0x01,
    Export = 0x02,
    Zoom = 0x04,
    Find = 0x08,
    PageSetup = 0x10,
    Navigator = 0x20,
    Open = 0x40,    // a prepared report saved before
    Save = 0x80,    // the prepared report, to open again
    Outline = 0x100 // the entries the report sets (students, groups)
};
Q_DECLARE_FLAGS(PreviewButtons, PreviewButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(PreviewButtons)

// print, open, save, export, zoom, find, outline, page setup, page navigator
PreviewButtons fullPreview();
// print, export, zoom, page setup, page navigator
PreviewButtons shortPreview();

// The print preview of a prepared report: zoom, page navigation, search, the report's outline,
// printing through the system's print dialog, export to PDF, DOCX, XLSX and RTF, and saving the
// prepared pages to open them again later. Editing the texts of a prepared page is not offered.
// File names, the printer and error messages go through virtual hooks, so that a test (or a
// window with its own rules) answers them without dialogs; by default file names and messages go
// through the prompt service (Avisos).
class ReportPreview : public QDialog {
    Q_OBJECT

public:
    explicit ReportPreview(report::ReportDocument document, QWidget* parent = nullptr,
                           PreviewButtons buttons = fullPreview());
    ~ReportPreview() override;

    const report::ReportDocument& document() const { return m_document; }
    PreviewButtons buttons() const { return m_buttons; }

    int pageCount() const { return m_document.pageCount(); }
    int currentPage() const; // 0-based
    void setCurrentPage(int index);
    double zoom() const;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void fitPageWidth();
    void fitWholePage();

    // Goes to the next place where the text shows (without regard to case), wrapping round from
    // the last to the first; a new text starts at the current page. The place is marked on the
    // page. False when the text shows nowhere.
    bool find(const QString& text);
    bool findPrevious(const QString& text);
    const std::vector<report::TextHit>& hits() const { return m_hits; }
    int currentHit() const { return m_hit; } // index into hits(); -1 before a search

    // Saves the prepared report in our own format; false when the user cancels or it fails.
    bool save();
    // Opens a prepared report saved before in place of the one shown (QDialog::open shows the dialog).
    bool openPrepared();
    void setDocument(report::ReportDocument document);

    // The outline beside the pages (when the report has one and the preview offers it).
    bool outlineShown() const;
    void showOutline(bool show);
    void goToOutlineEntry(int index);

    // Asks for a file name and writes the export; false when the user cancels. Errors are shown
    // through showError and also give false.
    bool exportAs(report::ExportFormat format);
    // Asks for a printer and prints; false when the user cancels.
    bool print();
    void pageSetup();

Q_SIGNALS:
    void currentPageChanged(int index);

protected:
    // The file to export to, or an empty string to cancel. Default: Avisos' save-file chooser.
    virtual QString chooseExportFile(report::ExportFormat format);
    // Lets the user choose the printer and pages. Default: the system print dialog.
    virtual bool choosePrinter(QPrinter& printer);
    // The file to save the prepared report to, or to open one from; "" cancels.
    virtual QString chooseSaveFile();
    virtual QString chooseOpenFile();
    // Default: Avisos' error message.
    virtual void showError(const QString& message);

    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* addButton(QToolBar* bar, const QString& name, const QString& text, QStyle::StandardPixmap icon,
                       const QString& shortcut = {}, bool iconOnly = false);
    void buildToolBar(QToolBar* bar);
    void buildPageBar(QToolBar* bar);
    void refreshNavigation();
    void refreshOutline();
    void refreshTitle();
    bool searchFor(const QString& text, int step);
    void showHit();

    report::ReportDocument m_document;
    PreviewButtons m_buttons;
    std::unique_ptr<QPrinter> m_printer;
    PageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageTotal = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLineEdit* m_findText = nullptr;
    QTreeWidget* m_outline = nullptr;
    QAction* m_outlineAction = nullptr;
    QString m_exportFolder;
    QString m_searched; // the text of m_hits
    std::vector<report::TextHit> m_hits;
    int m_hit = -1;
    std::unique_ptr<report::TextMeasurer> m_measurer;
};

} // namespace tz::ui
