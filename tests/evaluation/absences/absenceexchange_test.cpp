/*
 * Runs AbsenceExchange against a test SFTP server to show that absence marks made on two computers
 * of one tutor reach the group's server file, and each other, without loss. Computer bundles one
 * machine's work folder, work database, SFTP session and exchange; each test loads through a fresh
 * SessionChannel, edits the local register, then saves, which merges with the server copy under
 * its lock and uploads. The fixture's helpers write and read the server file directly. The second
 * half hands AbsenceStation, the same setup with a FaultyChannel, to the shared fault-injection
 * table, which checks that every edit ends on the server or stays recorded as unsent.
 */
#include "absencetables.h"
#include "evaluation/absences/absenceexchange.h"
#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/groupexchangefixture.h"
#include "evaluation/common/unsentfaults.h"
#include "evaluation/common/unsentwork.h"
#include "exchange/serverconnection.h"
#include "platform/db/database.h"
#include "platform/sftp/session.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using tz::evaluation::Absence;
using tz::evaluation::AbsenceExchange;
using tz::evaluation::AbsenceFile;
using tz::evaluation::AbsenceRegister;
using tz::evaluation::ExchangeSave;
using tz::evaluation::SessionChannel;
using tz::exchange::ExchangeLocation;
using tz::exchange::TransferOutcome;
using tz::test::kAbsenceCentre;
using tz::test::kAbsenceYear;

namespace tz::evaluation {
// Lets gtest print an Absence when an EXPECT_EQ on lists fails: number, ISO date, J or N followed
// by the session, then the observation.
void PrintTo(const Absence& a, std::ostream* out) {
    *out << a.numero.toStdString() << ' ' << a.fecha.toString(Qt::ISODate).toStdString() << ' '
         << (a.justificada ? "J" : "N") << a.sesion.toStdString() << ' ' << a.observa.toStdString();
}
} // namespace tz::evaluation

namespace {

const QString kGroup = QStringLiteral("P3A");
const QString kFile = QStringLiteral("2026P3A_F.csv");

// Months from September on fall in the school year's first calendar year and earlier months in its
// second, matching kAbsenceYear.
Absence absence(const char* numero, int month, int day, bool justified = true, const char* sesion = "1",
                const char* observa = "") {
    return {kAbsenceYear, QLatin1String(numero), QDate(month >= 9 ? 2026 : 2027, month, day),
            justified,    QLatin1String(sesion), QString::fromUtf8(observa)};
}

// One of the tutor's computers: its own work folder, work database and connection.
struct Computer {
    QString name;
    QTemporaryDir work;
    QSqlDatabase db;
    std::unique_ptr<tz::sftp::Session> session;
    std::unique_ptr<AbsenceExchange> exchange;
    QStringList memo;

    // Without a server argument the session uses the configured parameters; a test passes its own
    // to point one computer at a closed port.
    explicit Computer(const QString& connection, std::optional<tz::sftp::ConnectionParameters> server = {})
        : name(connection) {
        // Each computer opens the database under its own connection name and enrols the same three
        // students in the group, so both registers accept the same numbers.
        db = tz::test::absenceTables(connection, work.filePath(QStringLiteral("trabajo.sqlite")));
        for (const char* numero : {"000101", "000102", "000103"})
            tz::test::enrol(db, QLatin1String(numero), kGroup);
        session = std::make_unique<tz::sftp::Session>(
            server.value_or(tz::exchange::ServerConnection::parametersFromSettings()));
        exchange = std::make_unique<AbsenceExchange>(db, kAbsenceYear, kGroup, kAbsenceCentre);
    }
    // The exchange is reset before the session because the channels handed to load refer to
    // *session. The QSqlDatabase handle is dropped before its named connection is closed.
    ~Computer() {
        exchange.reset();
        session.reset();
        db = {};
        tz::db::close(name);
    }
    // The lock owner carries "equipo-" plus the computer name; the lock test looks for
    // "equipo-aula" in the busy message.
    tz::exchange::LockOwner owner() const {
        return {QStringLiteral("Tutora"), QStringLiteral("equipo-") + name};
    }
    // Every call builds a new channel on this computer's session and work folder, with the quick
    // lock setting so that a save facing a held lock gives up soon.
    std::unique_ptr<SessionChannel> channel() {
        return std::make_unique<SessionChannel>(*session,
                                                ExchangeLocation(kAbsenceCentre, kFile, {}, work.path()),
                                                owner(), tz::test::kQuickLock);
    }
    AbsenceExchange::Loaded load() { return exchange->load(channel()); }
    // Lines the save reports are kept in memo for the malformed-line test; the second callback
    // always answers true.
    ExchangeSave::Result save() {
        return exchange->save([this](const QString& line) { memo.append(line); }, [] { return true; });
    }
    // Marks go straight into the local register; nothing reaches the server until save.
    void mark(const Absence& a) { exchange->store().insert(a, kAbsenceCentre); }
    QList<Absence> held() const { return exchange->store().ofYear(kAbsenceYear); }
};

class AbsenceExchangeTest : public tz::test::GroupExchangeTest {
protected:
    QString absenceFile() const { return serverFolder() + u'/' + kFile; }
    QList<Absence> onServer() const { return AbsenceFile::read(absenceFile(), kAbsenceYear).absences; }
    // The file is written atomically into the server folder and then given to the SFTP account, so
    // the exchange can read and replace it.
    void putAbsences(const QByteArray& bytes) const {
        tz::sys::writeFileAtomically(absenceFile(), bytes);
        tz::test::sftpServer().giveToAccount(absenceFile());
    }
};

} // namespace

// The tutor marks on the classroom computer and at home; each saves without reloading first. Every
// day marked, changed or removed on either reaches the server and the other computer.
TEST_F(AbsenceExchangeTest, TwoComputersOfTheSameTutorExchangeTheMonthWithoutLoss) {
    Computer classroom(QStringLiteral("aula")), home(QStringLiteral("casa"));
    EXPECT_EQ(classroom.load().transfer.outcome, TransferOutcome::NotOnServer);
    EXPECT_EQ(home.load().transfer.outcome, TransferOutcome::NotOnServer);

    classroom.mark(absence("000101", 10, 5));
    classroom.mark(absence("000102", 10, 7, false, "2"));
    // A session code "R" and a non-ASCII observation check that both fields survive the round
    // trip.
    home.mark(absence("000103", 10, 6, true, "R", "tráfico"));
    EXPECT_EQ(classroom.save().outcome, ExchangeSave::Outcome::Sent);
    const ExchangeSave::Result second = home.save();
    EXPECT_EQ(second.outcome, ExchangeSave::Outcome::Sent);
    // home saved without loading classroom's upload, so its save has to merge; all three days,
    // from both computers, end on the server and in home's register.
    EXPECT_TRUE(second.merged);
    const QList<Absence> all = {absence("000101", 10, 5), absence("000102", 10, 7, false, "2"),
                                absence("000103", 10, 6, true, "R", "tráfico")};
    EXPECT_EQ(onServer(), all);
    EXPECT_EQ(home.held(), all);

    // Next round, again each from what it holds: one removes and justifies, the other adds.
    classroom.exchange->store().remove(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 10, 5));
    classroom.exchange->store().update(QStringLiteral("000102"), kAbsenceYear, QDate(2026, 10, 7), true,
                                       QStringLiteral("justificante; médico"));
    home.mark(absence("000101", 10, 20));
    EXPECT_EQ(home.save().outcome, ExchangeSave::Outcome::Sent);
    EXPECT_EQ(classroom.save().outcome, ExchangeSave::Outcome::Sent);
    const QList<Absence> now = {absence("000101", 10, 20),
                                absence("000102", 10, 7, true, "2", "justificante, médico"),
                                absence("000103", 10, 6, true, "R", "tráfico")};
    EXPECT_EQ(onServer(), now);
    // The reload reports three absences: the removal, the justification and home's new day all
    // came through.
    EXPECT_EQ(home.load().absences, 3);
    EXPECT_EQ(home.held(), now);
}

// While one computer saves (holding the server lock), the other's save waits and then gives up
// without sending; once the lock is released it merges and sends.
TEST_F(AbsenceExchangeTest, ASaveWaitsForTheOtherComputersLock) {
    Computer classroom(QStringLiteral("aula")), home(QStringLiteral("casa"));
    classroom.load();
    home.load();
    classroom.mark(absence("000101", 11, 3));
    ASSERT_EQ(classroom.save().outcome, ExchangeSave::Outcome::Sent);

    // A second channel of classroom takes the server lock and keeps it, as another save in
    // progress would.
    auto holding = classroom.channel();
    ASSERT_TRUE(holding->lock().acquired());
    home.mark(absence("000102", 11, 4));
    const ExchangeSave::Result busy = home.save();
    EXPECT_EQ(busy.outcome, ExchangeSave::Outcome::Busy);
    EXPECT_TRUE(busy.message.contains(QStringLiteral("equipo-aula"))) << busy.message.toStdString();
    // The busy save sent nothing: the server still holds only classroom's day.
    EXPECT_EQ(onServer(), QList<Absence>{absence("000101", 11, 3)});

    holding->unlock();
    // Once the lock is released, the same save merges classroom's day with home's and sends both.
    EXPECT_EQ(home.save().outcome, ExchangeSave::Outcome::Sent);
    EXPECT_EQ(onServer(), (QList<Absence>{absence("000101", 11, 3), absence("000102", 11, 4)}));
}

// A line of the server's copy that is no absence is not taken and travels on in the file sent; while
// the copy holds one, no day is taken away from the register (the line may be that day's).
TEST_F(AbsenceExchangeTest, AMalformedLineIsCountedAndTravelsOn) {
    // "True" in the third field reads as justified; both lines load.
    putAbsences("2026/2027;000101;True;1;;05/10/2026;\r\n2026/2027;000102;True;1;;06/10/2026;\r\n");
    Computer classroom(QStringLiteral("aula"));
    EXPECT_EQ(classroom.load().absences, 2);
    classroom.mark(absence("000103", 10, 8));

    // "Quizá" is no valid justification, so this line cannot be read. The server copy now lacks a
    // valid line for 000102, yet its day stays in the register.
    const QByteArray malformed = "2026/2027;000102;Quizá;1;;06/10/2026;";
    putAbsences("2026/2027;000101;True;1;;05/10/2026;\r\n" + malformed + "\r\n");
    const ExchangeSave::Result result = classroom.save();
    ASSERT_EQ(result.outcome, ExchangeSave::Outcome::Sent) << result.message.toStdString();
    EXPECT_TRUE(classroom.memo.contains(
        QStringLiteral("Se conserva 1 línea del archivo del servidor que no se ha podido leer")))
        << classroom.memo.join(u'\n').toStdString();
    EXPECT_EQ(tz::sys::readFile(absenceFile()), QByteArray("2026/2027;000101;True;1;;05/10/2026;\r\n"
                                                           "2026/2027;000102;True;1;;06/10/2026;\r\n"
                                                           "2026/2027;000103;True;1;;08/10/2026;\r\n") +
                                                    malformed + "\r\n");
    const AbsenceExchange::Loaded loaded = classroom.load();
    ASSERT_EQ(loaded.faults.size(), 1);
    EXPECT_TRUE(loaded.faults.first().startsWith(QStringLiteral("línea 4: la justificación")))
        << loaded.faults.first().toStdString();
    EXPECT_EQ(classroom.held(),
              (QList<Absence>{absence("000101", 10, 5), absence("000102", 10, 6), absence("000103", 10, 8)}));
    // loadLines opens its summary with the count of unreadable lines.
    EXPECT_TRUE(tz::evaluation::loadLines(loaded).first().startsWith(
        QStringLiteral("1 líneas del archivo de faltas del servidor no se han podido leer")));
}

TEST_F(AbsenceExchangeTest, AFailedDownloadNeverEmptiesTheRegister) {
    putAbsences("2026/2027;000101;True;1;;05/10/2026;\r\n");
    {
        Computer classroom(QStringLiteral("aula"));
        ASSERT_EQ(classroom.load().absences, 1);
    }
    tz::sftp::ConnectionParameters unreachable = tz::exchange::ServerConnection::parametersFromSettings();
    // A closed port makes every connection fail, so the load ends in NoConnection.
    unreachable.port = tz::test::closedPort();
    Computer offline(QStringLiteral("sinred"), unreachable);
    offline.mark(absence("000101", 10, 5));
    offline.mark(absence("000102", 10, 9));
    const AbsenceExchange::Loaded loaded = offline.load();
    EXPECT_EQ(loaded.transfer.outcome, TransferOutcome::NoConnection);
    // After a failed download the two local days stay untouched and the cycle is not marked
    // loaded.
    EXPECT_FALSE(loaded.replaced);
    EXPECT_EQ(loaded.absences, 2);
    EXPECT_FALSE(offline.exchange->cycle().isLoaded());
}

// Lines of another school year are not loaded, and travel on in every file sent.
TEST_F(AbsenceExchangeTest, LinesOfOtherYearsTravelOn) {
    // The 2025/2026 line is not counted among the loaded absences, only in otherYears.
    putAbsences("2025/2026;000101;False;1;;05/10/2025;\r\n2026/2027;000101;True;1;;05/10/2026;\r\n");
    Computer classroom(QStringLiteral("aula"));
    const AbsenceExchange::Loaded loaded = classroom.load();
    EXPECT_EQ(loaded.absences, 1);
    EXPECT_EQ(loaded.otherYears, 1);
    classroom.mark(absence("000102", 10, 6));
    ASSERT_EQ(classroom.save().outcome, ExchangeSave::Outcome::Sent);
    // After a save, the current year's lines come first and the other year's line follows at the
    // end.
    EXPECT_EQ(tz::sys::readFile(absenceFile()), QByteArray("2026/2027;000101;True;1;;05/10/2026;\r\n"
                                                           "2026/2027;000102;True;1;;06/10/2026;\r\n"
                                                           "2025/2026;000101;False;1;;05/10/2025;\r\n"));
}

// Days marked or removed on this computer and not sent yet survive a load, whatever the server
// holds; the server's other days come in.
TEST_F(AbsenceExchangeTest, ALoadKeepsTheDaysNotSentYet) {
    struct Case {
        const char* name;
        std::optional<QByteArray> server; // nothing: the group has no file on the server
        QList<Absence> expected;
    };
    const QByteArray agreed =
        "2026/2027;000101;True;1;;05/10/2026;\r\n2026/2027;000102;True;1;;06/10/2026;\r\n";
    // In each case the computer had loaded the agreed copy, removed 000101's day and marked
    // 000103's day, both unsent. With "the same days changed there", both local edits win over the
    // server's changes, and 000102, missing from that copy, is dropped. With "no file", the load
    // still counts as done.
    const Case cases[] = {
        {"the same copy", agreed, {absence("000102", 10, 6), absence("000103", 10, 8, false, "2")}},
        {"another day added there",
         agreed + "2026/2027;000103;True;R;;09/10/2026;\r\n",
         {absence("000102", 10, 6), absence("000103", 10, 8, false, "2"),
          absence("000103", 10, 9, true, "R")}},
        {"the same days changed there",
         "2026/2027;000101;False;3;otra;05/10/2026;\r\n2026/2027;000103;True;1;;08/10/2026;\r\n",
         {absence("000103", 10, 8, false, "2")}},
        {"no file", std::nullopt, {absence("000102", 10, 6), absence("000103", 10, 8, false, "2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        putAbsences(agreed);
        // Each round builds a fresh computer under the same connection name; the previous one
        // closed that connection when its scope ended.
        Computer classroom(QStringLiteral("aula"));
        ASSERT_EQ(classroom.load().absences, 2);
        classroom.exchange->store().remove(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 10, 5));
        classroom.mark(absence("000103", 10, 8, false, "2"));
        if (c.server)
            putAbsences(*c.server);
        else
            QFile::remove(absenceFile());
        classroom.load();
        EXPECT_EQ(classroom.held(), c.expected);
        EXPECT_TRUE(classroom.exchange->cycle().isLoaded());
    }
}

// ---------------------------------------------------------------------------------------------------
// The absence register through the fault-injection table: the tutor's classroom and home computers,
// each marking its own day of a student (marked justified, marked not justified, unmarked in turn).

namespace {

// Station index i edits only student 00010(i+1) on day 5+i, so two stations never touch the same
// key and each outcome can be judged on its own.
class AbsenceStation : public tz::test::Station {
public:
    AbsenceStation(int index, QString serverFolder)
        : m_name(QStringLiteral("faltas%1").arg(index)), m_serverFolder(std::move(serverFolder)),
          m_numero(QStringLiteral("00010%1").arg(index + 1)), m_day(2026, 10, 5 + index) {
        open();
    }
    ~AbsenceStation() override { close(); }

    void load() override {
        // The real channel is wrapped in a FaultyChannel that can interfere with the server copy.
        // The base class member channel keeps a raw pointer to it, cleared when the load throws or
        // leaves the cycle unloaded.
        auto inner = std::make_unique<SessionChannel>(
            *m_session, ExchangeLocation(kAbsenceCentre, kFile, {}, m_work.path()),
            tz::exchange::LockOwner{QStringLiteral("Tutora"), QStringLiteral("equipo-") + m_name},
            tz::test::kQuickLock);
        auto faulty =
            std::make_unique<tz::test::FaultyChannel>(std::move(inner), *m_session, m_serverFolder, kFile);
        channel = faulty.get();
        try {
            m_exchange->load(std::move(faulty));
        } catch (const tz::Error&) {
            channel = nullptr;
        }
        if (!m_exchange->cycle().isLoaded())
            channel = nullptr;
    }
    // Edits cycle through justified, not justified and removed. The fourth edit starts over with
    // "J"; an empty value means the day was removed.
    QString edit() override {
        static const QStringList values{QStringLiteral("J"), QStringLiteral("N"), QString()};
        const QString value = values.at(m_edits++ % values.size());
        if (value.isEmpty())
            m_exchange->store().remove(m_numero, kAbsenceYear, m_day);
        else
            m_exchange->store().insert(
                {kAbsenceYear, m_numero, m_day, value == u"J", QStringLiteral("1"), {}}, kAbsenceCentre);
        return value;
    }
    bool editsCommitAtOnce() const override { return true; }
    ExchangeSave::Result save() override {
        return m_exchange->save({}, [] { return true; });
    }
    // Returns this station's day on a server copy as "J" or "N", or empty when absent, in the same
    // terms edit returns.
    QString onServer(const QByteArray& copy) const override {
        for (const Absence& a : AbsenceFile::parse(copy, kAbsenceYear).absences)
            if (a.numero == m_numero && a.fecha == m_day)
                return a.justificada ? QStringLiteral("J") : QStringLiteral("N");
        return {};
    }
    // An edit counts as kept when the register still holds the value and the day is listed as
    // unsent; if the unsent state is unknown, the listing check is not required.
    bool keepsUnsent(const QString& value) const override {
        const std::optional<Absence> held = AbsenceRegister(m_db).find(m_numero, kAbsenceYear, m_day);
        const QString here =
            held ? (held->justificada ? QStringLiteral("J") : QStringLiteral("N")) : QString();
        const tz::evaluation::UnsentWork unsent(m_db, kFile);
        // An unknown state counts as unsent.
        return here == value &&
               (!unsent.isKnown() || unsent.contains(AbsenceRegister::dayKey(m_numero, m_day)));
    }
    // m_work is kept, so reopening finds the same work database, as a program restart would.
    void restart() override {
        close();
        open();
    }
    // drop removes both state tables and restarts; otherwise only their rows are emptied and the
    // station keeps running.
    void damageState(bool drop) override {
        if (drop) {
            tz::db::run(m_db, QStringLiteral("DROP TABLE trabajo.sinenviar"));
            tz::db::run(m_db, QStringLiteral("DROP TABLE trabajo.sincronia"));
            restart();
            return;
        }
        tz::db::run(m_db, QStringLiteral("DELETE FROM trabajo.sinenviar"));
        tz::db::run(m_db, QStringLiteral("DELETE FROM trabajo.sincronia"));
    }

private:
    // channel stays null until a load succeeds.
    void open() {
        m_db = tz::test::absenceTables(m_name, m_work.filePath(QStringLiteral("trabajo.sqlite")));
        for (const char* numero : {"000101", "000102", "000103"})
            tz::test::enrol(m_db, QLatin1String(numero), kGroup);
        m_session =
            std::make_unique<tz::sftp::Session>(tz::exchange::ServerConnection::parametersFromSettings());
        m_exchange = std::make_unique<AbsenceExchange>(m_db, kAbsenceYear, kGroup, kAbsenceCentre);
        channel = nullptr;
    }
    void close() {
        // channel points at an object handed to the exchange, so it is cleared before the exchange
        // goes.
        channel = nullptr;
        m_exchange.reset();
        m_session.reset();
        m_db = {};
        tz::db::close(m_name);
    }

    QString m_name;
    QString m_serverFolder;
    QString m_numero;
    QDate m_day;
    QTemporaryDir m_work;
    QSqlDatabase m_db;
    std::unique_ptr<tz::sftp::Session> m_session;
    std::unique_ptr<AbsenceExchange> m_exchange;
    int m_edits = 0;
};

// Runs the shared unsent-fault table once for each of its rows.
class AbsenceFaults : public tz::test::UnsentFaultTable,
                      public ::testing::WithParamInterface<tz::test::FaultRow> {};

} // namespace

TEST_P(AbsenceFaults, EveryDayMarkedIsOnTheServerOrKeptUnsent) {
    // The table asks for stations by index; each one gets its own work folder but shares the
    // fixture's server folder.
    play(GetParam(), kFile,
         [this](int index) { return std::make_unique<AbsenceStation>(index, serverFolder()); });
}

INSTANTIATE_TEST_SUITE_P(Table, AbsenceFaults, ::testing::ValuesIn(tz::test::unsentFaultRows()),
                         [](const ::testing::TestParamInfo<tz::test::FaultRow>& info) {
                             return std::string(info.param.name);
                         });
