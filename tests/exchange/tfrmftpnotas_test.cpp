#include "data/appsettings.h"
#include "exchange/tfrmftpnotas.h"
#include "exchangetest.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>

using tz::exchange::ServerStamp;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferRequest;
using tz::exchange::TransferResult;
using tz::exchange::TransferStatus;
using tz::test::sftpServer;

namespace {

const QString kGroupFile = QStringLiteral("2023P3A1P3.csv");
const QString kNoConnectionBox =
    QStringLiteral("No se puede conectar con el servidor. Por favor, compruebe su conexión a internet\n"
                   "o contacte con su coordinador Talex provincial.");

// The status controls of a calling window: its memo, its connection flag, its stamp.
struct CallerStatus {
    QStringList memo;
    QStringList lblconex;
    QList<ServerStamp> lblhora;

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
    TransferRequest request(const char* word, const QString& file = kGroupFile, const char* area = "",
                            bool upload = false) const {
        return {QString::fromLatin1(word), file, centre(), QString::fromLatin1(area), upload};
    }
    QString onServer(const QString& relative) const {
        return serverCentreFolder() + QStringLiteral("/ENV/") + relative;
    }
    QString local(const QString& name = kGroupFile) const { return tz::sys::Folders::work() + u'/' + name; }
};

TEST_F(TfrmftpnotasTest, TheWindowDownloadsTheGradeFileAndReportsIntoItsCaller) {
    putFolderOnServer(QStringLiteral("ENV"));
    putOnServer(QStringLiteral("ENV/") + kGroupFile, "99000001;000101;\r\n");
    ScriptedAvisos avisos;
    CallerStatus caller;

    Tfrmftpnotas window;
    window.lblgrupo->setText(kGroupFile);
    window.lcen->setText(centre());
    window.lblorigen->setText(QStringLiteral("notas6"));
    window.setStatus(caller.status());
    bool shownWithItsText = false;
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
    EXPECT_EQ(caller.lblhora, QList<ServerStamp>{window.result().stamp});
    EXPECT_EQ(window.L1->count(), 1);
    EXPECT_EQ(tz::sys::readFile(local()), QByteArray("99000001;000101;\r\n"));
    EXPECT_TRUE(avisos.shown.isEmpty());
}

TEST_F(TfrmftpnotasTest, AMissingGradeFileIsReportedAndTheStampIsLeftAlone) {
    ScriptedAvisos avisos;
    CallerStatus caller;
    const TransferResult result = Tfrmftpnotas::transfer(request("notas6"), caller.status());
    EXPECT_EQ(result.outcome, TransferOutcome::NotOnServer);
    EXPECT_EQ(caller.memo,
              QStringList{QStringLiteral("No se encuentra el archivo de notas de P3A, no se descarga")});
    EXPECT_TRUE(caller.lblhora.isEmpty());
    EXPECT_FALSE(QFile::exists(local()));
}

TEST_F(TfrmftpnotasTest, PerAreaFilesGoToTheirFolderAndSayWhichArea) {
    putFolderOnServer(QStringLiteral("ENV"));
    const QString file = QStringLiteral("2023S1A1S1GE.csv");
    tz::sys::writeFileAtomically(local(file), "notas de geografía\r\n");
    ScriptedAvisos avisos;
    CallerStatus caller;

    TransferResult result =
        Tfrmftpnotas::transfer(request("notasimpartesec", file, "GE", true), caller.status());
    EXPECT_EQ(result.outcome, TransferOutcome::Uploaded) << result.message.toStdString();
    EXPECT_TRUE(QFile::exists(onServer(QStringLiteral("areas/GE/") + file)));

    QFile::remove(local(file));
    result = Tfrmftpnotas::transfer(request("notasimpartesec", file, "GE"), caller.status());
    EXPECT_EQ(result.outcome, TransferOutcome::Downloaded) << result.message.toStdString();
    result = Tfrmftpnotas::transfer(request("notasimparte", QStringLiteral("2023P3A2P3MA.csv"), "MA"),
                                    caller.status());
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
    Tfrmftpnotas window;
    window.lblgrupo->setText(file);
    window.lcen->setText(centre());
    window.lblorigen->setText(QStringLiteral("notasimpartesec"));
    window.lbltipo->setText(QStringLiteral("Enviar"));
    window.lblarea->setText(QStringLiteral("GE"));
    window.setStatus(caller.status());

    bool openAfterTheFailure = false;
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (window.isBusy() || window.result().outcome != TransferOutcome::Failed)
            return;
        if (++ticks == 10) { // some event-loop turns after the failure
            openAfterTheFailure = window.isVisible();
            window.close();
        }
    });
    poll.start(10);
    window.exec();

    EXPECT_TRUE(openAfterTheFailure);
    EXPECT_EQ(caller.memo, QStringList{QStringLiteral("Error al enviar notas del área GE al servidor")});
    EXPECT_EQ(caller.lblconex, QStringList{QStringLiteral("SI")});
    EXPECT_TRUE(window.lblarea->text().isEmpty()) << "closing empties the area";
    EXPECT_FALSE(QFile::exists(onServer({})));
}

TEST_F(TfrmftpnotasTest, AFailedDownloadIsAFailureNeverAMissingFile) {
    putFolderOnServer(QStringLiteral("ENV"));
    // A file the account may not read (root's, mode 0600).
    QFile unreadable(onServer(kGroupFile));
    ASSERT_TRUE(unreadable.open(QIODevice::WriteOnly));
    unreadable.write("secreto");
    unreadable.close();
    ASSERT_TRUE(unreadable.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    tz::sys::writeFileAtomically(local(), "copia anterior");

    ScriptedAvisos avisos;
    CallerStatus caller;
    const TransferResult result = Tfrmftpnotas::transfer(request("notas6"), caller.status());
    EXPECT_EQ(result.outcome, TransferOutcome::Failed);
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_TRUE(
        avisos.shown.first().text.startsWith(QStringLiteral("Error en la descarga del archivo de notas\n\n")))
        << avisos.shown.first().text.toStdString();
    EXPECT_TRUE(caller.memo.isEmpty());
    EXPECT_TRUE(caller.lblhora.isEmpty());
    EXPECT_EQ(tz::sys::readFile(local()), QByteArray("copia anterior"));
}

TEST_F(TfrmftpnotasTest, NoConnectionIsReportedToTheCallerAsItsKindSays) {
    setSetting(tz::data::settings::kServerPort, tz::test::closedPort());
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
        const TransferResult result = Tfrmftpnotas::transfer(request(c.word), caller.status());
        EXPECT_EQ(result.outcome, TransferOutcome::NoConnection) << c.word;
        EXPECT_EQ(result.errorKind, tz::sftp::ErrorKind::NoRoute) << c.word;
        EXPECT_EQ(caller.memo, c.memo) << c.word;
        EXPECT_EQ(caller.lblconex, c.lblconex) << c.word;
        ASSERT_EQ(avisos.shown.size(), 1) << c.word;
        EXPECT_EQ(avisos.shown.first().icon, Avisos::Icon::Error);
        EXPECT_TRUE(avisos.shown.first().text.startsWith(kNoConnectionBox)) << c.word;
    }
}

TEST_F(TfrmftpnotasTest, ExistsFicheroIsTrueOnlyForAFileWithData) {
    putFolderOnServer(QStringLiteral("ENV"));
    putOnServer(QStringLiteral("ENV/vacio.csv"), {});
    putOnServer(QStringLiteral("ENV/") + kGroupFile, "1;");
    ScriptedAvisos avisos;
    Tfrmftpnotas window;
    window.lblorigen->setText(QStringLiteral("observinf"));
    EXPECT_TRUE(window.existefichero(centre(), kGroupFile));
    EXPECT_FALSE(window.existefichero(centre(), QStringLiteral("vacio.csv")));
    EXPECT_FALSE(window.existefichero(centre(), QStringLiteral("falta.csv")));
    EXPECT_FALSE(window.existefichero(centre(), QStringLiteral("../../etc/passwd")));
    const QString areas = tz::exchange::ExchangeLocation(centre(), kGroupFile).areasFolder();
    EXPECT_EQ(window.existedirectorio(areas), areas);
    EXPECT_EQ(window.existedirectorio(areas), areas) << "an existing folder is fine";
    EXPECT_TRUE(QFileInfo(onServer(QStringLiteral("areas"))).isDir());
    EXPECT_TRUE(avisos.shown.isEmpty());

    setSetting(tz::data::settings::kServerPort, tz::test::closedPort());
    Tfrmftpnotas offline;
    offline.lblorigen->setText(QStringLiteral("observinf"));
    CallerStatus caller;
    offline.setStatus(caller.status());
    EXPECT_FALSE(offline.existefichero(centre(), kGroupFile));
    EXPECT_EQ(caller.memo, QStringList{QStringLiteral("No hay conexión a Internet")});
    EXPECT_EQ(caller.lblconex, QStringList{QStringLiteral("NO")});
    ASSERT_EQ(avisos.shown.size(), 2);
    EXPECT_TRUE(avisos.shown.at(0).text.startsWith(kNoConnectionBox));
    EXPECT_EQ(avisos.shown.at(1).text, QStringLiteral("No se ha establecido la conexión"));
}

TEST_F(TfrmftpnotasTest, ANameFromDataThatIsNoPlainNameIsRefusedBeforeConnecting) {
    ScriptedAvisos avisos;
    CallerStatus caller;
    const TransferResult result =
        Tfrmftpnotas::transfer(request("notas6", QStringLiteral("../../.bashrc")), caller.status());
    EXPECT_EQ(result.outcome, TransferOutcome::Failed);
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_TRUE(avisos.shown.first().text.contains(QStringLiteral("no es válido")))
        << avisos.shown.first().text.toStdString();
    EXPECT_TRUE(caller.memo.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(onServer({}))) << "nothing was asked of the server";
}
