#include "tfrmftpnotas.h"

#include "exchange/serverconnection.h"
#include "platform/sftp/sftperror.h"
#include "platform/ui/avisos.h"

#include <optional>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

using tz::exchange::ExchangeLocation;
using tz::exchange::ExchangeTransfer;
using tz::exchange::ServerConnection;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferRequest;
using tz::exchange::TransferResult;
using tz::exchange::TransferStatus;
using tz::sftp::ErrorKind;
using tz::sftp::SftpError;

namespace {

const QString kNoEstablished = QStringLiteral("No se ha establecido la conexión");
const QString kCancelled = QStringLiteral("Se ha cancelado la operación.");

// The transfer as it runs in the connection's thread. A failed transfer may have left the
// connection in an unknown state: it is closed there and then, and the next transfer opens a new one.
ServerConnection::Operation transferWork(const ExchangeLocation& location, bool upload) {
    return [location, upload](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
        const TransferResult result = upload ? ExchangeTransfer::upload(session, location, progress)
                                             : ExchangeTransfer::download(session, location, progress);
        if (!result.succeeded())
            session.disconnect();
        return QVariant::fromValue(result);
    };
}

} // namespace

Tfrmftpnotas::Tfrmftpnotas(const TransferRequest& request, ServerConnection& connection, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_request(request), m_connection(connection) {
    setObjectName(QStringLiteral("frmftpnotas"));
    setWindowTitle(QStringLiteral("Conexión FTP"));

    Label1 = new QLabel(QStringLiteral("Transferencia finalizada"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setMinimumWidth(300);
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    Label1->setFont(bold);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);

    progreso = new QProgressBar(this);
    progreso->setObjectName(QStringLiteral("progreso"));
    progreso->setAccessibleName(QStringLiteral("Progreso de la transferencia"));
    QSizePolicy keepPlace = progreso->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    progreso->setSizePolicy(keepPlace);
    progreso->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(Label1);
    layout->addWidget(progreso);

    connect(&m_connection, &ServerConnection::progress, this, &Tfrmftpnotas::showProgress);
}

Tfrmftpnotas::~Tfrmftpnotas() {
    // Only reached while busy when the window is freed without being closed: the transfer stops,
    // and its outcome no longer reaches this window.
    if (m_busy)
        m_connection.cancel(this);
}

QString Tfrmftpnotas::codigoOrigen() const {
    return TransferRequest::kindOf(m_request.word);
}

TransferResult Tfrmftpnotas::transfer(const TransferRequest& request, const TransferStatus& status,
                                      ServerConnection& connection, QWidget* parent) {
    Tfrmftpnotas window(request, connection, parent);
    window.setStatus(status);
    window.exec();
    return window.result();
}

void Tfrmftpnotas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void Tfrmftpnotas::FormShow() {
    if (m_started)
        return;
    m_started = true;
    // The transfer starts once the window is on screen.
    QMetaObject::invokeMethod(this, &Tfrmftpnotas::startTransfer, Qt::QueuedConnection);
}

void Tfrmftpnotas::startTransfer() {
    m_result = {};
    if (m_status.setConnected)
        m_status.setConnected(true);

    std::optional<ExchangeLocation> location;
    try {
        location.emplace(m_request.location());
    } catch (const tz::Error& error) {
        // A name that cannot become a path: nothing moves, and the window that asked is told as it is
        // of a failed connection, so that it stops rather than go on as if connected.
        m_result.message = error.message();
        if (m_status.addLine)
            m_status.addLine(error.message());
        if (m_status.setConnected)
            m_status.setConnected(false);
        Avisos::current().error(this, error.message());
        close();
        return;
    }
    try {
        m_connection.start(transferWork(*location, m_request.upload), this,
                           [this](const QVariant& value, const std::optional<SftpError>& error) {
                               TransferResult result = value.value<TransferResult>();
                               if (error) { // stopped before it began
                                   result.message = error->message();
                                   result.errorKind = error->kind();
                               }
                               transferEnded(result);
                           });
    } catch (const tz::Error& error) { // incomplete settings
        m_result.outcome = TransferOutcome::NoConnection;
        noConnection(error.message());
        close();
        return;
    }
    m_busy = true;
    progreso->setRange(0, 0);
    progreso->show();
}

void Tfrmftpnotas::transferEnded(const TransferResult& result) {
    m_busy = false;
    progreso->hide();
    m_result = result;
    if (m_result.outcome == TransferOutcome::NoConnection) {
        noConnection(m_result.message);
    } else if (m_result.errorKind == ErrorKind::Cancelled) {
        // Stopped by the user, while connecting too: nothing failed, and nothing was moved.
        if (m_request.upload)
            reportOutcome(m_request, m_result, m_status);
        if (m_status.addLine)
            m_status.addLine(kCancelled);
    } else if (m_result.outcome == TransferOutcome::Failed && !m_request.upload) {
        // A failed download is never reported as a file missing from the server.
        Avisos::current().error(this,
                                m_request.downloadFailedText() + QStringLiteral("\n\n") + m_result.message);
    } else {
        reportOutcome(m_request, m_result, m_status);
    }
    // After a failed upload the window stays until the user closes it.
    if (m_closeRequested || m_result.errorKind == ErrorKind::Cancelled ||
        !(m_request.upload && m_result.outcome == TransferOutcome::Failed))
        close();
}

// The user is told why, and the caller's status gets the failure as the kind says.
void Tfrmftpnotas::noConnection(const QString& reason) {
    Avisos::current().error(this, ServerConnection::failureMessage(reason, m_result.errorKind));
    reportNoConnection(m_request, m_status);
}

void Tfrmftpnotas::showProgress(qint64 done, qint64 total) {
    if (!m_busy)
        return;
    // Files of several megabytes fit the bar's int range in KiB.
    progreso->setRange(0, int(total / 1024));
    progreso->setValue(int(done / 1024));
}

QString Tfrmftpnotas::conexionftpNEW() {
    QString reason;
    try {
        m_connection.run([](tz::sftp::Session& session, const tz::sftp::Progress&) {
            session.connect();
            return QVariant();
        });
        return QStringLiteral("1");
    } catch (const SftpError& error) {
        m_result.errorKind = error.kind();
        reason = error.message();
    } catch (const tz::Error& error) {
        m_result.errorKind.reset();
        reason = error.message();
    }
    m_result.message = reason;
    if (m_result.errorKind == ErrorKind::Cancelled) {
        m_result.outcome = TransferOutcome::Failed;
    } else {
        m_result.outcome = TransferOutcome::NoConnection;
        noConnection(reason);
    }
    m_connection.disconnect();
    return QStringLiteral("0");
}

QString Tfrmftpnotas::existedirectorio(const QString& ruta) {
    if (conexionftpNEW() == QLatin1String("0")) {
        if (m_result.errorKind != ErrorKind::Cancelled)
            Avisos::current().inform(this, kNoEstablished);
        return {};
    }
    try {
        m_connection.run([ruta](tz::sftp::Session& session, const tz::sftp::Progress&) {
            ExchangeTransfer::ensureFolder(session, ruta);
            return QVariant();
        });
        return ruta;
    } catch (const tz::Error& error) {
        m_result.outcome = TransferOutcome::Failed;
        m_result.message = error.message();
        return {};
    }
}

bool Tfrmftpnotas::existefichero(const QString& centro, const QString& fichero) {
    if (conexionftpNEW() == QLatin1String("0")) {
        if (m_result.errorKind != ErrorKind::Cancelled)
            Avisos::current().inform(this, kNoEstablished);
        return false;
    }
    m_result = {};
    try {
        const ExchangeLocation location(centro, fichero);
        m_result = m_connection
                       .run([location](tz::sftp::Session& session, const tz::sftp::Progress&) {
                           return QVariant::fromValue(ExchangeTransfer::check(session, location));
                       })
                       .value<TransferResult>();
    } catch (const SftpError& error) {
        m_result.errorKind = error.kind();
        m_result.message = error.message();
    } catch (const tz::Error& error) {
        m_result.message = error.message();
    }
    return m_result.outcome == TransferOutcome::Found;
}

void Tfrmftpnotas::closeEvent(QCloseEvent* event) {
    // Closing while the transfer runs stops it; the window closes once it has stopped.
    if (m_busy) {
        m_closeRequested = true;
        m_connection.cancel(this);
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void Tfrmftpnotas::reject() {
    if (m_busy) {
        m_closeRequested = true;
        m_connection.cancel(this);
        return;
    }
    QDialog::reject();
}
