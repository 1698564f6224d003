#pragma once

#include "evaluation/other/secondary/secondaryobservations.h"

#include <QList>
#include <QString>

namespace tz::report {
class ReportDocument;
}

namespace tz::evaluation {
class GradeGridModel;
}

namespace tz::evaluation::secondary {

// What the listings print of the window's choice.
struct ListingValues {
    QString grupo;
    QString curso;
    QString anno;
    QString evaluacion;
    QString tutor; // the teacher line of the window
    QString area;  // the subject code (subject listing only)
};

// `listado1` of the subject window: one line per grid row with the grade and the measure of the
// subject code (listingSubject). Throws tz::report::ReportError when the template cannot be read.
tz::report::ReportDocument listadoMateria(const GradeGridModel& grid, const ListingValues& values);

// `listado1` of the observations window: each student's name followed by the texts of their codes.
tz::report::ReportDocument listadoObservaciones(const GradeGridModel& grid,
                                                const QList<SecondaryObservations::Observation>& catalogo,
                                                const ListingValues& values);

} // namespace tz::evaluation::secondary
