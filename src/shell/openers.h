#pragma once

#include <exception>
#include <QSqlDatabase>
#include <QString>

// The decisions and small table operations behind the main window's commands.
namespace openers {

// Which window the primary grade command opens: the per-subject window when the school grades per
// subject (claves "CLIENTE" is exactly "1"), the tutor window otherwise (also without the key).
enum class PrimaryGrades { PerSubject, Tutor };
PrimaryGrades primaryGradesWindow(const QSqlDatabase& db);

// Sets the current school year (claves "LASTOPI1").
void cambiarlastopi1(const QSqlDatabase& db, const QString& anno);

// claves "VERFTP": "N" turns the automatic server backups off; "S" when the key has no row.
QString checkarchivoFTP(const QSqlDatabase& db);

// What the user reads of a failure that escaped a window's work: the program's own errors say it
// themselves; anything else is told as unexpected, with what it said, and that the work was not done.
QString failureMessage(const std::exception_ptr& failure);

// The question of the update command.
inline QString updateQuestion() {
    return QStringLiteral("Se buscarán actualizaciones para el programa. ¿Desea continuar?");
}

} // namespace openers
