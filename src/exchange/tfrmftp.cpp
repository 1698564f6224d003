/*
 * Runs the exchanges with the central server from one dialog. These are the school package
 * download, the program update, and reading the server version to store in or compare with the
 * database. Each server operation is a lambda passed to ServerConnection::run, which hands it a
 * Session. Results come back as QVariant. Progress arrives through the connection's progress
 * signal and through queued calls from the background callbacks. m_busy keeps operations from
 * overlapping; while it is set, closing or Escape requests cancellation instead of closing.
 * postClose records an action code in m_accionPendiente and queues the close.
 */
#include "tfrmftp.h"

#include "data/appsettings.h"
#include "exchange/serverconnection.h"
#include "exchange/tfrmclave.h"
#include "platform/sftp/sftperror.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"

#include <climits>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

using tz::exchange::DownloadOutcome;
using tz::exchange::DownloadResult;
using tz::exchange::ProgramUpdate;
using tz::exchange::ProgramVersion;
using tz::exchange::SchoolPackageDownload;
using tz::exchange::ServerConnection;

namespace {

// The layout uses fixed geometry. The compact startup form is 200 pixels high, with the progress
// bars moved up to 74.
constexpr int kWidth = 560;
constexpr int kHeight = 430;
constexpr int kCompactHeight = 200;
constexpr int kCompactBarTop = 74;

const QString kWorking = QStringLiteral("Se está realizando la actualización de datos");

using tz::ui::hiddenLabel;
using tz::ui::named;

} // namespace

TFrmFTP::TFrmFTP(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_connection(std::make_unique<ServerConnection>(this)) {
    setObjectName(QStringLiteral("FrmFTP"));
    setWindowTitle(QString());
    setFixedSize(kWidth, kHeight);

    Panel00 = named(new QFrame(this), "Panel00");
    Panel00->setFrameShape(QFrame::StyledPanel);
    Panel00->setGeometry(0, 0, kWidth, 120);
    auto* centreCaption = new QLabel(QStringLiteral("Código de centro:"), Panel00);
    centreCaption->setGeometry(10, 10, 120, 22);
    Lcen = named(new QLabel(Panel00), "Lcen");
    Lcen->setGeometry(135, 10, 150, 22);
    centreCaption->setBuddy(Lcen);
    Lp = hiddenLabel(Panel00, "Lp");
    Lp->setGeometry(10, 36, 280, 22);
    Ltizanova = hiddenLabel(Panel00, "Ltizanova");
    LcursoAcademico = named(new QLabel(QStringLiteral("Curso académico"), Panel00), "LcursoAcademico");
    LcursoAcademico->setGeometry(10, 62, 120, 22);
    DBw = named(new QLabel(Panel00), "DBw");
    DBw->setGeometry(135, 62, 150, 22);
    LcursoAcademico->setBuddy(DBw);
    GBEnviar = named(new QGroupBox(QStringLiteral("ENVIAR"), Panel00), "GBEnviar");
    GBEnviar->setGeometry(300, 5, 120, 108);
    GBRecibir = named(new QGroupBox(QStringLiteral("RECIBIR"), Panel00), "GBRecibir");
    GBRecibir->setGeometry(430, 5, 120, 108);
    auto* receive = new QVBoxLayout(GBRecibir);
    BtnActualizar = named(new QPushButton(QStringLiteral("Actualización\nPrograma Tizanova"), GBRecibir),
                          "BtnActualizar");
    // The returned outcome is dropped here; callers that need it call BtnActualizarClick directly.
    connect(BtnActualizar, &QPushButton::clicked, this, [this] { BtnActualizarClick(); });
    receive->addWidget(BtnActualizar);

    Lavison = named(new QLabel(this), "Lavison");
    Lavison->setGeometry(10, 130, kWidth - 20, 30);
    Lavison->setAlignment(Qt::AlignCenter);
    QFont bold = Lavison->font();
    bold.setBold(true);
    bold.setPixelSize(21);
    Lavison->setFont(bold);
    QPalette red = Lavison->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Lavison->setPalette(red);
    Lavison->hide();

    PB1 = named(new QProgressBar(this), "PB1");
    PB1->setGeometry(10, 180, kWidth - 20, 22);
    PB1->hide();
    AbMeter = named(new QProgressBar(this), "AbMeter");
    AbMeter->setGeometry(10, 180, kWidth - 20, 22);
    AbMeter->setRange(0, 100);
    QPalette navy = AbMeter->palette();
    navy.setColor(QPalette::Highlight, QColor(0, 0, 128));
    AbMeter->setPalette(navy);
    AbMeter->hide();
    PB2 = named(new QProgressBar(this), "PB2");
    PB2->setGeometry(10, kHeight - 40, kWidth - 20, 22);
    PB2->setRange(0, 100);
    PB2->setValue(0);

    L2 = named(new QListWidget(this), "L2");
    L2->hide();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Every 80 ms the timer copies FCurrentProgress to the extraction bar, so the extracting
    // thread only ever writes that integer.
    Timer1->setInterval(80);
    connect(Timer1, &QTimer::timeout, this, &TFrmFTP::Timer1Timer);

    // The range is recomputed on every update, so a total above INT_MAX is scaled down before it
    // reaches the bar.
    connect(m_connection.get(), &ServerConnection::progress, this, [this](qint64 done, qint64 total) {
        setTransferRange(total);
        setTransferValue(done);
    });
    // This window is the progress of the whole download: its close button stops all of it.
    m_connection->setWindowCancel([this] { requestCancel(); });
}

TFrmFTP::~TFrmFTP() {
    // The last key the user accepted is overwritten before the window goes.
    if (m_clave)
        m_clave->fill(u'\0');
    // Stops an extraction at its next step; the connection then waits for the background work.
    m_cancelRequested = true;
    // Resetting in the destructor body makes the connection's wait finish before any member is
    // destroyed, while the flags the callbacks read still exist.
    m_connection.reset();
}

QString TFrmFTP::GetAppKeybis() {
    return tz::data::settings::packageAesPassword();
}

void TFrmFTP::compactForStartup() {
    Panel00->move(0, 100);
    Panel00->hide();
    Lavison->move(Lavison->x(), 10);
    PB1->move(PB1->x(), kCompactBarTop);
    AbMeter->move(AbMeter->x(), kCompactBarTop);
    setFixedHeight(kCompactHeight);
}

QWidget* TFrmFTP::mainWindow() const {
    // window() of the parent gives its top-level window; a dialog without a parent has none.
    return parentWidget() ? parentWidget()->window() : nullptr;
}

// Returns "1" or "0". On failure it also queues the close, carrying whatever action was already
// pending.
QString TFrmFTP::conexionftpNEW() {
    if (m_connection->ensureConnected())
        return QStringLiteral("1");
    postClose(m_accionPendiente);
    return QStringLiteral("0");
}

void TFrmFTP::OpenDir(const QString& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    L2->clear();
    // The filter uses the mode and centre copied when the listing is requested.
    const QString mode = m_modoListado;
    const QString centre = m_centre;
    const QVariant entries =
        m_connection->run([folder = path.trimmed()](tz::sftp::Session& session, const tz::sftp::Progress&) {
            session.connect();
            return QVariant::fromValue(session.listFolder(folder));
        });
    const QStringList kept =
        tz::exchange::filterListing(entries.value<QList<tz::sftp::Entry>>(), mode, centre);
    L2->addItems(kept);
    // Only a package listing (mode CARGA) marks the enciphered package as present.
    if (mode == QLatin1String("CARGA") &&
        kept.contains(SchoolPackageDownload::packageName(centre, SchoolPackageDownload::Form::Enciphered)))
        m_paqueteCifrado = QStringLiteral("enc");
}

void TFrmFTP::setCentre(const QString& centre) {
    m_centre = centre.trimmed();
    Lcen->setText(m_centre);
}

void TFrmFTP::actualizarAluClick() {
    // Only one operation runs at a time; the guard clears m_busy on every return.
    if (m_busy)
        return;
    m_busy = true;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    m_outcome.reset();
    m_outcomeMessage.clear();
    m_cancelRequested = false;

    // Without a connection the window is never shown; the outcome and message stay for the caller
    // to read.
    if (conexionftpNEW() == QLatin1String("0")) {
        Lavison->setText(QStringLiteral("Sin conexion"));
        Lavison->show();
        m_outcome = DownloadOutcome::NoConnection;
        m_outcomeMessage =
            ServerConnection::failureMessage(m_connection->errorText(), m_connection->errorKind());
        return;
    }

    Lavison->setText(kWorking);
    Lavison->show();
    LcursoAcademico->hide();
    DBw->hide();
    GBEnviar->hide();
    GBRecibir->hide();
    show();
    // Only this window takes input meanwhile. Disabling the main window disables its child windows
    // too; a window can be enabled again on its own.
    const QPointer<QWidget> main = mainWindow();
    if (main) {
        main->setEnabled(false);
        setEnabled(true);
    }
    // The guard covers exceptions. The explicit re-enable after the download comes earlier, so the
    // main window is usable again before any message box opens.
    const auto enableMain = qScopeGuard([main] {
        if (main)
            main->setEnabled(true);
    });

    m_modoListado = QStringLiteral("CARGA");
    L2->clear();
    const DownloadResult result = runDownload();
    AbMeter->hide();
    if (main)
        main->setEnabled(true);

    m_outcome = result.outcome;
    m_outcomeMessage = result.message;
    // Only NoData queues a close, with action "0"; Done leaves the window as it is.
    switch (result.outcome) {
    case DownloadOutcome::Done:
        break;
    case DownloadOutcome::NoData:
        Lavison->setText(QStringLiteral("No hay datos"));
        Avisos::current().inform(this, result.message);
        postClose(QStringLiteral("0"));
        break;
    case DownloadOutcome::NoConnection:
        Lavison->setText(QStringLiteral("Sin conexion"));
        Avisos::current().error(this, result.message);
        break;
    case DownloadOutcome::Failed:
        Avisos::current().error(this, result.message);
        break;
    }
}

DownloadResult TFrmFTP::runDownload() {
    using Form = SchoolPackageDownload::Form;
    // Computed once on this thread and captured, so the background callback only compares strings.
    const QString encipheredName = SchoolPackageDownload::packageName(m_centre, Form::Enciphered);

    // Called in the background thread: what touches widgets is queued to this window's thread, in
    // order with the transfer progress.
    SchoolPackageDownload::Callbacks callbacks;
    callbacks.listed = [this, encipheredName](const QStringList& names) {
        QMetaObject::invokeMethod(
            this,
            [this, names, encipheredName] {
                L2->addItems(names);
                if (names.contains(encipheredName))
                    m_paqueteCifrado = QStringLiteral("enc");
            },
            Qt::QueuedConnection);
    };
    // The announced size sets PB1's range, and PB1 is shown from zero for each file.
    callbacks.downloading = [this](const QString&, qint64 size) {
        QMetaObject::invokeMethod(
            this,
            [this, size] {
                setTransferRange(size);
                PB1->setValue(0);
                PB1->show();
            },
            Qt::QueuedConnection);
    };
    callbacks.extracting = [this](Form form) {
        // Reset here, in the extracting thread: the extraction may be over before the window gets
        // to show its bar, and must not be set back to nothing then.
        FCurrentProgress = 0;
        QMetaObject::invokeMethod(
            this,
            [this, form] {
                PB1->hide();
                // The enciphered form shows its extraction on PB2, moved up to the compact bar
                // position; other forms use AbMeter.
                if (form == Form::Enciphered) {
                    AbMeter->hide();
                    PB2->move(PB2->x(), kCompactBarTop);
                    m_extractionBar = PB2;
                } else {
                    m_extractionBar = AbMeter;
                }
                m_extractionBar->setValue(FCurrentProgress);
                m_extractionBar->show();
                Timer1->start();
            },
            Qt::QueuedConnection);
    };
    // Runs in the extracting thread. It only stores the percentage, and returns false once a
    // cancel has been requested, which stops the extraction at its next step.
    callbacks.extraction = [this](int percent) {
        FCurrentProgress = percent;
        return !m_cancelRequested;
    };

    DownloadResult result;
    const SchoolPackageDownload download(m_centre);
    try {
        const QVariant value = m_connection->run(
            [download, callbacks](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
                // The connection's transfer progress is added to a copy of the callbacks inside
                // the run, because it exists only there.
                SchoolPackageDownload::Callbacks withProgress = callbacks;
                withProgress.transfer = progress;
                return QVariant::fromValue(download.perform(session, withProgress));
            });
        result = value.value<DownloadResult>();
    } catch (const tz::Error& error) {
        // perform() reports its own failures; this is the operation cancelled before it started.
        result.outcome = DownloadOutcome::Failed;
        result.message =
            QStringLiteral("Descarga Error en la actualización de datos : %1").arg(error.message());
    }

    // Once the run returns, the timer stops and the last percentage is pushed once; the enciphered
    // bar is then forced to 100.
    Timer1->stop();
    if (m_extractionBar) {
        Timer1Timer();
        if (m_extractionBar == PB2)
            PB2->setValue(100);
    }
    // Cleared so a timer tick still queued does nothing.
    m_extractionBar = nullptr;
    return result;
}

void TFrmFTP::Timer1Timer() {
    if (m_extractionBar)
        m_extractionBar->setValue(FCurrentProgress);
}

void TFrmFTP::setTransferRange(qint64 total) {
    int shift = 0;
    // Halves until the total fits an int. Example: 5,000,000,000 needs shift 2, giving a maximum
    // of 1,250,000,000; done values are shifted the same way.
    while ((total >> shift) > INT_MAX)
        ++shift;
    const int maximum = int(total >> shift);
    // The range is set only when it changes, because this runs on every progress signal.
    if (shift != m_transferShift || PB1->maximum() != maximum) {
        m_transferShift = shift;
        PB1->setRange(0, maximum);
    }
}

void TFrmFTP::setTransferValue(qint64 done) {
    // Uses the stored shift, so value and maximum keep the same scale.
    PB1->setValue(int(done >> m_transferShift));
}

void TFrmFTP::FormShow() {
    // Every programmatic show starts with no pending action and no enciphered-package mark.
    m_accionPendiente.clear();
    m_paqueteCifrado.clear();
    try {
        Lp->setText(QDir::toNativeSeparators(tz::sys::Folders::data()));
        Ltizanova->setText(
            QDir::toNativeSeparators(QFileInfo(tz::data::settings::knownHostsFile()).absolutePath()));
    } catch (const tz::Error&) {
        // Shown for information only; the operations report the same fault themselves.
    }
    // A busy window was shown by an operation that connects on its own.
    if (m_busy)
        return;
    // Shown for an operation of its own: connect once the window is on screen.
    QTimer::singleShot(0, this, [this] {
        // The deferred call rechecks both conditions, since the window may have been hidden or an
        // operation started in the meantime.
        if (m_busy || !isVisible())
            return;
        m_busy = true;
        const auto idle = qScopeGuard([this] { m_busy = false; });
        // A failed connection on opening queues a close with action "1".
        if (!m_connection->ensureConnected())
            postClose(QStringLiteral("1"));
    });
}

void TFrmFTP::postClose(const QString& accion) {
    m_accionPendiente = accion;
    // The action is stored before the close is queued, so it is set by the time the close runs.
    // Queuing lets the current handler finish first.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFrmFTP::requestCancel() {
    m_cancelRequested = true;
    // The flag stops an extraction in progress; cancel() stops the connection's own work.
    m_connection->cancel();
}

void TFrmFTP::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TFrmFTP::closeEvent(QCloseEvent* event) {
    // Closing while the download runs stops it; the window closes when the caller frees it.
    if (m_busy) {
        requestCancel();
        // Ignoring the event keeps the window open until the cancelled operation returns.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFrmFTP::reject() {
    // Escape reaches reject(), so it follows the same rule as the close button.
    if (m_busy) {
        requestCancel();
        return;
    }
    QDialog::reject();
}

bool TFrmFTP::isKeyChord(const QKeyEvent* event) {
    // Needs exactly Ctrl+Shift with Alt off; modifiers outside the mask, such as Meta, are not
    // checked.
    return event->key() == Qt::Key_K &&
           (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) ==
               (Qt::ControlModifier | Qt::ShiftModifier);
}

void TFrmFTP::abreClave() {
    TFrmclave dialog(QStringLiteral("FTP"), this);
    dialog.exec();
    // A cancelled dialog leaves the stored key as it was. An accepted one zeroes the old key
    // before replacing it.
    if (std::optional<QString> text = dialog.clave()) {
        if (m_clave)
            m_clave->fill(u'\0');
        m_clave = std::move(text);
    }
}

void TFrmFTP::FormKeyDown(QKeyEvent* event) {
    if (!isKeyChord(event)) {
        // Ignored keys go on to QDialog through keyPressEvent.
        event->ignore();
        return;
    }
    event->accept();
    abreClave();
}

std::optional<ProgramVersion> TFrmFTP::versionNumero() {
    return ProgramVersion::running();
}

std::optional<ProgramVersion> TFrmFTP::infoversion(bool tell) {
    QApplication::processEvents();
    m_modoListado = QStringLiteral("VERSION");
    const QVariant value = m_connection->run([](tz::sftp::Session& session, const tz::sftp::Progress&) {
        const std::optional<ProgramVersion> version = ProgramUpdate::serverVersion(session);
        // Only the version text crosses back from the run; an invalid QVariant means the server
        // gave no version.
        return version ? QVariant(version->text()) : QVariant();
    });
    const std::optional<ProgramVersion> version =
        value.isValid() ? ProgramVersion::parse(value.toString()) : std::nullopt;
    if (!version && tell)
        Avisos::current().inform(this, QStringLiteral("No hay información de la versión."));
    return version;
}

bool TFrmFTP::compruebaVersion(const QSqlDatabase& db) {
    // Compares the running version with the one stored in the database.
    return tz::exchange::announceAtStartup(versionNumero(), tz::exchange::rememberedVersion(db));
}

void TFrmFTP::almacenaVersion(const QSqlDatabase& db) {
    // With no connection nothing is stored; conexionftpNEW has already queued the close.
    if (conexionftpNEW() == QLatin1String("0"))
        return;
    // A closing program tells nothing of a missing version file: "0" says it.
    tz::exchange::rememberVersion(db, infoversion(false));
}

ProgramUpdate::Outcome TFrmFTP::BtnActualizarClick() {
    using Outcome = ProgramUpdate::Outcome;
    if (m_busy)
        return Outcome::Failed;
    m_busy = true;
    const auto idle = qScopeGuard([this] { m_busy = false; });
    L2->clear();
    const auto hideProgress = [this] {
        Lavison->hide();
        PB1->hide();
    };
    if (!m_connection->ensureConnected()) {
        Avisos::current().error(this, QStringLiteral("No se ha podido establecer la conexión."));
        return Outcome::Failed;
    }

    ProgramUpdate::Request request;
    request.installed = versionNumero();
    // An installation set on the window takes precedence over the running one.
    request.installation = m_installation.isEmpty() ? ProgramUpdate::runningInstallation() : m_installation;
    ProgramUpdate::Result result;
    try {
        // Settings and folders are read inside the try, so a missing key or folder is reported as
        // a failed update.
        request.publicKey = tz::data::settings::updatePublicKey();
        request.downloadFolder = tz::sys::Folders::work();
        request.keepFolder = tz::sys::Folders::work() + QStringLiteral("/ActualizacionComprobada");
        // The download shows itself once the first bytes arrive.
        const QMetaObject::Connection receiving =
            connect(m_connection.get(), &ServerConnection::progress, this, [this] {
                if (PB1->isVisible())
                    return;
                Lavison->setText(QStringLiteral("Recibiendo el archivo"));
                Lavison->show();
                PB1->show();
            });
        const auto disconnectReceiving = qScopeGuard([receiving] { QObject::disconnect(receiving); });
        const QVariant value =
            m_connection->run([request](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
                return QVariant::fromValue(ProgramUpdate::perform(session, request, progress));
            });
        result = value.value<ProgramUpdate::Result>();
    } catch (const tz::Error& error) {
        result.outcome = Outcome::Failed;
        result.message = QStringLiteral("No se ha podido instalar la actualización: %1").arg(error.message());
    }
    hideProgress();

    Avisos& avisos = Avisos::current();
    switch (result.outcome) {
    case Outcome::NoVersionInfo:
        avisos.inform(this, result.message);
        avisos.inform(this, QStringLiteral("No hay nuevas actualizaciones"));
        break;
    case Outcome::NoNewVersion:
    case Outcome::NoPackage:
        avisos.inform(this, result.message);
        break;
    case Outcome::NotWritable:
        avisos.warn(this, result.message);
        break;
    case Outcome::Refused:
    case Outcome::Failed:
        avisos.error(this, result.message);
        break;
    // An installed update queues a close of this window with action "1" and then a close of the
    // main window.
    case Outcome::Installed: {
        avisos.show(this, Avisos::Icon::Information, QStringLiteral("Recibir datos"),
                    QStringLiteral("Proceso de recepción finalizado"));
        avisos.inform(this, QStringLiteral("Se ha instalado la versión %1 del programa. Tizanova se cerrará "
                                           "ahora: vuelva a abrirlo para usar la nueva versión.")
                                .arg(result.installed.value_or(ProgramVersion()).text()));
        postClose(QStringLiteral("1"));
        if (QWidget* main = mainWindow())
            QMetaObject::invokeMethod(main, &QWidget::close, Qt::QueuedConnection);
        break;
    }
    }
    return result.outcome;
}

void TFrmFTP::keyPressEvent(QKeyEvent* event) {
    // FormKeyDown accepts only the key chord; every other key goes on to QDialog's default
    // handling.
    FormKeyDown(event);
    if (!event->isAccepted())
        QDialog::keyPressEvent(event);
}
