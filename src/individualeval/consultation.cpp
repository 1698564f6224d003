/*
 * Reads one student's individualised-evaluation records and writes the year-6 results.
 * listStudents builds the name list and matching filters it as the user types; enrolments and
 * storedResults then show the student's enrolments in the level's course and the rows kept in the
 * level's table. checkCentre with refusal, and globalRefusal or partialRefusal, give the reasons a
 * year-6 write is refused. saveGlobal and savePartials write through store, as one upsert keyed on
 * the start year and the student number.
 */
#include "consultation.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::individualeval {

using tz::db::run;

namespace {

// The last start year before the level's evaluation existed.
QString yearBefore(Level level) {
    // For year 6 this gives "2014", so the queries' text comparison `substr(anno, 1, 4) > '2014'`
    // keeps start years from 2015 on; four-digit years compare correctly as text.
    return QString::number(firstStartYear(level) - 1);
}

// Results are trimmed so that padded codes and years compare equal to typed ones.
QString text(const QSqlQuery& q, int column) {
    return q.value(column).toString().trimmed();
}

} // namespace

QList<ListedStudent> listStudents(const QSqlDatabase& db, Level level, Origin origin) {
    // DISTINCT lists a student with several enrolments once. coalesce keeps a missing name part
    // from turning the whole name NULL. A missing second surname still leaves its space, as in
    // "GARCIA , ANA". The table name comes from the enum, never from input.
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT DISTINCT coalesce(a.ape1, '') || ' ' || coalesce(a.ape2, '') || "
                           "', ' || coalesce(a.nomb, '') AS alu, a.numero FROM historia h JOIN %1 a "
                           "ON a.numero = h.numero WHERE h.curso = ? AND substr(h.anno, 1, 4) > ? "
                           "ORDER BY alu COLLATE %2, a.numero")
                .arg(origin == Origin::Current ? QStringLiteral("alumnos") : QStringLiteral("halumnos"),
                     QLatin1String(tz::db::kSpanishCollation)),
            {courseOf(level), yearBefore(level)});
    QList<ListedStudent> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

// An empty `typed` returns the list unchanged; otherwise "gar" keeps "GARCIA , ANA" and drops
// "LOPEZ GARCIA, LUIS".
QList<ListedStudent> matching(const QList<ListedStudent>& students, const QString& typed) {
    if (typed.isEmpty())
        return students;
    QList<ListedStudent> out;
    for (const ListedStudent& s : students)
        if (s.alu.startsWith(typed, Qt::CaseInsensitive))
            out.append(s);
    return out;
}

QList<LevelEnrolment> enrolments(const QSqlDatabase& db, Level level, const QString& numero) {
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT anno, codigo, curso FROM historia WHERE numero = ? AND curso = ? "
                           "AND substr(anno, 1, 4) > ? ORDER BY anno"),
            {numero, courseOf(level), yearBefore(level)});
    QList<LevelEnrolment> out;
    while (q.next())
        out.append({text(q, 0), text(q, 1), text(q, 2)});
    return out;
}

// The join pairs each stored row with every enrolment of the student whose start year equals the
// row's `anno`, in whatever course. Year 6 selects four result columns and year 3 one, always
// after the four fixed columns.
QList<StoredResult> storedResults(const QSqlDatabase& db, Level level, const QString& numero) {
    const bool sixth = level == Level::Sixth;
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT h.anno, x.anno, h.codigo, x.fecha, %1 FROM %2 x JOIN historia h "
                           "ON x.numero = h.numero WHERE h.numero = ? AND x.anno = substr(h.anno, 1, 4) "
                           "ORDER BY h.anno")
                .arg(sixth ? QStringLiteral("x.cali, x.cmat, x.clen, x.cct") : QStringLiteral("x.cuali"),
                     tableOf(level)),
            {numero});
    QList<StoredResult> out;
    while (q.next()) {
        // Columns 0 to 3 are fixed; the five result fields start empty and only the level's own
        // ones are filled below.
        StoredResult r{text(q, 0), text(q, 1), text(q, 2), dateOf(q.value(3)), {}, {}, {}, {}, {}};
        if (sixth) {
            r.cali = text(q, 4);
            r.cmat = text(q, 5);
            r.clen = text(q, 6);
            r.cct = text(q, 7);
        } else {
            r.cuali = text(q, 4);
        }
        out.append(r);
    }
    return out;
}

const QStringList& regionProvinces() {
    static const QStringList codes{QStringLiteral("05"), QStringLiteral("09"), QStringLiteral("24"),
                                   QStringLiteral("34"), QStringLiteral("37"), QStringLiteral("40"),
                                   QStringLiteral("42"), QStringLiteral("47"), QStringLiteral("49")};
    return codes;
}

// The own centre is accepted before the province test. For example, "47001234" passes by its
// prefix "47", while "28001234" is OtherRegion unless it is this school's code. A blank code is
// NoCode even when `ownCentre` is blank too.
CentreCheck checkCentre(const QString& codigo, const QString& ownCentre) {
    const QString code = codigo.trimmed();
    if (code.isEmpty())
        return CentreCheck::NoCode;
    if (code == ownCentre.trimmed() || regionProvinces().contains(code.left(2)))
        return CentreCheck::InRegion;
    return CentreCheck::OtherRegion;
}

QString refusal(CentreCheck check) {
    switch (check) {
    case CentreCheck::NoCode:
        return QStringLiteral("No hay código de centro");
    case CentreCheck::OtherRegion:
        return QStringLiteral("No es un centro de la Comundad de Valdoria");
    case CentreCheck::InRegion:
        break;
    }
    return {};
}

// "2025/2026" looks up `anno` "2025"; the table name passes checkedIdentifier before it enters the
// SQL.
bool hasStoredRow(const QSqlDatabase& db, Level level, const QString& schoolYear, const QString& numero) {
    return run(db,
               QStringLiteral("SELECT 1 FROM %1 WHERE anno = ? AND numero = ?")
                   .arg(tz::db::checkedIdentifier(tableOf(level))),
               {schoolYear.left(4), numero})
        .next();
}

QString globalRefusal(const QString& grade, const QDate& date, const QString& schoolYear) {
    if (grade.trimmed().isEmpty())
        return QStringLiteral("No hay dato de la calificación");
    if (!date.isValid())
        return QStringLiteral("No hay dato de la fecha del acta");
    if (schoolYear.isEmpty())
        return QStringLiteral("No hay dato del curso académico");
    return {};
}

// Blank partials are allowed. The first non-blank one that is not a complete value, such as "9,",
// is quoted in the refusal.
QString partialRefusal(const QDate& date, const QString& schoolYear, const QStringList& partials) {
    if (!date.isValid())
        return QStringLiteral("No hay dato de la fecha del acta");
    if (schoolYear.isEmpty())
        return QStringLiteral("No hay dato del curso académico");
    for (const QString& p : partials)
        if (!p.trimmed().isEmpty() && !isPartialResult(p.trimmed()))
            return QStringLiteral("El resultado parcial \"%1\" no está completo").arg(p.trimmed());
    return {};
}

namespace {

// `values` is taken by value so that the date can be added to it. An invalid date is stored as a
// null string. Rows are always written to the year-6 table, keyed on the start year and `numero`.
void store(const QSqlDatabase& db, const QString& numero, const QString& schoolYear, QVariantMap values,
           const QDate& date) {
    values.insert(QStringLiteral("fecha"), storedDate(date));
    tz::db::Transaction transaction(db);
    tz::db::upsert(db, tableOf(Level::Sixth),
                   {{QStringLiteral("anno"), schoolYear.left(4)}, {QStringLiteral("numero"), numero}},
                   values);
    transaction.commit();
}

} // namespace

void saveGlobal(const QSqlDatabase& db, const QString& numero, const QString& schoolYear,
                const QString& grade, const QDate& date) {
    store(db, numero, schoolYear, {{QStringLiteral("cali"), grade.trimmed()}}, date);
}

void savePartials(const QSqlDatabase& db, const QString& numero, const QString& schoolYear,
                  const QString& cmat, const QString& clen, const QString& cct, const QDate& date) {
    store(db, numero, schoolYear,
          {{QStringLiteral("cmat"), cmat.trimmed()},
           {QStringLiteral("clen"), clen.trimmed()},
           {QStringLiteral("cct"), cct.trimmed()}},
          date);
}

} // namespace tz::individualeval
