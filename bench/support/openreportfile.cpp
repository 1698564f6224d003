// One opening of an end-of-stage report file in a process of its own, as a window of a program just
// started meets it: the file deciphered into memory, checked and its layout made sure of
// (tz::stagereports::TDMinfotapa::open), then the process ends, so that a benchmark can time it as a
// whole process beside `sqlite3` opening the same database as a plain file.
//
//   open_report_file PATH
//
// Prints the seconds the opening itself took inside the process; exits with 0 when it opened, 1 with
// the message on standard error otherwise.
#include "platform/sys/error.h"
#include "stagereports/tdminfotapa.h"

#include <chrono>
#include <cstdio>
#include <QCoreApplication>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PATH\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString path = QString::fromLocal8Bit(argv[1]);
    try {
        const auto start = std::chrono::steady_clock::now();
        tz::stagereports::TDMinfotapa dm;
        dm.open(path);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.6f\n", seconds);
    } catch (const tz::Error& error) {
        std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
