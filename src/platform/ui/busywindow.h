#pragma once

#include <functional>
#include <memory>
#include <QPointer>

class QWidget;

namespace tz::ui {

// While it lives, the window of `widget` starts nothing: the user's input to it (mouse buttons, keys,
// the wheel, shortcuts, menus, drops, its close button) is set aside, and the busy cursor shows over
// it. So a click that arrives while the window waits for the server, or while it lets the screen
// repaint in the middle of a load or a save, can never start a second command inside the first.
// Other windows (the transfer window and its cancel, messages, questions, previews) take input as
// ever. Escape and the window's close button are the cancel: they run `cancel` when one is given
// (the innermost hold's), and never close the window. Holds on one window nest; the last to go lifts
// the block. The block goes with the window if the window goes first.
class BusyWindow {
public:
    explicit BusyWindow(QWidget* widget, std::function<void()> cancel = {});
    ~BusyWindow();
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

    // Whether the window of `widget` is held busy now.
    static bool isBusy(const QWidget* widget);

private:
    QPointer<QWidget> m_window;
    quint64 m_id;
};

// Shows `panel` (a notice such as "Cargando datos...") now, painted at once, and holds its window busy
// until the returned guard goes, when the panel hides again. What the user does meanwhile is not
// delivered by that painting, and then finds the window busy.
[[nodiscard]] std::shared_ptr<void> showBusy(QWidget* panel);

} // namespace tz::ui
