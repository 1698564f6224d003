#pragma once

#include <QPlainTextEdit>

namespace tz::ui {

// A text box that lets the user type up to a number of characters. A longer text put in by the
// program (written elsewhere) stays whole; typing or pasting can only bring it back under the limit.
class LimitedTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LimitedTextEdit(int maxLength, QWidget* parent = nullptr);

    int maxLength() const { return m_maxLength; }
    // Shows `text` whole, whatever its length.
    void setText(const QString& text);
    QString text() const { return toPlainText(); }

private:
    void enforceLimit();

    int m_maxLength;
    qsizetype m_allowed = 0; // the limit, or the length of a longer text the program put in
    bool m_enforcing = false;
};

} // namespace tz::ui
