#pragma once

#include "platform/report/rowset.h"

#include <functional>
#include <optional>
#include <QHash>
#include <QString>
#include <QVariant>

namespace tz::report {

class ReportEvent;

// Answers a variable that the template names; the name arrives in lower case. Returns nothing for
// a name the window does not know.
using VariableHandler = std::function<std::optional<QVariant>(const QString& name)>;
using EventHandler = std::function<void(ReportEvent& event)>;

// What a window hands to a report: datasets, variables and event handlers, all by lower-case name.
struct ReportBindings {
    QHash<QString, RowSet> datasets;
    QHash<QString, QVariant> variables;
    VariableHandler variableHandler;
    QHash<QString, EventHandler> events;
};

} // namespace tz::report
