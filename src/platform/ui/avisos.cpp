/*
 * Provides the dialog service in three forms: the real one, with Qt message boxes, input dialogs
 * and Qt's own file choosers; a session-end one that only writes to standard error; and a scripted
 * one that answers from lists and records each call. current() chooses the service anew on every
 * call, so a window that asks after the session has begun to end gets the silent service even when
 * a test service is installed. The scripted service installs itself in its constructor and
 * uninstalls itself in its destructor.
 */
#include "avisos.h"

#include "platform/ui/sessionend.h"

#include <cstdio>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The service used when none is installed; it holds no state, so one shared object serves every
// window.
Avisos g_realService;
// The installed service, not owned; null means g_realService.
Avisos* g_current = nullptr;

// Once the session ends nobody is there: a message box would stand unread and a question would hold
// the program until it is killed. What would have been shown goes to standard error (the session's
// log), and every question is answered No, which in this program never discards anything.
class SessionEndAvisos : public Avisos {
public:
    void show(QWidget*, Icon, const QString& title, const QString& text) override {
        tell(title, text, QStringLiteral("aviso"));
    }
    bool ask(QWidget*, const QString& title, const QString& text) override {
        tell(title, text, QStringLiteral("pregunta sin respuesta, se toma «No»"));
        return false;
    }
    // The custom captions are dropped: the logged line and the No answer are the same as for the
    // plain question.
    bool ask(QWidget* parent, const QString& title, const QString& text, const QString&,
             const QString&) override {
        return ask(parent, title, text);
    }
    std::optional<QString> askText(QWidget*, const QString& title, const QString& label, const QString&,
                                   bool) override {
        tell(title, label, QStringLiteral("pregunta sin respuesta, se cancela"));
        return std::nullopt;
    }
    QString saveFileName(QWidget*, const QString& title, const QString&, const QString&) override {
        tell(title, {}, QStringLiteral("archivo sin elegir, se cancela"));
        return {};
    }
    QString openFileName(QWidget*, const QString& title, const QString&, const QString&) override {
        tell(title, {}, QStringLiteral("archivo sin elegir, se cancela"));
        return {};
    }
    QString folderName(QWidget*, const QString& title, const QString&) override {
        tell(title, {}, QStringLiteral("carpeta sin elegir, se cancela"));
        return {};
    }

private:
    // Writes one line and flushes it, so it reaches the log even if the process ends next. Title
    // "Guardar", empty text and kind "aviso" give "Tizanova, fin de sesión (aviso): Guardar"; a
    // text "x" adds ": x".
    static void tell(const QString& title, const QString& text, const QString& kind) {
        const QString line = QStringLiteral("Tizanova, fin de sesión (%1): %2%3")
                                 .arg(kind, title, text.isEmpty() ? QString() : QStringLiteral(": ") + text);
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        std::fflush(stderr);
    }
};

SessionEndAvisos g_sessionEnd;

// Qt's own file chooser, not the desktop's: it speaks the program's Spanish (the desktop's follows
// the system's language) and looks the same on every computer of the school.
constexpr QFileDialog::Options kFileDialog = QFileDialog::DontUseNativeDialog;

// Error, and any value outside the enum, maps to the critical icon.
QMessageBox::Icon boxIcon(Avisos::Icon icon) {
    switch (icon) {
    case Avisos::Icon::Information:
        return QMessageBox::Information;
    case Avisos::Icon::Warning:
        return QMessageBox::Warning;
    case Avisos::Icon::Error:
        break;
    }
    return QMessageBox::Critical;
}

} // namespace

QString Avisos::defaultTitle() {
    return QStringLiteral("Tizanova");
}

// The end of the session outranks any installed service, a scripted one included.
Avisos& Avisos::current() {
    if (tz::ui::SessionEnd::underway())
        return g_sessionEnd;
    return g_current ? *g_current : g_realService;
}

// Replaces rather than stacks: a second install forgets the first, and a ScriptedAvisos destroyed
// later resets to the real boxes.
void Avisos::install(Avisos* avisos) {
    g_current = avisos;
}

void Avisos::show(QWidget* parent, Icon icon, const QString& title, const QString& text) {
    // Built with no standard buttons, so the only button is the one with the Spanish caption.
    QMessageBox box(boxIcon(icon), title, text, QMessageBox::NoButton, parent);
    box.addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    box.exec();
}

bool Avisos::ask(QWidget* parent, const QString& title, const QString& text) {
    return ask(parent, title, text, QStringLiteral("Sí"), QStringLiteral("No"));
}

bool Avisos::ask(QWidget* parent, const QString& title, const QString& text, const QString& yesCaption,
                 const QString& noCaption) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(yesCaption, QMessageBox::YesRole);
    QPushButton* no = box.addButton(noCaption, QMessageBox::NoRole);
    // No is the default button, so Enter alone never answers Yes.
    box.setDefaultButton(no);
    box.exec();
    // Any way the box closes other than by the yes button, Escape included, gives false.
    return box.clickedButton() == yes;
}

std::optional<QString> Avisos::askText(QWidget* parent, const QString& title, const QString& label,
                                       const QString& initial, bool secret) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    dialog.setTextEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setOkButtonText(QStringLiteral("Aceptar"));
    dialog.setCancelButtonText(QStringLiteral("Cancelar"));
    // Only OK accepts; Cancel, Escape or closing the dialog give nullopt, which differs from an
    // accepted empty text.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString Avisos::saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                             const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, suggested, filter, nullptr, kFileDialog);
}

QString Avisos::openFileName(QWidget* parent, const QString& title, const QString& folder,
                             const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter, nullptr, kFileDialog);
}

QString Avisos::folderName(QWidget* parent, const QString& title, const QString& folder) {
    // ShowDirsOnly is added to the non-native flag and does not replace it.
    return QFileDialog::getExistingDirectory(parent, title, folder, QFileDialog::ShowDirsOnly | kFileDialog);
}

// Records the message and returns at once, as if the user had pressed Aceptar.
void ScriptedAvisos::show(QWidget*, Icon icon, const QString& title, const QString& text) {
    shown.append({icon, title, text});
}

bool ScriptedAvisos::ask(QWidget* parent, const QString& title, const QString& text) {
    return ask(parent, title, text, QStringLiteral("Sí"), QStringLiteral("No"));
}

bool ScriptedAvisos::ask(QWidget*, const QString&, const QString& text, const QString& yes,
                         const QString& no) {
    questionsAsked.append(text);
    questionButtons.append({yes, no});
    // Answers are taken from the front; once the list is empty, every further question gets false.
    return questionAnswers.isEmpty() ? false : questionAnswers.takeFirst();
}

std::optional<QString> ScriptedAvisos::askText(QWidget*, const QString&, const QString& label, const QString&,
                                               bool) {
    questionsAsked.append(label);
    // An entry may itself be nullopt, which scripts a cancel at that point in the order.
    return textAnswers.isEmpty() ? std::nullopt : textAnswers.takeFirst();
}

QString ScriptedAvisos::saveFileName(QWidget*, const QString& title, const QString& suggested,
                                     const QString&) {
    questionsAsked.append(title);
    suggestedFiles.append(suggested);
    // One fileAnswers list feeds the save, open and folder choosers alike, in call order; an empty
    // string scripts a cancel.
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedAvisos::openFileName(QWidget*, const QString& title, const QString&, const QString&) {
    questionsAsked.append(title);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

QString ScriptedAvisos::folderName(QWidget*, const QString& title, const QString&) {
    questionsAsked.append(title);
    return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
}

// Only the message texts, in order, without icons or titles.
QStringList ScriptedAvisos::texts() const {
    QStringList list;
    for (const Shown& s : shown)
        list.append(s.text);
    return list;
}
