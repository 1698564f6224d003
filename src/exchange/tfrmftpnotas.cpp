#include "tfrmftpnotas.h"

#include "exchange/serverconnection.h"
#include "platform/sftp/sftperror.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"

#include <optional>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QScopeGuard>
#include <QTimer>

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

using tz::ui::hiddenLabel;
using tz::ui::named;

const QString kNoEstablished = QStringLiteral("No se ha establecido la conexión");

} // namespace

Tfrmftpnotas::Tfrmftpnotas(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_connection(std::make_unique<ServerConnection>(this)) {
    setObjectName(QStringLiteral("frmftpnotas"));
    setWindowTitle(QStringLiteral("Conexión FTP"));
    setFixedSize(320, 110);

    lblgrupo = hiddenLabel(this, "lblgrupo");
    lcen = hiddenLabel(this, "lcen");
    lblorigen = hiddenLabel(this, "lblorigen");
    lbltipo = hiddenLabel(this, "lbltipo");
    lblarea = hiddenLabel(this, "lblarea");
    L1 = named(new QListWidget(this), "L1");
    L1->hide();

    Label1 = named(new QLabel(QStringLiteral("Transferencia finalizada"), this), "Label1");
    Label1->setGeometry(10, 35, 300, 30);
    Label1->setAlignment(Qt::AlignCenter);
    QFont bold = Label1->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    Label1->setFont(bold);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);
}

Tfrmftpnotas::~Tfrmftpnotas() {
    m_connection.reset();
}

TransferRequest Tfrmftpnotas::request() const {
    TransferRequest request;
    request.word = lblorigen->text();
    request.fileName = lblgrupo->text().trimmed();
    request.centre = lcen->text().trimmed();
    request.area = lblarea->text().trimmed();
    request.upload = lbltipo->text() == QLatin1String("Enviar");
    return request;
}

QString Tfrmftpnotas::codigoOrigen() const {
    return TransferRequest::kindOf(lblorigen->text());
}

TransferResult Tfrmftpnotas::transfer(const TransferRequest& request, const TransferStatus& status,
                                      QWidget* parent) {
    Tfrmftpnotas window(parent);
    window.lblgrupo->setText(request.fileName);
    window.lcen->setText(request.centre);
    window.lblorigen->setText(request.word);
    window.lbltipo->setText(request.upload ? QStringLiteral("Enviar") : QString());
    window.lblarea->setText(request.area);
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
    QTimer::singleShot(0, this, [this] { runTransfer(); });
}

void Tfrmftpnotas::runTransfer() {
    m_busy = true;
    const auto idle = qScopeGuard([this] {
        m_busy = false;
        if (m_closeRequested)
            postClose();
    });
    m_result = {};
    const TransferRequest request = this->request();
    if (m_status.setConnected)
        m_status.setConnected(true);

    std::optional<ExchangeLocation> location;
    try {
        location.emplace(request.location());
    } catch (const tz::Error& error) {
        m_result.message = error.message();
        Avisos::current().error(this, error.message());
        postClose();
        return;
    }
    if (conexionftpNEW() == QLatin1String("0")) {
        postClose();
        return;
    }
    QCoreApplication::processEvents();
    if (request.upload)
        envio(request, *location);
    else
        descarga(request, *location);
}

QString Tfrmftpnotas::conexionftpNEW() {
    QString reason;
    try {
        m_connection->run([](tz::sftp::Session& session, const tz::sftp::Progress&) {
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
        Avisos::current().error(this, ServerConnection::failureMessage(reason));
        reportNoConnection(request(), m_status);
    }
    m_connection->disconnect();
    return QStringLiteral("0");
}

QString Tfrmftpnotas::existedirectorio(const QString& ruta) {
    if (conexionftpNEW() == QLatin1String("0")) {
        Avisos::current().inform(this, kNoEstablished);
        return {};
    }
    try {
        m_connection->run([ruta](tz::sftp::Session& session, const tz::sftp::Progress&) {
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
        Avisos::current().inform(this, kNoEstablished);
        return false;
    }
    try {
        const ExchangeLocation location(centro, fichero);
        m_result = runInBackground([location](tz::sftp::Session& session, const tz::sftp::Progress&) {
            return ExchangeTransfer::check(session, location);
        });
    } catch (const tz::Error& error) {
        m_result = {};
        m_result.message = error.message();
    }
    return m_result.outcome == TransferOutcome::Found;
}

TransferResult Tfrmftpnotas::runInBackground(const Work& work) {
    TransferResult result;
    try {
        const QVariant value =
            m_connection->run([work](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
                return QVariant::fromValue(work(session, progress));
            });
        return value.value<TransferResult>();
    } catch (const SftpError& error) {
        result.errorKind = error.kind();
        result.message = error.message();
    } catch (const tz::Error& error) {
        result.message = error.message();
    }
    return result;
}

void Tfrmftpnotas::descarga(const TransferRequest& request, const ExchangeLocation& location) {
    L1->clear();
    m_result = runInBackground([location](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
        return ExchangeTransfer::download(session, location, progress);
    });
    L1->addItems(m_result.listed);
    if (m_result.outcome == TransferOutcome::Failed) {
        // A failed download is never reported as a file missing from the server.
        if (m_result.errorKind != ErrorKind::Cancelled)
            Avisos::current().error(this,
                                    request.downloadFailedText() + QStringLiteral("\n\n") + m_result.message);
        m_connection->disconnect();
        postClose();
        return;
    }
    if (m_result.outcome == TransferOutcome::NoConnection) {
        Avisos::current().error(this, ServerConnection::failureMessage(m_result.message));
        m_connection->disconnect();
    }
    postClose();
    reportOutcome(request, m_result, m_status);
}

void Tfrmftpnotas::envio(const TransferRequest& request, const ExchangeLocation& location) {
    m_result = runInBackground([location](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
        return ExchangeTransfer::upload(session, location, progress);
    });
    if (m_result.outcome == TransferOutcome::NoConnection)
        Avisos::current().error(this, ServerConnection::failureMessage(m_result.message));
    reportOutcome(request, m_result, m_status);
    m_connection->disconnect();
    // After a failed upload the window stays until the user closes it.
    if (m_result.outcome != TransferOutcome::Failed) {
        QCoreApplication::processEvents();
        postClose();
    }
}

void Tfrmftpnotas::postClose() {
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void Tfrmftpnotas::closeEvent(QCloseEvent* event) {
    // Closing while the transfer runs stops it; the window closes once it has stopped.
    if (m_busy) {
        m_closeRequested = true;
        m_connection->cancel();
        event->ignore();
        return;
    }
    lblarea->clear();
    QDialog::closeEvent(event);
}

void Tfrmftpnotas::reject() {
    if (m_busy) {
        m_closeRequested = true;
        m_connection->cancel();
        return;
    }
    QDialog::reject();
}
