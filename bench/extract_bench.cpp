// Extraction of the enciphered package (WinZip AES-256) of generated 1,000- and 5,000-student
// schools against 7-Zip's `7z x` of the same archive, both in each iteration so that the ratio holds
// under any machine load. Ours checks every member's authentication code and flushes the staged files
// to disk before moving them into place (7-Zip does neither). The installation adds what the start-up
// does besides: every table read whole before the data folder changes, eval's untouched copy.
#include "exchange/packageinstaller.h"
#include "platform/zip/zip.h"
#include "support/generatedschool.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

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
    double ours = 0;
    double sevenZip = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        QTemporaryDir target;
        timer.start();
        if (install)
            tz::exchange::PackageInstaller(target.filePath(QStringLiteral("Data")))
                .installAll(s.generated.aesPackage, s.password);
        else
            tz::zip::extractAllAes256(s.generated.aesPackage, s.password,
                                      target.filePath(QStringLiteral("Data")));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        ours += seconds;
        state.SetIterationTime(seconds);

        sevenZip +=
            tz::bench::runChild(
                {QStringLiteral("7z"), QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bso0"),
                 QStringLiteral("-bsp0"), QStringLiteral("-p") + s.password,
                 QStringLiteral("-o") + target.filePath(QStringLiteral("7z")), s.generated.aesPackage})
                .seconds;
    }
    const double n = double(state.iterations());
    state.counters["package_MB"] = double(QFileInfo(s.generated.aesPackage).size()) / 1e6;
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["7z_ms"] = sevenZip / n * 1e3;
    state.counters["ours_per_7z"] = ours / sevenZip;
}
BENCHMARK(ExtractPackage)
    ->ArgNames({"students", "install"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
