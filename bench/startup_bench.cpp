// The whole start-up of generated 1,000- and 5,000-student schools, from the program's start to the
// ready main window, against its floor: OpenSSH's sftp fetching the same package from the same
// loopback server, `7z x` extracting it and `sqlite3 .import` loading the same rows (the plain
// values, as CSV). Both run in each iteration, in turns (each first every other time), so that the
// ratio holds under any machine load.
//
// Each start-up runs in a process of its own (this program, started again with --startup), from a
// fresh home as a teacher's first start of the day: the centre login and the DNI are answered the
// moment their windows show. Ours is timed from the fork that starts its process to the moment the
// main window is ready and drawn, as the teacher sees it (the process stamps that moment on the
// monotonic clock that the measuring process shares, see peakOfMain); the close that follows (the
// version stored, the downloaded tables removed, the process's exit) is timed apart, from that moment
// to the exit, and is on neither side of the ratio. Every process of the floor is timed as a whole,
// from its start to its exit. Ours and the floor run in turns, and the ratio is taken pair by pair.
// Its peak memory is that process's own (close included); the floor's is that of its largest program.
//
// `startup_bench --serve STUDENTS DIR` serves a school and writes DIR/ours.sh and DIR/floor.sh, one
// whole run of each side, for timing them with another tool: ours.sh's program ends the moment the
// main window is ready, without the close. It stops when its input ends.
//
// Needs root: it starts its own server with scripts/sftp-server (an account and an sshd).
#include "data/schooltables.h"
#include "demo-school/demoschool.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "shell/program.h"
#include "shell/tfrmidentif.h"
#include "shell/tfrmusuarios.h"
#include "shell/tinicial.h"
#include "support/childprocess.h"
#include "support/loopbackserver.h"
#include "support/pairedruns.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>
#include <vector>

namespace {

void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

QByteArray csvValue(const QVariant& value) {
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate).toUtf8();
    case QMetaType::Bool:
        return value.toBool() ? "1" : "0";
    case QMetaType::QString: {
        QByteArray text = value.toString().toUtf8();
        text.replace('"', "\"\"");
        return '"' + text + '"';
    }
    default:
        return value.toString().toUtf8();
    }
}

// A demo school served by a server of its own, with the CSV files of its plain tables for the floor.
struct ServedSchool {
    QTemporaryDir dir;
    tz::demo::Summary summary;
    QString sqliteScript;
    std::unique_ptr<tz::bench::LoopbackServer> server;

    explicit ServedSchool(int students) {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("escuela"));
        options.students = students;
        summary = tz::demo::generate(options);
        // The server's account must reach the served tree through the folders above it.
        const auto traversable =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QFile::setPermissions(dir.path(), traversable);
        QFile::setPermissions(options.outputFolder, traversable);

        QByteArray script = ".mode csv\n";
        QDir().mkpath(dir.filePath(QStringLiteral("csv")));
        for (const tz::data::TableLayout& layout : tz::data::schoolTableLayouts()) {
            const tz::dbf::Table& table = *summary.plainTables.constFind(layout.file);
            QByteArray csv;
            QStringList names;
            for (const tz::dbf::Field& field : table.fields)
                names.append(field.name.toLower());
            csv += names.join(u',').toUtf8() + '\n';
            for (const tz::dbf::Record& record : table.records) {
                for (qsizetype i = 0; i < record.size(); ++i)
                    csv += (i ? "," : "") + csvValue(record[i]);
                csv += '\n';
            }
            const QString path = dir.filePath(QStringLiteral("csv/%1.csv").arg(layout.name));
            writeFile(path, csv);
            script += ".import --csv " + path.toUtf8() + ' ' + layout.name.toUtf8() + '\n';
        }
        sqliteScript = dir.filePath(QStringLiteral("import.sql"));
        writeFile(sqliteScript, script);

        server = std::make_unique<tz::bench::LoopbackServer>(dir.filePath(QStringLiteral("servidor")),
                                                             summary.serverFolder);
    }

    // A home as the program finds it on a teacher's first start: its settings, no data yet.
    QString freshHome(const QTemporaryDir& home) const {
        const QString settings = home.filePath(QStringLiteral("tizanova.conf"));
        QFile::copy(summary.settingsFile, settings);
        QFile::setPermissions(settings, QFile::ReadOwner | QFile::WriteOwner);
        QSettings values(settings, QSettings::IniFormat);
        values.setValue(QStringLiteral("ESCUELA/PATH"), home.filePath(QStringLiteral("Data")));
        values.setValue(QStringLiteral("Servidor/Host"), QStringLiteral("127.0.0.1"));
        const tz::sftp::ConnectionParameters& server = this->server->parameters();
        values.setValue(QStringLiteral("Servidor/Puerto"), server.port);
        values.setValue(QStringLiteral("Servidor/Usuario"), server.user);
        values.setValue(QStringLiteral("Servidor/Password"), server.password);
        values.setValue(QStringLiteral("Servidor/KnownHosts"), server.knownHostsFile);
        return settings;
    }
};

std::map<int, std::unique_ptr<ServedSchool>> g_schools;

ServedSchool& school(int students) {
    std::unique_ptr<ServedSchool>& s = g_schools[students];
    if (!s)
        s = std::make_unique<ServedSchool>(students);
    return *s;
}

struct Floor {
    double sftp = 0;
    double sevenZip = 0;
    double sqlite = 0;
    double peakMb = 0;
};

Floor runFloor(const ServedSchool& s) {
    QTemporaryDir work;
    const QString package = work.filePath(QFileInfo(s.summary.aesPackage).fileName());
    const QString batch = work.filePath(QStringLiteral("sftp-batch"));
    writeFile(batch, QStringLiteral("get %1/%2 %3\n")
                         .arg(s.summary.centreCode, QFileInfo(package).fileName(), package)
                         .toUtf8());
    Floor floor;
    const QString self = QCoreApplication::applicationFilePath();
    const QString peak = work.filePath(QStringLiteral("peak"));
    const tz::bench::ChildRun sftp = tz::bench::runMeasured(
        self, peak, QStringList{QStringLiteral("sftp")} + s.server->openSshArguments(batch));
    const tz::bench::ChildRun sevenZip = tz::bench::runMeasured(
        self, peak,
        {QStringLiteral("7z"), QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bso0"),
         QStringLiteral("-bsp0"), QStringLiteral("-p") + s.summary.secrets.aesPassword,
         QStringLiteral("-o") + work.filePath(QStringLiteral("Data")), package});
    const tz::bench::ChildRun sqlite = tz::bench::runMeasured(
        self, peak, {QStringLiteral("sqlite3"), QStringLiteral("-batch"), QStringLiteral(":memory:")},
        s.sqliteScript);
    floor.sftp = sftp.seconds;
    floor.sevenZip = sevenZip.seconds;
    floor.sqlite = sqlite.seconds;
    floor.peakMb = std::max({sftp.peakMb, sevenZip.peakMb, sqlite.peakMb});
    return floor;
}

struct Ours {
    double seconds = 0;         // to the ready window
    double afterDniSeconds = 0; // from the DNI window's showing to the ready window
    double closeSeconds = 0;    // from the ready window to the process's exit
    double peakMb = 0;
};

Ours runStartup(const ServedSchool& s, const QString& self) {
    QTemporaryDir home;
    const QString settings = s.freshHome(home);
    qputenv("TIZANOVA_CONFIG", QFile::encodeName(settings));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("usuario"))));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const tz::bench::ChildRun run = tz::bench::runMeasured(
        self, home.filePath(QStringLiteral("peak")),
        {self, QStringLiteral("--startup"), s.summary.centreCode,
         tz::demo::accessCodeFor(s.summary.secrets, QDate::currentDate()), s.summary.tutorDni});
    const QStringList printed = QString::fromUtf8(run.output).trimmed().split(u' ');
    const double readyAt = printed.value(0).toDouble();
    const double dniShownAt = printed.value(1).toDouble();
    if (printed.size() != 2 || readyAt < run.startedAt || readyAt > run.endedAt)
        throw std::runtime_error("the start-up did not say when it was ready: " + run.output.toStdString());
    return {readyAt - run.startedAt, readyAt - dniShownAt, run.endedAt - readyAt, run.peakMb};
}

void StartUp(benchmark::State& state) {
    ServedSchool& s = school(int(state.range(0)));
    const QString self = QCoreApplication::applicationFilePath();
    runStartup(s, self); // warms the page cache and the server's account
    double ours = 0;
    double afterDni = 0;
    double close = 0;
    double oursPeak = 0;
    Floor floor;
    std::vector<double> ratios; // ours over the floor, pair by pair
    int round = 0;
    for (auto _ : state) {
        Floor f;
        if (round % 2 == 1)
            f = runFloor(s);
        const Ours run = runStartup(s, self);
        if (round++ % 2 == 0)
            f = runFloor(s);
        ours += run.seconds;
        afterDni += run.afterDniSeconds;
        close += run.closeSeconds;
        oursPeak = std::max(oursPeak, run.peakMb);
        state.SetIterationTime(run.seconds);
        floor.sftp += f.sftp;
        floor.sevenZip += f.sevenZip;
        floor.sqlite += f.sqlite;
        floor.peakMb = std::max(floor.peakMb, f.peakMb);
        ratios.push_back(run.seconds / (f.sftp + f.sevenZip + f.sqlite));
    }
    const double n = double(state.iterations());
    const double floorTotal = floor.sftp + floor.sevenZip + floor.sqlite;
    state.counters["ours_ready_ms"] = ours / n * 1e3;
    state.counters["ours_after_dni_ms"] = afterDni / n * 1e3;
    state.counters["ours_close_ms"] = close / n * 1e3;
    state.counters["floor_ms"] = floorTotal / n * 1e3;
    state.counters["sftp_ms"] = floor.sftp / n * 1e3;
    state.counters["7z_ms"] = floor.sevenZip / n * 1e3;
    state.counters["sqlite3_ms"] = floor.sqlite / n * 1e3;
    state.counters["ready_per_floor"] = ours / floorTotal;
    state.counters["ready_per_floor_median"] = tz::bench::median(ratios);
    state.counters["ready_per_floor_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ready_per_floor_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["ours_peak_MB"] = oursPeak;
    state.counters["floor_peak_MB"] = floor.peakMb;
}
BENCHMARK(StartUp)->Arg(1000)->Arg(5000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

QString shellWord(const QString& word) {
    return u'\'' + QString(word).replace(u'\'', QStringLiteral("'\\''")) + u'\'';
}

QString shellLine(const QStringList& words) {
    QStringList quoted;
    for (const QString& word : words)
        quoted.append(shellWord(word));
    return quoted.join(u' ');
}

// Serves a school and writes one whole run of each side as a shell script: ours from a fresh home,
// the floor into a fresh folder, each removed afterwards. Stops when standard input ends.
int serve(int students, const QString& dir) {
    ServedSchool& s = school(students);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir probe; // the settings of a fresh home, its folder left to the script
    QString settings = QString::fromUtf8(tz::sys::readFile(s.freshHome(probe)));
    settings.replace(probe.path(), QStringLiteral("@HOME@"));
    writeFile(dir + QStringLiteral("/tizanova.conf.in"), settings.toUtf8());
    const QString package = QFileInfo(s.summary.aesPackage).fileName();
    QString ours =
        QStringLiteral(
            "#!/bin/sh\nhome=$(mktemp -d)\nsed \"s#@HOME@#$home#g\" %1 > \"$home/tizanova.conf\"\n"
            "TIZANOVA_CONFIG=\"$home/tizanova.conf\" XDG_DATA_HOME=\"$home/usuario\" "
            "QT_QPA_PLATFORM=offscreen %2 > /dev/null\nstatus=$?\nrm -rf \"$home\"\nexit $status\n")
            .arg(shellWord(dir + QStringLiteral("/tizanova.conf.in")),
                 shellLine({self, QStringLiteral("--startup-until-ready"), s.summary.centreCode,
                            tz::demo::accessCodeFor(s.summary.secrets, QDate::currentDate()),
                            s.summary.tutorDni}));
    QStringList sftp{QStringLiteral("sftp")};
    sftp += s.server->openSshArguments(QStringLiteral("@BATCH@"));
    QString floor =
        QStringLiteral(
            "#!/bin/sh\nwork=$(mktemp -d)\nprintf 'get %1/%2 %s\\n' \"$work/%2\" > \"$work/batch\"\n"
            "%3 > /dev/null && \\\n"
            "%4 \"$work/%2\" > /dev/null && \\\n"
            "sqlite3 -batch :memory: < %5 > /dev/null\nstatus=$?\nrm -rf \"$work\"\nexit $status\n")
            .arg(s.summary.centreCode, package)
            .arg(shellLine(sftp).replace(QStringLiteral("'@BATCH@'"), QStringLiteral("\"$work/batch\"")),
                 shellLine({QStringLiteral("7z"), QStringLiteral("x"), QStringLiteral("-y"),
                            QStringLiteral("-bso0"), QStringLiteral("-bsp0"),
                            QStringLiteral("-p") + s.summary.secrets.aesPassword}) +
                     QStringLiteral(" -o\"$work/Data\""),
                 shellWord(s.sqliteScript));
    writeFile(dir + QStringLiteral("/ours.sh"), ours.toUtf8());
    writeFile(dir + QStringLiteral("/floor.sh"), floor.toUtf8());
    std::printf("ready: sh %s/ours.sh against sh %s/floor.sh\n", qPrintable(dir), qPrintable(dir));
    std::fflush(stdout);
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
    }
    return 0;
}

// Answers the centre login and the DNI window the moment they show, as a quick teacher would.
class Teacher : public QObject {
public:
    Teacher(QString centre, QString code, QString dni)
        : m_centre(std::move(centre)), m_code(std::move(code)), m_dni(std::move(dni)) {}
    double dniShownAt = -1; // on the monotonic clock (tz::bench::steadyNow)

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* login = qobject_cast<Tfrmusuarios*>(watched)) {
            QTimer::singleShot(0, login, [this, login] {
                login->nombre1->setText(m_centre);
                login->contra1->setText(m_code);
                login->BtnAceptar->click();
            });
        } else if (auto* identification = qobject_cast<Tfrmidentif*>(watched)) {
            dniShownAt = tz::bench::steadyNow();
            QTimer::singleShot(0, identification, [this, identification] {
                identification->edit1->setText(m_dni);
                identification->RzBitBtn1->click();
            });
        }
        return false;
    }

private:
    QString m_centre, m_code, m_dni;
};

// One start-up, in this process: prints the moment the main window was ready and drawn and the moment
// the DNI window showed, on the monotonic clock, then closes the window as the teacher would, or
// with `untilReady` ends the process there.
int startupOnce(int argc, char** argv, bool untilReady) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tizanova"));
    QApplication::setOrganizationName(QStringLiteral("Tizanova"));
    ScriptedAvisos avisos;
    Teacher teacher(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                    QString::fromLocal8Bit(argv[4]));
    app.installEventFilter(&teacher);

    Program program;
    if (!program.start())
        return 1;
    TInicial* window = program.window();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window->startupFinished() || !window->isVisible() || !avisos.shown.isEmpty())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    loop.exec();
    if (!window->startupFinished() || !avisos.shown.isEmpty()) {
        std::fprintf(stderr, "the start-up did not end ready: %s\n",
                     avisos.texts().join(u'\n').toLocal8Bit().constData());
        return 1;
    }
    // What the start-up left to draw is drawn before the teacher can see the window ready.
    window->repaint();
    const double readyAt = tz::bench::steadyNow();
    std::printf("%.6f %.6f\n", readyAt, teacher.dniShownAt);
    std::fflush(stdout);
    if (untilReady)
        std::_Exit(0);
    window->close();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const int status = tz::bench::peakOfMain(argc, argv); status >= 0)
        return status;
    if (argc == 5 && QByteArrayView(argv[1]) == "--startup")
        return startupOnce(argc, argv, false);
    if (argc == 5 && QByteArrayView(argv[1]) == "--startup-until-ready")
        return startupOnce(argc, argv, true);
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArrayView(argv[1]) == "--serve") {
        int status = 1;
        try {
            status = serve(QByteArray(argv[2]).toInt(),
                           QFileInfo(QString::fromLocal8Bit(argv[3])).absoluteFilePath());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "startup_bench: %s\n", e.what());
        }
        g_schools.clear();
        return status;
    }
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_bench: %s\n", e.what());
        status = 1;
    }
    g_schools.clear(); // stops the servers
    benchmark::Shutdown();
    return status;
}
