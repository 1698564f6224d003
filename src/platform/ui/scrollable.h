#pragma once

#include <QFrame>
#include <QScrollArea>

namespace tz::ui {

// A long form in a scroll area that fills its place: the window it sits in can shrink to a small
// screen (a 1280x720 laptop), and the form scrolls there instead of running off the screen. The
// form stays its own widget, found by its object name as before.
inline QScrollArea* scrollable(QWidget* form, QWidget* parent = nullptr) {
    auto* area = new QScrollArea(parent);
    area->setWidget(form);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    return area;
}

} // namespace tz::ui
