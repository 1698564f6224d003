#include "platform/sys/windows1252.h"
#include "platform/zip/zip.h"
#include "support/editedarchive.h"
#include "support/hostilezip.h"
#include "support/manymembers.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <stdexcept>
#include <sys/stat.h>
#include <zip.h>

namespace fs = std::filesystem;
using tz::test::EditedArchive;
using tz::test::OneMemberArchive;
using tz::zip::Cancelled;
using tz::zip::Encryption;
using tz::zip::Source;
using tz::zip::WrongPassword;
using tz::zip::ZipError;

namespace {

const QString kPassword = QStringLiteral("Clave-2024");

QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(contents), contents.size());
}

fs::perms permissions(const QString& path) {
    return fs::symlink_status(path.toStdString()).permissions();
}

// Everything a folder holds, links not followed: relative path -> kind, permission bits and contents.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray description = QByteArray::number(int(permissions(path)), 8);
        if (info.isSymLink())
            description += " link " + info.symLinkTarget().toUtf8();
        else if (info.isDir())
            description += " folder";
        else
            description += " file " + readAll(path);
        entries.insert(QDir(folder).relativeFilePath(path), description);
    }
    return entries;
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A member written with libzip directly, for archives our own create() refuses to write.
struct RawMember {
    QByteArray name;
    QByteArray data;
    std::optional<mode_t> unixMode;
    bool stored = false;
    zip_uint16_t encryption = ZIP_EM_NONE; // under kPassword
};

void writeRawArchive(const QString& path, const QList<RawMember>& members) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr);
    for (const RawMember& m : members) {
        zip_source_t* source = zip_source_buffer(za, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        const zip_int64_t index = zip_file_add(za, m.name.constData(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << m.name.constData();
        if (m.unixMode)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             zip_uint32_t(*m.unixMode) << 16);
        if (m.stored)
            zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0);
        if (m.encryption != ZIP_EM_NONE) {
            ASSERT_EQ(zip_file_set_encryption(za, zip_uint64_t(index), m.encryption,
                                              kPassword.toLatin1().constData()),
                      0)
                << zip_strerror(za);
        }
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

enum class RawRead { Data, RefusedAtOpen, RefusedWhileReading };

// Reads one member with libzip alone and the given password bytes, checking size and CRC.
RawRead readRaw(const QString& archive, const char* member, const QByteArray& password,
                QByteArray* data = nullptr) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!za)
        return RawRead::RefusedAtOpen;
    RawRead result = RawRead::RefusedAtOpen;
    if (zip_file_t* file = zip_fopen_encrypted(za, member, 0, password.constData())) {
        QByteArray contents;
        char buffer[4096];
        zip_int64_t n = 0;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
            contents.append(buffer, n);
        const bool whole = n == 0 && zip_fclose(file) == 0;
        if (n < 0)
            zip_fclose(file);
        result = whole ? RawRead::Data : RawRead::RefusedWhileReading;
        if (whole && data)
            *data = contents;
    }
    zip_discard(za);
    return result;
}

struct ToolResult {
    int exitCode = -1;
    QString output;
};

ToolResult runTool(const QString& program, const QStringList& arguments, const QString& workingFolder = {}) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return {-1, program + QStringLiteral(" is not installed (scripts/install-deps)")};
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // names with ñ as UTF-8
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    process.start(path, arguments, QIODevice::ReadOnly);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {-1, QStringLiteral("timed out")};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

std::string name(Encryption encryption) {
    switch (encryption) {
    case Encryption::None:
        return "None";
    case Encryption::Traditional:
        return "Traditional";
    case Encryption::Aes256:
        return "Aes256";
    }
    return "?";
}

} // namespace

namespace tz::zip {
// Names the parameter in test names and messages.
void PrintTo(Encryption encryption, std::ostream* out) {
    *out << name(encryption);
}
} // namespace tz::zip

namespace {

// Runs `action`, expects an exception of type E and returns its message.
template <typename E, typename F> QString messageOf(F action) {
    try {
        action();
    } catch (const E& e) {
        return e.message();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception: " << e.what();
        return {};
    }
    ADD_FAILURE() << "no exception";
    return {};
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        QDir(m_root.path()).mkpath(QStringLiteral("src"));
        QDir(m_root.path()).mkpath(QStringLiteral("work"));
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString work() const { return path(QStringLiteral("work")); }
    QString target() const { return path(QStringLiteral("work/destino")); }

    // The files of a typical package: text with accents, a name with "ñ", an empty file, a file big
    // enough to be read in several chunks, and an empty folder.
    QList<Source> writeSources() {
        m_contents = {
            {QStringLiteral("notas.txt"), QStringLiteral("Calificación: 8,5 — Begoña Núñez\n").toUtf8()},
            {QStringLiteral("año/ñandú.csv"), tz::sys::toWindows1252(QStringLiteral("Peña;€;ü\r\n"))},
            {QStringLiteral("vacío.txt"), QByteArray()},
            {QStringLiteral("datos/grande.bin"), randomBytes(300 * 1024, 7)},
        };
        QList<Source> sources;
        for (auto it = m_contents.cbegin(); it != m_contents.cend(); ++it) {
            writeFile(path(QStringLiteral("src/") + it.key()), it.value());
            sources.append({it.key(), path(QStringLiteral("src/") + it.key())});
        }
        sources.append({QStringLiteral("vacía/"), {}});
        return sources;
    }

    QString createPackage(Encryption encryption, const QString& password = kPassword,
                          const QString& name = QStringLiteral("paquete.zip")) {
        const QString archive = path(name);
        tz::zip::create(archive, writeSources(), password, encryption);
        return archive;
    }

    void expectPackageIn(const QString& folder) {
        for (auto it = m_contents.cbegin(); it != m_contents.cend(); ++it)
            EXPECT_EQ(readAll(QDir(folder).filePath(it.key())), it.value()) << it.key().toStdString();
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("vacía"))).isDir());
    }

    // A target folder that already holds files, to show that failures leave it as it was.
    void fillTarget() {
        writeFile(target() + QStringLiteral("/previo.txt"), "de antes");
        writeFile(target() + QStringLiteral("/notas.txt"), "versión anterior");
    }

    QTemporaryDir m_root;
    QMap<QString, QByteArray> m_contents;
};

class ZipRoundTrip : public ZipTest, public ::testing::WithParamInterface<Encryption> {};

TEST_P(ZipRoundTrip, ExtractsWhatWasPackedWithPrivatePermissions) {
    const QString archive = createPackage(GetParam());

    const QList<tz::zip::Entry> entries = tz::zip::list(archive);
    QStringList names;
    for (const tz::zip::Entry& e : entries) {
        names.append(e.name);
        EXPECT_EQ(e.isFolder, e.name == QStringLiteral("vacía/"));
        if (!e.isFolder) {
            EXPECT_EQ(e.size, m_contents.value(e.name).size()) << e.name.toStdString();
        }
    }
    QStringList expected = m_contents.keys();
    expected.append(QStringLiteral("vacía/"));
    EXPECT_EQ(names, expected);

    // Every file member carries the requested method.
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    ASSERT_NE(za, nullptr);
    const zip_uint16_t method = GetParam() == Encryption::None          ? ZIP_EM_NONE
                                : GetParam() == Encryption::Traditional ? ZIP_EM_TRAD_PKWARE
                                                                        : ZIP_EM_AES_256;
    for (const QString& member : m_contents.keys()) {
        zip_stat_t st;
        ASSERT_EQ(zip_stat(za, member.toUtf8().constData(), 0, &st), 0);
        EXPECT_EQ(st.encryption_method, method) << member.toStdString();
    }
    zip_discard(za);

    // The archive is private and no temporary file is left beside it.
    EXPECT_EQ(permissions(archive), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("paquete.zip")});

    QList<double> fractions;
    tz::zip::extractAll(archive, kPassword, target(), [&](double f) {
        fractions.append(f);
        return true;
    });
    expectPackageIn(target());
    ASSERT_FALSE(fractions.isEmpty());
    EXPECT_TRUE(std::is_sorted(fractions.cbegin(), fractions.cend()));
    EXPECT_GT(fractions.size(), 5); // per chunk, not only per member
    EXPECT_EQ(fractions.last(), 1.0);

    const auto owner = fs::perms::owner_read | fs::perms::owner_write;
    EXPECT_EQ(permissions(target() + QStringLiteral("/notas.txt")), owner);
    EXPECT_EQ(permissions(target() + QStringLiteral("/año/ñandú.csv")), owner);
    EXPECT_EQ(permissions(target()), fs::perms::owner_all);
    EXPECT_EQ(permissions(target() + QStringLiteral("/año")), fs::perms::owner_all);
    EXPECT_EQ(permissions(target() + QStringLiteral("/vacía")), fs::perms::owner_all);
    // The staging folder is gone.
    EXPECT_EQ(QDir(work()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("destino")});
}

INSTANTIATE_TEST_SUITE_P(AllMethods, ZipRoundTrip,
                         ::testing::Values(Encryption::None, Encryption::Traditional, Encryption::Aes256),
                         [](const auto& info) { return name(info.param); });

class ZipWrongPassword : public ZipTest, public ::testing::WithParamInterface<Encryption> {};

TEST_P(ZipWrongPassword, IsRefusedAndTheTargetIsUnchanged) {
    const QString archive = createPackage(GetParam());
    fillTarget();
    const auto before = snapshot(work());
    const QString wrong = tz::test::wrongPassword(archive, false);

    const QString message = messageOf<WrongPassword>([&] { tz::zip::extractAll(archive, wrong, target()); });
    EXPECT_EQ(message, QStringLiteral("La contraseña del archivo %1 no es correcta.").arg(archive));
    EXPECT_EQ(snapshot(work()), before);

    EXPECT_TRUE(
        messageOf<WrongPassword>([&] { tz::zip::extractAll(archive, {}, target()); }).contains(archive));
    EXPECT_EQ(snapshot(work()), before);

    // Told on the whole archive, also when the one member taken is not one whose header refused it.
    messageOf<WrongPassword>(
        [&] { tz::zip::extractOne(archive, wrong, QStringLiteral("NOTAS.TXT"), target()); });
    EXPECT_EQ(snapshot(work()), before);
}

INSTANTIATE_TEST_SUITE_P(Encrypted, ZipWrongPassword,
                         ::testing::Values(Encryption::Traditional, Encryption::Aes256),
                         [](const auto& info) { return name(info.param); });

// The traditional method checks a password against one byte of its header (libzip takes either of
// the two bytes that writers put there), so about one wrong password in 128 is let through to the data.
// None ever yields data: the check's refusal is told as a wrong password, and data that fail after it
// as damage, since a right password over damaged data fails the same way. The member here does not
// compress, so it is stored and no decompression error can stand in for the CRC.
TEST_F(ZipTest, NoWrongTraditionalPasswordEverYieldsData) {
    writeFile(path(QStringLiteral("src/acta.txt")), randomBytes(2048, 13));
    const QString archive = path(QStringLiteral("acta.zip"));
    tz::zip::create(archive, {{QStringLiteral("acta.txt"), path(QStringLiteral("src/acta.txt"))}}, kPassword,
                    Encryption::Traditional);
    {
        int code = 0;
        zip_t* za = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
        ASSERT_NE(za, nullptr);
        zip_stat_t st;
        ASSERT_EQ(zip_stat_index(za, 0, 0, &st), 0);
        EXPECT_EQ(st.comp_method, ZIP_CM_STORE);
        zip_discard(za);
    }
    fillTarget();
    const auto before = snapshot(work());

    // Until enough wrong passwords passed libzip's own header check, so that the case that matters
    // was exercised.
    int passing = 0;
    for (int i = 0; i < 100000 && (i < 600 || passing < 4); ++i) {
        const QString wrong = QStringLiteral("mala-%1").arg(i);
        const RawRead raw = readRaw(archive, "acta.txt", wrong.toLatin1());
        ASSERT_NE(raw, RawRead::Data) << wrong.toStdString();
        try {
            tz::zip::extractAll(archive, wrong, target());
            ADD_FAILURE() << wrong.toStdString() << ": a wrong password yielded data";
        } catch (const WrongPassword& e) {
            EXPECT_EQ(raw, RawRead::RefusedAtOpen) << wrong.toStdString() << ": " << e.what();
        } catch (const ZipError& e) {
            EXPECT_EQ(raw, RawRead::RefusedWhileReading) << wrong.toStdString() << ": " << e.what();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("El archivo %1 está dañado").arg(archive)))
                << e.what();
            ++passing;
        }
    }
    EXPECT_GE(passing, 4);
    EXPECT_EQ(snapshot(work()), before);
}

// With the right password, a member whose data were damaged after it was written is told as damaged,
// never as a wrong password: only the password check of the member's encryption header tells that.
TEST_F(ZipTest, ADamagedTraditionalMemberIsToldAsDamagedNotAsAWrongPassword) {
    const QByteArray text = QByteArray("Calificación de la primera evaluación: notable.\n").repeated(400);
    const QString sound = path(QStringLiteral("acta.zip"));
    tz::zip::create(sound, {{QStringLiteral("acta.txt"), QString(), text}}, kPassword,
                    Encryption::Traditional);
    const OneMemberArchive original = OneMemberArchive::read(sound);
    ASSERT_EQ(original.size(), quint32(text.size()));
    ASSERT_LT(original.compressedSize(), original.size()) << "deflated";
    const struct {
        const char* name;
        QString password;
        std::function<void(OneMemberArchive&)> damage;
        bool wrongPassword;
    } cases[] = {
        {"wrong password", tz::test::wrongPassword(sound, false), [](OneMemberArchive&) {}, true},
        {"wrong CRC", kPassword, [](OneMemberArchive& a) { a.setCrc(a.crc() ^ 0x0000FFFFu); }, false},
        {"declares more than it holds", kPassword, [](OneMemberArchive& a) { a.declareSize(a.size() + 100); },
         false},
        {"declares less than it holds", kPassword, [](OneMemberArchive& a) { a.declareSize(a.size() - 100); },
         false},
        {"cut short", kPassword, [](OneMemberArchive& a) { a.cutTo(a.compressedSize() / 2); }, false},
        {"cut inside its encryption header", kPassword, [](OneMemberArchive& a) { a.cutTo(5); }, false},
        {"junk after its encryption header", kPassword, [](OneMemberArchive& a) { a.scramble(12); }, false},
    };
    fillTarget();
    const auto before = snapshot(work());
    const QString archive = path(QStringLiteral("dañado.zip"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OneMemberArchive damaged = original;
        c.damage(damaged);
        damaged.write(archive);
        try {
            tz::zip::extractAll(archive, c.password, target());
            ADD_FAILURE() << "accepted";
        } catch (const WrongPassword& e) {
            EXPECT_TRUE(c.wrongPassword) << e.what();
            EXPECT_EQ(e.message(),
                      QStringLiteral("La contraseña del archivo %1 no es correcta.").arg(archive));
        } catch (const ZipError& e) {
            EXPECT_FALSE(c.wrongPassword) << e.what();
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("El archivo %1 está dañado: no se puede extraer acta.txt").arg(archive)))
                << e.what();
        }
        EXPECT_EQ(snapshot(work()), before);
    }
}

// Whether the password is wrong or the archive damaged is told on the whole archive, the same way on
// every run: a password under which a member's data verified is right, so every other failure is
// damage; one that a member's header refuses is wrong, even where another member's header let it
// through by chance, or where a wrong password deciphered a member of one byte into the byte whose CRC
// it declares; and a member whose stored bytes would run into the next header is damaged, whatever its
// header then says.
enum class Told { WrongPassword, Damaged };

struct JudgedCase {
    const char* name;
    // Changes the sound archive at `path`, read into `archive`; returns the password to extract with.
    std::function<QString(EditedArchive& archive, const QString& path)> prepare;
    Told told;
    bool last = false; // the member the damaged message names: the last, else the first
};

class ZipArchiveJudgement : public ZipTest, public ::testing::WithParamInterface<Encryption> {};

TEST_P(ZipArchiveJudgement, TellsAWrongPasswordFromADamagedMember) {
    QStringList names;
    for (int i = 0; i < 36; ++i) {
        names.append(QStringLiteral("tabla%1.dbf").arg(i, 2, 10, QLatin1Char('0')));
        writeFile(
            path(QStringLiteral("src/") + names.last()),
            QStringLiteral("Registro %1 de la tabla; calificación: notable.\n").arg(i).toUtf8().repeated(60));
    }
    const bool aes = GetParam() == Encryption::Aes256;
    const QString sound = path(QStringLiteral("sano.zip"));
    // 7-Zip makes the check byte of a traditional header the top byte of the member's CRC, as the
    // school package has it (libzip makes it a byte of the member's time, and takes either).
    const ToolResult made =
        runTool(QStringLiteral("7z"),
                QStringList{QStringLiteral("a"), QStringLiteral("-tzip"),
                            aes ? QStringLiteral("-mem=AES256") : QStringLiteral("-mem=ZipCrypto"),
                            QStringLiteral("-p") + kPassword, sound} +
                    names,
                path(QStringLiteral("src")));
    ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();
    // After the tables, a one-byte file under the traditional method, stored as it is.
    writeFile(path(QStringLiteral("src/trimestre.txt")), "2");
    const ToolResult added = runTool(QStringLiteral("7z"),
                                     {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx=0"),
                                      QStringLiteral("-mem=ZipCrypto"), QStringLiteral("-p") + kPassword,
                                      sound, QStringLiteral("trimestre.txt")},
                                     path(QStringLiteral("src")));
    ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
    const int tiny = int(names.size());
    ASSERT_EQ(EditedArchive::read(sound).name(tiny), QStringLiteral("trimestre.txt"));
    const quint32 header = aes ? 16 + 2 : 12; // salt and verifier, or the traditional header
    const int last = int(names.size()) - 1;
    const JudgedCase cases[] = {
        {"wrong password",
         [](EditedArchive&, const QString& at) { return tz::test::wrongPassword(at, false); },
         Told::WrongPassword},
        {"wrong password that the first member's header lets through",
         [&](EditedArchive& archive, const QString& at) {
             return tz::test::wrongPasswordTheFirstTakes(archive, at, aes);
         },
         Told::WrongPassword},
        {"wrong password that the one-byte member's header and CRC let through",
         [&](EditedArchive&, const QString& at) { return tz::test::wrongPasswordThatPasses(at, tiny); },
         Told::WrongPassword},
        {"first member cut inside its encryption header, its entry keeping its size",
         [&](EditedArchive& archive, const QString&) {
             archive.cutKeepingSizes(0, header / 2);
             return kPassword;
         },
         Told::Damaged},
        {"last member cut inside its encryption header, its entry keeping its size",
         [&](EditedArchive& archive, const QString&) {
             archive.cutKeepingSizes(last, header / 2);
             return kPassword;
         },
         Told::Damaged, true},
        {"last member with another top byte of its CRC",
         [&](EditedArchive& archive, const QString&) {
             archive.setCrc(last, archive.crc(last) ^ 0xFF000000u);
             return kPassword;
         },
         Told::Damaged, true},
        {"junk in place of the last member",
         [&](EditedArchive& archive, const QString&) {
             archive.scramble(last, 0, 23);
             return kPassword;
         },
         Told::Damaged, true},
        {"junk in place of the first member",
         [&](EditedArchive& archive, const QString&) {
             archive.scramble(0, 0, 23);
             return kPassword;
         },
         Told::Damaged},
    };
    fillTarget();
    const auto before = snapshot(work());
    const QString archive = path(QStringLiteral("juzgado.zip"));
    for (const JudgedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EditedArchive edited = EditedArchive::read(sound);
        const QString password = c.prepare(edited, sound);
        edited.write(archive);
        const QString member = edited.name(c.last ? last : 0);
        try {
            tz::zip::extractAll(archive, password, target());
            ADD_FAILURE() << "accepted";
        } catch (const WrongPassword& e) {
            EXPECT_EQ(c.told, Told::WrongPassword) << e.what();
            EXPECT_EQ(e.message(),
                      QStringLiteral("La contraseña del archivo %1 no es correcta.").arg(archive));
        } catch (const ZipError& e) {
            EXPECT_EQ(c.told, Told::Damaged) << e.what();
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("El archivo %1 está dañado: no se puede extraer %2").arg(archive, member)))
                << e.what();
        }
        EXPECT_EQ(snapshot(work()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Encrypted, ZipArchiveJudgement,
                         ::testing::Values(Encryption::Traditional, Encryption::Aes256),
                         [](const auto& info) { return name(info.param); });

// Under the traditional method only a member of four bytes or more proves the password right, as a
// wrong one matches its whole CRC by a chance of one in four billion; fewer bytes match theirs whenever
// a wrong password deciphers them into the right ones. With the right password, and the verifier of the
// archive's other member damaged so that it refuses it, a member of four bytes tells that the refusal
// is damage; one of three proves nothing, and the refusal says that the password is wrong.
TEST_F(ZipTest, OnlyTraditionalDataOfFourBytesOrMoreProveThePassword) {
    const struct {
        QByteArray grade;
        Told told;
    } cases[] = {{"7,5", Told::WrongPassword}, {"7,50", Told::Damaged}};
    fillTarget();
    const auto before = snapshot(work());
    const QString archive = path(QStringLiteral("nota.zip"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.grade.constData());
        writeRawArchive(archive, {{"nota.txt", c.grade, {}, true, ZIP_EM_TRAD_PKWARE},
                                  {"acta.txt", "Acta de la primera evaluación", {}, true, ZIP_EM_AES_256}});
        EditedArchive edited = EditedArchive::read(archive);
        QByteArray verifier = edited.stored(1).mid(16, 2);
        for (char& byte : verifier)
            byte = char(~byte);
        edited.overwrite(1, 16, verifier);
        edited.write(archive);
        try {
            tz::zip::extractAll(archive, kPassword, target());
            ADD_FAILURE() << "accepted";
        } catch (const WrongPassword& e) {
            EXPECT_EQ(c.told, Told::WrongPassword) << e.what();
        } catch (const ZipError& e) {
            EXPECT_EQ(c.told, Told::Damaged) << e.what();
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("El archivo %1 está dañado: no se puede extraer acta.txt").arg(archive)))
                << e.what();
        }
        EXPECT_EQ(snapshot(work()), before);
    }
}

// What an extraction unpacks goes to disk, and a caller may keep it in memory to check it: the members
// it takes are held to the ceiling together too, before any of them is read.
TEST_F(ZipTest, MembersThatTogetherUnpackToMoreThanTheCeilingAreRefusedBeforeAnyIsRead) {
    const QByteArray half(tz::zip::kMaxUnpackedSize / 2 + 1, '\0');
    const QString archive = path(QStringLiteral("mitades.zip"));
    tz::zip::create(
        archive,
        {{QStringLiteral("una.bin"), QString(), half}, {QStringLiteral("otra.bin"), QString(), half}}, {},
        Encryption::None, tz::zip::Compression::Fast);
    fillTarget();
    const auto before = snapshot(work());
    bool progressed = false;
    const QString message = messageOf<ZipError>(
        [&] { tz::zip::extractAll(archive, {}, target(), [&](double) { return progressed = true; }); });
    EXPECT_EQ(message,
              QStringLiteral("El archivo %1 está dañado: no se puede extraer otra.bin.").arg(archive));
    EXPECT_FALSE(progressed) << "a member was read";
    EXPECT_EQ(snapshot(work()), before);
}

// An archive may hold no more members than the format counts without ZIP64: one with more is refused as
// damaged by every reader, before any member is read.
TEST_F(ZipTest, AnArchiveOfMoreMembersThanTheCeilingIsRefusedBeforeAnyIsRead) {
    const QString atCeiling = path(QStringLiteral("tope.zip"));
    tz::test::writeManyTinyMembers(atCeiling, int(tz::zip::kMaxMembers), kPassword.toLatin1());
    EXPECT_EQ(tz::zip::list(atCeiling).size(), tz::zip::kMaxMembers);

    const QString beyond = path(QStringLiteral("demasiados.zip"));
    tz::test::writeManyTinyMembers(beyond, int(tz::zip::kMaxMembers) + 1, kPassword.toLatin1());
    fillTarget();
    const auto before = snapshot(work());
    bool progressed = false;
    const tz::zip::Progress progress = [&](double) { return progressed = true; };
    const std::pair<const char*, std::function<void()>> readers[] = {
        {"list", [&] { tz::zip::list(beyond); }},
        {"extractAll", [&] { tz::zip::extractAll(beyond, kPassword, target(), progress); }},
        {"extractAllAes256", [&] { tz::zip::extractAllAes256(beyond, kPassword, target(), progress); }},
        {"extractMembers",
         [&] {
             tz::zip::extractMembers(beyond, kPassword, {QStringLiteral("f0000001.txt")}, target(), progress);
         }},
        {"readOnlyMemberAes256", [&] { tz::zip::readOnlyMemberAes256(beyond, kPassword); }},
    };
    for (const auto& [reader, read] : readers) {
        SCOPED_TRACE(reader);
        EXPECT_EQ(
            messageOf<ZipError>(read),
            QStringLiteral("El archivo %1 está dañado: tiene 65536 elementos y no puede tener más de 65535.")
                .arg(beyond));
        EXPECT_FALSE(progressed) << "a member was read";
        EXPECT_EQ(snapshot(work()), before);
    }
}

TEST_F(ZipTest, PasswordsAreWindows1252Bytes) {
    const QString password = QStringLiteral("contraseña€");
    for (Encryption encryption : {Encryption::Traditional, Encryption::Aes256}) {
        SCOPED_TRACE(name(encryption));
        const QString archive = createPackage(encryption, password);
        QByteArray data;
        EXPECT_EQ(readRaw(archive, "notas.txt",
                          "contrase\xF1"
                          "a\x80",
                          &data),
                  RawRead::Data);
        EXPECT_EQ(data, m_contents.value(QStringLiteral("notas.txt")));
        EXPECT_NE(readRaw(archive, "notas.txt", password.toUtf8()), RawRead::Data);

        QTemporaryDir out;
        tz::zip::extractAll(archive, password, out.path());
        expectPackageIn(out.path());
    }
    // A password that Windows-1252 cannot hold would silently become another one.
    messageOf<ZipError>([&] { createPackage(Encryption::Aes256, QStringLiteral("clave日本")); });
}

TEST_F(ZipTest, UnsafeMembersAreRefusedBeforeAnythingIsWritten) {
    const QString outside = QDir::temp().filePath(QStringLiteral("tz-zip-test-%1-%2")
                                                      .arg(QCoreApplication::applicationPid())
                                                      .arg(QRandomGenerator::global()->generate()));
    struct Case {
        QByteArray member;
        std::optional<mode_t> mode;
    };
    const QList<Case> cases = {
        {"../fuera.txt", {}},       {"datos/../../fuera.txt", {}},
        {"..\\fuera.txt", {}},      {"datos\\..\\..\\fuera.txt", {}},
        {outside.toUtf8(), {}},     {"\\\\servidor\\fuera.txt", {}},
        {"C:/fuera.txt", {}},       {"c:fuera.txt", {}},
        {"enlace", S_IFLNK | 0777},
    };
    fillTarget();
    const auto before = snapshot(m_root.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.toStdString());
        const QString archive = path(QStringLiteral("src/malo.zip"));
        writeRawArchive(archive, {{"bueno.txt", "inofensivo"}, {c.member, "/etc/passwd", c.mode}});
        const auto withArchive = snapshot(m_root.path());
        const QString message = messageOf<ZipError>([&] { tz::zip::extractAll(archive, {}, target()); });
        EXPECT_TRUE(message.contains(QStringLiteral("malo.zip"))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.member))) << message.toStdString();
        EXPECT_EQ(snapshot(m_root.path()), withArchive);
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_THROW(tz::zip::extractOne(archive, {}, QStringLiteral("bueno.txt"), target()), ZipError);
        QFile::remove(archive);
    }
    EXPECT_EQ(snapshot(m_root.path()), before);
}

TEST_F(ZipTest, ALinkStoredByInfoZipIsRefused) {
    fillTarget();
    const auto before = snapshot(work());
    const QString archive = QStringLiteral(TZ_FIXTURES_DIR "/zip/symlink.zip");
    const QString message = messageOf<ZipError>([&] { tz::zip::extractAll(archive, {}, target()); });
    EXPECT_TRUE(message.contains(QStringLiteral("enlace"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("symlink.zip"))) << message.toStdString();
    EXPECT_EQ(snapshot(work()), before);
}

TEST_F(ZipTest, DamagedArchivesAreRefusedAndTheTargetIsUnchanged) {
    const QString archive = createPackage(Encryption::None);
    fillTarget();
    const auto before = snapshot(work());

    const QByteArray whole = readAll(archive);
    const QString truncated = path(QStringLiteral("cortado.zip"));
    writeFile(truncated, whole.left(whole.size() / 2));
    QString message = messageOf<ZipError>([&] { tz::zip::extractAll(truncated, {}, target()); });
    EXPECT_TRUE(message.contains(truncated)) << message.toStdString();
    EXPECT_THROW(tz::zip::list(truncated), ZipError);
    EXPECT_EQ(snapshot(work()), before);

    // Damage in the data of a later member: the earlier member was already read whole and must
    // still not appear.
    const QByteArray second = randomBytes(4096, 11);
    const QString damaged = path(QStringLiteral("dañado.zip"));
    writeRawArchive(damaged, {{"primero.txt", "correcto"}, {"segundo.bin", second, {}, true}});
    QByteArray bytes = readAll(damaged);
    const qsizetype at = bytes.indexOf(second.mid(1000, 64));
    ASSERT_GT(at, 0);
    bytes[at] = char(bytes[at] ^ 0x01);
    writeFile(damaged, bytes);
    try {
        tz::zip::extractAll(damaged, {}, target());
        ADD_FAILURE() << "no exception";
    } catch (const WrongPassword& e) {
        ADD_FAILURE() << "a damaged plain archive is not a password problem: " << e.what();
    } catch (const ZipError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("segundo.bin"))) << e.what();
        EXPECT_TRUE(e.message().contains(damaged)) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("CRC"))) << e.what();
    }
    EXPECT_EQ(snapshot(work()), before);

    EXPECT_THROW(tz::zip::extractAll(path(QStringLiteral("no-existe.zip")), {}, target()), ZipError);
    EXPECT_EQ(snapshot(work()), before);
}

QString englishText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

// libzip's own texts are English: none reaches the user.
TEST_F(ZipTest, LibzipFaultsAreReportedInSpanish) {
    const QByteArray stored = randomBytes(4096, 12);
    const QString withMember = path(QStringLiteral("un-miembro.zip"));
    writeRawArchive(withMember, {{"datos.bin", stored, {}, true}});
    const QByteArray whole = readAll(withMember);
    const auto damagedCopy = [&](const QString& name, const std::function<void(QByteArray&)>& damage) {
        QByteArray bytes = whole;
        damage(bytes);
        writeFile(path(name), bytes);
        return path(name);
    };

    const struct {
        const char* fault;
        QString archive;
        int code;        // what libzip reports
        QString spanish; // what the user reads instead
    } cases[] = {
        {"not an archive", damagedCopy(QStringLiteral("texto.zip"), [](QByteArray& b) { b = "solo texto"; }),
         ZIP_ER_NOZIP, QStringLiteral("no es un archivo zip")},
        {"data changed",
         damagedCopy(QStringLiteral("crc.zip"),
                     [&](QByteArray& b) {
                         const qsizetype at = b.indexOf(stored.mid(2000, 64));
                         b[at] = char(b[at] ^ 0x01);
                     }),
         ZIP_ER_CRC, QStringLiteral("la suma de control (CRC) no coincide")},
        {"directory cut off", damagedCopy(QStringLiteral("cortado.zip"), [](QByteArray& b) { b.chop(30); }),
         ZIP_ER_NOZIP, QStringLiteral("no es un archivo zip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const QString message = messageOf<ZipError>([&] { tz::zip::extractAll(c.archive, {}, target()); });
        EXPECT_TRUE(message.contains(c.spanish)) << message.toStdString();
        EXPECT_FALSE(message.contains(englishText(c.code))) << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(target()));
    }

    // Every code libzip knows has words of its own, and those that come from a system call say
    // which failure it was.
    QSet<QString> texts;
    for (int code = ZIP_ER_OK; code <= ZIP_ER_CANCELLED; ++code) {
        const QString text = tz::zip::errorText(code);
        EXPECT_FALSE(text.contains(QStringLiteral("desconocido"))) << code;
        EXPECT_NE(text, englishText(code)) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), ZIP_ER_CANCELLED + 1);
    EXPECT_EQ(tz::zip::errorText(ZIP_ER_WRITE, ENOSPC),
              QStringLiteral("no se puede escribir el fichero (no queda espacio en el disco)"));
    EXPECT_EQ(tz::zip::errorText(ZIP_ER_WRONGPASSWD, ENOSPC), QStringLiteral("la contraseña no es correcta"));
}

TEST_F(ZipTest, ExtractsOnlyTheNamedMembersWhateverTheirCase) {
    const QString archive = path(QStringLiteral("tablas.zip"));
    writeRawArchive(archive,
                    {{"ALUMNOS.DBF", "alumnos"}, {"Notas.txt", "notas"}, {"otros/Extra.txt", "extra"}});

    const QStringList extracted = tz::zip::extractMembers(
        archive, {},
        {QStringLiteral("otros\\EXTRA.txt"), QStringLiteral("alumnos.dbf"), QStringLiteral("falta.dbf")},
        target());
    EXPECT_EQ(extracted, (QStringList{QStringLiteral("ALUMNOS.DBF"), QStringLiteral("otros/Extra.txt")}));
    EXPECT_EQ(snapshot(target()).keys(), (QStringList{QStringLiteral("ALUMNOS.DBF"), QStringLiteral("otros"),
                                                      QStringLiteral("otros/Extra.txt")}));

    EXPECT_TRUE(tz::zip::extractOne(archive, {}, QStringLiteral("notas.TXT"), target()));
    EXPECT_EQ(readAll(target() + QStringLiteral("/Notas.txt")), QByteArray("notas"));

    // A name the archive lacks touches nothing, not even to create the target.
    const QString elsewhere = path(QStringLiteral("work/otro"));
    EXPECT_FALSE(tz::zip::extractOne(archive, {}, QStringLiteral("falta.dbf"), elsewhere));
    EXPECT_TRUE(tz::zip::extractMembers(archive, {}, {QStringLiteral("falta.dbf")}, elsewhere).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
}

TEST_F(ZipTest, ReplacesFilesOfTheSameNameAndKeepsTheRest) {
    const QString archive = createPackage(Encryption::Aes256);
    fillTarget();
    writeFile(target() + QStringLiteral("/año/viejo.csv"), "se queda");
    QFile::setPermissions(target() + QStringLiteral("/año"), QFile::ReadOwner | QFile::WriteOwner |
                                                                 QFile::ExeOwner | QFile::ReadGroup |
                                                                 QFile::ExeGroup);

    tz::zip::extractAll(archive, kPassword, target());
    expectPackageIn(target());
    EXPECT_EQ(readAll(target() + QStringLiteral("/previo.txt")), QByteArray("de antes"));
    EXPECT_EQ(readAll(target() + QStringLiteral("/año/viejo.csv")), QByteArray("se queda"));
    // A folder that was already there keeps its own permissions.
    EXPECT_EQ(permissions(target() + QStringLiteral("/año")),
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

TEST_F(ZipTest, AConflictWithTheTargetChangesNothing) {
    const QString archive = createPackage(Encryption::None);
    fillTarget();
    // A folder where the archive has a file, found after other members would already have moved.
    QDir().mkpath(target() + QStringLiteral("/vacío.txt"));
    auto before = snapshot(work());
    EXPECT_THROW(tz::zip::extractAll(archive, {}, target()), ZipError);
    EXPECT_EQ(snapshot(work()), before);

    // A file where the archive has a folder.
    QDir(target()).rmdir(QStringLiteral("vacío.txt"));
    writeFile(target() + QStringLiteral("/datos"), "un fichero");
    before = snapshot(work());
    EXPECT_THROW(tz::zip::extractAll(archive, {}, target()), ZipError);
    EXPECT_EQ(snapshot(work()), before);
}

TEST_F(ZipTest, CancellingAnExtractionLeavesTheTargetAsItWas) {
    const QString archive = createPackage(Encryption::Traditional);
    fillTarget();
    const auto before = snapshot(m_root.path());

    for (int stopAt : {1, 3, 8}) {
        int calls = 0;
        EXPECT_THROW(
            tz::zip::extractAll(archive, kPassword, target(), [&](double) { return ++calls < stopAt; }),
            Cancelled);
        EXPECT_EQ(snapshot(m_root.path()), before);
    }

    // A target that did not exist (nor its parent) does not exist afterwards either.
    const QString fresh = path(QStringLiteral("work/nueva/destino"));
    EXPECT_THROW(tz::zip::extractAll(archive, kPassword, fresh, [](double f) { return f < 0.5; }), Cancelled);
    EXPECT_EQ(snapshot(m_root.path()), before);

    // An exception thrown by the progress callback passes through the same way.
    EXPECT_THROW(tz::zip::extractAll(archive, kPassword, target(),
                                     [](double f) -> bool { throw std::runtime_error(std::to_string(f)); }),
                 std::runtime_error);
    EXPECT_EQ(snapshot(m_root.path()), before);
}

TEST_F(ZipTest, AFailedOrCancelledCreateKeepsThePreviousArchive) {
    const QString archive = createPackage(Encryption::Aes256);
    const auto before = snapshot(m_root.path());
    writeFile(path(QStringLiteral("src/grande.bin")), randomBytes(4 * 1024 * 1024, 3));
    const QList<Source> big = {{QStringLiteral("grande.bin"), path(QStringLiteral("src/grande.bin"))}};
    const auto withBig = snapshot(m_root.path());

    int calls = 0;
    EXPECT_THROW(
        tz::zip::create(archive, big, kPassword, Encryption::Aes256, [&](double) { return ++calls < 3; }),
        Cancelled);
    EXPECT_EQ(snapshot(m_root.path()), withBig);

    EXPECT_THROW(tz::zip::create(archive, big, kPassword, Encryption::Aes256,
                                 [](double) -> bool { throw std::runtime_error("fallo"); }),
                 std::runtime_error);
    EXPECT_EQ(snapshot(m_root.path()), withBig);

    // Refused before anything is written.
    const QList<QList<Source>> refused = {
        {{QStringLiteral("../fuera.txt"), path(QStringLiteral("src/notas.txt"))}},
        {{QStringLiteral("/abs.txt"), path(QStringLiteral("src/notas.txt"))}},
        {{QStringLiteral("a\\b.txt"), path(QStringLiteral("src/notas.txt"))}},
        {{QStringLiteral("a/./b.txt"), path(QStringLiteral("src/notas.txt"))}},
        {{QStringLiteral("falta.txt"), path(QStringLiteral("src/falta.txt"))}},
        {{QStringLiteral("x.txt"), path(QStringLiteral("src/notas.txt"))},
         {QStringLiteral("x.txt"), path(QStringLiteral("src/notas.txt"))}},
    };
    for (const QList<Source>& sources : refused) {
        SCOPED_TRACE(sources.first().name.toStdString());
        const QString message = messageOf<ZipError>(
            [&] { tz::zip::create(archive, sources, kPassword, Encryption::Traditional); });
        EXPECT_TRUE(message.contains(archive)) << message.toStdString();
        EXPECT_EQ(snapshot(m_root.path()), withBig);
    }
    messageOf<ZipError>([&] { tz::zip::create(archive, big, {}, Encryption::Traditional); });
    EXPECT_EQ(snapshot(m_root.path()), withBig);

    // And a successful one replaces it.
    QFile::remove(path(QStringLiteral("src/grande.bin")));
    EXPECT_EQ(snapshot(m_root.path()), before);
    tz::zip::create(archive, {{QStringLiteral("otra.txt"), path(QStringLiteral("src/notas.txt"))}}, {},
                    Encryption::None);
    ASSERT_EQ(tz::zip::list(archive).size(), 1);
    EXPECT_EQ(tz::zip::list(archive).first().name, QStringLiteral("otra.txt"));
}

TEST_F(ZipTest, AnArchiveWithoutMembersIsStillAnArchive) {
    const QString archive = path(QStringLiteral("vacio.zip"));
    tz::zip::create(archive, {}, {}, Encryption::None);
    EXPECT_TRUE(tz::zip::list(archive).isEmpty());
    tz::zip::extractAll(archive, {}, target());
    EXPECT_TRUE(QFileInfo(target()).isDir());
    const ToolResult listing = runTool(QStringLiteral("7z"), {QStringLiteral("l"), archive});
    EXPECT_EQ(listing.exitCode, 0) << listing.output.toStdString();
}

// The tools a school's IT staff would reach for read what we write, and we read what they write.

TEST_F(ZipTest, UnzipReadsOurTraditionalArchive) {
    const QString archive = createPackage(Encryption::Traditional);
    const QString out = path(QStringLiteral("unzip"));
    const ToolResult result = runTool(QStringLiteral("unzip"),
                                      {QStringLiteral("-P"), kPassword, QStringLiteral("-d"), out, archive});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    expectPackageIn(out);

    const ToolResult wrong =
        runTool(QStringLiteral("unzip"), {QStringLiteral("-P"), QStringLiteral("mala"), QStringLiteral("-d"),
                                          path(QStringLiteral("unzip2")), archive});
    EXPECT_NE(wrong.exitCode, 0) << wrong.output.toStdString();
}

TEST_F(ZipTest, SevenZipReadsOurAesArchive) {
    const QString archive = createPackage(Encryption::Aes256);
    const ToolResult listing = runTool(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"),
                                                              QStringLiteral("-p") + kPassword, archive});
    ASSERT_EQ(listing.exitCode, 0) << listing.output.toStdString();
    EXPECT_TRUE(listing.output.contains(QStringLiteral("AES-256"))) << listing.output.toStdString();

    const QString out = path(QStringLiteral("7z"));
    const ToolResult result = runTool(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-y"),
                                                             QStringLiteral("-p") + kPassword,
                                                             QStringLiteral("-o") + out, archive});
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    expectPackageIn(out);
}

// Also with the zip64 end records that zip writes when told to (-fz), which place the central
// directory.
TEST_F(ZipTest, ReadsATraditionalArchiveMadeByZip) {
    writeSources();
    for (const QStringList& options : {QStringList(), QStringList{QStringLiteral("-fz")}}) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        const QString archive = path(QStringLiteral("infozip%1.zip").arg(options.join(QString())));
        const ToolResult result =
            runTool(QStringLiteral("zip"),
                    options + QStringList{QStringLiteral("-r"), QStringLiteral("-P"), kPassword, archive,
                                          QStringLiteral("notas.txt"), QStringLiteral("año"),
                                          QStringLiteral("datos"), QStringLiteral("vacío.txt")},
                    path(QStringLiteral("src")));
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();

        const QString folder = path(QStringLiteral("destino") + options.join(QString()));
        tz::zip::extractAll(archive, kPassword, folder);
        for (auto it = m_contents.cbegin(); it != m_contents.cend(); ++it)
            EXPECT_EQ(readAll(QDir(folder).filePath(it.key())), it.value()) << it.key().toStdString();
        EXPECT_THROW(tz::zip::extractAll(archive, tz::test::wrongPassword(archive, false),
                                         path(QStringLiteral("otra"))),
                     WrongPassword);
    }
}

TEST_F(ZipTest, ReadsAnAesArchiveMadeBySevenZip) {
    writeSources();
    const QString archive = path(QStringLiteral("7z.zip"));
    const ToolResult result =
        runTool(QStringLiteral("7z"),
                {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mem=AES256"),
                 QStringLiteral("-p") + kPassword, archive, QStringLiteral("notas.txt"),
                 QStringLiteral("año"), QStringLiteral("datos"), QStringLiteral("vacío.txt")},
                path(QStringLiteral("src")));
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();

    tz::zip::extractAll(archive, kPassword, target());
    for (auto it = m_contents.cbegin(); it != m_contents.cend(); ++it)
        EXPECT_EQ(readAll(QDir(target()).filePath(it.key())), it.value()) << it.key().toStdString();
    EXPECT_THROW(
        tz::zip::extractAll(archive, tz::test::wrongPassword(archive, false), path(QStringLiteral("otra"))),
        WrongPassword);
}

// 7-Zip leaves the CRC of AES members empty, so their authentication code is the only check of the
// data; a damaged byte in a stored member passes decryption unnoticed otherwise.
TEST_F(ZipTest, DamageInAnAesArchiveWithoutCrcIsCaught) {
    writeFile(path(QStringLiteral("src/datos.bin")), randomBytes(4096, 5));
    const QString archive = path(QStringLiteral("7z-store.zip"));
    const ToolResult result = runTool(QStringLiteral("7z"),
                                      {QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mx0"),
                                       QStringLiteral("-mem=AES256"), QStringLiteral("-p") + kPassword,
                                       archive, QStringLiteral("datos.bin")},
                                      path(QStringLiteral("src")));
    ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
    tz::zip::extractAll(archive, kPassword, path(QStringLiteral("sano")));
    EXPECT_EQ(readAll(path(QStringLiteral("sano/datos.bin"))),
              readAll(path(QStringLiteral("src/datos.bin"))));

    // The first local header: 30 bytes, the name, the extra field, then salt (16) and verifier (2).
    QByteArray bytes = readAll(archive);
    const auto u16 = [&](int at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
    const int data = 30 + u16(26) + u16(28) + 16 + 2;
    bytes[data + 2000] = char(bytes[data + 2000] ^ 0x40);
    writeFile(archive, bytes);

    fillTarget();
    const auto before = snapshot(work());
    try {
        tz::zip::extractAll(archive, kPassword, target());
        ADD_FAILURE() << "damaged data was accepted";
    } catch (const WrongPassword& e) {
        ADD_FAILURE() << "the password is right, the data is damaged: " << e.what();
    } catch (const ZipError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("datos.bin"))) << e.what();
    }
    EXPECT_EQ(snapshot(work()), before);
}

// A changed byte in the cipher text or in the authentication code of a compressed AES member refuses
// the archive as damaged, never as a wrong password, and leaves the target as it was: the code is
// checked for every member, whichever method packed it (libzip unpacks the methods we do not).
// The size a member declares is not covered by its code: a member that declares more than its bytes
// can unpack to (or less) is refused as damaged, before memory is taken for what it declares.
TEST_F(ZipTest, AnAesMemberDeclaringAnotherSizeIsRefusedAsDamaged) {
    const QByteArray data = randomBytes(20000, 7);
    const QString archive = path(QStringLiteral("tamano.zip"));
    tz::zip::create(archive, {{QStringLiteral("tabla.dbf"), QString(), data}}, QStringLiteral("clave"),
                    Encryption::Aes256);
    const QByteArray whole = readAll(archive);
    fillTarget();
    const auto before = snapshot(work());
    for (const quint32 declared :
         {quint32(0xFFFFFF00u), quint32(data.size() + 1), quint32(data.size() - 1)}) {
        SCOPED_TRACE(declared);
        QByteArray bytes = whole;
        // The uncompressed size in the local header (offset 22) and in the central directory (24).
        for (const auto& [signature, offset] :
             {std::pair{QByteArray("PK\x03\x04", 4), 22}, std::pair{QByteArray("PK\x01\x02", 4), 24}}) {
            const qsizetype at = bytes.indexOf(signature);
            ASSERT_GE(at, 0);
            qToLittleEndian<quint32>(declared, bytes.data() + at + offset);
        }
        const QString changed = path(QStringLiteral("tamano-cambiado.zip"));
        writeFile(changed, bytes);
        const QString extracting = messageOf<ZipError>(
            [&] { tz::zip::extractAllAes256(changed, QStringLiteral("clave"), target()); });
        EXPECT_TRUE(extracting.contains(QStringLiteral("dañado"))) << extracting.toStdString();
        EXPECT_EQ(snapshot(work()), before);
        const QString reading =
            messageOf<ZipError>([&] { tz::zip::readOnlyMemberAes256(changed, QStringLiteral("clave")); });
        EXPECT_TRUE(reading.contains(QStringLiteral("dañado"))) << reading.toStdString();
    }
}

TEST_F(ZipTest, AChangedCompressedAesMemberIsRefusedAsDamaged) {
    const QByteArray text = QByteArray("Calificación de la segunda evaluación: notable.\n").repeated(3000);
    writeFile(path(QStringLiteral("src/actas.txt")), text);
    const struct {
        const char* name;
        const char* method;
        bool inCode; // else in the cipher text
    } cases[] = {
        {"deflate-datos", "Deflate", false},
        {"deflate-codigo", "Deflate", true},
        {"bzip2-datos", "BZip2", false},
        {"bzip2-codigo", "BZip2", true},
    };
    fillTarget();
    const auto before = snapshot(work());
    for (const auto& c : cases) {
        if (QByteArrayView(c.method) == "BZip2" && !zip_compression_method_supported(ZIP_CM_BZIP2, 0))
            continue; // this libzip reads no bzip2
        const QString archive = path(QStringLiteral("%1.zip").arg(QLatin1String(c.name)));
        const ToolResult result =
            runTool(QStringLiteral("7z"),
                    {QStringLiteral("a"), QStringLiteral("-tzip"),
                     QStringLiteral("-mm=") + QLatin1String(c.method), QStringLiteral("-mem=AES256"),
                     QStringLiteral("-p") + kPassword, archive, QStringLiteral("actas.txt")},
                    path(QStringLiteral("src")));
        ASSERT_EQ(result.exitCode, 0) << result.output.toStdString();
        const QString sound = path(QStringLiteral("sano-%1").arg(QLatin1String(c.name)));
        tz::zip::extractAll(archive, kPassword, sound);
        EXPECT_EQ(readAll(sound + QStringLiteral("/actas.txt")), text) << c.name;

        // The one local header: 30 bytes, the name, the extra field, then the member's raw data
        // (salt, verifier, cipher text, code) of the compressed size.
        QByteArray bytes = readAll(archive);
        const auto u16 = [&](int at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
        const int data = 30 + u16(26) + u16(28);
        const int size = u16(18) | u16(20) << 16;
        ASSERT_GT(size, 100) << c.name;
        const int at = c.inCode ? data + size - 3 : data + 16 + 2 + size / 2;
        bytes[at] = char(bytes[at] ^ 0x04);
        writeFile(archive, bytes);
        try {
            tz::zip::extractAll(archive, kPassword, target());
            ADD_FAILURE() << c.name << ": a changed member was accepted";
        } catch (const WrongPassword& e) {
            ADD_FAILURE() << c.name << ": the password is right, the data is damaged: " << e.what();
        } catch (const ZipError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("actas.txt"))) << c.name << ": " << e.what();
        }
        EXPECT_EQ(snapshot(work()), before) << c.name;
    }
}

// An archive whose source promises WinZip AES-256 for every member is taken only when each member
// is under it; any other member (folder entries included, which carry no code) refuses it whole.
TEST_F(ZipTest, OnlyAnArchiveWhollyUnderAes256IsTakenAsSuch) {
    writeSources();
    const QStringList files{QStringLiteral("notas.txt"), QStringLiteral("datos/grande.bin"),
                            QStringLiteral("vacío.txt")};
    const auto sevenZip = [&](const QString& name, const QStringList& options) {
        const QString archive = path(name);
        const ToolResult result = runTool(QStringLiteral("7z"),
                                          QStringList{QStringLiteral("a"), QStringLiteral("-tzip")} +
                                              options + QStringList{archive} + files,
                                          path(QStringLiteral("src")));
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return archive;
    };
    const QString pass = QStringLiteral("-p") + kPassword;
    const struct {
        const char* name;
        QString archive;
        QString refused; // what the message says; empty when the archive is taken
    } cases[] = {
        {"AES-256 by 7-Zip",
         sevenZip(QStringLiteral("aes256.zip"), {QStringLiteral("-mem=AES256"), pass}),
         {}},
        {"AES-256 with a folder entry", createPackage(Encryption::Aes256),
         QStringLiteral("su elemento vacía/ está sin cifrar")},
        {"no encryption", createPackage(Encryption::None, {}, QStringLiteral("plano.zip")),
         QStringLiteral("está sin cifrar")},
        {"traditional", createPackage(Encryption::Traditional, kPassword, QStringLiteral("trad.zip")),
         QStringLiteral("está con el cifrado tradicional")},
        {"AES-128", sevenZip(QStringLiteral("aes128.zip"), {QStringLiteral("-mem=AES128"), pass}),
         QStringLiteral("está con AES-128")},
        {"one member added plainly",
         [&] {
             const QString archive =
                 sevenZip(QStringLiteral("mixto.zip"), {QStringLiteral("-mem=AES256"), pass});
             writeFile(path(QStringLiteral("src/añadido.txt")), "sin cifrar");
             EXPECT_EQ(runTool(QStringLiteral("7z"),
                               {QStringLiteral("a"), QStringLiteral("-tzip"), archive,
                                QStringLiteral("añadido.txt")},
                               path(QStringLiteral("src")))
                           .exitCode,
                       0);
             return archive;
         }(),
         QStringLiteral("su elemento añadido.txt está sin cifrar")},
    };
    for (const auto& c : cases) {
        const QString folder = path(QStringLiteral("destino-") + QString::fromLatin1(c.name));
        if (c.refused.isEmpty()) {
            tz::zip::extractAllAes256(c.archive, kPassword, folder);
            for (const QString& file : files)
                EXPECT_EQ(readAll(QDir(folder).filePath(file)), m_contents.value(file)) << c.name;
            continue;
        }
        fillTarget();
        const auto before = snapshot(work());
        const QString message = messageOf<tz::zip::UnprotectedMember>(
            [&] { tz::zip::extractAllAes256(c.archive, kPassword, target()); });
        EXPECT_TRUE(message.contains(c.refused)) << c.name << ": " << message.toStdString();
        EXPECT_EQ(snapshot(work()), before) << c.name;
    }
}

} // namespace
