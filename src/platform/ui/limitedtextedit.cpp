#include "limitedtextedit.h"

#include <QTextCursor>

namespace tz::ui {

LimitedTextEdit::LimitedTextEdit(int maxLength, QWidget* parent)
    : QPlainTextEdit(parent), m_maxLength(maxLength), m_allowed(maxLength) {
    connect(this, &QPlainTextEdit::textChanged, this, &LimitedTextEdit::enforceLimit);
}

void LimitedTextEdit::setText(const QString& text) {
    m_allowed = std::max<qsizetype>(m_maxLength, text.size());
    setPlainText(text);
}

void LimitedTextEdit::enforceLimit() {
    if (m_enforcing)
        return;
    const qsizetype size = document()->characterCount() - 1; // without the closing paragraph mark
    if (size <= m_allowed) {
        // A longer text that was shortened cannot grow again past the limit.
        m_allowed = std::max<qsizetype>(m_maxLength, size);
        return;
    }
    // Removes what was just typed or pasted beyond the limit: the characters before the cursor.
    m_enforcing = true;
    QTextCursor cursor = textCursor();
    const int excess = int(size - m_allowed);
    const int end = cursor.position();
    cursor.setPosition(std::max(0, end - excess));
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextCursor(cursor);
    m_enforcing = false;
}

} // namespace tz::ui
