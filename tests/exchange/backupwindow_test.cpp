// The backup-restore window driven as the user does, on the demo school's tables.
#include "data/appsettings.h"
#include "exchange/localfiles.h"
#include "exchange/rawzip.h"
#include "exchange/serverbackup.h"
#include "exchange/tfrmclave.h"
#include "exchange/tfrmcopiaseg.h"
#include "exchangetest.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using tz::test::ExchangeTest;
using tz::test::RawMember;
using tz::test::servedSchool;
using tz::test::snapshot;

namespace {

class BackupWindowTest : public ExchangeTest {
protected:
    // The archive sits in a copias folder of the test home, which writeBackup creates before
    // writing.
    QString backup() const { return m_home.filePath(QStringLiteral("copias/copia.zip")); }

    void writeBackup(QList<RawMember> members) {
        QDir().mkpath(QFileInfo(backup()).absolutePath());
        tz::test::writeRawArchive(backup(), members);
    }

    // Every school table of the demo school, as a backup holds them.
    static QList<RawMember> demoTables() {
        QList<RawMember> members;
        const auto& tables = servedSchool().zipMembers;
        for (auto it = tables.cbegin(); it != tables.cend(); ++it)
            members.append({it.key().toUtf8(), it.value(), {}});
        return members;
    }
};

} // namespace

TEST_F(BackupWindowTest, RestoresTheDemoSchoolsTablesIntoTheDataFolder) {
    // Older tables are put first so the restore has files to replace; evalorigen.dbf, checked
    // below, is expected to survive it.
    putOldTables();
    QList<RawMember> members = demoTables();
    members.append({"leeme.txt", "no es una tabla", {}});
    writeBackup(members);

    // ScriptedAvisos answers in order: yes to the confirmation question, then the backup path to
    // the file dialog.
    ScriptedAvisos avisos;
    avisos.questionAnswers = {true};
    avisos.fileAnswers = {backup()};
    TFrmCopiaseg window(RunContext{});
    window.show();
    // The Lp label shows the data folder with native separators.
    EXPECT_EQ(window.Lp->text(), QDir::toNativeSeparators(dataFolder()));
    // RzButton1 starts the restore: the question, the file choice, then the messages checked
    // below.
    window.RzButton1->click();

    // The exact texts: completion, then a note naming the member skipped because it is not a
    // school table.
    EXPECT_EQ(avisos.questionsAsked.value(0), TFrmCopiaseg::question());
    ASSERT_GE(avisos.shown.size(), 1);
    EXPECT_EQ(
        avisos.texts(),
        (QStringList{QStringLiteral("Operacion Completada"),
                     QStringLiteral("No se han restaurado, porque no son tablas del centro: leeme.txt.")}));
    const auto restored = snapshot(dataFolder());
    for (auto it = servedSchool().zipMembers.cbegin(); it != servedSchool().zipMembers.cend(); ++it)
        EXPECT_EQ(restored.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_FALSE(restored.contains(QStringLiteral("leeme.txt")));
    // What the backup does not hold stays.
    EXPECT_EQ(restored.value(QStringLiteral("evalorigen.dbf")), "notas de origen anteriores");
    // The progress meter is hidden again once the restore ends.
    EXPECT_FALSE(window.AbMeter->isVisible());

    // Declining asks nothing more; cancelling the choice says so; both leave the folder alone.
    avisos.shown.clear();
    // First click: no to the question, so nothing else is asked. Second click: yes, then an empty
    // file answer, which is read as a cancelled choice.
    avisos.questionAnswers = {false, true};
    avisos.fileAnswers = {QString()};
    window.RzButton1->click();
    EXPECT_TRUE(avisos.shown.isEmpty());
    window.RzButton1->click();
    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Operación cancelada")});
    // Neither click changes the folder from the state just restored.
    EXPECT_EQ(snapshot(dataFolder()), restored);

    // Screenshots of this window and of a TFrmclave prompt are saved under the build directory's
    // docs-png folder.
    QDir().mkpath(TZ_BINARY_DIR "/docs-png");
    window.grab().save(QStringLiteral(TZ_BINARY_DIR "/docs-png/tfrmcopiaseg.png"));
    TFrmclave key(QStringLiteral("FTP"));
    key.show();
    key.eclave->setText(QStringLiteral("clave"));
    key.grab().save(QStringLiteral(TZ_BINARY_DIR "/docs-png/tfrmclave.png"));
}

// A backup made by the program's own backup (an AES-256 archive under the setting Copias/Clave, sent
// to the school's server folder) is what the window restores.
TEST_F(BackupWindowTest, RestoresABackupThatTheProgramMade) {
    // The same password setting is used for sending and for restoring, so the archive written
    // below can be read back.
    setSetting(tz::data::settings::kBackupPassword, QStringLiteral("clave de las copias del centro"));
    QDir().mkpath(dataFolder());
    const auto& tables = servedSchool().zipMembers;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        tz::test::writeFile(QDir(dataFolder()).filePath(it.key()), it.value());
    auto s = session();
    const tz::exchange::ServerBackupResult sent =
        tz::exchange::ServerBackup(centre(), dataFolder(), tz::sys::Folders::work()).copiacompletaAUT(s);
    ASSERT_TRUE(sent.done) << sent.message.toStdString();
    const QString copy = serverCentreFolder() + u'/' + centre() + QStringLiteral("FULL.zip");
    ASSERT_TRUE(QFile::exists(copy));
    // Every table is changed afterwards, so a match after the restore can only come from the copy.
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        tz::test::writeFile(QDir(dataFolder()).filePath(it.key()), "cambiada después de la copia");

    ScriptedAvisos avisos;
    avisos.questionAnswers = {true};
    avisos.fileAnswers = {copy};
    TFrmCopiaseg window(RunContext{});
    window.show();
    window.RzButton1->click();
    // Only the completion message appears: every member is a school table, so nothing is reported
    // as skipped.
    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Operacion Completada")});
    const auto restored = snapshot(dataFolder());
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        EXPECT_EQ(restored.value(it.key()), it.value()) << it.key().toStdString();
}

TEST_F(BackupWindowTest, ABackupWithAMemberClimbingOutIsRefusedAndTheDataFolderIsUnchanged) {
    putOldTables();
    QList<RawMember> members = demoTables();
    // One escaping member among valid tables is enough for the whole backup to be refused.
    members.append({"../x", "fuera", {}});
    writeBackup(members);
    const auto before = snapshot(dataFolder());

    ScriptedAvisos avisos;
    avisos.questionAnswers = {true};
    avisos.fileAnswers = {backup()};
    TFrmCopiaseg window(RunContext{});
    window.show();
    window.RzButton1->click();

    // Exactly one message, an error that names ../x.
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_EQ(avisos.shown[0].icon, Avisos::Icon::Error);
    EXPECT_TRUE(avisos.shown[0].text.contains(QStringLiteral("../x"))) << avisos.shown[0].text.toStdString();
    EXPECT_EQ(snapshot(dataFolder()), before);
    // x must appear neither beside the archive nor in the home folder.
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("copias/x"))));
    EXPECT_FALSE(QFileInfo::exists(m_home.filePath(QStringLiteral("x"))));
}
