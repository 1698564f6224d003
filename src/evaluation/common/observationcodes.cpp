/*
 * Keeps a student's codes packed from the first place. Both writers go through `write`, which
 * fills every place and takes an empty string for each place past the end of the codes.
 */
#include "observationcodes.h"

#include "evaluation/common/gradegridmodel.h"

namespace tz::evaluation::observationcodes {

namespace {

bool hasRow(const GradeGridModel& grid, int row) {
    return row >= 0 && row < grid.rowCount();
}

void write(GradeGridModel& grid, int row, const QStringList& fields, const QStringList& codes) {
    for (qsizetype i = 0; i < fields.size(); ++i)
        grid.setValue(row, fields.at(i), codes.value(i));
}

} // namespace

bool assign(GradeGridModel& grid, int row, const QStringList& fields, const QStringList& codes) {
    if (codes.isEmpty() || codes.size() > fields.size() || !hasRow(grid, row))
        return false;
    write(grid, row, fields, codes);
    return true;
}

void remove(GradeGridModel& grid, int row, const QStringList& fields, int place) {
    if (place < 1 || place > fields.size() || !hasRow(grid, row))
        return;
    // Removing place 2 from A, B, C, empty leaves held as A, C, empty, and write gives A, C,
    // empty, empty.
    QStringList held = codes(grid, row, fields);
    held.removeAt(place - 1);
    write(grid, row, fields, held);
}

QStringList codes(const GradeGridModel& grid, int row, const QStringList& fields) {
    QStringList held;
    for (const QString& field : fields)
        held.append(grid.value(row, field));
    return held;
}

} // namespace tz::evaluation::observationcodes
