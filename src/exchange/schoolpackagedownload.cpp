/*
 * Downloads a school's daily data package from the central server over SFTP and installs it into
 * the local data folder. perform connects, lists the school's folder under the server root, and
 * keeps only the expected package names through filterListing. It prefers the enciphered form when
 * both are listed, downloads it into a local temporary folder, and hands it to PackageInstaller
 * with the password for that form. Callbacks report each stage and the transfer and extraction
 * progress. Handled failures become an outcome and a message in the DownloadResult.
 */
#include "schoolpackagedownload.h"

#include "data/appsettings.h"
#include "exchange/packageinstaller.h"
#include "exchange/serverparameters.h"
#include "platform/sftp/sftperror.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/sys/settings.h"
#include "platform/zip/zip.h"

#include <cmath>
#include <QDir>

namespace tz::exchange {

namespace {

const QString kTemporaryFolder = QStringLiteral("Temptizanova");

// An empty folder yields the name alone, and a trailing slash is not doubled: "root/" and "123"
// give "root/123".
QString joinRemote(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString failureText(const QString& kind, const QString& text) {
    return QStringLiteral("%1 Error en la actualización de datos : %2").arg(kind, text);
}

} // namespace

// An unknown mode leaves wanted empty, so nothing is kept. Folders, links and dot entries are
// skipped even when their name matches. Matching is case-sensitive, so a package whose name
// differs only in case is not found.
QStringList filterListing(const QList<sftp::Entry>& entries, const QString& mode, const QString& centre) {
    QStringList wanted;
    if (mode == QLatin1String("CARGA"))
        wanted = {SchoolPackageDownload::packageName(centre, SchoolPackageDownload::Form::Enciphered),
                  SchoolPackageDownload::packageName(centre, SchoolPackageDownload::Form::Zip)};
    else if (mode == QLatin1String("VERSION"))
        wanted = {QStringLiteral("noisrev.txt")};
    else if (mode == QLatin1String("ACTUALIZADOR"))
        wanted = {QStringLiteral("actualizacion.zip")};

    QStringList kept;
    for (const sftp::Entry& entry : entries) {
        if (entry.isFolder || entry.isLink || entry.name == QLatin1String(".") ||
            entry.name == QLatin1String(".."))
            continue;
        if (wanted.contains(entry.name, Qt::CaseSensitive))
            kept.append(entry.name);
    }
    return kept;
}

// Trimming means an all-blank centre becomes empty, which perform then refuses.
SchoolPackageDownload::SchoolPackageDownload(QString centre) : m_centre(std::move(centre).trimmed()) {}

// For centre "123" this gives "123DIA.enc" or "123DIA.zip".
QString SchoolPackageDownload::packageName(const QString& centre, Form form) {
    return centre + (form == Form::Enciphered ? QStringLiteral("DIA.enc") : QStringLiteral("DIA.zip"));
}

QString SchoolPackageDownload::schoolFolder() const {
    return joinRemote(data::settings::serverRoot().trimmed(), m_centre);
}

DownloadResult SchoolPackageDownload::perform(sftp::Session& session, const Callbacks& callbacks) const {
    DownloadResult result;
    // Connection failures are split off so they report NoConnection, passing the SFTP error kind
    // when there is one.
    try {
        session.connect();
    } catch (const sftp::SftpError& error) {
        result.outcome = DownloadOutcome::NoConnection;
        result.message = connectionFailureMessage(error.message(), error.kind());
        return result;
    } catch (const Error& error) {
        result.outcome = DownloadOutcome::NoConnection;
        result.message = connectionFailureMessage(error.message());
        return result;
    }

    Form form = Form::Zip;
    try {
        // The empty centre is checked after connecting, so it ends as Failed through the Error
        // handler with the "Ficheros" kind.
        if (m_centre.isEmpty())
            throw Error(QStringLiteral("No se ha indicado el código de centro."));
        const QString folder = schoolFolder();
        const QList<sftp::Entry> entries = session.listFolder(folder);
        result.listed = filterListing(entries, QStringLiteral("CARGA"), m_centre);
        if (callbacks.listed)
            callbacks.listed(result.listed);
        if (result.listed.isEmpty()) {
            session.disconnect();
            result.outcome = DownloadOutcome::NoData;
            result.message = QStringLiteral("No se encuentran datos para actualizar");
            return result;
        }

        // When both forms are listed, the enciphered one wins.
        form = result.listed.contains(packageName(m_centre, Form::Enciphered)) ? Form::Enciphered : Form::Zip;
        result.package = packageName(m_centre, form);
        // The size comes from the same listing the name was kept from, and it is passed to the
        // downloading callback.
        qint64 size = 0;
        for (const sftp::Entry& entry : entries) {
            if (entry.name == result.package)
                size = entry.size;
        }

        const QString temporary = sys::Folders::temporary(kTemporaryFolder);
        const QString local = temporary + u'/' + result.package;
        sys::removeInside(temporary, local);
        if (callbacks.downloading)
            callbacks.downloading(result.package, size);
        session.download(joinRemote(folder, result.package), local, callbacks.transfer);

        if (callbacks.extracting)
            callbacks.extracting(form);
        // Maps the zip layer's fraction to a rounded percentage (0.456 gives 46). Without an
        // extraction callback it answers true; otherwise the callback's answer goes back to the
        // zip layer.
        const zip::Progress progress = [&callbacks](double fraction) {
            return !callbacks.extraction || callbacks.extraction(int(std::lround(fraction * 100.0)));
        };
        const PackageInstaller installer(sys::Folders::data());
        // The enciphered form goes through installAll with the AES password. The zip form installs
        // only the school tables, with the zip password.
        if (form == Form::Enciphered)
            result.installed = installer.installAll(local, data::settings::packageAesPassword(), progress);
        else
            result.installed =
                installer.installSchoolTables(local, data::settings::packageZipPassword(), progress);
        result.outcome = DownloadOutcome::Done;
    } catch (const sftp::SftpError& error) {
        result.outcome = DownloadOutcome::Failed;
        result.message = failureText(QStringLiteral("Descarga"), error.message());
    } catch (const zip::UnprotectedMember& error) {
        result.outcome = DownloadOutcome::Failed;
        result.message = failureText(QStringLiteral("Paquete"), error.message());
    } catch (const DamagedTable& error) {
        result.outcome = DownloadOutcome::Failed;
        result.message = failureText(QStringLiteral("Tabla"), error.message());
    } catch (const zip::WrongPassword& error) {
        // A settings fault, not a passing one: the message names the setting to correct.
        const char* setting = form == Form::Enciphered ? data::settings::kPackageAesPassword
                                                       : data::settings::kPackageZipPassword;
        result.outcome = DownloadOutcome::Failed;
        result.message = failureText(
            QStringLiteral("Descompresión"),
            QStringLiteral("%1 Corrija el ajuste «%2» del fichero de configuración %3 con la contraseña del "
                           "paquete de datos que da la administración.")
                .arg(error.message(), QLatin1String(setting),
                     QDir::toNativeSeparators(sys::Settings::filePath())));
    } catch (const zip::ZipError& error) {
        result.outcome = DownloadOutcome::Failed;
        result.message = failureText(QStringLiteral("Descompresión"), error.message());
    } catch (const Error& error) {
        result.outcome = DownloadOutcome::Failed;
        result.message = failureText(QStringLiteral("Ficheros"), error.message());
    } catch (const std::exception& error) {
        // Exceptions outside tz::Error end here, with what() decoded as local 8-bit text.
        result.outcome = DownloadOutcome::Failed;
        result.message =
            failureText(QStringLiteral("Error inesperado"), QString::fromLocal8Bit(error.what()));
    }
    return result;
}

} // namespace tz::exchange
