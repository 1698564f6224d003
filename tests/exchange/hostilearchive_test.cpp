#include "exchange/localfiles.h"
#include "exchange/ownprocess.h"
#include "exchange/packageinstaller.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/error.h"
#include "platform/zip/zip.h"
#include "support/hostilezip.h"

#include <functional>
#include <gtest/gtest.h>
#include <QTemporaryDir>

// Anyone who can write into the school's exchange folder can leave there an archive that unpacks to
// far more than it holds, or to more than it declares. Every reader of archives refuses such a member
// as damaged, whatever the archive says: the school package's installation in both its forms, and the
// opening of an enciphered database. A member that declares more than kMaxUnpackedSize is refused
// before any memory is taken for it; one that unpacks past what it declares is stopped there. Each
// opening runs in a process forked for it, so that the peak memory measured is that opening's.

namespace {

using tz::test::inOwnProcess;
using tz::test::OneMemberArchive;
using tz::test::Outcome;
using tz::zip::Encryption;
using tz::zip::kMaxUnpackedSize;

const QByteArray kPassword = "clave-del-centro 2026";
constexpr qint64 kMiB = qint64(1) << 20;
constexpr quint32 kFourGB = 0xFFFFFFFEu; // the most a header declares without ZIP64

// An archive of one member, `member`, protected as `encryption`.
using Writer = std::function<void(const QString& path, const QByteArray& member, Encryption encryption)>;

struct HostileCase {
    const char* name;
    Writer write;
    bool declaresTooMuch; // refused before any memory is taken
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// A member of `unpacked` zero bytes that declares `central` in the central directory and `local` in
// its local header.
Writer lyingZeros(qint64 unpacked, quint32 central, quint32 local) {
    return [=](const QString& path, const QByteArray& member, Encryption encryption) {
        OneMemberArchive archive = tz::test::zerosMember(path, member, unpacked, encryption, kPassword);
        archive.declareSize(central, local);
        archive.write(path);
    };
}

const HostileCase kCases[] = {
    // Holds 4 MB of deflated data, as much as 4 GB needs at the most that deflate packs into a byte.
    {"DeclaresFourGigabytesAndHoldsFourMegabytes", lyingZeros(700'000'000, kFourGB, kFourGB), true},
    {"UnpacksToJustOverTheCeiling",
     [](const QString& path, const QByteArray& member, Encryption encryption) {
         tz::test::zerosMember(path, member, kMaxUnpackedSize + 1, encryption, kPassword);
     },
     true},
    {"UnpacksToTwiceTheCeilingAndDeclaresOneMegabyte",
     lyingZeros(2 * kMaxUnpackedSize, quint32(kMiB), quint32(kMiB)), false},
    // Whichever header a reader believed, the other could not play it false.
    {"CentralDirectoryDeclaresFourGigabytesLocalHeaderOneMegabyte", lyingZeros(kMiB, kFourGB, quint32(kMiB)),
     true},
    {"LocalHeaderDeclaresFourGigabytesCentralDirectoryOneMegabyte",
     lyingZeros(2 * kMaxUnpackedSize, quint32(kMiB), kFourGB), false},
};

class HostileArchiveTest : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        tz::test::writeFile(data() + QStringLiteral("/Alumnos.dbf"), "la tabla de antes");
        tz::test::writeFile(data() + QStringLiteral("/notas-propias.txt"), "no es una tabla");
    }
    QString data() const { return m_dir.filePath(QStringLiteral("Data")); }
    QString archive() const { return m_dir.filePath(QStringLiteral("99000001DIA.zip")); }

    // Opens what the case wrote and checks how it was refused: as damaged, in the process's own
    // memory, and with nothing changed.
    void expectRefused(const std::function<void()>& open, const QString& damagedFile) {
        const HostileCase& c = GetParam();
        const auto before = tz::test::snapshot(m_dir.path());
        const Outcome o = inOwnProcess(open);
        const std::string measured = o.message.toStdString() + " (" + std::to_string(o.cpuSeconds) +
                                     " s of processor time, peak " + std::to_string(o.peakKiB / 1024) +
                                     " MiB, address space +" + std::to_string(o.addressGrowthKiB / 1024) +
                                     " MiB)";
        ASSERT_TRUE(o.refused) << measured;
        EXPECT_TRUE(o.message.contains(QStringLiteral("El archivo %1 está dañado: no se puede extraer ")
                                           .arg(QDir::toNativeSeparators(damagedFile))))
            << measured;
        EXPECT_LT(o.peakKiB, (kMaxUnpackedSize + 100 * kMiB) / 1024) << measured;
        if (c.declaresTooMuch) {
            EXPECT_LT(o.addressGrowthKiB, 16 * kMiB / 1024) << "memory was taken first: " << measured;
            EXPECT_LT(o.cpuSeconds, 5.0) << measured;
        }
        EXPECT_EQ(tz::test::snapshot(m_dir.path()), before);
    }

    QTemporaryDir m_dir;
};

TEST_P(HostileArchiveTest, TheEncipheredSchoolPackageIsRefusedAsDamaged) {
    GetParam().write(archive(), "Alumnos.dbf", Encryption::Aes256);
    expectRefused(
        [&] { tz::exchange::PackageInstaller(data()).installAll(archive(), QString::fromLatin1(kPassword)); },
        archive());
}

TEST_P(HostileArchiveTest, ThePasswordZipIsRefusedAsDamaged) {
    GetParam().write(archive(), "Alumnos.dbf", Encryption::Traditional);
    expectRefused(
        [&] {
            tz::exchange::PackageInstaller(data()).installSchoolTables(archive(),
                                                                       QString::fromLatin1(kPassword));
        },
        archive());
}

TEST_P(HostileArchiveTest, AnEncipheredDatabaseIsRefusedAsDamaged) {
    const QString file = data() + QStringLiteral("/INFOR_P6A.ABS");
    GetParam().write(file, "INFOR_P6A.ABS", Encryption::Aes256);
    expectRefused(
        [&] {
            tz::db::EncryptedDatabase::open(file, QString::fromLatin1(kPassword), QStringLiteral("hostil"));
        },
        file);
}

// A file of a package never takes the place of a folder of the data folder, whatever the letter case
// of their names: the package is refused and the folder keeps what it holds.
TEST(PackagePlacement, AFileNeverReplacesAFolderNamedAlikeInOtherLetterCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("Data"));
    tz::test::writeFile(data + QStringLiteral("/Informes/boletin.pdf"), "mío");
    const QString archive = dir.filePath(QStringLiteral("99000001DIA.enc"));
    tz::zip::create(archive, {{QStringLiteral("informes"), QString(), "del paquete"}},
                    QString::fromLatin1(kPassword), Encryption::Aes256);
    const auto before = tz::test::snapshot(dir.path());
    try {
        tz::exchange::PackageInstaller(data).installAll(archive, QString::fromLatin1(kPassword));
        ADD_FAILURE() << "installed";
    } catch (const tz::Error& error) {
        EXPECT_EQ(
            error.message(),
            QStringLiteral("No se puede poner %1/Informes en la carpeta de datos: ya hay una carpeta con ese "
                           "nombre.")
                .arg(data));
    }
    EXPECT_EQ(tz::test::snapshot(dir.path()), before);
}

// A package that holds two entries of one folder whose names differ only in letter case, at any depth,
// is refused before anything changes: on the school's machines they are one file or one folder, and
// one would take the place of the other. The same name in different folders is no such thing.
TEST(PackagePlacement, ANameHeldTwiceInOtherLetterCaseIsRefusedAtAnyDepth) {
    const struct {
        const char* name;
        QStringList members;
        QString refusal;    // empty when the package installs
        bool plain = false; // the plain zip of the school tables, else the enciphered package
    } cases[] = {
        {"two tables at the top",
         {"Alumnos.dbf", "ALUMNOS.DBF"},
         "El paquete de datos contiene dos veces el fichero Alumnos.dbf (con distintas mayúsculas)."},
        {"two tables at the top of the plain zip",
         {"Alumnos.dbf", "ALUMNOS.DBF"},
         "El paquete de datos contiene dos veces el fichero Alumnos.dbf (con distintas mayúsculas).",
         true},
        {"two files at the top",
         {"notas.txt", "NOTAS.TXT"},
         "El paquete de datos contiene dos veces el fichero notas.txt (con distintas mayúsculas)."},
        {"two files in a folder",
         {"Informes/a.txt", "Informes/A.TXT"},
         "El paquete de datos contiene dos veces el fichero Informes/a.txt (con distintas mayúsculas)."},
        {"two folders at the top",
         {"Informes/a.txt", "INFORMES/b.txt"},
         "El paquete de datos contiene dos veces la carpeta Informes (con distintas mayúsculas)."},
        {"two folders in a folder",
         {"Informes/Fotos/a.png", "Informes/FOTOS/b.png"},
         "El paquete de datos contiene dos veces la carpeta Informes/Fotos (con distintas mayúsculas)."},
        {"a file and a folder in a folder",
         {"Informes/fotos", "Informes/FOTOS/b.png"},
         "El paquete de datos contiene dos veces el fichero Informes/fotos (con distintas mayúsculas)."},
        {"one name in different folders", {"a.txt", "Informes/A.TXT", "Otros/a.txt", "Otros/b/A.txt"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString data = dir.filePath(QStringLiteral("Data"));
        tz::test::writeFile(data + QStringLiteral("/Alumnos.dbf"), "la tabla de antes");
        tz::test::writeFile(data + QStringLiteral("/Informes/a.txt"), "el informe de antes");
        const QString archive = dir.filePath(QStringLiteral("99000001DIA.zip"));
        QList<tz::zip::Source> sources;
        for (const QString& member : c.members)
            sources.append({member, QString(), member.toUtf8()});
        tz::zip::create(archive, sources, QString::fromLatin1(kPassword),
                        c.plain ? Encryption::Traditional : Encryption::Aes256);
        const auto before = tz::test::snapshot(dir.path());
        const tz::exchange::PackageInstaller installer(data);
        try {
            const QStringList placed =
                c.plain ? installer.installSchoolTables(archive, QString::fromLatin1(kPassword))
                        : installer.installAll(archive, QString::fromLatin1(kPassword));
            EXPECT_TRUE(c.refusal.isEmpty()) << "installed";
            QStringList expected = c.members;
            expected.sort();
            EXPECT_EQ(placed, expected);
            const auto after = tz::test::snapshot(data);
            for (const QString& member : c.members)
                EXPECT_EQ(after.value(member), member.toUtf8()) << member.toStdString();
        } catch (const tz::Error& error) {
            EXPECT_EQ(error.message().toStdString(), c.refusal.toStdString());
            EXPECT_EQ(tz::test::snapshot(dir.path()), before);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Archivos, HostileArchiveTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
