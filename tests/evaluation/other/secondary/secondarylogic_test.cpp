// The lower-secondary evaluation logic on a real SQLite school database: the subject table, the
// merge of a subject file, the ordinary and extraordinary fills with the promotion decisions, the
// all-subjects fetch and the tutor's observation codes.
#include "data/schooltables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/other/secondary/secondarygradestore.h"
#include "evaluation/other/secondary/secondaryobservations.h"
#include "evaluation/other/secondary/secondarysubjectfile.h"
#include "evaluation/other/secondary/secondarysubjects.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GridRow;
using tz::evaluation::GroupSelection;
using namespace tz::evaluation::secondary;

namespace {

// Written into historia.codigo by student(). It is expected back in the codigo of the eval rows
// and at the head of each file line.
const QString kCentre = QStringLiteral("99000001");
const QString kYear = QStringLiteral("2026/2027");

// Selection of year, group, course and evaluation. The group is the course plus A, so sel() is
// 2026/2027, S1A, S1, 1.
GroupSelection sel(const QString& nEval = QStringLiteral("1"), const QString& curso = QStringLiteral("S1")) {
    return {kYear, curso + u'A', curso, nEval};
}

// One line of a subject file: the values by position, the grade at 10 and the measure at 11.
QByteArray line(const QString& numero, const QString& grade, const QString& measure,
                const GroupSelection& s = sel(), const QString& anno = kYear) {
    // Twelve fields once the trailing ';' is counted: centre, numero, stage S, year, course,
    // evaluation, date 11/12/2026, two empty ones, grade and measure, then an empty one before
    // CRLF. The date is expected to be stored as 2026-12-11.
    return QStringList{kCentre,
                       numero,
                       QStringLiteral("S"),
                       anno,
                       s.curso,
                       s.nEval,
                       QStringLiteral("11/12/2026"),
                       QString(),
                       QString(),
                       grade,
                       measure}
               .join(u';')
               .toLatin1() +
           ";\r\n";
}

class SecondaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Creates the six tables the logic reads and writes, with the school layout, in a fresh
        // in-memory database.
        db = tz::db::openInMemory(QStringLiteral("secundaria"));
        for (const char* table : {"eval", "historia", "alumnos", "esopromo", "vdrobserva", "vdrevaluacion"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
    }
    void TearDown() override {
        // The handle is emptied before close, so the connection named secundaria has no live copy
        // here when it is closed.
        db = {};
        tz::db::close(QStringLiteral("secundaria"));
    }

    // Adds a student with second surname Gil and name Ana, so listings read e.g. Abad Gil, Ana.
    // Defaults are religion 01, estado A, the selection sel() and no opta1.
    void student(const QString& numero, const QString& ape1, const QString& reli = QStringLiteral("01"),
                 const QString& estado = QStringLiteral("A"), const GroupSelection& s = sel(),
                 const QString& opta1 = {}) {
        tz::db::run(
            db, QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, 'Gil', 'Ana')"),
            {numero, ape1});
        tz::db::run(
            db,
            QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado, reli, "
                           "opta1) VALUES (?, ?, ?, 'S', ?, ?, ?, ?, ?)"),
            {numero, s.anno, kCentre, s.curso, s.grupo, estado, reli, opta1});
    }
    void eval(const QString& numero, const QVariantMap& values, const GroupSelection& s = sel()) {
        // Upserts by numero, year, course and evaluation. A second call on the same key changes
        // the given columns of the same row, as with reo of 000001 below.
        tz::db::upsert(db, QStringLiteral("eval"),
                       {{QStringLiteral("numero"), numero},
                        {QStringLiteral("anno"), s.anno},
                        {QStringLiteral("curso"), s.curso},
                        {QStringLiteral("n_eval"), s.nEval}},
                       values);
    }
    // Promotion rows are always for S1 of kYear; the extraordinary decision defaults to empty.
    void promotion(const QString& numero, const QString& ordinaria, const QString& extraordinaria = {}) {
        tz::db::run(db,
                    QStringLiteral("INSERT INTO esopromo (numero, anno, curso, ordinaria, extraordinaria) "
                                   "VALUES (?, ?, 'S1', ?, ?)"),
                    {numero, kYear, ordinaria, extraordinaria});
    }
    QString evalOf(const QString& numero, const QString& column, const GroupSelection& s = sel()) {
        // coalesce turns NULL into an empty string, so '<sin fila>' marks only a missing row, not
        // an empty value. checkedIdentifier guards the column name put into the SQL.
        QSqlQuery q =
            tz::db::run(db,
                        QStringLiteral("SELECT coalesce(%1, '') FROM eval WHERE numero = ? AND anno = ? "
                                       "AND curso = ? AND n_eval = ?")
                            .arg(tz::db::checkedIdentifier(column)),
                        {numero, s.anno, s.curso, s.nEval});
        return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
    }
    QString promotionOf(const QString& numero, const char* column) {
        QSqlQuery q = tz::db::run(
            db,
            QStringLiteral(
                "SELECT coalesce(%1, '') FROM esopromo WHERE numero = ? AND anno = ? AND curso = 'S1'")
                .arg(QLatin1String(column)),
            {numero, kYear});
        return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
    }
    SubjectFile::MergeResult merge(const QString& code, const QByteArray& bytes,
                                   const GroupSelection& s = sel()) {
        // Parses the bytes and merges them under the subject code into the selection, returning
        // the counts.
        return SubjectFile::actualizanotas(db, s, code, SubjectFile::parse(bytes));
    }
    const GridRow& rowOf(const SecondaryGradeStore::Loaded& loaded, const QString& numero) {
        for (const GridRow& row : loaded.rows)
            if (row.key == numero)
                return row;
        // A missing student records a failure and returns a static empty row, so the returned
        // reference stays valid.
        static const GridRow none;
        ADD_FAILURE() << numero.toStdString() << " not listed";
        return none;
    }

    QSqlDatabase db;
};

} // namespace

TEST(SecondarySubjects, ItemsFindTheirSubjectByCodeOrKey) {
    // Each case holds the item, the evaluation, then the expected code, grade column, title and
    // promotion flag.
    struct Case {
        const char* item;
        const char* evaluation;
        const char* code;
        const char* grade;
        const char* title;
        bool promotion;
    };
    // Read in pairs. MAE and REV both give RE: MAE in evaluation 1 with its own title, REV in
    // evaluation 2 as Religión. FR2 gives the same as LCA, and ALE has code AL with no grade
    // column. TUT is PR with promotion in F and R, but TU in evaluation 2.
    const QList<Case> cases{
        {"S1A-MAT", "1", "MA", "a13c", "Matemáticas", false},
        {"S1A-MAE", "1", "RE", "a16c", "Medidas de atención educativa", false},
        {"S1A-LCA", "1", "CA", "a30c", "L.C. Auton.", false},
        {"S1A-LCL", "1", "LC", "a12c", "Lengua castellana y Literatura", false},
        {"S1A-ING", "1", "I1", "a14c", "1er idioma", false},
        {"S1A-REV", "2", "RE", "a16c", "Religión", false},
        {"S1A-FR2", "1", "CA", "a30c", "L.C. Auton.", false},
        {"S2A-VAL", "1", "VA", "a17c", "Valores", false},
        {"S1A-EFI", "1", "EF", "a15c", "Ed. Físca", false},
        {"S2A-CCL", "1", "CC", "a19c", "Cultura Clásica", false},
        {"S1A-ALE", "1", "AL", "", "", false},
        {"S1A-TUT", "F", "PR", "", "", true},
        {"S1A-TUT", "R", "PR", "", "", true},
        {"S1A-TUT", "2", "TU", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.evaluation);
        const Subject s = materia(QString::fromLatin1(c.item), QString::fromLatin1(c.evaluation));
        // The group is the first three characters of the item, S1A from S1A-MAT.
        EXPECT_EQ(s.group, QString::fromLatin1(c.item).left(3));
        EXPECT_EQ(s.code, QString::fromLatin1(c.code));
        EXPECT_EQ(s.grade, QString::fromLatin1(c.grade));
        EXPECT_EQ(s.title, QString::fromUtf8(c.title));
        EXPECT_EQ(s.promotion, c.promotion);
    }
}

TEST(SecondarySubjects, GradesLawsAndBars) {
    // traduceNota returns a whole grade as its number and 100 for anything else, including '**',
    // IN, NP, empty and 5a.
    for (const auto& [nota, value] : QList<std::pair<const char*, int>>{
             {"4", 4}, {"10", 10}, {"0", 0}, {"**", 100}, {"IN", 100}, {"NP", 100}, {"", 100}, {"5a", 100}})
        EXPECT_EQ(traduceNota(QString::fromLatin1(nota)), value) << nota;
    // leyCurso switches S1 from 4 to 5 in 2015/2016, and S2 one year later.
    EXPECT_EQ(leyCurso(QStringLiteral("2014/2015"), QStringLiteral("S1")), QStringLiteral("4"));
    EXPECT_EQ(leyCurso(QStringLiteral("2015/2016"), QStringLiteral("S1")), QStringLiteral("5"));
    EXPECT_EQ(leyCurso(QStringLiteral("2015/2016"), QStringLiteral("S2")), QStringLiteral("4"));
    EXPECT_EQ(leyCurso(QStringLiteral("2016/2017"), QStringLiteral("S2")), QStringLiteral("5"));
    // barras follows the same one-year step: S1 shows words from 2022/2023 and S2 from 2023/2024.
    // An empty course shows none.
    EXPECT_EQ(barras(QStringLiteral("2021/2022"), QStringLiteral("S1")), GradeBar::Numeric);
    EXPECT_EQ(barras(QStringLiteral("2022/2023"), QStringLiteral("S1")), GradeBar::Words);
    EXPECT_EQ(barras(QStringLiteral("2022/2023"), QStringLiteral("S2")), GradeBar::Numeric);
    EXPECT_EQ(barras(QStringLiteral("2023/2024"), QStringLiteral("S2")), GradeBar::Words);
    EXPECT_EQ(barras(QStringLiteral("2023/2024"), QString()), GradeBar::None);
    // Fifteen codes from BY to PR, the order in which descargaAreas fetches below.
    EXPECT_EQ(codigosAreas().size(), 15);
    EXPECT_EQ(codigosAreas().first(), QStringLiteral("BY"));
    EXPECT_EQ(codigosAreas().last(), QStringLiteral("PR"));
}

// Grey rows: the students who do not take the subject of the item.
TEST(SecondarySubjects, StudentsWhoDoNotTakeTheSubject) {
    // Asks noCursa about the subject each item has in evaluation 1, given the student's values.
    const auto grey = [](const char* item, QHash<QString, QString> values) {
        return noCursa(materia(QString::fromLatin1(item), QStringLiteral("1")), values);
    };
    // FR2 and CLE split on opta1: FR2 is grey without it, CLE with it.
    EXPECT_TRUE(grey("S1A-FR2", {{"opta1", ""}}));
    EXPECT_FALSE(grey("S1A-FR2", {{"opta1", "02"}}));
    EXPECT_TRUE(grey("S1A-CLE", {{"opta1", "02"}}));
    EXPECT_FALSE(grey("S1A-CLE", {{"opta1", ""}}));
    // REV is grey for religion 01 only when a16c holds a grade, and not for religion 02. VAL is
    // grey for religion 16 with '**' in a17c. MAT is not grey in its case.
    EXPECT_TRUE(grey("S1A-REV", {{"reli", "01"}, {"a16c", "7"}}));
    EXPECT_FALSE(grey("S1A-REV", {{"reli", "01"}, {"a16c", ""}}));
    EXPECT_FALSE(grey("S1A-REV", {{"reli", "02"}, {"a16c", "7"}}));
    EXPECT_TRUE(grey("S1A-VAL", {{"reli", "16"}, {"a17c", "**"}}));
    EXPECT_FALSE(grey("S1A-MAT", {{"reli", "01"}, {"a16c", "7"}}));
}

TEST_F(SecondaryTest, SubjectFileLinesGoIntoTheirColumns) {
    student(QStringLiteral("000001"), QStringLiteral("Abad"), QStringLiteral("01"));
    student(QStringLiteral("000002"), QStringLiteral("Bravo"), QStringLiteral("16"));
    // 000003 has estado F, the finalised student below.
    student(QStringLiteral("000003"), QStringLiteral("Cano"), QStringLiteral("01"), QStringLiteral("F"));

    // "7" and "RE" for MA: the row is created with its key, date and the two values.
    SubjectFile::MergeResult r = merge(
        QStringLiteral("MA"), line(QStringLiteral("000001"), QStringLiteral("7"), QStringLiteral("RE")));
    // One line is merged and one row inserted, since 000001 had no eval row yet. MA goes to mao
    // and mam.
    EXPECT_EQ(r.merged, 1);
    EXPECT_EQ(r.inserted, 1);
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("mao")), QStringLiteral("7"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("mam")), QStringLiteral("RE"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("f_eval")), QStringLiteral("2026-12-11"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("codigo")), kCentre);

    // Values only for those whose religion code is a values one.
    merge(QStringLiteral("VA"),
          line(QStringLiteral("000001"), QStringLiteral("8"), QString()) +
              line(QStringLiteral("000002"), QStringLiteral("6"), QStringLiteral("ACS")));
    // VA is stored in reo and rem, and only for 000002, whose religion code 16 is the values one
    // here. 000001, with 01, gets nothing.
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("reo")), QString());
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("reo")), QStringLiteral("6"));
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("rem")), QStringLiteral("ACS"));

    // The file decides for a finalised student too.
    merge(QStringLiteral("EF"), line(QStringLiteral("000003"), QStringLiteral("9"), QString()));
    EXPECT_EQ(evalOf(QStringLiteral("000003"), QStringLiteral("efo")), QStringLiteral("9"));

    // Lines of another course, evaluation or year, and unreadable ones, are counted and left out.
    GroupSelection s2 = sel(QStringLiteral("1"), QStringLiteral("S2"));
    // Six lines: S2, evaluation 2, year 2025/2026, grade TOO, the line nada, and one good line
    // with 4. Only the last is merged and the other five are skipped, so no S2 row is made.
    r = merge(QStringLiteral("MA"),
              line(QStringLiteral("000002"), QStringLiteral("3"), QString(), s2) +
                  line(QStringLiteral("000002"), QStringLiteral("3"), QString(), sel(QStringLiteral("2"))) +
                  line(QStringLiteral("000002"), QStringLiteral("3"), QString(), sel(),
                       QStringLiteral("2025/2026")) +
                  line(QStringLiteral("000002"), QStringLiteral("TOO"), QString()) + "nada;\r\n" +
                  line(QStringLiteral("000002"), QStringLiteral("4"), QString()));
    EXPECT_EQ(r.merged, 1);
    EXPECT_EQ(r.skipped, 5);
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("mao")), QStringLiteral("4"));
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("mao"), s2), QStringLiteral("<sin fila>"));
}

TEST_F(SecondaryTest, PromotionLinesKeepTheirDecisions) {
    student(QStringLiteral("000001"), QStringLiteral("Abad"));
    const GroupSelection f = sel(QStringLiteral("F"));
    const GroupSelection r = sel(QStringLiteral("R"));
    // A PR line of evaluation F writes its grade NP as the ordinary decision and counts one
    // promotion.
    SubjectFile::MergeResult merged =
        merge(QStringLiteral("PR"), line(QStringLiteral("000001"), QStringLiteral("NP"), QString(), f), f);
    EXPECT_EQ(merged.promotions, 1);
    EXPECT_EQ(promotionOf(QStringLiteral("000001"), "ordinaria"), QStringLiteral("NP"));
    EXPECT_EQ(promotionOf(QStringLiteral("000001"), "extraordinaria"), QString());
    // No subject column, but the key and the date of the row.
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("cno"), f), QString());
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("f_eval"), f), QStringLiteral("2026-12-11"));

    // The R line fills the extraordinary decision of the same esopromo row and leaves ordinaria
    // NP, so the table still holds one row.
    merge(QStringLiteral("PR"), line(QStringLiteral("000001"), QStringLiteral("P"), QString(), r), r);
    EXPECT_EQ(promotionOf(QStringLiteral("000001"), "ordinaria"), QStringLiteral("NP"));
    EXPECT_EQ(promotionOf(QStringLiteral("000001"), "extraordinaria"), QStringLiteral("P"));
    QSqlQuery count = tz::db::run(db, QStringLiteral("SELECT count(*) FROM esopromo"));
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.value(0).toInt(), 1);
}

TEST_F(SecondaryTest, OrdinaryFillShowsTheCourseSubjectsAndReligion) {
    // The same values go to three students. 000001 then has reo emptied, and 000004 gets no eval
    // row.
    const QVariantMap all{{"cno", "7"}, {"cnm", "RE"}, {"mao", "5"}, {"epo", "6"},   {"muo", "8"},
                          {"teo", "4"}, {"eco", "9"},  {"reo", "3"}, {"rem", "ACS"}, {"o1o", "6"}};
    // Religion codes are 01 for 000001 and 000004, 16 for 000002, who is also finalised, and 00
    // for 000003.
    student(QStringLiteral("000001"), QStringLiteral("Zamora"), QStringLiteral("01"));
    student(QStringLiteral("000002"), QStringLiteral("Abad"), QStringLiteral("16"), QStringLiteral("F"));
    student(QStringLiteral("000003"), QStringLiteral("Moreno"), QStringLiteral("00"));
    student(QStringLiteral("000004"), QStringLiteral("Nieto"), QStringLiteral("01"));
    for (const char* numero : {"000001", "000002", "000003"})
        eval(QString::fromLatin1(numero), all);
    eval(QStringLiteral("000001"), {{"reo", ""}}, sel());

    const SecondaryGradeStore store(db, sel(), kCentre);
    // Loaded under law 5: four students are counted and listed, and 000004 is given a row with the
    // centre code. Rows are ordered so Abad, 000002, is first.
    SecondaryGradeStore::Loaded loaded = store.cargardatos(QStringLiteral("5"));
    EXPECT_EQ(loaded.alumnos, 4);
    EXPECT_TRUE(loaded.finalised);
    ASSERT_EQ(loaded.rows.size(), 4) << "the student without a row gets one";
    EXPECT_EQ(loaded.rows.first().name, QStringLiteral("Abad Gil, Ana"));
    EXPECT_EQ(evalOf(QStringLiteral("000004"), QStringLiteral("codigo")), kCentre);

    // In S1, cno and cnm go to a10, mao to a13c, epo to a18c, teo to a19c and o1o to a30c. For
    // religion 01, reo and rem go to a16 while a17c shows '**'.
    const auto& religion = rowOf(loaded, QStringLiteral("000001")).values;
    EXPECT_EQ(religion.value("a10c"), QStringLiteral("7"));
    EXPECT_EQ(religion.value("a10m"), QStringLiteral("RE"));
    EXPECT_EQ(religion.value("a13c"), QStringLiteral("5"));
    EXPECT_EQ(religion.value("a18c"), QStringLiteral("6")) << "S1 shows EP";
    EXPECT_EQ(religion.value("a19c"), QStringLiteral("4")) << "S1 shows TE";
    EXPECT_EQ(religion.value("a30c"), QStringLiteral("6"));
    EXPECT_EQ(religion.value("a16c"), QString()) << "an empty religion grade empties the cell";
    EXPECT_EQ(religion.value("a16m"), QStringLiteral("ACS"));
    EXPECT_EQ(religion.value("a17c"), QStringLiteral("**"));
    // For religion 16, reo goes to a17c and a16c shows '**'. For 00, both show '**'.
    const auto& values = rowOf(loaded, QStringLiteral("000002")).values;
    EXPECT_EQ(values.value("a17c"), QStringLiteral("3"));
    EXPECT_EQ(values.value("a16c"), QStringLiteral("**"));
    const auto& none = rowOf(loaded, QStringLiteral("000003")).values;
    EXPECT_EQ(none.value("a16c"), QStringLiteral("**"));
    EXPECT_EQ(none.value("a17c"), QStringLiteral("**"));
    EXPECT_EQ(none.value("promo"), QString()) << "no decision before the final evaluation";

    // The old law lists names only.
    loaded = store.cargardatos(QStringLiteral("4"));
    EXPECT_EQ(rowOf(loaded, QStringLiteral("000001")).values.value("a10c"), QString());
    EXPECT_EQ(store.existeEvaluacion(), 0);
}

TEST_F(SecondaryTest, SecondCourseShowsItsOwnSubjects) {
    const GroupSelection s2 = sel(QStringLiteral("1"), QStringLiteral("S2"));
    student(QStringLiteral("000001"), QStringLiteral("Abad"), QStringLiteral("01"), QStringLiteral("A"), s2);
    eval(QStringLiteral("000001"), {{"epo", "6"}, {"muo", "8"}, {"teo", "4"}, {"eco", "9"}}, s2);
    const SecondaryGradeStore::Loaded loaded =
        SecondaryGradeStore(db, s2, kCentre).cargardatos(QStringLiteral("5"));
    ASSERT_EQ(loaded.rows.size(), 1);
    // In S2, a18c and a19c take muo and eco, not epo and teo as in S1. With no student of estado
    // F, finalised is expected false.
    EXPECT_EQ(loaded.rows.first().values.value("a18c"), QStringLiteral("8"));
    EXPECT_EQ(loaded.rows.first().values.value("a19c"), QStringLiteral("9"));
    EXPECT_FALSE(loaded.finalised);
}

TEST_F(SecondaryTest, FinalEvaluationShowsTheDecisionUnderEitherLaw) {
    const GroupSelection f = sel(QStringLiteral("F"));
    student(QStringLiteral("000001"), QStringLiteral("Abad"));
    promotion(QStringLiteral("000001"), QStringLiteral("NP"));
    const SecondaryGradeStore store(db, f, kCentre);
    // In evaluation F, promo shows the ordinary esopromo decision under both law 4 and law 5.
    EXPECT_EQ(store.cargardatos(QStringLiteral("4")).rows.first().values.value("promo"),
              QStringLiteral("NP"));
    EXPECT_EQ(store.cargardatos(QStringLiteral("5")).rows.first().values.value("promo"),
              QStringLiteral("NP"));
}

TEST_F(SecondaryTest, ExtraordinaryListsOnlyThoseNotPromotedWithTheSubjectsToPass) {
    const GroupSelection r = sel(QStringLiteral("R"));
    student(QStringLiteral("000001"), QStringLiteral("Abad"), QStringLiteral("01"));
    student(QStringLiteral("000002"), QStringLiteral("Bravo"));
    student(QStringLiteral("000003"), QStringLiteral("Cano"));
    student(QStringLiteral("000004"), QStringLiteral("Diaz"), QStringLiteral("16"));
    // Decisions: 000001 NP then P in the extraordinary, 000002 P, 000004 NP with no extraordinary,
    // 000003 none. Only 000001 and 000004 are listed, though alumnos counts all four.
    promotion(QStringLiteral("000001"), QStringLiteral("NP"), QStringLiteral("P"));
    promotion(QStringLiteral("000002"), QStringLiteral("P"));
    promotion(QStringLiteral("000004"), QStringLiteral("NP"));
    eval(QStringLiteral("000001"),
         {{"mao", "4"},
          {"mam", "RE"},
          {"lco", "5"},
          {"lcm", "ACS"},
          {"cno", "IN"},
          {"cso", "NP"},
          {"efo", "**"},
          {"reo", "3"},
          {"o1o", "2"}},
         r);
    eval(QStringLiteral("000004"), {{"efo", "2"}, {"reo", "7"}}, r);

    const SecondaryGradeStore::Loaded loaded =
        SecondaryGradeStore(db, r, kCentre).cargardatosextraordinaria(QStringLiteral("5"));
    EXPECT_EQ(loaded.alumnos, 4);
    ASSERT_EQ(loaded.rows.size(), 2) << "P and no decision are not listed";
    const auto& first = rowOf(loaded, QStringLiteral("000001")).values;
    // The expected cells show a grade under 5 and '**' otherwise. mao 4 with RE is shown; lco 5,
    // cno IN, cso NP and efo '**' all show '**', measures included. I1 has no grade, so a14c is
    // empty.
    EXPECT_EQ(first.value("a13c"), QStringLiteral("4"));
    EXPECT_EQ(first.value("a13m"), QStringLiteral("RE"));
    for (const char* field : {"a12c", "a12m", "a10c", "a11c", "a15c", "a15m"})
        EXPECT_EQ(first.value(QString::fromLatin1(field)), QStringLiteral("**")) << field;
    EXPECT_EQ(first.value("a14c"), QString()) << "no grade: nothing to show";
    // reo 3 and o1o 2 are shown, and promo takes the extraordinary decision P.
    EXPECT_EQ(first.value("a16c"), QStringLiteral("3"));
    EXPECT_EQ(first.value("a30c"), QStringLiteral("2"));
    EXPECT_EQ(first.value("a17c"), QStringLiteral("**"));
    EXPECT_EQ(first.value("promo"), QStringLiteral("P"));
    const auto& values = rowOf(loaded, QStringLiteral("000004")).values;
    // For 000004, religion 16, efo 2 is shown and reo 7 in a17c is not.
    EXPECT_EQ(values.value("a15c"), QStringLiteral("2")) << "EF by its own grade";
    EXPECT_EQ(values.value("a17c"), QStringLiteral("**")) << "a values grade above 4 needs no exam";
    EXPECT_EQ(values.value("a16c"), QStringLiteral("**"));
}

TEST_F(SecondaryTest, NoStudentsNoRows) {
    // With no students the store counts none and returns no rows.
    const SecondaryGradeStore::Loaded loaded =
        SecondaryGradeStore(db, sel(), kCentre).cargardatos(QStringLiteral("5"));
    EXPECT_EQ(loaded.alumnos, 0);
    EXPECT_TRUE(loaded.rows.isEmpty());
}

TEST_F(SecondaryTest, AllSubjectsFetchMergesTheFilesDownloadedAndStopsWithoutConnection) {
    student(QStringLiteral("000001"), QStringLiteral("Abad"));
    QTemporaryDir dir;
    // Local path of each subject's file inside the temporary folder.
    const auto local = [&](const QString& code) {
        return dir.filePath(SubjectFile::archivoNotasArea(sel(), code));
    };
    QStringList fetched;
    // Records each code asked for. GE and MA are written with one evaluation 1 line (8 for GE, 6
    // for MA) and one evaluation 2 line, and reported downloaded. Every other code is reported not
    // on the server.
    const auto fetch = [&](const QString& code) {
        fetched.append(code);
        if (code == u"GE" || code == u"MA") {
            tz::sys::writeFileAtomically(
                local(code),
                line(QStringLiteral("000001"), code == u"GE" ? QStringLiteral("8") : QStringLiteral("6"),
                     {}) +
                    line(QStringLiteral("000001"), QStringLiteral("8"), {}, sel(QStringLiteral("2"))));
            // A transfer result with its outcome first and the other four fields empty.
            return tz::exchange::TransferResult{tz::exchange::TransferOutcome::Downloaded, {}, {}, {}, {}};
        }
        return tz::exchange::TransferResult{tz::exchange::TransferOutcome::NotOnServer, {}, {}, {}, {}};
    };
    AreasResult result = descargaAreas(db, sel(), fetch, local);
    // Every code is fetched in codigosAreas order. GE and MA are merged, and their two evaluation
    // 2 lines are the two skipped.
    EXPECT_EQ(fetched, codigosAreas());
    EXPECT_EQ(result.merged, (QStringList{QStringLiteral("GE"), QStringLiteral("MA")}));
    EXPECT_EQ(result.skipped, 2);
    EXPECT_FALSE(result.connectionLost);
    EXPECT_TRUE(result.complete());
    // MA gives mao 6 and GE gives cso 8.
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("mao")), QStringLiteral("6"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("cso")), QStringLiteral("8"));
    // Two report lines: the merged subjects with the skipped count, and the subjects the server
    // lacks, starting BY, FY, CC.
    const QStringList lines = areasLines(result);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0),
              QStringLiteral("Materias actualizadas: GE, MA (2 líneas no se han tomado: ilegibles, "
                             "incompletas, o de otro curso, evaluación, año o grupo)"));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Materias sin archivo en el servidor: BY, FY, CC")));

    fetched.clear();
    // When the first fetch, BY, reports no connection, no other code is fetched and nothing is
    // merged.
    result = descargaAreas(
        db, sel(),
        [&](const QString& code) {
            fetched.append(code);
            return tz::exchange::TransferResult{tz::exchange::TransferOutcome::NoConnection, {}, {}, {}, {}};
        },
        local);
    EXPECT_EQ(fetched, QStringList{QStringLiteral("BY")});
    EXPECT_TRUE(result.connectionLost);
    EXPECT_FALSE(result.complete());
    EXPECT_TRUE(result.merged.isEmpty());
}

TEST_F(SecondaryTest, ObservationCodesAreAssignedPackedAndSavedForTheChangedRows) {
    student(QStringLiteral("000001"), QStringLiteral("Abad"));
    student(QStringLiteral("000002"), QStringLiteral("Bravo"), QStringLiteral("01"), QStringLiteral("F"));
    student(QStringLiteral("000003"), QStringLiteral("Cano"));
    student(QStringLiteral("000004"), QStringLiteral("Diaz"), QStringLiteral("01"), QStringLiteral("T"));
    // 000001 holds four observation codes in loo, lom, lvo and lvm, plus a grade the save must
    // keep.
    eval(QStringLiteral("000001"),
         {{"loo", "01"}, {"lom", "02"}, {"lvo", "03"}, {"lvm", "04"}, {"mao", "7"}});

    GradeGridModel grid;
    grid.setColumns(SecondaryObservations::columns());
    // By name: Abad, Bravo, Cano. Diaz, estado T, is left out, and Cano is listed though it has no
    // eval row.
    grid.setRows(SecondaryObservations::cargardatos(db, sel()), GradeGridModel::RowOrder::ByName);
    ASSERT_EQ(grid.rowCount(), 3) << "a moved student is not listed; one without a row is";
    // The fourth code, lvm 04, is in obs4.
    EXPECT_EQ(grid.value(0, QStringLiteral("obs4")), QStringLiteral("04"));
    EXPECT_EQ(grid.value(2, QStringLiteral("obs1")), QString());

    // Five codes are refused and leave the grid unmodified. Two codes replace the four, leaving
    // obs3 empty.
    EXPECT_FALSE(SecondaryObservations::assign(grid, 0, {"1", "2", "3", "4", "5"}));
    EXPECT_FALSE(grid.isModified());
    EXPECT_TRUE(SecondaryObservations::assign(grid, 0, {QStringLiteral("10"), QStringLiteral("11")}));
    EXPECT_EQ(grid.value(0, QStringLiteral("obs2")), QStringLiteral("11"));
    EXPECT_EQ(grid.value(0, QStringLiteral("obs3")), QString());
    EXPECT_TRUE(grid.isModified());

    // Removing the second of three codes closes the gap, and marks the work unsaved.
    SecondaryObservations::assign(grid, 2,
                                  {QStringLiteral("05"), QStringLiteral("06"), QStringLiteral("07")});
    grid.setModified(false);
    // Position 2 is the second code, so 05, 06, 07 become 05, 07 and obs3 is emptied.
    SecondaryObservations::remove(grid, 2, 2);
    EXPECT_TRUE(grid.isModified());
    EXPECT_EQ(grid.value(2, QStringLiteral("obs1")), QStringLiteral("05"));
    EXPECT_EQ(grid.value(2, QStringLiteral("obs2")), QStringLiteral("07"));
    EXPECT_EQ(grid.value(2, QStringLiteral("obs3")), QString());

    SecondaryObservations::assign(grid, 0, {QStringLiteral("11"), QStringLiteral("10")});
    SecondaryObservations::assign(grid, 1, {QStringLiteral("12")});
    // Two rows are written, 000001 and 000003. 000002, finalised, gets no row although it was
    // assigned 12.
    EXPECT_EQ(SecondaryObservations::grabar(db, grid, sel(), kCentre, QDate(2026, 12, 11)), 2)
        << "the finalised student's row does not change";
    // 000001 takes its reordered codes 11 and 10, loses lvo and keeps mao 7.
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("loo")), QStringLiteral("11"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("lom")), QStringLiteral("10"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("lvo")), QString());
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("mao")), QStringLiteral("7"));
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("loo")), QStringLiteral("<sin fila>"));
    // 000003 gets a new row with stage S and the date given to grabar.
    EXPECT_EQ(evalOf(QStringLiteral("000003"), QStringLiteral("lom")), QStringLiteral("07"));
    EXPECT_EQ(evalOf(QStringLiteral("000003"), QStringLiteral("etapa")), QStringLiteral("S"));
    EXPECT_EQ(evalOf(QStringLiteral("000003"), QStringLiteral("f_eval")), QStringLiteral("2026-12-11"));
}

// A line that stops before the subject's grade or measure is incomplete: taking it would empty the
// stored grade or measure. It is refused and counted, and the row keeps its values.
TEST_F(SecondaryTest, AShortLineIsRefusedAndClearsNothing) {
    student(QStringLiteral("000001"), QStringLiteral("Abad"));
    const QByteArray full = line(QStringLiteral("000001"), QStringLiteral("4"), QStringLiteral("ACS"));
    // trimmed drops the CRLF, so the split gives the twelve fields, the last one empty.
    const QList<QByteArray> values = full.trimmed().split(';');
    // Kept 10 ends with the grade and lacks the measure; 7 to 9 stop before the grade.
    for (int kept : {7, 8, 9, 10}) {
        SCOPED_TRACE(kept);
        // Restores mao 7 and mam RE before each try, so each check sees only what the refused line
        // leaves.
        eval(QStringLiteral("000001"),
             {{QStringLiteral("mao"), QStringLiteral("7")}, {QStringLiteral("mam"), QStringLiteral("RE")}});
        const QByteArray shortLine = values.mid(0, kept).join(';') + ";\r\n";
        const SubjectFile::MergeResult r = merge(QStringLiteral("MA"), shortLine);
        EXPECT_EQ(r.merged, 0);
        EXPECT_EQ(r.skipped, 1);
        EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("mao")), QStringLiteral("7"));
        EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("mam")), QStringLiteral("RE"));
    }
}

// The all-subjects fetch merges only what it has just downloaded: a subject whose download failed, or
// that the server does not have, is not merged from a copy an earlier load left in the work folder,
// nor named among the subjects brought up to date.
TEST_F(SecondaryTest, AllSubjectsFetchNeverMergesAStaleCopy) {
    student(QStringLiteral("000001"), QStringLiteral("Abad"));
    eval(QStringLiteral("000001"),
         {{QStringLiteral("mao"), QStringLiteral("7")}, {QStringLiteral("lco"), QStringLiteral("6")}});
    QTemporaryDir dir;
    const auto local = [&](const QString& code) {
        return dir.filePath(SubjectFile::archivoNotasArea(sel(), code));
    };
    // Older local copies of MA and LC, with grades 3 and 2, that must not be merged.
    tz::sys::writeFileAtomically(local(QStringLiteral("MA")),
                                 line(QStringLiteral("000001"), QStringLiteral("3"), {}));
    tz::sys::writeFileAtomically(local(QStringLiteral("LC")),
                                 line(QStringLiteral("000001"), QStringLiteral("2"), {}));
    // GE is downloaded with grade 8 and MA fails with a message. All others, LC included, are
    // reported not on the server.
    const auto fetch = [&](const QString& code) {
        using tz::exchange::TransferOutcome;
        if (code == u"GE") {
            tz::sys::writeFileAtomically(local(code),
                                         line(QStringLiteral("000001"), QStringLiteral("8"), {}));
            return tz::exchange::TransferResult{TransferOutcome::Downloaded, {}, {}, {}, {}};
        }
        if (code == u"MA") {
            tz::exchange::TransferResult failed{TransferOutcome::Failed, {}, {}, {}, {}};
            failed.message = QStringLiteral("Permiso denegado");
            return failed;
        }
        return tz::exchange::TransferResult{TransferOutcome::NotOnServer, {}, {}, {}, {}};
    };
    const AreasResult result = descargaAreas(db, sel(), fetch, local);
    // Only GE is merged. mao and lco keep 7 and 6 from the database, not the copies' 3 and 2, and
    // the summary line does not name MA.
    EXPECT_EQ(result.merged, QStringList{QStringLiteral("GE")});
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("cso")), QStringLiteral("8"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("mao")), QStringLiteral("7"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("lco")), QStringLiteral("6"));
    EXPECT_FALSE(areasLine(result).contains(QStringLiteral("MA")));
    // And it says which failed, and which the server does not have.
    EXPECT_FALSE(result.complete());
    // failed holds each failed code with its message, which areasLines reports; missing holds LC.
    ASSERT_EQ(result.failed.size(), 1);
    EXPECT_EQ(result.failed.first().first, QStringLiteral("MA"));
    EXPECT_TRUE(areasLines(result).contains(
        QStringLiteral("No se ha podido actualizar la materia MA: Permiso denegado")));
    EXPECT_TRUE(result.missing.contains(QStringLiteral("LC")));
    // After the failed MA download, its older local copy is expected to be gone.
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("MA")))) << "the stale copy is gone";
}
