// The group's end-of-stage report file between two computers of the same tutor and the loopback
// SFTP server, under every fault of the table in tests/exchange/databasefaults.h. The report file is
// never merged: a server copy that would replace unsent edits is kept aside, and a send over a
// changed or damaged server copy keeps that copy aside first.
#include "exchange/databasefaults.h"
#include "stagereports/groupreportsync.h"
#include "stagereports/reportsections.h"
#include "stagereports/tdminfotapa.h"

#include <gtest/gtest.h>
#include <QFileInfo>
#include <QSqlQuery>

using tz::stagereports::GroupReportSync;
using tz::test::Act;
using tz::test::FaultRow;
using tz::test::Special;
using tz::test::Step;
using namespace tz::test::steps;
using tz::test::TravellingFile;

namespace {

const QString kAnno = QStringLiteral("2026");

QString numeroOf(int computer) {
    return QStringLiteral("10000") + QString::number(computer);
}

class ReportFile : public TravellingFile {
public:
    ReportFile(QString centre, QString base) : m_centre(std::move(centre)), m_base(std::move(base)) {}

    QString folderOf(int c) const override { return m_base + QStringLiteral("/equipo") + QString::number(c); }

    GroupReportSync syncOf(int c) const {
        const QString folder = folderOf(c);
        QDir().mkpath(folder + QStringLiteral("/trabajo")); // the program's work folder always exists
        return GroupReportSync(m_centre, QStringLiteral("P6A"), folder + QStringLiteral("/Data"),
                               folder + QStringLiteral("/trabajo"), QStringLiteral("pupitresmadrugador"),
                               {QStringLiteral("Tutora"), QStringLiteral("equipo%1").arg(c)});
    }

    QString fileName() const override { return QStringLiteral("INFOR_P6A.ABS"); }
    QString databaseOf(int c) const override { return syncOf(c).localPath(); }

    void edit(int c, const QString& text) override {
        tz::stagereports::TDMinfotapa dm;
        dm.open(databaseOf(c));
        tz::stagereports::saveCompetenceTexts(dm.database(), tz::stagereports::CompetenceReport::Cycle, kAnno,
                                              numeroOf(c), {text});
    }

    QString yearCopyOf(int c) const override { return databaseOf(c) + u'.' + kAnno; }

    std::pair<QString, QVariantList> editStatement(int c, const QString& text) const override {
        return {QStringLiteral("INSERT OR REPLACE INTO compe (anno, numero, codi, texto) "
                               "VALUES (?, ?, '1', ?)"),
                {kAnno, numeroOf(c), text}};
    }

    // The hub opened in the next school year clears the other years' rows.
    Outcome newYear(int c) override {
        tz::stagereports::TDMinfotapa dm;
        dm.open(databaseOf(c));
        const QString kept = dm.vaciaOtrosAnnos(QString::number(kAnno.toInt() + 1));
        if (kept.isEmpty())
            return {u'E', {}, {}};
        // Named with the year ("-2" after it while something else stands under that name).
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(fileName() + u'.' + kAnno)) << kept.toStdString();
        return {u'Y', tz::stagereports::TDMinfotapa::otherYearsKeptMessage(kept), kept};
    }

    QString textIn(const QString& database, int c) const override {
        return tz::test::readOnly(database, [c](const QSqlDatabase& db) {
            QSqlQuery q = tz::db::run(
                db, QStringLiteral("SELECT texto FROM compe WHERE anno = ? AND numero = ? AND codi = '1'"),
                {kAnno, numeroOf(c)});
            return q.next() ? q.value(0).toString() : QString();
        });
    }

    Outcome open(int c, tz::sftp::Session& session) override {
        const GroupReportSync sync = syncOf(c);
        const tz::exchange::DatabaseFetch fetched = sync.fetch(session);
        GroupReportSync::Taken taken;
        try {
            taken = sync.take(fetched);
        } catch (const tz::Error& error) {
            return {u'F', error.message(), {}};
        }
        switch (taken.kind) {
        case GroupReportSync::Taken::Adopted:
            if (!taken.damagedLocal.isEmpty())
                return {u'A', GroupReportSync::damagedLocalMessage(taken.damagedLocal), {}};
            return {u'A', taken.replacedLink, {}};
        case GroupReportSync::Taken::AlreadyHeld:
            return {u'H', {}, {}};
        case GroupReportSync::Taken::KeptAside:
            return {u'K', taken.message, taken.asidePath};
        case GroupReportSync::Taken::NotOnServer:
            return {u'N', {}, {}};
        case GroupReportSync::Taken::NoConnection:
        case GroupReportSync::Taken::Failed:
            break;
        }
        return {u'F', taken.message, {}};
    }

    Outcome send(int c, tz::sftp::Session& session, bool anyway,
                 const tz::sftp::Progress& progress) override {
        const GroupReportSync sync = syncOf(c);
        const tz::exchange::DatabaseSend sent =
            anyway ? sync.sendKeepingServerCopyAside(session, progress) : sync.send(session, progress);
        if (sent.outcome != tz::exchange::DatabaseSendOutcome::Sent)
            return tz::test::refusedSend(sent);
        if (sent.keptAside.isEmpty())
            return {u'S', {}, {}};
        return {u'S', GroupReportSync::replacedCopyKeptMessage(sent.keptAside, sent.keptAsideDamaged),
                sent.keptAsideDamaged ? QString() : sent.keptAside};
    }

private:
    QString m_centre;
    QString m_base;
};

class ReportFileFaults : public tz::test::DatabaseFaults {
protected:
    void SetUp() override {
        DatabaseFaults::SetUp();
        putFolderOnServer(QStringLiteral("ENV"));
        m_file = std::make_unique<ReportFile>(centre(), temporaryFolder());
    }
    TravellingFile& file() override { return *m_file; }
    std::unique_ptr<ReportFile> m_file;
};

const FaultRow kRows[] = {
    {"InTurn",
     {open(0), edit(0), send(0), open(1), edit(1), send(1), open(0), edit(0), send(0), open(1)},
     "NSASASA"},
    // Both computers edit at once: the second send stops, its edits stay unsent, the next opening keeps
    // the server copy aside, and sending anyway keeps it aside again (the same copy: no second file).
    {"Interleaved",
     {open(0), open(1), edit(0), edit(1), send(0), send(1), open(1), send(1), anyway(1), open(0)},
     "NNSCKCSA"},
    // Computer 0's program dies right after the commit: nothing else recorded the edit.
    {"KilledAfterCommit",
     {open(0), edit(0), open(1), edit(1), send(1), open(0), send(0), anyway(0), open(1)},
     "NNSKCSA"},
    // A record that does not read counts as unsent: with nothing unsent the server copy is only kept
    // aside, with an unsent edit that edit stays.
    {"StateDamaged",
     {open(0), edit(0), send(0), open(1), fault(Act::DamageState, 1), open(1), edit(1), send(1), open(0),
      edit(0), fault(Act::DamageState, 0), open(0)},
     "NSAKCAK"},
    {"StateLost",
     {open(0), edit(0), send(0), open(1), fault(Act::LoseState, 1), open(1), edit(1), send(1), open(0),
      edit(0), fault(Act::LoseState, 0), open(0)},
     "NSAKCAK"},
    // A damaged server copy fails the opening, stops a plain send as damaged, and is replaced by a send
    // anyway that keeps it aside.
    {"ServerDamaged",
     {open(0), edit(0), open(1), fault(Act::DamageServer), open(1), edit(1), send(1), anyway(1), open(0),
      send(0), anyway(0)},
     "NNFDSKCS"},
    {"CutMidUpload",
     {open(0), edit(0), fault(Act::CutUpload, 0), send(0), open(1), edit(1), fault(Act::CutUpload, 1),
      send(1), open(0)},
     "NFSAFSA"},
    {"KilledMidUpload",
     {open(0), edit(0), fault(Act::KillMidUpload, 0), send(0), open(1), edit(1), fault(Act::KillMidUpload, 1),
      open(1), send(1)},
     "NFSAFKS"},
    // The upload arrived but the program died before recording it: the server copy is known as this
    // computer's own, so nothing is kept aside and the next send goes through; another computer's send
    // meanwhile still stops it.
    {"KilledAfterUpload",
     {open(0), edit(0), fault(Act::KillAfterUpload, 0), open(0), edit(0), send(0), open(1), edit(1),
      fault(Act::KillAfterUpload, 1), send(1), edit(0), send(0)},
     "NSHSASSC"},
    // A link where the working file should be: a send is refused with its message, and the next
    // opening replaces the link by the server copy; the file it points to is never opened or changed.
    {"LinkInPlace",
     {open(0), edit(0), send(0), fault(Act::LinkInPlace, 0), send(0), open(0), edit(0), send(0), open(1)},
     "NSFASA"},
    // Two programs commit to one computer's working file at the same moment (a data folder shared by
    // two users): the later one is refused, and the earlier one's edit is sent.
    {"ConcurrentCommit",
     {open(0), edit(0), fault(Act::ConcurrentCommit, 0), send(0), open(1), edit(1),
      fault(Act::ConcurrentCommit, 1), send(1), open(0)},
     "NRSARSA"},
    // A damaged plain working file of the older version: the opening keeps it aside, enciphered, and
    // takes the server copy; the next edits and sends go through.
    {"DamagedOldFile",
     {open(0), edit(0), send(0), fault(Act::DamagedOldFile, 0), open(0), edit(0), send(0), open(1), edit(1),
      send(1), open(0)},
     "NSASASA"},
    // A damaged plain copy kept aside by the older version never keeps the working file from opening:
    // it is enciphered as it is.
    {"DamagedCopyAside",
     {open(0), edit(0), fault(Act::DamagedCopyAside, 0), edit(0), send(0), open(1), edit(1), send(1)},
     "NSAS"},
    // A new school year: the other year's unsent texts are kept aside, enciphered and named with the
    // year, before they are cleared; a file with nothing unsent is cleared without a copy.
    {"NewYear",
     {open(0), edit(0), fault(Act::NewYear, 0), send(0), open(1), fault(Act::NewYear, 1), edit(1), send(1),
      open(0)},
     "NYSAESA"},
    // A FIFO, a socket or a device where the working file should be is never opened: a send is refused
    // with its message, and the next opening replaces it by the server copy, saying so.
    {"FifoInPlace",
     {open(0), edit(0), send(0), special(Act::SpecialInPlace, Special::Fifo), send(0), open(0), edit(0),
      send(0), open(1)},
     "NSFASA"},
    {"SocketInPlace",
     {open(0), edit(0), send(0), special(Act::SpecialInPlace, Special::Socket), send(0), open(0), edit(0),
      send(0), open(1)},
     "NSFASA"},
    {"DeviceInPlace",
     {open(0), edit(0), send(0), special(Act::SpecialInPlace, Special::Device), send(0), open(0), edit(0),
      send(0), open(1)},
     "NSFASA"},
    // One where a server copy is kept aside is stepped over: the copy goes beside it, under the next
    // free name, and the teacher is told that name.
    {"FifoAside",
     {open(0), open(1), edit(0), edit(1), send(0), send(1), special(Act::SpecialAside, Special::Fifo, 1),
      open(1), send(1), anyway(1), open(0)},
     "NNSCKCSA"},
    {"SocketAside",
     {open(0), open(1), edit(0), edit(1), send(0), send(1), special(Act::SpecialAside, Special::Socket, 1),
      open(1), send(1), anyway(1), open(0)},
     "NNSCKCSA"},
    {"DeviceAside",
     {open(0), open(1), edit(0), edit(1), send(0), send(1), special(Act::SpecialAside, Special::Device, 1),
      open(1), send(1), anyway(1), open(0)},
     "NNSCKCSA"},
    // And so is one where the other years' texts are kept.
    {"FifoYearCopy",
     {open(0), edit(0), special(Act::SpecialYearCopy, Special::Fifo), fault(Act::NewYear, 0), send(0),
      open(1), fault(Act::NewYear, 1), edit(1), send(1), open(0)},
     "NYSAESA"},
    {"SocketYearCopy",
     {open(0), edit(0), special(Act::SpecialYearCopy, Special::Socket), fault(Act::NewYear, 0), send(0),
      open(1), fault(Act::NewYear, 1), edit(1), send(1), open(0)},
     "NYSAESA"},
    {"DeviceYearCopy",
     {open(0), edit(0), special(Act::SpecialYearCopy, Special::Device), fault(Act::NewYear, 0), send(0),
      open(1), fault(Act::NewYear, 1), edit(1), send(1), open(0)},
     "NYSAESA"},
};

} // namespace

TEST_P(ReportFileFaults, EveryLastEditIsOnTheServerUnsentOrKeptAsideAndEveryFailureIsReported) {
    play(GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(Table, ReportFileFaults, ::testing::ValuesIn(kRows), tz::test::rowName);
