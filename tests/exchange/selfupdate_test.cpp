// The self-update and the version check through the central-server window, against the loopback
// server: what the user is told, what the installation and the work table hold afterwards.
#include "data/appsettings.h"
#include "data/worktables.h"
#include "exchange/localfiles.h"
#include "exchange/rawzip.h"
#include "exchange/tfrmclave.h"
#include "exchange/tfrmftp.h"
#include "exchangetest.h"
#include "platform/db/database.h"
#include "platform/sys/crypto.h"
#include "platform/ui/avisos.h"
#include "support/sftpserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

using tz::exchange::ProgramUpdate;
using tz::exchange::ProgramVersion;
using tz::test::ExchangeTest;
using tz::test::RawMember;
using tz::test::sftpServer;
using tz::test::snapshot;
using Outcome = ProgramUpdate::Outcome;

namespace {

// Repeatedly tests the condition while letting the Qt event loop deliver pending events, so timers
// and queued closes can run between checks. It returns true as soon as the condition holds, and
// false once more than the given milliseconds (5000 by default) have passed without it holding.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        // Each pass processes events for at most 20 ms, then sleeps 5 ms so the loop does not spin
        // hard while nothing is queued.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Fixture that starts each test from an installation whose two files carry 8.9.1 contents. It also
// generates a fresh Ed25519 key pair and stores the public half in the settings, so only packages
// signed here with m_keys.privateKey can verify.
class SelfUpdateTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        // The public key is stored as Base64 Latin-1 text, and signature() below signs with the
        // private half of this same pair.
        setSetting(tz::data::settings::kUpdatePublicKey, QString::fromLatin1(m_keys.publicKey.toBase64()));
        // Both installed files hold text naming 8.9.1, so a test can tell by their contents alone
        // whether the 8.9.2 package replaced them.
        tz::test::writeFile(installation() + QStringLiteral("/bin/tizanova"), "programa 8.9.1");
        tz::test::writeFile(installation() + QStringLiteral("/share/tizanova/reports/boletin.xml"),
                            "plantilla 8.9.1");
    }

    QString installation() const { return m_home.filePath(QStringLiteral("instalacion")); }
    // The update area is ACTUALNN_CLI under m_root, resolved inside the server's tree; tests empty
    // it with removeRecursively before serving each case.
    QString updateArea() const { return sftpServer().treePath(m_root + QStringLiteral("/ACTUALNN_CLI")); }

    // Creates the folder if needed and writes the file. Both the folder and the file are handed to
    // the server account, so the session can list and read them; the folder is handed over before
    // the file exists.
    void putInUpdateArea(const QString& name, const QByteArray& contents) {
        QDir().mkpath(updateArea());
        sftpServer().giveToAccount(updateArea());
        tz::test::writeFile(updateArea() + u'/' + name, contents);
        sftpServer().giveToAccount(updateArea() + u'/' + name);
    }

    // The package of version 8.9.2, and its signature with the settings' key.
    QByteArray package() const {
        // The archive is built inside a temporary folder that is deleted when dir leaves scope,
        // after readFile has taken its bytes.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.zip"));
        // Member paths are relative to the installation root. The package carries its own
        // noisrev.txt saying 8.9.2, plus new contents for both installed files.
        tz::test::writeRawArchive(path, {{"noisrev.txt", "8.9.2\n", {}},
                                         {"bin/tizanova", "programa 8.9.2", {}},
                                         {"share/tizanova/reports/boletin.xml", "plantilla 8.9.2", {}}});
        return tz::test::readFile(path);
    }
    QByteArray signature(const QByteArray& bytes) const {
        // Signs with the private key matching the public key stored in SetUp, so these signatures
        // verify against the settings.
        return ProgramUpdate::sign(bytes, m_keys.privateKey);
    }

    // Every fixture instance gets its own key pair, so a signature made in one test never verifies
    // in another.
    tz::sys::crypto::Ed25519Keys m_keys = tz::sys::crypto::ed25519Generate();
};

} // namespace

// Table-driven test. Each case prepares the update area, then a fresh main window and TFrmFTP run
// the update. The test checks the returned outcome, the exact messages shown, and whether the
// installation changed.
TEST_F(SelfUpdateTest, TheUpdateInstallsOnlyASignedNewerPackage) {
    struct Case {
        const char* what;
        std::function<void()> serve;
        Outcome outcome;
        QStringList told;
        bool installed;
    };
    const QByteArray good = package();
    QByteArray tampered = good;
    // Flips the lowest bit of the byte a third of the way into the package. The tampered bytes are
    // later paired with the good package's signature, so only the signature check can reject them.
    tampered[tampered.size() / 3] = char(tampered[tampered.size() / 3] ^ 1);
    const QString unchanged = QStringLiteral("No se ha instalado nada y el programa sigue como estaba.");
    // The version file's last non-blank line is the one that counts. "8.9.0\n8.9.1\n" reads as the
    // installed 8.9.1, giving NoNewVersion, and "8.9.2\n\n" still reads 8.9.2 and so reaches the
    // package lookup.
    const QList<Case> cases = {
        {"no update area",
         [] {},
         Outcome::NoVersionInfo,
         {QStringLiteral("No hay información de la versión."),
          QStringLiteral("No hay nuevas actualizaciones")},
         false},
        {"the installed version",
         [&] { putInUpdateArea(QStringLiteral("noisrev.txt"), "8.9.0\n8.9.1\n"); },
         Outcome::NoNewVersion,
         {QStringLiteral("No hay nuevas actualizaciones")},
         false},
        {"a newer version without package, blank last line",
         [&] { putInUpdateArea(QStringLiteral("noisrev.txt"), "8.9.2\n\n"); },
         Outcome::NoPackage,
         {QStringLiteral("No hay archivos para descargar. Finalizada la conexión")},
         false},
        {"an unsigned package",
         [&] {
             // The package here is the good one, but with no actualizacion.zip.sig beside it the
             // update is refused and nothing is installed.
             putInUpdateArea(QStringLiteral("noisrev.txt"), "8.9.2\n");
             putInUpdateArea(QStringLiteral("actualizacion.zip"), good);
         },
         Outcome::Refused,
         {QStringLiteral("La actualización del servidor no lleva firma (actualizacion.zip.sig). ") +
          unchanged},
         false},
        {"a tampered package",
         [&] {
             putInUpdateArea(QStringLiteral("noisrev.txt"), "8.9.2\n");
             putInUpdateArea(QStringLiteral("actualizacion.zip"), tampered);
             // The signature is genuine for the good package, so the refusal can only come from
             // the content no longer matching it.
             putInUpdateArea(QStringLiteral("actualizacion.zip.sig"), signature(good));
         },
         Outcome::Refused,
         {QStringLiteral("La firma de la actualización no es válida: el paquete no es el que publicó la "
                         "administración o se ha dañado por el camino. ") +
          unchanged},
         false},
        {"a signed package",
         [&] {
             putInUpdateArea(QStringLiteral("noisrev.txt"), "8.9.2\n");
             putInUpdateArea(QStringLiteral("actualizacion.zip"), good);
             putInUpdateArea(QStringLiteral("actualizacion.zip.sig"), signature(good));
         },
         Outcome::Installed,
         {QStringLiteral("Proceso de recepción finalizado"),
          QStringLiteral("Se ha instalado la versión 8.9.2 del programa. Tizanova se cerrará ahora: vuelva a "
                         "abrirlo para usar la nueva versión.")},
         true},
    };
    // Every case starts from an emptied update area and a new window, ScriptedAvisos and TFrmFTP,
    // so nothing carries over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(updateArea()).removeRecursively();
        c.serve();
        // Taken after serving and before updating; on every refused case the installation must
        // compare equal to this, file by file.
        const auto before = snapshot(installation());
        // Collects, in order, every message shown while it lives; texts() is compared with the
        // case's told list.
        ScriptedAvisos avisos;
        // The main window is shown and made the parent of TFrmFTP, so a successful install can be
        // observed by the window closing.
        QWidget main;
        main.show();
        TFrmFTP ftp(&main);
        ftp.setInstallation(installation());
        EXPECT_EQ(ftp.BtnActualizarClick(), c.outcome);
        EXPECT_EQ(avisos.texts(), c.told);
        if (c.installed) {
            EXPECT_EQ(tz::test::readFile(installation() + QStringLiteral("/bin/tizanova")), "programa 8.9.2");
            EXPECT_EQ(
                tz::test::readFile(installation() + QStringLiteral("/share/tizanova/reports/boletin.xml")),
                "plantilla 8.9.2");
            // Closing is awaited with waitUntil rather than checked at once, so it may arrive
            // through the event loop after BtnActualizarClick has returned.
            EXPECT_TRUE(waitUntil([&] { return !main.isVisible(); })) << "the program ends";
        } else {
            EXPECT_EQ(snapshot(installation()), before);
            EXPECT_TRUE(main.isVisible());
        }
        // The download never stays in the work folder.
        EXPECT_FALSE(
            QFileInfo::exists(m_home.filePath(QStringLiteral("datos-usuario/Tizanova/actualizacion.zip"))));
    }
}

// A package that the server's listing shows larger than any update that can be installed is refused
// without a byte of it fetched.
TEST_F(SelfUpdateTest, APackageLargerThanAnyUpdateIsRefusedBeforeItIsDownloaded) {
    // The signature file is present, so this refusal cannot come from a missing signature; its
    // content does not matter, because the size check must come first.
    putInUpdateArea(QStringLiteral("noisrev.txt"), "8.9.2\n");
    putInUpdateArea(QStringLiteral("actualizacion.zip.sig"), signature("otro paquete"));
    putInUpdateArea(QStringLiteral("actualizacion.zip"), {});
    // The zip is created empty, then resized to 1 << 30 bytes, which the listing reports and the
    // message states as 1024 MiB.
    QFile sparse(updateArea() + QStringLiteral("/actualizacion.zip"));
    ASSERT_TRUE(sparse.open(QIODevice::ReadWrite) && sparse.resize(qint64(1) << 30));
    sparse.close();
    const auto before = snapshot(installation());

    // Calls ProgramUpdate::perform directly with a hand-built request instead of going through the
    // window, so the progress callback can record how many bytes were fetched.
    ProgramUpdate::Request request;
    request.installed = ProgramVersion::parse(u"8.9.1");
    request.installation = installation();
    request.publicKey = m_keys.publicKey;
    request.downloadFolder = m_home.filePath(QStringLiteral("descarga"));
    request.keepFolder = m_home.filePath(QStringLiteral("comprobada"));
    qint64 fetched = 0;
    auto s = session();
    // The callback keeps the latest done count and always lets the transfer continue; fetched
    // staying 0 shows no byte was downloaded.
    const ProgramUpdate::Result result = ProgramUpdate::perform(s, request, [&](qint64 done, qint64) {
        fetched = done;
        return true;
    });
    EXPECT_EQ(result.outcome, Outcome::Refused) << result.message.toStdString();
    // The path in the message is built from ProgramUpdate::serverFolder(), followed by the package
    // name.
    EXPECT_EQ(result.message,
              QStringLiteral("La actualización %1/actualizacion.zip ocupa 1024 MiB, más de lo que "
                             "puede ocupar una actualización del programa (408 MiB). No se ha "
                             "instalado nada y el programa sigue como estaba.")
                  .arg(ProgramUpdate::serverFolder()));
    EXPECT_EQ(fetched, 0);
    EXPECT_FALSE(QFileInfo::exists(request.downloadFolder + QStringLiteral("/actualizacion.zip")));
    EXPECT_EQ(snapshot(installation()), before);
}

// Runs four cases against one in-memory database with the work tables attached. almacenaVersion
// stores the server's version, rememberedVersion reads it back, and compruebaVersion says whether
// it is announced. With no version file on the server, "0" is stored and nothing is announced.
TEST_F(SelfUpdateTest, TheServersVersionIsRememberedAtClosingAndAnnouncedAtTheNextStart) {
    QSqlDatabase db = tz::db::openInMemory(QStringLiteral("version"));
    // The guard empties the handle before closing the named connection, so no QSqlDatabase copy is
    // still alive when the connection is closed.
    const auto closeDb = qScopeGuard([&db] {
        db = {};
        tz::db::close(QStringLiteral("version"));
    });
    tz::data::WorkTables::attach(db, m_home.filePath(QStringLiteral("trabajo.db")));
    struct Case {
        const char* versionFile; // nullptr: none on the server
        const char* remembered;
        bool announced;
    };
    // "8.9.1\n8.10.0" is remembered as 8.10.0 from its last line and announced, while "8.9.2\n\n"
    // is remembered as 8.9.2 but not announced.
    for (const Case& c : {Case{"8.9.3\n", "8.9.3", true}, Case{"8.9.2\n\n", "8.9.2", false},
                          Case{"8.9.1\n8.10.0", "8.10.0", true}, Case{nullptr, "0", false}}) {
        SCOPED_TRACE(c.versionFile ? c.versionFile : "none");
        QDir(updateArea()).removeRecursively();
        if (c.versionFile)
            putInUpdateArea(QStringLiteral("noisrev.txt"), c.versionFile);
        ScriptedAvisos avisos;
        TFrmFTP ftp;
        ftp.almacenaVersion(db);
        // The fallback {99} makes a missing stored version fail visibly, instead of comparing as
        // an empty text.
        EXPECT_EQ(tz::exchange::rememberedVersion(db).value_or(ProgramVersion({99})).text(),
                  QString::fromLatin1(c.remembered));
        EXPECT_EQ(TFrmFTP::compruebaVersion(db), c.announced);
        // Neither storing nor checking may show any message, including the case with no version
        // file on the server.
        EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
    }
}

// Opens the modal key dialog three times with Ctrl+Shift+K. Each answer is scheduled with a zero
// timer before the chord, so it runs inside the dialog's own event loop: it records the origin
// label and length limit, checks password echo, types the text and presses a button.
TEST_F(SelfUpdateTest, TheKeyChordOpensTheKeyDialogAndKeepsTheTrimmedText) {
    ScriptedAvisos avisos;
    TFrmFTP ftp;
    ftp.show();
    QStringList origins;
    int maxLength = 0;
    const auto answer = [&](const QString& typed, const char* button) {
        // typed and button are captured by value because answer returns before the timer fires;
        // origins and maxLength are captured by reference and outlive all three dialogs.
        QTimer::singleShot(0, [&, typed, button] {
            auto* dialog = qobject_cast<TFrmclave*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            origins << dialog->Lorig->text();
            maxLength = dialog->eclave->maxLength();
            EXPECT_EQ(dialog->eclave->echoMode(), QLineEdit::Password);
            QTest::keyClicks(dialog->eclave, typed);
            dialog->findChild<QPushButton*>(QString::fromLatin1(button))->click();
        });
    };
    // SpeedButton1 accepts. The typed "  clave de prueba  " is kept without its leading and
    // trailing spaces.
    answer(QStringLiteral("  clave de prueba  "), "SpeedButton1");
    QTest::keyClick(&ftp, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ftp.clave().value_or(QStringLiteral("?")), QStringLiteral("clave de prueba"));
    // CANCELAR keeps the text accepted before.
    answer(QStringLiteral("otra"), "SpeedButton2");
    QTest::keyClick(&ftp, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ftp.clave().value_or(QStringLiteral("?")), QStringLiteral("clave de prueba"));
    // An accepted empty text is kept as empty.
    answer(QString(), "SpeedButton1");
    QTest::keyClick(&ftp, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(ftp.clave().value_or(QStringLiteral("?")), QString());
    // Every one of the three openings from TFrmFTP shows FTP as its origin.
    EXPECT_EQ(origins, QStringList(3, QStringLiteral("FTP")));
    EXPECT_EQ(maxLength, TFrmclave::kMaxLength);
    // Other chords open nothing.
    QTest::keyClick(&ftp, Qt::Key_K, Qt::ControlModifier);
    QTest::keyClick(&ftp, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// For each origin, 40 typed characters leave 33 in the edit. Accepting closes the dialog only for
// FTP and ALU; for any other origin, including an empty one, the dialog stays visible and clave()
// stays empty.
TEST(TFrmclave, RefusesTheCharactersBeyondThirtyThreeAndOtherOrigins) {
    struct Case {
        const char* origin;
        bool accepts;
    };
    const QString typed = QString(40, u'x');
    for (const Case& c : {Case{"FTP", true}, Case{"ALU", true}, Case{"OTRA", false}, Case{"", false}}) {
        SCOPED_TRACE(c.origin);
        TFrmclave dialog(QString::fromLatin1(c.origin));
        dialog.show();
        QTest::keyClicks(dialog.eclave, typed);
        EXPECT_EQ(dialog.eclave->text(), QString(33, u'x'));
        dialog.SpeedButton1->click();
        EXPECT_EQ(dialog.isVisible(), !c.accepts);
        const std::optional<QString> kept = dialog.clave();
        EXPECT_EQ(kept.has_value(), c.accepts);
        if (c.accepts) {
            EXPECT_EQ(*kept, QString(33, u'x'));
            // After an accepted close the edit is cleared, and clave() hands the text over only
            // once: a second call returns nothing.
            EXPECT_TRUE(dialog.eclave->text().isEmpty()) << "the edit forgets it on closing";
            EXPECT_FALSE(dialog.clave()) << "handed over once";
        }
    }
}

// With the port set to 1, the connection fails. Exactly two messages must be shown: the connect
// error, whose fixed prefix may be followed by detail, then the closing line. The installation is
// left untouched.
TEST_F(SelfUpdateTest, WithoutTheServerTheUpdateSaysItCouldNotConnect) {
    setSetting(tz::data::settings::kServerPort, 1); // nothing listens there
    const auto before = snapshot(installation());
    ScriptedAvisos avisos;
    TFrmFTP ftp;
    ftp.setInstallation(installation());
    EXPECT_EQ(ftp.BtnActualizarClick(), Outcome::Failed);
    ASSERT_EQ(avisos.shown.size(), 2) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(avisos.shown[0].text.startsWith(QStringLiteral("No se puede conectar con el servidor.")))
        << avisos.shown[0].text.toStdString();
    EXPECT_EQ(avisos.shown[1].text, QStringLiteral("No se ha podido establecer la conexión."));
    EXPECT_EQ(snapshot(installation()), before);
}
