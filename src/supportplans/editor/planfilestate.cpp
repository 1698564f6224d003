/*
 * Thin wrappers over the sync state kept beside a plan file: reading its unsent flag, setting that
 * flag after an edit, and clearing it by loading, changing and saving the whole state.
 */
#include "planfilestate.h"

#include "exchange/databasefileexchange.h"

namespace tz::supportplans::editor {

using exchange::DatabaseSyncState;

bool planFileUnsent(const QString& databasePath) {
    return DatabaseSyncState::load(databasePath).unsent;
}

void markPlanFileEdited(const QString& databasePath) {
    DatabaseSyncState::markUnsent(databasePath);
}

void markPlanFileInStep(const QString& databasePath) {
    DatabaseSyncState state = DatabaseSyncState::load(databasePath);
    state.unsent = false;
    state.save(databasePath);
}

} // namespace tz::supportplans::editor
