/*
 * Checks AbsenceCalendar's month page, which cells accept a mark, how a month is placed in a
 * school year, and the columns of the collection sheet. The rows helper reads the page back cell
 * by cell through day(), so each layout case compares whole rows as text.
 */
#include "evaluation/absences/absencecalendar.h"

#include <gtest/gtest.h>

using tz::evaluation::AbsenceCalendar;

namespace {

// The rows of a month page as text: each cell's day, "." for an empty one.
QStringList rows(const AbsenceCalendar& calendar) {
    // The last row is read for five columns only, its Monday-to-Friday cells, so each case lists
    // five entries there.
    QStringList out;
    for (int row = 0; row < AbsenceCalendar::kRows; ++row) {
        QStringList cells;
        const int columns = row == AbsenceCalendar::kRows - 1 ? 5 : AbsenceCalendar::kColumns;
        for (int column = 0; column < columns; ++column) {
            // day() gives 0 for a cell outside the month, which is shown as a dot.
            const int day = calendar.day(row, column);
            cells.append(day ? QString::number(day) : QStringLiteral("."));
        }
        out.append(cells.join(u' '));
    }
    return out;
}

} // namespace

// A month that starts on a weekend begins row 0 at the following Monday, so its first one or two
// days get no cell. A month that starts midweek leaves the earlier cells empty: from a Tuesday,
// row 0 reads ". 1 2 3 4 5 6".
TEST(AbsenceCalendarTest, LaysOutTheMonthFromTheWeekOfItsFirstWorkingDay) {
    const struct {
        const char* what;
        int year, month;
        QStringList rows;
    } cases[] = {
        {"31 days from a Monday",
         2027,
         3,
         {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 27 28",
          "29 30 31 . ."}},
        {"from a Saturday: days 1 and 2 are not shown",
         2026,
         8,
         {"3 4 5 6 7 8 9", "10 11 12 13 14 15 16", "17 18 19 20 21 22 23", "24 25 26 27 28 29 30",
          "31 . . . ."}},
        {"30 days from a Saturday: no 31",
         2029,
         9,
         {"3 4 5 6 7 8 9", "10 11 12 13 14 15 16", "17 18 19 20 21 22 23", "24 25 26 27 28 29 30",
          ". . . . ."}},
        {"from a Sunday: row 1 starts with day 2",
         2026,
         11,
         {"2 3 4 5 6 7 8", "9 10 11 12 13 14 15", "16 17 18 19 20 21 22", "23 24 25 26 27 28 29",
          "30 . . . ."}},
        {"from a Tuesday",
         2026,
         12,
         {". 1 2 3 4 5 6", "7 8 9 10 11 12 13", "14 15 16 17 18 19 20", "21 22 23 24 25 26 27",
          "28 29 30 31 ."}},
        {"February of 28 days from a Monday",
         2027,
         2,
         {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 . .", ". . . . ."}},
        {"February of 29 days from a Monday",
         2044,
         2,
         {"1 2 3 4 5 6 7", "8 9 10 11 12 13 14", "15 16 17 18 19 20 21", "22 23 24 25 26 27 28",
          "29 . . . ."}},
        {"February from a Sunday",
         2026,
         2,
         {"2 3 4 5 6 7 8", "9 10 11 12 13 14 15", "16 17 18 19 20 21 22", "23 24 25 26 27 . .", ". . . . ."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(AbsenceCalendar(c.year, c.month)), c.rows) << c.what;
}

// Only cells in columns 0 to 4 that hold a day take a mark. Column 5 is a Saturday, and cell (4,
// 3) lies past day 31.
TEST(AbsenceCalendarTest, OnlyWorkingDaysCanBeMarked) {
    const AbsenceCalendar march(2027, 3);
    EXPECT_TRUE(march.markable(0, 0));
    EXPECT_TRUE(march.markable(4, 2));  // 31
    EXPECT_FALSE(march.markable(4, 3)); // empty
    EXPECT_FALSE(march.markable(0, 5)); // a Saturday shows its day but takes no mark
    EXPECT_FALSE(march.markable(3, 6));
}

// Months from September on take the first year of "2026/2027" and earlier months take the second.
// openingMonth turns July and August into June and leaves other months unchanged.
TEST(AbsenceCalendarTest, SchoolMonthsTakeTheirYearFromTheSchoolYear) {
    const QString year = QStringLiteral("2026/2027");
    EXPECT_EQ(AbsenceCalendar::yearOf(year, 9), 2026);
    EXPECT_EQ(AbsenceCalendar::yearOf(year, 12), 2026);
    EXPECT_EQ(AbsenceCalendar::yearOf(year, 1), 2027);
    EXPECT_EQ(AbsenceCalendar::yearOf(year, 6), 2027);
    EXPECT_EQ(AbsenceCalendar::openingMonth(7), 6);
    EXPECT_EQ(AbsenceCalendar::openingMonth(8), 6);
    EXPECT_EQ(AbsenceCalendar::openingMonth(11), 11);
    EXPECT_EQ(AbsenceCalendar::monthShort(9), QStringLiteral("SEP"));
}

// Each week gives its working days followed by one empty column, and the list always has 27
// entries. From a Sunday, four weekly gaps and day 30 make 25 entries, and two empty ones fill the
// rest.
TEST(AbsenceCalendarTest, CollectionSheetHasAColumnPerWorkingDayAndAGapBetweenWeeks) {
    const auto slots = [](int year, int month) {
        return AbsenceCalendar::collectionSlots(year, month).join(u',');
    };
    // From a Monday, 31 days: 23 working days and 4 gaps fill the 27 columns.
    EXPECT_EQ(slots(2027, 3),
              QStringLiteral("1,2,3,4,5,,8,9,10,11,12,,15,16,17,18,19,,22,23,24,25,26,,29,30,31"));
    // From a Sunday: no leading gap; its last day a Monday.
    EXPECT_EQ(slots(2026, 11),
              QStringLiteral("2,3,4,5,6,,9,10,11,12,13,,16,17,18,19,20,,23,24,25,26,27,,30,,"));
    // From a Saturday: no leading gap either; the trailing gap after the last Sunday stays empty.
    EXPECT_EQ(slots(2027, 5),
              QStringLiteral("3,4,5,6,7,,10,11,12,13,14,,17,18,19,20,21,,24,25,26,27,28,,31,,"));
}
