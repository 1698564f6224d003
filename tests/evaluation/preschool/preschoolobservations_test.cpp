/*
 * Tests the observation codes of a pre-school group. Each student row of a GradeGridModel holds
 * the observation fields that PreschoolObservations fills, shifts and clears. It also merges them
 * from a semicolon-separated file read by PreschoolObservationFile and writes them back as file
 * lines. The fixture builds a two-student grid through the observations object, so every test
 * starts from row 0 (000001) and row 1 (000002) with empty codes.
 */
#include "data/worktables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolobservations.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <optional>
#include <QTemporaryDir>

using namespace tz::preschool;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupSelection;

namespace {

// The fields are year, group, course and evaluation, in that order; the file name test below puts
// them together as "2026" from the year, then "I5A", the evaluation "2", the course "I5" and
// "_O.csv".
const GroupSelection kSelection{QStringLiteral("2026/2027"), QStringLiteral("I5A"), QStringLiteral("I5"),
                                QStringLiteral("2")};

class PreschoolObservationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter gives each test its own in-memory connection name, so one test's database
        // never carries into the next.
        static int tests = 0;
        db = tz::db::openInMemory(QStringLiteral("observaciones%1").arg(++tests));
        tz::data::WorkTables::attach(db, dir.filePath(QStringLiteral("trabajo.sqlite")));
        // setUpColumns runs before build, and build fills one row per given student in the order
        // given.
        observations.emplace(db, grid);
        observations->setUpColumns();
        observations->build(kSelection, {{QStringLiteral("000001"), QStringLiteral("Alba Gil, Eva"), {}},
                                         {QStringLiteral("000002"), QStringLiteral("Brea Gil, Ana"), {}}});
    }
    QStringList codes(int row) const {
        // Reads the row's observation fields in the order fields() returns them, so each expected
        // list starts with the first place.
        QStringList list;
        for (const QString& field : PreschoolObservations::fields())
            list << grid.value(row, field);
        return list;
    }

    QTemporaryDir dir;
    QSqlDatabase db;
    GradeGridModel grid;
    // The optional lets the object be constructed in SetUp, once the database and grid exist; it
    // is declared last, so it is destroyed before the grid, the database and the folder that holds
    // the work tables.
    std::optional<PreschoolObservations> observations;
};

TEST_F(PreschoolObservationsTest, AssigningFillsFromTheFirstPlaceAndTakesOneToFourCodes) {
    struct Case {
        QStringList given;
        bool accepted;
        QStringList after;
    };
    // The cases run in order on the same row, so each starts from what the one before left. The
    // five-code list and the empty list are refused and leave the "05" of the second case in
    // place, and that second case clears the places that the first one filled.
    const QList<Case> cases{
        {{"01", "02", "03", "04"}, true, {"01", "02", "03", "04"}},
        {{"05"}, true, {"05", "", "", ""}},
        {{"01", "02", "03", "04", "05"}, false, {"05", "", "", ""}},
        {{}, false, {"05", "", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(observations->assign(0, c.given), c.accepted) << c.given.join(u',').toStdString();
        EXPECT_EQ(codes(0), c.after);
    }
    // The grid counts as changed after the accepted assignments.
    EXPECT_TRUE(grid.isModified());
}

TEST_F(PreschoolObservationsTest, RemovingAnObservationMovesTheLaterOnesUp) {
    const QList<std::pair<int, QStringList>> cases{{1, {"B", "C", "D", ""}},
                                                   {2, {"A", "C", "D", ""}},
                                                   {3, {"A", "B", "D", ""}},
                                                   {4, {"A", "B", "C", ""}}};
    // Each case first refills A to D, so every removal starts from a full row. Places count from
    // 1; for example, removing place 2 closes the gap to A, C, D, "".
    for (const auto& [place, after] : cases) {
        observations->assign(0, {"A", "B", "C", "D"});
        observations->remove(0, place);
        EXPECT_EQ(codes(0), after) << place;
    }
    observations->remove(0, 0); // the name column: nothing
    // The row still holds what the last case (place 4) left, so the call on column 0 changed
    // nothing.
    EXPECT_EQ(codes(0), (QStringList{"A", "B", "C", ""}));
}

TEST_F(PreschoolObservationsTest, TheFileRoundTripsAndLinesOfAnotherSelectionAreIgnored) {
    EXPECT_EQ(PreschoolObservationFile::archivoObservacionesInfantil(kSelection),
              QStringLiteral("2026I5A2I5_O.csv"));
    // The values of a line are number, course, group, four-digit year, evaluation and four
    // observations, then further values. Only the last line, which splits into fewer values,
    // should land in unread.
    const QByteArray file = "000001;I5;I5A;2026;2;01;02;;;3;1;2;\r\n"
                            "000002;I4;I5A;2026;2;07;;;;;;;\r\n" // another course
                            "000002;I5;I5A;2025;2;07;;;;;;;\r\n" // another year
                            "000002;I5;I5A;2026;1;07;;;;;;;\r\n" // another evaluation
                            "000009;I5;I5A;2026;2;07;;;;;;;\r\n" // not in the group
                            "000002;I5;I5A;2026;2;07;;;;\r\n";   // not twelve values
    const PreschoolObservationFile::Read read = PreschoolObservationFile::parse(file);
    EXPECT_EQ(read.unread.size(), 1);
    // merge returns four entries here, as many as the lines of another course, year or evaluation
    // or of a student outside the group. With false it leaves the grid unmodified.
    EXPECT_EQ(observations->merge(read, false).size(), 4);
    EXPECT_EQ(codes(0), (QStringList{"01", "02", "", ""}));
    // The tenth value of the first line, 3, reaches the "fj" column.
    EXPECT_EQ(grid.value(0, QStringLiteral("fj")), QStringLiteral("3"));
    EXPECT_EQ(codes(1), (QStringList{"", "", "", ""}));
    EXPECT_FALSE(grid.isModified());
    // The absences reach the grid, but the file only carries observations; a student without a
    // first observation has no line.
    EXPECT_EQ(PreschoolObservationFile::text(observations->fileLines()),
              QByteArray("000001;I5;I5A;2026;2;01;02;;;;;;\r\n"));
}

TEST_F(PreschoolObservationsTest, AMergeWhileSavingKeepsTheTeachersOwnChanges) {
    observations->merge(PreschoolObservationFile::parse("000001;I5;I5A;2026;2;01;;;;;;;\r\n"
                                                        "000002;I5;I5A;2026;2;02;;;;;;;\r\n"),
                        false);
    observations->assign(0, {"03", "04"});
    // This second merge passes true. Row 0, changed locally since the first merge, keeps 03 and 04
    // over the file's 09. Row 1, untouched locally and absent from this file, is cleared.
    observations->merge(PreschoolObservationFile::parse("000001;I5;I5A;2026;2;09;;;;;;;\r\n"), true);
    EXPECT_EQ(codes(0), (QStringList{"03", "04", "", ""}));
    EXPECT_EQ(codes(1), (QStringList{"", "", "", ""})); // cleared by the other teacher
}

} // namespace
