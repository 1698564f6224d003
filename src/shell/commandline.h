#pragma once

#include <cstdio>
#include <optional>

namespace tz::shell {

// The few options the program answers on its own, before any window (and without a display):
// "--help" (or "-h") prints the usage and "--version" the version, on `out`; any other argument
// that is not one of Qt's own options (such as "-platform offscreen", which pass through to the
// application object) prints what it was and the usage on `err`, and ends with status 2. Gives the
// status to end with when the program ends here; nothing otherwise, and the program starts as usual.
std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out = stdout, std::FILE* err = stderr);

} // namespace tz::shell
