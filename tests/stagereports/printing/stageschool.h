#pragma once

#include "stagereports/printing/stagereportrequest.h"
#include "stagereports/tdminfotapa.h"

#include <memory>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariantMap>

namespace tz::test {

// A school database with the tables the end-of-stage reports read (the report-card fixture plus the
// teachers, groups and posts) and a group report file of P6A in a temporary folder; a P6 tutor and a
// director. Students and their data are added per test.
class StageSchool {
public:
    explicit StageSchool(const QString& connection);
    ~StageSchool();

    QSqlDatabase school;
    stagereports::TDMinfotapa infotapa;
    QSqlDatabase group() const { return infotapa.database(); }

    // The current school year's request for the group's course and kind.
    stagereports::StageReportRequest request(const QString& course, const QString& kind) const;

    // A student enrolled this year in `course` of group `course` + "A" ("h." and "a." keys as in the
    // report-card fixture).
    void addStudent(const QString& numero, const QString& ape1, const QString& nomb, const QString& course,
                    const QVariantMap& values = {});
    // An enrolment of another school year ("2019/2020") and its final grades (eval columns).
    void addHistory(const QString& numero, const QString& schoolYear, const QString& course,
                    const QString& promo, const QVariantMap& grades, const QVariantMap& enrolment = {});
    // A row of a table of the group file.
    void addGroupRow(const QString& table, const QVariantMap& values);

private:
    QString m_connection;
    QTemporaryDir m_folder;
};

} // namespace tz::test
