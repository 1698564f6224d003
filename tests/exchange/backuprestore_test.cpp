/*
 * Drives BackupRestore against a temporary Data folder holding two current tables and one file
 * that is not a table. Archives are written member by member, so names, contents and file modes
 * can be chosen freely. Results are checked through the restored and skipped lists of Result and
 * through a snapshot of the folder, which must stay identical whenever restore throws tz::Error.
 * The last test builds real archives with tz::zip::create in each encryption mode to see which
 * passwords are accepted.
 */
#include "exchange/backuprestore.h"
#include "exchange/localfiles.h"
#include "exchange/rawzip.h"
#include "platform/dbf/dbf.h"
#include "platform/zip/zip.h"
#include "support/editedarchive.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using tz::exchange::BackupRestore;
using tz::test::RawMember;
using tz::test::snapshot;

namespace {

// Password given to every BackupRestore; the encryption test also writes its archives under it.
const QString kPassword = QStringLiteral("clave de las copias");

// Builds a one-field, one-record dBase table whose NOMBRE value tells copies apart, e.g. "actual"
// for the folder's own tables and "copia" for archived ones; only the .dbf bytes are kept.
QByteArray table(const QString& name) {
    tz::dbf::Table t;
    t.fields = {{QStringLiteral("NOMBRE"), tz::dbf::FieldType::Character, 20, 0}};
    t.records = {{name}};
    return tz::dbf::writeToBytes(t, QStringLiteral("tabla.dbf")).dbf;
}

class BackupRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every path below lives in the temporary directory, so the test stops if it could not be
        // made.
        ASSERT_TRUE(m_dir.isValid());
        tz::test::writeFile(data() + QStringLiteral("/Alumnos.dbf"), table(QStringLiteral("actual")));
        tz::test::writeFile(data() + QStringLiteral("/Grupos.dbf"), table(QStringLiteral("actual")));
        // Not a table, so every restore must leave it as it is.
        tz::test::writeFile(data() + QStringLiteral("/notas-propias.txt"), "no es una tabla");
    }
    // Data sits inside the temporary directory and the archive beside it, so a member named ../x
    // would resolve to the temporary directory, where the refusal test looks for it.
    QString data() const { return m_dir.filePath(QStringLiteral("Data")); }
    QString archive() const { return m_dir.filePath(QStringLiteral("copia.zip")); }

    QTemporaryDir m_dir;
};

TEST_F(BackupRestoreTest, RestoresTheKnownTablesAndLeavesTheRestInTheArchive) {
    // ALUMNOS.DBF differs in case from the folder's file and eval.dbf is new; the text file and
    // the table inside sub/ are expected to be skipped.
    tz::test::writeRawArchive(archive(), {{"ALUMNOS.DBF", table(QStringLiteral("copia")), {}},
                                          {"eval.dbf", table(QStringLiteral("copia")), {}},
                                          {"leeme.txt", "otra cosa", {}},
                                          {"sub/Grupos.dbf", table(QStringLiteral("en carpeta")), {}}});
    const BackupRestore::Result result = BackupRestore(data(), kPassword).restore(archive());
    // The restored name follows the folder's existing Alumnos.dbf spelling, not the archive's
    // ALUMNOS.DBF.
    EXPECT_EQ(result.restored, (QStringList{QStringLiteral("Alumnos.dbf"), QStringLiteral("eval.dbf")}));
    EXPECT_EQ(result.skipped, (QStringList{QStringLiteral("leeme.txt"), QStringLiteral("sub/Grupos.dbf")}));
    const QMap<QString, QByteArray> expected = {
        {QStringLiteral("Alumnos.dbf"), table(QStringLiteral("copia"))},
        {QStringLiteral("Grupos.dbf"), table(QStringLiteral("actual"))},
        {QStringLiteral("eval.dbf"), table(QStringLiteral("copia"))},
        {QStringLiteral("notas-propias.txt"), "no es una tabla"},
    };
    // Grupos.dbf keeps its current contents because the archive's copy sat in sub/, and
    // notas-propias.txt stays although the archive does not hold it.
    EXPECT_EQ(snapshot(data()), expected);
}

TEST_F(BackupRestoreTest, AnUnsafeDamagedOrEmptyBackupLeavesTheDataFolderAsItWas) {
    // Taken once; every refused case below must leave exactly this.
    const auto before = snapshot(data());
    const QByteArray good = table(QStringLiteral("copia"));
    struct Case {
        const char* what;
        QList<RawMember> members;
        // Text the error message must contain, usually the offending member's name.
        const char* inMessage;
    };
    // Each bad archive also holds a valid Alumnos.dbf, so an unchanged folder shows that nothing
    // is written before the whole archive is checked, not merely that the bad member was dropped.
    const QList<Case> cases = {
        {"a member climbing out", {{"Alumnos.dbf", good, {}}, {"../x", "fuera", {}}}, "../x"},
        {"a member climbing out under a table's name",
         {{"Alumnos.dbf", good, {}}, {"../Grupos.dbf", good, {}}},
         "../Grupos.dbf"},
        {"an absolute member", {{"Alumnos.dbf", good, {}}, {"/tmp/Grupos.dbf", good, {}}}, "/tmp/Grupos.dbf"},
        {"a link named as a table",
         {{"Alumnos.dbf", good, {}}, {"Grupos.dbf", "/etc/passwd", S_IFLNK | 0777}},
         "Grupos.dbf"},
        {"a damaged table", {{"Alumnos.dbf", good, {}}, {"Grupos.dbf", good.left(40), {}}}, "Grupos.dbf"},
        {"no table at all", {{"leeme.txt", "otra cosa", {}}}, "ninguna tabla"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tz::test::writeRawArchive(archive(), c.members);
        try {
            BackupRestore(data(), kPassword).restore(archive());
            // Reaching this line means restore returned normally, which no case allows.
            ADD_FAILURE() << "restored";
        } catch (const tz::Error& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.inMessage)))
                << error.message().toStdString();
        }
        EXPECT_EQ(snapshot(data()), before);
        // ../x would resolve to the temporary directory itself, so this checks that nothing was
        // written outside Data.
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("x"))));
    }
    // A missing archive is also refused with tz::Error and leaves the folder alone.
    EXPECT_THROW(BackupRestore(data(), kPassword).restore(m_dir.filePath(QStringLiteral("no-existe.zip"))),
                 tz::Error);
    EXPECT_EQ(snapshot(data()), before);
}

// The backups this system sends are AES-256 archives under the backup password; the plain and the
// traditional archives are read as well. An archive under another password changes nothing: a password
// that the archive's random encryption header refuses, found on the archive as written, since one that
// the header of its single member let through could only be told as damaged.
TEST_F(BackupRestoreTest, ReadsEachKindOfBackupUnderTheBackupPassword) {
    // Source files for tz::zip::create, kept outside Data so that the archive's member differs
    // from the folder's copy.
    const QString source = m_dir.filePath(QStringLiteral("fuente"));
    tz::test::writeFile(source + QStringLiteral("/Alumnos.dbf"), table(QStringLiteral("copia")));
    const QList<tz::zip::Source> members = {
        {QStringLiteral("Alumnos.dbf"), source + QStringLiteral("/Alumnos.dbf")}};
    const struct {
        const char* name;
        tz::zip::Encryption encryption;
        bool read; // else written under another password than this computer's
    } cases[] = {
        {"AES-256 under the backup password", tz::zip::Encryption::Aes256, true},
        {"traditional under the backup password", tz::zip::Encryption::Traditional, true},
        {"plain", tz::zip::Encryption::None, true},
        {"AES-256 under another password", tz::zip::Encryption::Aes256, false},
        {"traditional under another password", tz::zip::Encryption::Traditional, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset each round, since an accepted case overwrites Alumnos.dbf with the copy.
        tz::test::writeFile(data() + QStringLiteral("/Alumnos.dbf"), table(QStringLiteral("actual")));
        const auto before = snapshot(data());
        const bool plain = c.encryption == tz::zip::Encryption::None;
        // A plain archive is written with an empty password.
        tz::zip::create(archive(), members, plain ? QString() : kPassword, c.encryption);
        // Refused cases get a password from wrongPassword, chosen against the archive just
        // written, as the comment above the test requires.
        const QString backupPassword = c.read ? kPassword : tz::test::wrongPassword(archive(), false);
        try {
            const BackupRestore::Result result = BackupRestore(data(), backupPassword).restore(archive());
            // Getting a result means the restore succeeded, which only the three cases marked read
            // may do.
            EXPECT_TRUE(c.read);
            EXPECT_EQ(result.restored, QStringList{QStringLiteral("Alumnos.dbf")});
            EXPECT_EQ(snapshot(data()).value(QStringLiteral("Alumnos.dbf")), table(QStringLiteral("copia")));
        } catch (const tz::Error& error) {
            EXPECT_FALSE(c.read) << error.message().toStdString();
            // A refusal names the Copias/Clave setting and leaves the folder as it was.
            EXPECT_TRUE(error.message().contains(QStringLiteral("Copias/Clave")))
                << error.message().toStdString();
            EXPECT_EQ(snapshot(data()), before);
        }
    }
}

} // namespace
