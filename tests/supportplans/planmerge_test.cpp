/*
 * Tests mezclaPlanes, which folds the server's copy of a group's plan file into the teacher's
 * local copy. The fixture first builds one common file, then copies it so both sides start
 * identical. Each side is then edited through its own short-lived connection. mezcla() merges the
 * server copy into the local one. local() opens the merged local file once and keeps that
 * connection, so the tests call cierra() before they merge again or copy the file. The cases cover
 * the counts returned, a later whole-plan edit or deletion winning, withdrawals surviving, rows
 * with no change record, and a bad copy that throws and leaves the local file unchanged.
 */
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "supportplans/plandatabase.h"
#include "supportplans/planmerge.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace tz::supportplans;

namespace {

const QString kAnno = QStringLiteral("2026");

// Fields go in the order year, student number, plan key; the year is always kAnno.
Inscripcion alta(const char* numero, const char* clave) {
    return {kAnno, QString::fromLatin1(numero), QString::fromLatin1(clave)};
}

// Only the first text is filled, so tests compare textos[0] alone.
Plan plan(const char* numero, const char* tipo, const QString& trayectoria) {
    Plan p;
    p.anno = kAnno;
    p.numero = QString::fromLatin1(numero);
    p.tipo = QString::fromLatin1(tipo);
    p.textos[0] = trayectoria;
    return p;
}

// Two computers' copies of one group's file: the teacher's here (`local`) and the one on the server
// (`servidor`), each edited through its own connection. Edits follow one another by at least a
// millisecond, as a teacher's do.
class PlanMergeTest : public ::testing::Test {
protected:
    // Neither path exists yet; comun creates the server file by opening it, and the local file is
    // a copy of it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        rutaLocal = dir.filePath(QStringLiteral("PLAN_P5A.ABS"));
        rutaServidor = dir.filePath(QStringLiteral("COPIA.ABS"));
    }
    // Both copies start as the same file, as after a download.
    void comun(const std::function<void(PlanDatabase&)>& edita) {
        {
            PlanDatabase db;
            db.abre(rutaServidor);
            edita(db);
        }
        // QFile::copy refuses to overwrite an existing file, so without this removal a second
        // comun call would fail the assert.
        QFile::remove(rutaLocal);
        ASSERT_TRUE(QFile::copy(rutaServidor, rutaLocal));
        // The pause makes every later edit on either side newer than the common state.
        pausa();
    }
    void enServidor(const std::function<void(PlanDatabase&)>& edita) { edita_(rutaServidor, edita); }
    void enLocal(const std::function<void(PlanDatabase&)>& edita) { edita_(rutaLocal, edita); }
    ResultadoMezcla mezcla() { return mezclaPlanes(rutaLocal, rutaServidor); }
    // Opened lazily, this connection is reused by every later call until a test closes it.
    PlanDatabase& local() {
        if (!abierta.abierta())
            abierta.abre(rutaLocal);
        return abierta;
    }

    QTemporaryDir dir;
    QString rutaLocal;
    QString rutaServidor;

private:
    // With 3 ms between edits, the order of enLocal and enServidor calls is also the order of
    // their change times, which the newer-wins cases depend on.
    static void pausa() { QThread::msleep(3); }
    void edita_(const QString& ruta, const std::function<void(PlanDatabase&)>& edita) {
        {
            PlanDatabase db;
            db.abre(ruta);
            edita(db);
        }
        pausa();
    }
    PlanDatabase abierta;
};

} // namespace

TEST_F(PlanMergeTest, ANewerServerCopyBringsTheOtherTeachersPlansAndKeepsOurs) {
    comun([](PlanDatabase&) {});
    enServidor([](PlanDatabase& db) {
        db.inscribe(alta("1002", "104"));
        db.guardaPlan(plan("1002", "104", QStringLiteral("de la otra tutora")));
        db.guardaMaterias(kAnno, QStringLiteral("1002"),
                          {{QStringLiteral("Matemáticas"), QStringLiteral("Cálculo"), {}}});
    });
    enLocal([](PlanDatabase& db) {
        db.inscribe(alta("1001", "102"));
        db.guardaPlan(plan("1001", "102", QStringLiteral("mío")));
    });

    // Only rows taken from the server are counted: the 1002 plan, its one area list and its
    // enrolment, so each count is 1; the local 1001 plan is already there.
    const ResultadoMezcla r = mezcla();
    EXPECT_EQ(r.planes, 1);
    EXPECT_EQ(r.areas, 1);
    EXPECT_EQ(r.inscripciones, 1);
    EXPECT_EQ(local().inscripciones(), (QList<Inscripcion>{alta("1001", "102"), alta("1002", "104")}));
    EXPECT_EQ(local().plan(kAnno, QStringLiteral("1001"), QStringLiteral("102"))->textos[0],
              QStringLiteral("mío"));
    EXPECT_EQ(local().plan(kAnno, QStringLiteral("1002"), QStringLiteral("104"))->textos[0],
              QStringLiteral("de la otra tutora"));
    EXPECT_EQ(local().materias(kAnno, QStringLiteral("1002")).size(), 1);

    // Merging the same copy again changes nothing.
    local().cierra();
    // After the first merge the local file holds everything the server copy has, so nothing is
    // newer and cambiado() is false.
    EXPECT_FALSE(mezcla().cambiado());
}

TEST_F(PlanMergeTest, TwoTeachersEditingDifferentPlansOfTheGroupBothKeepTheirWork) {
    comun([](PlanDatabase& db) {
        db.guardaPlan(plan("1001", "102", QStringLiteral("inicial 1001")));
        db.guardaPlan(plan("1002", "104", QStringLiteral("inicial 1002")));
        db.guardaMaterias(kAnno, QStringLiteral("1002"),
                          {{QStringLiteral("Música"), QStringLiteral("inicial"), {}}});
    });
    enServidor(
        [](PlanDatabase& db) { db.guardaPlan(plan("1001", "102", QStringLiteral("editado por Ana"))); });
    enLocal([](PlanDatabase& db) {
        db.guardaPlan(plan("1002", "104", QStringLiteral("editado por Luis")));
        db.guardaMaterias(kAnno, QStringLiteral("1002"),
                          {{QStringLiteral("Música"), QStringLiteral("Luis"), {}}});
    });

    mezcla();
    EXPECT_EQ(local().plan(kAnno, QStringLiteral("1001"), QStringLiteral("102"))->textos[0],
              QStringLiteral("editado por Ana"));
    EXPECT_EQ(local().plan(kAnno, QStringLiteral("1002"), QStringLiteral("104"))->textos[0],
              QStringLiteral("editado por Luis"));
    EXPECT_EQ(local().materias(kAnno, QStringLiteral("1002"))[0].plan, QStringLiteral("Luis"));
}

TEST_F(PlanMergeTest, TheLaterEditOfOnePlanWinsWholeAndSoDoesALaterDeletion) {
    comun([](PlanDatabase& db) {
        db.guardaPlan(plan("1001", "102", QStringLiteral("inicial")));
        db.guardaPlan(plan("1003", "103", QStringLiteral("en blanco pronto")));
        db.guardaMaterias(kAnno, QStringLiteral("1003"),
                          {{QStringLiteral("Música"), QStringLiteral("a"), {}}});
    });
    // The local edit comes first, so the server's edit of the same plan is later and replaces it
    // whole.
    enLocal([](PlanDatabase& db) { db.guardaPlan(plan("1001", "102", QStringLiteral("antes, aquí"))); });
    enServidor([](PlanDatabase& db) {
        db.guardaPlan(plan("1001", "102", QStringLiteral("después, en el servidor")));
        // The deletion is also later than anything local, so the plan does not come back from the
        // local side.
        db.borraPlan(kAnno, QStringLiteral("1003"), QStringLiteral("103"));
        db.guardaMaterias(kAnno, QStringLiteral("1003"), {});
    });

    mezcla();
    EXPECT_EQ(local().plan(kAnno, QStringLiteral("1001"), QStringLiteral("102"))->textos[0],
              QStringLiteral("después, en el servidor"));
    EXPECT_FALSE(local().plan(kAnno, QStringLiteral("1003"), QStringLiteral("103")));
    EXPECT_TRUE(local().materias(kAnno, QStringLiteral("1003")).isEmpty());
}

TEST_F(PlanMergeTest, WithdrawnStudentsStayWithdrawnOnWhicheverSideTheyWereWithdrawn) {
    comun([](PlanDatabase& db) {
        db.inscribe(alta("1001", "102"));
        db.inscribe(alta("1002", "103"));
        db.inscribe(alta("1003", "104"));
    });
    enLocal([](PlanDatabase& db) { db.daDeBaja(alta("1001", "102")); });
    enServidor([](PlanDatabase& db) {
        db.daDeBaja(alta("1002", "103"));
        // A server-side plan change on top of the withdrawal, so the copies differ in more than
        // enrolments.
        db.guardaPlan(plan("1004", "102", QStringLiteral("cambio ajeno que fuerza la mezcla")));
    });

    mezcla();
    EXPECT_EQ(local().inscripciones(), QList<Inscripcion>{alta("1003", "104")});

    // The merged file goes to the server; the next merge there does not bring them back either.
    local().cierra();
    // The merged local file becomes the server copy, as after a send; the empty local edit then
    // precedes a second merge.
    QFile::remove(rutaServidor);
    ASSERT_TRUE(QFile::copy(rutaLocal, rutaServidor));
    enLocal([](PlanDatabase&) {});
    mezcla();
    EXPECT_EQ(local().inscripciones(), QList<Inscripcion>{alta("1003", "104")});
}

TEST_F(PlanMergeTest, AnEnrolmentAfterTheOtherSidesWithdrawalStays) {
    comun([](PlanDatabase& db) { db.inscribe(alta("1001", "102")); });
    // The server withdrawal happens before the local re-enrolment, so the enrolment is the latest
    // change and stays.
    enServidor([](PlanDatabase& db) { db.daDeBaja(alta("1001", "102")); });
    enLocal([](PlanDatabase& db) {
        db.daDeBaja(alta("1001", "102"));
        db.inscribe(alta("1001", "102"));
    });
    mezcla();
    EXPECT_TRUE(local().estaInscrito(alta("1001", "102")));
}

TEST_F(PlanMergeTest, RowsWithoutChangeTimesAreOnlyAddedWhenMissing) {
    comun([](PlanDatabase& db) {
        db.guardaPlan(plan("1001", "102", QStringLiteral("servidor")));
        db.inscribe(alta("1001", "102"));
    });
    enLocal([](PlanDatabase& db) { db.guardaPlan(plan("1001", "102", QStringLiteral("local"))); });
    enServidor([](PlanDatabase& db) { db.guardaPlan(plan("1002", "103", QStringLiteral("solo servidor"))); });
    for (const QString& ruta : {rutaLocal, rutaServidor}) {
        PlanDatabase db;
        db.abre(ruta);
        // Emptying cambiosplan on both files removes every change time. The local plan text then
        // stays as it is, only the missing 1002 plan is added, and the shared enrolment is not
        // duplicated.
        tz::db::run(db.db(), QStringLiteral("DELETE FROM cambiosplan"));
    }

    mezcla();
    EXPECT_EQ(local().plan(kAnno, QStringLiteral("1001"), QStringLiteral("102"))->textos[0],
              QStringLiteral("local"));
    EXPECT_TRUE(local().plan(kAnno, QStringLiteral("1002"), QStringLiteral("103")));
    EXPECT_EQ(local().inscripciones().size(), 1);
}

TEST_F(PlanMergeTest, ACopyThatIsNotAPlanFileLeavesTheLocalFileAsItWas) {
    comun([](PlanDatabase& db) { db.guardaPlan(plan("1001", "102", QStringLiteral("mío"))); });
    {
        QFile f(rutaServidor);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // 4096 bytes of 'x' are not a database, so the merge throws, and the byte comparison below
        // shows the local file was not touched.
        f.write(QByteArray(4096, 'x'));
    }
    const QByteArray antes = [&] {
        QFile f(rutaLocal);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_THROW(mezcla(), tz::Error);
    QFile f(rutaLocal);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
}
