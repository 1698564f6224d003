/*
 * Wraps the cycle's Yes/No prompts in Avisos::current().ask, titled "Atención".
 */
#include "cycleprompts.h"

#include "platform/ui/avisos.h"

namespace tz::evaluation {

bool confirmDiscard(const EvaluationCycle& cycle, DiscardingChange change, QWidget* parent) {
    const QString question = cycle.discardQuestion(change);
    // An empty question, whether because nothing is modified or because the change has no text,
    // lets the change go on without asking.
    return question.isEmpty() || Avisos::current().ask(parent, QStringLiteral("Atención"), question);
}

bool askSendEmpty(QWidget* parent) {
    return Avisos::current().ask(parent, QStringLiteral("Atención"),
                                 QStringLiteral("¿Desea enviar datos vacíos?"));
}

} // namespace tz::evaluation
