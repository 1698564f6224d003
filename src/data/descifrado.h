#pragma once

#include "data/schooldatabase.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/error.h"

#include <QByteArray>
#include <QString>

// The personal fields that the central server delivers enciphered (names, phone numbers, identity
// and student numbers). Each value is AES-256-CBC with its own vector, Base64 of vector and cipher
// text, with or without the "ENC:" prefix; the key comes from the pass phrase and salt of the
// settings. The values are deciphered while the tables are imported into the in-memory school
// database: nothing deciphered is ever written to disk. The cryptography is OpenSSL's.
namespace descifrado {

// The building blocks, as the standards define them.
QByteArray sha256(const QByteArray& datos);
QByteArray hmacSha256(const QByteArray& clave, const QByteArray& mensaje);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& sal, int iteraciones, int longitud);

struct ClaveDerivada {
    QByteArray clave;  // 32 bytes
    QByteArray vector; // 16 bytes, never used: each value brings its own
};
// PBKDF2-HMAC-SHA256 of the UTF-8 pass phrase with the salt, 10000 iterations, 48 bytes.
ClaveDerivada derivaClave(const QString& fraseClave, const QByteArray& sal);

// AES-256-CBC decryption with the padding checked in full. Throws tz::Error when the cipher text is
// not whole blocks or the padding is wrong (which is what a wrong key gives).
QByteArray descifraAesCbc(const QByteArray& cifrado, const QByteArray& clave, const QByteArray& vector);

// Derives the field key from the settings Cifrado/FraseClave and Cifrado/Sal. Throws tz::Error naming
// the setting when one is missing or malformed.
void preparaClave();
bool claveLista();
// Empties the key (at the end of the run).
void olvidaClave();

// True when the value has the form of an enciphered field: "ENC:" and Base64, or without the prefix
// at least 44 characters once trimmed.
bool campoEncriptado(const QString& texto);

// What became of one value.
enum class Resultado {
    Plano,           // not in enciphered form: left as it was
    Descifrado,      // deciphered
    Malformado,      // enciphered form but no vector and whole blocks: left as it was
    ClaveIncorrecta, // wrong padding or not UTF-8 once deciphered: left as it was
};

struct Campo {
    QString texto;
    Resultado resultado = Resultado::Plano;
};

// The value deciphered, or as it was with the reason. Prepares the key when it is not ready; when it
// cannot be prepared, every value stays as it was (Malformado).
Campo descifraCampoDetallado(const QString& texto);
// The deciphered value, or `texto` unchanged. Never throws.
QString descifraCampo(const QString& texto);

// Identity numbers are readable when their characters 3 to 5 are digits.
bool dniLegible(const QString& dni);

// How the values of one enciphered field of one table fared. Only values that needed decoding count:
// plain ones (and identity numbers already readable) are left out.
struct RecuentoCampo {
    QString tabla;
    QString campo;
    bool identidad = false;  // an identity number (plain, scrambled or enciphered)
    int descifrados = 0;     // made plain
    int malformados = 0;     // enciphered form, but no vector and whole blocks
    int claveIncorrecta = 0; // failed the way only a key other than ours makes them fail
    int ilegibles = 0;       // identity numbers readable in no form
    int desordenados = 0;    // identity numbers in the old scrambled form, read or not

    int fallidos() const { return malformados + claveIncorrecta + ilegibles; }
    int total() const { return descifrados + fallidos(); }
    // More values failed than deciphered: the field cannot be used.
    bool mayoriaFallida() const { return fallidos() > descifrados; }
};

// How the values of the imported tables fared, field by field in the order met.
struct Recuento {
    QList<RecuentoCampo> campos;

    int descifrados() const;
    int fallidos() const;
    QList<RecuentoCampo> conFallos() const;
    // The identity-number fields with values readable in no form.
    QList<RecuentoCampo> dniIlegibles() const;
    // True when identity numbers came in the old scrambled form, which the setting
    // Cifrado/ConstanteDni reads.
    bool hayDesordenados() const;
    // For the user: each field with failures and how many; empty when none failed.
    QString informe() const;
};

// The key does not decipher the data of the fields named (most of their values fail): the start-up
// stops rather than load unreadable names.
class ClaveCamposIncorrecta : public tz::Error {
public:
    explicit ClaveCamposIncorrecta(const QList<RecuentoCampo>& campos);
};

// Teachers' identity numbers that are readable in no form (the scramble constant is not the
// server's): the teachers cannot be identified by them.
class DniIlegibles : public tz::Error {
public:
    explicit DniIlegibles(const QList<RecuentoCampo>& campos);
};

// Deciphers the enciphered fields of one table read from the data folder (`tabla` in lower case), in
// memory, adding its fields to `recuento`. A teacher without identity number keeps its surname as it
// came. Throws, before adding, ClaveCamposIncorrecta or DniIlegibles when most values of a field fail.
void desencripta(const QString& tabla, tz::dbf::Table& table, Recuento& recuento);

struct Importacion {
    tz::data::SchoolDatabase::ImportResult tablas;
    Recuento recuento;
};

// The start-up's step: imports the school tables of the data folder into the open school database,
// deciphering as they pass. Throws ClaveCamposIncorrecta or DniIlegibles (the tables of the failing
// field and after it not imported) or any other tz::Error of the settings, the files or the database.
Importacion importaDatosEscuela(const QString& carpetaDatos);

} // namespace descifrado
