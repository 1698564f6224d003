#pragma once

#include "data/runcontext.h"

#include <QString>
#include <QStringList>

class QWidget;

namespace tz::reportcards {

// Whether the grade window that opens the cards chooses their course, group and evaluation (then
// locked) or leaves them to the user: the per-subject windows always choose; the primary tutor
// windows only after the centre's own sign-in, so that the service sign-in can print any group's.
enum class CardPreset { Always, AfterCentreSignIn };

inline bool presetsSelection(CardPreset preset, SignInKind signIn) {
    return preset == CardPreset::Always || signIn == SignInKind::Centre;
}

} // namespace tz::reportcards

// What a grade window hands the report cards: its course, group and evaluation, and whether they are
// chosen and locked in the report-card window (tz::reportcards::presetsSelection with the run's
// sign-in) or left for the user to choose there.
struct ReportCardRequest {
    QString course;     // "P1" ... "P6", "S1", "S2"
    QString group;      // the group code (its first three characters are used)
    QString evaluation; // "1", "2", "3", "4", "F", "R"
    tz::reportcards::CardPreset preset = tz::reportcards::CardPreset::Always;
};

// The windows that one window opens from another. The main window, which knows every window,
// implements it and hands it to every window in the run context (RunContext::windows), so that no
// window includes another module's window: a module never depends on one built on it. Each opens
// the window modally over `parent` with `context` and returns when it has closed.
class WindowOpener {
public:
    virtual ~WindowOpener() = default;

    // The report cards of a grade window's course, group and evaluation.
    virtual void openReportCards(QWidget* parent, const RunContext& context,
                                 const ReportCardRequest& request) = 0;
    // The key-competence grading, identified for the context's teacher.
    virtual void openCompetences(QWidget* parent, const RunContext& context) = 0;
    // The help pop-up with these lines; `subject` (what the help is about) is its name for a screen
    // reader, since it shows no title.
    virtual void showHelp(QWidget* parent, const QString& subject, const QStringList& lines) = 0;
};
