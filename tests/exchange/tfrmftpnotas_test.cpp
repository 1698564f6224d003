/*
 * Tests Tfrmftpnotas, the window that moves one grade file between the work folder and the
 * centre's exchange folder ENV on the server. It is run either as a dialog with exec() or through
 * the static transfer(request, status, connection). A TransferRequest carries a keyword, a file
 * name, the centre, an area and an upload flag. The window reports back through the three
 * callbacks of a TransferStatus, which CallerStatus turns into lists of memo lines, "SI"/"NO"
 * flags and server stamps. Tests check outcomes and those lists, and show that one
 * ServerConnection is reused across transfers, opened again after a drop, queued when busy and
 * cancelled promptly.
 */
#include "data/appsettings.h"
#include "exchange/serverconnection.h"
#include "exchange/tfrmftpnotas.h"
#include "exchangetest.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QWidget>

using tz::exchange::ServerConnection;
using tz::exchange::ServerStamp;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferRequest;
using tz::exchange::TransferResult;
using tz::exchange::TransferStatus;
using tz::test::sftpServer;

namespace {

// Grade file name used both under ENV on the server and in the work folder.
const QString kGroupFile = QStringLiteral("2023P3A1P3.csv");
// Start of the error box for a failed connection; tests match with startsWith because more text
// may follow it.
const QString kNoConnectionBox =
    QStringLiteral("No se puede conectar con el servidor. Por favor, compruebe su conexión a internet\n"
                   "o contacte con su coordinador Talex provincial.");

// The status controls of a calling window: its memo, its connection flag, its stamp.
struct CallerStatus {
    QStringList memo;
    QStringList lblconex;
    QList<ServerStamp> lblhora;

    // Each callback captures this and appends, so the CallerStatus must outlive any window holding
    // the status. The lists keep every report in order, e.g. "SI" then "NO" for a caller that was
    // told of a connection and then of its loss.
    TransferStatus status() {
        return {[this](const QString& line) { memo.append(line); },
                [this](bool connected) {
                    lblconex.append(connected ? QStringLiteral("SI") : QStringLiteral("NO"));
                },
                [this](const ServerStamp& stamp) { lblhora.append(stamp); }};
    }
};

} // namespace

class TfrmftpnotasTest : public tz::test::ExchangeTest {
protected:
    // Field order must match TransferRequest's. The defaults give a download of kGroupFile with no
    // area; the keyword is taken as Latin-1.
    TransferRequest request(const char* word, const QString& file = kGroupFile, const char* area = "",
                            bool upload = false) const {
        return {QString::fromLatin1(word), file, centre(), QString::fromLatin1(area), upload};
    }
    // Path as the test sees the server's files, under the centre's ENV folder; onServer({}) is the
    // ENV folder itself, used to check it was never made.
    QString onServer(const QString& relative) const {
        return serverCentreFolder() + QStringLiteral("/ENV/") + relative;
    }
    QString local(const QString& name = kGroupFile) const { return tz::sys::Folders::work() + u'/' + name; }
    // One transfer window over the test's connection.
    TransferResult transfer(const TransferRequest& request, CallerStatus& caller) {
        // Runs a whole window for one request over the fixture's shared connection and returns its
        // result.
        return Tfrmftpnotas::transfer(request, caller.status(), connection);
    }

    // The connection of the window that asks; made once the test's settings are in place.
    ServerConnection connection;
};

TEST_F(TfrmftpnotasTest, TheWindowDownloadsTheGradeFileAndReportsIntoItsCaller) {
    putFolderOnServer(QStringLiteral("ENV"));
    // ENV must exist as a folder before a file can be put in it.
    putOnServer(QStringLiteral("ENV/") + kGroupFile, "99000001;000101;\r\n");
    ScriptedAvisos avisos;
    CallerStatus caller;

    Tfrmftpnotas window(request("notas6"), connection);
    window.setStatus(caller.status());
    bool shownWithItsText = false;
    // Queued before exec(), so it fires on the first turn of the dialog's event loop. By then the
    // window must already be visible and its label must already say the transfer finished.
    QTimer::singleShot(0, &window, [&] {
        shownWithItsText = window.isVisible() && window.windowTitle() == QStringLiteral("Conexión FTP") &&
                           window.Label1->isVisible() &&
                           window.Label1->text() == QStringLiteral("Transferencia finalizada");
    });
    window.exec();

    EXPECT_TRUE(shownWithItsText);
    EXPECT_FALSE(window.isVisible()) << "the window closes itself";
    EXPECT_EQ(window.codigoOrigen(), QStringLiteral("1b"));
    ASSERT_EQ(window.result().outcome, TransferOutcome::Downloaded) << window.result().message.toStdString();
    EXPECT_EQ(caller.memo, QStringList{QStringLiteral("Descarga correcta del archivo de notas.")});
    EXPECT_EQ(caller.lblconex, QStringList{QStringLiteral("SI")});
    // The stamp given to the caller is the same one the result carries.
    EXPECT_EQ(caller.lblhora, QList<ServerStamp>{window.result().stamp});
    EXPECT_EQ(window.result().listed, QStringList{kGroupFile});
    EXPECT_EQ(tz::sys::readFile(local()), QByteArray("99000001;000101;\r\n"));
    EXPECT_TRUE(avisos.shown.isEmpty());
}

// Nothing is put on the server, not even ENV, so the file is simply absent.
TEST_F(TfrmftpnotasTest, AMissingGradeFileIsReportedAndTheStampIsLeftAlone) {
    ScriptedAvisos avisos;
    CallerStatus caller;
    const TransferResult result = transfer(request("notas6"), caller);
    EXPECT_EQ(result.outcome, TransferOutcome::NotOnServer);
    EXPECT_EQ(caller.memo,
              QStringList{QStringLiteral("No se encuentra el archivo de notas de P3A, no se descarga")});
    // A missing file reports no stamp, and 346 shows no empty local file is created either.
    EXPECT_TRUE(caller.lblhora.isEmpty());
    EXPECT_FALSE(QFile::exists(local()));
}

TEST_F(TfrmftpnotasTest, PerAreaFilesGoToTheirFolderAndSayWhichArea) {
    putFolderOnServer(QStringLiteral("ENV"));
    const QString file = QStringLiteral("2023S1A1S1GE.csv");
    tz::sys::writeFileAtomically(local(file), "notas de geografía\r\n");
    ScriptedAvisos avisos;
    CallerStatus caller;

    // The upload goes under areas/GE in ENV. The local copy is then removed, so the download that
    // follows can only have taken the file from that area folder; the content check at 371 proves
    // the round trip.
    TransferResult result = transfer(request("notasimpartesec", file, "GE", true), caller);
    EXPECT_EQ(result.outcome, TransferOutcome::Uploaded) << result.message.toStdString();
    EXPECT_TRUE(QFile::exists(onServer(QStringLiteral("areas/GE/") + file)));

    QFile::remove(local(file));
    result = transfer(request("notasimpartesec", file, "GE"), caller);
    EXPECT_EQ(result.outcome, TransferOutcome::Downloaded) << result.message.toStdString();
    // Another area and a file never uploaded: the memo names the area in the not-found line.
    result = transfer(request("notasimparte", QStringLiteral("2023P3A2P3MA.csv"), "MA"), caller);
    EXPECT_EQ(result.outcome, TransferOutcome::NotOnServer) << result.message.toStdString();

    EXPECT_EQ(caller.memo,
              (QStringList{QStringLiteral("Notas del área GE enviadas correctamente al servidor"),
                           QStringLiteral("Descarga correcta del archivo de notas del área GE"),
                           QStringLiteral("No se encuentra el archivo de notas de P3A del área MA, "
                                          "no se descarga")}));
    EXPECT_EQ(tz::sys::readFile(local(file)), QByteArray("notas de geografía\r\n"));
    EXPECT_TRUE(avisos.shown.isEmpty());
}

TEST_F(TfrmftpnotasTest, AFailedUploadSaysSoAndTheWindowStaysUntilClosed) {
    // No exchange folder: the area folders cannot be made under it.
    const QString file = QStringLiteral("2023S1A1S1GE.csv");
    tz::sys::writeFileAtomically(local(file), "x;\r\n");
    ScriptedAvisos avisos;
    CallerStatus caller;
    Tfrmftpnotas window(request("notasimpartesec", file, "GE", true), connection);
    window.setStatus(caller.status());

    bool openAfterTheFailure = false;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        // Ticks start counting only once the transfer has ended as Failed. About ten 10 ms turns
        // later, a window that closes itself on failure would already be hidden.
        if (window.isBusy() || window.result().outcome != TransferOutcome::Failed)
            return;
        if (++ticks == 10) { // some event-loop turns after the failure
            openAfterTheFailure = window.isVisible();
            // Closing ends exec(), which the test needs in order to continue.
            window.close();
        }
    });
    poll.start(10);
    window.exec();

    EXPECT_TRUE(openAfterTheFailure);
    EXPECT_EQ(caller.memo, QStringList{QStringLiteral("Error al enviar notas del área GE al servidor")});
    // The connection itself worked, so the caller still hears "SI" though the upload failed.
    EXPECT_EQ(caller.lblconex, QStringList{QStringLiteral("SI")});
    EXPECT_FALSE(QFile::exists(onServer({})));
}

TEST_F(TfrmftpnotasTest, AFailedDownloadIsAFailureNeverAMissingFile) {
    putFolderOnServer(QStringLiteral("ENV"));
    // A file the account may not read (root's, mode 0600).
    QFile unreadable(onServer(kGroupFile));
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.write("secreto");
    unreadable.close();
    // Owner-only permissions make the file unreadable to the server account, which is not the
    // owner.
    ASSERT_TRUE(unreadable.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    // A previous local copy that a failed download must leave untouched.
    tz::sys::writeFileAtomically(local(), "copia anterior");

    ScriptedAvisos avisos;
    CallerStatus caller;
    const TransferResult result = transfer(request("notas6"), caller);
    EXPECT_EQ(result.outcome, TransferOutcome::Failed);
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_TRUE(
        avisos.shown.first().text.startsWith(QStringLiteral("Error en la descarga del archivo de notas\n\n")))
        << avisos.shown.first().text.toStdString();
    // A failed download is reported by the box alone: no memo line, no stamp.
    EXPECT_TRUE(caller.memo.isEmpty());
    EXPECT_TRUE(caller.lblhora.isEmpty());
    EXPECT_EQ(tz::sys::readFile(local()), QByteArray("copia anterior"));
}

TEST_F(TfrmftpnotasTest, NoConnectionIsReportedToTheCallerAsItsKindSays) {
    setSetting(tz::data::settings::kServerPort, tz::test::closedPort());
    // Per keyword, the memo lines and the connection flags the caller should get when the server
    // cannot be reached. Each case must still show exactly one error box.
    const struct {
        const char* word;
        QStringList memo;
        QStringList lblconex;
    } cases[] = {
        {"notas6",
         {QStringLiteral("No hay conexión a Internet")},
         {QStringLiteral("SI"), QStringLiteral("NO")}},
        {"finetapa", {QStringLiteral("No hay conexión a Internet")}, {QStringLiteral("SI")}},
        {"faltasbol", {}, {QStringLiteral("SI"), QStringLiteral("NO")}},
        {"principal", {}, {QStringLiteral("SI")}},
    };
    for (const auto& c : cases) {
        ScriptedAvisos avisos;
        CallerStatus caller;
        const TransferResult result = transfer(request(c.word), caller);
        EXPECT_EQ(result.outcome, TransferOutcome::NoConnection) << c.word;
        // A closed port is told apart as NoRoute.
        EXPECT_EQ(result.errorKind, tz::sftp::ErrorKind::NoRoute) << c.word;
        EXPECT_EQ(caller.memo, c.memo) << c.word;
        EXPECT_EQ(caller.lblconex, c.lblconex) << c.word;
        ASSERT_EQ(avisos.shown.size(), 1) << c.word;
        EXPECT_EQ(avisos.shown.first().icon, Avisos::Icon::Error);
        EXPECT_TRUE(avisos.shown.first().text.startsWith(kNoConnectionBox)) << c.word;
    }
}

// Closing the window or pressing Escape while it is still connecting, to a server that drops the
// connection or accepts it and never answers, ends the attempt at once: the caller is told it was
// cancelled, never that there is no connection, and the window's call returns long before the longest
// wait (30 seconds here). The bound is loose: it tells a prompt stop from that wait.
TEST_F(TfrmftpnotasTest, ACancelWhileConnectingEndsAtOnceAndIsToldAsCancelled) {
    using Kind = tz::test::SilentPort::Kind;
    // A 30 second wait, so a cancel that waited for the server would show far above the 5000 ms
    // bound.
    setSetting(tz::data::settings::kServerMaxWait, 30);
    const struct {
        const char* how;
        std::function<void(QWidget*)> cancel;
    } ways[] = {
        {"Escape", [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); }},
        {"close box", [](QWidget* window) { window->close(); }},
    };
    for (const Kind kind : {Kind::Drops, Kind::Accepts}) {
        // Drops closes each connection and Accepts leaves it silent; the port is set before
        // silentServer is made for each case.
        const tz::test::SilentPort silent(kind);
        setSetting(tz::data::settings::kServerPort, silent.port());
        for (const auto& way : ways) {
            for (const bool upload : {false, true}) {
                SCOPED_TRACE(std::string(kind == Kind::Drops ? "drops / " : "never answers / ") + way.how +
                             (upload ? " / upload" : " / download"));
                // An upload needs a local file to send.
                if (upload)
                    tz::sys::writeFileAtomically(local(), "1;\r\n");
                ScriptedAvisos avisos;
                CallerStatus caller;
                ServerConnection silentServer;
                QElapsedTimer sinceCancel;
                // After 300 ms the transfer is still connecting. The modal widget is its window,
                // and the ASSERT inside the lambda only ends the lambda. The clock starts just
                // before the cancel.
                QTimer::singleShot(300, [&] {
                    auto* window = qobject_cast<Tfrmftpnotas*>(QApplication::activeModalWidget());
                    ASSERT_NE(window, nullptr);
                    EXPECT_TRUE(window->isBusy());
                    sinceCancel.start();
                    way.cancel(window);
                });
                const TransferResult result = Tfrmftpnotas::transfer(
                    request("notas6", kGroupFile, "", upload), caller.status(), silentServer);
                // Proves the timer found the window and cancelled it; otherwise the elapsed check
                // would mean nothing.
                ASSERT_TRUE(sinceCancel.isValid());
                EXPECT_LT(sinceCancel.elapsed(), 5000) << "the cancel waited for the server";
                EXPECT_EQ(result.outcome, TransferOutcome::Failed);
                EXPECT_EQ(result.errorKind, tz::sftp::ErrorKind::Cancelled) << result.message.toStdString();
                EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
                ASSERT_FALSE(caller.memo.isEmpty());
                EXPECT_EQ(caller.memo.last(), QStringLiteral("Se ha cancelado la operación."));
                EXPECT_FALSE(caller.memo.contains(QStringLiteral("No hay conexión a Internet")));
                // Only the initial "SI": a cancel adds no "NO".
                EXPECT_EQ(caller.lblconex, QStringList{QStringLiteral("SI")})
                    << "a cancel is no failed connection";
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the window closed";
            }
        }
    }
}

TEST_F(TfrmftpnotasTest, ExistsFicheroIsTrueOnlyForAFileWithData) {
    putFolderOnServer(QStringLiteral("ENV"));
    // An empty file is put next to the grade file to show that existence alone is not enough.
    putOnServer(QStringLiteral("ENV/vacio.csv"), {});
    putOnServer(QStringLiteral("ENV/") + kGroupFile, "1;");
    ScriptedAvisos avisos;
    Tfrmftpnotas window(request("observinf"), connection);
    EXPECT_TRUE(window.existefichero(centre(), kGroupFile));
    EXPECT_FALSE(window.existefichero(centre(), QStringLiteral("vacio.csv")));
    EXPECT_FALSE(window.existefichero(centre(), QStringLiteral("falta.csv")));
    // A name climbing out of ENV is answered false, like a missing file.
    EXPECT_FALSE(window.existefichero(centre(), QStringLiteral("../../etc/passwd")));
    const QString areas = tz::exchange::ExchangeLocation(centre(), kGroupFile).areasFolder();
    // existedirectorio returns the path it was given and makes the folder, checked at 520; a
    // second call on the existing folder returns the same path.
    EXPECT_EQ(window.existedirectorio(areas), areas);
    EXPECT_EQ(window.existedirectorio(areas), areas) << "an existing folder is fine";
    EXPECT_TRUE(QFileInfo(onServer(QStringLiteral("areas"))).isDir());
    EXPECT_TRUE(avisos.shown.isEmpty());

    // A fresh connection made after the port change can never connect; the window on it is told
    // apart as offline.
    setSetting(tz::data::settings::kServerPort, tz::test::closedPort());
    ServerConnection unreachable;
    Tfrmftpnotas offline(request("observinf"), unreachable);
    CallerStatus caller;
    offline.setStatus(caller.status());
    EXPECT_FALSE(offline.existefichero(centre(), kGroupFile));
    EXPECT_EQ(caller.memo, QStringList{QStringLiteral("No hay conexión a Internet")});
    EXPECT_EQ(caller.lblconex, QStringList{QStringLiteral("NO")});
    // Two boxes: the no-connection box, then one saying the connection was not made.
    ASSERT_EQ(avisos.shown.size(), 2);
    EXPECT_TRUE(avisos.shown.at(0).text.startsWith(kNoConnectionBox));
    EXPECT_EQ(avisos.shown.at(1).text, QStringLiteral("No se ha establecido la conexión"));
}

TEST_F(TfrmftpnotasTest, ANameFromDataThatIsNoPlainNameIsRefusedBeforeConnecting) {
    ScriptedAvisos avisos;
    CallerStatus caller;
    // The file name comes from data and is refused before any connection is made.
    const TransferResult result = transfer(request("notas6", QStringLiteral("../../.bashrc")), caller);
    EXPECT_EQ(result.outcome, TransferOutcome::Failed);
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_TRUE(avisos.shown.first().text.contains(QStringLiteral("no es válido")))
        << avisos.shown.first().text.toStdString();
    // The window that asked is told too, as of a failed connection, so that it stops.
    EXPECT_EQ(caller.memo, QStringList{avisos.shown.first().text});
    ASSERT_FALSE(caller.lblconex.isEmpty());
    EXPECT_EQ(caller.lblconex.last(), QStringLiteral("NO"));
    // ENV was never made, so the server was not touched.
    EXPECT_FALSE(QFileInfo::exists(onServer({}))) << "nothing was asked of the server";
}

TEST_F(TfrmftpnotasTest, TransfersShareTheConnectionAndOneTheServerClosedIsOpenedAgain) {
    putFolderOnServer(QStringLiteral("ENV"));
    putOnServer(QStringLiteral("ENV/") + kGroupFile, "1;\r\n");
    ScriptedAvisos avisos;
    CallerStatus caller;
    // Logins are counted from here, since earlier tests share the server.
    const int loginsBefore = sftpServer().acceptedLogins();
    const auto logins = [&] { return sftpServer().acceptedLogins() - loginsBefore; };

    EXPECT_EQ(transfer(request("notas6"), caller).outcome, TransferOutcome::Downloaded);
    EXPECT_EQ(transfer(request("notas6", kGroupFile, "", true), caller).outcome, TransferOutcome::Uploaded);
    EXPECT_EQ(transfer(request("notas6"), caller).outcome, TransferOutcome::Downloaded);
    // The download, the upload and the second download all run over the one login.
    EXPECT_EQ(logins(), 1) << "three transfers, one connection";

    // Killing the server's side drops the shared connection; the next transfer logs in again.
    sftpServer().killConnections();
    EXPECT_EQ(transfer(request("notas6"), caller).outcome, TransferOutcome::Downloaded);
    EXPECT_EQ(logins(), 2);

    // A disconnect from the client side is recovered the same way.
    connection.disconnect();
    EXPECT_EQ(transfer(request("notas6", kGroupFile, "", true), caller).outcome, TransferOutcome::Uploaded);
    EXPECT_EQ(logins(), 3);
    EXPECT_TRUE(avisos.shown.isEmpty());
    // One memo line per successful transfer.
    EXPECT_EQ(caller.memo.size(), 5);
}

TEST_F(TfrmftpnotasTest, TheWindowStaysResponsiveAndShowsProgressDuringATransfer) {
    putFolderOnServer(QStringLiteral("ENV"));
    // 24 MiB keeps the transfer running for many 2 ms ticks.
    putOnServer(QStringLiteral("ENV/") + kGroupFile, QByteArray(24 * 1024 * 1024, 'n'));
    ScriptedAvisos avisos;
    Tfrmftpnotas window(request("notas6"), connection);
    int turnsWhileBusy = 0;
    int progressShown = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        if (!window.isBusy())
            return;
        ++turnsWhileBusy;
        // Records the highest progress value seen while the bar was visible.
        if (window.progreso->isVisible())
            progressShown = std::max(progressShown, window.progreso->value());
    });
    tick.start(2);
    window.exec();

    ASSERT_EQ(window.result().outcome, TransferOutcome::Downloaded) << window.result().message.toStdString();
    EXPECT_GT(turnsWhileBusy, 1) << "the window handles its events while the file moves";
    EXPECT_GT(progressShown, 0);
    EXPECT_FALSE(window.progreso->isVisible()) << "only while the transfer runs";
}

// A transfer asked for while the window's connection is busy waits for its turn: it is never told as a
// failed connection. Meanwhile the window that owns the connection takes no input but its cancel.
TEST_F(TfrmftpnotasTest, ATransferAskedForWhileAnotherRunsWaitsItsTurn) {
    putFolderOnServer(QStringLiteral("ENV"));
    // 8 MiB keeps the first transfer busy long enough to start the second inside it.
    putOnServer(QStringLiteral("ENV/") + kGroupFile, QByteArray(8 * 1024 * 1024, 'n'));
    ScriptedAvisos avisos;
    QWidget owner;
    owner.show();
    // The connection belongs to owner; while a transfer runs, owner is expected to be held busy.
    ServerConnection busy(tz::exchange::ServerConnection::parametersFromSettings(), &owner);
    CallerStatus first, second;
    QStringList order;
    TransferResult inner;
    bool heldWhileRunning = false;
    // The second transfer starts while the first moves its file.
    bool started = false;
    QTimer poll;
    // Starts the second transfer once, from inside the first window's event loop, as soon as that
    // window is busy. The second finishes before the first returns, hence the order "second",
    // "first".
    QObject::connect(&poll, &QTimer::timeout, &owner, [&] {
        auto* running = qobject_cast<Tfrmftpnotas*>(QApplication::activeModalWidget());
        if (started || !running || !running->isBusy())
            return;
        started = true;
        poll.stop();
        heldWhileRunning = tz::ui::BusyWindow::isBusy(&owner);
        inner = Tfrmftpnotas::transfer(request("notas6"), second.status(), busy);
        order.append(QStringLiteral("second"));
    });
    poll.start(1);
    const TransferResult outer = Tfrmftpnotas::transfer(request("notas6"), first.status(), busy);
    ASSERT_TRUE(started);
    order.append(QStringLiteral("first"));

    EXPECT_EQ(outer.outcome, TransferOutcome::Downloaded) << outer.message.toStdString();
    EXPECT_EQ(inner.outcome, TransferOutcome::Downloaded) << inner.message.toStdString();
    EXPECT_EQ(order, (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    EXPECT_TRUE(heldWhileRunning);
    // Once both transfers have ended, owner is released.
    EXPECT_FALSE(tz::ui::BusyWindow::isBusy(&owner));
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(first.lblconex, QStringList{QStringLiteral("SI")});
    EXPECT_EQ(second.lblconex, QStringList{QStringLiteral("SI")});

    // A run() while the connection is busy waits too, and returns what its operation gave.
    QVariant value;
    // Queued on owner, so it runs while the transfer below has the connection. run must wait, then
    // hand back its operation's value, 42 here.
    QTimer::singleShot(0, &owner, [&] {
        value = busy.run([](tz::sftp::Session&, const tz::sftp::Progress&) { return QVariant(42); });
    });
    EXPECT_EQ(Tfrmftpnotas::transfer(request("notas6"), first.status(), busy).outcome,
              TransferOutcome::Downloaded);
    EXPECT_EQ(value.toInt(), 42);
}
