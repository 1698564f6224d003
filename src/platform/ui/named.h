#pragma once

#include <QLabel>
#include <QString>

namespace tz::ui {

// Gives a control its documented name as object name, so that tests and outside tools find it.
// The name is an identifier and never becomes the accessible name: a screen reader reads a label's
// text, an input's label (its buddy) and a button's caption.
template <typename W> W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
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
