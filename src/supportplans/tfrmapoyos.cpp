/*
 * Runs the support-plan hub dialog for one opening and one group. The dialog fetches the group's
 * plan file from the server (adopting or merging it), opens it, and hands it to the enrolment
 * working table. Two lists show the group's students in and out of the selected plan type; ALTA
 * and BAJA change enrolments and write them back to the file. The plan editor and last year's
 * viewer work on the same open file. GUARDAR y SALIR closes the file and sends it through
 * PlanFileSync. done always closes the files and deletes the work folder's *.ABS copies.
 */
#include "tfrmapoyos.h"

#include "data/appsettings.h"
#include "data/tdmdatospersonales.h"
#include "enrolmenttable.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "exchange/serverconnection.h"
#include "planfiles.h"
#include "planfilesync.h"
#include "plantypes.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "supportplans/editor/planeditor.h"
#include "supportplans/lastyear/lastyearplansview.h"
#include "tdmplaneslomloe.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using tz::supportplans::Inscripcion;

namespace {

// The columns of the two student lists.
enum NoParticipante { NoCurso, NoAlumno, NoGrupo, NoAnterior, NoNumero };
// These enums are column indexes into m_participantes and m_noParticipantes. NoNumero and SiNumero
// are hidden columns holding the student number that every action reads.
enum Participante { SiAlumno, SiGrupo, SiAnterior, SiNumero };
enum Plan { PlanNombre, PlanClave };

// The button cell of each list opens the student's plans of the previous school year.
const QString kCabeceraAnterior = QStringLiteral("Planes curso anterior");
// The "button" is plain cell text. planesCursoAnterior treats any click on the NoAnterior or
// SiAnterior column as pressing it.
const QString kBotonAnterior = QStringLiteral("Ver");

// Rows are selected whole, one at a time, and never edited in place.
QTableView* lista(QWidget* parent, const char* name, QStandardItemModel* model,
                  const QString& accessibleName) {
    auto* view = tz::ui::named(new QTableView(parent), name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(false);
    view->setWordWrap(false);
    view->setAccessibleName(accessibleName);
    return view;
}

QList<QStandardItem*> fila(const QStringList& textos) {
    QList<QStandardItem*> items;
    for (const QString& t : textos)
        items << new QStandardItem(t);
    return items;
}

// Returns an empty string for an out-of-range row, including the -1 that filaActual gives when
// nothing is current, so callers need no bounds check.
QString texto(const QStandardItemModel* model, int row, int column) {
    return row >= 0 && row < model->rowCount() ? model->item(row, column)->text() : QString();
}

int filaActual(const QTableView* view) {
    return view->currentIndex().isValid() ? view->currentIndex().row() : -1;
}

// Clamps the row: with 5 rows, situa(v, 9) selects row 4 and situa(v, -1) selects row 0, and an
// empty model is left alone. On DBPlan and DBGrid1 a change of current row fires the connected
// handlers.
void situa(QTableView* view, int row) {
    const int rows = view->model()->rowCount();
    if (rows == 0)
        return;
    view->setCurrentIndex(view->model()->index(std::clamp(row, 0, rows - 1), 0));
}

} // namespace

TFrmapoyos::TFrmapoyos(const RunContext& context, TDMplaneslomloe& dm, QWidget* parent)
    : QDialog(parent), m_context(context), m_dm(dm) {
    setObjectName(QStringLiteral("TFrmapoyos"));
    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);
    m_inscripciones = std::make_unique<tz::supportplans::EnrolmentTable>(m_context.school);

    // The hidden CLAVE column carries each plan type's key, which tipoActual reads.
    m_planes = new QStandardItemModel(0, 2, this);
    m_planes->setHorizontalHeaderLabels({QStringLiteral("Nombre"), QStringLiteral("CLAVE")});
    m_noParticipantes = new QStandardItemModel(0, 5, this);
    m_noParticipantes->setHorizontalHeaderLabels(
        {QStringLiteral("CURSO"), QStringLiteral("Alumnado de PRIMARIA"), QStringLiteral("GRUPO"),
         kCabeceraAnterior, QStringLiteral("numero")});
    m_participantes = new QStandardItemModel(0, 4, this);
    m_participantes->setHorizontalHeaderLabels({QStringLiteral("PARTICIPANTES"), QStringLiteral("GRUPO"),
                                                kCabeceraAnterior, QStringLiteral("numero")});

    PageControl1 = tz::ui::named(new QTabWidget(this), "PageControl1");
    T5 = tz::ui::named(new QWidget(PageControl1), "T5");
    PageControl1->addTab(T5, QStringLiteral("PLANES LOMLOE"));

    // Hidden labels carry state between methods. lanno104bis holds the school year; lblgrupo,
    // lblnumero and lbltipo hold the selection; lblidentif holds S or N; lblhora holds the file's
    // sync time.
    lanno104bis = tz::ui::hiddenLabel(this, "lanno104bis");
    lbldniprofesor = tz::ui::hiddenLabel(this, "lbldniprofesor");
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    lblcurso = tz::ui::hiddenLabel(this, "lblcurso");
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");
    lblnumero = tz::ui::hiddenLabel(this, "lblnumero");
    lbltipo = tz::ui::hiddenLabel(this, "lbltipo");
    lblplan = tz::ui::hiddenLabel(this, "lblplan");
    lblhora = tz::ui::hiddenLabel(this, "lblhora");
    DBcodiH = tz::ui::hiddenLabel(this, "DBcodiH", m_context.centre);

    auto* grupoLabel = new QLabel(QStringLiteral("Grupo:"), T5);
    CBgrupos = tz::ui::named(new QComboBox(T5), "CBgrupos");
    // CBgruposChange ignores index changes while the combo is disabled, so filling it does not
    // prepare a group.
    CBgrupos->setEnabled(false);
    CBgrupos->setMinimumContentsLength(8);
    grupoLabel->setBuddy(CBgrupos);
    lanno105 = tz::ui::named(new QLabel(T5), "lanno105");
    lanno105->setMinimumWidth(lanno105->fontMetrics().horizontalAdvance(QStringLiteral("0000/0000  ")));
    lblprofesor = tz::ui::named(new QLabel(T5), "lblprofesor");

    DBPlan = lista(T5, "DBPlan", m_planes, QStringLiteral("Plan LOMLOE"));
    DBPlan->setColumnHidden(PlanClave, true);
    DBPlan->horizontalHeader()->setStretchLastSection(true);
    DBPlan->setEnabled(false);
    DBGrid4 = lista(T5, "DBGrid4", m_noParticipantes, QStringLiteral("Alumnado de PRIMARIA"));
    DBGrid4->setColumnHidden(NoNumero, true);
    for (int c : {NoCurso, NoGrupo, NoAnterior})
        DBGrid4->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    DBGrid4->horizontalHeader()->setSectionResizeMode(NoAlumno, QHeaderView::Stretch);
    DBGrid1 = lista(T5, "DBGrid1", m_participantes, QStringLiteral("PARTICIPANTES"));
    DBGrid1->setColumnHidden(SiNumero, true);
    for (int c : {SiGrupo, SiAnterior})
        DBGrid1->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    DBGrid1->horizontalHeader()->setSectionResizeMode(SiAlumno, QHeaderView::Stretch);

    RzBitBtn1 = tz::ui::named(new QPushButton(QStringLiteral("ALTA"), T5), "RzBitBtn1");
    RzBitBtn4 = tz::ui::named(new QPushButton(QStringLiteral("BAJA"), T5), "RzBitBtn4");
    RzBitBtn3 =
        tz::ui::named(new QPushButton(QStringLiteral("Cumplimentar / Modificar Plan"), T5), "RzBitBtn3");
    btnsalir = tz::ui::named(new QPushButton(QStringLiteral("GUARDAR y SALIR"), T5), "btnsalir");
    btncancelar = tz::ui::named(new QPushButton(QStringLiteral("CANCELAR"), T5), "btncancelar");
    // Every button but CANCELAR stays disabled until a group is chosen.
    for (QPushButton* b : {RzBitBtn1, RzBitBtn4, RzBitBtn3, btnsalir})
        b->setEnabled(false);
    for (QPushButton* b : {RzBitBtn1, RzBitBtn4, RzBitBtn3, btnsalir, btncancelar})
        b->setAutoDefault(false);

    Memo1 = tz::ui::named(new QPlainTextEdit(T5), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(90);
    Memo1->setAccessibleName(QStringLiteral("Mensajes"));
    lblavisos = tz::ui::named(new QLabel(T5), "lblavisos");
    lblavisos->hide();
    P1 = tz::ui::named(new QFrame(this), "P1");
    static_cast<QFrame*>(P1)->setFrameShape(QFrame::Box);
    Label2 = tz::ui::named(new QLabel(QStringLiteral("Cargando datos..."), P1), "Label2");
    Label3 = tz::ui::named(new QLabel(QStringLiteral("Enviando datos..."), P1), "Label3");
    auto* busy = new QHBoxLayout(P1);
    busy->addWidget(Label2);
    busy->addWidget(Label3);
    P1->hide();

    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(grupoLabel);
    cabecera->addWidget(CBgrupos);
    cabecera->addSpacing(20);
    cabecera->addWidget(lanno105);
    cabecera->addSpacing(20);
    cabecera->addWidget(lblprofesor, 1);

    auto* altaBaja = new QVBoxLayout;
    altaBaja->addStretch(1);
    altaBaja->addWidget(RzBitBtn1);
    altaBaja->addWidget(RzBitBtn4);
    altaBaja->addStretch(1);

    auto* listas = new QHBoxLayout;
    listas->addWidget(DBPlan, 2);
    listas->addWidget(DBGrid4, 4);
    listas->addLayout(altaBaja);
    listas->addWidget(DBGrid1, 3);

    auto* pie = new QHBoxLayout;
    pie->addWidget(RzBitBtn3);
    pie->addStretch(1);
    pie->addWidget(btnsalir);
    pie->addWidget(btncancelar);

    auto* pagina = new QVBoxLayout(T5);
    pagina->addLayout(cabecera);
    pagina->addLayout(listas, 1);
    pagina->addWidget(lblavisos);
    pagina->addLayout(pie);
    pagina->addWidget(Memo1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(P1);
    resize(1250, 640);

    connect(CBgrupos, &QComboBox::currentIndexChanged, this, &TFrmapoyos::CBgruposChange);
    connect(DBPlan->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { DBPlanCellClick(); });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { DBGrid1CellClick(); });
    // Clicks in both student lists go to planesCursoAnterior, which acts only on the button
    // column.
    for (QTableView* view : {DBGrid4, DBGrid1})
        connect(view, &QTableView::clicked, this, &TFrmapoyos::planesCursoAnterior);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmapoyos::RzBitBtn1Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &TFrmapoyos::RzBitBtn4Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &TFrmapoyos::RzBitBtn3Click);
    connect(btnsalir, &QPushButton::clicked, this, &TFrmapoyos::btnsalirClick);
    connect(btncancelar, &QPushButton::clicked, this, &TFrmapoyos::btncancelarClick);

    // While the hub is open the mouse wheel moves the lists one row at a time.
    qApp->installEventFilter(this);
}

// Undoes the application-wide filter installed by the constructor.
TFrmapoyos::~TFrmapoyos() {
    qApp->removeEventFilter(this);
}

// The data module lives in this frame, so it and the dialog are freed together when exec returns.
// The school year is set before identifica, because anno4 reads it.
void TFrmapoyos::PLANESLOMLOE1Click(const RunContext& context, QWidget* parent) {
    TDMplaneslomloe dm;
    TFrmapoyos window(context, dm, parent);
    window.lanno104bis->setText(context.schoolYear);
    window.setWindowTitle(QStringLiteral("PLANES LOMLOE"));
    window.PageControl1->setCurrentWidget(window.T5);
    window.m_planes->setHeaderData(PlanNombre, Qt::Horizontal, QStringLiteral("Plan LOMLOE"));
    window.lbldniprofesor->setText(context.dni);
    window.identifica();
    window.exec();
}

void TFrmapoyos::identifica() {
    const tz::evaluation::Identification found = identificacion::identifica(
        m_context.school, QStringLiteral("planeslomloe"), lbldniprofesor->text(), anno4());
    tz::evaluation::IdentificationControls controls;
    controls.window = this;
    controls.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); };
    controls.group = lblgrupo;
    controls.teacherCaption = lblprofesor;
    controls.course = lblcurso;
    controls.selector = CBgrupos;
    const bool identified = tz::evaluation::showIdentification(found, controls);
    lblidentif->setText(identified ? QStringLiteral("S") : QStringLiteral("N"));
    QApplication::restoreOverrideCursor();
}

void TFrmapoyos::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // m_shown limits FormShow to the first show of the dialog.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmapoyos::FormShow() {
    lblhora->setText(QStringLiteral("000000"));
    m_copiaServidor = false;
    if (lblprofesor->text().isEmpty())
        lblprofesor->setText(QStringLiteral("No es tutor/a, no se muestran datos de grupo."));
    try {
        m_inscripciones->aseguraCentinela(anno4());
        // Clears leftover *.ABS copies from the work folder before any file is fetched this
        // opening.
        borraCopiasDePrograma();
        // Loads the three plan types in catalogue order. Each key goes into the hidden CLAVE
        // column.
        QSqlQuery q =
            tz::db::run(m_context.school,
                        QStringLiteral("SELECT clave, nombre FROM vdraluproa WHERE clave IN (?, ?, ?) "
                                       "ORDER BY orden"),
                        {QString::fromLatin1(tz::supportplans::kPlanRefuerzo),
                         QString::fromLatin1(tz::supportplans::kPlanEnriquecimiento),
                         QString::fromLatin1(tz::supportplans::kPlanRecuperacion)});
        m_planes->removeRows(0, m_planes->rowCount());
        while (q.next())
            m_planes->appendRow(fila({q.value(1).toString(), q.value(0).toString()}));
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
    // With no plan types the dialog closes itself. The reject is queued through the event loop
    // because this runs inside showEvent.
    if (m_planes->rowCount() == 0) {
        Avisos::current().warn(
            this,
            QStringLiteral("No hay programas asociados: consulte con el coordinador Talex de su provincia"));
        QTimer::singleShot(0, this, &QDialog::reject);
    }
}

void TFrmapoyos::CBgruposChange(int index) {
    if (index < 0 || !CBgrupos->isEnabled())
        return;
    for (QPushButton* b : {RzBitBtn4, RzBitBtn3, RzBitBtn1})
        b->setEnabled(true);
    // The group code is the first three characters of the entry's text, the form that
    // nombreFicheroPlan checks.
    lblgrupo->setText(CBgrupos->itemText(index).left(3));
    CBgrupos->setEnabled(false); // one group per opening
    DBPlan->setEnabled(true);
    preparacion();
}

void TFrmapoyos::preparacion() {
    // The order matters. preparaABS builds m_sync, which the fetch uses. The fetch may replace or
    // merge the local file, so it runs before conectaABS opens that file. m_copiaServidor skips a
    // second download once a server copy is in place.
    if (!preparaABS())
        return;
    if (!m_copiaServidor)
        recuperaInformeRemoto();
    if (!conectaABS())
        return;
    try {
        // Passes the opened plan file and the four-digit year to the enrolment table before the
        // lists are read.
        m_inscripciones->vuelcaABS(m_dm.BASEDATOS, anno4());
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
        return;
    }
    lanno105->setText(lanno104bis->text());
    // m_listas is set first so that the DBPlan row change made by situa reloads the lists. The
    // explicit calls below still run when row 0 was already current and no signal fires.
    m_listas = true;
    situa(DBPlan, 0);
    SQLSI();
    SQLNO();
    DBPlan->setFocus();
    tomaActuales();
}

bool TFrmapoyos::preparaABS() {
    try {
        m_dm.preparaGrupo(m_context.dataFolder, lblgrupo->text());
        // The lock owner is the teacher's name, or the DNI when the name is empty.
        m_sync = std::make_unique<tz::supportplans::PlanFileSync>(
            DBcodiH->text(), m_dm.nombreFicheroPlan(), m_context.workFolder, m_dm.rutaFicheroPlan(),
            tz::data::settings::databasePassword(),
            tz::exchange::LockOwner::onThisMachine(m_context.teacherName.isEmpty() ? m_context.dni
                                                                                   : m_context.teacherName));
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
        return false;
    }
    return true;
}

void TFrmapoyos::recuperaInformeRemoto() {
    ocupado(Label2);
    // The guard hides the busy frame on every return from this method.
    const auto fin = qScopeGuard([this] { libre(); });
    if (!m_connection->ensureConnected()) {
        Memo1->appendPlainText(QStringLiteral("No hay conexión a Internet"));
        return;
    }
    tz::supportplans::PlanFetch fetch;
    try {
        const tz::supportplans::PlanFileSync& sync = *m_sync;
        // fetch is written inside run and read only after run returns. The lambda's references
        // outlive the call.
        m_connection->run([&fetch, &sync](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
            fetch = sync.recupera(session, progress);
            return QVariant();
        });
    } catch (const tz::Error& e) {
        // An error from the connection becomes Failed, so the switch below reports it like any
        // other failed fetch.
        fetch = {tz::supportplans::PlanFetchOutcome::Failed, e.message(), {}};
    }
    using Outcome = tz::supportplans::PlanFetchOutcome;
    // Notices about a damaged local file or a replaced link are shown before the outcome messages.
    if (!fetch.localDanado.isEmpty())
        Avisos::current().warn(this,
                               QStringLiteral("El archivo de planes de este equipo no se podía leer: se "
                                              "ha guardado aparte en:\n%1\ny se trabaja con la copia "
                                              "del servidor.")
                                   .arg(fetch.localDanado));
    if (!fetch.enlaceSustituido.isEmpty())
        Avisos::current().warn(this, fetch.enlaceSustituido);
    switch (fetch.outcome) {
    case Outcome::Adopted:
        m_copiaServidor = true;
        Memo1->appendPlainText(QStringLiteral("Descarga correcta del archivo de planes."));
        break;
    case Outcome::MergedUnsent:
        // A merged file holds unsent changes, so sending is enabled straight away.
        m_copiaServidor = true;
        Memo1->appendPlainText(QStringLiteral("Descarga correcta del archivo de planes."));
        Memo1->appendPlainText(
            QStringLiteral("Este equipo tiene cambios sin enviar: se conservan junto con los "
                           "del servidor y se enviarán al pulsar \"GUARDAR y SALIR\"."));
        btnsalir->setEnabled(true);
        break;
    case Outcome::NotOnServer:
        Memo1->appendPlainText(QStringLiteral("No se encuentra el archivo de planes, no se descarga"));
        break;
    case Outcome::NoConnection:
        Avisos::current().error(this, tz::exchange::ServerConnection::failureMessage(fetch.message));
        Memo1->appendPlainText(QStringLiteral("No hay conexión a Internet"));
        break;
    case Outcome::Failed:
        Avisos::current().error(this, QStringLiteral("Error en la descarga del archivo de notas") +
                                          (fetch.message.isEmpty() ? QString() : u'\n' + fetch.message));
        break;
    }
    // Whatever the outcome, the file's own sync state decides whether GUARDAR y SALIR starts
    // enabled. Its in-step time goes to lblhora.
    try {
        const tz::exchange::DatabaseSyncState state = tz::exchange::DatabaseSyncState::load(
            m_dm.rutaFicheroPlan(), tz::data::settings::databasePassword());
        if (state.unsent)
            btnsalir->setEnabled(true);
        lblhora->setText(state.inStepWith.toString());
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
}

bool TFrmapoyos::conectaABS() {
    try {
        m_dm.conectaABS();
    } catch (const tz::Error& e) {
        Avisos::current().error(
            this, QStringLiteral("Existe un problema con la base de datos y no podemos continuar") + u'\n' +
                      e.message());
        return false;
    }
    return true;
}

QString TFrmapoyos::anno4() const {
    // Takes the first four characters of the school year; for example, "2024/2025" gives "2024".
    return lanno104bis->text().left(4);
}

QString TFrmapoyos::tipoActual() const {
    // Returns an empty string when no plan row is current.
    return texto(m_planes, filaActual(DBPlan), PlanClave);
}

void TFrmapoyos::SQLSI() {
    m_participantes->removeRows(0, m_participantes->rowCount());
    // Without the personal-data module the list stays empty.
    if (!m_context.personal)
        return;
    try {
        QSqlQuery q =
            m_context.personal->FDQalupartiSI(lanno104bis->text(), tipoActual(), anno4(), lblgrupo->text());
        while (q.next()) {
            m_participantes->appendRow(fila({q.value(QStringLiteral("alumno")).toString(),
                                             q.value(QStringLiteral("grupo")).toString(), kBotonAnterior,
                                             q.value(QStringLiteral("numero")).toString()}));
        }
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
}

void TFrmapoyos::SQLNO() {
    m_noParticipantes->removeRows(0, m_noParticipantes->rowCount());
    if (!m_context.personal)
        return;
    try {
        QSqlQuery q =
            m_context.personal->FDQalupartiNO(lanno104bis->text(), lblgrupo->text(), tipoActual(), anno4());
        while (q.next()) {
            m_noParticipantes->appendRow(
                fila({q.value(0).toString(), q.value(QStringLiteral("alumno")).toString(),
                      q.value(1).toString(), kBotonAnterior, q.value(QStringLiteral("numero")).toString()}));
        }
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
    // After loading, the first non-participant is selected. DBGrid1's current row is left to the
    // callers.
    situa(DBGrid4, 0);
}

void TFrmapoyos::tomaActuales() {
    lblplan->setText(texto(m_planes, filaActual(DBPlan), PlanNombre).toUpper());
    // Keeps the current participant row, or falls back to row 0. conParticipante then copies its
    // number and the plan type into the hidden labels.
    situa(DBGrid1, filaActual(DBGrid1) < 0 ? 0 : filaActual(DBGrid1));
    conParticipante(filaActual(DBGrid1));
}

void TFrmapoyos::conParticipante(int row) {
    lblnumero->setText(texto(m_participantes, row, SiNumero));
    // Both labels are empty when no participant row is current.
    lbltipo->setText(row < 0 || row >= m_participantes->rowCount() ? QString() : tipoActual());
}

void TFrmapoyos::DBPlanCellClick() {
    // Row changes are ignored until preparacion has finished filling the lists.
    if (!m_listas)
        return;
    SQLSI();
    SQLNO();
    tomaActuales();
}

void TFrmapoyos::DBGrid1CellClick() {
    // Only the number changes here; the plan type stays as set by the current plan row.
    lblnumero->setText(texto(m_participantes, filaActual(DBGrid1), SiNumero));
}

void TFrmapoyos::RzBitBtn1Click() {
    // The button is disabled during the call and re-enabled by the guard on every return path.
    RzBitBtn1->setEnabled(false);
    const auto fin = qScopeGuard([this] { RzBitBtn1->setEnabled(true); });
    if (m_noParticipantes->rowCount() == 0)
        return;
    // With no current row, the first non-participant is the one enrolled.
    const int posicion = std::max(filaActual(DBGrid4), 0);
    const Inscripcion alta{anno4(), texto(m_noParticipantes, posicion, NoNumero), tipoActual()};
    try {
        // The lists reload only when inscribe reports a change. The last participant row is
        // selected and the file updated in every case.
        if (m_inscripciones->inscribe(alta)) {
            SQLSI();
            SQLNO();
            situa(DBGrid4, posicion);
        }
        situa(DBGrid1, m_participantes->rowCount() - 1);
        conParticipante(filaActual(DBGrid1));
        actualizaABS();
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
}

void TFrmapoyos::RzBitBtn4Click() {
    if (m_participantes->rowCount() == 0)
        return;
    const int posicion = std::max(filaActual(DBGrid1), 0);
    const Inscripcion baja{anno4(), texto(m_participantes, posicion, SiNumero), tipoActual()};
    try {
        // Confirmation is asked only when the file already holds this student's plan of this type;
        // answering Cancelar leaves the enrolment as it is.
        if (m_dm.BASEDATOS.plan(baja.anno, baja.numero, baja.clave) &&
            !Avisos::current().ask(this, Avisos::defaultTitle(),
                                   QStringLiteral("El alumno tiene un plan cumplimentado\n\n"
                                                  "¿Seguro que quiere darle de baja?\""),
                                   QStringLiteral("Aceptar"), QStringLiteral("Cancelar")))
            return;
        m_inscripciones->daDeBaja(baja);
        SQLSI();
        SQLNO();
        // situa clamps the position, so withdrawing the last row selects the new last row.
        situa(DBGrid1, posicion);
        conParticipante(filaActual(DBGrid1));
        actualizaABS();
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
}

void TFrmapoyos::actualizaABS() {
    // Passes the open plan file to the enrolment table, then enables GUARDAR y SALIR.
    m_inscripciones->actualizaABS(m_dm.BASEDATOS);
    botones();
}

void TFrmapoyos::botones() {
    // The plan file records its changes as unsent itself, in the statement that makes them.
    btnsalir->setEnabled(true);
}

void TFrmapoyos::RzBitBtn3Click() {
    if (m_participantes->rowCount() == 0)
        return;
    // A participant list with no student selected leaves lblnumero empty, so the editor is not
    // opened.
    if (lblnumero->text().isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("Tiene que dar de alta y seleccionar un alumno."));
        return;
    }
    abreEditorPlan();
}

void TFrmapoyos::abreEditorPlan() {
    const tz::supportplans::PlanEditorRequest request{lanno105->text(),
                                                      lblnumero->text(),
                                                      lbltipo->text(),
                                                      lblplan->text(),
                                                      texto(m_participantes, filaActual(DBGrid1), SiAlumno),
                                                      lblprofesor->text()};
    // Sending is enabled only when the editor returns true.
    if (tz::supportplans::openPlanEditor(this, m_context, m_dm.BASEDATOS, request))
        botones();
}

void TFrmapoyos::planesCursoAnterior(const QModelIndex& index) {
    // Only the button columns act. On the participant list the number is also copied to lblnumero.
    if (index.model() == m_participantes && index.column() == SiAnterior) {
        lblnumero->setText(texto(m_participantes, index.row(), SiNumero));
        abrePlanesCursoAnterior(lblnumero->text(), texto(m_participantes, index.row(), SiAlumno));
    } else if (index.model() == m_noParticipantes && index.column() == NoAnterior) {
        abrePlanesCursoAnterior(texto(m_noParticipantes, index.row(), NoNumero),
                                texto(m_noParticipantes, index.row(), NoAlumno));
    }
}

QString TFrmapoyos::localizagrupo(const QString& numero, const QString& anno) const {
    // The first matching row of historia gives the group; no row gives an empty string.
    QSqlQuery q = tz::db::run(m_context.school,
                              QStringLiteral("SELECT grupo FROM historia WHERE anno = ? AND numero = ?"),
                              {anno, numero});
    return q.next() ? q.value(0).toString() : QString();
}

void TFrmapoyos::abrePlanesCursoAnterior(const QString& numero, const QString& alumno) {
    const int year = anno4().toInt();
    // For example, an anno4 of "2024" gives "2023/2024", the year key used in historia.
    const QString anterior = QStringLiteral("%1/%2").arg(year - 1).arg(year);
    QString grupo;
    try {
        grupo = localizagrupo(numero, anterior);
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
        return;
    }
    if (grupo.isEmpty()) {
        Avisos::current().inform(
            this, QStringLiteral("No se ha localizado el grupo del curso anterior del alumno seleccionado."));
        return;
    }
    QString nombre;
    try {
        // The former group's code is checked like any other before a file name is built from it.
        nombre = tz::supportplans::nombreFicheroPlan(grupo);
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
        return;
    }
    // chopped(4) drops ".ABS", so PLAN_P4B.ABS becomes PLAN_P4BH.ABS in the work folder.
    // borraCopiasDePrograma deletes it at the next show or close, so each opening fetches it
    // again.
    const QString nombreH = nombre.chopped(4) + QStringLiteral("H.ABS");
    const QString ruta = m_context.workFolder + u'/' + nombreH;
    // A copy already fetched during this opening is reused without contacting the server.
    if (!QFileInfo(ruta).isFile()) {
        ocupado(Label2);
        const auto fin = qScopeGuard([this] { libre(); });
        if (!m_connection->ensureConnected()) {
            Memo1->appendPlainText(QStringLiteral("No hay conexión a Internet"));
            return;
        }
        tz::supportplans::PlanFetch fetch;
        try {
            const QString centro = DBcodiH->text(), carpeta = m_context.workFolder,
                          clave = tz::data::settings::databasePassword();
            // The lambda captures by reference. run returns before these locals go out of scope.
            m_connection->run([&](tz::sftp::Session& session, const tz::sftp::Progress&) {
                fetch = tz::supportplans::PlanFileSync::recuperaCursoAnterior(session, centro, nombre,
                                                                              carpeta, ruta, clave);
                return QVariant();
            });
        } catch (const tz::Error& e) {
            fetch = {tz::supportplans::PlanFetchOutcome::Failed, e.message(), {}};
        }
        switch (fetch.outcome) {
        case tz::supportplans::PlanFetchOutcome::Adopted:
        // MergedUnsent is listed with Adopted so that the switch names every value.
        case tz::supportplans::PlanFetchOutcome::MergedUnsent:
            Memo1->appendPlainText(QStringLiteral("Descarga correcta del archivo de planes."));
            break;
        case tz::supportplans::PlanFetchOutcome::NotOnServer:
            // Without last year's file there are no plans to show.
            Memo1->appendPlainText(QStringLiteral("No se encuentra el archivo de planes, no se descarga"));
            return;
        case tz::supportplans::PlanFetchOutcome::NoConnection:
            Avisos::current().error(this, tz::exchange::ServerConnection::failureMessage(fetch.message));
            Memo1->appendPlainText(QStringLiteral("No hay conexión a Internet"));
            return;
        case tz::supportplans::PlanFetchOutcome::Failed:
            Avisos::current().error(this, QStringLiteral("Error en la descarga del archivo de notas") +
                                              (fetch.message.isEmpty() ? QString() : u'\n' + fetch.message));
            return;
        }
    }
    // Reached after a successful download or when the copy was already there.
    abreVisorCursoAnterior(ruta, nombreH, numero, alumno);
}

void TFrmapoyos::abreVisorCursoAnterior(const QString& ruta, const QString&, const QString& numero,
                                        const QString& alumno) {
    const std::optional<tz::supportplans::CopiedPlan> copied = tz::supportplans::openLastYearPlans(
        this, m_context, m_dm.BASEDATOS, {lanno105->text(), numero, alumno, ruta});
    // An empty result leaves the hub as it was.
    if (!copied)
        return;
    // The copy wrote the plan and its enrolment into the file; the lists read the working table.
    try {
        // An enrolment error is reported, but sending is still enabled and the copied plan still
        // selected.
        m_inscripciones->inscribe({anno4(), copied->numero, copied->tipo});
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
    botones();
    // The copied type's plan row is selected before the lists reload, because SQLSI and SQLNO
    // query by tipoActual.
    for (int row = 0; row < m_planes->rowCount(); ++row)
        if (texto(m_planes, row, PlanClave) == copied->tipo)
            situa(DBPlan, row);
    SQLSI();
    SQLNO();
    // The copied student is then selected among the reloaded participants.
    for (int row = 0; row < m_participantes->rowCount(); ++row)
        if (texto(m_participantes, row, SiNumero) == copied->numero)
            situa(DBGrid1, row);
    DBGrid1->setFocus();
    tomaActuales();
}

void TFrmapoyos::btnsalirClick() {
    // Every action but CANCELAR is disabled during the send.
    for (QPushButton* b : {RzBitBtn4, RzBitBtn3, RzBitBtn1, btnsalir})
        b->setEnabled(false);
    btncancelar->setEnabled(true);
    btn_grabarClick();
}

void TFrmapoyos::btn_grabarClick() {
    const QString grabando = QStringLiteral("Grabando datos, espere por favor...");
    Memo1->appendPlainText(grabando);
    aviso(grabando);
    ocupado(Label3);
    // The send merges into the local file and packs it: no connection of ours stays open on it.
    m_dm.desconecta();
    tz::exchange::DatabaseSend sent;
    // Starts as NoConnection, so that without m_sync or a connection the failure branch reports
    // that there is no connection.
    sent.outcome = tz::exchange::DatabaseSendOutcome::NoConnection;
    if (m_sync && m_connection->ensureConnected()) {
        aviso(QStringLiteral("Enviando los datos..."));
        sent = envia(false);
        // A damaged server copy leads to a question. Yes resends, keeping the server copy aside;
        // No leaves ServerDamaged for the failure branch.
        if (sent.outcome == tz::exchange::DatabaseSendOutcome::ServerDamaged &&
            Avisos::current().ask(
                this, Avisos::defaultTitle(),
                QStringLiteral("El archivo de planes que hay en el servidor está dañado y no se puede "
                               "leer.\n\n¿Desea enviar en su lugar el de este equipo? El archivo dañado se "
                               "guardará aparte en este equipo, tal como está en el servidor, en la "
                               "carpeta:\n%1")
                    .arg(QFileInfo(m_dm.rutaFicheroPlan()).absolutePath())))
            sent = envia(true);
    }
    if (sent.outcome == tz::exchange::DatabaseSendOutcome::Sent) {
        if (!sent.keptAside.isEmpty())
            Memo1->appendPlainText(
                QStringLiteral("El archivo dañado del servidor se ha guardado aparte en: %1")
                    .arg(sent.keptAside));
        const QString linea =
            sent.merged ? QStringLiteral("Hay cambios en el archivo: Actualizamos y enviamos")
                        : QStringLiteral("Este es el archivo más actual: No actualizamos y enviamos");
        Memo1->appendPlainText(linea);
        aviso(linea);
        Memo1->appendPlainText(QStringLiteral("Planes enviados correctamente al servidor"));
        if (!sent.lockNotReleased.isEmpty())
            Memo1->appendPlainText(sent.lockNotReleased);
    } else {
        if (sent.outcome == tz::exchange::DatabaseSendOutcome::NoConnection)
            Memo1->appendPlainText(QStringLiteral("No hay conexión a Internet"));
        Memo1->appendPlainText(QStringLiteral("Error al enviar los planes al servidor"));
        // The changes stay in this computer's file, marked as not sent: the next opening of the group
        // keeps them and the next sending carries them.
        Avisos::current().error(
            this,
            QStringLiteral("Error al enviar los planes al servidor") +
                (sent.message.isEmpty() ? QString() : u'\n' + sent.message) +
                QStringLiteral("\nLos cambios quedan guardados en este equipo y se enviarán la próxima vez "
                               "que pulse \"GUARDAR y SALIR\" en este grupo."));
    }
    // The file closed before the send is reopened. accept is then queued 50 ms later through the
    // event loop.
    m_copiaServidor = true;
    libre();
    conectaABS();
    aviso(QStringLiteral("Preparando el cierre de la ventana..."));
    QTimer::singleShot(50, this, &QDialog::accept);
}

tz::exchange::DatabaseSend TFrmapoyos::envia(bool apartandoServidor) {
    // An error from the connection comes back as Failed with its message, never as an exception.
    tz::exchange::DatabaseSend sent;
    try {
        const tz::supportplans::PlanFileSync& sync = *m_sync;
        m_connection->run([&](tz::sftp::Session& session, const tz::sftp::Progress& progress) {
            sent = apartandoServidor ? sync.enviaApartandoServidor(session, progress)
                                     : sync.envia(session, progress);
            return QVariant();
        });
    } catch (const tz::Error& e) {
        sent.outcome = tz::exchange::DatabaseSendOutcome::Failed;
        sent.message = e.message();
    }
    return sent;
}

void TFrmapoyos::btncancelarClick() {
    // Confirmation is asked only while sending is enabled; otherwise the dialog closes straight
    // away.
    if (btnsalir->isEnabled() &&
        !Avisos::current().ask(this, Avisos::defaultTitle(),
                               QStringLiteral("¿Seguro que desea cancelar sin enviar datos?\n"
                                              "Si ha escrito algo nuevo, se perderá..."),
                               QStringLiteral("SI"), QStringLiteral("NO")))
        return;
    reject();
}

void TFrmapoyos::done(int result) {
    m_dm.desconecta();
    borraCopiasDePrograma();
    m_copiaServidor = false;
    m_listas = false;
    QDialog::done(result);
}

void TFrmapoyos::borraCopiasDePrograma() {
    try {
        tz::sys::removeMatching(m_context.workFolder, m_context.workFolder, {QStringLiteral("*.ABS")});
    } catch (const tz::Error& e) {
        // A failed cleanup is only noted in Memo1 and does not stop the dialog.
        Memo1->appendPlainText(e.message());
    }
}

void TFrmapoyos::ocupado(QLabel* texto) {
    // Shows only the given label inside P1.
    Label2->setVisible(texto == Label2);
    Label3->setVisible(texto == Label3);
    P1->show();
}

void TFrmapoyos::libre() {
    P1->hide();
}

void TFrmapoyos::aviso(const QString& texto) {
    lblavisos->setText(texto);
    lblavisos->show();
}

// Installed on qApp, this filter sees wheel events for every widget in the application while the
// dialog exists. Each one is turned into an Up or Down key press and release sent to the widget,
// and returning true drops the wheel event.
bool TFrmapoyos::eventFilter(QObject* watched, QEvent* event) {
    // Events other than wheel events, and events for non-widgets, go to the base filter.
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return QDialog::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* target = static_cast<QWidget*>(watched);
    // A list's wheel arrives at its viewport: the rows move in the list itself.
    if (auto* view = qobject_cast<QAbstractItemView*>(target->parentWidget());
        view && view->viewport() == target)
        target = view;
    // A positive vertical delta, such as 120, becomes Key_Up. Zero, as with a purely horizontal
    // scroll, becomes Key_Down.
    const int key = wheel->angleDelta().y() > 0 ? Qt::Key_Up : Qt::Key_Down;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    return true;
}
