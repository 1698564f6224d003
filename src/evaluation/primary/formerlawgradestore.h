#pragma once

#include "evaluation/primary/primarygradestore.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation::primary {

// One primary group's grades for one evaluation as the tutor grade window of the former laws keeps
// them: the same load, merge and writers as the current law's store, with the areas of the law of
// the load ("4" or "5", formerlaw::leyCarga).
class FormerLawGradeStore {
public:
    // `ley`: the law of the load; empty writes only the columns both laws share.
    FormerLawGradeStore(QSqlDatabase db, GroupSelection selection, PrimaryGradeStore::Options options,
                        QString ley);

    const GroupSelection& selection() const { return m_base.selection(); }
    const QString& ley() const { return m_ley; }

    // `Cargardatos`: the grid's rows under the law, with the "**" of the areas a student does not
    // take. A religion teacher, or the social values teacher, sees only the students of the option.
    PrimaryGradeStore::Loaded Cargardatos() const;

    // The columns the role does not own under the law, from the lines of another teacher's copy.
    static int recarga(GradeGridModel& grid, const QList<GroupGradeFile::Line>& lines, const QString& ley,
                       const QString& role, bool bloqueoEspecialidades);

    // The writers: grades, measures, EP and MU, "LCA" and the promotion of every row but the
    // finalised students'. Returns the rows written.
    int grabar(const GradeGridModel& grid, const QDate& fEval) const;

    // `grabarobjetivos`: the objectives mark of every row into the student's enrolment of the year
    // and course (`historia.objetivos`), with the centre and the stage. Finalised students' rows are
    // not written, as their grades are not, and an enrolment missing from the tables is not created.
    // One commit for all rows. Returns the enrolments written.
    int grabarobjetivos(const GradeGridModel& grid) const;

private:
    PrimaryGradeStore m_base;
    QSqlDatabase m_db;
    QString m_ley;
};

} // namespace tz::evaluation::primary
