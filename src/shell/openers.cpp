/*
 * Small operations on the `claves` key–value table and the text of escaped failures. clave reads
 * the value of one key, telling a missing row apart from an empty value. primaryGradesWindow and
 * checkarchivoFTP read from it with their defaults, and cambiarlastopi1 writes through tz::db::run
 * with positional parameters. failureMessage rethrows a captured exception to pick the message the
 * user reads.
 */
#include "openers.h"

#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <new>
#include <QSqlQuery>

namespace openers {

using tz::db::run;

namespace {

// Only the first row is read if several rows share the key.
std::optional<QString> clave(const QSqlDatabase& db, const QString& key) {
    QSqlQuery q = run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"), {key});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

} // namespace

PrimaryGrades primaryGradesWindow(const QSqlDatabase& db) {
    // An empty optional never equals "1", so a missing key, like " 1" or "01", gives the tutor
    // window.
    return clave(db, QStringLiteral("CLIENTE")) == QStringLiteral("1") ? PrimaryGrades::PerSubject
                                                                       : PrimaryGrades::Tutor;
}

void cambiarlastopi1(const QSqlDatabase& db, const QString& anno) {
    // An UPDATE only: with no "LASTOPI1" row nothing changes and no row is added.
    run(db, QStringLiteral("UPDATE claves SET valor = ? WHERE clave = ?"),
        {anno, QStringLiteral("LASTOPI1")});
}

QString failureMessage(const std::exception_ptr& failure) {
    const QString notDone = QStringLiteral("La operación no se ha completado.");
    try {
        // Catch order matters: bad_alloc derives from std::exception and would otherwise get the
        // general message.
        std::rethrow_exception(failure);
    } catch (const tz::Error& error) {
        return error.message();
    } catch (const std::bad_alloc&) {
        return QStringLiteral("No queda memoria libre para terminar la operación. ") + notDone;
    } catch (const std::exception& error) {
        return QStringLiteral("Se ha producido un error inesperado (%1). ")
                   .arg(QString::fromLocal8Bit(error.what())) +
               notDone;
    } catch (...) {
        return QStringLiteral("Se ha producido un error inesperado. ") + notDone;
    }
}

QString checkarchivoFTP(const QSqlDatabase& db) {
    // An existing row is returned as stored, even when empty.
    return clave(db, QStringLiteral("VERFTP")).value_or(QStringLiteral("S"));
}

} // namespace openers
