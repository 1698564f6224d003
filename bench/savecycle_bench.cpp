// One evaluation window's cycle on a 30-student group's grade file over loopback, as the grade
// windows run it: the load (download and merge) and the save (take the file's server lock, download
// again, write the file, check the server copy once more, upload, release the lock), every transfer
// through the transfer window over the window's one connection, which it opens on its first transfer.
// Compared, in the same run and against the same server, with OpenSSH's sftp client moving the same
// file once down and once up (connecting and logging in with a key each time): the floor for moving
// that file at all. A second figure runs the same cycle with a new connection for every transfer, as
// each transfer window used to open its own.
//
// Needs root: it starts its own server with scripts/sftp-server (an account and an sshd).
#include "data/appsettings.h"
#include "data/schooltables.h"
#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/groupgradeexchange.h"
#include "evaluation/common/windowchannel.h"
#include "exchange/serverconnection.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "support/loopbackserver.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

using tz::evaluation::ExchangeChannel;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GroupGradeExchange;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;
using tz::evaluation::OwnedColumns;
using tz::evaluation::WindowChannel;
using tz::exchange::ExchangeLock;
using tz::exchange::LockOwner;
using tz::exchange::LockResult;
using tz::exchange::ServerConnection;
using tz::exchange::ServerStamp;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferRequest;
using tz::exchange::TransferResult;
using tz::exchange::TransferStatus;
using tz::exchange::UnlockResult;

constexpr int kStudents = 30;
const QString kCentre = QStringLiteral("99000001");
const QString kYear = QStringLiteral("2023/2024");
const GroupSelection kGroup{kYear, QStringLiteral("P3A"), QStringLiteral("P3"), QStringLiteral("F")};
const QString kRoot = QStringLiteral("./raiz");
const QStringList kGradeColumns{
    QStringLiteral("cno"),  QStringLiteral("cnm"),  QStringLiteral("cso"), QStringLiteral("csm"),
    QStringLiteral("lco"),  QStringLiteral("lcm"),  QStringLiteral("mao"), QStringLiteral("mam"),
    QStringLiteral("efo"),  QStringLiteral("efm"),  QStringLiteral("epo"), QStringLiteral("epm"),
    QStringLiteral("le1o"), QStringLiteral("le1m"), QStringLiteral("muo"), QStringLiteral("mum")};
const OwnedColumns kTutor{kGradeColumns.mid(0, 8), true};

// The group's tables: its students in `historia` and their final grades in `eval`.
QSqlDatabase groupTables(const QString& connection) {
    QSqlDatabase db = tz::db::openInMemory(connection);
    tz::db::createTable(db, QStringLiteral("eval"), tz::data::layout(QStringLiteral("eval")));
    tz::db::createTable(db, QStringLiteral("historia"), tz::data::layout(QStringLiteral("historia")));
    const QStringList grades{QStringLiteral("IN"), QStringLiteral("SU"), QStringLiteral("BI"),
                             QStringLiteral("NT"), QStringLiteral("SB")};
    for (int i = 0; i < kStudents; ++i) {
        const QString numero = QStringLiteral("%1").arg(101 + i, 6, 10, QLatin1Char('0'));
        tz::db::run(db,
                    QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado) "
                                   "VALUES (?, ?, ?, 'P', 'P3', 'P3A', 'A')"),
                    {numero, kYear, kCentre});
        QVariantMap row{{QStringLiteral("codigo"), kCentre},
                        {QStringLiteral("etapa"), QStringLiteral("P")},
                        {QStringLiteral("observa1"), QStringLiteral("Trabaja bien en clase y progresa.")}};
        for (int c = 0; c < kGradeColumns.size(); ++c)
            row.insert(kGradeColumns.at(c), grades.at((i + c) % grades.size()));
        tz::db::upsert(db, QStringLiteral("eval"),
                       {{QStringLiteral("numero"), numero},
                        {QStringLiteral("anno"), kYear},
                        {QStringLiteral("curso"), QStringLiteral("P3")},
                        {QStringLiteral("n_eval"), QStringLiteral("F")}},
                       row);
    }
    return db;
}

// A loopback server holding the group's grade file, and the settings and work folder of one program
// instance that talks to it.
struct ServedGroup {
    QTemporaryDir dir;
    QString fileName;
    QString remoteFile; // as sftp names it, from the served folder
    qint64 fileSize = 0;
    std::unique_ptr<tz::bench::LoopbackServer> server;

    ServedGroup() {
        fileName = GroupGradeFile::archivoNotasGrupo(kGroup);
        // The server's account must reach the served tree through the folders above it.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ExeGroup | QFile::ExeOther);
        const QString tree = dir.filePath(QStringLiteral("arbol"));
        const QString exchangeFolder = tree + u'/' + kRoot + u'/' + kCentre + QStringLiteral("/ENV");
        QDir().mkpath(exchangeFolder);
        {
            const QSqlDatabase db = groupTables(QStringLiteral("servidor"));
            GroupGradeFile::write(db, kGroup, GroupGradeFile::Variant::Tutor,
                                  exchangeFolder + u'/' + fileName);
        }
        tz::db::close(QStringLiteral("servidor"));
        fileSize = QFileInfo(exchangeFolder + u'/' + fileName).size();
        remoteFile = kRoot + u'/' + kCentre + QStringLiteral("/ENV/") + fileName;
        server = std::make_unique<tz::bench::LoopbackServer>(dir.filePath(QStringLiteral("servidor")), tree);

        const QString config = dir.filePath(QStringLiteral("tizanova.conf"));
        qputenv("TIZANOVA_CONFIG", QFile::encodeName(config));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("datos-usuario"))));
        QSettings settings(config, QSettings::IniFormat);
        namespace keys = tz::data::settings;
        const tz::sftp::ConnectionParameters& p = server->parameters();
        settings.setValue(QLatin1String(keys::kServerHost), p.host);
        settings.setValue(QLatin1String(keys::kServerPort), p.port);
        settings.setValue(QLatin1String(keys::kServerUser), p.user);
        settings.setValue(QLatin1String(keys::kServerPassword), p.password);
        settings.setValue(QLatin1String(keys::kServerKnownHosts), p.knownHostsFile);
        settings.setValue(QLatin1String(keys::kServerRoot), kRoot);
    }

    int acceptedLogins() const {
        return int(tz::sys::readFile(server->dir() + QStringLiteral("/sshd.log")).count("\nAccepted "));
    }
};

std::unique_ptr<ServedGroup> g_served;

ServedGroup& served() {
    if (!g_served)
        g_served = std::make_unique<ServedGroup>();
    return *g_served;
}

const LockOwner kOwner{QStringLiteral("banco"), QStringLiteral("equipo")};

TransferRequest uploading(TransferRequest request) {
    request.upload = true;
    return request;
}

// The same transfers and lock as WindowChannel, each over a connection of its own.
class ConnectionPerTransfer : public ExchangeChannel {
public:
    ConnectionPerTransfer(TransferRequest request, TransferStatus status)
        : m_request(std::move(request)), m_status(std::move(status)),
          m_lock(uploading(m_request).location(), kOwner) {}
    TransferResult download() override { return channel().download(); }
    TransferResult recheck() override { return channel().recheck(); }
    TransferResult upload() override { return channel().upload(); }
    LockResult lock() override {
        return ServerConnection()
            .run([this](tz::sftp::Session& s, const tz::sftp::Progress& p) {
                return QVariant::fromValue(m_lock.acquire(s, p));
            })
            .value<LockResult>();
    }
    UnlockResult unlock() override {
        return ServerConnection()
            .run([this](tz::sftp::Session& s, const tz::sftp::Progress&) {
                return QVariant::fromValue(m_lock.release(s));
            })
            .value<UnlockResult>();
    }
    QString localFile() const override { return m_request.location().localFile(); }

private:
    WindowChannel& channel() {
        m_channel.reset();
        m_connection = std::make_unique<ServerConnection>();
        m_channel = std::make_unique<WindowChannel>(m_request, m_status, *m_connection, kOwner);
        return *m_channel;
    }
    TransferRequest m_request;
    TransferStatus m_status;
    ExchangeLock m_lock;
    std::unique_ptr<ServerConnection> m_connection;
    std::unique_ptr<WindowChannel> m_channel;
};

// Load and save one teacher's change; false when a step did not do what it should.
bool cycle(const QSqlDatabase& db, ExchangeChannel& channel, int round) {
    const GroupGradeExchange exchange(db, kGroup, GroupGradeFile::Variant::Tutor);
    const GroupGradeExchange::Loaded loaded = exchange.load(channel);
    if (loaded.transfer.outcome != TransferOutcome::Downloaded || loaded.merge.merged != kStudents)
        return false;
    ServerStamp stamp = loaded.transfer.stamp;
    tz::db::run(db, QStringLiteral("UPDATE eval SET mao = ? WHERE numero = '000101'"),
                {round % 2 ? QStringLiteral("SB") : QStringLiteral("NT")});
    const ExchangeSave::Result saved = exchange.save(channel, kTutor, stamp, {}, [] { return true; });
    return saved.outcome == ExchangeSave::Outcome::Sent;
}

// One get and one put of the file with OpenSSH's client, logging in with the server's client key.
void openSshGetAndPut(const ServedGroup& s, const QString& localCopy) {
    s.server->openSsh(s.dir.filePath(QStringLiteral("sftp-batch")),
                      QStringLiteral("get %1 %2\nput %2 %1\n").arg(s.remoteFile, localCopy));
}

enum class Connections { OnePerWindow, OnePerTransfer };

void runCycles(benchmark::State& state, Connections connections, const QSqlDatabase& db) {
    ServedGroup& s = served();
    ScriptedAvisos avisos; // a failure shows its message here instead of waiting for a click
    const TransferRequest request{QStringLiteral("notas6"), s.fileName, kCentre, {}, false};
    const TransferStatus status{[](const QString&) {}, [](bool) {}, [](const ServerStamp&) {}};
    const QString opensshCopy = s.dir.filePath(QStringLiteral("copia-openssh.csv"));

    double oursSeconds = 0;
    double opensshSeconds = 0;
    int logins = 0;
    int round = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        const int loginsBefore = s.acceptedLogins();
        timer.start();
        bool ok = false;
        if (connections == Connections::OnePerWindow) {
            ServerConnection connection; // the evaluation window's, made when it opens
            WindowChannel channel(request, status, connection, kOwner);
            ok = cycle(db, channel, ++round);
        } else {
            ConnectionPerTransfer channel(request, status);
            ok = cycle(db, channel, ++round);
        }
        oursSeconds += double(timer.nsecsElapsed()) / 1e9;
        logins += s.acceptedLogins() - loginsBefore;

        timer.start();
        openSshGetAndPut(s, opensshCopy);
        opensshSeconds += double(timer.nsecsElapsed()) / 1e9;

        if (!ok || !avisos.shown.isEmpty()) {
            state.SkipWithError(avisos.shown.isEmpty() ? "the cycle did not complete"
                                                       : avisos.shown.first().text.toStdString().c_str());
            break;
        }
        if (QFileInfo(opensshCopy).size() < s.fileSize / 2)
            state.SkipWithError("the OpenSSH copy is incomplete");
    }
    const double n = double(state.iterations());
    state.counters["file_KB"] = double(s.fileSize) / 1e3;
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["openssh_ms"] = opensshSeconds / n * 1e3;
    state.counters["ours_per_openssh"] = oursSeconds / opensshSeconds;
    state.counters["logins_per_cycle"] = double(logins) / n;
}

// The teacher's tables, for one benchmark.
template <typename Run> void withTables(const QString& connection, Run run) {
    {
        const QSqlDatabase db = groupTables(connection);
        run(db);
    }
    tz::db::close(connection);
}

void SaveCycleOneConnection(benchmark::State& state) {
    withTables(QStringLiteral("ventana"),
               [&](const QSqlDatabase& db) { runCycles(state, Connections::OnePerWindow, db); });
}
// The cycles wait on the network far more than they compute: their minimum time is wall time, or
// it would take many minutes of cycles to gather three seconds of processor time.
BENCHMARK(SaveCycleOneConnection)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void SaveCycleConnectionPerTransfer(benchmark::State& state) {
    withTables(QStringLiteral("transferencia"),
               [&](const QSqlDatabase& db) { runCycles(state, Connections::OnePerTransfer, db); });
}
BENCHMARK(SaveCycleConnectionPerTransfer)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says so for every fixed-size window it shows: hundreds of lines.
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains(QLatin1String("propagateSizeHints")))
                previous(type, context, message);
        });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "savecycle_bench: %s\n", e.what());
        status = 1;
    }
    g_served.reset(); // stops the server
    benchmark::Shutdown();
    return status;
}
