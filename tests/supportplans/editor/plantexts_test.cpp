/*
 * Tests the editor's text helpers: output file names, report templates, the area name list and the
 * next school year.
 */
#include "platform/report/reporttesttools.h"
#include "supportplans/editor/plantexts.h"

#include <gtest/gtest.h>

using namespace tz::supportplans::editor;

TEST(PlanTexts, OutputNamesKeepTheListedNameAndLoseWhatNoFileNameHolds) {
    struct Case {
        const char* alumno;
        const char* tipo;
        const char* extension;
        const char* expected;
    };
    // Path separators, characters not allowed in Windows file names, tabs and newlines all become
    // '_', and the type adds _REF, _ENR or _REC; an empty name still gets the suffix.
    const Case cases[] = {
        {"García López, Ana", "102", "pdf", "García López, Ana_REF.pdf"},
        {"Muñoz Díaz, José Ñ.", "103", "docx", "Muñoz Díaz, José Ñ._ENR.docx"},
        {"../../etc/passwd", "104", "pdf", ".._.._etc_passwd_REC.pdf"},
        {"Pérez: \"Tito\" <Luis>|?*", "102", "pdf", "Pérez_ _Tito_ _Luis_____REF.pdf"},
        {"Ruiz\\Gil\tLeo\n", "104", "pdf", "Ruiz_Gil_Leo__REC.pdf"},
        {"", "104", "pdf", "_REC.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            outputFileName(QString::fromUtf8(c.alumno), QLatin1String(c.tipo), QLatin1String(c.extension)),
            QString::fromUtf8(c.expected))
            << c.alumno;
    // Leading and trailing spaces and dots are removed, and a name left empty becomes "plan".
    EXPECT_EQ(sanitisedFileName(QStringLiteral(" .. ")), QStringLiteral("plan"));
    EXPECT_EQ(sanitisedFileName(QStringLiteral("a/b. ")), QStringLiteral("a_b"));
}

TEST(PlanTexts, TemplatesAreasAndYears) {
    // Type 105 has no report model.
    EXPECT_TRUE(reportTemplateName(QStringLiteral("105")).isEmpty());
    EXPECT_EQ(areaNames().size(), 34);
    EXPECT_EQ(areaNames().front(), QStringLiteral("Alemán 2º idioma"));
    EXPECT_EQ(areaNames().back(), QStringLiteral("Valores sociales y cívicos (6º)"));
    EXPECT_EQ(nextSchoolYear(QStringLiteral("2024/2025")), QStringLiteral("2025/2026"));
    // Both years move on by one, including across a century.
    EXPECT_EQ(nextSchoolYear(QStringLiteral("2099/2100")), QStringLiteral("2100/2101"));
}
