// The primary grade store on a real SQLite school database: what a load shows, what a save of
// another teacher's newer copy takes into the grid by role, and what the writers leave in the tables.
#include "data/schooltables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/primary/primarygradegrid.h"
#include "evaluation/primary/primarygradestore.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;
using tz::evaluation::primary::PrimaryGradeStore;
namespace primary = tz::evaluation::primary;

namespace {

const QString kCentre = QStringLiteral("99000001");

// One pupil as `add` writes it: `numero` keys all three tables, and `idio2` and `reli` go into
// `historia`. `estado` defaults to active "A"; the tests also use "F" for a finalised student and
// "T" for one who left the school.
struct Student {
    QString numero;
    QString idio2;
    QString reli;
    QString estado = QStringLiteral("A");
    QVariantMap eval; // `eval` columns of the selection's row; none: no row yet
};

// Each test runs on a fresh in-memory database opened under the connection name "primaria", with
// the five tables built from `tz::data::layout`.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = tz::db::openInMemory(QStringLiteral("primaria"));
        for (const char* table : {"eval", "historia", "alumnos", "grupos", "vdrevaluacion"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
    }
    void TearDown() override {
        // Drops the fixture's handle before the named connection is closed, so no copy of it is
        // still held when `tz::db::close` runs.
        db = {};
        tz::db::close(QStringLiteral("primaria"));
    }

    // Writes a student into the selection's group. The surnames are built from `numero`, so the
    // listed name of "000001" is "Apellido000001 Segundo, Nombre", and names sort in the same
    // order as numbers.
    void add(const GroupSelection& s, const Student& student) {
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, ?, ?)"),
                    {student.numero, QStringLiteral("Apellido") + student.numero, QStringLiteral("Segundo"),
                     QStringLiteral("Nombre")});
        tz::db::run(
            db,
            QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado, "
                           "idio2, reli) VALUES (?, ?, ?, 'P', ?, ?, ?, ?, ?)"),
            {student.numero, s.anno, kCentre, s.curso, s.grupo, student.estado, student.idio2, student.reli});
        // An empty `eval` map writes no `eval` row. The load must then create that row itself,
        // which the listing test checks through `codigo`.
        if (!student.eval.isEmpty())
            tz::db::upsert(db, QStringLiteral("eval"),
                           {{QStringLiteral("numero"), student.numero},
                            {QStringLiteral("anno"), s.anno},
                            {QStringLiteral("curso"), s.curso},
                            {QStringLiteral("n_eval"), s.nEval}},
                           student.eval);
    }

    // Reads one `eval` column of the selection's row. `coalesce` turns NULL into "", and a missing
    // row gives "<sin fila>", so a test can tell an empty cell from no row at all.
    QString evalOf(const GroupSelection& s, const QString& numero, const QString& column) {
        // The column name is spliced into the SQL text rather than bound as a parameter, so it
        // goes through `checkedIdentifier` first.
        QSqlQuery q =
            tz::db::run(db,
                        QStringLiteral("SELECT coalesce(%1, '') FROM eval WHERE numero = ? AND anno = ? "
                                       "AND curso = ? AND n_eval = ?")
                            .arg(tz::db::checkedIdentifier(column)),
                        {numero, s.anno, s.curso, s.nEval});
        return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
    }

    // The grid of a load, as the window fills it.
    void loadInto(GradeGridModel& grid, const PrimaryGradeStore& store) {
        grid.setColumns(primary::columns());
        // Rows are sorted by name, as in the window; `rowOf` is then used to find a student's row,
        // so tests never depend on row positions.
        grid.setRows(store.Cargardatos().rows, GradeGridModel::RowOrder::ByName);
    }

    QSqlDatabase db;
};

// Fills `anno`, `grupo`, `curso` and `nEval` in that order. The group is always "P3A" unless a
// test overrides `grupo`, and the evaluation defaults to "2".
GroupSelection selection(const QString& anno, const QString& curso,
                         const QString& nEval = QStringLiteral("2")) {
    return {anno, QStringLiteral("P3A"), curso, nEval};
}

// Every store belongs to `kCentre`; the role defaults to the tutor "TUT" with `conOptast` off.
PrimaryGradeStore store(const QSqlDatabase& db, const GroupSelection& s,
                        const QString& role = QStringLiteral("TUT"), bool conOptast = false) {
    return PrimaryGradeStore(db, s, {kCentre, role, conOptast});
}

} // namespace

// The cells a load shows for the areas a student may not take, by the student's options and the year.
TEST_F(StoreTest, LoadingShowsTheAreasAStudentDoesNotTake) {
    // `idio2` and `reli` are the options stored in `historia`, `le2o`, `reo` and `o2o` are the
    // values stored in `eval`, and `a16c`, `a18c` and `a19c` are what the load must show.
    struct Case {
        const char* what;
        QString anno, curso, idio2, le2o, reli, reo, o2o;
        QString a16c, a18c, a19c;
    };
    // "**" marks an area the student does not take. For example, in the first case `idio2` "00"
    // hides the stored `le2o` "SB" behind "**" in `a16c`, while `reli` "01" lets `reo` "NT" show
    // in `a18c`.
    const QString nt = QStringLiteral("**");
    // The stored value shows only where the option allows it. Second language "02" with a stored
    // "**" shows "", because the area is now to be graded. Religion "15" or "00" shows "**"
    // whatever `reo` holds. `a19c` shows `o2o` only in P6 of the later years, and is empty in the
    // earliest year.
    const QList<Case> cases{
        {"no second language", "2023/2024", "P3", "00", "SB", "01", "NT", "BI", nt, "NT", nt},
        {"second language left empty", "2023/2024", "P3", "", "", "02", "", "", nt, "", nt},
        {"second language, stored ** is to grade", "2023/2024", "P3", "02", "**", "01", "BI", "", "", "BI",
         nt},
        {"second language graded", "2023/2024", "P5", "02", "NT", "01", "", "", "NT", "", nt},
        {"religion 15 is none", "2023/2024", "P3", "00", "", "15", "SB", "", nt, nt, nt},
        {"religion 00 is none", "2023/2024", "P3", "00", "", "00", "SB", "", nt, nt, nt},
        {"civic values in 2022, even in P6", "2022/2023", "P6", "00", "", "01", "", "SB", nt, "", nt},
        {"civic values after 2022 in P6", "2024/2025", "P6", "00", "", "01", "", "SB", nt, "", "SB"},
        {"civic values after 2022 elsewhere", "2024/2025", "P5", "00", "", "01", "", "SB", nt, "", nt},
        {"civic values before 2022 are left empty", "2021/2022", "P6", "00", "", "01", "", "SB", nt, "", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case a group of its own.
        GroupSelection s = selection(c.anno, c.curso);
        // Each case gets a group of its own (G01, G02, …) and a six-digit number (000001, …), so
        // every load lists exactly one row.
        s.grupo = QStringLiteral("G%1").arg(++n, 2, 10, QLatin1Char('0'));
        const QString numero = QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0'));
        add(s, {numero,
                c.idio2,
                c.reli,
                QStringLiteral("A"),
                {{"le2o", c.le2o}, {"reo", c.reo}, {"o2o", c.o2o}, {"cno", "BI"}}});
        // A new store for each case reads only that case's group.
        const PrimaryGradeStore::Loaded loaded = store(db, s).Cargardatos();
        ASSERT_EQ(loaded.rows.size(), 1);
        const auto& v = loaded.rows.first().values;
        EXPECT_EQ(v.value("a16c"), c.a16c);
        EXPECT_EQ(v.value("a18c"), c.a18c);
        EXPECT_EQ(v.value("a19c"), c.a19c);
        // `a10c` shows `eval`'s `cno`, which every case stores as "BI".
        EXPECT_EQ(v.value("a10c"), QStringLiteral("BI"));
        // These four cells hold "**" for every student in these cases, whatever the options.
        for (const char* field : {"a23c", "a23m", "a12c", "a12m"})
            EXPECT_EQ(v.value(QString::fromLatin1(field)), nt) << field;
        EXPECT_EQ(loaded.rows.first().name, QStringLiteral("Apellido%1 Segundo, Nombre").arg(numero));
    }
}

// Who is listed: the group's active and finalised students, every one with an `eval` row once loaded;
// a religion teacher only those of the religion; nobody when the group has no students.
TEST_F(StoreTest, LoadingListsTheGroupsStudentsForTheRole) {
    const GroupSelection s = selection(QStringLiteral("2023/2024"), QStringLiteral("P3"));
    // Student 000001 is active with religion "01", 000002 has religion "02" and no `eval` row,
    // 000003 is finalised, and 000004 has left the school.
    add(s, {QStringLiteral("000001"), {}, QStringLiteral("01"), QStringLiteral("A"), {{"cno", "SU"}}});
    add(s, {QStringLiteral("000002"), {}, QStringLiteral("02")}); // no `eval` row yet
    add(s, {QStringLiteral("000003"), {}, QStringLiteral("01"), QStringLiteral("F")});
    add(s, {QStringLiteral("000004"), {}, QStringLiteral("01"), QStringLiteral("T")}); // left the school

    struct Case {
        QString role;
        QStringList listed;
    };
    // The tutor and "EFI" list every active and finalised student but never the one who left.
    // "REC" lists only those with religion "01", "REV" only those with "02", and "RJU" matches
    // nobody.
    for (const Case& c : QList<Case>{{"TUT", {"000001", "000002", "000003"}},
                                     {"EFI", {"000001", "000002", "000003"}},
                                     {"REC", {"000001", "000003"}},
                                     {"REV", {"000002"}},
                                     {"RJU", {}}}) {
        SCOPED_TRACE(c.role.toStdString());
        const PrimaryGradeStore::Loaded loaded = store(db, s, c.role).Cargardatos();
        QStringList listed;
        for (const auto& row : loaded.rows)
            listed.append(row.key);
        listed.sort();
        EXPECT_EQ(listed, c.listed);
        // `alumnos` counts the group's three listed students whatever the role, so it does not
        // follow the role's filter.
        EXPECT_EQ(loaded.alumnos, 3);
        // `finalised` is set exactly when the role's list includes the finalised student 000003.
        EXPECT_EQ(loaded.finalised, c.listed.contains(QStringLiteral("000003")));
    }
    // The loads created the missing row of 000002, stamped with the centre code. The student who
    // left got none.
    EXPECT_EQ(evalOf(s, QStringLiteral("000002"), QStringLiteral("codigo")), kCentre);
    EXPECT_EQ(evalOf(s, QStringLiteral("000004"), QStringLiteral("codigo")), QStringLiteral("<sin fila>"));
    EXPECT_EQ(store(db, s).existeEvaluacion(), 0) << "every student already has the row";

    // P4 has no students at all, so a load yields no rows and a count of zero.
    const GroupSelection empty = selection(QStringLiteral("2023/2024"), QStringLiteral("P4"));
    const PrimaryGradeStore::Loaded none = store(db, empty).Cargardatos();
    EXPECT_EQ(none.alumnos, 0);
    EXPECT_TRUE(none.rows.isEmpty());
}

// A save that meets another teacher's newer copy keeps the role's own columns from the grid and takes
// the others from the copy; "**" cells of the second language and religion stay.
TEST_F(StoreTest, RecargaTakesTheColumnsTheRoleDoesNotOwn) {
    const GroupSelection s = selection(QStringLiteral("2023/2024"), QStringLiteral("P3"));
    // Both students start without `eval` rows, so the load creates them. Student 000001 takes
    // second language "02" and religion "01"; student 000002 takes neither ("00" and "15").
    add(s, {QStringLiteral("000001"), QStringLiteral("02"), QStringLiteral("01"), QStringLiteral("A"), {}});
    add(s, {QStringLiteral("000002"), QStringLiteral("00"), QStringLiteral("15"), QStringLiteral("A"), {}});

    // The other teacher's copy: "SB" everywhere, promotion "NP".
    QList<GroupGradeFile::Line> lines;
    for (const char* numero : {"000001", "000002"}) {
        // A copy line holds `kFields` values, all "SB". Index 1 carries the student's number and
        // index 47 the promotion, which the expectations read back as `promo` "NP".
        QStringList values(GroupGradeFile::kFields, QStringLiteral("SB"));
        values[1] = QString::fromLatin1(numero);
        values[47] = QStringLiteral("NP");
        lines.append({values, {}});
    }

    struct Case {
        QString role;
        bool bloqueo;
        QStringList kept;  // the grid's own entries ("IN") that stay
        QStringList taken; // fields that now hold the copy's value
    };
    // `tutorOwn` lists the tutor's columns and `specialists` the specialists' columns. The first
    // student gets "IN" in every one of them, so each cell shows whether it was kept or taken from
    // the copy.
    const QStringList tutorOwn{"a10c", "a10m", "a11c", "a14c", "a17c", "a20c", "a20m", "promo", "a32c"};
    const QStringList specialists{"a13c", "a13m", "a15c", "a15m", "a16c", "a18c", "a21c", "a21m"};
    // "ING" keeps only `a15c` and `a15m`, and "EFI" only `a13c` and `a13m`; all other columns come
    // from the copy. The tutor keeps its own columns, and with `bloqueo` it also takes the
    // specialists' columns from the copy; without `bloqueo` it keeps everything.
    const QList<Case> cases{
        {"ING", false, {"a15c", "a15m"}, tutorOwn + QStringList{"a13c", "a16c", "a18c", "a21c"}},
        {"EFI", false, {"a13c", "a13m"}, tutorOwn + QStringList{"a15c", "a21m"}},
        {"TUT", true, tutorOwn, specialists},
        {"TUT", false, tutorOwn + specialists, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.role + (c.bloqueo ? " bloqueo" : "")).toStdString());
        GradeGridModel grid;
        // Each case starts from a fresh load, so the "IN" marks and any values taken in an earlier
        // case do not carry over.
        loadInto(grid, store(db, s, c.role));
        ASSERT_EQ(grid.rowCount(), 2);
        const int first = grid.rowOf(QStringLiteral("000001"));
        for (const QString& field : tutorOwn + specialists)
            grid.setStoredValue(first, field, QStringLiteral("IN"));

        // `recarga` must report 2 for the two lines of the copy, in every case.
        EXPECT_EQ(PrimaryGradeStore::recarga(grid, lines, c.role, c.bloqueo), 2);
        for (const QString& field : c.kept)
            EXPECT_EQ(grid.value(first, field), QStringLiteral("IN")) << field.toStdString();
        for (const QString& field : c.taken)
            EXPECT_EQ(grid.value(first, field),
                      field == u"promo" ? QStringLiteral("NP") : QStringLiteral("SB"))
                << field.toStdString();
        // The second student takes neither a second language nor religion.
        const int second = grid.rowOf(QStringLiteral("000002"));
        // The second student's second-language and religion cells stay "**" even though the copy
        // carries "SB" there.
        for (const char* field : {"a16c", "a16m", "a18c", "a18m"})
            EXPECT_EQ(grid.value(second, QString::fromLatin1(field)), QStringLiteral("**")) << field;
        // Neither `setStoredValue` nor `recarga` may mark the grid modified, or this check fails.
        EXPECT_FALSE(grid.isModified()) << "values from another copy are no entry";
    }
}

// The writers put the grid into `eval` and `historia`: "**" of a second language as empty, religion
// and civic values untouched where the student does not take them, finalised students not at all.
TEST_F(StoreTest, SavingWritesTheGridIntoTheTables) {
    const GroupSelection s = selection(QStringLiteral("2023/2024"), QStringLiteral("P3"));
    // Student 000001 takes neither a second language nor religion, yet has `reo` and `o2o` stored.
    // Student 000002 takes both and has no row yet. Student 000003 is finalised with `cno` "SU".
    add(s, {QStringLiteral("000001"),
            QStringLiteral("00"),
            QStringLiteral("15"),
            QStringLiteral("A"),
            {{"reo", "BI"}, {"o2o", "NT"}}});
    add(s, {QStringLiteral("000002"), QStringLiteral("02"), QStringLiteral("01"), QStringLiteral("A"), {}});
    add(s, {QStringLiteral("000003"), {}, {}, QStringLiteral("F"), {{"cno", "SU"}}});

    GradeGridModel grid;
    loadInto(grid, store(db, s));
    // Only the tutor's editable fields for P3 accept `setValue`. Every row, including the
    // finalised one, gets "NT" in four areas and "P" as its promotion.
    grid.setEditableFields(primary::editableFields(QStringLiteral("TUT"), s.curso));
    for (int row = 0; row < grid.rowCount(); ++row)
        for (const char* field : {"a10c", "a16c", "a18c", "a13m", "promo"})
            grid.setValue(row, QString::fromLatin1(field), field == std::string_view("promo") ? "P" : "NT");

    // `grabar` must report 2: only the two active students are written.
    EXPECT_EQ(store(db, s).grabar(grid, QDate(2024, 3, 20)), 2);
    struct Expect {
        const char* numero;
        const char* column;
        QString value;
    };
    // For 000001, the second language is written empty, and `reo` and `o2o` keep their stored
    // values because the student does not take those areas. `f_eval` holds the date passed to
    // `grabar` in ISO form. For 000002, the entries land in `le2o` and `reo`. The finalised
    // student's `cno` stays "SU".
    for (const Expect& e : QList<Expect>{{"000001", "cno", "NT"},
                                         {"000001", "le2o", ""},
                                         {"000001", "le2m", ""},
                                         {"000001", "reo", "BI"},
                                         {"000001", "o2o", "NT"},
                                         {"000001", "cmo", "**"},
                                         {"000001", "efm", "NT"},
                                         {"000001", "f_eval", "2024-03-20"},
                                         {"000002", "le2o", "NT"},
                                         {"000002", "reo", "NT"},
                                         {"000003", "cno", "SU"}}) {
        EXPECT_EQ(evalOf(s, QString::fromLatin1(e.numero), QString::fromLatin1(e.column)), e.value)
            << e.numero << " " << e.column;
    }
    // The promotion goes into `historia`: "P" for both active students and nothing for the
    // finalised one.
    QSqlQuery q =
        tz::db::run(db, QStringLiteral("SELECT numero, coalesce(promo, '') FROM historia ORDER BY numero"));
    QStringList promos;
    while (q.next())
        promos.append(q.value(0).toString() + u'=' + q.value(1).toString());
    EXPECT_EQ(promos, (QStringList{"000001=P", "000002=P", "000003="}));

    // What the group file then carries: the two active students, not the finalised one.
    const QString path = QDir::temp().filePath(QStringLiteral("tz-primary-store.csv"));
    // The tutor's group file written after the save carries one line per active student, so 2. It
    // is written to a fixed name in the temp directory and removed afterwards.
    EXPECT_EQ(GroupGradeFile::write(db, s, GroupGradeFile::Variant::Tutor, path), 2);
    QFile::remove(path);
}

// The columns and views of each role, and whether the tutor grades the specialists' areas.
TEST_F(StoreTest, RolesSeeTheirColumns) {
    struct Case {
        QString role, curso;
        QStringList grades;
        bool measuresView, tutorViews;
    };
    // Each specialist role sees its one grade column in its course. "VEC" in P5 and "ROR" see none
    // and get no measures view. The tutor sees `tutorGradeOrder` and is the only role with
    // `tutorViews`.
    for (const Case& c : QList<Case>{{"EFB", "P3", {"a13c"}, true, false},
                                     {"MUS", "P3", {"a21c"}, true, false},
                                     {"INB", "P3", {"a15c"}, true, false},
                                     {"IT2", "P5", {"a16c"}, true, false},
                                     {"MAE", "P3", {"a18c"}, true, false},
                                     {"VEC", "P5", {}, false, false},
                                     {"VET", "P6", {"a19c"}, true, false},
                                     {"ROR", "P3", {}, false, false},
                                     {"TUT", "P3", primary::tutorGradeOrder(), true, true}}) {
        SCOPED_TRACE((c.role + u' ' + c.curso).toStdString());
        const primary::RoleColumns seen = primary::especialcolums(c.role, c.curso);
        EXPECT_EQ(seen.grades, c.grades);
        // Every grade column a role sees has a matching measures column.
        EXPECT_EQ(seen.measures.size(), c.grades.size());
        EXPECT_EQ(seen.measuresView, c.measuresView);
        EXPECT_EQ(seen.tutorViews, c.tutorViews);
    }
    const QList<tz::evaluation::GridColumn> cols = primary::columns();
    // The grid has the main columns plus one more; the checks pin the title at index 18 and the
    // fields at the promotion index and at index 29.
    ASSERT_EQ(cols.size(), primary::kMainColumns + 1);
    EXPECT_EQ(cols.at(18).title, QStringLiteral("RE/MAE"));
    EXPECT_EQ(cols.at(primary::kPromotionColumn).field, QStringLiteral("promo"));
    EXPECT_EQ(cols.at(29).field, QStringLiteral("a21m"));

    for (const auto& [value, expected] :
         QList<std::pair<QVariant, bool>>{{1, true}, {0, false}, {QVariant(), false}}) {
        // Emptying `grupos` first leaves one row per pass. `evaluaespe` 1 means the tutor grades
        // the specialists' areas; 0 and NULL both mean it does not.
        tz::db::run(db, QStringLiteral("DELETE FROM grupos"));
        tz::db::run(db,
                    QStringLiteral("INSERT INTO grupos (anno, clave, evaluaespe) VALUES ('2023', 'P3A', ?)"),
                    {value});
        // The key "P3A-TUT" finds the row with `clave` "P3A".
        EXPECT_EQ(PrimaryGradeStore::tutorgrabaespecialidades(db, QStringLiteral("P3A-TUT"),
                                                              QStringLiteral("2023")),
                  expected);
    }
    // A group with no `grupos` row answers false.
    EXPECT_FALSE(
        PrimaryGradeStore::tutorgrabaespecialidades(db, QStringLiteral("P3B"), QStringLiteral("2023")));
}

// The course a single-course group selects by the law of its school year.
TEST(PrimaryCourseChoice, FollowsTheLawOfTheYear) {
    struct Case {
        const char* anno4;
        const char* curso;
        bool refused;
        int option;
    };
    // In the year "2022", P2, P4 and P6 are refused with option 0, while P3 gives option 3. In
    // later years the option is the course's digit (P2 gives 2, P6 gives 6). The earlier year and
    // the non-primary course S1 give 0 without a refusal.
    for (const Case& c : QList<Case>{{"2022", "P2", true, 0},
                                     {"2022", "P4", true, 0},
                                     {"2022", "P6", true, 0},
                                     {"2022", "P3", false, 3},
                                     {"2023", "P2", false, 2},
                                     {"2026", "P6", false, 6},
                                     {"2021", "P3", false, 0},
                                     {"2026", "S1", false, 0}}) {
        SCOPED_TRACE(std::string(c.anno4) + " " + c.curso);
        const primary::CourseChoice choice =
            primary::cursoPorLey(QString::fromLatin1(c.anno4), QString::fromLatin1(c.curso));
        EXPECT_EQ(choice.refused, c.refused);
        EXPECT_EQ(choice.option, c.option);
    }
}

// The delete buttons follow the edit lock in the entry views; in the "Prof./Ref." and children
// grading views both work under the lock, and they may empty that view's own columns only; the views
// that only show have none.
TEST(PrimaryDeleteButtons, FollowTheViewAndTheEditLock) {
    using primary::TutorView;
    // `dato` and `calificaciones` are the two delete buttons, and `clearable` lists the columns
    // that may be emptied while locked.
    const struct {
        TutorView view;
        bool locked;
        bool dato;
        bool calificaciones;
        QStringList clearable;
    } cases[] = {
        {TutorView::None, false, false, false, {}},
        {TutorView::Areas, true, false, false, {}},
        {TutorView::Areas, false, true, true, {}},
        {TutorView::Measures, true, false, false, {}},
        {TutorView::Measures, false, true, true, {}},
        {TutorView::Promotion, true, false, false, {}},
        {TutorView::Promotion, false, true, false, {}},
        {TutorView::ProfRef, true, true, true, {QStringLiteral("a32c")}},
        {TutorView::ProfRef, false, true, true, {QStringLiteral("a32c")}},
        {TutorView::Overview, false, false, false, {}},
        {TutorView::Children, false, false, false, {}},
        {TutorView::ChildrenGrading, true, true, true, primary::childrenFields()},
        {TutorView::ChildrenGrading, false, true, true, primary::childrenFields()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << int(c.view) << (c.locked ? " locked" : " unlocked"));
        const primary::DeleteButtons buttons = primary::deleteButtons(c.view, c.locked);
        EXPECT_EQ(buttons.dato, c.dato);
        EXPECT_EQ(buttons.calificaciones, c.calificaciones);
        EXPECT_EQ(primary::clearableWhileLocked(c.view), c.clearable);
    }
}

// Each view's bar of entry buttons, its selection and the grid's width; and the columns of the views
// that do not follow the role, by their places in the grid.
TEST(PrimaryViews, EachViewShowsItsBarAndColumns) {
    using primary::EntryBar;
    using primary::TutorView;
    const struct {
        TutorView view;
        EntryBar bar;
        bool rowSelection;
        int width;
    } cases[] = {
        {TutorView::None, EntryBar::None, false, 750},
        {TutorView::Areas, EntryBar::Grades, false, 750},
        {TutorView::Measures, EntryBar::Measures, false, 750},
        {TutorView::Promotion, EntryBar::Promotion, false, 750},
        {TutorView::ProfRef, EntryBar::Grades, false, 750},
        {TutorView::Overview, EntryBar::None, true, 1020},
        {TutorView::Children, EntryBar::None, true, 750},
        {TutorView::ChildrenGrading, EntryBar::Grades, false, 750},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "view " << int(c.view));
        const primary::ViewShape shape = primary::viewShape(c.view);
        EXPECT_EQ(shape.bar, c.bar);
        EXPECT_EQ(shape.rowSelection, c.rowSelection);
        EXPECT_EQ(shape.gridWidth, c.width);
    }

    const QList<tz::evaluation::GridColumn> cols = primary::columns();
    const auto fieldsAt = [&cols](std::initializer_list<int> indices) {
        QStringList fields;
        for (int index : indices)
            fields.append(cols.at(index).field);
        return fields;
    };
    QStringList overview = primary::overviewFields();
    // Both lists are sorted before comparing, so only the set of overview columns is checked, not
    // their order.
    QStringList expected =
        fieldsAt({2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28, 29});
    overview.sort();
    expected.sort();
    EXPECT_EQ(overview, expected) << "neither EA, CM, the objectives nor the promotion";
    // The children fields are the columns at 2, 4, 22 and 23, in exactly that order.
    EXPECT_EQ(primary::childrenFields(), fieldsAt({2, 4, 22, 23})) << "CN, CS, EP, MU";
}

// The tutor grades the children view CN, CS, EP, MU and then CN of the next student, the last
// student going back to the first; with a filter box ticked, the one column down the students.
TEST(PrimaryViews, TheChildrenViewWalksTheFourChildren) {
    GradeGridModel grid;
    grid.setColumns(primary::columns());
    // Two rows without values are enough: `nextInOrder` only moves between cells.
    grid.setRows(
        {{QStringLiteral("1"), QStringLiteral("Uno"), {}}, {QStringLiteral("2"), QStringLiteral("Dos"), {}}});
    // The full order is `a10c`, `a11c`, `a20c`, `a21c`, as the cases below step through it.
    const QStringList all = primary::childrenFields();
    const struct {
        int row;
        const char* from;
        QStringList order;
        int nextRow;
        const char* next;
    } cases[] = {
        {0, "a10c", all, 0, "a11c"},
        {0, "a11c", all, 0, "a20c"},
        {0, "a20c", all, 0, "a21c"},
        {0, "a21c", all, 1, "a10c"},
        {1, "a21c", all, 0, "a10c"},
        {0, "a21c", {QStringLiteral("a21c")}, 1, "a21c"},
        {1, "a11c", {QStringLiteral("a11c")}, 0, "a11c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.row << " " << c.from << " of " << c.order.join(u',').toStdString());
        const QModelIndex next =
            grid.nextInOrder(grid.index(c.row, grid.columnOf(QString::fromLatin1(c.from))), c.order);
        EXPECT_EQ(next.row(), c.nextRow);
        EXPECT_EQ(grid.columnAt(next.column()).field, QString::fromLatin1(c.next));
    }
}
