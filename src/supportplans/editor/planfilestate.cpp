#include "planfilestate.h"

namespace tz::supportplans::editor {

// TODO: the shared sync state of databases that travel whole is not on this branch yet.
bool planFileUnsent(const QString&) {
    return false;
}
void markPlanFileEdited(const QString&) {}
void markPlanFileInStep(const QString&) {}

} // namespace tz::supportplans::editor
