#pragma once

#include "platform/report/reportdocument.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

namespace tz::report {

class ReportEvent;
class TextMeasurer;
class TextExpression;

// Where a band's references get their values while it is built.
class ValueSource {
public:
    virtual QVariant field(const QString& dataset, const QString& column) const = 0;
    virtual QVariant variable(const QString& name) const = 0;
    virtual int line() const = 0; // row number within the innermost data band being printed
    // The current row of a dataset as a user recognises it: "fila 3 de «fotos» (100003, Ana)".
    virtual QString rowDescription(const QString& dataset) const = 0;

protected:
    ~ValueSource() = default;
};

// One printing of a band: its height and its items relative to the band's top-left corner.
struct BandInstance {
    double height = 0;
    std::vector<PageItem> items;
    // Texts that show [Page] or [TotalPages]: the item and its object, finished once the report
    // is laid out and the page numbers are known.
    std::vector<std::pair<size_t, const ReportObject*>> deferred;
};

// Turns a band and its current values into items: evaluates texts, wraps them, lets stretching
// texts grow the band and move the objects below them, and applies an event's changes.
class BandBuilder {
public:
    // Stand for the page numbers in a text until they are known.
    static constexpr char16_t kPageMark = kPageNumberMark;
    static constexpr char16_t kTotalPagesMark = kPageCountMark;

    BandBuilder(const ReportTemplate& report, TextMeasurer& measurer, ReportDocument& document,
                ValueSource& values);

    BandInstance build(const Band& band, const ReportEvent* event);

    // Fills the lines of a text item from its text and box as the object lays text out.
    void layoutText(TextItem& item, const ReportObject& object);

    QString evaluate(const TextExpression& expression, QVariant* singleValue = nullptr) const;

private:
    struct Placed;

    void measure(Placed& p);
    void emit(const Placed& p, BandInstance& out);
    int imageFor(const ReportObject& object);
    const QImage& loadPicture(const QString& key, const QString& path, const ReportObject& object);

    const ReportTemplate& m_report;
    TextMeasurer& m_measurer;
    ReportDocument& m_document;
    ValueSource& m_values;
    QHash<QString, QImage> m_pictures;                     // files and resources by path
    QHash<std::pair<const void*, qsizetype>, int> m_blobs; // dataset pictures by their data; -1 unreadable
};

} // namespace tz::report
