#pragma once

#include "evaluation/absences/absencefile.h"
#include "evaluation/absences/absenceregister.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/exchangesave.h"
#include "exchange/exchangetransfer.h"

#include <functional>
#include <memory>

namespace tz::evaluation {

class ExchangeChannel;

// The status lines of the absence file's save.
SaveTexts absenceSaveTexts();

// Loads and saves one group's absence file through the evaluation cycle. The load replaces the
// register with the server copy, whole or not at all: a copy that cannot be read, or that could not
// be fetched, leaves the register as it was; no copy on the server empties it. The save, under the
// server lock, first brings in what the group's other computers sent since (AbsenceRegister::merge
// against the copy this one last agreed with), then writes the group's file and sends it.
class AbsenceExchange {
public:
    AbsenceExchange(QSqlDatabase db, QString schoolYear, QString group, QString centre);
    ~AbsenceExchange();

    const QString& fileName() const { return m_fileName; }
    AbsenceRegister& store() { return m_store; }
    const EvaluationCycle& cycle() const { return *m_cycle; }

    struct Loaded {
        exchange::TransferResult transfer;
        int absences = 0;      // rows the register holds now
        int otherYears = 0;    // lines of the copy that belong to other school years
        bool replaced = false; // the register was replaced (downloaded, or nothing on the server)
    };
    // Throws tz::Error when the server copy cannot be read (the register is then unchanged and nothing
    // is loaded).
    Loaded load(std::unique_ptr<ExchangeChannel> channel);

    // Throws tz::Error when nothing was loaded, or when a server copy cannot be read (nothing is then
    // changed or sent).
    ExchangeSave::Result save(const std::function<void(const QString&)>& addLine,
                              const std::function<bool()>& confirmEmpty);

private:
    QSqlDatabase m_db;
    QString m_schoolYear;
    QString m_group;
    QString m_centre;
    QString m_fileName;
    AbsenceRegister m_store;
    std::unique_ptr<EvaluationCycle> m_cycle;
    // The group's absences as the server copy that the register last agreed with holds them.
    QList<Absence> m_base;
    bool m_replacedOnce = false;
};

} // namespace tz::evaluation
