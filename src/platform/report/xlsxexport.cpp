/*
 * Writes a laid-out report to an .xlsx spreadsheet through libxlsxwriter. writeXlsx has
 * SheetWriter build the workbook in a temporary folder, then passes its bytes to
 * sys::writeFileAtomically for the target path. SheetWriter::write first places every text, check
 * box and picture in a grid cell. Column starts are clustered over the whole document and row
 * starts per page, and pages are stacked with a blank row and a page break between them. It then
 * sets widths, paper, row heights and merges, writes each cell and reuses one format per
 * combination of font, alignment, colour and wrapping; a library error closes the workbook and
 * throws ReportError.
 */
#include "xlsxexport.h"

#include "platform/report/reportdocument.h"
#include "platform/report/reporterror.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <clocale>
#include <list>
#include <locale.h>
#include <map>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace tz::report {

namespace {

// Objects whose left edges, or top edges, differ by at most this share a column, or a row.
constexpr double kTolerance = 1.5; // millimetres within which objects share a row or column
constexpr double kMmPerChar = 1.9; // spreadsheet column widths are counted in characters
constexpr double kPixelsPerMm = 96 / 25.4;
constexpr double kPointsPerMm = 72 / 25.4;

// Sorted starts of clusters of nearby values.
class Clusters {
public:
    // A new cluster starts only when a value lies more than kTolerance beyond the previous start,
    // not beyond the previous value. With tolerance 1.5, lefts 10, 11 and 12 give the starts 10
    // and 12.
    explicit Clusters(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        for (double v : values) {
            if (m_starts.empty() || v - m_starts.back() > kTolerance)
                m_starts.push_back(v);
        }
    }
    int index(double v) const {
        // upper_bound finds the first start above v, so the cluster before it is v's. The epsilon
        // puts a value equal to a start into that start's cluster in spite of rounding. For
        // example, starts 10 and 12 with the value 11.4 give index 0, and values below the first
        // start also map to 0.
        const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), v + 1e-9);
        return std::max(0, int(it - m_starts.begin()) - 1);
    }
    int size() const { return int(m_starts.size()); }
    double start(int i) const { return m_starts[size_t(i)]; }

private:
    std::vector<double> m_starts;
};

struct Cell {
    QString text;
    std::optional<double> number;
    int font = -1;
    HAlign align = HAlign::Left;
    QColor color = Qt::black;
    int image = -1;
    QSizeF imageSize;
    int lastColumn = -1; // the last column that the object's box reaches
    double height = 0;   // millimetres, of a text laid out on several lines
};

// Switches the calling thread to the "C" numeric locale while it lives: libxlsxwriter prints
// numbers with printf, which would write "8,5" under a Spanish locale.
class NumericLocaleGuard {
public:
    // If newlocale fails, m_c is null, uselocale is not called and the destructor does nothing.
    // uselocale changes only the calling thread, unlike setlocale.
    NumericLocaleGuard()
        : m_c(newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr))),
          m_previous(m_c ? uselocale(m_c) : nullptr) {}
    ~NumericLocaleGuard() {
        if (!m_c)
            return;
        uselocale(m_previous);
        freelocale(m_c);
    }
    NumericLocaleGuard(const NumericLocaleGuard&) = delete;
    NumericLocaleGuard& operator=(const NumericLocaleGuard&) = delete;

private:
    locale_t m_c;
    locale_t m_previous;
};

class SheetWriter {
public:
    SheetWriter(const ReportDocument& document, const QString& file) : m_document(document), m_file(file) {}

    void write(const QString& tempPath) {
        // Columns are clustered over all pages together, so a field keeps its column on every
        // page; rows are clustered per page below.
        std::vector<double> lefts;
        for (const LaidOutPage& page : m_document.pages()) {
            for (const PageItem& item : page.items) {
                if (const auto* box = boxOf(item))
                    lefts.push_back(box->left());
            }
        }
        const Clusters columns(lefts);
        std::map<std::pair<int, int>, Cell> cells;
        std::vector<lxw_row_t> breaks;
        int firstRow = 0;
        for (const LaidOutPage& page : m_document.pages()) {
            std::vector<double> tops;
            for (const PageItem& item : page.items) {
                if (const auto* box = boxOf(item))
                    tops.push_back(box->top());
            }
            const Clusters rows(tops);
            if (firstRow > 0)
                breaks.push_back(lxw_row_t(firstRow));
            for (const PageItem& item : page.items) {
                const QRectF* box = boxOf(item);
                if (!box)
                    continue;
                // std::map orders keys by row and then column, so the later loop walks each row
                // from left to right, which the merge step relies on. Several objects that fall in
                // one cell are combined by fill.
                Cell& cell = cells[{firstRow + rows.index(box->top()), columns.index(box->left())}];
                fill(cell, item);
                // Taking the right edge minus the tolerance stops an object that ends just past a
                // column start from claiming that column.
                cell.lastColumn = std::max(cell.lastColumn, columns.index(box->right() - kTolerance));
            }
            // Example: a page with 12 row clusters starting at firstRow 0 uses rows 0 to 11 and
            // leaves row 12 blank. The next page starts at 13, where a page break is recorded. An
            // empty page still advances two rows.
            firstRow += std::max(rows.size(), 1) + 1; // a blank row between pages
        }
        // libxlsxwriter reads the break list up to a zero entry, so this 0 ends it; if it is the
        // only entry, no breaks are set.
        breaks.push_back(0);

        // The guard stays alive through workbook_close, which writes the workbook out. It also
        // restores the locale when fail throws.
        const NumericLocaleGuard locale;
        m_book = workbook_new(tempPath.toUtf8().constData());
        if (!m_book)
            fail(QStringLiteral("no se puede crear el libro"));
        lxw_worksheet* sheet = workbook_add_worksheet(m_book, "Informe");
        for (int c = 0; c < columns.size(); ++c) {
            // Each column is as wide as the gap to the next column start, and the last one gets 40
            // mm. At 1.9 mm per character a 19 mm gap gives 10 characters, kept between 1 and 100.
            const double width = c + 1 < columns.size() ? columns.start(c + 1) - columns.start(c) : 40;
            worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c),
                                 std::clamp(width / kMmPerChar, 1.0, 100.0), nullptr);
        }
        if (breaks.size() > 1)
            worksheet_set_h_pagebreaks(sheet, breaks.data());
        // Printed like the report: its paper, one page wide.
        const LaidOutPage& first = m_document.pages().front();
        worksheet_set_paper(sheet, 9); // A4
        // Orientation follows the first page: a page wider than it is tall gives landscape.
        if (first.width > first.height)
            worksheet_set_landscape(sheet);
        worksheet_set_margins(sheet, 0.4, 0.4, 0.4, 0.4);
        // One page wide, with the 0 leaving the number of pages tall open.
        worksheet_fit_to_pages(sheet, 1, 0);
        std::map<int, double> rowHeights;
        for (const auto& [position, cell] : cells) {
            if (cell.height > 0)
                rowHeights[position.first] = std::max(rowHeights[position.first], cell.height * kPointsPerMm);
        }
        for (const auto& [row, height] : rowHeights)
            worksheet_set_row(sheet, lxw_row_t(row), std::max(15.0, height), nullptr);
        for (auto it = cells.begin(); it != cells.end(); ++it) {
            // A wide object gets the empty cells to its right merged into one, so that a centred
            // or right-aligned title keeps its place.
            const auto& [row, column] = it->first;
            int last = it->second.lastColumn;
            // The merge stops before the next occupied cell in the same row, which is the next map
            // entry because keys are ordered. For example, lastColumn 5 with another cell at
            // column 3 gives last 2.
            if (const auto next = std::next(it); next != cells.end() && next->first.first == row)
                last = std::min(last, next->first.second - 1);
            // A narrow object can give lastColumn −1 or a column left of its own, so last is
            // raised to at least the cell itself.
            last = std::max(last, column);
            writeCell(sheet, lxw_row_t(row), lxw_col_t(column), lxw_col_t(last), it->second);
        }
        // m_book is cleared first, so fail does not close the workbook a second time.
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            fail(error);
    }

private:
    static const QRectF* boxOf(const PageItem& item) {
        // Blank texts get no box, so they add no rows or columns and do not cut a merge short.
        if (const auto* text = std::get_if<TextItem>(&item))
            return text->text.trimmed().isEmpty() ? nullptr : &text->box;
        if (const auto* check = std::get_if<CheckItem>(&item))
            return &check->box;
        if (const auto* image = std::get_if<ImageItem>(&item))
            return &image->box;
        return nullptr;
    }

    static void fill(Cell& cell, const PageItem& item) {
        QString text;
        if (const auto* t = std::get_if<TextItem>(&item)) {
            // A text the layout wrapped keeps its lines, so the cell shows what the page shows.
            if (t->lines.size() > 1) {
                QStringList lines;
                for (const TextLine& line : t->lines)
                    lines.append(line.text);
                text = lines.join(u'\n');
                const double lineHeight = t->lines[1].baseline - t->lines[0].baseline;
                cell.height =
                    std::max({cell.height, t->box.height(), (double(t->lines.size()) + 0.5) * lineHeight});
            } else {
                text = t->text;
            }
            // The first text in a cell sets its style and number. A later text is joined to it
            // with a blank, and then the cell can no longer hold a number.
            if (cell.text.isEmpty()) {
                cell.number = t->number;
                cell.font = t->font;
                cell.align = t->align;
                cell.color = t->color;
            } else {
                cell.number.reset();
            }
        } else if (const auto* check = std::get_if<CheckItem>(&item)) {
            text = check->checked ? QStringLiteral("☒") : QStringLiteral("☐");
            cell.number.reset();
        } else if (const auto* image = std::get_if<ImageItem>(&item)) {
            cell.image = image->image;
            cell.imageSize = image->box.size();
            return;
        }
        cell.text = cell.text.isEmpty() ? text : cell.text + u' ' + text;
    }

    lxw_format* format(const Cell& cell) {
        const bool multiline = cell.text.contains(u'\n');
        // The key covers every property this method sets, so equal cells share one lxw_format.
        const QString key = QStringLiteral("%1|%2|%3|%4")
                                .arg(cell.font)
                                .arg(int(cell.align))
                                .arg(cell.color.rgb())
                                .arg(multiline);
        const auto it = m_formats.find(key);
        if (it != m_formats.end())
            return it->second;
        lxw_format* f = workbook_add_format(m_book);
        if (cell.font >= 0) {
            const FontStyle& font = m_document.font(cell.font);
            // std::list never moves its elements, so the pointer from constData stays valid as
            // more font names are added.
            m_strings.push_back(documentFamily(font.family).toUtf8());
            format_set_font_name(f, m_strings.back().constData());
            format_set_font_size(f, font.size);
            if (font.bold)
                format_set_bold(f);
            if (font.italic)
                format_set_italic(f);
            if (font.underline)
                format_set_underline(f, LXW_UNDERLINE_SINGLE);
        }
        // Only red, green and blue are passed on; the alpha byte of rgb() is masked off.
        format_set_font_color(f, lxw_color_t(cell.color.rgb() & 0xFFFFFF));
        if (cell.align == HAlign::Center)
            format_set_align(f, LXW_ALIGN_CENTER);
        else if (cell.align == HAlign::Right)
            format_set_align(f, LXW_ALIGN_RIGHT);
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        if (multiline)
            format_set_text_wrap(f);
        m_formats.emplace(key, f);
        return f;
    }

    void writeCell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, lxw_col_t last, const Cell& cell) {
        lxw_error error = LXW_NO_ERROR;
        // Pictures are never merged. A merged range is first written with an empty string, and the
        // value then goes into its first cell with the same format.
        if (last > col && cell.image < 0)
            error = worksheet_merge_range(sheet, row, col, row, last, "", format(cell));
        if (error != LXW_NO_ERROR)
            fail(error);
        // A number wins over text, so a cell printed "8,5" holds the numeric value 8.5.
        if (cell.number)
            error = worksheet_write_number(sheet, row, col, *cell.number, format(cell));
        else if (!cell.text.isEmpty())
            error = worksheet_write_string(sheet, row, col, cell.text.toUtf8().constData(), format(cell));
        if (error != LXW_NO_ERROR)
            fail(error);
        if (cell.image < 0)
            return;
        const QImage& image = m_document.image(cell.image);
        // Each picture is encoded as PNG into its own buffer. std::list keeps earlier buffers in
        // place as more are added, so the pointer given to the library stays valid.
        QBuffer buffer(&m_images.emplace_back());
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        lxw_image_options options = {};
        // The box size in pixels at 96 per inch is divided by the image's own size. A 50 mm wide
        // box is about 189 pixels, so a 378-pixel image gets an x_scale of about 0.5; std::max
        // keeps a zero-sized image from dividing by zero.
        options.x_scale = cell.imageSize.width() * kPixelsPerMm / std::max(1, image.width());
        options.y_scale = cell.imageSize.height() * kPixelsPerMm / std::max(1, image.height());
        error = worksheet_insert_image_buffer_opt(
            sheet, row, col, reinterpret_cast<const unsigned char*>(m_images.back().constData()),
            size_t(m_images.back().size()), &options);
        if (error != LXW_NO_ERROR)
            fail(error);
    }

    // The spreadsheet library's fault in the user's words, its own English text only as a detail.
    [[noreturn]] void fail(lxw_error error) {
        QString cause;
        switch (error) {
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            cause = QStringLiteral("no queda memoria");
            break;
        case LXW_ERROR_CREATING_XLSX_FILE:
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
            cause = QStringLiteral("no se puede crear o leer un fichero de trabajo");
            break;
        default:
            cause = QStringLiteral("la biblioteca de hojas de cálculo no puede componer el libro");
            break;
        }
        // The message reads the cause in Spanish followed by the library's own text in brackets.
        fail(QStringLiteral("%1 (detalle: %2)").arg(cause, QString::fromUtf8(lxw_strerror(error))));
    }

    [[noreturn]] void fail(const QString& reason) {
        // Closing writes what the workbook holds into the temporary file. The exception then
        // leaves writeXlsx before the target path is written.
        if (m_book)
            workbook_close(m_book);
        m_book = nullptr;
        throw ReportError(QStringLiteral("No se puede escribir el fichero %1: %2.")
                              .arg(QDir::toNativeSeparators(m_file), reason));
    }

    const ReportDocument& m_document;
    QString m_file;
    lxw_workbook* m_book = nullptr;
    std::map<QString, lxw_format*> m_formats;
    std::list<QByteArray> m_strings; // font names must outlive the workbook
    std::list<QByteArray> m_images;  // picture data must outlive the workbook
};

} // namespace

void writeXlsx(const ReportDocument& document, const QString& path) {
    // QTemporaryDir removes the folder and the workbook in it when folder goes out of scope, also
    // when write throws.
    QTemporaryDir folder;
    if (!folder.isValid())
        throw ReportError(QStringLiteral("No se puede escribir el fichero %1: no hay carpeta temporal.")
                              .arg(QDir::toNativeSeparators(path)));
    const QString temp = folder.filePath(QStringLiteral("informe.xlsx"));
    SheetWriter(document, path).write(temp);
    // The target is written only after workbook_close succeeded, from the bytes of the finished
    // temporary file.
    sys::writeFileAtomically(path, sys::readFile(temp));
}

} // namespace tz::report
