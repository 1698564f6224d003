// The listings of the secondary windows, laid out by the report engine: the subject's grade and
// measure by its code, the observation texts of each student's codes, and their PDF export.
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/other/secondary/secondarylistings.h"
#include "evaluation/other/secondary/secondarysubjects.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GridRow;
using namespace tz::evaluation::secondary;

namespace {

// Collects the text of each TextItem on every page, in page and item order, and skips other item
// kinds, so the tests can look for printed strings.
QStringList texts(const tz::report::ReportDocument& document) {
    QStringList all;
    for (const tz::report::LaidOutPage& page : document.pages())
        for (const tz::report::PageItem& item : page.items)
            if (const auto* text = std::get_if<tz::report::TextItem>(&item))
                all.append(text->text);
    return all;
}

} // namespace

TEST(SecondaryListings, SubjectListingPrintsTheSubjectOfTheCode) {
    GradeGridModel grid;
    grid.setColumns(columns());
    // One student with grade 4 and measure RE in the a13 columns, 9 in a18c and NP in promo.
    grid.setRows({GridRow{QStringLiteral("000001"),
                          QStringLiteral("Álvarez Pérez, Lucía"),
                          {{"a13c", "4"}, {"a13m", "RE"}, {"a18c", "9"}, {"promo", "NP"}}}});
    // The last value is the area code, MA here, which the test later swaps through values.area.
    ListingValues values{QStringLiteral("S1A"),
                         QStringLiteral("S1"),
                         QStringLiteral("2026/2027"),
                         QStringLiteral("1"),
                         QStringLiteral("Docente: Marta"),
                         QStringLiteral("MA")};
    // With MA the a13 grade and measure are printed and the a18c 9 is not. With MU the 9 is
    // printed, with PR the promotion NP, and with AL not the 4.
    QStringList printed = texts(listadoMateria(grid, values));
    EXPECT_TRUE(printed.contains(QStringLiteral("Área: Matemáticas"))) << printed.join(u'|').toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("S1A-S1")));
    EXPECT_TRUE(printed.contains(QStringLiteral("4")));
    EXPECT_TRUE(printed.contains(QStringLiteral("RE")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Docente: Marta")));
    EXPECT_FALSE(printed.contains(QStringLiteral("9")));

    values.area = QStringLiteral("MU");
    printed = texts(listadoMateria(grid, values));
    EXPECT_TRUE(printed.contains(QStringLiteral("Área: Música "))) << "the title as it stands";
    EXPECT_TRUE(printed.contains(QStringLiteral("9")));

    values.area = QStringLiteral("PR");
    printed = texts(listadoMateria(grid, values));
    EXPECT_TRUE(printed.contains(QStringLiteral("PROMOCIÓN")));
    EXPECT_TRUE(printed.contains(QStringLiteral("NP")));

    values.area = QStringLiteral("AL");
    printed = texts(listadoMateria(grid, values));
    EXPECT_FALSE(printed.contains(QStringLiteral("4")));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("listado.pdf"));
    // The export is checked only by the five header bytes that a PDF file starts with.
    tz::report::exportDocument(listadoMateria(grid, values), tz::report::ExportFormat::Pdf, pdf);
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST(SecondaryListings, ObservationListingPrintsTheTextsOfTheCodes) {
    GradeGridModel grid;
    grid.setColumns(SecondaryObservations::columns());
    grid.setRows(
        {GridRow{QStringLiteral("000001"), QStringLiteral("Abad Gil, Ana"), {{"obs1", "02"}, {"obs2", "01"}}},
         GridRow{QStringLiteral("000002"), QStringLiteral("Bravo Gil, Luis"), {}}});
    // Code 03 is in the catalogue but held by no student, so its text must not be printed.
    const QList<SecondaryObservations::Observation> catalogue{
        {QStringLiteral("01"), QStringLiteral("Trabaja con constancia.")},
        {QStringLiteral("02"), QStringLiteral("Participa en clase.")},
        {QStringLiteral("03"), QStringLiteral("Debe mejorar la puntualidad.")}};
    const ListingValues values{QStringLiteral("S1A"),
                               QStringLiteral("S1"),
                               QStringLiteral("2026/2027"),
                               QStringLiteral("2"),
                               QStringLiteral("Tutor autorizado: Marta"),
                               {}};
    const tz::report::ReportDocument document = listadoObservaciones(grid, catalogue, values);
    const QStringList printed = texts(document);
    EXPECT_TRUE(printed.contains(QStringLiteral("LISTADO DE OBSERVACIONES DEL GRUPO")));
    const qsizetype participa = printed.indexOf(QStringLiteral("Participa en clase."));
    const qsizetype trabaja = printed.indexOf(QStringLiteral("Trabaja con constancia."));
    ASSERT_GE(participa, 0) << printed.join(u'|').toStdString();
    EXPECT_GT(trabaja, participa) << "the texts in the order of the student's codes";
    EXPECT_FALSE(printed.contains(QStringLiteral("Debe mejorar la puntualidad.")));
    // A student without codes is still printed by name.
    EXPECT_TRUE(printed.contains(QStringLiteral("Bravo Gil, Luis")));
}
