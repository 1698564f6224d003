// Extraction of the enciphered package (WinZip AES-256) of generated 1,000- and 5,000-student
// schools against 7-Zip's `7z x` of the same archive, both in each iteration, in turns (each first
// every other time) and the ratio taken pair by pair, so that it holds under any machine load. Ours
// checks every member's authentication code and flushes the staged files to disk before moving them
// into place (7-Zip does neither). The installation adds what the start-up does besides: every table
// read whole, as it comes out of the archive, before the data folder changes; eval's untouched copy.
#include "exchange/packageinstaller.h"
#include "platform/zip/zip.h"
#include "support/generatedschool.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <QElapsedTimer>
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void ExtractPackage(benchmark::State& state) {
    School& s = school(int(state.range(0)));
    const bool install = state.range(1) == 1;
    double ours = 0;
    double sevenZip = 0;
    std::vector<double> ratios; // pair by pair
    QElapsedTimer timer;
    int round = 0;
    for (auto _ : state) {
        QTemporaryDir target;
        const auto runOurs = [&] {
            timer.start();
            if (install)
                tz::exchange::PackageInstaller(target.filePath(QStringLiteral("Data")))
                    .installAll(s.generated.aesPackage, s.password);
            else
                tz::zip::extractAllAes256(s.generated.aesPackage, s.password,
                                          target.filePath(QStringLiteral("Data")));
            return double(timer.nsecsElapsed()) / 1e9;
        };
        const auto runSevenZip = [&] {
            return tz::bench::runChild(
                       {QStringLiteral("7z"), QStringLiteral("x"), QStringLiteral("-y"),
                        QStringLiteral("-bso0"), QStringLiteral("-bsp0"), QStringLiteral("-p") + s.password,
                        QStringLiteral("-o") + target.filePath(QStringLiteral("7z")), s.generated.aesPackage})
                .seconds;
        };
        // The two in turn, each first every other time, so that neither gets the quieter moments.
        double oursSeconds = 0, sevenZipSeconds = 0;
        if (round++ % 2 == 0) {
            oursSeconds = runOurs();
            sevenZipSeconds = runSevenZip();
        } else {
            sevenZipSeconds = runSevenZip();
            oursSeconds = runOurs();
        }
        ours += oursSeconds;
        sevenZip += sevenZipSeconds;
        ratios.push_back(oursSeconds / sevenZipSeconds);
        state.SetIterationTime(oursSeconds);
    }
    const double n = double(state.iterations());
    state.counters["package_MB"] = double(QFileInfo(s.generated.aesPackage).size()) / 1e6;
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["7z_ms"] = sevenZip / n * 1e3;
    state.counters["ours_per_7z"] = ours / sevenZip;
    state.counters["ours_per_7z_median"] = median(ratios);
    state.counters["ours_per_7z_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ours_per_7z_max"] = *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(ExtractPackage)
    ->ArgNames({"students", "install"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({5000, 0})
    ->Args({5000, 1})
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
