#pragma once

#include "exchange/exchangetransfer.h"
#include "exchange/transferrequest.h"

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;

namespace tz::exchange {
class ServerConnection;
}

// The transfer window ("Conexión FTP"): moves one exchange file between the work folder and the
// school's exchange folder on the server, over the connection of the window that asked. Shown
// modally, it starts the transfer in the background and stays responsive, showing the progress;
// when the transfer ends it writes the outcome into the caller's status and closes itself, except
// after a failed upload, which stays on screen until the user closes it. transfer() does all of that
// in one call. The typed outcome and the server copy's stamp stay readable in result() until the
// window is freed.
//
// A successful transfer leaves the connection open for the next one; a failed one closes it, so the
// next transfer starts on a new connection.
class Tfrmftpnotas : public QDialog {
    Q_OBJECT
public:
    // `connection` must outlive the window.
    Tfrmftpnotas(const tz::exchange::TransferRequest& request, tz::exchange::ServerConnection& connection,
                 QWidget* parent = nullptr);
    ~Tfrmftpnotas() override;

    QLabel* Label1 = nullptr;         // "Transferencia finalizada"
    QProgressBar* progreso = nullptr; // bytes moved while the transfer runs

    void setStatus(tz::exchange::TransferStatus status) { m_status = std::move(status); }
    const tz::exchange::TransferRequest& request() const { return m_request; }

    // The whole transfer in one call: a window with `request` shown modally, freed on return.
    static tz::exchange::TransferResult transfer(const tz::exchange::TransferRequest& request,
                                                 const tz::exchange::TransferStatus& status,
                                                 tz::exchange::ServerConnection& connection,
                                                 QWidget* parent = nullptr);

    // The kind code of the request's operation word.
    QString codigoOrigen() const;

    // The answers below come back from the call: each waits for the server (ServerConnection::run)
    // with the window responsive. Used without showing the window.

    // "1" when connected (connecting when needed); "0" when connecting failed: the user was shown
    // why, and the failure went to the status as the request's kind says.
    QString conexionftpNEW();
    // Makes sure the server folder `ruta` exists (its parent must); returns `ruta`, or an empty text
    // when there is no connection ("No se ha establecido la conexión") or the folder cannot be made.
    QString existedirectorio(const QString& ruta);
    // True when the centre's exchange folder holds `fichero` with a size above 0. Connects first;
    // without a connection the failure is reported and the answer is false.
    bool existefichero(const QString& centro, const QString& fichero);

    const tz::exchange::TransferResult& result() const { return m_result; }
    bool isBusy() const { return m_busy; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void FormShow();
    void startTransfer();
    void transferEnded(const tz::exchange::TransferResult& result);
    void noConnection(const QString& reason);
    void showProgress(qint64 done, qint64 total);

    tz::exchange::TransferRequest m_request;
    tz::exchange::ServerConnection& m_connection;
    tz::exchange::TransferStatus m_status;
    tz::exchange::TransferResult m_result;
    bool m_busy = false;
    bool m_started = false;
    bool m_closeRequested = false;
};
