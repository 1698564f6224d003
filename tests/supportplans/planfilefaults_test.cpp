// The group's support-plan file between two teachers' computers and the loopback SFTP server, under
// every fault of the table in tests/exchange/databasefaults.h. The plan file is merged: a server copy
// is merged into a file with unsent changes, and a send merges a server copy that changed meanwhile.
#include "exchange/databasefaults.h"
#include "supportplans/plandatabase.h"
#include "supportplans/planfilesync.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QThread>

using namespace tz::supportplans;
using tz::test::Act;
using tz::test::FaultRow;
using tz::test::Step;
using namespace tz::test::steps;
using tz::test::TravellingFile;

namespace {

const QString kAnno = QStringLiteral("2026");

QString numeroOf(int computer) {
    return QStringLiteral("20000") + QString::number(computer);
}

class PlanFile : public TravellingFile {
public:
    PlanFile(QString centre, QString base) : m_centre(std::move(centre)), m_base(std::move(base)) {}

    QString folderOf(int c) const override {
        return m_base + QStringLiteral("/docente") + QString::number(c);
    }
    PlanFileSync syncOf(int c) const {
        QDir().mkpath(folderOf(c) + QStringLiteral("/trabajo"));
        QDir().mkpath(folderOf(c) + QStringLiteral("/planes4"));
        return PlanFileSync(m_centre, fileName(), folderOf(c) + QStringLiteral("/trabajo"), databaseOf(c),
                            QStringLiteral("pupitresmadrugador"),
                            {QStringLiteral("Docente %1").arg(c), QStringLiteral("equipo%1").arg(c)});
    }

    QString fileName() const override { return QStringLiteral("PLAN_P4A.ABS"); }
    QString databaseOf(int c) const override {
        return folderOf(c) + QStringLiteral("/planes4/") + fileName();
    }

    void edit(int c, const QString& text) override {
        QDir().mkpath(folderOf(c) + QStringLiteral("/planes4"));
        PlanDatabase db;
        db.abre(databaseOf(c));
        Plan plan;
        plan.anno = kAnno;
        plan.numero = numeroOf(c);
        plan.tipo = QStringLiteral("102");
        plan.textos[0] = text;
        db.guardaPlan(plan);
        // One teacher's edits follow another's by more than the change times' millisecond.
        QThread::msleep(3);
    }

    std::pair<QString, QVariantList> editStatement(int c, const QString& text) const override {
        return {
            QStringLiteral("UPDATE planeslomloe SET T1 = ? WHERE anno = ? AND numero = ? AND tipo = '102'"),
            {text, kAnno, numeroOf(c)}};
    }

    QString textIn(const QString& database, int c) const override {
        return tz::test::readOnly(database, [c](const QSqlDatabase& db) {
            QSqlQuery q = tz::db::run(
                db,
                QStringLiteral("SELECT T1 FROM planeslomloe WHERE anno = ? AND numero = ? AND tipo = '102'"),
                {kAnno, numeroOf(c)});
            return q.next() ? q.value(0).toString() : QString();
        });
    }

    Outcome open(int c, tz::sftp::Session& session) override {
        const PlanFetch fetch = syncOf(c).recupera(session);
        switch (fetch.outcome) {
        case PlanFetchOutcome::Adopted:
            if (!fetch.localDanado.isEmpty())
                return {u'A', QStringLiteral("Guardado aparte en %1").arg(fetch.localDanado), {}};
            return {u'A', fetch.enlaceSustituido, {}};
        case PlanFetchOutcome::MergedUnsent:
            return {u'M', {}, {}};
        case PlanFetchOutcome::NotOnServer:
            return {u'N', {}, {}};
        case PlanFetchOutcome::NoConnection:
        case PlanFetchOutcome::Failed:
            break;
        }
        return {u'F', fetch.message, {}};
    }

    Outcome send(int c, tz::sftp::Session& session, bool anyway,
                 const tz::sftp::Progress& progress) override {
        const PlanFileSync sync = syncOf(c);
        const tz::exchange::DatabaseSend sent =
            anyway ? sync.enviaApartandoServidor(session, progress) : sync.envia(session, progress);
        if (sent.outcome != tz::exchange::DatabaseSendOutcome::Sent)
            return tz::test::refusedSend(sent);
        if (!sent.keptAside.isEmpty())
            return {u'S', QStringLiteral("Guardado aparte en %1").arg(sent.keptAside),
                    sent.keptAsideDamaged ? QString() : sent.keptAside};
        return {sent.merged ? u'M' : u'S', {}, {}};
    }

private:
    QString m_centre;
    QString m_base;
};

class PlanFileFaults : public tz::test::DatabaseFaults {
protected:
    void SetUp() override {
        DatabaseFaults::SetUp();
        putFolderOnServer(QStringLiteral("ENV"));
        m_file = std::make_unique<PlanFile>(centre(), temporaryFolder());
    }
    TravellingFile& file() override { return *m_file; }
    std::unique_ptr<PlanFile> m_file;
};

// Every row ends with each teacher's work on the server.
const FaultRow kRows[] = {
    {"InTurn", {open(0), edit(0), send(0), open(1), edit(1), send(1), open(0), edit(0), send(0)}, "NSASAS"},
    {"Interleaved", {open(0), open(1), edit(0), edit(1), send(0), send(1), open(0), send(0)}, "NNSMAS"},
    // Teacher 0's program dies right after the commit: the next opening merges instead of replacing.
    {"KilledAfterCommit", {open(0), edit(0), open(1), edit(1), send(1), open(0), send(0)}, "NNSMS"},
    {"StateDamaged",
     {open(0), edit(0), send(0), open(1), edit(1), fault(Act::DamageState, 1), open(1), send(1), open(0),
      edit(0), fault(Act::DamageState, 0), open(0), send(0)},
     "NSAMSAMS"},
    {"StateLost",
     {open(0), edit(0), send(0), open(1), edit(1), fault(Act::LoseState, 1), open(1), send(1), open(0),
      edit(0), fault(Act::LoseState, 0), open(0), send(0)},
     "NSAMSAMS"},
    // A damaged server copy fails the opening and stops a plain send as damaged; sending anyway keeps
    // it aside and replaces it, and the other teacher's next send merges that.
    {"ServerDamaged",
     {open(0), edit(0), open(1), edit(1), fault(Act::DamageServer), open(0), send(0), anyway(0), send(1)},
     "NNFDSM"},
    {"CutMidUpload",
     {open(0), edit(0), fault(Act::CutUpload, 0), send(0), open(1), edit(1), fault(Act::CutUpload, 1),
      send(1)},
     "NFSAFS"},
    {"KilledMidUpload",
     {open(0), edit(0), fault(Act::KillMidUpload, 0), send(0), open(1), edit(1), fault(Act::KillMidUpload, 1),
      open(1), send(1)},
     "NFSAFMS"},
    {"KilledAfterUpload",
     {open(0), edit(0), fault(Act::KillAfterUpload, 0), open(0), edit(0), send(0), open(1), edit(1),
      fault(Act::KillAfterUpload, 1), send(1), edit(0), send(0)},
     "NSASASSM"},
    // A link where the local file should be: a send is refused with its message, and the next
    // opening replaces the link by the server copy; the file it points to is never opened or changed.
    {"LinkInPlace",
     {open(0), edit(0), send(0), fault(Act::LinkInPlace, 0), send(0), open(0), edit(0), send(0), open(1),
      edit(1), send(1)},
     "NSFASAS"},
    // Two programs commit to one teacher's local file at the same moment: the later one is refused,
    // and the earlier one's edit is sent.
    {"ConcurrentCommit",
     {open(0), edit(0), fault(Act::ConcurrentCommit, 0), send(0), open(1), edit(1),
      fault(Act::ConcurrentCommit, 1), send(1)},
     "NRSARS"},
    // A damaged plain local file of the older version: the opening keeps it aside, enciphered, and
    // takes the server copy; the next edits and sends go through.
    {"DamagedOldFile",
     {open(0), edit(0), send(0), fault(Act::DamagedOldFile, 0), open(0), edit(0), send(0), open(1), edit(1),
      send(1)},
     "NSASAS"},
    // A damaged plain copy kept aside by the older version never keeps the local file from opening.
    {"DamagedCopyAside",
     {open(0), edit(0), fault(Act::DamagedCopyAside, 0), edit(0), send(0), open(1), edit(1), send(1)},
     "NSAS"},
};

} // namespace

TEST_P(PlanFileFaults, EveryLastEditIsOnTheServerOrUnsentAndEveryFailureIsReported) {
    play(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Table, PlanFileFaults, ::testing::ValuesIn(kRows), tz::test::rowName);
