/*
 * Loads one primary group's grades for one evaluation into the tutor grade window's grid, takes
 * another teacher's newer copy into that grid, and writes the grid back. Loading first counts the
 * group's students, then creates any missing `eval` rows, then reads one joined row per student.
 * The law-specific part of reading and writing is passed in as a callback, and Cargardatos and
 * grabar supply it. Cells for areas a student does not take hold the not-taken mark on load; on
 * save such cells either leave the tables unchanged or are written empty.
 */
#include "primarygradestore.h"

#include "data/codetables.h"
#include "evaluation/common/evaluationdate.h"
#include "evaluation/primary/primarygradegrid.h"
#include "platform/db/database.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>

namespace tz::evaluation::primary {

namespace {

// The mark for an area the student does not take. Load puts it into cells, save tests cells
// against it, and refrescar uses it to protect cells.
const QString kNotTaken = tz::data::codes::notTaken();

// Grid field <- `eval` column, where the grid shows the stored value as it is.
const QList<std::pair<const char*, const char*>>& plainColumns() {
    // The same pairs serve both directions: Cargardatos reads each `eval` column into its grid
    // field, and grabar writes each grid field back to its column.
    static const QList<std::pair<const char*, const char*>> pairs{
        {"a10c", "cno"},  {"a10m", "cnm"},  {"a11c", "cso"}, {"a11m", "csm"},
        {"a13c", "efo"},  {"a13m", "efm"},  {"a14c", "lco"}, {"a14m", "lcm"},
        {"a15c", "le1o"}, {"a15m", "le1m"}, {"a17c", "mao"}, {"a17m", "mam"},
        {"a20c", "epo"},  {"a20m", "epm"},  {"a21c", "muo"}, {"a21m", "mum"}};
    return pairs;
}

// Empty or "00" in `historia.idio2` means no second language, so both second-language cells get
// the not-taken mark.
bool noSecondLanguage(const QString& idio2) {
    return idio2.isEmpty() || idio2 == u"00";
}

// An empty, "00" or "15" religion code means no religion area, so both religion cells get the
// not-taken mark.
bool noReligion(const QString& reli) {
    return reli.isEmpty() || reli == u"00" || reli == u"15";
}

// Turns the not-taken mark into an empty string and leaves any other text as it is. On load, a
// stored mark for a student who takes the language becomes an empty cell to grade. On save, a
// marked cell is written empty.
QString fileValue(const QString& cell) {
    return cell == kNotTaken ? QString() : cell;
}

} // namespace

PrimaryGradeStore::PrimaryGradeStore(QSqlDatabase db, GroupSelection selection, Options options)
    : m_db(std::move(db)), m_selection(std::move(selection)), m_options(std::move(options)) {}

// The coalesce keeps students with a null `estado` in the count. Only "T" and "O" are left out.
int PrimaryGradeStore::contarAlumnos() const {
    QSqlQuery q = db::run(m_db,
                          QStringLiteral("SELECT count(*) FROM historia WHERE anno = ? AND curso = ? "
                                         "AND grupo = ? AND coalesce(estado, '') NOT IN ('T', 'O')"),
                          {m_selection.anno, m_selection.curso, m_selection.grupo});
    return q.next() ? q.value(0).toInt() : 0;
}

// Runs in its own transaction. NOT EXISTS skips students who already have a row for this year,
// course and evaluation, so a second call creates nothing and returns 0. Only states "A" and "F"
// get rows, which is narrower than the count in contarAlumnos.
int PrimaryGradeStore::existeEvaluacion() const {
    db::Transaction transaction(m_db);
    QSqlQuery q = db::run(
        m_db,
        QStringLiteral(
            "INSERT INTO eval (codigo, numero, curso, n_eval, anno) "
            "SELECT ?, h.numero, ?, ?, ? FROM historia h WHERE h.anno = ? AND h.grupo = ? AND h.curso = ? "
            "AND h.estado IN ('A', 'F') AND NOT EXISTS (SELECT 1 FROM eval e WHERE e.numero = h.numero "
            "AND e.anno = ? AND e.curso = ? AND e.n_eval = ?)"),
        {m_options.centre, m_selection.curso, m_selection.nEval, m_selection.anno, m_selection.anno,
         m_selection.grupo, m_selection.curso, m_selection.anno, m_selection.curso, m_selection.nEval});
    // Read before the commit: the number of `eval` rows this INSERT ... SELECT added.
    const int created = q.numRowsAffected();
    transaction.commit();
    return created;
}

QString PrimaryGradeStore::texto(const QSqlQuery& row, const char* column) {
    return row.value(QString::fromLatin1(column)).toString().trimmed();
}

PrimaryGradeStore::Loaded PrimaryGradeStore::cargarFilas(const QString& religion,
                                                         const AreaValues& areas) const {
    Loaded loaded;
    // An empty group returns at once with no rows, so no `eval` rows are created for it.
    loaded.alumnos = contarAlumnos();
    if (loaded.alumnos == 0)
        return loaded;
    // The query below joins `eval` with an inner join, so a student with no row for this
    // evaluation would be left out. Creating the missing rows first lists every active or
    // finalised student.
    existeEvaluacion();

    QString sql = QStringLiteral(
        "SELECT a.numero, a.ape1, a.ape2, a.nomb, h.idio2, h.reli, h.objetivos, h.promo, h.estado, "
        "e.cno, e.cso, e.cmo, e.eao, e.efo, e.eco, e.epo, e.lco, e.le1o, e.le2o, e.mao, e.muo, e.reo, "
        "e.cnm, e.csm, e.cmm, e.eam, e.efm, e.ecm, e.epm, e.lcm, e.le1m, e.le2m, e.mam, e.mum, e.rem, "
        "e.o1o, e.o2o, e.o2m "
        "FROM alumnos a JOIN historia h ON a.numero = h.numero "
        "JOIN eval e ON e.numero = h.numero AND e.anno = h.anno "
        "WHERE e.n_eval = ? AND e.curso = h.curso AND h.anno = ? AND h.grupo = ? AND h.curso = ? "
        "AND h.estado IN ('A', 'F')");
    QVariantList values{m_selection.nEval, m_selection.anno, m_selection.grupo, m_selection.curso};
    // A religion teacher passes its religion code and sees only the students with that code. Any
    // other role passes an empty string and sees the whole group.
    if (!religion.isEmpty()) {
        sql += QStringLiteral(" AND h.reli = ?");
        values.append(religion);
    }
    QSqlQuery q = db::run(m_db, sql + QStringLiteral(" ORDER BY a.numero"), values);

    while (q.next()) {
        GridRow row;
        row.key = texto(q, "numero");
        const QString ape2 = texto(q, "ape2");
        // The name is "ape1 ape2, nomb", with the second surname dropped when it is empty: "Gil",
        // "", "Ana" gives "Gil, Ana".
        row.name = texto(q, "ape1") + (ape2.isEmpty() ? QString() : u' ' + ape2) + QStringLiteral(", ") +
                   texto(q, "nomb");
        QHash<QString, QString>& v = row.values;
        if (noSecondLanguage(texto(q, "idio2"))) {
            v.insert(QStringLiteral("a16c"), kNotTaken);
            v.insert(QStringLiteral("a16m"), kNotTaken);
        } else {
            // The student takes the language: a stored "**" is a cell still to grade.
            v.insert(QStringLiteral("a16c"), fileValue(texto(q, "le2o")));
            v.insert(QStringLiteral("a16m"), fileValue(texto(q, "le2m")));
        }
        // Inserted before the areas callback runs, so the callback can read the religion code from
        // the values it receives.
        v.insert(QStringLiteral("reli"), texto(q, "reli"));
        v.insert(QStringLiteral("a22c"), texto(q, "objetivos"));
        v.insert(QStringLiteral("promo"), texto(q, "promo"));
        // Without `conOptast` the "Prof/Ref" cell stays empty, whatever `o1o` holds.
        v.insert(QStringLiteral("a32c"), m_options.conOptast ? texto(q, "o1o") : QString());
        const QString estado = texto(q, "estado");
        v.insert(QStringLiteral("estado"), estado);
        // One finalised student is enough to set the flag for the whole load.
        if (estado == u"F")
            loaded.finalised = true;
        areas(q, v);
        loaded.rows.append(std::move(row));
    }
    return loaded;
}

PrimaryGradeStore::Loaded PrimaryGradeStore::Cargardatos() const {
    // Only the first four characters of the school year count. They are compared as text, which
    // orders four-digit years correctly.
    const QString year = m_selection.anno.left(4);
    // A role with a religion code, such as "REC" or "REV", lists only that religion's students.
    return cargarFilas(materiaAReligion(m_options.role), [&](const QSqlQuery& q, QHash<QString, QString>& v) {
        // Knowledge of the environment and artistic education are not graded here.
        for (const char* field : {"a23c", "a23m", "a12c", "a12m"})
            v.insert(QString::fromLatin1(field), kNotTaken);
        for (const auto& [field, column] : plainColumns())
            v.insert(QString::fromLatin1(field), texto(q, column));
        if (noReligion(v.value(QStringLiteral("reli")))) {
            v.insert(QStringLiteral("a18c"), kNotTaken);
            v.insert(QStringLiteral("a18m"), kNotTaken);
        } else {
            v.insert(QStringLiteral("a18c"), texto(q, "reo"));
            v.insert(QStringLiteral("a18m"), texto(q, "rem"));
        }
        // Civic and ethical values: not graded in 2022/2023, and afterwards only in the sixth year.
        if (year == u"2022" || (year > u"2022" && m_selection.curso != u"P6")) {
            v.insert(QStringLiteral("a19c"), kNotTaken);
            v.insert(QStringLiteral("a19m"), kNotTaken);
        } else if (year > u"2022") {
            v.insert(QStringLiteral("a19c"), texto(q, "o2o"));
            v.insert(QStringLiteral("a19m"), texto(q, "o2m"));
        }
    });
}

int PrimaryGradeStore::refrescar(GradeGridModel& grid, const QList<GroupGradeFile::Line>& lines,
                                 const QList<RefreshedField>& fields) {
    // Counts the grid rows that found a line, even when the field list is empty.
    int refreshed = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QString numero = grid.rowAt(row).key;
        const auto line =
            std::find_if(lines.cbegin(), lines.cend(), [&numero](const GroupGradeFile::Line& l) {
                // Field 1 of a file line holds the student number. Each grid row searches all
                // lines, so the cost grows with rows times lines.
                return l.values.at(1).trimmed() == numero;
            });
        if (line == lines.cend())
            continue;
        for (const RefreshedField& field : fields) {
            // A cell of an area the student does not take keeps its mark instead of taking the
            // copy's value.
            if (field.keepsNotTaken && grid.value(row, field.gridField) == kNotTaken)
                continue;
            // The line must have at least `fileField + 1` values, because `at` does not check the
            // range.
            grid.setStoredValue(row, field.gridField, line->values.at(field.fileField));
        }
        ++refreshed;
    }
    return refreshed;
}

int PrimaryGradeStore::recarga(GradeGridModel& grid, const QList<GroupGradeFile::Line>& lines,
                               const QString& role, bool bloqueoEspecialidades) {
    // The role and the specialists' lock choose which columns the role does not own; only those
    // are refreshed.
    return refrescar(grid, lines, refreshedFields(role, bloqueoEspecialidades));
}

int PrimaryGradeStore::grabarFilas(const GradeGridModel& grid, const QDate& fEval,
                                   const EvalValues& areas) const {
    // All rows are written in one transaction and committed together after the loop.
    db::Transaction transaction(m_db);
    int written = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        // Finalised students' grades are closed, so their rows write neither `eval` nor
        // `historia`.
        if (grid.value(row, QStringLiteral("estado")) == u"F")
            continue;
        const QString numero = grid.rowAt(row).key;
        // The law's callback supplies the area columns. The centre, stage and date are added after
        // it, so they replace any keys with the same names.
        QVariantMap values = areas(row);
        values.insert(QStringLiteral("codigo"), m_options.centre);
        // The stage is the first character of the course: "P6" gives "P".
        values.insert(QStringLiteral("etapa"), m_selection.curso.left(1));
        // An invalid date is stored as null rather than as an empty string.
        values.insert(QStringLiteral("f_eval"),
                      fEval.isValid() ? QVariant(fEval.toString(Qt::ISODate)) : QVariant());
        // The key is the student, year, course and evaluation, the same four values
        // existeEvaluacion matches on.
        db::upsert(m_db, QStringLiteral("eval"),
                   {{QStringLiteral("numero"), numero},
                    {QStringLiteral("anno"), m_selection.anno},
                    {QStringLiteral("curso"), m_selection.curso},
                    {QStringLiteral("n_eval"), m_selection.nEval}},
                   values);
        // The promotion lives in `historia`, not in `eval`, so it takes a separate update per
        // student.
        db::run(m_db,
                QStringLiteral("UPDATE historia SET promo = ? WHERE numero = ? AND anno = ? AND curso = ?"),
                {grid.value(row, QStringLiteral("promo")), numero, m_selection.anno, m_selection.curso});
        ++written;
    }
    transaction.commit();
    return written;
}

int PrimaryGradeStore::grabar(const GradeGridModel& grid, const QDate& fEval) const {
    return grabarFilas(grid, fEval, [&grid](int row) {
        const auto cell = [&](const char* field) { return grid.value(row, QString::fromLatin1(field)); };
        // These mappings are not in plainColumns. The second language goes through fileValue, so a
        // not-taken cell is written empty.
        QVariantMap values{
            {QStringLiteral("cmo"), cell("a23c")},
            {QStringLiteral("cmm"), cell("a23m")},
            {QStringLiteral("eao"), cell("a12c")},
            {QStringLiteral("eam"), cell("a12m")},
            {QStringLiteral("le2o"), fileValue(cell("a16c"))},
            {QStringLiteral("le2m"), fileValue(cell("a16m"))},
            {QStringLiteral("o1o"), cell("a32c")},
        };
        for (const auto& [field, column] : plainColumns())
            values.insert(QString::fromLatin1(column), cell(field));
        // An area the student does not take keeps what the tables hold.
        if (cell("a18c") != kNotTaken) {
            values.insert(QStringLiteral("reo"), cell("a18c"));
            values.insert(QStringLiteral("rem"), cell("a18m"));
        }
        if (cell("a19c") != kNotTaken) {
            values.insert(QStringLiteral("o2o"), cell("a19c"));
            values.insert(QStringLiteral("o2m"), cell("a19m"));
        }
        return values;
    });
}

bool PrimaryGradeStore::tutorgrabaespecialidades(const QSqlDatabase& db, const QString& grupo,
                                                 const QString& anno4) {
    // Groups are looked up by the first three characters of the group code.
    QSqlQuery q = db::run(db, QStringLiteral("SELECT evaluaespe FROM grupos WHERE clave = ? AND anno = ?"),
                          {grupo.left(3), anno4});
    // A group with no row for that year counts as not grading the specialists' areas.
    if (!q.next())
        return false;
    const QString value = q.value(0).toString().trimmed();
    // Either "1" or "true" in any letter case counts as set; any other text counts as not set.
    return value == u"1" || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QDate PrimaryGradeStore::fechaEvaluacion(const QSqlDatabase& db, const GroupSelection& selection) {
    return tz::evaluation::fechaEvaluacion(db, selection.curso, selection.nEval, selection.anno);
}

QStringList PrimaryGradeStore::cursosGrupo(const QSqlDatabase& db, const QString& grupo,
                                           const QString& anno) {
    // Only courses that are not empty and still have students who have not left ("T", "O") are
    // listed, in sorted order.
    QSqlQuery q = db::run(db,
                          QStringLiteral("SELECT DISTINCT curso FROM historia WHERE anno = ? AND grupo = ? "
                                         "AND coalesce(curso, '') <> '' AND coalesce(estado, '') NOT IN "
                                         "('T', 'O') ORDER BY curso"),
                          {anno, grupo});
    QStringList courses;
    while (q.next())
        courses.append(q.value(0).toString().trimmed());
    return courses;
}

} // namespace tz::evaluation::primary
