/*
 * Exercises the tz::sys layer with GoogleTest: Windows-1252 conversion, atomic writes and
 * regular-file opening, Spanish failure messages, guarded removal, case-insensitive lookup, INI
 * settings, private folder creation, the documents folder, hashing, encryption and signing, and
 * stop signals. The file tests build their fixtures inside a QTemporaryDir, so nothing outside it
 * is touched. Tests that change process-wide state (environment variables, the umask, signal
 * handlers) put it back through a scope guard or the fixture's TearDown. Failures are checked by
 * catching Error, SettingError or UnreadableSettings and inspecting the message, so the Spanish
 * wording is itself under test.
 */
#include "platform/sys/crypto.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/sys/settings.h"
#include "platform/sys/stopsignals.h"
#include "platform/sys/windows1252.h"
#include "support/specialfiles.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace tz;
using namespace tz::sys;

namespace {

// Creates or truncates path and writes contents to it; the default "x" gives a non-empty file.
// Because this is a helper, a failed ASSERT_TRUE returns only from touch, and the calling test
// carries on.
void touch(const QString& path, const QByteArray& contents = "x") {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte count written is not checked; the data reaches disk when f is destroyed and closes.
    f.write(contents);
}

} // namespace

// Every character here exists in Windows-1252, including the euro sign that Latin-1 lacks, so the
// conversion must be lossless both ways.
TEST(Windows1252, RoundTripsTheCharactersOfSpanishTexts) {
    const QString text = QStringLiteral("Núñez Peña, 1º ESO – «Begoña» € ¿Íñigo?");
    const QByteArray bytes = toWindows1252(text);
    // Nothing in the text needs a surrogate pair, so one QChar per character matches one byte per
    // character.
    EXPECT_EQ(bytes.size(), text.size());                 // one byte per character
    EXPECT_EQ(quint8(bytes.at(1)), 0xFA);                 // ú
    // The byte offsets match the character offsets only because each character became exactly one
    // byte.
    EXPECT_EQ(bytes.indexOf('\x80'), text.indexOf(u'€')); // 0x80 in Windows-1252, absent from Latin-1
    EXPECT_EQ(fromWindows1252(bytes), text);
    EXPECT_TRUE(fitsWindows1252(text));
}

// Characters outside the code page make fitsWindows1252 false, and toWindows1252 replaces each one
// with a single '?'.
TEST(Windows1252, TellsWhenATextDoesNotFit) {
    EXPECT_FALSE(fitsWindows1252(QStringLiteral("Łódź")));
    EXPECT_FALSE(fitsWindows1252(QStringLiteral("日本")));
    EXPECT_TRUE(fitsWindows1252(QStringLiteral("¿Qué?")));
    EXPECT_EQ(toWindows1252(QStringLiteral("a日b")), QByteArray("a?b"));
    // The emoji is two QChars in UTF-16 but yields one '?', so the conversion works on code points
    // rather than on UTF-16 units.
    EXPECT_EQ(toWindows1252(QStringLiteral("a😀b")), QByteArray("a?b")); // one byte for a surrogate pair
}

// Besides the new contents, this checks two side effects of the atomic write: no extra file is
// left in the folder, and the file is private.
TEST(AtomicWrite, ReplacesTheWholeFileAndLeavesNoTemporary) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notas.csv"));
    touch(path, "old contents");
    writeFileAtomically(path, "new");
    EXPECT_EQ(readFile(path), QByteArray("new"));
    // Only notas.csv may be listed, so any temporary file used for the replacement has to be gone
    // once the call returns.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("notas.csv")});
    // The old file came from touch with default permissions, yet afterwards neither group nor
    // others may read it, so the replacement sets its own mode.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions{});
}

// The parent folders do not exist, so the write must throw, and the message must name the file for
// the user.
TEST(AtomicWrite, FailsWithTheFileNamedWhenTheFolderIsMissing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/x.dbf"));
    try {
        writeFileAtomically(path, "x");
        // Reached only when no exception is thrown; FAIL ends the test right there.
        FAIL() << "expected an error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("x.dbf"))) << e.what();
    }
}

// What the system says of a failure reaches the user as a Spanish phrase, the system's own words (as
// Qt or the C library give them, in English here) only as a detail after it.
TEST(SystemFailure, TheCauseIsSpanishAndTheSystemsTextOnlyADetail) {
    // Each errno value is paired with the Spanish cause that systemFailure is expected to put
    // first.
    const struct {
        int error;
        const char* cause;
    } causes[] = {
        {EACCES, "no hay permiso"},
        {EROFS, "el disco es de solo lectura"},
        {ENOSPC, "no queda espacio en el disco"},
        {ENOENT, "no existe el fichero o la carpeta"},
        {EMFILE, "hay demasiados ficheros abiertos"},
        {ENOTDIR, "una parte de la ruta no es una carpeta"},
    };
    for (const auto& c : causes) {
        const QString cause = QString::fromUtf8(c.cause);
        // The text the C library or Qt gives for the errno is what must follow as the detail.
        const QString systemText = qt_error_string(c.error);
        // All three overloads (system text, errno number, std::error_code) must give the same
        // Spanish cause, so the text overload has to map the system's wording back to its errno.
        for (const QString& told : {systemFailure(systemText), systemFailure(c.error),
                                    systemFailure(std::error_code(c.error, std::generic_category()))}) {
            EXPECT_TRUE(told.startsWith(cause + QStringLiteral(" (detalle del sistema: ")))
                << c.error << ": " << told.toStdString();
            EXPECT_TRUE(told.endsWith(systemText + u')')) << told.toStdString();
        }
    }
    // A text that no errno gives keeps a general cause.
    EXPECT_EQ(systemFailure(QStringLiteral("Writing canceled by application")),
              QStringLiteral("error del sistema (detalle del sistema: Writing canceled by application)"));
}

// Real failures of the file routines say why in Spanish.
TEST(SystemFailure, FileRoutinesSayWhyInSpanish) {
    // "fichero" is a plain file used as a path component that is not a folder, and "cerrada" is a
    // folder that one case locks against writing.
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("fichero")), "x");
    QDir(dir.path()).mkdir(QStringLiteral("cerrada"));
    // With an effective uid of 0, the permission bits set below would not stop the write, so that
    // case is skipped.
    const bool root = ::geteuid() == 0; // root is never refused a write
    // Each case holds a call that must throw, the Spanish cause its message must carry, and
    // whether to skip it.
    const struct {
        std::function<void()> fails;
        const char* cause;
        bool skip;
    } cases[] = {
        {[&] { writeFileAtomically(dir.filePath(QStringLiteral("falta/x.csv")), "x"); },
         "no existe el fichero o la carpeta", false},
        {[&] { writeFileAtomically(dir.filePath(QStringLiteral("fichero/x.csv")), "x"); },
         "una parte de la ruta no es una carpeta", false},
        {[&] { readFile(dir.filePath(QStringLiteral("falta.csv"))); }, "no existe el fichero o la carpeta",
         false},
        {[&] {
             // Leaving the owner only read and execute rights on the folder makes creating a file
             // inside it fail with a permission error.
             QFile::setPermissions(dir.filePath(QStringLiteral("cerrada")),
                                   QFile::ReadOwner | QFile::ExeOwner);
             writeFileAtomically(dir.filePath(QStringLiteral("cerrada/x.csv")), "x");
         },
         "no hay permiso", root},
    };
    // A skipped case is neither run nor reported.
    for (const auto& c : cases) {
        if (c.skip)
            continue;
        try {
            c.fails();
            // ADD_FAILURE records the failure but lets the loop go on to the remaining cases.
            ADD_FAILURE() << "expected an error: " << c.cause;
        } catch (const Error& e) {
            // The routine puts its own context first, then ": ", then the systemFailure text; the
            // leading colon pins that layout.
            EXPECT_TRUE(e.message().contains(
                QStringLiteral(": %1 (detalle del sistema: ").arg(QString::fromUtf8(c.cause))))
                << e.what();
        }
    }
}

// Where one of the program's files should be, only a regular file is opened: a FIFO (whose opening
// waits for a writer for ever), a socket, a device or a folder is refused at once with a Spanish
// message naming it, and so is a link by the opener that never follows one. Nothing is changed.
TEST(RegularFiles, OnlyARegularFileIsOpenedAndEveryOtherEntryIsRefusedAtOnce) {
    // Every kind of directory entry is offered to every opener, and each must either open it or
    // refuse it at once with a message naming it.
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("destino.abs")), "datos");
    // says applies to openRegularFile in all its forms; saysThroughLinks applies to readFile,
    // which differs only for the link.
    struct Entry {
        QString name;
        const char* says;             // empty: opened
        const char* saysThroughLinks; // readFile follows a link
    };
    // normal.abs opens everywhere. The link is refused only by openRegularFile, since readFile
    // follows it to destino.abs, which also holds "datos". The folder is refused by both.
    std::vector<Entry> entries = {
        {QStringLiteral("normal.abs"), "", ""},
        {QStringLiteral("enlace.abs"), "es un enlace a otro archivo", ""},
        {QStringLiteral("carpeta.abs"), "es una carpeta", "es una carpeta"},
    };
    touch(dir.filePath(QStringLiteral("normal.abs")), "datos");
    ASSERT_TRUE(
        QFile::link(dir.filePath(QStringLiteral("destino.abs")), dir.filePath(QStringLiteral("enlace.abs"))));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("carpeta.abs")));
    // The watch is given the FIFO path, and hung() is checked after every opener has run.
    tz::test::HangWatch watch;
    // Only the special kinds that can be created here are added. Each gets the same message from
    // every opener, because following links changes nothing for them.
    for (const tz::test::Special kind : tz::test::makeableSpecials()) {
        const QString name = QStringLiteral("%1.abs").arg(QLatin1String(tz::test::specialName(kind)));
        ASSERT_TRUE(tz::test::makeSpecial(kind, dir.filePath(name))) << name.toStdString();
        const char* says = kind == tz::test::Special::Fifo     ? "es una tubería con nombre (FIFO)"
                           : kind == tz::test::Special::Socket ? "es un socket"
                                                               : "es un dispositivo";
        entries.push_back({name, says, says});
        // Only the FIFO is watched, because it is the one entry whose opening could block.
        if (kind == tz::test::Special::Fifo)
            watch.watch(dir.filePath(name));
    }
    // entryKind tells the kinds apart without opening anything. A missing path is Missing rather
    // than an error.
    EXPECT_EQ(entryKind(dir.filePath(QStringLiteral("falta.abs"))), EntryKind::Missing);
    EXPECT_EQ(entryKind(dir.filePath(QStringLiteral("normal.abs"))), EntryKind::RegularFile);
    // The link is reported as Link, not as the regular file it points to, so entryKind does not
    // follow links.
    EXPECT_EQ(entryKind(dir.filePath(QStringLiteral("enlace.abs"))), EntryKind::Link);
    EXPECT_EQ(entryKind(dir.filePath(QStringLiteral("carpeta.abs"))), EntryKind::Folder);
    EXPECT_EQ(entryKind(dir.filePath(QStringLiteral("FIFO.abs"))), EntryKind::Special);

    // Runs one opener and returns an empty string if it succeeded, or the Error's message if it
    // threw, so an empty result means "opened".
    const auto refusal = [](const std::function<void()>& open) -> QString {
        try {
            open();
            return {};
        } catch (const Error& e) {
            return e.message();
        }
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name.toStdString());
        const QString path = dir.filePath(e.name);
        const QString opened = QString::fromUtf8(e.says);
        // Each opener carries its name for failure output, the call to make, and the text expected
        // in its refusal.
        const struct {
            const char* opener;
            std::function<void()> open;
            QString says;
        } openers[] = {
            {"readFile", [&] { EXPECT_EQ(readFile(path), QByteArray("datos")); },
             QString::fromUtf8(e.saysThroughLinks)},
            {"openRegularFile read", [&] { ::close(openRegularFile(path, O_RDONLY)); }, opened},
            {"openRegularFile write", [&] { ::close(openRegularFile(path, O_WRONLY)); }, opened},
            {"openRegularFile QFile",
             [&] {
                 // This overload reports a refusal through its return value and the why string
                 // rather than by throwing; rethrowing as Error lets refusal treat it like the
                 // others.
                 QFile file(path);
                 QString why;
                 if (!openRegularFile(file, QIODevice::ReadOnly, &why))
                     throw Error(why);
                 EXPECT_EQ(file.readAll(), QByteArray("datos"));
             },
             opened},
        };
        for (const auto& o : openers) {
            const QString told = refusal(o.open);
            // An empty expectation means this opener must succeed on this entry.
            if (o.says.isEmpty()) {
                EXPECT_TRUE(told.isEmpty()) << o.opener << ": " << told.toStdString();
                continue;
            }
            // A refusal must say what the entry is, name it between «», and give its folder in
            // native separators so the user knows where to look.
            EXPECT_TRUE(told.contains(o.says)) << o.opener << ": " << told.toStdString();
            EXPECT_TRUE(told.contains(u'«' + e.name + u'»')) << o.opener << ": " << told.toStdString();
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(dir.path()))) << "where to look";
        }
        // specialFileMessage is non-empty for everything but the regular file, including the link,
        // so it does not follow links either.
        EXPECT_EQ(specialFileMessage(path).isEmpty(), e.name == u"normal.abs");
    }
    // A non-empty list means some opener blocked on the FIFO instead of refusing it at once.
    EXPECT_TRUE(watch.hung().isEmpty())
        << "an opener waited on the FIFO: " << watch.hung().join(u' ').toStdString();
    // Nothing was changed: the link and what it points to are as they were.
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("destino.abs"))), QByteArray("datos"));
    // The link is still a link and its target is unchanged, so no opener replaced it or wrote
    // through it.
    EXPECT_EQ(entryKind(dir.filePath(QStringLiteral("enlace.abs"))), EntryKind::Link);
}

// removeInside returns true when it removed something; once the folder is gone, a second call
// returns false without throwing.
TEST(RemoveInside, RemovesFilesAndFoldersInsideTheRoot) {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Temptizanova/sub"));
    touch(dir.filePath(QStringLiteral("Temptizanova/sub/a.zip")));
    EXPECT_TRUE(removeInside(dir.path(), dir.filePath(QStringLiteral("Temptizanova"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("Temptizanova"))));
    EXPECT_FALSE(removeInside(dir.path(), dir.filePath(QStringLiteral("Temptizanova"))));
}

// The link points outside the root. Removing the link must delete only the link, and the file it
// leads to must survive.
TEST(RemoveInside, NeverFollowsALinkOutOfTheRoot) {
    QTemporaryDir root;
    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("precious.dbf")));
    // A link to a folder outside, and a file reached through it.
    ASSERT_TRUE(QFile::link(outside.path(), root.filePath(QStringLiteral("inforgrupo1"))));
    EXPECT_TRUE(removeInside(root.path(), root.filePath(QStringLiteral("inforgrupo1"))));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("precious.dbf"))));

    ASSERT_TRUE(QFile::link(outside.path(), root.filePath(QStringLiteral("through"))));
    // A path that goes through a link, one that climbs out with "..", and the root itself are all
    // refused with Error rather than removed.
    EXPECT_THROW(removeInside(root.path(), root.filePath(QStringLiteral("through/precious.dbf"))), Error);
    EXPECT_THROW(removeInside(root.path(), root.filePath(QStringLiteral("../x"))), Error);
    EXPECT_THROW(removeInside(root.path(), root.path()), Error);
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(QStringLiteral("precious.dbf"))));
}

// The "*.csv" pattern matches "notas.CSV" too, so matching ignores case. It leaves alone the
// folder named "carpeta.csv", the .dbf file and "csv.txt".
TEST(RemoveMatching, RemovesOnlyMatchingFilesOfTheFolder) {
    QTemporaryDir dir;
    for (const char* name : {"P3A.csv", "notas.CSV", "eval.dbf", "csv.txt"})
        touch(dir.filePath(QString::fromLatin1(name)));
    QDir(dir.path()).mkdir(QStringLiteral("carpeta.csv"));
    QStringList removed = removeMatching(dir.path(), dir.path(), {QStringLiteral("*.csv")});
    // The returned names come in no guaranteed order, so they are sorted before comparing.
    removed.sort();
    EXPECT_EQ(removed, (QStringList{QStringLiteral("P3A.csv"), QStringLiteral("notas.CSV")}));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("carpeta.csv"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("eval.dbf"))));
}

// The lookup ignores case but returns the spelling found on disk; when nothing matches it returns
// a null QString.
TEST(FindCaseInsensitive, FindsTheNameAsOnDisk) {
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("Alumnos.DBF")));
    EXPECT_EQ(findCaseInsensitive(dir.path(), QStringLiteral("alumnos.dbf")), QStringLiteral("Alumnos.DBF"));
    EXPECT_EQ(findCaseInsensitive(dir.path(), QStringLiteral("halumnos.dbf")), QString());
}

// Points TIZANOVA_CONFIG at a file in the test's own folder for each test and removes the variable
// afterwards, so Settings reads and writes only that file.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("TIZANOVA_CONFIG", file.toUtf8()); }
    void TearDown() override { qunsetenv("TIZANOVA_CONFIG"); }
    void write(const QByteArray& contents) { touch(file, contents); }
    QTemporaryDir dir;
    // Members are initialised in declaration order, so dir must stay above file, which is built
    // from dir's path.
    const QString file = dir.filePath(QStringLiteral("t.conf"));
};

TEST_F(SettingsTest, RequiredNamesTheMissingKeyAndTheFile) {
    // setValue writes the file that text then reads back; a key that is absent yields the given
    // default instead.
    Settings::setValue(QStringLiteral("Servidor/Puerto"), QStringLiteral("2222"));
    EXPECT_EQ(Settings::text(QStringLiteral("Servidor/Puerto")), QStringLiteral("2222"));
    EXPECT_EQ(Settings::text(QStringLiteral("Servidor/Usuario"), QStringLiteral("por defecto")),
              QStringLiteral("por defecto"));
    try {
        // required throws instead of returning a default. The error must carry the kind, the key,
        // the key between «» and the file path.
        Settings::required(QStringLiteral("Servidor/Host"));
        FAIL() << "expected a missing setting";
    } catch (const SettingError& e) {
        EXPECT_EQ(e.kind(), SettingError::Kind::Missing);
        EXPECT_EQ(e.key(), QStringLiteral("Servidor/Host"));
        EXPECT_TRUE(e.message().contains(QStringLiteral("«Servidor/Host»")));
        EXPECT_TRUE(e.message().contains(file));
    }
}

// What an administrator types is what the program reads; where the INI format would read it
// otherwise, the setting is refused with its line and the way to write it, and never shown.
TEST_F(SettingsTest, ValuesAreReadAsTypedOrRefusedWithTheLineAndTheWayToWriteThem) {
    // Each case either must read back exactly as value, or must be refused with problem in the
    // reason.
    const struct {
        const char* typed;
        const char* value;   // read as typed
        const char* problem; // or refused, with this in the reason
    } cases[] = {
        {"Frase, con comas, sin comillas", "Frase, con comas, sin comillas", nullptr},
        {"a , b,c", "a , b,c", nullptr},
        {"\"Frase, con comas, entre comillas\"", "Frase, con comas, entre comillas", nullptr},
        {"\"con ; dentro\"", "con ; dentro", nullptr},
        {"ruta\\\\con\\\\barras, y coma", "ruta\\con\\barras, y coma", nullptr},
        {"dice \\\"hola\\\"", "dice \"hola\"", nullptr},
        {"x=y#z", "x=y#z", nullptr},
        {"antes;después", nullptr, "«;»"},
        {"a\\b", nullptr, "barra invertida"},
        {"media\"comilla", nullptr, "comillas dobles en medio"},
        {"\"sin cerrar", nullptr, "no se cierran"},
        {"\"dos\" \"partes\"", nullptr, "comillas dobles en medio"},
    };
    for (const auto& c : cases) {
        write("[General]\nvacio=\n[Cifrado]\nOtra=1\nFraseClave=" + QByteArray(c.typed) + "\nSal=00\n");
        const std::string name = c.typed;
        try {
            const QString read = Settings::text(QStringLiteral("Cifrado/FraseClave"));
            // If a case meant to be refused is read instead, the comparison with "(refused)" fails
            // and shows what was read.
            EXPECT_EQ(read.toStdString(), c.value ? c.value : "(refused)") << name;
            EXPECT_EQ(Settings::text(QStringLiteral("Cifrado/Sal")), QStringLiteral("00")) << name;
        } catch (const SettingError& e) {
            // A refusal of a case that should have been read stops the test here, printing the
            // message.
            ASSERT_NE(c.problem, nullptr) << name << ": " << e.message().toStdString();
            EXPECT_EQ(e.kind(), SettingError::Kind::Invalid) << name;
            EXPECT_EQ(e.key(), QStringLiteral("Cifrado/FraseClave")) << name;
            // The reason begins with the line number, 5 here, before describing the problem.
            EXPECT_TRUE(e.reason().startsWith(QStringLiteral("línea 5: "))) << e.reason().toStdString();
            EXPECT_TRUE(e.reason().contains(QString::fromUtf8(c.problem))) << e.reason().toStdString();
            // The refusal may say what is wrong with the value, but must never repeat the value
            // itself.
            EXPECT_FALSE(e.message().contains(QString::fromUtf8(c.typed))) << name; // the value stays secret
        }
    }
}

TEST_F(SettingsTest, AnUnclosedQuoteNamesTheSettingsItHides) {
    write("[Servidor]\nPassword=\"abierta\nHost=servidor.example\n");
    try {
        Settings::text(QStringLiteral("Servidor/Host"));
        FAIL() << "expected the hidden setting to be refused";
    } catch (const SettingError& e) {
        EXPECT_TRUE(e.reason().contains(QStringLiteral("línea 3"))) << e.reason().toStdString();
        EXPECT_TRUE(e.reason().contains(QStringLiteral("no se cierran"))) << e.reason().toStdString();
    }
}

TEST_F(SettingsTest, AnUnreadableFileSaysItCannotBeRead) {
    // A folder in place of the configuration file makes it unreadable; text, required and contains
    // must each throw UnreadableSettings rather than act as if the file were empty.
    QDir().mkpath(file); // a folder where the file should be
    for (const auto& read : std::initializer_list<std::function<void()>>{
             [] { Settings::text(QStringLiteral("Servidor/Host")); },
             [] { Settings::required(QStringLiteral("Servidor/Host")); },
             [] { Settings::contains(QStringLiteral("Servidor/Host")); }}) {
        try {
            read();
            // FAIL inside the loop ends the whole test, so the remaining accessors are not tried
            // after one fails to throw.
            FAIL() << "expected an unreadable file";
        } catch (const UnreadableSettings& e) {
            EXPECT_TRUE(
                e.message().startsWith(QStringLiteral("No se puede leer el fichero de configuración")));
            EXPECT_TRUE(e.message().contains(file));
        }
    }
}

// Every folder the program creates on the way to its own is the user's alone, whatever the umask;
// folders that were there already keep their mode.
TEST(Folders, AreCreatedPrivateWhateverTheUmask) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(QStringLiteral("existente"));
    // This folder exists before the umask changes, with mode 0755, and must keep that mode.
    ASSERT_EQ(::mkdir(QFile::encodeName(existing).constData(), 0755), 0);
    // With a zero umask nothing masks the bits a folder is created with, so any 0700 seen later
    // has to come from the program.
    const mode_t oldMask = ::umask(0);
    // XDG_DATA_HOME puts the work folder under the test's folder, and TIZANOVA_CONFIG does the
    // same for the settings file used below.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("datos/usuario"))));
    qputenv("TIZANOVA_CONFIG", QFile::encodeName(dir.filePath(QStringLiteral("t.conf"))));
    // Restores the umask and the environment even when an ASSERT ends the test early.
    const auto restore = qScopeGuard([oldMask] {
        ::umask(oldMask);
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("TIZANOVA_CONFIG");
    });
    // ESCUELA/PATH is where Folders::data() is expected to create the data folder.
    Settings::setValue(QStringLiteral("ESCUELA/PATH"), dir.filePath(QStringLiteral("escuela/curso/Data")));

    // created lists every folder the call should create, outermost first; its last entry is the
    // path the call must return.
    const struct {
        const char* folder;
        std::function<QString()> make;
        QStringList created; // relative to the test's folder
    } cases[] = {
        {"work",
         [] { return Folders::work(); },
         {QStringLiteral("datos"), QStringLiteral("datos/usuario"),
          QStringLiteral("datos/usuario/Tizanova")}},
        {"temporary",
         [] { return Folders::temporary(QStringLiteral("Temptizanova")); },
         {QStringLiteral("datos/usuario/Tizanova/Temptizanova")}},
        {"data",
         [] { return Folders::data(); },
         {QStringLiteral("escuela"), QStringLiteral("escuela/curso"), QStringLiteral("escuela/curso/Data")}},
        {"under an existing folder",
         [&] {
             // makeFolder's result is not used; the lambda returns the path itself so it can be
             // compared like the others.
             makeFolder(existing + QStringLiteral("/nueva/más"));
             return existing + QStringLiteral("/nueva/más");
         },
         {QStringLiteral("existente/nueva"), QStringLiteral("existente/nueva/más")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString made = c.make();
        EXPECT_EQ(made, dir.filePath(c.created.last()));
        for (const QString& folder : c.created) {
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(folder)).constData(), &info), 0)
                << folder.toStdString();
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            // Masking with 07777 keeps the setuid, setgid and sticky bits as well, so the mode
            // must be exactly 0700.
            EXPECT_EQ(info.st_mode & 07777, 0700u) << folder.toStdString();
        }
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(existing).constData(), &info), 0);
    // The folder that existed before still has 0755 even though folders were made beneath it.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    // A file in the way is reported in Spanish, naming the folder.
    touch(dir.filePath(QStringLiteral("fichero")));
    try {
        // "fichero" is a file, so a folder cannot be made inside it, and the Spanish message must
        // name that path.
        makeFolder(dir.filePath(QStringLiteral("fichero/dentro")));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("No se puede crear la carpeta "))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("fichero"))) << e.what();
    }
}

// Files the user saves are proposed in the documents folder as the desktop names it, which exists
// once proposed: a fresh home with or without the desktop's list of the user's folders.
TEST(Folders, DocumentsIsTheDesktopsFolderAndExists) {
    // HOME and XDG_CONFIG_HOME are saved and put back by the guard; an empty saved value is
    // treated as unset.
    const QByteArray home = qgetenv("HOME");
    const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", home);
        if (configHome.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", configHome);
    });
    qunsetenv("XDG_CONFIG_HOME"); // the desktop's list then lies in ~/.config

    // userDirs is the documents line added to user-dirs.dirs; existing lists folders made in the
    // home beforehand.
    const struct {
        const char* name;
        const char* userDirs; // the list's line, none when null
        QStringList existing; // folders of the home before
        QString expected;     // relative to the home
    } cases[] = {
        {"a Spanish desktop, its folder not made yet",
         "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"",
         {},
         QStringLiteral("Documentos")},
        {"a Spanish desktop beside an old English folder",
         "XDG_DOCUMENTS_DIR=\"$HOME/Documentos\"",
         {QStringLiteral("Documents")},
         QStringLiteral("Documentos")},
        {"a folder of the user's own choice",
         "XDG_DOCUMENTS_DIR=\"$HOME/Trabajo/Colegio\"",
         {},
         QStringLiteral("Trabajo/Colegio")},
        {"an English desktop", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", {}, QStringLiteral("Documents")},
        {"no desktop yet", nullptr, {}, QStringLiteral("Documentos")},
        {"no desktop, an English folder only",
         nullptr,
         {QStringLiteral("Documents")},
         QStringLiteral("Documents")},
        {"no desktop, both folders",
         nullptr,
         {QStringLiteral("Documents"), QStringLiteral("Documentos")},
         QStringLiteral("Documentos")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh, empty home, so folders made by one case cannot sway the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        qputenv("HOME", QFile::encodeName(dir.path()));
        if (c.userDirs) {
            ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral(".config")));
            // The list always has a desktop line, with the case's documents line after it.
            writeFileAtomically(
                dir.filePath(QStringLiteral(".config/user-dirs.dirs")),
                QByteArray("# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n") +
                    c.userDirs + '\n');
        }
        for (const QString& folder : c.existing)
            ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
        // Where the list names a folder, that folder wins even if an English Documents is present.
        // Without the list, Documentos is chosen unless only Documents exists. Either way, the
        // folder must exist after the call.
        const QString documents = Folders::documents();
        EXPECT_EQ(documents, dir.filePath(c.expected));
        EXPECT_TRUE(QFileInfo(documents).isDir());
    }

    // A home where no folder can be made: the home itself is proposed.
    QTemporaryDir dir;
    // HOME names a plain file, so nothing can be created under it, and documents() falls back to
    // the home path itself.
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("fichero"))));
    touch(dir.filePath(QStringLiteral("fichero")));
    EXPECT_EQ(Folders::documents(), dir.filePath(QStringLiteral("fichero")));
}

TEST(Crypto, MatchesPublishedVectors) {
    // RFC 7914 section 11: PBKDF2-HMAC-SHA256("passwd", "salt", 1, 64).
    EXPECT_EQ(crypto::pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    // The result is compared as lowercase hex against a fixed digest.
    EXPECT_EQ(crypto::sha256("abc").toHex(),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

// pbkdf2Sha1 is checked against fixed vectors and, for a 66-byte output, against OpenSSL's own
// PBKDF2.
TEST(Crypto, Pbkdf2Sha1MatchesPublishedVectorsAndOpenSsl) {
    // RFC 6070: PBKDF2-HMAC-SHA1.
    const struct {
        QByteArray password, salt;
        int iterations, length;
        QByteArray expected;
    } cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(crypto::pbkdf2Sha1(c.password, c.salt, c.iterations, c.length).toHex(), c.expected)
            << c.password.toStdString();
    // A password longer than the hash's block is hashed first; the WinZip AES length (66) spans four
    // blocks of output.
    const QByteArray longPassword(100, 'p');
    // The salt is 16 bytes, and 1000 iterations are used for both passwords below.
    const QByteArray salt = QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10");
    for (const QByteArray& password : {QByteArray("Qx8#zLm2!vR5tN7@pK4$wJ6^bH9&cF3"), longPassword}) {
        // OpenSSL fills this 66-byte buffer; 20-byte SHA-1 blocks give 60 bytes from three, so the
        // fourth block supplies only 6.
        QByteArray expected(66, '\0');
        // PKCS5_PBKDF2_HMAC returns 1 on success; any other value stops the test before the
        // comparison.
        ASSERT_EQ(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                    reinterpret_cast<const unsigned char*>(salt.constData()),
                                    int(salt.size()), 1000, EVP_sha1(), int(expected.size()),
                                    reinterpret_cast<unsigned char*>(expected.data())),
                  1);
        EXPECT_EQ(crypto::pbkdf2Sha1(password, salt, 1000, 66).toHex(), expected.toHex());
    }
}

TEST(Crypto, DecryptionChecksThePaddingAndTheLength) {
    // A 32-byte key and a 16-byte IV are the sizes AES-256-CBC uses.
    const QByteArray key(32, 'k');
    const QByteArray iv(16, 'v');
    const QByteArray cipher = crypto::aes256CbcEncrypt(QStringLiteral("Muñoz").toUtf8(), key, iv);
    // value_or("?") turns an unexpected nullopt into a visible mismatch.
    EXPECT_EQ(crypto::aes256CbcDecrypt(cipher, key, iv).value_or("?"), QStringLiteral("Muñoz").toUtf8());
    // Fifteen bytes is not a whole 16-byte block, and an empty input has no block at all; both
    // must return nullopt.
    EXPECT_FALSE(crypto::aes256CbcDecrypt(cipher.left(15), key, iv).has_value());
    EXPECT_FALSE(crypto::aes256CbcDecrypt(QByteArray(), key, iv).has_value());
    // With a wrong key the padding check fails nearly always; try a handful of keys.
    int accepted = 0;
    // Twenty keys, 'a' through 't', all differ from the real key; allowing one acceptance leaves
    // room for padding that happens to look valid.
    for (char c = 'a'; c < 'a' + 20; ++c)
        accepted += crypto::aes256CbcDecrypt(cipher, QByteArray(32, c), iv).has_value();
    EXPECT_LE(accepted, 1);
}

TEST(Crypto, Ed25519MatchesThePublishedVectorAndRefusesAnyChange) {
    // RFC 8032 section 7.1, test 1 (the empty message).
    const QByteArray secret =
        QByteArray::fromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
    const QByteArray expectedPublic =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray expectedSignature = QByteArray::fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e"
        "39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    // The public key and the signature of the empty message are both compared with fixed values
    // before verification is tried.
    EXPECT_EQ(crypto::ed25519PublicKey(secret), expectedPublic);
    EXPECT_EQ(crypto::ed25519Sign(secret, QByteArray()), expectedSignature);
    EXPECT_TRUE(crypto::ed25519Verify(expectedPublic, QByteArray(), expectedSignature));

    // Freshly generated keys show that signing and verifying agree on a non-empty message.
    const crypto::Ed25519Keys keys = crypto::ed25519Generate();
    const QByteArray message = "paquete de la actualización";
    const QByteArray signature = crypto::ed25519Sign(keys.privateKey, message);
    EXPECT_TRUE(crypto::ed25519Verify(keys.publicKey, message, signature));
    QByteArray changed = message;
    // Flipping the lowest bit of one byte is enough to change the message.
    changed[3] = char(changed[3] ^ 1);
    QByteArray badSignature = signature;
    // One flipped bit in the signature must be enough to fail verification.
    badSignature[10] = char(badSignature[10] ^ 0x20);
    struct Case {
        const char* what;
        QByteArray key, message, signature;
    };
    // Every change, including a 63-byte signature, an empty one and a 31-byte key, must make
    // verify return false rather than throw.
    for (const Case& c : {Case{"other message", keys.publicKey, changed, signature},
                          Case{"other signature", keys.publicKey, message, badSignature},
                          Case{"other key", expectedPublic, message, signature},
                          Case{"short signature", keys.publicKey, message, signature.left(63)},
                          Case{"empty signature", keys.publicKey, message, QByteArray()},
                          Case{"short key", keys.publicKey.left(31), message, signature}})
        EXPECT_FALSE(crypto::ed25519Verify(c.key, c.message, c.signature)) << c.what;
    // Signing with a 31-byte secret key throws Error instead of producing a signature.
    EXPECT_THROW(crypto::ed25519Sign(QByteArray(31, 'x'), message), Error);
}

// A signal that would end the process reaches the event loop instead, while the object lives; the
// handlers in place before come back with its end.
TEST(StopSignals, ArriveOnTheEventLoopAndGiveTheHandlersBack) {
    // SIGHUP's disposition is recorded here to compare with the one after the object is destroyed.
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &before), 0);
    {
        tz::sys::StopSignals stop;
        ASSERT_TRUE(stop.isActive());
        // A second object made while the first is alive is not active; it is a temporary,
        // destroyed at once.
        EXPECT_FALSE(tz::sys::StopSignals().isActive()) << "one object at a time";
        QList<int> received;
        QObject::connect(&stop, &tz::sys::StopSignals::received, [&](int number) { received << number; });
        // Without the object these signals would end the process. Raising them here must instead
        // lead to the received signal.
        for (const int number : {SIGTERM, SIGHUP, SIGINT})
            ASSERT_EQ(::raise(number), 0);
        QElapsedTimer waiting;
        waiting.start();
        // Waits up to 5 seconds for the three signals, letting the event loop block for at most
        // 100 ms per pass.
        while (received.size() < 3 && waiting.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        // The signals must arrive in the order they were raised, each exactly once.
        EXPECT_EQ(received, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &after), 0);
    // Once the object is destroyed, SIGHUP's handler must be the one recorded before it was
    // created.
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}
