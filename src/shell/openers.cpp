#include "openers.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace openers {

using tz::db::run;

namespace {

std::optional<QString> clave(const QSqlDatabase& db, const QString& key) {
    QSqlQuery q = run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"), {key});
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

} // namespace

PrimaryGrades primaryGradesWindow(const QSqlDatabase& db) {
    return clave(db, QStringLiteral("CLIENTE")) == QStringLiteral("1") ? PrimaryGrades::PerSubject
                                                                       : PrimaryGrades::Tutor;
}

void cambiarlastopi1(const QSqlDatabase& db, const QString& anno) {
    run(db, QStringLiteral("UPDATE claves SET valor = ? WHERE clave = ?"),
        {anno, QStringLiteral("LASTOPI1")});
}

QString checkarchivoFTP(const QSqlDatabase& db) {
    return clave(db, QStringLiteral("VERFTP")).value_or(QStringLiteral("S"));
}

} // namespace openers
