/*
 * Tests ProgramUpdate in two steps: verifyFile checks the package's bytes against its ".sig" file
 * with an Ed25519 public key, and install places the package's members into the installation when
 * they make a whole newer program. Each test starts from an installation at 8.9.1 holding a
 * program and two report templates, one of which no package carries. publish writes a raw archive
 * and signs it with the fixture's own key pair. Every refusal is checked by comparing snapshots of
 * the installation taken before and after it. The size ceiling is checked in a forked process so
 * that its peak memory is measured alone.
 */
#include "exchange/localfiles.h"
#include "exchange/ownprocess.h"
#include "exchange/programupdate.h"
#include "exchange/rawzip.h"
#include "platform/sys/crypto.h"
#include "support/unwritablefolder.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using tz::exchange::InstallationNotWritable;
using tz::exchange::ProgramUpdate;
using tz::exchange::ProgramVersion;
using tz::exchange::RefusedUpdate;
using tz::test::RawMember;
using tz::test::snapshot;

namespace {

class ProgramInstallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        tz::test::writeFile(installation() + QStringLiteral("/bin/tizanova"), "programa 8.9.1");
        tz::test::writeFile(installation() + QStringLiteral("/share/tizanova/reports/boletin.xml"),
                            "plantilla 8.9.1");
        // No package holds antigua.xml, so the snapshot after an install shows whether a file the
        // package lacks is kept.
        tz::test::writeFile(installation() + QStringLiteral("/share/tizanova/reports/antigua.xml"),
                            "se queda");
    }

    QString installation() const { return m_dir.filePath(QStringLiteral("instalacion")); }
    QString package() const { return m_dir.filePath(QStringLiteral("descarga/actualizacion.zip")); }

    // The third field of each member is its mode. It is left empty here, and the link case sets
    // S_IFLNK there; noisrev.txt carries the version that install returns.
    static QList<RawMember> goodMembers() {
        return {{"noisrev.txt", "8.9.2\n", {}},
                {"bin/tizanova", "programa 8.9.2", {}},
                {"share/tizanova/reports/boletin.xml", "plantilla 8.9.2", {}},
                {"share/tizanova/reports/nueva.xml", "plantilla nueva", {}},
                {"share/tizanova/fotos/escudo.png", "escudo", {}}};
    }

    // Writes the package and its signature with the given private key.
    void publish(const QList<RawMember>& members, const QByteArray& privateKey) {
        // The download folder does not exist in a fresh temporary folder, so it is made before the
        // archive is written.
        QDir().mkpath(QFileInfo(package()).absolutePath());
        tz::test::writeRawArchive(package(), members);
        // The signature covers the archive as read back from disk, so any later change to those
        // bytes fails verifyFile.
        tz::test::writeFile(package() + QStringLiteral(".sig"),
                            ProgramUpdate::sign(tz::test::readFile(package()), privateKey));
    }

    // The version the fixture's installation counts as; install refuses a package whose version is
    // not above it.
    static std::optional<ProgramVersion> installed() { return ProgramVersion::parse(u"8.9.1"); }

    QTemporaryDir m_dir;
    // Each fixture makes a fresh key pair, so a signature from one test never verifies in another.
    tz::sys::crypto::Ed25519Keys m_keys = tz::sys::crypto::ed25519Generate();
};

TEST_F(ProgramInstallTest, ASignedPackageReplacesTheInstallationWhole) {
    publish(goodMembers(), m_keys.privateKey);
    ProgramUpdate::verifyFile(package(), m_keys.publicKey);
    EXPECT_EQ(ProgramUpdate::install(package(), installation(), installed()),
              *ProgramVersion::parse(u"8.9.2"));

    // The tree is merged, not swapped: antigua.xml stays, boletin.xml is overwritten, and
    // nueva.xml and the new fotos folder are added.
    const QMap<QString, QByteArray> expected = {
        {QStringLiteral("bin"), "<carpeta>"},
        {QStringLiteral("bin/tizanova"), "programa 8.9.2"},
        {QStringLiteral("share"), "<carpeta>"},
        {QStringLiteral("share/tizanova"), "<carpeta>"},
        {QStringLiteral("share/tizanova/fotos"), "<carpeta>"},
        {QStringLiteral("share/tizanova/fotos/escudo.png"), "escudo"},
        {QStringLiteral("share/tizanova/reports"), "<carpeta>"},
        {QStringLiteral("share/tizanova/reports/antigua.xml"), "se queda"},
        {QStringLiteral("share/tizanova/reports/boletin.xml"), "plantilla 8.9.2"},
        {QStringLiteral("share/tizanova/reports/nueva.xml"), "plantilla nueva"},
    };
    EXPECT_EQ(snapshot(installation()), expected); // no staging or aside folder is left behind
    const auto program = QFileInfo(installation() + QStringLiteral("/bin/tizanova")).permissions();
    EXPECT_TRUE(program & QFileDevice::ExeOther);
    EXPECT_TRUE(program & QFileDevice::ReadOther);
    const auto report =
        QFileInfo(installation() + QStringLiteral("/share/tizanova/reports/nueva.xml")).permissions();
    EXPECT_TRUE(report & QFileDevice::ReadOther);
    // A template is readable by all but executable by nobody, unlike the program under bin.
    EXPECT_FALSE(report & QFileDevice::ExeOwner);
    // A folder new in the installation is open to every user, as the others are.
    const auto folder = QFileInfo(installation() + QStringLiteral("/share/tizanova/fotos")).permissions();
    EXPECT_TRUE((folder & QFileDevice::ReadOther) && (folder & QFileDevice::ExeOther));
}

TEST_F(ProgramInstallTest, AnUnsignedBadlySignedOrTamperedPackageIsRefused) {
    const auto before = snapshot(installation());
    struct Case {
        const char* what;
        std::function<void()> spoil;
    };
    const tz::sys::crypto::Ed25519Keys other = tz::sys::crypto::ed25519Generate();
    const QList<Case> cases = {
        {"unsigned", [&] { QFile::remove(package() + QStringLiteral(".sig")); }},
        {"signed with another key", [&] { publish(goodMembers(), other.privateKey); }},
        {"changed after signing",
         [&] {
             QByteArray bytes = tz::test::readFile(package());
             // Flips the lowest bit of the middle byte; for a 1000-byte archive, byte 500 changes.
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
             tz::test::writeFile(package(), bytes);
         }},
        {"another package under the signature",
         [&] {
             QList<RawMember> members = goodMembers();
             members[1].data = "programa de otro";
             // The archive is rewritten without signing again, so the old ".sig" now stands over
             // different bytes.
             tz::test::writeRawArchive(package(), members);
         }},
        {"signature not base64",
         [&] { tz::test::writeFile(package() + QStringLiteral(".sig"), "no es una firma\n"); }},
        {"empty signature", [&] { tz::test::writeFile(package() + QStringLiteral(".sig"), ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case publishes a good package first and then spoils it, so no case inherits the
        // damage of the one before.
        publish(goodMembers(), m_keys.privateKey);
        c.spoil();
        EXPECT_THROW(ProgramUpdate::verifyFile(package(), m_keys.publicKey), RefusedUpdate);
        EXPECT_EQ(snapshot(installation()), before);
    }
}

TEST_F(ProgramInstallTest, APackageThatIsNoWholeNewerProgramIsRefusedAndNothingChanges) {
    const auto before = snapshot(installation());
    struct Case {
        const char* what;
        QList<RawMember> members;
        const char* inMessage;
    };
    QList<RawMember> climbing = goodMembers();
    climbing.append({"bin/../../fuera", "fuera", {}});
    QList<RawMember> linked = goodMembers();
    // The member's data is the link target, and S_IFLNK in its mode marks it as a link.
    linked.append({"bin/enlace", "/etc/passwd", S_IFLNK | 0777});
    QList<RawMember> foreign = goodMembers();
    foreign.append({"etc/passwd", "root::0:0", {}});
    QList<RawMember> absolute = goodMembers();
    absolute.append({"/tmp/fuera", "fuera", {}});
    const QList<Case> cases = {
        {"a member climbing out", climbing, "fuera"},
        {"a link", linked, "enlace"},
        {"an absolute member", absolute, "fuera"},
        {"a folder that is not the program's", foreign, "etc"},
        {"no program", {goodMembers()[0], goodMembers()[2]}, "bin/tizanova"},
        {"no version", goodMembers().mid(1), "noisrev.txt"},
        {"the installed version", {{"noisrev.txt", "8.9.1\n", {}}, goodMembers()[1]}, "8.9.1"},
        {"an older version", {{"noisrev.txt", "8.8.9\n", {}}, goodMembers()[1]}, "8.8.9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        publish(c.members, m_keys.privateKey);
        // Every case passes verification, so the refusal must come from install's own reading of
        // the members.
        ProgramUpdate::verifyFile(package(), m_keys.publicKey); // signed: the contents decide
        try {
            ProgramUpdate::install(package(), installation(), installed());
            ADD_FAILURE() << "installed";
        } catch (const RefusedUpdate& error) {
            EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.inMessage)))
                << error.message().toStdString();
            // Each refusal message must contain the case's own detail and say that the program
            // stays as it was.
            EXPECT_TRUE(error.message().contains(QStringLiteral("sigue como estaba")))
                << error.message().toStdString();
        }
        EXPECT_EQ(snapshot(installation()), before);
    }
}

// A package larger than any that can be installed is refused by its size, before anything of it is
// read: checking its signature would otherwise hold it whole in memory. Each check runs in a process of
// its own, so that the peak memory measured is the check's. The message gives the size rounded up, so
// that a package just over the ceiling never reads as being as large as it.
TEST_F(ProgramInstallTest, APackageLargerThanAnyInstallableIsRefusedBeforeItIsRead) {
    constexpr qint64 kMiB = qint64(1) << 20;
    // Pins the ceiling at 408 MiB, the figure the expected messages spell out.
    ASSERT_EQ(ProgramUpdate::kLargestPackage, 408 * kMiB);
    const struct {
        qint64 size;
        int told; // MiB
    } cases[] = {
        {ProgramUpdate::kLargestPackage + 1, 409},
        {ProgramUpdate::kLargestPackage + kMiB / 2, 409},
        {ProgramUpdate::kLargestPackage + kMiB, 409},
        {qint64(1) << 30, 1024},
    };
    const auto before = snapshot(installation());
    for (const auto& [size, told] : cases) {
        SCOPED_TRACE(size);
        QDir().mkpath(QFileInfo(package()).absolutePath());
        // Sparse: it takes no room on disk until it is read.
        QFile file(package());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size));
        file.close();
        // The signature is over other bytes; that does not matter, because the size alone refuses
        // the package before anything is read.
        tz::test::writeFile(package() + QStringLiteral(".sig"),
                            ProgramUpdate::sign("otro", m_keys.privateKey));

        const tz::test::Outcome o =
            tz::test::inOwnProcess([&] { ProgramUpdate::verifyFile(package(), m_keys.publicKey); });
        const std::string measured = o.message.toStdString() + " (" + std::to_string(o.cpuSeconds) +
                                     " s of processor time, peak " + std::to_string(o.peakKiB / 1024) +
                                     " MiB)";
        ASSERT_TRUE(o.refused) << measured;
        EXPECT_EQ(
            o.message,
            QStringLiteral("La actualización %1 ocupa %2 MiB, más de lo que puede ocupar una actualización "
                           "del programa (408 MiB). No se ha instalado nada y el programa sigue como estaba.")
                .arg(package())
                .arg(told))
            << measured;
        EXPECT_LT(o.cpuSeconds, 1.0) << measured;
        // Reading even the smallest case whole, at just over 408 MiB, would pass 100 MiB of peak
        // memory.
        EXPECT_LT(o.peakKiB, 100 * 1024) << measured;
        EXPECT_EQ(snapshot(installation()), before);
    }
}

TEST_F(ProgramInstallTest, AnInstallationTheUserCannotWriteIsLeftAsItWas) {
    publish(goodMembers(), m_keys.privateKey);
    const auto before = snapshot(installation());
    for (const QString& folder : {installation(), installation() + QStringLiteral("/bin")}) {
        SCOPED_TRACE(folder.toStdString());
        // Both the installation's root and its bin folder are tried in turn. When the folder
        // cannot be made unwritable here, the test is skipped rather than failed.
        tz::test::UnwritableFolder stuck(folder);
        if (!stuck.done())
            GTEST_SKIP() << stuck.whyNot().toStdString();
        EXPECT_THROW(ProgramUpdate::install(package(), installation(), installed()), InstallationNotWritable);
        // Write access is given back before the snapshot, so the next case starts from a writable
        // tree.
        stuck.release();
        EXPECT_EQ(snapshot(installation()), before);
    }
}

} // namespace
