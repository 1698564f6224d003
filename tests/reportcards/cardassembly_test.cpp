// The report cards' assembly from the school tables: the students and their order, the subject rows
// of each law with their grades and earlier evaluations, the per-student texts, and what happens when
// a catalogue or a table is missing.
#include "cardtables.h"
#include "platform/db/database.h"
#include "reportcards/cardabsences.h"
#include "reportcards/cardassembly.h"
#include "reportcards/cardtexts.h"

#include <gtest/gtest.h>

using namespace tz::reportcards;
using tz::test::addCardStudent;
using tz::test::insertRow;
using tz::test::kCardYear;
using tz::test::setCardEval;

namespace {

// Builds the scope each assembly test uses: the fixture's school year, the given course,
// evaluation and law, and a group named course plus "A". For example, P3 gives P3A, the same group
// the tests pass to addCardStudent.
CardScope scopeOf(const QString& course, const QString& evaluation, const QString& law) {
    CardScope scope;
    scope.schoolYear = kCardYear;
    scope.course = course;
    scope.group = course + u'A';
    scope.evaluation = evaluation;
    scope.law = law;
    return scope;
}

// Keeps the card's row order, so comparing with an expected list checks both which subjects appear
// and their sequence.
QStringList codes(const QList<SubjectRow>& rows) {
    QStringList list;
    for (const SubjectRow& r : rows)
        list << r.codigomat;
    return list;
}

// Finds a card's subject row by code with a linear scan, and the first match wins.
const SubjectRow& row(const ReportCard& card, const QString& code) {
    for (const SubjectRow& r : card.subjects) {
        if (r.codigomat == code)
            return r;
    }
    // On a miss the test records a non-fatal failure and returns a shared empty row. The caller's
    // later field checks still run and compare against empty strings.
    static const SubjectRow none;
    ADD_FAILURE() << "no row " << code.toStdString();
    return none;
}

class CardAssemblyTest : public ::testing::Test {
protected:
    // Each test starts from freshly built card tables on a connection named "cards", so rows added
    // by one test never reach another.
    void SetUp() override { db = tz::test::cardTables(QStringLiteral("cards")); }
    // The member handle is reset before the named connection is closed, so no copy of it is still
    // held at the close.
    void TearDown() override {
        db = {};
        tz::db::close(QStringLiteral("cards"));
    }
    // A new CardAssembly is built for every call, so settings such as absence counts given to one
    // instance never carry into later assemblies in the same test.
    CardRun assemble(const CardScope& scope, const QStringList& numeros) {
        CardAssembly assembly(db, scope);
        return assembly.assemble(numeros);
    }
    QSqlDatabase db;
};

} // namespace

// literalbol turns letter grades into words and gives empty for anything else, such as "**" or a
// number. literalbol2 takes numbers and "NP", and gives empty for a zero-padded "05" or a letter
// grade like "SB". The two functions therefore split the grade codes between them.
TEST(CardTexts, GradeWordsAreExact) {
    EXPECT_EQ(literalbol(QStringLiteral("NT")), u"Notable");
    EXPECT_EQ(literalbol(QStringLiteral("**")), u"");
    EXPECT_EQ(literalbol(QStringLiteral("7")), u"");
    EXPECT_EQ(literalbol2(QStringLiteral("10")), u"Sobresaliente");
    EXPECT_EQ(literalbol2(QStringLiteral("4")), u"Insuficiente");
    EXPECT_EQ(literalbol2(QStringLiteral("05")), u"");
    EXPECT_EQ(literalbol2(QStringLiteral("NP")), u"No Presentado");
    EXPECT_EQ(literalbol2(QStringLiteral("SB")), u"");
}

// The expected names differ in letter case ("frxprimaria2" and "frxeso3" beside "frxESO1"), so the
// checks pin the exact strings. The first flag alone switches between the primary and the ESO
// family. An "R" evaluation gets a title only when the second argument is true.
TEST(CardTexts, TemplateChoiceAndTitles) {
    EXPECT_EQ(plantilla(false, true, true), u"frxPrimaria3");
    EXPECT_EQ(plantilla(false, true, false), u"frxprimaria2");
    EXPECT_EQ(plantilla(false, false, true), u"frxPrimariaSINANT");
    EXPECT_EQ(plantilla(false, false, false), u"frxPrimaria");
    EXPECT_EQ(plantilla(true, true, true), u"frxeso3");
    EXPECT_EQ(plantilla(true, true, false), u"frxeso2");
    EXPECT_EQ(plantilla(true, false, true), u"frxESO1");
    EXPECT_EQ(plantilla(true, false, false), u"frxESO");
    EXPECT_EQ(tituloEvaluacion(QStringLiteral("R"), false), u"");
    EXPECT_EQ(tituloEvaluacion(QStringLiteral("R"), true), u"Informe de la evaluación EXTRAORDINARIA");
    EXPECT_EQ(tituloEvaluacion(QStringLiteral("F"), false), u"Informe de la evaluación FINAL");
}

// The key starts with "SI" and the rest is the area's name, cut here to its first 23 characters.
// Uppercase "NO" switches the area off, while lowercase "no" leaves it active with no name.
TEST(CardTexts, FreeAreaFromItsKey) {
    const AreaLibre named =
        areaLibreDe(QStringLiteral("SI") + QStringLiteral("Taller de lectura y escritura creativa!!"));
    EXPECT_TRUE(named.activa);
    EXPECT_EQ(named.nombre, u"Taller de lectura y esc");
    EXPECT_TRUE(areaLibreDe(QStringLiteral("no")).activa);
    EXPECT_EQ(areaLibreDe(QStringLiteral("no")).nombre, u"");
    EXPECT_FALSE(areaLibreDe(QStringLiteral("NO")).activa);
}

// An ordinary name gives "ape1 ape2, name.pdf" with its accents kept. Each hostile value must give
// a name with no slash, no backslash, no ".." and no leading dot.
TEST(CardTexts, PdfNamesNeverLeaveTheFolder) {
    EXPECT_EQ(nombrePdf(QStringLiteral("Núñez"), QStringLiteral("Ortiz"), QStringLiteral("Ana")),
              u"Núñez Ortiz, Ana.pdf");
    for (const QString& bad : {QStringLiteral("../../etc"), QStringLiteral("a/b\\c"), QStringLiteral("..")}) {
        const QString name = nombrePdf(bad, QStringLiteral("x"), QStringLiteral("y"));
        EXPECT_FALSE(name.contains(u'/')) << name.toStdString();
        EXPECT_FALSE(name.contains(u'\\')) << name.toStdString();
        EXPECT_FALSE(name.contains(QStringLiteral(".."))) << name.toStdString();
        EXPECT_FALSE(name.startsWith(u'.')) << name.toStdString();
    }
}

// The period runs from 5 to 9 October, and the test expects absences on both end days to count.
TEST(CardAbsences, CountsThePeriodWithoutLateArrivals) {
    const QDate from(2026, 10, 5), to(2026, 10, 9);
    auto absence = [](const QString& numero, const QDate& day, bool justified, const QString& sesion) {
        return tz::evaluation::Absence{kCardYear, numero, day, justified, sesion, {}};
    };
    const QHash<QString, AbsenceCount> counts =
        countAbsences({absence(QStringLiteral("1"), from, true, QStringLiteral("1")),
                       absence(QStringLiteral("1"), to, false, QStringLiteral("2")),
                       absence(QStringLiteral("1"), to.addDays(1), false, QStringLiteral("1")),
                       absence(QStringLiteral("1"), from.addDays(-1), true, QStringLiteral("1")),
                       absence(QStringLiteral("1"), from.addDays(1), true, QStringLiteral("3")),
                       absence(QStringLiteral("2"), from.addDays(2), false, QStringLiteral("R"))},
                      from, to);
    // Student 1 has three absences inside the period: the first day justified, the next day
    // justified, and the last day unjustified. The days just before and after fall outside, which
    // gives 2 and 1. Student 2's only absence is in session "R", which the test name treats as a
    // late arrival, so both of its counts stay 0.
    EXPECT_EQ(counts.value(QStringLiteral("1")).justificadas, 2);
    EXPECT_EQ(counts.value(QStringLiteral("1")).injustificadas, 1);
    EXPECT_EQ(counts.value(QStringLiteral("2")).justificadas, 0);
    EXPECT_EQ(counts.value(QStringLiteral("2")).injustificadas, 0);
}

// The expected order is N, then Ñ, then O ("Nuño", "Ñúñez", "Olmo"), whatever order the numeros
// are passed in. Student 100004 is stored with h.estado "T".
TEST_F(CardAssemblyTest, SelectedStudentsInSpanishSurnameOrder) {
    addCardStudent(db, QStringLiteral("100003"), QStringLiteral("Olmo"), QStringLiteral("Ruiz"),
                   QStringLiteral("Eva"), QStringLiteral("P3"), QStringLiteral("P3A"));
    addCardStudent(db, QStringLiteral("100001"), QStringLiteral("Ñúñez"), QStringLiteral("Gil"),
                   QStringLiteral("Ana"), QStringLiteral("P3"), QStringLiteral("P3A"));
    addCardStudent(db, QStringLiteral("100002"), QStringLiteral("Nuño"), QStringLiteral("Pérez"),
                   QStringLiteral("Iker"), QStringLiteral("P3"), QStringLiteral("P3A"));
    addCardStudent(db, QStringLiteral("100004"), QStringLiteral("Abad"), QStringLiteral("Sol"),
                   QStringLiteral("Leo"), QStringLiteral("P3"), QStringLiteral("P3A"),
                   {{QStringLiteral("h.estado"), QStringLiteral("T")}});
    const CardRun run = assemble(scopeOf(QStringLiteral("P3"), QStringLiteral("1"), QStringLiteral("6")),
                                 {QStringLiteral("100003"), QStringLiteral("100001"),
                                  QStringLiteral("100002"), QStringLiteral("100004")});
    // Four numeros go in, but the student with h.estado "T" gets no card, so three come back.
    ASSERT_EQ(run.cards.size(), 3);
    EXPECT_EQ(run.cards[0].alumno, u"Nuño Pérez, Iker");
    EXPECT_EQ(run.cards[1].alumno, u"Ñúñez Gil, Ana");
    EXPECT_EQ(run.cards[2].alumno, u"Olmo Ruiz, Eva");
    // orden counts from 1 in the sorted order, not in the order the numeros were passed.
    EXPECT_EQ(run.cards[2].orden, 3);
    EXPECT_EQ(run.cards[0].curso, u"3º Primaria");
    // The one who left gets no card, and the run says so.
    ASSERT_EQ(run.notices.size(), 1);
    EXPECT_TRUE(run.notices.first().contains(u"100004"));
}

// Each case stores one student with the given religion and second-language codes, then checks the
// subject codes in order for that law and course. As the table shows, areasHijas adds EP and MU
// after EA under law "5", the free area appends LA, and idio2 "00" leaves L2 out.
TEST_F(CardAssemblyTest, PrimarySubjectRowsOfEachLaw) {
    struct Case {
        const char* law;
        const char* course;
        bool hijas;
        bool areaLibre;
        const char* reli;
        const char* idio2;
        QStringList expected;
    };
    const QList<Case> cases{
        {"6",
         "P6",
         false,
         false,
         "01",
         "02",
         {"CN", "CS", "EP", "MU", "EF", "LC", "IN", "L2", "MA", "RE", "VE"}},
        {"6", "P5", false, true, "11", "00", {"CN", "CS", "EP", "MU", "EF", "LC", "IN", "MA", "LA"}},
        {"5", "P5", true, false, "15", "NN", {"CN", "CS", "EA", "EP", "MU", "EF", "LC", "IN", "MA", "RE"}},
        {"5", "P5", false, false, "01", "00", {"CN", "CS", "EA", "EF", "LC", "IN", "MA", "RE"}},
        {"4", "P2", false, false, "03", "00", {"CM", "CN", "CS", "EF", "LC", "IN", "MA"}},
        {"3", "P2", false, false, "01", "00", {"CN", "CS", "EF", "LC", "IN", "MA", "RE"}},
    };
    // n gives each case its own numero (20001, 20002, ...) and surname. Earlier students stay in
    // the tables, but only the current numero is assembled.
    int n = 0;
    for (const Case& c : cases) {
        const QString numero = QStringLiteral("2000%1").arg(++n);
        const QString course = QString::fromLatin1(c.course);
        addCardStudent(db, numero, QStringLiteral("Ape%1").arg(n), QStringLiteral("B"), QStringLiteral("C"),
                       course, course + u'A',
                       {{QStringLiteral("h.reli"), QString::fromLatin1(c.reli)},
                        {QStringLiteral("h.idio2"), QString::fromLatin1(c.idio2)}});
        CardScope scope = scopeOf(course, QStringLiteral("1"), QString::fromLatin1(c.law));
        scope.options.areasHijas = c.hijas;
        scope.areaLibre = c.areaLibre;
        const CardRun run = assemble(scope, {numero});
        ASSERT_EQ(run.cards.size(), 1);
        EXPECT_EQ(codes(run.cards[0].subjects), c.expected) << "law " << c.law << " " << c.course;
    }
}

// The final card reads its grade from the "F" row and earlier evaluations from rows "1", "2" and
// "3" of the same course. Columns pair with rows as the checks show: cno feeds CN's grade, cnm
// feeds CN's measures, and o2o feeds VE.
TEST_F(CardAssemblyTest, PrimaryNamesGradesAndEarlierEvaluations) {
    addCardStudent(db, QStringLiteral("300001"), QStringLiteral("Sáez"), QStringLiteral("Mora"),
                   QStringLiteral("Lía"), QStringLiteral("P6"), QStringLiteral("P6A"),
                   {{QStringLiteral("h.reli"), QStringLiteral("02")},
                    {QStringLiteral("h.idio2"), QStringLiteral("02")}});
    setCardEval(
        db, QStringLiteral("300001"), QStringLiteral("P6"), QStringLiteral("1"),
        {{QStringLiteral("cno"), QStringLiteral("SU")}, {QStringLiteral("o2o"), QStringLiteral("**")}});
    setCardEval(db, QStringLiteral("300001"), QStringLiteral("P6"), QStringLiteral("3"),
                {{QStringLiteral("cno"), QStringLiteral("NE")}});
    setCardEval(db, QStringLiteral("300001"), QStringLiteral("P6"), QStringLiteral("F"),
                {{QStringLiteral("cno"), QStringLiteral("NT")},
                 {QStringLiteral("cnm"), QStringLiteral("RE")},
                 {QStringLiteral("o2o"), QStringLiteral("SB")},
                 {QStringLiteral("le2o"), QStringLiteral("BI")}});
    const CardRun run = assemble(scopeOf(QStringLiteral("P6"), QStringLiteral("F"), QStringLiteral("6")),
                                 {QStringLiteral("300001")});
    ASSERT_EQ(run.cards.size(), 1);
    const ReportCard& card = run.cards[0];
    // The current evaluation's "NT" shows as its word, while earlier evaluations keep their raw
    // codes ("SU", "NE", "**").
    EXPECT_EQ(row(card, QStringLiteral("CN")).califica, u"Notable");
    EXPECT_EQ(row(card, QStringLiteral("CN")).medidas, u"RE");
    EXPECT_EQ(row(card, QStringLiteral("CN")).califica1, u"SU");
    EXPECT_EQ(row(card, QStringLiteral("CN")).califica2, u""); // no second evaluation row
    EXPECT_EQ(row(card, QStringLiteral("CN")).califica3, u"NE");
    EXPECT_EQ(row(card, QStringLiteral("VE")).califica, u"Sobresaliente");
    EXPECT_EQ(row(card, QStringLiteral("VE")).califica1, u"**");
    // The second-language and religion names come from the student's idio2 and reli codes, looked
    // up in their catalogues.
    EXPECT_EQ(row(card, QStringLiteral("L2")).materia, u"Segunda Lengua Extranjera: FRANCÉS");
    EXPECT_EQ(row(card, QStringLiteral("RE")).materia, u"Religión Evangélica");

    // Law "5": numbers with their words; law "4": CN and CS stay without a grade.
    addCardStudent(db, QStringLiteral("300002"), QStringLiteral("Vela"), QStringLiteral("Gil"),
                   QStringLiteral("Mar"), QStringLiteral("P5"), QStringLiteral("P5A"));
    // The same grades are read under two laws. Law "5" joins each grade's word to its raw grade.
    // Law "4" grades CM from cmo and leaves CN empty.
    setCardEval(db, QStringLiteral("300002"), QStringLiteral("P5"), QStringLiteral("2"),
                {{QStringLiteral("cno"), QStringLiteral("10")},
                 {QStringLiteral("mao"), QStringLiteral("SB")},
                 {QStringLiteral("cmo"), QStringLiteral("BI")}});
    setCardEval(db, QStringLiteral("300002"), QStringLiteral("P5"), QStringLiteral("1"),
                {{QStringLiteral("cno"), QStringLiteral("7")}});
    const ReportCard law5 = assemble(scopeOf(QStringLiteral("P5"), QStringLiteral("2"), QStringLiteral("5")),
                                     {QStringLiteral("300002")})
                                .cards.value(0);
    // "10" gives "Sobresaliente" through the number-to-word mapping and is joined with " : " to
    // the raw grade. For MA, "SB" yields no word, which leaves " : SB". The earlier evaluation
    // stays the raw "7".
    EXPECT_EQ(row(law5, QStringLiteral("CN")).califica, u"Sobresaliente : 10");
    EXPECT_EQ(row(law5, QStringLiteral("CN")).califica1, u"7");
    EXPECT_EQ(row(law5, QStringLiteral("MA")).califica, u" : SB");
    const ReportCard law4 = assemble(scopeOf(QStringLiteral("P5"), QStringLiteral("2"), QStringLiteral("4")),
                                     {QStringLiteral("300002")})
                                .cards.value(0);
    EXPECT_EQ(row(law4, QStringLiteral("CM")).califica, u"Bien");
    EXPECT_EQ(row(law4, QStringLiteral("CN")).califica, u"");
}

// The second character of h.mascara picks who receives the card. "X" gives nobody and no address,
// and "M" or "m" gives the mother. "+" gives the father when his name is present and otherwise the
// mother. An all-blank mask gives nobody.
TEST_F(CardAssemblyTest, AddresseeByTheEnrolmentMask) {
    struct Case {
        const char* mask;
        bool withFather;
        const char* pama;
        bool address;
    };
    const QList<Case> cases{
        {"+X++++++++", true, "", false},
        {"+M++++++++", true, "Marta Dos Sanz", true},
        {"+m++++++++", true, "Marta Dos Sanz", true},
        {"++++++++++", true, "Luis Uno Gil", true},
        {"++++++++++", false, "Marta Dos Sanz", true},
        {"          ", true, "", false},
    };
    // Each case gets its own numero (40001, ...), so no two cases share a student.
    int n = 0;
    for (const Case& c : cases) {
        const QString numero = QStringLiteral("4000%1").arg(++n);
        QVariantMap values{{QStringLiteral("h.mascara"), QString::fromLatin1(c.mask)}};
        // Emptying the three father columns makes the "+" case fall back to the mother.
        if (!c.withFather) {
            values.insert(QStringLiteral("a.nom_pad"), QString());
            values.insert(QStringLiteral("a.ap1_pad"), QString());
            values.insert(QStringLiteral("a.ap2_pad"), QString());
        }
        addCardStudent(db, numero, QStringLiteral("Uno"), QStringLiteral("Dos"), QStringLiteral("Tres"),
                       QStringLiteral("P4"), QStringLiteral("P4A"), values);
        const ReportCard card =
            assemble(scopeOf(QStringLiteral("P4"), QStringLiteral("1"), QStringLiteral("6")), {numero})
                .cards.value(0);
        EXPECT_EQ(card.pama, QString::fromUtf8(c.pama)) << c.mask;
        // An address is filled exactly when an addressee was chosen, and then the province comes
        // through as "Madrid".
        EXPECT_EQ(!card.domi.isEmpty(), c.address) << c.mask;
        if (c.address) {
            EXPECT_EQ(card.provi, u"Madrid") << c.mask;
        }
    }
}

// A code absent from its catalogue is still printed: "Religión 04", or the language code after its
// label. Each such code adds a notice, two here.
TEST_F(CardAssemblyTest, CodesMissingFromACatalogueArePrintedAndListed) {
    addCardStudent(db, QStringLiteral("500001"), QStringLiteral("Ríos"), QStringLiteral("Paz"),
                   QStringLiteral("Noa"), QStringLiteral("P4"), QStringLiteral("P4A"),
                   {{QStringLiteral("h.reli"), QStringLiteral("04")},
                    {QStringLiteral("h.idio2"), QStringLiteral("77")}});
    // Removes religion "04" from the catalogue so its lookup fails; idio2 "77" is expected to find
    // no language either.
    tz::db::run(db, QStringLiteral("DELETE FROM religion WHERE clave = '04'"));
    const CardRun run = assemble(scopeOf(QStringLiteral("P4"), QStringLiteral("1"), QStringLiteral("6")),
                                 {QStringLiteral("500001")});
    ASSERT_EQ(run.cards.size(), 1);
    EXPECT_EQ(row(run.cards[0], QStringLiteral("RE")).materia, u"Religión 04");
    EXPECT_EQ(row(run.cards[0], QStringLiteral("L2")).materia, u"Segunda Lengua Extranjera: 77");
    EXPECT_EQ(run.notices.size(), 2);
}

// A final P6 card under law "6", with the optional sections switched on and each section fed from
// its own table.
TEST_F(CardAssemblyTest, PerStudentTextsOfAFinalSixthYearCard) {
    addCardStudent(db, QStringLiteral("600001"), QStringLiteral("Luna"), QStringLiteral("Vidal"),
                   QStringLiteral("Pau"), QStringLiteral("P6"), QStringLiteral("P6A"),
                   {{QStringLiteral("h.promo"), QStringLiteral("P")},
                    {QStringLiteral("h.bilproyecto"), QStringLiteral("ING001")},
                    {QStringLiteral("h.matbil1"), QStringLiteral("CN")}});
    setCardEval(db, QStringLiteral("600001"), QStringLiteral("P6"), QStringLiteral("F"),
                {{QStringLiteral("fj"), QStringLiteral("3")}, {QStringLiteral("loo"), QStringLiteral("01")}});
    // The final row's loo "01" is looked up here to fill the first observation; the second stays
    // empty.
    insertRow(db, QStringLiteral("vdrobserva"),
              {{QStringLiteral("codigo"), QStringLiteral("01")},
               {QStringLiteral("texto"), QStringLiteral("Trabaja bien.")}});
    // Subjects marked "MH" become the mentions list. "ma" holds a lowercase "mh" and is absent
    // from the expected list. lca's mention uses the scope's free-area name, "Ajedrez".
    insertRow(db, QStringLiteral("lomcemh"),
              {{QStringLiteral("numero"), QStringLiteral("600001")},
               {QStringLiteral("anno"), QStringLiteral("2026")},
               {QStringLiteral("cn"), QStringLiteral("MH")},
               {QStringLiteral("id1"), QStringLiteral("MH")},
               {QStringLiteral("ma"), QStringLiteral("mh")},
               {QStringLiteral("lca"), QStringLiteral("MH")}});
    // evaindi6's numeric grade comes out as word and number, "Sobresaliente : 10".
    insertRow(db, QStringLiteral("evaindi6"),
              {{QStringLiteral("numero"), QStringLiteral("600001")},
               {QStringLiteral("anno"), QStringLiteral("2026")},
               {QStringLiteral("cali"), QStringLiteral("10")}});
    insertRow(db, QStringLiteral("evalre"),
              {{QStringLiteral("numero"), QStringLiteral("600001")},
               {QStringLiteral("anno"), QStringLiteral("2026")},
               {QStringLiteral("eval"), QStringLiteral("F")},
               {QStringLiteral("valren"), QStringLiteral("Muy bien.")}});
    // The course's complementary language "02" gives the language name (FRANCÉS). The student's
    // evf "9" gives its grade, word and number joined by an en dash.
    insertRow(db, QStringLiteral("idicomconfig"),
              {{QStringLiteral("anno"), QStringLiteral("2026")},
               {QStringLiteral("curso"), QStringLiteral("P6")},
               {QStringLiteral("idioma"), QStringLiteral("02")}});
    insertRow(db, QStringLiteral("idicommatri"),
              {{QStringLiteral("numero"), QStringLiteral("600001")},
               {QStringLiteral("anno"), QStringLiteral("2026")},
               {QStringLiteral("curso"), QStringLiteral("P6")},
               {QStringLiteral("evf"), QStringLiteral("9")}});
    // Eight competence names for stage P and law "6". The card lists one entry per name, with the
    // key shown uppercase ("c1" becomes "C1").
    for (int i = 1; i <= 8; ++i)
        insertRow(db, QStringLiteral("vdrcompetelit"),
                  {{QStringLiteral("clave"), QStringLiteral("c%1").arg(i)},
                   {QStringLiteral("deno"), QStringLiteral("Competencia %1").arg(i)},
                   {QStringLiteral("etapa"), QStringLiteral("P")},
                   {QStringLiteral("ley"), QStringLiteral("6")}});
    // The expressions for c1 and c8 have scale rows. c2's "Z" has none, so its description stays
    // empty.
    insertRow(db, QStringLiteral("vdrcompete4"),
              {{QStringLiteral("numero"), QStringLiteral("600001")},
               {QStringLiteral("anno"), QStringLiteral("2026")},
               {QStringLiteral("curso"), QStringLiteral("P6")},
               {QStringLiteral("eval"), QStringLiteral("F")},
               {QStringLiteral("c1"), QStringLiteral("A")},
               {QStringLiteral("c8"), QStringLiteral("B")},
               {QStringLiteral("c2"), QStringLiteral("Z")}});
    // The competence scale turns each stored expression into its description, as the expected
    // "Avanzado" and "Básico" show.
    insertRow(db, QStringLiteral("vdrcompetecala"),
              {{QStringLiteral("expresion"), QStringLiteral("A")},
               {QStringLiteral("descripcion"), QStringLiteral("Avanzado")},
               {QStringLiteral("etapa"), QStringLiteral("P")},
               {QStringLiteral("ley"), QStringLiteral("6")},
               {QStringLiteral("orden"), 1},
               {QStringLiteral("utilizado"), QStringLiteral("S")}});
    insertRow(db, QStringLiteral("vdrcompetecala"),
              {{QStringLiteral("expresion"), QStringLiteral("B")},
               {QStringLiteral("descripcion"), QStringLiteral("Básico")},
               {QStringLiteral("etapa"), QStringLiteral("P")},
               {QStringLiteral("ley"), QStringLiteral("6")},
               {QStringLiteral("orden"), 2},
               {QStringLiteral("utilizado"), QStringLiteral("S")}});

    CardScope scope = scopeOf(QStringLiteral("P6"), QStringLiteral("F"), QStringLiteral("6"));
    scope.options.competencias = true;
    scope.options.idiomaComplementario = true;
    scope.areaLibre = true;
    scope.areaLibreNombre = QStringLiteral("Ajedrez");
    const CardRun run = assemble(scope, {QStringLiteral("600001")});
    ASSERT_EQ(run.cards.size(), 1);
    const ReportCard& card = run.cards[0];
    // h.promo "P" becomes "PROMOCIONA". faltaJ is the stored fj, and faltaNJ stays empty because
    // no fnj was stored.
    EXPECT_EQ(card.prom, u"PROMOCIONA");
    EXPECT_EQ(card.faltaJ, u"3");
    EXPECT_EQ(card.faltaNJ, u"");
    EXPECT_EQ(card.obs[0], u"Trabaja bien.");
    EXPECT_EQ(card.obs[1], u"");
    EXPECT_EQ(card.menciones, u"Ciencias de la naturaleza, Lengua extranjera: INGLÉS, Ajedrez");
    EXPECT_EQ(card.evalin, u"Sobresaliente : 10");
    EXPECT_EQ(card.valor, u"Muy bien.");
    EXPECT_EQ(card.idiomaCom, u"FRANCÉS");
    EXPECT_EQ(card.kalicon, u"Sobresaliente–9");
    // Project "ING001" with matbil1 "CN" marks CN as bilingual: its row gets "(B*)" and the card
    // gets the explanatory line.
    EXPECT_EQ(card.idioma, u"(B*) Área cursada bilingüe en inglés");
    EXPECT_EQ(row(card, QStringLiteral("CN")).bilin, u"(B*)");
    ASSERT_EQ(card.competences.size(), 8);
    EXPECT_EQ(card.competences[0].clave, u"C1");
    EXPECT_EQ(card.competences[0].comcali, u"Avanzado");
    EXPECT_EQ(card.competences[1].comcali, u""); // an expression without a scale row
    EXPECT_EQ(card.competences[7].comcali, u"Básico");
    // The run's scale is the five grade words from Insuficiente to Sobresaliente, joined by
    // semicolons.
    EXPECT_EQ(run.escala, u"Insuficiente;Suficiente;Bien;Notable;Sobresaliente");

    // Counted absences replace the stored ones on the card.
    CardAssembly counted(db, scope);
    // The pair is justified then unjustified per numero. Given {2, 1}, the card shows 2 and 1 in
    // place of the stored fj of 3.
    counted.setAbsenceCounts({{QStringLiteral("600001"), AbsenceCount{2, 1}}});
    const ReportCard withCounts = counted.assemble({QStringLiteral("600001")}).cards.value(0);
    EXPECT_EQ(withCounts.faltaJ, u"2");
    EXPECT_EQ(withCounts.faltaNJ, u"1");
}

// The card is still produced when optional tables are gone. Competences and mentions come back
// empty, the observation code is shown in parentheses, and the province is blank.
TEST_F(CardAssemblyTest, MissingTablesLeaveTheirSectionsEmpty) {
    addCardStudent(db, QStringLiteral("700001"), QStringLiteral("Mir"), QStringLiteral("Sol"),
                   QStringLiteral("Ona"), QStringLiteral("P6"), QStringLiteral("P6A"),
                   {{QStringLiteral("h.bilproyecto"), QStringLiteral("ING001")}});
    // Drops the optional tables the card reads, including the observation catalogue and the
    // province list.
    for (const char* table : {"lomcemh", "vdrcompetelit", "vdrcompete4", "evaindi6", "evalre", "evalinso",
                              "idicommatri", "idicomconfig", "vdrobserva", "vdrdgbil", "lprovinc"})
        tz::db::run(db, QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table)));
    setCardEval(db, QStringLiteral("700001"), QStringLiteral("P6"), QStringLiteral("F"),
                {{QStringLiteral("loo"), QStringLiteral("09")}});
    CardScope scope = scopeOf(QStringLiteral("P6"), QStringLiteral("F"), QStringLiteral("6"));
    scope.options.competencias = true;
    scope.options.idiomaComplementario = true;
    const CardRun run = assemble(scope, {QStringLiteral("700001")});
    ASSERT_EQ(run.cards.size(), 1);
    EXPECT_TRUE(run.cards[0].competences.isEmpty());
    EXPECT_TRUE(run.cards[0].menciones.isEmpty());
    // Without vdrobserva, loo "09" cannot become text and is shown as "(09)".
    EXPECT_EQ(run.cards[0].obs[0], u"(09)");
    EXPECT_EQ(run.cards[0].provi, u"");
}

// Each case checks the secondary subject codes, in order, for a law, course, first option and
// religion. Law "3" yields no rows at all. The law "5" row lists BG and GH where the law "4" rows
// list CN and CS.
TEST_F(CardAssemblyTest, SecondarySubjectListsOfEachLaw) {
    struct Case {
        const char* law;
        const char* course;
        bool graded;
        const char* opta;
        const char* reli;
        QStringList expected;
    };
    const QList<Case> cases{
        {"4", "S2", true, "00", "01", {"CN", "CS", "EF", "EC", "LC", "IN", "MA", "MU", "RE"}},
        {"4", "S2", false, "01", "00", {"FQ", "CS", "EF", "CC", "LC", "IN", "MA", "MU", "OP"}},
        {"4", "S1", true, "00", "00", {"CN", "CS", "EF", "EP", "LC", "IN", "MA", "TE"}},
        {"5", "S1", true, "00", "15", {"BG", "GH", "LC", "MA", "IN", "EF", "EP", "TE", "RE"}},
        {"5", "S2", false, "00", "00", {"CN", "CS", "LC", "MA", "IN", "EF", "MU", "EC"}},
        {"6", "S2", true, "02", "00", {"FQ", "GH", "LC", "MA", "IN", "EF", "MU", "CC", "OP"}},
        {"3", "S1", true, "00", "01", {}},
    };
    // Numeros 80001 onward keep the cases apart.
    int n = 0;
    for (const Case& c : cases) {
        const QString numero = QStringLiteral("8000%1").arg(++n);
        const QString course = QString::fromLatin1(c.course);
        addCardStudent(db, numero, QStringLiteral("Ape%1").arg(n), QStringLiteral("B"), QStringLiteral("C"),
                       course, course + u'A',
                       {{QStringLiteral("h.reli"), QString::fromLatin1(c.reli)},
                        {QStringLiteral("h.opta1"), QString::fromLatin1(c.opta)}});
        // Some cases store a TE grade for evaluation "2" and others store nothing, so the lists
        // are checked both with and without an evaluation row.
        if (c.graded)
            setCardEval(db, numero, course, QStringLiteral("2"),
                        {{QStringLiteral("teo"), QStringLiteral("7")}});
        const CardRun run =
            assemble(scopeOf(course, QStringLiteral("2"), QString::fromLatin1(c.law)), {numero});
        ASSERT_EQ(run.cards.size(), 1);
        EXPECT_EQ(codes(run.cards[0].subjects), c.expected)
            << "law " << c.law << " " << c.course << " " << c.graded;
    }
}

// Under law "5", BG takes its earlier grade from cno, MA's "**" prints as empty with its measures
// from mam, and fnj fills the unjustified absences.
TEST_F(CardAssemblyTest, SecondaryGradesNamesPromotionAndEarlierEvaluations) {
    addCardStudent(db, QStringLiteral("900001"), QStringLiteral("Gil"), QStringLiteral("Paz"),
                   QStringLiteral("Ada"), QStringLiteral("S1"), QStringLiteral("S1A"),
                   {{QStringLiteral("h.reli"), QStringLiteral("01")},
                    {QStringLiteral("h.mascara"), QStringLiteral("+M++++++++")}});
    setCardEval(db, QStringLiteral("900001"), QStringLiteral("S1"), QStringLiteral("F"),
                {{QStringLiteral("teo"), QStringLiteral("7")},
                 {QStringLiteral("mao"), QStringLiteral("**")},
                 {QStringLiteral("mam"), QStringLiteral("RE")},
                 {QStringLiteral("fnj"), QStringLiteral("2")}});
    setCardEval(
        db, QStringLiteral("900001"), QStringLiteral("S1"), QStringLiteral("1"),
        {{QStringLiteral("teo"), QStringLiteral("5")}, {QStringLiteral("cno"), QStringLiteral("**")}});
    // Secondary promotion comes from esopromo. Evaluation "F" reads ordinaria ("P" gives
    // PROMOCIONA), "R" reads extraordinaria ("NP" gives NO PROMOCIONA), and evaluation "2" leaves
    // it empty.
    insertRow(db, QStringLiteral("esopromo"),
              {{QStringLiteral("numero"), QStringLiteral("900001")},
               {QStringLiteral("anno"), kCardYear},
               {QStringLiteral("curso"), QStringLiteral("S1")},
               {QStringLiteral("ordinaria"), QStringLiteral("P")},
               {QStringLiteral("extraordinaria"), QStringLiteral("NP")}});
    const ReportCard card = assemble(scopeOf(QStringLiteral("S1"), QStringLiteral("F"), QStringLiteral("5")),
                                     {QStringLiteral("900001")})
                                .cards.value(0);
    EXPECT_EQ(card.curso, u"1º ESO");
    EXPECT_EQ(card.pama, u"Marta Paz Sanz");
    EXPECT_EQ(row(card, QStringLiteral("TE")).materia, u"Tecnología");
    // "7" is shown as "Notable : 7", while evaluation "1" keeps the raw "5".
    EXPECT_EQ(row(card, QStringLiteral("TE")).califica, u"Notable : 7");
    EXPECT_EQ(row(card, QStringLiteral("TE")).califica1, u"5");
    EXPECT_EQ(row(card, QStringLiteral("BG")).califica1, u"**");
    EXPECT_EQ(row(card, QStringLiteral("MA")).califica, u"");
    EXPECT_EQ(row(card, QStringLiteral("MA")).medidas, u"RE");
    EXPECT_EQ(row(card, QStringLiteral("RE")).materia, u"Religión católica");
    EXPECT_EQ(card.prom, u"PROMOCIONA");
    EXPECT_EQ(card.faltaNJ, u"2");
    // The same student under law "6" at the extraordinary evaluation: TE's name changes with the
    // law, and promotion reads the extraordinary column.
    const ReportCard extra = assemble(scopeOf(QStringLiteral("S1"), QStringLiteral("R"), QStringLiteral("6")),
                                      {QStringLiteral("900001")})
                                 .cards.value(0);
    EXPECT_EQ(extra.prom, u"NO PROMOCIONA");
    EXPECT_EQ(row(extra, QStringLiteral("TE")).materia, u"Tecnología y digitalización");
    const ReportCard second =
        assemble(scopeOf(QStringLiteral("S1"), QStringLiteral("2"), QStringLiteral("6")),
                 {QStringLiteral("900001")})
            .cards.value(0);
    EXPECT_EQ(second.prom, u"");
}
