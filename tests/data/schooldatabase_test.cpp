#include "data/referencetables.h"
#include "data/schooldatabase.h"
#include "data/schooltables.h"
#include "data/tdatamodulealumnos.h"
#include "data/tdmalnew.h"
#include "data/tdmcalifica.h"
#include "data/worktables.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/zip/zip.h"
#include "support/demoschool.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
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

const DemoSchool& school() {
    static const DemoSchool instance;
    return instance;
}

class SchoolDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        db = SchoolDatabase::open(work.path());
    }
    void TearDown() override {
        db = QSqlDatabase();
        SchoolDatabase::close();
    }
    int count(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = db::run(db, sql, values);
        return q.next() ? q.value(0).toInt() : -1;
    }

    QTemporaryDir work;
    QSqlDatabase db;
};

} // namespace

TEST_F(SchoolDatabaseTest, ImportsEverySchoolTableOfTheDataFolder) {
    const auto result = SchoolDatabase::importSchoolTables(school().dataFolder);
    EXPECT_EQ(result.tables, 36);
    EXPECT_TRUE(result.missing.isEmpty()) << result.missing.join(u' ').toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM historia")),
              school().summary.deliveredTables.value(QStringLiteral("historia.dbf")).records.size());
    EXPECT_EQ(
        count(QStringLiteral("SELECT count(*) FROM claves WHERE clave = ?"), {QStringLiteral("LASTOPI1")}),
        1);
}

TEST_F(SchoolDatabaseTest, AMissingTableIsCreatedEmptyAndReported) {
    QTemporaryDir partial;
    QFile::copy(QDir(school().dataFolder).filePath(QStringLiteral("Claves.dbf")),
                QDir(partial.path()).filePath(QStringLiteral("CLAVES.DBF")));
    const auto result = SchoolDatabase::importSchoolTables(partial.path());
    EXPECT_EQ(result.tables, 1);
    EXPECT_EQ(result.missing.size(), 35);
    EXPECT_TRUE(result.missing.contains(QStringLiteral("eval.dbf")));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM eval")), 0);
}

TEST_F(SchoolDatabaseTest, RowsOfEvalAndHistoriaAreFoundByTheirKeysWithoutAScan) {
    // The merge of an exchange file looks up one row per line; a scan per line makes it quadratic.
    const QString lookups[] = {
        QStringLiteral("SELECT * FROM eval WHERE numero = ? AND anno = ? AND curso = ? AND n_eval = ?"),
        QStringLiteral(
            "UPDATE historia SET promo = ? WHERE numero = ? AND anno = ? AND grupo = ? AND curso = ?"),
    };
    QTemporaryDir empty;
    for (const QString& folder : {school().dataFolder, empty.path()}) {
        SchoolDatabase::importSchoolTables(folder);
        for (const QString& lookup : lookups) {
            QSqlQuery plan = db::run(db, QStringLiteral("EXPLAIN QUERY PLAN ") + lookup,
                                     QVariantList(lookup.count(u'?'), QString()));
            ASSERT_TRUE(plan.next());
            EXPECT_TRUE(plan.value(3).toString().contains(QStringLiteral("USING INDEX")))
                << lookup.toStdString() << ": " << plan.value(3).toString().toStdString();
        }
    }
}

TEST_F(SchoolDatabaseTest, TheTransformSeesEachTableBeforeImport) {
    SchoolDatabase::importSchoolTables(school().dataFolder, [](const QString& name, dbf::Table& table) {
        if (name == u"claves")
            table.records.clear();
    });
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM claves")), 0);
}

TEST_F(SchoolDatabaseTest, ReferenceAndWorkTablesAreThere) {
    for (const QString& name : data::referenceTableNames())
        EXPECT_GE(count(QStringLiteral("SELECT count(*) FROM %1").arg(db::checkedIdentifier(name.toLower()))),
                  1)
            << name.toStdString();
    EXPECT_TRUE(data::referenceTableNames().contains(QStringLiteral("lcengene")));
    db::run(db, QStringLiteral("INSERT INTO trabajo.codigos VALUES (?, ?)"),
            {QStringLiteral("VERSION"), QStringLiteral("8")});
    db = QSqlDatabase();
    SchoolDatabase::close();

    // The work tables outlive the run; the file is the user's alone.
    db = SchoolDatabase::open(work.path());
    EXPECT_EQ(count(QStringLiteral("SELECT valor FROM codigos WHERE clave = ?"), {QStringLiteral("VERSION")}),
              8);
    EXPECT_EQ(count(QStringLiteral("PRAGMA trabajo.user_version")), data::WorkTables::currentVersion());
    const QString file = QDir(work.path()).filePath(QString::fromLatin1(SchoolDatabase::kWorkFile));
    EXPECT_EQ(QFile::permissions(file) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions{});
}

TEST_F(SchoolDatabaseTest, DataModuleReadsTheCentreAndTheSchoolYear) {
    SchoolDatabase::importSchoolTables(school().dataFolder);
    TDataModuleAlumnos module(db);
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
    EXPECT_EQ(module.qryContaralumnos(year, QStringLiteral("P1"), QStringLiteral("ZZZ")), 0);

    module.escribeEval(QStringLiteral("999999"), year, QStringLiteral("P3"), QStringLiteral("2"),
                       {{QStringLiteral("cno"), QStringLiteral("SB")}});
    module.escribeEval(QStringLiteral("999999"), year, QStringLiteral("P3"), QStringLiteral("2"),
                       {{QStringLiteral("cno"), QStringLiteral("NT")}});
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM eval WHERE numero = ?"), {QStringLiteral("999999")}),
              1);
    EXPECT_THROW(module.escribeEval(QStringLiteral(" "), year, QStringLiteral("P3"), QStringLiteral("2"), {}),
                 Error);
}

TEST_F(SchoolDatabaseTest, EachGradeGridStartsEmpty) {
    for (int opening = 0; opening < 2; ++opening) {
        TDMcalifica module(db);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cdsevalalu")), 0);
        db::run(db, QStringLiteral("INSERT INTO cdsevalalu (numero) VALUES (?)"), {QStringLiteral("000001")});
    }
    EXPECT_EQ(TDMcalifica::campos().size(), 45);
}
