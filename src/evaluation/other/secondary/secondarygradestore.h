#pragma once

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupselection.h"
#include "exchange/exchangetransfer.h"

#include <functional>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::evaluation::secondary {

// The grades of one lower-secondary group, course and evaluation as the subject window shows them,
// from the local tables after the subject files are merged: every student of the group at an ordinary
// evaluation, and at the extraordinary one ("R") those not promoted at the ordinary evaluation, with
// only the subjects they still have to pass. The grid rows carry the student's religion (`reli`) and
// option (`opta1`) besides the grid's fields, for the window's shading of students who do not take
// the subject.
class SecondaryGradeStore {
public:
    SecondaryGradeStore(QSqlDatabase db, GroupSelection selection, QString centre);

    struct Loaded {
        QList<GridRow> rows;    // in name order
        int alumnos = 0;        // the group's students in the course (not moved nor left)
        bool finalised = false; // a listed student's enrolment is finalised ("F")
    };

    // Students of the group and course that count: not moved ("T") nor left ("O").
    int contarAlumnos() const;
    // `existeEvaluacion`: gives every student of the group ("A" or "F") an empty `eval` row of the
    // evaluation when missing; returns how many were created.
    int existeEvaluacion() const;
    // `cargardatos` (`ley` "5" shows grades, "4" names only) and `cargardatosextraordinaria`: no rows
    // when the group has no students. Both first create the missing `eval` rows.
    Loaded cargardatos(const QString& ley) const;
    Loaded cargardatosextraordinaria(const QString& ley) const;

private:
    QSqlDatabase m_db;
    GroupSelection m_selection;
    QString m_centre;
};

// The all-subjects fetch of a group's evaluation (`descargaAreas`): for each subject code of
// codigosAreas(), in order, `fetch` brings the subject's file (to `localFile(code)`); a file in the
// work folder is merged, also one the server no longer has that an earlier load left there. A
// fetch without connection ends the run.
struct AreasResult {
    QStringList merged; // the codes whose file was merged, in order
    int skipped = 0;    // lines of those files that were not merged
    bool connectionLost = false;
};
AreasResult descargaAreas(const QSqlDatabase& db, const GroupSelection& selection,
                          const std::function<exchange::TransferResult(const QString& code)>& fetch,
                          const std::function<QString(const QString& code)>& localFile);

// The status line that tells which subjects the all-subjects fetch merged.
QString areasLine(const AreasResult& result);

} // namespace tz::evaluation::secondary
