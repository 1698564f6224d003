#pragma once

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

} // namespace tz::evaluation
