/*
 * ReportDocument keeps fonts and images in deduplicated tables that text and image items refer to
 * by index. fontIndex and addImage return an existing entry's index or append a new one. append()
 * merges another document by remapping those indices and offsetting its outline pages. translate()
 * shifts an item in place, and pageText() collects a page's text lines.
 */
#include "reportdocument.h"

namespace tz::report {

int ReportDocument::fontIndex(const FontStyle& font) {
    const auto it = m_fontIndex.constFind(font);
    if (it != m_fontIndex.constEnd())
        return it.value();
    m_fonts.push_back(font);
    const int index = int(m_fonts.size()) - 1;
    m_fontIndex.insert(font, index);
    return index;
}

int ReportDocument::addImage(const QImage& image) {
    // Images are keyed by cacheKey, so adding the same QImage again, or a copy that shares its
    // data, returns the index it already has.
    const auto it = m_imageIndex.constFind(image.cacheKey());
    if (it != m_imageIndex.constEnd())
        return it.value();
    m_images.push_back(image);
    const int index = int(m_images.size()) - 1;
    m_imageIndex.insert(image.cacheKey(), index);
    return index;
}

// Text lines carry their own absolute positions, so they move with the box.
void translate(PageItem& item, double dx, double dy) {
    std::visit(
        [&](auto& it) {
            using T = std::decay_t<decltype(it)>;
            if constexpr (std::is_same_v<T, LineItem>) {
                it.from += QPointF(dx, dy);
                it.to += QPointF(dx, dy);
            } else {
                it.box.translate(dx, dy);
                if constexpr (std::is_same_v<T, TextItem>) {
                    for (TextLine& line : it.lines) {
                        line.x += dx;
                        line.baseline += dy;
                    }
                }
            }
        },
        item);
}

void ReportDocument::append(const ReportDocument& other) {
    std::vector<int> fontMap, imageMap;
    for (const FontStyle& f : other.m_fonts)
        fontMap.push_back(fontIndex(f));
    for (const QImage& image : other.m_images)
        imageMap.push_back(addImage(image));
    const int firstPage = pageCount();
    for (OutlineEntry entry : other.m_outline) {
        // Outline pages shift by the pages already here: with 3 pages present, an entry pointing
        // at the other's page 0 now points at page 3.
        entry.page += firstPage;
        m_outline.push_back(std::move(entry));
    }
    problems += other.problems;
    m_pages.reserve(m_pages.size() + other.m_pages.size());
    for (LaidOutPage page : other.m_pages) {
        for (PageItem& item : page.items) {
            // The other document's font and image indices are remapped into this one's tables,
            // where its font 2 may be, say, index 0 here.
            if (auto* text = std::get_if<TextItem>(&item))
                text->font = fontMap[size_t(text->font)];
            else if (auto* picture = std::get_if<ImageItem>(&item))
                picture->image = imageMap[size_t(picture->image)];
        }
        m_pages.push_back(std::move(page));
    }
    if (title.isEmpty())
        title = other.title;
}

QString ReportDocument::pageText(int page) const {
    QStringList lines;
    for (const PageItem& item : m_pages[size_t(page)].items) {
        if (const auto* text = std::get_if<TextItem>(&item)) {
            for (const TextLine& line : text->lines)
                lines.append(line.text);
        }
    }
    return lines.join(u'\n');
}

} // namespace tz::report
