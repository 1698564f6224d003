#pragma once

#include "exchange/programupdate.h"
#include "exchange/programversion.h"
#include "exchange/schoolpackagedownload.h"

#include <atomic>
#include <memory>
#include <optional>
#include <QDialog>
#include <QSqlDatabase>
#include <QString>

class QFrame;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tz::exchange {
class ServerConnection;
}

// The central-server window. At start-up the main window creates it hidden, puts the centre code
// with setCentre() (compactForStartup() arranges it as a small progress window) and calls
// actualizarAluClick(), which downloads and installs the school's data package: the window shows
// itself once connected, the main window (its parent's window) is disabled meanwhile, the transfer
// and the extraction run in a background thread with the progress bars moving, and the outcome is
// left in outcome() and, as text, in `Lavison` ("Sin conexion", "No hay datos", or the working text
// "Se está realizando la actualización de datos" when done or failed).
//
// The window never ends the program: on "Sin conexion" (DownloadOutcome::NoConnection) the caller
// ends it, and on DownloadOutcome::Failed the caller stops the start-up, since the data folder then
// holds the previous tables, not the new ones. The caller frees the window afterwards.
class TFrmFTP : public QDialog {
    Q_OBJECT
public:
    explicit TFrmFTP(QWidget* parent = nullptr);
    ~TFrmFTP() override;

    QFrame* Panel00 = nullptr;   // header: centre, data folder, school year, the two group boxes
    QLabel* Lcen = nullptr;      // shows the centre code
    QLabel* Lp = nullptr;        // the data folder, set when the window is shown
    QLabel* Ltizanova = nullptr; // the folder of the server keys file, set when the window is shown
    QLabel* DBw = nullptr;       // the school year (the caller sets it)
    QLabel* LcursoAcademico = nullptr;
    QGroupBox* GBEnviar = nullptr;  // "ENVIAR" (empty)
    QGroupBox* GBRecibir = nullptr; // "RECIBIR"
    QPushButton* BtnActualizar = nullptr;
    QLabel* Lavison = nullptr;       // status and outcome text
    QProgressBar* PB1 = nullptr;     // bytes of the file being transferred
    QProgressBar* PB2 = nullptr;     // extraction of the enciphered package
    QProgressBar* AbMeter = nullptr; // extraction of the plain zip package
    QListWidget* L2 = nullptr;       // names kept by the last filtered listing, in server order
    QTimer* Timer1 = nullptr;        // copies FCurrentProgress into the extraction bar every 80 ms

    // The word that selects what OpenDir() keeps: "CARGA", "VERSION" or "ACTUALIZADOR".
    void setModoListado(const QString& mode) { m_modoListado = mode; }
    QString modoListado() const { return m_modoListado; }
    // The action of the pending close message; "0" and "1" mean plain closing.
    QString accionPendiente() const { return m_accionPendiente; }
    // "enc" once a "CARGA" listing has seen the enciphered package; cleared when the window is shown.
    QString paqueteCifrado() const { return m_paqueteCifrado; }

    // Arranges the window as the small progress window of the start-up: header hidden, status at the
    // top, 200 px high.
    void compactForStartup();

    // Makes sure the connection is up: "1" when it is, "0" when connecting failed (the user has
    // seen why, and the window is asked to close).
    QString conexionftpNEW();
    // Lists one server folder into `L2` through the listing filter of `modoListado`. Throws
    // tz::Error when the listing fails.
    void OpenDir(const QString& path);
    // The centre whose server folder and packages the window works on; shown in `Lcen`.
    void setCentre(const QString& centre);
    QString centre() const { return m_centre; }

    // Downloads and installs the school data package of the centre. Returns when it is
    // over; a call while an operation runs does nothing.
    void actualizarAluClick();
    // The password of the enciphered package (setting Paquete/ClaveAes).
    static QString GetAppKeybis();

    // The installed program's version.
    static std::optional<tz::exchange::ProgramVersion> versionNumero();
    // The server's version from the version file of the update area; nothing when it has none (the
    // user is told "No hay información de la versión." when `tell`). Throws tz::Error when the
    // server fails.
    std::optional<tz::exchange::ProgramVersion> infoversion(bool tell = true);
    // Whether the start-up tells of a new version: from the server's version remembered at the last
    // closing, without asking the server.
    static bool compruebaVersion(const QSqlDatabase& db);
    // At closing: remembers the server's version ("0" when it tells none). Nothing is written when
    // the server cannot be reached. Throws tz::Error.
    void almacenaVersion(const QSqlDatabase& db);
    // The self-update (see tz::exchange::ProgramUpdate): tells the user the outcome. When the new
    // version is installed the main window is asked to close, which ends the program.
    tz::exchange::ProgramUpdate::Outcome BtnActualizarClick();
    // The installation the update replaces; by default the running program's.
    void setInstallation(const QString& folder) { m_installation = folder; }

    // The text last accepted in the key dialog (TFrmclave); nothing before. Kept only while this
    // window lives.
    const std::optional<QString>& clave() const { return m_clave; }
    // Opens the key dialog with origin "FTP", as the window's key chord (Ctrl+Mayús+K) does.
    void abreClave();
    static bool isKeyChord(const QKeyEvent* event);

    // The outcome of the last actualizarAluClick(); nothing before the first.
    std::optional<tz::exchange::DownloadOutcome> outcome() const { return m_outcome; }
    // The message the user was shown for it (empty when done).
    const QString& outcomeMessage() const { return m_outcomeMessage; }
    bool isBusy() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void FormShow();
    void FormKeyDown(QKeyEvent* event);
    void Timer1Timer();
    // The window's close message: closes it once the current event is handled.
    void postClose(const QString& accion);
    void setTransferRange(qint64 total);
    void setTransferValue(qint64 done);
    QWidget* mainWindow() const;
    tz::exchange::DownloadResult runDownload();
    void requestCancel();

    QString m_centre;
    QString m_modoListado;
    QString m_accionPendiente;
    QString m_paqueteCifrado;
    std::atomic<int> FCurrentProgress = 0;
    std::atomic<bool> m_cancelRequested = false;
    QProgressBar* m_extractionBar = nullptr; // PB2 or AbMeter while extracting
    bool m_busy = false;
    int m_transferShift = 0; // PB1 counts bytes >> this, so that big files fit an int
    std::optional<tz::exchange::DownloadOutcome> m_outcome;
    QString m_outcomeMessage;
    QString m_installation;
    std::optional<QString> m_clave;
    // Last: destroyed first, so that no background work outlives the members it reports to.
    std::unique_ptr<tz::exchange::ServerConnection> m_connection;
};
