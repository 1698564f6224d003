#pragma once

// Typing and pasting past the width of an editor's field, as a user would: key by key, then a longer
// text from the clipboard through the editor's paste (what Ctrl+V and its menu run). Each returns how
// many characters the editor then holds.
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

// A text of `size` characters that shows where it was cut: "abcdefghijabc..." (letters, since some
// fields take no digits), or "0123456789012..." from '0' (for fields that take only digits).
inline QString countingText(qsizetype size, char16_t first = u'a') {
    QString text;
    for (qsizetype i = 0; i < size; ++i)
        text += QChar(char16_t(first + i % 10));
    return text;
}

inline Kept typeAndPastePast(QLineEdit* edit, int width, char16_t first = u'a') {
    Kept kept;
    edit->clear();
    QTest::keyClicks(edit, countingText(width + 10, first));
    kept.typed = edit->text().size();
    edit->clear();
    QGuiApplication::clipboard()->setText(countingText(width + 10, first));
    edit->paste();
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
    edit->paste();
    kept.pasted = edit->toPlainText().size();
    return kept;
}

} // namespace tz::test
