#pragma once

#include "exchange/programversion.h"
#include "platform/sftp/session.h"
#include "platform/sys/error.h"
#include "platform/zip/zip.h"

#include <optional>
#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace tz::exchange {

// A package that must not be installed: unsigned, signed by another key, changed after signing, or
// holding what no update of the program holds. Nothing was changed.
class RefusedUpdate : public Error {
public:
    using Error::Error;
};
// The user cannot write the installation (a system install): nothing was changed.
class InstallationNotWritable : public Error {
public:
    using Error::Error;
};

// The program's self-update from the update area of the central server, "<Servidor/Raiz>/ACTUALNN_CLI":
// the version file "noisrev.txt", whose last line that is not blank holds the newest version, the
// update package "actualizacion.zip" and, beside it, the package's detached Ed25519 signature
// "actualizacion.zip.sig" (base64), written by tizanova-firma with the administration's private key.
//
// A package is a zip of the installation's files, as they lie under the installation folder (the
// prefix: "bin/tizanova", "share/tizanova/..."), with "noisrev.txt" holding its own version. It is
// installed only when its signature verifies against the public key of the settings, it holds the
// program, nothing outside "bin/" and "share/", and a version above the installed one; it is unpacked
// (with the zip layer's refusal of unsafe members) into a staging folder inside the installation and
// replaces the installation's files as one change. Nothing of the package is ever run.
//
// Widget-free; perform() runs in a window's background thread.
class ProgramUpdate {
public:
    // The largest package that can be installed: what an archive may unpack to at the most
    // (zip::kMaxUnpackedSize), with a sixteenth more for the archive's own headers and for data that
    // does not compress. A larger package is refused by its size, before it is downloaded when the
    // server's listing gives it and before it is read otherwise.
    static constexpr qint64 kLargestPackage = zip::kMaxUnpackedSize + zip::kMaxUnpackedSize / 16;

    static QString versionFile() { return QStringLiteral("noisrev.txt"); }
    static QString packageName() { return QStringLiteral("actualizacion.zip"); }
    static QString signatureName() { return QStringLiteral("actualizacion.zip.sig"); }
    // <setting Servidor/Raiz>/ACTUALNN_CLI
    static QString serverFolder();
    // The installation of the running program: the folder above the one that holds it.
    static QString runningInstallation();

    // The signature file's text for a package, signed with a raw Ed25519 private key.
    static QByteArray sign(const QByteArray& package, const QByteArray& privateKey);
    // Throws RefusedUpdate unless `signatureFile` (base64 of the 64-byte signature) is the signature
    // of `package` under `publicKey`.
    static void verify(const QByteArray& package, const QByteArray& signatureFile,
                       const QByteArray& publicKey);
    // Verifies the package file against the signature file beside it ("<package>.sig").
    static void verifyFile(const QString& package, const QByteArray& publicKey);
    // Installs a verified package into `installation`. Returns the version installed. Throws
    // InstallationNotWritable or RefusedUpdate (nothing changed) or tz::Error (the installation is
    // as it was, or the message says what is missing).
    static ProgramVersion install(const QString& package, const QString& installation,
                                  const std::optional<ProgramVersion>& installed);

    // The server's version: nothing when the update area or its version file is missing or the
    // file's last line that is not blank holds no version. Throws sftp::SftpError.
    static std::optional<ProgramVersion> serverVersion(sftp::Session& session);

    struct Request {
        std::optional<ProgramVersion> installed;
        QString installation;
        QByteArray publicKey;
        QString downloadFolder; // the package is downloaded here and removed afterwards
        QString keepFolder;     // a verified package that could not be installed is left here
    };
    enum class Outcome {
        NoVersionInfo, // no version file on the server
        NoNewVersion,  // the server's version is not above the installed one
        NoPackage,     // a newer version, but no package
        Refused,       // unsigned, badly signed, or not an update of the program
        Installed,     // the installation holds the new version
        NotWritable,   // verified, but the user cannot write the installation: the package is kept
        Failed,        // the transfer or the installation failed; the installation is as it was
    };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString message; // for the user; empty for Installed
        std::optional<ProgramVersion> server;
        std::optional<ProgramVersion> installed; // Installed: the version the package brought
        QString keptPackage;                     // NotWritable: the verified package
    };
    // The whole update on `session` (connected first when needed). Never throws.
    static Result perform(sftp::Session& session, const Request& request,
                          const sftp::Progress& transfer = {});
};

} // namespace tz::exchange

Q_DECLARE_METATYPE(tz::exchange::ProgramUpdate::Result)
