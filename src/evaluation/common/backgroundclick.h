#pragma once

#include <functional>

class QWidget;

namespace tz::evaluation {

// Runs `action` when the user clicks, with the left button, the window's own free background: a
// press and a release on the window where no control lies. Clicks on controls, or on what a control
// holds, are theirs. Lives as long as the window.
void onBackgroundClick(QWidget* window, std::function<void()> action);

} // namespace tz::evaluation
