/*
 * Lays a template out into a ReportDocument in one pass: run checks the bindings, opens a cursor
 * per dataset, fires the report-begin event and prints each visible template page. Data bands step
 * their cursor through their rows, with group headers and footers, nested details and columns.
 * printBand and flow place each built band and break pages when the room above m_bottom runs out.
 * startPage and finishPage put the title, headers, repeated headers and footer around each page's
 * flow. Texts showing page numbers are recorded and rewritten at the end, once each numbering
 * group's page count is known.
 */
#include "reportlayout.h"

#include "platform/report/bindingcheck.h"
#include "platform/report/detailindex.h"
#include "platform/report/reportbindings.h"
#include "platform/report/reporterror.h"
#include "platform/report/reporttemplate.h"
#include "platform/report/rowset.h"
#include "platform/report/valueformat.h"

#include <QDir>

namespace tz::report {

namespace {

// Slack for height comparisons, so rounding in measured heights does not push a band that just
// fits to the next page.
constexpr double kTolerance = 0.001; // millimetres

// Formats the number with one decimal and a decimal comma for the messages, e.g. 12.34 gives
// "12,3".
QString millimetres(double value) {
    return QString::number(value, 'f', 1).replace(u'.', u',');
}

} // namespace

// m_document is declared before m_builder and m_splitter, so it is constructed before they receive
// references to it.
ReportLayout::ReportLayout(const ReportTemplate& report, const ReportBindings& bindings,
                           TextMeasurer& measurer)
    : m_report(report), m_bindings(bindings), m_builder(report, measurer, m_document, *this),
      m_splitter(m_document, measurer) {}

ReportLayout::~ReportLayout() = default;

ReportDocument ReportLayout::run() {
    checkBindings(m_report, m_bindings);
    // Each cursor starts on the first row, or on -1 for an empty dataset, which fieldValue answers
    // with a null QVariant.
    for (auto it = m_bindings.datasets.begin(); it != m_bindings.datasets.end(); ++it)
        m_cursors.insert(it.key(), Cursor{&it.value(), it->rowCount() > 0 ? 0 : -1});
    // m_cursorList and m_printedRows are parallel: entry i of each belongs to the same cursor,
    // which placeInFlow and finishPage rely on.
    for (Cursor& cursor : m_cursors) {
        m_cursorList.push_back(&cursor);
        m_printedRows.push_back(cursor.current);
    }
    // The template's declared values are only the last fallback of variableValue.
    for (const auto& [name, value] : m_report.variables)
        m_declared.insert(name, value);

    std::vector<bool> pageVisible;
    for (const TemplatePage& page : m_report.pages)
        pageVisible.push_back(page.visible);
    // The report-begin handler may clear entries of pageVisible, and the loop below honours them.
    if (!m_report.onBegin.isEmpty()) {
        ReportEvent event(ReportEvent::Kind::ReportBegin, m_report.onBegin, m_report, *this, nullptr,
                          &pageVisible);
        m_bindings.events.value(m_report.onBegin)(event);
    }
    for (size_t i = 0; i < m_report.pages.size(); ++i) {
        if (pageVisible[i])
            printPage(m_report.pages[i]);
    }
    // Numbers can only be written once every page exists, because the page count of each numbering
    // group is known only then.
    resolvePageNumbers();
    m_document.title = m_report.name;
    return std::move(m_document);
}

// An unknown dataset or column throws, even when the dataset has no rows. A known column of an
// empty dataset gives a null QVariant.
QVariant ReportLayout::fieldValue(const QString& dataset, const QString& column) const {
    const auto it = m_cursors.constFind(dataset);
    const int index = it == m_cursors.constEnd() ? -1 : it->rows->columnIndex(column);
    if (index < 0)
        throw ReportError(QStringLiteral("La plantilla %1 pide el campo «%2.%3», que no existe.")
                              .arg(QDir::toNativeSeparators(m_report.filePath), dataset, column));
    return it->current < 0 ? QVariant() : it->rows->value(it->current, index);
}

// Lookup order: values set by handlers during this run, then bound values, then the bindings'
// handler, then the template's declared defaults. A name found nowhere throws. A variable that is
// both bound and declared gives the bound value until a handler sets it.
QVariant ReportLayout::variableValue(const QString& name) const {
    if (const auto it = m_runVariables.constFind(name); it != m_runVariables.constEnd())
        return it.value();
    if (const auto it = m_bindings.variables.constFind(name); it != m_bindings.variables.constEnd())
        return it.value();
    if (m_bindings.variableHandler) {
        if (std::optional<QVariant> value = m_bindings.variableHandler(name))
            return *value;
    }
    if (const auto it = m_declared.constFind(name); it != m_declared.constEnd())
        return it.value();
    throw ReportError(QStringLiteral("La plantilla %1 nombra la variable «%2», que no tiene valor.")
                          .arg(QDir::toNativeSeparators(m_report.filePath), name));
}

void ReportLayout::setVariableValue(const QString& name, const QVariant& value) {
    m_runVariables.insert(name, value);
}

// Describes the current row for error messages: its 1-based number and up to two non-blank column
// values, each cut to 40 characters, e.g. fila 3 de «alumnos» (12, 4B).
QString ReportLayout::rowDescription(const QString& dataset) const {
    const auto it = m_cursors.constFind(dataset);
    if (it == m_cursors.constEnd() || it->current < 0)
        return QStringLiteral("«%1»").arg(dataset);
    QStringList values;
    for (int c = 0; c < it->rows->columns().size() && values.size() < 2; ++c) {
        const QString text = displayText(it->rows->value(it->current, c)).trimmed();
        if (!text.isEmpty())
            values.append(text.left(40));
    }
    QString row = QStringLiteral("fila %1 de «%2»").arg(it->current + 1).arg(dataset);
    if (!values.isEmpty())
        row += QStringLiteral(" (%1)").arg(values.join(QStringLiteral(", ")));
    return row;
}

// Counts back over the trailing pages that are in the current numbering group. With groups
// [0,0,1,1,1] and m_group 1, the page being filled is number 3.
int ReportLayout::currentPage() const {
    int number = 0;
    for (auto it = m_pageGroup.rbegin(); it != m_pageGroup.rend() && *it == m_group; ++it)
        ++number;
    return number;
}

// A break left pending by the previous template page is dropped, since this template page starts
// on a new page anyway.
void ReportLayout::printPage(const TemplatePage& page) {
    m_page = &page;
    m_pendingBreak = false;
    startPage(true);
    for (const Band& band : page.body) {
        if (band.kind == BandKind::Data)
            printData(band);
        else
            printBand(band);
    }
    if (page.summary)
        printBand(*page.summary);
    finishPage();
}

void ReportLayout::startPage(bool firstOfTemplatePage) {
    m_document.pages().push_back(LaidOutPage{m_page->width, m_page->height, {}});
    // Each laid-out page stores its numbering group in m_pageGroup at the same index, and
    // resolvePageNumbers reads it there.
    m_pageGroup.push_back(m_group);
    m_y = m_page->marginTop;
    // Room for the footer is reserved before the body fills. The footer is built here with the
    // current rows and again in finishPage with the last printed rows, so the two heights can
    // differ.
    m_bottom = m_page->height - m_page->marginBottom - footerRoom();
    m_bodyEmpty = true;
    m_column = 0;
    // The title prints only on the first page of a template page, through printBand, so it takes
    // room in the flow above the page header.
    if (firstOfTemplatePage && m_page->reportTitle)
        printBand(*m_page->reportTitle);
    if (m_page->pageHeader) {
        // The header's item range and vertical extent are recorded so exports can tell it from the
        // body.
        LaidOutPage& page = m_document.pages().back();
        page.header.first = page.items.size();
        page.header.top = m_y;
        m_y += printFixed(*m_page->pageHeader, m_y);
        page.header.count = page.items.size() - page.header.first;
        page.header.bottom = m_y;
    }
    if (m_page->columnHeader)
        m_y += printFixed(*m_page->columnHeader, m_y);
    if (!m_repeatHeaders.empty()) {
        const bool empty = m_bodyEmpty;
        for (const Band* header : m_repeatHeaders)
            printBand(*header);
        m_bodyEmpty = empty; // repeated headers alone do not make a page worth keeping
    }
    // m_bodyTop lies below the repeated headers, so flow's test of whether a band would fit a
    // fresh page counts the room they take.
    m_bodyTop = m_y;
}

// The room the page footer takes: as high as it prints, nothing when it is hidden. Its event
// fires here with the rows of the page's first band, and again when the page ends.
double ReportLayout::footerRoom() {
    if (!m_page->pageFooter)
        return 0;
    double height = 0;
    for (const BandInstance& part : buildFixed(*m_page->pageFooter))
        height += part.height;
    return height;
}

void ReportLayout::finishPage() {
    if (!m_page->pageFooter)
        return;
    // The footer shows the rows of the last band printed on this page.
    std::vector<int> current;
    current.reserve(m_cursorList.size());
    // Each cursor is set to the row recorded by the last placeInFlow and restored afterwards. A
    // band carried to the next page therefore does not show in this page's footer.
    for (size_t i = 0; i < m_cursorList.size(); ++i) {
        current.push_back(m_cursorList[i]->current);
        m_cursorList[i]->current = m_printedRows[i];
    }
    const int line = m_line;
    m_line = m_printedLine;
    std::vector<BandInstance> parts = buildFixed(*m_page->pageFooter);
    double height = 0;
    for (const BandInstance& part : parts)
        height += part.height;
    // The footer ends at the bottom margin whatever its height. A 297 mm page with a 10 mm margin
    // and a 15 mm footer starts the footer at 272.
    double y = m_page->height - m_page->marginBottom - height;
    LaidOutPage& page = m_document.pages().back();
    page.footer.first = page.items.size();
    page.footer.top = y;
    for (BandInstance& part : parts) {
        place(part, m_page->marginLeft, y);
        y += part.height;
    }
    page.footer.count = page.items.size() - page.footer.first;
    page.footer.bottom = y;
    for (size_t i = 0; i < m_cursorList.size(); ++i)
        m_cursorList[i]->current = current[i];
    m_line = line;
}

// Order matters: place always writes to the last page, so the old page's footer must be placed
// before the new page is pushed.
void ReportLayout::newPage() {
    finishPage();
    startPage(false);
}

// Returns nothing when the band has no handler. The event is built inside the optional because
// ReportEvent holds references and cannot be reassigned.
std::optional<ReportEvent> ReportLayout::fire(const Band& band) {
    if (band.onBeforePrint.isEmpty())
        return std::nullopt;
    std::optional<ReportEvent> event;
    event.emplace(ReportEvent::Kind::BeforePrint, band.onBeforePrint, m_report,
                  static_cast<EventHost&>(*this), &band);
    const auto handler = m_bindings.events.constFind(band.onBeforePrint);
    handler.value()(*event);
    return event;
}

void ReportLayout::doesNotFit(const Band& band, double height, double room) const {
    throw ReportError(
        QStringLiteral("La plantilla %1, línea %2: la banda %3 tiene una línea o un objeto de %4 mm que no "
                       "cabe en una página (quedan %5 mm).")
            .arg(QDir::toNativeSeparators(m_report.filePath))
            .arg(band.line)
            .arg(band.name.isEmpty() ? QStringLiteral("sin nombre") : u'«' + band.name + u'»')
            .arg(millimetres(height), millimetres(room)));
}

void ReportLayout::printBand(const Band& band) {
    if (!band.visible)
        return;
    // A break requested after the previous band takes effect only once something is on the page,
    // so repeated breaks never leave a blank page.
    if (m_pendingBreak) {
        m_pendingBreak = false;
        if (!m_bodyEmpty)
            newPage();
    }
    const std::optional<ReportEvent> event = fire(band);
    if (event && !event->bandVisible())
        return;
    if (event && event->pageBreakBefore() && !m_bodyEmpty)
        newPage();
    BandInstance instance = m_builder.build(band, event ? &*event : nullptr);
    // The outline text is evaluated with the rows the band was built with, before flow can start
    // new pages.
    const QString outline = band.outline.isEmpty() ? QString() : m_builder.evaluate(band.outline);
    // A band of zero height is not placed, and its outline entry points at the current position.
    std::pair<int, double> start{m_document.pageCount() - 1, m_y};
    if (instance.height > 0)
        start = flow(band, std::move(instance));
    if (!band.outline.isEmpty())
        m_document.outline().push_back({outline, start.first, start.second, m_outlineLevel});
    if (event && event->pageBreakAfter())
        m_pendingBreak = true;
    // The child band goes through the same steps, including its own event and breaks.
    if (band.child)
        printBand(*band.child);
}

// Places a band in the page's flow. A band that does not fit in what is left of the page goes to
// the next page; one higher than a whole page starts here and is cut where the page ends, and
// goes on under the next page's headers.
// Returns the page and height where the band starts.
std::pair<int, double> ReportLayout::flow(const Band& band, BandInstance instance) {
    std::optional<std::pair<int, double>> start;
    for (;;) {
        const double room = m_bottom - m_y;
        // The start is recorded once: when the band fits, or when the page is empty and the band
        // must be cut here. Otherwise the band may first move to a new page.
        if (!start && (instance.height <= room + kTolerance || m_bodyEmpty))
            start = {m_document.pageCount() - 1, m_y};
        if (instance.height <= room + kTolerance) {
            placeInFlow(instance, m_page->marginLeft, m_y);
            return *start;
        }
        // A band that would fit whole on a fresh page under the headers moves there rather than
        // being cut. With 40 mm of room, a 250 mm body and a 60 mm band, a new page starts.
        if (!m_bodyEmpty && instance.height <= m_bottom - m_bodyTop + kTolerance) {
            newPage();
            continue;
        }
        // The band is cut at the splitter's choice within the room left. A cut of zero means
        // nothing fits here: on an empty page that is an error, otherwise the band tries a fresh
        // page.
        const double cut = m_splitter.cutAt(instance, room);
        if (cut <= kTolerance) {
            if (m_bodyEmpty)
                doesNotFit(band, instance.height, room);
            newPage();
            continue;
        }
        if (!start)
            start = {m_document.pageCount() - 1, m_y};
        // The part left in instance is placed here, and the remainder continues under the next
        // page's headers.
        BandInstance rest = m_splitter.split(instance, cut);
        placeInFlow(instance, m_page->marginLeft, m_y);
        if (rest.items.empty())
            return *start; // only blank space was left: it does not carry over
        newPage();
        instance = std::move(rest);
    }
}

void ReportLayout::placeInFlow(BandInstance& instance, double x, double y) {
    place(instance, x, y);
    // m_y takes the maximum because cards in columns are placed at m_columnTop, which must not
    // move the flow back up.
    m_y = std::max(m_y, y + instance.height);
    m_bodyEmpty = false;
    // Every placement in the flow records the current rows and line as the last printed ones, for
    // the footer.
    for (size_t i = 0; i < m_cursorList.size(); ++i)
        m_printedRows[i] = m_cursorList[i]->current;
    m_printedLine = m_line;
}

// A fixed band (page header or footer) and its child bands, as they print now.
std::vector<BandInstance> ReportLayout::buildFixed(const Band& band) {
    std::vector<BandInstance> parts;
    // The chain stops at the first band that is hidden in the template or by its handler, and that
    // band's children are dropped with it.
    for (const Band* b = &band; b && b->visible; b = b->child.get()) {
        const std::optional<ReportEvent> event = fire(*b);
        if (event && !event->bandVisible())
            break;
        parts.push_back(m_builder.build(*b, event ? &*event : nullptr));
    }
    return parts;
}

double ReportLayout::printFixed(const Band& band, double y) {
    double height = 0;
    for (BandInstance& part : buildFixed(band)) {
        place(part, m_page->marginLeft, y + height);
        height += part.height;
    }
    return height;
}

// Cards side by side: rows fill the columns left to right, then a new line of cards below. A page
// break asked before or after a row starts the next row in the first column of a new page.
void ReportLayout::printInColumn(const Band& band) {
    if (!band.visible)
        return;
    const std::optional<ReportEvent> event = fire(band);
    if (event && !event->bandVisible())
        return;
    BandInstance instance = m_builder.build(band, event ? &*event : nullptr);
    // A pending break and a requested break are merged here. Either takes effect only when the
    // page already has body content.
    const bool breakBefore = m_pendingBreak || (event && event->pageBreakBefore());
    m_pendingBreak = false;
    if (breakBefore && !m_bodyEmpty)
        newPage();
    // Only a new line of cards checks the fit: if it does not fit, a new page starts, and a card
    // too tall for an empty page is an error. Later cards on the line reuse m_columnTop without a
    // check.
    if (m_column == 0) {
        if (m_y + instance.height > m_bottom + kTolerance && !m_bodyEmpty)
            newPage();
        if (m_y + instance.height > m_bottom + kTolerance)
            doesNotFit(band, instance.height, m_bottom - m_y);
        m_columnTop = m_y;
        m_columnHeight = 0;
    }
    if (!band.outline.isEmpty())
        m_document.outline().push_back(
            {m_builder.evaluate(band.outline), m_document.pageCount() - 1, m_columnTop, m_outlineLevel});
    m_columnHeight = std::max(m_columnHeight, instance.height);
    placeInFlow(instance, m_page->marginLeft + m_column * band.columnWidth, m_columnTop);
    // With 3 columns, rows go to columns 0, 1 and 2, then to column 0 of a new line below the
    // tallest card, since m_y holds the lowest bottom.
    m_column = (m_column + 1) % band.columns;
    if (event && event->pageBreakAfter())
        m_pendingBreak = true;
}

// Without a filter, every row index is returned, cached per band. With a filter, the rows whose
// filter columns match the master datasets' current values are found through an index built once
// per band.
const QList<int>& ReportLayout::rowsFor(const Band& band) {
    const Cursor& cursor = m_cursors[band.dataset];
    if (band.filter.empty()) {
        auto it = m_allRows.find(&band);
        if (it == m_allRows.end()) {
            QList<int> rows(cursor.rows->rowCount());
            for (int i = 0; i < rows.size(); ++i)
                rows[i] = i;
            it = m_allRows.insert(&band, rows);
        }
        return it.value();
    }
    auto& index = m_indexes[&band];
    if (!index) {
        QList<int> columns;
        for (const FilterTerm& term : band.filter)
            columns.append(cursor.rows->columnIndex(term.column));
        index = std::make_shared<DetailIndex>(*cursor.rows, columns);
    }
    QVariantList master;
    for (const FilterTerm& term : band.filter)
        master.append(fieldValue(term.masterDataset, term.masterColumn));
    return index->rows(master);
}

// Headers print for groups from index `from` inward. outlineBase still climbs past the outer,
// unchanged groups that make entries, so each header's entry sits under its outer group's entry.
void ReportLayout::printGroupHeaders(const Band& band, size_t from, bool firstRow, int outlineBase) {
    for (size_t g = 0; g < band.groups.size(); ++g) {
        const Group& group = band.groups[g];
        const bool outlined = group.header && !group.header->outline.isEmpty();
        if (g >= from) {
            // A group that asks for a new page breaks only between rows, never before the band's
            // first row.
            if (group.startNewPage && !firstRow && !m_bodyEmpty)
                newPage();
            if (group.header) {
                m_outlineLevel = outlineBase;
                printBand(*group.header);
            }
        }
        if (outlined)
            ++outlineBase; // the group's rows are entries under the group's
    }
}

void ReportLayout::printGroupFooters(const Band& band, size_t downTo) {
    // Footers close from the innermost group outward, down to downTo: with 3 groups and downTo 1,
    // footer 2 prints, then footer 1.
    for (size_t g = band.groups.size(); g-- > downTo;) {
        if (band.groups[g].footer)
            printBand(*band.groups[g].footer);
    }
}

void ReportLayout::printData(const Band& band) {
    // The rows are copied rather than kept as a reference into the cache, because nested data
    // bands can add to the cache.
    const QList<int> rows = rowsFor(band);
    if (rows.isEmpty())
        return;
    Cursor& cursor = m_cursors[band.dataset];
    const int savedLine = m_line;
    const int outlineBase = m_outlineLevel;
    // Row entries sit one level deeper for each group whose header makes outline entries.
    int rowLevel = outlineBase;
    for (const Group& group : band.groups)
        rowLevel += group.header && !group.header->outline.isEmpty() ? 1 : 0;
    if (band.header)
        printBand(*band.header);
    // While the rows print, the header repeats at the top of each new page. It is removed before
    // the band's footer prints.
    if (band.header && band.repeatHeader)
        m_repeatHeaders.push_back(band.header.get());
    m_column = 0;

    std::vector<QString> groupValues(band.groups.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int previousRow = cursor.current;
        cursor.current = rows[i];
        // [Line] counts rows from 1 within this printing of the band. It is restored afterwards,
        // so a master band's line is back after its details.
        m_line = int(i) + 1;
        std::vector<QString> values;
        size_t changed = band.groups.size();
        if (!band.groups.empty()) {
            for (const Group& group : band.groups)
                values.push_back(m_builder.evaluate(group.expression));
            changed = 0;
            if (i > 0) {
                // changed is the first group whose value differs from the previous row, and every
                // group from there inward closes. Going from (A,1) to (A,2) gives changed 1, so
                // only the inner footer prints.
                while (changed < values.size() && values[changed] == groupValues[changed])
                    ++changed;
                if (changed < values.size()) {
                    cursor.current = previousRow; // footers show the group's last row
                    printGroupFooters(band, changed);
                    cursor.current = rows[i];
                }
            }
        }
        // A new page per row, or a numbering reset, ends the page while the previous row is still
        // the last printed. On an empty body no page breaks; a reset instead moves the current
        // page into the new group.
        if ((band.startNewPage || band.resetPageNumbers) && i > 0 && !m_bodyEmpty) {
            finishPage(); // with the previous row, the last one printed
            if (band.resetPageNumbers)
                ++m_group;
            startPage(false);
        } else if (band.resetPageNumbers) {
            ++m_group;
            m_pageGroup.back() = m_group;
        }
        if (!band.groups.empty()) {
            printGroupHeaders(band, changed, i == 0, outlineBase);
            groupValues = std::move(values);
        }
        // Entries of the row band go at rowLevel, and its details' entries go one level deeper
        // when the row band itself makes entries.
        m_outlineLevel = rowLevel;
        if (band.columns > 1) {
            printInColumn(band);
        } else {
            printBand(band);
            m_outlineLevel = rowLevel + (band.outline.isEmpty() ? 0 : 1);
            for (const Band& detail : band.details)
                printData(detail);
        }
        m_outlineLevel = outlineBase;
    }
    // After the last row every group closes, innermost first, with the cursor still on the last
    // row.
    if (!band.groups.empty())
        printGroupFooters(band, 0);
    if (band.header && band.repeatHeader)
        m_repeatHeaders.pop_back();
    if (band.footer)
        printBand(*band.footer);
    m_line = savedLine;
}

// Items move from band coordinates onto the last page. Deferred texts are recorded by their index
// on that page, which stays valid because items are only ever appended.
void ReportLayout::place(BandInstance& instance, double x, double y) {
    auto& items = m_document.pages().back().items;
    const size_t first = items.size();
    for (PageItem& item : instance.items) {
        translate(item, x, y);
        items.push_back(std::move(item));
    }
    for (const auto& [index, object] : instance.deferred)
        m_deferred.push_back({m_document.pages().size() - 1, first + index, object});
}

// Each page gets its 1-based number within its group, plus the group's total. Groups [0,0,1,1,1]
// give numbers 1,2,1,2,3 and totals 2 and 3. Each deferred text keeps its marked form in
// numbering, has its marks replaced, and is laid out again because the digits change its width.
void ReportLayout::resolvePageNumbers() {
    QHash<int, int> totals;
    for (int group : m_pageGroup)
        ++totals[group];
    std::vector<int> numbers(m_pageGroup.size());
    QHash<int, int> counters;
    for (size_t i = 0; i < m_pageGroup.size(); ++i) {
        numbers[i] = ++counters[m_pageGroup[i]];
        m_document.pages()[i].number = numbers[i];
    }
    for (const Deferred& d : m_deferred) {
        auto& item = std::get<TextItem>(m_document.pages()[d.page].items[d.item]);
        item.numbering = item.text;
        item.text.replace(QChar(BandBuilder::kPageMark), QString::number(numbers[d.page]));
        item.text.replace(QChar(BandBuilder::kTotalPagesMark),
                          QString::number(totals.value(m_pageGroup[d.page])));
        m_builder.layoutText(item, *d.object);
    }
}

} // namespace tz::report
