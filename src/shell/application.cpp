#include "application.h"

#include "data/schooldatabase.h"
#include "data/tdatamodulealumnos.h"
#include "data/tdmalnew.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "programstartup.h"
#include "singleinstance.h"
#include "tinicial.h"

#include <clocale>
#include <QApplication>

namespace tz::shell {

void useProgramLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    useProgramLocale();
    QApplication::setApplicationName(QStringLiteral("Tizanova"));
    QApplication::setOrganizationName(QStringLiteral("Tizanova"));

    SingleInstance guard(QCoreApplication::applicationFilePath());
    if (!guard.acquire())
        return 0;

    // A data folder that cannot be used stops the program here, with its reason.
    QSqlDatabase school;
    try {
        school = data::SchoolDatabase::open(sys::Folders::data());
    } catch (const Error& error) {
        Avisos::current().error(nullptr, error.message());
        return 1;
    }

    ProgramStartup steps;
    TInicial window(&steps);
    TDataModuleAlumnos alumnos(school);
    TDMalnew evaluacion(school);
    QObject::connect(&guard, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    window.showMaximized();
    const int result = app.exec();
    school = QSqlDatabase();
    data::SchoolDatabase::close();
    return result;
}

} // namespace tz::shell
