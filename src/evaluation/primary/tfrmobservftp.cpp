/*
 * Runs the tutor's window for entering up to four observation codes per student of one group,
 * course and evaluation, and for sending them back to the server. FormShow takes the group from
 * the identification and fixes the course, and each change of group, course or evaluation asks
 * before dropping what is loaded and resets through estadoInicial. btn_cargarClick fetches the
 * observations file into the work folder through the evaluation cycle and fills the grid, putting
 * back codes this computer has not sent yet. The catalogue's selected rows are assigned to the
 * current student, and btn_grabarClick sends the grid through the same cycle. The fetched csv
 * files are removed before each load, in done and when the window is destroyed, and an
 * application-wide event filter turns the mouse wheel into arrow keys.
 */
#include "tfrmobservftp.h"

#include "data/reporttitle.h"
#include "evaluation/common/compruebacentro.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/observationcodes.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/primary/primarygradestore.h"
#include "evaluation/primary/primaryobservations.h"
#include "exchange/serverconnection.h"
#include "platform/db/database.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <algorithm>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

using tz::evaluation::DiscardingChange;
using tz::evaluation::DiscardQuestions;
using tz::evaluation::EvaluationCycle;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupSelection;
using tz::evaluation::primary::PrimaryObservations;
namespace observationcodes = tz::evaluation::observationcodes;

namespace {

// The date label is written with this format at load time and parsed back with it at save time, so
// the saved date is only right while both sides use this constant.
const QString kDateFormat = QStringLiteral("dd/MM/yyyy");
// The grid's columns: the hidden student number, the name, then the four codes.
constexpr int kNameColumn = 1;
// Code columns run from kFirstCode to kFirstCode + kMaxCodes - 1; borrar2Click turns a column into
// a 1-based code position, so column 2 is the first code.
constexpr int kFirstCode = 2;

// One question serves both a reload and leaving the window.
DiscardQuestions observationQuestions() {
    DiscardQuestions questions;
    questions.reload = QStringLiteral(
        "Han habido cambios de observaciones, si carga datos de nuevo, se perderán. ¿Desea continuar?");
    questions.leave = questions.reload;
    return questions;
}

} // namespace

TFrmObservFtp::TFrmObservFtp(const RunContext& context, QWidget* parent) : EvaluationWindow(context, parent) {
    setObjectName(QStringLiteral("TFrmObservFtp"));
    setWindowTitle(QStringLiteral("TUTORES: Introducción de observaciones de los alumnos evaluados"));
    resize(1100, 680);

    // The grid, the cycle and the connection are created before the widgets because followsCycle
    // and the load handler use them.
    m_grid = new GradeGridModel(this);
    m_grid->setColumns(PrimaryObservations::columns());
    m_grid->setEditableFields(PrimaryObservations::fields());
    m_cycle = new EvaluationCycle(m_context.school, observationQuestions(), this);
    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    // Selection: group, course and evaluation.
    dbannoof = tz::ui::named(new QLabel(m_context.schoolYear, this), "dbannoof");
    auto* annoLabel = new QLabel(QStringLiteral("Curso académico"), this);
    CBGruposOF = tz::ui::named(new QComboBox(this), "CBGruposOF");
    CBGruposOF->setEnabled(false);
    auto* grupoLabel = new QLabel(QStringLiteral("Grupo"), this);
    grupoLabel->setBuddy(CBGruposOF);
    CBEvalOF = tz::ui::named(new QComboBox(this), "CBEvalOF");
    CBEvalOF->addItems(PrimaryObservations::evaluaciones());
    // With no evaluation chosen, the text is empty and btn_cargarClick stops with its warning
    // until the user picks one.
    CBEvalOF->setCurrentIndex(-1);
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBEvalOF);
    const CourseBox courseChoice = courseBox(QLatin1Char('P'), 6);
    Rgcurso = courseChoice.box;
    cursos = courseChoice.options;
    // Hidden until FormShow knows how many courses the group has.
    Rgcurso->hide();
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    // Set back to "SI" before each load, and passed with the memo to the transfer status.
    lblconex = tz::ui::hiddenLabel(this, QStringLiteral("lblconex"), QStringLiteral("SI"));
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblcurso = tz::ui::named(new QLabel(this), "lblcurso");
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblprofesor->setWordWrap(true);
    auto* fechaLabel = new QLabel(QStringLiteral("Fecha de evaluación:"), this);
    lbl_fechaeval = tz::ui::named(new QLabel(this), "lbl_fechaeval");
    for (QLabel* shown : {lblgrupo2, lblcurso, dbannoof, lbl_fechaeval}) {
        QFont font = shown->font();
        font.setBold(true);
        shown->setFont(font);
    }

    btn_cargar = commandButton(QStringLiteral("(1) CARGAR DATOS"), "btn_cargar");
    btn_grabar = commandButton(QStringLiteral("(2) GRABAR"), "btn_grabar");
    borrar2 = commandButton(QStringLiteral("BORRAR DATO"), "borrar2");
    RzBitBtn2 = commandButton(QStringLiteral("IMPRIMIR"), "RzBitBtn2");
    RzBitBtn1 = commandButton(QStringLiteral("SALIR"), "RzBitBtn1");
    followsCycle(m_cycle, btn_grabar, m_grid);

    auto* seleccion = new QGridLayout;
    seleccion->addWidget(annoLabel, 0, 0);
    seleccion->addWidget(dbannoof, 1, 0);
    seleccion->addWidget(grupoLabel, 0, 1);
    seleccion->addWidget(CBGruposOF, 1, 1);
    seleccion->addWidget(evalLabel, 0, 2);
    seleccion->addWidget(CBEvalOF, 1, 2);
    seleccion->addWidget(Rgcurso, 0, 3, 2, 1);
    seleccion->addWidget(btn_cargar, 0, 4, 2, 1);
    seleccion->addWidget(btn_grabar, 0, 5, 2, 1);
    seleccion->addWidget(RzBitBtn2, 0, 6, 2, 1);
    seleccion->addWidget(RzBitBtn1, 0, 8, 2, 1);
    seleccion->setColumnStretch(7, 1);

    auto* info = new QHBoxLayout;
    info->addWidget(lblprofesor, 1);
    info->addWidget(lblgrupo2);
    info->addWidget(lblcurso);
    info->addSpacing(20);
    info->addWidget(fechaLabel);
    info->addWidget(lbl_fechaeval);

    // The students and their codes.
    dbpriobfal = tz::ui::named(new QTableView(this), "dbpriobfal");
    dbpriobfal->setModel(m_grid);
    // The codes change only through the assign and erase buttons, never by typing into a cell.
    dbpriobfal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbpriobfal->setSelectionMode(QAbstractItemView::SingleSelection);
    dbpriobfal->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbpriobfal->setStyleSheet(
        QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
    // Column 0 holds the student number, kept for the rows but not shown.
    dbpriobfal->setColumnHidden(0, true);
    dbpriobfal->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    // Every column from the first code to the last gets the same width.
    for (int c = kFirstCode; c < m_grid->columnCount(); ++c)
        dbpriobfal->setColumnWidth(c, 115);
    dbpriobfal->verticalHeader()->hide();

    // The catalogue, several rows chosen at a time.
    m_catalogue = new QSqlQueryModel(this);
    Gobser = tz::ui::named(new QTableView(this), "Gobser");
    Gobser->setModel(m_catalogue);
    Gobser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gobser->setSelectionBehavior(QAbstractItemView::SelectRows);
    // MultiSelection lets each click toggle a row, so several codes are picked without modifier
    // keys; Btn_ninguno clears them all.
    Gobser->setSelectionMode(QAbstractItemView::MultiSelection);
    Gobser->horizontalHeader()->setStretchLastSection(true);
    Gobser->verticalHeader()->hide();
    // A header click re-sorts the catalogue: column 1 orders by text, any other column by code.
    connect(Gobser->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFrmObservFtp::GobserTitleClick);
    BtnAsigna = commandButton(QStringLiteral("ASIGNAR OBSERVACIONES"), "BtnAsigna");
    Btn_ninguno = commandButton(QStringLiteral("Borrar selección"), "Btn_ninguno");
    PGobservaciones = tz::ui::named(new QTabWidget(this), "PGobservaciones");
    auto* page = new QWidget(PGobservaciones);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(Gobser, 1);
    auto* pageButtons = new QHBoxLayout;
    pageButtons->addWidget(BtnAsigna);
    pageButtons->addWidget(Btn_ninguno);
    pageButtons->addStretch(1);
    pageLayout->addLayout(pageButtons);
    PGobservaciones->addTab(page, QStringLiteral("OBSERVACIONES     ( número máximo: 4 )"));

    auto* students = new QVBoxLayout;
    students->addWidget(dbpriobfal, 1);
    auto* studentButtons = new QHBoxLayout;
    studentButtons->addWidget(borrar2);
    studentButtons->addStretch(1);
    students->addLayout(studentButtons);
    auto* middle = new QHBoxLayout;
    middle->addLayout(students, 3);
    middle->addWidget(PGobservaciones, 2);

    P1 = tz::ui::named(new QLabel(this), "P1");
    P1->setAlignment(Qt::AlignCenter);
    P1->setStyleSheet(QStringLiteral("color: red; background: yellow; font-weight: bold; font-size: 14pt;"));
    P1->hide();
    Memo1 = statusMemo();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(seleccion);
    layout->addLayout(info);
    layout->addWidget(P1);
    layout->addLayout(middle, 1);
    layout->addWidget(Memo1);

    connect(CBEvalOF, &QComboBox::activated, this, &TFrmObservFtp::CBEvalOFChange);
    connect(CBGruposOF, &QComboBox::activated, this, &TFrmObservFtp::CBGruposOFChange);
    connect(cursos, &QButtonGroup::idClicked, this, &TFrmObservFtp::RgcursoClick);
    connect(btn_cargar, &QPushButton::clicked, this, &TFrmObservFtp::btn_cargarClick);
    connect(btn_grabar, &QPushButton::clicked, this, &TFrmObservFtp::btn_grabarClick);
    connect(BtnAsigna, &QPushButton::clicked, this, &TFrmObservFtp::BtnAsignaClick);
    connect(Btn_ninguno, &QPushButton::clicked, this, &TFrmObservFtp::Btn_ningunoClick);
    connect(borrar2, &QPushButton::clicked, this, &TFrmObservFtp::borrar2Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFrmObservFtp::RzBitBtn2Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmObservFtp::leave);

    // Installed on the application so that wheel events reaching any child widget of this window
    // pass through eventFilter; the destructor removes it.
    qApp->installEventFilter(this);
    // The identification writes the group into the hidden lblgrupo, which FormShow then reads, and
    // fills the group and teacher captions.
    identifiesAs(QStringLiteral("observ"), {.addStatusLine = [this](const QString& line) { addLine(line); },
                                            .group = lblgrupo,
                                            .groupCaption = lblgrupo2,
                                            .teacherCaption = lblprofesor});
}

// However the window ends, the exchange files it fetched go with it.
TFrmObservFtp::~TFrmObservFtp() {
    // The filter goes first so the application never delivers events to a window that is being
    // destroyed.
    qApp->removeEventFilter(this);
    removeExchangeFiles();
}

bool TFrmObservFtp::hayCambiosObservaciones() const {
    return m_cycle->isModified();
}

QStringList TFrmObservFtp::codes(int row) const {
    return observationcodes::codes(*m_grid, row, PrimaryObservations::fields());
}

void TFrmObservFtp::addLine(const QString& line) {
    Memo1->appendPlainText(line);
}

bool TFrmObservFtp::ask(const QString& question) {
    return Avisos::current().ask(this, QStringLiteral("Atención"), question);
}

// Removes every csv in the work folder; a failure is only written to the memo, so the destructor
// and done never throw from here.
void TFrmObservFtp::removeExchangeFiles() const {
    try {
        tz::sys::removeMatching(m_context.workFolder, m_context.workFolder, {QStringLiteral("*.csv")});
    } catch (const tz::Error& error) {
        Memo1->appendPlainText(error.message());
    }
}

// If the centre check fails, nothing changes; with an empty group, every control stays disabled.
// The course is the group's first two characters, so a group "P3A" checks the option "P3".
void TFrmObservFtp::FormShow() {
    if (!tz::evaluation::compruebaCentro(this, m_context.school, m_context.centre))
        return;
    const QString grupo = lblgrupo->text();
    lblgrupo2->clear();
    lblcurso->clear();
    for (QWidget* w : {static_cast<QWidget*>(btn_cargar), static_cast<QWidget*>(btn_grabar),
                       static_cast<QWidget*>(CBEvalOF), static_cast<QWidget*>(CBGruposOF)})
        w->setEnabled(false);
    estadoInicial();
    if (grupo.isEmpty())
        return;
    chooseCourse(grupo.left(2));
    btn_cargar->setEnabled(true);
    btn_grabar->setEnabled(true);
    CBEvalOF->setEnabled(true);
    CBGruposOF->clear();
    CBGruposOF->addItem(grupo);
    CBGruposOF->setCurrentIndex(0);
    // Index 0 is recorded so that activating the only group again does not ask or reset.
    m_grupoAnterior = 0;
    lblcurso->setText(QStringLiteral("Curso: ") + courseChosen());
    // A group of one course needs no choice; a mixed one offers its courses.
    const QStringList courses = tz::evaluation::primary::PrimaryGradeStore::cursosGrupo(
        m_context.school, grupo, m_context.schoolYear);
    // Options for courses the group does not have are disabled; the box is shown for a mixed group
    // and also when the query returns no course.
    for (QAbstractButton* option : cursos->buttons())
        option->setEnabled(courses.contains(option->text()));
    Rgcurso->setVisible(courses.size() != 1);
}

QString TFrmObservFtp::courseChosen() const {
    const int option = cursos->checkedId();
    // Option id n gives "Pn", so id 3 gives "P3"; with nothing checked checkedId is -1 and the
    // course is empty.
    return option > 0 ? QStringLiteral("P%1").arg(option) : QString();
}

// Checks the option whose text matches and records its id, so a later click on that same option is
// ignored; an unknown course checks nothing.
void TFrmObservFtp::chooseCourse(const QString& curso) {
    for (QAbstractButton* option : cursos->buttons()) {
        if (option->text() == curso) {
            option->setChecked(true);
            m_cursoAnterior = cursos->id(option);
        }
    }
}

// Drops everything loaded; m_store becomes null, so saving, assigning, erasing and printing do
// nothing until the next load.
void TFrmObservFtp::estadoInicial() {
    m_grid->setRows({});
    m_cycle->reset();
    m_store.reset();
    m_unsent.reset();
    lbl_fechaeval->clear();
    PGobservaciones->setCurrentIndex(0);
    PGobservaciones->setEnabled(false);
}

void TFrmObservFtp::CBEvalOFChange(int index) {
    // activated fires even when the same item is chosen again; that case must not ask or reset.
    if (index == m_evalAnterior)
        return;
    if (!confirmChange(DiscardingChange::Evaluation)) {
        // The refused change is undone by restoring the previous index.
        CBEvalOF->setCurrentIndex(m_evalAnterior);
        return;
    }
    m_evalAnterior = index;
    estadoInicial();
}

void TFrmObservFtp::CBGruposOFChange(int index) {
    if (index == m_grupoAnterior)
        return;
    if (!confirmChange(DiscardingChange::Group)) {
        CBGruposOF->setCurrentIndex(m_grupoAnterior);
        return;
    }
    m_grupoAnterior = index;
    // A new group also clears the evaluation, so one must be chosen again before loading.
    CBEvalOF->setCurrentIndex(-1);
    m_evalAnterior = -1;
    estadoInicial();
}

void TFrmObservFtp::RgcursoClick(int option) {
    if (option == m_cursoAnterior)
        return;
    if (!confirmChange(DiscardingChange::Course)) {
        // The previous option is restored only when one was recorded; ids below 1 mean nothing was
        // chosen.
        if (m_cursoAnterior > 0)
            cursos->button(m_cursoAnterior)->setChecked(true);
        return;
    }
    m_cursoAnterior = option;
    lblcurso->setText(QStringLiteral("Curso: ") + courseChosen());
    estadoInicial();
}

// Column 0 of the query is the code and column 1 the text, as the headers name them;
// BtnAsignaClick reads the code from column 0.
void TFrmObservFtp::openCatalogue(int order) {
    const auto catalogueOrder =
        order == 1 ? PrimaryObservations::CatalogueOrder::Text : PrimaryObservations::CatalogueOrder::Code;
    m_catalogue->setQuery(tz::db::run(m_context.school, PrimaryObservations::catalogueSql(catalogueOrder)));
    m_catalogue->setHeaderData(0, Qt::Horizontal, QStringLiteral("Cod."));
    m_catalogue->setHeaderData(1, Qt::Horizontal, QStringLiteral("Texto"));
    Gobser->resizeColumnToContents(0);
}

void TFrmObservFtp::GobserTitleClick(int column) {
    // Re-sorting is offered only while something is loaded, since the tab is enabled only then; a
    // database error is shown in a box.
    if (!PGobservaciones->isEnabled())
        return;
    try {
        openCatalogue(column);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmObservFtp::btn_cargarClick() {
    const QString grupo = CBGruposOF->currentText().toUpper();
    const QString evaluacion = CBEvalOF->currentText().toUpper();
    if (grupo.isEmpty() || evaluacion.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato\nGrupo\nEvaluación"));
        return;
    }
    // The reload is asked about before any state changes, so refusing keeps the loaded grid.
    if (!confirmChange(DiscardingChange::Reload))
        return;
    // The indexes of what is being loaded become the ones later change handlers compare against.
    m_evalAnterior = CBEvalOF->currentIndex();
    m_grupoAnterior = CBGruposOF->currentIndex();
    m_cursoAnterior = cursos->checkedId();
    const GroupSelection selection{m_context.schoolYear, grupo, courseChosen(), evaluacion};
    estadoInicial();
    try {
        // Building the store may throw; the catch resets everything and m_store stays null because
        // it is assigned only after every step has succeeded.
        auto store = std::make_unique<PrimaryObservations>(m_context.school, selection, m_context.centre);
        removeExchangeFiles();
        lblconex->setText(QStringLiteral("SI"));
        const tz::exchange::TransferStatus status = transferStatus(Memo1, lblconex);
        auto channel = exchangeChannel(
            tz::exchange::TransferRequest{
                QStringLiteral("observaciones"), store->fileName(), m_context.centre, {}, false},
            status, *m_connection);
        const QString localFile = channel->localFile();
        P1->setText(QStringLiteral("Cargando datos..."));
        const auto notice = tz::ui::showBusy(P1);
        // The store's update runs on the local file that the channel fetched, inside the cycle's
        // load.
        const tz::exchange::TransferResult result =
            m_cycle->load(std::move(channel), [&] { store->actualizanotas(localFile); });
        // A failed transfer leaves the grid empty and the cycle reset; the memo and lblconex
        // already report it.
        if (!result.succeeded()) {
            m_cycle->reset();
            return;
        }
        // Without grades for the group there is nothing to observe, so saving is disabled as well.
        if (!store->hayCalificaciones()) {
            estadoInicial();
            btn_grabar->setEnabled(false);
            Avisos::current().warn(
                this, QStringLiteral("No hay calificaciones de ese grupo: no se puede continuar"));
            return;
        }
        // The catalogue opens ordered by code, and the students are shown sorted by name.
        openCatalogue(0);
        m_grid->setRows(store->Cargardatos(), GradeGridModel::RowOrder::ByName);
        // Whatever came from the server, the codes this computer has not sent stay as they were given.
        if (const int unsent =
                m_unsent.open(m_context.school, store->fileName(), *m_grid, PrimaryObservations::fields());
            unsent > 0)
            addLine(tz::evaluation::unsentLine(unsent));
        const QDate fecha =
            tz::evaluation::primary::PrimaryGradeStore::fechaEvaluacion(m_context.school, selection);
        // The stored evaluation date is used when it is valid; otherwise today's date is shown and
        // later saved.
        lbl_fechaeval->setText((fecha.isValid() ? fecha : QDate::currentDate()).toString(kDateFormat));
        m_store = std::move(store);
    } catch (const tz::Error& error) {
        estadoInicial();
        Avisos::current().error(this, error.message());
        return;
    }
    btn_grabar->setEnabled(true);
    PGobservaciones->setEnabled(true);
    if (m_grid->rowCount() > 0)
        dbpriobfal->setCurrentIndex(m_grid->index(0, kFirstCode));
    // Neither the load nor the unsent codes put back count as edits; the unsent ones are tracked
    // by m_unsent instead.
    m_cycle->setModified(false);
    paintSaveButton();
}

void TFrmObservFtp::BtnAsignaClick() {
    const QModelIndex current = dbpriobfal->currentIndex();
    // Needs a loaded file, a current student cell and a filled catalogue.
    if (!m_store || !current.isValid() || m_catalogue->rowCount() == 0)
        return;
    QModelIndexList chosen = Gobser->selectionModel()->selectedRows(0);
    // From one to kMaxCodes catalogue rows must be selected; zero or too many only warn.
    if (chosen.isEmpty() || chosen.size() > observationcodes::kMaxCodes) {
        Avisos::current().warn(this,
                               QStringLiteral("Por favor, revise el número de observaciones seleccionadas"));
        return;
    }
    // Sorting by row assigns the codes in the catalogue's displayed order, not in the order they
    // were clicked.
    std::sort(chosen.begin(), chosen.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList chosenCodes;
    for (const QModelIndex& index : std::as_const(chosen))
        chosenCodes.append(index.data().toString().trimmed());
    observationcodes::assign(*m_grid, current.row(), PrimaryObservations::fields(), chosenCodes);

    // On to the next student, the column cursor one place to the right (after the fourth, the first).
    const int lastCode = kFirstCode + observationcodes::kMaxCodes - 1;
    // With four codes the columns are 2 to 5: from 3 it goes to 4, from 5 back to 2, and from the
    // name column 1 to 2.
    const int column =
        current.column() < kFirstCode || current.column() >= lastCode ? kFirstCode : current.column() + 1;
    // On the last row the cursor stays on that row and only the column moves.
    const int row = std::min(current.row() + 1, m_grid->rowCount() - 1);
    dbpriobfal->setCurrentIndex(m_grid->index(row, column));
}

void TFrmObservFtp::Btn_ningunoClick() {
    Gobser->clearSelection();
}

void TFrmObservFtp::borrar2Click() {
    const QModelIndex current = dbpriobfal->currentIndex();
    // Only a code column can be erased; the hidden number and the name column are ignored.
    if (!m_store || !current.isValid() || current.column() < kFirstCode)
        return;
    // An erasure is unsaved work like an assignment: leaving or reloading asks first.
    observationcodes::remove(*m_grid, current.row(), PrimaryObservations::fields(),
                             current.column() - kFirstCode + 1);
    dbpriobfal->setFocus();
}

void TFrmObservFtp::btn_grabarClick() {
    // Needs a loaded cycle, a store and at least one student; nothing is sent without the user's
    // confirmation.
    if (!m_store || !m_cycle->isLoaded() || m_grid->rowCount() == 0)
        return;
    if (!ask(QStringLiteral("Los datos actuales se grabarán.\n¿Desea continuar?")))
        return;
    // The date comes back from the label, which the load always filled with kDateFormat.
    const QDate fecha = QDate::fromString(lbl_fechaeval->text(), kDateFormat);
    ExchangeSave::Steps steps = m_store->saveSteps(*m_grid, m_cycle->channel()->localFile(), fecha);
    steps.confirmEmpty = [this] { return tz::evaluation::askSendEmpty(this); };
    steps.addLine = [this](const QString& line) { addLine(line); };
    // The unsent cells are added to the save steps so they are recorded before sending and dropped
    // once a sent file carries them.
    m_unsent.addTo(steps, *m_grid);

    P1->setText(QStringLiteral("Enviando datos..."));
    const auto notice = tz::ui::showBusy(P1);
    runSave([&] { return m_cycle->save(steps); }, m_grid, steps.addLine);
    paintSaveButton();
    // After saving, the cursor goes back to the first student's first code.
    dbpriobfal->setCurrentIndex(m_grid->index(0, kFirstCode));
}

tz::evaluation::primary::ObservationListingValues TFrmObservFtp::valoresListado() const {
    // With nothing loaded, the group, course and evaluation are empty and only the year and
    // teacher are filled.
    const GroupSelection loaded = m_store ? m_store->selection() : GroupSelection{};
    return {loaded.grupo, loaded.curso, m_context.schoolYear, loaded.nEval, lblprofesor->text()};
}

tz::report::ReportDocument TFrmObservFtp::listado() const {
    return tz::evaluation::primary::listadoObservaciones(m_context.school, *m_grid, valoresListado());
}

void TFrmObservFtp::RzBitBtn2Click() {
    if (!m_store || !dbpriobfal->currentIndex().isValid())
        return;
    const GroupSelection loaded = m_store->selection();
    // The report is built by the callback when the preview asks for it, from the grid as it is at
    // that moment.
    tz::ui::showReport([this] { return listado(); }, tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Observaciones"), loaded.grupo, loaded.nEval));
    dbpriobfal->setCurrentIndex(m_grid->index(0, kFirstCode));
}

bool TFrmObservFtp::hasUnsentWork() const {
    // The work counts as unsent when there are unsaved changes or when the loaded file still has
    // cells this computer has not sent.
    return m_unsent.holdsWork(hayCambios(), m_cycle->isLoaded());
}

void TFrmObservFtp::keepUnsavedWork() {
    m_unsent.keepTyped(m_cycle->isLoaded(), *m_grid);
}

// However the dialog ends, the cycle is reset, the fetched files are removed and the grid is
// emptied before the base class closes it.
void TFrmObservFtp::done(int result) {
    m_cycle->reset();
    removeExchangeFiles();
    CBEvalOF->setCurrentIndex(-1);
    m_grid->setRows({});
    EvaluationWindow::done(result);
}

bool TFrmObservFtp::eventFilter(QObject* watched, QEvent* event) {
    // Only wheel events over widgets of this window are taken; any other window keeps its own
    // wheel.
    if (event->type() == QEvent::Wheel && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        // The catalogue walks its own rows under the wheel; anywhere else the wheel walks the students.
        auto* over = static_cast<QWidget*>(watched);
        QTableView* target = over == Gobser || Gobser->isAncestorOf(over) ? Gobser : dbpriobfal;
        if (delta != 0) {
            // A positive delta, such as 120, becomes Key_Up and a negative one Key_Down, so the
            // wheel moves one row at a time.
            QKeyEvent key(QEvent::KeyPress, delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &key);
        }
        // The event is consumed even when the vertical delta is 0, as with a horizontal wheel, so
        // no widget in the window scrolls on its own.
        return true;
    }
    // Every other event goes on to QDialog's own filter.
    return QDialog::eventFilter(watched, event);
}
