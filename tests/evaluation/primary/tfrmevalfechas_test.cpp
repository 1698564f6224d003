// The evaluation dates window offscreen on a real SQLite school database: it shows the school
// year's dates and no gesture of the grid changes them.
#include "data/schooltables.h"
#include "evaluation/primary/tfrmevalfechas.h"
#include "platform/db/database.h"
#include "platform/ui/avisos.h"

#include <gtest/gtest.h>
#include <QAbstractItemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Each test gets a fresh in-memory database named "fechasventana" holding one vdrevaluacion table,
// laid out by tz::data::layout, and three stage 'P' rows: two of 2023/2024 and one of 2022/2023
// that the window must leave out.
class EvalFechasWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // context is what the window is built from: school is the connection it reads, and
        // schoolYear picks which rows show.
        context.school = tz::db::openInMemory(QStringLiteral("fechasventana"));
        context.schoolYear = QStringLiteral("2023/2024");
        tz::db::createTable(context.school, QStringLiteral("vdrevaluacion"),
                            tz::data::layout(QStringLiteral("vdrevaluacion")));
        // Dates are stored as yyyy-mm-dd; the tests expect the grid to show them as dd/mm/yyyy, so
        // 2023-12-20 appears as 20/12/2023.
        for (const auto& [anno, curso, evaluacion, fecha] :
             {std::tuple{"2023/2024", "P3", "1", "2023-12-20"},
              std::tuple{"2023/2024", "P3", "2", "2024-03-22"},
              std::tuple{"2022/2023", "P3", "1", "2022-12-21"}})
            tz::db::run(context.school,
                        QStringLiteral("INSERT INTO vdrevaluacion (anno, etapa, curso, evaluacion, fecha) "
                                       "VALUES (?, 'P', ?, ?, ?)"),
                        {QString::fromLatin1(anno), QString::fromLatin1(curso),
                         QString::fromLatin1(evaluacion), QString::fromLatin1(fecha)});
    }
    void TearDown() override {
        // Clearing context first drops the connection handle it holds before the database is
        // closed by name.
        context = {};
        tz::db::close(QStringLiteral("fechasventana"));
    }

    // Reads the display text of column c from every model row, top to bottom; for column 4 of the
    // fixture's data that is {"20/12/2023", "22/03/2024"}.
    static QStringList column(const QTableView* grid, int c) {
        QStringList values;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            values.append(grid->model()->index(r, c).data().toString());
        return values;
    }

    RunContext context;
    ScriptedAvisos avisos;
};

TEST_F(EvalFechasWindowTest, ShowsTheSchoolYearsDates) {
    TFrmEvalFechas window(context);
    window.show();
    // The labels and grid are checked only once the offscreen window is exposed; the ASSERT stops
    // the test if it never is.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Fechas de evaluación"));
    EXPECT_EQ(window.Label2->text(), QStringLiteral("Curso académico"));
    EXPECT_EQ(window.DBText1->text(), QStringLiteral("2023/2024"));
    EXPECT_EQ(window.BitBtn1->text(), QStringLiteral("&Salir"));
    // Column 0 holds only 2023/2024: the 2022/2023 row is filtered out by the school year.
    EXPECT_EQ(column(window.DBGrid1, 0),
              (QStringList{QStringLiteral("2023/2024"), QStringLiteral("2023/2024")}));
    EXPECT_EQ(column(window.DBGrid1, 4),
              (QStringList{QStringLiteral("20/12/2023"), QStringLiteral("22/03/2024")}));
    // A normal load must show no message at all.
    EXPECT_TRUE(avisos.shown.isEmpty());

    window.BitBtn1->click();
    EXPECT_FALSE(window.isVisible());
}

// The gestures run one after another on the same window, so each one meets the state the earlier
// ones left; after Down the current row is row 1, while the final edit() targets row 0 again.
TEST_F(EvalFechasWindowTest, NoGestureEditsInsertsOrDeletesADate) {
    TFrmEvalFechas window(context);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTableView* grid = window.DBGrid1;
    const QModelIndex fecha = grid->model()->index(0, 4);
    grid->setFocus();
    // Focus and a current date cell are set first so the key presses go to that cell.
    grid->setCurrentIndex(fecha);

    const auto gestures = {
        std::function<void()>([&] { QTest::keyClick(grid, Qt::Key_F2); }),
        std::function<void()>([&] { QTest::keyClicks(grid, QStringLiteral("01/01/2000")); }),
        std::function<void()>([&] {
            const QPoint centre = grid->visualRect(fecha).center();
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
        }),
        std::function<void()>([&] { QTest::keyClick(grid, Qt::Key_Delete); }),
        std::function<void()>([&] { QTest::keyClick(grid, Qt::Key_Insert); }),
        std::function<void()>([&] { QTest::keyClick(grid, Qt::Key_Down); }),
        std::function<void()>([&] { grid->edit(fecha); }),
    };
    for (const auto& gesture : gestures) {
        gesture();
        // No QLineEdit child in the grid means no editor opened; the date column must still hold
        // the same two values after every gesture.
        EXPECT_EQ(grid->findChild<QLineEdit*>(), nullptr) << "an editor opened";
        EXPECT_EQ(column(grid, 4), (QStringList{QStringLiteral("20/12/2023"), QStringLiteral("22/03/2024")}));
    }
    EXPECT_TRUE(avisos.shown.isEmpty());
}

TEST_F(EvalFechasWindowTest, AnUnreadableTableIsReportedAndLeavesTheGridEmpty) {
    // Dropping the table makes the window's read fail: the grid must end up empty and exactly one
    // message with some text must be shown.
    tz::db::run(context.school, QStringLiteral("DROP TABLE vdrevaluacion"));
    TFrmEvalFechas window(context);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.DBGrid1->model()->rowCount(), 0);
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_FALSE(avisos.shown.first().text.isEmpty());
}

} // namespace
