#pragma once

#include "data/runcontext.h"
#include "data/windowopener.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::reportcards {

// What the report-card window offers to choose from: the courses of the school year that have cards
// (primary and secondary), the groups of a course, and the students of a group.

// The primary and secondary courses with enrolments in the school year, in course order.
QStringList cursosBoletin(const QSqlDatabase& db, const QString& schoolYear);
// The groups of a course in the school year.
QStringList gruposCurso(const QSqlDatabase& db, const QString& schoolYear, const QString& course);

struct CardStudent {
    QString numero;
    QString alu; // "ape1 ape2, nomb"
};
// The students of a course and group in the school year (active or finished), in Spanish name order.
QList<CardStudent> alumnosGrupo(const QSqlDatabase& db, const QString& schoolYear, const QString& course,
                                const QString& group);

// The tutor's full name and the group's visiting hours.
struct GroupTutor {
    QString tutor;
    QString visita;
};
GroupTutor tutorGrupo(const QSqlDatabase& db, const QString& group, const QString& startYear);

} // namespace tz::reportcards
