#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The page on which students are put into groups: the school year's groups beside the year's
// students, both narrowed by a course label ("EE", "I0" ... "S2") or by "SIN GRUPO" (the students
// without a group). What narrows what, without widgets.
namespace tz::students::assignment {

// The course labels in the order they stand: "EE", "I0" to "I5", "P1" to "P6", "S1", "S2".
const QStringList& cursos();

// One group of the year (`grupos`).
struct Grupo {
    QString clave;
    QString curso;
    bool operator==(const Grupo&) const = default;
};

// The groups of the year (`grupos.anno`, four digits), by their code.
QList<Grupo> gruposDelAnno(const QSqlDatabase& db, const QString& anno4);

// What the chosen label narrows: nothing, a course, or the students without a group.
struct Filtro {
    QString curso;         // the course of a course label
    bool sinGrupo = false; // "SIN GRUPO"
    bool ninguno() const { return curso.isEmpty() && !sinGrupo; }
};

// The labels' state: at most one label is chosen (shown yellow). Choosing a label chooses it alone;
// choosing the chosen one again leaves none chosen.
class SeleccionCurso {
public:
    // `curso` is one of cursos(), or empty for "SIN GRUPO".
    Filtro pulsa(const QString& curso);
    Filtro pulsaSinGrupo();
    const Filtro& filtro() const { return m_filtro; }

private:
    Filtro m_filtro;
};

// The groups a filter leaves: a course label leaves the groups of that course and of the courses
// after it in code order ("P3" leaves "P3" to "P6", "S1", "S2"); "SIN GRUPO" and no label leave all.
QList<Grupo> filtraGrupos(const QList<Grupo>& grupos, const Filtro& filtro);

// The students a filter leaves (rows with `curso` and `grupo`, as cards::yearStudents gives them): a
// course label the students of that course; "SIN GRUPO" the students whose enrolment names no group
// (empty, blank or missing); no label all of them.
QList<QVariantMap> filtraAlumnos(const QList<QVariantMap>& alumnos, const Filtro& filtro);

} // namespace tz::students::assignment
