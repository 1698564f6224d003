#pragma once

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupselection.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::evaluation::secondary {

// The observation codes that the tutor of a lower-secondary group gives each student for one
// evaluation: up to four codes of the observation catalogue, kept packed from the first place, stored
// in the student's `eval` row (`loo`, `lom`, `lvo`, `lvm`) and sent in the group grade file.
class SecondaryObservations {
public:
    // "obs1" to "obs4".
    static const QStringList& fields();
    // The grid: the student number, "Alumnado" and the four places "Observaciones" "1ª" to "4ª".
    static QList<GridColumn> columns();

    // `cargardatos`: the students of the group and course (not moved nor left) with their codes of the
    // evaluation, also those without an `eval` row; the rows carry the enrolment's `estado`.
    static QList<GridRow> cargardatos(const QSqlDatabase& db, const GroupSelection& selection);

    // The courses a group has students of in the school year (a mixed group has two).
    static QStringList cursosGrupo(const QSqlDatabase& db, const QString& grupo, const QString& anno);

    // The catalogue of observations the tutor chooses from (types "C", "A" and "I"), by code.
    struct Observation {
        QString codigo;
        QString texto;
    };
    static QList<Observation> catalogo(const QSqlDatabase& db);

    // Gives the student of `row` the codes, in order, emptying the other places; false, and nothing
    // changes, for none or more than four.
    static bool assign(GradeGridModel& grid, int row, const QStringList& codes);
    // Removes the code at `place` (1 to 4): the codes after it move one place up and the fourth empties.
    static void remove(GradeGridModel& grid, int row, int place);

    // Writes the codes of every grid row the tutor changed into its `eval` row of the selection
    // (inserted when missing, with the centre, stage and evaluation date); the other rows keep what the
    // tables hold, which a save has just taken from the server's copy. A finalised student's row is left
    // as it is: such rows never change. Returns the rows written.
    // The rows of the students in `unsent` (codes kept on this computer and not sent yet, which a load put
    // back into the grid as they were given) are written too.
    static int grabar(const QSqlDatabase& db, const GradeGridModel& grid, const GroupSelection& selection,
                      const QString& centre, const QDate& fecha, const QSet<QString>& unsent = {});
};

} // namespace tz::evaluation::secondary
