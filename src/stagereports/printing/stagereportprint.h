#pragma once

#include "platform/report/reportdocument.h"
#include "stagereports/printing/gradehistory.h"
#include "stagereports/printing/stagereportrequest.h"

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

namespace tz::report {
class Report;
}

namespace tz::stagereports {

class StageReportGathering;

// A student of the group, as the list of the printing window shows them.
struct StageStudent {
    QString numero;
    QString alu; // "Ape1 Ape2, Nombre"
};

// What a print run gives: the students' reports one after another, and the students left out.
struct StageReportRun {
    tz::report::ReportDocument document;
    int printed = 0;
    QStringList skipped; // `alu` of each student without a finished primary course
};

// One print run of end-of-cycle or end-of-stage reports: for each student in turn, gathers the data
// into the work tables of the group database, builds the grade history, and appends the student's
// report (each starting on a new page, its pages numbered on their own) to one document. The work
// tables are empty again when the run ends, whatever happened.
class StageReportPrint {
public:
    StageReportPrint(QSqlDatabase school, QSqlDatabase group, StageReportRequest request);

    // Throws tz::Error (a database error, a template that cannot be prepared).
    StageReportRun run(const QList<StageStudent>& students);

    // The report of the student that `gathering` has just filled the work tables for.
    tz::report::Report studentReport(const StageReportGathering& gathering,
                                     const QList<GradeHistoryRow>& history) const;

    // The titles of the eight key competences, in their order.
    static const QStringList& competenceTitles();
    // "PRIMER CICLO", "1er CURSO", "2º CURSO" for "P2" and so on.
    static QStringList cycleHeadings(const QString& course);

private:
    QSqlDatabase m_school;
    QSqlDatabase m_group;
    StageReportRequest m_request;
};

} // namespace tz::stagereports
