/*
 * Reads an evaluation's date from the `vdrevaluacion` table and removes the exchange CSV files
 * from the work folder; a query with no matching row gives an invalid QDate.
 */
#include "evaluationdate.h"

#include "platform/db/database.h"
#include "platform/sys/folders.h"

#include <QDir>
#include <QSqlQuery>

namespace tz::evaluation {

QDate fechaEvaluacion(const QSqlDatabase& db, const QString& curso, const QString& evaluacion,
                      const QString& anno) {
    QSqlQuery q = db::run(
        db, QStringLiteral("SELECT fecha FROM vdrevaluacion WHERE curso = ? AND evaluacion = ? AND anno = ?"),
        {curso, evaluacion, anno});
    if (!q.next())
        return {};
    // Only the first ten characters are parsed, so a stored "2026-03-15 00:00:00" gives 15 March
    // 2026; text that is not an ISO date gives an invalid date.
    return QDate::fromString(q.value(0).toString().left(10), Qt::ISODate);
}

void removeExchangeFiles() {
    QDir work(sys::Folders::work());
    for (const QString& name : work.entryList({QStringLiteral("*.csv")}, QDir::Files))
        work.remove(name);
}

} // namespace tz::evaluation
