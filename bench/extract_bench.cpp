// Extraction of the enciphered package (WinZip AES-256) of generated 1,000- and 5,000-student
// schools against 7-Zip's `7z x` of the same archive, both in each iteration, in turns (each first
// every other time) and the ratio taken pair by pair, so that it holds under any machine load. Both
// sides are whole fresh processes, as the start-up meets its installation: ours is install_package
// (support/installpackage.cpp), which does that one installation and ends; both are started through
// the same measuring process (support/childprocess.h), from the fork to the exit. Ours checks every
// member's authentication code and flushes the staged files to disk before moving them into place
// (7-Zip does neither). The installation adds what the start-up does besides: every table read whole,
// as it comes out of the archive, before the data folder changes; eval's untouched copy; no flush.
//
// InstallManyTinyMembers: the start-up's installation of a package of 2,000 to 65,535 (the most an
// archive may hold) members of one byte each, as anyone who knows the package's password can make one,
// against placement_floor (floor/placement_floor.c) writing the same files and moving them into place.
// The members share one salt, so that neither side spends its time on key derivations: what is left is
// what each member costs, which must stay the same whatever their number.
#include "platform/zip/zip.h"
#include "support/generatedschool.h"
#include "support/manymembers.h"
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

void InstallManyTinyMembers(benchmark::State& state) {
    const int members = int(state.range(0));
    const QString password = QStringLiteral("clave del paquete");
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("muchos.enc"));
    tz::test::writeManyTinyMembers(package, members, password.toLatin1());
    const QString self = QCoreApplication::applicationFilePath();
    tz::bench::PairedRuns runs;
    for (auto _ : state) {
        QTemporaryDir target;
        const QString peak = target.filePath(QStringLiteral("peak"));
        const auto runOurs = [&] {
            return tz::bench::runMeasured(self, peak,
                                          {QStringLiteral(TZ_INSTALL_PACKAGE), QStringLiteral("install"),
                                           package, password, target.filePath(QStringLiteral("Data"))});
        };
        const auto runFloor = [&] {
            return tz::bench::runMeasured(self, peak,
                                          {QStringLiteral(TZ_PLACEMENT_FLOOR), QString::number(members),
                                           target.filePath(QStringLiteral("staging")),
                                           target.filePath(QStringLiteral("floor"))});
        };
        state.SetIterationTime(runs.run(runOurs, runFloor).first.seconds);
    }
    runs.report(state, "floor");
    state.counters["ours_us_per_member"] = runs.oursSeconds() / double(state.iterations()) / members * 1e6;
}
BENCHMARK(InstallManyTinyMembers)
    ->ArgNames({"members"})
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(int(tz::zip::kMaxMembers))
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
