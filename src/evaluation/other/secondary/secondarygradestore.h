#pragma once

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupselection.h"
#include "exchange/exchangetransfer.h"

#include <functional>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <utility>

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
// codigosAreas(), in order, `fetch` brings the subject's file to `localFile(code)`, and only a file
// just downloaded is merged: a copy an earlier load left in the work folder is removed first, so a
// subject the server does not have, or whose download failed, changes nothing. A fetch without
// connection ends the run.
struct AreasResult {
    QStringList merged;  // the codes whose file was downloaded and merged, in order
    QStringList missing; // the codes the server has no file of
    // The codes whose file could not be downloaded or read, each with why.
    QList<std::pair<QString, QString>> failed;
    int skipped = 0; // lines of the merged files that were not taken
    bool connectionLost = false;

    // Whether every subject the server has reached the tables.
    bool complete() const { return !connectionLost && failed.isEmpty(); }
};
AreasResult descargaAreas(const QSqlDatabase& db, const GroupSelection& selection,
                          const std::function<exchange::TransferResult(const QString& code)>& fetch,
                          const std::function<QString(const QString& code)>& localFile);

// The status lines of the all-subjects fetch: the subjects brought up to date, those the server has
// no file of, and those that failed.
QStringList areasLines(const AreasResult& result);
// The first of them.
QString areasLine(const AreasResult& result);

} // namespace tz::evaluation::secondary
