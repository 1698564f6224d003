/*
 * Tests TDMDatosPersonales, which loads a school's personal tables into working tables that the
 * windows query. cargaDatoPersonales filters them by what one teacher may see, and
 * cargaDatoPersonalesDirector loads them whole for the management; both return a list of failed
 * steps. Each test starts from the demo school: the encrypted package is extracted into a new data
 * folder, and the plain tables are imported into the school database, so the load works on fields
 * that are already plain. Expected results are worked out from the plain tables in C++, apart from
 * the SQL under test. After a load, no personal table file may remain in the data folder.
 */
#include "data/schooldatabase.h"
#include "data/schooltables.h"
#include "data/tdmdatospersonales.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/zip/zip.h"
#include "support/demoschool.h"

#include <gtest/gtest.h>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <unistd.h>

using namespace tz;
using tz::data::SchoolDatabase;

namespace {

const test::GeneratedSchool& demoSchool() {
    return test::demoSchool();
}

// A load that went through without a failed step, or the steps that failed.
::testing::AssertionResult noFailures(const QStringList& failures) {
    // An empty list passes; otherwise every failure message is shown in the gtest output, one per
    // line.
    if (failures.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failures.join(u'\n').toStdString();
}

// Reads a field by name through the table's field index and converts the value to a string.
QString cell(const dbf::Table& table, const dbf::Record& row, const char* field) {
    return row.value(table.fieldIndex(QLatin1String(field))).toString();
}

// The school as the import leaves it, the personal fields already plain, and the data folder as the
// download leaves it. The deciphering itself is tested with the shell.
class PersonalDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each SetUp uses a new folder name (Data1, Data2…). Some tests call TearDown and SetUp
        // again inside one run, and home stays the same across those calls.
        dataFolder = home.filePath(QStringLiteral("Data%1").arg(++m_setUps));
        zip::extractAll(demoSchool().summary().aesPackage, demoSchool().summary().secrets.aesPassword,
                        dataFolder);
        // Opened on the temporary home, then filled with each plain table under the schema name
        // that tableLayout gives for its file.
        db = SchoolDatabase::open(home.path());
        for (auto it = demoSchool().summary().plainTables.cbegin();
             it != demoSchool().summary().plainTables.cend(); ++it)
            db::importTable(db, it.value(), data::tableLayout(it.key()).name);
    }
    void TearDown() override {
        // The handle is released before close, so no copy of QSqlDatabase keeps the connection
        // open.
        db = QSqlDatabase();
        SchoolDatabase::close();
    }
    // Collects the first column of every row as a set, so row order and duplicates are ignored.
    QSet<QString> column(const QString& sql, const QVariantList& values = {}) {
        QSet<QString> out;
        QSqlQuery q = db::run(db, sql, values);
        while (q.next())
            out.insert(q.value(0).toString());
        return out;
    }
    int count(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q = db::run(db, sql, values);
        // Returns -1 when the query yields no row. A count(*) always yields one row, so -1 marks a
        // failed query.
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Lists the entries of the data folder whose names match a personal table file in any letter
    // case; after a load the list must be empty.
    QStringList personalFilesLeft() const {
        QStringList left;
        for (const QString& entry : QDir(dataFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            if (data::personalTableFiles().contains(entry, Qt::CaseInsensitive))
                left.append(entry);
        return left;
    }

    QTemporaryDir home;
    QString dataFolder;
    QSqlDatabase db;

private:
    // Counts the calls to SetUp, to number the data folders.
    int m_setUps = 0;
};

// The students a teacher may see, worked out from the plain tables without SQL: those enrolled in the
// school year in a group that the teacher tutors or teaches that year.
QSet<QString> studentsOf(const QString& dni) {
    const test::GeneratedSchool& d = demoSchool();
    const QString year = d.summary().schoolYear;
    // Grupos and vdrhorarios hold the year as its first four characters, while historia holds the
    // full school year: for example "2023" against "2023/2024".
    const QString year4 = year.left(4);
    QSet<QString> groups;
    const dbf::Table& grupos = d.plain("Grupos.dbf");
    // Adds the groups whose Grupos row carries the teacher's dni for that year.
    for (const dbf::Record& r : grupos.records)
        if (cell(grupos, r, "dni") == dni && cell(grupos, r, "anno") == year4)
            groups.insert(cell(grupos, r, "clave"));
    const dbf::Table& timetable = d.plain("vdrhorarios.dbf");
    // Adds the groups the teacher has in that year's timetable. Rows with no group are skipped, so
    // an empty key cannot match any student.
    for (const dbf::Record& r : timetable.records)
        if (cell(timetable, r, "profesor") == dni && cell(timetable, r, "anno") == year4 &&
            !cell(timetable, r, "grupo").isEmpty())
            groups.insert(cell(timetable, r, "grupo"));
    QSet<QString> students;
    const dbf::Table& historia = d.plain("historia.dbf");
    // A student in several of these groups counts once, because the result is a set.
    for (const dbf::Record& r : historia.records)
        if (cell(historia, r, "anno") == year && groups.contains(cell(historia, r, "grupo")))
            students.insert(cell(historia, r, "numero"));
    return students;
}

// Makes a file impossible to delete for the test's lifetime: immutable as root, a read-only folder
// otherwise.
class Undeletable {
public:
    // Folder permissions do not stop root, so as root the file is made immutable with chattr.
    // Otherwise the folder loses its write bit, which blocks deleting any file in it.
    explicit Undeletable(const QString& file) : m_file(file), m_folder(QFileInfo(file).absolutePath()) {
        if (geteuid() == 0) {
            // execute returns the exit code, and only 0 counts as success. A missing chattr or a
            // filesystem without the flag leaves works() false.
            m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_file}) == 0;
        } else {
            m_readOnly = QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::ExeOwner);
        }
    }
    // Undoes only what took effect, so the temporary folder can be removed afterwards.
    ~Undeletable() {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_file});
        if (m_readOnly)
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // False when neither method worked; the test then skips.
    bool works() const { return m_immutable || m_readOnly; }

private:
    QString m_file;
    QString m_folder;
    bool m_immutable = false;
    bool m_readOnly = false;
};

} // namespace

TEST_F(PersonalDataTest, EachTeacherSeesTheStudentsOfTheirGroups) {
    const demo::Summary& s = demoSchool().summary();
    const struct {
        const char* role;
        QString dni;
    } cases[] = {
        {"tutor", s.tutorDni},
        {"tutor of the mixed group", s.mixedGroupTutorDni},
        {"pre-school tutor", s.preschoolTutorDni},
        {"specialist", s.specialistDni},
        {"nobody", QStringLiteral("00000000T")},
    };
    for (const auto& c : cases) {
        // TearDown followed by SetUp gives each teacher a fresh database and data folder, because
        // every load deletes the personal files.
        TearDown();
        SetUp();
        // Computed from the plain tables before the load runs.
        const QSet<QString> expected = studentsOf(c.dni);
        TDMDatosPersonales personal(db, dataFolder);
        EXPECT_TRUE(noFailures(personal.cargaDatoPersonales(c.dni, s.schoolYear))) << c.role;
        EXPECT_EQ(column(QStringLiteral("SELECT numero FROM alumnos")), expected) << c.role;
        // The count is checked as well as the set, because duplicate rows in alumnos would pass
        // the set comparison but fail the count.
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM alumnos")), expected.size()) << c.role;
        EXPECT_TRUE(personalFilesLeft().isEmpty()) << c.role;
        // For the ordinary tutor, every student of their own group must be visible, and the
        // visible students must be fewer than the whole school, so the filter really leaves
        // someone out.
        if (c.dni == s.tutorDni) {
            EXPECT_TRUE(expected.contains(
                column(QStringLiteral("SELECT numero FROM historia WHERE anno = ? AND grupo = ?"),
                       {s.schoolYear, s.tutorGroup})));
            EXPECT_LT(expected.size(), demoSchool().plain("Alumnos.dbf").records.size());
        }
        // The made-up dni starting with 0 tutors and teaches nothing, so the groups table must end
        // empty.
        if (c.dni.startsWith(u'0')) {
            EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM grupos")), 0);
        }
    }
}

TEST_F(PersonalDataTest, TheTeacherLoadLeavesNoWholeCopyOfThePersonalTables) {
    const demo::Summary& s = demoSchool().summary();
    TDMDatosPersonales personal(db, dataFolder);
    EXPECT_TRUE(noFailures(personal.cargaDatoPersonales(s.tutorDni, s.schoolYear)));
    // The load must leave no table named profedg and none whose name starts with origen.
    EXPECT_EQ(column(QStringLiteral(
                  "SELECT name FROM sqlite_master WHERE name IN ('profedg') OR name LIKE 'origen%'")),
              QSet<QString>{});
    // Groups: those the teacher tutors or teaches, of any year.
    const int tutored = count(QStringLiteral("SELECT count(*) FROM grupos WHERE dni = ?"), {s.tutorDni});
    EXPECT_GT(tutored, 0);
    // Fewer rows than the source, because only the teacher's groups are kept.
    EXPECT_LT(count(QStringLiteral("SELECT count(*) FROM grupos")),
              demoSchool().plain("Grupos.dbf").records.size());
    // Every teacher and the whole timetable, as the windows need them.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM profesores")),
              demoSchool().plain("Profedg.dbf").records.size());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM vdrhorarios")),
              demoSchool().plain("vdrhorarios.dbf").records.size());
    // The grades viewer's rows are of the visible students and the school year only.
    const QSet<QString> graded = column(QStringLiteral("SELECT numero FROM memeval"));
    EXPECT_FALSE(graded.isEmpty());
    // QSet::contains with a set holds only if every graded student is also a visible one.
    EXPECT_TRUE(column(QStringLiteral("SELECT numero FROM alumnos")).contains(graded));
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT anno FROM memeval")), QSet<QString>{s.schoolYear});
    QSqlQuery viewer = db::run(db, QStringLiteral("SELECT * FROM memeval LIMIT 1"));
    QStringList names;
    for (int i = 0; i < viewer.record().count(); ++i)
        names.append(viewer.record().fieldName(i));
    // The column list of memeval is fixed, so it is compared in full and in order as one string.
    EXPECT_EQ(names.join(u','),
              QStringLiteral("numero,Apellido1,Apellido2,Nombre,grupo,numero_1,anno,curso,n_eval,"
                             "CN,CS,EF,EP,MU,LC,IDI1,IDI2,MA,REMAE,REF,VEC6,AMB"));
}

TEST_F(PersonalDataTest, TheManagementLoadSeesTheWholeSchool) {
    const demo::Summary& s = demoSchool().summary();
    TDMDatosPersonales personal(db, dataFolder);
    // The management load applies no filter, so each row count equals the plain table's record
    // count.
    EXPECT_TRUE(noFailures(personal.cargaDatoPersonalesDirector(s.directorDni, s.schoolYear)));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM alumnos")),
              demoSchool().plain("Alumnos.dbf").records.size());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM halumnos")),
              demoSchool().plain("halumnos.dbf").records.size());
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM grupos")),
              demoSchool().plain("Grupos.dbf").records.size());
    EXPECT_TRUE(personalFilesLeft().isEmpty());
    // Claves.dbf is not among the personal files, so it stays after the load.
    EXPECT_TRUE(QFile::exists(dbf::findTable(dataFolder, QStringLiteral("Claves.dbf"))));
}

TEST_F(PersonalDataTest, MemoryTablesHaveTheirFieldsAndLoseNoneOfTheSource) {
    const struct {
        const char* memory;
        const char* source;
        int fields;
    } cases[] = {{"alumnos", "alumnos", 83},
                 {"halumnos", "halumnos", 83},
                 {"profesores", "profedg", 45},
                 {"grupos", "grupos", 12},
                 {"vdrhorarios", "vdrhorarios", 15}};
    // The source column names are read before the load, which may drop the source tables. Names
    // are lowercased, so only letter case may differ between source and copy.
    QMap<QString, QSet<QString>> sources;
    for (const auto& c : cases)
        sources[QLatin1String(c.source)] =
            column(QStringLiteral("SELECT lower(name) FROM pragma_table_info(?)"), {QLatin1String(c.source)});
    TDMDatosPersonales personal(db, dataFolder);
    EXPECT_TRUE(noFailures(personal.cargaDatoPersonalesDirector(demoSchool().summary().directorDni,
                                                                demoSchool().summary().schoolYear)));
    for (const auto& c : cases) {
        const QSet<QString> memory =
            column(QStringLiteral("SELECT lower(name) FROM pragma_table_info(?)"), {QLatin1String(c.memory)});
        // The fixed field count stops the test from passing when both sets are wrong in the same
        // way, for example both empty.
        EXPECT_EQ(memory.size(), c.fields) << c.memory;
        EXPECT_EQ(memory, sources[QLatin1String(c.source)]) << c.memory;
    }
}

TEST_F(PersonalDataTest, PreschoolCopiesOfPrimaryGroupsForATutorWithBothKindsOfPupils) {
    const demo::Summary& s = demoSchool().summary();
    const QString year4 = s.schoolYear.left(4);
    const struct {
        const char* name;
        QString dni;
        bool preschoolPupil; // one pupil of the tutor's primary group moved to a pre-school course
        int copies;
    } cases[] = {
        {"primary pupils only", s.tutorDni, false, 0},
        {"primary and pre-school pupils", s.tutorDni, true, 1},
        {"pre-school tutor", s.preschoolTutorDni, false, 0},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        // Moves the first pupil of the tutor's group in the school year to course I5, so the group
        // holds pupils of both stages.
        if (c.preschoolPupil)
            db::run(db,
                    QStringLiteral(
                        "UPDATE historia SET curso = 'I5' WHERE rowid = (SELECT min(rowid) FROM historia "
                        "WHERE anno = ? AND grupo = ?)"),
                    {s.schoolYear, s.tutorGroup});
        // Counted before the load. The expected number of copies is the per-group figure of the
        // case times this count.
        const int primaryGroups =
            count(QStringLiteral("SELECT count(*) FROM grupos WHERE dni = ? AND anno = ? AND etapa = 'P'"),
                  {c.dni, year4});
        TDMDatosPersonales personal(db, dataFolder);
        EXPECT_TRUE(noFailures(personal.cargaDatoPersonales(c.dni, s.schoolYear)));
        EXPECT_EQ(
            count(QStringLiteral("SELECT count(*) FROM grupos WHERE etapa = 'I' AND dni = ? AND anno = ? AND "
                                 "clave IN (SELECT clave FROM grupos WHERE etapa = 'P' AND anno = ?)"),
                  {c.dni, year4, year4}),
            c.copies * primaryGroups)
            << c.name;
        if (c.copies > 0) {
            EXPECT_EQ(primaryGroups, 1) << c.name;
            QSqlQuery copy =
                db::run(db,
                        QStringLiteral("SELECT clave, xtutor, xtutor2 FROM grupos WHERE etapa = 'I' "
                                       "AND clave = ?"),
                        {s.tutorGroup});
            ASSERT_TRUE(copy.next()) << c.name;
            EXPECT_FALSE(copy.value(1).toString().isEmpty());
            // The copy carries xtutor over but leaves xtutor2 null.
            EXPECT_TRUE(copy.value(2).isNull()); // not copied
        }
    }
}

TEST_F(PersonalDataTest, AFailedStepIsReportedAndTheLoadGoesOn) {
    // Dropping eval makes exactly one step of the load fail, while the other steps must still run.
    db::run(db, QStringLiteral("DROP TABLE eval"));
    TDMDatosPersonales personal(db, dataFolder);
    const QStringList failures =
        personal.cargaDatoPersonales(demoSchool().summary().tutorDni, demoSchool().summary().schoolYear);
    ASSERT_EQ(failures.size(), 1) << failures.join(u'\n').toStdString();
    // A failed step is reported as the error kind, a fixed text naming the table in capitals, and
    // then the database's own message.
    EXPECT_TRUE(
        failures.first().startsWith(QStringLiteral("DbError Error al recuperar los datos de EVAL : ")))
        << failures.first().toStdString();
    EXPECT_TRUE(failures.first().contains(QStringLiteral("eval")));
    EXPECT_GT(count(QStringLiteral("SELECT count(*) FROM alumnos")), 0);
    EXPECT_TRUE(personalFilesLeft().isEmpty());
}

TEST_F(PersonalDataTest, AFileThatCannotBeDeletedIsReportedAndTheOthersGo) {
    // The actual path under which Profedg.dbf exists in the data folder.
    const QString stuck = dbf::findTable(dataFolder, QStringLiteral("Profedg.dbf"));
    ASSERT_FALSE(stuck.isEmpty());
    Undeletable guard(stuck);
    if (!guard.works())
        GTEST_SKIP() << "this system cannot make a file undeletable";
    TDMDatosPersonales personal(db, dataFolder);
    try {
        // borraTablasPersonales tries every file, then throws one Error that names the files it
        // could not delete.
        personal.borraTablasPersonales();
        ADD_FAILURE() << "the failed deletion was not reported";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QFileInfo(stuck).fileName())) << e.message().toStdString();
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se han podido borrar los datos personales")));
    }
    // Only the immutable case leaves a single file behind; the read-only folder blocks every
    // deletion, so the exact remaining list is checked only as root.
    if (geteuid() == 0) {
        EXPECT_EQ(personalFilesLeft(), QStringList{QFileInfo(stuck).fileName()});
    }
}

TEST_F(PersonalDataTest, EveryLetterCaseOfAPersonalFileIsDeleted) {
    // Two more copies under other letter cases. On a case-sensitive filesystem, all three exist
    // side by side, and all must be deleted.
    QFile::copy(dbf::findTable(dataFolder, QStringLiteral("Alumnos.dbf")),
                dataFolder + QStringLiteral("/ALUMNOS.DBF"));
    QFile::copy(dbf::findTable(dataFolder, QStringLiteral("Alumnos.dbf")),
                dataFolder + QStringLiteral("/alumnos.dbf"));
    TDMDatosPersonales personal(db, dataFolder);
    personal.borraTablasPersonales();
    EXPECT_TRUE(personalFilesLeft().isEmpty()) << personalFilesLeft().join(u' ').toStdString();
    // Every copy must go, so the files left equal the fixed count corrected by the optional and
    // extra members that the demo summary lists.
    EXPECT_EQ(QDir(dataFolder).entryList(QDir::Files).size(),
              72 - 10 + demoSchool().summary().optionalMembers.size() +
                  demoSchool().summary().extraMembers.size());
}

TEST_F(PersonalDataTest, SharedQueriesRunOnTheMemoryTables) {
    const demo::Summary& s = demoSchool().summary();
    const QString year = s.schoolYear;
    const QString year4 = year.left(4);
    TDMDatosPersonales personal(db, dataFolder);
    EXPECT_TRUE(noFailures(personal.cargaDatoPersonalesDirector(s.directorDni, year)));
    // The course of the tutor's group in that year, taken from the first row found.
    const QString course = *column(QStringLiteral("SELECT curso FROM grupos WHERE clave = ? AND anno = ?"),
                                   {s.tutorGroup, year4})
                                .begin();
    // Each FDQ method returns a query that has already run; the query is held by value in the case
    // table.
    struct {
        const char* name;
        QSqlQuery query;
        bool rows;
    } cases[] = {
        {"FDQTutor", personal.FDQTutor(s.tutorGroup, year4), true},
        {"FDQPrin", personal.FDQPrin(year), true},
        {"FDQHalumnos", personal.FDQHalumnos(), true},
        {"FDQHalumno", personal.FDQHalumno(*column(QStringLiteral("SELECT numero FROM halumnos")).begin()),
         true},
        {"FDQAlumno", personal.FDQAlumno(year), true},
        {"FDQAlumnoXAnnoGrupo", personal.FDQAlumnoXAnnoGrupo(year, s.tutorGroup, course), true},
        {"FDQalupartiSI", personal.FDQalupartiSI(year, QStringLiteral("001"), year4, s.tutorGroup), false},
        {"FDQalupartiNO", personal.FDQalupartiNO(year, s.tutorGroup, QStringLiteral("001"), year4), true},
        {"FDQProfesores", personal.FDQProfesores(s.tutorGroup, year4), true},
        {"FDQGruposUsuario", personal.FDQGruposUsuario(s.tutorDni, year4), true},
        {"FDQGruposAnno", personal.FDQGruposAnno(year4), true},
        {"FDQCursosInfUsuario", personal.FDQCursosInfUsuario(s.preschoolTutorDni, year4), true},
        {"FDQGruposProfesor", personal.FDQGruposProfesor(s.specialistDni, year4), true},
    };
    // A query is active when its SQL prepared and ran on the working tables. A first row is
    // required only where the case expects rows, so FDQalupartiSI with "001" only has to run.
    for (auto& c : cases) {
        EXPECT_TRUE(c.query.isActive()) << c.name;
        if (c.rows) {
            EXPECT_TRUE(c.query.next()) << c.name;
        }
    }

    // The tutor's name, as the windows print it.
    const dbf::Table& teachers = demoSchool().plain("Profedg.dbf");
    // For the tutor's row in Profedg, FDQTutor's first column must be the name, first surname and
    // second surname, joined by single spaces.
    for (const dbf::Record& r : teachers.records)
        if (cell(teachers, r, "dni") == s.tutorDni) {
            QSqlQuery tutor = personal.FDQTutor(s.tutorGroup, year4);
            ASSERT_TRUE(tutor.next());
            EXPECT_EQ(tutor.value(0).toString(), cell(teachers, r, "nomb") + u' ' +
                                                     cell(teachers, r, "ape1") + u' ' +
                                                     cell(teachers, r, "ape2"));
        }

    // Names in Spanish order.
    QStringList names;
    for (QSqlQuery q = personal.FDQAlumno(year); q.next();)
        names.append(q.value(0).toString());
    QStringList sorted = names;
    // Spanish collation in numeric mode compares runs of digits by value. stable_sort leaves equal
    // names in place, so a list already in this order comes back unchanged.
    QCollator spanish(QLocale(QLocale::Spanish, QLocale::Spain));
    spanish.setNumericMode(true);
    std::stable_sort(sorted.begin(), sorted.end(), spanish);
    EXPECT_EQ(names, sorted);

    // The former students' display name, in SQL and in the handler.
    int former = 0;
    // The aluh column that SQL computes must equal the static helper's result on every row, and
    // every former student must come back.
    for (QSqlQuery q = personal.FDQHalumnos(); q.next(); ++former)
        EXPECT_EQ(q.value(QStringLiteral("aluh")).toString(),
                  TDMDatosPersonales::FDQHalumnosCalcFields(q.record()));
    EXPECT_EQ(former, demoSchool().plain("halumnos.dbf").records.size());
}

// When the second surname is missing, it is dropped with its space; when the name is missing, the
// comma goes too. A null QVariant and an empty QString are both treated as missing.
TEST(FormerStudentName, LeavesOutWhatIsMissing) {
    const struct {
        QVariant ape1, ape2, nomb;
        const char* aluh;
    } cases[] = {
        {QStringLiteral("Núñez"), QStringLiteral("Peña"), QStringLiteral("Begoña"), "Núñez Peña, Begoña"},
        {QStringLiteral("Núñez"), QVariant(), QStringLiteral("Begoña"), "Núñez, Begoña"},
        {QStringLiteral("Núñez"), QString(), QVariant(), "Núñez"},
    };
    for (const auto& c : cases) {
        // Builds a record of string-typed fields holding values that may be null or empty.
        QSqlRecord record;
        for (const auto& [name, value] :
             {std::pair{"ape1", c.ape1}, std::pair{"ape2", c.ape2}, std::pair{"nomb", c.nomb}}) {
            QSqlField field{QLatin1String(name), QMetaType(QMetaType::QString)};
            field.setValue(value);
            record.append(field);
        }
        EXPECT_EQ(TDMDatosPersonales::FDQHalumnosCalcFields(record), QString::fromUtf8(c.aluh));
    }
}

TEST_F(PersonalDataTest, MencionesIsLomcemhUnderItsSchemaName) {
    TDMDatosPersonales personal(db, dataFolder);
    // menciones must show the same rows as lomcemh, and every insert, update and delete made
    // through menciones must land in lomcemh.
    const int rows = count(QStringLiteral("SELECT count(*) FROM lomcemh"));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM menciones")), rows);
    db::run(db, QStringLiteral("INSERT INTO menciones (numero, anno, ma) VALUES (?, ?, ?)"),
            {QStringLiteral("999999"), QStringLiteral("2026"), QStringLiteral("SI")});
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM lomcemh WHERE numero = ? AND ma = ?"),
                    {QStringLiteral("999999"), QStringLiteral("SI")}),
              1);
    db::run(db, QStringLiteral("UPDATE menciones SET ma = ? WHERE numero = ?"),
            {QStringLiteral("NO"), QStringLiteral("999999")});
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM lomcemh WHERE numero = ? AND ma = ?"),
                    {QStringLiteral("999999"), QStringLiteral("NO")}),
              1);
    db::run(db, QStringLiteral("DELETE FROM menciones WHERE numero = ?"), {QStringLiteral("999999")});
    // After the delete, the count is back to where it started, so nothing else was added.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM lomcemh")), rows);
}

TEST_F(PersonalDataTest, FreeingTheModuleDropsThePersonalData) {
    auto personal = std::make_unique<TDMDatosPersonales>(db, dataFolder);
    EXPECT_TRUE(noFailures(
        personal->cargaDatoPersonales(demoSchool().summary().tutorDni, demoSchool().summary().schoolYear)));
    // Destroying the object must drop the working tables it loaded.
    personal.reset();
    EXPECT_EQ(
        column(QStringLiteral("SELECT name FROM sqlite_master WHERE name IN "
                              "('alumnos', 'halumnos', 'profesores', 'grupos', 'vdrhorarios', 'memeval')")),
        QSet<QString>{});
}
