#pragma once

#include <functional>
#include <QHash>
#include <QString>

class QAction;
class QMenuBar;
class QToolBar;

// The main window's menu bar and toolbar: every command in its place with its caption, and the
// opener that runs it. A command whose window is not part of the program yet stays in its place,
// disabled, with the tooltip "Disponible próximamente"; the work that builds the window registers
// its opener under the handler's name.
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
