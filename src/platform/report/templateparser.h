#pragma once

#include <memory>
#include <QByteArray>
#include <QString>

namespace tz::report {

struct ReportTemplate;

// Reads a template file (the XML of reports/README.md). Throws ReportError naming the file and
// line for anything it does not understand: unknown elements or attributes, bad numbers, filters
// that name no enclosing dataset. Names are stored in lower case.
std::shared_ptr<const ReportTemplate> loadTemplate(const QString& path);

// The same from bytes already read; `path` is used for messages and for relative picture files.
std::shared_ptr<const ReportTemplate> parseTemplate(const QByteArray& xml, const QString& path);

} // namespace tz::report
