#pragma once

#include <QString>

namespace tz::data {

// An evaluation as teachers name it: "1ª evaluación" ... "4ª evaluación" for "1" ... "4",
// "evaluación final" for "F", "evaluación extraordinaria" for "R"; any other text as it comes.
QString evaluationName(const QString& nEval);

// The title of a printed report as a teacher recognises it, which the preview shows and offers as
// the export's file name: what it is, the group and the evaluation, the empty ones left out
// ("Boletines P3A 3ª evaluación").
QString reportTitle(const QString& what, const QString& group = {}, const QString& nEval = {});

} // namespace tz::data
