#pragma once

#include <Qt>

namespace tz::ui {

// The item data role through which a model tells how many characters the field behind a cell
// stores (an int). A grid's editor takes no more (tz::ui::LengthLimitDelegate), so that what the
// user sees in the cell is what is stored, never a text cut after Enter. Header-only: models in
// libraries without widgets answer it.
inline constexpr int MaxLengthRole = Qt::UserRole + 0x4c4e;

} // namespace tz::ui
