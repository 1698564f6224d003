#include "descifrado.h"

#include "data/appsettings.h"
#include "data/rutinas.h"
#include "data/schooltables.h"
#include "platform/db/database.h"
#include "platform/sys/crypto.h"
#include "platform/sys/settings.h"

#include <algorithm>
#include <optional>
#include <QDir>
#include <QStringDecoder>

namespace descifrado {

namespace {

namespace crypto = tz::sys::crypto;

constexpr int kIteraciones = 10000;
constexpr int kLongitudDerivada = 48;
constexpr int kBloque = 16;
constexpr int kLongitudMinima = 44; // Base64 of a vector and one block
const QString kPrefijo = QStringLiteral("ENC:");

// The field key of the run, from the first preparation to the end.
struct EstadoClave {
    QByteArray clave;
    QByteArray vector;
    bool lista = false;
};

EstadoClave& estado() {
    static EstadoClave instancia;
    return instancia;
}

void vacia(QByteArray& bytes) {
    bytes.fill('\0');
    bytes.clear();
}

std::optional<QString> utf8Estricto(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString texto = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return texto;
}

} // namespace

QByteArray sha256(const QByteArray& datos) {
    return crypto::sha256(datos);
}

QByteArray hmacSha256(const QByteArray& clave, const QByteArray& mensaje) {
    return crypto::hmacSha256(clave, mensaje);
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& sal, int iteraciones, int longitud) {
    return crypto::pbkdf2Sha256(password, sal, iteraciones, longitud);
}

ClaveDerivada derivaClave(const QString& fraseClave, const QByteArray& sal) {
    const QByteArray derivada = pbkdf2Sha256(fraseClave.toUtf8(), sal, kIteraciones, kLongitudDerivada);
    return {derivada.left(32), derivada.mid(32, 16)};
}

QByteArray descifraAesCbc(const QByteArray& cifrado, const QByteArray& clave, const QByteArray& vector) {
    if (cifrado.isEmpty() || cifrado.size() % kBloque != 0)
        throw tz::Error(QStringLiteral("El texto cifrado no tiene bloques completos."));
    std::optional<QByteArray> plano = crypto::aes256CbcDecrypt(cifrado, clave, vector);
    if (!plano)
        throw tz::Error(QStringLiteral("El texto descifrado no termina con un relleno válido."));
    return *plano;
}

void preparaClave() {
    olvidaClave();
    ClaveDerivada derivada =
        derivaClave(tz::data::settings::fieldPassPhrase(), tz::data::settings::fieldSalt());
    EstadoClave& e = estado();
    e.clave = std::move(derivada.clave);
    e.vector = std::move(derivada.vector);
    e.lista = true;
}

bool claveLista() {
    return estado().lista;
}

void olvidaClave() {
    EstadoClave& e = estado();
    vacia(e.clave);
    vacia(e.vector);
    e.lista = false;
}

bool campoEncriptado(const QString& texto) {
    return texto.startsWith(kPrefijo) || texto.trimmed().size() >= kLongitudMinima;
}

Campo descifraCampoDetallado(const QString& texto) {
    if (!campoEncriptado(texto))
        return {texto, Resultado::Plano};
    const bool prefijo = texto.startsWith(kPrefijo);
    // After the prefix the text is decoded as it stands; without it, trimmed.
    const QString base64 = prefijo ? texto.mid(kPrefijo.size()) : texto.trimmed();
    const auto decodificado =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const bool ascii =
        std::all_of(base64.cbegin(), base64.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!decodificado || !ascii)
        // Without the prefix a long text that is not Base64 is simply a long plain value.
        return {texto, prefijo ? Resultado::Malformado : Resultado::Plano};
    const QByteArray& bytes = *decodificado;
    if (bytes.size() <= kBloque || (bytes.size() - kBloque) % kBloque != 0)
        return {texto, Resultado::Malformado};

    if (!claveLista()) {
        try {
            preparaClave();
        } catch (const tz::Error&) {
            return {texto, Resultado::Malformado};
        }
    }
    QByteArray plano;
    try {
        plano = descifraAesCbc(bytes.mid(kBloque), estado().clave, bytes.left(kBloque));
    } catch (const tz::Error&) {
        return {texto, Resultado::ClaveIncorrecta};
    }
    std::optional<QString> resultado = utf8Estricto(plano);
    if (!resultado)
        return {texto, Resultado::ClaveIncorrecta};
    return {*resultado, Resultado::Descifrado};
}

QString descifraCampo(const QString& texto) {
    return descifraCampoDetallado(texto).texto;
}

bool dniLegible(const QString& dni) {
    if (dni.size() < 5)
        return false;
    for (int i = 2; i < 5; ++i)
        if (dni.at(i) < u'0' || dni.at(i) > u'9')
            return false;
    return true;
}

int Recuento::descifrados() const {
    int n = 0;
    for (const RecuentoCampo& c : campos)
        n += c.descifrados;
    return n;
}

int Recuento::fallidos() const {
    int n = 0;
    for (const RecuentoCampo& c : campos)
        n += c.fallidos();
    return n;
}

QList<RecuentoCampo> Recuento::conFallos() const {
    QList<RecuentoCampo> out;
    for (const RecuentoCampo& c : campos)
        if (c.fallidos() > 0)
            out.append(c);
    return out;
}

QList<RecuentoCampo> Recuento::dniIlegibles() const {
    QList<RecuentoCampo> out;
    for (const RecuentoCampo& c : campos)
        if (c.identidad && c.ilegibles > 0)
            out.append(c);
    return out;
}

namespace {

QString valores(int n) {
    return n == 1 ? QStringLiteral("1 valor") : QStringLiteral("%1 valores").arg(n);
}

// "tabla alumnos, campo ape1: fallan 3 de 40 valores; tabla ..."
QString fallosPorCampo(const QList<RecuentoCampo>& campos) {
    QStringList partes;
    for (const RecuentoCampo& c : campos)
        partes.append(
            QStringLiteral("tabla %1, campo %2: %3 %4 de %5")
                .arg(c.tabla, c.campo, c.fallidos() == 1 ? QStringLiteral("falla") : QStringLiteral("fallan"))
                .arg(c.fallidos())
                .arg(valores(c.total())));
    return partes.join(QStringLiteral("; "));
}

QString ficheroDeAjustes() {
    return QDir::toNativeSeparators(tz::sys::Settings::filePath());
}

} // namespace

QString Recuento::informe() const {
    const QList<RecuentoCampo> fallos = conFallos();
    if (fallos.isEmpty())
        return {};
    QStringList lineas{QStringLiteral(
        "Algunos datos personales no se han podido descifrar y se muestran tal como llegaron del servidor:")};
    for (const RecuentoCampo& c : fallos)
        lineas.append(QStringLiteral("- tabla %1, campo %2: %3%4")
                          .arg(c.tabla, c.campo, valores(c.fallidos()),
                               c.identidad && c.ilegibles > 0
                                   ? QStringLiteral(" (números de identificación que no se pueden leer)")
                                   : QString()));
    return lineas.join(u'\n');
}

ClaveCamposIncorrecta::ClaveCamposIncorrecta(const QList<RecuentoCampo>& campos)
    : tz::Error(QStringLiteral("Los datos personales no se pueden descifrar (%1). Revise los ajustes «%2» y "
                               "«%3» del fichero de configuración %4, que deben ser los del servidor "
                               "central; si lo son, los datos que ha enviado el servidor no son válidos.")
                    .arg(fallosPorCampo(campos), QLatin1String(tz::data::settings::kFieldPassPhrase),
                         QLatin1String(tz::data::settings::kFieldSalt), ficheroDeAjustes())) {}

DniIlegibles::DniIlegibles(const QList<RecuentoCampo>& campos)
    : tz::Error(QStringLiteral("No se han podido leer los números de identificación (DNI) de los profesores "
                               "(%1), así que no se puede identificar a todos. Revise el ajuste «%2» del "
                               "fichero de configuración %3, que debe ser el del servidor central.")
                    .arg(fallosPorCampo(campos), QLatin1String(tz::data::settings::kScrambleConstant),
                         ficheroDeAjustes())) {}

namespace {

void cuenta(Resultado resultado, RecuentoCampo& recuento) {
    switch (resultado) {
    case Resultado::Descifrado:
        ++recuento.descifrados;
        break;
    case Resultado::Malformado:
        ++recuento.malformados;
        break;
    case Resultado::ClaveIncorrecta:
        ++recuento.claveIncorrecta;
        break;
    case Resultado::Plano:
        break;
    }
}

// Plain, scrambled with the old one-byte constant, or enciphered: the first readable form wins.
// Every value that is not plain counts once: deciphered, or why not.
std::optional<QString> dniDescifrado(const QString& valor, std::optional<quint8>& constante,
                                     RecuentoCampo& recuento) {
    if (dniLegible(valor))
        return std::nullopt;
    if (!constante)
        constante = tz::data::settings::scrambleConstant();
    const QString desordenado = rutinas::encriptaCadena(valor, *constante);
    if (dniLegible(desordenado)) {
        ++recuento.descifrados;
        return desordenado;
    }
    const Campo campo = descifraCampoDetallado(valor);
    if (campo.resultado == Resultado::Descifrado && dniLegible(campo.texto)) {
        ++recuento.descifrados;
        return campo.texto;
    }
    if (campo.resultado == Resultado::Malformado || campo.resultado == Resultado::ClaveIncorrecta)
        cuenta(campo.resultado, recuento);
    else
        ++recuento.ilegibles;
    return std::nullopt;
}

// Stops the import when most values of a field failed. Failures that only a wrong key (or damaged
// data) gives point at the field key; identity numbers readable in no form at the scramble constant.
void compruebaCampos(const QList<RecuentoCampo>& campos) {
    QList<RecuentoCampo> inservibles;
    bool clave = false;
    for (const RecuentoCampo& c : campos) {
        if (!c.mayoriaFallida())
            continue;
        inservibles.append(c);
        clave = clave || c.malformados + c.claveIncorrecta >= c.ilegibles;
    }
    if (inservibles.isEmpty())
        return;
    if (clave)
        throw ClaveCamposIncorrecta(inservibles);
    throw DniIlegibles(inservibles);
}

} // namespace

void desencripta(const QString& tabla, tz::dbf::Table& table, Recuento& recuento) {
    struct Columna {
        int indice;
        tz::data::CipherRule regla;
        int anchoPlano;
    };
    QList<Columna> columnas;
    QList<RecuentoCampo> campos;
    for (const tz::data::EncipheredField& f : tz::data::encipheredFields()) {
        const int indice = f.table == tabla ? table.fieldIndex(f.field) : -1;
        if (indice < 0)
            continue;
        columnas.append({indice, f.rule, f.plainWidth});
        campos.append({tabla, f.field, f.rule == tz::data::CipherRule::IdentityNumber});
    }
    if (columnas.isEmpty())
        return;
    // A teacher without identity number is left entirely alone.
    const int dniProfesor = tabla == u"profedg" ? table.fieldIndex(QStringLiteral("dni")) : -1;

    std::optional<quint8> constante;
    for (tz::dbf::Record& fila : table.records) {
        if (dniProfesor >= 0 && fila.value(dniProfesor).toString().trimmed().isEmpty())
            continue;
        for (qsizetype i = 0; i < columnas.size(); ++i) {
            const Columna& c = columnas.at(i);
            if (c.indice >= fila.size() || fila.at(c.indice).isNull())
                continue;
            const QString valor = fila.at(c.indice).toString();
            if (valor.trimmed().isEmpty())
                continue;
            if (c.regla == tz::data::CipherRule::IdentityNumber) {
                if (std::optional<QString> dni = dniDescifrado(valor, constante, campos[i]))
                    fila[c.indice] = *dni;
                continue;
            }
            const Campo campo = descifraCampoDetallado(valor);
            cuenta(campo.resultado, campos[i]);
            if (campo.resultado == Resultado::Descifrado)
                fila[c.indice] = campo.texto;
        }
    }
    compruebaCampos(campos);
    recuento.campos.append(campos);

    // The delivered fields are wide enough for the cipher text; the plain values fit the plain width.
    for (const Columna& c : std::as_const(columnas)) {
        tz::dbf::Field& field = table.fields[c.indice];
        if (field.type != tz::dbf::FieldType::Character)
            continue;
        int ancho = c.anchoPlano;
        for (const tz::dbf::Record& fila : std::as_const(table.records))
            if (c.indice < fila.size())
                ancho = std::max(ancho, int(fila.at(c.indice).toString().size()));
        field.length = std::min(field.length, ancho);
    }
}

Importacion importaDatosEscuela(const QString& carpetaDatos) {
    using tz::data::SchoolDatabase;
    if (!SchoolDatabase::isOpen())
        throw tz::Error(QStringLiteral("La base de datos de la escuela no está abierta."));
    if (!claveLista())
        preparaClave();
    // Sorts and temporary indexes of the personal tables stay in memory, never in temporary files.
    tz::db::run(SchoolDatabase::database(), QStringLiteral("PRAGMA temp_store = MEMORY"));
    Importacion importacion;
    importacion.tablas = SchoolDatabase::importSchoolTables(
        carpetaDatos, [&importacion](const QString& tabla, tz::dbf::Table& table) {
            desencripta(tabla, table, importacion.recuento);
        });
    return importacion;
}

} // namespace descifrado
