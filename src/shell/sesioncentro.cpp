/*
 * Checks a centre login against the access codes and keeps the remembered login as one row of
 * trabajo.centroConectado. recuerda stores the centre, the school year's start year and a digest
 * of the matched code entry. centroRecordado accepts the row only while the year still matches and
 * the entry now in the codes file hashes to the same digest.
 */
#include "sesioncentro.h"

#include "data/accesscodes.h"
#include "platform/db/database.h"
#include "platform/sys/crypto.h"
#include "platform/sys/error.h"

#include <QSqlQuery>

namespace tz::shell {

using data::annoInicioCurso;
using data::CodigosAcceso;
using data::indiceAnno;

namespace {

QByteArray huella(const QString& entrada) {
    // The hex text of the SHA-256 of the entry's UTF-8 bytes; this same form is stored and
    // compared.
    return sys::crypto::sha256(entrada.toUtf8()).toHex();
}

} // namespace

SesionCentro::SesionCentro(const QSqlDatabase& db) : m_db(db) {}

QString SesionCentro::centroRecordado(const QDate& hoy) const {
    try {
        QSqlQuery fila =
            db::run(m_db, QStringLiteral("SELECT codcen, anno, huella FROM trabajo.centroConectado LIMIT 1"));
        if (!fila.next())
            return {};
        const QString centro = fila.value(0).toString();
        // A row from an earlier school year lapses even when the code entry is unchanged.
        if (fila.value(1).toInt() != annoInicioCurso(hoy))
            return {};
        const QString entrada = CodigosAcceso::desdeAjustes().entrada(centro, indiceAnno(hoy));
        if (entrada.isEmpty() ||
            !sys::crypto::constantTimeEquals(huella(entrada), fila.value(2).toByteArray()))
            return {};
        return centro;
    } catch (const Error&) {
        return {};
    }
}

SesionCentro::Acceso SesionCentro::comprueba(const QString& centro, const QString& codigo,
                                             const QDate& hoy) const {
    if (centro.isEmpty() || codigo.isEmpty())
        return Acceso::Vacio;
    // The service pair is tried before the centre codes, so it is accepted whatever the school
    // year.
    if (CodigosAcceso::esAccesoServicio(centro, codigo))
        return Acceso::Servicio;
    return CodigosAcceso::desdeAjustes().comprueba(centro, codigo, indiceAnno(hoy)) ? Acceso::Centro
                                                                                    : Acceso::Rechazado;
}

void SesionCentro::recuerda(const QString& centro, const QDate& hoy) const {
    const QString entrada = CodigosAcceso::desdeAjustes().entrada(centro, indiceAnno(hoy));
    db::Transaction transaction(m_db);
    // Deleting first keeps at most one remembered row, so the read needs only the first.
    db::run(m_db, QStringLiteral("DELETE FROM trabajo.centroConectado"));
    db::run(m_db,
            QStringLiteral("INSERT INTO trabajo.centroConectado (codcen, anno, huella) VALUES (?, ?, ?)"),
            {centro, annoInicioCurso(hoy), QString::fromLatin1(huella(entrada))});
    transaction.commit();
}

QString SesionCentro::centroDeServicio(const QString& tecleado) {
    const QString centro = tecleado.trimmed();
    // Both a blank text and a centre missing from the file give empty.
    if (centro.isEmpty() || !CodigosAcceso::desdeAjustes().centros().contains(centro))
        return {};
    return centro;
}

} // namespace tz::shell
