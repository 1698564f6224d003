/*
 * Checks the individual evaluation of years 3 and 6. First come the free functions that decide
 * which school years hold the evaluation, which typed results and centre codes pass, and which
 * refusal message a save gets. Then ResultEntry loads a grade grid from an in-memory school
 * database and saves, dates, clears and prints group results, followed by the consultation queries
 * and the year-6 saves. The fixture builds the history, student and result tables fresh for each
 * test. Each ResultEntry test calls load before it reads the grid or saves, since the grid rows
 * and their order come from that load.
 */
#include "data/schooltables.h"
#include "evaluation/common/gradegridmodel.h"
#include "individualeval/consultation.h"
#include "individualeval/individualevaluation.h"
#include "individualeval/resultentry.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"

#include <gtest/gtest.h>
#include <memory>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz::individualeval;
using tz::db::run;
using tz::evaluation::GradeGridModel;

// The year-3 list starts with the first year the evaluation is held and year 6 starts one year
// later. Both end at the current year, so a current year before the first one gives an empty list
// for either level.
TEST(IndividualEvaluationYears, HeldFrom2014AndListedFromEachLevelsFirstYear) {
    EXPECT_FALSE(heldIn(QStringLiteral("2013/2014")));
    EXPECT_TRUE(heldIn(QStringLiteral("2014/2015")));
    EXPECT_EQ(schoolYears(Level::Third, QStringLiteral("2014/2015")),
              QStringList{QStringLiteral("2014/2015")});
    EXPECT_TRUE(schoolYears(Level::Sixth, QStringLiteral("2014/2015")).isEmpty());
    EXPECT_EQ(schoolYears(Level::Sixth, QStringLiteral("2016/2017")),
              (QStringList{QStringLiteral("2015/2016"), QStringLiteral("2016/2017")}));
    EXPECT_TRUE(schoolYears(Level::Third, QStringLiteral("2013/2014")).isEmpty());
}

// typedPartial answers whether the keys typed so far may stand, and isPartialResult whether the
// text is a finished value from 0 to 10 with at most one decimal. A trailing comma, as in 9,
// passes the first and fails the second, while 0,0, 10, and 95 fail both.
TEST(IndividualEvaluationTyping, PartialResultsTakeWholesAndOneDecimalButNotZero) {
    struct Case {
        const char* text;
        bool typed;    // the keys let it through
        bool complete; // a value to store
    };
    for (const Case& c : {Case{"10", true, true}, Case{"9,5", true, true}, Case{"0,5", true, true},
                          Case{"0", true, true}, Case{"1,0", true, true}, Case{"9,", true, false},
                          Case{"0,0", false, false}, Case{"11", false, false}, Case{",5", false, false},
                          Case{"10,", false, false}, Case{"9,55", false, false}, Case{"9,,", false, false},
                          Case{"95", false, false}, Case{"a", false, false}}) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(typedPartial(text), c.typed) << c.text;
        EXPECT_EQ(isPartialResult(text), c.complete) << c.text;
    }
}

// Every grade offered by globalGrades must pass its own check. Leading zeros, decimals, blanks and
// signs are refused, and the failing grades are the five below 5.
TEST(IndividualEvaluationTyping, GlobalGradesAreZeroToTen) {
    for (const QString& grade : globalGrades())
        EXPECT_TRUE(isGlobalGrade(grade)) << grade.toStdString();
    for (const char* refused : {"11", "01", "100", "2,5", "", "-1"})
        EXPECT_FALSE(isGlobalGrade(QString::fromLatin1(refused))) << refused;
    EXPECT_EQ(failingGrades(), (QStringList{"0", "1", "2", "3", "4"}));
}

// A code from another region is refused, but the school's own code counts as in the region
// whatever its digits. A code made only of blanks counts as no code.
TEST(IndividualEvaluationCentres, OnlyCentresOfTheRegionOrThisSchool) {
    const QString own = QStringLiteral("99000001");
    EXPECT_EQ(checkCentre(QStringLiteral("37001234"), own), CentreCheck::InRegion);
    EXPECT_EQ(checkCentre(own, own), CentreCheck::InRegion);
    EXPECT_EQ(checkCentre(QStringLiteral("28012345"), own), CentreCheck::OtherRegion);
    EXPECT_EQ(checkCentre(QStringLiteral("  "), own), CentreCheck::NoCode);
    EXPECT_EQ(regionProvinces().size(), 9);
    EXPECT_EQ(refusal(CentreCheck::OtherRegion),
              QStringLiteral("No es un centro de la Comundad de Valdoria"));
    EXPECT_EQ(refusal(CentreCheck::NoCode), QStringLiteral("No hay código de centro"));
}

// globalRefusal checks the grade first, then the record date, then the school year. With all three
// missing the grade is named, and a blank grade is still named when the rest is given.
// partialRefusal names a missing date and refuses a half-typed partial, while empty partials
// beside finished ones pass.
TEST(IndividualEvaluationCentres, AGlobalSaveNamesTheFirstMissingItem) {
    const QDate day(2027, 5, 20);
    const QString year = QStringLiteral("2026/2027");
    EXPECT_EQ(globalRefusal({}, {}, {}), QStringLiteral("No hay dato de la calificación"));
    EXPECT_EQ(globalRefusal(QStringLiteral(" "), day, year),
              QStringLiteral("No hay dato de la calificación"));
    EXPECT_EQ(globalRefusal(QStringLiteral("7"), {}, {}), QStringLiteral("No hay dato de la fecha del acta"));
    EXPECT_EQ(globalRefusal(QStringLiteral("7"), day, {}), QStringLiteral("No hay dato del curso académico"));
    EXPECT_EQ(globalRefusal(QStringLiteral("7"), day, year), QString());
    EXPECT_EQ(partialRefusal({}, year, {}), QStringLiteral("No hay dato de la fecha del acta"));
    EXPECT_FALSE(partialRefusal(day, year, {QStringLiteral("9,")}).isEmpty()) << "half typed";
    EXPECT_EQ(partialRefusal(day, year, {QStringLiteral("9,5"), QString(), QStringLiteral("10")}), QString());
}

namespace {

// Year 3 and 6 of the current school year 2026/2027 and of past years: current and former students,
// one who left (T), an enrolment before the evaluation existed, a surname with an apostrophe.
class IndividualSchool : public ::testing::Test {
protected:
    // The counter gives each test a connection name of its own. Tables are created under
    // lower-case names from the layout of their mixed-case name.
    void SetUp() override {
        static int tests = 0;
        db = tz::db::openInMemory(QStringLiteral("individual%1").arg(++tests));
        for (const char* table : {"historia", "alumnos", "halumnos", "Evaindi3", "Evaindi6"})
            tz::db::createTable(db, QString::fromLatin1(table).toLower(),
                                tz::data::layout(QString::fromLatin1(table)));
        // The first four students are in the current table and the fifth only in the
        // former-students table, which is what the consultation tests tell apart.
        student("alumnos", "000001", "O'Neill", "Vidal", "Ana");
        student("alumnos", "000002", "Abad", "Gil", "Luis");
        student("alumnos", "000003", "Bravo", "Cano", "Eva");
        student("alumnos", "000004", "Cano", "Ruiz", "Pío");
        student("halumnos", "000005", "Zamora", "Díez", "Sara");
        enrol("000001", "2026/2027", "P3", "P3A", "A");
        enrol("000002", "2026/2027", "P3", "P3B", "A");
        enrol("000003", "2026/2027", "P3", "P3A", "T");
        enrol("000005", "2026/2027", "P3", "P3A", "F");
        enrol("000004", "2025/2026", "P3", "P3A", "F");
        enrol("000003", "2025/2026", "P3", "P3A", "A");
        enrol("000004", "2013/2014", "P3", "P3A", "F");
        // Year 6: a student who took the course in two schools in the same year, one of them elsewhere.
        enrol("000002", "2023/2024", "P6", "P6A", "F", "99000001");
        enrol("000002", "2023/2024", "P6", "P6A", "T", "28012345");
        // The result tables key the school year by its first year alone, unlike the slash form
        // kept in historia, so stored() is later queried with that single year.
        run(db, QStringLiteral("INSERT INTO evaindi6 (anno, numero, cali, fecha, cmat) VALUES "
                               "('2023', '000002', '8', '2024-05-20', '7,5')"));
        run(db, QStringLiteral("INSERT INTO evaindi3 (numero, anno, cuali, fecha) VALUES "
                               "('000004', '2025', 'BIEN', '2026-05-20')"));
        // Built last, after the tables and rows exist. It is declared after grid, so it is
        // destroyed before the grid it was given.
        entryOnDb = std::make_unique<ResultEntry>(grid, db);
    }

    // Binds the values as parameters, so the apostrophe in a surname goes in as plain text.
    void student(const char* table, const char* numero, const QString& ape1, const QString& ape2,
                 const QString& nomb) {
        run(db, QStringLiteral("INSERT INTO %1 (numero, ape1, ape2, nomb) VALUES (?, ?, ?, ?)").arg(table),
            {numero, ape1, ape2, nomb});
    }

    // Every enrolment is in stage P, and the centre code defaults to the school's own.
    void enrol(const char* numero, const char* anno, const char* curso, const char* grupo, const char* estado,
               const char* codigo = "99000001") {
        run(db,
            QStringLiteral("INSERT INTO historia (numero, anno, etapa, curso, grupo, estado, codigo) "
                           "VALUES (?, ?, 'P', ?, ?, ?, ?)"),
            {numero, anno, curso, grupo, estado, codigo});
    }

    // Returns the chosen column, the date and the window count of all rows for that student and
    // year, so a test can check both the values and that a save did not add a second row. An empty
    // list means no row at all.
    QVariantList stored(const char* table, const char* numero, const char* anno, const QString& column) {
        QSqlQuery q =
            run(db,
                QStringLiteral("SELECT %1, fecha, count(*) OVER () FROM %2 WHERE numero = ? AND anno = ?")
                    .arg(column, QString::fromLatin1(table)),
                {numero, anno});
        if (!q.next())
            return {};
        return {q.value(0), q.value(1), q.value(2)};
    }

    QSqlDatabase db;
    GradeGridModel grid;
    std::unique_ptr<ResultEntry> entryOnDb;
    ResultEntry& entry() { return *entryOnDb; }
    const QString current = QStringLiteral("2026/2027");
};

// Collects row names in grid order, so the expected lists also pin down the order load gives.
QStringList names(const GradeGridModel& grid) {
    QStringList out;
    for (int r = 0; r < grid.rowCount(); ++r)
        out.append(grid.rowAt(r).name);
    return out;
}

} // namespace

// Row 0 is the only P3B student, and the P3A rows are 1 and 2. The group list counts two students
// in P3A because the enrolment marked T is left out there as in the grid.
TEST_F(IndividualSchool, TheCurrentYearListsActiveAndFinishedStudentsByNameWithTheirGroups) {
    entry().load({Level::Third, current, current});
    EXPECT_EQ(names(grid),
              (QStringList{QStringLiteral("Abad Gil, Luis"), QStringLiteral("O'Neill Vidal, Ana"),
                           QStringLiteral("Zamora Díez, Sara")}))
        << "the student who left is not listed; the former one is";
    EXPECT_EQ(grid.value(0, ResultEntry::kGrupo), QStringLiteral("P3B"));
    EXPECT_EQ(entry().rowsOf(QStringLiteral("P3A")), (QList<int>{1, 2}));
    const QList<CourseGroup> groups = ResultEntry::groups(db, Level::Third, current);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups.at(0).grupo, QStringLiteral("P3A"));
    EXPECT_EQ(groups.at(0).students, 2);
}

// For a past year only the F enrolment of that year is listed, so the student marked A in that
// year does not appear. The stored ISO date is shown as day/month/year.
TEST_F(IndividualSchool, APastYearListsOnlyFinishedEnrolmentsWithTheirStoredResult) {
    entry().load({Level::Third, current, QStringLiteral("2025/2026")});
    ASSERT_EQ(names(grid), QStringList{QStringLiteral("Cano Ruiz, Pío")});
    EXPECT_EQ(grid.value(0, ResultEntry::kCuali), QStringLiteral("BIEN"));
    EXPECT_EQ(grid.value(0, ResultEntry::kFecha), QStringLiteral("20/05/2026"));
    EXPECT_EQ(grid.value(0, ResultEntry::kGrupo), QString()) << "no groups for a past year";
    entry().load({Level::Third, current, QString()});
    EXPECT_EQ(grid.rowCount(), 0) << "no school year chosen";
}

// Row 0 is in P3B, row 1 in P3A and row 2 is the former student in P3A. Saving P3A's rows writes a
// row for each listed student, with a null result where none was given, and nothing for P3B.
TEST_F(IndividualSchool, SavingAGroupWritesOnlyItsRowsAndAClearedResultLeavesNulls) {
    entry().load({Level::Third, current, current});
    EXPECT_TRUE(entry().setResult(0, QStringLiteral("SOBRESALIENTE")));
    EXPECT_TRUE(entry().setResult(1, QStringLiteral("NOTABLE")));
    EXPECT_FALSE(entry().setResult(1, QStringLiteral("8"))) << "year 3 takes words";
    entry().save(entry().rowsOf(QStringLiteral("P3A")));
    EXPECT_TRUE(stored("evaindi3", "000002", "2026", QStringLiteral("cuali")).isEmpty()) << "P3B not saved";
    EXPECT_EQ(stored("evaindi3", "000001", "2026", QStringLiteral("cuali")).value(0),
              QStringLiteral("NOTABLE"));
    const QVariantList none = stored("evaindi3", "000005", "2026", QStringLiteral("cuali"));
    ASSERT_FALSE(none.isEmpty()) << "a listed student without a result gets a row";
    EXPECT_TRUE(none.at(0).isNull());

    // Dated, then cleared and saved again: the result and the date go.
    EXPECT_EQ(entry().stampDate({0, 1, 2}, QDate(2027, 5, 21)), 1)
        << "P3B's result is not stored yet, the former student has none";
    // Of the three rows only row 1 is dated, because its result was already saved. Row 0 holds an
    // unsaved result and row 2 has none. The date reaches the grid and, in ISO form, the table.
    EXPECT_EQ(grid.value(1, ResultEntry::kFecha), QStringLiteral("21/05/2027"));
    EXPECT_EQ(grid.value(0, ResultEntry::kFecha), QString());
    EXPECT_EQ(stored("evaindi3", "000001", "2026", QStringLiteral("cuali")).value(1),
              QStringLiteral("2027-05-21"));
    // Clearing the result and saving that row again sets both result and date to null in the same
    // row, so the window count stays one.
    entry().clearResult(1);
    entry().save({1});
    const QVariantList cleared = stored("evaindi3", "000001", "2026", QStringLiteral("cuali"));
    EXPECT_TRUE(cleared.at(0).isNull());
    EXPECT_TRUE(cleared.at(1).isNull());
    EXPECT_EQ(cleared.at(2).toInt(), 1) << "updated in place";
}

// Clearing a date on a past-year row writes the null straight to the table, with no save call.
TEST_F(IndividualSchool, ClearingDatesEmptiesTableAndGrid) {
    entry().load({Level::Third, current, QStringLiteral("2025/2026")});
    entry().clearDate({0});
    EXPECT_EQ(grid.value(0, ResultEntry::kFecha), QString());
    EXPECT_TRUE(stored("evaindi3", "000004", "2025", QStringLiteral("cuali")).at(1).isNull());
}

// The first load finds no year-6 student in the current year. The enrolment inserted without a
// centre code shows after reloading, and year 6 takes a numeric grade where year 3 refused one.
TEST_F(IndividualSchool, TheGroupPrintoutExportsToPdf) {
    entry().load({Level::Sixth, current, current});
    run(db, QStringLiteral("INSERT INTO historia (numero, anno, etapa, curso, grupo, estado) VALUES "
                           "('000001', '2026/2027', 'P', 'P6', 'P6A', 'A')"));
    entry().load({Level::Sixth, current, current});
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_TRUE(entry().setResult(0, QStringLiteral("3")));
    const tz::report::ReportDocument report =
        entry().report(entry().rowsOf(QStringLiteral("P6A")), QStringLiteral("P6A"));
    ASSERT_GE(report.pageCount(), 1);
    const QString text = report.pageText(0);
    EXPECT_TRUE(text.contains(QStringLiteral("EVALUACIÓN INDIVIDUALIZADA  6º PRIMARIA  (Calificaciones)")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Curso académico:  2026/2027   Grupo: P6A")));
    EXPECT_TRUE(text.contains(QStringLiteral("O'Neill Vidal, Ana")));
    // The exported file is checked only by its leading PDF signature.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("frxeva.pdf"));
    tz::report::exportDocument(report, tz::report::ExportFormat::Pdf, pdf);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
}

// The current list holds each student with a year-3 enrolment once, whatever the state, drawn from
// the current table. The former list holds only the student found in the former table.
TEST_F(IndividualSchool, TheConsultationListsStudentsSinceTheEvaluationAndFindsAnApostrophe) {
    const QList<ListedStudent> third = listStudents(db, Level::Third, Origin::Current);
    QStringList listed;
    for (const ListedStudent& s : third)
        listed.append(s.alu);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Abad Gil, Luis"), QStringLiteral("Bravo Cano, Eva"),
                                   QStringLiteral("Cano Ruiz, Pío"), QStringLiteral("O'Neill Vidal, Ana")}))
        << "whatever the state, once each";
    const QList<ListedStudent> former = listStudents(db, Level::Third, Origin::Former);
    ASSERT_EQ(former.size(), 1);
    EXPECT_EQ(former.at(0).numero, QStringLiteral("000005"));

    // Matching compares the typed text with the start of the full name regardless of case. So a
    // prefix with an apostrophe, the whole name in lower case and the bare apostrophe each find
    // the same one student.
    for (const char* typed : {"O'N", "o'neill vidal, ana", "O'"}) {
        const QList<ListedStudent> found = matching(third, QString::fromUtf8(typed));
        ASSERT_EQ(found.size(), 1) << typed;
        EXPECT_EQ(found.at(0).numero, QStringLiteral("000001"));
    }
    // A quoted condition typed as a search finds nothing. A surname that appears second in another
    // name matches only the name it starts.
    EXPECT_TRUE(matching(third, QStringLiteral("' OR '1'='1")).isEmpty());
    EXPECT_EQ(matching(third, QStringLiteral("CANO")).size(), 1) << "the start of the name only";
    EXPECT_EQ(matching(third, {}).size(), 4);

    // The enrolment from before the evaluation is left out, leaving only the later one.
    const QList<LevelEnrolment> fromFirstYear = enrolments(db, Level::Third, QStringLiteral("000004"));
    ASSERT_EQ(fromFirstYear.size(), 1) << "2013/2014 comes before the evaluation";
    EXPECT_EQ(fromFirstYear.at(0).anno, QStringLiteral("2025/2026"));
}

// The year-6 result for one school year is listed once per enrolment of that year, so the two
// enrolments give two entries from one stored row.
TEST_F(IndividualSchool, AStoredRowShowsOncePerEnrolmentOfItsYearAndTheYearSixSavesUpsert) {
    const QList<StoredResult> results = storedResults(db, Level::Sixth, QStringLiteral("000002"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(0).cali, QStringLiteral("8"));
    EXPECT_EQ(results.at(0).cmat, QStringLiteral("7,5"));
    EXPECT_EQ(results.at(0).fecha, QDate(2024, 5, 20));

    EXPECT_TRUE(hasStoredRow(db, Level::Sixth, QStringLiteral("2023/2024"), QStringLiteral("000002")));
    EXPECT_FALSE(hasStoredRow(db, Level::Sixth, QStringLiteral("2024/2025"), QStringLiteral("000002")));
    // The global grade is trimmed before storing. The partial save afterwards keeps it while
    // replacing the partials and the date, and an empty partial is stored as empty.
    saveGlobal(db, QStringLiteral("000002"), QStringLiteral("2023/2024"), QStringLiteral(" 10"),
               QDate(2024, 6, 1));
    savePartials(db, QStringLiteral("000002"), QStringLiteral("2023/2024"), QStringLiteral("9,5"), {},
                 QStringLiteral("0,5"), QDate(2024, 6, 2));
    const QList<StoredResult> after = storedResults(db, Level::Sixth, QStringLiteral("000002"));
    ASSERT_EQ(after.size(), 2) << "updated, not doubled";
    EXPECT_EQ(after.at(0).cali, QStringLiteral("10"));
    EXPECT_EQ(after.at(0).cmat, QStringLiteral("9,5"));
    EXPECT_EQ(after.at(0).clen, QString());
    EXPECT_EQ(after.at(0).fecha, QDate(2024, 6, 2));
    // Saving for a student with no stored row that year adds one.
    saveGlobal(db, QStringLiteral("000001"), QStringLiteral("2026/2027"), QStringLiteral("6"),
               QDate(2027, 6, 1));
    EXPECT_TRUE(hasStoredRow(db, Level::Sixth, QStringLiteral("2026/2027"), QStringLiteral("000001")));
}
