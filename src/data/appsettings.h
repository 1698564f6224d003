#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tz::data {

// The program's settings, one function each. Values with a long-standing fixed value keep it as default;
// values that must match the central server (host, field cipher, package password, access codes)
// have no default. A missing or unusable value raises tz::sys::SettingError naming the key; an
// unreadable file raises tz::sys::UnreadableSettings.
namespace settings {

inline constexpr auto kDataFolder = "ESCUELA/PATH";
inline constexpr auto kServerHost = "Servidor/Host";
inline constexpr auto kServerPort = "Servidor/Puerto";
inline constexpr auto kServerUser = "Servidor/Usuario";
inline constexpr auto kServerPassword = "Servidor/Password";
inline constexpr auto kServerKnownHosts = "Servidor/KnownHosts";
inline constexpr auto kServerRoot = "Servidor/Raiz";
inline constexpr auto kServerMaxWait = "Servidor/EsperaMaxima";
inline constexpr auto kPackageZipPassword = "Paquete/ClaveZip";
inline constexpr auto kPackageAesPassword = "Paquete/ClaveAes";
inline constexpr auto kBackupPassword = "Copias/Clave";
inline constexpr auto kDatabasePassword = "BasesDatos/Clave";
inline constexpr auto kFieldPassPhrase = "Cifrado/FraseClave";
inline constexpr auto kFieldSalt = "Cifrado/Sal";
inline constexpr auto kScrambleConstant = "Cifrado/ConstanteDni";
inline constexpr auto kAccessCodesFile = "Centros/CodigosAcceso";
inline constexpr auto kTestCentreOne = "Centros/PruebaUno";
inline constexpr auto kTestCentreTwo = "Centros/PruebaDos";
inline constexpr auto kServiceUser = "Centros/UsuarioServicio";
inline constexpr auto kServiceCode = "Centros/CodigoServicio";
inline constexpr auto kEditUnlockKeys = "Evaluacion/TeclasDesbloqueo";
inline constexpr auto kUpdatePublicKey = "Actualizacion/ClavePublica";

QString serverHost();
int serverPort();
QString serverUser();
QString serverPassword();
QString knownHostsFile();
QString serverRoot();
// Seconds to wait for the server, connecting or in a transfer without progress, before giving up
// (1..3600, default 30).
int serverMaxWaitSeconds();

QString packageZipPassword();
QString packageAesPassword();
// The password of the backups and the results archive that go to the school's server folder.
QString backupPassword();
// The password of the per-group databases (end-of-stage reports, support plans) in the archives
// that carry them to the school's server folder; every computer of the school must use the same.
QString databasePassword();

// 32 characters.
QString fieldPassPhrase();
// 16 bytes, written in the file as 32 hexadecimal digits.
QByteArray fieldSalt();
// The one-byte constant of the old identity-number scramble, written as a number 1..255.
quint8 scrambleConstant();

QString accessCodesFile();
QString testCentreOne();
QString testCentreTwo();

// The service login: its user name, and its code stored as the access codes are ("salt-hex:hash-hex"
// of PBKDF2-HMAC-SHA256). Without a code the service login is not available.
QString serviceUser();
QString serviceCode();
// The key combination, held down in a grade window, that lifts its edit lock ("Ctrl+Alt+D").
QString editUnlockKeys();

// The Ed25519 public key (32 bytes, written as base64) that every program update must be signed
// for; by default the administration's.
QByteArray updatePublicKey();

// Every setting's key, in the order of the documentation.
QStringList keys();

// Every setting the program needs before the login, checked at once, so that the administrator
// mends the file in one go. Cifrado/ConstanteDni is needed only by a school whose data carry
// identity numbers in the old scrambled form: it is required when `scrambledDnis` says so (the
// school's data did at an earlier start), and otherwise checked only when present.
class StartupCheck {
public:
    struct Problem {
        QString key;
        QString reason;
    };

    // Reads the settings file and the access-codes file; never throws.
    static StartupCheck run(bool scrambledDnis = false);

    bool ok() const { return m_unreadable.isEmpty() && m_problems.isEmpty(); }
    // Every missing or unusable setting, in the order of the settings file's documentation.
    const QList<Problem>& problems() const { return m_problems; }
    // The one message for the user: the settings file and every problem with its reason.
    QString message() const;

private:
    QString m_file;
    bool m_fileExists = false;
    QString m_unreadable;
    QList<Problem> m_problems;
};

} // namespace settings
} // namespace tz::data
