/*
 * Lets the tutor of a pre-school group assign up to four catalogue observations to each student
 * for a course and evaluation, then saves them through the server exchange. A load first checks
 * that the group's grade file exists on the server. It then builds the grid of students through
 * the observations helper, downloads and merges the observation file, and restores codes this
 * computer has not sent. Assigning, deleting and saving open only after a load whose download
 * succeeded or found no file. m_grid is shared by the helper, the table and the listing report,
 * while forgetLoad empties it together with the cycle.
 */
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
#include "platform/ui/named.h"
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

// Shown and written to the memo when the server has no grade file for the chosen group.
const QString kNoGrades = QStringLiteral("No hay calificaciones de ese grupo: no se puede continuar");

// Texts of the questions asked before a reload or a leave would discard changes.
DiscardQuestions observationQuestions() {
    DiscardQuestions questions;
    questions.reload = QStringLiteral(
        "Ha habido cambios de calificaciones, si carga datos de nuevo, se perderán. ¿Desea continuar?");
    questions.leave = QStringLiteral(
        "Han habido cambios de observaciones, si carga datos de nuevo, se perderán. ¿Desea continuar?");
    return questions;
}

} // namespace

TFrmObservInfFtp::TFrmObservInfFtp(const RunContext& context, QWidget* parent)
    : PreschoolTutorWindow(context, parent, observationQuestions(), QStringLiteral("observinf"), "CBGruposOF",
                           "CBEvalOF"),
      m_observations(std::make_unique<PreschoolObservations>(context.school, *m_grid)) {
    setObjectName(QStringLiteral("TFrmObservInfFtp"));
    setWindowTitle(QStringLiteral("Observaciones educación infantil"));
    m_observations->setUpColumns();
    build();
}

TFrmObservInfFtp::~TFrmObservInfFtp() = default;

void TFrmObservInfFtp::build() {
    dbannoof = tz::ui::named(new QLabel(m_context.schoolYear, this), "dbannoof");
    CBGruposOF = groupChoice();
    CBEvalOF = evaluationChoice();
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
    // The grid is read-only; codes change only through the assign and delete buttons.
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
    // The selected catalogue rows are what BtnAsigna assigns, so several can be picked at once.
    Gobser->setSelectionMode(QAbstractItemView::MultiSelection);
    Gobser->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    Gobser->horizontalHeader()->setStretchLastSection(true);
    // Clicking a header re-sorts the catalogue: column 0 by codigo, any other by texto.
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

    addCaptions();
    lbl_fechaeval = tz::ui::named(new QLabel(this), "lbl_fechaeval");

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

void TFrmObservInfFtp::FormShow() {
    // Nothing opens if the centre check fails. Course, evaluation, load, save and print start
    // disabled, and the widgets to reopen are handed to offerGroup.
    if (!checkCentre())
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{Rgcurso, CBEvalOF, btn_grabar, btn_cargar, btnImprimir})
        w->setEnabled(false);
    estadoinicial();
    paintSaveButton();
    offerGroup({btn_grabar, btn_cargar, CBEvalOF, Rgcurso});
}

// The observation tab goes back to its first page and stays disabled until a load succeeds.
void TFrmObservInfFtp::estadoinicial() {
    PGtys->setCurrentIndex(0);
    PGtys->setEnabled(false);
}

void TFrmObservInfFtp::forgetLoad() {
    // Empties the grid, resets the cycle and the load flag, clears the date and disables the tab,
    // so nothing from a previous selection can be assigned or saved.
    m_grid->setRows({});
    m_cycle->reset();
    m_loadedOk = false;
    lbl_fechaeval->clear();
    estadoinicial();
}

bool TFrmObservInfFtp::observationsEnabled() const {
    // Both are needed: the load flag and an enabled tab.
    return m_loadedOk && PGtys->isEnabled();
}

// Codes of one row in the order of PreschoolObservations::fields.
QStringList TFrmObservInfFtp::codes(int row) const {
    QStringList list;
    for (const QString& field : PreschoolObservations::fields())
        list << m_grid->value(row, field);
    return list;
}

int TFrmObservInfFtp::students() const {
    return m_grid->rowCount();
}

bool TFrmObservInfFtp::hasWorkToSend() const {
    // Work counts as edits in the cycle, or, once loaded, any student recorded as unsent.
    return m_cycle->isModified() || (m_cycle->isLoaded() && m_observations->unsentStudents() > 0);
}

void TFrmObservInfFtp::RgcursoClick(int index) {
    chooseCourse(index);
}

void TFrmObservInfFtp::CBEvalOFChange(int index) {
    chooseEvaluation(index);
}

// Only types 'C' and 'I' are listed; order is appended as given and is only ever codigo or texto.
// Resetting the model's query also clears the catalogue selection.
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
    // A reload may discard edits, so the user is asked first; declining leaves everything as it
    // was.
    if (!confirmChange(DiscardingChange::Reload))
        return;
    const std::optional<GroupSelection> chosen = chosenSelection();
    if (!chosen)
        return;
    const GroupSelection& selection = *chosen;
    try {
        // The old load is dropped before the checks, so a missing grade file or an error leaves an
        // empty grid and a closed tab.
        forgetLoad();
        {
            // Observations are only loaded when the group's grade file exists on the server;
            // otherwise save is disabled and the load stops.
            tz::exchange::TransferRequest check{
                QStringLiteral("observinf"),
                tz::preschool::PreschoolGradeFile::archivoNotasInfantil(selection), m_context.centre};
            Tfrmftpnotas checker(check, *m_connection, this);
            checker.setStatus(status());
            if (!checker.existefichero(m_context.centre, check.fileName)) {
                Avisos::current().warn(this, kNoGrades);
                addLine(kNoGrades + u'.');
                btn_grabar->setEnabled(false);
                return;
            }
        }
        // The catalogue opens sorted by code. The grid is built from the selection's students
        // before the download, so the merged file lands on existing rows.
        openCatalogue(QStringLiteral("codigo"));
        m_observations->build(selection, tz::preschool::students(m_context.school, selection.anno,
                                                                 selection.curso, selection.grupo));
        btnImprimir->setEnabled(true);

        bool merged = false;
        const tz::exchange::TransferResult result =
            load(QStringLiteral("observinf"),
                 tz::preschool::PreschoolObservationFile::archivoObservacionesInfantil(selection),
                 [this, &merged](const QString& localFile) {
                     const auto file = tz::preschool::PreschoolObservationFile::read(localFile);
                     m_observations->merge(file, false);
                     // merged is set only when the downloaded file had lines.
                     merged = !file.lines.isEmpty();
                 });
        // Whatever came from the server, the codes this computer has not sent stay as they were given.
        if (const int unsent = m_observations->restoreUnsent(); unsent > 0)
            addLine(tz::evaluation::unsentLine(unsent));
        paintSaveButton();
        // For any outcome other than downloaded or not on server, the cycle is reset. The grid
        // stays built and printable, but assigning and saving stay closed.
        if (result.outcome != TransferOutcome::Downloaded && result.outcome != TransferOutcome::NotOnServer) {
            m_cycle->reset();
            return;
        }
        // The evaluation date is shown only when lines were merged, and only if one is stored for
        // that year, course and evaluation.
        if (merged) {
            const std::optional<QDate> date = tz::preschool::evaluationDate(m_context.school, selection.anno,
                                                                            selection.curso, selection.nEval);
            if (date)
                lbl_fechaeval->setText(date->toString(QStringLiteral("dd/MM/yyyy")));
        }
        m_loadedOk = true;
        btn_grabar->setEnabled(true);
        PGtys->setEnabled(true);
        // Selecting the first row gives BtnAsigna a starting student.
        if (m_grid->rowCount() > 0)
            dbpriobfal->setCurrentIndex(m_grid->index(0, 0));
    } catch (const tz::Error& error) {
        // An error resets the cycle and the flag, so the grid cannot be saved.
        m_cycle->reset();
        m_loadedOk = false;
        Avisos::current().error(this, error.message());
    }
}

void TFrmObservInfFtp::BtnAsignaClick() {
    // Needs an open load, at least one student and a loaded catalogue.
    if (!observationsEnabled() || m_grid->rowCount() == 0 || m_catalogue->rowCount() == 0)
        return;
    QModelIndexList chosen = Gobser->selectionModel()->selectedRows(0);
    // Sorting by row puts the codes in catalogue display order rather than the order in which they
    // were clicked.
    std::sort(chosen.begin(), chosen.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList codes;
    for (const QModelIndex& index : std::as_const(chosen))
        codes << index.data().toString();
    // One to four codes are accepted; five selected rows, for example, gives the warning and
    // assigns nothing.
    if (codes.isEmpty() || codes.size() > 4) {
        Avisos::current().warn(this,
                               QStringLiteral("Por favor, revise el número de observaciones seleccionadas"));
        return;
    }
    // With no current cell the row is -1, which becomes 0, the first student.
    const int row = std::max(0, dbpriobfal->currentIndex().row());
    m_observations->assign(row, codes);
    // After assigning, the cursor moves to the next student. With three students, row 2 gives 2 +
    // 1 = 3, which is not below 3, so the cursor wraps to row 0 with a notice.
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
    // Only cells from column 1 on are removed; a cell in column 0 or no current cell does nothing.
    if (!observationsEnabled() || m_grid->rowCount() == 0 || !current.isValid() || current.column() < 1)
        return;
    m_observations->remove(current.row(), current.column());
    // Focus returns to the grid, so the user can move to the next cell by keyboard.
    dbpriobfal->setFocus();
}

// The observations a save would record as unsent before its upload, recorded the same way.
void TFrmObservInfFtp::keepUnsavedWork() {
    // Only acts when a load exists and the grid was edited; the empty callbacks mean nothing is
    // logged or asked here.
    if (m_observations && m_cycle->isLoaded() && m_grid->isModified())
        m_observations->saveSteps(*m_cycle->channel(), {}, {}).recordUnsent();
}

void TFrmObservInfFtp::btn_grabarClick() {
    // Saving requires something to send and a load that reached the server.
    if (!hasWorkToSend() || !m_cycle->isLoaded() || !m_loadedOk)
        return;
    // The save steps write their lines to the memo and ask the user before sending an empty file.
    askAndSave([this] {
        return m_cycle->save(m_observations->saveSteps(
            *m_cycle->channel(), [this](const QString& line) { addLine(line); },
            [this] { return tz::evaluation::askSendEmpty(this); }));
    });
}

void TFrmObservInfFtp::btnImprimirClick() {
    // An empty grid prints nothing.
    if (m_grid->rowCount() == 0)
        return;
    // The header comes from the selection the grid was built for, not from the combos, which may
    // have changed since the load.
    const GroupSelection& loaded = m_observations->selection();
    const tz::preschool::ListingHeader header{loaded.grupo, loaded.curso, loaded.anno, loaded.nEval,
                                              lblprofesor->text()};
    const QSqlDatabase db = m_context.school;
    // The producer captures the window and reads m_grid when the report is built.
    tz::ui::showReport([this, db, header] { return tz::preschool::observationListing(db, *m_grid, header); },
                       tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Observaciones"), loaded.grupo, loaded.nEval));
    dbpriobfal->setCurrentIndex(m_grid->index(0, 0));
}
