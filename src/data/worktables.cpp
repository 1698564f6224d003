#include "worktables.h"

#include "appsettings.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace tz::data {

namespace {

constexpr auto kCreateUnsent =
    "CREATE TABLE IF NOT EXISTS trabajo.sinenviar (archivo TEXT NOT NULL, clave TEXT NOT NULL, "
    "campo TEXT NOT NULL, valor TEXT, PRIMARY KEY (archivo, clave, campo))";
constexpr auto kCreateKnown = "CREATE TABLE IF NOT EXISTS trabajo.sincronia (archivo TEXT PRIMARY KEY)";

QString admissionColumns() {
    return QStringLiteral(
        "(codcen TEXT, anno TEXT, numero TEXT, grupoini TEXT, prov TEXT, f_alta TEXT, "
        "matriculado TEXT, origen TEXT, dni TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT, curso TEXT, "
        "sexo TEXT, F_NACI TEXT, domi TEXT, loca TEXT, cp TEXT, xlocares TEXT, tfno TEXT, "
        "ap1_pad TEXT, ap2_pad TEXT, nom_pad TEXT, dni_pad TEXT, ap1_mad TEXT, ap2_mad TEXT, "
        "nom_mad TEXT, dni_mad TEXT, cie TEXT, ecorreo TEXT)");
}

bool hasTable(const QSqlDatabase& db, const QString& name) {
    QSqlQuery q = db::run(
        db, QStringLiteral("SELECT 1 FROM trabajo.sqlite_master WHERE type = 'table' AND name = ?"), {name});
    return q.next();
}

// Each step brings the file from the version before it to its own; steps are never edited once
// released, only appended.
const QList<QStringList>& schemaSteps() {
    static const QList<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE trabajo.regausal (anno TEXT, numero TEXT, codigo TEXT, clave TEXT, "
                           "f_ini TEXT, f_fin TEXT, mes INTEGER, sesion TEXT, justifi INTEGER, observa TEXT, "
                           "avi_org INTEGER, avi_pad INTEGER)"),
            QStringLiteral("CREATE INDEX trabajo.regausal_alumno ON regausal (anno, numero)"),
            QStringLiteral("CREATE TABLE trabajo.codigos (clave TEXT PRIMARY KEY, valor TEXT)"),
        },
        {
            // The remembered centre login: the centre, the start year of the school year in which it
            // signed in and a digest of the stored access-code hash that it matched; never the code.
            QStringLiteral(
                "CREATE TABLE trabajo.centroConectado (codcen TEXT NOT NULL, anno INTEGER NOT NULL, "
                "huella TEXT NOT NULL)"),
        },
        {
            // The students of the external admission file: one row per student, the 21 fields of
            // the file and what the import adds (centre, year, running number, initial group...).
            // Dates as "yyyy-MM-dd".
            QStringLiteral("CREATE TABLE trabajo.vdradmision ") + admissionColumns(),
        },
        {
            // What this computer holds of each exchange file and has not sent yet, and the files
            // whose unsent state it knows (see UnsentWork).
            QString::fromLatin1(kCreateUnsent),
            QString::fromLatin1(kCreateKnown),
        },
        {
            // The admission rows are pupils' personal data: they move to their own enciphered file
            // (the schema "admision"), and their plain pages are overwritten (secure_delete).
            QStringLiteral("INSERT INTO admision.vdradmision SELECT * FROM trabajo.vdradmision"),
            QStringLiteral("DROP TABLE trabajo.vdradmision"),
        },
    };
    return steps;
}

} // namespace

// The unsent state must never go missing unnoticed: when one of its tables is gone, both are made
// again empty, and every file's state is then unknown, which counts as unsent.
void WorkTables::restoreUnsentState(const QSqlDatabase& db) {
    if (hasTable(db, QStringLiteral("sinenviar")) && hasTable(db, QStringLiteral("sincronia")))
        return;
    db::Transaction transaction(db);
    db::run(db, QStringLiteral("DROP TABLE IF EXISTS trabajo.sincronia"));
    db::run(db, QString::fromLatin1(kCreateUnsent));
    db::run(db, QString::fromLatin1(kCreateKnown));
    transaction.commit();
}

namespace {

const QString kScrambledDnis = QStringLiteral("DNIDESORDENADOS");

} // namespace

bool WorkTables::scrambledDnisMet(const QString& workFile) {
    if (!QFileInfo(workFile).isFile())
        return false;
    const QString connection = QStringLiteral("trabajo-dni-%1").arg(quintptr(&workFile));
    bool met = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(workFile);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT valor FROM codigos WHERE clave = ?"));
            q.addBindValue(kScrambledDnis);
            met = q.exec() && q.next() && q.value(0).toString() == u"S";
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return met;
}

void WorkTables::rememberScrambledDnis(const QSqlDatabase& db, bool met) {
    if (met)
        db::run(db,
                QStringLiteral("INSERT INTO trabajo.codigos (clave, valor) VALUES (?, 'S') "
                               "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor"),
                {kScrambledDnis});
    else
        db::run(db, QStringLiteral("DELETE FROM trabajo.codigos WHERE clave = ?"), {kScrambledDnis});
}

int WorkTables::currentVersion() {
    return int(schemaSteps().size());
}

QString WorkTables::admissionFile(const QString& workFile) {
    return QFileInfo(workFile).dir().filePath(QStringLiteral("vdradmision.ABS"));
}

void WorkTables::attach(const QSqlDatabase& db, const QString& path) {
    const bool existed = QFile::exists(path);
    db::run(db, QStringLiteral("ATTACH DATABASE ? AS trabajo"), {path});
    if (!existed)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    // What is deleted from the work file is overwritten, not left in free pages.
    db::run(db, QStringLiteral("PRAGMA trabajo.secure_delete = ON"));
    db::EncryptedDatabase::attach(db, QStringLiteral("admision"), admissionFile(path),
                                  settings::databasePassword(), db::EncryptedDatabase::Mode::ReadWrite);
    db::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS admision.vdradmision ") + admissionColumns());

    const int version = [&db] {
        QSqlQuery query = db::run(db, QStringLiteral("PRAGMA trabajo.user_version"));
        return query.next() ? query.value(0).toInt() : 0;
    }();
    if (version > currentVersion())
        throw db::DbError(QStringLiteral("El fichero %1 es de una versión más nueva del programa (%2).")
                              .arg(path)
                              .arg(version));
    if (version == currentVersion()) {
        restoreUnsentState(db);
        return;
    }
    db::Transaction transaction(db);
    for (int step = version; step < currentVersion(); ++step)
        for (const QString& statement : schemaSteps().at(step))
            db::run(db, statement);
    // PRAGMA takes no bound values; the number is ours.
    db::run(db, QStringLiteral("PRAGMA trabajo.user_version = %1").arg(currentVersion()));
    transaction.commit();
}

} // namespace tz::data
