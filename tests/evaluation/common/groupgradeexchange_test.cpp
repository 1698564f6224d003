/*
 * Tests the group grade exchange end to end against a local SFTP server. Teachers with different
 * owned columns load the group's file, grade students and save, and the tests check what reaches
 * the server file and each teacher's database. Local helpers stand for a program instance
 * (Teacher), a channel that lets another action run just before its pre-upload recheck
 * (InterruptedChannel), and one whose download always fails (FailingChannel). gradeLine builds raw
 * file lines. Other tests cover the window channel sharing one connection, the evaluation cycle's
 * discard questions and save rollback, unreadable server lines carried forward, and the exchange
 * file size limit. Each TEST_F gets its own server root from SetUp, so Teachers are created inside
 * the test body.
 */
#include "data/appsettings.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/exchangesave.h"
#include "evaluation/common/exchangetext.h"
#include "evaluation/common/groupgradeexchange.h"
#include "evaluation/common/windowchannel.h"
#include "exchange/serverconnection.h"
#include "gradetables.h"
#include "platform/db/database.h"
#include "platform/sftp/session.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <utility>

using tz::evaluation::DiscardingChange;
using tz::evaluation::EvaluationCycle;
using tz::evaluation::ExchangeChannel;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GroupGradeExchange;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::OwnedColumns;
using tz::evaluation::SessionChannel;
using tz::evaluation::WindowChannel;
using tz::exchange::ExchangeLocation;
using tz::exchange::ServerStamp;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferRequest;
using tz::exchange::TransferResult;
using tz::exchange::TransferStatus;
using tz::test::addStudent;
using tz::test::evalValue;
using tz::test::kCentre;
using tz::test::promotionOf;
using tz::test::selectionP3A;
using tz::test::setEval;
using tz::test::sftpServer;

namespace {

// These are the three students every Teacher enrols in `historia`, and the only group lines a save
// writes.
const QStringList kStudents{QStringLiteral("000101"), QStringLiteral("000102"), QStringLiteral("000103")};
// Both the channel's location and serverFile use this name, so the Teachers and the test helpers
// refer to the same file.
const QString kFileName = QStringLiteral("2023P3AFP3.csv");

// The tutor owns the tutor's areas and the promotion; the physical education teacher EF.
const OwnedColumns kTutor{{QStringLiteral("cno"), QStringLiteral("cnm"), QStringLiteral("cso"),
                           QStringLiteral("csm"), QStringLiteral("lco"), QStringLiteral("lcm"),
                           QStringLiteral("mao"), QStringLiteral("mam"), QStringLiteral("epo"),
                           QStringLiteral("epm")},
                          true};
const OwnedColumns kPhysicalEducation{{QStringLiteral("efo"), QStringLiteral("efm")}, false};

// One program instance: its own work folder, school database and connection.
struct Teacher {
    QString name;
    OwnedColumns own;
    QTemporaryDir work;
    QSqlDatabase db;
    std::unique_ptr<tz::sftp::Session> session;
    std::unique_ptr<SessionChannel> channel;
    ServerStamp stamp;
    QStringList memo;

    // The session reads the server settings that SetUp wrote. The channel keeps its local copy in
    // this Teacher's own work folder.
    Teacher(const QString& connection, OwnedColumns columns) : name(connection), own(std::move(columns)) {
        db = tz::test::gradeTables(connection);
        for (const QString& numero : kStudents)
            addStudent(db, numero);
        session =
            std::make_unique<tz::sftp::Session>(tz::exchange::ServerConnection::parametersFromSettings());
        channel =
            std::make_unique<SessionChannel>(*session, ExchangeLocation(kCentre, kFileName, {}, work.path()));
    }
    ~Teacher() {
        // The channel was built over *session, so it goes first. The database handle is dropped
        // before the connection is closed by name.
        channel.reset();
        session.reset();
        db = {};
        tz::db::close(name);
    }

    GroupGradeExchange exchange() const {
        // This is always evaluation F of P3A in the tutor variant. What a Teacher may overwrite on
        // the server is decided by `own` at save time.
        return GroupGradeExchange(db, selectionP3A(QStringLiteral("F")), GroupGradeFile::Variant::Tutor);
    }
    GroupGradeExchange::Loaded load() {
        // Deleting the local copy first stops a leftover file from being read as if it had just
        // been downloaded.
        QFile::remove(channel->localFile());
        const GroupGradeExchange::Loaded loaded = exchange().load(*channel);
        EXPECT_TRUE(loaded.transfer.succeeded()) << loaded.transfer.message.toStdString();
        // The saved stamp is what the next save compares the server copy with to decide whether it
        // changed.
        stamp = loaded.transfer.stamp;
        return loaded;
    }
    ExchangeSave::Result save(ExchangeChannel& through) {
        // The progress line callback fills memo, and the empty-file question always answers yes.
        return exchange().save(
            through, own, stamp, [this](const QString& line) { memo.append(line); }, [] { return true; });
    }
    ExchangeSave::Result save() { return save(*channel); }
    void grade(const QString& numero, const QVariantMap& values) {
        setEval(db, numero, QStringLiteral("F"), values);
    }
    QString value(const QString& numero, const char* column) const {
        // NULL reads as empty. A student without an F row gives "<sin fila>".
        return evalValue(db, numero, QStringLiteral("F"), QString::fromLatin1(column));
    }
};

// A channel whose check before the upload first lets something else happen on the server.
class InterruptedChannel : public ExchangeChannel {
public:
    InterruptedChannel(ExchangeChannel& inner, std::function<void()> meanwhile)
        : m_inner(inner), m_meanwhile(std::move(meanwhile)) {}
    TransferResult download() override { return m_inner.download(); }
    // The exchange calls recheck as its check before the upload. Running the action first lets
    // another save reach the server between this save's download and its upload.
    TransferResult recheck() override {
        if (m_meanwhile) {
            // std::exchange empties m_meanwhile before invoking it, so only the first recheck runs
            // the action and later ones pass straight through.
            std::exchange(m_meanwhile, {})();
        }
        return m_inner.recheck();
    }
    TransferResult upload() override { return m_inner.upload(); }
    QString localFile() const override { return m_inner.localFile(); }

private:
    ExchangeChannel& m_inner;
    std::function<void()> m_meanwhile;
};

// A channel that cannot reach the server copy.
class FailingChannel : public ExchangeChannel {
public:
    explicit FailingChannel(QString localFile) : m_localFile(std::move(localFile)) {}
    // Every download fails, so a save through this channel can never verify the server copy.
    TransferResult download() override {
        TransferResult result;
        result.outcome = TransferOutcome::Failed;
        result.message = QStringLiteral("La conexión con el servidor se ha interrumpido.");
        return result;
    }
    TransferResult upload() override {
        // uploads counts calls, so a test can prove that no upload was attempted.
        ++uploads;
        return {};
    }
    // The local path is given by the test, so the file the save writes locally can be read back
    // afterwards.
    QString localFile() const override { return m_localFile; }
    int uploads = 0;

private:
    QString m_localFile;
};

// Every test has its own settings, known-hosts file and server root holding the centre's folder.
class GroupExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The test name gives each test its own server root.
        root = QStringLiteral("./notas_") + name;
        const QString rootOnServer = sftpServer().treePath(root);
        QDir(rootOnServer).removeRecursively();
        // Only the centre folder is made here. putOnServer creates the ENV subfolder when a test
        // plants a file.
        ASSERT_TRUE(QDir().mkpath(rootOnServer + u'/' + kCentre));
        sftpServer().giveToAccount(rootOnServer);

        // The old values are kept for TearDown. The program then reads its config and user data
        // from the temporary home.
        oldConfig = qgetenv("TIZANOVA_CONFIG");
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("TIZANOVA_CONFIG", QFile::encodeName(home.filePath(QStringLiteral("tizanova.conf"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("datos-usuario"))));
        const QString knownHosts = home.filePath(QStringLiteral("known_hosts"));
        tz::sys::writeFileAtomically(knownHosts, sftpServer().knownHostsLine.toUtf8() + '\n');
        QSettings settings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat);
        namespace keys = tz::data::settings;
        settings.setValue(QLatin1String(keys::kServerHost), sftpServer().host);
        settings.setValue(QLatin1String(keys::kServerPort), sftpServer().port);
        settings.setValue(QLatin1String(keys::kServerUser), sftpServer().user);
        settings.setValue(QLatin1String(keys::kServerPassword), sftpServer().password);
        settings.setValue(QLatin1String(keys::kServerKnownHosts), knownHosts);
        settings.setValue(QLatin1String(keys::kServerRoot), root);
    }
    void TearDown() override {
        qputenv("TIZANOVA_CONFIG", oldConfig);
        qputenv("XDG_DATA_HOME", oldDataHome);
    }

    QString serverFile() const {
        // This is the group's file under root/centre/ENV in the server's tree, read directly from
        // disk.
        return sftpServer().treePath(root + u'/' + kCentre + QStringLiteral("/ENV/") + kFileName);
    }
    GroupGradeFile::Contents onServer() const { return GroupGradeFile::read(serverFile()); }
    QByteArray serverBytes() const { return tz::sys::readFile(serverFile()); }
    // A server copy that another program (or another version of this one) wrote.
    void putOnServer(const QByteArray& bytes) const {
        // The ENV folder may not exist yet, so it is created before the file is written.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(serverFile()).path()));
        tz::sys::writeFileAtomically(serverFile(), bytes);
        sftpServer().giveToAccount(sftpServer().treePath(root));
    }
    static QString field(const GroupGradeFile::Contents& contents, const QString& numero, int field) {
        // Field numbers are 1-based and values.at(1) is the student number. Field 12 of the first
        // matching line is values.at(11).
        for (const GroupGradeFile::Line& line : contents.lines)
            if (line.values.at(1) == numero)
                return line.values.at(field - 1);
        return QStringLiteral("<sin línea>");
    }

    QTemporaryDir home;
    QString root;
    QByteArray oldConfig;
    QByteArray oldDataHome;
};

// A line of the group's file for evaluation F, with the values given by field number.
QByteArray gradeLine(const QString& numero, const QMap<int, QByteArray>& more) {
    // Fields 1 to 6 are fixed to centre, student, stage P, year, course P3 and evaluation F. Qt
    // 6's QMap::insert(map) lets `more` replace or add fields by number.
    QMap<int, QByteArray> values{{1, kCentre.toLatin1()},
                                 {2, numero.toLatin1()},
                                 {3, "P"},
                                 {4, tz::test::kYear.toLatin1()},
                                 {5, "P3"},
                                 {6, "F"}};
    values.insert(more);
    QByteArray line;
    // Every field up to kFields is written followed by ';', with absent fields left empty, and no
    // line ending is added. gradeLine(s, {{12, "SB"}}) has SB between the eleventh and twelfth
    // ';'.
    for (int field = 1; field <= GroupGradeFile::kFields; ++field)
        line += values.value(field) + ';';
    return line;
}

// A save writes kChanged when its download finds the server copy changed since the stamp, and
// kUnchanged otherwise. The crossing test shows kUnchanged together with merged, because that
// merge came from the recheck.
const QString kChanged = QStringLiteral("Hay cambios en el archivo: Actualizamos y enviamos");
const QString kUnchanged = QStringLiteral("Este es archivo más actual: No actualizamos y enviamos");

} // namespace

TEST_F(GroupExchangeTest, TwoTeachersSavingInTurnLoseNothingOfTheirOwnColumns) {
    Teacher tutor(QStringLiteral("tutor"), kTutor);
    Teacher gym(QStringLiteral("educacionfisica"), kPhysicalEducation);
    tutor.load();
    gym.load();
    // Nothing is on the server yet, so the load leaves the stamp unknown.
    EXPECT_FALSE(tutor.stamp.isKnown());

    // The tutor grades first; the server has no file yet.
    for (const QString& numero : kStudents)
        tutor.grade(numero, {{"cno", "SB"}, {"mao", "NT"}, {"lcm", "RE"}});
    // Promotion lives in `historia` and belongs to the tutor, so it is set there directly and has
    // to travel through the file.
    tz::db::run(tutor.db, QStringLiteral("UPDATE historia SET promo = 'NP' WHERE numero = ?"),
                {kStudents.at(2)});
    ASSERT_EQ(tutor.save().outcome, ExchangeSave::Outcome::Sent);
    // The save's download found no server file, so nothing changed since the unknown stamp.
    EXPECT_EQ(tutor.memo, QStringList{kUnchanged});

    // The physical education teacher loaded before the tutor sent: the save merges the tutor's work.
    for (const QString& numero : kStudents)
        gym.grade(numero, {{"efo", "BI"}, {"efm", "PR"}});
    // The gym's stamp dates from before the tutor's upload, so this save downloads a changed copy
    // and merges the tutor's columns and promotion into gym.db, as the checks on cno and promo
    // show.
    const ExchangeSave::Result gymSave = gym.save();
    ASSERT_EQ(gymSave.outcome, ExchangeSave::Outcome::Sent);
    EXPECT_TRUE(gymSave.merged);
    EXPECT_EQ(gym.memo, QStringList{kChanged});
    EXPECT_EQ(gym.value(kStudents.at(0), "cno"), QStringLiteral("SB"));
    EXPECT_EQ(promotionOf(gym.db, kStudents.at(2)), QStringLiteral("NP"));

    // The tutor changes a grade and saves again: the teacher's EF arrives, the tutor's work stays.
    tutor.grade(kStudents.at(1), {{"mao", "SU"}});
    tutor.memo.clear();
    // The server now holds the gym's upload, which is newer than the tutor's stamp, so the tutor
    // merges before sending.
    ASSERT_EQ(tutor.save().outcome, ExchangeSave::Outcome::Sent);
    EXPECT_EQ(tutor.memo, QStringList{kChanged});
    EXPECT_EQ(tutor.value(kStudents.at(0), "efo"), QStringLiteral("BI"));
    EXPECT_EQ(tutor.value(kStudents.at(1), "mao"), QStringLiteral("SU"));

    // The same teacher again, with nothing new on the server since their own upload.
    gym.grade(kStudents.at(0), {{"efo", "SB"}});
    gym.memo.clear();
    // The first save finds the tutor's upload. The second finds only the gym's own upload, which
    // matches the stamp the previous save kept, so it is unchanged.
    ASSERT_EQ(gym.save().outcome, ExchangeSave::Outcome::Sent);
    EXPECT_EQ(gym.memo, QStringList{kChanged}) << "the tutor sent meanwhile";
    gym.memo.clear();
    ASSERT_EQ(gym.save().outcome, ExchangeSave::Outcome::Sent);
    EXPECT_EQ(gym.memo, QStringList{kUnchanged}) << "its own upload is no change";

    const GroupGradeFile::Contents server = onServer();
    // There is one line per student. The field numbers follow the file layout named in the
    // trailing notes.
    ASSERT_EQ(server.lines.size(), 3);
    EXPECT_EQ(field(server, kStudents.at(0), 12), QStringLiteral("SB")); // CNO
    EXPECT_EQ(field(server, kStudents.at(0), 20), QStringLiteral("SB")); // EFO
    EXPECT_EQ(field(server, kStudents.at(1), 34), QStringLiteral("SU")); // MAO
    EXPECT_EQ(field(server, kStudents.at(1), 21), QStringLiteral("PR")); // EFM
    EXPECT_EQ(field(server, kStudents.at(2), 25), QStringLiteral("RE")); // LCM
    EXPECT_EQ(field(server, kStudents.at(2), 48), QStringLiteral("NP")); // DEC_PRM

    // Both load again and hold the same grades.
    tutor.load();
    gym.load();
    const QStringList columns{QStringLiteral("cno"), QStringLiteral("mao"), QStringLiteral("lcm"),
                              QStringLiteral("efo"), QStringLiteral("efm")};
    // The grades that travelled match column by column in both databases.
    EXPECT_EQ(tz::test::evalDump(tutor.db, columns), tz::test::evalDump(gym.db, columns));
    EXPECT_EQ(tutor.value(kStudents.at(0), "efo"), QStringLiteral("SB"));
}

TEST_F(GroupExchangeTest, ASaveThatCrossesAnotherIsMergedByTheCheckBeforeTheUpload) {
    Teacher tutor(QStringLiteral("tutor"), kTutor);
    Teacher gym(QStringLiteral("educacionfisica"), kPhysicalEducation);
    tutor.load();
    gym.load();
    tutor.grade(kStudents.at(0), {{"cno", "SB"}});
    gym.grade(kStudents.at(0), {{"efo", "IN"}});
    gym.grade(kStudents.at(1), {{"efo", "NT"}});

    // The tutor's first download finds nothing; before the upload, the other teacher sends.
    InterruptedChannel crossing(*tutor.channel,
                                [&] { ASSERT_EQ(gym.save().outcome, ExchangeSave::Outcome::Sent); });
    // The gym's save runs inside the tutor's recheck: after the tutor's download found nothing,
    // which gives kUnchanged, and before its upload. merged being true shows the recheck caught
    // the gym's copy, and the server keeps both teachers' grades.
    const ExchangeSave::Result result = tutor.save(crossing);
    ASSERT_EQ(result.outcome, ExchangeSave::Outcome::Sent);
    EXPECT_TRUE(result.merged);
    EXPECT_EQ(tutor.memo, QStringList{kUnchanged});

    const GroupGradeFile::Contents server = onServer();
    EXPECT_EQ(field(server, kStudents.at(0), 12), QStringLiteral("SB"));
    EXPECT_EQ(field(server, kStudents.at(0), 20), QStringLiteral("IN"));
    EXPECT_EQ(field(server, kStudents.at(1), 20), QStringLiteral("NT"));
}

TEST_F(GroupExchangeTest, AServerCopyThatCannotBeFetchedIsNotReplaced) {
    Teacher tutor(QStringLiteral("tutor"), kTutor);
    tutor.grade(kStudents.at(0), {{"cno", "SB"}});
    // The failing channel uses the Teacher's own local path, so the test can inspect what the save
    // wrote there.
    FailingChannel failing(tutor.channel->localFile());
    const ExchangeSave::Result result = tutor.save(failing);
    // A server copy that could not be checked is never replaced: no upload is made. The local file
    // is still written, with one line for the one graded student.
    EXPECT_EQ(result.outcome, ExchangeSave::Outcome::Unchecked);
    EXPECT_EQ(failing.uploads, 0);
    EXPECT_EQ(tutor.memo,
              QStringList{QStringLiteral(
                  "No enviamos archivo de notas: no se ha podido comprobar el archivo del servidor")});
    EXPECT_EQ(GroupGradeFile::read(tutor.channel->localFile()).lines.size(), 1)
        << "the local file is written";
}

TEST_F(GroupExchangeTest, AnEmptyFileIsSentOnlyWhenTheTeacherSaysSo) {
    Teacher tutor(QStringLiteral("tutor"), kTutor);
    tutor.load();
    // Nothing has been graded, so the file would be empty. This confirm answers no, so the save
    // stops without creating the server file.
    const ExchangeSave::Result kept = tutor.exchange().save(
        *tutor.channel, tutor.own, tutor.stamp, [&](const QString& line) { tutor.memo.append(line); },
        [] { return false; });
    EXPECT_EQ(kept.outcome, ExchangeSave::Outcome::EmptyNotSent);
    EXPECT_EQ(tutor.memo.last(), QStringLiteral("No enviamos archivo de notas, está vacío"));
    EXPECT_FALSE(QFile::exists(serverFile()));

    // Teacher::save confirms with yes, so the same empty file is uploaded and arrives with zero
    // bytes.
    ASSERT_EQ(tutor.save().outcome, ExchangeSave::Outcome::Sent);
    EXPECT_TRUE(QFile::exists(serverFile()));
    EXPECT_EQ(QFileInfo(serverFile()).size(), 0);
}

TEST_F(GroupExchangeTest, AWindowLoadsAndSavesThroughTheTransferWindow) {
    // ScriptedAvisos records any message shown. The final check that nothing was shown means the
    // whole run opened no dialog.
    ScriptedAvisos avisos;
    QSqlDatabase db = tz::test::gradeTables(QStringLiteral("ventana"));
    const auto closeDb = qScopeGuard([&db] {
        db = {};
        tz::db::close(QStringLiteral("ventana"));
    });
    for (const QString& numero : kStudents)
        addStudent(db, numero);

    QStringList memo;
    QStringList lblconex;
    QList<ServerStamp> lblhora;
    // The three callbacks collect log lines, each connected/disconnected report, and each stamp
    // report, so the test can trace every transfer.
    const TransferStatus status{
        [&](const QString& line) { memo.append(line); },
        [&](bool connected) { lblconex.append(connected ? QStringLiteral("SI") : QStringLiteral("NO")); },
        [&](const ServerStamp& stamp) { lblhora.append(stamp); }};
    // Logins accepted so far are counted, so the test can check later that the whole run added
    // only one.
    const int loginsBefore = sftpServer().acceptedLogins();
    tz::exchange::ServerConnection connection;
    WindowChannel channel(TransferRequest{QStringLiteral("notas6"), kFileName, kCentre, {}, false}, status,
                          connection);
    // A single exchange object serves the load and both saves on the same database and channel.
    const GroupGradeExchange exchange(db, selectionP3A(QStringLiteral("F")), GroupGradeFile::Variant::Tutor);

    const GroupGradeExchange::Loaded loaded = exchange.load(channel);
    EXPECT_EQ(loaded.transfer.outcome, TransferOutcome::NotOnServer);
    ServerStamp stamp = loaded.transfer.stamp;
    setEval(db, kStudents.at(0), QStringLiteral("F"), {{"cno", "SB"}});
    const auto save = [&] {
        return exchange.save(
            channel, kTutor, stamp, [&](const QString& line) { memo.append(line); }, [] { return true; });
    };
    // The first save records its upload's stamp in `stamp`, and the second save compares against
    // it.
    ASSERT_EQ(save().outcome, ExchangeSave::Outcome::Sent);
    const ServerStamp firstUpload = stamp;
    ASSERT_EQ(save().outcome, ExchangeSave::Outcome::Sent);

    const QString notFound = QStringLiteral("No se encuentra el archivo de notas de P3A, no se descarga");
    const QString sent = QStringLiteral("Notas enviadas correctamente al servidor");
    // The check before each upload writes no line.
    EXPECT_EQ(memo,
              (QStringList{notFound, notFound, kUnchanged, sent,
                           QStringLiteral("Descarga correcta del archivo de notas."), kUnchanged, sent}));
    EXPECT_EQ(lblconex, QStringList(7, QStringLiteral("SI"))) << "reset before each of the seven transfers";
    EXPECT_EQ(sftpServer().acceptedLogins() - loginsBefore, 1) << "the seven transfers share one connection";
    // Only one stamp report reaches lblhora, and it equals the first upload's stamp.
    ASSERT_EQ(lblhora.size(), 1);
    EXPECT_EQ(lblhora.first(), firstUpload) << "the second save's download saw the first upload";
    EXPECT_EQ(field(onServer(), kStudents.at(0), 12), QStringLiteral("SB"));
    EXPECT_TRUE(avisos.shown.isEmpty());
}

TEST(EvaluationCycleQuestions, OnlyUnsavedWorkAsksBeforeAChange) {
    ScriptedAvisos avisos;
    // A default QSqlDatabase is enough, because nothing is loaded or saved except the final save,
    // which throws.
    EvaluationCycle cycle{QSqlDatabase()};
    QList<bool> marks;
    QObject::connect(&cycle, &EvaluationCycle::modifiedChanged, [&marks](bool m) { marks.append(m); });
    const DiscardingChange changes[] = {DiscardingChange::Group, DiscardingChange::Course,
                                        DiscardingChange::Evaluation, DiscardingChange::Reload,
                                        DiscardingChange::Leave};
    // While nothing is unsaved, every change gives no question and confirmDiscard passes without
    // asking.
    for (const DiscardingChange change : changes) {
        EXPECT_TRUE(cycle.discardQuestion(change).isEmpty());
        EXPECT_TRUE(tz::evaluation::confirmDiscard(cycle, change, nullptr));
    }
    EXPECT_TRUE(avisos.questionsAsked.isEmpty());

    cycle.setModified(true);
    // Setting the flag twice emits modifiedChanged once. The marks checked at the end hold a
    // single true followed by the reset's false.
    cycle.setModified(true);
    EXPECT_EQ(
        cycle.discardQuestion(DiscardingChange::Group),
        QStringLiteral("Está cambiando de grupo. Los cambios actuales se perderán.\n¿Desea continuar?"));
    EXPECT_EQ(cycle.discardQuestion(DiscardingChange::Leave),
              QStringLiteral("Han habido cambios de calificaciones o medidas, si sale sin grabar antes, se "
                             "perderán. ¿Desea continuar?"));
    QSet<QString> distinct;
    for (const DiscardingChange change : changes)
        distinct.insert(cycle.discardQuestion(change));
    // Each of the five changes has its own question text.
    EXPECT_EQ(distinct.size(), 5);

    // Answers are used in order: the first no refuses the Evaluation change, the second yes allows
    // Reload.
    avisos.questionAnswers = {false, true};
    EXPECT_FALSE(tz::evaluation::confirmDiscard(cycle, DiscardingChange::Evaluation, nullptr));
    EXPECT_TRUE(tz::evaluation::confirmDiscard(cycle, DiscardingChange::Reload, nullptr));
    EXPECT_EQ(avisos.questionsAsked.size(), 2);
    EXPECT_TRUE(cycle.isModified()) << "asking changes nothing";

    cycle.reset();
    EXPECT_FALSE(cycle.isModified());
    EXPECT_EQ(marks, (QList<bool>{true, false}));
    // Save with nothing loaded throws tz::Error.
    EXPECT_THROW(cycle.save({}), tz::Error) << "nothing loaded";
}

TEST_F(GroupExchangeTest, TheCycleLoadsEditsAndSavesWithTwoTeachersInterleaved) {
    Teacher tutor(QStringLiteral("tutor"), kTutor);
    Teacher gym(QStringLiteral("gym"), kPhysicalEducation);
    // Each cycle loads through a fresh SessionChannel built with the Teacher's location and work
    // folder. The apply step reads the file at the Teacher's own channel's local path.
    const auto cycleOf = [](Teacher& teacher) {
        auto cycle = std::make_unique<EvaluationCycle>(teacher.db);
        Teacher* t = &teacher;
        const TransferResult loaded =
            cycle->load(std::make_unique<SessionChannel>(
                            *teacher.session, ExchangeLocation(kCentre, kFileName, {}, teacher.work.path())),
                        [t] {
                            GroupGradeFile::actualizanotas(t->db, selectionP3A(QStringLiteral("F")),
                                                           GroupGradeFile::read(t->channel->localFile()),
                                                           GroupGradeFile::Variant::Tutor);
                        });
        EXPECT_TRUE(loaded.succeeded()) << loaded.message.toStdString();
        return cycle;
    };
    // The save steps merge the server copy without touching this teacher's own columns, write the
    // tutor-variant file, and accept an empty file.
    const auto saveWith = [](Teacher& teacher, EvaluationCycle& cycle) {
        const QString file = cycle.channel()->localFile();
        tz::evaluation::ExchangeSave::Steps steps;
        steps.mergeServerCopy = [&teacher, file] {
            // The other teacher's columns only: this teacher's own work stays as edited.
            const GroupGradeFile::Contents server = GroupGradeFile::read(file);
            // The owned columns are snapshotted before applying the server copy and written back
            // afterwards. A tutor's cno of SB stays SB even if the server line has another value.
            QMap<QString, QVariantMap> mine;
            for (const QString& numero : kStudents)
                for (const QString& column : teacher.own.eval)
                    mine[numero].insert(column, evalValue(teacher.db, numero, QStringLiteral("F"), column));
            GroupGradeFile::actualizanotas(teacher.db, selectionP3A(QStringLiteral("F")), server,
                                           GroupGradeFile::Variant::Observations);
            for (const QString& numero : kStudents)
                teacher.grade(numero, mine.value(numero));
        };
        steps.writeFile = [&teacher, file] {
            return GroupGradeFile::write(teacher.db, selectionP3A(QStringLiteral("F")),
                                         GroupGradeFile::Variant::Tutor, file);
        };
        steps.confirmEmpty = [] { return true; };
        return cycle.save(steps);
    };

    std::unique_ptr<EvaluationCycle> tutorCycle = cycleOf(tutor);
    std::unique_ptr<EvaluationCycle> gymCycle = cycleOf(gym);
    EXPECT_FALSE(tutorCycle->stamp().isKnown()) << "nothing on the server yet";

    // Both edit before either saves; the grid marks the work unsaved.
    tutor.grade(kStudents.at(0), {{"cno", "SB"}});
    tutorCycle->setModified(true);
    gym.grade(kStudents.at(0), {{"efo", "NT"}});
    gymCycle->setModified(true);

    ASSERT_EQ(saveWith(tutor, *tutorCycle).outcome, ExchangeSave::Outcome::Sent);
    // A sent save clears the unsaved flag and leaves the cycle with a known stamp.
    EXPECT_FALSE(tutorCycle->isModified());
    EXPECT_TRUE(tutorCycle->stamp().isKnown());
    ASSERT_EQ(saveWith(gym, *gymCycle).outcome, ExchangeSave::Outcome::Sent);

    const GroupGradeFile::Contents server = onServer();
    EXPECT_EQ(field(server, kStudents.at(0), 12), QStringLiteral("SB")) << "the tutor's grade survived";
    EXPECT_EQ(field(server, kStudents.at(0), 20), QStringLiteral("NT")) << "the PE grade arrived";

    // A save that fails half-way leaves the tables and the stamp as they were.
    gym.grade(kStudents.at(1), {{"efo", "SU"}});
    ASSERT_EQ(saveWith(gym, *gymCycle).outcome, ExchangeSave::Outcome::Sent);
    const ServerStamp before = tutorCycle->stamp();
    tz::evaluation::ExchangeSave::Steps failing;
    failing.mergeServerCopy = [&tutor, file = tutorCycle->channel()->localFile()] {
        GroupGradeFile::actualizanotas(tutor.db, selectionP3A(QStringLiteral("F")),
                                       GroupGradeFile::read(file), GroupGradeFile::Variant::Tutor);
    };
    // writeFile is declared to return int only so the lambda fits the step's type; it always
    // throws.
    failing.writeFile = []() -> int { throw tz::Error(QStringLiteral("disco lleno")); };
    EXPECT_THROW(tutorCycle->save(failing), tz::Error);
    // The throw undoes the merge, so SU is absent from tutor.db and the stamp is unchanged.
    EXPECT_NE(tutor.value(kStudents.at(1), "efo"), QStringLiteral("SU")) << "the merge was undone";
    EXPECT_EQ(tutorCycle->stamp(), before);

    // The tutor loads again and sees both.
    tutorCycle = cycleOf(tutor);
    EXPECT_EQ(tutor.value(kStudents.at(0), "efo"), QStringLiteral("NT"));
    EXPECT_EQ(tutor.value(kStudents.at(0), "cno"), QStringLiteral("SB"));
    EXPECT_FALSE(tutorCycle->isModified());
}

TEST_F(GroupExchangeTest, LinesTheProgramCannotReadTravelOnOnceInEverySave) {
    // The server copy holds, beside a line of the group, lines that this program does not take: one
    // malformed, one too long, one of a student of another group.
    const QByteArray malformed = "Ni\xF1o;sin;campos; ";
    // The 4100-byte field 49 makes this line one the reader skips, even though it belongs to a
    // group student.
    const QByteArray tooLong = gradeLine(kStudents.at(1), {{12, "IN"}, {49, QByteArray(4100, 'x')}});
    const QByteArray otherGroup = gradeLine(QStringLiteral("000104"), {{12, "SB"}});
    const QByteArray kept = malformed + "\r\n" + tooLong + "\r\n" + otherGroup + "\r\n";
    // The server copy mixes "\r\n" and a bare '\n', and its last line has no ending. The expected
    // tail `kept` has "\r\n" after every skipped line.
    putOnServer(gradeLine(kStudents.at(0), {{20, "NT"}}) + "\r\n" + malformed + '\n' + tooLong + "\r\n" +
                otherGroup);

    Teacher tutor(QStringLiteral("tutor"), kTutor);
    const GroupGradeExchange::Loaded loaded = tutor.load();
    // Only the first student's line is taken. The malformed line, the long line and the other
    // group's line are skipped.
    EXPECT_EQ(loaded.merge.merged, 1);
    EXPECT_EQ(loaded.merge.skipped, 3);
    // The second student's only line was skipped, so that student has no F row at all.
    EXPECT_EQ(tutor.value(kStudents.at(1), "cno"), QStringLiteral("<sin fila>"));

    tutor.grade(kStudents.at(2), {{"cno", "SB"}});
    ASSERT_EQ(tutor.save().outcome, ExchangeSave::Outcome::Sent);
    const QString keptLine =
        QStringLiteral("Se conservan 3 líneas del archivo del servidor que no se han podido leer");
    EXPECT_EQ(tutor.memo, (QStringList{kUnchanged, keptLine}));
    const QByteArray first = serverBytes();
    EXPECT_TRUE(first.endsWith(kept)) << "after the lines the program writes, as they stood";
    const GroupGradeFile::Contents sent = onServer();
    // Three lines are readable (the group's two students plus the other group's) and two are
    // skipped (the malformed and the long one).
    EXPECT_EQ(sent.lines.size(), 3) << "the group's two and the other group's";
    EXPECT_EQ(sent.skipped.size(), 2);

    // Saved again, by the same teacher and by another: never doubled.
    tutor.memo.clear();
    ASSERT_EQ(tutor.save().outcome, ExchangeSave::Outcome::Sent);
    EXPECT_EQ(tutor.memo, (QStringList{kUnchanged, keptLine}));
    // The second save writes identical bytes, so the skipped lines are carried forward, not
    // appended again.
    EXPECT_EQ(serverBytes(), first);
    Teacher gym(QStringLiteral("educacionfisica"), kPhysicalEducation);
    gym.load();
    gym.grade(kStudents.at(0), {{"efo", "SU"}});
    ASSERT_EQ(gym.save().outcome, ExchangeSave::Outcome::Sent);
    const QByteArray second = serverBytes();
    EXPECT_TRUE(second.endsWith(kept));
    // After another teacher's save the kept block appears exactly once and still at the end.
    EXPECT_EQ(second.count(kept), 1);
    EXPECT_EQ(field(onServer(), kStudents.at(0), 20), QStringLiteral("SU"));
}

TEST_F(GroupExchangeTest, NoFileLargerThanAnExchangeFileMayBeIsReadOrSent) {
    const QByteArray line = gradeLine(kStudents.at(0), {{12, "SB"}}) + "\r\n";
    const QByteArray junk = QByteArray(200, 'x') + "\r\n";
    // `with` is repeated while the total stays within size, so the result is at most size bytes.
    const auto filled = [](const QByteArray& with, qsizetype size) {
        QByteArray bytes;
        while (bytes.size() + with.size() <= size)
            bytes += with;
        return bytes;
    };
    // A server copy over the limit is not read, so the save cannot merge it: nothing is sent.
    const QByteArray huge = filled(line, tz::evaluation::kMaxExchangeFileBytes) + line;
    putOnServer(huge);
    Teacher tutor(QStringLiteral("tutor"), kTutor);
    // The oversized copy is refused on load, so the first student's cno was never merged.
    EXPECT_THROW(tutor.exchange().load(*tutor.channel), tz::Error);
    EXPECT_EQ(tutor.value(kStudents.at(0), "cno"), QStringLiteral("<sin fila>"));
    tutor.grade(kStudents.at(0), {{"cno", "IN"}});
    // The save cannot read the server copy to merge it, so it throws and the server bytes stay as
    // planted.
    EXPECT_THROW(tutor.save(), tz::Error);
    EXPECT_EQ(serverBytes(), huge);

    // One within the limit, whose unread lines with the teacher's own would pass it.
    const QByteArray full = filled(junk, tz::evaluation::kMaxExchangeFileBytes);
    putOnServer(full);
    // This copy is within the limit, so it loads, with its junk lines left unread.
    tutor.load();
    for (const QString& numero : kStudents)
        tutor.grade(numero, {{"cno", "SB"}, {"mao", "NT"}, {"lcm", "RE"}});
    // The unread junk plus the three students' new lines would exceed the limit, so the save
    // throws without uploading.
    EXPECT_THROW(tutor.save(), tz::Error);
    EXPECT_EQ(serverBytes(), full);
}
