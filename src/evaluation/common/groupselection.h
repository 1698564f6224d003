#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation {

// One group's evaluation as the grade windows choose it.
struct GroupSelection {
    QString anno;  // school year as shown, "2023/2024"
    QString grupo; // group code, "P3A"
    QString curso; // course, "P3"
    QString nEval; // evaluation, "1", "2", "3", "F"

    friend bool operator==(const GroupSelection&, const GroupSelection&) = default;
};

// The students an exchange file of the selection carries: those with a `historia` row of its school year
// in its group and course, whatever their state. A reader takes no line of anyone else.
QSet<QString> selectionStudents(const QSqlDatabase& db, const GroupSelection& selection);

} // namespace tz::evaluation
