#include "programstartup.h"

#include "data/appsettings.h"
#include "data/descifrado.h"
#include "data/schooldatabase.h"
#include "data/tdmdatospersonales.h"
#include "data/worktables.h"
#include "evaluation/common/identificacion.h"
#include "exchange/serverparameters.h"
#include "exchange/tfrmftp.h"
#include "platform/sys/folders.h"
#include "platform/sys/settings.h"
#include "platform/ui/avisos.h"
#include "sesioncentro.h"
#include "tfrmidentif.h"
#include "tfrmusuarios.h"
#include "tinicial.h"

#include <QCoreApplication>

using tz::data::SchoolDatabase;

ProgramStartup::ProgramStartup() = default;

ProgramStartup::~ProgramStartup() {
    releasePersonalData();
}

std::optional<StartupSteps::Login> ProgramStartup::login(TInicial& window) {
    QString centre;
    const Tfrmusuarios::Resultado result =
        Tfrmusuarios::conecta(SchoolDatabase::database(), &window, &centre);
    switch (result) {
    case Tfrmusuarios::Resultado::Centro:
        return Login{centre, SignInKind::Centre};
    case Tfrmusuarios::Resultado::Servicio:
        return serviceCentre(window);
    case Tfrmusuarios::Resultado::Cancelado:
        break;
    }
    return std::nullopt;
}

// The service sign-in names no centre of its own: it asks which of the region's centres to work on,
// until one of the access-codes file is given or the question is cancelled (the program then ends).
std::optional<StartupSteps::Login> ProgramStartup::serviceCentre(TInicial& window) {
    for (;;) {
        const std::optional<QString> typed = Avisos::current().askText(
            &window, QStringLiteral("Programa TIZANOVA"),
            QStringLiteral("Acceso de servicio. Código del centro con el que se va a trabajar:"));
        if (!typed)
            return std::nullopt;
        const QString centre = tz::shell::SesionCentro::centroDeServicio(*typed);
        if (!centre.isEmpty())
            return Login{centre, SignInKind::Service};
        Avisos::current().warn(
            &window,
            QStringLiteral("El centro «%1» no figura en el fichero de códigos de acceso de los centros.")
                .arg(typed->trimmed()));
    }
}

std::optional<QString> ProgramStartup::askDni(TInicial& window) {
    Tfrmidentif dialog(&window);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.dni();
}

StartupSteps::Download ProgramStartup::download(TInicial& window, const QString& centre) {
    using tz::exchange::DownloadOutcome;
    TFrmFTP ftp(&window);
    ftp.compactForStartup();
    ftp.setCentre(centre);
    ftp.actualizarAluClick();
    QCoreApplication::processEvents();
    switch (ftp.outcome().value_or(DownloadOutcome::Failed)) {
    case DownloadOutcome::Done:
        m_serverReached = true;
        return Download::Done;
    case DownloadOutcome::NoConnection:
        return Download::NoConnection;
    case DownloadOutcome::NoData:
        m_serverReached = true;
        return Download::NoData;
    case DownloadOutcome::Failed:
        break;
    }
    return Download::Failed;
}

void ProgramStartup::importSchoolData(TInicial& window) {
    const QString dataFolder = tz::sys::Folders::data();
    const descifrado::Importacion importacion = importScrambledDnisKnown(dataFolder);
    m_unreadableDnis = importacion.recuento.dniIlegibles();
    m_personalData = std::make_unique<TDMDatosPersonales>(SchoolDatabase::database(), dataFolder);
    const QString failures = importacion.recuento.informe();
    if (!failures.isEmpty())
        Avisos::current().warn(&window, failures);
}

// The settings check before the login asks for Cifrado/ConstanteDni, with the other settings, only
// where the school's data need it: the import remembers whether they do. Missing now, it is named as
// that check names it.
descifrado::Importacion ProgramStartup::importScrambledDnisKnown(const QString& dataFolder) {
    const QSqlDatabase db = SchoolDatabase::database();
    try {
        descifrado::Importacion importacion = descifrado::importaDatosEscuela(dataFolder);
        tz::data::WorkTables::rememberScrambledDnis(db, importacion.recuento.hayDesordenados());
        return importacion;
    } catch (const tz::sys::SettingError& error) {
        if (error.key() != QLatin1String(tz::data::settings::kScrambleConstant))
            throw;
        tz::data::WorkTables::rememberScrambledDnis(db, true);
        throw tz::Error(tz::data::settings::StartupCheck::run(true).message());
    }
}

StartupSteps::Identification ProgramStartup::identify(TInicial&, const QString& dni, const QString& year4) {
    const identificacion::StartupResult result =
        identificacion::inicial(SchoolDatabase::database(), dni, year4);
    // The teacher's own number may be among those that could not be read: that is not "not registered".
    if (result.role != u"S" && result.role != u"A" && !m_unreadableDnis.isEmpty())
        throw descifrado::DniIlegibles(m_unreadableDnis);
    return {result.role, result.name};
}

void ProgramStartup::loadPersonalData(TInicial& window, const QString& role, const QString& dni,
                                      const QString& year) {
    const QStringList failures = role == u"A" ? m_personalData->cargaDatoPersonalesDirector(dni, year)
                                              : m_personalData->cargaDatoPersonales(dni, year);
    for (const QString& failure : failures)
        Avisos::current().error(&window, failure);
}

tz::sftp::ConnectionParameters ProgramStartup::server() {
    return tz::exchange::serverParameters();
}

bool ProgramStartup::newVersionAvailable(TInicial&) {
    return TFrmFTP::compruebaVersion(SchoolDatabase::database());
}

void ProgramStartup::storeVersion(TInicial& window) {
    // Only a run that reached the server asks it again at closing: after a cancelled login or a
    // lost connection the closing would only meet the same failure.
    if (!m_serverReached)
        return;
    TFrmFTP ftp(&window);
    ftp.almacenaVersion(SchoolDatabase::database());
}

void ProgramStartup::releasePersonalData() {
    m_personalData.reset();
    descifrado::olvidaClave();
}
