// The gathering of a student's end-of-cycle or end-of-stage report into the work tables of the group
// file, and the merge of the group's final competence grades.
#include "../../reportcards/cardtables.h"
#include "platform/db/database.h"
#include "stagereports/printing/competencemerge.h"
#include "stagereports/printing/stagereportgathering.h"
#include "stageschool.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using tz::stagereports::StageReportGathering;

namespace {

// Each test gets a StageSchool fixture that supplies the school database, the group file and a
// report request for a course and report kind.
class GatheringTest : public ::testing::Test {
protected:
    tz::test::StageSchool fixture{u"gathering"_s};

    // The value of a GLOBAL column in the student's row of a course (or the first row when empty).
    QVariant work(const QString& numero, const QString& column, const QString& course = {}) const {
        // An empty course matches every row through ifnull(?, '') = '', so the course value is
        // bound twice, once for each placeholder. ORDER BY ORDEN LIMIT 1 then picks the first work
        // row. The column name is spliced in with arg because an identifier cannot be bound as a
        // parameter.
        QSqlQuery q =
            tz::db::run(fixture.group(),
                        u"SELECT %1 FROM \"GLOBAL\" WHERE NUMERO = ? AND (ifnull(?, '') = '' OR CURSO = ?) "
                        "ORDER BY ORDEN LIMIT 1"_s.arg(column),
                        {numero, course, course});
        return q.next() ? q.value(0) : QVariant();
    }
    // Collects the first column of every row as a string, in the query's own order.
    QStringList column(const QString& sql, const QVariantList& values = {}) const {
        QSqlQuery q = tz::db::run(fixture.group(), sql, values);
        QStringList list;
        while (q.next())
            list << q.value(0).toString();
        return list;
    }
    // Runs beginStudent and then gatherStudent, and returns the gathering so a test can read its
    // variables. The k passed to beginStudent changes the ORDEN values, as the first test shows.
    StageReportGathering gathered(const QString& numero, const QString& course, const QString& kind,
                                  int k = 1) {
        StageReportGathering g(fixture.school, fixture.group(), fixture.request(course, kind));
        g.beginStudent(numero, u"Alumno"_s, k);
        g.gatherStudent();
        return g;
    }
};

} // namespace

// An end-of-stage report on P6 gets six work rows, P1 to P6. A later end-of-cycle gathering on the
// same group leaves only its two rows, P5 and P6, so each gathering replaces the earlier rows.
TEST_F(GatheringTest, WorkRowsOneForEveryCourseTheReportShows) {
    fixture.addStudent(u"A00001"_s, u"Peña"_s, u"Ana"_s, u"P6"_s);
    gathered(u"A00001"_s, u"P6"_s, u"E"_s, 3);
    EXPECT_EQ(column(u"SELECT ORDEN || CURSO FROM \"GLOBAL\" ORDER BY ORDEN"_s),
              QStringList({u"12P1"_s, u"13P2"_s, u"14P3"_s, u"15P4"_s, u"19P5"_s, u"20P6"_s}));
    gathered(u"A00001"_s, u"P6"_s, u"C"_s, 2);
    EXPECT_EQ(column(u"SELECT ORDEN || CURSO FROM \"GLOBAL\" ORDER BY ORDEN"_s),
              QStringList({u"18P5"_s, u"19P6"_s}));
}

TEST_F(GatheringTest, PersonalDataGradesLevelsAndTexts) {
    fixture.addStudent(u"A00001"_s, u"Peña"_s, u"Ana"_s, u"P4"_s,
                       {{u"a.f_naci"_s, u"2017-04-09"_s},
                        {u"a.tipotut1"_s, u"1"_s},
                        {u"a.prv_nac"_s, u"37"_s},
                        {u"a.nacion"_s, u"724"_s},
                        {u"a.pai_nac"_s, u"170"_s},
                        {u"a.xcie"_s, u"X1"_s},
                        {u"h.reli"_s, u"15"_s},
                        {u"h.promo"_s, u"NP"_s}});
    // A grade that is not a number, such as "NP", is expected to pass through unchanged, while the
    // numeric grades gain a word.
    tz::test::setCardEval(fixture.school, u"A00001"_s, u"P4"_s, u"F"_s,
                          {{u"mao"_s, u"7"_s}, {u"reo"_s, u"9"_s}, {u"lco"_s, u"NP"_s}});
    // The numeric levels 1, 2 and 3 stored for CN1, CN2 and VS1 are expected to come out as the
    // three level texts further down.
    fixture.addGroupRow(u"aprendicali"_s, {{u"numero"_s, u"A00001"_s},
                                           {u"anno"_s, u"2026"_s},
                                           {u"CN1"_s, u"1"_s},
                                           {u"CN2"_s, u"2"_s},
                                           {u"VS1"_s, u"3"_s}});
    // The care text with codi 2 is expected to land in the ATE2 column.
    fixture.addGroupRow(u"atenduca"_s, {{u"numero"_s, u"A00001"_s},
                                        {u"anno"_s, u"2026"_s},
                                        {u"codi"_s, u"2"_s},
                                        {u"observa"_s, u"Alergia"_s}});
    fixture.addGroupRow(u"Evaindi_infor"_s,
                        {{u"numero"_s, u"A00001"_s}, {u"anno"_s, u"2026"_s}, {u"infor"_s, u"Buen ciclo"_s}});
    gathered(u"A00001"_s, u"P4"_s, u"C"_s);
    const QString n = u"A00001"_s;
    EXPECT_EQ(work(n, u"ape1"_s).toString(), u"Peña"_s);
    EXPECT_EQ(work(n, u"f_naci"_s).toString(), u"2017-04-09"_s);
    EXPECT_EQ(work(n, u"T1tipo"_s).toString(), u"Padre"_s);
    EXPECT_EQ(work(n, u"T1ape"_s).toString(), u"Peña Gil"_s);
    EXPECT_EQ(work(n, u"prv_nac"_s).toString(), u"Salamanca"_s);
    EXPECT_EQ(work(n, u"prv_res"_s).toString(), u"Madrid"_s);
    EXPECT_EQ(work(n, u"nacionalidad"_s).toString(), u"España"_s);
    EXPECT_EQ(work(n, u"pai_nac"_s).toString(), u"Colombia"_s);
    EXPECT_EQ(work(n, u"CIE"_s).toString(), u"X1"_s);
    // A P4 student gets the course's grades whatever the promotion; values option: VSO.
    EXPECT_EQ(work(n, u"MAO"_s).toString(), u"Notable-7"_s);
    // The religion grade moves to the values column VSO, so REO stays null.
    EXPECT_EQ(work(n, u"VSO"_s).toString(), u"Sobresaliente-9"_s);
    EXPECT_TRUE(work(n, u"REO"_s).isNull());
    EXPECT_EQ(work(n, u"LCO"_s).toString(), u"NP"_s);
    EXPECT_EQ(work(n, u"CN1"_s).toString(), u"No adquiridos"_s);
    EXPECT_EQ(work(n, u"CN2"_s).toString(), u"En vías de adquisición"_s);
    EXPECT_EQ(work(n, u"VS1"_s).toString(), u"Adquiridos"_s);
    EXPECT_EQ(work(n, u"ATE2"_s).toString(), u"Alergia"_s);
    // The text of other aspects goes to the current course's row.
    EXPECT_EQ(work(n, u"EVAINFOR"_s, u"P4"_s).toString(), u"Buen ciclo"_s);
    // The free text is written only to the row of the requested course, so the P3 row has none.
    EXPECT_TRUE(work(n, u"EVAINFOR"_s, u"P3"_s).isNull());
    // No proposal text: still one proposal row, empty.
    EXPECT_EQ(column(u"SELECT ifnull(propu, 'NULL') FROM GLOBALPROP WHERE NUMERO = ?"_s, {n}),
              QStringList{u"NULL"_s});
}

// The school tables carry countries by their numeric code; any other code names no country.
TEST_F(GatheringTest, CountriesAreNamedByTheirNumericCode) {
    fixture.addStudent(u"A00009"_s, u"Gil"_s, u"Rita"_s, u"P4"_s);
    StageReportGathering g(fixture.school, fixture.group(), fixture.request(u"P4"_s, u"C"_s));
    const std::pair<QString, QString> cases[] = {{u"724"_s, u"España"_s},  {u"504"_s, u"Marruecos"_s},
                                                 {u"804"_s, u"Ucrania"_s}, {u"008"_s, u"Albania"_s},
                                                 {u"ESP"_s, QString()},    {u"8"_s, QString()},
                                                 {u"000"_s, QString()},    {QString(), QString()}};
    for (const auto& [code, country] : cases)
        EXPECT_EQ(g.Nacion_literal(code), country) << code.toStdString();
}

// Final grades for a P6 student depend on promotion: none while the history says NP, and the grade
// appears once promo is set to P and the student is gathered again.
TEST_F(GatheringTest, ASixthYearNotPromotedGetsNoFinalGrades) {
    fixture.addStudent(u"A00002"_s, u"Sanz"_s, u"Luis"_s, u"P6"_s, {{u"h.promo"_s, u"NP"_s}});
    tz::test::setCardEval(fixture.school, u"A00002"_s, u"P6"_s, u"F"_s, {{u"mao"_s, u"7"_s}});
    gathered(u"A00002"_s, u"P6"_s, u"E"_s);
    EXPECT_TRUE(work(u"A00002"_s, u"MAO"_s).isNull());
    tz::db::run(fixture.school, u"UPDATE historia SET promo = 'P' WHERE numero = 'A00002'"_s);
    gathered(u"A00002"_s, u"P6"_s, u"E"_s);
    EXPECT_EQ(work(u"A00002"_s, u"MAO"_s).toString(), u"Notable-7"_s);
}

// Competence grades come from the school's vdrcompete4 rows, both the current one and the P5 one.
// The texts come from the group file's competapa rows.
TEST_F(GatheringTest, CompetenceGradesOfBothCoursesAndTheFirstEightTexts) {
    fixture.addStudent(u"A00003"_s, u"Ruiz"_s, u"Eva"_s, u"P6"_s);
    fixture.addHistory(u"A00003"_s, u"2025/2026"_s, u"P5"_s, u"P"_s, {});
    for (const auto& [year, course, c1, c2] :
         {std::tuple{"2026", "P6", "9", "3"}, std::tuple{"2025", "P5", "5", ""}})
        tz::test::insertRow(fixture.school, u"vdrcompete4"_s,
                            {{u"numero"_s, u"A00003"_s},
                             {u"anno"_s, QString::fromLatin1(year)},
                             {u"curso"_s, QString::fromLatin1(course)},
                             {u"eval"_s, u"F"_s},
                             {u"C1"_s, QString::fromLatin1(c1)},
                             {u"C2"_s, QString::fromLatin1(c2)}});
    // Eleven rows, three of them of no competence: the texts come from the first eight rows.
    const QStringList codes{u"0"_s, u"9"_s, u"A"_s, u"5"_s, u"4"_s, u"3"_s,
                            u"2"_s, u"1"_s, u"6"_s, u"7"_s, u"8"_s};
    // In insertion order the first eight codes are 0, 9, A, 5, 4, 3, 2 and 1. Only 1 to 5 among
    // them are competences, so MEMO1 gets "texto 8" and memo5 gets "texto 4". Code 6 sits in row
    // nine, so memo6 stays empty.
    for (int i = 0; i < codes.size(); ++i)
        fixture.addGroupRow(u"competapa"_s, {{u"numero"_s, u"A00003"_s},
                                             {u"anno"_s, u"2026"_s},
                                             {u"codi"_s, codes.at(i)},
                                             {u"texto"_s, u"texto %1"_s.arg(i + 1)}});
    StageReportGathering g = gathered(u"A00003"_s, u"P6"_s, u"E"_s);
    const QString n = u"A00003"_s;
    EXPECT_EQ(work(n, u"C1"_s, u"P6"_s).toString(), u"SB"_s);
    // The stored "3" has no place on the scale, so it shows as "--". The empty P5 C2 is expected
    // to stay null.
    EXPECT_EQ(work(n, u"C2"_s, u"P6"_s).toString(), u"--"_s); // not on the scale
    EXPECT_EQ(work(n, u"C1"_s, u"P5"_s).toString(), u"SU"_s);
    EXPECT_TRUE(work(n, u"C2"_s, u"P5"_s).isNull());
    EXPECT_TRUE(work(n, u"C1"_s, u"P1"_s).isNull()); // the first four courses carry none
    EXPECT_EQ(g.variable(u"MEMO1"_s)->toString(), u"texto 8"_s);
    EXPECT_EQ(g.variable(u"memo5"_s)->toString(), u"texto 4"_s);
    EXPECT_EQ(g.variable(u"memo6"_s)->toString(), QString());
    EXPECT_EQ(
        g.variable(u"escalacompete"_s)->toString(),
        u"Escala par el grado de adquisición de competencias: Nivel 1–Nivel 5–Nivel 6–Nivel 7–Nivel 9"_s);
}

TEST_F(GatheringTest, CentreTutorDirectorAndDateTexts) {
    fixture.addStudent(u"A00004"_s, u"Gil"_s, u"Rosa"_s, u"P6"_s);
    // A tutor whose sex is neither value of the usual pair is expected to get the neutral heading
    // checked below.
    tz::db::run(fixture.school, u"UPDATE profesores SET sexo = 'X' WHERE dni = '11111111H'"_s);
    StageReportGathering g(fixture.school, fixture.group(), fixture.request(u"P6"_s, u"E"_s));
    g.beginStudent(u"A00004"_s, u"Gil Gil, Rosa"_s, 1);
    EXPECT_EQ(g.variable(u"tutor_cab"_s)->toString(), u"El/La tutor/a"_s);
    EXPECT_EQ(g.variable(u"tutor"_s)->toString(), u"Fdo: Carmen Ruiz Soto"_s);
    EXPECT_EQ(g.variable(u"jefe"_s)->toString(), u"Fdo.: Pedro Lago Vera"_s);
    EXPECT_EQ(g.variable(u"jefe_cab"_s)->toString(), u"Vº. Bº\nEl Director"_s);
    EXPECT_EQ(g.variable(u"cenprovi"_s)->toString(), u"SALAMANCA"_s);
    EXPECT_EQ(g.variable(u"centipo"_s)->toString(), u"Público"_s);
    EXPECT_EQ(g.variable(u"fecha1"_s)->toString(), u"22/06/2027"_s);
    // A name the gathering does not know gives an empty optional rather than an empty string.
    EXPECT_FALSE(g.variable(u"desconocida"_s).has_value());
    // jefeCabecera can be called without a gathering; true together with "M" gives the acting,
    // feminine heading.
    EXPECT_EQ(StageReportGathering::jefeCabecera(true, u"M"_s), u"Vº. Bº\nLa Directora en funciones"_s);
    EXPECT_EQ(StageReportGathering::fechaLinea(u"L"_s, QDate(2025, 3, 5)),
              u"En  L  a, 5 de  marzo  de  2025"_s);
}

TEST_F(GatheringTest, BilingualSubjectsOneLinePerSubjectWithItsCourses) {
    const QString n = u"A00005"_s;
    // In P6 the student has the same subject in two slots, and in P5 the same subject plus one
    // more.
    fixture.addStudent(
        n, u"Vega"_s, u"Leo"_s, u"P6"_s,
        {{u"h.bilproyecto"_s, u"ING001"_s}, {u"h.matbil1"_s, u"CN"_s}, {u"h.matbil2"_s, u"CN"_s}});
    fixture.addHistory(n, u"2025/2026"_s, u"P5"_s, u"P"_s, {},
                       {{u"bilproyecto"_s, u"ING001"_s}, {u"matbil1"_s, u"CN"_s}, {u"matbil3"_s, u"EA"_s}});
    gathered(n, u"P6"_s, u"E"_s);
    // CN in both courses merges into one line with "5º/6º". EA appears only in P5, and the
    // duplicated slot in P6 does not add a second line.
    EXPECT_EQ(column(u"SELECT MATERIA || '|' || NORMA || '|' || IDIOMA || '|' || CURSOS FROM BILIN "
                     "WHERE NUMERO = ? ORDER BY ORDEN"_s,
                     {n}),
              QStringList({u"Ciencias de la Naturaleza|Sección Bilingüe|inglés|5º/6º"_s,
                           u"Educación Artística|Sección Bilingüe|inglés|5º"_s}));

    // Without any bilingual subject: four blank lines.
    fixture.addStudent(u"A00006"_s, u"Mora"_s, u"Iris"_s, u"P6"_s);
    // A student with no bilingual subject still gets four BILIN rows, numbered 1 to 4, with no
    // subject.
    gathered(u"A00006"_s, u"P6"_s, u"E"_s);
    EXPECT_EQ(
        column(u"SELECT ORDEN || ifnull(MATERIA, '') FROM BILIN WHERE NUMERO = 'A00006' ORDER BY ORDEN"_s),
        QStringList({u"1"_s, u"2"_s, u"3"_s, u"4"_s}));
}

TEST_F(GatheringTest, CompetenceFileMergesOnlyUnderTheCurrentLaw) {
    QTemporaryDir folder;
    const tz::stagereports::StageReportRequest request = fixture.request(u"P6"_s, u"E"_s);
    // The file name is built from the request alone, and the test then writes a file of exactly
    // that name.
    EXPECT_EQ(tz::stagereports::CompetenceMerge::fileName(request), u"2026P6AFP6_C.csv"_s);
    const QString path = folder.filePath(u"2026P6AFP6_C.csv"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each line holds the student, year, course and evaluation, then eight grades, separated by
    // semicolons and ended with CRLF.
    file.write("A00007;2026;P6;F;9;7;5;6;6;6;6;6\r\nA00008;2026;P6;F;1;1;1;1;1;1;1;1\r\n");
    file.close();
    tz::test::insertRow(fixture.school, u"vdrcompete4"_s,
                        {{u"numero"_s, u"A00007"_s},
                         {u"anno"_s, u"2026"_s},
                         {u"curso"_s, u"P6"_s},
                         {u"eval"_s, u"F"_s},
                         {u"C1"_s, u"5"_s}});
    // merge returns 2, one for each line. It overwrites A00007's existing C1 of 5 with 9 and adds
    // a row for A00008.
    EXPECT_EQ(tz::stagereports::CompetenceMerge::merge(fixture.school, path, request), 2);
    QSqlQuery q = tz::db::run(fixture.school, u"SELECT numero, C1, C8 FROM vdrcompete4 ORDER BY numero"_s);
    QStringList rows;
    while (q.next())
        rows << q.value(0).toString() + q.value(1).toString() + q.value(2).toString();
    // Each expected string joins numero, C1 and C8, so "A0000796" means C1 is 9 and C8 is 6.
    EXPECT_EQ(rows, QStringList({u"A0000796"_s, u"A0000811"_s}));

    // A course under law "5" that year: read but not merged; a missing file merges nothing.
    tz::stagereports::StageReportRequest former = request;
    // Only the school year changes, which puts the course under the former law, so the same file
    // merges no rows.
    former.schoolYear = u"2021/2022"_s;
    EXPECT_EQ(tz::stagereports::CompetenceMerge::merge(fixture.school, path, former), 0);
    EXPECT_EQ(
        tz::stagereports::CompetenceMerge::merge(fixture.school, folder.filePath(u"none.csv"_s), request), 0);
}
