#pragma once

#include "platform/report/bandbuilder.h"
#include "platform/report/bandsplitter.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reportevent.h"

#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>

namespace tz::report {

struct ReportBindings;
struct ReportTemplate;
struct TemplatePage;
struct Band;
class DetailIndex;
class RowSet;
class TextMeasurer;

// One preparation of a template: walks its pages and bands over the datasets, fires the events,
// breaks pages, and finally writes the page numbers into the texts that show them.
class ReportLayout : private EventHost, private ValueSource {
public:
    ReportLayout(const ReportTemplate& report, const ReportBindings& bindings, TextMeasurer& measurer);
    ~ReportLayout();

    ReportDocument run();

private:
    struct Cursor {
        const RowSet* rows = nullptr;
        int current = -1;
    };
    struct Deferred {
        size_t page;
        size_t item;
        const ReportObject* object;
    };

    // EventHost and ValueSource
    QVariant fieldValue(const QString& dataset, const QString& column) const override;
    QVariant variableValue(const QString& name) const override;
    void setVariableValue(const QString& name, const QVariant& value) override;
    int currentPage() const override;
    QVariant field(const QString& dataset, const QString& column) const override {
        return fieldValue(dataset, column);
    }
    QVariant variable(const QString& name) const override { return variableValue(name); }
    int line() const override { return m_line; }
    QString rowDescription(const QString& dataset) const override;

    void printPage(const TemplatePage& page);
    void startPage(bool firstOfTemplatePage);
    void finishPage();
    void newPage();
    void printBand(const Band& band);
    std::pair<int, double> flow(const Band& band, BandInstance instance);
    void placeInFlow(BandInstance& instance, double x, double y);
    std::vector<BandInstance> buildFixed(const Band& band);
    double printFixed(const Band& band, double y);
    double footerRoom();
    void printData(const Band& band);
    void printGroupHeaders(const Band& band, size_t from, bool firstRow, int outlineBase);
    void printGroupFooters(const Band& band, size_t downTo);
    void printInColumn(const Band& band);
    [[noreturn]] void doesNotFit(const Band& band, double height, double room) const;
    void place(BandInstance& instance, double x, double y);
    std::optional<ReportEvent> fire(const Band& band);
    const QList<int>& rowsFor(const Band& band);
    void resolvePageNumbers();

    const ReportTemplate& m_report;
    const ReportBindings& m_bindings;
    ReportDocument m_document;
    BandBuilder m_builder;
    BandSplitter m_splitter;

    QHash<QString, Cursor> m_cursors;
    // The rows of the last band printed in the page's flow, cursor by cursor (and its [Line]): the
    // page footer shows them, not the rows of the band that went to the next page.
    std::vector<Cursor*> m_cursorList;
    std::vector<int> m_printedRows;
    int m_printedLine = 0;
    QHash<QString, QVariant> m_runVariables; // set by event handlers
    QHash<QString, QVariant> m_declared;     // the template's own variables
    QHash<const Band*, QList<int>> m_allRows;
    QHash<const Band*, std::shared_ptr<DetailIndex>> m_indexes;
    int m_line = 0;

    const TemplatePage* m_page = nullptr;
    double m_y = 0, m_bottom = 0;
    double m_bodyTop = 0;    // where the page's flow starts, under its headers
    bool m_bodyEmpty = true; // nothing but headers on the page yet
    bool m_pendingBreak = false;
    int m_column = 0; // of the next row of a band in columns
    double m_columnTop = 0, m_columnHeight = 0;
    int m_outlineLevel = 0; // of an outline entry made by the band being printed
    std::vector<const Band*> m_repeatHeaders;
    std::vector<int> m_pageGroup; // numbering group of each page
    int m_group = 0;
    std::vector<Deferred> m_deferred;
};

} // namespace tz::report
