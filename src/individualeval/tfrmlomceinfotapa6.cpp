/*
 * Builds the window that exports and imports the year-6 end-of-stage report data of one group. On
 * its first show it lists the year's year-6 groups with their tutors, and the selected row's group
 * drives all three commands. Export writes the group's file into the export folder and, when the
 * work folder's inforetapa6 is another folder, a second copy there. Import reads a group file
 * picked from disk, or fetched from the server through m_connection under a scratch name, into the
 * school-wide file while a progress bar ranged 0 to 7 follows the import's step callback.
 */
#include "tfrmlomceinfotapa6.h"

#include "data/appsettings.h"
#include "exchange/databasefileexchange.h"
#include "exchange/serverconnection.h"
#include "individualeval/yearsixreports.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "stagereports/groupreportfile.h"
#include "stagereports/schoolwidefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QPushButton* button(const QString& caption, QWidget* parent, const QString& name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFrmLomceinfotapa6::TFrmLomceinfotapa6(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmLomceinfotapa6"));
    setWindowTitle(QStringLiteral("ARCHIVO PARA DATOS INFORME FIN DE ETAPA DE SEXTO CURSO"));
    resize(640, 420);
    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    Lanno175 = tz::ui::named(new QLabel(m_context.schoolYear, this), "Lanno175");
    QFont font = Lanno175->font();
    font.setBold(true);
    Lanno175->setFont(font);
    Lcargando = tz::ui::named(new QLabel(QStringLiteral("Cargando datos..."), this), "Lcargando");
    Lcargando->setStyleSheet(QStringLiteral("color: red; background: yellow; font-weight: bold;"));
    Lcargando->hide();
    DBGrid1 = tz::ui::named(new QTableWidget(0, 2, this), "DBGrid1");
    DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Grupo"), QStringLiteral("Tutor")});
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    DBGrid1->verticalHeader()->hide();
    Progreso = tz::ui::named(new QProgressBar(this), "Progreso");
    Progreso->setRange(0, 7);
    Progreso->setValue(0);

    BtnExportar = button(QStringLiteral("Generar archivo\n(EXPORTAR)"), this, QStringLiteral("BtnExportar"));
    BtnImportarFichero =
        button(QStringLiteral("IMPORTAR DATOS\nDESDE FICHERO"), this, QStringLiteral("BtnImportarFichero"));
    BtnImportarFtp =
        button(QStringLiteral("IMPORTAR DATOS\nDESDE FTP"), this, QStringLiteral("BtnImportarFtp"));
    BtnSalir = button(QStringLiteral("SALIR"), this, QStringLiteral("BtnSalir"));

    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico"), this));
    cabecera->addWidget(Lanno175);
    cabecera->addStretch(1);
    cabecera->addWidget(Lcargando);
    auto* botones = new QVBoxLayout;
    for (QPushButton* b : {BtnExportar, BtnImportarFichero, BtnImportarFtp})
        botones->addWidget(b);
    botones->addStretch(1);
    botones->addWidget(BtnSalir);
    auto* cuerpo = new QHBoxLayout;
    cuerpo->addWidget(DBGrid1, 1);
    cuerpo->addLayout(botones);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addLayout(cuerpo, 1);
    layout->addWidget(Progreso);

    connect(BtnExportar, &QPushButton::clicked, this, &TFrmLomceinfotapa6::BtnExportarClick);
    connect(BtnImportarFichero, &QPushButton::clicked, this, &TFrmLomceinfotapa6::BtnImportarFicheroClick);
    connect(BtnImportarFtp, &QPushButton::clicked, this, &TFrmLomceinfotapa6::BtnImportarFtpClick);
    connect(BtnSalir, &QPushButton::clicked, this, &QDialog::close);
}

// FormShow runs only on the first show; m_shown keeps a later show from reloading the grid.
void TFrmLomceinfotapa6::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// The export folder and the school-wide file are resolved from the data folder here. sixthGroups
// runs before any row is added, so on its error the grid stays empty and the user is told.
void TFrmLomceinfotapa6::FormShow() {
    m_exportFolder = tz::individualeval::exportFolder(m_context.dataFolder);
    m_schoolWide = tz::stagereports::schoolWideFile(m_context.dataFolder);
    DBGrid1->setRowCount(0);
    try {
        for (const tz::individualeval::SixthGroup& g :
             tz::individualeval::sixthGroups(m_context.school, Lanno175->text())) {
            const int row = DBGrid1->rowCount();
            DBGrid1->insertRow(row);
            DBGrid1->setItem(row, 0, new QTableWidgetItem(g.grupo));
            DBGrid1->setItem(row, 1, new QTableWidgetItem(g.tutor));
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    if (DBGrid1->rowCount() > 0)
        DBGrid1->setCurrentCell(0, 0);
}

// Empty when no row is current or the cell is missing; each command treats that as no group data.
QString TFrmLomceinfotapa6::grupo() const {
    const int row = DBGrid1->currentRow();
    return row >= 0 && DBGrid1->item(row, 0) ? DBGrid1->item(row, 0)->text() : QString();
}

// Exact text match on the group column; the first matching row is selected.
bool TFrmLomceinfotapa6::selectGroup(const QString& grupo) {
    for (int row = 0; row < DBGrid1->rowCount(); ++row) {
        if (DBGrid1->item(row, 0)->text() == grupo) {
            DBGrid1->setCurrentCell(row, 0);
            return true;
        }
    }
    return false;
}

// Steps in order: a group must be selected, the export folder must exist or be created (mkpath
// also succeeds when it exists), the user must confirm, and only then is the file written.
void TFrmLomceinfotapa6::BtnExportarClick() {
    const QString g = grupo();
    if (g.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("No hay datos de grupo"));
        return;
    }
    if (!QDir().mkpath(m_exportFolder)) {
        Avisos::current().warn(
            this, QStringLiteral("Existe un problema con la base de datos y no podemos continuar"));
        return;
    }
    if (!Avisos::current().ask(this, QStringLiteral("EXPORTAR datos"),
                               QStringLiteral("¿Grabamos los datos del grupo  ") + g +
                                   QStringLiteral(" en la base de datos?")))
        return;
    // The folders the file was really written to, as the user finds them.
    QString written;
    try {
        const QString file =
            tz::individualeval::exportGroup(m_context.school, Lanno175->text(), g, m_exportFolder);
        written = QStringLiteral("Fichero creado en la carpeta ") +
                  QDir::toNativeSeparators(QFileInfo(file).absolutePath());
        // A second copy in the program's own "inforetapa6" folder, when that is another folder.
        const QString second = QDir(m_context.workFolder).filePath(QStringLiteral("inforetapa6"));
        // Compared as absolute paths, so the same folder named two ways gets no second copy.
        if (QDir(second).absolutePath() != QDir(m_exportFolder).absolutePath()) {
            if (!QDir().mkpath(second))
                throw tz::Error(QStringLiteral("No se puede crear la carpeta %1 para la segunda copia.")
                                    .arg(QDir::toNativeSeparators(second)));
            // Only the file's name is kept, placing the copy directly in the second folder.
            tz::sys::copyFileAtomically(file, QDir(second).filePath(QFileInfo(file).fileName()));
            written += QStringLiteral("\ny una copia en la carpeta ") +
                       QDir::toNativeSeparators(QDir(second).absolutePath());
        }
    } catch (const tz::Error& error) {
        // The first copy may be written: the user is told where, beside what failed.
        Avisos::current().error(
            this, written.isEmpty() ? error.message() : written + QStringLiteral(".\n\n") + error.message());
        return;
    }
    Avisos::current().inform(this, written);
}

// The bar restarts at 0 on each import.
void TFrmLomceinfotapa6::importa(const QString& file) {
    Progreso->setValue(0);
    try {
        // The busy window lives only inside the try block, so it is gone before any message box.
        // processEvents repaints the bar between steps while excluding user input, so no button
        // can be pressed mid-import.
        const tz::ui::BusyWindow busy(this);
        // Only the first four characters of the year label are passed to the import.
        tz::individualeval::importGroupFile(file, m_schoolWide, Lanno175->text().left(4), [this](int step) {
            Progreso->setValue(step);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    Avisos::current().inform(this, QStringLiteral("Proceso de importación finalizado"));
}

void TFrmLomceinfotapa6::BtnImportarFicheroClick() {
    const QString g = grupo();
    if (g.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("No hay datos de grupo"));
        return;
    }
    // The file dialog's filter holds the group's expected file name, so only that file is offered.
    const QString name = tz::stagereports::groupFileName(g);
    Avisos::current().inform(this, QStringLiteral("Se seleccionara el archivo del grupo ") + g);
    const QString file = Avisos::current().openFileName(this, QStringLiteral("Abrir"), QDir::currentPath(),
                                                        QStringLiteral("Base de datos (%1)").arg(name));
    if (file.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("Busqueda de archivo cancelada"));
        return;
    }
    importa(file);
}

void TFrmLomceinfotapa6::BtnImportarFtpClick() {
    const QString g = grupo();
    if (g.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("No hay datos de grupo"));
        return;
    }
    Avisos::current().inform(this, QStringLiteral("Se seleccionara el archivo del grupo ") + g);
    // The loading label shows until notice is reset, which happens before every message below so
    // it is not left up behind a dialog.
    auto notice = tz::ui::showBusy(Lcargando);
    tz::exchange::DatabaseFetch fetched;
    try {
        const tz::exchange::ExchangeLocation location(m_context.centre, tz::stagereports::groupFileName(g));
        // The server copy is unpacked beside a scratch name of the work folder, never over a report
        // file of this computer.
        const QString scratch =
            QDir(m_context.workFolder).filePath(QStringLiteral("importa_") + location.fileName());
        const tz::exchange::DatabaseFileExchange exchange(
            location, scratch, tz::data::settings::databasePassword(),
            tz::exchange::LockOwner::onThisMachine(m_context.teacherName.isEmpty() ? m_context.dni
                                                                                   : m_context.teacherName));
        // run() waits for the operation, so it may fill the caller's value.
        m_connection->run(
            [&exchange, &fetched](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
                fetched = exchange.fetch(session, progress);
                return QVariant();
            });
    } catch (const tz::Error& error) {
        notice.reset();
        Avisos::current().error(this, error.message());
        return;
    }
    notice.reset();
    // Only a completed download goes on to the import; a file absent on the server is an
    // information, and any other outcome is an error with the transfer's own message when it has
    // one.
    switch (fetched.transfer.outcome) {
    case tz::exchange::TransferOutcome::Downloaded:
        break;
    case tz::exchange::TransferOutcome::NotOnServer:
        Avisos::current().inform(this, QStringLiteral("No hay datos de informe final para el alumno"));
        return;
    default:
        Avisos::current().error(this,
                                fetched.transfer.message.isEmpty()
                                    ? QStringLiteral("Error en la descarga del archivo de informe final")
                                    : fetched.transfer.message);
        return;
    }
    // importa reports its own errors and returns, so the two files below are removed whether or
    // not the import succeeded.
    importa(fetched.fetched);
    // Neither the unpacked copy nor the archive fetched stays in the work folder.
    QFile::remove(fetched.fetched);
    QFile::remove(QDir(m_context.workFolder).filePath(tz::stagereports::groupFileName(g)));
}
