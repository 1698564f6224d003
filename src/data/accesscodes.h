#pragma once

#include <QByteArray>
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tz::data {

// Start year of the school year that contains `fecha` (school years start on 1 September).
int annoInicioCurso(const QDate& fecha);
// The year index: the start year modulo 4. A centre's access code for index n is valid from
// 1 September of every start year n, n + 4... to 31 August of the year after.
int indiceAnno(const QDate& fecha);

// The yearly access codes of the region's centres: the file that the setting Centros/CodigosAcceso
// names, which the program reads at the centre login and the tool tizanova-codigos writes.
//
// The file is UTF-8 text: one section per centre code ("[99000001]", letters and digits, up to 20)
// with the keys codigo1 to codigo4 (codigo<n+1> holds the code of index n), each "salt-hex:hash-hex"
// where the hash is PBKDF2-HMAC-SHA256 of the UTF-8 code with that salt, 100000 iterations, 32
// bytes. Blank lines and lines starting with ";" or "#" are ignored. It reveals no code: checking one
// costs a key derivation. Any other line makes the whole file unusable: a file that cannot be read
// as a whole must not answer "wrong code" for the centres it may hold.
class CodigosAcceso {
public:
    static constexpr int kCodigosPorCentro = 4;

    // No centre.
    CodigosAcceso() = default;
    // Reads the file; throws tz::Error naming it when it cannot be read or is not an access-codes
    // file (binary, or a line out of the format, with its number).
    explicit CodigosAcceso(const QString& fichero);
    // The file of the settings; throws tz::Error naming the setting when it is missing.
    static CodigosAcceso desdeAjustes();

    QStringList centros() const { return m_entradas.keys(); }

    // The stored entry of a centre for index n; empty when the file has none.
    QString entrada(const QString& centro, int indice) const;

    // True when `codigo` is the centre's code for index n: exact, case-sensitive, no trimming. An
    // unknown centre costs as much as a known one, so timing tells nothing about which centres exist.
    bool comprueba(const QString& centro, const QString& codigo, int indice) const;

    // The service login of the settings Centros/UsuarioServicio and Centros/CodigoServicio; false
    // when no service code is configured. Throws tz::sys::SettingError when the code is not an entry.
    static bool esAccesoServicio(const QString& usuario, const QString& codigo);

    // The stored form of a code, "salt-hex:hash-hex", with 16 fresh random bytes of salt.
    static QString cifra(const QString& codigo);
    // The same with a given salt (a reproducible demo school).
    static QString cifra(const QString& codigo, const QByteArray& sal);

    // True for a stored entry, "salt-hex:hash-hex".
    static bool esEntrada(const QString& texto);
    // True for a centre code the file can hold.
    static bool codigoCentroValido(const QString& centro);

    // Gives a centre its stored entries (index 0 first, up to four; an empty one leaves that year
    // without login), replacing the ones it had. Throws tz::Error on a centre code or an entry the
    // file cannot hold.
    void ponCentro(const QString& centro, const QStringList& entradas);

    // The file's text, centres in the order of their codes.
    QByteArray texto() const;
    // Writes the file whole or not at all. A new file is readable by every user, since every user
    // of the program reads it; a replaced one keeps its permissions. Throws tz::Error.
    void guarda(const QString& fichero) const;

private:
    QMap<QString, QStringList> m_entradas; // centre code -> codigo1..codigo4
};

} // namespace tz::data
