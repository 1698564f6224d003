/*
 * Checks the code-table lookups: evaluation, grade, measure and ownership codes map to display
 * names, and an unknown code gives an empty string. The helpers for year, course and state split
 * or classify codes.
 */
#include "data/codetables.h"

#include <gtest/gtest.h>

using namespace tz::data::codes;

TEST(CodeTables, NameEvaluationsGradesAndMeasures) {
    // The lookup is case-sensitive: "F" is FINAL, but "f" is unknown and gives an empty name, as
    // does the empty code.
    const std::pair<const char*, const char*> evaluations[] = {
        {"1", "PRIMERA"}, {"2", "SEGUNDA"},        {"3", "TERCERA"}, {"4", "CUARTA"},
        {"F", "FINAL"},   {"R", "EXTRAORDINARIA"}, {"f", ""},        {"", ""},
    };
    for (const auto& [code, name] : evaluations)
        EXPECT_EQ(evaluationName(QString::fromLatin1(code)), QString::fromLatin1(name)) << code;
    EXPECT_EQ(gradeName(QStringLiteral("NT")), QStringLiteral("Notable"));
    EXPECT_EQ(gradeName(QStringLiteral("**")), QString());
    EXPECT_EQ(measureName(QStringLiteral("ACS")), QStringLiteral("Adaptación curricular significativa"));
    EXPECT_EQ(ownershipName(QStringLiteral("C")), QStringLiteral("CONCERTADO"));
}

TEST(CodeTables, YearsCoursesAndStates) {
    // Keeps the part before the slash, for example "2023/2024" becomes "2023".
    EXPECT_EQ(startYear(QStringLiteral("2023/2024")), QStringLiteral("2023"));
    // The stage is the course's first letter, also for a two-letter course with no digit, such as
    // "EE" giving "E".
    EXPECT_EQ(stageOfCourse(QStringLiteral("P2")), QStringLiteral("P"));
    EXPECT_EQ(stageOfCourse(QStringLiteral("EE")), QStringLiteral("E"));
    // States A and F count in a group; T and O do not.
    EXPECT_TRUE(countsInGroup(QStringLiteral("A")));
    EXPECT_TRUE(countsInGroup(QStringLiteral("F")));
    EXPECT_FALSE(countsInGroup(QStringLiteral("T")));
    EXPECT_FALSE(countsInGroup(QStringLiteral("O")));
}
