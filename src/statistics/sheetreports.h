#pragma once

#include "evaluationsheet.h"

namespace tz::report {
class ReportDocument;
}

// The printouts of the evaluation sheet, from the student rows it shows: the grades with arrows,
// the grades with the failed ones shaded, and the observations; each either of one evaluation or of
// the comparison of two. The subjects printed are those of the course (primary, S1 or S2).
namespace tz::statistics {

enum class SheetReport { Notas, Sombra, Observaciones };

struct SheetReportValues {
    QString anno; // the school year as the window shows it
    QString grupo;
    QString curso;
    QString evaluacion; // the evaluation, or the later one of a comparison
    QString anterior;   // the earlier evaluation of a comparison; empty for one evaluation
    double umbral = 0;  // the arrow threshold of the grade report of one evaluation
};

// The subjects the reports print for a course, in their order.
QStringList materiasInforme(const QString& curso);

// The template's name of a report: frxIEval, frxInforme, frxSEval, frxSombra, frxOEval, frxObservaciones.
QString plantillaInforme(SheetReport report, bool comparativa);

// Lays the report out; throws tz::report::ReportError when its template cannot be read.
tz::report::ReportDocument informeSabana(SheetReport report, const QList<SheetRow>& rows,
                                         const SheetReportValues& values);

// The value a report compares a grade by: the grade words, or the numbers "1" to "10"; 0 otherwise.
int convierte(const QString& nota);

} // namespace tz::statistics
