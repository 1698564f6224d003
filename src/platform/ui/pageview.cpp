/*
 * Renders the current page of a borrowed ReportDocument into an image, then paints that image
 * centred on a grey desk with a drop shadow and an optional translucent highlight. The image's
 * size comes from the page's millimetres and a dpi taken from the screen's logical dpi times the
 * zoom. setPage, setZoom and documentChanged each draw the image again, while the highlight calls
 * only repaint over the existing image. The view keeps a reference to the document, so the
 * document must outlive it and be replaced in place, followed by documentChanged.
 */
#include "pageview.h"

#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"

#include <QPainter>

namespace tz::ui {

namespace {

// Used on the top, bottom and both sides by sizeHint, as the top offset in paintEvent and in
// pixelY, so those three must agree.
constexpr int kDesk = 12; // grey border around the paper, in pixels

} // namespace

PageView::PageView(const report::ReportDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_painter(std::make_unique<report::PagePainter>(document)) {
    setObjectName(QStringLiteral("PageView"));
    setAccessibleName(QStringLiteral("Página"));
    render();
}

PageView::~PageView() = default;

int PageView::dpi() const {
    // For example, a logical dpi of 96 at zoom 0.1 gives 9.6, which the floor of 10 raises so the
    // image never collapses at the smallest zoom.
    return std::max(10, qRound(logicalDpiX() * m_zoom));
}

double PageView::zoomForWidth(int width) const {
    if (m_document.pageCount() == 0)
        return 1;
    // Millimetres over 25.4 give inches, and inches times logical dpi give pixels at zoom 1. An A4
    // width of 210 mm at 96 dpi is about 793.7 px, so a 600 px viewport gives (600 - 24) / 793.7 ≈
    // 0.726.
    const double paper = m_document.pages()[size_t(m_page)].width / 25.4 * logicalDpiX();
    return std::max(0.1, (width - 2 * kDesk) / paper);
}

double PageView::zoomForPage(const QSize& viewport) const {
    if (m_document.pageCount() == 0)
        return 1;
    const auto& page = m_document.pages()[size_t(m_page)];
    const double h = page.height / 25.4 * logicalDpiY();
    // Takes the smaller of the width fit and the height fit so the whole sheet fits. For A4 at 96
    // dpi in 600×800, the height fit is (800 - 24) / 1122.5 ≈ 0.69, which wins over 0.726.
    return std::min(zoomForWidth(viewport.width()), std::max(0.1, (viewport.height() - 2 * kDesk) / h));
}

void PageView::setPage(int index) {
    if (index == m_page || index < 0 || index >= m_document.pageCount())
        return;
    m_page = index;
    render();
}

void PageView::documentChanged() {
    // The painter is built from the document, so it is rebuilt for the new content. The page index
    // goes back to 0 because the old index may be past the new page count, and the highlight is
    // dropped because it belonged to the old pages.
    m_painter = std::make_unique<report::PagePainter>(m_document);
    m_page = 0;
    m_highlightPage = -1;
    render();
}

void PageView::setHighlight(int page, const QRectF& box) {
    m_highlightPage = page;
    m_highlight = box;
    update();
}

void PageView::clearHighlight() {
    m_highlightPage = -1;
    update();
}

int PageView::pixelY(double millimetres) const {
    // Same origin as paintEvent's top edge. For example, 100 mm at dpi 96 gives 12 + 378 = 390.
    return kDesk + qRound(millimetres / 25.4 * dpi());
}

void PageView::setZoom(double zoom) {
    // The clamp keeps the zoom within 0.1 to 8, and an equal zoom skips the costly redraw.
    zoom = std::clamp(zoom, 0.1, 8.0);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    m_zoom = zoom;
    render();
}

void PageView::render() {
    // With no pages the image is null and sizeHint shrinks to the bare 24×24 desk.
    if (m_document.pageCount() == 0) {
        m_image = QImage();
        updateGeometry();
        update();
        return;
    }
    const auto& page = m_document.pages()[size_t(m_page)];
    const int resolution = dpi();
    // An A4 page at dpi 96 gives a 794×1123 image.
    const QSize size(qRound(page.width / 25.4 * resolution), qRound(page.height / 25.4 * resolution));
    m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // Gives the image the zoomed resolution so that anything drawn in points scales with it.
    m_image.setDotsPerMeterX(qRound(resolution / 0.0254));
    m_image.setDotsPerMeterY(qRound(resolution / 0.0254));
    m_image.fill(Qt::white);
    QPainter painter(&m_image);
    m_painter->paint(painter, m_page);
    painter.end();
    // The widget sets its own size, because a parent that does not manage it would keep the old
    // size.
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize PageView::sizeHint() const {
    return m_image.size() + QSize(2 * kDesk, 2 * kDesk);
}

void PageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(128, 128, 128));
    const QPoint origin((width() - m_image.width()) / 2, kDesk);
    painter.fillRect(QRect(origin + QPoint(3, 3), m_image.size()), QColor(64, 64, 64));
    painter.drawImage(origin, m_image);
    if (m_highlightPage == m_page) {
        // Highlight boxes are in millimetres. At dpi 96 the scale is about 3.78 px per mm, and the
        // box is padded by 2 px on each side and 1 px above and below.
        const double scale = dpi() / 25.4;
        const QRectF box(origin.x() + m_highlight.x() * scale, origin.y() + m_highlight.y() * scale,
                         m_highlight.width() * scale, m_highlight.height() * scale);
        painter.fillRect(box.adjusted(-2, -1, 2, 1), QColor(255, 200, 0, 110));
    }
}

} // namespace tz::ui
