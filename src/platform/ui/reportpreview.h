#pragma once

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
};
Q_DECLARE_FLAGS(PreviewButtons, PreviewButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(PreviewButtons)

PreviewButtons fullPreview();  // print, export, zoom, find, page setup, page navigator
PreviewButtons shortPreview(); // print, export, zoom, page setup, page navigator

// The print preview of a prepared report: zoom, page navigation, printing through the system's
// print dialog and export to PDF, DOCX, XLSX and RTF. File names, the printer and error messages
// go through virtual hooks, so that a test (or a window with its own rules) answers them without
// dialogs; by default file names and messages go through the prompt service (Avisos).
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

    // Searches the pages after the current one (wrapping round) for the text, without regard to
    // case, and shows the first page that has it. False when no page has it.
    bool find(const QString& text);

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
    // Default: Avisos' error message.
    virtual void showError(const QString& message);

    void keyPressEvent(QKeyEvent* event) override;

private:
    QAction* addButton(QToolBar* bar, const QString& name, const QString& text, QStyle::StandardPixmap icon,
                       const QString& shortcut = {}, bool iconOnly = false);
    void buildToolBar(QToolBar* bar);
    void refreshNavigation();

    report::ReportDocument m_document;
    PreviewButtons m_buttons;
    std::unique_ptr<QPrinter> m_printer;
    PageView* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageTotal = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QLineEdit* m_findText = nullptr;
    QString m_exportFolder;
};

} // namespace tz::ui
