#pragma once

#include "platform/report/reportdocument.h"

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tz::students::former {

// The archive of the students who left: the in-memory former students of the run, whatever the
// teacher's groups.

inline QString allYears() {
    return QStringLiteral("TODOS");
}
// "TODOS" and the six school years up to the current one, oldest first.
QStringList leavingYears(const QString& schoolYear);

// The former students (aluh, ape1, ape2, nomb, numero, f_baja, f_alta, f_naci) in Spanish surname and
// name order: those who left in the school year `yearItem` (from 1 September of its start year up to,
// not including, 1 September of its end year; "TODOS" for any) whose first surname begins with
// `surname`.
QList<QVariantMap> formerStudents(const QSqlDatabase& db, const QString& yearItem, const QString& surname);

// The former student's row with `aluh`; empty when none.
QVariantMap formerStudent(const QSqlDatabase& db, const QString& numero);

// Every enrolment of the student: codigo, anno, curso, by year and course.
QList<QVariantMap> allEnrolments(const QSqlDatabase& db, const QString& numero);

// "Fin de etapa", "Traslado", "Otros motivos" for "20", "21", "22"; empty otherwise.
QString leavingReason(const QString& mBaja);

// The leavers of a school year with an enrolment of that year (one row per such enrolment), numbered
// from 1: orden, alumno, f_alta, f_baja, motivo, destino (the school of destination), curso.
QList<QVariantMap> leavers(const QSqlDatabase& db, const QString& schoolYear);
report::ReportDocument printLeavers(const QList<QVariantMap>& rows, const QString& schoolYear);

// The titles of the lower-secondary grade columns under the law of the row's course and year: law 4
// or below and law 5 name the columns their own way; from law 6 on nothing changes (empty map).
QMap<QString, QString> secondaryTitles(const QString& curso, const QString& anno);

} // namespace tz::students::former
