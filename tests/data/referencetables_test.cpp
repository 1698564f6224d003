/*
 * Checks the reference tables that data::loadReferenceTables puts into a fresh in-memory database
 * before each test. kTables gives, for each table, its header line with dBase type and width and
 * its key columns. The first two tests check every table against that header: the first line of
 * the bundled ":/reference/<name>.csv", the created columns, the text lengths and the key
 * uniqueness. The rest spot-check province and country codes, Spanish collation and codes the
 * school records rely on. SetUp opens the named connection and then loads, and TearDown releases
 * the handle before closing.
 */
#include "data/referencetables.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace tz;

namespace {

// One expected table: its name, its header, and its key columns written as a comma-separated SQL
// list.
struct Expected {
    const char* name;
    const char* header; // the columns with their dBase type and width, as the windows read them
    const char* key;    // the columns that name one row
};

// Type letters follow dBase. "C15" is text of at most 15 characters, and only C columns get a
// width check. L and N columns are skipped. A key such as "clave, etapa, codiley" goes verbatim
// into GROUP BY.
const Expected kTables[] = {
    {"lprovinc", "clave:C2;clave2:C3;literal:C15;C_AUT:C2", "clave"},
    {"lpaises", "clave:C3;clave2:C2;clave3:C3;cont:C1;literal:C40;Zona:C2", "clave"},
    {"idiomas", "clave:C2;literal:C20;codigo:C8;C_HOR:C3;R_BLQ:L;r_inc:L;r_pos:L", "clave"},
    {"religion", "clave:C2;etapa:C1;literal:C40;completo:C40;ley:C1;evalu:C1;utilizada:C1;profe:C1;orden:N3",
     "clave"},
    {"optativa", "clave:C2;literal:C50;codigo:C8;C_HOR:C3;R_BLQ:L;r_inc:L;r_pos:L", "clave"},
    {"lestudio", "clave:C2;litcort:C12;literal:C55", "clave"},
    {"lprofsad", "clave:C2;literal:C50;sector:C2", "clave"},
    {"servicio", "clave:C2;literal:C50", "clave"},
    {"lcengene", "clavecen:C3;denocen:C50", "clavecen"},
    {"vdrdgbil", "identifica:C6;idioma:C10;publi:C2;tipobil:C1;deno:C60", "identifica"},
    {"vdrdgbilpubli", "publi:C2;ordenp:C80", "publi"},
    {"vdrmaterias", "clave:C2;largo:C60;etapa:C1;codiley:C1", "clave, etapa, codiley"},
    {"lentss", "clave:C2;litcort:C12;literal:C50", "clave"},
    {"vdrtipotut", "idtutor:C1;literal:C30", "idtutor"},
    {"vdrtipodocu", "Tipo:C1;Documento:C38;Breve:C10", "tipo"},
    {"vdrtipodomi", "clave:C2;literal:C40", "clave"},
    {"vdraluproa", "CLAVE:C3;Nombre:C60;Orden:N3", "clave"},
};

class ReferenceTablesTest : public ::testing::Test {
protected:
    // ASSERT_NO_THROW stops the test here if loading throws, so no test body runs on a half-loaded
    // database.
    void SetUp() override {
        database = db::openInMemory(kConnection);
        ASSERT_NO_THROW(data::loadReferenceTables(database));
    }
    // The handle is emptied first, so this fixture holds no copy of the connection when db::close
    // removes it by name.
    void TearDown() override {
        database = QSqlDatabase();
        db::close(kConnection);
    }

    // Returns the first column of the first row, or a null QVariant when there is no row. toInt()
    // on that null gives 0.
    QVariant scalar(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery query = db::run(database, sql, values);
        return query.next() ? query.value(0) : QVariant();
    }

    // The single connection name shared by openInMemory and close.
    const QString kConnection = QStringLiteral("referencetables_test");
    QSqlDatabase database;
};

// Every table in kTables must also be listed by referenceTableNames, but extra names in that list
// are not checked.
TEST_F(ReferenceTablesTest, EveryTableHasItsDocumentedColumns) {
    const QStringList names = data::referenceTableNames();
    for (const Expected& table : kTables) {
        SCOPED_TRACE(table.name);
        const QString name = QString::fromLatin1(table.name);
        EXPECT_TRUE(names.contains(name));

        QFile file(QStringLiteral(":/reference/%1.csv").arg(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The header must match the CSV's first line exactly, case included, after trimming the
        // line ending.
        EXPECT_EQ(QString::fromUtf8(file.readLine()).trimmed(), QString::fromLatin1(table.header));

        QStringList expectedColumns;
        // section(':', 0, 0) keeps the name part. It is lowercased, so "C_AUT" is expected as
        // column "c_aut", in header order.
        for (const QString& spec : QString::fromLatin1(table.header).split(u';'))
            expectedColumns.append(spec.section(u':', 0, 0).toLower());
        QStringList columns;
        // LIMIT 0 returns no rows but still yields the column layout in the record.
        const QSqlRecord record =
            db::run(database, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(db::checkedIdentifier(name)))
                .record();
        for (int i = 0; i < record.count(); ++i)
            columns.append(record.fieldName(i));
        EXPECT_EQ(columns, expectedColumns);
        // An empty table fails here even if its columns are right.
        EXPECT_GT(scalar(QStringLiteral("SELECT count(*) FROM %1").arg(name)).toInt(), 0);
    }
}

TEST_F(ReferenceTablesTest, TextsFitTheirWidthsAndKeysAreUnique) {
    for (const Expected& table : kTables) {
        SCOPED_TRACE(table.name);
        const QString name = db::checkedIdentifier(QString::fromLatin1(table.name));
        for (const QString& spec : QString::fromLatin1(table.header).split(u';')) {
            // section(':', 1) takes everything after the first colon, so "literal:C15" gives "C15"
            // and mid(1) gives width 15.
            const QString type = spec.section(u':', 1);
            if (!type.startsWith(u'C'))
                continue;
            const QString column = db::checkedIdentifier(spec.section(u':', 0, 0));
            SCOPED_TRACE(spec.toStdString());
            // A column that is all NULL has a max of NULL, which scalar turns into 0, so it
            // passes.
            EXPECT_LE(scalar(QStringLiteral("SELECT max(length(%1)) FROM %2").arg(column, name)).toInt(),
                      type.mid(1).toInt());
        }
        // Counts the key values held by more than one row, and 0 means every key is unique.
        EXPECT_EQ(
            scalar(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 GROUP BY %2 HAVING count(*) > 1)")
                       .arg(name, QString::fromLatin1(table.key)))
                .toInt(),
            0);
    }
}

TEST_F(ReferenceTablesTest, ProvincesCarryTheirIneCodes) {
    // 52 rows keyed "01" to "52"; that no key repeats is checked with the other tables.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM lprovinc")).toInt(), 52);
    // The printf round-trip accepts only two-digit, zero-padded keys. "08" passes, while "8" or
    // "008" fail. With the count of 52 and unique keys, this means exactly 01 to 52.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM lprovinc WHERE clave = printf('%02d', "
                                    "CAST(clave AS INTEGER)) AND CAST(clave AS INTEGER) BETWEEN 1 AND 52"))
                  .toInt(),
              52);
    // Each entry is a key, its expected name and its expected C_AUT code.
    const struct {
        const char* clave;
        QString literal;
        const char* community;
    } known[] = {{"28", QStringLiteral("Madrid"), "13"},
                 {"08", QStringLiteral("Barcelona"), "09"},
                 {"37", QStringLiteral("Salamanca"), "07"},
                 {"51", QStringLiteral("Ceuta"), "18"},
                 {"52", QStringLiteral("Melilla"), "19"}};
    for (const auto& province : known) {
        QSqlQuery query =
            db::run(database, QStringLiteral("SELECT literal, c_aut FROM lprovinc WHERE clave = ?"),
                    {QString::fromLatin1(province.clave)});
        ASSERT_TRUE(query.next()) << province.clave;
        EXPECT_EQ(query.value(0).toString(), province.literal);
        EXPECT_EQ(query.value(1).toString(), QString::fromLatin1(province.community));
    }
}

// The school tables store countries by the ISO 3166-1 numeric code, so that is the key; the letter
// codes stay beside it for reading.
TEST_F(ReferenceTablesTest, CountriesAreKeyedByTheirNumericCode) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM lpaises")).toInt(), 249);
    // NOT GLOB '*[^0-9]*' rejects any value holding a non-digit. With length 3, this requires a
    // padded code such as "004". clave3 is checked the same way for A to Z.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM lpaises WHERE length(clave) = 3 AND clave NOT GLOB "
                                    "'*[^0-9]*' AND length(clave3) = 3 AND clave3 NOT GLOB '*[^A-Z]*'"))
                  .toInt(),
              249);
    // Entries with a null alpha3 must match no row. "ESP" is a letter code in the numeric column,
    // and "4" is an unpadded code.
    const struct {
        const char* clave;
        QString literal;
        const char* alpha3;
    } known[] = {{"724", QStringLiteral("España"), "ESP"},
                 {"504", QStringLiteral("Marruecos"), "MAR"},
                 {"642", QStringLiteral("Rumanía"), "ROU"},
                 {"004", QStringLiteral("Afganistán"), "AFG"},
                 {"076", QStringLiteral("Brasil"), "BRA"},
                 {"840", QStringLiteral("Estados Unidos"), "USA"},
                 {"ESP", QString(), nullptr},
                 {"4", QString(), nullptr}};
    for (const auto& country : known) {
        QSqlQuery query =
            db::run(database, QStringLiteral("SELECT literal, clave3 FROM lpaises WHERE clave = ?"),
                    {QString::fromLatin1(country.clave)});
        // The null alpha3 marks a key that must be absent, and for those the query must return
        // nothing.
        if (!country.alpha3) {
            EXPECT_FALSE(query.next()) << country.clave;
            continue;
        }
        ASSERT_TRUE(query.next()) << country.clave;
        EXPECT_EQ(query.value(0).toString(), country.literal);
        EXPECT_EQ(query.value(1).toString(), QString::fromLatin1(country.alpha3));
    }
}

// SQLite's default binary order would put "Ávila" after every unaccented name, because the UTF-8
// lead byte of Á sorts above 'Z'. COLLATE ES must place it between Asturias and Badajoz.
TEST_F(ReferenceTablesTest, SpanishOrderKeepsAccentedNamesInPlace) {
    QStringList order;
    QSqlQuery query =
        db::run(database, QStringLiteral("SELECT literal FROM lprovinc ORDER BY literal COLLATE ES"));
    while (query.next())
        order.append(query.value(0).toString());
    const qsizetype avila = order.indexOf(QStringLiteral("Ávila"));
    // A value above 0 means the name was found and is not first, so index avila - 1 exists.
    ASSERT_GT(avila, 0);
    EXPECT_EQ(order.value(avila - 1), QStringLiteral("Asturias"));
    EXPECT_EQ(order.value(avila + 1), QStringLiteral("Badajoz"));
}

// The student and enrolment records hold these codes; a missing row drops the student from the
// joins of the report cards and listings.
TEST_F(ReferenceTablesTest, CodesTheSchoolRecordsUseHaveARow) {
    // Each entry is a table, its key column and a code that must name exactly one row.
    const struct {
        const char* table;
        const char* key;
        const char* code;
    } codes[] = {
        {"idiomas", "clave", "00"},  {"idiomas", "clave", "01"},      {"idiomas", "clave", "02"},
        {"optativa", "clave", "00"}, {"optativa", "clave", "02"},     {"religion", "clave", "00"},
        {"religion", "clave", "01"}, {"religion", "clave", "11"},     {"religion", "clave", "15"},
        {"religion", "clave", "16"}, {"religion", "clave", "17"},     {"lpaises", "clave", "724"},
        {"lpaises", "clave", "504"}, {"lcengene", "clavecen", "CEI"}, {"vdrdgbil", "identifica", "ING001"},
        {"servicio", "clave", "03"}, {"lprofsad", "clave", "04"},     {"lestudio", "clave", "06"}};
    for (const auto& code : codes) {
        // The table and column names come from the literal list above and are inserted without
        // checkedIdentifier. Only the code is bound.
        const QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?")
                                .arg(QString::fromLatin1(code.table), QString::fromLatin1(code.key));
        EXPECT_EQ(scalar(sql, {QString::fromLatin1(code.code)}).toInt(), 1) << code.table << " " << code.code;
    }
}

} // namespace
