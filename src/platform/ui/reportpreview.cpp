#include "reportpreview.h"

#include "platform/report/reporterror.h"
#include "platform/ui/avisos.h"
#include "platform/ui/pageview.h"
#include "platform/ui/reportprinting.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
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
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tz::ui {

namespace {

constexpr double kZoomSteps[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};

} // namespace

PreviewButtons fullPreview() {
    return PreviewButton::Print | PreviewButton::Export | PreviewButton::Zoom | PreviewButton::Find |
           PreviewButton::PageSetup | PreviewButton::Navigator;
}

PreviewButtons shortPreview() {
    return PreviewButton::Print | PreviewButton::Export | PreviewButton::Zoom | PreviewButton::PageSetup |
           PreviewButton::Navigator;
}

ReportPreview::ReportPreview(report::ReportDocument document, QWidget* parent, PreviewButtons buttons)
    : QDialog(parent), m_document(std::move(document)), m_buttons(buttons),
      m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(m_document.title.isEmpty() ? QStringLiteral("Vista previa")
                                              : QStringLiteral("Vista previa - %1").arg(m_document.title));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    resize(900, 1000);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("barraVistaPrevia"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_view = new PageView(m_document);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("paginas"));
    m_scroll->setAlignment(Qt::AlignHCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_view);
    buildToolBar(bar);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);
    refreshNavigation();
}

ReportPreview::~ReportPreview() = default;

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
    if (m_buttons & PreviewButton::Export) {
        QAction* exportAction = addButton(bar, QStringLiteral("btnExportar"), QStringLiteral("Exportar"),
                                          QStyle::SP_DialogSaveButton);
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("menuExportar"));
        for (report::ExportFormat format : report::allExportFormats()) {
            QAction* item = menu->addAction(report::formatName(format));
            item->setObjectName(QStringLiteral("exportar") + report::suffix(format).toUpper());
            connect(item, &QAction::triggered, this, [this, format] { exportAs(format); });
        }
        exportAction->setMenu(menu);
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
        m_zoomBox->addItem(QStringLiteral("Ancho de página"), -1.0);
        m_zoomBox->addItem(QStringLiteral("Página entera"), -2.0);
        m_zoomBox->setCurrentIndex(3);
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
        auto search = [this] {
            if (!m_findText->text().isEmpty() && !find(m_findText->text()))
                showError(QStringLiteral("No se encuentra «%1».").arg(m_findText->text()));
        };
        connect(m_findText, &QLineEdit::returnPressed, this, search);
        connect(addButton(bar, QStringLiteral("btnBuscar"), QStringLiteral("Buscar"),
                          QStyle::SP_FileDialogContentsView, {}, true),
                &QAction::triggered, this, search);
    }
    if (m_buttons & PreviewButton::Navigator) {
        bar->addSeparator();
        connect(addButton(bar, QStringLiteral("btnPrimera"), QStringLiteral("Primera página"),
                          QStyle::SP_MediaSkipBackward, QStringLiteral("Ctrl+Home"), true),
                &QAction::triggered, this, [this] { setCurrentPage(0); });
        connect(addButton(bar, QStringLiteral("btnAnterior"), QStringLiteral("Página anterior"),
                          QStyle::SP_MediaSeekBackward, {}, true),
                &QAction::triggered, this, [this] { setCurrentPage(currentPage() - 1); });
        m_pageBox = new QSpinBox(bar);
        m_pageBox->setObjectName(QStringLiteral("numeroPagina"));
        m_pageBox->setAccessibleName(QStringLiteral("Página"));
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
    }
    bar->addSeparator();
    connect(
        addButton(bar, QStringLiteral("btnCerrar"), QStringLiteral("Cerrar"), QStyle::SP_DialogCloseButton),
        &QAction::triggered, this, &QDialog::accept);
}

int ReportPreview::currentPage() const {
    return m_view->page();
}

void ReportPreview::setCurrentPage(int index) {
    if (index < 0 || index >= pageCount() || index == currentPage())
        return;
    m_view->setPage(index);
    m_scroll->verticalScrollBar()->setValue(0);
    refreshNavigation();
    Q_EMIT currentPageChanged(index);
}

void ReportPreview::refreshNavigation() {
    if (m_pageBox) {
        const QSignalBlocker block(m_pageBox);
        m_pageBox->setValue(currentPage() + 1);
        m_pageTotal->setText(QStringLiteral(" de %1 ").arg(pageCount()));
    }
    if (m_zoomBox) {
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
        if (step > zoom() + 0.001) {
            setZoom(step);
            return;
        }
    }
}

void ReportPreview::zoomOut() {
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
        if (*it < zoom() - 0.001) {
            setZoom(*it);
            return;
        }
    }
}

void ReportPreview::fitPageWidth() {
    setZoom(m_view->zoomForWidth(m_scroll->viewport()->width()));
}

void ReportPreview::fitWholePage() {
    setZoom(m_view->zoomForPage(m_scroll->viewport()->size()));
}

bool ReportPreview::find(const QString& text) {
    for (int step = 1; step <= pageCount(); ++step) {
        const int page = (currentPage() + step) % pageCount();
        if (m_document.pageText(page).contains(text, Qt::CaseInsensitive)) {
            setCurrentPage(page);
            return true;
        }
    }
    return false;
}

QString ReportPreview::chooseExportFile(report::ExportFormat format) {
    const QString folder = m_exportFolder.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : m_exportFolder;
    const QString name = (m_document.title.isEmpty() ? QStringLiteral("informe") : m_document.title) + u'.' +
                         report::suffix(format);
    QString file =
        Avisos::current().saveFileName(this, QStringLiteral("Exportar a %1").arg(report::formatName(format)),
                                       QDir(folder).filePath(name), report::fileFilter(format));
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
    QPrintDialog dialog(&printer, this);
    dialog.setMinMax(1, pageCount());
    return dialog.exec() == QDialog::Accepted;
}

bool ReportPreview::print() {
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
    QPageSetupDialog dialog(m_printer.get(), this);
    dialog.exec();
}

void ReportPreview::showError(const QString& message) {
    Avisos::current().error(this, message);
}

void ReportPreview::keyPressEvent(QKeyEvent* event) {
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
