// Entry of the benchmark programs: an application object exists, as in the program (offscreen, so
// that the report benchmarks can lay out text without a display). Started with --peak-of, the program
// is only the measuring process of support/childprocess.h, and loads nothing.
#include "childprocess.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>

int main(int argc, char** argv) {
    if (const int status = tz::bench::peakOfMain(argc, argv); status >= 0)
        return status;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
