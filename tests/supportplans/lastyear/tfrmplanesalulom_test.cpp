/*
 * Checks the window that lists a student's plans from last year's file, shows one in a read-only
 * Tfrmplaneslomloeh and copies it into this year's file. The fixture gives the window a RunContext
 * with the school database and the year 2025/2026. It collects the notices shown in ScriptedAvisos
 * and puts one recovery plan with seven areas in last year's file. request builds the window's
 * input from the year, student number, student name and a file path.
 */
#include "platform/ui/avisos.h"
#include "supportplans/editor/planfixture.h"
#include "supportplans/lastyear/tfrmplanesalulom.h"
#include "supportplans/lastyear/tfrmplaneslomloeh.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tz::supportplans;

namespace {

class LastYearWindowTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    tz::test::PlanFile lastYear{folder.path(), QStringLiteral("PLAN_P4AH.ABS")};
    tz::test::PlanFile current{folder.path(), QStringLiteral("PLAN_P5A.ABS")};
    tz::test::PlanSchool school;
    ScriptedAvisos avisos;
    RunContext context;

    void SetUp() override {
        context.school = school.db();
        context.schoolYear = QStringLiteral("2025/2026");
        tz::db::run(lastYear.db(),
                    QStringLiteral("INSERT INTO planeslomloe (anno, numero, tipo, T1, T7) VALUES "
                                   "('2024', '100201', '104', 'Trayectoria previa', 'Áreas previas')"));
        // Seven areas are more than the viewer's five on-screen slots, so both the overflow tab
        // and the printed pages are exercised.
        for (int i = 1; i <= 7; ++i)
            tz::db::run(
                lastYear.db(),
                QStringLiteral("INSERT INTO planmatelomloe VALUES ('2024', '100201', ?, ?, '11111111A')"),
                {QStringLiteral("Área %1").arg(i), QStringLiteral("Plan %1").arg(i)});
    }
    LastYearPlansRequest request(const QString& lastYearFile) const {
        return {QStringLiteral("2025/2026"), QStringLiteral("100201"), QStringLiteral("García López, Ana"),
                lastYearFile};
    }
};

// A path to a missing file brings one notice and an empty list, and the copy button then does
// nothing.
TEST_F(LastYearWindowTest, AMissingFileIsToldAndLeavesTheListEmpty) {
    Tfrmplanesalulom window(context, current.plans(),
                            request(folder.filePath(QStringLiteral("PLAN_P9ZH.ABS"))));
    window.FormShow();
    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("No se ha encontrado archivo con planes.")});
    EXPECT_EQ(window.grid->rowCount(), 0);
    EXPECT_EQ(window.emptyNote->text(), QStringLiteral("No hay planes en el histórico"));
    QTest::mouseClick(window.btncopiar, Qt::LeftButton);
    EXPECT_FALSE(window.copied());
}

TEST_F(LastYearWindowTest, ViewsThePlanReadOnlyAndCopiesItIntoThisYear) {
    Tfrmplanesalulom window(context, current.plans(), request(lastYear.path()));
    window.FormShow();
    ASSERT_EQ(window.grid->rowCount(), 1);
    EXPECT_EQ(window.grid->item(0, 1)->text(), QStringLiteral("PLAN DE RECUPERACIÓN"));

    bool viewed = false;
    // Clicking btnver opens the viewer modally, so this check is queued first on a zero timer and
    // runs inside the dialog's event loop; reject() closes it so the click returns.
    QTimer::singleShot(0, [&] {
        auto* viewer = qobject_cast<Tfrmplaneslomloeh*>(QApplication::activeModalWidget());
        ASSERT_NE(viewer, nullptr);
        viewed = true;
        // The viewer labels the plan with last year's school year, 2024/2025, while its report
        // values carry this year's.
        EXPECT_EQ(viewer->lblanno->text(), QStringLiteral("2024/2025"));
        EXPECT_TRUE(viewer->memos[0]->isReadOnly());
        EXPECT_EQ(viewer->memos[0]->toPlainText(), QStringLiteral("Trayectoria previa"));
        EXPECT_FALSE(viewer->btngrabar->isVisible());
        // Five area slots on screen and a tab that points to the print for the rest.
        EXPECT_EQ(viewer->PC1->count(), 6);
        EXPECT_EQ(viewer->areaTexts[4]->toPlainText(), QStringLiteral("Plan 5"));
        EXPECT_EQ(viewer->reportValues().anno, QStringLiteral("2025/2026"));
        // Index 6 is the seventh area, beyond the five on screen, so the print still holds every
        // area.
        EXPECT_EQ(viewer->reportValues().areaPages[6].plan, QStringLiteral("Plan 7"));
        viewer->reject();
    });
    QTest::mouseClick(window.btnver, Qt::LeftButton);
    // Fails if the dialog never opened and the queued check never ran.
    EXPECT_TRUE(viewed);

    QTest::mouseClick(window.btncopiar, Qt::LeftButton);
    // copied() gives the key of the copied plan, and stays empty until a copy succeeds.
    ASSERT_TRUE(window.copied());
    EXPECT_EQ(window.copied()->tipo, QStringLiteral("104"));
    EXPECT_EQ(avisos.texts().last(), QStringLiteral("El plan ha sido insertado en el curso actual."));
    EXPECT_EQ(current.count(QStringLiteral("planeslomloe"), QStringLiteral("anno = '2025'")), 1);
    // All seven area rows are copied under 2025, not just the five the viewer shows.
    EXPECT_EQ(current.count(QStringLiteral("planmatelomloe"), QStringLiteral("anno = '2025'")), 7);
}

} // namespace
