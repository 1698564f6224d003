/*
 * Checks for, fetches, verifies and installs program updates published in a sub-folder of the
 * server root. perform drives the whole path. It reads the server's version file and compares it
 * with the installed version. It then checks that a package and a signature are listed, downloads
 * both, verifies the Ed25519 signature and hands the package to install. install unpacks into a
 * staging folder inside the installation, checks contents, version, permissions and writability,
 * and only then lets StagedPlacement move everything into place. Refusals raise RefusedUpdate,
 * which perform reports as Refused, and any other tz::Error becomes Failed.
 */
#include "programupdate.h"

#include "data/appsettings.h"
#include "exchange/schoolpackagedownload.h"
#include "exchange/stagedplacement.h"
#include "platform/sftp/sftperror.h"
#include "platform/sys/crypto.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/zip/zip.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace tz::exchange {

namespace {

// These are ceilings on what is read before parsing: the server's version file and the local
// signature file.
constexpr qint64 kLargestVersionFile = 64 * 1024;
constexpr qint64 kLargestSignatureFile = 4 * 1024;

const QString kInstallation = QStringLiteral("la instalación del programa");
constexpr QFileDevice::Permissions kShared =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
// This is appended to every refusal, so the user knows the installation was not touched.
const QString kUnchanged = QStringLiteral("No se ha instalado nada y el programa sigue como estaba.");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// The size is rounded up and the ceiling down, so that a package a few bytes over the ceiling never
// reads as being as large as it.
[[noreturn]] void refuseTooLarge(const QString& package, qint64 size) {
    // With a size of 3 MiB plus one byte, 3145729 / 1048576 is 3 with remainder 1, so the message
    // shows 4.
    constexpr qint64 kMiB = qint64(1) << 20;
    throw RefusedUpdate(QStringLiteral("La actualización %1 ocupa %2 MiB, más de lo que puede ocupar una "
                                       "actualización del programa (%3 MiB). %4")
                            .arg(native(package))
                            .arg(size / kMiB + (size % kMiB != 0 ? 1 : 0))
                            .arg(ProgramUpdate::kLargestPackage / kMiB)
                            .arg(kUnchanged));
}

// The package whole, for its signature; one larger than any that can be installed is refused by its
// size before anything of it is read.
QByteArray readPackage(const QString& path) {
    // The size comes from the file system, so an oversized package is refused without being read.
    // A missing file reports size 0 and passes this check.
    const qint64 size = QFileInfo(path).size();
    if (size > ProgramUpdate::kLargestPackage)
        refuseTooLarge(path, size);
    return sys::readFile(path);
}

// What the installation takes from the package: the program's own folders, and the version file
// that is only read.
void checkContents(const QString& unpacked) {
    const QDir folder(unpacked);
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        // At the top level only folders named bin and share, and a file named like versionFile,
        // are accepted. Any other entry, hidden or system ones included, refuses the whole
        // package.
        const bool allowed = entry.isDir() ? entry.fileName() == u"bin" || entry.fileName() == u"share"
                                           : entry.fileName() == ProgramUpdate::versionFile();
        if (!allowed)
            throw RefusedUpdate(
                QStringLiteral("La actualización contiene «%1», que no es parte del programa. %2")
                    .arg(entry.fileName(), kUnchanged));
    }
    // The program must be a file at bin/tizanova; a folder of that name does not pass.
    if (!QFileInfo(unpacked + QStringLiteral("/bin/tizanova")).isFile())
        throw RefusedUpdate(
            QStringLiteral("La actualización no contiene el programa (bin/tizanova). %1").arg(kUnchanged));
}

// Files as an installation shares them with every user: programs under bin/ executable.
void setInstallationPermissions(const QString& unpacked) {
    constexpr auto readable =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    constexpr auto executable =
        readable | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    QDirIterator it(unpacked, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // Folders at every depth get execute bits so they can be entered. Files get them only
        // under bin/: bin/tizanova becomes executable by everyone, and share/x stays read-only for
        // group and others.
        const bool program =
            info.isDir() || QDir(unpacked).relativeFilePath(path).startsWith(QStringLiteral("bin/"));
        if (!QFile::setPermissions(path, program ? executable : readable))
            throw Error(
                QStringLiteral("No se pueden dar permisos a %1 de la actualización.").arg(native(path)));
    }
}

// Every folder of the installation that the placement writes into must be writable, checked before
// anything changes.
void checkWritable(const QString& unpacked, const QString& installation) {
    const auto refuse = [&installation](const QString& folder) {
        throw InstallationNotWritable(
            QStringLiteral(
                "No tiene permiso para cambiar la instalación del programa (%1 no se puede escribir).")
                .arg(native(folder.isEmpty() ? installation : folder)));
    };
    // The installation root is checked first. After it comes every folder of the package that
    // already exists in the installation. Folders the package adds do not exist yet and are
    // skipped.
    if (!QFileInfo(installation).isWritable())
        refuse(installation);
    QDirIterator it(unpacked, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString target = installation + u'/' + QDir(unpacked).relativeFilePath(it.next());
        const QFileInfo info(target);
        if (info.isDir() && !info.isWritable())
            refuse(target);
    }
}

QString failureText(const Error& error) {
    return QStringLiteral("No se ha podido instalar la actualización: %1").arg(error.message());
}

} // namespace

QString ProgramUpdate::serverFolder() {
    // The update folder is a fixed sub-folder of the configured server root.
    return data::settings::serverRoot() + QStringLiteral("/ACTUALNN_CLI");
}

QString ProgramUpdate::runningInstallation() {
    // The installation is the parent of the executable's folder: an executable in <install>/bin
    // gives <install>.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
}

QByteArray ProgramUpdate::sign(const QByteArray& package, const QByteArray& privateKey) {
    // The signature file holds the Base64 signature and a newline, which verify trims before
    // decoding.
    return sys::crypto::ed25519Sign(privateKey, package).toBase64() + '\n';
}

void ProgramUpdate::verify(const QByteArray& package, const QByteArray& signatureFile,
                           const QByteArray& publicKey) {
    // Decoding is strict, so any character that is not Base64 makes the signature invalid instead
    // of being skipped.
    const auto signature =
        QByteArray::fromBase64Encoding(signatureFile.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // A bad encoding and a wrong signature lead to the same refusal.
    if (!signature || !sys::crypto::ed25519Verify(publicKey, package, signature.decoded))
        throw RefusedUpdate(
            QStringLiteral("La firma de la actualización no es válida: el paquete no es el que "
                           "publicó la administración o se ha dañado por el camino. %1")
                .arg(kUnchanged));
}

void ProgramUpdate::verifyFile(const QString& package, const QByteArray& publicKey) {
    const QString signature = package + QStringLiteral(".sig");
    // The signature is looked for beside the package, named as the package's full name plus
    // ".sig".
    if (!QFileInfo(signature).isFile())
        throw RefusedUpdate(QStringLiteral("La actualización %1 no lleva firma (falta %2). %3")
                                .arg(native(package), native(signature), kUnchanged));
    // An oversized signature file is refused before it is read.
    if (QFileInfo(signature).size() > kLargestSignatureFile)
        throw RefusedUpdate(
            QStringLiteral("La firma %1 no es válida. %2").arg(native(signature), kUnchanged));
    verify(readPackage(package), sys::readFile(signature), publicKey);
}

ProgramVersion ProgramUpdate::install(const QString& package, const QString& installation,
                                      const std::optional<ProgramVersion>& installed) {
    const QString target = QDir::cleanPath(installation);
    if (!QFileInfo(target).isDir())
        throw Error(QStringLiteral("No existe la carpeta de la instalación %1.").arg(native(target)));
    // Inside the installation, so that every move into place is a rename on one file system.
    QTemporaryDir staging(target + QStringLiteral("/.actualizacion-XXXXXX"));
    if (!staging.isValid()) {
        // When no staging folder can be made in an installation that cannot be written,
        // InstallationNotWritable is raised. perform then keeps the verified package for an
        // administrator instead of failing.
        if (!QFileInfo(target).isWritable())
            throw InstallationNotWritable(
                QStringLiteral(
                    "No tiene permiso para cambiar la instalación del programa (%1 no se puede escribir).")
                    .arg(native(target)));
        throw Error(StagedPlacement::noTemporaryFolder(target, staging.errorString()));
    }
    const QString unpacked = staging.filePath(QStringLiteral("paquete"));
    try {
        // The package is a zip with no password. Only zip errors become refusals; other errors
        // pass through as failures.
        zip::extractAll(package, {}, unpacked);
    } catch (const zip::ZipError& error) {
        throw RefusedUpdate(QStringLiteral("La actualización no se puede desempaquetar: %1 %2")
                                .arg(error.message(), kUnchanged));
    }
    checkContents(unpacked);

    const QString versionPath = unpacked + u'/' + versionFile();
    // The version is taken only from the file inside the package. A missing or unparsable file
    // refuses the package.
    const std::optional<ProgramVersion> version =
        QFileInfo(versionPath).isFile() ? ProgramVersion::fromVersionFile(sys::readFile(versionPath))
                                        : std::nullopt;
    if (!version)
        throw RefusedUpdate(QStringLiteral("La actualización no dice qué versión trae (%1). %2")
                                .arg(versionFile(), kUnchanged));
    // When nothing is installed, the message shows the text of a default ProgramVersion.
    if (!isNewer(installed, *version))
        throw RefusedUpdate(
            QStringLiteral("La actualización trae la versión %1, que no es más nueva que la instalada "
                           "(%2). %3")
                .arg(version->text(), installed.value_or(ProgramVersion()).text(), kUnchanged));
    // The version file is removed after reading, so it is not placed into the installation.
    QFile::remove(versionPath);

    // Permissions are set, then writability checked, then the staged files flushed, all before
    // StagedPlacement changes anything in the installation.
    setInstallationPermissions(unpacked);
    checkWritable(unpacked, target);
    sys::flushFileSystem(unpacked);
    StagedPlacement(target, kInstallation,
                    kShared | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther)
        .place(unpacked);
    return *version;
}

std::optional<ProgramVersion> ProgramUpdate::serverVersion(sftp::Session& session) {
    // Connection errors are not caught here; perform turns them into Failed.
    session.connect();
    QList<sftp::Entry> entries;
    try {
        entries = session.listFolder(serverFolder());
    } catch (const sftp::SftpError& error) {
        if (error.kind() == sftp::ErrorKind::NotFound)
            return std::nullopt;
        throw;
    }
    // The version is read only when filterListing keeps exactly one entry; none or several give no
    // version.
    if (filterListing(entries, QStringLiteral("VERSION"), {}).size() != 1)
        return std::nullopt;
    const std::optional<sftp::RemoteContents> file =
        session.readSmallFile(serverFolder() + u'/' + versionFile(), kLargestVersionFile);
    // When readSmallFile returns nothing, or the contents do not parse, there is no version.
    return file ? ProgramVersion::fromVersionFile(file->data) : std::nullopt;
}

ProgramUpdate::Result ProgramUpdate::perform(sftp::Session& session, const Request& request,
                                             const sftp::Progress& transfer) {
    Result result;
    try {
        result.server = serverVersion(session);
        if (!result.server) {
            result.outcome = Outcome::NoVersionInfo;
            result.message = QStringLiteral("No hay información de la versión.");
            return result;
        }
        if (!isNewer(request.installed, *result.server)) {
            result.outcome = Outcome::NoNewVersion;
            result.message = QStringLiteral("No hay nuevas actualizaciones");
            return result;
        }
        // The folder is listed again, so the package and signature are looked for in a fresh
        // listing.
        const QList<sftp::Entry> entries = session.listFolder(serverFolder());
        if (filterListing(entries, QStringLiteral("ACTUALIZADOR"), {}).size() != 1) {
            result.outcome = Outcome::NoPackage;
            result.message = QStringLiteral("No hay archivos para descargar. Finalizada la conexión");
            return result;
        }
        // The signature must be a plain file; a folder or link with its name counts as no
        // signature.
        const bool signedPackage = std::any_of(entries.begin(), entries.end(), [](const sftp::Entry& e) {
            return e.name == signatureName() && !e.isFolder && !e.isLink;
        });
        if (!signedPackage) {
            result.outcome = Outcome::Refused;
            result.message = QStringLiteral("La actualización del servidor no lleva firma (%1). %2")
                                 .arg(signatureName(), kUnchanged);
            return result;
        }
        const QString remotePackage = serverFolder() + u'/' + packageName();
        // The listed size is checked first, so an oversized package is refused before any
        // download.
        for (const sftp::Entry& e : entries) {
            if (e.name == packageName() && e.size > kLargestPackage)
                refuseTooLarge(remotePackage, e.size);
        }

        sys::makeFolder(request.downloadFolder);
        const QString package = request.downloadFolder + u'/' + packageName();
        const QString signature = package + QStringLiteral(".sig");
        // From here on, the downloaded package and signature are removed on every exit, success or
        // failure. A kept copy for an administrator is copied before that happens.
        const auto removeDownload = qScopeGuard([&] {
            QFile::remove(package);
            QFile::remove(signature);
        });
        // The signature is fetched first, so a failure to fetch it ends the update before the
        // larger package transfer.
        session.download(serverFolder() + u'/' + signatureName(), signature);
        // A package that grew past what can be installed since the listing is not fetched whole.
        qint64 tooLarge = 0;
        try {
            // The callback returns false to stop the transfer once done or total passes the
            // ceiling. The caller's callback, when set, can also stop it.
            session.download(remotePackage, package, [&](qint64 done, qint64 total) {
                if (std::max(done, total) > kLargestPackage) {
                    tooLarge = std::max(done, total);
                    return false;
                }
                return !transfer || transfer(done, total);
            });
        } catch (const sftp::SftpError&) {
            // A stop by the size ceiling arrives as an SftpError. tooLarge tells it apart from
            // other transfer faults, which are rethrown.
            if (tooLarge > 0)
                refuseTooLarge(remotePackage, tooLarge);
            throw;
        }

        // Verification reads the downloaded copy, so the signature covers exactly the bytes that
        // install unpacks.
        verifyFile(package, request.publicKey);
        try {
            result.installed = install(package, request.installation, request.installed);
        } catch (const InstallationNotWritable& error) {
            const ProgramVersion version = *result.server;
            sys::makeFolder(request.keepFolder);
            result.keptPackage =
                request.keepFolder + QStringLiteral("/actualizacion-%1.zip").arg(version.text());
            sys::copyFileAtomically(package, result.keptPackage);
            sys::copyFileAtomically(signature, result.keptPackage + QStringLiteral(".sig"));
            result.outcome = Outcome::NotWritable;
            result.message =
                QStringLiteral("%1 La actualización a la versión %2 ya está comprobada y se ha dejado en "
                               "%3: pida al administrador del equipo que la instale con «tizanova-firma "
                               "instalar».")
                    .arg(error.message(), version.text(), native(result.keptPackage));
            return result;
        }
        result.outcome = Outcome::Installed;
        return result;
    } catch (const RefusedUpdate& error) {
        result.outcome = Outcome::Refused;
        result.message = error.message();
    } catch (const Error& error) {
        result.outcome = Outcome::Failed;
        result.message = failureText(error);
    }
    return result;
}

} // namespace tz::exchange
