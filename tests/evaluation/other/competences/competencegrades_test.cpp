/*
 * Exercises the competence grading code against an in-memory database: the law each course and
 * year falls under, the scale buttons, mixed groups and the student list, writing the tables and
 * the exchange file, loading a downloaded file, and the merge a save does with the server's copy.
 * The fixture builds a fresh database per test, with the work tables attached to a file in a
 * temporary folder. Each test builds a CompetenceGrades on the fixture's grid and calls build()
 * before it writes, loads or saves anything.
 */
#include "data/schooltables.h"
#include "data/worktables.h"
#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/other/competences/competencefile.h"
#include "evaluation/other/competences/competencegrades.h"
#include "evaluation/other/competences/competencelisting.h"
#include "platform/db/database.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz::competences;
using tz::db::run;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupSelection;

namespace {

// A channel whose "server" is a file of the test: enough for the save's own steps.
class FileChannel : public tz::evaluation::ExchangeChannel {
public:
    explicit FileChannel(QString local) : m_local(std::move(local)) {}
    // Every transfer and lock call returns a default-constructed result; the tests call the save's
    // steps one by one and read the file at localFile themselves.
    tz::exchange::TransferResult download() override { return {}; }
    tz::exchange::TransferResult upload() override { return {}; }
    tz::exchange::LockResult lock() override { return {}; }
    tz::exchange::UnlockResult unlock() override { return {}; }
    QString localFile() const override { return m_local; }

private:
    QString m_local;
};

// Group P2A with three students in 2019/2020 (law "5") and in 2026/2027 (law "6"), one of them gone,
// the competence tables and a scale.
class CompetenceTables : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is shared by every test of the fixture, so each SetUp opens its database
        // under its own name: competences1, competences2 and so on.
        static int tests = 0;
        db = tz::db::openInMemory(QStringLiteral("competences%1").arg(++tests));
        tz::data::WorkTables::attach(db, dir.filePath(QStringLiteral("trabajo.sqlite")));
        // Each table is created from the layout that tz::data::layout gives for its name, so the
        // tests use the program's own columns.
        for (const char* table :
             {"vdrcompete4", "vdrcompete5", "vdrcompetecala", "vdrcompetelit", "historia", "alumnos"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
        // Each row is numero, first surname and state. The two nearly equal surnames put 000002
        // before 000001 in the listing, which shows that the order is by name and not by numero.
        // 000004, in state T, is the student who has gone.
        for (const QVariantList& s : QList<QVariantList>{{"000003", "Zamora", "A"},
                                                         {"000001", "Ñúñez", "A"},
                                                         {"000002", "Núñez", "F"},
                                                         {"000004", "Abad", "T"}}) {
            run(db,
                QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, 'Gil', 'Ana')"),
                {s[0], s[1]});
            // Each student is enrolled in P2A in both years, so one set of students serves both
            // laws.
            for (const char* year : {"2019/2020", "2026/2027"})
                run(db,
                    QStringLiteral("INSERT INTO historia (numero, anno, etapa, curso, grupo, estado) "
                                   "VALUES (?, ?, 'P', 'P2', 'P2A', ?)"),
                    {s[0], QString::fromLatin1(year), s[2]});
        }
    }

    // Row i gets expression "i" and orden rows+1-i, so the order runs against the expression. With
    // rows = 12, "12" has orden 1, "2" has orden 11 and "1" has orden 12.
    void addScale(const QString& ley, int rows) {
        for (int i = 1; i <= rows; ++i)
            run(db,
                QStringLiteral(
                    "INSERT INTO vdrcompetecala (expresion, descripcion, etapa, ley, orden, utilizado) "
                    "VALUES (?, ?, 'P', ?, ?, 'S')"),
                {QString::number(i), QStringLiteral("Grado %1").arg(i), ley, rows + 1 - i});
    }

    QString stored(const QString& table, const QString& numero, const QString& eval, const QString& field) {
        QSqlQuery q =
            run(db, QStringLiteral("SELECT %1 FROM %2 WHERE numero = ? AND eval = ?").arg(field, table),
                {numero, eval});
        return q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }

    QSqlDatabase db;
    GradeGridModel grid;
    QTemporaryDir dir;
};

} // namespace

TEST_F(CompetenceTables, LawDecidesTableAndNumberOfCompetences) {
    struct Case {
        const char* curso;
        const char* year;
        const char* law;
        int competences;
        const char* table;
    };
    for (const Case& c :
         {Case{"P2", "2019", "5", 7, "vdrcompete5"}, Case{"P2", "2026", "6", 8, "vdrcompete4"},
          Case{"S1", "2010", "4", 8, "vdrcompete4"}, Case{"S1", "2005", "3", 0, ""}}) {
        SCOPED_TRACE(c.curso + std::string(" ") + c.year);
        const CompetenceLaw law =
            CompetenceLaw::of(QString::fromLatin1(c.curso), QString::fromLatin1(c.year));
        EXPECT_EQ(law.code, QString::fromLatin1(c.law));
        EXPECT_EQ(law.competences(), c.competences);
        EXPECT_EQ(law.table(), QString::fromLatin1(c.table));
    }
}

// Twelve scale rows in use give eleven buttons, the first eleven by their order; every row stays in
// the scale.
TEST_F(CompetenceTables, ScaleButtonsTakeTheFirstElevenRows) {
    addScale(QStringLiteral("6"), 12);
    // A thirteenth row is marked not in use and has the lowest orden. The scale still holds twelve
    // rows and the first caption stays "12", so the unused row is left out.
    run(db, QStringLiteral("INSERT INTO vdrcompetecala (expresion, etapa, ley, orden, utilizado) "
                           "VALUES ('X', 'P', '6', 0, 'N')"));
    const QList<ScaleRow> scale = escala(db, QStringLiteral("P"), QStringLiteral("6"));
    ASSERT_EQ(scale.size(), 12);
    const QStringList captions = scaleButtonCaptions(scale);
    ASSERT_EQ(captions.size(), kScaleButtons);
    EXPECT_EQ(captions.first(), QStringLiteral("12"));
    // By the orden that addScale gives, the eleven buttons run from "12" down to "2", and "1",
    // last in the order, gets no button.
    EXPECT_EQ(captions.last(), QStringLiteral("2"));
    // No scale rows exist for law "5", so it gets no captions.
    EXPECT_TRUE(scaleButtonCaptions(escala(db, QStringLiteral("P"), QStringLiteral("5"))).isEmpty());
}

TEST_F(CompetenceTables, MixedGroupsAndStudents) {
    // P2A holds only P2 students at first. One P1 student enrolled in it makes it mixed.
    EXPECT_FALSE(grupomixto(db, QStringLiteral("P2A"), QStringLiteral("2026/2027")));
    run(db, QStringLiteral("INSERT INTO historia (numero, anno, etapa, curso, grupo, estado) "
                           "VALUES ('000009', '2026/2027', 'P', 'P1', 'P2A', 'A')"));
    EXPECT_TRUE(grupomixto(db, QStringLiteral("P2A"), QStringLiteral("2026/2027")));
    // A group with no enrolment at all also counts as mixed.
    EXPECT_TRUE(grupomixto(db, QStringLiteral("P9Z"), QStringLiteral("2026/2027"))) << "no course at all";
    EXPECT_EQ(primaryCoursesWithStudents(db, QStringLiteral("2026/2027")),
              (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));

    QStringList names;
    // Each name reads "ape1 ape2, nomb". 000004, in state T, is left out, while 000002, in state
    // F, is listed.
    for (const CompetenceStudent& s :
         competenceStudents(db, QStringLiteral("2026/2027"), QStringLiteral("P2A"), QStringLiteral("P2")))
        names.append(s.numero + u' ' + s.alumno);
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("000002 Núñez Gil, Ana"), QStringLiteral("000001 Ñúñez Gil, Ana"),
                           QStringLiteral("000003 Zamora Gil, Ana")}));
}

// Law "5": seven competences in vdrcompete5, C8 neither editable nor written, and a file of twelve
// values per line with the twelfth empty.
TEST_F(CompetenceTables, LawFiveWritesSevenCompetencesAndTwelveValues) {
    // The fields are school year, group, course and evaluation, here evaluation "2".
    const GroupSelection selection{QStringLiteral("2019/2020"), QStringLiteral("P2A"), QStringLiteral("P2"),
                                   QStringLiteral("2")};
    // P2 in "2019" is law "5": seven competences, kept in vdrcompete5.
    const CompetenceLaw law = CompetenceLaw::of(selection.curso, QStringLiteral("2019"));
    CompetenceGrades grades(db, grid);
    grades.build(selection, law, competenceStudents(db, selection.anno, selection.grupo, selection.curso));
    ASSERT_EQ(grid.rowCount(), 3);
    for (int i = 1; i <= 7; ++i)
        EXPECT_TRUE(grid.setValue(0, CompetenceGrades::field(i), QStringLiteral("M")));
    // Under law "5" the grid refuses c8.
    EXPECT_FALSE(grid.setValue(0, QStringLiteral("c8"), QStringLiteral("M")));
    grades.writeTable();

    const QString key = grid.rowAt(0).key;
    EXPECT_EQ(stored(QStringLiteral("vdrcompete5"), key, QStringLiteral("2"), QStringLiteral("c7")),
              QStringLiteral("M"));
    // The table stores the short year "2019", not the school year "2019/2020".
    EXPECT_EQ(stored(QStringLiteral("vdrcompete5"), key, QStringLiteral("2"), QStringLiteral("anno")),
              QStringLiteral("2019"));
    EXPECT_EQ(stored(QStringLiteral("vdrcompete4"), key, QStringLiteral("2"), QStringLiteral("c1")),
              QStringLiteral("<none>"));

    FileChannel channel(dir.filePath(CompetenceFile::archivoCompetencias(selection)));
    // writeFile returns 3, one line for each grid row.
    const auto steps = grades.saveSteps(channel, {});
    EXPECT_EQ(steps.writeFile(), 3);
    QFile file(channel.localFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The line holds numero, year, course and evaluation, then c1 to c8, with c8 empty under law
    // "5". It ends in ";" and "\r", and the split on "\n" has already removed the "\n".
    EXPECT_EQ(lines.first(), key.toLatin1() + ";2019;P2;2;M;M;M;M;M;M;M;;\r");
    // A student with no grades still gets a line, with all eight values empty.
    EXPECT_EQ(lines.at(1), grid.rowAt(1).key.toLatin1() + ";2019;P2;2;;;;;;;;;\r");
}

// The downloaded file decides every competence of every student of the group it lists; students it
// does not list keep theirs.
TEST_F(CompetenceTables, DownloadedFileDecidesTheGradesOfItsStudents) {
    const GroupSelection selection{QStringLiteral("2026/2027"), QStringLiteral("P2A"), QStringLiteral("P2"),
                                   QStringLiteral("1")};
    // Both students start with c1 = 5, c2 = 6 and c8 = 7 stored.
    for (const char* numero : {"000001", "000003"})
        run(db,
            QStringLiteral("INSERT INTO vdrcompete4 (numero, anno, curso, eval, c1, c2, c8) "
                           "VALUES (?, '2026', 'P2', '1', '5', '6', '7')"),
            {QString::fromLatin1(numero)});
    CompetenceGrades grades(db, grid);
    grades.build(selection, CompetenceLaw::of(selection.curso, QStringLiteral("2026")),
                 competenceStudents(db, selection.anno, selection.grupo, selection.curso));
    // 000001's line sets c1 to 9 and leaves the other seven empty. 000004, who has gone, gets all
    // eight. 000003 is not in the file.
    grades.actualizacalificaciones(CompetenceFile::parse("000001;2026;P2;1;9;;;;;;;;\r\n"
                                                         "000004;2026;P2;1;1;2;3;4;5;6;7;8;\r\n"));
    // The grid is filled only after the file's values have gone into the table, which is why it
    // shows them.
    grades.cargarvalores();
    const int first = grid.rowOf(QStringLiteral("000001"));
    EXPECT_EQ(grid.value(first, QStringLiteral("c1")), QStringLiteral("9"));
    EXPECT_EQ(grid.value(first, QStringLiteral("c2")), QString()) << "an empty value erases";
    EXPECT_EQ(grid.value(first, QStringLiteral("c8")), QString());
    EXPECT_EQ(grid.value(grid.rowOf(QStringLiteral("000003")), QStringLiteral("c8")), QStringLiteral("7"));
    // A student of the group who left is stored too, although the grid does not list them.
    EXPECT_EQ(stored(QStringLiteral("vdrcompete4"), QStringLiteral("000004"), QStringLiteral("1"),
                     QStringLiteral("c8")),
              QStringLiteral("8"));
    EXPECT_FALSE(grid.isModified()) << "what comes from the tables is not the teacher's work";
}

// A save that finds another teacher's newer copy keeps this teacher's changed grades, takes every
// other grade from that copy, and carries on the copy's lines that the grid does not hold.
TEST_F(CompetenceTables, SaveMergeKeepsBothTeachersWork) {
    const GroupSelection selection{QStringLiteral("2026/2027"), QStringLiteral("P2A"), QStringLiteral("P2"),
                                   QStringLiteral("F")};
    CompetenceGrades grades(db, grid);
    grades.build(selection, CompetenceLaw::of(selection.curso, QStringLiteral("2026")),
                 competenceStudents(db, selection.anno, selection.grupo, selection.curso));
    ASSERT_TRUE(
        grid.setValue(grid.rowOf(QStringLiteral("000001")), QStringLiteral("c1"), QStringLiteral("8")));
    // A stored 5 that is then cleared is the teacher's change from 5 to empty, not a cell that was
    // never filled.
    grid.setStoredValue(grid.rowOf(QStringLiteral("000003")), QStringLiteral("c2"), QStringLiteral("5"));
    ASSERT_TRUE(grid.clearValue(grid.rowOf(QStringLiteral("000003")), QStringLiteral("c2")));

    FileChannel channel(dir.filePath(CompetenceFile::archivoCompetencias(selection)));
    // The server's copy: 000001 with c1 = 3 and c2 = 4, 000003 with c2 = 9, a student the grid
    // does not hold, and a broken line.
    const QByteArray server = "000001;2026;P2;F;3;4;;;;;;;\r\n"
                              "000003;2026;P2;F;;9;;;;;;;\r\n"
                              "000050;2026;P2;F;1;;;;;;;;\r\n"
                              "roto;\r\n";
    tz::sys::writeFileAtomically(channel.localFile(), server);
    const auto steps = grades.saveSteps(channel, {});
    // The merge has to run before writeOwnWork and writeFile, because they write what the grid
    // holds after it. The lines it could not place are read back in between.
    steps.mergeServerCopy();
    const QList<QByteArray> kept = steps.unreadLines();
    steps.writeOwnWork();
    steps.writeFile();

    const int first = grid.rowOf(QStringLiteral("000001"));
    EXPECT_EQ(grid.value(first, QStringLiteral("c1")), QStringLiteral("8")) << "this teacher's";
    EXPECT_EQ(grid.value(first, QStringLiteral("c2")), QStringLiteral("4")) << "the other teacher's";
    EXPECT_EQ(grid.value(grid.rowOf(QStringLiteral("000003")), QStringLiteral("c2")), QString())
        << "a grade this teacher cleared stays cleared";
    // After writeOwnWork the table holds the other teacher's c2 as well.
    EXPECT_EQ(stored(QStringLiteral("vdrcompete4"), QStringLiteral("000001"), QStringLiteral("F"),
                     QStringLiteral("c2")),
              QStringLiteral("4"));
    // The kept lines come back without their "\r\n", in this order, which is not the order of the
    // file.
    EXPECT_EQ(kept, (QList<QByteArray>{"roto;", "000050;2026;P2;F;1;;;;;;;;"}));

    // The listing is built from the merged grid, so it reflects the result of the merge.
    const tz::report::ReportDocument listing = listadoCompetencias(grid, selection.grupo, selection.nEval);
    ASSERT_GE(listing.pageCount(), 1);
    const QString page = listing.pageText(0);
    EXPECT_TRUE(page.contains(QStringLiteral("Listado de competencias de grupo P2A")));
    EXPECT_TRUE(page.contains(QStringLiteral("Ñúñez Gil, Ana")));
}

// A line of another evaluation, school year or course, or of a student who is not in the group, is not
// the file's: neither the load nor a save's merge takes it (no grade blanked, no row inserted), and a
// save carries it on unchanged.
TEST_F(CompetenceTables, ALineOfAnotherSelectionChangesNothing) {
    // 000088 is in the same year and course, but in P2B.
    run(db, QStringLiteral("INSERT INTO historia (numero, anno, etapa, curso, grupo, estado) "
                           "VALUES ('000088', '2026/2027', 'P', 'P2', 'P2B', 'A')"));
    const struct {
        // Each line would blank 000001's grades, or insert a row, if the load or the merge took
        // it.
        const char* what;
        QByteArray line;
    } cases[] = {
        {"another evaluation", "000001;2026;P2;3;;;;;;;;;"},
        {"another school year", "000001;2025;P2;1;;;;;;;;;"},
        {"another course", "000001;2026;P1;1;;;;;;;;;"},
        {"a student of another group", "000088;2026;P2;1;1;2;3;4;5;6;7;8;"},
        {"a student of no group", "000077;2026;P2;1;1;2;3;4;5;6;7;8;"},
    };
    const GroupSelection selection{QStringLiteral("2026/2027"), QStringLiteral("P2A"), QStringLiteral("P2"),
                                   QStringLiteral("1")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table is reset before each case to one row for 000001, with c1 = 5 and c2 = 6.
        run(db, QStringLiteral("DELETE FROM vdrcompete4"));
        run(db, QStringLiteral("INSERT INTO vdrcompete4 (numero, anno, curso, eval, c1, c2) "
                               "VALUES ('000001', '2026', 'P2', '1', '5', '6')"));
        // A new grid and a new CompetenceGrades for each case keep one case's load from reaching
        // the next.
        GradeGridModel loaded;
        CompetenceGrades grades(db, loaded);
        grades.build(selection, CompetenceLaw::of(selection.curso, QStringLiteral("2026")),
                     competenceStudents(db, selection.anno, selection.grupo, selection.curso));
        grades.actualizacalificaciones(CompetenceFile::parse(c.line + "\r\n"));
        grades.cargarvalores();
        const int first = loaded.rowOf(QStringLiteral("000001"));
        EXPECT_EQ(loaded.value(first, QStringLiteral("c1")), QStringLiteral("5"));
        QSqlQuery rows = run(db, QStringLiteral("SELECT count(*) FROM vdrcompete4"));
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.value(0).toInt(), 1) << "no row inserted";

        FileChannel channel(dir.filePath(CompetenceFile::archivoCompetencias(selection)));
        // The server's copy holds only the foreign line, so the merge must leave the grades as
        // loaded and hand the line back unchanged.
        tz::sys::writeFileAtomically(channel.localFile(), c.line + "\r\n");
        const auto steps = grades.saveSteps(channel, {});
        steps.mergeServerCopy();
        EXPECT_EQ(loaded.value(first, QStringLiteral("c1")), QStringLiteral("5"));
        EXPECT_EQ(loaded.value(first, QStringLiteral("c2")), QStringLiteral("6"));
        EXPECT_EQ(steps.unreadLines(), QList<QByteArray>{c.line});
    }
}
