#pragma once

#include <functional>
#include <QHash>
#include <QString>

class QAction;
class QMenuBar;
class QToolBar;

// The main window's menu bar and toolbar: every command in its place with its caption, and the
// opener that runs it. An item whose window the program does not have stays in its place, disabled,
// saying why; a command whose opener is not registered (none should be) is disabled with the tooltip
// "Disponible próximamente". Every registered opener that no item or button binds gets a hidden
// command named after its handler.
class MainMenu {
public:
    using Opener = std::function<void()>;

    // Builds the menu and the toolbar with the openers known by handler name ("BtnEvPriClick").
    MainMenu(QMenuBar* menuBar, QToolBar* toolBar, const QHash<QString, Opener>& openers);

    // The menu item or toolbar button by its object name ("MenuItem2", "BtnEvPri"), or the hidden
    // command of an opener that no item binds by its handler's name ("N3Primaria1Click"); nullptr if
    // none.
    QAction* action(const QString& objectName) const { return m_actions.value(objectName); }

    static QString comingSoon() { return QStringLiteral("Disponible próximamente"); }

private:
    QHash<QString, QAction*> m_actions;
};
