#pragma once

#include "data/runcontext.h"
#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/common/unsentwork.h"
#include "exchange/exchangelock.h"
#include "exchange/transferrequest.h"

#include <functional>
#include <optional>
#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace tz::exchange {
class ServerConnection;
}

namespace tz::evaluation {

class EvaluationCycle;
class GradeGridModel;

namespace primary {

// The group grade file's load and save as the primary tutor grade windows of every law run them on
// the kit: the load fetches the selection's file through the transfer window with the window's
// operation word and merges it whole into the tables; the save fetches it again under the server
// lock, merges what other teachers sent, lets the window take their columns into its grid, writes
// the grid and sends the file. The window keeps its grid, its rules and its status controls.
//
// The tables hold the school's data for one run only, so what the teacher gave that has not reached
// the server is kept apart, as unsent work of the group file (UnsentWork, in the work database): a
// save records the grid's changed cells before it begins, a session's end records them too, every
// load puts them back into the grid, and a sent file forgets the cells it carried.
class TutorGradeCycle : public QObject {
    Q_OBJECT

public:
    // `word`: the transfer window's operation word ("notas6", "notas"); `status`: the window's memo,
    // connection flag and stamp label.
    TutorGradeCycle(const RunContext& context, QString word, exchange::TransferStatus status,
                    QWidget* window);
    ~TutorGradeCycle() override;

    EvaluationCycle* cycle() const { return m_cycle; }
    exchange::ServerConnection& connection() const { return *m_connection; }
    // Who the other teachers are told holds the server lock.
    exchange::LockOwner lockOwner() const;

    // Deletes the exchange files of the program folder and loads the selection's file. False when
    // nothing was loaded (no connection, a failed transfer): the cycle then holds no file. Throws
    // tz::Error when the file cannot be merged.
    bool load(const GroupSelection& selection);

    // The grid's part of a save: takes the columns the role does not own from the lines of the
    // server copy just merged.
    using RefreshGrid = std::function<void(const QList<GroupGradeFile::Line>& lines)>;
    // Saves the loaded selection: `refreshGrid` after a newer server copy was merged, `writeGrid` to
    // write the teacher's work into the tables. The changed cells of `grid` among `fields` are
    // recorded as unsent first. Throws tz::Error.
    ExchangeSave::Result save(const RefreshGrid& refreshGrid, const std::function<void()>& writeGrid,
                              const std::function<void(const QString&)>& addLine, const GradeGridModel& grid,
                              const QStringList& fields);

    // The unsent work of the loaded file: the grid's changed cells among `fields` recorded (nothing
    // when no file is loaded), and the cells recorded put back into the grid (returns how many).
    void keepUnsent(const GradeGridModel& grid, const QStringList& fields) const;
    int restoreUnsent(GradeGridModel& grid, const QStringList& fields) const;
    // The cells of the loaded file not sent yet.
    int unsentCells() const;

    // The program folder's "*.csv" files: every exchange window deletes them before a download and
    // when it closes.
    static void removeExchangeFiles();

private:
    RunContext m_context;
    QString m_word;
    exchange::TransferStatus m_status;
    QWidget* m_window;
    EvaluationCycle* m_cycle = nullptr;
    exchange::ServerConnection* m_connection = nullptr;
    GroupSelection m_selection;
    std::optional<UnsentWork> m_unsent;
};

} // namespace primary
} // namespace tz::evaluation
