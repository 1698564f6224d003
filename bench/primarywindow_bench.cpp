// The primary tutor grade window on a 30-student group over loopback, as the tutor uses it: open the
// window, choose the group and the evaluation, load (download the group file and merge it), grade,
// save (take the file's server lock, download again, merge another teacher's newer copy into the
// tables and the grid, write the tables and the file, upload, release the lock). Another teacher's
// upload lands between the load and the save, so every save merges. Compared, in the same run and
// against the same server, with OpenSSH's sftp client moving the same file once down and once up.
//
// Needs root: it starts its own server with scripts/sftp-server (an account and an sshd).
#include "data/appsettings.h"
#include "data/schooltables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/primary/tfrmevaluacionpri6ftp.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "support/loopbackserver.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;

constexpr int kStudents = 30;
const QString kCentre = QStringLiteral("99000001");
const QString kYear = QStringLiteral("2026/2027");
const GroupSelection kGroup{kYear, QStringLiteral("P3A"), QStringLiteral("P3"), QStringLiteral("2")};
const QString kRoot = QStringLiteral("./raiz");
const QStringList kGrades{QStringLiteral("IN"), QStringLiteral("SU"), QStringLiteral("BI"),
                          QStringLiteral("NT"), QStringLiteral("SB")};

// The school tables the window reads: the group's students, their grades of the evaluation, the
// group and the centre's keys.
QSqlDatabase schoolTables(const QString& connection) {
    QSqlDatabase db = tz::db::openInMemory(connection);
    for (const char* table : {"eval", "historia", "alumnos", "grupos", "vdrevaluacion", "claves"})
        tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
    tz::db::run(db,
                QStringLiteral("INSERT INTO claves (clave, codigo, valor) VALUES ('XNUM', ?, ''), "
                               "('OPTAST', '', 'SI Taller de lectura')"),
                {kCentre});
    tz::db::run(db, QStringLiteral("INSERT INTO grupos (anno, clave, curso, etapa, evaluaespe) "
                                   "VALUES ('2026', 'P3A', 'P3', 'P', 0)"));
    for (int i = 0; i < kStudents; ++i) {
        const QString numero = QStringLiteral("%1").arg(101 + i, 6, 10, QLatin1Char('0'));
        tz::db::run(
            db, QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, 'Gil', 'Ana')"),
            {numero, QStringLiteral("Apellido%1").arg(i)});
        tz::db::run(db,
                    QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado, "
                                   "idio2, reli) VALUES (?, ?, ?, 'P', 'P3', 'P3A', 'A', '00', '01')"),
                    {numero, kYear, kCentre});
        QVariantMap row{{QStringLiteral("codigo"), kCentre}, {QStringLiteral("etapa"), QStringLiteral("P")}};
        int c = 0;
        for (const char* column : {"cno", "cso", "lco", "mao", "epo", "efo", "le1o", "muo", "reo"})
            row.insert(QString::fromLatin1(column), kGrades.at((i + c++) % kGrades.size()));
        tz::db::upsert(db, QStringLiteral("eval"),
                       {{QStringLiteral("numero"), numero},
                        {QStringLiteral("anno"), kYear},
                        {QStringLiteral("curso"), QStringLiteral("P3")},
                        {QStringLiteral("n_eval"), QStringLiteral("2")}},
                       row);
    }
    return db;
}

// The loopback server holding the group's file, the settings that reach it, and the other teacher's
// copy that lands on the server while the tutor works.
struct ServedGroup {
    QTemporaryDir dir;
    QString fileName;
    QString serverFile;
    QString remoteFile;
    QByteArray otherTeachersCopy;
    std::unique_ptr<tz::bench::LoopbackServer> server;

    ServedGroup() {
        fileName = GroupGradeFile::archivoNotasGrupo(kGroup);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ExeGroup | QFile::ExeOther);
        const QString tree = dir.filePath(QStringLiteral("arbol"));
        const QString exchangeFolder = tree + u'/' + kRoot + u'/' + kCentre + QStringLiteral("/ENV");
        QDir().mkpath(exchangeFolder);
        serverFile = exchangeFolder + u'/' + fileName;
        {
            const QSqlDatabase db = schoolTables(QStringLiteral("servidor"));
            GroupGradeFile::write(db, kGroup, GroupGradeFile::Variant::Tutor, serverFile);
            tz::db::run(db, QStringLiteral("UPDATE eval SET efo = 'SB'"));
            const QString other = dir.filePath(QStringLiteral("otro.csv"));
            GroupGradeFile::write(db, kGroup, GroupGradeFile::Variant::Tutor, other);
            otherTeachersCopy = tz::sys::readFile(other);
        }
        tz::db::close(QStringLiteral("servidor"));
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

    // The other teacher's upload, a second later by the server's clock. Written in place, so that
    // the file stays the server account's.
    void otherTeacherUploads() const {
        const QDateTime later = QFileInfo(serverFile).lastModified().addSecs(1);
        QFile file(serverFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(otherTeachersCopy) < 0)
            throw std::runtime_error("cannot write the other teacher's copy");
        file.setFileTime(later, QFileDevice::FileModificationTime);
    }
};

std::unique_ptr<ServedGroup> g_served;

ServedGroup& served() {
    if (!g_served)
        g_served = std::make_unique<ServedGroup>();
    return *g_served;
}

// Opens the window, loads, grades one cell, saves; false when a step did not do what it should.
bool useWindow(const RunContext& context, const ServedGroup& s, int round) {
    TFrmEvaluacionPRI6ftp window(context);
    window.FormShow();
    window.CBgrupos->addItem(QStringLiteral("P3A-TUT"));
    window.CBgrupos->setCurrentIndex(0);
    window.CBgruposChange(0);
    window.CBeval->setCurrentIndex(window.CBeval->findText(kGroup.nEval));
    window.CBevalChange(window.CBeval->currentIndex());
    window.btn_evaluar->click();
    tz::evaluation::GradeGridModel* grid = window.grid();
    if (grid->rowCount() != kStudents)
        return false;
    window.desbloquea();
    window.DBpri->setCurrentIndex(grid->index(0, grid->columnOf(QStringLiteral("a17c"))));
    window.gra(round % 2 ? QStringLiteral("SB") : QStringLiteral("NT"));
    s.otherTeacherUploads();
    window.btn_grabarClick();
    return !window.hayCambios() && grid->value(0, QStringLiteral("a13c")) == u"SB";
}

void PrimaryWindowCycle(benchmark::State& state) {
    ServedGroup& s = served();
    ScriptedAvisos avisos;
    RunContext context;
    context.school = schoolTables(QStringLiteral("escuela"));
    context.schoolYear = kYear;
    context.centre = kCentre;
    context.dni = QStringLiteral("12345678Z");
    context.teacherName = QStringLiteral("Tutora de banco");
    context.server = s.server->parameters();
    const QString opensshCopy = s.dir.filePath(QStringLiteral("copia-openssh.csv"));

    double oursSeconds = 0;
    double opensshSeconds = 0;
    int round = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        avisos.questionAnswers = {true}; // "Los datos actuales se grabarán."
        timer.start();
        const bool ok = useWindow(context, s, ++round);
        oursSeconds += double(timer.nsecsElapsed()) / 1e9;

        timer.start();
        s.server->openSsh(s.dir.filePath(QStringLiteral("sftp-batch")),
                          QStringLiteral("get %1 %2\nput %2 %1\n").arg(s.remoteFile, opensshCopy));
        opensshSeconds += double(timer.nsecsElapsed()) / 1e9;

        if (!ok || !avisos.shown.isEmpty()) {
            state.SkipWithError(avisos.shown.isEmpty() ? "the cycle did not complete"
                                                       : avisos.shown.first().text.toStdString().c_str());
            break;
        }
    }
    const double n = double(state.iterations());
    state.counters["file_KB"] = double(QFileInfo(s.serverFile).size()) / 1e3;
    state.counters["ours_ms"] = oursSeconds / n * 1e3;
    state.counters["openssh_ms"] = opensshSeconds / n * 1e3;
    state.counters["ours_per_openssh"] = oursSeconds / opensshSeconds;
    context.school = {};
    tz::db::close(QStringLiteral("escuela"));
}
BENCHMARK(PrimaryWindowCycle)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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
        std::fprintf(stderr, "primarywindow_bench: %s\n", e.what());
        status = 1;
    }
    g_served.reset();
    benchmark::Shutdown();
    return status;
}
