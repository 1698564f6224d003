#pragma once

#include <optional>
#include <QColor>
#include <QHash>
#include <QString>
#include <QVariant>
#include <vector>

namespace tz::report {

struct Band;
struct ReportTemplate;

// What a band's before-print handler changes on one object for this printing of the band only.
struct ObjectChange {
    std::optional<bool> visible;
    std::optional<QString> text; // replaces the object's text, taken literally
    std::optional<QColor> color; // text colour, or line colour of lines, boxes and check boxes
    std::optional<double> x;     // millimetres from the band's left edge
    std::optional<double> width;
};

// The engine's side of an event: reading data and variables during the run.
class EventHost {
public:
    virtual QVariant fieldValue(const QString& dataset, const QString& column) const = 0;
    virtual QVariant variableValue(const QString& name) const = 0;
    virtual void setVariableValue(const QString& name, const QVariant& value) = 0;
    virtual int currentPage() const = 0;

protected:
    ~EventHost() = default;
};

// Handed to a window's event handler. At report begin the handler may hide template pages and
// set variables; before a band prints it may hide the band, change its height (0 collapses it),
// change its objects, or ask for a page break before or after it.
class ReportEvent {
public:
    enum class Kind { ReportBegin, BeforePrint };

    ReportEvent(Kind kind, QString name, const ReportTemplate& report, EventHost& host,
                const Band* band = nullptr, std::vector<bool>* pageVisible = nullptr);

    Kind kind() const { return m_kind; }
    const QString& name() const { return m_name; } // the event's name in the template, lower case
    QString templateName() const;                  // the <report name> of the template
    QString bandName() const;                      // empty at report begin

    // Current row of a dataset (names without regard to case); ReportError for unknown names.
    QVariant field(const QString& dataset, const QString& column) const;
    QVariant variable(const QString& name) const;
    void setVariable(const QString& name, const QVariant& value);
    int page() const; // number of the page being filled

    // Report begin: the template's pages, by position (0-based) or by <page name>.
    int pageCount() const;
    void setPageVisible(int index, bool visible);
    void setPageVisible(const QString& name, bool visible);

    // Before print.
    void setBandVisible(bool visible) { m_bandVisible = visible; }
    void setBandHeight(double millimetres) { m_bandHeight = millimetres; }
    void newPageBefore() { m_newPageBefore = true; }
    void newPageAfter() { m_newPageAfter = true; }
    ObjectChange& object(const QString& name); // ReportError when the band has no such object

    bool bandVisible() const { return m_bandVisible; }
    std::optional<double> bandHeight() const { return m_bandHeight; }
    bool pageBreakBefore() const { return m_newPageBefore; }
    bool pageBreakAfter() const { return m_newPageAfter; }
    const QHash<QString, ObjectChange>& objectChanges() const { return m_changes; }

private:
    [[noreturn]] void fail(const QString& what) const;

    Kind m_kind;
    QString m_name;
    const ReportTemplate& m_report;
    EventHost& m_host;
    const Band* m_band;
    std::vector<bool>* m_pageVisible;
    bool m_bandVisible = true;
    std::optional<double> m_bandHeight;
    bool m_newPageBefore = false;
    bool m_newPageAfter = false;
    QHash<QString, ObjectChange> m_changes; // lower-case object name -> change
};

} // namespace tz::report
