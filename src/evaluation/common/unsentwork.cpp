/*
 * Keeps, per exchange file, the grid cells typed on this machine that the server has not yet
 * received, in `trabajo.sinenviar`; `trabajo.sincronia` marks files whose pending work has been
 * resolved. `UnsentCells` wraps one `UnsentWork` for an open grid. `open` marks the file known and
 * restores pending cells into the grid, `keep` records edited cells, and `addTo` hooks the save so
 * cells are recorded before sending and forgotten after. Until `open` succeeds, the other methods
 * do nothing or report nothing.
 */
#include "unsentwork.h"

#include "evaluation/common/gradegridmodel.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <QSqlQuery>

namespace tz::evaluation {

using db::run;

UnsentWork::UnsentWork(QSqlDatabase db, QString file) : m_db(std::move(db)), m_file(std::move(file)) {}

bool UnsentWork::isKnown() const {
    return run(m_db, QStringLiteral("SELECT 1 FROM trabajo.sincronia WHERE archivo = ?"), {m_file}).next();
}

// A file seen for the first time gets the held entries recorded and is marked known in one
// transaction, and the count recorded is returned; a known file returns 0 and changes nothing.
int UnsentWork::resolveUnknown(const QList<Entry>& held) const {
    if (isKnown())
        return 0;
    db::Transaction transaction(m_db);
    for (const Entry& entry : held)
        record(entry);
    setKnown();
    transaction.commit();
    return int(held.size());
}

void UnsentWork::setKnown() const {
    run(m_db, QStringLiteral("INSERT OR IGNORE INTO trabajo.sincronia (archivo) VALUES (?)"), {m_file});
}

void UnsentWork::record(const Entry& entry) const {
    // coalesce maps a null field name to the empty string, as contains and forget do, so lookups
    // find what was recorded; OR REPLACE replaces any row that clashes with a unique key of the
    // table.
    run(m_db,
        QStringLiteral("INSERT OR REPLACE INTO trabajo.sinenviar (archivo, clave, campo, valor) "
                       "VALUES (?, ?, coalesce(?, ''), ?)"),
        {m_file, entry.key, entry.field, entry.value});
}

bool UnsentWork::contains(const QString& key, const QString& field) const {
    return run(m_db,
               QStringLiteral("SELECT 1 FROM trabajo.sinenviar WHERE archivo = ? AND clave = ? AND campo = "
                              "coalesce(?, '')"),
               {m_file, key, field})
        .next();
}

QList<UnsentWork::Entry> UnsentWork::entries() const {
    QSqlQuery q = run(m_db,
                      QStringLiteral("SELECT clave, campo, coalesce(valor, '') FROM trabajo.sinenviar "
                                     "WHERE archivo = ? ORDER BY clave, campo"),
                      {m_file});
    QList<Entry> list;
    while (q.next())
        list.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return list;
}

QHash<QString, QSet<QString>> UnsentWork::fieldsByKey() const {
    QHash<QString, QSet<QString>> byKey;
    for (const Entry& entry : entries())
        byKey[entry.key].insert(entry.field);
    return byKey;
}

void UnsentWork::forget(const QString& key, const QString& field) const {
    run(m_db,
        QStringLiteral(
            "DELETE FROM trabajo.sinenviar WHERE archivo = ? AND clave = ? AND campo = coalesce(?, '')"),
        {m_file, key, field});
}

void UnsentWork::forgetAll() const {
    run(m_db, QStringLiteral("DELETE FROM trabajo.sinenviar WHERE archivo = ?"), {m_file});
}

// Only the listed fields of edited cells are recorded, all in one transaction.
void recordChangedCells(const UnsentWork& unsent, const GradeGridModel& grid, const QStringList& fields) {
    db::Transaction transaction(unsent.database());
    for (int row = 0; row < grid.rowCount(); ++row)
        for (const QString& field : grid.changedFields(row))
            if (fields.contains(field))
                unsent.record(grid.rowAt(row).key, field, grid.value(row, field));
    transaction.commit();
}

int restoreUnsentCells(const UnsentWork& unsent, GradeGridModel& grid, const QStringList& fields) {
    int restored = 0;
    for (const UnsentWork::Entry& entry : unsent.entries()) {
        const int row = grid.rowOf(entry.key);
        // Keys with no grid row and fields outside the list are skipped and not counted.
        if (row < 0 || !fields.contains(entry.field))
            continue;
        grid.setStoredValue(row, entry.field, entry.value);
        ++restored;
    }
    return restored;
}

// The row's edited fields come first, then its pending fields not already listed; no field appears
// twice.
QStringList ownFields(const GradeGridModel& grid, int row, const QHash<QString, QSet<QString>>& unsent) {
    QStringList own = grid.changedFields(row);
    for (const QString& field : unsent.value(grid.rowAt(row).key))
        if (!own.contains(field))
            own.append(field);
    return own;
}

QString unsentLine(int entries) {
    return QStringLiteral("Hay %1 datos grabados en este equipo que aún no se han enviado al servidor: se "
                          "conservan, y se enviarán al grabar")
        .arg(entries);
}

// Forgets every pending field of each key present in the grid, whatever the field list, then marks
// the file known.
void forgetGridRows(const UnsentWork& unsent, const GradeGridModel& grid) {
    db::Transaction transaction(unsent.database());
    const QHash<QString, QSet<QString>> byKey = unsent.fieldsByKey();
    for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
        if (grid.rowOf(it.key()) < 0)
            continue;
        for (const QString& field : it.value())
            unsent.forget(it.key(), field);
    }
    unsent.setKnown();
    transaction.commit();
}

void forgetSentCells(const UnsentWork& unsent, const GradeGridModel& grid, const QStringList& fields) {
    db::Transaction transaction(unsent.database());
    for (const UnsentWork::Entry& entry : unsent.entries()) {
        const int row = grid.rowOf(entry.key);
        // Forgotten only while the grid still holds the recorded value: with 5 recorded and 6
        // typed since, the entry stays pending.
        if (row >= 0 && fields.contains(entry.field) && grid.value(row, entry.field) == entry.value)
            unsent.forget(entry.key, entry.field);
    }
    unsent.setKnown();
    transaction.commit();
}

int UnsentCells::open(QSqlDatabase db, const QString& file, GradeGridModel& grid, QStringList fields) {
    // Reset first, so if resolveUnknown throws, the helper stays closed and its other methods do
    // nothing.
    m_unsent.reset();
    UnsentWork unsent(std::move(db), file);
    // With no held entries this only marks the file known.
    unsent.resolveUnknown({});
    m_fields = std::move(fields);
    m_unsent.emplace(std::move(unsent));
    return restoreUnsentCells(*m_unsent, grid, m_fields);
}

void UnsentCells::keep(const GradeGridModel& grid) const {
    if (m_unsent)
        recordChangedCells(*m_unsent, grid, m_fields);
}

void UnsentCells::addTo(ExchangeSave::Steps& steps, const GradeGridModel& grid) const {
    if (!m_unsent)
        return;
    const UnsentWork unsent = *m_unsent;
    const QStringList fields = m_fields;
    // The lambdas hold copies of the store and the field list but hold the grid by reference, so
    // the grid must outlive the save steps.
    steps.recordUnsent = [unsent, fields, &grid] { recordChangedCells(unsent, grid, fields); };
    steps.sent = [unsent, fields, &grid] { forgetSentCells(unsent, grid, fields); };
}

QSet<QString> UnsentCells::keys() const {
    QSet<QString> keys;
    if (m_unsent)
        for (const UnsentWork::Entry& entry : m_unsent->entries())
            keys.insert(entry.key);
    return keys;
}

int UnsentCells::count() const {
    return m_unsent ? int(m_unsent->entries().size()) : 0;
}

bool UnsentCells::holdsWork(bool typed, bool loaded) const {
    // Typed work answers true without touching the database.
    if (typed)
        return true;
    try {
        return loaded && count() > 0;
    } catch (const tz::Error&) {
        return true; // an unknown state counts as unsent
    }
}

void UnsentCells::keepTyped(bool loaded, const GradeGridModel& grid) const {
    if (loaded && grid.isModified())
        keep(grid);
}

} // namespace tz::evaluation
