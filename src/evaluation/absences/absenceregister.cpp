/*
 * Keeps the absence table `regausal` of the work database. Every reader selects the shared column
 * list `kColumns` and turns each row into an Absence, and every writer runs its change inside a
 * `db::Transaction`. When the register has an unsent file, `insert`, `remove` and `update` also
 * record the day's `dayKey` in UnsentWork inside that same transaction, so the row and its unsent
 * mark commit or roll back together. `merge` and `forgetSent` read those keys back: `merge` lets
 * the server's copy replace or remove only days not held as unsent, and `forgetSent` clears the
 * keys once the register and the sent file agree.
 */
#include "absenceregister.h"

#include "evaluation/common/unsentwork.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <QSet>
#include <QSqlQuery>

namespace tz::evaluation {

using db::run;

namespace {

// The column order that `absenceOf` reads by position; every SELECT that feeds it must use this
// list with the table aliased as `r`.
const QString kColumns = QStringLiteral("r.anno, r.numero, r.f_ini, r.justifi, r.sesion, r.observa");

// `f_ini` is parsed as ISO text, so a stored value in another form gives an invalid date, and any
// nonzero `justifi` counts as justified.
Absence absenceOf(const QSqlQuery& q) {
    Absence absence;
    absence.anno = q.value(0).toString();
    absence.numero = q.value(1).toString();
    absence.fecha = QDate::fromString(q.value(2).toString(), Qt::ISODate);
    absence.justificada = q.value(3).toInt() != 0;
    absence.sesion = q.value(4).toString();
    absence.observa = q.value(5).toString();
    return absence;
}

// Reads every remaining row in the order the query sorted them.
QList<Absence> absencesOf(QSqlQuery q) {
    QList<Absence> absences;
    while (q.next())
        absences.append(absenceOf(q));
    return absences;
}

using Day = QPair<QString, QDate>;

// Keys absences by student and date; when two share a key, the later one in the list wins, so each
// day appears once.
QHash<Day, Absence> byDay(const QList<Absence>& absences) {
    QHash<Day, Absence> days;
    for (const Absence& absence : absences)
        days.insert({absence.numero, absence.fecha}, absence);
    return days;
}

// `mes` is bound as it comes: a null QVariant leaves the month empty, and a number such as 10
// fills it.
void insertRow(const QSqlDatabase& db, const Absence& a, const QString& centre, const QVariant& mes) {
    run(db,
        QStringLiteral(
            "INSERT INTO trabajo.regausal (anno, codigo, f_ini, justifi, mes, numero, sesion, observa) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {a.anno, centre, a.fecha, a.justificada ? 1 : 0, mes, a.numero, a.sesion, a.observa});
}

// Deletes by student, school year and date; deleting a day that has no row changes nothing.
void removeRow(const QSqlDatabase& db, const QString& numero, const QString& anno, const QDate& day) {
    run(db, QStringLiteral("DELETE FROM trabajo.regausal WHERE numero = ? AND anno = ? AND f_ini = ?"),
        {numero, anno, day});
}

} // namespace

AbsenceRegister::AbsenceRegister(QSqlDatabase db) : m_db(std::move(db)) {}

AbsenceRegister::AbsenceRegister(QSqlDatabase db, QString unsentFile)
    : m_db(std::move(db)), m_unsentFile(std::move(unsentFile)) {}

// For example, numero "000101" and 5 October 2026 give "000101|2026-10-05"; `forgetSent` splits
// keys back at the first bar.
QString AbsenceRegister::dayKey(const QString& numero, const QDate& day) {
    return numero + u'|' + day.toString(Qt::ISODate);
}

// A register built without an unsent file records nothing, so its writes are never held back from
// a merge.
void AbsenceRegister::recordUnsent(const QString& numero, const QDate& day) const {
    if (!m_unsentFile.isEmpty())
        UnsentWork(m_db, m_unsentFile).record(dayKey(numero, day));
}

// The delete and all the inserts share one transaction; an error before the commit leaves the
// former rows in place.
void AbsenceRegister::replaceAll(const QList<Absence>& absences, const QString& centre) {
    db::Transaction transaction(m_db);
    run(m_db, QStringLiteral("DELETE FROM trabajo.regausal"));
    // Rows taken from the file leave the month empty, as the calendar's own rows do not.
    for (const Absence& absence : absences)
        insertRow(m_db, absence, centre, QVariant());
    transaction.commit();
}

// Only the first matching row is read; the date is bound as a QDate.
std::optional<Absence> AbsenceRegister::find(const QString& numero, const QString& anno,
                                             const QDate& day) const {
    QSqlQuery q = run(m_db,
                      QStringLiteral("SELECT %1 FROM trabajo.regausal r WHERE r.numero = ? AND r.anno = ? "
                                     "AND r.f_ini = ?")
                          .arg(kColumns),
                      {numero, anno, day});
    if (!q.next())
        return std::nullopt;
    return absenceOf(q);
}

// The delete first lets a second mark of the same day replace the former one, with its new session
// and justification; `mes` gets the date's month, for example 10 for a day of October.
void AbsenceRegister::insert(const Absence& absence, const QString& centre) {
    db::Transaction transaction(m_db);
    removeRow(m_db, absence.numero, absence.anno, absence.fecha);
    insertRow(m_db, absence, centre, absence.fecha.month());
    recordUnsent(absence.numero, absence.fecha);
    transaction.commit();
}

// The day is recorded as unsent even when there was no row to delete.
void AbsenceRegister::remove(const QString& numero, const QString& anno, const QDate& day) {
    db::Transaction transaction(m_db);
    removeRow(m_db, numero, anno, day);
    recordUnsent(numero, day);
    transaction.commit();
}

// A day without a row is left unchanged, but it is still recorded as unsent.
void AbsenceRegister::update(const QString& numero, const QString& anno, const QDate& day, bool justificada,
                             const QString& observa) {
    db::Transaction transaction(m_db);
    run(m_db,
        QStringLiteral("UPDATE trabajo.regausal SET justifi = ?, observa = ? WHERE numero = ? AND anno = ? "
                       "AND f_ini = ?"),
        {justificada ? 1 : 0, observa, numero, anno, day});
    recordUnsent(numero, day);
    transaction.commit();
}

// The range runs from the 1st of the month up to, but not including, the 1st of the next. For
// example, year 2026 and month 12 give 2026-12-01 to 2027-01-01, and the result is the day numbers
// in date order.
QList<int> AbsenceRegister::markedDays(const QString& numero, const QString& anno, int year,
                                       int month) const {
    QSqlQuery q = run(m_db,
                      QStringLiteral("SELECT f_ini FROM trabajo.regausal WHERE numero = ? AND anno = ? "
                                     "AND f_ini >= ? AND f_ini < ? ORDER BY f_ini"),
                      {numero, anno, QDate(year, month, 1), QDate(year, month, 1).addMonths(1)});
    QList<int> days;
    while (q.next())
        days.append(QDate::fromString(q.value(0).toString(), Qt::ISODate).day());
    return days;
}

QList<Absence> AbsenceRegister::ofStudent(const QString& numero, const QString& anno) const {
    return absencesOf(
        run(m_db,
            QStringLiteral("SELECT %1 FROM trabajo.regausal r WHERE r.numero = ? AND r.anno = ? "
                           "ORDER BY r.f_ini DESC")
                .arg(kColumns),
            {numero, anno}));
}

// Every student's absences of the school year, whatever their group.
QList<Absence> AbsenceRegister::ofYear(const QString& anno) const {
    return absencesOf(
        run(m_db,
            QStringLiteral("SELECT %1 FROM trabajo.regausal r WHERE r.anno = ? ORDER BY r.numero, r.f_ini")
                .arg(kColumns),
            {anno}));
}

// An enrolment whose `estado` is NULL also counts, since COALESCE turns it into an empty string,
// which differs from 'T'.
QList<Absence> AbsenceRegister::ofGroup(const QString& anno, const QString& group) const {
    // EXISTS, not a join: a student with two enrolments in the group is written once.
    return absencesOf(
        run(m_db,
            QStringLiteral("SELECT %1 FROM trabajo.regausal r WHERE r.anno = ? AND EXISTS "
                           "(SELECT 1 FROM historia h WHERE h.numero = r.numero AND h.anno = r.anno "
                           "AND h.grupo = ? AND COALESCE(h.estado, '') <> 'T') "
                           "ORDER BY r.numero, r.f_ini")
                .arg(kColumns),
            {anno, group}));
}

AbsenceRegister::MergeResult AbsenceRegister::merge(const QList<Absence>& server, const QString& anno,
                                                    const QString& group, const QString& centre,
                                                    bool removeMissing) {
    // Without the unsent file there is no way to tell local changes from the server's, so the
    // merge refuses to run instead of overwriting them.
    if (m_unsentFile.isEmpty())
        throw Error(
            QStringLiteral("El registro de faltas no sabe de qué archivo es lo que no se ha enviado."));
    const UnsentWork unsent(m_db, m_unsentFile);
    db::Transaction transaction(m_db);
    // A snapshot of the group's days taken before any change; both loops below read it, so the
    // rows the first loop writes do not affect the second.
    const QHash<Day, Absence> here = byDay(ofGroup(anno, group));
    QList<UnsentWork::Entry> held;
    // Each held day is offered to `resolveUnknown` as a key with its other fields empty; the
    // unsent list is read only after that call, so anything it adds is already honoured below.
    for (auto it = here.cbegin(); it != here.cend(); ++it)
        held.append({dayKey(it.key().first, it.key().second), {}, {}});
    unsent.resolveUnknown(held);
    QSet<QString> notSent;
    for (const UnsentWork::Entry& entry : unsent.entries())
        notSent.insert(entry.key);

    // Lookups and deletions use the `anno` argument, while `insertRow` writes each server
    // absence's own `anno`.
    const QHash<Day, Absence> there = byDay(server);
    MergeResult result;
    for (auto it = there.cbegin(); it != there.cend(); ++it) {
        const std::optional<Absence> local = find(it.key().first, anno, it.key().second);
        // A day already equal to the server's counts in no total. A server day missing here gives
        // nullopt, which differs, so it is taken unless it is unsent. For example, the server
        // holds days A and B and the register holds a different B and an unsent C: A and B are
        // taken (taken 2), and C stays (keptUnsent 1).
        if (local == it.value())
            continue;
        if (notSent.contains(dayKey(it.key().first, it.key().second))) {
            ++result.keptUnsent;
            continue;
        }
        // The local row is deleted and the server's version inserted with `mes` left empty, as
        // `replaceAll` does.
        removeRow(m_db, it.key().first, anno, it.key().second);
        insertRow(m_db, it.value(), centre, QVariant());
        ++result.taken;
    }
    // Second pass: days this group holds locally that the server's copy no longer has.
    for (auto it = here.cbegin(); it != here.cend(); ++it) {
        if (there.contains(it.key()))
            continue;
        if (notSent.contains(dayKey(it.key().first, it.key().second))) {
            ++result.keptUnsent;
            continue;
        }
        // With `removeMissing` false these days stay and are counted in no total.
        if (!removeMissing)
            continue;
        removeRow(m_db, it.key().first, anno, it.key().second);
        ++result.removed;
    }
    transaction.commit();
    return result;
}

void AbsenceRegister::forgetSent(const QList<Absence>& sent, const QString& anno) {
    if (m_unsentFile.isEmpty())
        throw Error(
            QStringLiteral("El registro de faltas no sabe de qué archivo es lo que no se ha enviado."));
    const UnsentWork unsent(m_db, m_unsentFile);
    const QHash<Day, Absence> inFile = byDay(sent);
    db::Transaction transaction(m_db);
    // Each unsent key is split back into student and date and compared with both the register and
    // the sent file.
    for (const UnsentWork::Entry& entry : unsent.entries()) {
        const qsizetype bar = entry.key.indexOf(u'|');
        const Day day{entry.key.left(bar), QDate::fromString(entry.key.mid(bar + 1), Qt::ISODate)};
        const std::optional<Absence> local = find(day.first, anno, day.second);
        const std::optional<Absence> there =
            inFile.contains(day) ? std::optional(inFile.value(day)) : std::nullopt;
        // A key is forgotten when the register and the file hold the same absence for the day, or
        // when neither holds one, as for a day removed here and absent from the file. A key with
        // nothing before the bar stays.
        if (bar > 0 && local == there)
            unsent.forget(entry.key);
    }
    // The unsent state becomes known, so a later merge stops counting every held day as unsent.
    unsent.setKnown();
    transaction.commit();
}

// With no unsent file there is nothing to count, so the result is 0.
int AbsenceRegister::unsentDays() const {
    if (m_unsentFile.isEmpty())
        return 0;
    return int(UnsentWork(m_db, m_unsentFile).entries().size());
}

} // namespace tz::evaluation
