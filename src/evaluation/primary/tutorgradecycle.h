#pragma once

#include "data/runcontext.h"
#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/groupselection.h"
#include "exchange/exchangelock.h"
#include "exchange/transferrequest.h"

#include <functional>
#include <QList>
#include <QObject>
#include <QString>

class QWidget;

namespace tz::exchange {
class ServerConnection;
}

namespace tz::evaluation {

class EvaluationCycle;

namespace primary {

// The group grade file's load and save as the primary tutor grade windows of every law run them on
// the kit: the load fetches the selection's file through the transfer window with the window's
// operation word and merges it whole into the tables; the save fetches it again under the server
// lock, merges what other teachers sent, lets the window take their columns into its grid, writes
// the grid and sends the file. The window keeps its grid, its rules and its status controls.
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
    // write the teacher's work into the tables. Throws tz::Error.
    ExchangeSave::Result save(const RefreshGrid& refreshGrid, const std::function<void()>& writeGrid,
                              const std::function<void(const QString&)>& addLine);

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
};

} // namespace primary
} // namespace tz::evaluation
