#pragma once

#include "evaluation/common/evaluationcycle.h"

class QWidget;

namespace tz::evaluation {

// The questions of the evaluation cycle, asked of the teacher ("Atención", Yes/No).

// Asks the cycle's question before `change` when unsaved work would be lost; true when the change
// may go on (also when there was nothing to ask).
bool confirmDiscard(const EvaluationCycle& cycle, DiscardingChange change, QWidget* parent);

// "¿Desea enviar datos vacíos?" before a save sends a file without lines; true for Yes.
bool askSendEmpty(QWidget* parent);

} // namespace tz::evaluation
