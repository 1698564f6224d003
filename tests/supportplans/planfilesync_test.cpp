#include "data/appsettings.h"
#include "exchange/exchangetest.h"
#include "exchange/oldsendstate.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "support/sftpserver.h"
#include "supportplans/plandatabase.h"
#include "supportplans/planfilesync.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QThread>

using tz::exchange::DatabaseSend;
using tz::exchange::DatabaseSendOutcome;
using namespace tz::supportplans;

namespace {

const QString kFile = QStringLiteral("PLAN_P4A.ABS");
const QString kAnno = QStringLiteral("2026");

Inscripcion alta(const char* numero, const char* clave) {
    return {kAnno, QString::fromLatin1(numero), QString::fromLatin1(clave)};
}

Plan plan(const char* numero, const char* tipo, const QString& trayectoria) {
    Plan p;
    p.anno = kAnno;
    p.numero = QString::fromLatin1(numero);
    p.tipo = QString::fromLatin1(tipo);
    p.textos[0] = trayectoria;
    return p;
}

} // namespace

// Each teacher has a computer of their own: the work folder the archive travels through and the
// "planes" folder of the group's file.
class PlanFileSyncTest : public tz::test::ExchangeTest {
protected:
    struct Teacher {
        QString folder;
        QString database() const { return folder + QStringLiteral("/planes4/") + kFile; }
    };

    Teacher teacher(const QString& name) const {
        const QString folder = temporaryFolder() + QLatin1Char('/') + name;
        QDir().mkpath(folder + QStringLiteral("/trabajo"));
        QDir().mkpath(folder + QStringLiteral("/planes4"));
        return {folder};
    }

    PlanFileSync syncOf(const Teacher& t) const {
        return PlanFileSync(centre(), kFile, t.folder + QStringLiteral("/trabajo"), t.database(),
                            QStringLiteral("pupitresmadrugador"),
                            {QFileInfo(t.folder).fileName(), QFileInfo(t.folder).fileName()});
    }

    // One committed edit on the teacher's file, as the hub and the editor make them.
    void edit(const Teacher& t, const std::function<void(PlanDatabase&)>& change) const {
        {
            PlanDatabase db;
            db.abre(t.database());
            change(db);
        }
        QThread::msleep(3); // one teacher's edits follow another's by more than a millisecond
    }

    // The group's file as the server holds it, fetched by a computer of its own.
    template <typename Read> auto onServer(Read read) {
        const Teacher reader = teacher(QStringLiteral("lector%1").arg(++m_readers));
        tz::sftp::Session s = session();
        EXPECT_EQ(syncOf(reader).recupera(s).outcome, PlanFetchOutcome::Adopted);
        PlanDatabase db;
        db.abre(reader.database(), PlanDatabase::Modo::SoloLectura);
        return read(db);
    }

    static void sendOk(const PlanFileSync& sync, tz::sftp::Session& s, bool merged) {
        const DatabaseSend sent = sync.envia(s);
        ASSERT_EQ(sent.outcome, DatabaseSendOutcome::Sent) << sent.message.toStdString();
        EXPECT_EQ(sent.merged, merged);
        EXPECT_FALSE(sync.sinEnviar());
    }

    void SetUp() override {
        ExchangeTest::SetUp();
        putFolderOnServer(QStringLiteral("ENV"));
    }

    int m_readers = 0;
};

// Ana and Luis open the group at the same time: each edits a different plan, Ana withdraws a
// student, Luis enrols another, and they send one after the other. The second send merges the first
// one's copy: the server ends with both plans, the withdrawal kept and the enrolment added; Ana's
// next opening sees the same.
TEST_F(PlanFileSyncTest, TwoTeachersWorkingAtOnceBothKeepTheirWorkAndWithdrawalsStay) {
    tz::sftp::Session s = session();
    const Teacher ana = teacher(QStringLiteral("ana")), luis = teacher(QStringLiteral("luis"));
    edit(ana, [](PlanDatabase& db) {
        db.inscribe(alta("1001", "102"));
        db.inscribe(alta("1002", "104"));
        db.guardaPlan(plan("1001", "102", QStringLiteral("inicial")));
    });
    sendOk(syncOf(ana), s, false);

    ASSERT_EQ(syncOf(ana).recupera(s).outcome, PlanFetchOutcome::Adopted);
    ASSERT_EQ(syncOf(luis).recupera(s).outcome, PlanFetchOutcome::Adopted);
    edit(ana, [](PlanDatabase& db) {
        db.guardaPlan(plan("1001", "102", QStringLiteral("Ana lo completa")));
        db.daDeBaja(alta("1002", "104"));
    });
    edit(luis, [](PlanDatabase& db) {
        db.inscribe(alta("1003", "103"));
        db.guardaPlan(plan("1003", "103", QStringLiteral("Luis lo empieza")));
    });
    sendOk(syncOf(ana), s, false);
    sendOk(syncOf(luis), s, true);

    const auto check = [](const PlanDatabase& db) {
        EXPECT_EQ(db.plan(kAnno, QStringLiteral("1001"), QStringLiteral("102"))->textos[0],
                  QStringLiteral("Ana lo completa"));
        EXPECT_EQ(db.plan(kAnno, QStringLiteral("1003"), QStringLiteral("103"))->textos[0],
                  QStringLiteral("Luis lo empieza"));
        EXPECT_EQ(db.inscripciones(), (QList<Inscripcion>{alta("1001", "102"), alta("1003", "103")}));
    };
    onServer([&](const PlanDatabase& db) {
        check(db);
        return 0;
    });
    ASSERT_EQ(syncOf(ana).recupera(s).outcome, PlanFetchOutcome::Adopted);
    PlanDatabase db;
    db.abre(ana.database());
    check(db);
}

// A teacher whose last send failed keeps the work on the computer. Opening the group again takes in
// the server copy without losing that work, and the next send carries both.
TEST_F(PlanFileSyncTest, UnsentWorkIsNeverOverwrittenByTheServerCopy) {
    tz::sftp::Session s = session();
    const Teacher ana = teacher(QStringLiteral("ana")), luis = teacher(QStringLiteral("luis"));
    edit(luis, [](PlanDatabase& db) { db.guardaPlan(plan("1002", "104", QStringLiteral("de Luis"))); });
    sendOk(syncOf(luis), s, false);

    edit(ana, [](PlanDatabase& db) { db.guardaPlan(plan("1001", "102", QStringLiteral("sin enviar"))); });
    ASSERT_EQ(syncOf(ana).recupera(s).outcome, PlanFetchOutcome::MergedUnsent);
    EXPECT_TRUE(syncOf(ana).sinEnviar());
    {
        PlanDatabase db;
        db.abre(ana.database());
        EXPECT_EQ(db.plan(kAnno, QStringLiteral("1001"), QStringLiteral("102"))->textos[0],
                  QStringLiteral("sin enviar"));
        EXPECT_TRUE(db.plan(kAnno, QStringLiteral("1002"), QStringLiteral("104")));
    }
    sendOk(syncOf(ana), s, false);
    EXPECT_EQ(onServer([](const PlanDatabase& db) { return db.planesAlumno(QStringLiteral("1001")).size(); }),
              1);

    // No connection: nothing is fetched and the local file stays.
    setSetting(tz::data::settings::kServerPort, tz::test::closedPort());
    tz::sftp::Session closed = session();
    edit(ana, [](PlanDatabase& db) { db.guardaPlan(plan("1001", "102", QStringLiteral("otra vez"))); });
    const PlanFetch fetch = syncOf(ana).recupera(closed);
    EXPECT_EQ(fetch.outcome, PlanFetchOutcome::NoConnection);
    EXPECT_FALSE(fetch.message.isEmpty());
    EXPECT_NE(syncOf(ana).envia(closed).outcome, DatabaseSendOutcome::Sent);
    EXPECT_TRUE(syncOf(ana).sinEnviar());
}

// The plan file as an older version of the program left it: no record of its own inside, only the side
// file "<file>.sync" beside it (with `sideFile`, or none when null).
static void asAnOlderVersionLeftIt(const QString& path, const QByteArray& sideFile) {
    {
        PlanDatabase db;
        db.abre(path);
        tz::test::dropSendState(db.db());
    }
    tz::test::putOldSideFile(path, sideFile);
}

// However the record of a teacher's unsent change was lost (the program died right after the commit,
// an older version's side file is damaged or gone), opening the group merges the server copy into the
// file instead of replacing it, and the change is still to be sent.
TEST_F(PlanFileSyncTest, AChangeWhoseRecordIsLostIsMergedNotReplaced) {
    tz::sftp::Session s = session();
    const Teacher luis = teacher(QStringLiteral("luis"));
    edit(luis, [](PlanDatabase& db) { db.guardaPlan(plan("1002", "104", QStringLiteral("de Luis"))); });
    sendOk(syncOf(luis), s, false);

    const struct {
        const char* name;
        std::function<void(const QString&)> lose;
    } cases[] = {
        {"killed right after the commit", [](const QString&) {}},
        {"older file, side file damaged",
         [](const QString& path) { asAnOlderVersionLeftIt(path, QByteArray("\xff\xfe garbage")); }},
        {"older file, side file gone", [](const QString& path) { asAnOlderVersionLeftIt(path, {}); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Teacher ana = teacher(QStringLiteral("ana%1").arg(++n));
        ASSERT_EQ(syncOf(ana).recupera(s).outcome, PlanFetchOutcome::Adopted);
        asAnOlderVersionLeftIt(ana.database(), QByteArray(R"({"unsent":false})"));
        {
            PlanDatabase db;
            db.abre(ana.database());
            db.guardaPlan(plan("1001", "102", QStringLiteral("sin enviar")));
        }
        c.lose(ana.database());

        EXPECT_TRUE(syncOf(ana).sinEnviar());
        EXPECT_EQ(syncOf(ana).recupera(s).outcome, PlanFetchOutcome::MergedUnsent);
        EXPECT_TRUE(syncOf(ana).sinEnviar());
        PlanDatabase db;
        db.abre(ana.database());
        ASSERT_TRUE(db.plan(kAnno, QStringLiteral("1001"), QStringLiteral("102")));
        EXPECT_EQ(db.plan(kAnno, QStringLiteral("1001"), QStringLiteral("102"))->textos[0],
                  QStringLiteral("sin enviar"));
        EXPECT_TRUE(db.plan(kAnno, QStringLiteral("1002"), QStringLiteral("104")));
    }
}
