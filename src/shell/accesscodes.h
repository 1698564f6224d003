#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

namespace tz::shell {

// Start year of the school year that contains `fecha` (school years start on 1 September).
int annoInicioCurso(const QDate& fecha);
// The year index: the start year modulo 4. A centre's access code for index n is valid from
// 1 September of every start year n, n + 4... to 31 August of the year after.
int indiceAnno(const QDate& fecha);

// The yearly access codes of the region's centres, read from the file that the setting
// Centros/CodigosAcceso names. The file is an INI file with one section per centre code and keys
// codigo1 to codigo4 (codigo<n+1> holds the code of index n), each "salt-hex:hash-hex" where the hash
// is PBKDF2-HMAC-SHA256 of the UTF-8 code with that salt, 100000 iterations, 32 bytes. It reveals no
// code: checking one costs a key derivation.
class CodigosAcceso {
public:
    // Reads the file; throws tz::Error naming it when it cannot be read.
    explicit CodigosAcceso(const QString& fichero);
    // The file of the settings; throws tz::Error naming the setting when it is missing.
    static CodigosAcceso desdeAjustes();

    const QString& fichero() const { return m_fichero; }

    // The stored entry of a centre for index n; empty when the file has none.
    QString entrada(const QString& centro, int indice) const;

    // True when `codigo` is the centre's code for index n: exact, case-sensitive, no trimming. An
    // unknown centre costs as much as a known one, so timing tells nothing about which centres exist.
    // Throws tz::Error when the centre's entry is malformed.
    bool comprueba(const QString& centro, const QString& codigo, int indice) const;

    // True when `codigo` hashes to the stored entry (compared in constant time). Throws tz::Error
    // naming `origen` when the entry is not "salt-hex:hash-hex".
    static bool coincide(const QString& entrada, const QString& codigo, const QString& origen);

    // The service login of the settings Centros/UsuarioServicio and Centros/CodigoServicio; false
    // when no service code is configured.
    static bool esAccesoServicio(const QString& usuario, const QString& codigo);

private:
    QString m_fichero;
    QHash<QString, QStringList> m_entradas; // centre code -> codigo1..codigo4
};

} // namespace tz::shell
