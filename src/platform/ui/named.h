#pragma once

#include <QLabel>
#include <QString>

namespace tz::ui {

// Gives a control its documented name as object name and accessible name, so that tests, screen
// readers and any outside tool find it by that name.
template <typename W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    widget->setAccessibleName(name);
    return widget;
}

template <typename W> W* named(W* widget, const char* name) {
    return named(widget, QString::fromLatin1(name));
}

// A label that carries state for the window and its callers and is never shown.
inline QLabel* hiddenLabel(QWidget* parent, const QString& name, const QString& text = {}) {
    auto* label = named(new QLabel(text, parent), name);
    label->hide();
    return label;
}

inline QLabel* hiddenLabel(QWidget* parent, const char* name) {
    return hiddenLabel(parent, QString::fromLatin1(name));
}

} // namespace tz::ui
