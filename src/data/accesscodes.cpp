/*
 * Reads, checks and writes a file of per-centre access codes, and checks codes against it. The
 * constructor parses INI-like text made of [centre] sections with codigo1 to codigo4 lines into a
 * list of salted PBKDF2-SHA256 entries per centre. It rejects any line that breaks the format with
 * an error that names the line. ponCentro edits the entries, and texto and guarda write them back
 * in the same form. A check derives a hash with the stored salt and compares it in constant time;
 * annoInicioCurso and indiceAnno pick the slot for a school year.
 */
#include "accesscodes.h"

#include "data/appsettings.h"
#include "platform/sys/crypto.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <optional>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace tz::data {

namespace {

constexpr int kIteraciones = 100000;
// 32 bytes of hash make 64 hex digits, the length analiza demands after the colon.
constexpr int kLongitudHash = 32;
constexpr int kLongitudSal = 16;

struct EntradaHash {
    QByteArray sal;
    QByteArray hash;
};

std::optional<EntradaHash> analiza(const QString& entrada) {
    // The salt is one or more whole bytes in hex, of any length; the hash is exactly 32 bytes.
    static const QRegularExpression forma(QStringLiteral("^((?:[0-9a-fA-F]{2})+):([0-9a-fA-F]{64})$"));
    const QRegularExpressionMatch match = forma.match(entrada);
    if (!match.hasMatch())
        return std::nullopt;
    return EntradaHash{QByteArray::fromHex(match.captured(1).toLatin1()),
                       QByteArray::fromHex(match.captured(2).toLatin1())};
}

QByteArray deriva(const QString& codigo, const QByteArray& sal) {
    return sys::crypto::pbkdf2Sha256(codigo.toUtf8(), sal, kIteraciones, kLongitudHash);
}

// True when `codigo` hashes to the stored entry, compared in constant time. A missing entry costs
// as much as a real check, so timing tells nothing about which centres exist.
bool coincide(const QString& entrada, const QString& codigo) {
    const std::optional<EntradaHash> guardada = analiza(entrada);
    if (!guardada) {
        deriva(codigo, QByteArray(kLongitudSal, '\0'));
        return false;
    }
    return sys::crypto::constantTimeEquals(deriva(codigo, guardada->sal), guardada->hash);
}

QString nativo(const QString& fichero) {
    return QDir::toNativeSeparators(fichero);
}

// One line of a file out of the format: where, and what was expected there. The line itself is
// not repeated, since the file may hold anything.
Error malFormado(const QString& fichero, qsizetype linea, const QString& motivo) {
    return Error(QStringLiteral("El fichero de códigos de acceso %1 no tiene el formato esperado: línea %2, "
                                "%3. Vuelva a crearlo con tizanova-codigos.")
                     .arg(nativo(fichero))
                     .arg(linea + 1)
                     .arg(motivo));
}

} // namespace

int annoInicioCurso(const QDate& fecha) {
    // A school year starts in September. 15 March 2024 belongs to the year begun in 2023, and 1
    // September 2024 to the one begun in 2024.
    return fecha.month() < 9 ? fecha.year() - 1 : fecha.year();
}

int indiceAnno(const QDate& fecha) {
    // The start year modulo 4 picks the slot: the year begun in 2023 gives 3, which is read as
    // codigo4.
    return annoInicioCurso(fecha) % 4;
}

bool CodigosAcceso::esEntrada(const QString& texto) {
    return analiza(texto).has_value();
}

bool CodigosAcceso::codigoCentroValido(const QString& centro) {
    // Digits in practice; letters are tolerated. Nothing that a section name would have to escape.
    static const QRegularExpression forma(QStringLiteral("^[A-Za-z0-9]{1,20}$"));
    return forma.match(centro).hasMatch();
}

CodigosAcceso::CodigosAcceso(const QString& fichero) {
    const QFileInfo info(fichero);
    const Error ilegible(QStringLiteral("No se puede leer el fichero de códigos de acceso %1 (ajuste «%2»).")
                             .arg(nativo(fichero), QLatin1String(settings::kAccessCodesFile)));
    if (!info.isFile() || !info.isReadable())
        throw ilegible;
    QByteArray bytes;
    try {
        bytes = sys::readFile(fichero);
    } catch (const Error&) {
        throw ilegible;
    }
    // A UTF-8 byte-order mark is dropped before decoding.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString texto = utf8(bytes);
    // Invalid UTF-8 or any NUL byte makes the whole file count as not text.
    if (utf8.hasError() || bytes.contains('\0'))
        throw Error(QStringLiteral("El fichero de códigos de acceso %1 no es un fichero de texto, así que no "
                                   "puede tener códigos de acceso. Vuelva a crearlo con tizanova-codigos.")
                        .arg(nativo(fichero)));

    static const QRegularExpression clave(QStringLiteral("^codigo([1-4])$"));
    // Splits on LF only; trimmed() then removes the CR of CRLF lines along with surrounding
    // blanks.
    const QStringList lineas = texto.split(u'\n');
    QString centro;
    for (qsizetype i = 0; i < lineas.size(); ++i) {
        const QString linea = lineas.at(i).trimmed();
        if (linea.isEmpty() || linea.startsWith(u';') || linea.startsWith(u'#'))
            continue;
        if (linea.startsWith(u'[')) {
            if (!linea.endsWith(u']'))
                throw malFormado(fichero, i, QStringLiteral("falta el «]» que cierra el código de centro"));
            centro = linea.mid(1, linea.size() - 2).trimmed();
            if (!codigoCentroValido(centro))
                throw malFormado(fichero, i,
                                 QStringLiteral("entre corchetes debe ir un código de centro (letras y "
                                                "cifras, hasta 20)"));
            if (m_entradas.contains(centro))
                throw malFormado(fichero, i,
                                 QStringLiteral("el centro %1 ya estaba en una línea anterior").arg(centro));
            // A new centre starts with kCodigosPorCentro empty slots, and an empty slot stands for
            // no code.
            m_entradas.insert(centro, QStringList(kCodigosPorCentro));
            continue;
        }
        const qsizetype igual = linea.indexOf(u'=');
        if (igual < 0)
            throw malFormado(fichero, i, QStringLiteral("se esperaba «[centro]» o «codigoN=sal:hash»"));
        // The key is the text before the first '=', trimmed, so "codigo2 = ab:..." fills slot 2.
        const QRegularExpressionMatch nombre = clave.match(linea.left(igual).trimmed());
        if (!nombre.hasMatch())
            throw malFormado(fichero, i,
                             QStringLiteral("la clave debe ser codigo1, codigo2, codigo3 o codigo4"));
        if (centro.isEmpty())
            throw malFormado(fichero, i, QStringLiteral("el código está antes de la línea «[centro]»"));
        const QString valor = linea.mid(igual + 1).trimmed();
        if (!esEntrada(valor))
            throw malFormado(fichero, i,
                             QStringLiteral("el valor no tiene la forma «sal:hash» en hexadecimal"));
        // codigoN goes to slot N - 1. A second line for the same slot in the same centre is an
        // error.
        QString& hueco = m_entradas[centro][nombre.captured(1).toInt() - 1];
        if (!hueco.isEmpty())
            throw malFormado(fichero, i,
                             QStringLiteral("%1 ya estaba en el centro %2").arg(nombre.captured(0), centro));
        hueco = valor;
    }
    // A file holding only comments or blank lines is refused, as is an empty one.
    if (m_entradas.isEmpty())
        throw Error(QStringLiteral("El fichero de códigos de acceso %1 no tiene ningún centro. Créelo con "
                                   "tizanova-codigos.")
                        .arg(nativo(fichero)));
}

CodigosAcceso CodigosAcceso::desdeAjustes() {
    return CodigosAcceso(settings::accessCodesFile());
}

QString CodigosAcceso::entrada(const QString& centro, int indice) const {
    if (indice < 0 || indice >= kCodigosPorCentro)
        return {};
    // An unknown centre or an out-of-range index yields an empty string. coincide treats that as a
    // missing entry: it returns false after doing the same work.
    return m_entradas.value(centro).value(indice);
}

bool CodigosAcceso::comprueba(const QString& centro, const QString& codigo, int indice) const {
    return coincide(entrada(centro, indice), codigo);
}

bool CodigosAcceso::esAccesoServicio(const QString& usuario, const QString& codigo) {
    const QString guardado = settings::serviceCode();
    // Unlike centre codes, a missing service code or a different user returns false at once, with
    // no derivation.
    if (guardado.isEmpty() || usuario != settings::serviceUser())
        return false;
    return coincide(guardado, codigo);
}

QString CodigosAcceso::cifra(const QString& codigo) {
    return cifra(codigo, sys::crypto::randomBytes(kLongitudSal));
}

QString CodigosAcceso::cifra(const QString& codigo, const QByteArray& sal) {
    // Produces "salt hex:hash hex", the form analiza reads. A fresh 16-byte salt gives 32 hex
    // digits, a colon and 64 more.
    return QString::fromLatin1(sal.toHex() + ':' + deriva(codigo, sal).toHex());
}

void CodigosAcceso::ponCentro(const QString& centro, const QStringList& entradas) {
    if (!codigoCentroValido(centro))
        throw Error(
            QStringLiteral("«%1» no es un código de centro: sólo letras y cifras, hasta 20.").arg(centro));
    if (entradas.size() > kCodigosPorCentro)
        throw Error(QStringLiteral("Un centro tiene %1 códigos de acceso, no %2.")
                        .arg(kCodigosPorCentro)
                        .arg(entradas.size()));
    // Shorter lists are padded with empty slots; empty entries are allowed and mean no code.
    // Inserting replaces any entries the centre already had.
    QStringList guardadas(kCodigosPorCentro);
    for (qsizetype n = 0; n < entradas.size(); ++n) {
        if (!entradas.at(n).isEmpty() && !esEntrada(entradas.at(n)))
            throw Error(QStringLiteral("El código %1 del centro %2 no está en la forma «sal:hash».")
                            .arg(n + 1)
                            .arg(centro));
        guardadas[n] = entradas.at(n);
    }
    m_entradas.insert(centro, guardadas);
}

QByteArray CodigosAcceso::texto() const {
    QByteArray texto = "; Códigos de acceso de los centros de Tizanova: los escribe tizanova-codigos.\n"
                       "; codigoN es el código de los cursos cuyo año de inicio, dividido entre 4, da "
                       "de resto N - 1.\n";
    for (auto centro = m_entradas.cbegin(); centro != m_entradas.cend(); ++centro) {
        texto += "\n[" + centro.key().toLatin1() + "]\n";
        for (qsizetype n = 0; n < centro.value().size(); ++n)
            if (!centro.value().at(n).isEmpty())
                texto += "codigo" + QByteArray::number(n + 1) + '=' + centro.value().at(n).toLatin1() + '\n';
    }
    return texto;
}

void CodigosAcceso::guarda(const QString& fichero) const {
    const QFileInfo antes(fichero);
    // An existing file keeps its permissions. A new one is readable and writable by its owner and
    // readable by group and others.
    const QFileDevice::Permissions permisos = antes.exists()
                                                  ? antes.permissions()
                                                  : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther;
    sys::writeFileAtomically(fichero, texto(), permisos);
}

} // namespace tz::data
