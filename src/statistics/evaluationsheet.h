#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The primary evaluation sheet of a group: one evaluation's grades with each student's fails and
// mean and the group's pass rates and means per subject, or two evaluations side by side with the
// change in each student's fails and in each subject's pass rate.
namespace tz::statistics {

// What a sheet row is. Summary rows are told apart by their kind, never by their number.
enum class RowKind {
    Alumno,     // one enrolled student
    Aprobados,  // "Medias, % aprobados" (or "Variación % aprobados" in a comparison)
    Medias,     // "Notas medias"
    Profesores, // "Profesores del grupo": the teachers' initials
};

// The subject fields in the order of the grid: CN CS EA EC EF LC ID1 ID2 MA EP MU TE RE VAL LCA.
const QStringList& materiasSabana();
// The subjects every student is graded in (when present): CN CS EA EC EF EP LC ID1 MA MU TE.
const QStringList& materiasComunes();
// The subjects a course shows, in grid order: S1 and S2 have their own; every other course the
// primary ones (LCA only when the school has the free-configuration area).
QStringList materiasCurso(const QString& curso, bool libreConfiguracion);
// The title of a subject column in a course ("B & G" for CN in S1, "1º ID" for ID1...).
QString tituloMateria(const QString& materia, const QString& curso);

struct SheetRow {
    RowKind kind = RowKind::Alumno;
    QString numero;
    QString alumno;
    QString suspensos;
    QString variacion;
    QString media;
    QHash<QString, QString> notas;      // by subject field; the later evaluation in a comparison
    QHash<QString, QString> anteriores; // the earlier evaluation's grades, in a comparison
    QSet<QString> bilingues;            // subjects taught in the bilingual programme
    QStringList obs;                    // the four observation texts
    QStringList obsAnterior;            // those of the earlier evaluation

    // Fails of a student row (0 for the others).
    int fails() const { return kind == RowKind::Alumno ? suspensos.toInt() : 0; }
};

// One enrolled student with the cells of one evaluation's grade row.
struct StudentGrades {
    QString numero;
    QString alumno; // "ape1 ape2, nomb"
    QString idio2;
    QString reli;
    QStringList bilingues;        // the enrolment's four bilingual subject codes
    QHash<QString, QString> eval; // CN CS EA EC EF EP LC ID1 ID2 MA MU TE REVAL LCA; empty without a row
    QStringList observaciones;    // four texts, empty without a row
};

struct SheetRequest {
    QString anno; // "2026/2027"
    QString grupo;
    QString curso;
    QString evaluacion;
    QString anterior; // the earlier evaluation of a comparison
};

struct Sheet {
    int alumnos = 0; // the group size N: enrolments not moved away ("T") nor out ("O")
    QString ley;     // the law code of the course in that year
    QList<SheetRow> rows;
};

// Reads the students of the group ("A", "F") ordered by surnames and name, from the current and the
// former students alike, without grades.
QList<StudentGrades> alumnosGrupo(const QSqlDatabase& db, const SheetRequest& request);
// Puts each student's cells of an evaluation and the texts of his observation codes.
void leeNotas(const QSqlDatabase& db, const SheetRequest& request, const QString& evaluacion,
              QList<StudentGrades>& alumnos);
// The teachers' initials of the group in the year's timetable, under the column of their subject.
SheetRow filaProfesores(const QSqlDatabase& db, const QString& grupo, const QString& anno4);

// The figures of one evaluation: the student rows, then the pass rates, the means (over the group
// size `n`, or over the students of a subject taken by some) and `profesores`.
QList<SheetRow> calculaSabana(const QList<StudentGrades>& alumnos, int n, const QString& ley,
                              const SheetRow& profesores);
// Two evaluations: the later grades with the earlier ones beside them, the change in fails per
// student, the relative change of the number who passed per subject, and `profesores`.
QList<SheetRow> calculaComparativa(const QList<StudentGrades>& posterior,
                                   const QList<StudentGrades>& anterior, int n, const QString& ley,
                                   const SheetRow& profesores);

// Loads one evaluation (request.evaluacion) or, when request.anterior is set, the comparison of the
// two. Without an enrolled student the sheet has no rows and `alumnos` is 0. Throws tz::db::DbError.
Sheet cargaSabana(const QSqlDatabase& db, const SheetRequest& request);

// The date of an evaluation of a course in a school year (`vdrevaluacion`); null without one.
QDate fechaEvaluacion(const QSqlDatabase& db, const QString& anno, const QString& curso,
                      const QString& evaluacion);

// The relative change of the number of students who passed, in percent: ((n - later) / (n - earlier)
// - 1) x 100 rounded, followed by "%"; empty when nobody passed before (nothing to compare with).
QString relacionAprobados(int n, int suspensosPosterior, int suspensosAnterior);

} // namespace tz::statistics
