/*
 * Opens a group's plan file through tz::db::EncryptedDatabase and reads and writes its plans, area
 * plans and enrolment. abre must succeed before any other call, since every query runs on m_db. It
 * takes a fresh connection name and checks user_version against kVersionEsquema. It then either
 * creates the tables and triggers in a new file or sets the connection query_only. The triggers
 * built by disparadores stamp cambiosplan on every insert, real update and delete, which is why
 * the write methods avoid rewriting unchanged rows. cierra releases the connection; abre and the
 * destructor both call it.
 */
#include "plandatabase.h"

#include "data/appsettings.h"
#include "exchange/databasesyncstate.h"
#include "plantypes.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"

#include <atomic>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace tz::supportplans {

namespace {

using tz::db::run;

// The schema of version 1. Every column holds text; the keys by which rows are found are unique
// where the program relies on it (a plan, an enrolment). A student's area plans are one unit: the
// editor writes them together, and two slots may name the same area.
const char* const kTablas[] = {
    "CREATE TABLE planeslomloe (anno TEXT NOT NULL, numero TEXT NOT NULL, tipo TEXT NOT NULL, "
    "T1 TEXT, T2 TEXT, T3 TEXT, T4 TEXT, T5 TEXT, T6 TEXT, T7 TEXT, T8 TEXT, T9 TEXT, T10 TEXT, "
    "T11 TEXT, UNIQUE (anno, numero, tipo))",
    "CREATE TABLE planmatelomloe (anno TEXT NOT NULL, numero TEXT NOT NULL, materia TEXT, plan TEXT, "
    "profesor TEXT)",
    "CREATE INDEX planmatelomloe_alumno ON planmatelomloe (anno, numero)",
    "CREATE TABLE vdraluproB (anno TEXT NOT NULL, numero TEXT NOT NULL, clave TEXT NOT NULL, "
    "UNIQUE (anno, numero, clave), CHECK (clave <> '100'))",
    // unidad: 'plan' (clave = tipo), 'areas' (clave empty) or 'alta' (clave = the plan type).
    "CREATE TABLE cambiosplan (unidad TEXT NOT NULL, anno TEXT NOT NULL, numero TEXT NOT NULL, "
    "clave TEXT NOT NULL, momento TEXT NOT NULL, PRIMARY KEY (unidad, anno, numero, clave))",
};

// A trigger body's statement that stamps one unit with the time of the change.
QString sello(const QString& unidad, const QString& fila, const QString& clave) {
    // Delete and insert rather than a conflict clause: the statement that fires a trigger imposes its
    // own conflict handling on the trigger's statements.
    return QStringLiteral("DELETE FROM cambiosplan WHERE unidad = '%1' AND anno = %2.anno "
                          "AND numero = %2.numero AND clave = %3; "
                          "INSERT INTO cambiosplan (unidad, anno, numero, clave, momento) "
                          "VALUES ('%1', %2.anno, %2.numero, %3, strftime('%Y-%m-%dT%H:%M:%f', 'now'));")
        .arg(unidad, fila, clave);
}

// Insert, update (of any value: an update that changes nothing leaves the time alone) and delete
// triggers of one table.
QStringList disparadores(const QString& tabla, const QString& unidad, const QString& claveNueva,
                         const QString& claveVieja, const QStringList& columnas) {
    // The WHEN clause is the OR of `OLD.c IS NOT NEW.c` over the given columns; IS NOT treats two
    // NULLs as equal, so NULL to NULL counts as unchanged. A real update stamps both the old key
    // and the new one: moving a plan from tipo A to B stamps unit 'plan' with clave A, recording
    // its removal, and with clave B.
    QStringList distinto;
    for (const QString& c : columnas)
        distinto << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c);
    return {
        QStringLiteral("CREATE TRIGGER %1_inserta AFTER INSERT ON %1 BEGIN %2 END")
            .arg(tabla, sello(unidad, QStringLiteral("NEW"), claveNueva)),
        QStringLiteral("CREATE TRIGGER %1_modifica AFTER UPDATE ON %1 WHEN %2 BEGIN %3 %4 END")
            .arg(tabla, distinto.join(QStringLiteral(" OR ")),
                 sello(unidad, QStringLiteral("OLD"), claveVieja),
                 sello(unidad, QStringLiteral("NEW"), claveNueva)),
        QStringLiteral("CREATE TRIGGER %1_borra AFTER DELETE ON %1 BEGIN %2 END")
            .arg(tabla, sello(unidad, QStringLiteral("OLD"), claveVieja)),
    };
}

// Fourteen names, anno, numero, tipo and T1 to T11, which is every column of planeslomloe, so a
// change to any text fires the update trigger.
QStringList columnasPlan() {
    QStringList columnas{QStringLiteral("anno"), QStringLiteral("numero"), QStringLiteral("tipo")};
    for (int i = 1; i <= 11; ++i)
        columnas << QStringLiteral("T%1").arg(i);
    return columnas;
}

// Tables come before the triggers that need them, and user_version is set last. Area plans pass ''
// as their key, so a student's whole set for a year is one unit in cambiosplan; an enrolment's key
// is its clave.
QStringList esquema() {
    QStringList sentencias;
    for (const char* tabla : kTablas)
        sentencias << QString::fromLatin1(tabla);
    sentencias << disparadores(QStringLiteral("planeslomloe"), QStringLiteral("plan"),
                               QStringLiteral("NEW.tipo"), QStringLiteral("OLD.tipo"), columnasPlan());
    sentencias << disparadores(QStringLiteral("planmatelomloe"), QStringLiteral("areas"),
                               QStringLiteral("''"), QStringLiteral("''"),
                               {QStringLiteral("anno"), QStringLiteral("numero"), QStringLiteral("materia"),
                                QStringLiteral("plan"), QStringLiteral("profesor")});
    sentencias << disparadores(QStringLiteral("vdraluproB"), QStringLiteral("alta"),
                               QStringLiteral("NEW.clave"), QStringLiteral("OLD.clave"),
                               {QStringLiteral("anno"), QStringLiteral("numero"), QStringLiteral("clave")});
    sentencias << QStringLiteral("PRAGMA user_version = %1").arg(PlanDatabase::kVersionEsquema);
    return sentencias;
}

// A null QString binds as SQL NULL: the texts of a plan are stored as empty texts instead.
QString texto(const QString& valor) {
    return valor.isNull() ? QStringLiteral("") : valor;
}

QString nombreConexion() {
    // Each open gets its own Qt connection name, tz_planes_1, tz_planes_2 and so on; the counter
    // is atomic, so threads opening files at once never share a name.
    static std::atomic<int> siguiente{0};
    return QStringLiteral("tz_planes_%1").arg(++siguiente);
}

// Column positions follow kSelectPlan: 0 to 2 are the key, and 3 to 13 are the texts T1 to T11.
Plan planDe(const QSqlQuery& q) {
    Plan p;
    p.anno = q.value(0).toString();
    p.numero = q.value(1).toString();
    p.tipo = q.value(2).toString();
    for (int i = 0; i < 11; ++i)
        p.textos[i] = q.value(3 + i).toString();
    return p;
}

// It ends in a space so that callers can append their WHERE clause directly.
const QString kSelectPlan = QStringLiteral("SELECT anno, numero, tipo, T1, T2, T3, T4, T5, T6, T7, T8, T9, "
                                           "T10, T11 FROM planeslomloe ");

} // namespace

// Only T1 to T8 are checked, and whitespace-only text counts as blank.
bool Plan::seccionesEnBlanco() const {
    for (int i = 0; i < 8; ++i) {
        if (!textos[i].trimmed().isEmpty())
            return false;
    }
    return true;
}

PlanDatabase::~PlanDatabase() {
    cierra();
}

void PlanDatabase::abre(const QString& ruta, Modo modo) {
    // Closing first means that a failed open leaves the object closed rather than still on the
    // previous file.
    cierra();
    const QFileInfo info(ruta);
    // Only read-only mode requires the file to exist; Escritura lets the open create it.
    if (modo == Modo::SoloLectura && !info.isFile())
        throw tz::Error(QStringLiteral("No se encuentra el archivo de planes %1.").arg(ruta));
    const QString conexion = nombreConexion();
    QSqlDatabase db;
    try {
        db = tz::db::EncryptedDatabase::open(ruta, tz::data::settings::databasePassword(), conexion,
                                             modo == Modo::SoloLectura
                                                 ? tz::db::EncryptedDatabase::Mode::ReadOnly
                                                 : tz::db::EncryptedDatabase::Mode::ReadWrite);
    } catch (const tz::Error& e) {
        throw tz::Error(QStringLiteral("No se puede abrir el archivo de planes %1: %2")
                            .arg(info.fileName(), e.message()));
    }
    try {
        QSqlQuery pragma = run(db, QStringLiteral("PRAGMA user_version"));
        const int version = pragma.next() ? pragma.value(0).toInt() : 0;
        QSqlQuery tablas = run(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        tablas.next();
        // A file with nothing in sqlite_master has no tables, indexes or triggers yet.
        const bool vacia = tablas.value(0).toInt() == 0;
        // The emptiness check runs before the version checks because a new file's user_version is
        // 0, which would otherwise be refused as not a plan file. An empty file opened read-only
        // falls through to that refusal.
        if (vacia && modo == Modo::Escritura) {
            tz::db::Transaction t(db);
            for (const QString& sentencia : esquema())
                run(db, sentencia);
            t.commit();
        } else if (version > kVersionEsquema) {
            throw tz::Error(
                QStringLiteral("El archivo de planes %1 es de una versión más moderna del programa: "
                               "actualice el programa para abrirlo.")
                    .arg(info.fileName()));
        } else if (version < 1) {
            throw tz::Error(QStringLiteral("El archivo %1 no es un archivo de planes.").arg(info.fileName()));
        }
        // A writable file declares its three tables to DatabaseSyncState, with `vacia` telling
        // whether it was just created. A read-only connection is set query_only, so SQLite rejects
        // any write on it.
        if (modo == Modo::Escritura)
            tz::exchange::DatabaseSyncState::declare(db,
                                                     {QStringLiteral("planeslomloe"),
                                                      QStringLiteral("planmatelomloe"),
                                                      QStringLiteral("vdraluproB")},
                                                     ruta, vacia);
        else
            run(db, QStringLiteral("PRAGMA query_only = 1"));
    } catch (const tz::Error& e) {
        // The local handle is released before the connection is closed. No member has been set
        // yet, so the object stays closed.
        db = QSqlDatabase();
        tz::db::close(conexion);
        throw tz::Error(QStringLiteral("No se puede abrir el archivo de planes %1: %2")
                            .arg(info.fileName(), e.message()));
    }
    m_db = db;
    m_ruta = ruta;
    m_conexion = conexion;
}

void PlanDatabase::cierra() {
    if (m_conexion.isEmpty())
        return;
    // m_db is dropped first, so this object holds no handle to the connection being closed.
    m_db = QSqlDatabase();
    tz::db::close(m_conexion);
    m_conexion.clear();
    m_ruta.clear();
}

std::optional<Plan> PlanDatabase::plan(const QString& anno, const QString& numero,
                                       const QString& tipo) const {
    QSqlQuery q = run(m_db, kSelectPlan + QStringLiteral("WHERE anno = ? AND numero = ? AND tipo = ?"),
                      {anno, numero, tipo});
    // The UNIQUE key allows at most one row, so only the first is read.
    if (!q.next())
        return std::nullopt;
    return planDe(q);
}

void PlanDatabase::guardaPlan(const Plan& plan) {
    QVariantList valores{texto(plan.anno), texto(plan.numero), texto(plan.tipo)};
    for (const QString& t : plan.textos)
        valores << texto(t);
    tz::db::Transaction t(m_db);
    // On a key conflict only T1 to T11 are replaced. The resulting update fires its trigger only
    // when some text differs, so saving an unchanged plan leaves its cambiosplan stamp alone.
    run(m_db,
        QStringLiteral("INSERT INTO planeslomloe (anno, numero, tipo, T1, T2, T3, T4, T5, T6, T7, T8, T9, "
                       "T10, T11) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                       "ON CONFLICT (anno, numero, tipo) DO UPDATE SET T1 = excluded.T1, T2 = excluded.T2, "
                       "T3 = excluded.T3, T4 = excluded.T4, T5 = excluded.T5, T6 = excluded.T6, "
                       "T7 = excluded.T7, T8 = excluded.T8, T9 = excluded.T9, T10 = excluded.T10, "
                       "T11 = excluded.T11"),
        valores);
    t.commit();
}

bool PlanDatabase::borraPlan(const QString& anno, const QString& numero, const QString& tipo) {
    tz::db::Transaction t(m_db);
    const QSqlQuery q =
        run(m_db, QStringLiteral("DELETE FROM planeslomloe WHERE anno = ? AND numero = ? AND tipo = ?"),
            {anno, numero, tipo});
    const bool borrado = q.numRowsAffected() > 0;
    t.commit();
    return borrado;
}

QList<Plan> PlanDatabase::planesAlumno(const QString& numero) const {
    // Ordering by rowid gives the file's order across every year and type.
    QSqlQuery q = run(m_db, kSelectPlan + QStringLiteral("WHERE numero = ? ORDER BY rowid"), {numero});
    QList<Plan> planes;
    while (q.next())
        planes << planDe(q);
    return planes;
}

QList<AreaPlan> PlanDatabase::materias(const QString& anno, const QString& numero) const {
    QSqlQuery q = run(m_db,
                      QStringLiteral("SELECT materia, plan, profesor FROM planmatelomloe "
                                     "WHERE anno = ? AND numero = ? ORDER BY rowid"),
                      {anno, numero});
    QList<AreaPlan> areas;
    while (q.next())
        areas << AreaPlan{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    return areas;
}

void PlanDatabase::guardaMaterias(const QString& anno, const QString& numero, const QList<AreaPlan>& areas) {
    // Rewriting an unchanged set would stamp it as changed here and let it win over another
    // teacher's real change in the next merge.
    if (materias(anno, numero) == areas)
        return;
    tz::db::Transaction t(m_db);
    // The set is deleted and reinserted whole. Its key is '', so the area triggers keep a single
    // cambiosplan row for the student and year.
    run(m_db, QStringLiteral("DELETE FROM planmatelomloe WHERE anno = ? AND numero = ?"), {anno, numero});
    for (const AreaPlan& a : areas) {
        run(m_db,
            QStringLiteral("INSERT INTO planmatelomloe (anno, numero, materia, plan, profesor) "
                           "VALUES (?, ?, ?, ?, ?)"),
            {texto(anno), texto(numero), texto(a.materia), texto(a.plan), texto(a.profesor)});
    }
    t.commit();
}

QList<Inscripcion> PlanDatabase::inscripciones() const {
    QSqlQuery q = run(m_db, QStringLiteral("SELECT anno, numero, clave FROM vdraluproB ORDER BY rowid"));
    QList<Inscripcion> filas;
    while (q.next())
        filas << Inscripcion{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
    return filas;
}

bool PlanDatabase::estaInscrito(const Inscripcion& i) const {
    return run(m_db, QStringLiteral("SELECT 1 FROM vdraluproB WHERE anno = ? AND numero = ? AND clave = ?"),
               {i.anno, i.numero, i.clave})
        .next();
}

bool PlanDatabase::inscribe(const Inscripcion& i) {
    // The sentinel key is refused here, before the schema's CHECK would raise an error; the call
    // returns false as if nothing had been added.
    if (i.clave == QLatin1String(kClaveCentinela))
        return false;
    tz::db::Transaction t(m_db);
    // ON CONFLICT DO NOTHING turns a duplicate into zero affected rows, and so into false, without
    // firing the insert trigger.
    const QSqlQuery q = run(m_db,
                            QStringLiteral("INSERT INTO vdraluproB (anno, numero, clave) VALUES (?, ?, ?) "
                                           "ON CONFLICT DO NOTHING"),
                            {texto(i.anno), texto(i.numero), texto(i.clave)});
    const bool anadida = q.numRowsAffected() > 0;
    t.commit();
    return anadida;
}

bool PlanDatabase::daDeBaja(const Inscripcion& i) {
    tz::db::Transaction t(m_db);
    const QSqlQuery q =
        run(m_db, QStringLiteral("DELETE FROM vdraluproB WHERE anno = ? AND numero = ? AND clave = ?"),
            {i.anno, i.numero, i.clave});
    const bool quitada = q.numRowsAffected() > 0;
    t.commit();
    return quitada;
}

void PlanDatabase::actualizaInscripciones(const QList<Inscripcion>& filas) {
    QList<Inscripcion> deseadas;
    // Drops sentinel rows and repeats, keeping the first occurrences in order. Example: current
    // rows {A, B} and filas {B, C, sentinel, C} give deseadas {B, C}; then A is withdrawn, C is
    // enrolled and B is left untouched.
    for (const Inscripcion& i : filas) {
        if (i.clave != QLatin1String(kClaveCentinela) && !deseadas.contains(i))
            deseadas << i;
    }
    const QList<Inscripcion> actuales = inscripciones();
    // Only the rows that differ: rewriting the others would stamp them as changed here, and an old
    // enrolment would then win over another teacher's later withdrawal.
    tz::db::Transaction t(m_db);
    for (const Inscripcion& i : actuales) {
        // Matching uses all three fields, so a row whose year differs counts as a different
        // enrolment.
        if (!deseadas.contains(i))
            daDeBaja(i);
    }
    for (const Inscripcion& i : deseadas) {
        if (!actuales.contains(i))
            inscribe(i);
    }
    t.commit();
}

} // namespace tz::supportplans
