#pragma once

#include <QString>

namespace tz::report {
class ReportDocument;
}

namespace tz::evaluation {
class GradeGridModel;
}

namespace tz::evaluation::primary {

// The listings of the per-subject grade window, over its grid.
struct SubjectListingValues {
    QString grupo;
    QString curso;
    QString anno;
    QString evaluacion;
    QString tutor; // the teacher line of the window
    QString area;  // the area code of the item
};

// `listado1`: each student's grade and measure of the area, under the area's caption; for "PR" the
// promotion and "PROMOCIÓN", for "CA" the free-configuration grade. Throws tz::report::ReportError
// when the template cannot be read.
tz::report::ReportDocument listadoArea(const GradeGridModel& grid, const SubjectListingValues& values);

// `listadoCompleto`: every area of each student after all the group's area files were merged; arts
// education always "**", civic and ethical values "**" but in the sixth year, and the promotion only
// in the final evaluation.
tz::report::ReportDocument listadoCompleto(const GradeGridModel& grid, const SubjectListingValues& values);

} // namespace tz::evaluation::primary
