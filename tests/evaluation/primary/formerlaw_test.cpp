// The primary grades of the former laws on a real SQLite school database file: the law of a load, what
// a load shows of religion and its alternative under each law, what the writers put back (the
// objectives marks into the enrolments too), and where the tutor's cursor goes after an entry.
#include "data/schooltables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/primary/formerlawgradestore.h"
#include "evaluation/primary/formerlawgrid.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;
using tz::evaluation::primary::FormerLawGradeStore;
namespace formerlaw = tz::evaluation::primary::formerlaw;

namespace {

// The centre code is written into each enrolment by add(), and the objectives test expects it back
// in historia.codigo.
const QString kCentre = QStringLiteral("99000001");
// This is what a load shows for an area or religion column that the student does not take.
const QString kNotTaken = QStringLiteral("**");

class FormerLawTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The database is a real file in the temporary folder, not an in-memory one; the assertion
        // stops SetUp before opening if the folder could not be made.
        db = tz::db::openFile(folder.filePath(QStringLiteral("escuela.sqlite")),
                              QStringLiteral("leyanterior"));
        for (const char* table : {"eval", "historia", "alumnos"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
    }
    void TearDown() override {
        // The handle is dropped before the named connection is closed, so the connection is no
        // longer in use when it is removed.
        db = {};
        tz::db::close(QStringLiteral("leyanterior"));
    }

    // Gives each student a row in alumnos whose first surname is "Apellido" plus the number. It
    // also adds an active ('A') primary ('P') enrolment in the selection's year, course and group
    // with the given religion code. Last, it writes an eval row keyed by number, year, course and
    // evaluation with the given columns.
    void add(const GroupSelection& s, const QString& numero, const QString& reli, const QVariantMap& eval) {
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, '', ?)"),
                    {numero, QStringLiteral("Apellido") + numero, QStringLiteral("Nombre")});
        tz::db::run(db,
                    QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado, "
                                   "idio2, reli) VALUES (?, ?, ?, 'P', ?, ?, 'A', '00', ?)"),
                    {numero, s.anno, kCentre, s.curso, s.grupo, reli});
        tz::db::upsert(db, QStringLiteral("eval"),
                       {{QStringLiteral("numero"), numero},
                        {QStringLiteral("anno"), s.anno},
                        {QStringLiteral("curso"), s.curso},
                        {QStringLiteral("n_eval"), s.nEval}},
                       eval);
    }

    // The column name goes into the SQL text while the key values are bound. NULL reads as "", and
    // a missing row reads "<sin fila>", so it cannot pass for an empty value.
    QString evalOf(const GroupSelection& s, const QString& numero, const char* column) {
        QSqlQuery q = tz::db::run(db,
                                  QStringLiteral("SELECT coalesce(%1, '') FROM eval WHERE numero = ? AND "
                                                 "anno = ? AND curso = ? AND n_eval = ?")
                                      .arg(QString::fromLatin1(column)),
                                  {numero, s.anno, s.curso, s.nEval});
        return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
    }

    // The role defaults to the tutor, "TUT".
    FormerLawGradeStore store(const GroupSelection& s, const QString& ley,
                              const QString& role = QStringLiteral("TUT")) const {
        return FormerLawGradeStore(db, s, {kCentre, role, false}, ley);
    }

    QTemporaryDir folder;
    QSqlDatabase db;
};

// Every test selection uses group P2A and evaluation "2"; only the year and course vary.
GroupSelection selection(const QString& anno, const QString& curso) {
    return {anno, QStringLiteral("P2A"), curso, QStringLiteral("2")};
}

// Expects exactly one loaded row. When there is none it returns an empty hash, so the later
// expectations fail instead of reading from an empty list.
QHash<QString, QString> only(const tz::evaluation::primary::PrimaryGradeStore::Loaded& loaded) {
    EXPECT_EQ(loaded.rows.size(), 1);
    return loaded.rows.isEmpty() ? QHash<QString, QString>() : loaded.rows.first().values;
}

} // namespace

TEST(FormerLaw, TheLawOfALoadFollowsTheYearAndCourse) {
    struct Case {
        const char* anno4;
        const char* curso;
        const char* ley;
    };
    // In these cases every 2013 load is law "4". In 2014, P2 and P6 stay at "4" while P1 and P5
    // take "5", and 2015 and later give "5".
    for (const Case& c : QList<Case>{{"2013", "P2", "4"},
                                     {"2013", "P1", "4"},
                                     {"2014", "P2", "4"},
                                     {"2014", "P6", "4"},
                                     {"2014", "P1", "5"},
                                     {"2014", "P5", "5"},
                                     {"2015", "P2", "5"},
                                     {"2023", "P4", "5"}}) {
        EXPECT_EQ(formerlaw::leyCarga(QString::fromLatin1(c.anno4), QString::fromLatin1(c.curso)),
                  QString::fromLatin1(c.ley))
            << c.anno4 << ' ' << c.curso;
    }
    // Only the even years are graded here; a course that is not primary selects nothing.
    for (const char* refused : {"P1", "P3", "P5"})
        EXPECT_TRUE(formerlaw::reglaCurso(QString::fromLatin1(refused)).refused) << refused;
    // A course that is not refused gets an option: P4 gives 4, and S1 gives 0 without being
    // refused.
    EXPECT_EQ(formerlaw::reglaCurso(QStringLiteral("P4")).option, 4);
    EXPECT_EQ(formerlaw::reglaCurso(QStringLiteral("S1")).option, 0);
    EXPECT_FALSE(formerlaw::reglaCurso(QStringLiteral("S1")).refused);
}

TEST(FormerLaw, TheTitlesAndButtonsOfEachLaw) {
    const QHash<QString, QString> ley4 = formerlaw::cabeceraGrid(QStringLiteral("4"));
    const QHash<QString, QString> ley5 = formerlaw::cabeceraGrid(QStringLiteral("5"));
    QStringList titles4, titles5;
    // The same seven fields are read under both laws: law 4 leaves a13m, a19c and a19m untitled,
    // while law 5 titles all seven.
    for (const char* field : {"a10c", "a11c", "a12c", "a13c", "a13m", "a19c", "a19m"}) {
        titles4.append(ley4.value(QString::fromLatin1(field)));
        titles5.append(ley5.value(QString::fromLatin1(field)));
    }
    EXPECT_EQ(titles4, (QStringList{"CM", "EA", "EF", "EC", "ECM", "", ""}));
    EXPECT_EQ(titles5, (QStringList{"CN", "CS", "EA", "EF", "EFM", "VAL", "VAM"}));
    // Law 4 grades with five words, law 5 offers ten buttons, and only law 5 allows the measure
    // "PA".
    EXPECT_EQ(formerlaw::botonesNota(QStringLiteral("4")), (QStringList{"IN", "SU", "BI", "NT", "SB"}));
    EXPECT_EQ(formerlaw::botonesNota(QStringLiteral("5")).size(), 10);
    EXPECT_FALSE(formerlaw::medidaPermitida(QStringLiteral("4"), QStringLiteral("PA")));
    EXPECT_TRUE(formerlaw::medidaPermitida(QStringLiteral("5"), QStringLiteral("PA")));
    // columns() holds kMainColumns plus one more.
    EXPECT_EQ(formerlaw::columns().size(), formerlaw::kMainColumns + 1);
}

// Law "4": no religion chosen is "not evaluated", the values column is not this law's; the first
// areas are knowledge of the environment, artistic and physical education and citizenship.
TEST_F(FormerLawTest, LawFourLoadsReligionAsNotEvaluated) {
    const GroupSelection s = selection(QStringLiteral("2013/2014"), QStringLiteral("P2"));
    const QVariantMap eval{{"cmo", "SB"}, {"eao", "NT"}, {"efo", "BI"}, {"eco", "SU"},
                           {"cno", "IN"}, {"reo", "BI"}, {"rem", "RE"}};
    // With religion code "11", the stored reo "BI" and rem "RE" are not shown: a18c reads "NE" and
    // a18m "**".
    add(s, QStringLiteral("000001"), QStringLiteral("11"), eval);
    QHash<QString, QString> v = only(store(s, QStringLiteral("4")).Cargardatos());
    EXPECT_EQ(v.value("a18c"), QStringLiteral("NE"));
    EXPECT_EQ(v.value("a18m"), kNotTaken);
    EXPECT_EQ(v.value("a19c"), kNotTaken);
    EXPECT_EQ(v.value("a19m"), kNotTaken);
    // Under law 4, a10c to a13c read cmo, eao, efo and eco in turn.
    EXPECT_EQ((QStringList{v.value("a10c"), v.value("a11c"), v.value("a12c"), v.value("a13c")}),
              (QStringList{"SB", "NT", "BI", "SU"}));

    // A chosen religion keeps its grade.
    const GroupSelection other{s.anno, QStringLiteral("P4A"), QStringLiteral("P4"), s.nEval};
    // The same eval values under religion code "01", in another group and course.
    add(other, QStringLiteral("000002"), QStringLiteral("01"), eval);
    v = only(store(other, QStringLiteral("4")).Cargardatos());
    EXPECT_EQ(v.value("a18c"), QStringLiteral("BI"));
    EXPECT_EQ(v.value("a18m"), QStringLiteral("RE"));
    EXPECT_EQ(v.value("a19c"), kNotTaken);
}

// Law "5": social values (religion code "15") are graded in the values column but kept in the
// religion columns of `eval`, where the save puts them back.
TEST_F(FormerLawTest, LawFiveKeepsSocialValuesInTheReligionColumns) {
    const GroupSelection s = selection(QStringLiteral("2016/2017"), QStringLiteral("P2"));
    // The three students have religion code "15", code "01" and no code; 000001 also carries a cno
    // grade.
    add(s, QStringLiteral("000001"), QStringLiteral("15"), {{"reo", "7"}, {"rem", "RE"}, {"cno", "8"}});
    add(s, QStringLiteral("000002"), QStringLiteral("01"), {{"reo", "6"}, {"rem", "ACS"}});
    add(s, QStringLiteral("000003"), QStringLiteral(""), {{"reo", "5"}});

    GradeGridModel grid;
    grid.setColumns(formerlaw::columns());
    grid.setRows(store(s, QStringLiteral("5")).Cargardatos().rows);
    // rowOf finds rows by student number, so the checks do not depend on the order setRows gave
    // them.
    const int values = grid.rowOf(QStringLiteral("000001"));
    const int religion = grid.rowOf(QStringLiteral("000002"));
    const int none = grid.rowOf(QStringLiteral("000003"));
    // For code "15", the religion columns show "**" and the values columns a19c and a19m take reo
    // and rem; under law 5, a10c reads cno.
    EXPECT_EQ(grid.value(values, "a18c"), kNotTaken);
    EXPECT_EQ(grid.value(values, "a18m"), kNotTaken);
    EXPECT_EQ(grid.value(values, "a19c"), QStringLiteral("7"));
    EXPECT_EQ(grid.value(values, "a19m"), QStringLiteral("RE"));
    EXPECT_EQ(grid.value(values, "a10c"), QStringLiteral("8"));
    EXPECT_EQ(grid.value(religion, "a18c"), QStringLiteral("6"));
    // Code "01" keeps its religion grade in a18c and has no values column, and the student with no
    // code gets "**" in all four columns.
    EXPECT_EQ(grid.value(religion, "a19c"), kNotTaken);
    for (const char* field : {"a18c", "a18m", "a19c", "a19m"})
        EXPECT_EQ(grid.value(none, field), kNotTaken) << field;

    grid.setEditableFields(formerlaw::editableFields(QStringLiteral("TUT")));
    EXPECT_TRUE(grid.setValue(values, "a19c", "9"));
    EXPECT_TRUE(grid.setValue(values, "a19m", "PA"));
    // a18c of the values student is "**", so the edit is refused even though the tutor may edit
    // that column.
    EXPECT_FALSE(grid.setValue(values, "a18c", "3")) << "not taken";
    EXPECT_TRUE(grid.isModified());
    // grabar returns 3 here, with three students loaded. The a19c and a19m edits land back in reo
    // and rem of 000001, cno keeps its 8, and 000003, who has no religion, keeps the 5 it was
    // loaded with.
    EXPECT_EQ(store(s, QStringLiteral("5")).grabar(grid, QDate(2017, 3, 1)), 3);
    EXPECT_EQ(evalOf(s, QStringLiteral("000001"), "reo"), QStringLiteral("9"));
    EXPECT_EQ(evalOf(s, QStringLiteral("000001"), "rem"), QStringLiteral("PA"));
    EXPECT_EQ(evalOf(s, QStringLiteral("000001"), "cno"), QStringLiteral("8"));
    EXPECT_EQ(evalOf(s, QStringLiteral("000002"), "reo"), QStringLiteral("6"));
    EXPECT_EQ(evalOf(s, QStringLiteral("000003"), "reo"), QStringLiteral("5")) << "no religion: untouched";

    // The social values teacher sees only the students of the option.
    const tz::evaluation::primary::PrimaryGradeStore::Loaded val =
        store(s, QStringLiteral("5"), QStringLiteral("VAL")).Cargardatos();
    ASSERT_EQ(val.rows.size(), 1);
    // 000001 is the student with code "15", the code that religionDelRol gives for VAL in
    // TheRoleRule.
    EXPECT_EQ(val.rows.first().key, QStringLiteral("000001"));
}

// Under law "4" the first areas go back to their own columns, and citizenship not taught is written
// empty.
TEST_F(FormerLawTest, LawFourWritesItsOwnAreas) {
    // P5 in 2013/2014 is law 4 with no citizenship, so a13c loads as "**".
    const GroupSelection s = selection(QStringLiteral("2013/2014"), QStringLiteral("P5"));
    add(s, QStringLiteral("000001"), QStringLiteral("01"), {{"eco", "BI"}, {"ecm", "RE"}, {"cno", "IN"}});
    GradeGridModel grid;
    grid.setColumns(formerlaw::columns());
    grid.setRows(store(s, QStringLiteral("4")).Cargardatos().rows);
    EXPECT_EQ(grid.value(0, "a13c"), kNotTaken) << "no citizenship in the fifth year";
    grid.setEditableFields(formerlaw::editableFields(QStringLiteral("TUT")));
    grid.setValue(0, "a10c", "SB");
    grid.setValue(0, "a11c", "NT");
    // After grabar, a10c and a11c are in cmo and eao, and eco and ecm, stored as BI and RE, are
    // written empty. cno keeps its IN, since this law does not write it.
    store(s, QStringLiteral("4")).grabar(grid, {});
    EXPECT_EQ(evalOf(s, QStringLiteral("000001"), "cmo"), QStringLiteral("SB"));
    EXPECT_EQ(evalOf(s, QStringLiteral("000001"), "eao"), QStringLiteral("NT"));
    EXPECT_EQ(evalOf(s, QStringLiteral("000001"), "eco"), QString());
    EXPECT_EQ(evalOf(s, QStringLiteral("000001"), "ecm"), QString());
    EXPECT_EQ(evalOf(s, QStringLiteral("000001"), "cno"), QStringLiteral("IN")) << "not this law's";
}

// The objectives marks go into the enrolments of the loaded year and course, each student's own and
// no other: not a finalised student's (closed, as the grades), not another year's, not another
// student's whose number begins with the same digits, and an enrolment gone since the load is not
// made up again.
TEST_F(FormerLawTest, ObjectivesMarksGoIntoEachStudentsOwnEnrolment) {
    const GroupSelection s = selection(QStringLiteral("2013/2014"), QStringLiteral("P2"));
    // "12" is a prefix of the other three numbers and of the "123" added below, so a match on the
    // start of the number would reach them.
    for (const char* numero : {"1201", "1202", "1203", "12"})
        add(s, QString::fromLatin1(numero), QStringLiteral("01"), {});
    const auto run = [&](const QString& sql, const QVariantList& values = {}) {
        return tz::db::run(db, sql, values);
    };
    // 1202 is finalised ('F') with objetivos 'NO', so the save has to leave it.
    run(QStringLiteral("UPDATE historia SET estado = 'F', objetivos = 'NO' WHERE numero = '1202'"));
    // The same student's enrolment of the year before, and a longer number in another group.
    run(QStringLiteral("INSERT INTO historia (numero, anno, curso, grupo, estado, objetivos) VALUES "
                       "('1201', '2012/2013', 'P1', 'P1A', 'A', 'NO'), ('123', '2013/2014', 'P2', 'P2B', "
                       "'A', 'NO')"));
    GradeGridModel grid;
    grid.setColumns(formerlaw::columns());
    // The rows are put in name order.
    grid.setRows(store(s, QStringLiteral("4")).Cargardatos().rows, GradeGridModel::RowOrder::ByName);
    ASSERT_EQ(grid.rowCount(), 4);
    grid.setEditableFields(formerlaw::editableFields(QStringLiteral("TUT")));
    // Every row is set to SÍ, then 1203 is changed to NO.
    for (int row = 0; row < grid.rowCount(); ++row)
        grid.setValue(row, QStringLiteral("a22c"), QStringLiteral("SÍ"));
    grid.setValue(grid.rowOf(QStringLiteral("1203")), QStringLiteral("a22c"), QStringLiteral("NO"));
    // "12" leaves the group after the load.
    run(QStringLiteral("DELETE FROM historia WHERE numero = '12'"));

    // Traced: 1201 gets SÍ and 1203 gets NO, the 2 enrolments written. 1202 is finalised, 12 was
    // deleted, 123 was never loaded, and 1201's 2012/2013 enrolment is another year, so all four
    // keep what they had.
    EXPECT_EQ(store(s, QStringLiteral("4")).grabarobjetivos(grid), 2);

    // etapa and codigo stay empty on the two enrolments inserted by hand, which shows that the
    // save changed only objetivos and created no row.
    QSqlQuery q = run(QStringLiteral("SELECT numero, anno, coalesce(objetivos, ''), coalesce(etapa, ''), "
                                     "coalesce(codigo, '') FROM historia ORDER BY numero, anno"));
    QStringList rows;
    while (q.next())
        rows << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                            q.value(3).toString(), q.value(4).toString()}
                    .join(u' ');
    EXPECT_EQ(
        rows,
        (QStringList{QStringLiteral("1201 2012/2013 NO  "), QStringLiteral("1201 2013/2014 SÍ P 99000001"),
                     QStringLiteral("1202 2013/2014 NO P 99000001"),
                     QStringLiteral("1203 2013/2014 NO P 99000001"), QStringLiteral("123 2013/2014 NO  ")}));

    // A failed write leaves every enrolment as it was.
    run(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF objetivos ON historia WHEN NEW.numero = "
                       "'1203' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    // The trigger aborts any update of objetivos for 1203, and both 1201 and 1203 are now changed
    // in the grid.
    grid.setValue(grid.rowOf(QStringLiteral("1201")), QStringLiteral("a22c"), QStringLiteral("NO"));
    grid.setValue(grid.rowOf(QStringLiteral("1203")), QStringLiteral("a22c"), QStringLiteral("SÍ"));
    EXPECT_THROW(store(s, QStringLiteral("4")).grabarobjetivos(grid), tz::Error);
    // 1201 still reads SÍ after the throw, so its new NO was not kept, even though only the 1203
    // update was refused.
    q = run(QStringLiteral("SELECT objetivos FROM historia WHERE numero = '1201' AND anno = '2013/2014'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("SÍ"));
}

// A specialist's save under a newer copy keeps the specialist's column and takes the law's other
// areas from the copy.
TEST_F(FormerLawTest, RecargaTakesTheLawsColumnsTheRoleDoesNotOwn) {
    const GroupSelection s = selection(QStringLiteral("2013/2014"), QStringLiteral("P2"));
    add(s, QStringLiteral("000001"), QStringLiteral("01"), {});
    GradeGridModel grid;
    grid.setColumns(formerlaw::columns());
    // The grid is loaded for the EFI role under law 4.
    grid.setRows(store(s, QStringLiteral("4"), QStringLiteral("EFI")).Cargardatos().rows);
    // setStoredValue puts IN into a13c as the value the grid already holds, while the newer copy
    // below carries SU in ECO.
    grid.setStoredValue(0, "a13c", "IN");
    const QStringList& names = GroupGradeFile::fieldNames();
    // The values form one row of the group file: kFields empty strings, the student number at
    // index 1, and four areas placed at the fieldNames positions of CMO, EAO, ECO and LCO.
    QStringList values(GroupGradeFile::kFields, QString());
    values[1] = QStringLiteral("000001");
    values[names.indexOf("CMO")] = QStringLiteral("SB");
    values[names.indexOf("EAO")] = QStringLiteral("NT");
    values[names.indexOf("ECO")] = QStringLiteral("SU");
    values[names.indexOf("LCO")] = QStringLiteral("BI");
    // recarga returns 1 for the one student. CMO, EAO and LCO land in a10c, a11c and a14c, while
    // ECO's SU does not replace a13c.
    EXPECT_EQ(
        FormerLawGradeStore::recarga(grid, {{values, {}}}, QStringLiteral("4"), QStringLiteral("EFI"), false),
        1);
    EXPECT_EQ(grid.value(0, "a10c"), QStringLiteral("SB"));
    EXPECT_EQ(grid.value(0, "a11c"), QStringLiteral("NT"));
    EXPECT_EQ(grid.value(0, "a14c"), QStringLiteral("BI"));
    EXPECT_EQ(grid.value(0, "a13c"), QStringLiteral("IN")) << "the specialist's own";
}

// Where the tutor's cursor goes after a grade or a measure, by law and by the areas the student takes.
TEST(FormerLaw, TheTutorsCursorSkipsWhatTheStudentDoesNotTake) {
    struct Case {
        const char* what;
        bool measure;
        const char* ley;
        int from;
        QHash<QString, QString> row;
        bool nextStudent;
        int column;
    };
    const QHash<QString, QString> plain;
    // As the cases show, grade columns are even (a10c is 2, a13c 8, a16c 14, a18c 18, a19c 20) and
    // each measure sits one to the right (a16m is 15). A move to the next student lands on column
    // 2 for grades and column 3 for measures.
    const QList<Case> cases{
        {"next area", false, "5", 2, plain, false, 4},
        {"no second language", false, "5", 12, {{"a16c", "**"}}, false, 16},
        {"law 4, religion not evaluated", false, "4", 16, {{"a18c", "NE"}}, true, 2},
        {"law 4, religion graded", false, "4", 16, plain, false, 18},
        {"law 4, after religion", false, "4", 18, plain, true, 2},
        {"law 4, no citizenship", false, "4", 6, {{"a13c", "**"}}, false, 10},
        {"law 5, values instead of religion", false, "5", 16, {{"a18c", "**"}}, false, 20},
        {"law 5, neither", false, "5", 16, {{"a18c", "**"}, {"a19c", "**"}}, true, 2},
        {"law 5, after values", false, "5", 20, plain, true, 2},
        {"measure, no second language", true, "5", 13, {{"a16m", "**"}}, false, 17},
        {"measure, law 4 religion not evaluated", true, "4", 17, {{"a18c", "NE"}}, true, 3},
        {"measure, law 5 after values", true, "5", 21, plain, true, 3},
        {"measure, law 5 values", true, "5", 17, {{"a18c", "**"}}, false, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A field missing from the case's row reads empty, so a plain row takes every area.
        const auto value = [&c](const QString& field) { return c.row.value(field); };
        const formerlaw::CellMove move =
            c.measure ? formerlaw::siguienteMedida(QString::fromLatin1(c.ley), c.from, value)
                      : formerlaw::siguienteNota(QString::fromLatin1(c.ley), c.from, value);
        EXPECT_EQ(move.nextStudent, c.nextStudent);
        EXPECT_EQ(move.column, c.column);
    }
}

// Which columns each role sees and owns.
TEST(FormerLaw, TheRoleRule) {
    // VAL owns grade column 20 and measure column 21, which are a19c and a19m.
    EXPECT_EQ(formerlaw::especialcolums(QStringLiteral("VAL")).grades, (QList<int>{20}));
    EXPECT_EQ(formerlaw::especialcolums(QStringLiteral("VAL")).measures, (QList<int>{21}));
    EXPECT_TRUE(formerlaw::especialcolums(QStringLiteral("MUS")).measures.isEmpty());
    EXPECT_FALSE(formerlaw::especialcolums(QStringLiteral("MUS")).measuresView);
    EXPECT_TRUE(formerlaw::especialcolums(QStringLiteral("MAE")).grades.isEmpty());
    // The tutor owns every even grade column from 2 to 20 and has tutorViews.
    const formerlaw::RoleColumns tutor = formerlaw::especialcolums(QStringLiteral("TUT"));
    EXPECT_EQ(tutor.grades, (QList<int>{2, 4, 6, 8, 10, 12, 14, 16, 18, 20}));
    EXPECT_TRUE(tutor.tutorViews);
    EXPECT_EQ(formerlaw::religionDelRol(QStringLiteral("VAL")), QStringLiteral("15"));
    EXPECT_EQ(formerlaw::religionDelRol(QStringLiteral("MAE")), QString());
    // ING can edit the measure a15m but not the grade a10c.
    EXPECT_TRUE(formerlaw::editableFields(QStringLiteral("ING")).contains(QStringLiteral("a15m")));
    EXPECT_FALSE(formerlaw::editableFields(QStringLiteral("ING")).contains(QStringLiteral("a10c")));
}
