#pragma once

#include <QString>

namespace tz::report {
class ReportDocument;
}

namespace tz::evaluation {
class GradeGridModel;
}

namespace tz::competences {

// The listing "Listado de competencias de grupo" of the loaded grid, in its order: one line per
// student with the name, the evaluation and C1 to C8. `grupo` is the group as the selector shows it.
// Throws tz::report::ReportError when the template cannot be read.
tz::report::ReportDocument listadoCompetencias(const tz::evaluation::GradeGridModel& grid,
                                               const QString& grupo, const QString& evaluacion);

} // namespace tz::competences
