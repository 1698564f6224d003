#include "appsettings.h"

#include "platform/sys/settings.h"

#include <QFileInfo>

namespace tz::data::settings {

using sys::Settings;

namespace {

QString key(const char* name) {
    return QString::fromLatin1(name);
}

QString text(const char* name, const QString& defaultValue) {
    return Settings::value(key(name), defaultValue).toString();
}

[[noreturn]] void invalid(const char* name, const QString& what) {
    throw Error(QStringLiteral("El ajuste «%1» del fichero de configuración %2 no es válido: %3.")
                    .arg(key(name), Settings::filePath(), what));
}

} // namespace

QString serverHost() {
    return Settings::required(key(kServerHost));
}

int serverPort() {
    bool ok = false;
    const int port = Settings::value(key(kServerPort), 22).toInt(&ok);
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
    return text(kServerKnownHosts,
                QFileInfo(Settings::filePath()).absolutePath() + QStringLiteral("/known_hosts"));
}

QString serverRoot() {
    return text(kServerRoot, QStringLiteral("."));
}

int serverMaxWaitSeconds() {
    bool ok = false;
    const int seconds = Settings::value(key(kServerMaxWait), 30).toInt(&ok);
    if (!ok || seconds < 1 || seconds > 3600)
        invalid(kServerMaxWait, QStringLiteral("debe ser un número de segundos entre 1 y 3600"));
    return seconds;
}

QString packageZipPassword() {
    return text(kPackageZipPassword, QStringLiteral("r_o_t_u_l_a_r_cuadernito"));
}

QString packageAesPassword() {
    return Settings::required(key(kPackageAesPassword));
}

QString fieldPassPhrase() {
    const QString phrase = Settings::required(key(kFieldPassPhrase));
    if (phrase.size() != 32)
        invalid(kFieldPassPhrase, QStringLiteral("debe tener 32 caracteres"));
    return phrase;
}

QByteArray fieldSalt() {
    const QString hex = Settings::required(key(kFieldSalt));
    const QByteArray salt = QByteArray::fromHex(hex.toLatin1());
    if (hex.size() != 32 || salt.size() != 16 || salt.toHex() != hex.toLatin1().toLower())
        invalid(kFieldSalt, QStringLiteral("deben ser 32 cifras hexadecimales (16 bytes)"));
    return salt;
}

quint8 scrambleConstant() {
    bool ok = false;
    const int value = Settings::required(key(kScrambleConstant)).toInt(&ok);
    if (!ok || value < 1 || value > 255)
        invalid(kScrambleConstant, QStringLiteral("debe ser un número entre 1 y 255"));
    return quint8(value);
}

QString accessCodesFile() {
    return Settings::required(key(kAccessCodesFile));
}

QString testCentreOne() {
    return text(kTestCentreOne, {});
}

QString testCentreTwo() {
    return text(kTestCentreTwo, {});
}

QString serviceUser() {
    return text(kServiceUser, QStringLiteral("talex"));
}

QString serviceCode() {
    return text(kServiceCode, {});
}

} // namespace tz::data::settings
