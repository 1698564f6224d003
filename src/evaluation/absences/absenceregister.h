#pragma once

#include "evaluation/absences/absencefile.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation {

// The absence register `regausal` of the work database (it outlives the run): one row per student
// and day of a school year, written at once by every mark in the calendar and every edit of the
// absence grid, and replaced whole by the load of the group's absence file. Every write is one
// transaction; dates are bound as dates.
class AbsenceRegister {
public:
    // `db` has the work database attached (tz::data::WorkTables).
    explicit AbsenceRegister(QSqlDatabase db);

    // Replaces every row of the register by `absences`, with `codigo` the centre code, in one
    // transaction: on an error the register is as it was.
    void replaceAll(const QList<Absence>& absences, const QString& centre);

    // The absence of a student on a day, if any.
    std::optional<Absence> find(const QString& numero, const QString& anno, const QDate& day) const;
    // Records an absence (`mes` is its month); an absence of that day is replaced.
    void insert(const Absence& absence, const QString& centre);
    void remove(const QString& numero, const QString& anno, const QDate& day);
    // Changes the justification and the observation of an absence.
    void update(const QString& numero, const QString& anno, const QDate& day, bool justificada,
                const QString& observa);

    // The days of `month` of `year` on which the student has an absence of the school year.
    QList<int> markedDays(const QString& numero, const QString& anno, int year, int month) const;
    // The student's absences of the school year, the latest first.
    QList<Absence> ofStudent(const QString& numero, const QString& anno) const;
    // Every absence of the school year, by student and day.
    QList<Absence> ofYear(const QString& anno) const;
    // The absences of the school year of the students enrolled in the group that year (an enrolment
    // other than "T"), by student and day: what the group's file carries.
    QList<Absence> ofGroup(const QString& anno, const QString& group) const;

    // Brings the server's copy of the group's file into the register without losing the work of
    // either side. `base` is the copy the register last agreed with (the one loaded, or the one
    // sent); a day the register still holds as in `base` takes the server's version (changed,
    // added or removed there), a day changed here since keeps the register's. One transaction.
    // Returns the number of days taken from the server.
    int merge(const QList<Absence>& base, const QList<Absence>& server, const QString& centre);

private:
    QSqlDatabase m_db;
};

} // namespace tz::evaluation
