/*
 * Checks the template parser and text expressions through loadTemplate, parseTemplate and
 * TextExpression::parse. The tests cover page sizes and margins, nested bands with their filters,
 * how blanks in text are kept or joined, the segments of a bracketed expression, and the messages
 * a ReportError carries. Most tests build a small template in memory, and wrap supplies the report
 * and page around a fragment.
 */
#include "platform/report/reporterror.h"
#include "platform/report/reporttemplate.h"
#include "platform/report/templateparser.h"

#include <gtest/gtest.h>

using namespace tz::report;

namespace {

QByteArray wrap(const char* body) {
    return QByteArray("<report name=\"t\">\n<page>\n") + body + "\n</page>\n</report>\n";
}

} // namespace

TEST(TemplateParser, ReadsPagesBandsAndObjects) {
    // The fixture has one page whose only body band runs over alumnos; its first detail holds
    // another detail band whose second filter ties n_eval to the evaluaciones master.
    const auto t = loadTemplate(QStringLiteral(TZ_FIXTURES_DIR "/report/nested.xml"));
    EXPECT_EQ(t->name, QStringLiteral("nested"));
    ASSERT_EQ(t->pages.size(), 1u);
    const TemplatePage& page = t->pages[0];
    EXPECT_DOUBLE_EQ(page.width, 210);
    // Width 210 against body width 190: bodyWidth removes the side margins, 20 in total for this
    // fixture.
    EXPECT_DOUBLE_EQ(page.bodyWidth(), 190);
    ASSERT_TRUE(page.pageHeader && page.pageFooter);
    ASSERT_EQ(page.body.size(), 1u);
    const Band& students = page.body[0];
    EXPECT_EQ(students.dataset, QStringLiteral("alumnos"));
    ASSERT_EQ(students.details.size(), 1u);
    const Band& grades = students.details[0].details.at(0);
    ASSERT_EQ(grades.filter.size(), 2u);
    EXPECT_EQ(grades.filter[1].column, QStringLiteral("n_eval"));
    EXPECT_EQ(grades.filter[1].masterDataset, QStringLiteral("evaluaciones"));
    EXPECT_TRUE(page.pageFooter->objects[0].text.usesPageNumbers());
}

TEST(TemplateParser, LandscapeSwapsTheSidesAndMarginsTakeFourValues) {
    // A4 landscape turns 210 by 297 into width 297 and height 210; of the four margins, the first
    // is the left one and the last the bottom.
    const auto t =
        parseTemplate("<report><page size=\"A4\" orientation=\"landscape\" margins=\"5 6 7 8\"/></report>",
                      QStringLiteral("x.xml"));
    const TemplatePage& page = t->pages[0];
    EXPECT_DOUBLE_EQ(page.width, 297);
    EXPECT_DOUBLE_EQ(page.height, 210);
    EXPECT_DOUBLE_EQ(page.marginLeft, 5);
    EXPECT_DOUBLE_EQ(page.marginBottom, 8);
}

// A label written on one line keeps its blanks exactly; a paragraph spread over lines of the file
// is joined with single blanks; <br/> is a line break.
TEST(TemplateParser, TextKeepsBlanksOfOneLineAndJoinsWrappedLines) {
    // The first text is on one line and keeps its doubled blanks; the second spans lines and comes
    // back trimmed with single blanks; the third's <br/> becomes a newline.
    const auto t = parseTemplate(wrap("<band height=\"10\">"
                                      "<text>  TUTOR  LEGAL  2</text>"
                                      "<text>\n    Los datos recogidos\n    pasarán a formar parte\n  </text>"
                                      "<text>Curso<br/>[anno]</text>"
                                      "</band>"),
                                 QStringLiteral("x.xml"));
    const auto& objects = t->pages[0].body[0].objects;
    EXPECT_EQ(objects[0].text.source(), QStringLiteral("  TUTOR  LEGAL  2"));
    EXPECT_EQ(objects[1].text.source(), QStringLiteral("Los datos recogidos pasarán a formar parte"));
    EXPECT_EQ(objects[2].text.source(), QStringLiteral("Curso\n[anno]"));
}

TEST(TextExpression, SplitsLiteralsFieldsVariablesAndPageNumbers) {
    using Kind = TextExpression::Segment::Kind;
    // A doubled opening bracket gives the literal "[x] ". Alumnos.Nombre becomes field
    // alumnos/nombre in lower case, and [ANNO] with no dot becomes variable anno. With the
    // literals " de ", " " and "/", that makes 8 segments.
    const TextExpression e =
        TextExpression::parse(QStringLiteral("[[x] [Alumnos.Nombre] de [ANNO] [Page]/[TotalPages]"));
    const auto& s = e.segments();
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(s[0].text, QStringLiteral("[x] "));
    EXPECT_EQ(s[1].kind, Kind::Field);
    EXPECT_EQ(s[1].dataset, QStringLiteral("alumnos"));
    EXPECT_EQ(s[1].column, QStringLiteral("nombre"));
    EXPECT_EQ(s[3].kind, Kind::Variable);
    EXPECT_EQ(s[3].column, QStringLiteral("anno"));
    EXPECT_EQ(s[5].kind, Kind::Page);
    EXPECT_EQ(s[7].kind, Kind::TotalPages);
    EXPECT_TRUE(e.usesPageNumbers());
    EXPECT_FALSE(e.isStatic());
}

// Every mistake names the file and the line, and says what is wrong.
TEST(TemplateParser, RejectsMistakesNamingFileAndLine) {
    struct Case {
        const char* body;
        const char* expected;
    };
    // Each case holds one mistake, and expected is only part of the message, not the whole.
    const Case cases[] = {
        {"<band height=\"10\"><txt/></band>", "el elemento <txt> no se admite"},
        {"<band height=\"10\"><text colour=\"red\">x</text></band>",
         "el atributo colour no se admite en <text>"},
        {"<band height=\"diez\"/>", "height=\"diez\" no es un número"},
        {"<band height=\"10\"><text>[alumnos.nombre</text></band>", "falta el corchete de cierre"},
        {"<band height=\"10\"><text align=\"middle\">x</text></band>", "align debe ser left, center o right"},
        {"<data dataset=\"notas\" filter=\"numero = alumnos.numero\" height=\"5\"/>",
         "nombra el conjunto alumnos, que no es el de ninguna banda"},
        {"<data height=\"5\"/>", "necesita el atributo dataset"},
        {"<band height=\"10\"><image file=\"a.png\" field=\"f.foto\"/></band>", "uno de los atributos file"},
    };
    // Each fragment must throw ReportError. The message must name the file with "línea 3", where
    // wrap places the fragment, and must contain the case's text.
    for (const Case& c : cases) {
        try {
            parseTemplate(wrap(c.body), QStringLiteral("/plantillas/prueba.xml"));
            ADD_FAILURE() << "accepted: " << c.body;
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("/plantillas/prueba.xml, línea 3")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << e.message().toStdString();
        }
    }
}

TEST(TemplateParser, MissingFileIsAnErrorNamingIt) {
    try {
        loadTemplate(QStringLiteral("/no/existe/plantilla.xml"));
        // FAIL is reached only if loading a path that does not exist returns normally; otherwise
        // the message must contain that path.
        FAIL();
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("/no/existe/plantilla.xml")));
    }
}
