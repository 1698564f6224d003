/*
 * Checks typed access codes against salted PBKDF2-SHA256 hashes kept in an INI file of centres and
 * in the program settings. The constructor reads every centre section once into m_entradas, four
 * entries per centre. entrada picks one by index, and comprueba derives the candidate code and
 * hands it to coincide, which parses the "salt:hash" hex form and compares. The free year helpers
 * turn a date into the index that selects codigo1 to codigo4.
 */
#include "accesscodes.h"

#include "data/appsettings.h"
#include "platform/sys/crypto.h"
#include "platform/sys/error.h"
#include "platform/sys/settings.h"

#include <optional>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace tz::shell {

namespace {

constexpr int kIteraciones = 100000;
constexpr int kLongitudHash = 32;
// One entry per year index 0 to 3, read from the keys codigo1 to codigo4.
constexpr int kCodigosPorCentro = 4;

struct EntradaHash {
    QByteArray sal;
    QByteArray hash;
};

std::optional<EntradaHash> analiza(const QString& entrada) {
    // The salt is any non-empty run of whole hex bytes. The hash must be exactly 64 hex digits,
    // which is 32 bytes and matches kLongitudHash. Either letter case is accepted.
    static const QRegularExpression forma(QStringLiteral("^((?:[0-9a-fA-F]{2})+):([0-9a-fA-F]{64})$"));
    const QRegularExpressionMatch match = forma.match(entrada);
    if (!match.hasMatch())
        return std::nullopt;
    // For example, "a1b2:" followed by 64 hex digits gives a 2-byte salt {0xa1, 0xb2} and a
    // 32-byte hash.
    return EntradaHash{QByteArray::fromHex(match.captured(1).toLatin1()),
                       QByteArray::fromHex(match.captured(2).toLatin1())};
}

QByteArray deriva(const QString& codigo, const QByteArray& sal) {
    return sys::crypto::pbkdf2Sha256(codigo.toUtf8(), sal, kIteraciones, kLongitudHash);
}

// Centre codes are digits (letters are tolerated); anything else could reach the settings reader as a
// group separator or an escape.
bool codigoCentroValido(const QString& centro) {
    static const QRegularExpression forma(QStringLiteral("^[A-Za-z0-9]{1,20}$"));
    return forma.match(centro).hasMatch();
}

} // namespace

// For example, 15 Aug 2024 has month 8 < 9, so the start year is 2023; 1 Sep 2024 gives 2024.
int annoInicioCurso(const QDate& fecha) {
    return fecha.month() < 9 ? fecha.year() - 1 : fecha.year();
}

int indiceAnno(const QDate& fecha) {
    // For example, start year 2023 gives 2023 % 4 = 3, which selects key codigo4.
    return annoInicioCurso(fecha) % 4;
}

CodigosAcceso::CodigosAcceso(const QString& fichero) : m_fichero(fichero) {
    const QFileInfo info(fichero);
    // Checked first because QSettings opens an absent file as empty with no error status, which
    // would look like a file without centres.
    if (!info.isFile() || !info.isReadable())
        throw Error(
            QStringLiteral("No se puede leer el fichero de códigos de acceso %1 (ajuste «%2»).")
                .arg(QDir::toNativeSeparators(fichero), QLatin1String(data::settings::kAccessCodesFile)));
    QSettings codigos(fichero, QSettings::IniFormat);
    if (codigos.status() != QSettings::NoError)
        throw Error(QStringLiteral("El fichero de códigos de acceso %1 está dañado.")
                        .arg(QDir::toNativeSeparators(fichero)));
    // A missing key reads as an empty string and keeps its place, so list position n stays index
    // n; an empty entry counts as none.
    const QStringList centros = codigos.childGroups();
    for (const QString& centro : centros) {
        codigos.beginGroup(centro);
        QStringList entradas;
        for (int n = 1; n <= kCodigosPorCentro; ++n)
            entradas.append(codigos.value(QStringLiteral("codigo%1").arg(n)).toString());
        codigos.endGroup();
        m_entradas.insert(centro, entradas);
    }
}

CodigosAcceso CodigosAcceso::desdeAjustes() {
    return CodigosAcceso(data::settings::accessCodesFile());
}

QString CodigosAcceso::entrada(const QString& centro, int indice) const {
    // An out-of-range index or a centre with other characters gives empty. An unknown centre gives
    // an empty list, whose value(indice) is also empty.
    if (indice < 0 || indice >= kCodigosPorCentro || !codigoCentroValido(centro))
        return {};
    return m_entradas.value(centro).value(indice);
}

bool CodigosAcceso::comprueba(const QString& centro, const QString& codigo, int indice) const {
    const QString guardada = entrada(centro, indice);
    if (guardada.isEmpty()) {
        // The same work as a real check, then refuse.
        deriva(codigo, QByteArray(16, '\0'));
        return false;
    }
    // origen names the file, section and key so a malformed entry can be found, e.g. "[12345]
    // codigo3" for index 2.
    return coincide(
        guardada, codigo,
        QStringLiteral("%1 [%2] codigo%3").arg(QDir::toNativeSeparators(m_fichero), centro).arg(indice + 1));
}

bool CodigosAcceso::coincide(const QString& entrada, const QString& codigo, const QString& origen) {
    const std::optional<EntradaHash> hash = analiza(entrada);
    if (!hash)
        throw Error(
            QStringLiteral("El código de acceso guardado en %1 no tiene la forma «sal:hash» en hexadecimal.")
                .arg(origen));
    return sys::crypto::constantTimeEquals(deriva(codigo, hash->sal), hash->hash);
}

bool CodigosAcceso::esAccesoServicio(const QString& usuario, const QString& codigo) {
    const QString guardado = data::settings::serviceCode();
    // Returns before any derivation when no service code is set or the user differs.
    if (guardado.isEmpty() || usuario != data::settings::serviceUser())
        return false;
    return coincide(guardado, codigo,
                    QStringLiteral("el ajuste «%1» del fichero de configuración %2")
                        .arg(QLatin1String(data::settings::kServiceCode),
                             QDir::toNativeSeparators(sys::Settings::filePath())));
}

} // namespace tz::shell
