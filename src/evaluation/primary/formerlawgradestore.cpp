/*
 * Loads and saves one primary group's grades for an evaluation under law "4" or "5" by wrapping a
 * PrimaryGradeStore that runs the queries. The tables here map grid fields to `eval` columns, and
 * the lambdas passed to cargarFilas and grabarFilas fill or read one row at a time. Cargardatos
 * marks the areas a student does not take, judged from the course and the religion code. grabar
 * reverses the mapping and leaves out what that marker stands for. grabarobjetivos writes the
 * objectives mark to `historia` on its own, and recarga only chooses which fields a newer copy
 * refreshes.
 */
#include "formerlawgradestore.h"

#include "data/codetables.h"
#include "evaluation/primary/formerlawgrid.h"
#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::evaluation::primary {

namespace {

// Cargardatos writes this marker into cells and grabar tests cells against it, so both sides use
// the same value.
const QString kNotTaken = tz::data::codes::notTaken();

using Pairs = QList<std::pair<const char*, const char*>>;

// Grid field <- `eval` column, the same under both laws.
const Pairs& commonColumns() {
    // Built once on first call. Each pair is field then column: the loader reads `column` into
    // `field`, and grabar writes `field` back to `column`.
    static const Pairs pairs{{"a14c", "lco"}, {"a14m", "lcm"}, {"a15c", "le1o"}, {"a15m", "le1m"},
                             {"a17c", "mao"}, {"a17m", "mam"}, {"a20c", "epo"},  {"a21c", "muo"}};
    return pairs;
}

// Grid field <- `eval` column of the first four areas, by law.
const Pairs& lawColumns(bool ley4) {
    // The same `eval` columns sit one area later under "4" than under "5": "eao" is a11 under "4"
    // but a12 under "5", and "efo" is a12 against a13. A load and its save must therefore use the
    // same law.
    static const Pairs ley5{{"a10c", "cno"}, {"a10m", "cnm"}, {"a11c", "cso"}, {"a11m", "csm"},
                            {"a12c", "eao"}, {"a12m", "eam"}, {"a13c", "efo"}, {"a13m", "efm"}};
    static const Pairs ley4Pairs{{"a10c", "cmo"}, {"a10m", "cmm"}, {"a11c", "eao"}, {"a11m", "eam"},
                                 {"a12c", "efo"}, {"a12m", "efm"}, {"a13c", "eco"}, {"a13m", "ecm"}};
    // False, which Cargardatos also passes for an empty or unknown law, reads the law "5" columns.
    return ley4 ? ley4Pairs : ley5;
}

QString fileValue(const QString& cell) {
    // Turns the not-taken marker into an empty string, so the second language columns are written
    // empty rather than with the marker; any other cell passes through unchanged.
    return cell == kNotTaken ? QString() : cell;
}

} // namespace

// `db` is used by m_base before it is moved into m_db. This works only while m_base is declared
// before m_db, since members initialise in declaration order.
FormerLawGradeStore::FormerLawGradeStore(QSqlDatabase db, GroupSelection selection,
                                         PrimaryGradeStore::Options options, QString ley)
    : m_base(db, std::move(selection), std::move(options)), m_db(std::move(db)), m_ley(std::move(ley)) {}

PrimaryGradeStore::Loaded FormerLawGradeStore::Cargardatos() const {
    // An empty or unknown law counts as "5" when loading; only grabar tells the two apart.
    const bool ley4 = m_ley == formerlaw::kLey4;
    const QString curso = selection().curso;
    const QString role = m_base.role();
    // The role's religion code, empty for other roles, goes to cargarFilas with a lambda that maps
    // each loaded row's columns into `v`.
    return m_base.cargarFilas(
        formerlaw::religionDelRol(role), [&](const QSqlQuery& q, QHash<QString, QString>& v) {
            // The `+` builds a temporary list that lives for the whole loop; the two lists share
            // no field, so their order does not matter.
            for (const auto& [field, column] : lawColumns(ley4) + commonColumns())
                v.insert(QString::fromLatin1(field), PrimaryGradeStore::texto(q, column));
            // Citizenship is not taught in the fifth year.
            if (ley4 && curso == u"P5") {
                v.insert(QStringLiteral("a13c"), kNotTaken);
                v.insert(QStringLiteral("a13m"), kNotTaken);
            }
            // `reli` comes from the values already in `v`, not from the query; an absent key reads
            // as empty.
            const QString reli = v.value(QStringLiteral("reli"));
            const QString reo = PrimaryGradeStore::texto(q, "reo");
            const QString rem = PrimaryGradeStore::texto(q, "rem");
            // By default the religion grade and measure fill a18, and a19 is not taken; the
            // branches below change that.
            QString a18c = reo, a18m = rem, a19c = kNotTaken, a19m = kNotTaken;
            // Under "4" an empty code keeps the religion marks; only "11" and "00" change them.
            if (ley4) {
                // No religion chosen ("11", "00"): not evaluated.
                if (reli == u"11" || reli == u"00") {
                    // The grade becomes "NE" rather than the marker, and siguienteNota also treats
                    // "NE" as ending the row.
                    a18c = QStringLiteral("NE");
                    a18m = kNotTaken;
                }
            } else if (reli.isEmpty() || reli == u"00") {
                a18c = a18m = kNotTaken;
            } else if (reli == u"15") {
                // Social values, the alternative to religion, keep their grade in the religion columns.
                a18c = a18m = kNotTaken;
                // E.g. reli "15", reo "7", rem "RE": a18c and a18m get the marker, a19c gets "7"
                // and a19m gets "RE". grabar sends a19 back to reo and rem.
                a19c = reo;
                a19m = rem;
            }
            v.insert(QStringLiteral("a18c"), a18c);
            v.insert(QStringLiteral("a18m"), a18m);
            v.insert(QStringLiteral("a19c"), a19c);
            v.insert(QStringLiteral("a19m"), a19m);
        });
}

int FormerLawGradeStore::recarga(GradeGridModel& grid, const QList<GroupGradeFile::Line>& lines,
                                 const QString& ley, const QString& role, bool bloqueoEspecialidades) {
    // Returns whatever refrescar returns; the law and role only choose which fields are taken from
    // `lines`.
    return PrimaryGradeStore::refrescar(grid, lines,
                                        formerlaw::refreshedFields(ley, role, bloqueoEspecialidades));
}

int FormerLawGradeStore::grabar(const GradeGridModel& grid, const QDate& fEval) const {
    // `known` is false for an empty or other law, and such saves stop after the shared columns.
    const bool known = m_ley == formerlaw::kLey4 || m_ley == formerlaw::kLey5;
    const bool ley4 = m_ley == formerlaw::kLey4;
    // grabarFilas calls the lambda for each row it writes; the lambda returns that row's values
    // keyed by `eval` column.
    return m_base.grabarFilas(grid, fEval, [&](int row) {
        const auto cell = [&](const char* field) { return grid.value(row, QString::fromLatin1(field)); };
        QVariantMap values;
        for (const auto& [field, column] : commonColumns())
            values.insert(QString::fromLatin1(column), cell(field));
        // The second language (a16) is mapped here rather than in commonColumns, so that a
        // not-taken cell is written empty.
        values.insert(QStringLiteral("le2o"), fileValue(cell("a16c")));
        values.insert(QStringLiteral("le2m"), fileValue(cell("a16m")));
        values.insert(QStringLiteral("o1o"), cell("a32c"));
        // An area the student does not take keeps what the tables hold.
        if (cell("a18c") != kNotTaken) {
            // A "NE" grade passes the test above, so reo receives "NE" and rem receives the a18m
            // cell.
            values.insert(QStringLiteral("reo"), cell("a18c"));
            values.insert(QStringLiteral("rem"), cell("a18m"));
        }
        if (!known)
            return values;
        // Law columns go in after the shared ones. Inserting a key twice keeps the later value,
        // and the two overrides below rely on that.
        for (const auto& [field, column] : lawColumns(ley4))
            values.insert(QString::fromLatin1(column), cell(field));
        if (ley4) {
            // Citizenship not taught: written empty.
            if (cell("a13c") == kNotTaken) {
                // Replaces the marker that the loop above just inserted for a13.
                values.insert(QStringLiteral("eco"), QString());
                values.insert(QStringLiteral("ecm"), QString());
            }
        } else if (cell("a19c") != kNotTaken) {
            values.insert(QStringLiteral("reo"), cell("a19c"));
            values.insert(QStringLiteral("rem"), cell("a19m"));
        }
        return values;
    });
}

int FormerLawGradeStore::grabarobjetivos(const GradeGridModel& grid) const {
    const GroupSelection& s = selection();
    // All updates share one transaction, committed once after the loop.
    db::Transaction transaction(m_db);
    int written = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        // Rows whose `estado` is "F" are skipped, as grabar also skips finalised students.
        if (grid.value(row, QStringLiteral("estado")) == u"F")
            continue;
        // The student's own enrolment only: the number is matched whole, never as the beginning of
        // another student's; an enrolment gone since the load is not made up again.
        QSqlQuery q = db::run(m_db,
                              QStringLiteral("UPDATE historia SET objetivos = ?, etapa = ?, codigo = ? "
                                             "WHERE numero = ? AND anno = ? AND curso = ?"),
                              {grid.value(row, QStringLiteral("a22c")), s.curso.left(1), m_base.centre(),
                               grid.rowAt(row).key, s.anno, s.curso});
        // Only rows the UPDATE matched are counted, so an enrolment missing for this year and
        // course is neither created nor counted. `etapa` is the course's first letter, e.g. "P"
        // for "P4".
        if (q.numRowsAffected() > 0)
            ++written;
    }
    transaction.commit();
    return written;
}

} // namespace tz::evaluation::primary
