#pragma once

#include "evaluation/common/exchangesave.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/groupselection.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::report {
class ReportDocument;
}

namespace tz::evaluation::primary {

// The observation codes of one primary group's evaluation as the observations window keeps them:
// one grid row per student of the group and course (but those who left), up to four codes of the
// catalogue each, held in `eval` (`loo`, `lom`, `lvo`, `lvm`) and travelling in the group grade file.
// The window owns only these four columns: a save takes everything else from the server copy.
class PrimaryObservations {
public:
    // The evaluations the window offers, in selector order.
    static const QStringList& evaluaciones();
    // The grid fields of the four codes, "obs1" to "obs4", and the `eval` columns that hold them.
    static const QStringList& fields();
    static const QStringList& evalColumns();
    // The grid's columns: the hidden student number, "Alumnado" and the four codes.
    static QList<GridColumn> columns();

    // The catalogue offered: codes of types "C" and "A", ordered by code or by text.
    enum class CatalogueOrder { Code, Text };
    static QString catalogueSql(CatalogueOrder order);

    PrimaryObservations(QSqlDatabase db, GroupSelection selection, QString centre);

    const GroupSelection& selection() const { return m_selection; }
    QString fileName() const { return GroupGradeFile::archivoNotasGrupo(m_selection); }

    // Whether the centre grades through the tutors (`claves` "CLIENTE" present and not "1"): then the
    // observations of a group wait for its grades.
    static bool modoTutor(const QSqlDatabase& db);
    // The group's `eval` rows of the evaluation, of students still enrolled.
    int calificaciones() const;
    // Whether the group may be loaded: outside tutor mode always, in it only with grades.
    bool hayCalificaciones() const;

    // Takes the group grade file at `path` into `eval` (the lines of this selection).
    GroupGradeFile::MergeResult actualizanotas(const QString& path) const;

    // `Cargardatos`: one row per student of the group and course whose enrolment is neither moved
    // ("T") nor left ("O"), with or without an `eval` row for the evaluation, in name order.
    QList<GridRow> Cargardatos() const;

    // The grid's four codes into each student's `eval` row of the selection. A missing row is made
    // with the centre, stage and evaluation date; an existing one keeps its date unless it has none.
    // Returns the rows written.
    int grabar(const GradeGridModel& grid, const QDate& fEval) const;

    // The steps of a save over the local copy at `path`: the server copy is merged whole, then the
    // grid's codes go on top, and the file is written from the tables.
    ExchangeSave::Steps saveSteps(const GradeGridModel& grid, const QString& path, const QDate& fEval) const;

private:
    QSqlDatabase m_db;
    GroupSelection m_selection;
    QString m_centre;
};

// What the observation listing shows besides the students.
struct ObservationListingValues {
    QString grupo;
    QString curso;
    QString anno;
    QString evaluacion;
    QString tutor;
};

// "LISTADO DE OBSERVACIONES DEL GRUPO": each student of the grid with the texts of his or her codes.
// Throws tz::report::ReportError when the template cannot be read.
tz::report::ReportDocument listadoObservaciones(const QSqlDatabase& db, const GradeGridModel& grid,
                                                const ObservationListingValues& values);

} // namespace tz::evaluation::primary
