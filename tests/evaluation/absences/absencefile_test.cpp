/*
 * Tests AbsenceFile through its static members only. archivoFaltas builds a group's file name from
 * the school year and group, or throws tz::Error. parse reads Windows-1252 lines into the year's
 * absences, keeps other years' lines raw in otherYears, and keeps malformed lines in unreadable
 * with one message each in faults. text and write turn absences back into CRLF lines, and read
 * takes a path instead of bytes.
 */
#include "evaluation/absences/absencefile.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using tz::evaluation::Absence;
using tz::evaluation::AbsenceFile;

namespace {

// The school year given to every parse and read call; any line naming another year is set aside,
// not read.
const QString kYear = QStringLiteral("2026/2027");

// Builds an Absence in the aggregate's field order: year, student number, date, justified, period,
// observation. When left out, the absence is justified, has period "1" and has no observation.
Absence absence(const char* numero, QDate day, bool justified = true, const char* sesion = "1",
                const QString& observa = {}) {
    return {kYear, QLatin1String(numero), day, justified, QLatin1String(sesion), observa};
}

} // namespace

TEST(AbsenceFileTest, NameJoinsStartYearGroupAndSuffix) {
    // Only the first year's four digits are joined to the group and "_F.csv": "2015/2016" and
    // "P4A" give "2015P4A_F.csv".
    EXPECT_EQ(AbsenceFile::archivoFaltas(QStringLiteral("2015/2016"), QStringLiteral("P4A")),
              QStringLiteral("2015P4A_F.csv"));
    // An empty group, a two-character one, one holding a path and one holding a separator each
    // throw; the streamed group names the failing case.
    for (const char* group : {"", "P4", "../x", "P4A;"})
        EXPECT_THROW(AbsenceFile::archivoFaltas(kYear, QLatin1String(group)), tz::Error) << group;
    // A year not written as two years with a slash throws as well.
    EXPECT_THROW(AbsenceFile::archivoFaltas(QStringLiteral("2026"), QStringLiteral("P4A")), tz::Error);
}

TEST(AbsenceFileTest, ReadsTheYearsLinesAndKeepsOtherYearsAside) {
    // As the files travel: Windows-1252.
    const QByteArray bytes =
        tz::sys::toWindows1252(QStringLiteral("2026/2027;000101;True;1;;05/10/2026;\r\n"
                                              "2025/2026;000101;False;2;vieja;06/10/2025;\r\n"
                                              "\r\n"
                                              "2026/2027;000102;false;R;tarde;1/2/2027;\r\n"
                                              // the same student and day again: the later line stands
                                              "2026/2027;000101;False;3;médico;05/10/2026;\r\n"));
    // The blank line is skipped. "false" in lower case is accepted, and "1/2/2027" without leading
    // zeros reads as 1 February 2027. The second 000101 line for 05/10 takes the first one's
    // place, so two absences remain.
    const AbsenceFile::Contents contents = AbsenceFile::parse(bytes, kYear);
    ASSERT_EQ(contents.absences.size(), 2);
    EXPECT_EQ(contents.absences.at(0),
              absence("000101", QDate(2026, 10, 5), false, "3", QStringLiteral("médico")));
    EXPECT_EQ(contents.absences.at(1),
              absence("000102", QDate(2027, 2, 1), false, "R", QStringLiteral("tarde")));
    ASSERT_EQ(contents.otherYears.size(), 1);
    // The other year's line is kept as its bytes, without its CRLF.
    EXPECT_EQ(contents.otherYears.first(), QByteArray("2025/2026;000101;False;2;vieja;06/10/2025;"));
}

// A line that is no absence is not taken and is kept as it stands, with what is wrong with it; the
// lines around it are read.
TEST(AbsenceFileTest, AMalformedLineIsSetAsideWithItsFault) {
    // Each case pairs a bad line with a fragment of its fault message. The bad line is always the
    // second line of the input, so the count faults name "línea 2".
    const struct {
        const char* line;
        const char* says;
    } cases[] = {
        {"2026/2027;000101;True;1;05/10/2026;", "línea 2: tiene 5 valores"},
        {"2026/2027;000101;True;1;;05/10/2026;x;", "línea 2: tiene 7 valores"},
        {"2026-2027;000101;True;1;;05/10/2026;", "curso académico"},
        {"2026/2027;;True;1;;05/10/2026;", "no tiene alumno"},
        {"2026/2027;000101;Si;1;;05/10/2026;", "justificación «Si»"},
        {"2026/2027;000101;True;4;;05/10/2026;", "periodo «4»"},
        {"2026/2027;000101;True;1;;31/02/2027;", "la fecha «31/02/2027»"},
        {"2026/2027;000101;True;1;;2026-10-05;", "la fecha"},
        {"2026/2027;00010123;True;1;;05/10/2026;", "el valor 2 tiene más de 7"},
        {"2026/2027;000101;Tr", "línea 2: tiene 3 valores"}, // a copy cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line sits between two good ones, so each case also proves that parsing carries
        // on past it.
        const QByteArray bytes = QByteArray("2026/2027;000102;True;1;;05/10/2026;\r\n") + c.line +
                                 "\r\n2026/2027;000103;True;1;;06/10/2026;\r\n";
        const AbsenceFile::Contents contents = AbsenceFile::parse(bytes, kYear);
        EXPECT_EQ(contents.absences, (QList<Absence>{absence("000102", QDate(2026, 10, 5)),
                                                     absence("000103", QDate(2026, 10, 6))}));
        // The rejected line is kept byte for byte, without its line ending.
        EXPECT_EQ(contents.unreadable, QList<QByteArray>{QByteArray(c.line)});
        ASSERT_EQ(contents.faults.size(), 1);
        EXPECT_TRUE(contents.faults.first().contains(QString::fromUtf8(c.says)))
            << contents.faults.first().toStdString();
    }
}

TEST(AbsenceFileTest, WritesOnlyAbsencesWithAPeriodInTheSchoolYearsYears) {
    const QList<Absence> rows = {
        absence("000101", QDate(2026, 9, 14)),
        absence("000101", QDate(2027, 6, 1), false, "R"),
        absence("000102", QDate(2028, 1, 10)), // a year of neither half of the school year
        absence("000102", QDate(2026, 10, 1), true, ""),
    };
    // text stores here the number of lines it wrote.
    int lines = 0;
    // The 2028 absence and the one with an empty period are dropped, leaving two lines. The flag
    // is written "True" or "False" and the date as dd/MM/yyyy.
    EXPECT_EQ(AbsenceFile::text(rows, &lines), QByteArray("2026/2027;000101;True;1;;14/09/2026;\r\n"
                                                          "2026/2027;000101;False;R;;01/06/2027;\r\n"));
    EXPECT_EQ(lines, 2);
}

// An observation can never add a value or a line, whatever the tutor typed into it.
TEST(AbsenceFileTest, ObservationsCannotBreakTheLayoutAndRoundTrip) {
    // The first observation holds a semicolon and a CRLF; the second holds a newline, a semicolon
    // and 80 x's.
    const QList<Absence> rows = {
        absence("000101", QDate(2026, 11, 3), false, "2", QStringLiteral("médico; vuelve\r\na las 12")),
        absence("000102", QDate(2026, 11, 4), true, "3", QStringLiteral("línea\nnueva;") + QString(80, u'x')),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2026P3A_F.csv"));
    // write returns the number of lines written.
    EXPECT_EQ(AbsenceFile::write(rows, path), 2);
    const QByteArray bytes = tz::sys::readFile(path);
    // Exactly two CRLFs show that neither observation's line breaks reached the file.
    EXPECT_EQ(bytes.count("\r\n"), 2);
    const AbsenceFile::Contents back = AbsenceFile::read(path, kYear);
    ASSERT_EQ(back.absences.size(), 2);
    // The read-back shows the semicolon came out as a comma and the CRLF as a single blank.
    EXPECT_EQ(back.absences.at(0).observa, QStringLiteral("médico, vuelve a las 12"));
    EXPECT_EQ(back.absences.at(0).sesion, QStringLiteral("2"));
    // The long observation comes back cut to exactly kObservaColumn characters, its date intact.
    EXPECT_EQ(back.absences.at(1).observa.size(), AbsenceFile::kObservaColumn);
    EXPECT_TRUE(back.absences.at(1).observa.startsWith(QStringLiteral("línea nueva,x")));
    EXPECT_EQ(back.absences.at(1).fecha, QDate(2026, 11, 4));
}
