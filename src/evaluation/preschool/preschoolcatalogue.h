#pragma once

#include <optional>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The pre-school catalogue as the pre-school windows and printouts read it: the course flags and
// report types, the grade words, the abilities of a course and evaluation, and the group's courses and
// students.
namespace tz::preschool {

// The courses of the pre-school grade windows, in selector order.
const QStringList& preschoolCourses();
// The evaluations a pre-school window offers, in selector order: "1", "2", "3", "F".
const QStringList& preschoolEvaluations();

// The flag field of `vdrinfhabilidades` that marks the abilities of a course ("I3" -> "b1",
// "I4" -> "b2", "I5" -> "b3", "I0" -> "b4", "I1" -> "b5", "I2" -> "b6"); empty for any other course.
QString courseFlag(const QString& curso);
// The report type of a course ("I3" -> "1" ... "I2" -> "6"); empty for any other course.
QString GetTipoinforme(const QString& curso);

struct GradeWord {
    QString corto; // the button's caption and the stored grade
    QString largo; // the printed text
};
// The grade words offered (`estado` true), in `orden` order; at most `limit` of them.
QList<GradeWord> gradeWords(const QSqlDatabase& db, int limit = 6);

// One ability of a course and evaluation, with its type.
struct Ability {
    int orden = 0; // 1-based position in the catalogue's order (type order, then ability order)
    QString tipo;
    QString litcort; // the type's short name
    QString codihabi;
    QString literal; // the ability's text
};
// The abilities in use of types in use that belong to the course (its flag "S") and to the
// evaluation, or to every evaluation (`evaluacion` empty or null); none for a course without flag.
QList<Ability> abilities(const QSqlDatabase& db, const QString& curso, const QString& nEval);
// The types of those abilities, in catalogue order, each once.
QStringList abilityTypes(const QList<Ability>& abilities);

// The courses of the group's students in the school year ("2026/2027"), ascending; students who left
// ("T", "O") do not count.
QStringList coursesOfGroup(const QSqlDatabase& db, const QString& anno, const QString& grupo);

struct Student {
    QString numero;
    QString alu; // "ape1 ape2, nomb"
    QString promo;
};
// The group's students of that course in the school year, in Spanish name order.
QList<Student> students(const QSqlDatabase& db, const QString& anno, const QString& curso,
                        const QString& grupo);

// The date of the course's evaluation in the school year, when `vdrevaluacion` holds one.
std::optional<QDate> evaluationDate(const QSqlDatabase& db, const QString& anno, const QString& curso,
                                    const QString& nEval);
// Grading closes when the evaluation date is more than 1100 days before today.
bool evaluationDatePassed(const QDate& evaluation, const QDate& today);

} // namespace tz::preschool
