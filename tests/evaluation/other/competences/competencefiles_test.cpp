/*
 * Checks the competence and honours file formats: names built from year, group, evaluation and
 * course; parsing that takes only whole lines and keeps every other line unread; and writing that
 * reads back unchanged.
 */
#include "evaluation/other/competences/competencefile.h"
#include "evaluation/other/competences/honoursfile.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using namespace tz::competences;

TEST(CompetenceFile, NameJoinsYearGroupEvaluationAndCourse) {
    EXPECT_EQ(CompetenceFile::archivoCompetencias({QStringLiteral("2024/2025"), QStringLiteral("P1A"),
                                                   QStringLiteral("P1"), QStringLiteral("1")}),
              QStringLiteral("2024P1A1P1_C.csv"));
    EXPECT_EQ(HonoursFile::archivoMenciones(QStringLiteral("2026"), QStringLiteral("P6A")),
              QStringLiteral("2026P6AMH.csv"));
}

// A line is taken only whole: twelve values, a student number, no value wider than the readers'
// fields. Anything else is kept as it stands for the next file written.
TEST(CompetenceFile, ReadsWholeLinesAndKeepsTheRest) {
    // The taken line has four leading fields and eight values, each followed by a semicolon:
    // twelve in all. The next two lines have eight and thirteen, one has an empty student number,
    // and one has 1000 in a value.
    const QByteArray bytes = "000001;2026;P2;1;7;8;;9;10;;6;;\r\n"       // taken
                             "000002;2026;P2;1;7;8;9;10;\r\n"            // too few values
                             "000003;2026;P2;1;7;8;9;10;6;5;4;3;2;\r\n"  // too many
                             ";2026;P2;1;7;8;9;10;6;5;4;3;\r\n"          // no student
                             "000004;2026;P2;1;7;8;1000;10;6;5;4;3;\r\n" // C3 wider than its field
                             "\r\n";
    const CompetenceFile::Read read = CompetenceFile::parse(bytes);
    ASSERT_EQ(read.lines.size(), 1);
    EXPECT_EQ(read.lines.first(),
              (CompetenceLine{QStringLiteral("000001"), QStringLiteral("2026"), QStringLiteral("P2"),
                              QStringLiteral("1"), QStringList{"7", "8", "", "9", "10", "", "6", ""}}));
    // The raw line is kept byte for byte, without its line ending.
    EXPECT_EQ(read.rawLines.first(), QByteArray("000001;2026;P2;1;7;8;;9;10;;6;;"));
    // The four rejected lines are kept unread; the trailing blank line is not among them.
    EXPECT_EQ(read.unread.size(), 4);
}

TEST(CompetenceFile, WritesTwelveValuesPerLineAndReadsThemBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2026P2A1P2_C.csv"));
    EXPECT_TRUE(CompetenceFile::read(path).lines.isEmpty()) << "an absent file reads as empty";
    const QList<CompetenceLine> lines{{QStringLiteral("000001"), QStringLiteral("2019"), QStringLiteral("P2"),
                                       QStringLiteral("F"),
                                       QStringList{"I", "M", "A", "", "I", "M", "A", ""}}};
    CompetenceFile::write(path, lines);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Every field, empty values included, is followed by a semicolon, and the line ends with CR
    // LF.
    EXPECT_EQ(file.readAll(), QByteArray("000001;2019;P2;F;I;M;A;;I;M;A;;\r\n"));
    EXPECT_EQ(CompetenceFile::read(path).lines, lines);
}

TEST(HonoursFile, ReadsThirteenValuesAndWritesThemBack) {
    // Two leading fields and eleven marks, each ending in a semicolon. Of the lines that follow,
    // 000008 has too few fields, and 000009 has thirteen fields but MHMH as its first mark; both
    // go to unread.
    const QByteArray line = "000007;2026;MH;;;MH;;;;;;MH;;";
    const HonoursFile::Read read =
        HonoursFile::parse(line + "\r\n000008;2026;MH;\r\n000009;2026;MHMH;;;;;;;;;;;\r\n");
    ASSERT_EQ(read.lines.size(), 1);
    EXPECT_EQ(read.lines.first().marks, (QStringList{"MH", "", "", "MH", "", "", "", "", "", "MH", ""}));
    EXPECT_EQ(read.unread.size(), 2);
    // Writing the one line taken gives back its exact bytes followed by CR LF.
    EXPECT_EQ(HonoursFile::text(read.lines), line + "\r\n");
}
