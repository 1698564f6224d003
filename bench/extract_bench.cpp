// Extraction of the enciphered package (WinZip AES-256) of generated 1,000- and 5,000-student
// schools against 7-Zip's `7z x` of the same archive, both in each iteration, in turns (each first
// every other time) and the ratio taken pair by pair, so that it holds under any machine load. Both
// sides are whole fresh processes, as the start-up meets its installation: ours is install_package
// (support/installpackage.cpp), which does that one installation and ends; both are started through
// the same measuring process (support/childprocess.h), from the fork to the exit. Ours checks every
// member's authentication code and flushes the staged files to disk before moving them into place
// (7-Zip does neither). The installation adds what the start-up does besides: every table read whole,
// as it comes out of the archive, before the data folder changes; eval's untouched copy; no flush.
#include "support/generatedschool.h"
#include "support/pairedruns.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <vector>

namespace {

struct School {
    QTemporaryDir dir;
    tz::bench::GeneratedSchool generated;
    QString password;

    explicit School(int students) {
        generated = tz::bench::generateSchool(QStringLiteral(TZ_DEMO_SCHOOL),
                                              dir.filePath(QStringLiteral("demo")), students);
        password = QSettings(generated.settingsFile, QSettings::IniFormat)
                       .value(QStringLiteral("Paquete/ClaveAes"))
                       .toString();
    }
};

School& school(int students) {
    static std::map<int, std::unique_ptr<School>> schools;
    std::unique_ptr<School>& s = schools[students];
    if (!s)
        s = std::make_unique<School>(students);
    return *s;
}

void ExtractPackage(benchmark::State& state) {
    School& s = school(int(state.range(0)));
    const bool install = state.range(1) == 1;
    const QString self = QCoreApplication::applicationFilePath();
    tz::bench::PairedRuns runs;
    for (auto _ : state) {
        QTemporaryDir target;
        const QString peak = target.filePath(QStringLiteral("peak"));
        const auto runOurs = [&] {
            return tz::bench::runMeasured(self, peak,
                                          {QStringLiteral(TZ_INSTALL_PACKAGE),
                                           install ? QStringLiteral("install") : QStringLiteral("extract"),
                                           s.generated.aesPackage, s.password,
                                           target.filePath(QStringLiteral("Data"))});
        };
        const auto runSevenZip = [&] {
            return tz::bench::runMeasured(
                self, peak,
                {QStringLiteral("7z"), QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bso0"),
                 QStringLiteral("-bsp0"), QStringLiteral("-p") + s.password,
                 QStringLiteral("-o") + target.filePath(QStringLiteral("7z")), s.generated.aesPackage});
        };
        state.SetIterationTime(runs.run(runOurs, runSevenZip).first.seconds);
    }
    state.counters["package_MB"] = double(QFileInfo(s.generated.aesPackage).size()) / 1e6;
    runs.report(state, "7z");
    state.counters["ours_per_7z"] = runs.oursSeconds() / runs.floorSeconds();
}
BENCHMARK(ExtractPackage)
    ->ArgNames({"students", "install"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
