#pragma once

#include "individualevaluation.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation {
class GradeGridModel;
}
namespace tz::report {
class ReportDocument;
}

namespace tz::individualeval {

// A group of the course in the current school year and how many students it has.
struct CourseGroup {
    QString grupo;
    int students = 0;
};

// What the entry window shows: the level, the current school year and the school year of the data.
struct EntryRequest {
    Level level = Level::Third;
    QString currentYear; // "2026/2027"
    QString dataYear;    // the chosen one; may be empty
    // The data year is the current one: enrolments "A" and "F" count, the groups are known and the
    // list prints. For a past year only finished enrolments ("F") count.
    bool isCurrent() const { return !dataYear.isEmpty() && dataYear == currentYear; }
};

// The results of the individualised evaluation of one course and school year while the entry window
// holds them: one grid row per student (current and former) enrolled in the course that year, by
// name, with the stored result and record date. Results entered stay in the grid until `save`;
// record dates are written at once. The grid model belongs to the caller.
class ResultEntry {
public:
    static inline const QString kNumero = QStringLiteral("NUMERO");
    static inline const QString kAlu = QStringLiteral("ALU");
    static inline const QString kCali = QStringLiteral("CALI");
    static inline const QString kCuali = QStringLiteral("cuali");
    static inline const QString kFecha = QStringLiteral("fecha");
    static inline const QString kGrupo = QStringLiteral("grupo");

    ResultEntry(tz::evaluation::GradeGridModel& grid, QSqlDatabase db);

    // The groups of the level's course in the current school year with enrolments "A" or "F".
    static QList<CourseGroup> groups(const QSqlDatabase& db, Level level, const QString& currentYear);

    // Gives the grid its columns for the request, without rows.
    void prepare(const EntryRequest& request);
    // (Re)loads the grid: columns, one row per student, the stored results and dates.
    void load(const EntryRequest& request);
    const EntryRequest& request() const { return m_request; }
    // The grid field of the level's result: CALI for year 6, cuali for year 3.
    QString resultField() const;

    // The rows of a group (every row when `grupo` is empty), in grid order.
    QList<int> rowsOf(const QString& grupo) const;

    // Writes a result ("0" to "10" for year 6, a result word for year 3) into the row.
    bool setResult(int row, const QString& value);
    void clearResult(int row);

    // Writes the listed rows' results into the level's table: each student's row of the data year is
    // updated or inserted; a row without a result stores a null result and a null date. One commit.
    void save(const QList<int>& rows);

    // Stamps the record date on the listed rows that have a result and a stored row; returns how
    // many were stamped. The others keep their date.
    int stampDate(const QList<int>& rows, const QDate& date);
    // Clears the stored and shown date of the listed rows.
    void clearDate(const QList<int>& rows);

    // The printout of the listed rows (one group): "EVALUACIÓN INDIVIDUALIZADA ...".
    tz::report::ReportDocument report(const QList<int>& rows, const QString& grupo) const;

    // The date as the grid shows it ("dd/MM/yyyy") and back.
    static QString shownDate(const QDate& date);
    static QDate parsedDate(const QString& shown);

private:
    QString startYear() const { return m_request.dataYear.left(4); }

    tz::evaluation::GradeGridModel& m_grid;
    QSqlDatabase m_db;
    EntryRequest m_request;
};

} // namespace tz::individualeval
