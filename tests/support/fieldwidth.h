#pragma once

// Typing and pasting past the width of an editor's field, as a user would: key by key, then Ctrl+V
// of a longer text from the clipboard. Each returns how many characters the editor then holds.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace tz::test {

struct Kept {
    qsizetype typed = 0;  // after typing `width` + 10 characters into the emptied editor
    qsizetype pasted = 0; // after pasting `width` + 10 characters into the emptied editor
};

// A text of `size` characters that shows where it was cut: "0123456789012...".
inline QString countingText(qsizetype size) {
    QString text;
    for (qsizetype i = 0; i < size; ++i)
        text += QChar(char16_t(u'0' + i % 10));
    return text;
}

inline Kept typeAndPastePast(QLineEdit* edit, int width) {
    Kept kept;
    edit->clear();
    QTest::keyClicks(edit, countingText(width + 10));
    kept.typed = edit->text().size();
    edit->clear();
    QGuiApplication::clipboard()->setText(countingText(width + 10));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    kept.pasted = edit->text().size();
    return kept;
}

inline Kept typeAndPastePast(QPlainTextEdit* edit, int width) {
    Kept kept;
    edit->clear();
    QTest::keyClicks(edit, countingText(width + 10));
    kept.typed = edit->toPlainText().size();
    edit->clear();
    QGuiApplication::clipboard()->setText(countingText(width + 10));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    kept.pasted = edit->toPlainText().size();
    return kept;
}

} // namespace tz::test
