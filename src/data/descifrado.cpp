#include "descifrado.h"

#include "data/appsettings.h"
#include "data/rutinas.h"
#include "data/schooltables.h"
#include "platform/db/database.h"
#include "platform/sys/crypto.h"
#include "platform/sys/settings.h"
#include "platform/sys/windows1252.h"

#include <algorithm>
#include <memory>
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
    std::unique_ptr<crypto::Aes256CbcDecryptor> descifrador; // of `clave`, for every value of the run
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
    e.descifrador = std::make_unique<crypto::Aes256CbcDecryptor>(e.clave);
    e.lista = true;
}

bool claveLista() {
    return estado().lista;
}

void olvidaClave() {
    EstadoClave& e = estado();
    vacia(e.clave);
    vacia(e.vector);
    e.descifrador.reset();
    e.lista = false;
}

bool campoEncriptado(const QString& texto) {
    return texto.startsWith(kPrefijo) || texto.trimmed().size() >= kLongitudMinima;
}

namespace {

bool esAscii(QByteArrayView texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) { return static_cast<uchar>(c) < 0x80; });
}

// Every enciphered form is ASCII: with other characters, a value with the prefix is a damaged one and
// a value without it a plain one.
Resultado noAscii(bool conPrefijo) {
    return conPrefijo ? Resultado::Malformado : Resultado::Plano;
}

// The rules once the Base64 part of the value is known (after the prefix as it stands; without it,
// trimmed and at least kLongitudMinima characters): the plain UTF-8 in `plano` when deciphered.
Resultado descifraBase64(QByteArrayView base64, bool conPrefijo, QByteArray& plano) {
    if (!esAscii(base64))
        return noAscii(conPrefijo);
    const auto decodificado = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(base64.data(), base64.size()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado)
        // Without the prefix a long text that is not Base64 is simply a long plain value.
        return conPrefijo ? Resultado::Malformado : Resultado::Plano;
    const QByteArray& bytes = *decodificado;
    if (bytes.size() <= kBloque || (bytes.size() - kBloque) % kBloque != 0)
        return Resultado::Malformado;

    if (!claveLista()) {
        try {
            preparaClave();
        } catch (const tz::Error&) {
            return Resultado::Malformado;
        }
    }
    const QByteArrayView vista(bytes);
    if (!estado().descifrador->decrypt(vista.sliced(kBloque), vista.first(kBloque), plano))
        return Resultado::ClaveIncorrecta;
    if (esAscii(plano))
        return Resultado::Descifrado;
    std::optional<QString> texto8 = utf8Estricto(plano);
    if (!texto8)
        return Resultado::ClaveIncorrecta;
    plano = texto8->toUtf8(); // without the byte order mark the decoder drops
    return Resultado::Descifrado;
}

bool esEspacio1252(char c) {
    return QChar(tz::sys::windows1252Characters()[static_cast<uchar>(c)]).isSpace();
}

// descifraCampoDetallado() for a value as a table holds it, in Windows-1252 bytes.
Resultado descifraBytes(QByteArrayView texto, QByteArray& plano) {
    const QByteArrayView prefijo("ENC:");
    const bool conPrefijo = texto.startsWith(prefijo);
    // After the prefix the text is decoded as it stands; without it, trimmed as QString::trimmed() trims.
    QByteArrayView base64 = conPrefijo ? texto.sliced(prefijo.size()) : texto;
    if (!conPrefijo) {
        while (!base64.isEmpty() && esEspacio1252(base64.front()))
            base64 = base64.sliced(1);
        while (!base64.isEmpty() && esEspacio1252(base64.back()))
            base64.chop(1);
        if (base64.size() < kLongitudMinima)
            return Resultado::Plano;
    }
    return descifraBase64(base64, conPrefijo, plano);
}

// A value of a table, in Windows-1252, as dbf::read() makes it a QString.
QString textoDeTabla(std::string_view bytes) {
    const auto& caracteres = tz::sys::windows1252Characters();
    QString texto(qsizetype(bytes.size()), Qt::Uninitialized);
    for (qsizetype i = 0; i < texto.size(); ++i)
        texto[i] = QChar(caracteres[static_cast<uchar>(bytes[size_t(i)])]);
    return texto;
}

// Blank once trimmed as QString::trimmed() trims the value read from the table.
bool enBlanco(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), esEspacio1252);
}

} // namespace

Campo descifraCampoDetallado(const QString& texto) {
    if (!campoEncriptado(texto))
        return {texto, Resultado::Plano};
    const bool prefijo = texto.startsWith(kPrefijo);
    // After the prefix the text is decoded as it stands; without it, trimmed.
    const QString base64 = prefijo ? texto.mid(kPrefijo.size()) : texto.trimmed();
    if (!std::all_of(base64.cbegin(), base64.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return {texto, noAscii(prefijo)};
    QByteArray plano;
    const Resultado resultado = descifraBase64(base64.toLatin1(), prefijo, plano);
    if (resultado != Resultado::Descifrado)
        return {texto, resultado};
    return {QString::fromUtf8(plano), resultado};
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

bool Recuento::hayDesordenados() const {
    return std::any_of(campos.cbegin(), campos.cend(),
                       [](const RecuentoCampo& c) { return c.desordenados > 0; });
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

// Plain, enciphered, or scrambled with the old one-byte constant. Every value that is not plain
// counts once: deciphered, or why not. A value in enciphered form is only deciphered: unscrambling
// its cipher text could by chance give digits where an identity number has them, and a school whose
// numbers all come plain or enciphered needs no scramble constant.
std::optional<QString> dniDescifrado(const QString& valor, std::optional<quint8>& constante,
                                     RecuentoCampo& recuento) {
    if (dniLegible(valor))
        return std::nullopt;
    if (campoEncriptado(valor)) {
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
    ++recuento.desordenados;
    if (!constante)
        constante = tz::data::settings::scrambleConstant();
    const QString desordenado = rutinas::encriptaCadena(valor, *constante);
    if (dniLegible(desordenado)) {
        ++recuento.descifrados;
        return desordenado;
    }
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

namespace {

// Deciphers the enciphered fields of one table as its values pass, counting per field: the import
// runs it on the records on their way into the database, desencripta() on a table in memory.
class FiltroDescifrado : public tz::db::TextFilter {
public:
    FiltroDescifrado(const QString& tabla, const QList<tz::dbf::Field>& fields, Recuento& recuento)
        : m_recuento(recuento) {
        tz::dbf::Table campos;
        campos.fields = fields;
        for (const tz::data::EncipheredField& f : tz::data::encipheredFields()) {
            const int indice = f.table == tabla ? campos.fieldIndex(f.field) : -1;
            if (indice < 0)
                continue;
            m_columnas.append({indice, f.rule, f.plainWidth});
            m_campos.append({tabla, f.field, f.rule == tz::data::CipherRule::IdentityNumber});
        }
        // A teacher without identity number is left entirely alone.
        if (tabla == u"profedg") {
            const int dni = campos.fieldIndex(QStringLiteral("dni"));
            for (qsizetype i = 0; i < m_columnas.size(); ++i)
                if (m_columnas[i].indice == dni)
                    m_dniProfesor = int(i);
        }
    }

    bool vacio() const { return m_columnas.isEmpty(); }
    int anchoPlano(qsizetype i) const { return m_columnas[i].anchoPlano; }

    QList<int> columns() const override {
        QList<int> indices;
        for (const Columna& c : m_columnas)
            indices.append(c.indice);
        return indices;
    }

    void rewrite(QList<Value>& valores) override {
        const auto sinValor = [](const Value& v) { return !v.isText || enBlanco(v.text); };
        if (m_dniProfesor >= 0 && sinValor(valores[m_dniProfesor]))
            return;
        for (qsizetype i = 0; i < m_columnas.size(); ++i) {
            Value& v = valores[i];
            if (sinValor(v))
                continue;
            if (m_columnas[i].regla == tz::data::CipherRule::IdentityNumber) {
                if (std::optional<QString> dni =
                        dniDescifrado(textoDeTabla(v.text), m_constante, m_campos[i])) {
                    v.utf8 = dni->toUtf8();
                    v.replaced = true;
                }
                continue;
            }
            const Resultado resultado =
                descifraBytes(QByteArrayView(v.text.data(), qsizetype(v.text.size())), v.utf8);
            cuenta(resultado, m_campos[i]);
            v.replaced = resultado == Resultado::Descifrado;
        }
    }

    // Stops the import when most values of a field failed; otherwise adds the table's fields to the
    // count.
    void finish() override {
        compruebaCampos(m_campos);
        m_recuento.campos.append(m_campos);
    }

private:
    struct Columna {
        int indice;
        tz::data::CipherRule regla;
        int anchoPlano;
    };
    QList<Columna> m_columnas;
    QList<RecuentoCampo> m_campos; // in the order of m_columnas
    Recuento& m_recuento;
    int m_dniProfesor = -1; // among m_columnas
    std::optional<quint8> m_constante;
};

} // namespace

void desencripta(const QString& tabla, tz::dbf::Table& table, Recuento& recuento) {
    FiltroDescifrado filtro(tabla, table.fields, recuento);
    if (filtro.vacio())
        return;
    const QList<int> columnas = filtro.columns();
    QList<tz::db::TextFilter::Value> valores(columnas.size());
    QList<QByteArray> bytes(columnas.size());
    for (qsizetype i = 0; i < columnas.size(); ++i)
        valores[i].column = columnas[i];
    for (tz::dbf::Record& fila : table.records) {
        for (qsizetype i = 0; i < columnas.size(); ++i) {
            const int c = columnas[i];
            tz::db::TextFilter::Value& v = valores[i];
            v.isText = c < fila.size() && !fila.at(c).isNull();
            // The values of a table read from a .dbf are all Windows-1252.
            bytes[i] = v.isText ? tz::sys::toWindows1252(fila.at(c).toString()) : QByteArray();
            v.text = std::string_view(bytes[i].constData(), size_t(bytes[i].size()));
            v.replaced = false;
        }
        filtro.rewrite(valores);
        for (qsizetype i = 0; i < columnas.size(); ++i)
            if (valores[i].replaced)
                fila[columnas[i]] = QString::fromUtf8(valores[i].utf8);
    }
    filtro.finish();

    // The delivered fields are wide enough for the cipher text; the plain values fit the plain width.
    for (qsizetype i = 0; i < columnas.size(); ++i) {
        tz::dbf::Field& field = table.fields[columnas[i]];
        if (field.type != tz::dbf::FieldType::Character)
            continue;
        int ancho = filtro.anchoPlano(i);
        for (const tz::dbf::Record& fila : std::as_const(table.records))
            if (columnas[i] < fila.size())
                ancho = std::max(ancho, int(fila.at(columnas[i]).toString().size()));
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
        carpetaDatos,
        [&importacion](const QString& tabla,
                       const QList<tz::dbf::Field>& fields) -> std::unique_ptr<tz::db::TextFilter> {
            auto filtro = std::make_unique<FiltroDescifrado>(tabla, fields, importacion.recuento);
            if (filtro->vacio())
                return nullptr;
            return filtro;
        });
    return importacion;
}

} // namespace descifrado
