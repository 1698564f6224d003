#pragma once

#include "recordtablemodel.h"

#include <optional>
#include <QChar>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <utility>

namespace tz::students {

// The filters of the student list: a course chosen with a course label, a group, and the beginnings
// of both surnames. An empty member filters nothing.
struct StudentFilter {
    QString curso;
    QString grupo;
    QString ape1;
    QString ape2;
};

// What the student records window reads and writes. The students' personal rows live in the
// in-memory `alumnos` of the run: what is changed here stays there for the rest of the run and is
// never written to a file. Enrolments are written through EnrolmentModel.
namespace records {

// The enrolments of the school year in the groups of `scope` whose promotion is "P", "NP" or empty,
// with the student's names, in Spanish surname and name order: ape1, ape2, nomb, sexo, numero,
// f_naci, etapa, curso, grupo, anno. A student with two such enrolments is listed twice.
QList<QVariantMap> studentList(const QSqlDatabase& db, const QString& schoolYear, const QStringList& scope,
                               const StudentFilter& filter = {});

// The groups of `scope` with an enrolment of the school year in a course beginning with `coursePrefix`
// (every course when empty), in Spanish order.
QStringList groupsOfCourse(const QSqlDatabase& db, const QString& schoolYear, const QStringList& scope,
                           const QString& coursePrefix = {});

// Whether the school year has a lower-secondary enrolment ("S1", "S2").
bool hasSecondaryEnrolments(const QSqlDatabase& db, const QString& schoolYear);

// The student's personal row (lower-case field names); empty when the run holds no such student.
QVariantMap student(const QSqlDatabase& db, const QString& numero);

// The personal fields the window lets the user change.
const QStringList& editableFields();
// Stores one personal field of the student in the in-memory `alumnos`. Throws tz::Error for a field
// that is not editable or a database failure.
void setStudentField(const QSqlDatabase& db, const QString& numero, const QString& field,
                     const QVariant& value);

// The student's grades of a stage ('P' primary, 'S' lower secondary), all evaluations or only the
// final ("F") and, for lower secondary, extraordinary ("R") ones; in year, course and evaluation order.
QList<QVariantMap> grades(const QSqlDatabase& db, const QString& numero, QChar stage, bool finalsOnly);
// Lower-secondary promotion decisions (`esopromo`).
QList<QVariantMap> esoPromotions(const QSqlDatabase& db, const QString& numero);
// Record numbers (`vdrnumexp`) with `leytexto`; none when the school's tables lack them.
QList<QVariantMap> recordNumbers(const QSqlDatabase& db, const QString& numero);
// The school-book number (`vdrlibescol.n_lbr`); empty when none.
QString bookNumber(const QSqlDatabase& db, const QString& numero);
// Schools of origin ("1") or destination ("2") of the student (`centroal`) with the school's name as
// `nomcen`, by date.
QList<QVariantMap> schools(const QSqlDatabase& db, const QString& numero, const QString& clave);

// "LOGSE", "LOE", "LOMCE" for the law codes "3", "4", "5"; empty for any other.
QString leyTexto(const QString& ley);

// A reference list as (code, text) pairs, in Spanish order of the text; `filterSector` keeps the
// rows of that `sector` only (occupational situations are sector "04").
using Choices = QList<std::pair<QString, QString>>;
Choices lookup(const QSqlDatabase& db, const QString& table,
               const QString& keyField = QStringLiteral("clave"),
               const QString& textField = QStringLiteral("literal"), const QString& filterSector = {});
// The text of a code in a reference table; empty when none.
QString lookupText(const QSqlDatabase& db, const QString& table, const QString& code,
                   const QString& keyField = QStringLiteral("clave"),
                   const QString& textField = QStringLiteral("literal"));

// The key rule of the name fields: the character upper-cased when it is a letter A to Z, a blank,
// an apostrophe, a hyphen or one of "ÁÇÉÍÑÓÚÜ"; nothing when it is refused.
std::optional<QChar> nameKey(QChar typed);
inline QString refusedCharacter() {
    return QStringLiteral("Carácter no permitido (revise el campo)");
}
// The key rule of the guardians' telephones: digits and ".".
bool telephoneKey(QChar typed);
// A guardian's controls are enabled when the guardian's type is neither empty nor "X".
bool guardianEnabled(const QVariant& tipotut);

// The enrolment mask as stored: upper case, at most ten characters.
QString maskText(const QString& typed);
// The help of the mask: position, letter, meaning and the example shown.
struct MaskMark {
    QString position;
    QString letter;
    QString meaning;
    QString example;
};
const QList<MaskMark>& maskMarks();

} // namespace records
} // namespace tz::students
