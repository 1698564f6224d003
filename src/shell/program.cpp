#include "program.h"

#include "data/appsettings.h"
#include "data/schooldatabase.h"
#include "data/tdatamodulealumnos.h"
#include "data/tdmalnew.h"
#include "data/worktables.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/report/templatelocator.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"
#include "platform/sys/settings.h"
#include "platform/ui/avisos.h"
#include "platform/ui/screenfit.h"
#include "startuplog.h"
#include "tinicial.h"

#include <cstdio>
#include <QApplication>
#include <QDir>
#include <QScreen>

namespace {

// A start that cannot go on: the user reads why, and so does whoever started the program from a
// terminal or a script.
bool refuseToStart(const QString& why) {
    std::fprintf(stderr, "%s\n", why.toUtf8().constData());
    std::fflush(stderr);
    Avisos::current().error(nullptr, why);
    return false;
}

} // namespace

Program::Program() : m_screenFit(std::make_unique<tz::ui::ScreenFit>()) {
    // A report file written in the background that cannot be written: the teacher reads why over
    // whatever window is in front, as soon as it happens.
    tz::db::EncryptedDatabase::setWriteFailureHandler([](const QString& message) {
        QWidget* front = QApplication::activeModalWidget();
        Avisos::current().error(front ? front : QApplication::activeWindow(), message);
    });
}

Program::~Program() {
    m_window.reset();
    tz::db::EncryptedDatabase::setWriteFailureHandler({});
    m_steps.releasePersonalData();
    m_evaluacion.reset();
    m_alumnos.reset();
    m_school = QSqlDatabase();
    tz::data::SchoolDatabase::close();
}

namespace {

// The school's data, at an earlier start, carried identity numbers that need Cifrado/ConstanteDni.
bool scrambledDnisMet() {
    // Without a settings file there has been no start to remember, and no data folder to make.
    if (!tz::sys::Settings::fileExists())
        return false;
    try {
        return tz::data::WorkTables::scrambledDnisMet(
            QDir(tz::sys::Folders::data()).filePath(QLatin1String(tz::data::SchoolDatabase::kWorkFile)));
    } catch (const tz::Error&) {
        return false; // the data folder's setting is at fault: the check says so
    }
}

} // namespace

bool Program::start() {
    const auto check = tz::data::settings::StartupCheck::run(scrambledDnisMet());
    if (!check.ok())
        return refuseToStart(check.message());
    try {
        m_school = tz::data::SchoolDatabase::open(tz::sys::Folders::data());
    } catch (const tz::Error& error) {
        return refuseToStart(error.message());
    }
    qCInfo(lcStartup).noquote() << "Ajustes:" << QDir::toNativeSeparators(tz::sys::Settings::filePath());
    qCInfo(lcStartup).noquote() << "Carpeta de trabajo:"
                                << QDir::toNativeSeparators(tz::sys::Folders::work());
    qCInfo(lcStartup).noquote() << "Carpeta de datos:" << QDir::toNativeSeparators(tz::sys::Folders::data());
    qCInfo(lcStartup).noquote() << "Plantillas de informe:"
                                << QDir::toNativeSeparators(tz::report::reportsFolder());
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
