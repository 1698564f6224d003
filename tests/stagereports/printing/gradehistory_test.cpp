// The primary grade history of the end-of-stage report: which students have one, and what each
// area's cell of each course shows.
#include "../../reportcards/cardtables.h"
#include "platform/db/database.h"
#include "stagereports/printing/gradehistory.h"
#include "stageschool.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using tz::stagereports::GradeHistory;
using tz::stagereports::GradeHistoryRow;

namespace {

class GradeHistoryTest : public ::testing::Test {
protected:
    tz::test::StageSchool fixture{u"gradehistory"_s};

    static const GradeHistoryRow& row(const QList<GradeHistoryRow>& rows, const QString& clave) {
        for (const GradeHistoryRow& r : rows)
            if (r.clave == clave)
                return r;
        static const GradeHistoryRow none;
        ADD_FAILURE() << "no row " << clave.toStdString();
        return none;
    }
};

QVariantMap allGrades(const QString& grade) {
    QVariantMap grades;
    for (const char* column : {"cno", "cso", "epo", "muo", "lco", "mao", "eao", "efo", "le1o", "le2o", "reo"})
        grades.insert(QString::fromLatin1(column), grade);
    return grades;
}

} // namespace

TEST_F(GradeHistoryTest, OnlyAPromotedCourseUnderTheCurrentRulesGivesAHistory) {
    struct Case {
        const char* year;
        const char* course;
        const char* promo;
        bool finished;
    };
    const Case cases[] = {
        {"2014/2015", "P2", "P", false}, // the even courses of 2014/2015 were still under the former rules
        {"2014/2015", "P1", "P", true},  {"2015/2016", "P2", "NP", false}, {"2015/2016", "P2", "", false},
        {"2013/2014", "P3", "P", false}, {"2016/2017", "P4", "P", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString numero = u"G%1"_s.arg(++n, 5, 10, QChar(u'0'));
        fixture.addHistory(numero, QString::fromLatin1(c.year), QString::fromLatin1(c.course),
                           QString::fromLatin1(c.promo), allGrades(u"7"_s));
        EXPECT_EQ(GradeHistory(fixture.school).LOMCEPrimaria(numero).has_value(), c.finished)
            << c.year << " " << c.course << " " << c.promo;
    }
}

TEST_F(GradeHistoryTest, CellsFollowTheCourseTheReligionOptionAndTheLanguage) {
    tz::test::insertRow(fixture.school, u"claves"_s,
                        {{u"clave"_s, u"OPTAST"_s}, {u"valor"_s, u"SIProyectos"_s}});
    const QString n = u"H00001"_s;
    QVariantMap p1 = allGrades(u"7"_s);
    p1.insert(u"o1o"_s, u"6"_s);
    fixture.addHistory(n, u"2015/2016"_s, u"P1"_s, u"P"_s, p1, {{u"reli"_s, u"15"_s}});
    QVariantMap p2 = allGrades(u"NT"_s); // grades kept as words print as they are
    p2.insert(u"o1o"_s, u"**"_s);
    fixture.addHistory(n, u"2016/2017"_s, u"P2"_s, u"P"_s, p2, {{u"reli"_s, u"15"_s}});
    // P3 repeated: the later year's grades stay.
    fixture.addHistory(n, u"2017/2018"_s, u"P3"_s, u"NP"_s, allGrades(u"4"_s), {{u"reli"_s, u"15"_s}});
    fixture.addHistory(n, u"2018/2019"_s, u"P3"_s, u"P"_s, allGrades(u"9"_s), {{u"reli"_s, u"15"_s}});
    QVariantMap p4 = allGrades(u"5"_s);
    p4.insert(u"cno"_s, QString()); // no grade
    p4.insert(u"cnm"_s, u"RE"_s);
    p4.insert(u"mam"_s, u"ACS"_s);
    fixture.addHistory(n, u"2019/2020"_s, u"P4"_s, u"P"_s, p4, {{u"reli"_s, u"15"_s}});
    fixture.addHistory(n, u"2020/2021"_s, u"P5"_s, u"P"_s, allGrades(u"8"_s),
                       {{u"reli"_s, u"15"_s}, {u"idio2"_s, u"00"_s}});
    QVariantMap p6 = allGrades(u"10"_s);
    p6.insert(u"o2o"_s, u"6"_s);
    fixture.addHistory(n, u"2021/2022"_s, u"P6"_s, u"P"_s, p6, {{u"reli"_s, u"15"_s}});

    const std::optional<QList<GradeHistoryRow>> rows = GradeHistory(fixture.school).LOMCEPrimaria(n);
    ASSERT_TRUE(rows.has_value());
    const QString dashes = u"——"_s;
    const GradeHistoryRow& ma = row(*rows, u"MA"_s);
    EXPECT_EQ(ma.nota,
              (std::array<QString, 6>{u"NT–7"_s, u"NT"_s, u"SB–9"_s, u"SU–5"_s, u"NT–8"_s, u"SB–10"_s}));
    EXPECT_EQ(ma.ma[3], u"ACS"_s);
    // An empty grade: dashes, and its measure is not taken.
    EXPECT_EQ(row(*rows, u"CN"_s).nota[3], dashes);
    EXPECT_EQ(row(*rows, u"CN"_s).ma[3], QString());
    // Values option every year: the religion row dashed, the values row graded.
    EXPECT_EQ(row(*rows, u"RE"_s).nota,
              (std::array<QString, 6>{dashes, dashes, dashes, dashes, dashes, dashes}));
    EXPECT_EQ(row(*rows, u"VS"_s).nota[0], u"NT–7"_s);
    // The free-configuration area: "**" dashed.
    EXPECT_EQ(row(*rows, u"AU"_s).nota[0], u"BI–6"_s);
    EXPECT_EQ(row(*rows, u"AU"_s).nota[1], dashes);
    EXPECT_EQ(row(*rows, u"AU"_s).area, u"PROYECTOS"_s);
    // Civic and ethical values only in P6.
    EXPECT_EQ(row(*rows, u"VC"_s).nota,
              (std::array<QString, 6>{dashes, dashes, dashes, dashes, dashes, u"BI–6"_s}));
    EXPECT_EQ(row(*rows, u"I1"_s).area, u"LENGUA EXTRANJERA:Inglés"_s);
    // No ambit in the settings: no row.
    for (const GradeHistoryRow& r : *rows)
        EXPECT_NE(r.clave, u"AM"_s);
}

TEST_F(GradeHistoryTest, SecondLanguageRowFollowsTheCentreAndTheEnrolment) {
    const QString n = u"L00001"_s;
    fixture.addHistory(n, u"2019/2020"_s, u"P4"_s, u"P"_s, allGrades(u"6"_s));
    fixture.addHistory(n, u"2020/2021"_s, u"P5"_s, u"P"_s, allGrades(u"6"_s), {{u"idio2"_s, u"00"_s}});
    fixture.addHistory(n, u"2021/2022"_s, u"P6"_s, u"P"_s, allGrades(u"7"_s), {{u"idio2"_s, u"02"_s}});

    // A centre without a second language in primary: no such row, and the next keeps its place.
    std::optional<QList<GradeHistoryRow>> rows = GradeHistory(fixture.school).LOMCEPrimaria(n);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(rows->at(11).clave, u"VC"_s);
    EXPECT_EQ(rows->at(11).orden, 13);

    tz::db::run(fixture.school, u"UPDATE d_gene SET idio2 = '02', idio2ciclo3 = 'S'"_s);
    rows = GradeHistory(fixture.school).LOMCEPrimaria(n);
    ASSERT_TRUE(rows.has_value());
    const GradeHistoryRow& i2 = row(*rows, u"I2"_s);
    EXPECT_EQ(i2.orden, 12);
    EXPECT_EQ(i2.area, u"SEGUNDA LENGUA EXTRANJERA: francés"_s);
    EXPECT_EQ(i2.nota[3], u"——"_s);   // P4: no second language then
    EXPECT_EQ(i2.nota[4], QString()); // P5 without one ("00"): left empty
    EXPECT_EQ(i2.nota[5], u"NT–7"_s);
    EXPECT_EQ(i2.nota[0], QString()); // a course with no final grades stays empty
}
