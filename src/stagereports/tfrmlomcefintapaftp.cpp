/*
 * Lets an identified tutor pick P2, P4 or P6 and a cycle or stage report, list the group's
 * students, then write, grade, print and send the group's report file. Listing builds a
 * GroupReportSync for the group's file, fetches the server copy once per opening, opens the
 * working file, stores the group's students in it and then flags edits this computer never sent.
 * The working file in m_dm is closed around every fetch and send. m_modified and m_fetched carry
 * the state between listing, editing, sending and leaving. "GUARDAR Y SALIR" sends and, when the
 * server copy changed or is damaged, may send again keeping that copy aside; closing deletes the
 * *.ABS files of the work folder.
 */
#include "tfrmlomcefintapaftp.h"

#include "data/appsettings.h"
#include "data/tdmdatospersonales.h"
#include "exchange/serverconnection.h"
#include "exchange/transferrequest.h"
#include "groupreportfile.h"
#include "groupreportsync.h"
#include "platform/sftp/sftperror.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "stagereports/printing/stagereportrequest.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using tz::stagereports::GroupReportSync;

namespace {

// The transfer lines of the report file, as the transfer window writes them for its kind.
tz::exchange::TransferRequest transferRequest(const QString& fileName, const QString& centre) {
    // Fetch and send build the same request, so the memo and the messages name the file and centre
    // alike.
    return {QStringLiteral("finetapa"), fileName, centre, {}, false};
}

} // namespace

TFrmLOMCEfintapaftp::TFrmLOMCEfintapaftp(const RunContext& context, QWidget* parent)
    : ReportHub(
          context, parent,
          {.students = QStringLiteral("MOSTRAR ALUMNADO"),
           .sections = {QStringLiteral("Datos sobre la evolución del alumno a lo largo de la etapa."),
                        QStringLiteral("En informe fin de ciclo: Medidas de atención a las diferencias "
                                       "individuales"),
                        QStringLiteral("Otros aspectos relevantes sobre su evolución durante el ciclo."),
                        QStringLiteral("Valoración de la adquisición de las competencias clave en el "
                                       "Ciclo o Etapa.")},
           .notes = {QStringLiteral("(Solo para el informe fin de ETAPA)"),
                     QStringLiteral("En Informe fin de etapa: Medidas educativas propuestas para el "
                                    "próximo curso escolar")},
           .competences = QStringLiteral("Calificación de las competencias clave"),
           .exit = QStringLiteral("CANCELAR")}) {
    setObjectName(QStringLiteral("TFrmLOMCEfintapaftp"));
    setWindowTitle(QStringLiteral("INFORME DE CICLO Y FINAL DE ETAPA"));
    // Its own ways out are "CANCELAR" and "GUARDAR Y SALIR".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(1080, 720);

    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    // These hidden labels hold the teacher's DNI, the centre code and the identification mark that
    // FormShow reads.
    lblDniProfesor = tz::ui::hiddenLabel(this, QStringLiteral("lblDniProfesor"), m_context.dni);
    DBCODIGO = tz::ui::hiddenLabel(this, QStringLiteral("DBCODIGO"), m_context.centre);
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");
    lblcurso = tz::ui::named(new QLabel(this), "lblcurso");
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    for (QLabel* label : {lblcurso, lblgrupo2, lblprofesor})
        makeBold(label);

    RG2 = tz::ui::named(new QGroupBox(QStringLiteral("INFORME FINAL DE CICLO / ETAPA LOMLOE"), this), "RG2");
    informes = new QButtonGroup(this);
    new QVBoxLayout(RG2);
    // Ciclo is checked before idToggled is connected, so RG2Changing does not run for this first
    // choice.
    addOption(informes, RG2, QStringLiteral("Informe fin de CICLO"), Ciclo)->setChecked(true);
    addOption(informes, RG2, QStringLiteral("Informe fin de ETAPA"), Etapa);

    Memo1 = statusMemo();
    m_notices = busyNotices("LCargando", "LEnviando");
    btn_grabar = commandButton(QStringLiteral("GUARDAR Y SALIR"), "btn_grabar");

    QGridLayout* cabecera = header(lblgrupo2);
    cabecera->addWidget(new QLabel(QStringLiteral("Curso"), this), 2, 0);
    cabecera->addWidget(lblcurso, 2, 1);
    cabecera->addWidget(lblprofesor, 3, 0, 1, 2);
    layOut(cabecera, RG2, {m_notices.panel, Memo1}, {btn_grabar, BtnSalir});
    setTabOrder(cursos->button(5), informes->button(Ciclo));
    setTabOrder(informes->button(Etapa), btn_alumnos);
    setTabOrder(btn_grabar, BtnSalir);

    identifiesAs(QStringLiteral("informef"),
                 {.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); },
                  .groupCaption = lblgrupo2,
                  .teacherCaption = lblprofesor,
                  .course = lblcurso,
                  .courseChosen =
                      [this](const QString& course) {
                          // A course code from the identification that is not in reportCourseCodes
                          // leaves the course as it is.
                          const int index = int(tz::stagereports::reportCourseCodes().indexOf(course));
                          if (index < 0)
                              return;
                          cursos->button(index)->setChecked(true);
                          // setChecked emits no idClicked, so the course handler is called by
                          // hand.
                          RgcursoClick(index);
                      },
                  .resultMark = lblidentif});

    // Creation.
    btn_alumnos->setEnabled(false);
    // Listing waits for identified(), and saving waits for an edit.
    btn_grabar->setEnabled(false);
    showList();

    // idClicked fires only for a user's click, not for the setChecked made by the identification.
    connect(cursos, &QButtonGroup::idClicked, this, &TFrmLOMCEfintapaftp::RgcursoClick);
    // The change of report kind is handled before the new choice shows.
    connect(informes, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            RG2Changing(id);
    });
    connect(btn_alumnos, &QPushButton::clicked, this, &TFrmLOMCEfintapaftp::btn_alumnosClick);
    connect(Btn_valores, &QPushButton::clicked, this, &TFrmLOMCEfintapaftp::Btn_ValorarClick);
    connect(Btn_imprimir, &QPushButton::clicked, this, &TFrmLOMCEfintapaftp::Btn_ImprmirClick);
    connect(RzButton1, &QPushButton::clicked, this, &TFrmLOMCEfintapaftp::RzButton1Click);
    connect(btn_grabar, &QPushButton::clicked, this, &TFrmLOMCEfintapaftp::btn_grabarClick);
    connect(BtnSalir, &QPushButton::clicked, this, &TFrmLOMCEfintapaftp::BtnSalirClick);
}

TFrmLOMCEfintapaftp::~TFrmLOMCEfintapaftp() {
    // Same deletion as closing, for a window destroyed without closing.
    try {
        removeProgramFolderCopies();
    } catch (...) {
        // Nothing may leave a destructor; the next window that closes removes them.
    }
}

QString TFrmLOMCEfintapaftp::grupo() const {
    // Group and course are the captions set by the identification and by RgcursoClick.
    return lblgrupo2->text();
}

QString TFrmLOMCEfintapaftp::curso() const {
    return lblcurso->text();
}

void TFrmLOMCEfintapaftp::identified(const tz::evaluation::Identification&) {
    // Only a found identification enables listing.
    btn_alumnos->setEnabled(true);
}

void TFrmLOMCEfintapaftp::FormShow() {
    // Buttons 0, 2 and 4 cannot be clicked.
    for (const int odd : {0, 2, 4})
        cursos->button(odd)->setEnabled(false);
    // The mark "N" in the identification label disables listing and saving.
    if (lblidentif->text() == u"N") {
        btn_alumnos->setEnabled(false);
        btn_grabar->setEnabled(false);
    }
}

void TFrmLOMCEfintapaftp::setSectionEnabled(int section, bool enabled) {
    secciones->button(section)->setEnabled(enabled);
}

void TFrmLOMCEfintapaftp::RgcursoClick(int option) {
    lblcurso->setText(tz::stagereports::reportCourseCodes().value(option));
    emptyList();
    // A new course leaves the evolution section disabled and the other three enabled until
    // RG2Changing runs.
    setSectionEnabled(Evolucion, false);
    for (const int section : {Medidas, OtrosAspectos, Competencias})
        setSectionEnabled(section, true);
    // Only a course whose report ends the stage can take the stage report. For any other, Ciclo is
    // checked (which runs RG2Changing when Etapa was checked before) and Etapa is disabled.
    if (tz::stagereports::StageReportRequest::endsStage(curso())) {
        informes->button(Etapa)->setEnabled(true);
    } else {
        informes->button(Ciclo)->setChecked(true);
        informes->button(Etapa)->setEnabled(false);
    }
}

void TFrmLOMCEfintapaftp::RG2Changing(int newIndex) {
    // No section stays chosen across a change of report kind.
    secciones->setExclusive(false);
    if (QAbstractButton* chosen = secciones->checkedButton())
        chosen->setChecked(false);
    secciones->setExclusive(true);
    // The stage report enables the evolution section and disables other aspects; the cycle report
    // does the reverse. Measures and competences stay enabled in both.
    const bool etapa = newIndex == Etapa;
    setSectionEnabled(Evolucion, etapa);
    setSectionEnabled(Medidas, true);
    setSectionEnabled(OtrosAspectos, !etapa);
    setSectionEnabled(Competencias, true);
}

void TFrmLOMCEfintapaftp::btn_alumnosClick() {
    if (!courseAndGroupChosen())
        return;
    // Odd courses are refused here too, because the identification's course callback can check a
    // course whose button is disabled.
    if (curso() == u"P1" || curso() == u"P3" || curso() == u"P5") {
        Avisos::current().inform(
            this, QStringLiteral("El informe fin de etapa / ciclo es para los cursos P2, P4 o P6."));
        return;
    }
    try {
        listStudents();
        showList();
        // The sync is rebuilt only when the group's file name changes, so listing the same group
        // again keeps its state. The lock owner is the teacher's name, or the DNI when the name is
        // empty.
        if (!m_sync || m_sync->fileName() != tz::stagereports::groupFileName(grupo()))
            m_sync = std::make_unique<GroupReportSync>(
                m_context.centre, grupo(), m_context.dataFolder, m_context.workFolder,
                tz::data::settings::databasePassword(),
                tz::exchange::LockOwner::onThisMachine(
                    m_context.teacherName.isEmpty() ? m_context.dni : m_context.teacherName));
    } catch (const tz::Error& error) {
        // A failure here stops before any fetch, so no file is opened for this listing.
        Avisos::current().error(this, error.message());
        return;
    }
    // The server copy is brought first, so the file opened next is the one it leaves. Unsent edits
    // are only looked for in a file that opened.
    recuperaInformeRemoto();
    if (openGroupFile())
        tellUnsentEdits();
}

// Edits that an earlier opening stored and never sent (it was cancelled or cut short, or its send
// failed) go with this opening's "GUARDAR Y SALIR", as its own edits do, and "CANCELAR" asks first.
void TFrmLOMCEfintapaftp::tellUnsentEdits() {
    // Once the window holds edits, "GUARDAR Y SALIR" is already enabled and nothing more is told.
    if (m_modified)
        return;
    bool unsent = true; // a state that cannot be told counts as unsent
    try {
        // On a fault unsent keeps its true value, so the edits are offered for sending rather than
        // ignored.
        unsent = m_sync->hasUnsentEdits();
    } catch (const tz::Error&) {
    }
    if (!unsent)
        return;
    m_modified = true;
    btn_grabar->setEnabled(true);
    Memo1->appendPlainText(unsentEditsLine());
}

QString TFrmLOMCEfintapaftp::unsentEditsLine() {
    return QStringLiteral("Este equipo tiene cambios sin enviar: se enviarán al pulsar \"GUARDAR Y SALIR\".");
}

void TFrmLOMCEfintapaftp::recuperaInformeRemoto() {
    // m_fetched is cleared by closing, so each opening fetches once. A listing that ends without a
    // usable copy tries again.
    if (m_fetched)
        return;
    // The loading notice is held in notice and dropped by the reset before any message box.
    std::shared_ptr<void> notice = showNotice(m_notices, m_notices.loading);
    const tz::exchange::TransferRequest request = transferRequest(m_sync->fileName(), m_context.centre);
    tz::exchange::TransferStatus status;
    status.addLine = [this](const QString& line) { Memo1->appendPlainText(line); };
    // The working file is replaced below: no connection may hold it.
    m_dm.close();
    tz::exchange::DatabaseFetch fetched;
    try {
        const GroupReportSync& sync = *m_sync;
        // The lambda fills fetched through a reference, so its result outlives run.
        m_connection->run([&sync, &fetched](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
            fetched = sync.fetch(session, progress);
            return QVariant();
        });
    } catch (const tz::sftp::SftpError& error) {
        fetched.transfer.outcome = tz::exchange::TransferOutcome::Failed;
        fetched.transfer.message = error.message();
    } catch (const tz::Error& error) {
        fetched.transfer.outcome = tz::exchange::TransferOutcome::NoConnection;
        fetched.transfer.message = error.message();
    }
    GroupReportSync::Taken taken;
    try {
        // take decides what becomes of the fetched copy; a fault inside it is reported as Failed.
        taken = m_sync->take(fetched);
    } catch (const tz::Error& error) {
        taken.kind = GroupReportSync::Taken::Failed;
        taken.message = error.message();
    }
    notice.reset();
    if (!taken.damagedLocal.isEmpty())
        Avisos::current().warn(this, GroupReportSync::damagedLocalMessage(taken.damagedLocal));
    if (!taken.replacedLink.isEmpty())
        Avisos::current().warn(this, taken.replacedLink);
    // Adopted, AlreadyHeld and KeptAside mark the fetch done. NotOnServer only reports, so the
    // next listing looks again. NoConnection and Failed show an error and also leave m_fetched
    // false.
    switch (taken.kind) {
    case GroupReportSync::Taken::Adopted:
    case GroupReportSync::Taken::AlreadyHeld:
        tz::exchange::reportOutcome(request, fetched.transfer, status);
        m_fetched = true;
        break;
    case GroupReportSync::Taken::KeptAside:
        tz::exchange::reportOutcome(request, fetched.transfer, status);
        m_fetched = true;
        Avisos::current().warn(this, taken.message);
        break;
    case GroupReportSync::Taken::NotOnServer:
        tz::exchange::reportOutcome(request, fetched.transfer, status);
        break;
    case GroupReportSync::Taken::NoConnection:
        Avisos::current().error(this, tz::exchange::ServerConnection::failureMessage(taken.message));
        tz::exchange::reportNoConnection(request, status);
        break;
    case GroupReportSync::Taken::Failed:
        Avisos::current().error(this, request.downloadFailedText() + u'\n' + taken.message);
        break;
    }
}

bool TFrmLOMCEfintapaftp::openGroupFile() {
    try {
        m_dm.open(m_sync->localPath());
        // A non-empty result names rows of other years that were kept aside, and the user is
        // warned of them.
        const QString keptAside = m_dm.vaciaOtrosAnnos(m_context.startYear());
        if (!keptAside.isEmpty())
            Avisos::current().warn(this, tz::stagereports::TDMinfotapa::otherYearsKeptMessage(keptAside));
        // Students are read from the personal data when it is present, else from the school
        // database.
        const QSqlDatabase personal = m_context.personal ? m_context.personal->database() : m_context.school;
        tz::stagereports::guardaAlumnos(
            m_dm.database(), m_context.startYear(),
            tz::stagereports::groupStudents(personal, m_context.schoolYear, grupo()));
    } catch (const tz::Error& error) {
        // The file is closed on any failure, so openReportFile tries to open it again next time.
        m_dm.close();
        tellDatabaseProblem(error.message());
        return false;
    }
    return true;
}

bool TFrmLOMCEfintapaftp::openReportFile() {
    // An open file is reused; otherwise the group file is opened and prepared afresh.
    return m_dm.isOpen() || openGroupFile();
}

void TFrmLOMCEfintapaftp::Btn_ValorarClick() {
    // Every edit the editor commits records itself as unsent in the same statement (the report file's
    // own record): nothing is left to do here that a crash could skip.
    if (!runSectionEditor(informes->checkedId() == Etapa))
        return;
    // Only an editor run that returns true marks the window modified and enables saving.
    m_modified = true;
    btn_grabar->setEnabled(true);
}

void TFrmLOMCEfintapaftp::RzButton1Click() {
    openCompetences();
}

void TFrmLOMCEfintapaftp::Btn_ImprmirClick() {
    // "E" prints the stage report and "C" the cycle report, following the chosen kind. Nothing
    // prints before students are listed.
    if (!m_alumnos.isEmpty())
        printReports(informes->checkedId() == Etapa ? QStringLiteral("E") : QStringLiteral("C"));
}

tz::exchange::DatabaseSend TFrmLOMCEfintapaftp::sendFile(bool keepingServerCopyAside) {
    // The working file is closed for the transfer and reopened after it whatever the outcome. A
    // reopen failure is shown, but the send's outcome is still returned.
    m_dm.close();
    std::shared_ptr<void> notice = showNotice(m_notices, m_notices.sending);
    tz::exchange::DatabaseSend sent;
    try {
        const GroupReportSync& sync = *m_sync;
        m_connection->run([&](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
            sent = keepingServerCopyAside ? sync.sendKeepingServerCopyAside(session, progress)
                                          : sync.send(session, progress);
            return QVariant();
        });
    } catch (const tz::Error& error) {
        sent.outcome = tz::exchange::DatabaseSendOutcome::Failed;
        sent.message = error.message();
    }
    notice.reset();
    try {
        m_dm.open(m_sync->localPath());
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    return sent;
}

void TFrmLOMCEfintapaftp::btn_grabarClick() {
    if (!m_sync)
        return;
    const tz::exchange::TransferRequest request = transferRequest(m_sync->fileName(), m_context.centre);
    tz::exchange::DatabaseSend sent = sendFile(false);
    // A plain send comes first. When the server copy changed or is damaged, the user is asked and,
    // on yes, a second send keeps the server copy aside; on no, the first outcome reaches the
    // warnings below.
    if (sent.outcome == tz::exchange::DatabaseSendOutcome::ServerChanged ||
        sent.outcome == tz::exchange::DatabaseSendOutcome::ServerDamaged) {
        Memo1->appendPlainText(request.uploadFailedLine());
        const QString question = sent.outcome == tz::exchange::DatabaseSendOutcome::ServerChanged
                                     ? GroupReportSync::sendAnywayQuestion(m_sync->folder())
                                     : GroupReportSync::sendOverDamagedQuestion(m_sync->folder());
        if (Avisos::current().ask(this, QStringLiteral("Confirmación"), question))
            sent = sendFile(true);
    }
    switch (sent.outcome) {
    case tz::exchange::DatabaseSendOutcome::Sent:
        Memo1->appendPlainText(request.uploadedLine());
        if (!sent.keptAside.isEmpty())
            Avisos::current().inform(
                this, GroupReportSync::replacedCopyKeptMessage(sent.keptAside, sent.keptAsideDamaged));
        if (!sent.lockNotReleased.isEmpty())
            Memo1->appendPlainText(sent.lockNotReleased);
        // After a send the window counts as fetched and unmodified, so mayLeave asks nothing.
        // Accepted tells closing to keep the file open.
        m_fetched = true;
        m_modified = false;
        btn_grabar->setEnabled(false);
        done(QDialog::Accepted);
        return;
    case tz::exchange::DatabaseSendOutcome::ServerChanged:
        Avisos::current().warn(this, GroupReportSync::serverChangedMessage());
        return;
    case tz::exchange::DatabaseSendOutcome::ServerDamaged:
        Avisos::current().warn(this, sent.message);
        return;
    case tz::exchange::DatabaseSendOutcome::NoConnection:
        Memo1->appendPlainText(QStringLiteral("No hay conexión a Internet"));
        Avisos::current().error(this, tz::exchange::ServerConnection::failureMessage(sent.message));
        return;
    // Busy and Failed share the generic failure message below.
    case tz::exchange::DatabaseSendOutcome::Busy:
    case tz::exchange::DatabaseSendOutcome::Failed:
        break;
    }
    // The window stays open with the error; the edits stay in the working file, unsent.
    Memo1->appendPlainText(request.uploadFailedLine());
    Avisos::current().error(this, request.uploadFailedLine() + QStringLiteral("\n\n") + sent.message);
}

void TFrmLOMCEfintapaftp::BtnSalirClick() {
    leave();
}

bool TFrmLOMCEfintapaftp::mayLeave() {
    // Without edits, leaving needs no question; with them, it depends on the user's answer.
    return !m_modified || Avisos::current().ask(
                              this, QStringLiteral("Confirmación"),
                              QStringLiteral("¿Seguro que desea cancelar sin enviar datos?"),
                              QStringLiteral("SI,quiero salir"), QStringLiteral("NO,antes quiero guardar"));
}

// However the window ends, the program folder keeps no copy of a report file; only a cancel closes
// the group file, a send leaves it open as it reopened it.
void TFrmLOMCEfintapaftp::closing() {
    // Only the successful send of btn_grabarClick ends with Accepted.
    if (result() != QDialog::Accepted)
        m_dm.close();
    try {
        removeProgramFolderCopies();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // The next opening of the window fetches the server copy again.
    m_fetched = false;
}

void TFrmLOMCEfintapaftp::removeProgramFolderCopies() {
    // The context's work folder is used; when it is empty, the default work folder is used
    // instead.
    const QString work = m_context.workFolder.isEmpty() ? tz::sys::Folders::work() : m_context.workFolder;
    // Deletes the files matching *.ABS in that folder.
    tz::sys::removeMatching(work, work, {QStringLiteral("*.ABS")});
}
