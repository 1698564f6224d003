#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::report {
class ReportDocument;
}

// Blank class lists on which a teacher grades by hand: one line per active student of a group,
// with the cells that do not apply to the student marked so that nobody writes in them.
namespace tz::statistics {

// "G" areas of a primary course and group, "S" areas of a primary group whatever its courses,
// "C" key competences of a primary or secondary course and group.
enum class ListMode { PorCursoYGrupo, PorGrupo, Competencias };

// The mark of a cell that does not apply: two em dashes.
QString marcaVacia();

struct ClassListRequest {
    ListMode mode = ListMode::PorCursoYGrupo;
    QString anno;  // "2026/2027"
    QString curso; // not used by PorGrupo
    QString grupo;
    bool porCurso = false; // PorGrupo: by course, then by name
};

struct ClassListLine {
    int orden = 0;
    QString nu;
    QString alu; // "ape1 ape2, nomb"
    QString re;  // religion cell: empty, or the mark
    QString id;  // second-language cell
    QString rep; // "(Rep)" for a repeater
    QString curso;
    QString val; // values cell
    QString lca; // free-configuration cell: always the mark
};

// The lines of the list, from the students the teacher may see. Throws tz::db::DbError.
QList<ClassListLine> lineasLista(const QSqlDatabase& db, const ClassListRequest& request);

// "3º de Primaria" for a primary group and digit 1-6, "1º de Secundaria" for a secondary one and 1-2;
// empty otherwise.
QString sabercurso(const QString& grupo, const QString& digito);

// The rating scale of the competences for a law code: "expresion:descripcion" joined by " — ".
QString escalaCompetencias(const QSqlDatabase& db, const QString& ley);

// What the list's heading shows.
struct ClassListHeading {
    QString cur;  // the course label, or "Grupo Mixto"
    QString gru;  // the group
    QString eval; // "PRIMERA" ...
    QString anoa; // the school year
    QString escacom;
};

// The area list (`conMaterias`: the area names in the heading) and the competence list, of seven
// competences under law "5" and eight under "4" and "6". Throw tz::report::ReportError.
tz::report::ReportDocument listaAreas(const QList<ClassListLine>& lines, const ClassListHeading& heading,
                                      bool conMaterias);
tz::report::ReportDocument listaCompetencias(const QList<ClassListLine>& lines,
                                             const ClassListHeading& heading, const QString& ley);

} // namespace tz::statistics
