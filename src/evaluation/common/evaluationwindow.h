#pragma once

#include "data/runcontext.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/identificationview.h"
#include "exchange/transferrequest.h"

#include <functional>
#include <memory>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QTableView;
struct ReportCardRequest;

namespace tz::exchange {
class ServerConnection;
}

namespace tz::evaluation {

class GradeGridModel;
class WindowChannel;
struct Identification;

// The frame of an evaluation window: what every such window does around its columns, its file and
// its rules, written once. It identifies the teacher for the window's purpose (the opener's
// hourglass put back on every path, a table that cannot be read told in the window) and shows the
// window only when that succeeds; runs the window's first-show step once; builds its command buttons
// and its bars of entry buttons from their captions; keeps the save button's colour with the unsaved
// work; asks before a change of selection or leaving discards that work, whichever way the window is
// left (its exit button, the close button, Escape); keeps the edit lock that a load sets and the key
// chord of the settings lifts; shows the help; and opens other windows through the run context.
//
// It is a base class rather than a part the window holds because the close button, Escape and the
// first show reach a dialog only through its virtual handlers (closeEvent, reject, showEvent): a
// held part would have to watch the window's events and could not see a reject() called by code.
// It stays one shallow level with a few hooks; the window keeps its widgets and its handlers.
class EvaluationWindow : public QDialog {
    Q_OBJECT

public:
    ~EvaluationWindow() override;

    // Identifies the teacher for this window's purpose and, when that succeeds, shows the window
    // modally. Returns whether it was shown.
    bool identifica();
    // The identification alone, without showing the window: true when the teacher may use it.
    bool identify();

    // Unsaved work of the loaded selection.
    bool hayCambios() const;

    const RunContext& context() const { return m_context; }

    // The edit lock (see locksEntry): set after a load, lifted by the key chord.
    void bloquea();
    void desbloquea();

    // Runs the window modally. When its loop ends from outside (the program's loops ended, or the
    // window hidden) with the leaving unsettled, the teacher's unsaved work is kept as unsent.
    int exec() override;

protected:
    EvaluationWindow(const RunContext& context, QWidget* parent);

    // Set up by the window's constructor.

    // The identification's purpose word ("eva6", "observ"...) and the controls that show it; for the
    // school year starting in `startYear()` (by default the run's).
    void identifiesAs(const QString& word, const IdentificationControls& controls,
                      std::function<QString()> startYear = {});
    // The window's load and save cycle: every edit of `grid` (when given) is unsaved work, and the
    // colour of `save` (when given) follows hasUnsentWork(). The cycle's question is asked before
    // leaving.
    void followsCycle(EvaluationCycle* cycle, QPushButton* save = nullptr, GradeGridModel* grid = nullptr);

    // The edit lock that a load sets: while locked, `controls` and `save` are disabled and
    // the grid takes no entry. The settings' key chord lifts it: the controls are enabled (with
    // `onlyWhenLoaded`, only when a selection is loaded with rows; else always), `save` when
    // a selection is loaded with rows, and `shownWhileUnlocked` appears (without it, "Activado" is
    // told in a message). A chord that cannot be read from the settings is told by `addLine` and the
    // usual chord kept.
    struct EntryLock {
        QList<QWidget*> controls;
        QPushButton* save = nullptr;
        GradeGridModel* grid = nullptr;
        QLabel* shownWhileUnlocked = nullptr;
        bool onlyWhenLoaded = false;
        std::function<void(const QString&)> addLine;
    };
    void locksEntry(const EntryLock& lock);

    // Hooks.

    // The window's first-show step, run once when it is first shown.
    virtual void FormShow() {}
    // Runs after a successful identification, before the window shows.
    virtual void identified(const Identification& found);
    // Whether the window may be left now; by default the cycle's question when work is unsaved.
    virtual bool mayLeave();
    // Runs once leaving is settled, however the window ends (exit button, close button, Escape);
    // result() already tells how.
    virtual void closing() {}
    // Whether the save button shows unsent work; by default the cycle's unsaved mark.
    virtual bool hasUnsentWork() const;
    // Keeps what the teacher typed and has not saved as the window's unsent work on this computer, in
    // the store where its save records it before the upload, so that the next load of the selection
    // shows it as unsent and the next save sends it; asks nothing. It runs when the session ends
    // (a logout, a shutdown, a signal), with the cell being typed already committed; the window then
    // closes without asking. By default nothing: a window whose every edit is stored at once.
    virtual void keepUnsavedWork() {}

    // Parts.

    // A command button with its caption, named `name`, that Enter never presses by default; in
    // `parent` when given, else in the window.
    QPushButton* commandButton(const QString& caption, const char* name, QWidget* parent = nullptr);
    // A row of buttons, one per caption (each named "Btn" + caption, at least `minimumWidth` wide),
    // hidden until the window shows it; a press calls `press` (when given) with the caption.
    QWidget* buttonBar(const QString& name, const QStringList& captions,
                       const std::function<void(const QString&)>& press, int minimumWidth = 50);
    // The promotion bar (object name `name`): "P", "NP" and "TODOS" run `promotes`, `doesNot` and
    // `everyone`.
    QWidget* promotionBar(const QString& name, const std::function<void()>& promotes,
                          const std::function<void()>& doesNot, const std::function<void()>& everyone,
                          int minimumWidth = 50);
    // The box "Curso" (named "Rgcurso") of the courses `stage` + 1 to `stage` + `courses` ("P1" to
    // "P6"): one option each, named "Rgcurso" + its caption, its id in `options` the course's number.
    struct CourseBox {
        QGroupBox* box = nullptr;
        QButtonGroup* options = nullptr;
    };
    CourseBox courseBox(QChar stage, int courses);
    // No option of `options` chosen (as before the first choice).
    static void clearChoice(QButtonGroup* options);
    // Runs `guard` with the new current cell of `view` whenever its current column changes, by a
    // click or by the keyboard alike (arrows, Tab, Shift+Tab, Home, Ctrl+Home...): a grid's cell
    // guards then leave the cursor nowhere the window forbids, however it moved. `view` must have
    // its model.
    void guardsColumns(QTableView* view, const std::function<void(const QModelIndex&)>& guard);
    // The read-only status memo at the foot of the window.
    QPlainTextEdit* statusMemo(const char* name = "Memo1");
    // The panel (`P1`) of the notices "Cargando datos..." and "Enviando datos...", labels named as
    // the window names them; hidden until showNotice.
    struct Notices {
        QWidget* panel = nullptr;
        QLabel* loading = nullptr;
        QLabel* sending = nullptr;
    };
    Notices busyNotices(const char* loadingName, const char* sendingName);
    // Shows `notice` alone in its panel, now, until the returned guard goes; meanwhile the window
    // takes no input (tz::ui::showBusy): the load or save it tells of is its only command.
    [[nodiscard]] std::shared_ptr<void> showNotice(const Notices& notices, QLabel* notice);
    // A transfer's report to the window: its lines in `memo`, its connection in `connected` ("SI" or
    // "NO").
    tz::exchange::TransferStatus transferStatus(QPlainTextEdit* memo, QLabel* connected);
    // The channel of the window's exchange file under `request` through `connection`, its lock held
    // in this teacher's name.
    std::unique_ptr<WindowChannel> exchangeChannel(const tz::exchange::TransferRequest& request,
                                                   const tz::exchange::TransferStatus& status,
                                                   tz::exchange::ServerConnection& connection);
    // The exchange files that earlier loads left in the work folder.
    void removeExchangeFiles();
    // Light pink while there is work to send, light blue otherwise.
    void paintSaveButton();
    // Runs a save of the cycle and tells its outcome: a sent file leaves nothing unsaved (nor in
    // `grid`); one not sent says why in `addLine` and in a message; an error is told.
    void runSave(const std::function<ExchangeSave::Result()>& save, GradeGridModel* grid,
                 const std::function<void(const QString&)>& addLine);
    // Asks the cycle's question before `change` when it would discard unsaved work; true when the
    // change may go on.
    bool confirmChange(DiscardingChange change);
    // The exit button: leaves the window once leaving is settled.
    void leave();
    // The help pop-up with these lines.
    void showHelp(const QString& subject, const QStringList& lines);
    // The report cards, and the key-competence grading, opened over this window.
    void openReportCards(const ReportCardRequest& request);
    void openCompetences();

    EvaluationCycle* cycle() const { return m_cycle; }

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void done(int result) override;

    RunContext m_context;

private:
    bool settleLeaving();
    // The cell editors committed and keepUnsavedWork(), unless a transfer runs: a save has recorded
    // the work before it began, and a load replaces it at the teacher's word.
    void keepTypedWork();

    QString m_word;
    IdentificationControls m_controls;
    std::function<QString()> m_startYear;
    EvaluationCycle* m_cycle = nullptr;
    QPushButton* m_save = nullptr;
    EntryLock m_lock;
    bool m_shown = false;
    bool m_leaving = false;
    bool m_closed = false;
    std::shared_ptr<void> m_sessionEnd;
};

} // namespace tz::evaluation
