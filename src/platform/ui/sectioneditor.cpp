#include "sectioneditor.h"

#include "platform/ui/avisos.h"
#include "platform/ui/sessionend.h"

#include <QCloseEvent>

namespace tz::ui {

QString SectionEditor::leavingQuestion(const QString& saveCaption) {
    return QStringLiteral("No ha pulsado el botón \"%1\".\n¿Desea salir sin guardar?").arg(saveCaption);
}

SectionEditor::SectionEditor(const QString& saveCaption, QWidget* parent)
    : QDialog(parent), m_saveCaption(saveCaption) {}

bool SectionEditor::mayLeave() {
    if (!hasUnsavedText())
        return true;
    if (m_quiet || SessionEnd::underway()) {
        storeUnsavedText();
        return true;
    }
    return Avisos::current().ask(this, QStringLiteral("Atención"), leavingQuestion(m_saveCaption));
}

void SectionEditor::leave() {
    if (mayLeave())
        accept();
}

void SectionEditor::closeEvent(QCloseEvent* event) {
    // The close button comes from the window system; a close that the program itself sends is the
    // session ending (every window open is closed, the top one first), when nothing may be asked.
    m_quiet = !event->spontaneous();
    QDialog::closeEvent(event); // a visible dialog's close goes through reject()
    m_quiet = false;
}

// Escape, and the close button through closeEvent, end here.
void SectionEditor::reject() {
    if (mayLeave())
        QDialog::reject();
}

} // namespace tz::ui
