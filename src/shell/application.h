#pragma once

namespace tz::shell {

// Runs the program: application object, locale fix, main window, event loop.
int run(int argc, char** argv);

} // namespace tz::shell
