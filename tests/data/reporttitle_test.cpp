/*
 * Checks how evaluation codes are turned into Spanish names and how reportTitle joins a report
 * name, a group and an evaluation into one title.
 */
#include "data/reporttitle.h"

#include <gtest/gtest.h>

using tz::data::evaluationName;
using tz::data::reportTitle;

TEST(ReportTitle, NamesWhatGroupAndEvaluationAsTeachersDo) {
    // Digits 1 to 4 get an ordinal, F in either case gives the final and R the extraordinary one,
    // and surrounding blanks are trimmed. Any other code, such as "Final", "5" or an empty one,
    // comes back unchanged.
    const std::pair<const char*, const char*> evaluations[] = {
        {"1", "1ª evaluación"},
        {"3", "3ª evaluación"},
        {"4", "4ª evaluación"},
        {"F", "evaluación final"},
        {"f", "evaluación final"},
        {"R", "evaluación extraordinaria"},
        {" 2 ", "2ª evaluación"},
        {"Final", "Final"},
        {"5", "5"},
        {"", ""},
    };
    for (const auto& [code, name] : evaluations)
        EXPECT_EQ(evaluationName(QString::fromUtf8(code)), QString::fromUtf8(name)) << code;

    EXPECT_EQ(reportTitle(QStringLiteral("Boletines"), QStringLiteral("P3A"), QStringLiteral("3")),
              QStringLiteral("Boletines P3A 3ª evaluación"));
    EXPECT_EQ(reportTitle(QStringLiteral("Aprobados y suspensos"), {}, QStringLiteral("F")),
              QStringLiteral("Aprobados y suspensos evaluación final"));
    // Empty parts are dropped and blanks at the edges are trimmed, so one space joins each pair of
    // pieces that remain.
    EXPECT_EQ(reportTitle(QStringLiteral("Fichas del alumnado "), QStringLiteral(" I5B"), {}),
              QStringLiteral("Fichas del alumnado I5B"));
    EXPECT_EQ(reportTitle(QStringLiteral("Listado")), QStringLiteral("Listado"));
}
