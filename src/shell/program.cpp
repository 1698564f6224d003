#include "program.h"

#include "data/schooldatabase.h"
#include "data/tdatamodulealumnos.h"
#include "data/tdmalnew.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "tinicial.h"

#include <QScreen>

Program::Program() = default;

Program::~Program() {
    m_window.reset();
    m_steps.releasePersonalData();
    m_evaluacion.reset();
    m_alumnos.reset();
    m_school = QSqlDatabase();
    tz::data::SchoolDatabase::close();
}

bool Program::start() {
    try {
        m_school = tz::data::SchoolDatabase::open(tz::sys::Folders::data());
    } catch (const tz::Error& error) {
        Avisos::current().error(nullptr, error.message());
        return false;
    }
    m_alumnos = std::make_unique<TDataModuleAlumnos>(m_school);
    m_evaluacion = std::make_unique<TDMalnew>(m_school);
    m_window = std::make_unique<TInicial>(&m_steps);
    m_window->setSchool(m_school, m_alumnos.get(), m_evaluacion.get());
    // Without a window manager (a bare X server) maximising does nothing: take the screen ourselves.
    if (const QScreen* screen = m_window->screen())
        m_window->setGeometry(screen->availableGeometry());
    m_window->showMaximized();
    return true;
}
