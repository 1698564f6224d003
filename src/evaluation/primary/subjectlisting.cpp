/*
 * Builds the two printable listings of the per-subject grade window from its grade grid.
 * listadoArea takes one area's grade and measure columns, and listadoCompleto takes every area
 * column plus the promotion. Both fill a RowSet named "notas", set the shared title variables
 * through setTitleBlock, and prepare a report from a named template. The complete listing also
 * attaches an event handler that decides, when the listing is built, whether the promotion objects
 * of each band are shown.
 */
#include "subjectlisting.h"

#include "data/codetables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/primary/areagradefile.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

namespace tz::evaluation::primary {

namespace {

// The columns of the complete listing, in order.
const QStringList& completeFields() {
    // listadoCompleto walks this list once for the dataset header and once for every row, so the
    // header and the values stay aligned in this order.
    static const QStringList fields{QStringLiteral("a10c"), QStringLiteral("a11c"), QStringLiteral("a20c"),
                                    QStringLiteral("a21c"), QStringLiteral("a12c"), QStringLiteral("a13c"),
                                    QStringLiteral("a14c"), QStringLiteral("a15c"), QStringLiteral("a16c"),
                                    QStringLiteral("a17c"), QStringLiteral("a18c"), QStringLiteral("a19c"),
                                    QStringLiteral("promo")};
    return fields;
}

// Sets the five title variables both listings share, passing the values unchanged.
void setTitleBlock(tz::report::Report& report, const SubjectListingValues& values) {
    report.setVariable(QStringLiteral("grupo"), values.grupo);
    report.setVariable(QStringLiteral("curso"), values.curso);
    report.setVariable(QStringLiteral("anno"), values.anno);
    report.setVariable(QStringLiteral("evaluacion"), values.evaluacion);
    report.setVariable(QStringLiteral("tutor"), values.tutor);
}

} // namespace

tz::report::ReportDocument listadoArea(const GradeGridModel& grid, const SubjectListingValues& values) {
    // findArea can return null for an unknown code. Then every row gets an empty grade and
    // measure, and the title falls back to the raw code. For example, area "XX" prints each name
    // with blanks under the caption "XX".
    const AreaCode* area = findArea(values.area);
    tz::report::RowSet rows({QStringLiteral("alumno"), QStringLiteral("nota"), QStringLiteral("medida")});
    for (int row = 0; row < grid.rowCount(); ++row) {
        const QString grade = area ? grid.value(row, area->gridGrade) : QString();
        // An area whose gridMeasure is empty has no measure column, so the measure is left empty
        // instead of being read from the grid.
        const QString measure =
            area && !area->gridMeasure.isEmpty() ? grid.value(row, area->gridMeasure) : QString();
        // Rows follow the grid's current row order.
        rows.addRow({grid.rowAt(row).name, grade, measure});
    }
    tz::report::Report report(tz::report::templatePath(QStringLiteral("evaluation/listadoarea")));
    report.setDataset(QStringLiteral("notas"), std::move(rows));
    setTitleBlock(report, values);
    report.setVariable(QStringLiteral("area"), area ? area->caption : values.area);
    return report.prepare();
}

tz::report::ReportDocument listadoCompleto(const GradeGridModel& grid, const SubjectListingValues& values) {
    const QString notTaken = tz::data::codes::notTaken();
    QStringList names{QStringLiteral("alumno")};
    names.append(completeFields());
    tz::report::RowSet rows(names);
    for (int row = 0; row < grid.rowCount(); ++row) {
        QVariantList line{grid.rowAt(row).name};
        for (const QString& field : completeFields()) {
            // The grid's value is ignored here. a12c is replaced on every row, and a19c is
            // replaced unless curso is exactly "P6". For "P5", both columns print the not-taken
            // code.
            if (field == u"a12c" || (field == u"a19c" && values.curso != u"P6"))
                line.append(notTaken);
            else
                line.append(grid.value(row, field));
        }
        rows.addRow(line);
    }
    tz::report::Report report(tz::report::templatePath(QStringLiteral("evaluation/listadocompleto")));
    report.setDataset(QStringLiteral("notas"), std::move(rows));
    setTitleBlock(report, values);
    // The flag is computed once and captured by value, so the handler does not depend on values
    // after this function returns.
    const bool final = values.evaluacion == u"F";
    report.setEventHandler(QStringLiteral("promocion"), [final](tz::report::ReportEvent& event) {
        // A band named "titulos", compared case-insensitively, toggles "tpromo", and any other
        // band toggles "vpromo". Both are hidden unless the evaluation is "F".
        const QString prefix = event.bandName().compare(QLatin1String("titulos"), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral("tpromo")
                                   : QStringLiteral("vpromo");
        event.object(prefix).visible = final;
    });
    return report.prepare();
}

} // namespace tz::evaluation::primary
