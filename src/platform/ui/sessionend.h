#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace tz::ui {

// The end of the desktop session under the program (a logout, a shutdown, a signal): nobody is there
// to answer any more. When it begins, every window that registered a keeper keeps what its teacher
// typed and has not saved, on this computer, at once; from then on nothing is asked or shown (Avisos
// writes its messages to standard error and answers its questions No) and the windows close without
// asking. Once begun it lasts for the rest of the run.
class SessionEnd {
public:
    using Keeper = std::function<void()>;

    // Runs `keeper` when the session ends, while the returned handle lives. A keeper may throw: what it
    // says goes to standard error, and the other keepers run all the same.
    [[nodiscard]] static std::shared_ptr<void> onEnd(Keeper keeper);

    static bool underway();
    // Begins the end (once): every keeper runs now.
    static void begin();
    // Every keeper runs now, and the session goes on (the desktop asks the program to commit its data
    // before it ends the session, and also when it only saves it).
    static void keepNow();

    // Commits what is being typed in the cell editors open in `window`, as leaving the cell would.
    static void commitOpenEditors(QWidget* window);
};

} // namespace tz::ui
