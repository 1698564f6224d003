#pragma once

// A fault-injection table for a database that travels whole between teachers' computers and the
// school's server folder (the end-of-stage report file, the support-plan file), kept enciphered on
// every computer. Two computers edit in turn and interleaved; between their steps the record of
// unsent edits is damaged or lost, the server copy is damaged, the connection is cut in the middle of
// an upload, the program is killed right after a commit, in the middle of an upload or right after
// it, a link to a file elsewhere stands where the working file should be, two programs commit to one
// working file at the same moment, a damaged plain file of the older version stands in the working
// file's place or beside it, the file is opened in a new school year, or a FIFO, a socket or a device
// stands where the working file or a copy kept aside should be. After every step:
// - nothing lost: each computer's last edit is on the server, still unsent on that computer, or in a
//   copy kept aside that the teacher was told of, and the file a link points to is as it was;
// - nothing in clear: no file under a computer's folders is a plain database or holds a text that
//   was written, in clear;
// - every step that did not succeed said why, and the rows end with openings, edits and sends that
//   succeed: nothing is blocked for good;
// - nothing waits for ever on a FIFO (a watchdog opens its other end and the step fails).

#include "exchange/databasefileexchange.h"
#include "exchange/databasesyncstate.h"
#include "exchange/exchangetest.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/db/zippeddatabase.h"
#include "platform/sys/files.h"
#include "support/sftpserver.h"
#include "support/specialfiles.h"

#include <array>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <sys/time.h>
#include <utility>
#include <vector>

namespace tz::test {

enum class Act {
    Open,             // the window fetches the server copy and puts it to use
    Edit,             // an editor commits an edit, and nothing follows (as if the program died then)
    Send,             // "GUARDAR": a plain send
    SendAnyway,       // the teacher chose to send over a changed or damaged server copy
    DamageState,      // the record of unsent edits holds values that do not read
    LoseState,        // the record of unsent edits is gone from the file
    DamageServer,     // the server copy is replaced by bytes that are no archive
    CutUpload,        // a send whose connection breaks when the upload's last block is written
    KillMidUpload,    // a send whose program dies at that moment (the lock stays on the server)
    KillAfterUpload,  // a send whose program dies after the upload, before it records it
    LinkInPlace,      // a symbolic link to a plain database elsewhere replaces the working file
    ConcurrentCommit, // two other programs commit an edit to the working file at the same moment
    DamagedOldFile,   // a plain file of the older version that does not read replaces the working file
    DamagedCopyAside, // such a file lies beside the working file, kept aside by the older version
    NewYear,          // the working file is opened in the next school year (other years are cleared)
    // A FIFO, a socket or a device (the step's `special`) where the working file should be, where a
    // server copy is kept aside ("<file>.servidor"), or where the other years' copy goes ("<file>.<year>").
    SpecialInPlace,
    SpecialAside,
    SpecialYearCopy,
};

struct Step {
    Act act;
    int computer = 0;
    Special special = Special::Fifo; // the Special* acts
};

struct FaultRow {
    const char* name;
    std::vector<Step> steps;
    // One letter per Open, per send of any kind, per concurrent commit and per new year, in order.
    // Open: A adopted, H already held, K kept aside, M merged, N not on the server, F failed. Send:
    // S sent, M sent after a merge, C server copy changed, D server copy damaged, B busy, F failed.
    // Concurrent commit: R one program saved and the other was refused with its message. New year:
    // Y the other years were kept aside first, E nothing needed keeping.
    const char* letters;
};

inline std::string rowName(const ::testing::TestParamInfo<FaultRow>& info) {
    return info.param.name;
}

inline void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

// What one kind of file offers the table. Computer c edits only its own row, so that each
// computer's last edit can be looked for in any copy.
class TravellingFile {
public:
    struct Outcome {
        QChar letter;
        QString message; // what the teacher was told
        QString aside;   // a readable copy kept aside, as told in the message
    };

    virtual ~TravellingFile() = default;
    virtual QString fileName() const = 0;
    // The folder under which computer c keeps everything of its own (working file, program folder).
    virtual QString folderOf(int computer) const = 0;
    virtual QString databaseOf(int computer) const = 0;
    virtual void edit(int computer, const QString& text) = 0;
    // The same edit as one statement and its values, as another program would commit it.
    virtual std::pair<QString, QVariantList> editStatement(int computer, const QString& text) const = 0;
    // The working file opened in the school year after the edits' one.
    virtual Outcome newYear(int /*computer*/) { return {u'?', QStringLiteral("sin año nuevo"), {}}; }
    // Where newYear() keeps the other years' unsent texts first.
    virtual QString yearCopyOf(int /*computer*/) const { return {}; }
    // Computer c's row in `database`, read without writing anything; empty when it has none.
    virtual QString textIn(const QString& database, int computer) const = 0;
    virtual Outcome open(int computer, sftp::Session& session) = 0;
    virtual Outcome send(int computer, sftp::Session& session, bool anyway,
                         const sftp::Progress& progress) = 0;
};

// The letter and message of a send that did not go through; a send that did is each file's own.
inline TravellingFile::Outcome refusedSend(const tz::exchange::DatabaseSend& sent) {
    switch (sent.outcome) {
    case tz::exchange::DatabaseSendOutcome::ServerChanged:
        return {u'C', sent.message, {}};
    case tz::exchange::DatabaseSendOutcome::ServerDamaged:
        return {u'D', sent.message, {}};
    case tz::exchange::DatabaseSendOutcome::Busy:
        return {u'B', sent.message, {}};
    case tz::exchange::DatabaseSendOutcome::Sent: // not refused: the caller's to tell
    case tz::exchange::DatabaseSendOutcome::NoConnection:
    case tz::exchange::DatabaseSendOutcome::Failed:
        break;
    }
    return {u'F', sent.message, {}};
}

// The steps of a row, as the tables spell them.
namespace steps {
inline Step open(int c) {
    return {Act::Open, c};
}
inline Step edit(int c) {
    return {Act::Edit, c};
}
inline Step send(int c) {
    return {Act::Send, c};
}
inline Step anyway(int c) {
    return {Act::SendAnyway, c};
}
inline Step fault(Act act, int c = 0) {
    return {act, c};
}
inline Step special(Act act, Special kind, int c = 0) {
    return {act, c, kind};
}
} // namespace steps

// Reads computer c's row from a database through a read-only connection of its own.
template <typename Read> QString readOnly(const QString& database, Read read) {
    if (!QFileInfo(database).isFile())
        return {};
    const QString name = QStringLiteral("faults-read");
    QString text;
    try {
        const QSqlDatabase db = tz::db::EncryptedDatabase::open(
            database, QStringLiteral("pupitresmadrugador"), name, tz::db::EncryptedDatabase::Mode::ReadOnly);
        text = read(db);
    } catch (const tz::Error&) {
    }
    tz::db::close(name);
    return text;
}

// A pupil's text written by an older version in clear, and one in a file elsewhere that a link points
// to: neither may ever be found in clear under a computer's folders.
inline const QString kDamagedSecret = QStringLiteral("Texto antiguo de Íñigo Zúñiga");
inline const QString kOutsideSecret = QStringLiteral("Informe ajeno de Begoña Muñoz");

// Every encoding in which a program could write `text`.
inline bool holdsInClear(const QByteArray& bytes, const QString& text) {
    return bytes.contains(text.toUtf8()) || bytes.contains(text.toLatin1()) ||
           bytes.contains(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
}

// A plain SQLite file holding `text`.
inline void writePlainDatabase(const QString& path, const QString& text) {
    const QString name = QStringLiteral("faults-plain");
    {
        const QSqlDatabase db = tz::db::openFile(path, name);
        tz::db::run(db, QStringLiteral("CREATE TABLE textos (texto TEXT)"));
        tz::db::run(db, QStringLiteral("INSERT INTO textos VALUES (?)"), {text});
    }
    tz::db::close(name);
}

// A plain file of the older version that no longer reads: its schema page is overwritten, and its
// pupil's text is still there in clear.
inline void writeDamagedOldFile(const QString& path) {
    QFile::remove(path);
    writePlainDatabase(path, kDamagedSecret);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(100);
    file.write(QByteArray(200, '\xff'));
    file.close();
}

class DatabaseFaults : public ExchangeTest, public ::testing::WithParamInterface<FaultRow> {
protected:
    virtual TravellingFile& file() = 0;

    // Two other programs commit an edit of computer c's at the same moment, several times over: each
    // time one is told it saved and its edit is the computer's last one, and the other is refused
    // with its message. (Without the lock that serialises them, both are told so in about a third of
    // the rounds here, and one edit is lost.)
    TravellingFile::Outcome concurrentCommit(int c, QString& last, int& version) {
        constexpr int kRounds = 5;
        // A file the size of a whole school's reports: writing it back takes a while, as it does in a
        // school, so that the two commits overlap.
        const QString name = QStringLiteral("faults-filler");
        {
            const QSqlDatabase db = tz::db::EncryptedDatabase::open(
                file().databaseOf(c), QStringLiteral("pupitresmadrugador"), name);
            QByteArray filler(4 << 20, Qt::Uninitialized);
            for (char& byte : filler)
                byte = char(QRandomGenerator::global()->generate());
            tz::db::run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS relleno (datos BLOB)"));
            tz::db::run(db, QStringLiteral("INSERT INTO relleno VALUES (?)"), {filler});
        }
        tz::db::close(name);
        QString refusal;
        for (int round = 0; round < kRounds; ++round) {
            std::array<QString, 2> texts;
            std::array<QProcess, 2> programs;
            for (std::size_t i = 0; i < programs.size(); ++i) {
                texts[i] = QStringLiteral("equipo %1, versión %2, otro programa").arg(c).arg(++version);
                const auto [statement, values] = file().editStatement(c, texts[i]);
                QStringList arguments{file().databaseOf(c), QStringLiteral("pupitresmadrugador"), statement};
                for (const QVariant& value : values)
                    arguments.append(value.toString());
                programs[i].start(QStringLiteral(TZ_DATABASE_COMMITTER), arguments);
            }
            for (QProcess& program : programs) {
                while (!program.canReadLine() && program.waitForReadyRead(30000)) {
                }
                if (program.readLine().trimmed() != "listo")
                    return {u'?', QString::fromUtf8(program.readAllStandardOutput()), {}};
            }
            // Both at the same moment, a little ahead so that both are waiting for it.
            const QByteArray moment = QByteArray::number(QDateTime::currentMSecsSinceEpoch() + 300) + '\n';
            for (QProcess& program : programs) {
                program.write(moment);
                program.waitForBytesWritten(30000);
            }
            QStringList told;
            int saved = -1;
            for (std::size_t i = 0; i < programs.size(); ++i) {
                programs[i].closeWriteChannel();
                programs[i].waitForFinished(60000);
                const QString answer = QString::fromUtf8(programs[i].readAllStandardOutput()).trimmed();
                if (answer == u"guardado")
                    saved = saved < 0 ? int(i) : 2;
                else
                    told.append(answer);
            }
            if (saved < 0 || saved > 1 || told.size() != 1 ||
                !told.first().contains(QStringLiteral("ha cambiado")))
                return {u'?', QStringLiteral("ronda %1: %2").arg(round).arg(told.join(u'\n')), {}};
            last = texts[std::size_t(saved)];
            refusal = told.first();
        }
        return {u'R', refusal, {}};
    }

    // Nothing under a computer's folders is a plain database or holds a written text in clear.
    void expectNothingInClear(const QStringList& texts, int stepNumber) {
        for (int k = 0; k < 2; ++k) {
            QDirIterator files(file().folderOf(k), QDir::Files | QDir::Hidden | QDir::NoSymLinks,
                               QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString path = files.next();
                const QByteArray bytes = tz::sys::readFile(path);
                EXPECT_FALSE(bytes.startsWith(QByteArray("SQLite format 3\0", 16)))
                    << "after step " << stepNumber << ", a plain database: " << path.toStdString();
                for (const QString& text : texts) {
                    EXPECT_FALSE(holdsInClear(bytes, text))
                        << "after step " << stepNumber << ", \"" << text.toStdString() << "\" in clear in "
                        << path.toStdString();
                }
            }
        }
    }

    QString serverFile() { return serverCentreFolder() + QStringLiteral("/ENV/") + file().fileName(); }

    // "Later": every lock in the folder is old enough to be broken.
    void ageLocks() {
        const qint64 when = QDateTime::currentSecsSinceEpoch() - 3 * 60;
        const timeval times[2] = {{time_t(when), 0}, {time_t(when), 0}};
        const QDir folder(serverCentreFolder() + QStringLiteral("/ENV"));
        for (const QString& name : folder.entryList({QStringLiteral("*.lock")}, QDir::Files))
            ::utimes(QFile::encodeName(folder.filePath(name)).constData(), times);
    }

    QString onServer(int computer) { return file().textIn(serverFile(), computer); }

    struct Killed {};

    // A send whose fault, if any, strikes when the upload's last block has been written (before the
    // server puts the file in place).
    TravellingFile::Outcome faultySend(int c, bool anyway, std::optional<Act> fault) {
        ageLocks();
        const int transfersBeforeUpload = QFile::exists(serverFile()) ? 1 : 0;
        int ended = 0;
        std::optional<tz::exchange::DatabaseSyncState> stateAtUpload;
        const sftp::Progress progress = [&](qint64 done, qint64 total) {
            if (done != total || ++ended != transfersBeforeUpload + 1 || !fault)
                return true;
            switch (*fault) {
            case Act::CutUpload:
                sftpServer().killConnections();
                break;
            case Act::KillMidUpload:
                throw Killed{};
            case Act::KillAfterUpload:
                stateAtUpload = tz::exchange::DatabaseSyncState::load(file().databaseOf(c),
                                                                      QStringLiteral("pupitresmadrugador"));
                break;
            default:
                break;
            }
            return true;
        };
        sftp::Session s = session();
        TravellingFile::Outcome outcome;
        try {
            outcome = file().send(c, s, anyway, progress);
        } catch (const Killed&) {
            s.abort();
            return {QChar(u'F'), QStringLiteral("(el programa se cerró)"), {}};
        }
        if (stateAtUpload) // the program dies before it records the send
            stateAtUpload->save(file().databaseOf(c), QStringLiteral("pupitresmadrugador"));
        return outcome;
    }

    // `endsOnServer`: every computer's last edit must be on the server once the row has run.
    void play(const FaultRow& row, bool endsOnServer) {
        std::vector<QString> last(2);
        QStringList written{kDamagedSecret, kOutsideSecret};
        // The file elsewhere that a link points to, and what it held.
        const QString outside = temporaryFolder() + QStringLiteral("/fuera/informe.sqlite");
        QByteArray outsideBytes;
        QStringList asides;
        QString letters;
        QStringList told; // what each step told the teacher, to show when the letters differ
        int version = 0;
        const auto record = [&](const TravellingFile::Outcome& outcome, const char* what) {
            letters.append(outcome.letter);
            told.append(
                QStringLiteral("%1 %2: %3").arg(QLatin1String(what), outcome.letter, outcome.message));
            const bool done = QStringLiteral("AHNSME").contains(outcome.letter);
            if (!done) {
                EXPECT_FALSE(outcome.message.isEmpty())
                    << what << " " << char(outcome.letter.unicode()) << ": a failure must say why";
            }
            if (!outcome.aside.isEmpty()) {
                EXPECT_TRUE(outcome.message.contains(outcome.aside)) << "the teacher is told where";
                asides.append(outcome.aside);
            }
        };
        // A step that waits on a FIFO for this long is hung: the watchdog lets it go on, and says so.
        HangWatch hangs(std::chrono::seconds(20));
        QStringList fifos;
        for (const Step& step : row.steps) {
            const bool special = step.act == Act::SpecialInPlace || step.act == Act::SpecialAside ||
                                 step.act == Act::SpecialYearCopy;
            if (special && step.special == Special::Device && ::geteuid() != 0)
                GTEST_SKIP() << "only root makes a device";
        }
        const auto putSpecial = [&](Special kind, const QString& path) {
            QFile::remove(path);
            EXPECT_TRUE(makeSpecial(kind, path)) << path.toStdString();
            if (kind == Special::Fifo)
                fifos.append(path);
        };
        int stepNumber = 0;
        for (const Step& step : row.steps) {
            ++stepNumber;
            const int c = step.computer;
            const QString database = file().databaseOf(c);
            for (const QString& fifo : std::as_const(fifos))
                hangs.watch(fifo);
            switch (step.act) {
            case Act::Open: {
                sftp::Session s = session();
                record(file().open(c, s), "open");
                break;
            }
            case Act::Edit:
                last[std::size_t(c)] = QStringLiteral("equipo %1, versión %2").arg(c).arg(++version);
                file().edit(c, last[std::size_t(c)]);
                written.append(last[std::size_t(c)]);
                break;
            case Act::LinkInPlace:
                QDir().mkpath(QFileInfo(outside).absolutePath());
                QFile::remove(outside);
                writePlainDatabase(outside, kOutsideSecret);
                outsideBytes = tz::sys::readFile(outside);
                ASSERT_TRUE(QFile::remove(database));
                ASSERT_TRUE(QFile::link(outside, database));
                break;
            case Act::ConcurrentCommit:
                record(concurrentCommit(c, last[std::size_t(c)], version), "concurrent commit");
                written.append(last[std::size_t(c)]);
                break;
            case Act::DamagedOldFile:
                writeDamagedOldFile(database);
                break;
            case Act::DamagedCopyAside:
                writeDamagedOldFile(database + QStringLiteral(".danado"));
                break;
            case Act::NewYear:
                record(file().newYear(c), "new year");
                break;
            case Act::SpecialInPlace:
                putSpecial(step.special, database);
                break;
            case Act::SpecialAside:
                putSpecial(step.special, database + QStringLiteral(".servidor"));
                break;
            case Act::SpecialYearCopy:
                putSpecial(step.special, file().yearCopyOf(c));
                break;
            case Act::Send:
                record(faultySend(c, false, std::nullopt), "send");
                break;
            case Act::SendAnyway:
                record(faultySend(c, true, std::nullopt), "send anyway");
                break;
            case Act::CutUpload:
            case Act::KillMidUpload:
            case Act::KillAfterUpload:
                record(faultySend(c, false, step.act), "faulty send");
                break;
            case Act::DamageState:
            case Act::LoseState: {
                const QString name = QStringLiteral("faults-damage");
                {
                    const QSqlDatabase db =
                        tz::db::EncryptedDatabase::open(database, QStringLiteral("pupitresmadrugador"), name);
                    if (step.act == Act::DamageState)
                        tz::db::run(db,
                                    QStringLiteral("UPDATE estadoenvio SET pendiente = 'x', tamano = 'y', "
                                                   "modificado = NULL, enviando = 'zz'"));
                    else
                        tz::db::run(db, QStringLiteral("DROP TABLE estadoenvio"));
                }
                tz::db::close(name);
                break;
            }
            case Act::DamageServer:
                putOnServer(QStringLiteral("ENV/") + file().fileName(), QByteArray("esto no es un archivo"));
                break;
            }
            hangs.settle();
            EXPECT_TRUE(hangs.hung().isEmpty())
                << "step " << stepNumber << " waited on a FIFO: " << hangs.hung().join(u' ').toStdString();
            if (!outsideBytes.isEmpty()) {
                EXPECT_EQ(tz::sys::readFile(outside), outsideBytes)
                    << "after step " << stepNumber << ", the file a link pointed to changed";
            }
            // An older version's plain file is what the two damage steps put there themselves.
            if (step.act != Act::DamagedOldFile && step.act != Act::DamagedCopyAside)
                expectNothingInClear(written, stepNumber);
            for (int k = 0; k < 2; ++k) {
                const QString& edit = last[std::size_t(k)];
                if (edit.isEmpty())
                    continue;
                const bool sent = onServer(k) == edit;
                const bool unsentHere = file().textIn(file().databaseOf(k), k) == edit &&
                                        tz::exchange::DatabaseSyncState::load(
                                            file().databaseOf(k), QStringLiteral("pupitresmadrugador"))
                                            .unsent;
                bool keptAside = false;
                for (const QString& aside : asides)
                    keptAside = keptAside || file().textIn(aside, k) == edit;
                EXPECT_TRUE(sent || unsentHere || keptAside)
                    << "after step " << stepNumber << ", computer " << k << "'s last edit \""
                    << edit.toStdString() << "\" is lost";
            }
        }
        EXPECT_EQ(letters.toStdString(), std::string(row.letters)) << told.join(u'\n').toStdString();
        for (int k = 0; endsOnServer && k < 2; ++k) {
            if (!last[std::size_t(k)].isEmpty()) {
                EXPECT_EQ(onServer(k), last[std::size_t(k)]) << "computer " << k;
            }
        }
    }
};

} // namespace tz::test
