#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace tz::shell {

// The centre login without its window: the check of a typed pair against the access codes and the
// service login, and the remembered login of this computer in the work table
// trabajo.centroConectado. What is remembered is the centre, the start year of the school year of the
// login and a digest of the stored hash that the code matched: enough to tell that the login still
// holds, nothing from which the code could be read back. It lapses on 1 September, and also when the
// centre's code in the file changes.
class SesionCentro {
public:
    enum class Acceso {
        Vacio,     // centre or code empty
        Centro,    // the centre's code of the school year
        Servicio,  // the service login
        Rechazado, // no such pair
    };

    // `db` is the school database with the work tables attached.
    explicit SesionCentro(const QSqlDatabase& db);

    // The centre of the remembered login when it still holds on `hoy`; empty otherwise (also when
    // the codes file cannot be read). Never throws.
    QString centroRecordado(const QDate& hoy) const;

    // The check of "Aceptar". Throws tz::Error naming the file or setting when the codes cannot be
    // read.
    Acceso comprueba(const QString& centro, const QString& codigo, const QDate& hoy) const;

    // Remembers a successful centre login, replacing whatever was remembered. Throws tz::Error.
    void recuerda(const QString& centro, const QDate& hoy) const;

    // The centre that the service sign-in is to work on, as typed without the blanks around it,
    // when the access-codes file holds it; empty otherwise. The service sign-in is never
    // remembered. Throws tz::Error naming the file or setting when the codes cannot be read.
    static QString centroDeServicio(const QString& tecleado);

private:
    QSqlDatabase m_db;
};

} // namespace tz::shell
