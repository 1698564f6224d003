#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation {

// The date the school set for an evaluation of a course (`vdrevaluacion`); invalid when the school set
// none. `anno` is the school year as shown ("2026/2027").
QDate fechaEvaluacion(const QSqlDatabase& db, const QString& curso, const QString& evaluacion,
                      const QString& anno);

// Deletes every exchange text file ("*.csv") of the work folder: a window does so before it fetches a
// file and when it closes, so that no teacher's file outlives the window that fetched it.
void removeExchangeFiles();

} // namespace tz::evaluation
