#include "absenceregister.h"

#include "platform/db/database.h"

#include <QSet>
#include <QSqlQuery>

namespace tz::evaluation {

using db::run;

namespace {

const QString kColumns = QStringLiteral("r.anno, r.numero, r.f_ini, r.justifi, r.sesion, r.observa");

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

QList<Absence> absencesOf(QSqlQuery q) {
    QList<Absence> absences;
    while (q.next())
        absences.append(absenceOf(q));
    return absences;
}

using Day = QPair<QString, QDate>;

QHash<Day, Absence> byDay(const QList<Absence>& absences) {
    QHash<Day, Absence> days;
    for (const Absence& absence : absences)
        days.insert({absence.numero, absence.fecha}, absence);
    return days;
}

void insertRow(const QSqlDatabase& db, const Absence& a, const QString& centre, const QVariant& mes) {
    run(db,
        QStringLiteral(
            "INSERT INTO trabajo.regausal (anno, codigo, f_ini, justifi, mes, numero, sesion, observa) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {a.anno, centre, a.fecha, a.justificada ? 1 : 0, mes, a.numero, a.sesion, a.observa});
}

void removeRow(const QSqlDatabase& db, const QString& numero, const QString& anno, const QDate& day) {
    run(db, QStringLiteral("DELETE FROM trabajo.regausal WHERE numero = ? AND anno = ? AND f_ini = ?"),
        {numero, anno, day});
}

} // namespace

AbsenceRegister::AbsenceRegister(QSqlDatabase db) : m_db(std::move(db)) {}

void AbsenceRegister::replaceAll(const QList<Absence>& absences, const QString& centre) {
    db::Transaction transaction(m_db);
    run(m_db, QStringLiteral("DELETE FROM trabajo.regausal"));
    // Rows taken from the file leave the month empty, as the calendar's own rows do not.
    for (const Absence& absence : absences)
        insertRow(m_db, absence, centre, QVariant());
    transaction.commit();
}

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

void AbsenceRegister::insert(const Absence& absence, const QString& centre) {
    db::Transaction transaction(m_db);
    removeRow(m_db, absence.numero, absence.anno, absence.fecha);
    insertRow(m_db, absence, centre, absence.fecha.month());
    transaction.commit();
}

void AbsenceRegister::remove(const QString& numero, const QString& anno, const QDate& day) {
    removeRow(m_db, numero, anno, day);
}

void AbsenceRegister::update(const QString& numero, const QString& anno, const QDate& day, bool justificada,
                             const QString& observa) {
    run(m_db,
        QStringLiteral("UPDATE trabajo.regausal SET justifi = ?, observa = ? WHERE numero = ? AND anno = ? "
                       "AND f_ini = ?"),
        {justificada ? 1 : 0, observa.left(Absence::kObservaLength), numero, anno, day});
}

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

QList<Absence> AbsenceRegister::ofYear(const QString& anno) const {
    return absencesOf(
        run(m_db,
            QStringLiteral("SELECT %1 FROM trabajo.regausal r WHERE r.anno = ? ORDER BY r.numero, r.f_ini")
                .arg(kColumns),
            {anno}));
}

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

int AbsenceRegister::merge(const QList<Absence>& base, const QList<Absence>& server, const QString& centre) {
    const QHash<Day, Absence> before = byDay(base);
    const QHash<Day, Absence> there = byDay(server);
    QSet<Day> days;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        days.insert(it.key());
    for (auto it = there.cbegin(); it != there.cend(); ++it)
        days.insert(it.key());

    db::Transaction transaction(m_db);
    int taken = 0;
    for (const Day& day : std::as_const(days)) {
        const std::optional<Absence> atBase =
            before.contains(day) ? std::optional(before.value(day)) : std::nullopt;
        const std::optional<Absence> atServer =
            there.contains(day) ? std::optional(there.value(day)) : std::nullopt;
        if (atBase == atServer)
            continue; // the server did not change this day: what the register holds stands
        const QString anno = atServer ? atServer->anno : atBase->anno;
        const std::optional<Absence> here = find(day.first, anno, day.second);
        if (here != atBase)
            continue; // changed here too: this computer's last word stands
        removeRow(m_db, day.first, anno, day.second);
        if (atServer)
            insertRow(m_db, *atServer, centre, QVariant());
        ++taken;
    }
    transaction.commit();
    return taken;
}

} // namespace tz::evaluation
