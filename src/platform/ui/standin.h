#pragma once

class QWidget;

namespace tz::ui {

// Takes `window` off the screen while another window stands in for it; show() brings it back. A
// dialog hidden with hide() also ends the event loop of its exec(), so that its opener sees it
// cancelled and frees it, with whatever it held: this hides it as a plain widget instead, and its
// exec() goes on until the window is shown again and closed in its own way.
void hideWhileStoodIn(QWidget* window);

} // namespace tz::ui
