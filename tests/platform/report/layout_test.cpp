/*
 * Exercises the report engine's layout. Each test builds a Report from an inline XML template or a
 * fixture file, gives it RowSets, variables and event handlers, and then calls prepare, or
 * prepareInto on a shared ReportDocument. It then checks the page text, the boxes of items in
 * millimetres, the outline, the collected problems or the ReportError thrown. The helpers in the
 * anonymous namespaces make numbered students and grades, split a page's text into lines, and pick
 * text or rect items off one page. Datasets, variables and handlers are always set before prepare,
 * and one Report can be prepared again after a handler's captured state changes.
 */
#include "platform/report/exportformat.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportevent.h"
#include "platform/report/reporttemplate.h"
#include "platform/report/reporttesttools.h"
#include "platform/report/templateparser.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz::report;

namespace {

// Parses under the fixed name "prueba.xml", which is the name error messages would carry; the test
// that checks the template path in messages calls parseTemplate itself with another path.
Report reportFrom(const char* xml) {
    return Report(parseTemplate(QByteArray(xml), QStringLiteral("prueba.xml")));
}

// Keys and names count from 1: students(3) gives N1/Alumno 1 to N3/Alumno 3. A count of 0 leaves
// just the two columns with no rows.
RowSet students(int count) {
    RowSet rows({"numero", "nombre"});
    for (int i = 1; i <= count; ++i)
        rows.addRow({QStringLiteral("N%1").arg(i), QStringLiteral("Alumno %1").arg(i)});
    return rows;
}

// Each student's rows are contiguous and in the order of the pairs. The area text holds both the
// index and the student, so every row is unique in the whole document. The grade is i % 10: {"N1",
// 3} gives "Área 1 de N1" to "Área 3 de N1" with grades 1, 2, 3, and a 10th row would get 0.
RowSet gradesFor(const QList<std::pair<QString, int>>& counts) {
    RowSet rows({"numero", "area", "nota"});
    for (const auto& [student, count] : counts) {
        for (int i = 1; i <= count; ++i)
            rows.addRow({student, QStringLiteral("Área %1 de %2").arg(i).arg(student), i % 10});
    }
    return rows;
}

// The tests compare these lines, in order, against what each text item printed on the page.
QStringList lines(const ReportDocument& document, int page) {
    return document.pageText(page).split(u'\n');
}

// Page boundaries are lost here, so it serves to count or order things across the whole document.
QStringList allLines(const ReportDocument& document) {
    QStringList out;
    for (int i = 0; i < document.pageCount(); ++i)
        out += lines(document, i);
    return out;
}

// Returns the first text item on the page whose text matches exactly, or nullptr. The page must be
// a valid index, since pages() is indexed without a check.
const TextItem* findText(const ReportDocument& document, int page, const QString& text) {
    for (const PageItem& item : document.pages()[size_t(page)].items) {
        const auto* t = std::get_if<TextItem>(&item);
        if (t && t->text == text)
            return t;
    }
    return nullptr;
}

// The evaluation and grade rows are put out of key order on purpose, so only the filters can bring
// each master's rows together. A3 has an evaluation but no grades. The grades mix ints with a
// double, 8.5, to show number formatting.
Report nestedFixture() {
    Report report(QStringLiteral(TZ_FIXTURES_DIR "/report/nested.xml"));
    RowSet alumnos({"numero", "nombre"});
    alumnos.addRow({"A1", "Ana Núñez"});
    alumnos.addRow({"A2", "Luis Peña"});
    alumnos.addRow({"A3", "Sin Notas"});
    RowSet evaluaciones({"numero", "n_eval"});
    for (const auto& [n, e] : {std::pair{"A2", "1"}, {"A1", "1"}, {"A1", "2"}, {"A2", "2"}, {"A3", "1"}})
        evaluaciones.addRow({n, e});
    RowSet notas({"numero", "n_eval", "area", "nota"});
    notas.addRow({"A1", "2", "Lengua", 7});
    notas.addRow({"A2", "1", "Matemáticas", 5});
    notas.addRow({"A1", "1", "Lengua", 6});
    notas.addRow({"A1", "1", "Matemáticas", 8.5});
    notas.addRow({"A2", "2", "Lengua", 9});
    notas.addRow({"A1", "2", "Matemáticas", 4});
    report.setDataset(QStringLiteral("alumnos"), alumnos);
    report.setDataset(QStringLiteral("evaluaciones"), evaluaciones);
    report.setDataset(QStringLiteral("notas"), notas);
    report.setVariable(QStringLiteral("anno"), QStringLiteral("2024-2025"));
    return report;
}

} // namespace

// Three levels of master/detail, the detail rows mixed up in their datasets: each level shows
// only the rows of its master's key, in dataset order.
TEST(ReportLayout, NestedMasterDetailFollowsTheFilters) {
    // All rows fit on one page. For A1 the filter picks evaluations 1 and 2 out of the mixed list,
    // and for A1/1 it picks Lengua 6 then Matemáticas 8.5, in dataset order. 8.5 prints with a
    // decimal comma. A3 prints its evaluation heading with no grade lines under it.
    const ReportDocument document = nestedFixture().prepare();
    ASSERT_EQ(document.pageCount(), 1);
    const QStringList expected{"Informe de evaluación – 2024-2025",
                               "Alumno: Ana Núñez (A1)",
                               "Evaluación 1",
                               "Lengua",
                               "6",
                               "Matemáticas",
                               "8,5",
                               "Evaluación 2",
                               "Lengua",
                               "7",
                               "Matemáticas",
                               "4",
                               "Alumno: Luis Peña (A2)",
                               "Evaluación 1",
                               "Matemáticas",
                               "5",
                               "Evaluación 2",
                               "Lengua",
                               "9",
                               "Alumno: Sin Notas (A3)",
                               "Evaluación 1",
                               "Página 1 de 1"};
    EXPECT_EQ(lines(document, 0), expected);
}

TEST(ReportLayout, DetailRowsStackBelowTheirMaster) {
    const ReportDocument document = nestedFixture().prepare();
    const TextItem* ana = findText(document, 0, QStringLiteral("Alumno: Ana Núñez (A1)"));
    const TextItem* eval = findText(document, 0, QStringLiteral("Evaluación 1"));
    ASSERT_TRUE(ana && eval);
    // Page margin 10, header 10: the first student starts at 20 mm, its band is 8 mm high.
    EXPECT_NEAR(ana->box.top(), 21, 0.01);
    // The evaluation band starts where the student's 8 mm band ends: 20 + 8 = 28.
    EXPECT_NEAR(eval->box.top(), 28, 0.01);
    EXPECT_NEAR(eval->box.left(), 15, 0.01);
}

// One page per student; a student whose table does not fit continues on a second page with the
// table heading repeated; the footer shows the student and "Página N de M" of the whole report.
TEST(ReportLayout, OnePagePerStudentWithPageNumbers) {
    // Student 2 has 50 grades, more than one page holds, so the three students take four pages: 1,
    // then 2 and 3 for Alumno 2, then 4.
    Report report(QStringLiteral(TZ_FIXTURES_DIR "/report/perstudent.xml"));
    report.setDataset(QStringLiteral("alumnos"), students(3));
    report.setDataset(QStringLiteral("notas"), gradesFor({{"N1", 3}, {"N2", 50}, {"N3", 2}}));
    report.setVariable(QStringLiteral("ANNO"), QStringLiteral("2024-2025"));
    const ReportDocument document = report.prepare();
    ASSERT_EQ(document.pageCount(), 4);

    const QStringList first = lines(document, 0);
    EXPECT_EQ(first.mid(0, 5), (QStringList{"Boletín de notas", "Curso académico 2024-2025",
                                            "Alumno/a: Alumno 1", "Área", "Nota"}));
    // The last two lines are the footer: the student printed on that page, then the page number
    // over the whole report.
    EXPECT_EQ(first.mid(first.size() - 2), (QStringList{"Alumno 1", "Página 1 de 4"}));
    EXPECT_EQ(lines(document, 1).at(1), QStringLiteral("Alumno/a: Alumno 2"));
    EXPECT_EQ(lines(document, 1).last(), QStringLiteral("Página 2 de 4"));
    // The second page of student 2: header, repeated table heading, then the rest of the grades.
    const QStringList continued = lines(document, 2);
    // The continuation page has no "Alumno/a" line: the table heading comes right after the page
    // header.
    EXPECT_EQ(continued.mid(0, 3), (QStringList{"Curso académico 2024-2025", "Área", "Nota"}));
    EXPECT_TRUE(continued.contains(QStringLiteral("Área 50 de N2")));
    EXPECT_EQ(continued.last(), QStringLiteral("Página 3 de 4"));
    EXPECT_EQ(lines(document, 3).at(1), QStringLiteral("Alumno/a: Alumno 3"));
    EXPECT_EQ(lines(document, 3).last(), QStringLiteral("Página 4 de 4"));
    // Nothing lost, nothing repeated.
    const QStringList all = allLines(document);
    // Each of the 50 areas appears exactly once across all pages, so the page break neither drops
    // nor doubles a row.
    for (int i = 1; i <= 50; ++i)
        EXPECT_EQ(all.count(QStringLiteral("Área %1 de N2").arg(i)), 1) << i;
}

// With resetPageNumbers every student counts his own pages: a report card of two pages reads
// "1 de 2", "2 de 2", the next one "1 de 1".
TEST(ReportLayout, PageNumbersRestartPerStudent) {
    // N1's band needs 8 mm plus 60 rows of 6 mm, over 360 mm, so it spills onto a second page. N2
    // and N3 each fit on one page, which gives four pages in all.
    Report report = reportFrom(R"(<report><page margins="10">
        <data dataset="alumnos" height="8" resetPageNumbers="true">
          <text w="190" h="8">[alumnos.nombre]</text>
          <data dataset="notas" height="6" filter="numero = alumnos.numero"><text w="190" h="6">[notas.area]</text></data>
        </data>
        <pageFooter height="6"><text w="190" h="6">Pág [Page] de [TotalPages]</text></pageFooter>
      </page></report>)");
    report.setDataset(QStringLiteral("alumnos"), students(3));
    report.setDataset(QStringLiteral("notas"), gradesFor({{"N1", 60}, {"N2", 1}, {"N3", 1}}));
    const ReportDocument document = report.prepare();
    ASSERT_EQ(document.pageCount(), 4);
    QStringList footers;
    for (int i = 0; i < 4; ++i)
        footers.append(lines(document, i).last());
    // With resetPageNumbers, [Page] and [TotalPages] count only the pages of the current master
    // row, not the four pages of the document.
    EXPECT_EQ(footers, (QStringList{"Pág 1 de 2", "Pág 2 de 2", "Pág 1 de 1", "Pág 1 de 1"}));
}

// Prepared reports appended into one keep their own page numbers.
TEST(ReportLayout, AppendedReportsKeepTheirOwnPageNumbers) {
    // A two-page template: the first page prints the variable nombre, and both pages carry the
    // same page-number footer.
    const char* xml = R"(<report><page>
        <band height="10"><text w="100" h="8">[nombre]</text></band>
        <pageFooter height="6"><text w="100" h="6">Página [Page] de [TotalPages]</text></pageFooter>
      </page><page><band height="10"><text w="100" h="8">segunda hoja</text></band>
        <pageFooter height="6"><text w="100" h="6">Página [Page] de [TotalPages]</text></pageFooter>
      </page></report>)";
    // Starts empty; each prepareInto below appends its report's pages after the ones already
    // there.
    ReportDocument all;
    for (const char* name : {"Ana", "Luis"}) {
        Report report = reportFrom(xml);
        report.setVariable(QStringLiteral("nombre"), QString::fromUtf8(name));
        // Each appended report works out its own TotalPages of 2, not the document's running
        // total.
        report.prepareInto(all);
    }
    ASSERT_EQ(all.pageCount(), 4);
    EXPECT_EQ(lines(all, 0), (QStringList{"Ana", "Página 1 de 2"}));
    EXPECT_EQ(lines(all, 1), (QStringList{"segunda hoja", "Página 2 de 2"}));
    // The third page of the combined document is page 1 of Luis's report.
    EXPECT_EQ(lines(all, 2), (QStringList{"Luis", "Página 1 de 2"}));
}

// The group header prints before the first row of each new value of the expression, and the footer
// prints after that value's last row. The footer still sees that last row's fields, so it shows
// "Fin de P1A (Luis)". [Line] keeps counting across groups, which is why Eva is row 3.
TEST(ReportLayout, GroupHeadersAndFootersFollowTheExpression) {
    Report report = reportFrom(R"(<report><page>
        <data dataset="alumnos" height="6">
          <group expression="[alumnos.grupo]">
            <header height="6"><text w="100" h="6">Grupo [alumnos.grupo]</text></header>
            <footer height="6"><text w="100" h="6">Fin de [alumnos.grupo] ([alumnos.nombre])</text></footer>
          </group>
          <text w="100" h="6">[Line]. [alumnos.nombre]</text>
        </data></page></report>)");
    RowSet rows({"grupo", "nombre"});
    for (const auto& [g, n] : {std::pair{"P1A", "Ana"}, {"P1A", "Luis"}, {"P2B", "Eva"}})
        rows.addRow({g, n});
    report.setDataset(QStringLiteral("alumnos"), rows);
    EXPECT_EQ(lines(report.prepare(), 0), (QStringList{"Grupo P1A", "1. Ana", "2. Luis", "Fin de P1A (Luis)",
                                                       "Grupo P2B", "3. Eva", "Fin de P2B (Eva)"}));
}

// A child band follows its band (and goes when an event collapses it); a data footer closes the
// rows and the summary closes the page's data.
TEST(ReportLayout, ChildBandsDataFootersAndSummary) {
    // The page header has a named child band that its own event can collapse. The data band has a
    // child band after every row and a footer after the last row. The summary comes last.
    Report report = reportFrom(R"(<report><page>
        <pageHeader height="6"><text w="100" h="6">Cabecera</text>
          <child name="direccion" height="6" onBeforePrint="direccion"><text w="100" h="6">Dirección</text></child>
        </pageHeader>
        <data dataset="alumnos" height="6">
          <text w="100" h="6">[alumnos.nombre]</text>
          <child height="6"><text w="100" h="6">  hijo de [alumnos.numero]</text></child>
          <footer height="6"><text w="100" h="6">Total: [Line] filas</text></footer>
        </data>
        <summary height="6"><text w="100" h="6">Fin</text></summary>
      </page></report>)");
    report.setDataset(QStringLiteral("alumnos"), students(2));
    // Captured by reference, so the second prepare below sees the changed value without a new
    // handler.
    bool showAddress = true;
    report.setEventHandler(QStringLiteral("direccion"), [&](ReportEvent& e) {
        if (!showAddress)
            e.setBandHeight(0);
    });
    // Each row's child band prints right under its row. In the data footer, [Line] is the number
    // of rows printed, 2.
    EXPECT_EQ(lines(report.prepare(), 0), (QStringList{"Cabecera", "Dirección", "Alumno 1", "  hijo de N1",
                                                       "Alumno 2", "  hijo de N2", "Total: 2 filas", "Fin"}));
    showAddress = false;
    // Same Report, prepared again: now the handler sets the address child's height to 0.
    const ReportDocument collapsed = report.prepare();
    EXPECT_EQ(lines(collapsed, 0).mid(0, 2), (QStringList{"Cabecera", "Alumno 1"}));
    const TextItem* first = findText(collapsed, 0, QStringLiteral("Alumno 1"));
    ASSERT_NE(first, nullptr);
    // Were the 6 mm child still laid out, the first row would sit 6 mm lower.
    EXPECT_NEAR(first->box.top(), 16, 0.01); // right under the header: the collapsed child takes no room
}

// The window's events: at report begin it hides a page; before a band prints it changes an
// object, hides a band, collapses one and forces page breaks.
TEST(ReportLayout, EventsHidePagesAndBandsAndForcePageBreaks) {
    // The template writes its event and page names in lower case, while the handlers below use
    // other cases ("Empieza", "UNO", "Alumnos", "NUMERO"). These names are all matched without
    // regard to case.
    Report report = reportFrom(R"(<report name="eventos" onBegin="empieza"><page name="uno">
        <band height="6"><text w="100" h="6">Primera hoja</text></band></page>
      <page name="dos">
        <data dataset="alumnos" height="6" onBeforePrint="antesAlumno">
          <text name="nombre" w="100" h="6">[alumnos.nombre]</text>
          <text name="nota" x="100" w="20" h="6">nota</text>
        </data>
        <band name="pie" height="20" onBeforePrint="antesPie"><text w="100" h="6">pie plegado</text></band>
      </page></report>)");
    report.setDataset(QStringLiteral("alumnos"), students(4));
    QStringList seen;
    report.setEventHandler(QStringLiteral("Empieza"), [](ReportEvent& e) {
        EXPECT_EQ(e.kind(), ReportEvent::Kind::ReportBegin);
        // At report begin both template pages still count, before the handler hides "uno".
        EXPECT_EQ(e.pageCount(), 2);
        // Hiding page "uno" keeps "Primera hoja" out of the document, so the output starts with
        // the data page.
        e.setPageVisible(QStringLiteral("UNO"), false);
    });
    report.setEventHandler(QStringLiteral("antesAlumno"), [&](ReportEvent& e) {
        const QString number = e.field(QStringLiteral("Alumnos"), QStringLiteral("NUMERO")).toString();
        seen.append(number);
        // A hidden row still runs its event: seen gets N2 even though "Alumno 2" never prints.
        if (number == u"N2")
            e.setBandVisible(false);
        if (number == u"N3") {
            // The changed text holds only for this printing of the band. N4, printed later, shows
            // "nota" again.
            e.object(QStringLiteral("nota")).text = QStringLiteral("10");
            // Alumno 4 therefore starts page 1, and the "pie" band, whose handler sets its height
            // to 0, adds nothing after it.
            e.newPageAfter();
        }
    });
    report.setEventHandler(QStringLiteral("antesPie"), [](ReportEvent& e) { e.setBandHeight(0); });
    const ReportDocument document = report.prepare();
    EXPECT_EQ(seen, (QStringList{"N1", "N2", "N3", "N4"}));
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_EQ(lines(document, 0), (QStringList{"Alumno 1", "nota", "Alumno 3", "10"}));
    EXPECT_EQ(lines(document, 1), (QStringList{"Alumno 4", "nota"}));
}

TEST(ReportLayout, EventNamingAnUnknownObjectIsAnError) {
    Report report = reportFrom(R"(<report><page><band height="6" onBeforePrint="antes">
        <text name="a" w="10" h="6">x</text></band></page></report>)");
    report.setEventHandler(QStringLiteral("antes"),
                           [](ReportEvent& e) { e.object(QStringLiteral("b")).visible = false; });
    try {
        report.prepare();
        // Reached only if prepare did not throw.
        FAIL();
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no tiene ningún objeto «b»")))
            << e.message().toStdString();
    }
}

// Variables are answered by the window's handler in lower case, whatever the template's case;
// values set ahead and the template's own defaults also count.
TEST(ReportLayout, VariablesAreAnsweredWithoutRegardToCase) {
    // The template gives myEval a default value. [Centro] and [centro] differ only in case, as do
    // [myeval] and [Anno] from the names they are set under.
    Report report = reportFrom(R"(<report><variable name="myEval" value="sin evaluar"/><page>
        <band height="6"><text w="190" h="6">[Centro] / [LOCA] / [centro] / [myeval] / [Anno]</text></band>
      </page></report>)");
    QStringList asked;
    report.setVariableHandler([&](const QString& name) -> std::optional<QVariant> {
        asked.append(name);
        // The handler is always asked with the lower-case name, so "centro" answers both [Centro]
        // and [centro].
        if (name == u"centro")
            return QStringLiteral("CEIP Río Tajo");
        // A valid answer holding an empty QVariant prints as empty text. Only std::nullopt means
        // the handler has no value, and then the name falls back to setVariable or the template's
        // default.
        if (name == u"loca")
            return QVariant(); // an empty centre record prints empty
        return std::nullopt;
    });
    report.setVariable(QStringLiteral("ANNO"), QStringLiteral("2024-2025"));
    const ReportDocument document = report.prepare();
    // The double space comes from [LOCA] printing empty; [myeval] gets the template default and
    // [Anno] the value set as "ANNO".
    EXPECT_EQ(lines(document, 0), QStringList{"CEIP Río Tajo /  / CEIP Río Tajo / sin evaluar / 2024-2025"});
    for (const QString& name : asked)
        EXPECT_EQ(name, name.toLower());
}

// A name that nothing supplies is an error naming the template and the name, also when the band
// that names it would never print.
TEST(ReportLayout, MissingNamesAreErrorsNamingTemplateAndName) {
    struct Case {
        const char* band;
        const char* expected;
    };
    // Each case is one band that names something the report cannot supply: an unknown field, a
    // field of an empty dataset whose data band never prints, an unknown dataset in a field or in
    // a data band, a variable with no value, an event with no handler, and an image field. The
    // event name is reported in lower case.
    const Case cases[] = {
        {R"(<band height="6"><text w="10" h="6">[alumnos.apellidos]</text></band>)",
         "nombra el campo «alumnos.apellidos», que no existe en el conjunto de datos «alumnos»"},
        {R"(<data dataset="vacio" height="6"><text w="10" h="6">[vacio.nota]</text></data>)",
         "nombra el campo «vacio.nota», que no existe"},
        {R"(<band height="6"><text w="10" h="6">[profesores.nombre]</text></band>)",
         "nombra el campo «profesores.nombre», pero no hay ningún conjunto de datos «profesores»"},
        {R"(<data dataset="profesores" height="6"/>)",
         "usa el conjunto de datos «profesores», que la ventana no ha dado"},
        {R"(<band height="6"><text w="10" h="6">[tutor]</text></band>)",
         "nombra la variable «tutor», que no tiene valor"},
        {R"(<band height="6" onBeforePrint="antesDeNada"/>)",
         "usa el evento «antesdenada», que la ventana no atiende"},
        {R"(<band height="6"><image w="10" h="6" field="alumnos.foto"/></band>)",
         "nombra el campo «alumnos.foto»"},
    };
    for (const Case& c : cases) {
        // The band always sits on the second line of the XML, so every message must say "línea 2".
        const QByteArray xml = QByteArray("<report><page>\n") + c.band + "\n</page></report>";
        // This path, not "prueba.xml", is the template name that must appear in each message.
        Report report(parseTemplate(xml, QStringLiteral("/plantillas/listado1.xml")));
        report.setDataset(QStringLiteral("alumnos"), students(2));
        // "vacio" has only a numero column and no rows, so [vacio.nota] fails even though its band
        // would print zero times.
        report.setDataset(QStringLiteral("vacio"), RowSet({"numero"}));
        try {
            report.prepare();
            // ADD_FAILURE rather than FAIL, so the loop goes on and every case gets checked.
            ADD_FAILURE() << "prepared: " << c.band;
        } catch (const ReportError& e) {
            EXPECT_TRUE(
                e.message().contains(QStringLiteral("La plantilla /plantillas/listado1.xml, línea 2")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expected))) << e.message().toStdString();
        }
    }
}

// A text that stretches grows its band and pushes down what lies below it; cells that follow the
// band keep the row's height.
TEST(ReportLayout, StretchingTextGrowsTheBandAndMovesObjectsBelow) {
    // The band starts at the 10 mm margin. "debajo" lies under the stretching text (x 0 to 40, 4
    // mm below its bottom), while "al lado" at x 100 is not under it. "celda" stretches with the
    // band.
    Report report = reportFrom(R"(<report><page margins="10">
        <band height="20">
          <text x="0" y="0" w="40" h="6" stretch="text">[texto]</text>
          <text x="40" y="0" w="20" h="6" stretch="band" frame="all">celda</text>
          <text x="0" y="10" w="40" h="6">debajo</text>
          <text x="100" y="10" w="40" h="6">al lado</text>
        </band>
        <band height="5"><text w="40" h="5">siguiente</text></band>
      </page></report>)");
    report.setVariable(QStringLiteral("texto"),
                       QStringLiteral("una observación bastante larga que ocupa varias "
                                      "líneas dentro de una caja estrecha"));
    const ReportDocument document = report.prepare();
    const TextItem* stretched = nullptr;
    for (const PageItem& item : document.pages()[0].items) {
        // Only the long variable text wraps onto more than two lines in the 40 mm box, so this
        // picks out the stretched item.
        if (const auto* t = std::get_if<TextItem>(&item); t && t->lines.size() > 2)
            stretched = t;
    }
    ASSERT_NE(stretched, nullptr);
    const double grownBottom = stretched->box.bottom();
    // Its unstretched bottom would be 10 + 6 = 16.
    EXPECT_GT(grownBottom, 16);
    const TextItem* below = findText(document, 0, QStringLiteral("debajo"));
    const TextItem* beside = findText(document, 0, QStringLiteral("al lado"));
    const TextItem* cell = findText(document, 0, QStringLiteral("celda"));
    const TextItem* next = findText(document, 0, QStringLiteral("siguiente"));
    ASSERT_TRUE(below && beside && cell && next);
    EXPECT_NEAR(below->box.top() - grownBottom, 4, 0.01); // the 4 mm gap stays
    EXPECT_NEAR(beside->box.top(), 20, 0.01);             // not under the text: stays
    // The band-stretched cell ends up as tall as the grown band, which runs from its top at 10 mm
    // to where the next band starts.
    EXPECT_NEAR(cell->box.height(), next->box.top() - 10, 0.01);
    EXPECT_NEAR(next->box.top(), below->box.bottom(), 0.01); // the band ends under the moved object
}

// Cards are 30 mm high in five columns, and rows fill across the columns first, then down.
TEST(ReportLayout, RowsFlowIntoColumnsOfCards) {
    Report report = reportFrom(R"(<report><page margins="10">
        <data dataset="alumnos" height="30" columns="5">
          <rect w="36" h="28"/><text y="20" w="36" h="6">[alumnos.nombre]</text>
        </data></page></report>)");
    report.setDataset(QStringLiteral("alumnos"), students(12));
    const ReportDocument document = report.prepare();
    ASSERT_EQ(document.pageCount(), 1);
    const TextItem* sixth = findText(document, 0, QStringLiteral("Alumno 6"));
    const TextItem* seventh = findText(document, 0, QStringLiteral("Alumno 7"));
    const TextItem* twelfth = findText(document, 0, QStringLiteral("Alumno 12"));
    ASSERT_TRUE(sixth && seventh && twelfth);
    EXPECT_NEAR(sixth->box.left(), 10, 0.01);
    // Card 6 opens the second line of cards: card top 10 + 30 = 40, plus the text's y of 20, gives
    // 60.
    EXPECT_NEAR(sixth->box.top(), 60, 0.01);
    // Card 7 is in the second column, so columns are 38 mm apart here (10 + 38 = 48).
    EXPECT_NEAR(seventh->box.left(), 48, 0.01);
    // Card 12 is on the third line: 10 + 2 × 30 + 20 = 90.
    EXPECT_NEAR(twelfth->box.top(), 90, 0.01);
}

TEST(ReportLayout, PicturesComeFromDatasetFields) {
    QImage photo(20, 30, QImage::Format_RGB32);
    photo.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    Report report = reportFrom(R"(<report><page>
        <data dataset="fotos" height="40"><image w="30" h="30" field="fotos.foto"/></data></page></report>)");
    RowSet rows({"foto"});
    rows.addRow({png});
    // An empty byte array gives no image item, and it is not listed as a problem.
    rows.addRow({QByteArray()}); // no photo: the card prints an empty frame
    rows.addRow({png});
    report.setDataset(QStringLiteral("fotos"), rows);
    const ReportDocument document = report.prepare();
    std::vector<ImageItem> images;
    for (const PageItem& item : document.pages()[0].items) {
        if (const auto* image = std::get_if<ImageItem>(&item))
            images.push_back(*image);
    }
    ASSERT_EQ(images.size(), 2u);
    // The items hold a handle into the document's images; both rows with the same bytes get the
    // same handle.
    EXPECT_EQ(images[0].image, images[1].image);  // the same picture is stored once
    // Scaled to fit the 30 mm box with its aspect kept: the height is the limit, so the width is
    // 30 × 20 / 30 = 20.
    EXPECT_NEAR(images[0].box.width(), 20, 0.01); // aspect kept: 20 x 30 in a 30 x 30 box
    // The document keeps the decoded picture at its pixel size.
    EXPECT_EQ(document.image(images[0].image).size(), QSize(20, 30));

    EXPECT_TRUE(document.problems.isEmpty());
}

// A damaged photo costs only its own frame: the report prints, and says which rows had one.
TEST(ReportLayout, UnreadablePicturesPrintEmptyAndAreReported) {
    QImage photo(20, 30, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    Report report = reportFrom(R"(<report><page>
        <data dataset="fotos" height="40"><image w="30" h="30" field="fotos.foto"/>
          <text y="32" w="60" h="6">[fotos.nombre]</text></data></page></report>)");
    RowSet rows({"numero", "nombre", "foto"});
    rows.addRow({"100001", "Ana", png});
    // Bytes that are not an image, and below a PNG signature followed by junk, fail to decode.
    // Only those two rows lose their picture; their names still print.
    rows.addRow({"100002", "Luis", QByteArray("no es una imagen")});
    rows.addRow({"100003", "Eva", png});
    rows.addRow({"100004", "Íñigo", QByteArray("\x89PNG roto")});
    report.setDataset(QStringLiteral("fotos"), rows);
    const ReportDocument document = report.prepare();
    EXPECT_EQ(allLines(document), (QStringList{"Ana", "Luis", "Eva", "Íñigo"}));
    int images = 0;
    for (const PageItem& item : document.pages()[0].items)
        images += std::holds_alternative<ImageItem>(item) ? 1 : 0;
    EXPECT_EQ(images, 2);
    ASSERT_EQ(document.problems.size(), 2) << document.problems.join(u'\n').toStdString();
    // Problems come in row order. They count rows from 1 and quote the row's number and name.
    EXPECT_TRUE(document.problems[0].contains(QStringLiteral("fila 2 de «fotos» (100002, Luis)")))
        << document.problems[0].toStdString();
    EXPECT_TRUE(document.problems[1].contains(QStringLiteral("fila 4 de «fotos» (100004, Íñigo)")));
}

namespace {

// "obs0001 obs0002 ...": numbered words, so that a lost or repeated piece shows.
QString longText(int words) {
    QStringList out;
    for (int i = 1; i <= words; ++i)
        out.append(QStringLiteral("obs%1").arg(i, 4, 10, QChar(u'0')));
    return out.join(u' ');
}

// The page range is inclusive, and a negative lastPage means the last page. Only lines starting
// with "obs" are kept, which leaves out the header, the student lines and the footer, and joining
// them gives back the original text when nothing was lost.
QString joinedText(const ReportDocument& document, int firstPage = 0, int lastPage = -1) {
    if (lastPage < 0)
        lastPage = document.pageCount() - 1;
    QStringList words;
    for (int p = firstPage; p <= lastPage; ++p) {
        for (const QString& line : lines(document, p)) {
            if (line.startsWith(QStringLiteral("obs")))
                words.append(line);
        }
    }
    return words.join(u' ');
}

// Frames drawn for texts with a frame attribute are found among these rect items.
std::vector<RectItem> rects(const ReportDocument& document, int page) {
    std::vector<RectItem> out;
    for (const PageItem& item : document.pages()[size_t(page)].items) {
        if (const auto* r = std::get_if<RectItem>(&item))
            out.push_back(*r);
    }
    return out;
}

// A student's report: his name, a framed observation text of any length, a line under it.
const char* const kObservations = R"(<report><page margins="10">
    <pageHeader height="10"><text w="190" h="8">Informe de [alumnos.nombre]</text></pageHeader>
    <data dataset="alumnos" height="40" resetPageNumbers="true">
      <text w="190" h="8" bold="true">Alumno/a: [alumnos.nombre]</text>
      <text y="8" w="190" h="20" frame="all" stretch="text">[alumnos.observa]</text>
      <text y="30" w="190" h="6">Fin de las observaciones de [alumnos.nombre]</text>
    </data>
    <pageFooter height="8"><text w="190" h="6" align="right">Pág [Page] de [TotalPages]</text></pageFooter>
  </page></report>)";

// With kObservations' layout this many words fill exactly three pages, which the tests below
// assert.
constexpr int kThreePagesOfWords = 1900;

// Every named student gets the same long text, so each one splits the same way.
Report observations(const QStringList& names, int words) {
    Report report = reportFrom(kObservations);
    RowSet rows({"nombre", "observa"});
    for (const QString& name : names)
        rows.addRow({name, longText(words)});
    report.setDataset(QStringLiteral("alumnos"), rows);
    return report;
}

} // namespace

// A text of three pages: the band starts on the first page and goes on under the page header of
// the next ones, the frame closed at each break and opened again; nothing lost or repeated.
TEST(ReportLayout, ATextLongerThanAPageSplitsAcrossPages) {
    const ReportDocument document = observations({QStringLiteral("Ana")}, kThreePagesOfWords).prepare();
    ASSERT_EQ(document.pageCount(), 3);
    EXPECT_EQ(joinedText(document), longText(kThreePagesOfWords));
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(lines(document, p).first(), QStringLiteral("Informe de Ana")) << p;
        EXPECT_EQ(lines(document, p).last(), QStringLiteral("Pág %1 de 3").arg(p + 1)) << p;
        // One frame piece per page, closed on all sides, inside the body.
        const std::vector<RectItem> frames = rects(document, p);
        ASSERT_EQ(frames.size(), 1u) << p;
        EXPECT_TRUE(frames[0].frame.top && frames[0].frame.bottom) << p;
        // The body starts at 20 mm: the 10 mm margin plus the 10 mm page header.
        EXPECT_GE(frames[0].box.top(), 20 - 0.01) << p;
        // The body ends at 297 − 10 − 8 = 279 mm, above the 8 mm page footer.
        EXPECT_LE(frames[0].box.bottom(), 297 - 10 - 8 + 0.01) << p;
    }
    // The line after the frame prints only on the last page, just above the footer.
    EXPECT_EQ(lines(document, 2).at(lines(document, 2).size() - 2),
              QStringLiteral("Fin de las observaciones de Ana"));
    // The text continues right under the header.
    EXPECT_NEAR(rects(document, 1)[0].box.top(), 20, 0.01);

    // And the PDF holds every word, in order.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("observaciones.pdf"));
    // Writes the prepared document to PDF. The checks below read back its page count and its text,
    // and expect an empty answer when the words are compared with the word list in order.
    exportDocument(document, ExportFormat::Pdf, pdf);
    EXPECT_EQ(tz::test::pdfPages(pdf), 3);
    EXPECT_EQ(
        tz::test::firstLabelOutOfOrder(tz::test::pdfText(pdf), longText(kThreePagesOfWords).split(u' ')),
        QString());
}

// Several students appended into one report: each splits the same way and keeps its own numbers.
TEST(ReportLayout, SplitBandsInACombinedReportKeepEachStudentsPageNumbers) {
    ReportDocument all;
    const QStringList names{"Ana", "Luis", "Eva", "Íñigo", "Pilar"};
    for (const QString& name : names)
        observations({name}, kThreePagesOfWords).prepareInto(all);
    // Five students at three pages each.
    ASSERT_EQ(all.pageCount(), 15);
    for (int s = 0; s < 5; ++s) {
        // Student s owns pages 3s to 3s + 2.
        EXPECT_EQ(joinedText(all, 3 * s, 3 * s + 2), longText(kThreePagesOfWords)) << s;
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(lines(all, 3 * s + p).first(), QStringLiteral("Informe de ") + names[s]);
            EXPECT_EQ(lines(all, 3 * s + p).last(), QStringLiteral("Pág %1 de 3").arg(p + 1));
        }
    }
    // One data band over five students does the same with resetPageNumbers.
    const ReportDocument one = observations(names, kThreePagesOfWords).prepare();
    ASSERT_EQ(one.pageCount(), 15);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(lines(one, i).last(), lines(all, i).last()) << i;
}

// A plan's summary: headings, each followed by a text that grows; the band runs over pages, each
// text follows its heading and nothing is cut through or lost.
TEST(ReportLayout, SeveralGrowingSectionsOfOneBandSplitTogether) {
    // The summary holds two headings, each followed by a stretching text of 1200 words. Both texts
    // grow and push everything below them, so the band runs over several pages.
    Report report = reportFrom(R"(<report><page margins="10">
        <pageHeader height="8"><text w="190" h="6">[Page] / [TotalPages]</text></pageHeader>
        <summary height="40">
          <text w="190" h="6" bold="true">1. Medidas</text>
          <text y="7" w="190" h="6" stretch="text">[medidas]</text>
          <text y="15" w="190" h="6" bold="true">2. Seguimiento</text>
          <text y="22" w="190" h="6" stretch="text">[seguimiento]</text>
          <text y="30" w="190" h="6">EL/LA  TUTOR/A</text>
        </summary></page></report>)");
    QStringList first, second;
    for (int i = 1; i <= 1200; ++i) {
        first.append(QStringLiteral("med%1").arg(i, 4, 10, QChar(u'0')));
        second.append(QStringLiteral("seg%1").arg(i, 4, 10, QChar(u'0')));
    }
    report.setVariable(QStringLiteral("medidas"), first.join(u' '));
    report.setVariable(QStringLiteral("seguimiento"), second.join(u' '));
    const ReportDocument document = report.prepare();
    ASSERT_GE(document.pageCount(), 3);
    QStringList words;
    for (const QString& line : allLines(document)) {
        // The headings contain ". " and the header "1 / 3" does not, so only the band's own lines
        // are split into words.
        if (line.startsWith(QStringLiteral("med")) || line.startsWith(QStringLiteral("seg")) ||
            line.contains(QStringLiteral(". ")) || line.startsWith(QStringLiteral("EL/LA")))
            words += line.split(u' ', Qt::SkipEmptyParts);
    }
    const QStringList expected = QStringList{"1.", "Medidas"} + first + QStringList{"2.", "Seguimiento"} +
                                 second + QStringList{"EL/LA", "TUTOR/A"};
    EXPECT_EQ(words, expected);
    // The page header counts pages over the whole document, since no band resets the numbers here.
    for (int p = 0; p < document.pageCount(); ++p)
        EXPECT_EQ(lines(document, p).first(), QStringLiteral("%1 / %2").arg(p + 1).arg(document.pageCount()));
}

// What cannot be cut (a line of text, a picture) and does not fit on an empty page is the one thing
// that still fails, naming the band; blank space taller than a page simply ends at the page's end.
TEST(ReportLayout, OnlyALineTallerThanAPageIsAnError) {
    // A 300 mm band with nothing in it runs to the end of the first page, and the next band starts
    // page 2.
    Report blank = reportFrom(R"(<report><page><band name="enorme" height="300"/>
        <band height="6"><text w="100" h="6">después</text></band></page></report>)");
    const ReportDocument document = blank.prepare();
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_EQ(lines(document, 1), QStringList{"después"});

    Report huge = reportFrom(R"(<report><page><band name="cartel" height="10">
        <text w="190" h="10" size="900" stretch="text">A</text></band></page></report>)");
    try {
        huge.prepare();
        // Reached only if prepare did not throw.
        FAIL();
    } catch (const ReportError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("la banda «cartel» tiene una línea")))
            << e.message().toStdString();
    }
}

// A hidden page footer, by the template or by its event, leaves its room to the rows.
TEST(ReportLayout, AHiddenPageFooterTakesNoRoom) {
    // The rows are 10 mm high on a page with 10 mm margins. The result counts the "Alumno" lines
    // on page 0.
    const auto rowsOnFirstPage = [](const char* footer, bool show) {
        Report report =
            reportFrom((QByteArray(R"(<report><page margins="10"><data dataset="alumnos" height="10">
               <text w="100" h="10">[alumnos.nombre]</text></data>)") +
                        footer + "</page></report>")
                           .constData());
        report.setDataset(QStringLiteral("alumnos"), students(60));
        // The handler is set even for templates that never name "pie", and prepare still succeeds
        // with it unused.
        report.setEventHandler(QStringLiteral("pie"), [show](ReportEvent& e) { e.setBandVisible(show); });
        const ReportDocument document = report.prepare();
        return int(lines(document, 0).filter(QStringLiteral("Alumno")).size());
    };
    const char* byEvent =
        R"(<pageFooter height="40" onBeforePrint="pie"><text w="100" h="6">Recórtese</text></pageFooter>)";
    const char* byTemplate =
        R"(<pageFooter height="40" visible="false"><text w="100" h="6">Recórtese</text></pageFooter>)";
    // A shown 40 mm footer leaves 297 − 20 − 40 = 237 mm, room for 23 rows.
    EXPECT_EQ(rowsOnFirstPage(byEvent, true), 23);
    // With the footer hidden, the full 277 mm holds 27 rows, the same as with no footer at all.
    EXPECT_EQ(rowsOnFirstPage(byEvent, false), 27);
    EXPECT_EQ(rowsOnFirstPage(byTemplate, true), 27);
    EXPECT_EQ(rowsOnFirstPage("", true), 27);
}

// After a page break the footer shows the last row printed on its page, the header the first.
TEST(ReportLayout, PageFooterShowsTheLastRowOfItsPage) {
    Report report = reportFrom(R"(<report><page margins="10">
        <pageHeader height="6"><text w="190" h="6">Desde [alumnos.nombre]</text></pageHeader>
        <data dataset="alumnos" height="10"><text w="190" h="10">[Line]. [alumnos.nombre]</text></data>
        <pageFooter height="6"><text w="190" h="6">Hasta [alumnos.nombre] ([Line])</text></pageFooter>
      </page></report>)");
    report.setDataset(QStringLiteral("alumnos"), students(60));
    const ReportDocument document = report.prepare();
    // Header and footer take 6 mm each, leaving 297 − 20 − 12 = 265 mm, or 26 rows a page: 26 + 26
    // + 8 rows over three pages.
    ASSERT_EQ(document.pageCount(), 3);
    for (int p = 0; p < document.pageCount(); ++p) {
        const QStringList page = lines(document, p);
        // The second line is the first data row, "N. Alumno N"; the name is the part after ". ".
        const QString first = page.at(1).section(QStringLiteral(". "), 1);
        const QString last = page.at(page.size() - 2);
        EXPECT_EQ(page.first(), QStringLiteral("Desde ") + first) << p;
        // The second-to-last line is the page's last data row; the footer must repeat its name and
        // its row number.
        EXPECT_EQ(page.last(), QStringLiteral("Hasta %1 (%2)")
                                   .arg(last.section(QStringLiteral(". "), 1), last.section(u'.', 0, 0)))
            << p;
    }
}

// A page break asked after a card in the middle of a line of cards: the next card starts the first
// column of a new page.
TEST(ReportLayout, PageBreakAfterACardInAnyColumn) {
    // Like the card test, five 30 mm cards across, with a page break asked after two of them.
    Report report = reportFrom(R"(<report><page margins="10">
        <data dataset="alumnos" height="30" columns="5" onBeforePrint="tarjeta">
          <rect w="36" h="28"/><text y="20" w="36" h="6">[alumnos.nombre]</text>
        </data></page></report>)");
    report.setDataset(QStringLiteral("alumnos"), students(9));
    report.setEventHandler(QStringLiteral("tarjeta"), [](ReportEvent& e) {
        const QString number = e.field(QStringLiteral("alumnos"), QStringLiteral("numero")).toString();
        // N3 is in the third column of its line, and N7 the fourth card of page 1.
        if (number == u"N3" || number == u"N7")
            e.newPageAfter();
    });
    const ReportDocument document = report.prepare();
    ASSERT_EQ(document.pageCount(), 3);
    EXPECT_EQ(lines(document, 0), (QStringList{"Alumno 1", "Alumno 2", "Alumno 3"}));
    EXPECT_EQ(lines(document, 1), (QStringList{"Alumno 4", "Alumno 5", "Alumno 6", "Alumno 7"}));
    EXPECT_EQ(lines(document, 2), (QStringList{"Alumno 8", "Alumno 9"}));
    const TextItem* fourth = findText(document, 1, QStringLiteral("Alumno 4"));
    const TextItem* eighth = findText(document, 2, QStringLiteral("Alumno 8"));
    ASSERT_TRUE(fourth && eighth);
    EXPECT_NEAR(fourth->box.left(), 10, 0.01);
    // The new page starts at the first line of cards: card top 10 plus the text's y of 20.
    EXPECT_NEAR(fourth->box.top(), 30, 0.01);
    EXPECT_NEAR(eighth->box.left(), 10, 0.01);
}

// Bands that name an outline entry give one per printing, nested under the enclosing ones, at the
// page where the band starts.
TEST(ReportLayout, OutlineHasAnEntryPerStudentAndGroup) {
    // Each student band is 100 mm high, so three of them cannot fit on one page with the group
    // headers.
    Report report = reportFrom(R"(<report><page margins="10">
        <data dataset="alumnos" height="100" outline="[alumnos.nombre]">
          <group expression="[alumnos.grupo]"><header height="6" outline="Grupo [alumnos.grupo]"><text w="100" h="6">[alumnos.grupo]</text></header></group>
          <text w="100" h="6">[alumnos.nombre]</text>
        </data></page></report>)");
    RowSet rows({"grupo", "nombre"});
    for (const auto& [g, n] : {std::pair{"P1A", "Ana"}, {"P1A", "Luis"}, {"P2B", "Eva"}})
        rows.addRow({g, n});
    report.setDataset(QStringLiteral("alumnos"), rows);
    const ReportDocument document = report.prepare();
    // The fields are text, page, y, level. Group headers are level 0 and students level 1 under
    // them. Eva's band would end at 216 + 6 + 100 = 322 mm, past the page, so she moves to page 1
    // at y 10 while her group header stays on page 0.
    const std::vector<OutlineEntry> expected{{"Grupo P1A", 0, 10, 0},
                                             {"Ana", 0, 16, 1},
                                             {"Luis", 0, 116, 1},
                                             {"Grupo P2B", 0, 216, 0},
                                             {"Eva", 1, 10, 1}};
    ASSERT_EQ(document.outline().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(document.outline()[i].text, expected[i].text) << i;
        EXPECT_EQ(document.outline()[i].page, expected[i].page) << i;
        EXPECT_NEAR(document.outline()[i].y, expected[i].y, 0.01) << i;
        EXPECT_EQ(document.outline()[i].level, expected[i].level) << i;
    }
}

TEST(RowSet, ReadsASqliteQueryWithBoundValues) {
    {
        // The inner scope destroys db and q before removeDatabase, as Qt requires for a named
        // connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rowset"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table alumnos (numero text, nombre text, nota real)")));
        ASSERT_TRUE(q.exec(
            QStringLiteral("insert into alumnos values ('1','Ana',8.5),('2','Íñigo',6),('3','Eva',4)")));
        const RowSet rows =
            RowSet::fromSql(db,
                            QStringLiteral("select numero, nombre, nota from alumnos where nota >= ? "
                                           "order by numero"),
                            {5});
        ASSERT_EQ(rows.rowCount(), 2);
        // Column names are looked up without regard to case.
        EXPECT_EQ(rows.columnIndex(QStringLiteral("NOMBRE")), 1);
        EXPECT_EQ(rows.value(1, 1).toString(), QStringLiteral("Íñigo"));
        EXPECT_DOUBLE_EQ(rows.value(0, 2).toDouble(), 8.5);
        // A query that fails to run is reported as ReportError.
        EXPECT_THROW(RowSet::fromSql(db, QStringLiteral("select nada from ningunsitio")), ReportError);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rowset"));
}
