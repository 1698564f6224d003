#pragma once

#include <cstdio>
#include <optional>

namespace tz::shell {

// The few options the program answers on its own, before any window (and without a display):
// "--help" (or "-h") prints the usage and "--version" the version, on `out`. Gives the status to
// end with when one of them was asked for; nothing otherwise, and the program starts as usual
// (Qt's own options, such as "-platform", pass through to the application object).
std::optional<int> answerCommandLine(int argc, char** argv, std::FILE* out = stdout);

} // namespace tz::shell
