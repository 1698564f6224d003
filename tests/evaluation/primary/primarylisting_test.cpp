// The grade listing of a loaded group, laid out by the report engine: the columns of each role, a
// specialist's one column right after the names, and its exports.
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/primary/primarygradegrid.h"
#include "evaluation/primary/primarylisting.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GridRow;
namespace primary = tz::evaluation::primary;

namespace {

// Two students; every area column holds its own title's marker, so that the listing's text tells
// which columns it shows.
void fill(GradeGridModel& grid) {
    // Both students carry a value for every column of both listings. Each value is the two
    // characters after the field's first letter, so `a10c` holds "10", and `promo` holds "NP".
    grid.setColumns(primary::columns());
    QList<GridRow> rows;
    for (const char* name : {"Álvarez Pérez, Lucía", "Zamora Gil, Pablo"}) {
        // The first student's key is chosen by comparing the name's first character with a
        // precomposed "Á".
        GridRow row{QString::fromUtf8(name).left(1) == u"Á" ? QStringLiteral("000001")
                                                            : QStringLiteral("000002"),
                    QString::fromUtf8(name),
                    {}};
        for (const primary::ListadoColumn& column :
             primary::listadoColumns() + primary::listadoColumnsLeyAnterior())
            row.values.insert(column.field,
                              column.field == u"promo" ? QStringLiteral("NP") : column.field.mid(1, 2));
        rows.append(row);
    }
    grid.setRows(rows);
}

// The markers of the area columns on a line of the listing, in the order they are printed.
QStringList markersOn(const tz::report::ReportDocument& document, const QString& name) {
    // Finds the top edge of the text item that holds the student's name; if several contain it,
    // the last one wins. Then it collects every other text item whose top edge matches, sorted by
    // left edge, so the markers come out in printed order.
    std::vector<std::pair<double, QString>> cells;
    double y = -1;
    for (const tz::report::PageItem& item : document.pages().front().items)
        if (const auto* text = std::get_if<tz::report::TextItem>(&item); text && text->text.contains(name))
            y = text->box.top();
    for (const tz::report::PageItem& item : document.pages().front().items)
        if (const auto* text = std::get_if<tz::report::TextItem>(&item);
            text && qFuzzyCompare(text->box.top() + 1, y + 1) && !text->text.contains(name))
            cells.emplace_back(text->box.left(), text->text);
    std::sort(cells.begin(), cells.end());
    QStringList markers;
    for (const auto& cell : cells)
        markers.append(cell.second);
    return markers;
}

} // namespace

// The listing of the current law prints columns in a different order from the grid: `a21c` and
// `a20c` come before `a13c`. The promotion and its "Promo" heading appear only for the tutor at
// the final evaluation "F". A specialist gets its one column, and "ROR" gets none.
TEST(PrimaryListing, EachRoleListsItsColumns) {
    GradeGridModel grid;
    fill(grid);
    struct Case {
        QString role, evaluacion;
        QStringList markers;
    };
    const QStringList tutor{"10", "11", "21", "20", "13", "14", "15", "16", "17", "18", "19"};
    for (const Case& c : QList<Case>{{"TUT", "2", tutor},
                                     {"TUT", "F", tutor + QStringList{"NP"}},
                                     {"MAE", "F", {"18"}},
                                     {"ING", "2", {"15"}},
                                     {"MUS", "F", {"21"}},
                                     {"VAL", "1", {"20"}},
                                     {"ROR", "2", {}}}) {
        SCOPED_TRACE((c.role + u' ' + c.evaluacion).toStdString());
        const tz::report::ReportDocument document =
            primary::listado1(grid, {QStringLiteral("P3A"), QStringLiteral("P3"), QStringLiteral("2026/2027"),
                                     c.evaluacion, QStringLiteral("Tutor autorizado: Ana Ruiz"), c.role});
        ASSERT_EQ(document.pageCount(), 1);
        // Only the second student's line is checked; its markers show which columns each role
        // prints.
        EXPECT_EQ(markersOn(document, QStringLiteral("Zamora Gil, Pablo")), c.markers);
        const QString text = document.pageText(0);
        for (const char* expected :
             {"LISTADO DE CALIFICACIONES DEL GRUPO", "P3A-P3", "Curso académico:", "2026/2027",
              "Evaluación:", "Tutor autorizado: Ana Ruiz", "1. Álvarez Pérez, Lucía"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
        EXPECT_EQ(text.contains(QStringLiteral("Promo")), c.markers.contains(QStringLiteral("NP")));
    }
}

// The specialist's one column stands right after the names, where the tutor's first column is.
TEST(PrimaryListing, ASpecialistsColumnFollowsTheNames) {
    GradeGridModel grid;
    fill(grid);
    // Returns the left edge of the first text item equal to the marker, or -1.0 if no item
    // matches.
    const auto leftOf = [&](const QString& role, const QString& marker) {
        const tz::report::ReportDocument document =
            primary::listado1(grid, {"P3A", "P3", "2026/2027", "2", "", role});
        for (const tz::report::PageItem& item : document.pages().front().items)
            if (const auto* text = std::get_if<tz::report::TextItem>(&item); text && text->text == marker)
                return text->box.left();
        return -1.0;
    };
    EXPECT_DOUBLE_EQ(leftOf(QStringLiteral("EFI"), QStringLiteral("13")),
                     leftOf(QStringLiteral("TUT"), QStringLiteral("10")));
}

// Each of the four formats must produce a file larger than 500 bytes, and the PDF must start with
// its "%PDF-" signature.
TEST(PrimaryListing, ExportsToEveryFormat) {
    GradeGridModel grid;
    fill(grid);
    const tz::report::ReportDocument document =
        primary::listado1(grid, {"P3A", "P3", "2026/2027", "F", "Tutor", "TUT"});
    QTemporaryDir dir;
    for (const auto& [format, name] : QList<std::pair<tz::report::ExportFormat, QString>>{
             {tz::report::ExportFormat::Pdf, "listado.pdf"},
             {tz::report::ExportFormat::Docx, "listado.docx"},
             {tz::report::ExportFormat::Xlsx, "listado.xlsx"},
             {tz::report::ExportFormat::Rtf, "listado.rtf"}}) {
        const QString path = dir.filePath(name);
        tz::report::exportDocument(document, format, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_GT(file.size(), 500) << name.toStdString();
    }
    QFile pdf(dir.filePath(QStringLiteral("listado.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

// The former laws' listing: its own columns with fixed titles; "VAL" lists the values column, the
// tutor at the final evaluation also the promotion; it exports to RTF as its preview offers.
TEST(PrimaryListing, TheFormerLawsListingListsItsColumns) {
    GradeGridModel grid;
    fill(grid);
    struct Case {
        QString role, evaluacion;
        QStringList markers;
    };
    // The former laws' tutor columns print in field order `a10c` to `a19c`. "VAL" prints only
    // `a19c`, and its "VA" heading appears only when `a19c` is listed. "MAE" has no column under
    // these laws, and "EFB" has `a13c`.
    const QStringList tutor{"10", "11", "12", "13", "14", "15", "16", "17", "18", "19"};
    for (const Case& c : QList<Case>{{"TUT", "2", tutor},
                                     {"TUT", "F", tutor + QStringList{"NP"}},
                                     {"VAL", "F", {"19"}},
                                     {"MAE", "2", {}},
                                     {"EFB", "1", {"13"}}}) {
        SCOPED_TRACE((c.role + u' ' + c.evaluacion).toStdString());
        const tz::report::ReportDocument document = primary::listadoLeyAnterior(
            grid, {QStringLiteral("P6A"), QStringLiteral("P6"), QStringLiteral("2016/2017"), c.evaluacion,
                   QStringLiteral("Tutor"), c.role});
        EXPECT_EQ(markersOn(document, QStringLiteral("Zamora Gil, Pablo")), c.markers);
        EXPECT_EQ(document.pageText(0).contains(QStringLiteral("VA")),
                  c.markers.contains(QStringLiteral("19")));
    }
    QTemporaryDir dir;
    const QString rtf = dir.filePath(QStringLiteral("listado.rtf"));
    tz::report::exportDocument(primary::listadoLeyAnterior(grid, {"P6A", "P6", "2016/2017", "F", "", "TUT"}),
                               tz::report::ExportFormat::Rtf, rtf);
    QFile file(rtf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The RTF file must start with the "{\rtf" signature.
    EXPECT_TRUE(file.read(5) == "{\\rtf");
}
