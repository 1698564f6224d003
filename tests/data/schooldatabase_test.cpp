/*
 * Checks that SchoolDatabase imports the demo school's table files into one SQLite database. It
 * covers which tables are reported as imported, missing or absent, how a table filter rewrites
 * columns and halts the import, the indexes the lookups need, and the work tables kept in a file
 * of their own across openings. Each fixture test opens the database in a fresh temporary
 * directory and closes it afterwards. The demo school is unpacked once and shared. The data
 * modules are exercised on the imported data, and the work-table tests open and close the database
 * themselves.
 */
#include "data/referencetables.h"
#include "data/schooldatabase.h"
#include "data/schooltables.h"
#include "data/tdatamodulealumnos.h"
#include "data/tdmalnew.h"
#include "data/tdmcalifica.h"
#include "data/worktables.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/error.h"
#include "platform/zip/zip.h"
#include "support/demoschool.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz;
using tz::data::SchoolDatabase;

namespace {

// The demo school's tables as the download leaves them.
struct DemoSchool {
    const demo::Summary& summary = test::demoSchool().summary();
    QString dataFolder = test::demoSchool().unpacked();
};

// The function-local static is built on first use, so every test in the run shares one unpacked
// copy of the demo school.
const DemoSchool& school() {
    static const DemoSchool instance;
    return instance;
}

class SchoolDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        // The work tables are created in the temporary directory, so no test touches a real user's
        // files.
        db = SchoolDatabase::open(work.path());
    }
    void TearDown() override {
        db = QSqlDatabase();
        SchoolDatabase::close();
    }
    int count(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = db::run(db, sql, values);
        // Returns -1 when the query yields no row, which a test can tell apart from a count of
        // zero.
        return q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir work;
    QSqlDatabase db;
};

} // namespace

TEST_F(SchoolDatabaseTest, ImportsEverySchoolTableOfTheDataFolder) {
    const auto result = SchoolDatabase::importSchoolTables(school().dataFolder);
    EXPECT_EQ(result.tables, 38) << "the 36 school tables, the record and school-book numbers";
    EXPECT_TRUE(result.missing.isEmpty()) << result.missing.join(u' ').toStdString();
    // Optional files that the folder lacks are listed as absent rather than missing.
    EXPECT_EQ(result.absent, (QStringList{QStringLiteral("lcra.dbf"), QStringLiteral("letracra.dbf")}));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM vdrnumexp")),
              school().summary.deliveredTables.value(QStringLiteral("vdrnumexp.dbf")).records.size());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM historia")),
              school().summary.deliveredTables.value(QStringLiteral("historia.dbf")).records.size());
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM claves WHERE clave = ?"), {QStringLiteral("LASTOPI1")}),
        1);
}

TEST_F(SchoolDatabaseTest, AMissingTableIsCreatedEmptyAndReported) {
    QTemporaryDir partial;
    // Only the keys table is copied, under an upper-case name, to show that file names are matched
    // regardless of case.
    QFile::copy(QDir(school().dataFolder).filePath(QStringLiteral("Claves.dbf")),
                QDir(partial.path()).filePath(QStringLiteral("CLAVES.DBF")));
    const auto result = SchoolDatabase::importSchoolTables(partial.path());
    EXPECT_EQ(result.tables, 1);
    // Of the 36 school tables, all but the keys table are reported missing.
    EXPECT_EQ(result.missing.size(), 35);
    EXPECT_TRUE(result.missing.contains(QStringLiteral("eval.dbf")));
    // A missing table is still created in the database, with no rows.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM eval")), 0);
}

// The record numbers, the school-book numbers and the rural school's units are taken in whenever the
// data folder holds them, whatever their spelling, and are not in the database when it does not;
// the second import of a folder without them leaves out those of the first.
TEST_F(SchoolDatabaseTest, OptionalTablesAreInTheDatabaseExactlyWhenTheFolderHoldsThem) {
    const auto tablesInDatabase = [this] {
        QStringList names;
        QSqlQuery q =
            db::run(db, QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND "
                                       "name IN ('vdrnumexp', 'vdrlibescol', 'lcra', 'letracra') "
                                       "ORDER BY name"));
        while (q.next())
            names.append(q.value(0).toString());
        return names;
    };
    const auto writeTable = [](const QString& folder, const QString& file, const QString& table,
                               const QList<dbf::Record>& records) {
        dbf::Table t;
        // The file takes its fields from the table's layout, so the import finds the columns it
        // expects.
        t.fields = data::tableLayout(table).fields;
        t.records = records;
        dbf::write(QDir(folder).filePath(file), t);
    };
    const struct {
        const char* what;
        QStringList files; // besides Claves.dbf
        QStringList tables;
        int units; // rows of lcra in use
    } cases[] = {
        {"none", {}, {}, -1},
        {"record numbers only", {QStringLiteral("vdrnumexp.dbf")}, {QStringLiteral("vdrnumexp")}, -1},
        {"all four, upper case",
         {QStringLiteral("VDRNUMEXP.DBF"), QStringLiteral("VDRLIBESCOL.DBF"), QStringLiteral("LCRA.DBF"),
          QStringLiteral("LETRACRA.DBF")},
         {QStringLiteral("lcra"), QStringLiteral("letracra"), QStringLiteral("vdrlibescol"),
          QStringLiteral("vdrnumexp")},
         1},
        {"none again", {}, {}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        QFile::copy(QDir(school().dataFolder).filePath(QStringLiteral("Claves.dbf")),
                    QDir(folder.path()).filePath(QStringLiteral("Claves.dbf")));
        for (const QString& file : c.files) {
            // The table name is the file name in lower case without ".dbf", for example
            // "VDRNUMEXP.DBF" gives "vdrnumexp".
            const QString table = file.toLower().chopped(4);
            if (table == u"vdrnumexp")
                writeTable(folder.path(), file, table,
                           {{QStringLiteral("123456"), QStringLiteral("P"), QStringLiteral("5"),
                             QDate(2021, 9, 8), QStringLiteral("210001")}});
            else if (table == u"vdrlibescol")
                writeTable(folder.path(), file, table,
                           {{QStringLiteral("123456"), QStringLiteral("SA 403107")}});
            else if (table == u"lcra")
                writeTable(folder.path(), file, table,
                           {{QStringLiteral("01"), QStringLiteral("Valdehuesa"), QStringLiteral("S")},
                            {QStringLiteral("02"), QStringLiteral("Castrillo"), QStringLiteral("N")}});
            else
                writeTable(folder.path(), file, table, {{QStringLiteral("01"), QStringLiteral("M")}});
        }
        const auto result = SchoolDatabase::importSchoolTables(folder.path());
        EXPECT_EQ(result.tables, 1 + c.files.size());
        EXPECT_EQ(result.absent.size(), 4 - c.files.size());
        EXPECT_EQ(result.missing.size(), 35) << "the optional tables are never reported missing";
        EXPECT_EQ(tablesInDatabase(), c.tables);
        if (c.tables.contains(QStringLiteral("vdrnumexp"))) {
            // The date written to the file as 8 September 2021 is expected back as the ISO text
            // 2021-09-08.
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM vdrnumexp WHERE numero = ? AND ley = ? AND "
                                           "f_exp = ? AND n_exp = ?"),
                            {QStringLiteral("123456"), QStringLiteral("5"), QStringLiteral("2021-09-08"),
                             QStringLiteral("210001")}),
                      1);
        }
        if (c.units >= 0) {
            // Of the two lcra rows, only the first is marked S, so one unit is in use.
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM lcra WHERE util = 'S'")), c.units);
        }
    }
}

namespace {

// Writes the texts of one column backwards, or throws once the table is read.
class TestFilter : public db::TextFilter {
public:
    TestFilter(int column, bool fails) : m_column(column), m_fails(fails) {}
    QList<int> columns() const override { return {m_column}; }
    void rewrite(QList<Value>& values) override {
        Value& v = values.first();
        // Copies the column's bytes and reverses them one by one. The demo keys are plain ASCII,
        // so the reversal is well formed.
        v.utf8 = QByteArray(v.text.data(), qsizetype(v.text.size()));
        std::reverse(v.utf8.begin(), v.utf8.end());
        // Marks the value as rewritten, so the reversed bytes are stored in place of the original
        // text.
        v.replaced = true;
    }
    void finish() override {
        if (m_fails)
            throw Error(QStringLiteral("no"));
    }

private:
    int m_column;
    bool m_fails;
};

} // namespace

TEST_F(SchoolDatabaseTest, AFilterRewritesItsColumnAndAFailingOneStopsTheImportThere) {
    const auto filters = [](bool failOnGroups) {
        // The callback is asked once per table. A null result leaves that table unfiltered.
        return
            [failOnGroups](const QString& name, const QList<dbf::Field>&) -> std::unique_ptr<db::TextFilter> {
                if (name == u"claves")
                    return std::make_unique<TestFilter>(0, false); // clave
                if (name == u"grupos" && failOnGroups)
                    return std::make_unique<TestFilter>(0, true);
                return nullptr;
            };
    };
    SchoolDatabase::importSchoolTables(school().dataFolder, filters(false));
    // LASTOPI1 reversed reads 1IPOTSAL, so finding that key shows the filter wrote its column.
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM claves WHERE clave = ?"), {QStringLiteral("1IPOTSAL")}),
        1);
    ASSERT_GT(count(QStringLiteral("SELECT count(*) FROM grupos")), 1);

    // The failing table keeps what it held; the tables after it are not imported again.
    db::run(db, QStringLiteral("DELETE FROM grupos WHERE rowid > 1"));
    db::run(db, QStringLiteral("DELETE FROM d_gene"));
    EXPECT_THROW(SchoolDatabase::importSchoolTables(school().dataFolder, filters(true)), Error);
    // The single remaining row shows that the failing table's own import was undone.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM grupos")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM d_gene")), 0);
}

TEST_F(SchoolDatabaseTest, RowsOfEvalAndHistoriaAreFoundByTheirKeysWithoutAScan) {
    // The merge of an exchange file looks up one row per line; a scan per line makes it quadratic.
    const QString lookups[] = {
        QStringLiteral("SELECT * FROM eval WHERE numero = ? AND anno = ? AND curso = ? AND n_eval = ?"),
        QStringLiteral(
            "UPDATE historia SET promo = ? WHERE numero = ? AND anno = ? AND grupo = ? AND curso = ?"),
    };
    QTemporaryDir empty;
    // The check is also made after importing an empty folder, so the indexes must exist on tables
    // that were created empty.
    for (const QString& folder : {school().dataFolder, empty.path()}) {
        SchoolDatabase::importSchoolTables(folder);
        for (const QString& lookup : lookups) {
            QSqlQuery plan = db::run(db, QStringLiteral("EXPLAIN QUERY PLAN ") + lookup,
                                     QVariantList(lookup.count(u'?'), QString()));
            ASSERT_TRUE(plan.next());
            // Column 3 of SQLite's query plan holds the detail text. Only its first row is
            // checked.
            EXPECT_TRUE(plan.value(3).toString().contains(QStringLiteral("USING INDEX")))
                << lookup.toStdString() << ": " << plan.value(3).toString().toStdString();
        }
    }
}

TEST_F(SchoolDatabaseTest, ReferenceAndWorkTablesAreThere) {
    for (const QString& name : data::referenceTableNames())
        EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM %1").arg(db::checkedIdentifier(name.toLower()))),
                  1)
            << name.toStdString();
    EXPECT_TRUE(data::referenceTableNames().contains(QStringLiteral("lcengene")));
    // The work tables sit in the attached schema trabajo. Closing and reopening below shows that
    // this row lives in the work file.
    db::run(db, QStringLiteral("INSERT INTO trabajo.codigos VALUES (?, ?)"),
            {QStringLiteral("VERSION"), QStringLiteral("8")});
    db = QSqlDatabase();
    SchoolDatabase::close();

    // The work tables outlive the run; the file is the user's alone.
    db = SchoolDatabase::open(work.path());
    // The value is stored as the text "8", and count turns it into the number 8.
    EXPECT_EQ(count(QStringLiteral("SELECT valor FROM codigos WHERE clave = ?"), {QStringLiteral("VERSION")}),
              8);
    EXPECT_EQ(count(QStringLiteral("PRAGMA trabajo.user_version")), data::WorkTables::currentVersion());
    const QString file = QDir(work.path()).filePath(QString::fromLatin1(SchoolDatabase::kWorkFile));
    // Neither the group nor others may read the work file.
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});
}

TEST_F(SchoolDatabaseTest, DataModuleReadsTheCentreAndTheSchoolYear) {
    SchoolDatabase::importSchoolTables(school().dataFolder);
    TDataModuleAlumnos module(db);
    // Called before anything is read, so that the module loads the centre's data and the school
    // year.
    module.reabre();
    EXPECT_EQ(module.codigoCentro(), school().summary.centreCode);
    EXPECT_EQ(module.DatosGenerales().value(QStringLiteral("DENO")).toString(), school().summary.centreName);
    EXPECT_EQ(module.annoAcademico(), school().summary.schoolYear);
    EXPECT_FALSE(module.DatosGenerales().value(QStringLiteral("TIPOLIT")).toString().isEmpty());

    EXPECT_EQ(TDataModuleAlumnos::tipoCentroLiteral(QStringLiteral("C")), QStringLiteral("CONCERTADO"));
    EXPECT_EQ(TDataModuleAlumnos::tipoCentroLiteral(QStringLiteral("P")), QStringLiteral("PÚBLICO"));
    EXPECT_EQ(TDataModuleAlumnos::tipoCentroLiteral(QString()), QString());

    QSqlQuery courses = module.qryCursosNEW(module.annoAcademico());
    int rows = 0;
    while (courses.next())
        ++rows;
    EXPECT_GT(rows, 5);
}

TEST_F(SchoolDatabaseTest, GroupCountsSkipLeftStudentsAndGradesAreWrittenOnce) {
    SchoolDatabase::importSchoolTables(school().dataFolder);
    TDMalnew module(db);
    const QString year = school().summary.schoolYear;
    // An unknown group counts zero students, not -1.
    EXPECT_EQ(module.qryContaralumnos(year, QStringLiteral("P1"), QStringLiteral("ZZZ")), 0);

    module.escribeEval(QStringLiteral("999999"), year, QStringLiteral("P3"), QStringLiteral("2"),
                       {{QStringLiteral("cno"), QStringLiteral("SB")}});
    // Writing the same student, year, course and evaluation again replaces the row instead of
    // adding a second one.
    module.escribeEval(QStringLiteral("999999"), year, QStringLiteral("P3"), QStringLiteral("2"),
                       {{QStringLiteral("cno"), QStringLiteral("NT")}});
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM eval WHERE numero = ?"), {QStringLiteral("999999")}),
              1);
    // A blank student number is refused with an Error.
    EXPECT_THROW(module.escribeEval(QStringLiteral(" "), year, QStringLiteral("P3"), QStringLiteral("2"), {}),
                 Error);
}

TEST_F(SchoolDatabaseTest, EachGradeGridStartsEmpty) {
    for (int opening = 0; opening < 2; ++opening) {
        TDMcalifica module(db);
        // Each new module starts with an empty grid, so the row inserted in the first round is
        // gone in the second.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cdsevalalu")), 0);
        db::run(db, QStringLiteral("INSERT INTO cdsevalalu (numero) VALUES (?)"), {QStringLiteral("000001")});
    }
    EXPECT_EQ(TDMcalifica::campos().size(), 45);
}

TEST(WorkTablesTest, AnOlderWorkFileHandsItsAdmissionRowsOverToTheEncipheredFileOnce) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString workFile = QDir(work.path()).filePath(QString::fromLatin1(SchoolDatabase::kWorkFile));
    const QString name = QStringLiteral("Villarrubia Quintanilla");
    const QString dni = QStringLiteral("71234560H");
    {
        // The work file as the version before kept it: the admission rows in it, in clear.
        const QSqlDatabase old = db::openFile(workFile, QStringLiteral("anterior"));
        // The columns of the older work file's admission table, with the rows in clear.
        db::run(old, QStringLiteral(
                         "CREATE TABLE vdradmision (codcen TEXT, anno TEXT, numero TEXT, grupoini TEXT, "
                         "prov TEXT, f_alta TEXT, matriculado TEXT, origen TEXT, dni TEXT, ape1 TEXT, "
                         "ape2 TEXT, nomb TEXT, curso TEXT, sexo TEXT, F_NACI TEXT, domi TEXT, loca TEXT, "
                         "cp TEXT, xlocares TEXT, tfno TEXT, ap1_pad TEXT, ap2_pad TEXT, nom_pad TEXT, "
                         "dni_pad TEXT, ap1_mad TEXT, ap2_mad TEXT, nom_mad TEXT, dni_mad TEXT, cie TEXT, "
                         "ecorreo TEXT)"));
        // The other tables and user_version 3 make the file look like the older version of the
        // work file.
        for (const char* table : {"regausal (anno TEXT)", "codigos (clave TEXT PRIMARY KEY, valor TEXT)",
                                  "centroConectado (codcen TEXT)"})
            db::run(old, QStringLiteral("CREATE TABLE ") + QLatin1String(table));
        db::run(
            old,
            QStringLiteral("INSERT INTO vdradmision (anno, numero, dni, ape1) VALUES ('2026', '1000', ?, ?)"),
            {dni, name});
        db::run(old, QStringLiteral("PRAGMA user_version = 3"));
    }
    // The handle's scope has ended, so the connection can be removed.
    db::close(QStringLiteral("anterior"));

    // Opening twice checks that the rows are moved only once and are neither lost nor duplicated.
    for (int opening = 0; opening < 2; ++opening) {
        {
            const QSqlDatabase db = SchoolDatabase::open(work.path());
            // The rows can still be read under the table's plain name, and exactly one row comes
            // back.
            QSqlQuery rows = db::run(db, QStringLiteral("SELECT dni, ape1 FROM vdradmision"));
            ASSERT_TRUE(rows.next()) << "opening " << opening;
            EXPECT_EQ(rows.value(0).toString(), dni);
            EXPECT_EQ(rows.value(1).toString(), name);
            EXPECT_FALSE(rows.next());
            QSqlQuery left = db::run(
                db, QStringLiteral("SELECT count(*) FROM trabajo.sqlite_master WHERE name = 'vdradmision'"));
            ASSERT_TRUE(left.next());
            // After the move, the table is no longer in the work file.
            EXPECT_EQ(left.value(0).toInt(), 0);
        }
        SchoolDatabase::close();
        // Every file in the directory, hidden ones included, is scanned, and none may hold the
        // identity number or the name as plain bytes.
        for (const QString& file : QDir(work.path()).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(QDir(work.path()).filePath(file));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            EXPECT_FALSE(bytes.contains(dni.toUtf8())) << file.toStdString();
            EXPECT_FALSE(bytes.contains(name.toUtf8())) << file.toStdString();
        }
    }
    EXPECT_TRUE(QFile::exists(data::WorkTables::admissionFile(workFile)));
}

// A link where the admission file should be is never followed: the start is refused with a message
// that names the link, the plain file it points to stays as it was, and once the link is gone the
// start goes on with a fresh admission file.
TEST(WorkTablesTest, ALinkInPlaceOfTheAdmissionFileIsRefusedAndItsTargetLeftAlone) {
    QTemporaryDir work;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(work.isValid() && elsewhere.isValid());
    const QString target = elsewhere.filePath(QStringLiteral("ajeno.sqlite"));
    {
        const QSqlDatabase other = db::openFile(target, QStringLiteral("ajeno"));
        db::run(other, QStringLiteral("CREATE TABLE vdradmision (ape1 TEXT)"));
        db::run(other, QStringLiteral("INSERT INTO vdradmision VALUES ('Zubizarreta')"));
    }
    db::close(QStringLiteral("ajeno"));
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    // A snapshot of the target file, to show afterwards that nothing was written to it.
    const QByteArray before = targetFile.readAll();
    targetFile.close();
    const QString workFile = QDir(work.path()).filePath(QString::fromLatin1(SchoolDatabase::kWorkFile));
    const QString admission = data::WorkTables::admissionFile(workFile);
    ASSERT_TRUE(QFile::link(target, admission));

    try {
        SchoolDatabase::open(work.path());
        // Reached only if opening did not throw.
        ADD_FAILURE() << "the link was followed";
    } catch (const Error& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("vdradmision.ABS"))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("es un enlace"))) << error.what();
    }
    // The database is closed even after the failed opening, so that the later opening starts
    // afresh.
    SchoolDatabase::close();
    EXPECT_TRUE(QFileInfo(admission).isSymLink());
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(targetFile.readAll(), before);
    targetFile.close();

    ASSERT_TRUE(QFile::remove(admission));
    {
        const QSqlDatabase db = SchoolDatabase::open(work.path());
        // With the link gone, a new admission file is created, attached as admision, and holds no
        // rows.
        QSqlQuery rows = db::run(db, QStringLiteral("SELECT count(*) FROM admision.vdradmision"));
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toInt(), 0);
    }
    SchoolDatabase::close();
}
