#include "tfrmlomcefintapaftp.h"

#include "data/appsettings.h"
#include "data/tdmdatospersonales.h"
#include "data/windowopener.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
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
#include "reporthubparts.h"
#include "singletexteditor.h"
#include "stagereports/printing/tfrmlomceimprefintapa.h"
#include "tfrmtexto1.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

using tz::stagereports::GroupReportSync;
using tz::stagereports::SectionStudent;

namespace {

QPushButton* button(const QString& caption, QWidget* parent, const char* name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

QRadioButton* option(QButtonGroup* group, QGroupBox* box, QLayout* layout, const QString& caption, int id) {
    auto* radio = new QRadioButton(caption, box);
    radio->setObjectName(box->objectName() + QString::number(id));
    group->addButton(radio, id);
    layout->addWidget(radio);
    return radio;
}

// The transfer lines of the report file, as the transfer window writes them for its kind.
tz::exchange::TransferRequest transferRequest(const QString& fileName, const QString& centre) {
    return {QStringLiteral("finetapa"), fileName, centre, {}, false};
}

} // namespace

TFrmLOMCEfintapaftp::TFrmLOMCEfintapaftp(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmLOMCEfintapaftp"));
    setWindowTitle(QStringLiteral("INFORME DE CICLO Y FINAL DE ETAPA"));
    // Its own ways out are "CANCELAR" and "GUARDAR Y SALIR".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(1080, 720);

    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    Lanno163 = tz::ui::named(new QLabel(m_context.schoolYear, this), "Lanno163");
    lblDniProfesor = tz::ui::hiddenLabel(this, QStringLiteral("lblDniProfesor"), m_context.dni);
    DBCODIGO = tz::ui::hiddenLabel(this, QStringLiteral("DBCODIGO"), m_context.centre);
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");
    lblcurso = tz::ui::named(new QLabel(this), "lblcurso");
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    QFont bold = lblgrupo2->font();
    bold.setBold(true);
    for (QLabel* label : {Lanno163, lblcurso, lblgrupo2, lblprofesor})
        label->setFont(bold);

    Rgcurso = tz::ui::named(new QGroupBox(QStringLiteral("Curso"), this), "Rgcurso");
    cursos = new QButtonGroup(this);
    auto* cursoLayout = new QHBoxLayout(Rgcurso);
    for (int i = 0; i < courseCodes().size(); ++i)
        option(cursos, Rgcurso, cursoLayout, courseCodes().at(i), i);

    RG2 = tz::ui::named(new QGroupBox(QStringLiteral("INFORME FINAL DE CICLO / ETAPA LOMLOE"), this), "RG2");
    informes = new QButtonGroup(this);
    auto* informeLayout = new QVBoxLayout(RG2);
    option(informes, RG2, informeLayout, QStringLiteral("Informe fin de CICLO"), Ciclo)->setChecked(true);
    option(informes, RG2, informeLayout, QStringLiteral("Informe fin de ETAPA"), Etapa);

    btn_alumnos = button(QStringLiteral("MOSTRAR ALUMNADO"), this, "btn_alumnos");
    Gaz = tz::ui::named(new QTableWidget(0, 1, this), "Gaz");
    Gaz->setHorizontalHeaderLabels({QStringLiteral("Alumnado")});
    Gaz->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gaz->setSelectionBehavior(QAbstractItemView::SelectRows);
    Gaz->setSelectionMode(QAbstractItemView::SingleSelection);
    Gaz->verticalHeader()->hide();
    Gaz->horizontalHeader()->setStretchLastSection(true);
    Gaz->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: rgb(251, 255, 198); "
                                      "color: black; }"));
    LnoHayDatos = tz::ui::named(new QLabel(QStringLiteral("NO HAY DATOS"), this), "LnoHayDatos");
    LnoHayDatos->setAlignment(Qt::AlignCenter);

    Rginforlomloe =
        tz::ui::named(new QGroupBox(QStringLiteral("Apartados del informe"), this), "Rginforlomloe");
    secciones = new QButtonGroup(this);
    auto* seccionLayout = new QVBoxLayout(Rginforlomloe);
    option(secciones, Rginforlomloe, seccionLayout,
           QStringLiteral("Datos sobre la evolución del alumno a lo largo de la etapa."), Evolucion);
    seccionLayout->addWidget(
        new QLabel(QStringLiteral("(Solo para el informe fin de ETAPA)"), Rginforlomloe));
    option(secciones, Rginforlomloe, seccionLayout,
           QStringLiteral("En informe fin de ciclo: Medidas de atención a las diferencias individuales"),
           Medidas);
    seccionLayout->addWidget(new QLabel(
        QStringLiteral(
            "En Informe fin de etapa: Medidas educativas propuestas para el próximo curso escolar"),
        Rginforlomloe));
    option(secciones, Rginforlomloe, seccionLayout,
           QStringLiteral("Otros aspectos relevantes sobre su evolución durante el ciclo."), OtrosAspectos);
    option(secciones, Rginforlomloe, seccionLayout,
           QStringLiteral("Valoración de la adquisición de las competencias clave en el Ciclo o Etapa."),
           Competencias);
    Btn_valores = button(QStringLiteral("VALORAR"), Rginforlomloe, "Btn_valores");
    Btn_imprimir = button(QStringLiteral("IMPRIMIR INFORME"), Rginforlomloe, "Btn_imprimir");
    auto* seccionBotones = new QHBoxLayout;
    seccionBotones->addWidget(Btn_valores);
    seccionBotones->addWidget(Btn_imprimir);
    seccionBotones->addStretch(1);
    seccionLayout->addLayout(seccionBotones);

    auto* competencias = tz::ui::named(
        new QGroupBox(QStringLiteral("Calificación de las competencias clave"), this), "GBcompetencias");
    RzButton1 = button(QStringLiteral("VALORAR"), competencias, "RzButton1");
    auto* competenciasLayout = new QHBoxLayout(competencias);
    competenciasLayout->addWidget(RzButton1);
    competenciasLayout->addStretch(1);

    Memo1 = tz::ui::named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(120);
    P1 = tz::ui::named(new QWidget(this), "P1");
    LP1 = new QLabel(P1);
    LP1->setStyleSheet(QStringLiteral("color: red; background: yellow; font-weight: bold; font-size: 14pt;"));
    auto* panel = new QHBoxLayout(P1);
    panel->addWidget(LP1);
    P1->hide();

    btn_grabar = button(QStringLiteral("GUARDAR Y SALIR"), this, "btn_grabar");
    BtnSalir = button(QStringLiteral("CANCELAR"), this, "BtnSalir");

    auto* cabecera = new QGridLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico"), this), 0, 0);
    cabecera->addWidget(Lanno163, 0, 1);
    cabecera->addWidget(new QLabel(QStringLiteral("Grupo"), this), 1, 0);
    cabecera->addWidget(lblgrupo2, 1, 1);
    cabecera->addWidget(new QLabel(QStringLiteral("Curso"), this), 2, 0);
    cabecera->addWidget(lblcurso, 2, 1);
    cabecera->addWidget(lblprofesor, 3, 0, 1, 2);

    auto* left = new QVBoxLayout;
    left->addLayout(cabecera);
    left->addWidget(Rgcurso);
    left->addWidget(RG2);
    left->addWidget(btn_alumnos);
    left->addWidget(LnoHayDatos);
    left->addWidget(Gaz, 1);

    auto* salida = new QHBoxLayout;
    salida->addStretch(1);
    salida->addWidget(btn_grabar);
    salida->addWidget(BtnSalir);
    auto* right = new QVBoxLayout;
    right->addWidget(Rginforlomloe);
    right->addWidget(competencias);
    right->addWidget(P1);
    right->addWidget(Memo1);
    right->addStretch(1);
    right->addLayout(salida);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    // Creation.
    btn_alumnos->setEnabled(false);
    btn_grabar->setEnabled(false);
    showList();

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
    try {
        removeProgramFolderCopies();
    } catch (...) {
        // Nothing may leave a destructor; the next window that closes removes them.
    }
}

QStringList TFrmLOMCEfintapaftp::courseCodes() {
    return tz::stagereports::reportCourseCodes();
}

QString TFrmLOMCEfintapaftp::grupo() const {
    return lblgrupo2->text();
}

QString TFrmLOMCEfintapaftp::curso() const {
    return lblcurso->text();
}

bool TFrmLOMCEfintapaftp::identifica() {
    const tz::evaluation::Identification found = identificacion::identifica(
        m_context.school, QStringLiteral("informef"), m_context.dni, m_context.startYear());
    tz::evaluation::IdentificationControls controls;
    controls.window = this;
    controls.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); };
    controls.groupCaption = lblgrupo2;
    controls.teacherCaption = lblprofesor;
    controls.course = lblcurso;
    controls.courseChosen = [this](const QString& course) {
        const int index = int(courseCodes().indexOf(course));
        if (index < 0)
            return;
        cursos->button(index)->setChecked(true);
        RgcursoClick(index);
    };
    const bool identified = tz::evaluation::showIdentification(found, controls);
    lblidentif->setText(identified ? QStringLiteral("S") : QStringLiteral("N"));
    btn_alumnos->setEnabled(identified);
    QApplication::restoreOverrideCursor();
    if (!identified)
        return false;
    exec();
    return true;
}

void TFrmLOMCEfintapaftp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmLOMCEfintapaftp::FormShow() {
    for (const int odd : {0, 2, 4})
        cursos->button(odd)->setEnabled(false);
    if (lblidentif->text() == u"N") {
        btn_alumnos->setEnabled(false);
        btn_grabar->setEnabled(false);
    }
}

void TFrmLOMCEfintapaftp::setSectionEnabled(int section, bool enabled) {
    secciones->button(section)->setEnabled(enabled);
}

void TFrmLOMCEfintapaftp::RgcursoClick(int option) {
    lblcurso->setText(courseCodes().value(option));
    emptyList();
    setSectionEnabled(Evolucion, false);
    for (const int section : {Medidas, OtrosAspectos, Competencias})
        setSectionEnabled(section, true);
    if (curso() == u"P6") {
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
    const bool etapa = newIndex == Etapa;
    setSectionEnabled(Evolucion, etapa);
    setSectionEnabled(Medidas, true);
    setSectionEnabled(OtrosAspectos, !etapa);
    setSectionEnabled(Competencias, true);
}

void TFrmLOMCEfintapaftp::emptyList() {
    m_alumnos.clear();
    showList();
}

void TFrmLOMCEfintapaftp::showList() {
    tz::stagereports::showStudents(Gaz, LnoHayDatos, m_alumnos);
}

void TFrmLOMCEfintapaftp::showPanel(const QString& text) {
    LP1->setText(text);
    P1->show();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmLOMCEfintapaftp::hidePanel() {
    P1->hide();
}

void TFrmLOMCEfintapaftp::btn_alumnosClick() {
    if (grupo().isEmpty() || curso().isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("Falta algún dato\nCurso\nGrupo"));
        return;
    }
    if (curso() == u"P1" || curso() == u"P3" || curso() == u"P5") {
        Avisos::current().inform(
            this, QStringLiteral("El informe fin de etapa / ciclo es para los cursos P2, P4 o P6."));
        return;
    }
    try {
        m_alumnos = m_context.personal ? tz::stagereports::listedStudents(
                                             *m_context.personal, m_context.schoolYear, grupo(), curso())
                                       : QList<tz::stagereports::ReportStudent>{};
        showList();
        if (!m_sync || m_sync->fileName() != tz::stagereports::groupFileName(grupo()))
            m_sync = std::make_unique<GroupReportSync>(
                m_context.centre, grupo(), m_context.dataFolder, m_context.workFolder,
                tz::data::settings::databasePassword(),
                tz::exchange::LockOwner::onThisMachine(
                    m_context.teacherName.isEmpty() ? m_context.dni : m_context.teacherName));
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    recuperaInformeRemoto();
    openGroupFile();
}

void TFrmLOMCEfintapaftp::recuperaInformeRemoto() {
    if (m_fetched)
        return;
    showPanel(QStringLiteral("Cargando datos..."));
    const tz::exchange::TransferRequest request = transferRequest(m_sync->fileName(), m_context.centre);
    tz::exchange::TransferStatus status;
    status.addLine = [this](const QString& line) { Memo1->appendPlainText(line); };
    // The working file is replaced below: no connection may hold it.
    m_dm.close();
    tz::exchange::DatabaseFetch fetched;
    try {
        const GroupReportSync& sync = *m_sync;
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
        taken = m_sync->take(fetched);
    } catch (const tz::Error& error) {
        taken.kind = GroupReportSync::Taken::Failed;
        taken.message = error.message();
    }
    hidePanel();
    if (!taken.damagedLocal.isEmpty())
        Avisos::current().warn(this, GroupReportSync::damagedLocalMessage(taken.damagedLocal));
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
        m_dm.vaciaOtrosAnnos(m_context.startYear());
        const QSqlDatabase personal = m_context.personal ? m_context.personal->database() : m_context.school;
        tz::stagereports::guardaAlumnos(
            m_dm.database(), m_context.startYear(),
            tz::stagereports::groupStudents(personal, m_context.schoolYear, grupo()));
    } catch (const tz::Error& error) {
        m_dm.close();
        Avisos::current().error(
            this, QStringLiteral("Existe un problema con la base de datos y no podemos continuar") +
                      QStringLiteral("\n\n") + error.message());
        return false;
    }
    return true;
}

void TFrmLOMCEfintapaftp::Btn_ValorarClick() {
    if (m_alumnos.isEmpty())
        return;
    const int section = secciones->checkedId();
    if (section < 0) {
        Avisos::current().inform(this, QStringLiteral("Elija una opción"));
        return;
    }
    if (!m_dm.isOpen() && !openGroupFile())
        return;
    const int row = std::max(0, Gaz->currentRow());
    const tz::stagereports::ReportStudent& alumno = m_alumnos.at(row);
    const SectionStudent student{alumno.numero, m_context.schoolYear, alumno.alu, curso()};
    const std::unique_ptr<QDialog> editor =
        tz::stagereports::sectionEditor(m_dm.database(), tz::stagereports::ReportSection(section),
                                        informes->checkedId() == Etapa, student, this);
    runEditor(*editor);
}

void TFrmLOMCEfintapaftp::runEditor(QDialog& editor) {
    // Every edit the editor commits records itself as unsent in the same statement (the report file's
    // own record): nothing is left to do here that a crash could skip.
    editor.exec();
    m_modified = true;
    btn_grabar->setEnabled(true);
}

void TFrmLOMCEfintapaftp::RzButton1Click() {
    if (m_context.windows)
        m_context.windows->openCompetences(this, m_context);
}

void TFrmLOMCEfintapaftp::Btn_ImprmirClick() {
    if (m_alumnos.isEmpty())
        return;
    openPrinting();
}

void TFrmLOMCEfintapaftp::openPrinting() {
    QList<tz::stagereports::StageStudent> students;
    for (const tz::stagereports::ReportStudent& alumno : m_alumnos)
        students.append({alumno.numero, alumno.alu});
    const tz::stagereports::StageReportRequest request{
        m_context.schoolYear, grupo(), curso(),
        informes->checkedId() == Etapa ? QStringLiteral("E") : QStringLiteral("C"), QDate::currentDate()};
    openStageReportPrinting(this, m_context, m_dm, request, students);
}

tz::exchange::DatabaseSend TFrmLOMCEfintapaftp::sendFile(bool keepingServerCopyAside) {
    m_dm.close();
    showPanel(QStringLiteral("Enviando datos..."));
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
    hidePanel();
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
    case tz::exchange::DatabaseSendOutcome::Busy:
    case tz::exchange::DatabaseSendOutcome::Failed:
        break;
    }
    // The window stays open with the error; the edits stay in the working file, unsent.
    Memo1->appendPlainText(request.uploadFailedLine());
    Avisos::current().error(this, request.uploadFailedLine() + QStringLiteral("\n\n") + sent.message);
}

void TFrmLOMCEfintapaftp::BtnSalirClick() {
    if (m_modified &&
        !Avisos::current().ask(this, QStringLiteral("Confirmación"),
                               QStringLiteral("¿Seguro que desea cancelar sin enviar datos?"),
                               QStringLiteral("SI,quiero salir"), QStringLiteral("NO,antes quiero guardar")))
        return;
    m_dm.close();
    done(QDialog::Rejected);
}

void TFrmLOMCEfintapaftp::reject() {
    BtnSalirClick();
}

void TFrmLOMCEfintapaftp::done(int result) {
    try {
        removeProgramFolderCopies();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    m_fetched = false;
    QDialog::done(result);
}

void TFrmLOMCEfintapaftp::removeProgramFolderCopies() {
    const QString work = m_context.workFolder.isEmpty() ? tz::sys::Folders::work() : m_context.workFolder;
    tz::sys::removeMatching(work, work, {QStringLiteral("*.ABS")});
}
