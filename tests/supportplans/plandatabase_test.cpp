/*
 * Checks the group's plan file and its helpers: the file name and folder derived from the data
 * folder and the group, the literal for each plan type, and the TDMplaneslomloe module that
 * prepares the folder and connects. The PlanDatabase tests cover refused files, plans found by
 * year, student and type, a student's area plans replaced as one set, enrolments without
 * sentinels, writing a working table back, and read-only opening. Change times in cambiosplan are
 * checked by resetting them to a fixed old value and seeing which rows a later call restamps.
 */
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "supportplans/planfiles.h"
#include "supportplans/plantypes.h"
#include "supportplans/tdmplaneslomloe.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz::supportplans;

namespace {

// Builds a 2026 plan with only the first text section filled.
Plan planCon(const QString& numero, const QString& tipo, const QString& trayectoria) {
    Plan p;
    p.anno = QStringLiteral("2026");
    p.numero = numero;
    p.tipo = tipo;
    p.textos[0] = trayectoria;
    return p;
}

Inscripcion alta(const QString& numero, const QString& clave) {
    return {QStringLiteral("2026"), numero, clave};
}

// The change times the file keeps, by unit and key.
QString momento(const PlanDatabase& db, const QString& unidad, const QString& numero, const QString& clave) {
    // Returns an empty string when no change was recorded, so a missing row differs from any
    // stamp.
    QSqlQuery q =
        tz::db::run(db.db(),
                    QStringLiteral("SELECT momento FROM cambiosplan WHERE unidad = ? AND numero = ? "
                                   "AND clave = ?"),
                    {unidad, numero, clave});
    return q.next() ? q.value(0).toString() : QString();
}

// A failed ASSERT here only returns from this helper, so the test goes on with the file unwritten.
void writeFile(const QString& path, const QByteArray& contents) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(contents);
}

class PlanDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The path does not exist yet, so abre in its default mode creates the file.
        db.abre(dir.filePath(QStringLiteral("PLAN_P5A.ABS")));
    }
    QTemporaryDir dir;
    PlanDatabase db;
};

} // namespace

// The group's second character picks the folder, which replaces the data folder's last four
// characters. The expected paths show that a trailing separator is dropped first, so
// "/srv/escuela/datos" loses "atos" and becomes "/srv/escuela/dplanes3".
TEST(PlanFiles, NamesAndLocalFolderFollowTheDataFolderLessItsLastFourCharacters) {
    struct Case {
        const char* datos;
        const char* grupo;
        const char* ruta;
    };
    const Case cases[] = {
        {"/home/ana/.local/share/Tizanova/Data", "P5A",
         "/home/ana/.local/share/Tizanova/planes5/PLAN_P5A.ABS"},
        {"/home/ana/.local/share/Tizanova/Data/", "P1B",
         "/home/ana/.local/share/Tizanova/planes1/PLAN_P1B.ABS"},
        // the last four characters go whatever they are
        {"/srv/escuela/datos", "P3A", "/srv/escuela/dplanes3/PLAN_P3A.ABS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rutaFicheroPlan(QString::fromUtf8(c.datos), QString::fromUtf8(c.grupo)),
                  QString::fromUtf8(c.ruta))
            << c.datos;
    }
    EXPECT_EQ(nombreFicheroPlan(QStringLiteral("P5A")), QStringLiteral("PLAN_P5A.ABS"));
    // Names that are empty, too short, too long or hold path characters throw tz::Error instead of
    // giving a name.
    for (const char* malo : {"", "P5", "../", "P/A", "P5AB"})
        EXPECT_THROW(nombreFicheroPlan(QString::fromUtf8(malo)), tz::Error) << malo;
}

TEST(PlanTypes, LiteralsOfTheThreeTypesAndNoneForAnyOtherKey) {
    EXPECT_EQ(literalPlan(QStringLiteral("102")), QStringLiteral("PLAN ESPECÍFICO DE REFUERZO"));
    EXPECT_EQ(literalPlan(QStringLiteral("103")), QStringLiteral("PLAN DE ENRIQUECIMIENTO CURRICULAR"));
    EXPECT_EQ(literalPlan(QStringLiteral("104")), QStringLiteral("PLAN DE RECUPERACIÓN"));
    // "1020" starts like a known key yet gets no literal, so only an exact key matches.
    for (const char* otro : {"100", "001", "", "1020"})
        EXPECT_TRUE(literalPlan(QString::fromLatin1(otro)).isEmpty()) << otro;
}

TEST(PlanDataModule, PreparesTheGroupFolderAndCreatesAMissingFileWithTheTables) {
    QTemporaryDir dir;
    const QString datos = dir.filePath(QStringLiteral("Data"));
    TDMplaneslomloe dm;
    // The group's folder, planes4 beside Data, is created here, before any file is opened.
    dm.preparaGrupo(datos, QStringLiteral("P4B"));
    EXPECT_EQ(dm.nombreFicheroPlan(), QStringLiteral("PLAN_P4B.ABS"));
    EXPECT_EQ(dm.rutaFicheroPlan(), dir.filePath(QStringLiteral("planes4/PLAN_P4B.ABS")));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("planes4"))).exists());

    dm.conectaABS();
    EXPECT_TRUE(dm.BASEDATOS.inscripciones().isEmpty());
    dm.BASEDATOS.inscribe(alta(QStringLiteral("1001"), QStringLiteral("102")));
    dm.desconecta();
    // Reconnecting finds the enrolment written before, so conectaABS opens an existing file
    // instead of replacing it.
    dm.conectaABS(); // the file is kept, not created again
    EXPECT_EQ(dm.BASEDATOS.inscripciones().size(), 1);
}

TEST(PlanDataModule, AFolderThatCannotBeCreatedStopsWithTheDatabaseProblem) {
    QTemporaryDir dir;
    // A plain file takes the name the folder needs, so the folder cannot be made.
    writeFile(dir.filePath(QStringLiteral("planes5")), "not a folder");
    TDMplaneslomloe dm;
    try {
        dm.preparaGrupo(dir.filePath(QStringLiteral("Data")), QStringLiteral("P5A"));
        FAIL() << "a file where the folder goes";
    } catch (const tz::Error& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Existe un problema con la base de datos y no podemos continuar")));
    }
    // Connecting after the failed preparation still throws.
    EXPECT_THROW(dm.conectaABS(), tz::Error);
}

TEST(PlanDatabaseFiles, RefusesWhatIsNotAPlanFileOfThisProgram) {
    QTemporaryDir dir;
    const QString basura = dir.filePath(QStringLiteral("basura.ABS"));
    // Repeated fifty times, these bytes make a file of some size that is not a database.
    writeFile(basura, QByteArray("PK\x03\x04 not a database at all, just some bytes", 44).repeated(50));
    const QString otra = dir.filePath(QStringLiteral("otra.ABS"));
    {
        // A valid database with none of the plan tables.
        QSqlDatabase raw = tz::db::openFile(otra, QStringLiteral("otra"));
        tz::db::run(raw, QStringLiteral("CREATE TABLE x (a TEXT)"));
    }
    // The handle left scope above, so the named connection is no longer in use when it is closed.
    tz::db::close(QStringLiteral("otra"));
    const QString moderna = dir.filePath(QStringLiteral("moderna.ABS"));
    {
        PlanDatabase db;
        db.abre(moderna);
        // A real plan file whose SQLite user_version is then set to 99.
        tz::db::run(db.db(), QStringLiteral("PRAGMA user_version = 99"));
    }
    for (const QString& path : {basura, otra, moderna}) {
        PlanDatabase db;
        try {
            db.abre(path);
            ADD_FAILURE() << path.toStdString() << " opened";
        } catch (const tz::Error& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se puede abrir el archivo de planes")))
                << e.message().toStdString();
        }
        EXPECT_FALSE(db.abierta());
    }
    PlanDatabase db;
    // Read-only mode never creates a missing file: opening throws and nothing appears on disk.
    EXPECT_THROW(db.abre(dir.filePath(QStringLiteral("falta.ABS")), PlanDatabase::Modo::SoloLectura),
                 tz::Error);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("falta.ABS"))));
}

TEST_F(PlanDatabaseTest, PlansKeepLongTextsAndAreFoundByYearStudentAndType) {
    // Twelve thousand non-ASCII characters check that long texts come back whole.
    Plan largo = planCon(QStringLiteral("1001"), QStringLiteral("104"), QString(12000, u'ñ'));
    // Semicolons, newlines and both kinds of quote must come back unchanged.
    largo.textos[7] = QStringLiteral("Seguimiento;\ncon \"comillas\" y 'apóstrofos'");
    largo.textos[10] = QStringLiteral("T11 viaja entero");
    db.guardaPlan(largo);
    db.guardaPlan(planCon(QStringLiteral("1001"), QStringLiteral("102"), QStringLiteral("otro tipo")));

    EXPECT_EQ(db.plan(QStringLiteral("2026"), QStringLiteral("1001"), QStringLiteral("104")), largo);
    // Year, student and type must all match, so another year or a shorter student number finds
    // nothing.
    EXPECT_FALSE(db.plan(QStringLiteral("2025"), QStringLiteral("1001"), QStringLiteral("104")));
    EXPECT_FALSE(db.plan(QStringLiteral("2026"), QStringLiteral("100"), QStringLiteral("104")));

    largo.textos[0] = QStringLiteral("corregido");
    db.guardaPlan(largo); // the same key: replaced, not added
    // Two plans remain, 104 and 102, so saving 104 again replaced its row.
    EXPECT_EQ(db.planesAlumno(QStringLiteral("1001")).size(), 2);
    EXPECT_EQ(db.plan(QStringLiteral("2026"), QStringLiteral("1001"), QStringLiteral("104"))->textos[0],
              QStringLiteral("corregido"));

    EXPECT_TRUE(db.borraPlan(QStringLiteral("2026"), QStringLiteral("1001"), QStringLiteral("104")));
    // Deleting reports whether a row went, so a second delete returns false.
    EXPECT_FALSE(db.borraPlan(QStringLiteral("2026"), QStringLiteral("1001"), QStringLiteral("104")));
    EXPECT_EQ(db.planesAlumno(QStringLiteral("1001")).size(), 1);
    // A default Plan counts as blank, while largo, with filled sections, does not.
    EXPECT_TRUE(Plan{}.seccionesEnBlanco());
    EXPECT_FALSE(largo.seccionesEnBlanco());
}

TEST_F(PlanDatabaseTest, AreaPlansAreReplacedAsOneSetInTheirOrderAndAnUnchangedSetIsNotRestamped) {
    // The duplicate Matemáticas entry and the empty teachers must survive, in the given order.
    const QList<AreaPlan> areas{
        {QStringLiteral("Matemáticas"), QStringLiteral("Cálculo"), QStringLiteral("11111111H")},
        {QStringLiteral("Lengua Castellana y Literatura"), QStringLiteral("Lectura"), {}},
        {QStringLiteral("Matemáticas"), QStringLiteral("Repetida"), {}}};
    db.guardaMaterias(QStringLiteral("2026"), QStringLiteral("1001"), areas);
    db.guardaMaterias(QStringLiteral("2026"), QStringLiteral("1002"), {{QStringLiteral("Música"), {}, {}}});
    EXPECT_EQ(db.materias(QStringLiteral("2026"), QStringLiteral("1001")), areas);

    // Every change time is set to a fixed old value so that a restamp shows as a later string.
    // This format compares in time order.
    tz::db::run(db.db(), QStringLiteral("UPDATE cambiosplan SET momento = '2000-01-01T00:00:00.000'"));
    db.guardaMaterias(QStringLiteral("2026"), QStringLiteral("1001"), areas);
    // Saving the same set again left the area stamp, kept under an empty key, at the old value.
    EXPECT_EQ(momento(db, QStringLiteral("areas"), QStringLiteral("1001"), QStringLiteral("")),
              QStringLiteral("2000-01-01T00:00:00.000"));
    db.guardaMaterias(QStringLiteral("2026"), QStringLiteral("1001"), {areas[1]});
    EXPECT_EQ(db.materias(QStringLiteral("2026"), QStringLiteral("1001")), QList<AreaPlan>{areas[1]});
    // A different set replaces the old one whole and is restamped.
    EXPECT_GT(momento(db, QStringLiteral("areas"), QStringLiteral("1001"), QStringLiteral("")),
              QStringLiteral("2000-01-01T00:00:00.000"));
    // Student 1002's set is untouched by 1001's changes.
    EXPECT_EQ(db.materias(QStringLiteral("2026"), QStringLiteral("1002")).size(), 1);
}

TEST_F(PlanDatabaseTest, EnrolmentIsKeptOnceWithoutSentinelsAndAWithdrawalKeepsThePlan) {
    EXPECT_TRUE(db.inscribe(alta(QStringLiteral("1001"), QStringLiteral("102"))));
    EXPECT_FALSE(db.inscribe(alta(QStringLiteral("1001"), QStringLiteral("102"))));
    // 999998 with key 100 is a sentinel and is refused.
    EXPECT_FALSE(db.inscribe(alta(QStringLiteral("999998"), QStringLiteral("100"))));
    db.guardaPlan(planCon(QStringLiteral("1001"), QStringLiteral("102"), QStringLiteral("texto")));

    // Withdrawing removes the enrolment only; the plan written above stays.
    EXPECT_TRUE(db.daDeBaja(alta(QStringLiteral("1001"), QStringLiteral("102"))));
    EXPECT_FALSE(db.estaInscrito(alta(QStringLiteral("1001"), QStringLiteral("102"))));
    EXPECT_TRUE(db.plan(QStringLiteral("2026"), QStringLiteral("1001"), QStringLiteral("102")));
    // the withdrawal is recorded
    EXPECT_FALSE(
        momento(db, QStringLiteral("alta"), QStringLiteral("1001"), QStringLiteral("102")).isEmpty());
    // The file itself refuses a sentinel row written straight in SQL, not only through inscribe.
    EXPECT_THROW(
        tz::db::run(db.db(), QStringLiteral("INSERT INTO vdraluproB VALUES ('2026', '999999', '100')")),
        tz::Error);
}

TEST_F(PlanDatabaseTest, WritingTheWorkingTableBackTouchesOnlyTheRowsThatDiffer) {
    db.inscribe(alta(QStringLiteral("1001"), QStringLiteral("102")));
    db.inscribe(alta(QStringLiteral("1002"), QStringLiteral("104")));
    // Stamps are reset so the checks below can tell which rows the write-back touched.
    tz::db::run(db.db(), QStringLiteral("UPDATE cambiosplan SET momento = '2000-01-01T00:00:00.000'"));

    // The list keeps 1001, leaves out 1002, names 1003 twice and carries a sentinel.
    db.actualizaInscripciones({alta(QStringLiteral("1001"), QStringLiteral("102")),
                               alta(QStringLiteral("1003"), QStringLiteral("103")),
                               alta(QStringLiteral("1003"), QStringLiteral("103")),
                               alta(QStringLiteral("999998"), QStringLiteral("100"))});

    // 1003 is stored once and the sentinel is dropped.
    EXPECT_EQ(db.inscripciones(), (QList<Inscripcion>{alta(QStringLiteral("1001"), QStringLiteral("102")),
                                                      alta(QStringLiteral("1003"), QStringLiteral("103"))}));
    // 1001 was in both lists, so its stamp stays old, while 1002's removal is stamped.
    EXPECT_EQ(momento(db, QStringLiteral("alta"), QStringLiteral("1001"), QStringLiteral("102")),
              QStringLiteral("2000-01-01T00:00:00.000"));
    EXPECT_GT(momento(db, QStringLiteral("alta"), QStringLiteral("1002"), QStringLiteral("104")),
              QStringLiteral("2000-01-01T00:00:00.000"));
}

// The file is written in the default mode first, then opened read-only through BASEDATOSHIST.
TEST(PlanDatabaseFiles, ReadOnlyFilesAreReadButNeverWritten) {
    QTemporaryDir dir;
    const QString ruta = dir.filePath(QStringLiteral("PLAN_P4AH.ABS"));
    {
        PlanDatabase db;
        db.abre(ruta);
        db.guardaPlan(
            planCon(QStringLiteral("1001"), QStringLiteral("103"), QStringLiteral("del año pasado")));
    }
    TDMplaneslomloe dm;
    dm.BASEDATOSHIST.abre(ruta, PlanDatabase::Modo::SoloLectura);
    EXPECT_EQ(dm.BASEDATOSHIST.planesAlumno(QStringLiteral("1001")).size(), 1);
    EXPECT_THROW(dm.BASEDATOSHIST.inscribe(alta(QStringLiteral("1001"), QStringLiteral("103"))), tz::Error);
}
