/*
 * Checks the year-6 report files: listing the year's sixth groups with their tutors, exporting a
 * group to an encrypted file that the tutor fills in, and importing that file into a school-wide
 * file. The fixture keeps the school data in an in-memory database and the files in a temporary
 * folder. count and writeReport open a file under a fresh connection name and close it when done.
 * Tests that write into or import a group file export it first.
 */
#include "data/appsettings.h"
#include "data/schooltables.h"
#include "individualeval/yearsixreports.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/error.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz::individualeval;
using tz::db::run;

namespace {

// Two year-6 groups of 2026/2027; P6A has a tutor and two students, one of whom left.
class YearSixFiles : public ::testing::Test {
protected:
    // The profesores table is created by hand. Only P6A gets a row in grupos, keyed by the first
    // year alone and pointing to the one teacher.
    void SetUp() override {
        static int tests = 0;
        school = tz::db::openInMemory(QStringLiteral("yearsix%1").arg(++tests));
        for (const char* table : {"historia", "alumnos", "grupos"})
            tz::db::createTable(school, QString::fromLatin1(table),
                                tz::data::layout(QString::fromLatin1(table)));
        run(school, QStringLiteral("CREATE TABLE profesores (dni TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT)"));
        run(school, QStringLiteral("INSERT INTO profesores VALUES ('11111111H', 'Ríos', 'Mata', 'Julia')"));
        run(school,
            QStringLiteral("INSERT INTO grupos (anno, clave, dni) VALUES ('2026', 'P6A', '11111111H')"));
        // Each student is enrolled in year 6 of the current school year with a group and a state.
        // The P6A student marked T is the one the export leaves out.
        for (const QVariantList& s : QList<QVariantList>{{"000001", "O'Neill", "P6A", "A"},
                                                         {"000002", "Abad", "P6A", "T"},
                                                         {"000003", "Cano", "P6B", "F"}}) {
            run(school,
                QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, 'Gil', 'Eva')"),
                {s[0], s[1]});
            run(school,
                QStringLiteral(
                    "INSERT INTO historia (numero, anno, etapa, curso, grupo, estado, idio1, reli) "
                    "VALUES (?, '2026/2027', 'P', 'P6', ?, ?, '01', '02')"),
                {s[0], s[2], s[3]});
        }
    }

    // Opens the file with the settings password under a connection name used once, and returns -1
    // when the count gives no row. The inner scope ends the database and query handles before
    // close runs on that name.
    int count(const QString& file, const QString& table) {
        const QString name = QStringLiteral("count%1").arg(++m_counts);
        int n = -1;
        {
            QSqlDatabase db =
                tz::db::EncryptedDatabase::open(file, tz::data::settings::databasePassword(), name);
            QSqlQuery q = run(db, QStringLiteral("SELECT count(*) FROM %1").arg(table));
            if (q.next())
                n = q.value(0).toInt();
        }
        tz::db::close(name);
        return n;
    }

    // Puts a report of the student into the group file, as the tutor would have written it.
    void writeReport(const QString& file, const QString& anno) {
        // Writes, for the given year, one report row and two level rows, one for P6 and one for
        // P4. The import test uses these to show what is left out.
        const QString name = QStringLiteral("write%1").arg(++m_counts);
        {
            QSqlDatabase db =
                tz::db::EncryptedDatabase::open(file, tz::data::settings::databasePassword(), name);
            run(db,
                QStringLiteral("INSERT OR REPLACE INTO Evaindi_infor (anno, numero, infor) VALUES (?, "
                               "'000001', 'Buen trabajo')"),
                {anno});
            run(db,
                QStringLiteral("INSERT OR REPLACE INTO aprendicali (numero, anno, curso, CN1) VALUES "
                               "('000001', ?, 'P6', '3')"),
                {anno});
            run(db,
                QStringLiteral("INSERT OR REPLACE INTO aprendicali (numero, anno, curso, CN1) VALUES "
                               "('000001', ?, 'P4', '2')"),
                {anno});
        }
        tz::db::close(name);
    }

    QSqlDatabase school;
    QTemporaryDir dir;
    int m_counts = 0;
};

} // namespace

// Groups come in group order, and the tutor is shown as surnames then name. A group with no grupos
// row gets an empty tutor. The export folder takes the place of the last folder of the data path.
TEST_F(YearSixFiles, ListsTheYearsSixthGroupsWithTheirTutors) {
    const QList<SixthGroup> groups = sixthGroups(school, QStringLiteral("2026/2027"));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).grupo, QStringLiteral("P6A"));
    EXPECT_EQ(groups.at(0).tutor, QStringLiteral("Ríos Mata, Julia"));
    EXPECT_EQ(groups.at(1).tutor, QString());
    EXPECT_EQ(exportFolder(QStringLiteral("/home/ana/.local/share/Tizanova/Data")),
              QStringLiteral("/home/ana/.local/share/Tizanova/inforetapa6"));
}

// The file is named after the group. Exporting again overwrites it, so a report written into the
// first copy is gone and no second file is made.
TEST_F(YearSixFiles, AnExportHoldsTheGroupsStudentsAndASecondOneReplacesIt) {
    const QString folder = dir.filePath(QStringLiteral("inforetapa6"));
    const QString file = exportGroup(school, QStringLiteral("2026/2027"), QStringLiteral("P6A"), folder);
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("INFOR_P6A.ABS"));
    EXPECT_EQ(count(file, QStringLiteral("alumnos")), 1) << "the student who left stays out";
    writeReport(file, QStringLiteral("2026"));
    EXPECT_EQ(count(file, QStringLiteral("Evaindi_infor")), 1);
    exportGroup(school, QStringLiteral("2026/2027"), QStringLiteral("P6A"), folder);
    EXPECT_EQ(count(file, QStringLiteral("Evaindi_infor")), 0) << "replaced by a fresh file";
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("INFOR_P6A.ABS")});
}

// Reports are written for two years and levels for two courses, yet the first import counts three
// rows: only the given year and the P6 level come in. The progress callback runs from step 1 to
// step 7, and a second import of the same file leaves one row in each table.
TEST_F(YearSixFiles, ImportingTwiceUpdatesInPlaceAndLeavesOtherYearsAndCoursesOut) {
    const QString file = exportGroup(school, QStringLiteral("2026/2027"), QStringLiteral("P6A"), dir.path());
    writeReport(file, QStringLiteral("2026"));
    writeReport(file, QStringLiteral("2025"));
    const QString all = dir.filePath(QStringLiteral("Data/INFOR6TODOS.ABS"));
    QDir().mkpath(dir.filePath(QStringLiteral("Data")));
    QList<int> steps;
    EXPECT_EQ(importGroupFile(file, all, QStringLiteral("2026"), [&](int s) { steps.append(s); }), 3)
        << "the student, the report and the year-6 levels; a missing school-wide file is created";
    EXPECT_EQ(steps.first(), 1);
    EXPECT_EQ(steps.last(), 7);
    importGroupFile(file, all, QStringLiteral("2026"));
    EXPECT_EQ(count(all, QStringLiteral("alumnos")), 1);
    EXPECT_EQ(count(all, QStringLiteral("Evaindi_infor")), 1);
    EXPECT_EQ(count(all, QStringLiteral("aprendicali")), 1);
}

// Importing a file that does not exist throws without creating it, and a file that is not a
// database throws too. Afterwards the school-wide file still holds the one student from the first
// import.
TEST_F(YearSixFiles, AMissingOrForeignFileIsAFailureThatChangesNothing) {
    const QString all = dir.filePath(QStringLiteral("INFOR6TODOS.ABS"));
    const QString file = exportGroup(school, QStringLiteral("2026/2027"), QStringLiteral("P6A"), dir.path());
    importGroupFile(file, all, QStringLiteral("2026"));
    try {
        importGroupFile(dir.filePath(QStringLiteral("INFOR_P6B.ABS")), all, QStringLiteral("2026"));
        ADD_FAILURE() << "a missing file imported";
    } catch (const tz::Error& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("No se encuentra el archivo")))
            << error.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("INFOR_P6B.ABS"))))
        << "not created by the attempt";
    const QString foreign = dir.filePath(QStringLiteral("INFOR_P6C.ABS"));
    QFile text(foreign);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no es una base de datos");
    text.close();
    EXPECT_THROW(importGroupFile(foreign, all, QStringLiteral("2026")), tz::Error);
    EXPECT_EQ(count(all, QStringLiteral("alumnos")), 1);
}
