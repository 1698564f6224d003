/*
 * Tests the window that shows the server's grades, against an in-memory database. The fixture
 * opens and closes a named connection, fills a memeval table, chooses year, group, course and
 * evaluation, and finds grid columns by their header text. One test checks the grid of a chosen
 * group: read-only row selection, hidden key columns, column widths, row count and the exit
 * button. The other checks the message shown when the chosen evaluation has no rows.
 */
#include "evaluation/common/tfrmevalorigen.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTest>

using namespace tz;

namespace {

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override { db = db::openInMemory(QStringLiteral("visor")); }
    void TearDown() override {
        // The fixture's handle is dropped before the named connection is closed, so this copy no
        // longer holds it.
        db = QSqlDatabase();
        db::close(QStringLiteral("visor"));
    }
    // The grades of the server as the load leaves them: two students of P3A, one of P3B.
    void loadGrades() {
        db::run(db, QStringLiteral(
                        "CREATE TABLE memeval (numero, Apellido1, Apellido2, Nombre, grupo, numero_1, "
                        "anno, curso, n_eval, CN, CS, EF, EP, MU, LC, IDI1, IDI2, MA, REMAE, REF, VEC6, "
                        "AMB)"));
        // Only the first nine columns take values from each row. CN is 'NT' in every row and the
        // other grade columns stay NULL. Every row is for evaluation "1".
        const QVariantList rows[] = {
            {"000101", "Álvarez", "Núñez", "Begoña", "P3A", "000101", "2026/2027", "P3", "1"},
            {"000102", "Zamora", "Peña", "Iker", "P3A", "000102", "2026/2027", "P3", "1"},
            {"000201", "Gil", "Ruiz", "Ana", "P3B", "000201", "2026/2027", "P3", "1"},
        };
        for (const QVariantList& row : rows)
            db::run(
                db,
                QStringLiteral("INSERT INTO memeval (numero, Apellido1, Apellido2, Nombre, grupo, numero_1, "
                               "anno, curso, n_eval, CN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 'NT')"),
                row);
    }
    // Year and course are fixed. The list passes year, group, course and evaluation in that order.
    void choose(Tfrmevalorigen& viewer, const char* group, const char* evaluation) {
        viewer.setSelection({QStringLiteral("2026/2027"), QLatin1String(group), QStringLiteral("P3"),
                             QLatin1String(evaluation)});
    }
    static int column(const Tfrmevalorigen& viewer, const QString& name) {
        const auto* model = viewer.DBGrid1->model();
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == name)
                return c;
        // -1 means no header matched, so a misspelt name gives no valid column.
        return -1;
    }

    QSqlDatabase db;
};

} // namespace

TEST_F(ViewerTest, ShowsTheChosenGroupsGradesReadOnly) {
    loadGrades();
    Tfrmevalorigen viewer(db);
    choose(viewer, "P3A", "1");
    viewer.show();
    EXPECT_EQ(viewer.windowTitle(), QStringLiteral("Calificaciones servidor programa TIZANOVA"));
    // Only the two P3A rows count; the P3B student is left out.
    EXPECT_EQ(viewer.filas(), 2);
    EXPECT_FALSE(viewer.lblvacio->isVisible());
    EXPECT_EQ(viewer.DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(viewer.DBGrid1->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(viewer.DBGrid1->verticalHeader()->isVisible());
    for (const char* hidden : {"numero", "grupo", "numero_1", "anno", "curso", "n_eval"})
        EXPECT_TRUE(viewer.DBGrid1->isColumnHidden(column(viewer, QLatin1String(hidden)))) << hidden;
    const struct {
        const char* name;
        int width;
    } widths[] = {{"Apellido1", 150}, {"Apellido2", 150}, {"Nombre", 200}, {"CN", 25}, {"MA", 25},
                  {"REMAE", 50},      {"REF", 25},        {"VEC6", 35},    {"AMB", 30}};
    for (const auto& w : widths) {
        const int c = column(viewer, QLatin1String(w.name));
        EXPECT_FALSE(viewer.DBGrid1->isColumnHidden(c)) << w.name;
        EXPECT_EQ(viewer.DBGrid1->columnWidth(c), w.width) << w.name;
    }
    const int surname = column(viewer, QStringLiteral("Apellido1"));
    // Zamora, the second P3A row inserted, must be the grid's second row.
    EXPECT_EQ(viewer.DBGrid1->model()->index(1, surname).data().toString(), QStringLiteral("Zamora"));
    QTest::mouseClick(viewer.BtnSalir, Qt::LeftButton);
    EXPECT_FALSE(viewer.isVisible());
}

TEST_F(ViewerTest, AnEvaluationTheServerHasNotGradedSaysSo) {
    // The first pass has no memeval table at all; the second has the table but no rows for
    // evaluation "2". Each pass builds a fresh viewer and must show zero rows and the message.
    for (const bool gradesLoaded : {false, true}) {
        if (gradesLoaded)
            loadGrades();
        Tfrmevalorigen viewer(db);
        choose(viewer, "P3A", "2");
        viewer.show();
        EXPECT_EQ(viewer.filas(), 0);
        EXPECT_TRUE(viewer.lblvacio->isVisible());
        EXPECT_EQ(viewer.lblvacio->text(),
                  QStringLiteral("Aún no hay datos grabados en el servidor del programa TIZANOVA"));
    }
}
