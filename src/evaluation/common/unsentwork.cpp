#include "unsentwork.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::evaluation {

using db::run;

UnsentWork::UnsentWork(QSqlDatabase db, QString file) : m_db(std::move(db)), m_file(std::move(file)) {}

bool UnsentWork::isKnown() const {
    return run(m_db, QStringLiteral("SELECT 1 FROM trabajo.sincronia WHERE archivo = ?"), {m_file}).next();
}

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

void UnsentWork::forget(const QString& key, const QString& field) const {
    run(m_db,
        QStringLiteral(
            "DELETE FROM trabajo.sinenviar WHERE archivo = ? AND clave = ? AND campo = coalesce(?, '')"),
        {m_file, key, field});
}

void UnsentWork::forgetAll() const {
    run(m_db, QStringLiteral("DELETE FROM trabajo.sinenviar WHERE archivo = ?"), {m_file});
}

} // namespace tz::evaluation
