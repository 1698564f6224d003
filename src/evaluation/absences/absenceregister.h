#pragma once

#include "evaluation/absences/absencefile.h"

#include <optional>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation {

// The absence register `regausal` of the work database (it outlives the run): one row per student
// and day of a school year, written at once by every mark in the calendar and every edit of the
// absence grid. A register opened for a group's file also records, in the same transaction as each
// write, the day as not sent yet in that file (UnsentWork), so that a load of the file never takes
// it away. Every write is one transaction; dates are bound as dates.
class AbsenceRegister {
public:
    // `db` has the work database attached (tz::data::WorkTables).
    explicit AbsenceRegister(QSqlDatabase db);
    // The writes record their days as unsent in the group's absence file `unsentFile`.
    AbsenceRegister(QSqlDatabase db, QString unsentFile);

    // How a day is named among the file's unsent entries: "000101|2026-10-05".
    static QString dayKey(const QString& numero, const QDate& day);

    // Replaces every row of the register by `absences`, with `codigo` the centre code, in one
    // transaction: on an error the register is as it was. For setting a register up; no load uses it.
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

    struct MergeResult {
        int taken = 0;      // days added or changed as the server's copy has them
        int removed = 0;    // days the server's copy no longer holds
        int keptUnsent = 0; // days not sent from here that differ from the server's copy
    };
    // Brings the server's copy of the group's file (`server`: its absences of the school year, of the
    // group's students) into the register: a day the copy holds comes in, and a day of the group's
    // students (enrolment other than "T") that it no longer holds goes, unless `removeMissing` is false
    // (the copy had lines that could not be read). A day not sent from here keeps the register's
    // version, marked, changed or removed. When the file's unsent state is unknown, every day the
    // register holds of the group counts as unsent first. Needs the unsent file. One transaction.
    MergeResult merge(const QList<Absence>& server, const QString& anno, const QString& group,
                      const QString& centre, bool removeMissing);
    // After the file was sent holding `sent`: the days that the register holds as the file does (or
    // that neither holds) are no longer unsent. Needs the unsent file.
    void forgetSent(const QList<Absence>& sent, const QString& anno);
    // The file's days not sent yet.
    int unsentDays() const;

private:
    void recordUnsent(const QString& numero, const QDate& day) const;

    QSqlDatabase m_db;
    QString m_unsentFile;
};

} // namespace tz::evaluation
