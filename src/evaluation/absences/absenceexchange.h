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

// Loads and saves one group's absence file through the evaluation cycle. The register records every
// day marked, changed or removed here as not sent yet (AbsenceRegister with the group's file), and
// neither the load nor the save ever takes such a day away: both merge the server's copy, whose days
// come in and whose removals go out for every other day (AbsenceRegister::merge). The reader takes
// only the complete lines of the school year and of the group's students; the others are counted and
// travel on unchanged in every file sent. No copy on the server, or one that could not be fetched,
// leaves the register as it is.
class AbsenceExchange {
public:
    AbsenceExchange(QSqlDatabase db, QString schoolYear, QString group, QString centre);
    ~AbsenceExchange();

    const QString& fileName() const { return m_fileName; }
    AbsenceRegister& store() { return m_store; }
    const EvaluationCycle& cycle() const { return *m_cycle; }

    // A server copy as this group reads it.
    struct Copy {
        QList<Absence> absences; // of the school year and the group's students
        QList<QByteArray>
            otherLines; // every other line, as it stood: other years, other students, unreadable
        int otherYears = 0;
        int otherStudents = 0;
        QStringList faults; // the unreadable lines, "línea N: ..."
    };
    // Reads the local copy at `path`; throws tz::Error when it cannot be read.
    Copy read(const QString& path) const;

    struct Loaded {
        exchange::TransferResult transfer;
        int absences = 0;      // rows the register holds of the school year now
        int otherYears = 0;    // lines of the copy that belong to other school years
        int otherStudents = 0; // lines of students who are not in the group
        QStringList faults;    // lines of the copy that could not be read
        AbsenceRegister::MergeResult merge;
        int unsent = 0;        // days of the group not sent yet
        bool replaced = false; // the load is done (the copy merged, or nothing on the server)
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
};

// What a window shows of a load besides the transfer's own lines: the days kept because they were not
// sent, and the lines of the copy that were not taken.
QStringList loadLines(const AbsenceExchange::Loaded& loaded);

} // namespace tz::evaluation
