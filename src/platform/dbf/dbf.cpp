#include "dbf.h"

namespace tz::dbf {

int Table::fieldIndex(const QString&) const { return -1; }
Table read(const QString& path) { throw DbfError(QStringLiteral("Sin implementar: %1").arg(path)); }
void write(const QString& path, const Table&) { throw DbfError(QStringLiteral("Sin implementar: %1").arg(path)); }
QString findTable(const QString&, const QString&) { return {}; }

} // namespace tz::dbf
