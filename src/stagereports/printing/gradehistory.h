#pragma once

#include <array>
#include <optional>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::report {
class RowSet;
}

namespace tz::stagereports {

// One area of a student's primary grade history: its final grade in each of the six courses.
struct GradeHistoryRow {
    int orden = 0;
    QString area;
    QString clave;
    std::array<QString, 6> nota; // P1 ... P6
    std::array<QString, 6> ma;   // the measure of the area in that course
    std::array<QString, 6> bil;
    QString numero;
};

// The final grades of a student's primary courses by area, read from the enrolments (`historia`) and
// the final evaluations (`eval`) of the school database; the optional areas follow the centre's
// settings (second language, free-configuration area, ambit).
class GradeHistory {
public:
    explicit GradeHistory(QSqlDatabase school);

    // The student's rows in `orden` order; nothing when the student has no finished primary course
    // (a promoted enrolment after 2014/2015, or an odd course of 2014/2015): no report for them.
    std::optional<QList<GradeHistoryRow>> LOMCEPrimaria(const QString& numero) const;

    // The area rows, without grades.
    QList<GradeHistoryRow> LlenarCDScalificacionesLOMCE(const QString& numero) const;

    // A graded cell: the grade word, an en dash and the grade ("NT–7"), the grade alone when it has
    // no word, two em dashes when it is empty.
    static QString LOMCEgraba(const QString& grade);
    // A cell of an area the course does not have.
    static QString dashed();

    // The rows as the report's dataset `frxcertilomce1`.
    static tz::report::RowSet rowSet(const QList<GradeHistoryRow>& rows);

private:
    QSqlDatabase m_db;
};

} // namespace tz::stagereports
