/*
 * Imports honours lines into `lomcemh`, the table the report cards read. It writes one upsert per
 * line, keyed by student and year, all in a single transaction.
 */
#include "honourstable.h"

#include "evaluation/other/competences/honoursfile.h"
#include "platform/db/database.h"

#include <QStringList>
#include <QVariantMap>

namespace tz::competences {

int actualizamenciones(const QSqlDatabase& db, const QList<HonoursLine>& lines) {
    // The ten columns follow the file's area order, so mark i goes to column i. The eleventh mark,
    // LCA, has no column here.
    static const QStringList columns{QStringLiteral("cn"),  QStringLiteral("cs"), QStringLiteral("ea"),
                                     QStringLiteral("ef"),  QStringLiteral("lc"), QStringLiteral("id1"),
                                     QStringLiteral("id2"), QStringLiteral("ma"), QStringLiteral("re"),
                                     QStringLiteral("val")};
    db::Transaction transaction(db);
    for (const HonoursLine& line : lines) {
        QVariantMap values;
        for (int i = 0; i < columns.size(); ++i)
            values.insert(columns.at(i), line.marks.value(i));
        db::upsert(db, QStringLiteral("lomcemh"),
                   {{QStringLiteral("numero"), line.numero}, {QStringLiteral("anno"), line.anno}}, values);
    }
    transaction.commit();
    // This is the number of lines given, duplicates included, not the number of distinct rows
    // written.
    return int(lines.size());
}

} // namespace tz::competences
