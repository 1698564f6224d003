#pragma once

#include <QDialog>

class QCloseEvent;

namespace tz::ui {

// What the windows that edit texts of a report or a plan share about leaving: text that differs from
// what was last read or stored is never dropped without a word, however it got there (typed, pasted,
// dropped). Their "SALIR", Escape and the window's close button ask the same question first ("No"
// keeps the window and the text); with nothing unsaved they leave at once. When the program itself
// closes the window, or once the session has begun to end (a logout, a shutdown), nothing is asked:
// the text is stored, so that what was typed waits in the file, unsent, for the next send.
//
// A base class rather than a part the window holds because the close button and Escape reach a
// dialog only through its virtual handlers (closeEvent, reject).
class SectionEditor : public QDialog {
    Q_OBJECT
public:
    // The question asked before unsaved text is dropped, naming the window's save button.
    static QString leavingQuestion(const QString& saveCaption);

    // Escape, and the close button through closeEvent, end here.
    void reject() override;

protected:
    SectionEditor(const QString& saveCaption, QWidget* parent);

    // Whether the window holds text that differs from what was last read or stored.
    virtual bool hasUnsavedText() const = 0;
    // Stores that text, without asking; a fault is told.
    virtual void storeUnsavedText() = 0;

    // "SALIR": leaves once leaving is settled.
    void leave();

    void closeEvent(QCloseEvent* event) override;

private:
    bool mayLeave();

    QString m_saveCaption;
    bool m_quiet = false; // the program is closing the window: nothing may be asked
};

} // namespace tz::ui
