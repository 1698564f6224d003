#pragma once

#include "evaluation/absences/absencefile.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

namespace tz::reportcards {

// The absences a card shows: counted from the group's register for the chosen period, for the card
// alone (the stored `eval` counts are left as the grade windows wrote them).
struct AbsenceCount {
    int justificadas = 0;
    int injustificadas = 0;
};

// Per student, the absences dated from `desde` to `hasta`, both included; each one counts once
// whatever its period, and late arrivals ("R") never count.
QHash<QString, AbsenceCount> countAbsences(const QList<evaluation::Absence>& absences, const QDate& desde,
                                           const QDate& hasta);

} // namespace tz::reportcards
