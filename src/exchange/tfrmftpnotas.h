#pragma once

#include "exchange/exchangetransfer.h"
#include "exchange/transferrequest.h"

#include <functional>
#include <memory>
#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;

namespace tz::exchange {
class ServerConnection;
}

// The transfer window ("Conexión FTP"): moves one exchange file between the work folder and the
// school's exchange folder on the server. The caller creates it, fills in the request labels
// (`lblgrupo`, `lcen`, `lblorigen`, `lbltipo` "Enviar" for an upload, `lblarea` for a per-area file),
// gives it its status sink (setStatus) and shows it modally; the window connects, does the transfer,
// writes the outcome into the status, and closes itself, except after a failed upload, which stays
// on screen until the user closes it. transfer() does all of that in one call. The typed outcome
// and the server copy's stamp stay readable in result() until the window is freed.
//
// The window only shows "Transferencia finalizada"; the work is ExchangeTransfer's, run in the
// background on the window's own connection while the window stays responsive.
class Tfrmftpnotas : public QDialog {
    Q_OBJECT
public:
    explicit Tfrmftpnotas(QWidget* parent = nullptr);
    ~Tfrmftpnotas() override;

    QLabel* lblgrupo = nullptr;  // the file name, without folder
    QLabel* lcen = nullptr;      // the centre code
    QLabel* lblorigen = nullptr; // the operation word
    QLabel* lbltipo = nullptr;   // "Enviar" for an upload
    QLabel* lblarea = nullptr;   // the area of a per-area file; emptied when the window closes
    QListWidget* L1 = nullptr;   // the file names of the server folder after a download
    QLabel* Label1 = nullptr;    // "Transferencia finalizada"

    void setStatus(tz::exchange::TransferStatus status) { m_status = std::move(status); }
    tz::exchange::TransferRequest request() const;

    // The whole transfer in one call: a window with `request` shown modally, freed on return.
    static tz::exchange::TransferResult transfer(const tz::exchange::TransferRequest& request,
                                                 const tz::exchange::TransferStatus& status,
                                                 QWidget* parent = nullptr);

    // The kind code of `lblorigen`.
    QString codigoOrigen() const;

    // "1" when connected (connecting when needed); "0" when connecting failed: the user was shown
    // why, and the failure went to the status as the kind of `lblorigen` says.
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
    void runTransfer();
    using Work = std::function<tz::exchange::TransferResult(tz::sftp::Session&, const tz::sftp::Progress&)>;

    void descarga(const tz::exchange::TransferRequest& request,
                  const tz::exchange::ExchangeLocation& location);
    void envio(const tz::exchange::TransferRequest& request, const tz::exchange::ExchangeLocation& location);
    tz::exchange::TransferResult runInBackground(const Work& work);
    void postClose();

    tz::exchange::TransferStatus m_status;
    tz::exchange::TransferResult m_result;
    bool m_busy = false;
    bool m_started = false;
    bool m_closeRequested = false;
    // Last: destroyed first, so that no background work outlives the members it reports to.
    std::unique_ptr<tz::exchange::ServerConnection> m_connection;
};
