/*
 * Lets a tutor load one group's student observations for a chosen course and evaluation from the
 * server, attach codes from a catalogue to each student, and send them back. FormShow unlocks the
 * window only after the centre check passes and the identification (wired in the constructor
 * through identifiesAs) has marked the tutor with "S". btn_cargarClick fetches the group file
 * through the EvaluationCycle, merges it into the tables, then refills the catalogue and the grid
 * and records the selection in m_loaded. btn_grabarClick saves only while the course, group and
 * evaluation still match m_loaded. m_unsent overlays, and then keeps, codes that this computer has
 * not yet sent.
 */
#include "tfrmobservsecftp.h"

#include "data/reporttitle.h"
#include "evaluation/common/compruebacentro.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/evaluationdate.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/other/secondary/secondarylistings.h"
#include "exchange/serverconnection.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

using tz::evaluation::DiscardingChange;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;
using tz::evaluation::secondary::SecondaryObservations;
namespace secondary = tz::evaluation::secondary;

namespace {

// Reloading and leaving share one warning text, so closing the window with changed observations
// asks the same question as a new load.
tz::evaluation::DiscardQuestions questions() {
    tz::evaluation::DiscardQuestions q;
    q.reload =
        QStringLiteral("Han habido cambios de observaciones, si carga datos de nuevo, se perderán. ¿Desea "
                       "continuar?");
    q.leave = q.reload;
    return q;
}

} // namespace

// Builds the models, the load cycle and the server connection before the widgets, because
// followsCycle and the grid view need them.
Tfrmobservsecftp::Tfrmobservsecftp(const RunContext& context, QWidget* parent)
    : EvaluationWindow(context, parent) {
    setObjectName(QStringLiteral("Tfrmobservsecftp"));
    setWindowTitle(QStringLiteral("Introducción de observaciones"));
    resize(1100, 700);

    m_grid = new GradeGridModel(this);
    m_grid->setColumns(SecondaryObservations::columns());
    m_cycle = new tz::evaluation::EvaluationCycle(m_context.school, questions(), this);
    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    // Top band.
    auto* annoLabel = new QLabel(QStringLiteral("Curso académico"), this);
    dbannoof = tz::ui::named(new QLabel(m_context.schoolYear, this), "dbannoof");
    lcen = tz::ui::hiddenLabel(this, QStringLiteral("lcen"), m_context.centre);
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");
    // The connection mark starts as "SI". Each load sets it to "SI" again before the transfer
    // status is built from it and Memo1.
    lblconex = tz::ui::hiddenLabel(this, QStringLiteral("lblconex"), QStringLiteral("SI"));
    // The course box has two options, S1 and S2, with ids 1 and 2. courseChosen and FormShow both
    // depend on those ids.
    const CourseBox courseChoice = courseBox(QLatin1Char('S'), 2);
    Rgcurso = courseChoice.box;
    cursos = courseChoice.options;
    CBGruposOF = tz::ui::named(new QComboBox(this), "CBGruposOF");
    auto* grupoLabel = new QLabel(QStringLiteral("Grupo"), this);
    grupoLabel->setBuddy(CBGruposOF);
    CBEvalOF = tz::ui::named(new QComboBox(this), "CBEvalOF");
    CBEvalOF->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                        QStringLiteral("5"), QStringLiteral("F"), QStringLiteral("R")});
    // No evaluation is selected at first. The empty-text check in btn_cargarClick therefore
    // refuses a load until the tutor picks one.
    CBEvalOF->setCurrentIndex(-1);
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBEvalOF);
    btnSalir = commandButton(QStringLiteral("SALIR"), "btnSalir");
    auto* banda = new QHBoxLayout;
    for (QWidget* w :
         {static_cast<QWidget*>(annoLabel), static_cast<QWidget*>(dbannoof), static_cast<QWidget*>(Rgcurso),
          static_cast<QWidget*>(grupoLabel), static_cast<QWidget*>(CBGruposOF),
          static_cast<QWidget*>(evalLabel), static_cast<QWidget*>(CBEvalOF)})
        banda->addWidget(w);
    banda->addStretch(1);
    banda->addWidget(btnSalir);

    btn_cargar = commandButton(QStringLiteral("(1) CARGAR DATOS"), "btn_cargar");
    btn_grabar = commandButton(QStringLiteral("(2) GRABAR"), "btn_grabar");
    followsCycle(m_cycle, btn_grabar, m_grid);
    Memo1 = tz::ui::named(new QPlainTextEdit(this), "Memo1");
    // The memo only collects status lines: from identification, from the merge count, from the
    // unsent overlay and from each save step.
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(80);
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblprofesor->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblcurso = tz::ui::named(new QLabel(this), "lblcurso");
    auto* fechaLabel = new QLabel(QStringLiteral("Fecha de evaluación:"), this);
    lbl_fechaeval = tz::ui::named(new QLabel(this), "lbl_fechaeval");
    auto* comandos = new QGridLayout;
    comandos->addWidget(btn_cargar, 0, 0);
    comandos->addWidget(btn_grabar, 1, 0);
    comandos->addWidget(Memo1, 0, 1, 2, 1);
    comandos->addWidget(lblprofesor, 0, 2);
    comandos->addWidget(lblgrupo2, 1, 2);
    comandos->addWidget(lblcurso, 0, 3);
    comandos->addWidget(fechaLabel, 1, 3);
    comandos->addWidget(lbl_fechaeval, 1, 4);
    comandos->setColumnStretch(1, 1);

    // Left: the students and their codes.
    RzBitBtn2 = commandButton(QStringLiteral("IMPRIMIR"), "RzBitBtn2");
    borrar2 = commandButton(QStringLiteral("BORRAR DATO"), "borrar2");
    dbsecobfal = tz::ui::named(new QTableView(this), "dbsecobfal");
    dbsecobfal->setModel(m_grid);
    // The grid cannot be typed into. Its cells change only through BtnAsignaClick and
    // borrar2Click.
    dbsecobfal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbsecobfal->setSelectionMode(QAbstractItemView::SingleSelection);
    dbsecobfal->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbsecobfal->setStyleSheet(
        QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
    auto* izquierda = new QVBoxLayout;
    auto* botones = new QHBoxLayout;
    botones->addWidget(RzBitBtn2);
    botones->addWidget(borrar2);
    botones->addStretch(1);
    izquierda->addLayout(botones);
    izquierda->addWidget(dbsecobfal, 1);

    // Right: the catalogue.
    PGobs = tz::ui::named(new QTabWidget(this), "PGobs");
    auto* page = new QWidget(PGobs);
    BtnAsigna = commandButton(QStringLiteral("ASIGNAR OBSERVACIONES"), "BtnAsigna", page);
    Btn_ninguno = commandButton(QStringLiteral("Borrar selección"), "Btn_ninguno", page);
    // The catalogue has two columns. The first holds the checkable code, the second the text.
    // checkedCodes and marcaObservaciones read and write the check state of the first column.
    m_catalogue = new QStandardItemModel(0, 2, this);
    m_catalogue->setHorizontalHeaderLabels({QStringLiteral("Cod."), QStringLiteral("Texto")});
    Gobser = tz::ui::named(new QTableView(page), "Gobser");
    Gobser->setModel(m_catalogue);
    Gobser->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gobser->setSelectionBehavior(QAbstractItemView::SelectRows);
    Gobser->horizontalHeader()->setStretchLastSection(true);
    Gobser->setColumnWidth(0, 60);
    auto* pageLayout = new QVBoxLayout(page);
    auto* pageButtons = new QHBoxLayout;
    pageButtons->addWidget(BtnAsigna);
    pageButtons->addWidget(Btn_ninguno);
    pageButtons->addStretch(1);
    pageLayout->addLayout(pageButtons);
    pageLayout->addWidget(Gobser, 1);
    // The limit actually enforced when assigning is the size of SecondaryObservations::fields(),
    // not the number in this caption.
    PGobs->addTab(page, QStringLiteral("OBSERVACIONES     ( número máximo: 4 )"));
    auto* centro = new QHBoxLayout;
    centro->addLayout(izquierda, 3);
    centro->addWidget(PGobs, 2);

    P1 = tz::ui::named(new QLabel(QStringLiteral("Cargando datos..."), this), "P1");
    P1->setStyleSheet(QStringLiteral("color: red; background: yellow; font-weight: bold; font-size: 14pt;"));
    // The notice stays hidden until showBusy displays it during a load or a save. Its text is set
    // just before each one.
    P1->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(banda);
    layout->addLayout(comandos);
    layout->addWidget(P1);
    layout->addLayout(centro, 1);

    // Laid out once here so the key column is already hidden before the first load.
    layOutGrid();
    connect(btn_cargar, &QPushButton::clicked, this, &Tfrmobservsecftp::btn_cargarClick);
    connect(btn_grabar, &QPushButton::clicked, this, &Tfrmobservsecftp::btn_grabarClick);
    connect(BtnAsigna, &QPushButton::clicked, this, &Tfrmobservsecftp::BtnAsignaClick);
    connect(Btn_ninguno, &QPushButton::clicked, this, &Tfrmobservsecftp::Btn_ningunoClick);
    connect(borrar2, &QPushButton::clicked, this, &Tfrmobservsecftp::borrar2Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfrmobservsecftp::RzBitBtn2Click);
    connect(btnSalir, &QPushButton::clicked, this, &Tfrmobservsecftp::btnSalirClick);
    // Identification writes the group, its caption, the teacher and the result mark into these
    // labels and appends its status lines to the memo. FormShow later reads lblgrupo and
    // lblidentif.
    identifiesAs(QStringLiteral("observsec"),
                 {.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); },
                  .group = lblgrupo,
                  .groupCaption = lblgrupo2,
                  .teacherCaption = lblprofesor,
                  .resultMark = lblidentif});
}

// However the window ends, the group file it fetched goes with it.
Tfrmobservsecftp::~Tfrmobservsecftp() {
    tz::evaluation::removeExchangeFiles();
}

// QButtonGroup::checkedId gives -1 when nothing is checked, which yields an empty course. Id 2
// gives "S2".
QString Tfrmobservsecftp::courseChosen() const {
    const int option = cursos->checkedId();
    return option > 0 ? QStringLiteral("S%1").arg(option) : QString();
}

// If the centre check fails, the method returns before anything is disabled. Otherwise every
// command is disabled, and only loading and the evaluation choice are enabled again, and only for
// an identified tutor. The group combo is filled with the tutor's single group and stays disabled.
void Tfrmobservsecftp::FormShow() {
    if (!tz::evaluation::compruebaCentro(this, m_context.school, m_context.centre, true))
        return;
    m_cycle->setModified(false);
    PGobs->setCurrentIndex(0);
    for (QWidget* w :
         {static_cast<QWidget*>(btn_cargar), static_cast<QWidget*>(btn_grabar),
          static_cast<QWidget*>(CBEvalOF), static_cast<QWidget*>(CBGruposOF), static_cast<QWidget*>(PGobs)})
        w->setEnabled(false);
    const QString grupo = lblgrupo->text();
    if (grupo.isEmpty())
        return;
    // The course is preselected from the group's prefix; for example, "S2B" checks option 2. A
    // group with neither prefix leaves the course unchecked.
    if (grupo.startsWith(u"S1"))
        cursos->button(1)->setChecked(true);
    else if (grupo.startsWith(u"S2"))
        cursos->button(2)->setChecked(true);
    // Any mark other than "S" leaves the window locked, with only SALIR usable.
    if (lblidentif->text() != u"S")
        return;
    btn_cargar->setEnabled(true);
    CBEvalOF->setEnabled(true);
    CBGruposOF->clear();
    CBGruposOF->addItem(grupo);
    CBGruposOF->setCurrentIndex(0);
    // This shows the course checked at this moment. It is empty if the prefix picked none.
    lblcurso->setText(QStringLiteral("Curso: ") + courseChosen());
    // The course box is shown only when the group has more than one course this year. If reading
    // the courses fails, the box keeps its visibility and the error is shown.
    try {
        // A mixed group: the tutor picks the course of the next load.
        Rgcurso->setVisible(
            SecondaryObservations::cursosGrupo(m_context.school, grupo, m_context.schoolYear).size() > 1);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

// The rows of a load reset the header: the key column is hidden and the widths set again.
void Tfrmobservsecftp::layOutGrid() {
    // Column 0 holds the key, column 1 the student's name, and the rest are the observation
    // columns.
    dbsecobfal->setColumnHidden(0, true);
    dbsecobfal->setColumnWidth(1, 230);
    for (int c = 2; c < m_grid->columnCount(); ++c)
        dbsecobfal->setColumnWidth(c, 115);
}

// Each load rebuilds the catalogue from the school's tables with every code unchecked, so checks
// from an earlier load are lost. m_observations is kept for the printed listing.
void Tfrmobservsecftp::openCatalogue() {
    m_observations = SecondaryObservations::catalogo(m_context.school);
    m_catalogue->removeRows(0, m_catalogue->rowCount());
    for (const SecondaryObservations::Observation& observation : std::as_const(m_observations)) {
        auto* code = new QStandardItem(observation.codigo);
        code->setCheckable(true);
        code->setCheckState(Qt::Unchecked);
        m_catalogue->appendRow({code, new QStandardItem(observation.texto)});
    }
}

void Tfrmobservsecftp::btn_cargarClick() {
    // The group and the evaluation are both required; the course may be empty.
    if (CBEvalOF->currentText().isEmpty() || CBGruposOF->currentText().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato\nGrupo\nEvaluación"));
        return;
    }
    // If confirmChange returns false, the grid and m_loaded are kept as they were.
    if (!confirmChange(DiscardingChange::Reload))
        return;
    const GroupSelection chosen{m_context.schoolYear, CBGruposOF->currentText(), courseChosen(),
                                CBEvalOF->currentText()};
    QString fileName;
    try {
        // The file name is worked out first. If it throws, no exchange file has been removed yet.
        fileName = GroupGradeFile::archivoNotasGrupo(chosen);
        // Earlier exchange files are removed so that the merge cannot read a copy left over from
        // another selection.
        tz::evaluation::removeExchangeFiles();
        lblconex->setText(QStringLiteral("SI"));
        const tz::exchange::TransferStatus status = transferStatus(Memo1, lblconex);
        auto channel = exchangeChannel(
            tz::exchange::TransferRequest{
                QStringLiteral("observasec"), fileName, m_context.centre, {}, false},
            status, *m_connection);
        const QString localFile = channel->localFile();
        P1->setText(QStringLiteral("Cargando datos..."));
        const auto notice = tz::ui::showBusy(P1);
        // The cycle runs the transfer and then this callback. The callback merges the fetched file
        // into the tables as observations and reports how many lines it skipped, for example "3
        // líneas del archivo no se han tomado".
        const tz::exchange::TransferResult result = m_cycle->load(std::move(channel), [&] {
            const GroupGradeFile::MergeResult merged =
                GroupGradeFile::actualizanotas(m_context.school, chosen, GroupGradeFile::read(localFile),
                                               GroupGradeFile::Variant::Observations);
            if (merged.skipped > 0)
                Memo1->appendPlainText(
                    QStringLiteral("%1 líneas del archivo no se han tomado: ilegibles, o de otro "
                                   "grupo, curso, evaluación o año")
                        .arg(merged.skipped));
        });
        if (result.outcome == tz::exchange::TransferOutcome::NoConnection ||
            result.outcome == tz::exchange::TransferOutcome::Failed) {
            // The grid keeps what it showed, but it is not this selection's: it cannot be saved.
            m_cycle->reset();
            m_loaded.reset();
            btn_grabar->setEnabled(false);
            return;
        }
        // The rows are read from the tables only after the merge, so they include what the server
        // sent. They are ordered by student name.
        openCatalogue();
        m_grid->setRows(SecondaryObservations::cargardatos(m_context.school, chosen),
                        GradeGridModel::RowOrder::ByName);
    } catch (const tz::Error& error) {
        m_cycle->reset();
        m_loaded.reset();
        btn_grabar->setEnabled(false);
        Avisos::current().error(this, error.message());
        return;
    }
    // Whatever came from the server, the codes this computer has not sent stay as they were given.
    try {
        // A failure in the unsent overlay does not undo the load. It only clears m_unsent and
        // shows the error.
        if (const int unsent =
                m_unsent.open(m_context.school, fileName, *m_grid, SecondaryObservations::fields());
            unsent > 0)
            Memo1->appendPlainText(tz::evaluation::unsentLine(unsent));
    } catch (const tz::Error& error) {
        m_unsent.reset();
        Avisos::current().error(this, error.message());
    }
    layOutGrid();
    // m_loaded is set only after a load has fully succeeded. btn_grabarClick compares the shown
    // selection against it.
    m_loaded = chosen;
    btn_grabar->setEnabled(true);
    PGobs->setEnabled(true);
    // The date comes from the evaluation table for the course and the upper-cased evaluation. When
    // it is not valid, today's date is shown instead. The dd/MM/yyyy text is parsed back when
    // saving.
    const QDate fecha =
        tz::evaluation::fechaEvaluacion(m_context.school, chosen.curso, chosen.nEval.toUpper(), chosen.anno);
    lbl_fechaeval->setText(
        (fecha.isValid() ? fecha : QDate::currentDate()).toString(QStringLiteral("dd/MM/yyyy")));
    // The cursor starts on the first student's first observation column, which is column 2.
    if (m_grid->rowCount() > 0)
        dbsecobfal->setCurrentIndex(m_grid->index(0, 2));
    // Both modified flags are cleared so that the freshly loaded rows do not count as changes to
    // be confirmed or saved.
    m_grid->setModified(false);
    m_cycle->setModified(false);
    paintSaveButton();
}

// Saving is refused when the grid is empty, and when the group, course or evaluation on screen
// differ from the ones last loaded.
void Tfrmobservsecftp::btn_grabarClick() {
    if (m_grid->rowCount() == 0)
        return;
    const GroupSelection shown{m_context.schoolYear, CBGruposOF->currentText(), courseChosen(),
                               CBEvalOF->currentText()};
    // The grid belongs to the selection of its load: saving it as another would put the codes in the
    // wrong evaluation.
    if (!m_loaded || !m_cycle->isLoaded() || *m_loaded != shown) {
        Avisos::current().warn(
            this, QStringLiteral("Los datos mostrados no son los del curso y la evaluación "
                                 "elegidos: cárguelos con \"(1) CARGAR DATOS\" antes de grabar."));
        return;
    }
    // The date is read back from the label, in the same format it was written in.
    const QDate fecha = QDate::fromString(lbl_fechaeval->text(), QStringLiteral("dd/MM/yyyy"));
    if (!Avisos::current().ask(this, QStringLiteral("Atención"),
                               QStringLiteral("Los datos actuales se grabarán.\n¿Desea continuar?")))
        return;
    // The steps capture locals by reference. This works only because runSave runs them before this
    // method returns.
    const GroupSelection selection = *m_loaded;
    const QString localFile = m_cycle->channel()->localFile();
    tz::evaluation::ExchangeSave::Steps steps;
    steps.mergeServerCopy = [&] {
        GroupGradeFile::actualizanotas(m_context.school, selection, GroupGradeFile::read(localFile),
                                       GroupGradeFile::Variant::Observations);
    };
    steps.unreadLines = [&] {
        return GroupGradeFile::ofSelection(m_context.school, selection, GroupGradeFile::read(localFile))
            .skipped;
    };
    // The tutor's own codes are written together with the keys that m_unsent still holds, so that
    // those entries are treated as unsent.
    steps.writeOwnWork = [&] {
        SecondaryObservations::grabar(m_context.school, *m_grid, selection, m_context.centre, fecha,
                                      m_unsent.keys());
    };
    steps.writeFile = [&] {
        return GroupGradeFile::write(m_context.school, selection, GroupGradeFile::Variant::Observations,
                                     localFile);
    };
    steps.confirmEmpty = [this] { return tz::evaluation::askSendEmpty(this); };
    steps.addLine = [this](const QString& line) { Memo1->appendPlainText(line); };
    // m_unsent adds its own steps to the same set before the save runs.
    m_unsent.addTo(steps, *m_grid);

    P1->setText(QStringLiteral("Enviando datos..."));
    const auto notice = tz::ui::showBusy(P1);
    runSave([&] { return m_cycle->save(steps); }, m_grid, steps.addLine);
    paintSaveButton();
    // After a save, the cursor returns to the first row and keeps its column when that is an
    // observation column. Column 4 stays 4; column 1 becomes 2.
    if (m_grid->rowCount() > 0)
        dbsecobfal->setCurrentIndex(m_grid->index(0, std::max(dbsecobfal->currentIndex().column(), 2)));
}

// Unsent work is judged from the unsaved changes and whether a load is held.
bool Tfrmobservsecftp::hasUnsentWork() const {
    return m_unsent.holdsWork(hayCambios(), m_cycle->isLoaded());
}

void Tfrmobservsecftp::keepUnsavedWork() {
    m_unsent.keepTyped(m_cycle->isLoaded(), *m_grid);
}

// Codes are collected in catalogue order, not in the order they were checked.
QStringList Tfrmobservsecftp::checkedCodes() const {
    QStringList codes;
    for (int row = 0; row < m_catalogue->rowCount(); ++row)
        if (m_catalogue->item(row, 0)->checkState() == Qt::Checked)
            codes.append(m_catalogue->item(row, 0)->text());
    return codes;
}

// Exactly the given codes end up checked. An empty list clears every check, which is what
// Btn_ningunoClick relies on.
void Tfrmobservsecftp::marcaObservaciones(const QStringList& codes) {
    for (int row = 0; row < m_catalogue->rowCount(); ++row) {
        QStandardItem* item = m_catalogue->item(row, 0);
        item->setCheckState(codes.contains(item->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

// Between one and fields().size() checked codes are assigned to the current student, or to row 0
// when there is no current cell. The checks are left in place.
void Tfrmobservsecftp::BtnAsignaClick() {
    if (m_grid->rowCount() == 0 || m_catalogue->rowCount() == 0)
        return;
    const QStringList codes = checkedCodes();
    if (codes.isEmpty() || codes.size() > SecondaryObservations::fields().size()) {
        Avisos::current().warn(this,
                               QStringLiteral("Por favor, revise el número de observaciones seleccionadas"));
        return;
    }
    const QModelIndex current = dbsecobfal->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    SecondaryObservations::assign(*m_grid, row, codes);
    // The cursor steps one observation column to the right (after the fourth, back to the first) and
    // on to the next student; the selection stays for the next one.
    const int column =
        current.isValid() && current.column() >= 2 && current.column() < 5 ? current.column() + 1 : 2;
    // The row is clamped to the last one. In 8 rows, from row 7 column 5, the cursor stays on row
    // 7 and wraps to column 2.
    dbsecobfal->setCurrentIndex(m_grid->index(std::min(row + 1, m_grid->rowCount() - 1), column));
}

void Tfrmobservsecftp::Btn_ningunoClick() {
    marcaObservaciones({});
}

// Column 0 (key) and column 1 (name) are ignored. The observation column is passed less one, so
// column 2 goes to remove as 1.
void Tfrmobservsecftp::borrar2Click() {
    const QModelIndex current = dbsecobfal->currentIndex();
    if (m_grid->rowCount() == 0 || !current.isValid() || current.column() < 2)
        return;
    SecondaryObservations::remove(*m_grid, current.row(), current.column() - 1);
    dbsecobfal->setFocus();
}

// The listing is built from the grid and the catalogue of the last load. The selection texts are
// copied now, so later changes to the combos do not alter them.
void Tfrmobservsecftp::RzBitBtn2Click() {
    if (m_grid->rowCount() == 0)
        return;
    const secondary::ListingValues values{CBGruposOF->currentText(), courseChosen(),
                                          m_context.schoolYear,      CBEvalOF->currentText(),
                                          lblprofesor->text(),       {}};
    tz::ui::showReport(
        [this, values] { return secondary::listadoObservaciones(*m_grid, m_observations, values); },
        tz::ui::fullPreview(), this,
        tz::data::reportTitle(QStringLiteral("Observaciones"), CBGruposOF->currentText(),
                              CBEvalOF->currentText()));
    // After printing, the cursor goes to the first row and keeps its column, but at least column
    // 1.
    dbsecobfal->setCurrentIndex(m_grid->index(0, std::max(dbsecobfal->currentIndex().column(), 1)));
}

void Tfrmobservsecftp::btnSalirClick() {
    leave();
}

// Closing removes the fetched exchange files, as the destructor also does.
void Tfrmobservsecftp::closing() {
    tz::evaluation::removeExchangeFiles();
}
