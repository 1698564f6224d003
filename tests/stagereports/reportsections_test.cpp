/*
 * Tests the report-section data functions against a report file that TDMinfotapa opens in a
 * temporary directory, and the student-list functions against an in-memory school database.
 * Evolution texts, single texts and competence texts are written through their free functions and
 * read back, with checks on the row counts left in each table, on trimming, and on a failed
 * competence save leaving the earlier texts as they were. The Students fixture fills alumnos and
 * historia tables and wraps them in TDMDatosPersonales. Its test then lists the students, by
 * course and for the whole group, and loads the group into the report file's alumnos table twice.
 */
#include "data/tdmdatospersonales.h"
#include "platform/db/database.h"
#include "stagereports/reportsections.h"
#include "stagereports/reportstudents.h"
#include "stagereports/tdminfotapa.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz::stagereports;
using tz::db::run;

namespace {

// Year key of the report-file rows; the school tables below use the "2026/2027" form instead.
const QString kAnno = QStringLiteral("2026");
const QString kAlumno = QStringLiteral("000101");

// Google Test builds a new fixture for each test, so each test gets its own temporary directory
// and report file, and no rows carry over between tests.
class Sections : public ::testing::Test {
protected:
    void SetUp() override { dm.open(dir.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS"))); }
    QSqlDatabase db() const { return dm.database(); }
    // Counts the rows of a table. The name is pasted into the SQL, so only the literal table names
    // below are passed.
    int rows(const QString& table) const {
        QSqlQuery q = run(db(), QStringLiteral("SELECT count(*) FROM %1").arg(table));
        // Moves onto the single result row; without this step value(0) would read no row.
        q.next();
        return q.value(0).toInt();
    }

    // dir is declared before dm, so it is built first and destroyed last: the report file closes
    // before its directory is removed.
    QTemporaryDir dir;
    TDMinfotapa dm;
};

// In the first round all three additions return true; in the second round all return false, so a
// character that already has a row is not added again.
TEST_F(Sections, EvolutionTextsAddEachCharacterOnceAndClearingKeepsTheRow) {
    for (int round = 0; round < 2; ++round) // "AÑADIR  TODOS" twice
        for (const QString& codi : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")})
            EXPECT_EQ(addEvolutionText(db(), kAnno, kAlumno, codi), round == 0);
    // Fills the observation of character 2 and clears character 3. Passing nullopt keeps the row
    // but leaves its text null.
    saveEvolutionText(db(), kAnno, kAlumno, QStringLiteral("2"), QStringLiteral("Alergia al polen."));
    saveEvolutionText(db(), kAnno, kAlumno, QStringLiteral("3"), std::nullopt);

    // The rows come back in code order, 1, 2, 3, as the indexes below show.
    const QList<EvolutionText> texts = evolutionTexts(db(), kAnno, kAlumno);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(0).caracter, QStringLiteral("Psicopedagógico"));
    EXPECT_EQ(texts.at(1).observa, QStringLiteral("Alergia al polen."));
    EXPECT_EQ(texts.at(2).caracter, QStringLiteral("Sociofamiliar"));
    EXPECT_FALSE(texts.at(2).observa.has_value());
    // Rows are keyed by year, so another year for the same student finds none.
    EXPECT_TRUE(evolutionTexts(db(), QStringLiteral("2025"), kAlumno).isEmpty());
}

// singleText yields optional<optional<QString>>. An empty outer value means there is no row; an
// empty inner value means the row exists with a null text.
TEST_F(Sections, SingleTextsGetTheirRowOnceAndKeepItWhenCleared) {
    for (const SingleText kind :
         {SingleText::OtherAspects, SingleText::CycleMeasures, SingleText::StageMeasures}) {
        EXPECT_FALSE(singleText(db(), kind, kAnno, kAlumno).has_value());
        ensureSingleText(db(), kind, kAnno, kAlumno);
        // A second ensure must not add a second row, which the counts after the loop confirm.
        ensureSingleText(db(), kind, kAnno, kAlumno); // a second opening
        const QString long3000(3000, u'x');           // written elsewhere: kept whole
        EXPECT_TRUE(saveSingleText(db(), kind, kAnno, kAlumno, long3000));
        EXPECT_EQ(singleText(db(), kind, kAnno, kAlumno), std::optional<std::optional<QString>>(long3000));
        EXPECT_TRUE(saveSingleText(db(), kind, kAnno, kAlumno, std::nullopt));
        const auto cleared = singleText(db(), kind, kAnno, kAlumno);
        ASSERT_TRUE(cleared.has_value());
        EXPECT_FALSE(cleared->has_value());
    }
    // Each of the three tables ends with exactly one row despite the repeated ensures and saves.
    // The medidasyorga row is numbered "1".
    EXPECT_EQ(rows(QStringLiteral("Evaindi_infor")), 1);
    EXPECT_EQ(rows(QStringLiteral("medipropuesta")), 1);
    QSqlQuery q = run(db(), QStringLiteral("SELECT numedi FROM medidasyorga"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("1"));
    EXPECT_FALSE(q.next());
}

// A student who already has a medidasyorga row numbered "2" gets no row of their own. singleText
// then reports no row, and saveSingleText returns false and writes nothing.
TEST_F(Sections, StageMeasuresOfAStudentWithOtherMeasureRowsOfferNothingToEdit) {
    run(db(),
        QStringLiteral("INSERT INTO medidasyorga (anno, numero, numedi, observa) VALUES (?, ?, '2', 'x')"),
        {kAnno, kAlumno});
    ensureSingleText(db(), SingleText::StageMeasures, kAnno, kAlumno);
    EXPECT_EQ(rows(QStringLiteral("medidasyorga")), 1);
    EXPECT_FALSE(singleText(db(), SingleText::StageMeasures, kAnno, kAlumno).has_value());
    EXPECT_FALSE(saveSingleText(db(), SingleText::StageMeasures, kAnno, kAlumno, QStringLiteral("y")));
}

// Each kind holds eight texts, stored one row per non-blank text. The test reads back the trimmed
// form of each text, and an empty string where nothing was stored.
TEST_F(Sections, CompetencesKeepOneTrimmedRowPerNonEmptyText) {
    for (const CompetenceReport kind : {CompetenceReport::Cycle, CompetenceReport::Stage}) {
        QStringList texts(8);
        texts[0] = QStringLiteral("  Lee y escribe con corrección.\r\n");
        texts[3] = QStringLiteral(" \n\t "); // only blanks: not stored
        texts[7] = QString(1500, u'c');      // longer than typing allows: stored whole
        saveCompetenceTexts(db(), kind, kAnno, kAlumno, texts);
        QStringList expected(8);
        expected[0] = QStringLiteral("Lee y escribe con corrección.");
        expected[7] = texts[7];
        EXPECT_EQ(competenceTexts(db(), kind, kAnno, kAlumno), expected);

        texts[0].clear(); // an emptied box removes its row
        saveCompetenceTexts(db(), kind, kAnno, kAlumno, texts);
        expected[0].clear();
        EXPECT_EQ(competenceTexts(db(), kind, kAnno, kAlumno), expected);
    }
    // After the box is cleared, only the long text at index 7 remains, in compe for Cycle and in
    // competapa for Stage.
    EXPECT_EQ(rows(QStringLiteral("compe")), 1);
    EXPECT_EQ(rows(QStringLiteral("competapa")), 1);
}

// Index 5 is stored under codi '6', so the trigger fails the save only after the insert for index
// 0 has run.
TEST_F(Sections, AFailedCompetenceSaveChangesNothing) {
    QStringList texts(8);
    texts[1] = QStringLiteral("Habla inglés.");
    saveCompetenceTexts(db(), CompetenceReport::Stage, kAnno, kAlumno, texts);
    // A trigger refuses the sixth competence, after the earlier ones went in.
    run(db(), QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON competapa WHEN NEW.codi = '6' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    // The new set drops index 1, adds index 0 and puts the refused text at index 5.
    QStringList changed(8);
    changed[0] = QStringLiteral("Nuevo");
    changed[5] = QStringLiteral("Rechazado");
    try {
        saveCompetenceTexts(db(), CompetenceReport::Stage, kAnno, kAlumno, changed);
        ADD_FAILURE() << "no error";
    } catch (const CompetenceSaveError& error) {
        // The error is raised while inserting, not while deleting the old rows.
        EXPECT_FALSE(error.whileDeleting());
    }
    // The texts read back match the first save exactly: the deletion of index 1 and the insert for
    // index 0 are undone too.
    EXPECT_EQ(competenceTexts(db(), CompetenceReport::Stage, kAnno, kAlumno), texts);
}

// Blanks and control characters go only from the two ends; the double space inside stays. A string
// made only of CR and LF becomes an empty QString.
TEST(ReportText, TrimRemovesBlanksAndControlCharacters) {
    EXPECT_EQ(trimmedText(QStringLiteral("\x01 \t texto  con espacios \r\n\x1f")),
              QStringLiteral("texto  con espacios"));
    EXPECT_EQ(trimmedText(QStringLiteral("\r\n")), QString());
}

// Group P6A of 2026/2027 with a mixed course: two P6 students, one P5, one who left.
class Students : public ::testing::Test {
protected:
    // The rows are listed out of name order. Estado is A, F or T, and student 000003 is in course
    // P5. All four share the same group and the same idio1, idio2 and reli values.
    void SetUp() override {
        school = tz::db::openInMemory(QStringLiteral("students-test"));
        run(school, QStringLiteral("CREATE TABLE alumnos (numero, ape1, ape2, nomb)"));
        run(school,
            QStringLiteral("CREATE TABLE historia (numero, anno, curso, grupo, estado, idio1, idio2, reli)"));
        const QStringList rows[] = {
            {"000002", "Zubiri", "Olano", "Íñigo", "P6", "A"},
            {"000001", "Álvarez", "Núñez", "Marta", "P6", "F"},
            {"000003", "Bravo", "", "Luis", "P5", "A"},
            {"000004", "Castro", "Gil", "Eva", "P6", "T"},
        };
        for (const QStringList& r : rows) {
            run(school, QStringLiteral("INSERT INTO alumnos VALUES (?, ?, ?, ?)"), {r[0], r[1], r[2], r[3]});
            run(school,
                QStringLiteral("INSERT INTO historia VALUES (?, '2026/2027', ?, 'P6A', ?, '01', '00', '15')"),
                {r[0], r[4], r[5]});
        }
        // The personal-data helper gets the school connection and the temporary directory's path.
        personal = std::make_unique<TDMDatosPersonales>(school, dir.path());
        dm.open(dir.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS")));
    }
    // The helper and the fixture's handle are released first, so nothing still holds the named
    // connection when it is closed.
    void TearDown() override {
        personal.reset();
        school = QSqlDatabase();
        tz::db::close(QStringLiteral("students-test"));
    }

    QTemporaryDir dir;
    QSqlDatabase school;
    std::unique_ptr<TDMDatosPersonales> personal;
    TDMinfotapa dm;
};

// listedStudents keeps only course P6 and leaves out estado T, so 000001 and 000002 remain.
// groupStudents also leaves out T but keeps the P5 student, so it returns three.
TEST_F(Students, TheListHoldsTheCourseAndTheFileTheWholeGroup) {
    const QList<ReportStudent> listed =
        listedStudents(*personal, QStringLiteral("2026/2027"), QStringLiteral("P6A"), QStringLiteral("P6"));
    ASSERT_EQ(listed.size(), 2);
    // alu is built as "ape1 ape2, nomb".
    EXPECT_EQ(listed.at(0).alu, QStringLiteral("Álvarez Núñez, Marta"));
    EXPECT_EQ(listed.at(1).numero, QStringLiteral("000002"));

    const QList<ReportStudent> group =
        groupStudents(school, QStringLiteral("2026/2027"), QStringLiteral("P6A"));
    ASSERT_EQ(group.size(), 3);
    // Bravo comes second although its number is the highest of the three, so the group is ordered
    // by surname. An empty ape2 leaves no extra space before the comma.
    EXPECT_EQ(group.at(1).alu, QStringLiteral("Bravo, Luis"));
    EXPECT_EQ(group.at(1).curso, QStringLiteral("P5"));

    // One existing row for a group member, with an old name, and one for a student who is not in
    // the group.
    run(dm.database(),
        QStringLiteral("INSERT INTO alumnos (numero, anno, alu) VALUES ('000003', '2026', 'viejo')"));
    run(dm.database(),
        QStringLiteral("INSERT INTO alumnos (numero, anno, alu) VALUES ('000099', '2026', 'se fue')"));
    guardaAlumnos(dm.database(), QStringLiteral("2026"), group);
    guardaAlumnos(dm.database(), QStringLiteral("2026"), group); // a second load changes nothing
    QSqlQuery q =
        run(dm.database(), QStringLiteral("SELECT numero, alu, curso, reli FROM alumnos ORDER BY numero"));
    QStringList seen;
    while (q.next())
        seen.append(q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString() +
                    u'|' + q.value(3).toString());
    // 000003 is overwritten with the school data, including reli 15. 000099 is left as it was,
    // with empty curso and reli. The second load added no duplicates.
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("000001|Álvarez Núñez, Marta|P6|15"),
                           QStringLiteral("000002|Zubiri Olano, Íñigo|P6|15"),
                           QStringLiteral("000003|Bravo, Luis|P5|15"), QStringLiteral("000099|se fue||")}));
}

} // namespace
