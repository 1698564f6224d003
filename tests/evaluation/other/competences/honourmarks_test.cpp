/*
 * Checks HonourMarks against an in-memory school database. The fixture inserts four students,
 * attaches the work tables to a file in a temporary folder and builds the marks of group P6A into
 * a GradeGridModel, which both HonourMarks and the tests read and edit. The tests then check which
 * students are listed and which edits reach the file lines. They also check how a load, and a
 * save, merge marks with a file copy that FileChannel gives only as a local path.
 */
#include "data/referencetables.h"
#include "data/schooltables.h"
#include "data/worktables.h"
#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/other/competences/honourmarks.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <optional>
#include <QFile>
#include <QTemporaryDir>

using namespace tz::competences;
using tz::db::run;
using tz::evaluation::GradeGridModel;

namespace {

// Every transfer and lock call returns a default-constructed result. Only localFile carries data,
// the path given at construction, so saveSteps reads and writes that file.
class FileChannel : public tz::evaluation::ExchangeChannel {
public:
    explicit FileChannel(QString local) : m_local(std::move(local)) {}
    tz::exchange::TransferResult download() override { return {}; }
    tz::exchange::TransferResult upload() override { return {}; }
    tz::exchange::LockResult lock() override { return {}; }
    tz::exchange::UnlockResult unlock() override { return {}; }
    QString localFile() const override { return m_local; }

private:
    QString m_local;
};

// Group P6A: a Catholic student, one whose religion code names no option, one who left and one of
// another group.
class HonoursGroup : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter gives each test's in-memory connection its own name, honours1, honours2 and
        // so on, so no test opens a name an earlier test used.
        static int tests = 0;
        db = tz::db::openInMemory(QStringLiteral("honours%1").arg(++tests));
        tz::data::WorkTables::attach(db, dir.filePath(QStringLiteral("trabajo.sqlite")));
        for (const char* table : {"historia", "alumnos"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
        tz::data::loadReferenceTables(db);
        // Each list holds numero, first surname, religion code, estado and group. They are bound
        // below in the order the INSERT columns need: numero, group, estado, religion.
        for (const QVariantList& s : QList<QVariantList>{{"000001", "Vidal", "01", "A", "P6A"},
                                                         {"000002", "Abad", "99", "A", "P6A"},
                                                         {"000003", "Bravo", "01", "T", "P6A"},
                                                         {"000004", "Cano", "01", "A", "P6B"}}) {
            run(db,
                QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, 'Gil', 'Eva')"),
                {s[0], s[1]});
            run(db,
                QStringLiteral("INSERT INTO historia (numero, anno, etapa, curso, grupo, estado, reli) "
                               "VALUES (?, '2026/2027', 'P', 'P6', ?, ?, ?)"),
                {s[0], s[4], s[3], s[2]});
        }
        // Built only after the rows exist, since build lists the students honoursStudents finds
        // for the year and group. The optional lets HonourMarks take db and grid once SetUp has
        // opened the database.
        marks.emplace(db, grid);
        marks->build(QStringLiteral("2026"), QStringLiteral("P6A"),
                     honoursStudents(db, QStringLiteral("2026/2027"), QStringLiteral("P6A")));
    }

    // Declared before db and grid, with marks last, so marks is destroyed first and the temporary
    // folder outlives the database attached to it.
    QTemporaryDir dir;
    QSqlDatabase db;
    GradeGridModel grid;
    std::optional<HonourMarks> marks;
};

} // namespace

TEST_F(HonoursGroup, ListsEveryStudentOfTheGroupWithTheirReligion) {
    // Only 000001 and 000002 are listed: 000003 has estado T and 000004 is in P6B. Abad comes
    // before Vidal.
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_EQ(grid.rowAt(0).key, QStringLiteral("000002"));
    EXPECT_EQ(grid.value(0, HonourMarks::kRelite), QString()) << "listed although its option has no name";
    EXPECT_EQ(grid.value(1, HonourMarks::kRelite), QStringLiteral("Católica"));
    EXPECT_EQ(grid.rowAt(1).name, QStringLiteral("Vidal Gil, Eva"));
}

// Areas take "MH" from the buttons only; VAL takes "MH" typed, nothing else; the religion name takes
// typing but never reaches the file.
TEST_F(HonoursGroup, OnlyHonoursReachTheFile) {
    const int row = grid.rowOf(QStringLiteral("000001"));
    const auto at = [&](const QString& field) { return grid.index(row, grid.columnOf(field)); };
    // In the row of 000001, CN refuses a typed MH but takes kHonour set by value. VAL refuses SB
    // and takes a lowercase mh. The religion column takes MH.
    EXPECT_FALSE(grid.setData(at(QStringLiteral("CN")), QStringLiteral("MH")));
    EXPECT_TRUE(grid.setValue(row, QStringLiteral("CN"), HonourMarks::kHonour));
    EXPECT_FALSE(grid.setData(at(QStringLiteral("VAL")), QStringLiteral("SB")));
    EXPECT_TRUE(grid.setData(at(QStringLiteral("VAL")), QStringLiteral("mh")));
    EXPECT_TRUE(grid.setData(at(HonourMarks::kRelite), QStringLiteral("MH")));

    const QList<HonoursLine> lines = marks->fileLines();
    ASSERT_EQ(lines.size(), 1) << "a student without honours has no line";
    // Eleven marks, with CN first and VAL tenth as set above. The religion name accepted above has
    // no place among them.
    EXPECT_EQ(lines.first(), (HonoursLine{QStringLiteral("000001"), QStringLiteral("2026"),
                                          QStringList{"MH", "", "", "", "", "", "", "", "", "MH", ""}}));
}

// The load takes the file's marks of the listed students and ignores the others; a merge while saving
// keeps what this teacher changed and takes the rest from the newer copy, emptying what it no longer
// lists; malformed lines, lines of other years and of students who left are carried on.
TEST_F(HonoursGroup, MergesFromTheServerCopy) {
    // Line by line: 000001 gets MH at the second place, CS, and 000002 at the eighth, MA. The 2025
    // line and the line of 000003, who left, touch no row. After this load isModified stays false.
    marks->actualizamenciones(HonoursFile::parse("000001;2026;;MH;;;;;;;;;;\r\n"
                                                 "000002;2026;;;;;;;;MH;;;;\r\n"
                                                 "000002;2025;MH;;;;;;;;;;;\r\n"
                                                 "000003;2026;MH;MH;MH;;;;;;;;;\r\n"),
                              false);
    const int vidal = grid.rowOf(QStringLiteral("000001"));
    const int abad = grid.rowOf(QStringLiteral("000002"));
    EXPECT_EQ(grid.value(vidal, QStringLiteral("CS")), QStringLiteral("MH"));
    EXPECT_EQ(grid.value(abad, QStringLiteral("MA")), QStringLiteral("MH"));
    EXPECT_FALSE(grid.isModified());

    ASSERT_TRUE(grid.setValue(vidal, QStringLiteral("EF"), HonourMarks::kHonour));
    FileChannel channel(
        dir.filePath(HonoursFile::archivoMenciones(QStringLiteral("2026"), QStringLiteral("P6A"))));
    tz::sys::writeFileAtomically(channel.localFile(), "000001;2026;MH;MH;;;;;;;;;;\r\nroto;\r\n"
                                                      "000003;2026;MH;;;;;;;;;;;\r\n");
    // Traced: the teacher changed only EF of 000001, and the server copy gives CN and CS. Abad's
    // MA from the load is dropped because the copy lists no 000002. So the file holds one line,
    // with CN, CS and EF.
    const auto steps = marks->saveSteps(channel, {}, {});
    steps.mergeServerCopy();
    EXPECT_EQ(steps.unreadLines(), (QList<QByteArray>{"roto;", "000003;2026;MH;;;;;;;;;;;"}));
    EXPECT_EQ(steps.writeFile(), 1);
    QFile file(channel.localFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("000001;2026;MH;MH;;MH;;;;;;;;\r\n"));
}
