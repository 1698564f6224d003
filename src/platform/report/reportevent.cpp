/*
 * Gives a handler its view of one event: data, variables and the page number come from the
 * EventHost, with dataset, column and variable names lowered first so handlers may use any case.
 * Hiding pages writes into a visibility vector owned by the caller, which only a report-begin
 * event is given. Object changes are collected per lowered object name for the band the event was
 * built with. Every refusal goes through fail, which throws a ReportError naming the template file
 * and the event.
 */
#include "reportevent.h"

#include "platform/report/reporterror.h"
#include "platform/report/reporttemplate.h"

#include <QDir>

namespace tz::report {

ReportEvent::ReportEvent(Kind kind, QString name, const ReportTemplate& report, EventHost& host,
                         const Band* band, std::vector<bool>* pageVisible)
    : m_kind(kind), m_name(std::move(name)), m_report(report), m_host(host), m_band(band),
      m_pageVisible(pageVisible) {}

QString ReportEvent::templateName() const {
    return m_report.name;
}

QString ReportEvent::bandName() const {
    return m_band ? m_band->name : QString();
}

void ReportEvent::fail(const QString& what) const {
    throw ReportError(QStringLiteral("La plantilla %1 (evento «%2»): %3.")
                          .arg(QDir::toNativeSeparators(m_report.filePath), m_name, what));
}

QVariant ReportEvent::field(const QString& dataset, const QString& column) const {
    return m_host.fieldValue(dataset.toLower(), column.toLower());
}

QVariant ReportEvent::variable(const QString& name) const {
    return m_host.variableValue(name.toLower());
}

void ReportEvent::setVariable(const QString& name, const QVariant& value) {
    m_host.setVariableValue(name.toLower(), value);
}

int ReportEvent::page() const {
    return m_host.currentPage();
}

int ReportEvent::pageCount() const {
    return int(m_report.pages.size());
}

// With no visibility vector (a before-print event) hiding pages is refused. The index is 0-based
// but the message counts from 1, so index 5 reports page 6.
void ReportEvent::setPageVisible(int index, bool visible) {
    if (!m_pageVisible)
        fail(QStringLiteral("solo al empezar el informe se pueden ocultar páginas"));
    if (index < 0 || index >= int(m_pageVisible->size()))
        fail(QStringLiteral("no hay página %1").arg(index + 1));
    (*m_pageVisible)[size_t(index)] = visible;
}

void ReportEvent::setPageVisible(const QString& name, bool visible) {
    for (size_t i = 0; i < m_report.pages.size(); ++i) {
        // Template page names are compared with the lowered argument, so they must be stored in
        // lower case. The first match wins.
        if (m_report.pages[i].name == name.toLower()) {
            setPageVisible(int(i), visible);
            return;
        }
    }
    fail(QStringLiteral("no hay ninguna página «%1»").arg(name));
}

// The object is looked up in the event's own band only, by lowered name.
ObjectChange& ReportEvent::object(const QString& name) {
    const QString key = name.toLower();
    if (!m_band)
        fail(QStringLiteral("solo antes de imprimir una banda se pueden cambiar sus objetos"));
    const auto found = std::find_if(m_band->objects.begin(), m_band->objects.end(),
                                    [&](const ReportObject& o) { return o.name == key; });
    if (found == m_band->objects.end())
        fail(QStringLiteral("la banda «%1» no tiene ningún objeto «%2»").arg(m_band->name, name));
    // operator[] creates an empty change on first use, so repeated calls for one object edit the
    // same entry. The band check comes first, so an unknown name never leaves an entry behind.
    return m_changes[key];
}

} // namespace tz::report
