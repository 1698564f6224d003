/*
 * Checks copying a student's plan from last year's plan file into this year's. plansOf lists what
 * last year's file holds for one student, and copyPlan copies one plan, keyed by year, student
 * number and type, under a new year. SetUp gives student 100201 a recovery plan (104) with filled
 * sections and two area rows with teachers, plus an enrichment plan (103), and gives another
 * student a plan. Each test reads the copy's outcome, the current file's sync state and its row
 * counts.
 */
#include "exchange/databasefileexchange.h"
#include "supportplans/editor/planfixture.h"
#include "supportplans/lastyear/lastyearplans.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace tz::supportplans;
using lastyear::CopyOutcome;

namespace {

// The same key is given to DatabaseSyncState::load and save for the current file's state.
const QString kClave = QStringLiteral("pupitresmadrugador");

class LastYearCopyTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    tz::test::PlanFile lastYear{folder.path(), QStringLiteral("PLAN_P4AH.ABS")};
    tz::test::PlanFile current{folder.path(), QStringLiteral("PLAN_P5A.ABS")};

    void SetUp() override {
        // Last year's recovery plan of 100201 with two area plans, and an enrichment plan.
        tz::db::run(lastYear.db(),
                    QStringLiteral(
                        "INSERT INTO planeslomloe VALUES ('2024', '100201', '104', 'T1 previo', 'T2 previo', "
                        "'', '', '', '', 'Áreas previas', 'Seguimiento previo', 'nueve', 'diez', 'once'), "
                        "('2024', '100201', '103', 'Enriquecer', '', '', '', '', '', '', '', '', '', ''), "
                        "('2024', '100777', '102', 'Otro alumno', '', '', '', '', '', '', '', '', '', '')"));
        tz::db::run(
            lastYear.db(),
            QStringLiteral("INSERT INTO planmatelomloe VALUES ('2024', '100201', 'Matemáticas', 'Tablas', "
                           "'11111111A'), ('2024', '100201', 'Música', 'Ritmo', '22222222B')"));
    }
    // Copies the 2024 plan of 100201 with the given type into the current file as year 2025.
    CopyOutcome copy(const QString& tipo) {
        return lastyear::copyPlan(lastYear.plans(), {QStringLiteral("2024"), QStringLiteral("100201"), tipo},
                                  current.plans(), QStringLiteral("2025"));
    }
};

TEST_F(LastYearCopyTest, ListsTheStudentsPlansInTheFilesOrder) {
    // The other student's plan is left out, so two of the three rows come back. Recovery comes
    // first, as inserted, with its literal taken from the type.
    const QList<lastyear::StoredPlan> plans = lastyear::plansOf(lastYear.plans(), QStringLiteral("100201"));
    ASSERT_EQ(plans.size(), 2);
    EXPECT_EQ(plans.at(0).tipo, QStringLiteral("104"));
    EXPECT_EQ(plans.at(0).literal, QStringLiteral("PLAN DE RECUPERACIÓN"));
    EXPECT_EQ(plans.at(1).anno, QStringLiteral("2024"));
    EXPECT_TRUE(lastyear::plansOf(lastYear.plans(), QStringLiteral("000000")).isEmpty());
}

TEST_F(LastYearCopyTest, ARecoveryPlanComesWithItsAreasWithoutTeachersReplacingThisYearsAreas) {
    // This year's file already holds a 2025 area row for the student and a 2024 one, so the test
    // can see what the copy replaces and what it leaves.
    tz::db::run(current.db(),
                QStringLiteral("INSERT INTO planmatelomloe VALUES ('2025', '100201', 'Refuerzo', "
                               "'De este año', '11111111A'), ('2024', '100201', 'Inglés (BIL)', "
                               "'Del año pasado aquí', '')"));
    EXPECT_EQ(copy(QStringLiteral("104")), CopyOutcome::Copied);
    // A copy marks the current file as having changes not yet sent.
    EXPECT_TRUE(tz::exchange::DatabaseSyncState::load(current.path(), kClave).unsent);

    // Sections T1, T7 and T8 come across, while T9, 'nueve' last year, ends null or empty.
    EXPECT_EQ(current.count(
                  QStringLiteral("planeslomloe"),
                  QStringLiteral("anno = '2025' AND numero = '100201' AND tipo = '104' AND T1 = 'T1 previo' "
                                 "AND T7 = 'Áreas previas' AND T8 = 'Seguimiento previo' "
                                 "AND coalesce(T9, '') = ''")),
              1);
    // Two 2025 rows means this year's Refuerzo row was replaced, not added to.
    EXPECT_EQ(current.count(QStringLiteral("planmatelomloe"), QStringLiteral("anno = '2025'")), 2);
    // Both copied areas arrive with an empty teacher, though last year's rows named one.
    EXPECT_EQ(current.count(
                  QStringLiteral("planmatelomloe"),
                  QStringLiteral("anno = '2025' AND profesor = '' AND materia IN ('Matemáticas', 'Música')")),
              2);
    // Other years' area rows are not this plan's.
    EXPECT_EQ(current.count(QStringLiteral("planmatelomloe"), QStringLiteral("anno = '2024'")), 1);
    // The copy also enrols the student in the plan's type for 2025.
    EXPECT_EQ(current.count(QStringLiteral("vdraluproB"),
                            QStringLiteral("anno = '2025' AND numero = '100201' AND clave = '104'")),
              1);
}

TEST_F(LastYearCopyTest, APlanTheStudentHasThisYearIsNotCopiedNorEnrolledAgain) {
    tz::db::run(current.db(), QStringLiteral("INSERT INTO planeslomloe (anno, numero, tipo, T1) "
                                             "VALUES ('2025', '100201', '103', 'Ya escrito')"));
    // The state is saved as sent, so the next check shows that a refused copy does not mark the
    // file unsent.
    tz::exchange::DatabaseSyncState{false, {}, {}}.save(current.path(), kClave); // as if sent meanwhile
    EXPECT_EQ(copy(QStringLiteral("103")), CopyOutcome::AlreadyExists);
    EXPECT_FALSE(tz::exchange::DatabaseSyncState::load(current.path(), kClave).unsent);
    // Only the row written this year remains, and no enrolment is added.
    EXPECT_EQ(current.count(QStringLiteral("planeslomloe")), 1);
    EXPECT_EQ(current.count(QStringLiteral("vdraluproB")), 0);

    // Enrolled already but without the plan: the plan comes, the enrolment is not doubled.
    tz::db::run(current.db(), QStringLiteral("INSERT INTO vdraluproB VALUES ('2025', '100201', '104')"));
    // The plan is copied even though the enrolment exists, and the enrolment count stays at one.
    EXPECT_EQ(copy(QStringLiteral("104")), CopyOutcome::Copied);
    EXPECT_EQ(current.count(QStringLiteral("vdraluproB")), 1);
    // A plan other than recovery leaves the area rows alone.
    EXPECT_EQ(current.count(QStringLiteral("planmatelomloe")), 2);
}

} // namespace
