/*
 * Reads the pre-school catalogue from the database and answers fixed per-course lookups. A static
 * table pairs each of six course codes with the `vdrinfhabilidades` column that flags its
 * abilities and with its report type. courseFlag and GetTipoinforme read the same table row, and
 * abilities turns the flag into the column its query tests for 'S'. The query functions run SQL
 * through tz::db::run, with values bound as parameters, and copy each result row into a plain
 * struct in the query's order.
 */
#include "preschoolcatalogue.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::preschool {

using tz::db::run;

namespace {

// One course's entry: its code, its flag column name and its report type, held as UTF-16 literals
// and turned into QString only when looked up.
struct CourseRow {
    const char16_t* curso;
    const char16_t* flag;
    const char16_t* tipoinforme;
};

// The order here is not selector order (preschoolCourses gives that); lookups scan the whole table
// and the codes are distinct, so only membership matters.
constexpr CourseRow kCourseRows[] = {
    {u"I3", u"b1", u"1"}, {u"I4", u"b2", u"2"}, {u"I5", u"b3", u"3"},
    {u"I0", u"b4", u"4"}, {u"I1", u"b5", u"5"}, {u"I2", u"b6", u"6"},
};

// Compares through a QStringView of each literal, so no string is built per row; returns a pointer
// into the static table, or null for an empty or unknown course.
const CourseRow* courseRow(const QString& curso) {
    for (const CourseRow& row : kCourseRows) {
        if (curso == QStringView(row.curso))
            return &row;
    }
    return nullptr;
}

} // namespace

// A function-local static, built on the first call and then shared by reference.
const QStringList& preschoolCourses() {
    static const QStringList courses{QStringLiteral("I0"), QStringLiteral("I1"), QStringLiteral("I2"),
                                     QStringLiteral("I3"), QStringLiteral("I4"), QStringLiteral("I5")};
    return courses;
}

const QStringList& preschoolEvaluations() {
    static const QStringList evaluations{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                         QStringLiteral("F")};
    return evaluations;
}

QString courseFlag(const QString& curso) {
    const CourseRow* row = courseRow(curso);
    return row ? QString::fromUtf16(row->flag) : QString();
}

QString GetTipoinforme(const QString& curso) {
    const CourseRow* row = courseRow(curso);
    return row ? QString::fromUtf16(row->tipoinforme) : QString();
}

// The limit is applied while stepping, not in SQL: the size test comes before next(), so a limit
// of 0 reads no row. coalesce turns a null long text into an empty one.
QList<GradeWord> gradeWords(const QSqlDatabase& db, int limit) {
    QSqlQuery q = run(db, QStringLiteral("SELECT literal_corto, coalesce(literal_largo, '') "
                                         "FROM vdrinfcalificaciones WHERE estado = 1 ORDER BY orden ASC"));
    QList<GradeWord> words;
    while (words.size() < limit && q.next())
        words.append({q.value(0).toString(), q.value(1).toString()});
    return words;
}

QList<Ability> abilities(const QSqlDatabase& db, const QString& curso, const QString& nEval) {
    const QString flag = courseFlag(curso);
    // The flag becomes a column name in the SQL below, so a course without one returns before any
    // query is built.
    if (flag.isEmpty())
        return {};
    // A column name cannot be a bound parameter, so the flag is spliced in through
    // checkedIdentifier while nEval is bound; rows with a null or empty `evaluacion` match every
    // evaluation.
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT b.litcort, a.codihabi, a.literal, a.tipo "
                                     "FROM vdrinfhabilidades a JOIN vdrinftipohabi b ON a.tipo = b.tipo "
                                     "WHERE b.utilizado = 'S' AND a.utilizado = 'S' AND a.%1 = 'S' "
                                     "AND (a.evaluacion = ? OR a.evaluacion IS NULL OR a.evaluacion = '') "
                                     "ORDER BY b.orden, a.orden")
                          .arg(tz::db::checkedIdentifier(flag)),
                      {nEval});
    QList<Ability> list;
    while (q.next()) {
        Ability a;
        // Position in the result, not the table's own `orden`: the third row returned gets 3.
        a.orden = int(list.size()) + 1;
        a.litcort = q.value(0).toString();
        a.codihabi = q.value(1).toString();
        a.literal = q.value(2).toString();
        a.tipo = q.value(3).toString();
        list.append(a);
    }
    return list;
}

QStringList abilityTypes(const QList<Ability>& abilities) {
    QStringList types;
    for (const Ability& a : abilities) {
        // Keeps first-appearance order, which follows the abilities' type order.
        if (!types.contains(a.tipo))
            types.append(a.tipo);
    }
    return types;
}

QStringList coursesOfGroup(const QSqlDatabase& db, const QString& anno, const QString& grupo) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT DISTINCT curso FROM historia WHERE curso IS NOT NULL AND "
                                     "curso <> '' AND grupo = ? AND anno = ? AND estado <> 'T' AND "
                                     "estado <> 'O' ORDER BY curso"),
                      {grupo, anno});
    QStringList courses;
    while (q.next())
        courses.append(q.value(0).toString());
    return courses;
}

QList<Student> students(const QSqlDatabase& db, const QString& anno, const QString& curso,
                        const QString& grupo) {
    // Each name part goes through coalesce because SQL `||` with a NULL yields NULL; the student
    // number breaks ties between equal names.
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT a.numero, coalesce(a.ape1, '') || ' ' || coalesce(a.ape2, '') || "
                           "', ' || coalesce(a.nomb, '') AS alu, coalesce(h.promo, '') "
                           "FROM alumnos a JOIN historia h ON a.numero = h.numero "
                           "WHERE h.anno = ? AND h.estado NOT IN ('T', 'O') AND h.curso = ? "
                           "AND h.grupo = ? ORDER BY alu COLLATE %1, a.numero")
                .arg(QLatin1String(tz::db::kSpanishCollation)),
            {anno, curso, grupo});
    QList<Student> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return list;
}

std::optional<QDate> evaluationDate(const QSqlDatabase& db, const QString& anno, const QString& curso,
                                    const QString& nEval) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT fecha FROM vdrevaluacion WHERE anno = ? AND curso = ? AND "
                                     "evaluacion = ? AND fecha IS NOT NULL AND fecha <> ''"),
                      {anno, curso, nEval});
    // Only the first matching row is read; no row gives no date.
    if (!q.next())
        return std::nullopt;
    // The stored text must be an ISO date; anything else parses invalid and is treated as no date.
    const QDate date = QDate::fromString(q.value(0).toString(), Qt::ISODate);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

// Strictly before: a date exactly 1100 days before today has not passed.
bool evaluationDatePassed(const QDate& evaluation, const QDate& today) {
    return evaluation < today.addDays(-1100);
}

} // namespace tz::preschool
