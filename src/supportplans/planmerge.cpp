/*
 * Merges another copy of a plan file into the local one, unit by unit. mezclaPlanes first checks
 * the other copy by opening it read only. It then opens the local file, attaches the copy as
 * schema "servidor", and runs mezclaUnidades for the three kinds from tiposUnidad inside one
 * transaction. For each unit key found in either file's rows or change log, the cambiosplan times
 * decide among three results: the server's rows replace the local ones, missing rows are only
 * added, or the local unit stays. The per-kind counts of units taken come back in ResultadoMezcla.
 */
#include "planmerge.h"

#include "data/appsettings.h"
#include "plandatabase.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/error.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QStringList>

namespace tz::supportplans {

namespace {

using tz::db::run;

// One kind of unit: its rows in `tabla`, found by the columns `clave` (the unit's key); `unidad` and
// `claveCambio` say how the change times name it.
struct TipoUnidad {
    // The value of cambiosplan.unidad for this kind of unit.
    QString unidad;
    QString tabla;
    QStringList clave;   // anno, numero and, but for area plans, the type
    QString claveCambio; // the expression that gives cambiosplan.clave from a row
    // The columns copied between the files and compared when a unit's rows are checked for
    // equality.
    QStringList columnas;
    QStringList claveFila; // what tells one row from another, to add missing rows
};

// Returns the kinds in the fixed order that mezclaPlanes indexes as 0, 1 and 2: plans, area plans,
// enrolments. Plan rows carry anno, numero, tipo and T1 to T11, fourteen columns in all.
QList<TipoUnidad> tiposUnidad() {
    QStringList columnasPlan{QStringLiteral("anno"), QStringLiteral("numero"), QStringLiteral("tipo")};
    for (int i = 1; i <= 11; ++i)
        columnasPlan << QStringLiteral("T%1").arg(i);
    const QString anno = QStringLiteral("anno");
    const QString numero = QStringLiteral("numero");
    // Area units use the literal '' as their change key, so one empty clave covers a student's
    // whole set of area rows. Their table key stops at anno and numero.
    return {
        {QStringLiteral("plan"),
         QStringLiteral("planeslomloe"),
         {anno, numero, QStringLiteral("tipo")},
         QStringLiteral("tipo"),
         columnasPlan,
         {anno, numero, QStringLiteral("tipo")}},
        {QStringLiteral("areas"),
         QStringLiteral("planmatelomloe"),
         {anno, numero},
         QStringLiteral("''"),
         {anno, numero, QStringLiteral("materia"), QStringLiteral("plan"), QStringLiteral("profesor")},
         {anno, numero, QStringLiteral("materia")}},
        {QStringLiteral("alta"),
         QStringLiteral("vdraluproB"),
         {anno, numero, QStringLiteral("clave")},
         QStringLiteral("clave"),
         {anno, numero, QStringLiteral("clave")},
         {anno, numero, QStringLiteral("clave")}},
    };
}

// One unit's identity as read from the change log or the tables. clave holds the plan type, the
// enrolment key, or an empty string for area units.
struct Clave {
    QString anno;
    QString numero;
    QString clave;
};

// For example, condicion({anno, numero}, "s") gives "s.anno = ? AND s.numero = ?". There is one
// placeholder per column, so values must be bound in the same order.
QString condicion(const QStringList& columnas, const QString& alias = {}) {
    QStringList partes;
    for (const QString& c : columnas)
        partes << (alias.isEmpty() ? c : alias + u'.' + c) + QStringLiteral(" = ?");
    return partes.join(QStringLiteral(" AND "));
}

// Binds clave only for kinds whose table key has three columns. This matches the placeholders that
// condicion(tipo.clave) produces, so the empty clave of an area unit is never bound.
QVariantList valoresClave(const TipoUnidad& tipo, const Clave& k) {
    QVariantList valores{k.anno, k.numero};
    if (tipo.clave.size() == 3)
        valores << k.clave;
    return valores;
}

// UNION drops duplicates, so each key comes once even when it appears in both files and both
// change logs. A unit that exists only as table rows, with no change time, still enters the merge
// loop.
QList<Clave> clavesDe(const QSqlDatabase& db, const TipoUnidad& tipo) {
    const QString sql =
        QStringLiteral(
            "SELECT anno, numero, clave FROM main.cambiosplan WHERE unidad = ? "
            "UNION SELECT anno, numero, clave FROM servidor.cambiosplan WHERE unidad = ? "
            "UNION SELECT anno, numero, %1 FROM main.%2 UNION SELECT anno, numero, %1 FROM servidor.%2")
            .arg(tipo.claveCambio, tipo.tabla);
    QSqlQuery q = run(db, sql, {tipo.unidad, tipo.unidad});
    QList<Clave> claves;
    while (q.next())
        claves << Clave{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    return claves;
}

// An empty string means this schema's change log has no time for the unit.
QString momento(const QSqlDatabase& db, const QString& esquema, const TipoUnidad& tipo, const Clave& k) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT momento FROM %1.cambiosplan WHERE unidad = ? AND anno = ? "
                                     "AND numero = ? AND clave = ?")
                          .arg(esquema),
                      {tipo.unidad, k.anno, k.numero, k.clave});
    return q.next() ? q.value(0).toString() : QString();
}

// Two EXCEPT queries count the rows each file's unit has that the other lacks. Because there are
// four WHERE clauses, the key values are bound four times. A total of zero means both files hold
// the same distinct rows.
bool mismasFilas(const QSqlDatabase& db, const TipoUnidad& tipo, const Clave& k) {
    const QString columnas = tipo.columnas.join(QStringLiteral(", "));
    const QString sql = QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM main.%2 WHERE %3 EXCEPT "
                                       "SELECT %1 FROM servidor.%2 WHERE %3) UNION ALL "
                                       "SELECT count(*) FROM (SELECT %1 FROM servidor.%2 WHERE %3 EXCEPT "
                                       "SELECT %1 FROM main.%2 WHERE %3)")
                            .arg(columnas, tipo.tabla, condicion(tipo.clave));
    QVariantList valores = valoresClave(tipo, k);
    valores += valoresClave(tipo, k);
    valores += valoresClave(tipo, k);
    valores += valoresClave(tipo, k);
    QSqlQuery q = run(db, sql, valores);
    int diferentes = 0;
    while (q.next())
        diferentes += q.value(0).toInt();
    return diferentes == 0;
}

// The other copy's unit replaces the local one, with the other copy's change time.
void tomaDelServidor(const QSqlDatabase& db, const TipoUnidad& tipo, const Clave& k,
                     const QString& momentoServidor) {
    // Deletes and reinserts in the server's rowid order, then copies the server's change time. A
    // second merge of the same copy therefore finds equal times and leaves the unit alone.
    const QString columnas = tipo.columnas.join(QStringLiteral(", "));
    run(db, QStringLiteral("DELETE FROM main.%1 WHERE %2").arg(tipo.tabla, condicion(tipo.clave)),
        valoresClave(tipo, k));
    run(db,
        QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM servidor.%1 WHERE %3 ORDER BY rowid")
            .arg(tipo.tabla, columnas, condicion(tipo.clave)),
        valoresClave(tipo, k));
    run(db,
        QStringLiteral(
            "DELETE FROM main.cambiosplan WHERE unidad = ? AND anno = ? AND numero = ? AND clave = ?"),
        {tipo.unidad, k.anno, k.numero, k.clave});
    run(db,
        QStringLiteral(
            "INSERT INTO main.cambiosplan (unidad, anno, numero, clave, momento) VALUES (?, ?, ?, ?, ?)"),
        {tipo.unidad, k.anno, k.numero, k.clave, momentoServidor});
}

// Neither copy knows when the unit changed: the rows the local file lacks are added.
int anadeQueFaltan(const QSqlDatabase& db, const TipoUnidad& tipo, const Clave& k) {
    // IS treats two NULLs as equal, so a row whose key columns are NULL in both files still counts
    // as present.
    QStringList mismaFila;
    for (const QString& c : tipo.claveFila)
        mismaFila << QStringLiteral("l.%1 IS s.%1").arg(c);
    const QSqlQuery q =
        run(db,
            QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM servidor.%1 s WHERE %3 "
                           "AND NOT EXISTS (SELECT 1 FROM main.%1 l WHERE %4) ORDER BY rowid")
                .arg(tipo.tabla, tipo.columnas.join(QStringLiteral(", ")),
                     condicion(tipo.clave, QStringLiteral("s")), mismaFila.join(QStringLiteral(" AND "))),
            valoresClave(tipo, k));
    // The number of rows inserted. Anything above zero counts the unit as taken.
    return q.numRowsAffected();
}

// Change times are compared as text, so they must sort as text in time order. Example: local "…10"
// and server "…12" means the server wins. Equal times, or only a local time, keep the local unit.
// With no time on either side, only missing rows are added.
int mezclaUnidades(const QSqlDatabase& db, const TipoUnidad& tipo) {
    int tomadas = 0;
    for (const Clave& k : clavesDe(db, tipo)) {
        const QString local = momento(db, QStringLiteral("main"), tipo, k);
        const QString servidor = momento(db, QStringLiteral("servidor"), tipo, k);
        if (!servidor.isEmpty() && (local.isEmpty() || servidor > local)) {
            // The replacement runs even when the rows already match, so the server's change time
            // still comes over. Only a real difference is counted.
            if (!mismasFilas(db, tipo, k))
                ++tomadas;
            tomaDelServidor(db, tipo, k, servidor);
        } else if (local.isEmpty() && servidor.isEmpty()) {
            if (anadeQueFaltan(db, tipo, k) > 0)
                ++tomadas;
        }
    }
    return tomadas;
}

} // namespace

ResultadoMezcla mezclaPlanes(const QString& ficheroLocal, const QString& otraCopia) {
    {
        // Both must be plan files of a known version before anything is written.
        PlanDatabase copia;
        copia.abre(otraCopia, PlanDatabase::Modo::SoloLectura);
    }
    PlanDatabase local;
    local.abre(ficheroLocal);
    const QSqlDatabase db = local.db();
    // The copy is attached on the local connection under the settings password, by absolute path,
    // so the queries can read both files as main and servidor.
    tz::db::EncryptedDatabase::attach(db, QStringLiteral("servidor"), QFileInfo(otraCopia).absoluteFilePath(),
                                      tz::data::settings::databasePassword());
    ResultadoMezcla resultado;
    try {
        // All three kinds merge inside this one transaction. The counts are returned only when
        // commit is reached.
        tz::db::Transaction t(db);
        const QList<TipoUnidad> tipos = tiposUnidad();
        resultado.planes = mezclaUnidades(db, tipos[0]);
        resultado.areas = mezclaUnidades(db, tipos[1]);
        resultado.inscripciones = mezclaUnidades(db, tipos[2]);
        t.commit();
    } catch (const tz::Error& e) {
        // The attachment is removed on the error path too before the error is rethrown with the
        // Spanish prefix. The normal path removes it after commit.
        tz::db::EncryptedDatabase::detach(db, QStringLiteral("servidor"));
        throw tz::Error(
            QStringLiteral("No se pueden mezclar los planes del servidor con los de este equipo: %1")
                .arg(e.message()));
    }
    tz::db::EncryptedDatabase::detach(db, QStringLiteral("servidor"));
    return resultado;
}

} // namespace tz::supportplans
