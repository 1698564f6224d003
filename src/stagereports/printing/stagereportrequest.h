#pragma once

#include <QDate>
#include <QString>

namespace tz::stagereports {

// What one print of end-of-cycle or end-of-stage reports is about: the group, its course, the school
// year, the kind of report and the date the reports carry.
struct StageReportRequest {
    QString schoolYear; // "2026/2027"
    QString group;      // "P6A"
    QString course;     // "P2", "P4" or "P6"
    QString kind;       // "C" end of cycle, "E" end of stage
    QDate date;         // the report date
    // Who asks: "A" the group's report hub, "M" the hub of the school-wide file, whose printing
    // window says so in its caption. Both print the same reports.
    QString mode = QStringLiteral("A");

    // Only year six ends the stage; years two and four end a cycle and have no stage report.
    static bool endsStage(const QString& course) { return course == u"P6"; }

    QString startYear() const { return schoolYear.left(4); }
    // The first course of the cycle: "P1" for "P2", "P3" for "P4", "P5" for "P6".
    QString previousCourse() const;
    // Six work rows (P1 to P6) only for the stage report of a P6 group.
    bool sixCourses() const { return endsStage(course) && kind == u"E"; }
    // The template of a student's report (under reports/stagereports): the stage report for any kind
    // but "C"; the three cycle reports share one layout.
    QString templateName() const;
    // The printing window's caption for the mode.
    QString caption() const;
};

} // namespace tz::stagereports
