#include "absencecalendar.h"

#include <QDate>

namespace tz::evaluation {

AbsenceCalendar::AbsenceCalendar(int year, int month) : m_year(year), m_month(month) {
    const QDate first(year, month, 1);
    const int daysInMonth = first.daysInMonth();
    // The day of row 1's Monday: 1 when the month starts on a Monday, up to 3 when it starts on a
    // Saturday, and below 1 (cells left empty) when it starts later in a week.
    const int weekday = first.dayOfWeek(); // 1 = Monday
    const int firstMonday = weekday >= 6 ? 1 + (8 - weekday) : 2 - weekday;
    for (int row = 0; row < kRows; ++row) {
        const int columns = row == kRows - 1 ? 5 : kColumns;
        for (int column = 0; column < columns; ++column) {
            const int day = firstMonday + 7 * row + column;
            m_days[row][column] = day >= 1 && day <= daysInMonth ? day : 0;
        }
    }
    // A short February fills four weeks at most: its fourth weekend shows nothing.
    if (month == 2 && m_days[kRows - 1][0] == 0) {
        m_days[3][5] = 0;
        m_days[3][6] = 0;
    }
}

int AbsenceCalendar::yearOf(const QString& schoolYear, int month) {
    return (month >= 9 ? schoolYear.left(4) : schoolYear.mid(5, 4)).toInt();
}

int AbsenceCalendar::openingMonth(int currentMonth) {
    return currentMonth == 7 || currentMonth == 8 ? 6 : currentMonth;
}

const std::array<int, 10>& AbsenceCalendar::schoolMonths() {
    static const std::array<int, 10> months = {9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    return months;
}

QString AbsenceCalendar::monthShort(int month) {
    static const char* const names[] = {"ENE", "FEB", "MAR", "ABR", "MAY", "JUN",
                                        "JUL", "AGO", "SEP", "OCT", "NOV", "DIC"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QStringList AbsenceCalendar::collectionSlots(int year, int month) {
    QStringList slots;
    const QDate first(year, month, 1);
    for (int day = 1; day <= first.daysInMonth(); ++day) {
        const int weekday = QDate(year, month, day).dayOfWeek();
        if (weekday <= 5)
            slots.append(QString::number(day));
        else if (weekday == 7 && day > 2)
            slots.append(QString()); // the gap between two weeks
    }
    while (slots.size() < kSlots)
        slots.append(QString());
    return slots.mid(0, kSlots);
}

} // namespace tz::evaluation
