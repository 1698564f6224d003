#pragma once

#include <QString>

namespace tz::demo {

struct Options {
    QString outputFolder; // the server tree root: <root>/<centre>/...
    int students = 300;
    quint32 seed = 1;
};

// Generates the demo school's data package as the central server delivers it.
void generate(const Options& options);

} // namespace tz::demo
