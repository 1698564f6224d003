/*
 * Keeps the centre record and the current school year in memory, and serves the shared read-only
 * queries on the school tables. reabre() fills m_generales from the first d_gene row, adds TIPOLIT
 * looked up in lcengene and TIPOCENLIT derived from TIPOCEN, reads the year from the claves row
 * LASTOPI1, and then emits datosCambiados(). Each query method binds its arguments in placeholder
 * order through tz::db::run and returns the query unread. The methods share nothing but the
 * database handle.
 */
#include "tdatamodulealumnos.h"

#include "codetables.h"
#include "platform/db/database.h"

#include <QSqlRecord>

using tz::db::run;

TDataModuleAlumnos::TDataModuleAlumnos(const QSqlDatabase& db, QObject* parent) : QObject(parent), m_db(db) {}

TDataModuleAlumnos::~TDataModuleAlumnos() {}

QString TDataModuleAlumnos::tipoCentroLiteral(const QString& tipocen) {
    return tz::data::codes::ownershipName(tipocen);
}

void TDataModuleAlumnos::reabre() {
    // The map is cleared first, so a database with no d_gene row leaves it empty instead of
    // keeping the previous centre.
    m_generales.clear();
    // The LEFT JOIN keeps the centre row even when its tipo has no lcengene entry; tipolit is then
    // null. Because of LIMIT 1, only one centre row is ever read.
    QSqlQuery centre = run(m_db, QStringLiteral("SELECT d.*, l.denocen AS tipolit FROM d_gene d "
                                                "LEFT JOIN lcengene l ON l.clavecen = d.tipo LIMIT 1"));
    if (centre.next()) {
        const QSqlRecord record = centre.record();
        // Keys are upper-cased, so the column d_gene.codigo is found again as CODIGO by
        // codigoCentro().
        for (int i = 0; i < record.count(); ++i)
            m_generales.insert(record.fieldName(i).toUpper(), centre.value(i));
        // This is added after the loop because it reads the TIPOCEN value the loop has just
        // stored.
        m_generales.insert(QStringLiteral("TIPOCENLIT"),
                           tipoCentroLiteral(m_generales.value(QStringLiteral("TIPOCEN")).toString()));
    }
    QSqlQuery year =
        run(m_db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"), {QStringLiteral("LASTOPI1")});
    // Without a LASTOPI1 row the year becomes an empty string; the previous value is not kept.
    m_annoAcademico = year.next() ? year.value(0).toString() : QString();
    // The signal is sent even when no centre row was found, so listeners must cope with an empty
    // map.
    Q_EMIT datosCambiados();
}

QSqlQuery TDataModuleAlumnos::qryCursosNEW(const QString& pannoh) const {
    return run(m_db,
               QStringLiteral("SELECT DISTINCT curso, etapa FROM historia WHERE etapa IN ('P', 'S', 'I') "
                              "AND anno = ? AND curso <> '' AND curso IS NOT NULL"),
               {pannoh});
}

QSqlQuery TDataModuleAlumnos::qryCurGruactas(const QString& pannoh, const QString& paramcurso) const {
    return run(m_db,
               QStringLiteral("SELECT DISTINCT curso, grupo FROM historia WHERE anno = ? AND curso = ? "
                              "AND curso <> '' AND curso IS NOT NULL AND grupo IS NOT NULL AND grupo <> ''"),
               {pannoh, paramcurso});
}

QSqlQuery TDataModuleAlumnos::QrygruposPri(const QString& pannoh) const {
    return run(
        m_db,
        QStringLiteral("SELECT DISTINCT grupo FROM historia WHERE substr(grupo, 1, 1) = 'P' AND anno = ? "
                       "AND estado <> 'T' AND grupo <> '' AND grupo IS NOT NULL"),
        {pannoh});
}

QSqlQuery TDataModuleAlumnos::Qmasca(const QString& pannoh) const {
    // The ten-plus-sign mask is passed as a bound value and left out of the result.
    return run(m_db, QStringLiteral("SELECT DISTINCT mascara FROM historia WHERE anno = ? AND mascara <> ?"),
               {pannoh, QStringLiteral("++++++++++")});
}

QSqlQuery TDataModuleAlumnos::Qescala(const QString& petap, const QString& pley) const {
    return run(m_db,
               QStringLiteral("SELECT expresion, descripcion, etapa, ley, orden FROM vdrcompetecala "
                              "WHERE etapa = ? AND ley = ? AND utilizado = 'S' ORDER BY orden ASC"),
               {petap, pley});
}

QSqlQuery TDataModuleAlumnos::Qcompetencias(const QString& pley, const QString& petapa) const {
    return run(m_db, QStringLiteral("SELECT * FROM vdrcompetelit WHERE ley = ? AND etapa = ? ORDER BY clave"),
               {pley, petapa});
}

QSqlQuery TDataModuleAlumnos::qryDGENE() const {
    // This is an inner join, so a centre whose prov has no lprovinc entry yields no row at all.
    return run(m_db, QStringLiteral(
                         "SELECT codigo, codp, deno, domi, loca, muni, l.literal AS provincia, tfno, fax, "
                         "email, web FROM d_gene d, lprovinc l WHERE d.prov = l.clave"));
}
