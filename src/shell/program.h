#pragma once

#include "programstartup.h"

#include <memory>
#include <QSqlDatabase>

class TDataModuleAlumnos;
class TDMalnew;
class TInicial;

namespace tz::ui {
class ScreenFit;
}

// Everything a run of the program holds: the school database, the data modules that live for the
// whole run, the start-up steps and the main window, created in that order and freed in reverse;
// and, from its creation, every window kept inside the screen (tz::ui::ScreenFit).
// main() and the end-to-end tests start the program through this one class.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Checks every setting, opens the school database in the data folder and shows the main window,
    // whose start-up sequence then runs. False (after telling the user, and standard error, why)
    // when a setting is missing or unusable or the data folder cannot be used.
    bool start();

    TInicial* window() const { return m_window.get(); }

private:
    std::unique_ptr<tz::ui::ScreenFit> m_screenFit;
    QSqlDatabase m_school;
    ProgramStartup m_steps;
    std::unique_ptr<TInicial> m_window;
    std::unique_ptr<TDataModuleAlumnos> m_alumnos;
    std::unique_ptr<TDMalnew> m_evaluacion;
};
