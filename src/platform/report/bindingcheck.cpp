/*
 * Checks a report template against the bindings a window supplies, and throws ReportError at the
 * first name that has nothing behind it. checkBindings builds a BindingChecker and runs check.
 * check walks the begin event, then each page's fixed bands and body bands, and recurses through
 * every band's groups, child, header, footer and details. A variable counts as bound when the
 * template declares it, the bindings hold it or the variable handler accepts it, and accepted
 * names are remembered.
 */
#include "bindingcheck.h"

#include "platform/report/reportbindings.h"
#include "platform/report/reporterror.h"
#include "platform/report/reporttemplate.h"

#include <QDir>
#include <QSet>

namespace tz::report {

namespace {

class BindingChecker {
public:
    BindingChecker(const ReportTemplate& report, const ReportBindings& bindings)
        : m_report(report), m_bindings(bindings) {
        // Variables the template declares count as having a value whatever the bindings hold.
        for (const auto& [name, value] : report.variables)
            m_declared.insert(name);
    }

    void check() {
        event(m_report.onBegin, m_report.line);
        for (const TemplatePage& page : m_report.pages) {
            for (const auto* band : {page.reportTitle.get(), page.pageHeader.get(), page.columnHeader.get(),
                                     page.pageFooter.get(), page.summary.get()}) {
                if (band)
                    checkBand(*band);
            }
            for (const Band& band : page.body)
                checkBand(band);
        }
    }

private:
    // Every failure ends the walk here, so only the first missing name is reported, with the
    // template's path in native separators and the line.
    [[noreturn]] void fail(int line, const QString& what) const {
        throw ReportError(QStringLiteral("La plantilla %1, línea %2: %3.")
                              .arg(QDir::toNativeSeparators(m_report.filePath))
                              .arg(line)
                              .arg(what));
    }

    void event(const QString& name, int line) const {
        // An empty name means no handler is set, so there is nothing to check.
        if (!name.isEmpty() && !m_bindings.events.contains(name))
            fail(line, QStringLiteral("usa el evento «%1», que la ventana no atiende").arg(name));
    }

    void field(const QString& dataset, const QString& column, int line) const {
        const auto it = m_bindings.datasets.constFind(dataset);
        if (it == m_bindings.datasets.constEnd())
            fail(line, QStringLiteral("nombra el campo «%1.%2», pero no hay ningún conjunto de datos «%1»")
                           .arg(dataset, column));
        if (it->columnIndex(column) < 0)
            fail(line, QStringLiteral("nombra el campo «%1.%2», que no existe en el conjunto de datos «%1»")
                           .arg(dataset, column));
    }

    void variable(const QString& name, int line) {
        if (m_known.contains(name) || m_declared.contains(name) || m_bindings.variables.contains(name))
            return;
        // Names the handler accepts go into m_known, so the handler is asked once per name however
        // often the template uses it.
        if (m_bindings.variableHandler && m_bindings.variableHandler(name)) {
            m_known.insert(name);
            return;
        }
        fail(line, QStringLiteral("nombra la variable «%1», que no tiene valor").arg(name));
    }

    void expression(const TextExpression& e, int line) {
        for (const TextExpression::Segment& s : e.segments()) {
            // Only field and variable segments name anything, and a variable's name is carried in
            // the segment's column.
            if (s.kind == TextExpression::Segment::Kind::Field)
                field(s.dataset, s.column, line);
            else if (s.kind == TextExpression::Segment::Kind::Variable)
                variable(s.column, line);
        }
    }

    void checkBand(const Band& band) {
        event(band.onBeforePrint, band.line);
        expression(band.outline, band.line);
        if (band.kind == BandKind::Data) {
            // The dataset is checked first, so a missing dataset is reported as such rather than
            // through one of its filter fields.
            if (!m_bindings.datasets.contains(band.dataset))
                fail(band.line, QStringLiteral("usa el conjunto de datos «%1», que la ventana no ha dado")
                                    .arg(band.dataset));
            for (const FilterTerm& term : band.filter) {
                // A filter term ties a column of this band's dataset to a column of its master
                // dataset, so both sides must exist.
                field(band.dataset, term.column, band.line);
                field(term.masterDataset, term.masterColumn, band.line);
            }
        }
        for (const ReportObject& o : band.objects) {
            expression(o.text, o.line);
            expression(o.checked, o.line);
            // A picture is checked as a field only when the object names a dataset for it.
            if (!o.imageDataset.isEmpty())
                field(o.imageDataset, o.imageColumn, o.line);
        }
        for (const Group& group : band.groups) {
            // Group expressions have no line of their own, so they report the band's line.
            expression(group.expression, band.line);
            if (group.header)
                checkBand(*group.header);
            if (group.footer)
                checkBand(*group.footer);
        }
        for (const auto* part : {band.child.get(), band.header.get(), band.footer.get()}) {
            if (part)
                checkBand(*part);
        }
        for (const Band& detail : band.details)
            checkBand(detail);
    }

    const ReportTemplate& m_report;
    const ReportBindings& m_bindings;
    QSet<QString> m_declared;
    QSet<QString> m_known;
};

} // namespace

void checkBindings(const ReportTemplate& report, const ReportBindings& bindings) {
    BindingChecker(report, bindings).check();
}

} // namespace tz::report
