#pragma once

#include <QImage>
#include <QWidget>

namespace tz::report {
class ReportDocument;
class PagePainter;
} // namespace tz::report

namespace tz::ui {

// Shows one laid-out page as paper on a grey desk, at a zoom factor (1 = actual size on screen).
// The page is drawn once into an image per page and zoom, so scrolling costs nothing.
class PageView : public QWidget {
    Q_OBJECT

public:
    PageView(const report::ReportDocument& document, QWidget* parent = nullptr);
    ~PageView() override;

    void setPage(int index);
    int page() const { return m_page; }
    // The document was replaced: draw its first page afresh.
    void documentChanged();
    // Marks a place of a page (millimetres), shown while that page is; nothing clears it.
    void setHighlight(int page, const QRectF& box);
    void clearHighlight();
    // Where a height on the page (millimetres) is in the widget, in pixels.
    int pixelY(double millimetres) const;
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // The zoom at which the page is `width` pixels wide (for "page width" in a viewport).
    double zoomForWidth(int width) const;
    double zoomForPage(const QSize& viewport) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int dpi() const;
    void render();

    const report::ReportDocument& m_document;
    std::unique_ptr<report::PagePainter> m_painter;
    int m_page = 0;
    double m_zoom = 1;
    QImage m_image;
    int m_highlightPage = -1;
    QRectF m_highlight;
};

} // namespace tz::ui
