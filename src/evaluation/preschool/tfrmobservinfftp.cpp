#include "tfrmobservinfftp.h"

#include "data/reporttitle.h"
#include "evaluation/common/compruebacentro.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolgradefile.h"
#include "evaluation/preschool/preschoolobservations.h"
#include "evaluation/preschool/preschoolreports.h"
#include "evaluation/preschool/preschoolwindowparts.h"
#include "exchange/serverconnection.h"
#include "exchange/tfrmftpnotas.h"
#include "exchange/transferrequest.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "platform/ui/showreport.h"

#include <algorithm>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

using tz::evaluation::DiscardingChange;
using tz::evaluation::DiscardQuestions;
using tz::evaluation::EvaluationCycle;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupSelection;
using tz::exchange::TransferOutcome;
using tz::preschool::PreschoolObservations;

namespace {

const QString kNoGrades = QStringLiteral("No hay calificaciones de ese grupo: no se puede continuar");

DiscardQuestions observationQuestions() {
    DiscardQuestions questions;
    questions.reload = QStringLiteral(
        "Ha habido cambios de calificaciones, si carga datos de nuevo, se perderán. ¿Desea continuar?");
    questions.leave = QStringLiteral(
        "Han habido cambios de observaciones, si carga datos de nuevo, se perderán. ¿Desea continuar?");
    return questions;
}

QLabel* label(const QString& name, QWidget* parent, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

TFrmObservInfFtp::TFrmObservInfFtp(const RunContext& context, QWidget* parent)
    : EvaluationWindow(context, parent), m_grid(std::make_unique<GradeGridModel>()),
      m_observations(std::make_unique<PreschoolObservations>(context.school, *m_grid)),
      m_connection(std::make_unique<tz::exchange::ServerConnection>(context.server, this)),
      m_cycle(std::make_unique<EvaluationCycle>(context.school, observationQuestions())) {
    setObjectName(QStringLiteral("TFrmObservInfFtp"));
    setWindowTitle(QStringLiteral("Observaciones educación infantil"));
    m_observations->setUpColumns();
    build();
    identifiesAs(QStringLiteral("observinf"),
                 {.addStatusLine = [this](const QString& line) { addLine(line); },
                  .group = lblgrupo,
                  .groupCaption = lblgrupo2,
                  .teacherCaption = lblprofesor});
}

TFrmObservInfFtp::~TFrmObservInfFtp() = default;

void TFrmObservInfFtp::build() {
    m_courses = tz::preschool::CourseSelector::create(this);
    Rgcurso = m_courses.box;
    connect(m_courses.group, &QButtonGroup::idClicked, this, &TFrmObservInfFtp::RgcursoClick);

    dbannoof = label(QStringLiteral("dbannoof"), this, m_context.schoolYear);
    CBGruposOF = new QComboBox(this);
    CBGruposOF->setObjectName(QStringLiteral("CBGruposOF"));
    CBGruposOF->setEnabled(false);
    CBEvalOF = new QComboBox(this);
    CBEvalOF->setObjectName(QStringLiteral("CBEvalOF"));
    CBEvalOF->addItems(tz::preschool::preschoolEvaluations());
    CBEvalOF->setCurrentIndex(-1);
    connect(CBEvalOF, &QComboBox::activated, this, &TFrmObservInfFtp::CBEvalOFChange);

    btn_cargar = commandButton(QStringLiteral("(2) CARGAR DATOS"), "btn_cargar");
    btn_grabar = commandButton(QStringLiteral("(3) GRABAR"), "btn_grabar");
    followsCycle(m_cycle.get(), btn_grabar, m_grid.get());
    RzBitBtn1 = commandButton(QStringLiteral("SALIR"), "RzBitBtn1");
    btnImprimir = commandButton(QStringLiteral("IMPRIMIR"), "btnImprimir");
    connect(btn_cargar, &QPushButton::clicked, this, &TFrmObservInfFtp::btn_cargarClick);
    connect(btn_grabar, &QPushButton::clicked, this, &TFrmObservInfFtp::btn_grabarClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmObservInfFtp::leave);
    connect(btnImprimir, &QPushButton::clicked, this, &TFrmObservInfFtp::btnImprimirClick);

    dbpriobfal = new QTableView(this);
    dbpriobfal->setObjectName(QStringLiteral("dbpriobfal"));
    dbpriobfal->setModel(m_grid.get());
    dbpriobfal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbpriobfal->setSelectionMode(QAbstractItemView::SingleSelection);
    dbpriobfal->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    dbpriobfal->verticalHeader()->hide();

    m_catalogue = new QSqlQueryModel(this);
    Gobser = new QTableView(this);
    Gobser->setObjectName(QStringLiteral("Gobser"));
    Gobser->setModel(m_catalogue);
    Gobser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gobser->setSelectionBehavior(QAbstractItemView::SelectRows);
    Gobser->setSelectionMode(QAbstractItemView::MultiSelection);
    Gobser->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Gobser->horizontalHeader()->setStretchLastSection(true);
    connect(Gobser->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TFrmObservInfFtp::GobserTitleClick);
    BtnAsigna = commandButton(QStringLiteral("ASIGNAR OBSERVACIONES"), "BtnAsigna");
    Btn_ninguno = commandButton(QStringLiteral("Borrar selección"), "Btn_ninguno");
    borrar2 = commandButton(QStringLiteral("BORRAR DATO"), "borrar2");
    connect(BtnAsigna, &QPushButton::clicked, this, &TFrmObservInfFtp::BtnAsignaClick);
    connect(Btn_ninguno, &QPushButton::clicked, this, &TFrmObservInfFtp::Btn_ningunoClick);
    connect(borrar2, &QPushButton::clicked, this, &TFrmObservInfFtp::borrar2Click);

    PGtys = new QTabWidget(this);
    PGtys->setObjectName(QStringLiteral("PGtys"));
    auto* page = new QWidget(PGtys);
    page->setObjectName(QStringLiteral("T1"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(Gobser, 1);
    auto* pageButtons = new QHBoxLayout;
    pageButtons->addWidget(BtnAsigna);
    pageButtons->addWidget(Btn_ninguno);
    pageButtons->addWidget(borrar2);
    pageLayout->addLayout(pageButtons);
    PGtys->addTab(page, QStringLiteral("OBSERVACIONES     ( número máximo: 4 )"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(90);
    lblcurso = label(QStringLiteral("lblcurso"), this);
    lblprofesor = label(QStringLiteral("lblprofesor"), this);
    lblgrupo2 = label(QStringLiteral("lblgrupo2"), this);
    lblgrupo = label(QStringLiteral("lblgrupo"), this);
    lblgrupo->hide();
    lbl_fechaeval = label(QStringLiteral("lbl_fechaeval"), this);
    P1 = label(QStringLiteral("P1"), this);
    P1->setAlignment(Qt::AlignCenter);
    P1->setStyleSheet(
        QStringLiteral("background: #fff8c0; border: 1px solid gray; padding: 8px; font-weight: bold"));
    P1->hide();

    auto* top = new QGridLayout;
    auto* yearLabel = new QLabel(QStringLiteral("Curso académico"), this);
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBEvalOF);
    auto* groupLabel = new QLabel(QStringLiteral("Grupo"), this);
    groupLabel->setBuddy(CBGruposOF);
    auto* dateLabel = new QLabel(QStringLiteral("Fecha de evaluación:"), this);
    top->addWidget(yearLabel, 0, 0);
    top->addWidget(dbannoof, 1, 0);
    top->addWidget(Rgcurso, 0, 1, 2, 1);
    top->addWidget(groupLabel, 0, 2);
    top->addWidget(CBGruposOF, 1, 2);
    top->addWidget(evalLabel, 0, 3);
    top->addWidget(CBEvalOF, 1, 3);
    top->addWidget(btn_cargar, 0, 4, 2, 1);
    top->addWidget(btn_grabar, 0, 5, 2, 1);
    top->addWidget(btnImprimir, 0, 6, 2, 1);
    top->addWidget(RzBitBtn1, 0, 7, 2, 1);
    auto* info = new QHBoxLayout;
    info->addWidget(lblprofesor);
    info->addWidget(lblgrupo2);
    info->addWidget(lblcurso);
    info->addStretch(1);
    info->addWidget(dateLabel);
    info->addWidget(lbl_fechaeval);
    auto* middle = new QHBoxLayout;
    middle->addWidget(dbpriobfal, 3);
    middle->addWidget(PGtys, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(info);
    layout->addWidget(P1);
    layout->addLayout(middle, 1);
    layout->addWidget(Memo1);
    resize(1100, 640);
}

bool TFrmObservInfFtp::identificaTutor() {
    return identify();
}

void TFrmObservInfFtp::FormShow() {
    const QString teacher = lblprofesor->text();
    const QString group = lblgrupo2->text();
    lblprofesor->clear();
    lblgrupo2->clear();
    lblcurso->clear();
    if (!tz::evaluation::compruebaCentro(this, m_context.school, m_context.centre))
        return;
    lblprofesor->setText(teacher);
    lblgrupo2->setText(group);
    for (QWidget* w : std::initializer_list<QWidget*>{Rgcurso, CBEvalOF, btn_grabar, btn_cargar, btnImprimir})
        w->setEnabled(false);
    estadoinicial();
    paintSaveButton();
    const QString grupo = lblgrupo->text();
    if (grupo.isEmpty())
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{btn_grabar, btn_cargar, CBEvalOF, Rgcurso})
        w->setEnabled(true);
    CBGruposOF->clear();
    CBGruposOF->addItem(grupo);
    CBGruposOF->setCurrentIndex(0);
    try {
        m_lastCourse =
            m_courses.offer(tz::preschool::coursesOfGroup(m_context.school, m_context.schoolYear, grupo));
        lblcurso->setText(QStringLiteral("Curso: ") + selectedCourse());
    } catch (const tz::Error&) {
        Avisos::current().error(this, QStringLiteral("Profesor que no es de Infantil"));
    }
}

QString TFrmObservInfFtp::selectedCourse() const {
    return m_courses.checked();
}

void TFrmObservInfFtp::addLine(const QString& line) {
    Memo1->appendPlainText(line);
}

void TFrmObservInfFtp::estadoinicial() {
    PGtys->setCurrentIndex(0);
    PGtys->setEnabled(false);
}

void TFrmObservInfFtp::forgetLoad() {
    m_grid->setRows({});
    m_cycle->reset();
    m_loadedOk = false;
    lbl_fechaeval->clear();
    estadoinicial();
}

bool TFrmObservInfFtp::isModified() const {
    return m_cycle->isModified();
}

bool TFrmObservInfFtp::observationsEnabled() const {
    return m_loadedOk && PGtys->isEnabled();
}

QStringList TFrmObservInfFtp::codes(int row) const {
    QStringList list;
    for (const QString& field : PreschoolObservations::fields())
        list << m_grid->value(row, field);
    return list;
}

int TFrmObservInfFtp::students() const {
    return m_grid->rowCount();
}

bool TFrmObservInfFtp::hasUnsentWork() const {
    return hasWorkToSend();
}

bool TFrmObservInfFtp::hasWorkToSend() const {
    return m_cycle->isModified() || (m_cycle->isLoaded() && m_observations->unsentStudents() > 0);
}

void TFrmObservInfFtp::removeExchangeFiles() {
    tz::sys::removeMatching(m_context.workFolder, m_context.workFolder, {QStringLiteral("*.csv")});
}

void TFrmObservInfFtp::RgcursoClick(int index) {
    if (m_restoring)
        return;
    if (index == m_lastCourse && m_cycle->isModified())
        return;
    if (index != m_lastCourse && !confirmChange(DiscardingChange::Course)) {
        m_restoring = true;
        m_courses.check(m_lastCourse);
        m_restoring = false;
        return;
    }
    m_lastCourse = index;
    lblcurso->setText(QStringLiteral("Curso: ") + selectedCourse());
    forgetLoad();
}

void TFrmObservInfFtp::CBEvalOFChange(int index) {
    if (index != m_lastEval && !confirmChange(DiscardingChange::Evaluation)) {
        CBEvalOF->setCurrentIndex(m_lastEval);
        return;
    }
    m_lastEval = index;
    forgetLoad();
}

void TFrmObservInfFtp::openCatalogue(const QString& order) {
    QSqlQuery q =
        tz::db::run(m_context.school, QStringLiteral("SELECT codigo, texto FROM vdrobserva WHERE tipo IN "
                                                     "('C', 'I') ORDER BY ") +
                                          order);
    m_catalogue->setQuery(std::move(q));
    m_catalogue->setHeaderData(0, Qt::Horizontal, QStringLiteral("Cod."));
    m_catalogue->setHeaderData(1, Qt::Horizontal, QStringLiteral("Texto"));
}

void TFrmObservInfFtp::GobserTitleClick(int column) {
    openCatalogue(column == 0 ? QStringLiteral("codigo") : QStringLiteral("texto"));
}

void TFrmObservInfFtp::btn_cargarClick() {
    if (!confirmChange(DiscardingChange::Reload))
        return;
    const GroupSelection selection{m_context.schoolYear, CBGruposOF->currentText().toUpper(),
                                   selectedCourse(), CBEvalOF->currentText()};
    if (selection.curso.isEmpty() || selection.grupo.isEmpty() || selection.nEval.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato\r\nGrupo\r\nCurso\r\nEvaluación"));
        return;
    }
    try {
        forgetLoad();
        tz::exchange::TransferStatus status;
        status.addLine = [this](const QString& line) { addLine(line); };
        {
            tz::exchange::TransferRequest check{
                QStringLiteral("observinf"),
                tz::preschool::PreschoolGradeFile::archivoNotasInfantil(selection), m_context.centre};
            Tfrmftpnotas checker(check, *m_connection, this);
            checker.setStatus(status);
            if (!checker.existefichero(m_context.centre, check.fileName)) {
                Avisos::current().warn(this, kNoGrades);
                addLine(kNoGrades + u'.');
                btn_grabar->setEnabled(false);
                return;
            }
        }
        openCatalogue(QStringLiteral("codigo"));
        m_observations->build(selection, tz::preschool::students(m_context.school, selection.anno,
                                                                 selection.curso, selection.grupo));
        btnImprimir->setEnabled(true);

        removeExchangeFiles();
        const QString fileName =
            tz::preschool::PreschoolObservationFile::archivoObservacionesInfantil(selection);
        auto channel = std::make_unique<tz::evaluation::WindowChannel>(
            tz::exchange::TransferRequest{QStringLiteral("observinf"), fileName, m_context.centre}, status,
            *m_connection,
            tz::exchange::LockOwner::onThisMachine(m_context.teacherName.isEmpty() ? m_context.dni
                                                                                   : m_context.teacherName),
            this);
        P1->setText(QStringLiteral("Cargando datos..."));
        P1->show();
        QApplication::processEvents();
        tz::exchange::TransferResult result;
        bool merged = false;
        try {
            tz::evaluation::ExchangeChannel* raw = channel.get();
            result = m_cycle->load(std::move(channel), [this, raw, &merged] {
                const auto file = tz::preschool::PreschoolObservationFile::read(raw->localFile());
                m_observations->merge(file, false);
                merged = !file.lines.isEmpty();
            });
        } catch (...) {
            P1->hide();
            throw;
        }
        P1->hide();
        // Whatever came from the server, the codes this computer has not sent stay as they were given.
        if (const int unsent = m_observations->restoreUnsent(); unsent > 0)
            addLine(tz::evaluation::unsentLine(unsent));
        paintSaveButton();
        if (result.outcome != TransferOutcome::Downloaded && result.outcome != TransferOutcome::NotOnServer) {
            m_cycle->reset();
            return;
        }
        if (merged) {
            const std::optional<QDate> date = tz::preschool::evaluationDate(m_context.school, selection.anno,
                                                                            selection.curso, selection.nEval);
            if (date)
                lbl_fechaeval->setText(date->toString(QStringLiteral("dd/MM/yyyy")));
        }
        m_loadedOk = true;
        btn_grabar->setEnabled(true);
        PGtys->setEnabled(true);
        if (m_grid->rowCount() > 0)
            dbpriobfal->setCurrentIndex(m_grid->index(0, 0));
    } catch (const tz::Error& error) {
        m_cycle->reset();
        m_loadedOk = false;
        Avisos::current().error(this, error.message());
    }
}

void TFrmObservInfFtp::BtnAsignaClick() {
    if (!observationsEnabled() || m_grid->rowCount() == 0 || m_catalogue->rowCount() == 0)
        return;
    QModelIndexList chosen = Gobser->selectionModel()->selectedRows(0);
    std::sort(chosen.begin(), chosen.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList codes;
    for (const QModelIndex& index : std::as_const(chosen))
        codes << index.data().toString();
    if (codes.isEmpty() || codes.size() > 4) {
        Avisos::current().warn(this,
                               QStringLiteral("Por favor, revise el número de observaciones seleccionadas"));
        return;
    }
    const int row = std::max(0, dbpriobfal->currentIndex().row());
    m_observations->assign(row, codes);
    if (row + 1 < m_grid->rowCount()) {
        dbpriobfal->setCurrentIndex(m_grid->index(row + 1, 0));
        return;
    }
    Avisos::current().inform(this, QStringLiteral("Último item. ¡ATENCIÓN! Volvemos al primero"));
    dbpriobfal->setCurrentIndex(m_grid->index(0, 0));
}

void TFrmObservInfFtp::Btn_ningunoClick() {
    Gobser->clearSelection();
}

void TFrmObservInfFtp::borrar2Click() {
    const QModelIndex current = dbpriobfal->currentIndex();
    if (!observationsEnabled() || m_grid->rowCount() == 0 || !current.isValid() || current.column() < 1)
        return;
    m_observations->remove(current.row(), current.column());
    dbpriobfal->setFocus();
}

void TFrmObservInfFtp::btn_grabarClick() {
    if (!hasWorkToSend() || !m_cycle->isLoaded() || !m_loadedOk)
        return;
    if (!Avisos::current().ask(this, QStringLiteral("Atención"),
                               QStringLiteral("Los datos actuales se grabarán.\n¿Desea continuar?")))
        return;
    P1->setText(QStringLiteral("Enviando datos..."));
    P1->show();
    QApplication::processEvents();
    try {
        const ExchangeSave::Result result = m_cycle->save(m_observations->saveSteps(
            *m_cycle->channel(), [this](const QString& line) { addLine(line); },
            [this] { return tz::evaluation::askSendEmpty(this); }));
        if (result.outcome == ExchangeSave::Outcome::Sent)
            m_grid->setModified(false);
        else if (!result.message.isEmpty())
            Avisos::current().warn(this, result.message);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    P1->hide();
    paintSaveButton();
}

void TFrmObservInfFtp::done(int result) {
    m_cycle->reset();
    try {
        removeExchangeFiles();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    EvaluationWindow::done(result);
}

void TFrmObservInfFtp::btnImprimirClick() {
    if (m_grid->rowCount() == 0)
        return;
    const GroupSelection& loaded = m_observations->selection();
    const tz::preschool::ListingHeader header{loaded.grupo, loaded.curso, loaded.anno, loaded.nEval,
                                              lblprofesor->text()};
    const QSqlDatabase db = m_context.school;
    tz::ui::showReport([this, db, header] { return tz::preschool::observationListing(db, *m_grid, header); },
                       tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Observaciones"), loaded.grupo, loaded.nEval));
    dbpriobfal->setCurrentIndex(m_grid->index(0, 0));
}
