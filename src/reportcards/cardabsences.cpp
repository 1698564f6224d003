/*
 * Counts each student's justified and unjustified absences, keyed by student number, from register
 * entries dated inside an inclusive range, skipping late arrivals and entries without a valid
 * date.
 */
#include "cardabsences.h"

namespace tz::reportcards {

QHash<QString, AbsenceCount> countAbsences(const QList<evaluation::Absence>& absences, const QDate& desde,
                                           const QDate& hasta) {
    QHash<QString, AbsenceCount> counts;
    for (const evaluation::Absence& a : absences) {
        if (a.sesion == u"R" || !a.fecha.isValid() || a.fecha < desde || a.fecha > hasta)
            continue;
        AbsenceCount& count = counts[a.numero];
        if (a.justificada)
            ++count.justificadas;
        else
            ++count.injustificadas;
    }
    return counts;
}

} // namespace tz::reportcards
