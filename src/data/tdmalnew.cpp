/*
 * Writes grade and promotion values into eval, historia and esopromo, and answers the course and
 * group queries of the grade windows. Each writer changes the database through tz::db and only
 * then emits tablaCambiada with the table name. A write that throws therefore emits nothing. The
 * read methods bind their arguments in the order the placeholders appear and share only the
 * database handle.
 */
#include "tdmalnew.h"

#include "platform/db/database.h"

using tz::db::run;

TDMalnew::TDMalnew(const QSqlDatabase& db, QObject* parent) : QObject(parent), m_db(db) {}

TDMalnew::~TDMalnew() {}

void TDMalnew::escribeEval(const QString& numero, const QString& anno, const QString& curso,
                           const QString& nEval, const QVariantMap& valores) {
    // The check runs before any SQL, so a blank or whitespace-only numero throws DbError and
    // leaves eval untouched.
    if (numero.trimmed().isEmpty())
        throw tz::db::DbError(QStringLiteral("No se puede grabar una calificación sin número de alumno."));
    // The four key columns identify the row; upsert gives that row the values in `valores` and
    // inserts it when it is absent.
    tz::db::upsert(m_db, QStringLiteral("eval"),
                   {{QStringLiteral("numero"), numero},
                    {QStringLiteral("anno"), anno},
                    {QStringLiteral("curso"), curso},
                    {QStringLiteral("n_eval"), nEval}},
                   valores);
    Q_EMIT tablaCambiada(QStringLiteral("eval"));
}

void TDMalnew::escribeHistoria(const QString& numero, const QString& anno, const QVariantMap& valores) {
    // An empty map would produce an UPDATE with no SET list, so nothing runs and no signal is
    // sent.
    if (valores.isEmpty())
        return;
    QStringList assignments;
    QVariantList bound;
    for (auto it = valores.cbegin(); it != valores.cend(); ++it) {
        // Column names come from the map keys and go straight into the SQL text, so each passes
        // checkedIdentifier. The values are bound in the same iteration order, which keeps each ?
        // paired with its value.
        assignments.append(tz::db::checkedIdentifier(it.key()) + QStringLiteral(" = ?"));
        bound.append(it.value());
    }
    // The key values go after the SET values because the WHERE placeholders come last. For
    // example, {curso: "1P", grupo: "A"} binds "1P", "A", numero, anno; QVariantMap iterates in
    // key order.
    run(m_db,
        QStringLiteral("UPDATE historia SET %1 WHERE numero = ? AND anno = ?")
            .arg(assignments.join(QStringLiteral(", "))),
        bound + QVariantList{numero, anno});
    Q_EMIT tablaCambiada(QStringLiteral("historia"));
}

void TDMalnew::escribeEsopromo(const QString& numero, const QString& anno, const QString& curso,
                               const QVariantMap& valores) {
    // The key is numero, anno and curso; a missing row is inserted with `valores`.
    tz::db::upsert(m_db, QStringLiteral("esopromo"),
                   {{QStringLiteral("numero"), numero},
                    {QStringLiteral("anno"), anno},
                    {QStringLiteral("curso"), curso}},
                   valores);
    Q_EMIT tablaCambiada(QStringLiteral("esopromo"));
}

QSqlQuery TDMalnew::QNcursos(const QString& pannoh) const {
    // Rows in state T are left out, unlike qryCursosNEW, which reads the same columns.
    return run(
        m_db,
        QStringLiteral("SELECT DISTINCT curso, etapa FROM historia WHERE curso IS NOT NULL AND curso <> '' "
                       "AND anno = ? AND etapa IN ('P', 'S', 'I') AND estado <> 'T'"),
        {pannoh});
}

QSqlQuery TDMalnew::QNcurgru(const QString& paramcurso, const QString& paramanno) const {
    return run(
        m_db,
        QStringLiteral("SELECT DISTINCT curso, grupo FROM historia WHERE curso IS NOT NULL AND curso <> '' "
                       "AND curso = ? AND anno = ? AND estado <> 'T' AND grupo IS NOT NULL AND grupo <> ''"),
        {paramcurso, paramanno});
}

int TDMalnew::qryContaralumnos(const QString& pannoh, const QString& paramcurso,
                               const QString& paramgrupo) const {
    QSqlQuery q =
        run(m_db,
            QStringLiteral("SELECT grupo, count(*) AS fefe FROM historia WHERE anno = ? AND curso = ? "
                           "AND grupo = ? AND estado NOT IN ('T', 'O') GROUP BY grupo"),
            {pannoh, paramcurso, paramgrupo});
    // GROUP BY over a single bound grupo gives at most one row. Column 1 is the count. When no
    // student of the group counts there is no row, and the result is 0.
    return q.next() ? q.value(1).toInt() : 0;
}
