// The honours marks taken into `lomcemh`, on a real SQLite table.
#include "data/schooltables.h"
#include "evaluation/other/competences/honoursfile.h"
#include "evaluation/other/competences/honourstable.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

// An honours line overwrites the student's ten area marks of the year and keeps LCA; a new student
// gets a row.
TEST(HonoursTable, AnImportOverwritesTenMarksAndKeepsLca) {
    // An in-memory connection named menciones, closed at the end once db no longer holds it.
    QSqlDatabase db = tz::db::openInMemory(QStringLiteral("menciones"));
    tz::db::createTable(db, QStringLiteral("lomcemh"), tz::data::layout(QStringLiteral("lomcemh")));
    // A 2016 row for 000001 with all eleven marks MH, LCA included.
    tz::db::run(db, QStringLiteral(
                        "INSERT INTO lomcemh (numero, anno, cn, cs, ea, ef, lc, id1, id2, ma, re, val, lca) "
                        "VALUES ('000001', '2016', 'MH', 'MH', 'MH', 'MH', 'MH', 'MH', 'MH', 'MH', 'MH', "
                        "'MH', 'MH')"));
    const QList<tz::competences::HonoursLine> lines{
        {QStringLiteral("000001"), QStringLiteral("2016"), {"", "MH", "", "", "", "", "", "MH", "", "", ""}},
        {QStringLiteral("000002"), QStringLiteral("2016"), {"MH", "", "", "", "", "", "", "", "", "", "MH"}}};
    // Two lines: one for the row above and one for 000002, which has no row yet. Both are counted.
    EXPECT_EQ(tz::competences::actualizamenciones(db, lines), 2);
    const auto row = [&db](const char* numero) {
        QSqlQuery q =
            tz::db::run(db,
                        QStringLiteral("SELECT cn, cs, ea, ef, lc, id1, id2, ma, re, val, "
                                       "coalesce(lca, '') FROM lomcemh WHERE numero = ? AND anno = '2016'"),
                        {QString::fromLatin1(numero)});
        QStringList marks;
        int rows = 0;
        while (q.next()) {
            ++rows;
            for (int i = 0; i < 11; ++i)
                marks.append(q.value(i).toString());
        }
        EXPECT_EQ(rows, 1) << numero;
        return marks;
    };
    // 000001 takes the ten area marks of its line and keeps MH in LCA, although the line's last
    // value is empty. 000002 gets a new row whose LCA stays empty, although its line has MH there.
    EXPECT_EQ(row("000001"), (QStringList{"", "MH", "", "", "", "", "", "MH", "", "", "MH"}));
    EXPECT_EQ(row("000002"), (QStringList{"MH", "", "", "", "", "", "", "", "", "", ""}));
    // An empty list changes no row and counts 0.
    EXPECT_EQ(tz::competences::actualizamenciones(db, {}), 0);
    db = {};
    tz::db::close(QStringLiteral("menciones"));
}
