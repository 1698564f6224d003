#pragma once

#include "platform/db/database.h"
#include "platform/sys/files.h"

#include <QByteArray>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace tz::test {

// A travelling database file as an older version of the program left it: no record of its own
// unsent edits inside: its table and triggers dropped through `db`.
inline void dropSendState(const QSqlDatabase& db) {
    QStringList triggers;
    QSqlQuery q = tz::db::run(
        db,
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'estadoenvio%'"));
    while (q.next())
        triggers.append(q.value(0).toString());
    for (const QString& trigger : triggers)
        tz::db::run(db, QStringLiteral("DROP TRIGGER ") + trigger);
    tz::db::run(db, QStringLiteral("DROP TABLE IF EXISTS estadoenvio"));
}

// The side file "<file>.sync" an older version kept beside the file: `contents`, or none when null.
inline void putOldSideFile(const QString& path, const QByteArray& contents) {
    QFile::remove(path + QStringLiteral(".sync"));
    if (!contents.isNull())
        tz::sys::writeFileAtomically(path + QStringLiteral(".sync"), contents);
}

} // namespace tz::test
