#pragma once

#include <QString>
#include <QStringList>

namespace tz::supportplans::editor {

// The fixed texts of a plan: its sections, the names an area plan can take, and what each plan
// type prints as.

inline constexpr int kSectionCount = 8; // T1 .. T8
inline constexpr int kAreaSlots = 8;    // area plans a recovery plan holds on screen and in print

// Recovery plans ("104") keep one work plan per area; the other types have a work plan section.
bool isRecoveryPlan(const QString& tipo);

// The 34 area names an area plan is chosen from, stored as written.
const QStringList& areaNames();

// The template of the plan type's model ("supportplans/frxRefuerzo"); empty for an unknown type.
QString reportTemplateName(const QString& tipo);

// The name of the exported file: the student's name as listed, "_REF", "_ENR" or "_REC", and the
// extension ("pdf", "docx"). Characters that no file name may hold become "_".
QString outputFileName(const QString& alumno, const QString& tipo, const QString& extension);

// A text made safe as one file name on Windows and Linux: no path separators, no reserved
// characters or control characters, no trailing dots or blanks; never empty.
QString sanitisedFileName(const QString& name);

// "2024/2025" -> "2025/2026": both halves increased by one.
QString nextSchoolYear(const QString& schoolYear);

} // namespace tz::supportplans::editor
