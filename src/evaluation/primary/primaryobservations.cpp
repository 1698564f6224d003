/*
 * Loads, saves and lists the four observation codes that each student of a primary group carries
 * for one evaluation. Cargardatos joins `historia`, `eval` and `alumnos` into grid rows keyed by
 * student number, and maps the `eval` columns onto the grid fields by position. grabar writes
 * those fields back row by row, with an update or else an insert, inside one transaction.
 * saveSteps bundles the merge of the group grade file, grabar and the file write as lambdas that
 * hold `this` and the grid by reference, so both must outlive the steps. hayCalificaciones decides
 * from `claves` whether a group may be loaded, and listadoObservaciones turns the grid and the
 * code catalogue into a report.
 */
#include "primaryobservations.h"

#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

#include <QSqlQuery>

namespace tz::evaluation::primary {

namespace {

// Reads a result column by name and trims it; a NULL column comes back as an empty string.
QString text(const QSqlQuery& query, const char* column) {
    return query.value(QString::fromLatin1(column)).toString().trimmed();
}

} // namespace

const QStringList& PrimaryObservations::evaluaciones() {
    static const QStringList list{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("F"),
                                  QStringLiteral("R")};
    return list;
}

const QStringList& PrimaryObservations::fields() {
    static const QStringList list{QStringLiteral("obs1"), QStringLiteral("obs2"), QStringLiteral("obs3"),
                                  QStringLiteral("obs4")};
    return list;
}

const QStringList& PrimaryObservations::evalColumns() {
    static const QStringList list{QStringLiteral("loo"), QStringLiteral("lom"), QStringLiteral("lvo"),
                                  QStringLiteral("lvm")};
    return list;
}

// fields() and places are parallel lists: obs2, for example, gets the header "Observaciones\n2ª".
QList<GridColumn> PrimaryObservations::columns() {
    QList<GridColumn> list{GridColumn::key(QStringLiteral("numero")),
                           GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumnado"))};
    const QStringList places{QStringLiteral("1ª"), QStringLiteral("2ª"), QStringLiteral("3ª"),
                             QStringLiteral("4ª")};
    for (qsizetype i = 0; i < fields().size(); ++i)
        list.append(GridColumn::text(fields().at(i), QStringLiteral("Observaciones\n") + places.at(i)));
    return list;
}

// Only the ORDER BY column depends on the order; the type filter is the same for both.
// CatalogueOrder::Text ends the query in "ORDER BY texto".
QString PrimaryObservations::catalogueSql(CatalogueOrder order) {
    return QStringLiteral("SELECT codigo, texto FROM vdrobserva WHERE tipo IN ('C', 'A') ORDER BY ") +
           (order == CatalogueOrder::Code ? QStringLiteral("codigo") : QStringLiteral("texto"));
}

PrimaryObservations::PrimaryObservations(QSqlDatabase db, GroupSelection selection, QString centre)
    : m_db(std::move(db)), m_selection(std::move(selection)), m_centre(std::move(centre)) {}

// True only when a "CLIENTE" row exists and its trimmed value is not "1". A missing row gives
// false, which is outside tutor mode.
bool PrimaryObservations::modoTutor(const QSqlDatabase& db) {
    QSqlQuery q = db::run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = 'CLIENTE'"));
    return q.next() && q.value(0).toString().trimmed() != u"1";
}

int PrimaryObservations::calificaciones() const {
    // Group and evaluation are upper-cased before binding, so a selection group "p3a" counts the
    // rows of "P3A". Students whose `historia.estado` is 'T' are not counted, and a NULL estado
    // counts through coalesce.
    QSqlQuery q = db::run(
        m_db,
        QStringLiteral("SELECT count(*) FROM eval e JOIN historia h ON h.numero = e.numero "
                       "AND h.curso = e.curso AND h.anno = e.anno "
                       "WHERE coalesce(h.estado, '') <> 'T' AND h.curso = ? AND h.grupo = ? "
                       "AND h.anno = ? AND e.n_eval = ?"),
        {m_selection.curso, m_selection.grupo.toUpper(), m_selection.anno, m_selection.nEval.toUpper()});
    // A query with no row gives 0.
    return q.next() ? q.value(0).toInt() : 0;
}

bool PrimaryObservations::hayCalificaciones() const {
    // modoTutor is checked first, so outside tutor mode the count query never runs.
    return !modoTutor(m_db) || calificaciones() > 0;
}

GroupGradeFile::MergeResult PrimaryObservations::actualizanotas(const QString& path) const {
    // The whole file is read, and the Observations variant of the merge is applied to this
    // selection.
    return GroupGradeFile::actualizanotas(m_db, m_selection, GroupGradeFile::read(path),
                                          GroupGradeFile::Variant::Observations);
}

QList<GridRow> PrimaryObservations::Cargardatos() const {
    // The `eval` row of the student's own course: the save writes the codes back there.
    QSqlQuery q = db::run(
        m_db,
        QStringLiteral("SELECT h.numero, a.ape1, a.ape2, a.nomb, e.loo, e.lom, e.lvo, e.lvm "
                       "FROM historia h LEFT JOIN eval e ON e.anno = h.anno AND e.numero = h.numero "
                       "AND e.curso = h.curso AND e.n_eval = ? "
                       "JOIN alumnos a ON a.numero = h.numero "
                       "WHERE coalesce(h.estado, '') NOT IN ('T', 'O') AND h.curso = ? AND h.grupo = ? "
                       "AND h.anno = ?"),
        {m_selection.nEval, m_selection.curso, m_selection.grupo, m_selection.anno});
    // The LEFT JOIN keeps students who have no `eval` row for the evaluation. Their four codes
    // come back NULL, which text() turns into empty cells. The evaluation is bound first because
    // its placeholder sits in the join, ahead of those in WHERE.
    QList<GridRow> rows;
    while (q.next()) {
        GridRow row;
        row.key = text(q, "numero");
        // Builds "ape1 ape2, nomb", for example "García López, Ana".
        row.name = text(q, "ape1") + u' ' + text(q, "ape2") + QStringLiteral(", ") + text(q, "nomb");
        for (qsizetype i = 0; i < fields().size(); ++i)
            row.values.insert(fields().at(i), text(q, evalColumns().at(i).toLatin1().constData()));
        rows.append(std::move(row));
    }
    return rows;
}

int PrimaryObservations::grabar(const GradeGridModel& grid, const QDate& fEval) const {
    // An invalid date binds NULL. A valid one binds its ISO text, such as "2024-03-15".
    const QVariant date = fEval.isValid() ? QVariant(fEval.toString(Qt::ISODate)) : QVariant();
    // All rows are committed together after the loop.
    db::Transaction transaction(m_db);
    int written = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        QVariantList codes;
        for (const QString& field : fields())
            codes.append(grid.value(row, field));
        // The key order follows both the WHERE clause and the first four INSERT columns.
        const QVariantList key{grid.rowAt(row).key, m_selection.anno, m_selection.curso, m_selection.nEval};
        QSqlQuery update =
            db::run(m_db,
                    QStringLiteral("UPDATE eval SET loo = ?, lom = ?, lvo = ?, lvm = ?, "
                                   "f_eval = CASE WHEN coalesce(f_eval, '') = '' THEN ? ELSE f_eval END "
                                   "WHERE numero = ? AND anno = ? AND curso = ? AND n_eval = ?"),
                    codes + QVariantList{date} + key);
        // No affected row means the student has no `eval` row yet. The insert binds the 4 key
        // values, then the centre, the stage and the date, then the 4 codes, for 11 placeholders.
        // The stage is the course's first letter, so "P3" gives "P".
        if (update.numRowsAffected() == 0) {
            db::run(
                m_db,
                QStringLiteral("INSERT INTO eval (numero, anno, curso, n_eval, codigo, etapa, f_eval, loo, "
                               "lom, lvo, lvm) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                key + QVariantList{m_centre, m_selection.curso.left(1), date} + codes);
        }
        // Counts every grid row, whether it was updated or inserted.
        ++written;
    }
    transaction.commit();
    return written;
}

ExchangeSave::Steps PrimaryObservations::saveSteps(const GradeGridModel& grid, const QString& path,
                                                   const QDate& fEval) const {
    ExchangeSave::Steps steps;
    // The merge result and grabar's count are discarded; only writeFile and unreadLines return
    // values to the caller.
    steps.mergeServerCopy = [this, path] { actualizanotas(path); };
    steps.writeOwnWork = [this, &grid, fEval] { grabar(grid, fEval); };
    steps.writeFile = [this, path] {
        return GroupGradeFile::write(m_db, m_selection, GroupGradeFile::Variant::Observations, path);
    };
    steps.unreadLines = [this, path] {
        // Re-reads the file at `path` and reports the lines that the selection filter skipped.
        return GroupGradeFile::ofSelection(m_db, m_selection, GroupGradeFile::read(path)).skipped;
    };
    return steps;
}

tz::report::ReportDocument listadoObservaciones(const QSqlDatabase& db, const GradeGridModel& grid,
                                                const ObservationListingValues& values) {
    // RowSet columns are "alumno" followed by obs1 to obs4, and each added line keeps that order.
    QStringList names{QStringLiteral("alumno")};
    names.append(PrimaryObservations::fields());
    tz::report::RowSet alumnos(names);
    for (int row = 0; row < grid.rowCount(); ++row) {
        QVariantList line{grid.rowAt(row).name};
        for (const QString& field : PrimaryObservations::fields())
            line.append(grid.value(row, field));
        alumnos.addRow(line);
    }
    tz::report::Report report(tz::report::templatePath(QStringLiteral("evaluation/listadoobservaciones")));
    report.setDataset(QStringLiteral("alumnos"), std::move(alumnos));
    // The listing's catalogue takes every code with a non-empty `codigo`, whatever its type,
    // unlike catalogueSql, which keeps only types 'C' and 'A'.
    report.setDataset(QStringLiteral("observaciones"),
                      tz::report::RowSet::fromSql(db, QStringLiteral("SELECT codigo, texto FROM vdrobserva "
                                                                     "WHERE coalesce(codigo, '') <> '' "
                                                                     "ORDER BY codigo")));
    // The values are captured by copy, so the handler does not depend on the caller's struct.
    // Names are compared in lower case, so "Grupo" and "GRUPO" both give values.grupo. An unknown
    // name returns nullopt.
    report.setVariableHandler([values](const QString& name) -> std::optional<QVariant> {
        const QString key = name.toLower();
        if (key == u"grupo")
            return values.grupo;
        if (key == u"curso")
            return values.curso;
        if (key == u"anno")
            return values.anno;
        if (key == u"evaluacion")
            return values.evaluacion;
        if (key == u"tutor")
            return values.tutor;
        return std::nullopt;
    });
    return report.prepare();
}

} // namespace tz::evaluation::primary
