/*
 * Command-line tool behind signed program updates, dispatched by the first argument in `run`. It
 * can make an Ed25519 key pair, sign a package into a `.sig` file beside it, verify a package
 * against a given or configured public key, or verify and install a package. Keys travel as base64
 * text. `privateKey` and `publicKey` decode them and refuse anything but 32 bytes. Every failure
 * is a `tz::Error` that `main` turns into a message and exit status 1.
 */
#include "data/appsettings.h"
#include "exchange/programupdate.h"
#include "platform/sys/crypto.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

// tizanova-firma is the release side of the program's self-update: it makes the administration's
// key pair, signs an update package (the signature goes beside it, as the program expects it on the
// server), checks a package and its signature, and installs a package that a user could not install
// (a system install), after the same checks the program makes.

using tz::exchange::ProgramUpdate;
using tz::exchange::ProgramVersion;

namespace {

// Exit status for an unknown command or a wrong number of arguments, returned by `usage`.
constexpr int kUsage = 2;

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

int usage() {
    err() << "Uso:\n"
             "  tizanova-firma clave FICHERO_CLAVE_PRIVADA\n"
             "      crea un par de claves: guarda la privada (solo legible por usted) y escribe la\n"
             "      pública, que va en el ajuste Actualizacion/ClavePublica.\n"
             "  tizanova-firma firmar FICHERO_CLAVE_PRIVADA PAQUETE\n"
             "      escribe la firma del paquete en PAQUETE.sig, que se publica junto a él.\n"
             "  tizanova-firma comprobar PAQUETE [CLAVE_PUBLICA]\n"
             "      comprueba la firma PAQUETE.sig con la clave dada o la de la configuración.\n"
             "  tizanova-firma instalar PAQUETE [CARPETA_INSTALACION]\n"
             "      comprueba el paquete con la clave de la configuración y lo instala (por defecto\n"
             "      en la instalación de esta herramienta).\n";
    return kUsage;
}

QByteArray privateKey(const QString& file) {
    // `trimmed()` drops the newline that `clave` writes after the key. Strict decoding turns any
    // stray character into an error instead of a silently shorter key.
    const auto decoded = QByteArray::fromBase64Encoding(tz::sys::readFile(file).trimmed(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32)
        throw tz::Error(QStringLiteral("%1 no contiene una clave privada de tizanova-firma.").arg(file));
    return decoded.decoded;
}

QByteArray publicKey(const QString& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Same check as for the private key, applied to text given on the command line.
    if (!decoded || decoded.decoded.size() != 32)
        throw tz::Error(QStringLiteral("La clave pública debe ser de 32 bytes en base64."));
    return decoded.decoded;
}

int run(const QStringList& args) {
    const QString command = args.value(0);
    if (command == u"clave" && args.size() == 2) {
        // Checked first so an existing key file is never replaced with a new, unrelated key.
        if (QFileInfo::exists(args[1]))
            throw tz::Error(QStringLiteral("%1 ya existe: no se sobrescribe una clave.").arg(args[1]));
        const tz::sys::crypto::Ed25519Keys keys = tz::sys::crypto::ed25519Generate();
        tz::sys::writeFileAtomically(args[1], keys.privateKey.toBase64() + '\n');
        // The private key goes only to the file. The public key goes to standard output, ready to
        // paste into the settings.
        out() << keys.publicKey.toBase64() << '\n';
        return 0;
    }
    if (command == u"firmar" && args.size() == 3) {
        const QByteArray signature = ProgramUpdate::sign(tz::sys::readFile(args[2]), privateKey(args[1]));
        // The signature is named `PACKAGE.sig` and is readable by group and others, so it can be
        // published beside the package.
        tz::sys::writeFileAtomically(args[2] + QStringLiteral(".sig"), signature,
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
        out() << "Firma escrita en " << args[2] << ".sig\n";
        return 0;
    }
    if (command == u"comprobar" && (args.size() == 2 || args.size() == 3)) {
        // An explicit key lets a package be checked before the settings carry that key. Without
        // one, the configured key is used.
        ProgramUpdate::verifyFile(args[1], args.size() == 3 ? publicKey(args[2])
                                                            : tz::data::settings::updatePublicKey());
        out() << "La firma es válida.\n";
        return 0;
    }
    if (command == u"instalar" && (args.size() == 2 || args.size() == 3)) {
        // Always checks against the configured key and never a command-line one, so `install` is
        // reached only after `verifyFile` returns for that key.
        ProgramUpdate::verifyFile(args[1], tz::data::settings::updatePublicKey());
        const QString installation = args.size() == 3 ? args[2] : ProgramUpdate::runningInstallation();
        const ProgramVersion version =
            ProgramUpdate::install(args[1], installation, ProgramVersion::running());
        out() << "Instalada la versión " << version.text() << " en " << QDir::toNativeSeparators(installation)
              << ".\n";
        return 0;
    }
    // Any other command or argument count ends here with exit status 2.
    return usage();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    try {
        // The program name is dropped, so `args[0]` in `run` is the command.
        return run(app.arguments().mid(1));
    } catch (const tz::Error& error) {
        err() << error.message() << '\n';
        return 1;
    }
}
