// The server lock of the save: saves that meet on the server, locks left behind, and a save cycle
// with its steps crossed by other teachers' saves, its connection cut and its program killed.
#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/exchangesave.h"
#include "exchange/exchangelock.h"
#include "gradetables.h"
#include "groupexchangefixture.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "support/sftpserver.h"
#include "unsentfaults.h"

#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <sys/time.h>
#include <thread>
#include <vector>

using tz::evaluation::ExchangeChannel;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::OwnedColumns;
using tz::exchange::ExchangeLock;
using tz::exchange::LockOutcome;
using tz::exchange::LockOwner;
using tz::exchange::LockResult;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferResult;
using tz::exchange::UnlockOutcome;
using tz::exchange::UnlockResult;
using tz::test::Fault;
using tz::test::FaultyChannel;
using tz::test::GroupExchangeTest;
using tz::test::kFileName;
using tz::test::Killed;
using tz::test::kPhysicalEducation;
using tz::test::kStudents;
using tz::test::kTutor;
using tz::test::sftpServer;
using tz::test::Step;
using tz::test::Teacher;

namespace {

const QString kBroken =
    QStringLiteral("Se ha retirado el bloqueo que dejó en el servidor un guardado que no terminó (");
const QString kBusy = QStringLiteral("Otro docente está guardando este grupo en este momento (");

QByteArray lockOf(const QString& teacher, int minutesAgo) {
    return ExchangeLock::contents({teacher, QStringLiteral("AULA3")},
                                  QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
                                  QStringLiteral("ajena"));
}

} // namespace

// A lock is stale by the age of its file on the server's clock: what its holder wrote of the time
// (from a computer whose clock may be wrong) is only shown.
TEST_F(GroupExchangeTest, ALockLeftOnTheServerIsBrokenOnlyOnceItsFileIsStale) {
    struct Case {
        const char* name;
        QByteArray contents;
        int fileMinutesAgo;
        bool broken;
        QString holder; // how the memo line names it
    };
    const Case cases[] = {
        {"stale", lockOf(QStringLiteral("Bea"), 3), 3, true, QStringLiteral("Bea, equipo AULA3, desde el ")},
        {"stale and unreadable",
         "\x01\x02"
         "basura",
         3, true, QStringLiteral("no se sabe de quién: su fichero no se puede leer")},
        {"stale, its holder's clock ahead", lockOf(QStringLiteral("Bea"), -60), 3, true,
         QStringLiteral("Bea, equipo AULA3, desde el ")},
        {"live", lockOf(QStringLiteral("Bea"), 0), 0, false, QStringLiteral("Bea, equipo AULA3, desde el ")},
        {"live, its holder's clock behind", lockOf(QStringLiteral("Bea"), 90), 1, false,
         QStringLiteral("Bea, equipo AULA3, desde el ")},
        // Dated in the future: further than the stale time counts as stale, as one in the past does.
        {"dated beyond the stale time ahead", lockOf(QStringLiteral("Bea"), -10), -10, true,
         QStringLiteral("Bea, equipo AULA3, desde el ")},
        {"dated a little ahead", lockOf(QStringLiteral("Bea"), -1), -1, false,
         QStringLiteral("Bea, equipo AULA3, desde el ")},
        // This teacher's own, on this computer, left by a save whose connection was cut: taken back at
        // once, however fresh.
        {"this teacher's own on this computer",
         ExchangeLock::contents({QStringLiteral("tutor"), QStringLiteral("equipo-tutor")},
                                QDateTime::currentDateTimeUtc(), QStringLiteral("de otro guardado")),
         0, true, QStringLiteral("tutor, equipo equipo-tutor, desde el ")},
        {"this teacher's on another computer",
         ExchangeLock::contents({QStringLiteral("tutor"), QStringLiteral("AULA3")},
                                QDateTime::currentDateTimeUtc(), QStringLiteral("de otro guardado")),
         0, false, QStringLiteral("tutor, equipo AULA3, desde el ")},
        {"live and unreadable", "", 0, false,
         QStringLiteral("no se sabe de quién: su fichero no se puede leer")},
        // Larger than any lock: nobody's, yet its age decides as for any other.
        {"stale and larger than a lock", QByteArray(5000, 'x'), 3, true,
         QStringLiteral("no se sabe de quién: su fichero no se puede leer")},
        {"live and larger than a lock", QByteArray(64 * 1024, 'x'), 0, false,
         QStringLiteral("no se sabe de quién: su fichero no se puede leer")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(serverFile());
        Teacher tutor(QStringLiteral("tutor"), kTutor);
        tutor.grade(kStudents.at(0), {{"cno", "SB"}});
        leaveOnServer(kFileName + QStringLiteral(".lock"), c.contents, c.fileMinutesAgo);
        leaveOnServer(kFileName + QStringLiteral(".k3j9.part"), "medio archivo", c.fileMinutesAgo);
        leaveOnServer(QStringLiteral("otro.csv.k3j9.part"), "de otro archivo", c.fileMinutesAgo);

        const ExchangeSave::Result result = tutor.save();
        if (c.broken) {
            ASSERT_EQ(result.outcome, ExchangeSave::Outcome::Sent) << result.message.toStdString();
            ASSERT_FALSE(tutor.memo.isEmpty());
            EXPECT_TRUE(tutor.memo.first().startsWith(kBroken + c.holder))
                << tutor.memo.first().toStdString();
            EXPECT_EQ(field(onServer(), kStudents.at(0), 12), QStringLiteral("SB"));
            EXPECT_EQ(serverNames(), (QStringList{kFileName, QStringLiteral("otro.csv.k3j9.part")}))
                << "the lock and its save's leftovers are gone, nothing else";
        } else {
            EXPECT_EQ(result.outcome, ExchangeSave::Outcome::Busy);
            ASSERT_EQ(tutor.memo.size(), 1);
            EXPECT_TRUE(tutor.memo.first().startsWith(kBusy + c.holder)) << tutor.memo.first().toStdString();
            EXPECT_EQ(result.message, tutor.memo.first());
            EXPECT_FALSE(QFile::exists(serverFile())) << "nothing is sent";
            EXPECT_EQ(tz::sys::readFile(serverLock()), c.contents) << "the live lock is left alone";
            EXPECT_EQ(tutor.value(kStudents.at(0), "cno"), QStringLiteral("SB"));
            EXPECT_EQ(GroupGradeFile::read(tutor.channel->localFile()).lines.size(), 1)
                << "the local file is written";
        }
        QDir(serverFolder()).removeRecursively();
        QDir().mkpath(serverFolder());
        sftpServer().giveToAccount(serverFolder());
    }
}

// One save holds the lock while another, in another program (thread), waits for it and then sends
// what it merged from the first.
TEST_F(GroupExchangeTest, ASaveWaitsWhileAnotherHoldsTheLockAndSendsAfterIt) {
    Teacher tutor(QStringLiteral("tutor"), kTutor);
    tutor.load();
    tutor.grade(kStudents.at(0), {{"cno", "SB"}});

    std::promise<void> waiting;
    std::atomic<bool> told = false;
    const tz::sftp::Progress tellWaiting = [&](qint64, qint64) {
        if (!told.exchange(true))
            waiting.set_value();
        return true;
    };
    ExchangeSave::Result gymResult;
    QStringList gymMemo;
    std::thread gymProgram;
    const auto joinGym = qScopeGuard([&] {
        if (gymProgram.joinable())
            gymProgram.join();
    });

    struct DuringUpload : ExchangeChannel {
        ExchangeChannel& inner;
        std::function<void()> meanwhile;
        DuringUpload(ExchangeChannel& i, std::function<void()> m) : inner(i), meanwhile(std::move(m)) {}
        TransferResult download() override { return inner.download(); }
        TransferResult upload() override {
            meanwhile();
            return inner.upload();
        }
        LockResult lock() override { return inner.lock(); }
        UnlockResult unlock() override { return inner.unlock(); }
        QString localFile() const override { return inner.localFile(); }
    } channel(*tutor.channel, [&] {
        gymProgram = std::thread([&] {
            const tz::exchange::LockPolicy patient{tz::exchange::kLockStaleAfter, std::chrono::seconds(30),
                                                   std::chrono::milliseconds(20)};
            Teacher gym(QStringLiteral("educacionfisica"), kPhysicalEducation);
            gym.load();
            gym.newChannel(patient, tellWaiting); // the save's first step to hear of is the wait
            gym.grade(kStudents.at(0), {{"efo", "NT"}});
            gymResult = gym.save();
            gymMemo = gym.memo;
        });
        // The tutor goes on to upload only once the other save is waiting for the lock.
        ASSERT_EQ(waiting.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    });
    ASSERT_EQ(tutor.save(channel).outcome, ExchangeSave::Outcome::Sent);
    gymProgram.join();

    ASSERT_EQ(gymResult.outcome, ExchangeSave::Outcome::Sent) << gymResult.message.toStdString();
    EXPECT_TRUE(gymResult.merged);
    ASSERT_EQ(gymMemo.size(), 2);
    EXPECT_TRUE(gymMemo.at(0).startsWith(
        QStringLiteral("Se ha esperado a que otro docente terminase de guardar este grupo (tutor, ")));
    EXPECT_EQ(gymMemo.at(1), tz::test::kChanged);
    const GroupGradeFile::Contents server = onServer();
    EXPECT_EQ(field(server, kStudents.at(0), 12), QStringLiteral("SB"));
    EXPECT_EQ(field(server, kStudents.at(0), 20), QStringLiteral("NT"));
    EXPECT_EQ(serverNames(), QStringList{kFileName});
}

// ---------------------------------------------------------------------------------------------------
// The save cycle under faults. Each row is a script of saves by two to five teachers, each owning one
// column: saves in turn, saves run from inside another save's steps (nested as deep as the row says),
// the connection cut at a step, and the program killed between its upload and the rename. After every
// save, no teacher's last sent grade may be missing from the server, and every save that did not send
// must say why and leave the teacher's grade in the tables; at the end, one more save each (a while
// later, so any lock left behind is stale) sends everything and leaves nothing but the file.

namespace {

struct Save;

// What happens before a step: other teachers' whole saves, then a fault.
struct At {
    Step step;
    std::vector<Save> saves;
    std::optional<Fault> fault;
};

struct Save {
    int teacher;
    std::vector<At> at;
};

// A top-level event: a save, or "later" (every lock on the server grows stale).
struct Event {
    std::optional<Save> save;
};

Event save(int teacher, std::vector<At> at = {}) {
    return {Save{teacher, std::move(at)}};
}
Save inner(int teacher, std::vector<At> at = {}) {
    return Save{teacher, std::move(at)};
}
At crossed(Step step, std::vector<Save> saves) {
    return At{step, std::move(saves), std::nullopt};
}
At fault(Step step, Fault kind) {
    return At{step, {}, kind};
}
const Event kLater{};

// Teacher `first` saves, and before its lock the next teacher's save runs, and so on up to `last`.
Save nestedBeforeLocks(int first, int last) {
    return first == last ? inner(first)
                         : inner(first, {crossed(Step::Lock, {nestedBeforeLocks(first + 1, last)})});
}

struct Row {
    const char* name;
    int teachers;
    std::vector<Event> events;
    // One letter per save, in the order the saves began: S sent, B busy, U unchecked, F upload
    // failed, K killed.
    const char* outcomes;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

const QString kColumns[] = {QStringLiteral("cno"), QStringLiteral("cso"), QStringLiteral("lco"),
                            QStringLiteral("mao"), QStringLiteral("efo")};
const QString kGrades[] = {QStringLiteral("IN"), QStringLiteral("SU"), QStringLiteral("BI"),
                           QStringLiteral("NT"), QStringLiteral("SB")};

class SaveFaults : public GroupExchangeTest, public ::testing::WithParamInterface<Row> {
public:
    // Runs one save of the script; returns once it has ended, or its program was killed.
    void run(const Save& script) {
        Teacher& teacher = *m_teachers.at(std::size_t(script.teacher));
        Track& track = m_tracks.at(std::size_t(script.teacher));
        const QString column = kColumns[script.teacher];
        const QString grade = kGrades[track.grades++ % 5];
        teacher.grade(kStudents.at(0), {{column, grade}});
        track.unsent.append(grade);
        const qsizetype slot = m_outcomes.size();
        m_outcomes += u'?';
        teacher.memo.clear();

        FaultyChannel channel(*teacher.channel, *teacher.session, serverFolder(), kFileName);
        for (const At& at : script.at)
            if (at.fault)
                channel.faults[at.step] = *at.fault;
        channel.beforeStep = [&](Step step) {
            for (const At& at : script.at)
                if (at.step == step)
                    for (const Save& other : at.saves)
                        run(other);
        };
        try {
            const ExchangeSave::Result result = teacher.save(channel);
            m_outcomes[slot] = letterOf(result.outcome);
            if (result.outcome == ExchangeSave::Outcome::Sent) {
                track.sent = grade;
                track.unsent.clear();
            } else {
                EXPECT_FALSE(result.message.isEmpty()) << "a save that did not send says why";
                EXPECT_EQ(teacher.value(kStudents.at(0), column), grade) << "the tables keep the work";
            }
        } catch (const Killed&) {
            m_outcomes[slot] = u'K';
            // The program starts again and loads the group: the work of the killed save is gone.
            teacher.newChannel();
            teacher.load();
        }
        expectNoSentGradeLost();
    }

    void playEvents(const std::vector<Event>& events) {
        for (const Event& event : events) {
            if (event.save)
                run(*event.save);
            else
                ageLocks();
        }
    }

    void expectNoSentGradeLost() {
        for (std::size_t t = 0; t < m_tracks.size(); ++t) {
            const QString onServer = serverValue(kColumns[t]);
            EXPECT_TRUE(onServer == m_tracks[t].sent || m_tracks[t].unsent.contains(onServer))
                << "teacher " << t << " sent " << m_tracks[t].sent.toStdString() << ", the server holds "
                << onServer.toStdString();
        }
    }

protected:
    struct Track {
        int grades = 0;
        QString sent;       // the grade of the teacher's last sent save
        QStringList unsent; // the grades given since
    };

    void SetUp() override {
        GroupExchangeTest::SetUp();
        m_reader = tz::test::gradeTables(QStringLiteral("lector"));
        for (const QString& numero : kStudents)
            tz::test::addStudent(m_reader, numero);
        for (int t = 0; t < GetParam().teachers; ++t) {
            m_teachers.push_back(std::make_unique<Teacher>(QStringLiteral("docente%1").arg(t),
                                                           OwnedColumns{{kColumns[t]}, false}));
            m_teachers.back()->load();
        }
        m_tracks.resize(m_teachers.size());
    }
    void TearDown() override {
        m_teachers.clear();
        m_reader = {};
        tz::db::close(QStringLiteral("lector"));
        GroupExchangeTest::TearDown();
    }

    // "Later": every lock file in the folder is old enough to be stale.
    void ageLocks() const {
        const qint64 when = QDateTime::currentSecsSinceEpoch() - 3 * 60;
        const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
        for (const QString& name : serverNames())
            if (name.endsWith(QLatin1String(".lock")))
                ::utimes(QFile::encodeName(serverFolder() + u'/' + name).constData(), times);
    }

    QString serverValue(const QString& column) {
        tz::db::run(m_reader, QStringLiteral("DELETE FROM eval"));
        if (QFile::exists(serverFile()))
            GroupGradeFile::actualizanotas(m_reader, tz::test::selectionP3A(QStringLiteral("F")),
                                           GroupGradeFile::read(serverFile()),
                                           GroupGradeFile::Variant::Tutor);
        const QString value = tz::test::evalValue(m_reader, kStudents.at(0), QStringLiteral("F"), column);
        return value == QLatin1String("<sin fila>") ? QString() : value;
    }

    static QChar letterOf(ExchangeSave::Outcome outcome) {
        switch (outcome) {
        case ExchangeSave::Outcome::Sent:
            return u'S';
        case ExchangeSave::Outcome::Busy:
            return u'B';
        case ExchangeSave::Outcome::Unchecked:
            return u'U';
        case ExchangeSave::Outcome::UploadFailed:
            return u'F';
        case ExchangeSave::Outcome::EmptyNotSent:
            break;
        }
        return u'E';
    }

    std::vector<std::unique_ptr<Teacher>> m_teachers;
    std::vector<Track> m_tracks;
    QSqlDatabase m_reader;
    QString m_outcomes;
};

} // namespace

TEST_P(SaveFaults, NoTeachersSentGradeIsLostAndEveryFailureIsReported) {
    const Row& row = GetParam();
    playEvents(row.events);
    EXPECT_EQ(m_outcomes, QString::fromLatin1(row.outcomes));

    // A while later every teacher saves once more, in turn: all of it reaches the server.
    ageLocks();
    m_outcomes.clear();
    for (std::size_t t = 0; t < m_teachers.size(); ++t) {
        Teacher& teacher = *m_teachers[t];
        teacher.memo.clear();
        EXPECT_EQ(teacher.save().outcome, ExchangeSave::Outcome::Sent) << "teacher " << t;
        m_tracks[t].sent = teacher.value(kStudents.at(0), kColumns[t]);
        m_tracks[t].unsent.clear();
    }
    for (std::size_t t = 0; t < m_teachers.size(); ++t)
        EXPECT_EQ(serverValue(kColumns[t]), m_tracks[t].sent) << "teacher " << t;
    EXPECT_EQ(serverNames(), QStringList{kFileName}) << "no lock or upload leftover remains";
}

namespace {

using enum Step;

const Row kRows[] = {
    {"InTurn", 3, {save(0), save(1), save(2), save(0)}, "SSSS"},
    // Another teacher's save before each step: before the lock it goes through, after it the lock
    // refuses it; the refused grade goes with that teacher's next save.
    {"CrossedAtEachStep",
     2,
     {save(0, {crossed(Download, {inner(1)})}), save(0, {crossed(Recheck, {inner(1)})}),
      save(0, {crossed(Upload, {inner(1)})}), save(0, {crossed(Unlock, {inner(1)})}),
      save(0, {crossed(Lock, {inner(1)})})},
     "SBSBSBSBSS"},
    {"FiveNestedBeforeTheirLocks", 5, {Event{nestedBeforeLocks(0, 4)}}, "SSSSS"},
    {"FiveInterleaved",
     5,
     {save(0, {crossed(Lock, {inner(1, {crossed(Upload, {inner(2)})}), inner(3)}),
               crossed(Recheck, {inner(4)})}),
      save(2, {crossed(Download, {inner(1, {crossed(Lock, {inner(3)})})})}), save(4)},
     "SSBSBSBBS"},
    {"DroppedBeforeEachStep",
     2,
     {save(0, {fault(Lock, Fault::Drop), fault(Download, Fault::Drop), fault(Recheck, Fault::Drop),
               fault(Upload, Fault::Drop), fault(Unlock, Fault::Drop)}),
      save(1)},
     "SS"},
    // A lock whose release never reached the server holds up the others until its owner saves again.
    {"LostAtEachStep",
     2,
     {save(0, {fault(Lock, Fault::Lost)}), save(0, {fault(Download, Fault::Lost)}),
      save(0, {fault(Recheck, Fault::Lost)}), save(0, {fault(Upload, Fault::Lost)}),
      save(0, {fault(Unlock, Fault::Lost)}), save(1), save(0), save(1)},
     "UUUFSBSS"},
    // A lock taken without its answer is the owner's own at the next save; an upload done without its
    // answer is merged by the others like any other.
    {"AnswerLostAtEachStep",
     2,
     {save(0, {fault(Lock, Fault::LostReply)}), save(1), save(0, {fault(Download, Fault::LostReply)}),
      save(0, {fault(Recheck, Fault::LostReply)}), save(0, {fault(Upload, Fault::LostReply)}), save(1),
      save(0, {fault(Unlock, Fault::LostReply)}), save(1)},
     "UBUUFSSS"},
    // The killed program's lock holds the others up until it is stale; then the next save breaks it
    // and clears the ".part" file.
    {"KilledBetweenUploadAndRename",
     3,
     {save(0, {fault(Upload, Fault::Crash)}), save(1), kLater, save(1), save(0), save(2)},
     "KBSSS"},
    {"KilledWhileOthersCross",
     4,
     {save(0, {crossed(Download, {inner(1)}), fault(Upload, Fault::Crash)}),
      save(2, {crossed(Lock, {inner(3)})}), kLater, save(3, {crossed(Upload, {inner(2)})}), save(2), save(0),
      save(1)},
     "KBBBSBSSS"},
    {"FaultsInsideCrossedSaves",
     3,
     {save(0, {crossed(Lock, {inner(1, {fault(Download, Fault::Drop), fault(Upload, Fault::LostReply)})}),
               fault(Upload, Fault::Drop)}),
      save(2, {fault(Recheck, Fault::Lost)}), save(1)},
     "SFUS"},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Scripts, SaveFaults, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });
