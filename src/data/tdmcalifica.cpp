/*
 * Creates the scratch table cdsevalalu, with only character fields, when the helper is built, and
 * drops it when the helper is destroyed. campos() builds the field list once in a function-local
 * static. The constructor turns each name and width pair into a dbf::Field for
 * tz::db::createTable.
 */
#include "tdmcalifica.h"

#include "platform/db/database.h"

const QList<QPair<QString, int>>& TDMcalifica::campos() {
    // The list is built once, on the first call; its order becomes the column order of the table.
    static const QList<QPair<QString, int>> fields = [] {
        QList<QPair<QString, int>> list = {{QStringLiteral("numero"), 6}, {QStringLiteral("alumno"), 75}};
        // Areas 10 to 21 each give a grade column of width 2 and a mark column of width 3, which
        // makes 24 fields. With numero, alumno, a22c, the four obs fields and the 14 below, there
        // are 45 in all.
        for (int area = 10; area <= 21; ++area) {
            list.append({QStringLiteral("a%1c").arg(area), 2});
            list.append({QStringLiteral("a%1m").arg(area), 3});
        }
        list.append({QStringLiteral("a22c"), 2});
        for (int obs = 1; obs <= 4; ++obs)
            list.append({QStringLiteral("obs%1").arg(obs), 2});
        list.append({{QStringLiteral("sel"), 1},
                     {QStringLiteral("promo"), 2},
                     {QStringLiteral("Fjus"), 3},
                     {QStringLiteral("FNjus"), 3},
                     {QStringLiteral("a30c"), 2},
                     {QStringLiteral("a30m"), 3},
                     {QStringLiteral("a31c"), 2},
                     {QStringLiteral("a31m"), 3},
                     {QStringLiteral("valren"), 100},
                     {QStringLiteral("integra"), 100},
                     {QStringLiteral("a32c"), 20},
                     {QStringLiteral("reli"), 3},
                     {QStringLiteral("a23c"), 2},
                     {QStringLiteral("a23m"), 3}});
        return list;
    }();
    return fields;
}

TDMcalifica::TDMcalifica(const QSqlDatabase& db, QObject* parent) : QObject(parent), m_db(db) {
    QList<tz::dbf::Field> fields;
    for (const auto& [name, width] : campos())
        fields.append({name, tz::dbf::FieldType::Character, width, 0});
    // Each construction calls createTable on the same table name, so the grid starts out empty.
    tz::db::createTable(m_db, QString::fromLatin1(kTable), fields);
}

TDMcalifica::~TDMcalifica() {
    // When the connection is already closed, no SQL is attempted.
    if (m_db.isOpen())
        tz::db::run(m_db, QStringLiteral("DROP TABLE IF EXISTS %1").arg(QString::fromLatin1(kTable)));
}
