#pragma once

#include "platform/report/fontstyle.h"
#include "platform/report/reporttemplate.h"

#include <optional>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <variant>
#include <vector>

namespace tz::report {

// Laid-out pages: what a prepared report is, independent of any device. Every output (preview,
// printer, PDF, DOCX, XLSX, RTF) draws from this one list. Coordinates are millimetres from the
// top-left corner of the paper.

// Where a text shows its page's number and the page count of its numbering: written into the text
// while the pages are laid out, kept in `TextItem::numbering` for the exports that write them as
// fields of the word processor.
constexpr char16_t kPageNumberMark = 0xE000;
constexpr char16_t kPageCountMark = 0xE001;

struct TextLine {
    QString text;
    double x = 0;        // left end of the line
    double baseline = 0; // baseline of the line
    double width = 0;    // measured width
};

struct TextItem {
    QRectF box;   // the object's box (frame and fill are separate RectItems drawn before)
    int font = 0; // index into ReportDocument::fonts()
    QColor color = Qt::black;
    HAlign align = HAlign::Left;
    QString text; // the whole text, '\n' at hard breaks, for the word-processing exports
    QVarLengthArray<TextLine, 1> lines;
    std::optional<double> number; // set when the text shows a number (the spreadsheet gets it as one)
    QString numbering; // the text with the page number marks, when it shows the page's number or count
};

struct LineItem {
    QPointF from, to;
    Stroke stroke;
};

struct RectItem {
    QRectF box;
    QColor fill; // invalid: none
    Frame frame; // the sides drawn; none for a plain fill
};

struct CheckItem {
    QRectF box;
    bool checked = false;
    Stroke stroke;
};

struct ImageItem {
    QRectF box;
    int image = 0; // index into ReportDocument::image()
};

using PageItem = std::variant<TextItem, LineItem, RectItem, CheckItem, ImageItem>;

// The page header or footer of a page (the band and its child bands): its items, one after the
// other in `LaidOutPage::items`, and the part of the page it takes from top to bottom.
struct PageBand {
    size_t first = 0, count = 0;
    double top = 0, bottom = 0;
    bool holds(size_t item) const { return item >= first && item < first + count; }
    bool operator==(const PageBand&) const = default;
};

struct LaidOutPage {
    double width = 210, height = 297;
    std::vector<PageItem> items; // in drawing order
    PageBand header, footer;     // no items: none
    int number = 1;              // in its report's numbering: 1 where a numbering starts
};

// Moves an item on its page by (dx, dy) millimetres.
void translate(PageItem& item, double dx, double dy);

// An entry of the document's outline (a student, a group): where its band starts.
struct OutlineEntry {
    QString text;
    int page = 0;  // 0-based
    double y = 0;  // top of the band on that page
    int level = 0; // 0 for the outermost entries
    bool operator==(const OutlineEntry&) const = default;
};

class ReportDocument {
public:
    int fontIndex(const FontStyle& font);
    const FontStyle& font(int index) const { return m_fonts[size_t(index)]; }
    const std::vector<FontStyle>& fonts() const { return m_fonts; }

    int addImage(const QImage& image);
    const QImage& image(int index) const { return m_images[size_t(index)]; }
    int imageCount() const { return int(m_images.size()); }

    std::vector<LaidOutPage>& pages() { return m_pages; }
    const std::vector<LaidOutPage>& pages() const { return m_pages; }
    int pageCount() const { return int(m_pages.size()); }

    // Adds the pages of another prepared report after these (its page numbers stay its own).
    void append(const ReportDocument& other);

    // All the text of one page in drawing order, one item per line; for searching and tests.
    QString pageText(int page) const;

    std::vector<OutlineEntry>& outline() { return m_outline; }
    const std::vector<OutlineEntry>& outline() const { return m_outline; }

    QString title; // document title for PDF metadata and the preview caption
    // What preparing had to leave out without stopping (a picture it could not read), one
    // sentence each for the user.
    QStringList problems;

private:
    std::vector<FontStyle> m_fonts;
    QHash<FontStyle, int> m_fontIndex;
    std::vector<QImage> m_images;
    QHash<qint64, int> m_imageIndex; // QImage::cacheKey -> index
    std::vector<LaidOutPage> m_pages;
    std::vector<OutlineEntry> m_outline;
};

} // namespace tz::report
