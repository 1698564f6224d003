/*
 * Tests the group grade exchange file through its whole life: naming it, writing a selection's
 * eval rows as 54 semicolon-ended fields per CR LF line, parsing bytes back into kept and skipped
 * lines, narrowing them to one selection, and merging them into the eval and historia tables with
 * actualizanotas. Writing, parsing and merging are checked against each other, ending with a round
 * trip over a generated demo school. Each fixture test gets its own temporary folder and a fresh
 * database under the connection name "ficheronotas". The Tutor and Observations variants differ
 * only in where DEC_PRM comes from and whether the merge writes promotions.
 */
#include "demo-school/demoschool.h"
#include "evaluation/common/exchangetext.h"
#include "evaluation/common/groupgradefile.h"
#include "gradetables.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <tuple>

using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;
using tz::test::addStudent;
using tz::test::evalValue;
using tz::test::gradeTables;
using tz::test::promotionOf;
using tz::test::selectionP3A;
using tz::test::setEval;
using Variant = GroupGradeFile::Variant;

namespace {

// Student numbers that most cases write, merge and then look up.
const QString kRow101 = QStringLiteral("000101");
const QString kRow102 = QStringLiteral("000102");

// A line of 54 values, each followed by ";", ended by CR LF, from the values that are not empty.
QByteArray lineWith(const QMap<int, QByteArray>& values) {
    // Missing keys give an empty QByteArray through value(), so {1: "a"} yields "a;" followed by
    // 53 bare ";" and then CR LF.
    QByteArray line;
    for (int field = 1; field <= GroupGradeFile::kFields; ++field)
        line += values.value(field) + ';';
    return line + "\r\n";
}

// Fields 1 to 6 are CODIGO, NUMERO, ETAPA, ANNO, CURSO and N_EVAL in the order that fieldNames
// checks. An empty numero or nEval leaves that key field blank, which the parse cases rely on.
QByteArray lineOf(const QString& numero, const char* anno, const char* curso, const QString& nEval,
                  const QMap<int, QByteArray>& more = {}) {
    QMap<int, QByteArray> values{{1, "99000001"}, {2, numero.toLatin1()}, {3, "P"}, {4, anno},
                                 {5, curso},      {6, nEval.toLatin1()}};
    // Entries in more replace the defaults with the same key, as foreign() does with field 1.
    values.insert(more);
    return lineWith(values);
}

// Year 2023/2024 and course P3 match selectionP3A, whose file name test yields 2023 and P3, so
// these lines belong to the group under test.
QByteArray fullLine(const QString& numero, const QString& nEval, const QMap<int, QByteArray>& more = {}) {
    return lineOf(numero, "2023/2024", "P3", nEval, more);
}

// One "numero|anno|curso|promo" string per historia row, with a null promo shown as empty. The
// fixed order lets two dumps be compared as whole lists.
QStringList historiaDump(const QSqlDatabase& db) {
    QSqlQuery q =
        tz::db::run(db, QStringLiteral("SELECT numero, anno, curso, coalesce(promo, '') FROM historia "
                                       "ORDER BY numero, anno, curso, grupo"));
    QStringList lines;
    while (q.next())
        lines.append(QStringLiteral("%1|%2|%3|%4")
                         .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                              q.value(3).toString()));
    return lines;
}

// Fixture whose database holds the grade tables under the connection name "ficheronotas", with a
// temporary folder for written files.
class GroupGradeFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every written file goes into this folder, so a folder that could not be made stops the
        // test before anything runs.
        ASSERT_TRUE(dir.isValid());
        db = gradeTables(QStringLiteral("ficheronotas"));
    }
    void TearDown() override {
        // The fixture's own handle is dropped before the connection is closed by name, so no copy
        // of it is still held at that point.
        db = {};
        tz::db::close(QStringLiteral("ficheronotas"));
    }

    // Writes the selection's file under the name that archivoNotasGrupo gives it and returns its
    // bytes. Through lines it also passes back the count that write returned.
    QByteArray written(const GroupSelection& selection, Variant variant, int* lines = nullptr) {
        const QString path = dir.filePath(GroupGradeFile::archivoNotasGrupo(selection));
        const int count = GroupGradeFile::write(db, selection, variant, path);
        if (lines)
            *lines = count;
        return tz::sys::readFile(path);
    }

    // Two graded students of P3A, one finalised, one of another group.
    void fillGroup() {
        // 000101 is active with the promotion NP in historia. 000103 is finalised (F) and 000104
        // belongs to P3B, so neither of them may appear in a P3A file.
        addStudent(db, kRow101, QStringLiteral("A"), QStringLiteral("NP"));
        addStudent(db, kRow102, QStringLiteral("A"));
        addStudent(db, QStringLiteral("000103"), QStringLiteral("F"), QStringLiteral("P"));
        addStudent(db, QStringLiteral("000104"), QStringLiteral("A"), {}, QStringLiteral("P3B"));
        setEval(db, kRow101, QStringLiteral("F"),
                {{"f_eval", "2024-06-20"},
                 {"fal_ast", 2},
                 {"cno", "SB"},
                 {"cso", "NT"},
                 {"csm", "RE"},
                 {"efo", "BI"},
                 {"lco", "SU"},
                 {"lcm", "ACS"},
                 {"le1o", "IN"},
                 {"le1m", "PR"},
                 {"le2o", "**"},
                 {"le2m", "**"},
                 {"loo", "01"},
                 {"lom", "14"},
                 {"mao", "NT"},
                 {"reo", "**"},
                 {"rem", "**"},
                 {"o2o", "**"},
                 {"o2m", "**"},
                 {"dec_prm", "P"},
                 {"observa1", QStringLiteral("Lee bien; escribe\r\nmal")},
                 {"observa2", QStringLiteral("Niño aplicado")},
                 {"fj", "3"},
                 {"fnj", "0"},
                 {"retra", "1"}});
        // 000102 carries only an observation code, which is still enough for its row to be
        // written.
        setEval(db, kRow102, QStringLiteral("F"), {{"loo", "07"}});
        setEval(db, QStringLiteral("000103"), QStringLiteral("F"), {{"cno", "SB"}});
        setEval(db, QStringLiteral("000104"), QStringLiteral("F"), {{"cno", "SB"}});
    }

    QTemporaryDir dir;
    QSqlDatabase db;
};

} // namespace

TEST(GroupGradeFileName, JoinsYearGroupEvaluationAndCourse) {
    // The name is the first four digits of the year, then the group, the evaluation and the
    // course, then ".csv".
    EXPECT_EQ(GroupGradeFile::archivoNotasGrupo(selectionP3A(QStringLiteral("1"))),
              QStringLiteral("2023P3A1P3.csv"));
    EXPECT_EQ(GroupGradeFile::archivoNotasGrupo({QStringLiteral("2024/2025"), QStringLiteral("S2B"),
                                                 QStringLiteral("S2"), QStringLiteral("F")}),
              QStringLiteral("2024S2BFS2.csv"));
    // Each of these selections has to raise tz::Error instead of giving a name.
    const GroupSelection bad[] = {
        {QStringLiteral("23/24"), QStringLiteral("P3A"), QStringLiteral("P3"), QStringLiteral("1")},
        {QStringLiteral("2023/2024"), QStringLiteral("../"), QStringLiteral("P3"), QStringLiteral("1")},
        {QStringLiteral("2023/2024"), QStringLiteral("P3A"), QStringLiteral("P/"), QStringLiteral("1")},
        {QStringLiteral("2023/2024"), QStringLiteral("P3A"), QStringLiteral("P3"), QStringLiteral("12")},
        {QStringLiteral("2023/2024"), QStringLiteral("P3"), QStringLiteral("P3"), QStringLiteral("1")},
    };
    for (const GroupSelection& selection : bad)
        EXPECT_THROW(GroupGradeFile::archivoNotasGrupo(selection), tz::Error)
            << selection.grupo.toStdString() << " " << selection.curso.toStdString();
}

TEST(GroupGradeFileLayout, FiftyFourFieldsInTheTableOrder) {
    const QStringList& names = GroupGradeFile::fieldNames();
    // The file layout is checked by position: field n of a line is names[n - 1], so field 12 holds
    // CNO, field 28 holds LE20 and field 48 holds DEC_PRM.
    ASSERT_EQ(names.size(), 54);
    EXPECT_EQ(names.mid(0, 10), (QStringList{"CODIGO", "NUMERO", "ETAPA", "ANNO", "CURSO", "N_EVAL", "F_EVAL",
                                             "F_SOB", "FAL_AST", "CMO"}));
    EXPECT_EQ(names.at(27), QStringLiteral("LE20"));
    EXPECT_EQ(names.mid(46),
              (QStringList{"O3M", "DEC_PRM", "OBSERVA1", "OBSERVA2", "OBSERVA3", "FJ", "FNJ", "RETRA"}));
}

TEST_F(GroupGradeFileTest, LinesAreByteExactForTheTutorAndTheObservationsWriters) {
    fillGroup();
    // The database date 2024-06-20 comes out as 20/06/2024, and fal_ast 2 lands in field 9.
    const QByteArray first101 = "99000001;000101;P;2023/2024;P3;F;20/06/"
                                "2024;;2;;;SB;;NT;RE;;;;;BI;;;;SU;ACS;IN;PR;**;**;01;14;;;NT;;;;"
                                "**;**;;;;;**;**;;;";
    // The text "Lee bien; escribe\r\nmal" is written with its semicolon as a comma and its CR LF
    // as one space. "Niño" becomes the single byte F1, so the file is written one byte per
    // character.
    const QByteArray last101 = ";Lee bien, escribe mal;Ni\xF1o aplicado;;3;0;1;\r\n";
    const QByteArray line102 = fullLine(kRow102, QStringLiteral("F"), {{30, "07"}});

    int lines = 0;
    // The tutor writes the promotion of historia, the observations window the row's own.
    EXPECT_EQ(written(selectionP3A(QStringLiteral("F")), Variant::Tutor, &lines),
              first101 + "NP" + last101 + line102);
    // Only 000101 and 000102 are counted, because the finalised student and the P3B student are
    // left out.
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(written(selectionP3A(QStringLiteral("F")), Variant::Observations),
              first101 + "P" + last101 + line102);

    // The trailing semicolon after field 54 must not make a 55th field when the line is read back.
    const QList<QStringList> parsed = tz::evaluation::exchangeLines(first101 + "NP" + last101);
    ASSERT_EQ(parsed.size(), 1);
    EXPECT_EQ(parsed.first().size(), 54);
}

TEST_F(GroupGradeFileTest, AnEmptySelectionWritesAnEmptyFile) {
    fillGroup();
    int lines = -1;
    // No row exists for evaluation 2, so the file has no bytes at all, not even a header, and
    // write returns 0.
    EXPECT_EQ(written(selectionP3A(QStringLiteral("2")), Variant::Tutor, &lines), QByteArray());
    EXPECT_EQ(lines, 0);
}

// Which students travel in the file.
struct RowCase {
    // Case name, historia estado of 000101, eval columns to set, evaluation of the eval row, and
    // whether a line is expected in the evaluation 2 file.
    const char* name;
    const char* estado;
    QVariantMap values;
    const char* nEval;
    bool written;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupGradeFileRows : public GroupGradeFileTest, public ::testing::WithParamInterface<RowCase> {};

// Each case adds one student and one eval row, then counts the lines of the P3A evaluation 2 file,
// which can only be 0 or 1.
TEST_P(GroupGradeFileRows, OnlyActiveStudentsWithDataOfTheSelection) {
    const RowCase& c = GetParam();
    addStudent(db, kRow101, QString::fromLatin1(c.estado));
    setEval(db, kRow101, QString::fromLatin1(c.nEval), c.values);
    int lines = -1;
    written(selectionP3A(QStringLiteral("2")), Variant::Tutor, &lines);
    EXPECT_EQ(lines, c.written ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupGradeFileRows,
    ::testing::Values(RowCase{"SoloCodigosDeObservacion", "A", {{"loo", "07"}}, "2", true},
                      RowCase{"UnaNotaDelPrimerBloque", "A", {{"mum", "RE"}}, "2", true},
                      RowCase{"DosAsteriscosEnElPrimerBloqueCuentan", "A", {{"cno", "**"}}, "2", true},
                      RowCase{"UnaNotaDelSegundoBloque", "A", {{"o2o", "SU"}, {"efo", "**"}}, "2", true},
                      RowCase{"SoloDosAsteriscosEnElSegundoBloque",
                              "A",
                              {{"efo", "**"}, {"le2o", "**"}, {"le2m", "**"}, {"reo", "**"}},
                              "2",
                              false},
                      RowCase{"SinDatos", "A", {{"f_eval", "2024-03-20"}, {"fj", "2"}}, "2", false},
                      RowCase{"Finalizado", "F", {{"cno", "SB"}}, "2", false},
                      RowCase{"Trasladado", "T", {{"cno", "SB"}}, "2", false},
                      RowCase{"OtraEvaluacion", "A", {{"cno", "SB"}}, "3", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupGradeFileTest, SemicolonsAndLineBreaksInTextsCannotBreakTheLayout) {
    addStudent(db, kRow101);
    setEval(
        db, kRow101, QStringLiteral("2"),
        {{"cno", "SB"}, {"observa1", QStringLiteral("a;b\r\nc\nd\re;")}, {"observa3", QStringLiteral(";;")}});
    const QByteArray bytes = written(selectionP3A(QStringLiteral("2")), Variant::Tutor);
    const QList<QStringList> lines = tz::evaluation::exchangeLines(bytes);
    ASSERT_EQ(lines.size(), 1);
    ASSERT_EQ(lines.first().size(), 54);
    // Index 48 is OBSERVA1. Each line break, whatever its form, becomes one space, and each ";"
    // becomes ",", so "a;b\r\nc\nd\re;" comes out as "a,b c d e,".
    EXPECT_EQ(lines.first().at(48), QStringLiteral("a,b c d e,"));
    EXPECT_EQ(lines.first().at(50), QStringLiteral(",,"));
    // The cleaned line parses back without being skipped, so the written text stays valid input.
    EXPECT_TRUE(GroupGradeFile::parse(bytes).skipped.isEmpty());
}

// What a reader keeps and what it skips, whole.
struct ParseCase {
    // Case name, input bytes, and how many lines must be kept and how many skipped.
    const char* name;
    QByteArray bytes;
    int lines;
    int skipped;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupGradeFileParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(GroupGradeFileParse, SkipsAndCountsLinesThatCannotBeMerged) {
    // parse needs no database: it checks only the layout and the values of each line.
    const GroupGradeFile::Contents contents = GroupGradeFile::parse(GetParam().bytes);
    EXPECT_EQ(contents.lines.size(), GetParam().lines);
    EXPECT_EQ(contents.skipped.size(), GetParam().skipped);
    // A kept line always holds exactly 54 values, whatever its input looked like.
    for (const GroupGradeFile::Line& line : contents.lines)
        EXPECT_EQ(line.values.size(), 54);
}

namespace {

QByteArray good(const QString& numero = QStringLiteral("000101")) {
    // A valid evaluation 2 line with a date in the dd/MM/yyyy form and a grade in field 12.
    return fullLine(numero, QStringLiteral("2"), {{7, "20/03/2024"}, {12, "SB"}});
}

QByteArray withLf(QByteArray line) {
    return line.replace("\r\n", "\n");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupGradeFileParse,
    ::testing::Values(
        ParseCase{"LineasCrLf", good() + good(QStringLiteral("000102")), 2, 0},
        ParseCase{"LineasLf", withLf(good()) + withLf(good(QStringLiteral("000102"))), 2, 0},
        ParseCase{"LineasEnBlancoIgnoradas", "\r\n" + good() + "\r\n\r\n", 1, 0},
        ParseCase{"SinPuntoYComaFinal",
                  fullLine(QStringLiteral("000101"), QStringLiteral("2"), {{54, "1"}}).chopped(3) + "\r\n", 1,
                  0},
        ParseCase{"CincuentaYTresCampos", good().mid(int(good().indexOf(';')) + 1), 0, 1},
        ParseCase{"CincuentaYCincoCampos", good().chopped(2) + "x;\r\n", 0, 1},
        ParseCase{"SinAlumno", fullLine({}, QStringLiteral("2"), {{12, "SB"}}), 0, 1},
        ParseCase{"SinEvaluacion", fullLine(QStringLiteral("000101"), {}, {{12, "SB"}}), 0, 1},
        ParseCase{"ValorMasAnchoQueSuColumna",
                  fullLine(QStringLiteral("000101"), QStringLiteral("2"), {{12, "SBX"}}), 0, 1},
        ParseCase{"FechaImposible",
                  fullLine(QStringLiteral("000101"), QStringLiteral("2"), {{7, "31/02/2024"}}), 0, 1},
        ParseCase{"FechaIso", fullLine(QStringLiteral("000101"), QStringLiteral("2"), {{7, "2024-03-20"}}), 0,
                  1},
        ParseCase{"LineaDeMasDe4096",
                  fullLine(QStringLiteral("000101"), QStringLiteral("2"), {{49, QByteArray(4100, 'x')}}), 0,
                  1},
        ParseCase{"UnaMalaEntreDosBuenas", good() + "basura;\r\n" + good(QStringLiteral("000102")), 2, 1},
        ParseCase{"Vacio", QByteArray(), 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupGradeFileTest, TheTutorMergeSetsThePromotionOfEvaluationFOnly) {
    addStudent(db, kRow101, QStringLiteral("A"), QStringLiteral("P"));
    addStudent(db, kRow102, QStringLiteral("A"), QStringLiteral("P"));
    // Field 12 is CNO and field 48 is DEC_PRM, here NP, which the tutor merge takes as the
    // promotion.
    const GroupGradeFile::Contents final =
        GroupGradeFile::parse(fullLine(kRow101, QStringLiteral("F"), {{12, "IN"}, {48, "NP"}}));
    const GroupGradeFile::Contents second =
        GroupGradeFile::parse(fullLine(kRow102, QStringLiteral("2"), {{12, "IN"}, {48, "NP"}}));

    GroupGradeFile::MergeResult merge =
        GroupGradeFile::actualizanotas(db, selectionP3A(QStringLiteral("F")), final, Variant::Observations);
    EXPECT_EQ(merge.inserted, 1) << "a missing eval row is made";
    EXPECT_EQ(merge.promotions, 0);
    EXPECT_EQ(promotionOf(db, kRow101), QStringLiteral("P"));

    // The same file merged again now finds the row, so it counts as merged. As Tutor it also moves
    // the promotion to NP.
    merge = GroupGradeFile::actualizanotas(db, selectionP3A(QStringLiteral("F")), final, Variant::Tutor);
    EXPECT_EQ(merge.merged, 1);
    EXPECT_EQ(merge.promotions, 1);
    EXPECT_EQ(promotionOf(db, kRow101), QStringLiteral("NP"));
    EXPECT_EQ(evalValue(db, kRow101, QStringLiteral("F"), QStringLiteral("cno")), QStringLiteral("IN"));

    // A Tutor merge of evaluation 2 updates the grades but does not touch historia.
    merge = GroupGradeFile::actualizanotas(db, selectionP3A(QStringLiteral("2")), second, Variant::Tutor);
    EXPECT_EQ(merge.merged, 1);
    EXPECT_EQ(merge.promotions, 0);
    EXPECT_EQ(promotionOf(db, kRow102), QStringLiteral("P")) << "evaluation 2 decides no promotion";
}

TEST_F(GroupGradeFileTest, ThePromotionGoesToTheHistoriaRowOfTheGroupOnly) {
    // Moved from P3B to P3A during the year: the P3B row is another group's.
    addStudent(db, kRow101, QStringLiteral("T"), QStringLiteral("P"), QStringLiteral("P3B"));
    addStudent(db, kRow101, QStringLiteral("A"), QStringLiteral("P"));
    const GroupGradeFile::MergeResult merge = GroupGradeFile::actualizanotas(
        db, selectionP3A(QStringLiteral("F")),
        GroupGradeFile::parse(fullLine(kRow101, QStringLiteral("F"), {{48, "NP"}})), Variant::Tutor);
    EXPECT_EQ(merge.promotions, 1);
    QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT grupo, promo FROM historia ORDER BY grupo"));
    QStringList rows;
    while (q.next())
        rows.append(q.value(0).toString() + u'=' + q.value(1).toString());
    // The P3B row keeps P, which shows that the promotion goes to the selection's group only.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("P3A=NP"), QStringLiteral("P3B=P")}));
}

// Lines that a group's file may hold but that belong to another group's file.
struct ForeignCase {
    // Case name and one line that names a row outside the P3A evaluation F selection.
    const char* name;
    QByteArray line;
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class GroupGradeFileForeign : public GroupGradeFileTest, public ::testing::WithParamInterface<ForeignCase> {};

TEST_P(GroupGradeFileForeign, ALineOfAnotherSelectionChangesNothing) {
    fillGroup();
    // 000105 was in P3A the year before; 000106 is in P3A this year, but in course P4.
    for (const auto& [numero, anno, curso] :
         {std::tuple{"000105", "2022/2023", "P3"}, std::tuple{"000106", "2023/2024", "P4"}})
        tz::db::run(db,
                    QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado, "
                                   "promo) VALUES (?, ?, ?, 'P', ?, 'P3A', 'A', 'P')"),
                    {QString::fromLatin1(numero), QString::fromLatin1(anno), tz::test::kCentre,
                     QString::fromLatin1(curso)});
    const QStringList columns{QStringLiteral("codigo"), QStringLiteral("cno"), QStringLiteral("loo")};
    // Snapshots of the eval and historia columns, so any change made by the foreign line would
    // show up.
    const QStringList before = tz::test::evalDump(db, columns);
    const QStringList promotionsBefore = historiaDump(db);

    // The group's own line for 000102 changes loo from 07 to 09 and sets the promotion to NP.
    const QByteArray own = fullLine(kRow102, QStringLiteral("F"), {{30, "09"}, {48, "NP"}});
    const GroupGradeFile::MergeResult merge = GroupGradeFile::actualizanotas(
        db, selectionP3A(QStringLiteral("F")), GroupGradeFile::parse(GetParam().line + own), Variant::Tutor);
    // The foreign line is counted as skipped, never as merged or inserted.
    EXPECT_EQ(merge.merged, 1);
    EXPECT_EQ(merge.skipped, 1);
    EXPECT_EQ(merge.promotions, 1) << "the own line's promotion";

    // The only expected changes are loo on 000102's evaluation F row and 000102's promotion. Every
    // other row must match its earlier dump.
    QStringList expected = before;
    for (QString& row : expected)
        if (row.startsWith(kRow102 + QStringLiteral("|2023/2024|P3|F|")))
            row.replace(QStringLiteral("loo=07"), QStringLiteral("loo=09"));
    EXPECT_EQ(tz::test::evalDump(db, columns), expected);
    QStringList expectedPromotions = promotionsBefore;
    for (QString& row : expectedPromotions)
        if (row.startsWith(kRow102 + u'|'))
            row = kRow102 + QStringLiteral("|2023/2024|P3|NP");
    EXPECT_EQ(historiaDump(db), expectedPromotions);
}

namespace {

// Each line would change a row that exists (000101 has rows of P3 and evaluation F) or make one.
QByteArray foreign(const QString& numero, const char* anno, const char* curso, const char* nEval) {
    // CODIGO 00000000, CNO IN and promotion XX differ from every stored value, so a wrong merge
    // would change a dumped column.
    return lineOf(numero, anno, curso, QString::fromLatin1(nEval), {{1, "00000000"}, {12, "IN"}, {48, "XX"}});
}

} // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupGradeFileForeign,
    ::testing::Values(
        ForeignCase{"OtroCursoEscolar", foreign(kRow101, "2022/2023", "P3", "F")},
        ForeignCase{"OtroCurso", foreign(kRow101, "2023/2024", "P4", "F")},
        ForeignCase{"OtraEvaluacion", foreign(kRow101, "2023/2024", "P3", "3")},
        ForeignCase{"AlumnoDeOtroGrupo", foreign(QStringLiteral("000104"), "2023/2024", "P3", "F")},
        ForeignCase{"AlumnoDelGrupoElCursoEscolarAnterior",
                    foreign(QStringLiteral("000105"), "2023/2024", "P3", "F")},
        ForeignCase{"AlumnoDelGrupoEnOtroCurso", foreign(QStringLiteral("000106"), "2023/2024", "P3", "F")},
        ForeignCase{"AlumnoSinHistoria", foreign(QStringLiteral("000999"), "2023/2024", "P3", "F")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupGradeFileTest, TheLinesNotMergedAreKeptAsTheyStood) {
    addStudent(db, kRow101);
    addStudent(db, QStringLiteral("000104"), QStringLiteral("A"), {}, QStringLiteral("P3B"));
    const QByteArray own = fullLine(kRow101, QStringLiteral("2"), {{12, "SB"}});
    // Windows-1252 bytes (one of them has no character), trailing blanks, a lone CR inside.
    const QByteArray malformed = "Ni\xF1o \x81;;  ";
    const QByteArray tooLong =
        fullLine(kRow101, QStringLiteral("2"), {{49, QByteArray(4100, 'x')}}).chopped(2);
    const QByteArray otherGroup =
        fullLine(QStringLiteral("000104"), QStringLiteral("2"), {{12, "SB"}}).chopped(2);
    const QByteArray withCr = "a;b\rc;";
    // A blank pair of CR LF sits between tooLong and otherGroup. withCr is the last line and has
    // no line ending.
    const QByteArray file = malformed + "\n" + own + tooLong + "\r\n\r\n" + otherGroup + "\r\n" + withCr;

    const GroupGradeFile::Contents contents = GroupGradeFile::parse(file);
    // Skipped lines are kept byte for byte without their ending. A lone CR does not split
    // "a;b\rc;", so it stays one line.
    EXPECT_EQ(contents.skipped, (QList<QByteArray>{malformed, tooLong, withCr}));
    ASSERT_EQ(contents.lines.size(), 2);
    // A kept line also keeps its raw bytes, without the CR LF.
    EXPECT_EQ(contents.lines.at(0).bytes, own.chopped(2));

    const GroupGradeFile::Contents mine =
        GroupGradeFile::ofSelection(db, selectionP3A(QStringLiteral("2")), contents);
    EXPECT_EQ(mine.skipped, (QList<QByteArray>{malformed, tooLong, withCr, otherGroup}));
    ASSERT_EQ(mine.lines.size(), 1);
    EXPECT_EQ(mine.lines.first().values.at(1), kRow101);
}

TEST_F(GroupGradeFileTest, AFileLargerThanAnExchangeFileMayBeIsRefusedUnread) {
    const QString path = dir.filePath(QStringLiteral("2023P3A2P3.csv"));
    const QByteArray line = good();
    QByteArray bytes;
    // Whole good lines are added until one more would pass kMaxExchangeFileBytes, so the file ends
    // up at the limit or just below it.
    while (bytes.size() + line.size() <= tz::evaluation::kMaxExchangeFileBytes)
        bytes += line;
    tz::sys::writeFileAtomically(path, bytes);
    // A file of exactly this size is still read, and every line in it is kept.
    EXPECT_EQ(GroupGradeFile::read(path).lines.size(), bytes.size() / line.size()) << "up to the limit";

    // One byte more; and a 50 MB file, which would take minutes and gigabytes.
    tz::sys::writeFileAtomically(
        path, bytes + QByteArray(tz::evaluation::kMaxExchangeFileBytes - bytes.size() + 1, '\n'));
    EXPECT_THROW(GroupGradeFile::read(path), tz::Error);
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize makes a 50 MB file without writing its contents, so this case costs almost nothing to
    // set up.
    ASSERT_TRUE(big.resize(50 * 1024 * 1024));
    big.close();
    try {
        GroupGradeFile::read(path);
        ADD_FAILURE() << "a 50 MB file was read";
    } catch (const tz::Error& error) {
        // The message gives both sizes in KB: 50 × 1024 × 1024 bytes is 51200 KB.
        EXPECT_EQ(
            error.message(),
            QStringLiteral("El archivo 2023P3A2P3.csv ocupa 51200 KB, más de los 2048 KB que puede ocupar "
                           "un archivo de intercambio: no se lee."));
    }
}

TEST_F(GroupGradeFileTest, TheMergeReplacesEveryMergedColumnAndLeavesTheOthers) {
    addStudent(db, kRow101);
    // The local row holds values in columns the file carries and also in columns it does not.
    setEval(db, kRow101, QStringLiteral("2"),
            {{"f_eval", "2024-03-01"},
             {"f_sob", "2024-01-15"},
             {"fal_ast", 4},
             {"cno", "SB"},
             {"cso", "NT"},
             {"loo", "03"},
             {"observa1", "Texto local"},
             {"fj", "9"},
             {"dec_prm", "P"}});
    // The file line leaves F_EVAL, CNO and LOO empty. It sets CSO to BI and MAO to SU. It also
    // carries F_SOB, FAL_AST, DEC_PRM, OBSERVA1 and FJ, which the merge does not read.
    const QByteArray file = fullLine(kRow101, QStringLiteral("2"),
                                     {{8, "02/02/2022"},
                                      {9, "7"},
                                      {14, "BI"},
                                      {34, "SU"},
                                      {48, "NP"},
                                      {49, "Texto del servidor"},
                                      {52, "1"}});
    const GroupGradeFile::MergeResult merge = GroupGradeFile::actualizanotas(
        db, selectionP3A(QStringLiteral("2")), GroupGradeFile::parse(file), Variant::Tutor);
    // The row already exists, so it is updated and no row is inserted.
    EXPECT_EQ(merge.inserted, 0);

    const auto value = [this](const char* column) {
        return evalValue(db, kRow101, QStringLiteral("2"), QString::fromLatin1(column));
    };
    // The empty F_EVAL clears the stored date instead of keeping 2024-03-01.
    EXPECT_EQ(value("f_eval"), QString()) << "an empty F_EVAL stores no date";
    EXPECT_EQ(value("cno"), QString()) << "empty values replace too";
    EXPECT_EQ(value("loo"), QString());
    EXPECT_EQ(value("cso"), QStringLiteral("BI"));
    EXPECT_EQ(value("mao"), QStringLiteral("SU"));
    // Not read back.
    EXPECT_EQ(value("f_sob"), QStringLiteral("2024-01-15"));
    EXPECT_EQ(value("fal_ast"), QStringLiteral("4"));
    EXPECT_EQ(value("observa1"), QStringLiteral("Texto local"));
    EXPECT_EQ(value("fj"), QStringLiteral("9"));
    EXPECT_EQ(value("dec_prm"), QStringLiteral("P"));

    // A date of 20/03/2024 in the file is stored as 2024-03-20.
    GroupGradeFile::actualizanotas(
        db, selectionP3A(QStringLiteral("2")),
        GroupGradeFile::parse(fullLine(kRow101, QStringLiteral("2"), {{7, "20/03/2024"}})), Variant::Tutor);
    EXPECT_EQ(value("f_eval"), QStringLiteral("2024-03-20"));
}

TEST_F(GroupGradeFileTest, TheMergeIsPartOfTheSaveThatRunsIt) {
    fillGroup();
    const GroupGradeFile::Contents contents =
        GroupGradeFile::parse(fullLine(kRow101, QStringLiteral("F"), {{12, "IN"}}));
    const auto cno = [this] { return evalValue(db, kRow101, QStringLiteral("F"), QStringLiteral("cno")); };
    {
        // actualizanotas runs inside the caller's transaction and may not commit on its own.
        // Leaving this scope without commit has to undo its change to cno.
        tz::db::Transaction save(db);
        GroupGradeFile::actualizanotas(db, selectionP3A(QStringLiteral("F")), contents, Variant::Tutor);
        EXPECT_EQ(cno(), QStringLiteral("IN"));
        // The save fails before its commit.
    }
    // The rollback restores the SB that fillGroup stored.
    EXPECT_EQ(cno(), QStringLiteral("SB"));
    {
        tz::db::Transaction save(db);
        GroupGradeFile::actualizanotas(db, selectionP3A(QStringLiteral("F")), contents, Variant::Tutor);
        // Only a commit by the caller keeps the merged IN.
        save.commit();
    }
    EXPECT_EQ(cno(), QStringLiteral("IN"));
}

TEST_F(GroupGradeFileTest, AFileWithNoLinesMergesNothing) {
    fillGroup();
    // Both snapshots cover every row, so even a cleared value would be caught.
    const QStringList before = tz::test::evalDump(db, {QStringLiteral("cno"), QStringLiteral("loo")});
    const GroupGradeFile::MergeResult merge = GroupGradeFile::actualizanotas(
        db, selectionP3A(QStringLiteral("F")), GroupGradeFile::parse(QByteArray()), Variant::Tutor);
    EXPECT_EQ(merge.merged, 0);
    EXPECT_EQ(tz::test::evalDump(db, {QStringLiteral("cno"), QStringLiteral("loo")}), before);
}

namespace {

const tz::demo::Summary& demoSchool() {
    // The folder is static so that it lives as long as the summary, which is generated once per
    // test process and shared by both connections.
    static QTemporaryDir dir;
    static const tz::demo::Summary summary = [] {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("escuela"));
        options.students = 60;
        return tz::demo::generate(options);
    }();
    return summary;
}

QSqlDatabase demoTables(const QString& connection) {
    // Each connection gets its own in-memory database filled with the demo's eval and historia
    // tables, so the source and target start out identical.
    QSqlDatabase db = tz::db::openInMemory(connection);
    tz::db::importTable(db, demoSchool().plainTables.value(QStringLiteral("eval.dbf")),
                        QStringLiteral("eval"));
    tz::db::importTable(db, demoSchool().plainTables.value(QStringLiteral("historia.dbf")),
                        QStringLiteral("historia"));
    return db;
}

} // namespace

TEST(GroupGradeFileRoundTrip, MergingTheWrittenFilesBackReproducesTheTables) {
    QTemporaryDir dir;
    QSqlDatabase source = demoTables(QStringLiteral("origen"));
    QSqlDatabase target = demoTables(QStringLiteral("destino"));
    // The handles are dropped before the connections are closed by name, even when an ASSERT
    // leaves the test early.
    const auto closeBoth = qScopeGuard([&] {
        source = {};
        target = {};
        tz::db::close(QStringLiteral("origen"));
        tz::db::close(QStringLiteral("destino"));
    });

    QStringList merged;
    // The columns the merge replaces are fieldNames indices 0 to 6 and 9 to 46. This leaves out
    // F_SOB, FAL_AST, DEC_PRM, the observation texts and the absence counts. The file name LE20 is
    // stored in the column le2o.
    for (int field = 0; field < GroupGradeFile::kFields; ++field)
        if (field < 7 || (field >= 9 && field <= 46))
            merged.append(GroupGradeFile::fieldNames().at(field).toLower().replace(QStringLiteral("le20"),
                                                                                   QStringLiteral("le2o")));
    const QStringList before = tz::test::evalDump(source, merged);
    const QStringList promotionsBefore = historiaDump(source);

    // Every primary group and evaluation of the school year: wipe what the file carries in the
    // target, then merge the file back.
    QSqlQuery groups = tz::db::run(source,
                                   QStringLiteral("SELECT DISTINCT grupo, curso FROM historia "
                                                  "WHERE anno = ? AND etapa = 'P' ORDER BY grupo"),
                                   {demoSchool().schoolYear});
    int files = 0;
    int lines = 0;
    while (groups.next()) {
        for (const QString& nEval :
             {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("F")}) {
            const GroupSelection selection{demoSchool().schoolYear, groups.value(0).toString(),
                                           groups.value(1).toString(), nEval};
            const QString path = dir.filePath(GroupGradeFile::archivoNotasGrupo(selection));
            const int written = GroupGradeFile::write(source, selection, Variant::Tutor, path);
            // A selection with no rows produces no lines, so there is nothing to overwrite or
            // merge back.
            if (written == 0)
                continue;
            ++files;
            lines += written;
            const GroupGradeFile::Contents contents = GroupGradeFile::read(path);
            // Every line that write produced must parse back without being skipped.
            ASSERT_TRUE(contents.skipped.isEmpty()) << path.toStdString();
            ASSERT_EQ(contents.lines.size(), written);
            for (const GroupGradeFile::Line& file : contents.lines) {
                const QStringList& line = file.values;
                QStringList assignments;
                // Everything from f_eval onward is overwritten with 'x', and codigo and etapa are
                // blanked. The key columns stay, so the merge can still find the row.
                for (const QString& column : merged.mid(6))
                    assignments.append(column + QStringLiteral(" = 'x'"));
                tz::db::run(target,
                            QStringLiteral(
                                "UPDATE eval SET codigo = '', etapa = '', %1 WHERE numero = ? AND anno = ? "
                                "AND curso = ? AND n_eval = ?")
                                .arg(assignments.join(QStringLiteral(", "))),
                            {line.at(1), line.at(3), line.at(4), line.at(5)});
                // Only evaluation F carries the promotion, so only in that case is historia
                // overwritten too.
                if (nEval == QLatin1String("F"))
                    tz::db::run(
                        target,
                        QStringLiteral("UPDATE historia SET promo = 'x' WHERE numero = ? AND anno = ?"),
                        {line.at(1), line.at(3)});
            }
            const GroupGradeFile::MergeResult merge =
                GroupGradeFile::actualizanotas(target, selection, contents, Variant::Tutor);
            // Each line must update its existing row. An insert would mean that the key columns
            // did not match.
            EXPECT_EQ(merge.merged, written);
            EXPECT_EQ(merge.inserted, 0);
        }
    }
    // These lower bounds make sure the loop really did write and merge data, and did not pass
    // through empty selections.
    EXPECT_GT(files, 4);
    EXPECT_GT(lines, 20);
    // After the merges the target must equal the source again in every merged column and in every
    // promotion.
    EXPECT_EQ(tz::test::evalDump(target, merged), before);
    EXPECT_EQ(historiaDump(target), promotionsBefore);
}
