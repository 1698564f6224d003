/*
 * Reads each program setting through sys::Settings and turns it into a typed value. When the text
 * is out of range or out of shape it throws SettingError of kind Invalid, naming the key and the
 * settings file. Settings without a default come from Settings::required; the rest come from
 * Settings::text with a default. The kReadings table pairs each key with a lambda that reads it
 * the way the program does when it needs it. keys() lists those keys, and StartupCheck::run calls
 * every lambda once, collecting each failure instead of stopping at the first.
 */
#include "appsettings.h"

#include "data/accesscodes.h"
#include "platform/sys/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace tz::data::settings {

using sys::SettingError;
using sys::Settings;

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

QString text(const char* name, const QString& defaultValue) {
    return Settings::text(key(name), defaultValue);
}

QString required(const char* name) {
    return Settings::required(key(name));
}

// Marked noreturn so that each getter can go straight on to its return after the range check; the
// exception carries Kind::Invalid, the key, the reason and the settings file path.
[[noreturn]] void invalid(const char* name, const QString& what) {
    throw SettingError(SettingError::Kind::Invalid, key(name), what, Settings::filePath());
}

} // namespace

QString serverHost() {
    return required(kServerHost);
}

int serverPort() {
    bool ok = false;
    // toInt clears ok on text that is not a whole number, such as "22a". A number that parses but
    // lies outside 1..65535, such as "0" or "70000", fails the range test instead.
    const int port = text(kServerPort, QStringLiteral("22")).toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        invalid(kServerPort, QStringLiteral("debe ser un número de puerto entre 1 y 65535"));
    return port;
}

QString serverUser() {
    return text(kServerUser, QStringLiteral("talex_sftp"));
}

QString serverPassword() {
    return text(kServerPassword, QStringLiteral("Tq9!mW+k3$Lr_8ZxN#b2Yf?Cs"));
}

QString knownHostsFile() {
    // The default known_hosts file sits in the same folder as the settings file, whatever that
    // folder is.
    return text(kServerKnownHosts,
                QFileInfo(Settings::filePath()).absolutePath() + QStringLiteral("/known_hosts"));
}

QString serverRoot() {
    return text(kServerRoot, QStringLiteral("."));
}

int serverMaxWaitSeconds() {
    bool ok = false;
    const int seconds = text(kServerMaxWait, QStringLiteral("30")).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 3600)
        invalid(kServerMaxWait, QStringLiteral("debe ser un número de segundos entre 1 y 3600"));
    return seconds;
}

QString packageZipPassword() {
    return text(kPackageZipPassword, QStringLiteral("r_o_t_u_l_a_r_cuadernito"));
}

QString packageAesPassword() {
    return required(kPackageAesPassword);
}

QString backupPassword() {
    const QString password = text(kBackupPassword, QStringLiteral("r_o_t_u_l_a_r_cuadernito"));
    // Only an empty result is rejected; any non-empty text is returned as given.
    if (password.isEmpty())
        invalid(kBackupPassword,
                QStringLiteral("no puede estar vacía: sin ella las copias irían sin cifrar"));
    return password;
}

QString databasePassword() {
    const QString password = text(kDatabasePassword, QStringLiteral("pupitresmadrugador"));
    if (password.isEmpty())
        invalid(kDatabasePassword,
                QStringLiteral("no puede estar vacía: sin ella las bases de datos irían sin cifrar"));
    return password;
}

QString fieldPassPhrase() {
    const QString phrase = required(kFieldPassPhrase);
    // The length is counted in UTF-16 code units, as QString::size counts. A phrase of 31 or 33
    // characters fails, and the message reports the actual count.
    if (phrase.size() != 32)
        invalid(kFieldPassPhrase, QStringLiteral("debe tener 32 caracteres (tiene %1)").arg(phrase.size()));
    return phrase;
}

QByteArray fieldSalt() {
    const QString hex = required(kFieldSalt);
    const QByteArray salt = QByteArray::fromHex(hex.toLatin1());
    // fromHex skips characters that are not hex digits, so the decoded size alone would not catch
    // them. Requiring 32 characters, 16 decoded bytes and a round trip through toHex rejects any
    // stray character. The round trip compares in lower case, so upper-case digits pass.
    if (hex.size() != 32 || salt.size() != 16 || salt.toHex() != hex.toLatin1().toLower())
        invalid(kFieldSalt, QStringLiteral("deben ser 32 cifras hexadecimales (16 bytes)"));
    return salt;
}

quint8 scrambleConstant() {
    bool ok = false;
    // There is no default. "0" and "256" fail because the value must be non-zero and fit one byte,
    // which also makes the quint8 cast at the return lossless.
    const int value = required(kScrambleConstant).toInt(&ok);
    if (!ok || value < 1 || value > 255)
        invalid(kScrambleConstant, QStringLiteral("debe ser un número entre 1 y 255"));
    return quint8(value);
}

QString accessCodesFile() {
    return required(kAccessCodesFile);
}

QString testCentreOne() {
    // With no test centre configured this returns an empty string.
    return text(kTestCentreOne, {});
}

QString testCentreTwo() {
    return text(kTestCentreTwo, {});
}

QString serviceUser() {
    return text(kServiceUser, QStringLiteral("talex"));
}

QString editUnlockKeys() {
    const QString keys = text(kEditUnlockKeys, QStringLiteral("Ctrl+Alt+D"));
    // The pattern is static so it is compiled once. It needs one or more modifiers, each followed
    // by "+", then one upper-case letter or digit. "Ctrl+Alt+D" and "Shift+7" pass; "Ctrl+d" and
    // "D" fail.
    static const QRegularExpression combination(QStringLiteral("^((Ctrl|Alt|Shift|Meta)\\+)+[A-Z0-9]$"));
    if (!combination.match(keys).hasMatch())
        invalid(kEditUnlockKeys, QStringLiteral("debe ser una combinación de teclas como Ctrl+Alt+D"));
    return keys;
}

QString serviceCode() {
    const QString code = text(kServiceCode, {});
    // An empty code is accepted and means no service login. A non-empty one must have the shape
    // CodigosAcceso::esEntrada accepts.
    if (!code.isEmpty() && !CodigosAcceso::esEntrada(code))
        invalid(kServiceCode, QStringLiteral("debe tener la forma «sal:hash» en hexadecimal, como la escribe "
                                             "«tizanova-codigos --servicio»"));
    return code;
}

QByteArray updatePublicKey() {
    // This calls Settings::text directly because the local variable named text hides the file's
    // helper of the same name.
    const QString text =
        Settings::text(key(kUpdatePublicKey), QStringLiteral("ZhvKIvgFvPGwzEgRw5bugF7N5twgfS87BXRDj2iQKV8="));
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Abort mode makes invalid characters fail instead of being skipped. The decoded key must be
    // exactly 32 bytes. Re-encoding must reproduce the input exactly, so only the padded
    // 44-character form is accepted.
    if (!decoded || decoded.decoded.size() != 32 || decoded.decoded.toBase64() != text.toLatin1())
        invalid(kUpdatePublicKey,
                QStringLiteral("debe ser una clave pública Ed25519 de 32 bytes en base64, como la "
                               "escribe «tizanova-firma clave»"));
    return decoded.decoded;
}

namespace {

// Every setting, in the order of its documentation, with the way the program reads it when it
// needs it.
struct Reading {
    const char* key;
    // Reads the setting and discards the value; only whether it throws matters.
    void (*read)();
};

// The order of this array is the order keys() returns and the order in which problems are
// reported. kDataFolder is read with an empty default and no check, so it adds a problem only
// through an exception from Settings::text itself.
const Reading kReadings[] = {
    {kDataFolder, [] { text(kDataFolder, {}); }},
    {kServerHost, [] { serverHost(); }},
    {kServerPort, [] { serverPort(); }},
    {kServerUser, [] { serverUser(); }},
    {kServerPassword, [] { serverPassword(); }},
    {kServerKnownHosts, [] { knownHostsFile(); }},
    {kServerRoot, [] { serverRoot(); }},
    {kServerMaxWait, [] { serverMaxWaitSeconds(); }},
    {kPackageZipPassword, [] { packageZipPassword(); }},
    {kPackageAesPassword, [] { packageAesPassword(); }},
    {kBackupPassword, [] { backupPassword(); }},
    {kDatabasePassword, [] { databasePassword(); }},
    {kFieldPassPhrase, [] { fieldPassPhrase(); }},
    {kFieldSalt, [] { fieldSalt(); }},
    // Needed only when a scrambled identity number is met: checked only when present.
    {kScrambleConstant,
     [] {
         // When the key is absent, this entry adds no problem.
         if (Settings::contains(key(kScrambleConstant)))
             scrambleConstant();
     }},
    {kAccessCodesFile, [] { CodigosAcceso::desdeAjustes(); }},
    {kTestCentreOne, [] { testCentreOne(); }},
    {kTestCentreTwo, [] { testCentreTwo(); }},
    {kServiceUser, [] { serviceUser(); }},
    {kServiceCode, [] { serviceCode(); }},
    {kEditUnlockKeys, [] { editUnlockKeys(); }},
    {kUpdatePublicKey, [] { updatePublicKey(); }},
};

} // namespace

QStringList keys() {
    QStringList list;
    for (const Reading& reading : kReadings)
        list.append(key(reading.key));
    return list;
}

namespace {

// The school's data carry identity numbers in the old scrambled form: the constant that reads them
// is required, and the list says why.
void requireScrambleConstant() {
    // A missing key and an empty value both count as missing here, with a reason that says why
    // this school needs the constant. A present value still goes through scrambleConstant's range
    // check.
    if (text(kScrambleConstant, {}).isEmpty())
        throw SettingError(SettingError::Kind::Missing, key(kScrambleConstant),
                           QStringLiteral("falta; los datos del centro traen DNI en la forma antigua, que "
                                          "se leen con este número"),
                           Settings::filePath());
    scrambleConstant();
}

} // namespace

StartupCheck StartupCheck::run(bool scrambledDnis) {
    StartupCheck check;
    check.m_file = Settings::filePath();
    check.m_fileExists = Settings::fileExists();
    // An UnreadableSettings stops the whole check, since every later reading would depend on the
    // same file. A SettingError reports its own key. Any other tz::Error, such as one from reading
    // the access-codes file, is filed under the reading's key.
    for (const Reading& reading : kReadings) {
        try {
            // qstrcmp compares the characters, so the match does not depend on the two pointers
            // being the same.
            if (scrambledDnis && qstrcmp(reading.key, kScrambleConstant) == 0)
                requireScrambleConstant();
            else
                reading.read();
        } catch (const sys::UnreadableSettings& e) {
            check.m_unreadable = e.message();
            return check;
        } catch (const SettingError& e) {
            check.m_problems.append({e.key(), e.reason()});
        } catch (const Error& e) {
            check.m_problems.append({key(reading.key), e.message()});
        }
    }
    return check;
}

QString StartupCheck::message() const {
    // The message for an unreadable file is shown alone, with no list of problems.
    if (!m_unreadable.isEmpty())
        return m_unreadable;
    if (m_problems.isEmpty())
        return {};
    const QString file = QDir::toNativeSeparators(m_file);
    // The opening sentence differs depending on whether the settings file exists at all.
    QString text =
        m_fileExists
            ? QStringLiteral("Tizanova no puede empezar: al fichero de configuración %1 le faltan ajustes o "
                             "alguno no es válido.\n")
                  .arg(file)
            : QStringLiteral("Tizanova no puede empezar: no existe el fichero de configuración %1, que debe "
                             "tener estos ajustes.\n")
                  .arg(file);
    for (const Problem& problem : m_problems) {
        text += QStringLiteral("\n• %1: %2").arg(problem.key, problem.reason);
        // A full stop is added only when the reason lacks one, so "falta" becomes "falta." and a
        // reason already ending in "." is not doubled.
        if (!problem.reason.endsWith(u'.'))
            text += u'.';
    }
    text += QStringLiteral("\n\nPida los valores que faltan a su coordinador, corrija el fichero y vuelva a "
                           "abrir el programa.");
    return text;
}

} // namespace tz::data::settings
