/*
 * A dialog that owns a prepared ReportDocument and shows it through a PageView inside a scroll
 * area, with an optional outline tree beside it in a splitter. The constructor builds only the
 * widgets the PreviewButtons flags ask for; the members of commands left out stay null, and every
 * refresh checks for that. Page, zoom, search and outline moves all go through setCurrentPage or
 * setZoom, which change the view and then bring the navigator widgets in line under signal
 * blockers. Open, save, export and print ask through virtual hooks, show caught Error messages
 * through showError, and remember the folder of the last file that succeeded.
 */
#include "reportpreview.h"

#include "platform/report/preparedfile.h"
#include "platform/report/reporterror.h"
#include "platform/report/textmeasurer.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "platform/ui/pageview.h"
#include "platform/ui/reportprinting.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tz::ui {

namespace {

// Shared by the zoom box entries and by zoomIn and zoomOut. Index 3, which is 1.0, matches
// PageView's starting zoom.
constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

} // namespace

PreviewButtons fullPreview() {
    return PreviewButton::Print | PreviewButton::Open | PreviewButton::Save | PreviewButton::Export |
           PreviewButton::Zoom | PreviewButton::Find | PreviewButton::Outline | PreviewButton::PageSetup |
           PreviewButton::Navigator;
}

PreviewButtons shortPreview() {
    return PreviewButton::Print | PreviewButton::Export | PreviewButton::Zoom | PreviewButton::PageSetup |
           PreviewButton::Navigator;
}

// m_document is built before the view, which keeps a reference to this member. setDocument later
// move-assigns into the same member, so the view sees the new content. The one printer serves both
// page setup and printing, so settings carry over between them.
ReportPreview::ReportPreview(report::ReportDocument document, QWidget* parent, PreviewButtons buttons)
    : QDialog(parent), m_document(std::move(document)), m_buttons(buttons),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)),
      m_measurer(std::make_unique<report::TextMeasurer>()) {
    setObjectName(QStringLiteral("ReportPreview"));
    refreshTitle();
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(900, 1000);

    // Two bars in one row: the commands, which may fold into the bar's "»" on a narrow window, and
    // the page navigation with "Cerrar", which always shows whole.
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("barraVistaPrevia"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* pages = new QToolBar(this);
    pages->setObjectName(QStringLiteral("barraPaginas"));
    pages->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pages->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Created without a parent; setWidget on the scroll area reparents it.
    m_view = new PageView(m_document);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("paginas"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_view);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("divisor"));
    // Without the Outline flag, m_outline stays null and refreshOutline, showOutline and
    // outlineShown treat the outline as absent.
    if (m_buttons & PreviewButton::Outline) {
        m_outline = new QTreeWidget(splitter);
        m_outline->setObjectName(QStringLiteral("indice"));
        m_outline->setAccessibleName(QStringLiteral("Índice"));
        m_outline->setHeaderHidden(true);
        // Each item's UserRole data is its index into outline(), set by refreshOutline. When a
        // single click fires both signals, the second jump lands on the same page and scroll
        // position.
        connect(m_outline, &QTreeWidget::itemActivated, this,
                [this](QTreeWidgetItem* item) { goToOutlineEntry(item->data(0, Qt::UserRole).toInt()); });
        connect(m_outline, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item) { goToOutlineEntry(item->data(0, Qt::UserRole).toInt()); });
        splitter->addWidget(m_outline);
    }
    splitter->addWidget(m_scroll);
    // The last widget is the scroll area, so extra width goes to the pages and the outline keeps
    // its size.
    splitter->setStretchFactor(splitter->count() - 1, 1);
    if (m_outline)
        splitter->setSizes({220, width() - 220});
    buildToolBar(bar);
    buildPageBar(pages);

    auto* bars = new QHBoxLayout;
    bars->setSpacing(0);
    bars->addWidget(bar, 1);
    bars->addWidget(pages);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bars);
    layout->addWidget(splitter, 1);
    // Wide enough for every command where the screen allows (ScreenFit keeps it on the screen).
    resize(std::max(width(), bar->sizeHint().width() + pages->sizeHint().width()), height());
    // refreshOutline also hides the outline when the document has no entries.
    refreshOutline();
    refreshNavigation();
}

ReportPreview::~ReportPreview() = default;

// The action and its tool button get the same object name so a test can find either one. An
// icon-only button still carries the text as its tooltip.
QAction* ReportPreview::addButton(QToolBar* bar, const QString& name, const QString& text,
                                  QStyle::StandardPixmap icon, const QString& shortcut, bool iconOnly) {
    QAction* action = bar->addAction(style()->standardIcon(icon), text);
    action->setObjectName(name);
    action->setToolTip(text);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
        button->setObjectName(name);
        if (iconOnly)
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    return action;
}

void ReportPreview::buildToolBar(QToolBar* bar) {
    if (m_buttons & PreviewButton::Print) {
        connect(addButton(bar, QStringLiteral("btnImprimir"), QStringLiteral("Imprimir"), QStyle::SP_FileIcon,
                          QStringLiteral("Ctrl+P")),
                &QAction::triggered, this, [this] { print(); });
    }
    if (m_buttons & PreviewButton::Open) {
        connect(addButton(bar, QStringLiteral("btnAbrir"), QStringLiteral("Abrir"),
                          QStyle::SP_DialogOpenButton, QStringLiteral("Ctrl+O")),
                &QAction::triggered, this, [this] { openPrepared(); });
    }
    if (m_buttons & PreviewButton::Save) {
        connect(addButton(bar, QStringLiteral("btnGuardar"), QStringLiteral("Guardar"),
                          QStyle::SP_DriveFDIcon, QStringLiteral("Ctrl+S")),
                &QAction::triggered, this, [this] { save(); });
    }
    if (m_buttons & PreviewButton::Export) {
        QAction* exportAction = addButton(bar, QStringLiteral("btnExportar"), QStringLiteral("Exportar"),
                                          QStyle::SP_DialogSaveButton);
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("menuExportar"));
        // One menu item per export format, named "exportar" followed by the format's suffix in
        // upper case.
        for (report::ExportFormat format : report::allExportFormats()) {
            QAction* item = menu->addAction(report::formatName(format));
            item->setObjectName(QStringLiteral("exportar") + report::suffix(format).toUpper());
            connect(item, &QAction::triggered, this, [this, format] { exportAs(format); });
        }
        exportAction->setMenu(menu);
        // The export action has no handler of its own, so a click opens the menu at once.
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(exportAction)))
            button->setPopupMode(QToolButton::InstantPopup);
    }
    if (m_buttons & PreviewButton::PageSetup) {
        connect(addButton(bar, QStringLiteral("btnConfigurarPagina"), QStringLiteral("Configurar página"),
                          QStyle::SP_FileDialogDetailedView),
                &QAction::triggered, this, [this] { pageSetup(); });
    }
    if (m_buttons & PreviewButton::Zoom) {
        bar->addSeparator();
        connect(addButton(bar, QStringLiteral("btnReducir"), QStringLiteral("Reducir"), QStyle::SP_ArrowDown,
                          QStringLiteral("Ctrl+-"), true),
                &QAction::triggered, this, [this] { zoomOut(); });
        m_zoomBox = new QComboBox(bar);
        m_zoomBox->setObjectName(QStringLiteral("zoom"));
        m_zoomBox->setAccessibleName(QStringLiteral("Zoom"));
        for (double step : kZoomSteps)
            m_zoomBox->addItem(QStringLiteral("%1 %").arg(qRound(step * 100)), step);
        // -1 and -2 mark the two fit modes for the activated handler. They are stored and compared
        // exactly, so == is reliable.
        m_zoomBox->addItem(QStringLiteral("Ancho de página"), -1.0);
        m_zoomBox->addItem(QStringLiteral("Página entera"), -2.0);
        m_zoomBox->setCurrentIndex(3);
        // activated fires only on a user's choice, not when refreshNavigation sets the index.
        connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
            const double value = m_zoomBox->itemData(index).toDouble();
            if (value == -1.0)
                fitPageWidth();
            else if (value == -2.0)
                fitWholePage();
            else
                setZoom(value);
        });
        bar->addWidget(m_zoomBox);
        connect(addButton(bar, QStringLiteral("btnAmpliar"), QStringLiteral("Ampliar"), QStyle::SP_ArrowUp,
                          QStringLiteral("Ctrl++"), true),
                &QAction::triggered, this, [this] { zoomIn(); });
    }
    if (m_buttons & PreviewButton::Find) {
        bar->addSeparator();
        m_findText = new QLineEdit(bar);
        m_findText->setObjectName(QStringLiteral("textoBuscar"));
        m_findText->setAccessibleName(QStringLiteral("Buscar"));
        m_findText->setPlaceholderText(QStringLiteral("Buscar"));
        m_findText->setMaximumWidth(160);
        bar->addWidget(m_findText);
        // Shared by Enter, F3 and Shift+F3. An empty text does nothing, and a message appears only
        // when the text is found nowhere.
        auto search = [this](bool forward) {
            const QString text = m_findText->text();
            if (!text.isEmpty() && !(forward ? find(text) : findPrevious(text)))
                showError(QStringLiteral("No se encuentra «%1».").arg(text));
        };
        connect(m_findText, &QLineEdit::returnPressed, this, [search] { search(true); });
        connect(addButton(bar, QStringLiteral("btnBuscarAnterior"), QStringLiteral("Buscar anterior"),
                          QStyle::SP_ArrowLeft, QStringLiteral("Shift+F3"), true),
                &QAction::triggered, this, [search] { search(false); });
        connect(addButton(bar, QStringLiteral("btnBuscar"), QStringLiteral("Buscar siguiente"),
                          QStyle::SP_ArrowRight, QStringLiteral("F3"), true),
                &QAction::triggered, this, [search] { search(true); });
    }
    if (m_buttons & PreviewButton::Outline) {
        m_outlineAction = addButton(bar, QStringLiteral("btnIndice"), QStringLiteral("Índice"),
                                    QStyle::SP_FileDialogListView);
        // showOutline may refuse to show the outline and set the check back, under a blocker.
        m_outlineAction->setCheckable(true);
        connect(m_outlineAction, &QAction::toggled, this, [this](bool on) { showOutline(on); });
    }
}

void ReportPreview::buildPageBar(QToolBar* bar) {
    if (m_buttons & PreviewButton::Navigator) {
        connect(addButton(bar, QStringLiteral("btnPrimera"), QStringLiteral("Primera página"),
                          QStyle::SP_MediaSkipBackward, QStringLiteral("Ctrl+Home"), true),
                &QAction::triggered, this, [this] { setCurrentPage(0); });
        connect(addButton(bar, QStringLiteral("btnAnterior"), QStringLiteral("Página anterior"),
                          QStyle::SP_MediaSeekBackward, {}, true),
                &QAction::triggered, this, [this] { setCurrentPage(currentPage() - 1); });
        m_pageBox = new QSpinBox(bar);
        m_pageBox->setObjectName(QStringLiteral("numeroPagina"));
        m_pageBox->setAccessibleName(QStringLiteral("Página"));
        // The range is 1-based and at least 1, so an empty document still has a valid range. The
        // value minus 1 is the page index.
        m_pageBox->setRange(1, std::max(1, pageCount()));
        connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int value) { setCurrentPage(value - 1); });
        bar->addWidget(m_pageBox);
        m_pageTotal = new QLabel(bar);
        m_pageTotal->setObjectName(QStringLiteral("totalPaginas"));
        bar->addWidget(m_pageTotal);
        connect(addButton(bar, QStringLiteral("btnSiguiente"), QStringLiteral("Página siguiente"),
                          QStyle::SP_MediaSeekForward, {}, true),
                &QAction::triggered, this, [this] { setCurrentPage(currentPage() + 1); });
        connect(addButton(bar, QStringLiteral("btnUltima"), QStringLiteral("Última página"),
                          QStyle::SP_MediaSkipForward, QStringLiteral("Ctrl+End"), true),
                &QAction::triggered, this, [this] { setCurrentPage(pageCount() - 1); });
        bar->addSeparator();
    }
    // Added whatever the flags are, so every preview can be closed from the bar.
    connect(
        addButton(bar, QStringLiteral("btnCerrar"), QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton),
        &QAction::triggered, this, &QDialog::accept);
}

int ReportPreview::currentPage() const {
    return m_view->page();
}

void ReportPreview::setCurrentPage(int index) {
    // Out-of-range or unchanged indexes do nothing and emit no signal; with no pages, every index
    // is rejected.
    if (index < 0 || index >= pageCount() || index == currentPage())
        return;
    m_view->setPage(index);
    // A new page is shown from its top; goToOutlineEntry sets the scroll again afterwards.
    m_scroll->verticalScrollBar()->setValue(0);
    refreshNavigation();
    Q_EMIT currentPageChanged(index);
}

void ReportPreview::refreshNavigation() {
    if (m_pageBox) {
        // Without the blocker, setValue would fire valueChanged and call back into setCurrentPage.
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setValue(currentPage() + 1);
        m_pageTotal->setText(QStringLiteral(" de %1 ").arg(pageCount()));
    }
    if (m_zoomBox) {
        // A step's label is found only when the zoom rounds to it: 1.0 gives "100 %" at index 3,
        // while a fitted 0.726 gives "73 %", which no item has.
        const QString text = QStringLiteral("%1 %").arg(qRound(zoom() * 100));
        const int index = m_zoomBox->findText(text);
        const QSignalBlocker block(m_zoomBox);
        if (index >= 0) {
            m_zoomBox->setCurrentIndex(index);
        } else {
            m_zoomBox->setEditable(true);
            m_zoomBox->setEditText(text);
            m_zoomBox->setEditable(false);
        }
    }
}

double ReportPreview::zoom() const {
    return m_view->zoom();
}

void ReportPreview::setZoom(double zoom) {
    m_view->setZoom(zoom);
    refreshNavigation();
}

void ReportPreview::zoomIn() {
    for (double step : kZoomSteps) {
        // The next step strictly above the current zoom, with 0.001 of tolerance: 0.73 goes to
        // 0.75, and 0.75 goes to 1.0. At 4.0 or above nothing happens.
        if (step > zoom() + 0.001) {
            setZoom(step);
            return;
        }
    }
}

void ReportPreview::zoomOut() {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
        // Mirror of zoomIn: 0.73 goes to 0.5, and at 0.25 or below nothing happens.
        if (*it < zoom() - 0.001) {
            setZoom(*it);
            return;
        }
    }
}

void ReportPreview::fitPageWidth() {
    // Fits the viewport as it is now; the zoom is not fitted again when the window resizes.
    setZoom(m_view->zoomForWidth(m_scroll->viewport()->width()));
}

void ReportPreview::fitWholePage() {
    setZoom(m_view->zoomForPage(m_scroll->viewport()->size()));
}

bool ReportPreview::find(const QString& text) {
    return searchFor(text, 1);
}

bool ReportPreview::findPrevious(const QString& text) {
    return searchFor(text, -1);
}

bool ReportPreview::searchFor(const QString& text, int step) {
    // A search is started afresh for a new text, or when no hit is chosen: after a failed search,
    // or after setDocument reset m_hit. It reruns findText over the whole document.
    if (text != m_searched || m_hit < 0) {
        m_searched = text;
        m_hits = report::findText(m_document, text);
        m_hit = -1;
        if (m_hits.empty()) {
            m_view->clearHighlight();
            return false;
        }
        // A new search starts at the current page: the first place on it or after it going
        // forward, the last one on it or before it going back.
        const int page = currentPage();
        // The scans treat m_hits as ordered by page. With hits on pages 0, 2, 2 and 5 and the
        // current page 3, forward picks index 3 (page 5) and backward picks index 2 (page 2). From
        // page 6, forward runs off the end and wraps to index 0.
        if (step > 0) {
            m_hit = 0;
            while (m_hit < int(m_hits.size()) && m_hits[size_t(m_hit)].page < page)
                ++m_hit;
            if (m_hit == int(m_hits.size()))
                m_hit = 0;
        } else {
            m_hit = int(m_hits.size()) - 1;
            while (m_hit >= 0 && m_hits[size_t(m_hit)].page > page)
                --m_hit;
            if (m_hit < 0)
                m_hit = int(m_hits.size()) - 1;
        }
    } else {
        const int count = int(m_hits.size());
        // Repeating the same text steps round the list. The added count keeps the result
        // non-negative: m_hit 0 with step -1 and count 4 gives (-1 % 4 + 4) % 4 = 3.
        m_hit = ((m_hit + step) % count + count) % count;
    }
    showHit();
    return true;
}

void ReportPreview::showHit() {
    // setCurrentPage does nothing when the hit is on the page already shown. The box is in
    // millimetres from hitBox, using the dialog's text measurer.
    const report::TextHit& hit = m_hits[size_t(m_hit)];
    setCurrentPage(hit.page);
    const QRectF box = report::hitBox(m_document, hit, *m_measurer);
    m_view->setHighlight(hit.page, box);
    // The horizontal centre and the hit's pixel height are in the view's coordinates. A margin of
    // a third of the viewport keeps the hit away from the top and bottom edges.
    m_scroll->ensureVisible(m_scroll->widget()->width() / 2, m_view->pixelY(box.center().y()), 0,
                            m_scroll->viewport()->height() / 3);
}

QString ReportPreview::fileFolder() const {
    // The documents folder is used until an open, save, export or PDF print succeeds.
    return m_exportFolder.isEmpty() ? tz::sys::Folders::documents() : m_exportFolder;
}

QString ReportPreview::suggestedFile(const QString& suffix) const {
    return QDir(fileFolder()).filePath(report::fileNameFor(m_document.title, suffix));
}

QString ReportPreview::chooseSaveFile() {
    QString file = Avisos::current().saveFileName(this, QStringLiteral("Guardar el informe"),
                                                  suggestedFile(report::preparedFileSuffix()),
                                                  report::preparedFileFilter());
    // A name typed without an extension gets the prepared-file suffix; a name with any extension
    // is kept as it is.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += u'.' + report::preparedFileSuffix();
    return file;
}

QString ReportPreview::chooseOpenFile() {
    return Avisos::current().openFileName(this, QStringLiteral("Abrir un informe"), fileFolder(),
                                          report::preparedFileFilter());
}

bool ReportPreview::save() {
    const QString file = chooseSaveFile();
    if (file.isEmpty())
        return false;
    try {
        // On an exception the folder is not remembered and the caller gets false.
        report::savePrepared(m_document, file);
    } catch (const Error& e) {
        showError(e.message());
        return false;
    }
    m_exportFolder = QFileInfo(file).absolutePath();
    return true;
}

bool ReportPreview::openPrepared() {
    const QString file = chooseOpenFile();
    if (file.isEmpty())
        return false;
    try {
        // loadPrepared throws before setDocument runs, so a failed open keeps the current
        // document.
        setDocument(report::loadPrepared(file));
    } catch (const Error& e) {
        showError(e.message());
        return false;
    }
    m_exportFolder = QFileInfo(file).absolutePath();
    return true;
}

void ReportPreview::setDocument(report::ReportDocument document) {
    // Old hits refer to the old pages, so the search state is cleared. A following search with any
    // text then starts afresh.
    m_document = std::move(document);
    m_hits.clear();
    m_hit = -1;
    m_searched.clear();
    // documentChanged comes first because the page box and the labels read the view's page and the
    // new page count.
    m_view->documentChanged();
    if (m_pageBox)
        m_pageBox->setRange(1, std::max(1, pageCount()));
    refreshTitle();
    refreshOutline();
    refreshNavigation();
    // Emitted even when the page was already 0, since the page now belongs to another document.
    Q_EMIT currentPageChanged(0);
}

void ReportPreview::refreshTitle() {
    setWindowTitle(m_document.title.isEmpty() ? QStringLiteral("Vista previa")
                                              : QStringLiteral("Vista previa - %1").arg(m_document.title));
}

// One item per entry, under the nearest entry before it of a lower level.
void ReportPreview::refreshOutline() {
    if (!m_outline)
        return;
    m_outline->clear();
    // open[k] is the last item placed at depth k. An entry of level L pops down to L items, so its
    // parent is open[L-1]. Levels 0, 1, 1, 0, 1 give A; B and C under A; D at the top; E under D.
    // A level that skips a step, such as 2 after 0, lands under the level-0 item.
    std::vector<QTreeWidgetItem*> open;
    const auto& entries = m_document.outline();
    for (size_t i = 0; i < entries.size(); ++i) {
        const report::OutlineEntry& entry = entries[i];
        while (!open.empty() && int(open.size()) > entry.level)
            open.pop_back();
        auto* item = open.empty() ? new QTreeWidgetItem(m_outline) : new QTreeWidgetItem(open.back());
        item->setText(0, entry.text);
        item->setData(0, Qt::UserRole, int(i));
        open.push_back(item);
    }
    // Top-level items are expanded, so their direct children show.
    m_outline->expandToDepth(0);
    // The outline appears whenever the document has entries, even if the user had hidden it
    // before.
    showOutline(!entries.empty());
}

bool ReportPreview::outlineShown() const {
    return m_outline && !m_outline->isHidden();
}

void ReportPreview::showOutline(bool show) {
    if (!m_outline)
        return;
    // An empty outline is never shown, and its button is disabled. The blocker stops setChecked
    // from re-entering through toggled.
    show = show && !m_document.outline().empty();
    m_outline->setVisible(show);
    if (m_outlineAction) {
        const QSignalBlocker block(m_outlineAction);
        m_outlineAction->setChecked(show);
        m_outlineAction->setEnabled(!m_document.outline().empty());
    }
}

void ReportPreview::goToOutlineEntry(int index) {
    if (index < 0 || index >= int(m_document.outline().size()))
        return;
    const report::OutlineEntry& entry = m_document.outline()[size_t(index)];
    setCurrentPage(entry.page);
    // Subtracting 12 cancels the desk margin that pixelY adds, so the entry's line meets the top
    // of the viewport. This scroll overrides the scroll to the top done by setCurrentPage.
    m_scroll->verticalScrollBar()->setValue(m_view->pixelY(entry.y) - 12);
}

QString ReportPreview::chooseExportFile(report::ExportFormat format) {
    QString file =
        Avisos::current().saveFileName(this, QStringLiteral("Exportar a %1").arg(report::formatName(format)),
                                       suggestedFile(report::suffix(format)), report::fileFilter(format));
    // As in chooseSaveFile, only a name with no extension gets the format's suffix.
    if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += u'.' + report::suffix(format);
    return file;
}

bool ReportPreview::exportAs(report::ExportFormat format) {
    const QString file = chooseExportFile(format);
    if (file.isEmpty())
        return false;
    try {
        report::exportDocument(m_document, format, file);
    } catch (const Error& e) {
        showError(e.message());
        return false;
    }
    m_exportFolder = QFileInfo(file).absolutePath();
    return true;
}

bool ReportPreview::choosePrinter(QPrinter& printer) {
    printer.setDocName(m_document.title);
    QPrintDialog dialog(&printer, this);
    // If the dialog has no child line edit named "filename", this step is skipped.
    dialog.setMinMax(1, pageCount());
    // Printing to a file offers the name and folder an export would, rather than Qt's "print.pdf" in
    // whatever folder the program was started from.
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
        file->setText(suggestedFile(report::suffix(report::ExportFormat::Pdf)));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Only a PDF print to a file counts as a file written, so only that updates the folder.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        m_exportFolder = QFileInfo(printer.outputFileName()).absolutePath();
    return true;
}

bool ReportPreview::print() {
    // The member printer is used so that the page setup settings apply to this print.
    if (!choosePrinter(*m_printer))
        return false;
    try {
        printDocument(m_document, *m_printer);
    } catch (const Error& e) {
        showError(e.message());
        return false;
    }
    return true;
}

void ReportPreview::pageSetup() {
    // Changes only m_printer's settings, which the next print uses; the pages shown are not laid
    // out again here.
    QPageSetupDialog dialog(m_printer.get(), this);
    dialog.exec();
}

void ReportPreview::showError(const QString& message) {
    Avisos::current().error(this, message);
}

void ReportPreview::keyPressEvent(QKeyEvent* event) {
    // PageDown and PageUp move whole pages and stop there. Every other key goes to QDialog, which
    // keeps Escape and Enter handling.
    switch (event->key()) {
    case Qt::Key_PageDown:
        setCurrentPage(currentPage() + 1);
        return;
    case Qt::Key_PageUp:
        setCurrentPage(currentPage() - 1);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace tz::ui
