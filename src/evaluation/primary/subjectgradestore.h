#pragma once

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupselection.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation::primary {

// One primary group's evaluation as the per-subject grade window keeps it: the grid's rows filled from
// `eval`, `historia` and `alumnos` (a religion teacher's only with the students of that religion), and
// the writers of the teacher's area back into `eval`, or of the tutor's promotion into `historia`.
// The grid is the window's GradeGridModel over subjectColumns().
class SubjectGradeStore {
public:
    struct Options {
        QString centre;         // the centre code written into new rows
        QString subject;        // the item's subject ("EFI", "REC"...) or "TUT"
        bool conOptast = false; // the centre grades the free-configuration area
    };

    SubjectGradeStore(QSqlDatabase db, GroupSelection selection, Options options);

    const GroupSelection& selection() const { return m_selection; }

    struct Loaded {
        QList<GridRow> rows;    // in no particular order: the grid sorts them by name
        int alumnos = 0;        // the group's students but those who left
        bool finalised = false; // a listed student's enrolment is finalised ("F")
    };
    // `cargardatos`: creates the missing `eval` rows of the selection, then lists the group's active
    // and finalised students with the "**" of the areas they do not take. With no student in the group
    // nothing is created or listed.
    Loaded cargardatos() const;

    // The writers, each one transaction. Finalised students are not written: their grades are closed,
    // as the load tells the teacher. Each returns the rows written.
    // `grabareval`: the area's grade of every row, with the evaluation date.
    int grabareval(const GradeGridModel& grid, const QString& area, const QDate& fEval) const;
    // `grabarmedidas`: every measure column of every row.
    int grabarmedidas(const GradeGridModel& grid) const;
    // `grabarpromocion`: the promotion of every row into its `historia` row.
    int grabarpromocion(const GradeGridModel& grid) const;

private:
    QSqlDatabase m_db;
    GroupSelection m_selection;
    Options m_options;
};

} // namespace tz::evaluation::primary
