#pragma once

#include "platform/sys/error.h"

#include <functional>
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QString>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tz::test {

// How a step ended, measured by the process that took it.
struct Outcome {
    bool refused = false;
    QString message;
    // The processor time it took, in all its threads: the work done, which a loaded machine does not
    // stretch as it stretches the time on the clock.
    double cpuSeconds = 0;
    qint64 peakKiB = 0;          // the process's peak resident memory
    qint64 addressGrowthKiB = 0; // how far its address space grew past what it had when forked
};

inline qint64 addressSpacePeakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmPeak:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

inline double cpuSecondsSoFar() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs `open` in a process forked for it, so that the peak memory measured is its own, and tells how
// it ended: a tz::Error or any other exception it throws counts as a refusal.
inline Outcome inOwnProcess(const std::function<void()>& open) {
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        Outcome o;
        const qint64 addressAtStart = addressSpacePeakKiB();
        const double cpuAtStart = cpuSecondsSoFar();
        try {
            open();
        } catch (const tz::Error& e) {
            o.refused = true;
            o.message = e.message();
        } catch (const std::exception& e) {
            o.refused = true;
            o.message = QString::fromLocal8Bit(e.what());
        }
        o.cpuSeconds = cpuSecondsSoFar() - cpuAtStart;
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        o.peakKiB = usage.ru_maxrss;
        o.addressGrowthKiB = addressSpacePeakKiB() - addressAtStart;
        QByteArray report;
        QDataStream out(&report, QIODevice::WriteOnly);
        out << o.refused << o.message << o.cpuSeconds << o.peakKiB << o.addressGrowthKiB;
        for (qsizetype at = 0; at < report.size();) {
            const ssize_t n = ::write(channel[1], report.constData() + at, size_t(report.size() - at));
            if (n <= 0)
                break;
            at += n;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.isEmpty())
        throw std::runtime_error("the forked process did not end normally");
    Outcome o;
    QDataStream in(report);
    in >> o.refused >> o.message >> o.cpuSeconds >> o.peakKiB >> o.addressGrowthKiB;
    return o;
}

} // namespace tz::test
