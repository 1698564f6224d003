// Downloads the enciphered data package of a 1,000-student demo school over loopback, once with our
// SFTP layer and once with OpenSSH's sftp client, in the same run and from the same server. Each
// download includes connecting and logging in, as at start-up. Reports both times and their ratio.
//
// Needs root: it starts its own server with scripts/sftp-server (an account and an sshd).
#include "demo-school/demoschool.h"
#include "platform/sftp/session.h"
#include "support/loopbackserver.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

// The demo school served by a server of its own for the whole run.
struct ServedSchool {
    QTemporaryDir dir;
    tz::demo::Summary summary;
    QString remotePackage;
    qint64 packageSize = 0;
    std::unique_ptr<tz::bench::LoopbackServer> server;

    ServedSchool() {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("escuela"));
        options.students = 1000;
        summary = tz::demo::generate(options);
        // The server's account must reach the served tree through the folders above it.
        const auto traversable =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QFile::setPermissions(dir.path(), traversable);
        QFile::setPermissions(options.outputFolder, traversable);
        packageSize = QFileInfo(summary.aesPackage).size();
        remotePackage = summary.centreCode + u'/' + QFileInfo(summary.aesPackage).fileName();
        server = std::make_unique<tz::bench::LoopbackServer>(dir.filePath(QStringLiteral("servidor")),
                                                             summary.serverFolder);
    }
};

std::unique_ptr<ServedSchool> g_school;

ServedSchool& school() {
    if (!g_school)
        g_school = std::make_unique<ServedSchool>();
    return *g_school;
}

// Returns the seconds spent in the transfer itself, after connecting and logging in.
double downloadWithOurLayer(const ServedSchool& s, const QString& target) {
    tz::sftp::Session session(s.server->parameters());
    session.connect();
    QElapsedTimer transfer;
    transfer.start();
    session.download(s.remotePackage, target);
    const double seconds = double(transfer.nsecsElapsed()) / 1e9;
    session.disconnect();
    return seconds;
}

void downloadWithOpenSsh(const ServedSchool& s, const QString& target) {
    s.server->openSsh(s.dir.filePath(QStringLiteral("sftp-batch")),
                      QStringLiteral("get %1 %2\n").arg(s.remotePackage, target));
}

void DownloadSchoolPackage(benchmark::State& state) {
    ServedSchool& s = school();
    const QString ours = s.dir.filePath(QStringLiteral("nuestro.enc"));
    const QString openssh = s.dir.filePath(QStringLiteral("openssh.enc"));
    double oursSeconds = 0;
    double opensshSeconds = 0;
    double transferSeconds = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        QFile::remove(ours);
        QFile::remove(openssh);
        timer.start();
        transferSeconds += downloadWithOurLayer(s, ours);
        oursSeconds += double(timer.nsecsElapsed()) / 1e9;
        timer.start();
        downloadWithOpenSsh(s, openssh);
        opensshSeconds += double(timer.nsecsElapsed()) / 1e9;
        if (QFileInfo(ours).size() != s.packageSize || QFileInfo(openssh).size() != s.packageSize)
            state.SkipWithError("a download is incomplete");
    }
    const double n = double(state.iterations());
    state.counters["package_MB"] = double(s.packageSize) / 1e6;
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["openssh_ms"] = opensshSeconds / n * 1e3;
    state.counters["ours_per_openssh"] = oursSeconds / opensshSeconds;
    // Of ours_ms, the transfer alone; the rest is connecting and logging in.
    state.counters["ours_transfer_ms"] = transferSeconds / n * 1e3;
}
BENCHMARK(DownloadSchoolPackage)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "download_bench: %s\n", e.what());
        status = 1;
    }
    g_school.reset(); // stops the server
    benchmark::Shutdown();
    return status;
}
