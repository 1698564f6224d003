/*
 * Exercises the pre-school evaluation code against a database whose tables are created from the
 * program's own layouts and seeded with ability types, abilities, students and their history for
 * group I5A. The catalogue fixture builds that data afresh for each test. The grades fixture then
 * builds a grid with one row per student and ability for course I5, evaluation "1". The tests
 * drive the grid through three paths: exchange files are parsed and merged in, cells are edited as
 * a user would, and the result is written back with writeTable or exported through fileLines.
 * Other tests cover the course table, catalogue filtering, grade words, group lists, the
 * evaluation date rule and the exchange file format.
 */
#include "data/schooltables.h"
#include "data/worktables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolgradefile.h"
#include "evaluation/preschool/preschoolgrades.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <optional>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz::preschool;
using tz::db::run;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupSelection;

namespace {

// The school year as the history and evaluation tables hold it. The exchange file and
// vdrinfevaluacion carry only its first four characters, "2026", as the expectations below show.
const QString kYear = QStringLiteral("2026/2027");

// A pre-school catalogue of two types in use (and one not), abilities for several courses and
// evaluations, and a group I5A with three students (one of them gone).
class PreschoolCatalogue : public ::testing::Test {
protected:
    void SetUp() override {
        // A connection of its own per test: the grid of a test keeps its copy until the test ends.
        static int tests = 0;
        db = tz::db::openInMemory(QStringLiteral("preschool%1").arg(++tests));
        // The work tables live in a file inside this fixture's temporary directory, which
        // QTemporaryDir removes when the fixture is destroyed.
        tz::data::WorkTables::attach(db, work.filePath(QStringLiteral("trabajo.sqlite")));
        // The columns come from tz::data::layout, so these tables follow the program's own
        // definitions rather than a schema written here.
        for (const char* table : {"vdrinfhabilidades", "vdrinftipohabi", "vdrinfcalificaciones",
                                  "vdrinfevaluacion", "vdrevaluacion", "historia", "alumnos"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
        // Type "01" has order 2 and "02" has order 1, so "02" sorts first in the catalogue. Type
        // "03" is not in use, so ability 301 never appears even though every course flag is set.
        for (const QVariantList& t : QList<QVariantList>{
                 {"01", 2, "Entorno", "S"}, {"02", 1, "Crecimiento", "S"}, {"03", 3, "Religión", "N"}})
            run(db,
                QStringLiteral("INSERT INTO vdrinftipohabi (tipo, orden, litcort, literal, utilizado) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {t[0], t[1], t[2], QStringLiteral("Área ") + t[2].toString(), t[3]});
        // tipo, codihabi, orden, utilizado, evaluacion, flags b1..b6
        const QList<QVariantList> abilities{
            {"01", "101", 1, "S", QVariant(), "SSSNNN"}, // every evaluation (null)
            {"01", "102", 2, "S", "", "SSSNNN"},         // every evaluation (empty)
            {"01", "103", 3, "S", "2", "SSSNNN"},        // only the second
            {"01", "104", 4, "N", "", "SSSNNN"},         // not in use
            {"02", "201", 1, "S", "", "NSNNNN"},         // I4 only
            {"02", "202", 2, "S", "F", "NNSNNN"},        // I5, final only
            {"03", "301", 1, "S", "", "SSSSSS"},         // type not in use
        };
        // The flags string is split by position into b1..b6. For example, "NSNNNN" sets only b2,
        // which the course table maps to I4.
        for (const QVariantList& a : abilities) {
            const QString flags = a[5].toString();
            run(db,
                QStringLiteral(
                    "INSERT INTO vdrinfhabilidades (tipo, codihabi, literal, orden, utilizado, "
                    "evaluacion, b1, b2, b3, b4, b5, b6) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {a[0], a[1], QStringLiteral("Ítem ") + a[1].toString(), a[2], a[3], a[4], flags.mid(0, 1),
                 flags.mid(1, 1), flags.mid(2, 1), flags.mid(3, 1), flags.mid(4, 1), flags.mid(5, 1)});
        }
        // Students are inserted out of numeric order, and Ñúñez and Núñez differ only in their
        // first letter, so the list order below tests both the sort and the collation.
        for (const QVariantList& s : QList<QVariantList>{{"000003", "Zamora", "A"},
                                                         {"000001", "Ñúñez", "A"},
                                                         {"000002", "Núñez", "A"},
                                                         {"000004", "Alba", "T"}}) {
            run(db,
                QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, 'Gil', 'Eva')"),
                {s[0], s[1]});
            // Student 000004 gets estado 'T' and is the one expected to be left out of the group's
            // student list.
            run(db,
                QStringLiteral("INSERT INTO historia (numero, anno, curso, grupo, etapa, estado, promo) "
                               "VALUES (?, ?, 'I5', 'I5A', 'I', ?, 'P')"),
                {s[0], kYear, s[2]});
        }
    }

    QTemporaryDir work;
    QSqlDatabase db;
};

// Only the exact codes I3..I5 and I0..I2 map to flags b1..b6 and report types "1".."6". P1, an
// empty code and lowercase "i5" all give empty strings, so the match is case-sensitive.
TEST_F(PreschoolCatalogue, CourseFlagsAndReportTypesFollowTheCourseTable) {
    const QList<std::array<const char*, 3>> cases{{"I3", "b1", "1"}, {"I4", "b2", "2"}, {"I5", "b3", "3"},
                                                  {"I0", "b4", "4"}, {"I1", "b5", "5"}, {"I2", "b6", "6"},
                                                  {"P1", "", ""},    {"", "", ""},      {"i5", "", ""}};
    for (const auto& [curso, flag, tipo] : cases) {
        EXPECT_EQ(courseFlag(QString::fromLatin1(curso)), QString::fromLatin1(flag)) << curso;
        EXPECT_EQ(GetTipoinforme(QString::fromLatin1(curso)), QString::fromLatin1(tipo)) << curso;
    }
}

// Traced for I4, evaluation "1": b2 is set on 101, 102, 103 and 201. Ability 103 is only for
// evaluation "2", and type "02" sorts first, giving 201, 101, 102. I0 (b4) has only 301, whose
// type is not in use, so the list is empty.
TEST_F(PreschoolCatalogue, AbilitiesBelongToTheirCourseAndEvaluation) {
    struct Case {
        const char* curso;
        const char* eval;
        QStringList codes; // in catalogue order: type order, then ability order
    };
    const QList<Case> cases{
        {"I3", "1", {"101", "102"}},
        {"I3", "2", {"101", "102", "103"}},
        {"I4", "1", {"201", "101", "102"}},
        {"I5", "F", {"202", "101", "102"}},
        {"I5", "3", {"101", "102"}},
        {"I0", "1", {}},
        {"P1", "1", {}},
    };
    for (const Case& c : cases) {
        const QList<Ability> list = abilities(db, QString::fromLatin1(c.curso), QString::fromLatin1(c.eval));
        QStringList codes;
        for (const Ability& a : list)
            codes << a.codihabi;
        EXPECT_EQ(codes, c.codes) << c.curso << " " << c.eval;
        // Orden is renumbered from 1 in list order rather than copied from the table. Both 201 and
        // 101 are stored with orden 1, yet they come out as 1 and 2.
        for (int i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i].orden, i + 1);
    }
    // abilityTypes gives each type once, in the order its first ability appears in the list.
    EXPECT_EQ(abilityTypes(abilities(db, QStringLiteral("I4"), QStringLiteral("1"))),
              (QStringList{QStringLiteral("02"), QStringLiteral("01")}));
}

// Words are stored in reverse order, with an unoffered word of order 0 that would otherwise sort
// first. Only words in use count, and at most six are kept by order: with seven in use, W7 is
// dropped.
TEST_F(PreschoolCatalogue, TheFirstSixGradeWordsInUseMakeTheButtons) {
    const QList<std::pair<int, int>> cases{{7, 6}, {3, 3}, {0, 0}}; // words in use -> buttons
    for (const auto& [inUse, buttons] : cases) {
        // The table is emptied each round so the words of one case do not add to the next.
        run(db, QStringLiteral("DELETE FROM vdrinfcalificaciones"));
        // Inserted in reverse order, one word not offered between them.
        run(db,
            QStringLiteral("INSERT INTO vdrinfcalificaciones (literal_corto, literal_largo, orden, estado) "
                           "VALUES ('NO', 'No ofrecida', 0, 0)"));
        for (int i = inUse; i >= 1; --i)
            run(db,
                QStringLiteral(
                    "INSERT INTO vdrinfcalificaciones (literal_corto, literal_largo, orden, estado) "
                    "VALUES (?, ?, ?, 1)"),
                {QStringLiteral("W%1").arg(i), QStringLiteral("Palabra %1").arg(i), i});
        const QList<GradeWord> words = gradeWords(db);
        ASSERT_EQ(words.size(), buttons) << inUse;
        for (int i = 0; i < buttons; ++i)
            EXPECT_EQ(words[i].corto, QStringLiteral("W%1").arg(i + 1));
    }
}

// The added I3 row has estado 'O' and its course is not listed, while the I4 row with 'A' is. The
// courses come back sorted.
TEST_F(PreschoolCatalogue, GroupCoursesAndStudents) {
    EXPECT_EQ(coursesOfGroup(db, kYear, QStringLiteral("I5A")), QStringList{QStringLiteral("I5")});
    run(db,
        QStringLiteral("INSERT INTO historia (numero, anno, curso, grupo, estado) VALUES "
                       "('000009', ?, 'I4', 'I5A', 'A'), ('000010', ?, 'I3', 'I5A', 'O')"),
        {kYear, kYear});
    EXPECT_EQ(coursesOfGroup(db, kYear, QStringLiteral("I5A")),
              (QStringList{QStringLiteral("I4"), QStringLiteral("I5")}));

    QStringList names;
    // Each student's alu reads "ape1 ape2, nomb", as the expected names show.
    for (const Student& s : students(db, kYear, QStringLiteral("I5"), QStringLiteral("I5A")))
        names << s.numero + u' ' + s.alu;
    // Spanish order: "Ñ" after "N"; the student who left is not listed.
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("000002 Núñez Gil, Eva"), QStringLiteral("000001 Ñúñez Gil, Eva"),
                           QStringLiteral("000003 Zamora Gil, Eva")}));
}

// A date counts as passed only when it is more than 1100 days before today: 1100 days back is
// false, 1101 is true, and today itself is false.
TEST_F(PreschoolCatalogue, EvaluationDateRule) {
    const QDate today(2027, 6, 15);
    EXPECT_FALSE(evaluationDatePassed(today.addDays(-1100), today));
    EXPECT_TRUE(evaluationDatePassed(today.addDays(-1101), today));
    EXPECT_FALSE(evaluationDatePassed(today, today));

    // With no vdrevaluacion row the date is nullopt. The row added for I5 is found only for that
    // course, so I4 stays nullopt.
    EXPECT_EQ(evaluationDate(db, kYear, QStringLiteral("I5"), QStringLiteral("1")), std::nullopt);
    run(db,
        QStringLiteral("INSERT INTO vdrevaluacion (anno, etapa, curso, evaluacion, fecha) "
                       "VALUES (?, 'I', 'I5', '1', '2026-12-11')"),
        {kYear});
    EXPECT_EQ(evaluationDate(db, kYear, QStringLiteral("I5"), QStringLiteral("1")), QDate(2026, 12, 11));
    EXPECT_EQ(evaluationDate(db, kYear, QStringLiteral("I4"), QStringLiteral("1")), std::nullopt);
}

// The name is built as year prefix, group, evaluation, course and ".csv": "2026" + "I5A" + "F" +
// "I5" gives 2026I5AFI5.csv.
TEST(PreschoolGradeFile, NamesReadsAndWritesTheExchangeFile) {
    EXPECT_EQ(PreschoolGradeFile::archivoNotasInfantil(
                  {kYear, QStringLiteral("I5A"), QStringLiteral("I5"), QStringLiteral("F")}),
              QStringLiteral("2026I5AFI5.csv"));

    struct Case {
        QByteArray line;
        bool read;
    };
    // A line needs exactly nine ';'-separated values, and the final ';' is optional. An
    // 8-character number or a 4-character grade is rejected.
    const QList<Case> cases{
        {"000001;2026;I5;I5A;01;101;1;C;3;", true},
        {"000001;2026;I5;I5A;01;102;1;;3;", true},      // an empty grade
        {"000001;2026;I5;I5A;01;101;1;C;3", true},      // the last ";" missing
        {"000001;2026;I5;I5A;01;101;1;C;", false},      // eight values
        {"000001;2026;I5;I5A;01;101;1;C;3;x;", false},  // ten values
        {"00000001;2026;I5;I5A;01;101;1;C;3;", false},  // a number wider than 7
        {"000001;2026;I5;I5A;01;101;1;CAXX;3;", false}, // a grade wider than 3
        {"", false},                                    // blank lines are no lines
    };
    for (const Case& c : cases) {
        // Each line gets a CRLF ending, as written files have, so the parser is tested on real
        // line endings.
        const PreschoolGradeFile::Read read = PreschoolGradeFile::parse(c.line + "\r\n");
        EXPECT_EQ(read.lines.size(), c.read ? 1 : 0) << c.line.constData();
        // A rejected line goes to unread, but a blank line is neither read nor counted as unread.
        EXPECT_EQ(read.unread.size(), (c.read || c.line.isEmpty()) ? 0 : 1) << c.line.constData();
    }

    const QList<PreschoolGradeLine> lines{
        {"000001", "2026", "I5", "I5A", "01", "101", "1", "CA", "3"},
        {"000002", "2026", "I5", "I5A", "02", "202", "1", "EP", "3"},
    };
    // Every written line ends in ';' and CRLF, so text and parse agree on the nine-value form.
    EXPECT_EQ(PreschoolGradeFile::text(lines), QByteArray("000001;2026;I5;I5A;01;101;1;CA;3;\r\n"
                                                          "000002;2026;I5;I5A;02;202;1;EP;3;\r\n"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2026I5A1I5.csv"));
    // The files round-trip. Writing an empty list reads back as no lines, and a path that does not
    // exist also reads as no lines.
    PreschoolGradeFile::write(path, lines);
    EXPECT_EQ(PreschoolGradeFile::read(path).lines, lines);
    PreschoolGradeFile::write(path, {});
    EXPECT_TRUE(PreschoolGradeFile::read(path).lines.isEmpty());
    EXPECT_TRUE(PreschoolGradeFile::read(dir.filePath(QStringLiteral("missing.csv"))).lines.isEmpty());
}

// Builds the grid for I5A, I5, evaluation "1". That gives three students (000004 has left) and
// abilities 101 and 102, since 103 is for evaluation "2" and 202 only for "F".
class PreschoolGradesTest : public PreschoolCatalogue {
protected:
    void SetUp() override {
        PreschoolCatalogue::SetUp();
        // The grades object is held in std::optional so it can be built only after the base SetUp
        // has opened db.
        grades.emplace(db, grid);
        grades->setUpColumns();
        // The selection fields are in the order year, group, course, evaluation, the same order
        // archivoNotasInfantil receives.
        selection = {kYear, QStringLiteral("I5A"), QStringLiteral("I5"), QStringLiteral("1")};
        grades->build(selection, students(db, kYear, selection.curso, selection.grupo),
                      abilities(db, selection.curso, selection.nEval));
    }
    // A missing row gives "<sin fila>" so it cannot be mistaken for an empty grade.
    QString nota(const char* numero, const char* tipo, const char* codihabi) const {
        const int row = grid.rowOf(PreschoolGrades::keyOf(
            QString::fromLatin1(numero), QString::fromLatin1(tipo), QString::fromLatin1(codihabi)));
        return row < 0 ? QStringLiteral("<sin fila>") : grid.value(row, PreschoolGrades::kNota);
    }
    // The value goes through the grid's setValue, the path a user edit takes. The result is
    // returned so tests can assert that the edit was accepted.
    bool grade(const char* numero, const char* tipo, const char* codihabi, const QString& value) {
        const int row = grid.rowOf(PreschoolGrades::keyOf(
            QString::fromLatin1(numero), QString::fromLatin1(tipo), QString::fromLatin1(codihabi)));
        return grid.setValue(row, PreschoolGrades::kNota, value);
    }
    // Each stored row is joined with ';' in the order numero, habilidad, eval, so expectations can
    // be compared as plain strings.
    QStringList stored() const {
        QStringList rows;
        QSqlQuery q =
            run(db, QStringLiteral("SELECT numero, anno, curso, grupo, tipohabi, habilidad, eval, nota, "
                                   "tipoinforme FROM vdrinfevaluacion ORDER BY numero, habilidad, eval"));
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < 9; ++i)
                values << q.value(i).toString();
            rows << values.join(u';');
        }
        return rows;
    }

    // The grid is declared before grades, so grades is destroyed first, as members are destroyed
    // in reverse order.
    GradeGridModel grid;
    std::optional<PreschoolGrades> grades;
    GroupSelection selection;
};

// Rows are grouped by ability and then by student number, not by name. Row 0 is 000001, whose name
// Ñúñez would not sort first.
TEST_F(PreschoolGradesTest, TheGridHasOneRowPerStudentAndAbilityInAbilityOrder) {
    ASSERT_EQ(grid.rowCount(), 3 * 2);
    QStringList keys;
    for (int row = 0; row < grid.rowCount(); ++row)
        keys << grid.rowAt(row).key;
    EXPECT_EQ(keys, (QStringList{"000001|01|101", "000002|01|101", "000003|01|101", "000001|01|102",
                                 "000002|01|102", "000003|01|102"}));
    EXPECT_EQ(grid.columnCount(), 3);
    EXPECT_FALSE(grid.canEdit(0, PreschoolGrades::kHabi));
    EXPECT_TRUE(grid.canEdit(0, PreschoolGrades::kNota));
    EXPECT_EQ(grid.rowAt(0).name, QStringLiteral("Ñúñez Gil, Eva"));
}

// Later lines override earlier ones for the same key, even with an empty grade. 000009 has no row,
// and 202 is not offered in evaluation "1", so both come back as unmatched, without their line
// endings.
TEST_F(PreschoolGradesTest, LoadingAFileSetsTheGradesOfItsMatchingLines) {
    const QByteArray file = "000001;2026;I5;I5A;01;101;1;C;3;\r\n"
                            "000002;2026;I5;I5A;01;101;1;EP;3;\r\n"
                            "000002;2026;I5;I5A;01;101;1;;3;\r\n"   // a later empty grade empties it
                            "000009;2026;I5;I5A;01;101;1;CA;3;\r\n" // a student not in the list
                            "000003;2026;I5;I5A;02;202;1;CA;3;\r\n" // an ability not offered in "1"
                            "000003;2026;I5;I5A;01;102;1;NI;3;\r\n";
    const QList<QByteArray> unmatched = grades->merge(PreschoolGradeFile::parse(file), false);
    EXPECT_EQ(nota("000001", "01", "101"), QStringLiteral("C"));
    EXPECT_EQ(nota("000002", "01", "101"), QString());
    EXPECT_EQ(nota("000003", "01", "102"), QStringLiteral("NI"));
    EXPECT_EQ(nota("000003", "01", "101"), QString());
    EXPECT_EQ(unmatched,
              (QList<QByteArray>{"000009;2026;I5;I5A;01;101;1;CA;3;", "000003;2026;I5;I5A;02;202;1;CA;3;"}));
    // Grades taken from a load do not mark the grid as modified.
    EXPECT_FALSE(grid.isModified());
}

// In a saving merge, rows the teacher edited keep their values, and every other row takes the
// file's value. That includes clearing 000003's 101, which the first merge had set to C and which
// the second file does not list.
TEST_F(PreschoolGradesTest, AMergeWhileSavingKeepsTheTeachersOwnEditsAndTakesTheRest) {
    grades->merge(PreschoolGradeFile::parse("000001;2026;I5;I5A;01;101;1;C;3;\r\n"
                                            "000002;2026;I5;I5A;01;101;1;C;3;\r\n"
                                            "000003;2026;I5;I5A;01;101;1;C;3;\r\n"),
                  false);
    ASSERT_TRUE(grade("000001", "01", "101", QStringLiteral("CA"))); // changed here
    ASSERT_TRUE(grade("000003", "01", "102", QStringLiteral("EP"))); // new here
    // Another teacher's copy: 000002 regraded, 000003's 101 cleared, 000001's 102 graded.
    grades->merge(PreschoolGradeFile::parse("000001;2026;I5;I5A;01;101;1;NI;3;\r\n"
                                            "000002;2026;I5;I5A;01;101;1;EP;3;\r\n"
                                            "000001;2026;I5;I5A;01;102;1;C;3;\r\n"),
                  true);
    EXPECT_EQ(nota("000001", "01", "101"), QStringLiteral("CA"));
    EXPECT_EQ(nota("000002", "01", "101"), QStringLiteral("EP"));
    EXPECT_EQ(nota("000003", "01", "101"), QString());
    EXPECT_EQ(nota("000001", "01", "102"), QStringLiteral("C"));
    EXPECT_EQ(nota("000003", "01", "102"), QStringLiteral("EP"));
}

// The grid was built in SetUp before these rows existed, so 000001's 102 is empty in it.
// writeTable therefore deletes the evaluation "1" row and leaves the evaluation "2" row alone.
TEST_F(PreschoolGradesTest, TheTableAndTheFileSayTheSame) {
    run(db, QStringLiteral(
                "INSERT INTO vdrinfevaluacion (numero, anno, curso, grupo, tipohabi, habilidad, eval, "
                "nota, tipoinforme) VALUES ('000001', '2026', 'I5', 'I5A', '01', '102', '1', 'NI', '3'), "
                "('000001', '2026', 'I5', 'I5A', '01', '102', '2', 'C', '3')"));
    ASSERT_TRUE(grade("000001", "01", "101", QStringLiteral("CA")));
    ASSERT_TRUE(grade("000002", "01", "102", QStringLiteral("EP")));
    grades->writeTable();
    // 000001's 102 of evaluation "1" was cleared in the grid: its row goes; evaluation "2" stays.
    EXPECT_EQ(stored(), (QStringList{"000001;2026;I5;I5A;01;101;1;CA;3", "000001;2026;I5;I5A;01;102;2;C;3",
                                     "000002;2026;I5;I5A;01;102;1;EP;3"}));
    // Writing again replaces the row instead of adding one, so the count stays at 3.
    ASSERT_TRUE(grade("000001", "01", "101", QStringLiteral("NI")));
    grades->writeTable();
    EXPECT_EQ(stored().first(), QStringLiteral("000001;2026;I5;I5A;01;101;1;NI;3"));
    EXPECT_EQ(stored().size(), 3);

    // fileLines exports only this selection's non-empty grades in grid row order. The evaluation
    // "2" row stays out.
    const QList<PreschoolGradeLine> lines = grades->fileLines();
    EXPECT_EQ(PreschoolGradeFile::text(lines), QByteArray("000001;2026;I5;I5A;01;101;1;NI;3;\r\n"
                                                          "000002;2026;I5;I5A;01;102;1;EP;3;\r\n"));
}

} // namespace

namespace {

// A line of another school year, course, group or evaluation is not the file's, even for a student and
// an ability of the grid: neither the load nor a save's merge takes it, and it is kept as it stands.
TEST_F(PreschoolGradesTest, ALineOfAnotherSelectionChangesNothing) {
    // The four cases differ from the matching line in one field only: the year, course, group or
    // evaluation.
    const struct {
        const char* what;
        QByteArray line;
    } cases[] = {
        {"another school year", "000003;2025;I5;I5A;01;102;1;NI;3;"},
        {"another course", "000003;2026;I4;I5A;01;102;1;NI;3;"},
        {"another group", "000003;2026;I5;I5B;01;102;1;NI;3;"},
        {"another evaluation", "000003;2026;I5;I5A;01;102;2;NI;3;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The grid is rebuilt for each case so grades from an earlier case do not carry over.
        grades->build(selection, students(db, kYear, selection.curso, selection.grupo),
                      abilities(db, selection.curso, selection.nEval));
        grades->merge(PreschoolGradeFile::parse("000003;2026;I5;I5A;01;102;1;C;3;\r\n"), false);
        const QList<QByteArray> unmatched = grades->merge(PreschoolGradeFile::parse(c.line + "\r\n"), false);
        EXPECT_EQ(nota("000003", "01", "102"), QStringLiteral("C"));
        EXPECT_EQ(unmatched, QList<QByteArray>{c.line});
        // With the matching line and the foreign one in the same saving merge, the foreign line
        // neither overrides nor clears the grade set from the matching line.
        grades->merge(PreschoolGradeFile::parse("000003;2026;I5;I5A;01;102;1;C;3;\r\n" + c.line + "\r\n"),
                      true);
        EXPECT_EQ(nota("000003", "01", "102"), QStringLiteral("C"));
    }
}

} // namespace
