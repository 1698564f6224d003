#include "programstartup.h"

#include "data/schooldatabase.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"
#include "tinicial.h"

namespace {

[[noreturn]] void notYetAvailable(const QString& step) {
    throw tz::Error(QStringLiteral("Esta versión del programa aún no incluye %1.").arg(step));
}

} // namespace

bool ProgramStartup::login(TInicial&) {
    notYetAvailable(QStringLiteral("la identificación del centro"));
}

std::optional<QString> ProgramStartup::askDni(TInicial&) {
    notYetAvailable(QStringLiteral("la identificación del profesor"));
}

StartupSteps::Download ProgramStartup::download(TInicial&, const QString&) {
    notYetAvailable(QStringLiteral("la descarga de datos"));
}

void ProgramStartup::importSchoolData(TInicial&) {
    tz::data::SchoolDatabase::importSchoolTables(tz::sys::Folders::data());
}

StartupSteps::Identification ProgramStartup::identify(TInicial&, const QString&, const QString&) {
    notYetAvailable(QStringLiteral("la identificación del profesor"));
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
