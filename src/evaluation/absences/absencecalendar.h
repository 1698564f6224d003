#pragma once

#include <array>
#include <QString>
#include <QStringList>

namespace tz::evaluation {

// The month page of the absence calendar: five rows of Monday-to-Sunday cells (the fifth row has
// Monday to Friday only). Row 1 is the week that holds the month's first working day, so a month
// that starts on a Saturday or a Sunday shows its first row from the following Monday. Only the
// working days of a month can be marked.
class AbsenceCalendar {
public:
    static constexpr int kRows = 5;
    static constexpr int kColumns = 7;

    AbsenceCalendar(int year, int month);

    int year() const { return m_year; }
    int month() const { return m_month; }
    // The day shown in a cell (row 0 to 4, column 0 = Monday to 6 = Sunday), 0 when it shows none.
    int day(int row, int column) const { return m_days[row][column]; }
    // Whether a click on the cell marks or unmarks its day: a day from Monday to Friday.
    bool markable(int row, int column) const { return column < 5 && day(row, column) != 0; }

    // The calendar year of a school month: September to December in the school year's first year,
    // January to June in its second ("2026/2027").
    static int yearOf(const QString& schoolYear, int month);
    // The month the register opens on: the current one, June in July and August.
    static int openingMonth(int currentMonth);
    // The ten school months in the order of the selectors, September first.
    static const std::array<int, 10>& schoolMonths();
    // The selector's caption ("SEP") of a month.
    static QString monthShort(int month);

    // The columns of the monthly collection sheet: each working day of the month, and an empty
    // column between two weeks (none before the first week); at most 27, the rest empty.
    static constexpr int kSlots = 27;
    static QStringList collectionSlots(int year, int month);

private:
    int m_year;
    int m_month;
    std::array<std::array<int, kColumns>, kRows> m_days{};
};

} // namespace tz::evaluation
