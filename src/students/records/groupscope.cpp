/*
 * Builds the list of groups a teacher may see from the identification helpers plus either the
 * timetable groups or the specialist groups, chosen by the CLIENTE key. Also builds the "?" list
 * used to bind such a list in an IN clause.
 */
#include "groupscope.h"

#include "evaluation/common/identificacion.h"
#include "platform/db/database.h"

namespace tz::students {

namespace {

bool perAreaMode(const QSqlDatabase& db) {
    QSqlQuery q =
        db::run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"), {QStringLiteral("CLIENTE")});
    // Per-area mode holds only when the key row exists and its trimmed value is "1". A missing row
    // means general mode.
    return q.next() && q.value(0).toString().trimmed() == u"1";
}

} // namespace

QStringList groupScope(const QSqlDatabase& db, const QString& role, const QString& dni,
                       const QString& anno4) {
    QStringList groups = identificacion::gruposUsuario(db, role, dni, anno4);
    if (perAreaMode(db)) {
        QSqlQuery q = db::run(
            db, QStringLiteral("SELECT DISTINCT grupo FROM vdrhorarios WHERE profesor = ? AND anno = ?"),
            {dni, anno4});
        while (q.next())
            groups.append(q.value(0).toString());
    } else {
        groups += identificacion::gruposEspecialista(db, dni, anno4);
    }
    groups.removeDuplicates();
    if (groups.isEmpty())
        groups.append(QString());
    return groups;
}

QString placeholders(qsizetype count) {
    // A count of zero still yields a single "?", so the caller must bind one value for it.
    QStringList marks(qMax<qsizetype>(count, 1), QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

} // namespace tz::students
