#pragma once

#include <QString>
#include <QStringList>

namespace tz::evaluation {

class GradeGridModel;

// A student's observation codes in a grid row, held in a fixed number of places (`fields`, the
// first place first) that are always filled from the first one up: the observation windows give a
// student a new set of codes at once, and removing one closes the gap.
namespace observationcodes {

// How many codes a student may hold.
constexpr int kMaxCodes = 4;

// Gives the student of `row` the codes, in order, and empties the places after them. False, and
// nothing changes, for none, more than the places, or a row that is not there.
bool assign(GradeGridModel& grid, int row, const QStringList& fields, const QStringList& codes);

// Removes the code at `place` (1 for the first): those after it move up one place and the last place
// empties. Nothing changes for a place or a row that is not there.
void remove(GradeGridModel& grid, int row, const QStringList& fields, int place);

// The codes of the row, one per place (empty places included).
QStringList codes(const GradeGridModel& grid, int row, const QStringList& fields);

} // namespace observationcodes

} // namespace tz::evaluation
