#pragma once

#include <optional>
#include <QString>
#include <QStringList>
#include <utility>

class QWidget;

// The one way the program talks to the user in message boxes, questions and file choosers. Every
// window asks through `Avisos::current()`, so tests install a scripted service and answer without
// a screen.
class Avisos {
public:
    enum class Icon { Information, Warning, Error };

    virtual ~Avisos() = default;

    // A message with one "Aceptar" button.
    virtual void show(QWidget* parent, Icon icon, const QString& title, const QString& text);
    // A Yes/No question with the warning icon; true for Yes.
    virtual bool ask(QWidget* parent, const QString& title, const QString& text);
    // The same question with its own captions on the two buttons ("SI,quiero salir").
    virtual bool ask(QWidget* parent, const QString& title, const QString& text, const QString& yes,
                     const QString& no);
    // A line of text; nothing when the user cancels.
    virtual std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                                           const QString& initial = {}, bool secret = false);
    // A file name to save to or open; empty when the user cancels.
    virtual QString saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                                 const QString& filter);
    virtual QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                                 const QString& filter);
    // An existing folder, starting at `folder`; empty when the user cancels.
    virtual QString folderName(QWidget* parent, const QString& title, const QString& folder);

    void inform(QWidget* parent, const QString& text) {
        show(parent, Icon::Information, defaultTitle(), text);
    }
    void warn(QWidget* parent, const QString& text) { show(parent, Icon::Warning, defaultTitle(), text); }
    void error(QWidget* parent, const QString& text) { show(parent, Icon::Error, defaultTitle(), text); }

    static QString defaultTitle();

    // Once the session ends (tz::ui::SessionEnd), a service that shows nothing: it writes the messages
    // to standard error and answers every question No.
    static Avisos& current();
    // Installs another service (not owned); nullptr goes back to the real message boxes.
    static void install(Avisos* avisos);
};

// A service that answers from a script and records what it was shown: for tests and for runs
// without a user.
class ScriptedAvisos : public Avisos {
public:
    struct Shown {
        Icon icon;
        QString title;
        QString text;
    };

    ScriptedAvisos() { install(this); }
    ~ScriptedAvisos() override { install(nullptr); }

    // Answers in order; an empty script answers No / cancel.
    QList<bool> questionAnswers;
    QList<std::optional<QString>> textAnswers;
    QStringList fileAnswers;

    QList<Shown> shown; // every message, in order
    QStringList questionsAsked;
    // The captions of the two buttons of each yes/no question, in order: yes first.
    QList<std::pair<QString, QString>> questionButtons;
    QStringList suggestedFiles; // the file names that save choosers offered, in order

    void show(QWidget* parent, Icon icon, const QString& title, const QString& text) override;
    bool ask(QWidget* parent, const QString& title, const QString& text) override;
    bool ask(QWidget* parent, const QString& title, const QString& text, const QString& yes,
             const QString& no) override;
    std::optional<QString> askText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& initial, bool secret) override;
    QString saveFileName(QWidget* parent, const QString& title, const QString& suggested,
                         const QString& filter) override;
    QString openFileName(QWidget* parent, const QString& title, const QString& folder,
                         const QString& filter) override;
    QString folderName(QWidget* parent, const QString& title, const QString& folder) override;

    QStringList texts() const;
};
