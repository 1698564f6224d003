#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation {

// A student of the group as the register and its listings show it.
struct GroupStudent {
    QString numero;
    QString alu; // "Ape1 Ape2, Nombre"
    QString curso;
    QString grupo;
};

enum class Enrolments {
    Current, // enrolment state "A" or "F": the students the register and its lists with dates show
    Every,   // every enrolment state: the collection sheet
};

// The students of `group` in the school year `anno`, each once, by name in Spanish order.
QList<GroupStudent> groupStudents(const QSqlDatabase& db, const QString& anno, const QString& group,
                                  Enrolments enrolments = Enrolments::Current);

} // namespace tz::evaluation
