/*
 * Tests the start-up download window TFrmFTP against the SFTP server from the ExchangeTest
 * fixture. Each test puts packages or settings in place, builds StartupWindows and calls
 * actualizarAluClick. It then checks the outcome, the Lavison text, what ScriptedAvisos recorded
 * and what landed in the data and temporary folders. The tests read the outcome right after that
 * call, and timers and progress signals fire during it, so the call runs the whole download while
 * pumping events. Anything that has to happen mid-download is therefore hooked to a QTimer or to
 * PB1's valueChanged signal before the call.
 */
#include "data/appsettings.h"
#include "exchange/tfrmftp.h"
#include "exchangetest.h"
#include "platform/ui/avisos.h"
#include "support/sftpserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QWidget>

using tz::exchange::DownloadOutcome;
using tz::exchange::SchoolPackageDownload;
using tz::test::ExchangeTest;
using tz::test::filesUnder;
using tz::test::servedSchool;
using tz::test::sftpServer;
using Form = SchoolPackageDownload::Form;

namespace {

// Expected label text once the download got past connecting; it stays the same whether the
// download succeeded or the connection dropped.
const QString kWorking = QStringLiteral("Se está realizando la actualización de datos");

// Checks the condition before the clock, so a condition already true returns true even with 0 ms.
// Each turn pumps events for up to 20 ms and then sleeps 5 ms. Returns false only once more than
// the given milliseconds have passed, e.g. the default 5000.
bool waitUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// The main window that creates the server window, as at start-up.
struct StartupWindows {
    // Declared before ftp so it is constructed first and can be ftp's Qt parent, which also
    // deletes ftp.
    QWidget main;
    TFrmFTP* ftp;

    // Shows the main window before the download window exists, then prepares the download window
    // in the start-up order: compact first, then the centre whose packages it looks for.
    explicit StartupWindows(const QString& centre) : ftp(new TFrmFTP(&main)) {
        main.resize(800, 600);
        main.show();
        ftp->compactForStartup();
        ftp->setCentre(centre);
    }
};

} // namespace

// No members of its own: the server, folders and helpers all come from ExchangeTest.
class TFrmFTPTest : public ExchangeTest {};

TEST_F(TFrmFTPTest, DownloadsWithTheWindowShownWhileTheMainWindowWaits) {
    // Both package forms are served; the checks below expect the enciphered one to be the one
    // downloaded.
    copyToServer(packageName(Form::Zip), servedSchool().summary.zipPackage);
    copyToServer(packageName(Form::Enciphered), servedSchool().summary.aesPackage);
    ScriptedAvisos avisos;
    StartupWindows w(centre());
    TFrmFTP& ftp = *w.ftp;

    // A timer of the main window's thread keeps ticking while the download runs (the window shows
    // itself once connected), and a second start meanwhile does nothing.
    int ticksWhileShown = 0;
    bool mainDisabledWhileShown = true;
    bool ftpEnabledWhileShown = true;
    int secondStarts = 0;
    QTimer ticker;
    // A 1 ms interval makes the timer fire many times while the download runs inside
    // actualizarAluClick.
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks before the window shows itself or after the download ends are ignored, so the
        // counters only describe the shown, busy state.
        if (!ftp.isBusy() || !ftp.isVisible())
            return;
        ++ticksWhileShown;
        mainDisabledWhileShown = mainDisabledWhileShown && !w.main.isEnabled();
        ftpEnabledWhileShown = ftpEnabledWhileShown && ftp.isEnabled();
        // Only one nested start is tried; the test then expects the download still to end Done,
        // with secondStarts at 1.
        if (secondStarts == 0) {
            ++secondStarts;
            ftp.actualizarAluClick();
        }
    });
    ticker.start();
    // Hidden before the start: the window only appears once connected.
    EXPECT_FALSE(ftp.isVisible());
    ftp.actualizarAluClick();
    // Stopped before the checks so the lambda no longer reads the windows.
    ticker.stop();

    ASSERT_EQ(ftp.outcome(), DownloadOutcome::Done) << ftp.outcomeMessage().toStdString();
    EXPECT_EQ(ftp.Lavison->text(), kWorking);
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_GT(ticksWhileShown, 0);
    EXPECT_EQ(secondStarts, 1);
    EXPECT_TRUE(mainDisabledWhileShown);
    EXPECT_TRUE(ftpEnabledWhileShown);
    EXPECT_TRUE(w.main.isEnabled());
    // After a successful download the main window is enabled again while the download window stays
    // shown.
    EXPECT_TRUE(ftp.isVisible());

    EXPECT_EQ(ftp.paqueteCifrado(), QStringLiteral("enc"));
    QStringList listed;
    for (int i = 0; i < ftp.L2->count(); ++i)
        listed.append(ftp.L2->item(i)->text());
    // Sorted because the order in which the server lists files is not fixed.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{packageName(Form::Enciphered), packageName(Form::Zip)}));
    // PB1's range is the byte size of the enciphered package, and it ends full.
    EXPECT_EQ(ftp.PB1->maximum(), QFileInfo(servedSchool().summary.aesPackage).size());
    EXPECT_EQ(ftp.PB1->value(), ftp.PB1->maximum());
    EXPECT_EQ(ftp.PB2->value(), 100);
    EXPECT_EQ(ftp.Lp->text(), QDir::toNativeSeparators(dataFolder()));
    EXPECT_TRUE(filesUnder(dataFolder()).contains(QStringLiteral("Alumnos.dbf")));
    EXPECT_TRUE(filesUnder(dataFolder()).contains(QStringLiteral("evalorigen.dbf")));
}

TEST_F(TFrmFTPTest, NoPackageSaysNoHayDatosAndCloses) {
    // The server holds only a file whose content is no package, so the download finds nothing to
    // update.
    putOnServer(centre() + QStringLiteral("dia.zip"), "no es el paquete");
    ScriptedAvisos avisos;
    StartupWindows w(centre());

    w.ftp->actualizarAluClick();

    EXPECT_EQ(w.ftp->outcome(), DownloadOutcome::NoData);
    EXPECT_EQ(w.ftp->Lavison->text(), QStringLiteral("No hay datos"));
    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("No se encuentran datos para actualizar")});
    // The window hides itself after the call returns, so this waits for events rather than
    // checking at once.
    EXPECT_TRUE(waitUntil([&] { return !w.ftp->isVisible(); })) << "the close message hides the window";
    EXPECT_TRUE(w.main.isEnabled());
    EXPECT_EQ(w.ftp->L2->count(), 0);
    // A run without data leaves nothing behind in the temporary folder.
    EXPECT_TRUE(filesUnder(temporaryFolder()).isEmpty());
}

TEST_F(TFrmFTPTest, ServerDownSaysSinConexionWithoutShowingTheWindow) {
    // A closed port makes the connection fail before anything is shown.
    setSetting("Servidor/Puerto", tz::test::closedPort());
    ScriptedAvisos avisos;
    StartupWindows w(centre());

    w.ftp->actualizarAluClick();

    EXPECT_EQ(w.ftp->outcome(), DownloadOutcome::NoConnection);
    EXPECT_EQ(w.ftp->Lavison->text(), QStringLiteral("Sin conexion"));
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_EQ(avisos.shown[0].icon, Avisos::Icon::Error);
    EXPECT_TRUE(avisos.shown[0].text.startsWith(
        QStringLiteral("No se puede conectar con el servidor. Por favor, compruebe su conexión a internet\n"
                       "o contacte con su coordinador Talex provincial.")))
        << avisos.shown[0].text.toStdString();
    EXPECT_FALSE(w.ftp->isVisible());
    EXPECT_TRUE(w.main.isEnabled());
    // The window does not end the program: the caller does.
    EXPECT_FALSE(QCoreApplication::closingDown());
}

TEST_F(TFrmFTPTest, DroppedConnectionShowsTheErrorAndKeepsTheTables) {
    // 48 MiB keeps the transfer running long enough for the connections to be killed mid-way. The
    // seed 3 gives the same bytes each run, and fillRange counts quint32 values, hence size / 4.
    QByteArray big(48 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    putOnServer(packageName(Form::Enciphered), big);
    // Old tables are put in the data folder and listed, so the test can prove a failed download
    // leaves them as they were.
    putOldTables();
    const auto before = filesUnder(dataFolder());
    ScriptedAvisos avisos;
    StartupWindows w(centre());
    bool killed = false;
    QObject::connect(w.ftp->PB1, &QProgressBar::valueChanged, [&](int value) {
        // The first non-zero progress value kills the server's connections, once only.
        if (value > 0 && !killed) {
            killed = true;
            sftpServer().killConnections();
        }
    });

    w.ftp->actualizarAluClick();

    // Guards the test itself: without a kill the remaining checks would mean nothing.
    ASSERT_TRUE(killed);
    EXPECT_EQ(w.ftp->outcome(), DownloadOutcome::Failed);
    EXPECT_EQ(w.ftp->Lavison->text(), kWorking);
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_TRUE(
        avisos.shown[0].text.startsWith(QStringLiteral("Descarga Error en la actualización de datos : ")))
        << avisos.shown[0].text.toStdString();
    EXPECT_EQ(filesUnder(dataFolder()), before);
    EXPECT_TRUE(w.main.isEnabled());
}

TEST_F(TFrmFTPTest, AServerThatStopsAnsweringEndsTheDownloadAndKeepsTheTables) {
    QByteArray big(48 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(4).fillRange(reinterpret_cast<quint32*>(big.data()), big.size() / 4);
    putOnServer(packageName(Form::Enciphered), big);
    putOldTables();
    // A maximum wait of 3 seconds lets the frozen server be noticed well before the 20 second
    // close below.
    setSetting(tz::data::settings::kServerMaxWait, 3);
    const auto before = filesUnder(dataFolder());
    // Thaws the server even when an ASSERT leaves the test early, so later tests get a server that
    // answers.
    const auto thaw = qScopeGuard([] { sftpServer().thawConnections(); });
    ScriptedAvisos avisos;
    StartupWindows w(centre());
    bool frozen = false;
    QObject::connect(w.ftp->PB1, &QProgressBar::valueChanged, [&](int value) {
        if (value > 0 && !frozen) {
            frozen = true;
            sftpServer().freezeConnections();
            // Without a time-out the download would wait for ever: closing the window stops it
            // (as cancelled) after a while, so that the test fails instead of hanging.
            QTimer::singleShot(20000, w.ftp, &QWidget::close);
        }
    });

    w.ftp->actualizarAluClick();

    ASSERT_TRUE(frozen);
    EXPECT_EQ(w.ftp->outcome(), DownloadOutcome::Failed);
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_EQ(avisos.shown[0].icon, Avisos::Icon::Error);
    const QString& text = avisos.shown[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("Descarga Error en la actualización de datos : ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ha dejado de responder"))) << text.toStdString();
    EXPECT_EQ(filesUnder(dataFolder()), before);
    // A package cut off by the silent server must not stay in the temporary folder.
    EXPECT_TRUE(filesUnder(temporaryFolder()).isEmpty()) << "no partial package is left";
    EXPECT_TRUE(w.main.isEnabled());
}

TEST_F(TFrmFTPTest, AsksAboutAnUnknownServerKey) {
    copyToServer(packageName(Form::Zip), servedSchool().zipWithReadme);
    // Without the known-hosts file the server's key is unknown, so the window has to ask about it.
    QFile::remove(knownHostsFile());
    ScriptedAvisos avisos;
    // The scripted answer accepts the key; the file is then expected to be written.
    avisos.questionAnswers = {true};
    StartupWindows w(centre());

    w.ftp->actualizarAluClick();

    ASSERT_EQ(w.ftp->outcome(), DownloadOutcome::Done) << w.ftp->outcomeMessage().toStdString();
    ASSERT_EQ(avisos.questionsAsked.size(), 1);
    EXPECT_TRUE(avisos.questionsAsked[0].contains(sftpServer().hostKeyFingerprint()));
    EXPECT_TRUE(QFile::exists(knownHostsFile()));
    // The zip form leaves paqueteCifrado empty, unlike the enciphered form in the first test.
    EXPECT_EQ(w.ftp->paqueteCifrado(), QString());
    // The readme inside the zip package is not copied into the data folder.
    EXPECT_FALSE(filesUnder(dataFolder()).contains(QStringLiteral("leeme.txt")));
    EXPECT_EQ(w.ftp->AbMeter->value(), 100);
}
