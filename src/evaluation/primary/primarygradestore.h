#pragma once

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/primary/primarygradegrid.h"

#include <functional>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

namespace tz::evaluation::primary {

// One primary group's grades for one evaluation as the tutor grade window keeps them: the grid's
// rows filled from `eval`, `historia` and `alumnos`, the columns of another teacher's newer copy
// taken into the grid, and the grid written back. The grid is the window's GradeGridModel over
// primary::columns(); the role is the code after the group in the chosen item ("TUT", "EFI"...).
class PrimaryGradeStore {
public:
    struct Options {
        QString centre;         // the centre code written into new rows
        QString role;           // "TUT" or a subject code
        bool conOptast = false; // the centre grades the free area "Prof./Ref."
    };

    PrimaryGradeStore(QSqlDatabase db, GroupSelection selection, Options options);

    const GroupSelection& selection() const { return m_selection; }
    const QString& role() const { return m_options.role; }
    const QString& centre() const { return m_options.centre; }

    // The students of the group, course and school year, but those who left ("T", "O").
    int contarAlumnos() const;

    // Creates the missing `eval` rows of the selection for the group's active and finalised
    // students, so that each of them is listed; returns how many it created.
    int existeEvaluacion() const;

    struct Loaded {
        QList<GridRow> rows;    // in no particular order: the grid sorts them by name
        int alumnos = 0;        // contarAlumnos()
        bool finalised = false; // a listed student's enrolment is finalised ("F")
    };
    // `Cargardatos`: the grid's rows (with the "**" of the areas a student does not take). With no
    // student in the group nothing is created or listed.
    Loaded Cargardatos() const;

    // The columns the role does not own, taken from the lines of another teacher's copy of the
    // group file into the grid's rows (the part of `recarga` after the merge into the tables).
    // Returns the rows refreshed.
    static int recarga(GradeGridModel& grid, const QList<GroupGradeFile::Line>& lines, const QString& role,
                       bool bloqueoEspecialidades);

    // The writers: every row of the grid into its `eval` row of the selection and the promotion into
    // its `historia` row, with the evaluation date. Finalised students' rows are not written: their
    // grades are closed. Returns the rows written.
    int grabar(const GradeGridModel& grid, const QDate& fEval) const;

    // What the tutor grade windows of every law share. The grid values of one student's row from
    // the query of the selection (`eval` joined to `historia` and `alumnos`); the areas are the law's.
    using AreaValues = std::function<void(const QSqlQuery& row, QHash<QString, QString>& values)>;
    // `Cargardatos` of any law: the missing `eval` rows created, then one grid row per active or
    // finalised student (of the religion code when one is given) with the key, the name, the second
    // language (per the student's option), the religion code, objectives, promotion, "Prof/Ref" and
    // the enrolment state, and the law's areas on top.
    Loaded cargarFilas(const QString& religion, const AreaValues& areas) const;
    // The `eval` columns a law writes from one grid row.
    using EvalValues = std::function<QVariantMap(int row)>;
    // The writers of any law: the law's `eval` columns with the centre, stage and evaluation date, and
    // the promotion into `historia`; finalised students are skipped. Returns the rows written.
    int grabarFilas(const GradeGridModel& grid, const QDate& fEval, const EvalValues& areas) const;
    // The grid fields taken from the line of each row's student in another teacher's copy.
    static int refrescar(GradeGridModel& grid, const QList<GroupGradeFile::Line>& lines,
                         const QList<RefreshedField>& fields);
    // One query column as text, trimmed; empty when null.
    static QString texto(const QSqlQuery& row, const char* column);

    // Whether the tutor grades the specialists' areas in the group that year (`grupos.evaluaespe`).
    static bool tutorgrabaespecialidades(const QSqlDatabase& db, const QString& grupo, const QString& anno4);

    // The evaluation date of the course, evaluation and school year (`vdrevaluacion`); null when none.
    static QDate fechaEvaluacion(const QSqlDatabase& db, const GroupSelection& selection);

    // The courses of a group in a school year (`grupomixto`): more than one for a mixed group.
    static QStringList cursosGrupo(const QSqlDatabase& db, const QString& grupo, const QString& anno);

private:
    QSqlDatabase m_db;
    GroupSelection m_selection;
    Options m_options;
};

} // namespace tz::evaluation::primary
