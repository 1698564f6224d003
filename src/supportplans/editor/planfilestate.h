#pragma once

#include <QString>

namespace tz::supportplans::editor {

// Whether the plan file holds edits that the server copy lacks (its sync state beside the file).
bool planFileUnsent(const QString& databasePath);
// After every committed edit of the plan file.
void markPlanFileEdited(const QString& databasePath);
// The file is back to what it held when it was last in step with the server.
void markPlanFileInStep(const QString& databasePath);

} // namespace tz::supportplans::editor
