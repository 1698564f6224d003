#pragma once
// Runs another program to its end and measures it as the benchmarks compare it: through a small
// measuring process, the wall time of that program alone from its start to its exit, its processor
// time and its peak memory.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tz::bench {

struct ChildRun {
    double seconds = 0;    // from runMeasured(): the program's own, without the measuring process
    double peakMb = 0;     // only from runMeasured()
    double cpuSeconds = 0; // only from runMeasured(): user and system time, which a busy machine
                           // stretches far less than the wall time
    double startedAt = 0;  // only from runMeasured(): the fork that started it and its exit, in seconds
    double endedAt = 0;    // of the system's monotonic clock (steadyNow()), which every process shares
    QByteArray output;     // standard output
};

// The system's monotonic clock in seconds: the same clock in every process, so that a program can
// stamp a moment of its own (its ready window) for the process that measures it.
inline double steadyNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The measuring process: `PROGRAM --peak-of FILE COMMAND...` runs COMMAND and writes its peak memory
// in KiB, its wall seconds from the fork that starts it to its exit, those two moments on the
// monotonic clock, and its processor seconds (user and system), to FILE. The kernel counts
// into a process's peak the memory of the process it was spawned from, up to its exec, so the figure
// is only the program's own when it comes from a fork of a small process: this one, before it has
// loaded anything. Its clock runs in here so that every program measured is timed the same way,
// whatever this process took to start. Call it first thing in main(); returns the command's exit
// status, or -1 when the arguments are not for it.
inline int peakOfMain(int argc, char** argv) {
    if (argc < 4 || std::string(argv[1]) != "--peak-of")
        return -1;
    const double start = steadyNow();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv[3], argv + 3);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double end = steadyNow();
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    if (FILE* out = std::fopen(argv[2], "w")) {
        std::fprintf(out, "%ld %.6f %.6f %.6f %.6f\n", usage.ru_maxrss, end - start, start, end,
                     seconds(usage.ru_utime) + seconds(usage.ru_stime));
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Throws std::runtime_error when the program cannot start or does not end with status 0.
inline ChildRun runChild(const QStringList& arguments, const QString& standardInput = {}) {
    std::vector<QByteArray> bytes;
    for (const QString& argument : arguments)
        bytes.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const QByteArray input =
        QFile::encodeName(standardInput.isEmpty() ? QStringLiteral("/dev/null") : standardInput);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.constData(), O_RDONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + arguments.first().toStdString());
    }
    ChildRun run;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
            run.output.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(arguments.join(u' ').toStdString() + " failed: " + run.output.toStdString());
    return run;
}

// runChild() through `self --peak-of` (see peakOfMain), with the program's own times and peak memory.
inline ChildRun runMeasured(const QString& self, const QString& peakFile, const QStringList& arguments,
                            const QString& standardInput = {}) {
    ChildRun run =
        runChild(QStringList{self, QStringLiteral("--peak-of"), peakFile} + arguments, standardInput);
    QFile peak(peakFile);
    const QList<QByteArray> figures =
        peak.open(QIODevice::ReadOnly) ? peak.readAll().simplified().split(' ') : QList<QByteArray>();
    if (figures.size() != 5)
        throw std::runtime_error("no time and peak memory for " + arguments.first().toStdString());
    run.peakMb = figures[0].toDouble() / 1024.0;
    run.seconds = figures[1].toDouble();
    run.startedAt = figures[2].toDouble();
    run.endedAt = figures[3].toDouble();
    run.cpuSeconds = figures[4].toDouble();
    return run;
}

} // namespace tz::bench
