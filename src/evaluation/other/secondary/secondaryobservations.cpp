/*
 * Loads, edits and saves the four observation codes per student. cargardatos reads the four `eval`
 * columns into obs1 to obs4 by position. assign and remove edit one grid row and keep its codes
 * packed from the first place. grabar writes the rows back through the same pairing of fields()
 * and evalColumns(), so both lists and the select's column order must stay in step.
 */
#include "secondaryobservations.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::evaluation::secondary {

namespace {

// The `eval` column of each place.
const QStringList& evalColumns() {
    // Index i pairs with fields() at i: obs1 goes to `loo`, obs2 to `lom`, obs3 to `lvo` and obs4
    // to `lvm`.
    static const QStringList columns{QStringLiteral("loo"), QStringLiteral("lom"), QStringLiteral("lvo"),
                                     QStringLiteral("lvm")};
    return columns;
}

} // namespace

const QStringList& SecondaryObservations::fields() {
    static const QStringList list{QStringLiteral("obs1"), QStringLiteral("obs2"), QStringLiteral("obs3"),
                                  QStringLiteral("obs4")};
    return list;
}

QList<GridColumn> SecondaryObservations::columns() {
    QList<GridColumn> list{GridColumn::key(QStringLiteral("numero")),
                           GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumnado"))};
    const QStringList places{QStringLiteral("1ª"), QStringLiteral("2ª"), QStringLiteral("3ª"),
                             QStringLiteral("4ª")};
    // The place titles are indexed alongside fields(); both lists have four entries.
    for (int i = 0; i < fields().size(); ++i)
        list.append(GridColumn::text(fields().at(i), QStringLiteral("Observaciones\n") + places.at(i)));
    return list;
}

QList<GridRow> SecondaryObservations::cargardatos(const QSqlDatabase& db, const GroupSelection& selection) {
    // The LEFT JOIN keeps students without an `eval` row of the evaluation; their NULL codes read
    // back as empty text. Rows come in student-number order, not name order.
    QSqlQuery q = db::run(
        db,
        QStringLiteral("SELECT h.numero, a.ape1, a.ape2, a.nomb, h.estado, e.loo, e.lom, e.lvo, e.lvm "
                       "FROM historia h LEFT JOIN eval e ON e.anno = h.anno AND e.numero = h.numero "
                       "AND e.curso = h.curso AND e.n_eval = ? JOIN alumnos a ON a.numero = h.numero "
                       "WHERE h.anno = ? AND h.grupo = ? AND h.curso = ? "
                       "AND coalesce(h.estado, '') NOT IN ('T', 'O') ORDER BY h.numero"),
        {selection.nEval, selection.anno, selection.grupo, selection.curso});
    QList<GridRow> rows;
    while (q.next()) {
        GridRow row;
        row.key = q.value(0).toString().trimmed();
        row.name = q.value(1).toString().trimmed() + u' ' + q.value(2).toString().trimmed() +
                   QStringLiteral(", ") + q.value(3).toString().trimmed();
        row.values.insert(QStringLiteral("estado"), q.value(4).toString().trimmed());
        for (int i = 0; i < fields().size(); ++i)
            row.values.insert(fields().at(i), q.value(5 + i).toString().trimmed());
        rows.append(std::move(row));
    }
    return rows;
}

QStringList SecondaryObservations::cursosGrupo(const QSqlDatabase& db, const QString& grupo,
                                               const QString& anno) {
    // DISTINCT gives each course once. Empty courses and moved or left enrolments are left out.
    QSqlQuery q =
        db::run(db,
                QStringLiteral("SELECT DISTINCT curso FROM historia WHERE anno = ? AND grupo = ? "
                               "AND coalesce(curso, '') <> '' AND coalesce(estado, '') NOT IN ('T', 'O') "
                               "ORDER BY curso"),
                {anno, grupo});
    QStringList courses;
    while (q.next())
        courses.append(q.value(0).toString().trimmed());
    return courses;
}

QList<SecondaryObservations::Observation> SecondaryObservations::catalogo(const QSqlDatabase& db) {
    QSqlQuery q = db::run(
        db,
        QStringLiteral("SELECT codigo, texto FROM vdrobserva WHERE tipo IN ('C', 'A', 'I') ORDER BY codigo"));
    QList<Observation> list;
    while (q.next())
        list.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
    return list;
}

bool SecondaryObservations::assign(GradeGridModel& grid, int row, const QStringList& codes) {
    // codes.value(i) yields empty text past the list's end, which empties the later places. For
    // example, two codes fill obs1 and obs2 and blank obs3 and obs4.
    if (codes.isEmpty() || codes.size() > fields().size() || row < 0 || row >= grid.rowCount())
        return false;
    for (int i = 0; i < fields().size(); ++i)
        grid.setValue(row, fields().at(i), codes.value(i));
    return true;
}

void SecondaryObservations::remove(GradeGridModel& grid, int row, int place) {
    // A place outside 1 to 4, or a row outside the grid, changes nothing.
    if (place < 1 || place > fields().size() || row < 0 || row >= grid.rowCount())
        return;
    QStringList codes;
    for (const QString& field : fields())
        codes.append(grid.value(row, field));
    // For example, codes A, B, C, "" with place 2 removed become A, C, "", "".
    codes.removeAt(place - 1);
    codes.append(QString());
    for (int i = 0; i < fields().size(); ++i)
        grid.setValue(row, fields().at(i), codes.at(i));
}

int SecondaryObservations::grabar(const QSqlDatabase& db, const GradeGridModel& grid,
                                  const GroupSelection& selection, const QString& centre, const QDate& fecha,
                                  const QSet<QString>& unsent) {
    // All rows are written in one transaction and committed at the end.
    db::Transaction transaction(db);
    int written = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const GridRow& student = grid.rowAt(row);
        // A row is written only if the grid marks it changed or its student is in `unsent`. A
        // finalised ("F") student is skipped even then.
        if ((!grid.isRowChanged(row) && !unsent.contains(student.key)) ||
            student.values.value(QStringLiteral("estado")) == u"F")
            continue;
        // `etapa` is the course's first character, and an invalid date stores a NULL `f_eval`.
        QVariantMap values{
            {QStringLiteral("codigo"), centre},
            {QStringLiteral("etapa"), selection.curso.left(1)},
            {QStringLiteral("f_eval"), fecha.isValid() ? QVariant(fecha.toString(Qt::ISODate)) : QVariant()}};
        for (int i = 0; i < fields().size(); ++i)
            values.insert(evalColumns().at(i), grid.value(row, fields().at(i)));
        db::upsert(db, QStringLiteral("eval"),
                   {{QStringLiteral("numero"), student.key},
                    {QStringLiteral("anno"), selection.anno},
                    {QStringLiteral("curso"), selection.curso},
                    {QStringLiteral("n_eval"), selection.nEval}},
                   values);
        // `written` counts the rows upserted, not the codes that changed.
        ++written;
    }
    transaction.commit();
    return written;
}

} // namespace tz::evaluation::secondary
