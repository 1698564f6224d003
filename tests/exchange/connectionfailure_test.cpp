/*
 * Checks the text the user reads when the program cannot work with the test SFTP server. Each of
 * the three paths in kPaths, the start-up download, the start-up window and the transfer window,
 * runs against a fault and returns that text. One test sets up four faults in turn and runs every
 * path for each. It then restores the known-hosts file, the port and the password so that the next
 * case starts from a working server. Another test checks how the longest-wait setting is read and
 * which of its values are refused.
 */
#include "data/appsettings.h"
#include "exchange/schoolpackagedownload.h"
#include "exchange/serverconnection.h"
#include "exchange/tfrmftp.h"
#include "exchange/tfrmftpnotas.h"
#include "exchangetest.h"
#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "platform/ui/avisos.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QWidget>

using tz::exchange::DownloadOutcome;
using tz::exchange::SchoolPackageDownload;
using tz::exchange::ServerConnection;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferRequest;
using tz::test::ExchangeTest;
using tz::test::sftpServer;

namespace {

// Advice expected at the start of the text for plain connection failures and absent for server key
// problems.
const QString kNoConnection =
    QStringLiteral("No se puede conectar con el servidor. Por favor, compruebe su conexión a internet\n"
                   "o contacte con su coordinador Talex provincial.");

// Each way a connection failure reaches the user: the text the user reads.
struct Path {
    const char* name;
    // Runs one path with a ScriptedAvisos in scope and returns the failure text, either a result
    // message or the messages shown, joined by newlines.
    std::function<QString(ExchangeTest&)> failureText;
};

const Path kPaths[] = {
    {"start-up download",
     [](ExchangeTest& test) {
         // Kept alive during the call so that any message is captured instead of shown as a
         // dialog.
         ScriptedAvisos avisos;
         auto session = test.session();
         const auto result = SchoolPackageDownload(test.centre()).perform(session);
         EXPECT_EQ(result.outcome, DownloadOutcome::NoConnection);
         return result.message;
     }},
    {"start-up window",
     [](ExchangeTest& test) {
         ScriptedAvisos avisos;
         QWidget main;
         // Parented to main, which deletes it when the lambda returns.
         auto* ftp = new TFrmFTP(&main);
         ftp->setCentre(test.centre());
         ftp->actualizarAluClick();
         EXPECT_EQ(ftp->outcome(), DownloadOutcome::NoConnection);
         // The outcome message must equal the first message shown.
         EXPECT_EQ(ftp->outcomeMessage(), avisos.texts().value(0));
         return avisos.texts().join(u'\n');
     }},
    {"transfer window",
     [](ExchangeTest& test) {
         ScriptedAvisos avisos;
         ServerConnection connection;
         // Sends 2023P3A1P3.csv of kind notas6 for the test centre; the outcome must be
         // NoConnection.
         const auto result = Tfrmftpnotas::transfer(
             TransferRequest{
                 QStringLiteral("notas6"), QStringLiteral("2023P3A1P3.csv"), test.centre(), {}, false},
             {}, connection);
         EXPECT_EQ(result.outcome, TransferOutcome::NoConnection);
         return avisos.texts().join(u'\n');
     }},
};

} // namespace

class ConnectionFailureTest : public ExchangeTest {};

// A server key that does not match the trusted one is no connection problem: the user reads why it
// matters and whom to call, without the advice to check the internet connection. Other failures keep
// that advice, with their reason.
TEST_F(ConnectionFailureTest, ARefusedServerKeyIsNotReportedAsAConnectionProblem) {
    // connectionAdvice says whether the text starts with kNoConnection and advises checking the
    // connection; says lists phrases the text must also contain.
    const struct {
        const char* failure;
        std::function<void(ConnectionFailureTest&)> arrange;
        bool connectionAdvice;
        QStringList says;
    } cases[] = {
        {"changed server key",
         [](ConnectionFailureTest& t) { t.trustAnotherHostKey(); },
         false,
         {QStringLiteral("no coincide con la que este equipo tiene por buena"), QStringLiteral("ataque"),
          QStringLiteral("cambio en el servidor"), QStringLiteral("coordinador antes de continuar"),
          sftpServer().hostKeyFingerprint()}},
        // A key this computer does not know yet, and the user did not accept it: the connection
        // works; the message says what was not accepted and where the administrator puts the key.
        {"unknown server key not accepted",
         [](ConnectionFailureTest& t) { ASSERT_TRUE(QFile::remove(t.knownHostsFile())); },
         false,
         {QStringLiteral("No se ha aceptado la clave del servidor 127.0.0.1"),
          sftpServer().hostKeyFingerprint(), QStringLiteral("Servidor/KnownHosts"),
          QDir::toNativeSeparators(knownHostsFile())}},
        {"server down",
         [](ConnectionFailureTest& t) {
             // Points the port at one where nothing listens.
             t.setSetting(tz::data::settings::kServerPort, tz::test::closedPort());
         },
         true,
         {QStringLiteral("No se puede conectar con el servidor 127.0.0.1")}},
        {"wrong password",
         [](ConnectionFailureTest& t) {
             // The server is reachable but refuses the login.
             t.setSetting(tz::data::settings::kServerPassword, QStringLiteral("otra"));
         },
         true,
         {QStringLiteral("no acepta el usuario")}},
    };
    for (const auto& c : cases) {
        // Each arrange changes the shared setup once, and all three paths then meet the same
        // fault.
        c.arrange(*this);
        for (const Path& path : kPaths) {
            SCOPED_TRACE(std::string(c.failure) + " / " + path.name);
            const QString text = path.failureText(*this);
            // Both checks must agree with connectionAdvice, so the advice can neither be missing
            // nor appear anywhere else in the text.
            EXPECT_EQ(text.startsWith(kNoConnection), c.connectionAdvice) << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("compruebe su conexión")), c.connectionAdvice)
                << text.toStdString();
            for (const QString& words : c.says)
                EXPECT_TRUE(text.contains(words)) << words.toStdString() << " in: " << text.toStdString();
        }
        // The next failure starts from a working server.
        tz::sys::writeFileAtomically(knownHostsFile(), sftpServer().knownHostsLine.toUtf8() + '\n');
        // Port and password are reset as well, since earlier cases changed them.
        setSetting(tz::data::settings::kServerPort, sftpServer().port);
        setSetting(tz::data::settings::kServerPassword, sftpServer().password);
    }
}

TEST_F(ConnectionFailureTest, TheLongestWaitForTheServerIsASetting) {
    // An unset value gives 30 seconds; 5 and 3600 are taken as they are; 0, 3601 and text are
    // refused.
    const struct {
        QVariant setting; // invalid: not in the file
        int seconds;      // 0: refused, naming the setting
    } cases[] = {{{}, 30}, {5, 5}, {3600, 3600}, {0, 0}, {3601, 0}, {QStringLiteral("medio minuto"), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.toString().toStdString());
        // Written straight to the settings file and synced, so parametersFromSettings reads the
        // new value from disk.
        QSettings settings(tz::sys::Settings::filePath(), QSettings::IniFormat);
        if (c.setting.isValid())
            settings.setValue(QLatin1String(tz::data::settings::kServerMaxWait), c.setting);
        else
            settings.remove(QLatin1String(tz::data::settings::kServerMaxWait));
        settings.sync();
        // Accepted values are compared here; refused ones fall through to the check for a throw.
        if (c.seconds > 0) {
            EXPECT_EQ(ServerConnection::parametersFromSettings().timeoutSeconds, c.seconds);
            continue;
        }
        try {
            ServerConnection::parametersFromSettings();
            ADD_FAILURE() << "accepted";
        } catch (const tz::Error& e) {
            // A refusal must name the Servidor/EsperaMaxima setting.
            EXPECT_TRUE(e.message().contains(QStringLiteral("Servidor/EsperaMaxima"))) << e.what();
        }
    }
}
