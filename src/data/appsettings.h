#pragma once

#include <QByteArray>
#include <QString>

namespace tz::data {

// The program's settings, one function each. Values with a long-standing fixed value keep it as default;
// values that must match the central server (host, field cipher, package password, access codes)
// have no default and raise tz::sys::MissingSetting naming the key when the file lacks them.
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
inline constexpr auto kFieldPassPhrase = "Cifrado/FraseClave";
inline constexpr auto kFieldSalt = "Cifrado/Sal";
inline constexpr auto kScrambleConstant = "Cifrado/ConstanteDni";
inline constexpr auto kAccessCodesFile = "Centros/CodigosAcceso";
inline constexpr auto kTestCentreOne = "Centros/PruebaUno";
inline constexpr auto kTestCentreTwo = "Centros/PruebaDos";
inline constexpr auto kServiceUser = "Centros/UsuarioServicio";
inline constexpr auto kServiceCode = "Centros/CodigoServicio";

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

} // namespace settings
} // namespace tz::data
