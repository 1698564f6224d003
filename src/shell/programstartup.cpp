#include "programstartup.h"

#include "data/schooldatabase.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"

#include <QLabel>
#include "identificacion.h"
#include "tfrmidentif.h"
#include "tinicial.h"

namespace {

[[noreturn]] void notYetAvailable(const QString& step) {
    throw tz::Error(QStringLiteral("Esta versión del programa aún no incluye %1.").arg(step));
}

} // namespace

bool ProgramStartup::login(TInicial&) {
    notYetAvailable(QStringLiteral("la identificación del centro"));
}

std::optional<QString> ProgramStartup::askDni(TInicial& window) {
    Tfrmidentif dialog(&window);
    dialog.lblorigen->setText(QStringLiteral("inicial"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.dni();
}

StartupSteps::Download ProgramStartup::download(TInicial&, const QString&) {
    notYetAvailable(QStringLiteral("la descarga de datos"));
}

void ProgramStartup::importSchoolData(TInicial&) {
    tz::data::SchoolDatabase::importSchoolTables(tz::sys::Folders::data());
}

StartupSteps::Identification ProgramStartup::identify(TInicial&, const QString& dni, const QString& year4) {
    const identificacion::StartupResult result =
        identificacion::inicial(tz::data::SchoolDatabase::database(), dni, year4);
    return {result.role, result.name};
}

void ProgramStartup::loadPersonalData(TInicial&, const QString&, const QString&, const QString&) {
    notYetAvailable(QStringLiteral("la carga de datos personales"));
}

bool ProgramStartup::newVersionAvailable(TInicial&) {
    // The update area of the server is not read yet: nothing to announce.
    return false;
}

void ProgramStartup::storeVersion(TInicial&) {}

void ProgramStartup::releasePersonalData() {}
