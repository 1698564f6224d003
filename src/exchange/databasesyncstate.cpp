/*
 * Keeps, inside each database, whether it holds edits not yet sent and which server copy it last
 * matched, as row 1 of its own table, which triggers on the watched tables set to pending. declare
 * creates that table and its triggers when missing, seeding the row from the new-database flag or
 * an older side file, and removes the side file after committing. read and write turn the row into
 * the struct and back, storing hashes as hex and unknown values as NULL. load and save wrap them
 * in a private connection to the enciphered file named by path and password.
 */
#include "exchange/databasesyncstate.h"

#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <optional>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUuid>

namespace tz::exchange {

namespace {

using db::run;

// Used by the existence check only; the SQL elsewhere spells the same name literally, so both must
// change together.
const QString kTable = QStringLiteral("estadoenvio");

// Only a table of that name counts; an index or view called the same is ignored.
bool tableExists(const QSqlDatabase& db) {
    return run(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {kTable})
        .next();
}

// The state an older version left in the side file; none when it is missing or does not read.
std::optional<DatabaseSyncState> fromSideFile(const QString& databasePath) {
    QFile file(DatabaseSyncState::sideFileFor(databasePath));
    if (!sys::openRegularFile(file, QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    const QJsonObject json = document.object();
    // A non-object document yields an empty object, so both tests fail alike; "unsent" must be a
    // JSON boolean, not 0 or "true".
    if (!document.isObject() || !json.value(QStringLiteral("unsent")).isBool())
        return std::nullopt;
    DatabaseSyncState state;
    state.unsent = json.value(QStringLiteral("unsent")).toBool();
    // The stamp is taken only when "size" is present; a missing "modified" then reads as 0 ms, the
    // epoch, and a missing "sha256" as an empty array.
    if (json.contains(QStringLiteral("size"))) {
        state.inStepWith.size = json.value(QStringLiteral("size")).toInteger(-1);
        state.inStepWith.modified =
            QDateTime::fromMSecsSinceEpoch(json.value(QStringLiteral("modified")).toInteger(), Qt::UTC);
        state.inStepWith.sha256 =
            QByteArray::fromHex(json.value(QStringLiteral("sha256")).toString().toLatin1());
    }
    return state;
}

// A fresh name per call keeps two opens of the same file, even nested ones, from sharing one
// registered connection.
QString uniqueConnectionName() {
    return QStringLiteral("tz-estadoenvio-") + QUuid::createUuid().toString(QUuid::Id128);
}

// Runs `work` on a connection of its own, closed afterwards whatever happens; database faults come
// out as tz::Error naming the file.
template <typename Work>
auto withConnection(const QString& path, const QString& password, bool readOnly, Work&& work) {
    const QString name = uniqueConnectionName();
    const auto closeIt = [&name] { db::close(name); };
    try {
        // Invoked at once so that the QSqlDatabase handle is out of scope before the connection is
        // closed.
        auto result = [&] {
            const QSqlDatabase db = db::EncryptedDatabase::open(
                path, password, name,
                readOnly ? db::EncryptedDatabase::Mode::ReadOnly : db::EncryptedDatabase::Mode::ReadWrite);
            return work(db);
        }();
        closeIt();
        return result;
    } catch (const db::DbError& error) {
        closeIt();
        throw Error(QStringLiteral("No se puede leer el estado de envío de «%1»: %2")
                        .arg(QFileInfo(path).fileName(), error.message()));
    } catch (...) {
        closeIt();
        throw;
    }
}

} // namespace

QString DatabaseSyncState::sideFileFor(const QString& databasePath) {
    return databasePath + QStringLiteral(".sync");
}

bool DatabaseSyncState::isEmptyDatabase(const QSqlDatabase& db) {
    // sqlite_master lists indexes, views and triggers too, so a file holding only one of these is
    // not empty.
    QSqlQuery q = run(db, QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return q.next() && q.value(0).toLongLong() == 0;
}

void DatabaseSyncState::declare(const QSqlDatabase& db, const QStringList& watchedTables,
                                const QString& databasePath, bool newDatabase) {
    // Seed row and all triggers are committed together at the end.
    db::Transaction transaction(db);
    // An existing row is never overwritten here: the seed applies only when the table is missing,
    // and without a side file the default stays unsent.
    if (!tableExists(db)) {
        DatabaseSyncState state;
        if (newDatabase)
            state.unsent = false;
        else if (const std::optional<DatabaseSyncState> older = fromSideFile(databasePath))
            state = *older;
        state.write(db);
    }
    for (const QString& table : watchedTables) {
        const QString quoted = db::checkedIdentifier(table);
        QStringList changed;
        // Bound as a parameter; an unknown table yields no rows, which the check below turns into
        // an error.
        QSqlQuery columns = run(db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
        while (columns.next()) {
            const QString column = db::checkedIdentifier(columns.value(0).toString());
            // IS NOT treats NULL as a value: NULL to 5 counts as a change, NULL to NULL does not.
            changed.append(QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(column));
        }
        if (changed.isEmpty())
            throw db::DbError(QStringLiteral("La tabla %1 no existe.").arg(table));
        const QString mark =
            QStringLiteral("BEGIN UPDATE estadoenvio SET pendiente = 1 WHERE pendiente IS NOT 1; END");
        const QString trigger =
            QStringLiteral("CREATE TRIGGER IF NOT EXISTS \"estadoenvio_%1_%2\" AFTER %3 ON %4 ");
        run(db, trigger.arg(table, QStringLiteral("alta"), QStringLiteral("INSERT"), quoted) + mark);
        run(db, trigger.arg(table, QStringLiteral("baja"), QStringLiteral("DELETE"), quoted) + mark);
        // An update that changes no value is no edit.
        run(db, trigger.arg(table, QStringLiteral("cambio"), QStringLiteral("UPDATE"), quoted) +
                    QStringLiteral("WHEN ") + changed.join(QStringLiteral(" OR ")) + u' ' + mark);
    }
    transaction.commit();
    // Removed only after the commit, so a declare that throws leaves the side file for the next
    // attempt.
    if (!databasePath.isEmpty())
        QFile::remove(sideFileFor(databasePath));
}

DatabaseSyncState DatabaseSyncState::read(const QSqlDatabase& db) {
    DatabaseSyncState state;
    if (!tableExists(db))
        return state;
    // The first column is 1 only for an integer 0; NULL, 1 or text '0' all give 0 and so read as
    // unsent.
    QSqlQuery q = run(db, QStringLiteral("SELECT typeof(pendiente) = 'integer' AND pendiente = 0, "
                                         "CASE WHEN typeof(tamano) = 'integer' THEN tamano END, "
                                         "CASE WHEN typeof(modificado) = 'integer' THEN modificado END, "
                                         "sha256, enviando FROM estadoenvio WHERE id = 1"));
    if (!q.next())
        return state;
    state.unsent = q.value(0).toInt() != 1;
    // The stamp needs a non-negative integer size and an integer time; otherwise it stays at its
    // default.
    if (!q.value(1).isNull() && q.value(1).toLongLong() >= 0 && !q.value(2).isNull()) {
        state.inStepWith.size = q.value(1).toLongLong();
        state.inStepWith.modified = QDateTime::fromMSecsSinceEpoch(q.value(2).toLongLong(), Qt::UTC);
        state.inStepWith.sha256 = QByteArray::fromHex(q.value(3).toString().toLatin1());
    }
    // A NULL column reads as an empty string, giving an empty array: no send in flight.
    state.sending = QByteArray::fromHex(q.value(4).toString().toLatin1());
    return state;
}

void DatabaseSyncState::write(const QSqlDatabase& db) const {
    // The CHECK on id keeps the table to the single row 1.
    run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS estadoenvio (id INTEGER PRIMARY KEY CHECK (id = 1), "
                           "pendiente INTEGER, tamano INTEGER, modificado INTEGER, sha256 TEXT, "
                           "enviando TEXT)"));
    const bool known = inStepWith.isKnown();
    // A null QVariant typed as a string binds SQL NULL.
    const QVariant null{QMetaType(QMetaType::QString)};
    // REPLACE rewrites row 1 whole, so an unknown stamp clears size, time and hash together.
    run(db,
        QStringLiteral("INSERT OR REPLACE INTO estadoenvio (id, pendiente, tamano, modificado, sha256, "
                       "enviando) VALUES (1, ?, ?, ?, ?, ?)"),
        {unsent ? 1 : 0, known ? QVariant(inStepWith.size) : null,
         known ? QVariant(inStepWith.modified.toMSecsSinceEpoch()) : null,
         known ? QVariant(QString::fromLatin1(inStepWith.sha256.toHex())) : null,
         sending.isEmpty() ? null : QVariant(QString::fromLatin1(sending.toHex()))});
}

DatabaseSyncState DatabaseSyncState::load(const QString& databasePath, const QString& password) {
    // Nothing is opened for a path that is not a regular file.
    if (!QFileInfo(databasePath).isFile())
        return {false, {}, {}};
    return withConnection(databasePath, password, true, [&databasePath](const QSqlDatabase& db) {
        if (isEmptyDatabase(db))
            return DatabaseSyncState{false, {}, {}};
        if (tableExists(db))
            return read(db);
        // Schema present but no table and no readable side file: the default, unsent.
        return fromSideFile(databasePath).value_or(DatabaseSyncState{});
    });
}

void DatabaseSyncState::save(const QString& databasePath, const QString& password) const {
    if (!QFileInfo(databasePath).isFile())
        throw Error(QStringLiteral("No existe la base de datos «%1».").arg(databasePath));
    withConnection(databasePath, password, false, [this](const QSqlDatabase& db) {
        db::Transaction transaction(db);
        write(db);
        transaction.commit();
        // The value is discarded; withConnection needs a result to return.
        return 0;
    });
}

} // namespace tz::exchange
