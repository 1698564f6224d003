/*
 * Checks EnrolmentTable, a working copy of enrolments kept in the school database's vdraluprob
 * table, against a group's PlanDatabase file. vuelcaABS fills the table from the file and
 * actualizaABS writes it back, and sentinel rows appear in the table but never in the file.
 */
#include "platform/db/database.h"
#include "supportplans/enrolmenttable.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace tz::supportplans;

namespace {

Inscripcion fila(const char* anno, const char* numero, const char* clave) {
    return {QString::fromLatin1(anno), QString::fromLatin1(numero), QString::fromLatin1(clave)};
}

// Each test gets an in-memory school database with an empty vdraluprob table, and a new plan file
// in a temporary folder.
class EnrolmentTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        school = tz::db::openInMemory(QStringLiteral("enrolment_test"));
        tz::db::run(
            school,
            QStringLiteral("CREATE TABLE vdraluprob (anno TEXT, numero TEXT, clave TEXT, observa TEXT)"));
        ASSERT_TRUE(dir.isValid());
        fichero.abre(dir.filePath(QStringLiteral("PLAN_P5A.ABS")));
    }
    void TearDown() override {
        // The handle is dropped first so no copy of the connection is still held when the named
        // connection is closed.
        school = QSqlDatabase();
        tz::db::close(QStringLiteral("enrolment_test"));
    }
    QSqlDatabase school;
    QTemporaryDir dir;
    PlanDatabase fichero;
};

} // namespace

TEST_F(EnrolmentTableTest, LoadingAGroupLeavesOnlyItsRowsAndOneSentinel) {
    EnrolmentTable tabla(school);
    tabla.aseguraCentinela(QStringLiteral("2026"));
    // A second call adds nothing: one sentinel, 999999 with key 100, stays.
    tabla.aseguraCentinela(QStringLiteral("2026"));
    EXPECT_EQ(tabla.filas(), QList<Inscripcion>{fila("2026", "999999", "100")});
    tabla.inscribe(fila("2026", "2001", "102")); // another group's, from the start-up download

    fichero.inscribe(fila("2026", "1001", "104"));
    fichero.inscribe(fila("2025", "1001", "102"));
    // Loading for 2026 drops every row already there, the other group's 2001 too. It leaves the
    // file's rows of both years, in the file's order, plus one sentinel now numbered 999998.
    tabla.vuelcaABS(fichero, QStringLiteral("2026"));
    EXPECT_EQ(tabla.filas(), (QList<Inscripcion>{fila("2026", "1001", "104"), fila("2025", "1001", "102"),
                                                 fila("2026", "999998", "100")}));
}

TEST_F(EnrolmentTableTest, EnrolAndWithdrawGoBackToTheFileWithoutSentinelsAndKeepThePlan) {
    EnrolmentTable tabla(school);
    tabla.vuelcaABS(fichero, QStringLiteral("2026"));
    EXPECT_TRUE(tabla.inscribe(fila("2026", "1001", "102")));
    // The same year, student and key a second time is refused.
    EXPECT_FALSE(tabla.inscribe(fila("2026", "1001", "102")));
    tabla.actualizaABS(fichero);
    // Written back, the file holds the enrolment but not the sentinel that the load put in the
    // table.
    EXPECT_EQ(fichero.inscripciones(), QList<Inscripcion>{fila("2026", "1001", "102")});

    Plan plan;
    plan.anno = QStringLiteral("2026");
    plan.numero = QStringLiteral("1001");
    plan.tipo = QStringLiteral("102");
    plan.textos[0] = QStringLiteral("trayectoria");
    fichero.guardaPlan(plan);
    EXPECT_TRUE(tabla.daDeBaja(fila("2026", "1001", "102")));
    tabla.actualizaABS(fichero);
    // The withdrawal empties the file's enrolments while the plan written above stays.
    EXPECT_TRUE(fichero.inscripciones().isEmpty());
    EXPECT_TRUE(fichero.plan(plan.anno, plan.numero, plan.tipo));

    tabla.inscribe(fila("2026", "1001", "102"));
    tabla.actualizaABS(fichero);
    // Enrolling again leaves the stored plan's text as it was.
    EXPECT_EQ(fichero.plan(plan.anno, plan.numero, plan.tipo)->textos[0], QStringLiteral("trayectoria"));
}
