/*
 * Checks the group report file: how its path is built from the data folder and the group, and what
 * opening it creates. It also checks that opening upgrades an older file without losing rows, that
 * clearing other years spares two tables, that a file that is not a database is refused, that two
 * handles on one file stay apart, and that the display getters cut long texts. Each ReportFile
 * test gets a fresh temporary directory, and path() points into an inforgrupo6 folder inside it.
 * The first tests rely on open() creating that folder, because they never create it themselves.
 */
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "stagereports/groupreportfile.h"
#include "stagereports/tdminfotapa.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz::stagereports;
using tz::db::run;

namespace {

// Returns the first column of the first row as an int, or -1 when the query gives no row, so a
// missing row can never pass for a count of zero.
int count(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q = run(db, sql, values);
    return q.next() ? q.value(0).toInt() : -1;
}

// Traced on the third case: the last four characters "a/db" are cut from "/srv/escuela/db",
// leaving "/srv/escuel". Then "inforgrupo" is added, then the group's second character "2", then
// "/INFOR_P2A.ABS". The second case shows that a trailing separator is removed before the cut.
TEST(GroupReportFile, NameAndFolderFollowTheDataFolder) {
    struct Case {
        QString dataFolder;
        QString group;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("/home/ana/Tizanova/Data"), QStringLiteral("P6A"),
         QStringLiteral("/home/ana/Tizanova/inforgrupo6/INFOR_P6A.ABS")},
        {QStringLiteral("/home/ana/Tizanova/Data/"), QStringLiteral("P4B"),
         QStringLiteral("/home/ana/Tizanova/inforgrupo4/INFOR_P4B.ABS")},
        // The last four characters go whatever they are.
        {QStringLiteral("/srv/escuela/db"), QStringLiteral("P2A"),
         QStringLiteral("/srv/escuelinforgrupo2/INFOR_P2A.ABS")},
        {QStringLiteral("/srv/DatosEscuela"), QStringLiteral("PXA"),
         QStringLiteral("/srv/DatosEscinforgrupoX/INFOR_PXA.ABS")},
    };
    // The data folder is streamed so that a failure names the case that broke.
    for (const Case& c : cases)
        EXPECT_EQ(groupFilePath(c.dataFolder, c.group), c.expected) << c.dataFolder.toStdString();
    EXPECT_EQ(groupFileName(QStringLiteral("P6A")), QStringLiteral("INFOR_P6A.ABS"));
    // A group with a path separator, with too few characters or with no characters must throw
    // tz::Error instead of producing a path.
    for (const QString& bad : {QStringLiteral("../"), QStringLiteral("P6"), QString(), QStringLiteral("P/A")})
        EXPECT_THROW(groupFilePath(QStringLiteral("/x/Data"), bad), tz::Error) << bad.toStdString();
}

// QTemporaryDir removes its directory when the fixture is destroyed, so no report file outlives
// its test.
class ReportFile : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS")); }
    QTemporaryDir dir;
};

TEST_F(ReportFile, ANewFileGetsEveryTableAndTheLookupTextsOnce) {
    {
        // The inner scope destroys the first handle before the file is reopened, so the second
        // open sees only what was committed, and any lookup seeding on a repeated open would show
        // up in the counts.
        TDMinfotapa dm;
        dm.open(path());
        ASSERT_TRUE(dm.isOpen());
        // Both the database name and the connection name are the bare file name, not the full
        // path.
        EXPECT_EQ(dm.databaseName(), QStringLiteral("INFOR_P6A.ABS"));
        EXPECT_EQ(dm.connectionName(), QStringLiteral("INFOR_P6A.ABS"));
        for (const QString& table : tableNames())
            EXPECT_TRUE(dm.database().tables().contains(table, Qt::CaseInsensitive)) << table.toStdString();
        EXPECT_EQ(count(dm.database(), QStringLiteral("PRAGMA user_version")), kSchemaVersion);
        // A second row with the same anno, numero and codi must raise DbError, which shows the key
        // is enforced.
        run(dm.database(), QStringLiteral("INSERT INTO competapa (anno, numero, codi, texto) VALUES "
                                          "('2026', '000001', '1', 'Lee con soltura')"));
        // The key of the stage competences holds.
        EXPECT_THROW(run(dm.database(), QStringLiteral("INSERT INTO competapa (anno, numero, codi) VALUES "
                                                       "('2026', '000001', '1')")),
                     tz::db::DbError);
    }
    TDMinfotapa again;
    again.open(path());
    const QSqlDatabase db = again.database();
    // After reopening, the competence row is still there and the lookup tables hold exactly their
    // 3 and 8 seeded rows, not twice as many.
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM competapa")), 1);
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM atenducalit")), 3);
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM compelit")), 8);
    QSqlQuery text = run(db, QStringLiteral("SELECT texto FROM atenducalit WHERE codi = '2'"));
    ASSERT_TRUE(text.next());
    EXPECT_EQ(text.value(0).toString(), QStringLiteral("Médico"));
}

TEST_F(ReportFile, AFileWithoutTheStageCompetencesGetsThemAndKeepsItsRows) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("inforgrupo6"))));
    {
        // A raw connection builds an older layout that has only the alumnos table, bypassing
        // TDMinfotapa entirely.
        QSqlDatabase old = tz::db::openFile(path(), QStringLiteral("old"));
        run(old,
            QStringLiteral("CREATE TABLE alumnos (numero, anno, alu, curso, grupo, idio1, idio2, reli)"));
        run(old, QStringLiteral("INSERT INTO alumnos VALUES ('000007', '2026', 'Gil Sanz, Ana', 'P6', 'P6A', "
                                "'01', '00', '15')"));
        // The last QSqlDatabase copy is released before the named connection is closed, because Qt
        // expects no live copies when a connection is removed.
        old = QSqlDatabase();
        tz::db::close(QStringLiteral("old"));
    }
    TDMinfotapa dm;
    // Opening the older file must add the missing competapa table and keep the existing student
    // row.
    dm.open(path());
    EXPECT_TRUE(dm.database().tables().contains(QStringLiteral("competapa")));
    EXPECT_EQ(count(dm.database(), QStringLiteral("SELECT count(*) FROM alumnos WHERE numero = '000007'")),
              1);
}

TEST_F(ReportFile, OtherYearsAreEmptiedButNotTheStudentsNorTheStageCompetences) {
    TDMinfotapa dm;
    dm.open(path());
    const QSqlDatabase db = dm.database();
    const QString inserts[] = {
        QStringLiteral("INSERT INTO aprendicali (numero, anno, curso) VALUES ('1', ?, 'P6')"),
        QStringLiteral("INSERT INTO atenduca (anno, numero, codi) VALUES (?, '1', '1')"),
        QStringLiteral("INSERT INTO compe (numero, codi, anno) VALUES ('1', '1', ?)"),
        QStringLiteral("INSERT INTO Evaindi_infor (anno, numero) VALUES (?, '1')"),
        QStringLiteral("INSERT INTO medidasyorga (anno, numero, numedi) VALUES (?, '1', '1')"),
        QStringLiteral("INSERT INTO medipropuesta (anno, numero) VALUES (?, '1')"),
        QStringLiteral("INSERT INTO alumnos (anno, numero) VALUES (?, '1')"),
        QStringLiteral("INSERT INTO competapa (anno, numero, codi) VALUES (?, '1', '1')"),
    };
    // Every table gets one row for each of two years and one row with a null year, except alumnos
    // and competapa, which get no null-year row.
    for (const QString& insert : inserts)
        for (const QVariant& year :
             {QVariant(QStringLiteral("2025")), QVariant(QStringLiteral("2026")), QVariant()})
            if (!(year.isNull() && (insert.contains(u"alumnos") || insert.contains(u"competapa"))))
                run(db, insert, {year});

    // Clearing keeps the given year and the null-year rows in the six yearly tables. alumnos and
    // competapa are left whole, so both keep their 2 rows.
    dm.vaciaOtrosAnnos(QStringLiteral("2026"));

    for (const QString& table :
         {QStringLiteral("aprendicali"), QStringLiteral("atenduca"), QStringLiteral("compe"),
          QStringLiteral("Evaindi_infor"), QStringLiteral("medidasyorga"), QStringLiteral("medipropuesta")}) {
        EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM %1 WHERE anno = '2025'").arg(table)), 0)
            << table.toStdString();
        EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM %1 WHERE anno = '2026'").arg(table)), 1);
        EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM %1 WHERE anno IS NULL").arg(table)), 1);
    }
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM alumnos")), 2);
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM competapa")), 2);
}

TEST_F(ReportFile, AFileThatIsNoDatabaseIsRefusedAndLeavesNoConnectionBehind) {
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("inforgrupo6"))));
    QFile bad(path());
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' cannot be read as an SQLite file, so open has to fail.
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    TDMinfotapa dm;
    EXPECT_THROW(dm.open(path()), tz::Error);
    EXPECT_FALSE(dm.isOpen());
    // A failed open must not leave behind a Qt connection registered under the file name.
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("INFOR_P6A.ABS")));
}

TEST_F(ReportFile, TwoConnectionsToOneFileTakeTwoNames) {
    TDMinfotapa first;
    TDMinfotapa second;
    first.open(path());
    // Both handles open the same path, so distinct connection names are what keep them apart.
    second.open(path());
    EXPECT_NE(first.connectionName(), second.connectionName());
    run(first.database(), QStringLiteral("INSERT INTO alumnos (numero, anno) VALUES ('000001', '2026')"));
    // A row inserted through the first handle is visible through the second, which shows that both
    // reach one file.
    EXPECT_EQ(count(second.database(), QStringLiteral("SELECT count(*) FROM alumnos")), 1);
    // Closing one handle must leave the other open.
    first.close();
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
}

// Each getter is a static function that cuts a 3000-character text to its own limit and returns a
// short text unchanged.
TEST(ReportDisplay, LongTextsShowOnlyTheirFirstCharacters) {
    const QString text(3000, u'a');
    struct Case {
        QString (*shown)(const QString&);
        int limit;
    };
    const Case cases[] = {
        {TDMinfotapa::TateducaobservaGetText, 200}, {TDMinfotapa::TcurrimeditipoGetText, 150},
        {TDMinfotapa::TcurrimedicursosGetText, 75}, {TDMinfotapa::TcurrimediobservaGetText, 2500},
        {TDMinfotapa::TcompetextoGetText, 175},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.shown(text).size(), c.limit);
        EXPECT_EQ(c.shown(QStringLiteral("breve")), QStringLiteral("breve"));
    }
}

} // namespace
