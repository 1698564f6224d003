/*
 * Checks the free helpers of rutinas against tables of inputs and the exact strings they must
 * return, including the inputs for which each must give an empty string.
 */
#include "shell/rutinas.h"

#include <gtest/gtest.h>

using namespace rutinas;

TEST(LeyCurso, FollowsEachStageAcrossItsChangeoverYears) {
    struct Case {
        const char* curso;
        const char* anno;
        const char* ley;
    };
    // Pairs sit around each changeover: P1 gives 3 in 2006 and 4 in 2007, while P3 still gives 3
    // in 2007. A course with no entry for its year (P7 in 2014, S3 in 2007), an empty course or an
    // empty year gives an empty string.
    const Case cases[] = {
        {"P1", "2006", "3"}, {"P1", "2007", "4"}, {"P2", "2007", "4"}, {"P3", "2007", "3"},
        {"P4", "2008", "4"}, {"P5", "2008", "3"}, {"P6", "2013", "4"}, {"P1", "2014", "5"},
        {"P2", "2014", "4"}, {"P7", "2014", ""},  {"P6", "2021", "5"}, {"P1", "2022", "6"},
        {"P2", "2022", "5"}, {"P9", "2022", ""},  {"P4", "2023", "6"}, {"S1", "2006", "3"},
        {"S2", "2007", "3"}, {"S1", "2007", "4"}, {"S3", "2007", ""},  {"S2", "2014", "4"},
        {"S1", "2015", "5"}, {"S2", "2015", "4"}, {"S3", "2015", ""},  {"S3", "2016", "5"},
        {"S1", "2022", "6"}, {"S2", "2022", "5"}, {"S2", "2026", "6"}, {"EE", "2021", "5"},
        {"EE", "2022", "6"}, {"I4", "2020", ""},  {"I5", "2026", ""},  {"", "2026", ""},
        {"P1", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leyCurso(QString::fromLatin1(c.curso), QString::fromLatin1(c.anno)),
                  QString::fromLatin1(c.ley))
            << c.curso << ' ' << c.anno;
}

TEST(LiteralNota, NamesWholeNumericGradesOnly) {
    // Only the whole numbers 0 to 10 are named: 4 gives IN and 5 gives SU. 11, a leading zero as
    // in 05, an empty text, or a text that is already a grade word gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "IN"}, {"4", "IN"},  {"5", "SU"}, {"6", "BI"}, {"7", "NT"}, {"8", "NT"},
        {"9", "SB"}, {"10", "SB"}, {"11", ""},  {"", ""},    {"05", ""},  {"SB", ""},
    };
    for (const auto& [nota, word] : cases)
        EXPECT_EQ(literalNota(QString::fromLatin1(nota)), QString::fromLatin1(word)) << nota;
}

TEST(FechaLarga, WritesTheDayWithoutLeadingZeroAndTheMonthInSpanish) {
    // The day has no leading zero (5, not 05), and there are two spaces on each side of every
    // "de".
    EXPECT_EQ(fechaLarga(QDate(2024, 1, 5)), QStringLiteral("5  de  enero  de  2024"));
    EXPECT_EQ(fechaLarga(QDate(2026, 9, 1)), QStringLiteral("1  de  septiembre  de  2026"));
    EXPECT_EQ(fechaLarga(QDate(2026, 12, 13)), QStringLiteral("13  de  diciembre  de  2026"));
}

TEST(NombreMes, NamesTheSchoolMonthsOnly) {
    EXPECT_EQ(nombreMes(9), QStringLiteral("SEPTIEMBRE"));
    EXPECT_EQ(nombreMes(2), QStringLiteral("FEBRERO"));
    EXPECT_EQ(nombreMes(6), QStringLiteral("JUNIO"));
    // July, August and the out-of-range 0 and 13 give an empty string.
    for (int mes : {7, 8, 0, 13})
        EXPECT_EQ(nombreMes(mes), QString()) << mes;
}

TEST(EncriptaCadena, IsItsOwnInverseAndKeepsTheLength) {
    // The same key applied twice gives back the original text at the same length, and an empty
    // text stays empty.
    EXPECT_EQ(encriptaCadena(QString(), 0x5A), QString());
    const QString dni = QStringLiteral("12345678Z");
    const QString scrambled = encriptaCadena(dni, 0x5A);
    EXPECT_EQ(scrambled.size(), dni.size());
    EXPECT_NE(scrambled, dni);
    EXPECT_EQ(encriptaCadena(scrambled, 0x5A), dni);
}
