/*
 * The window where teachers grade key competences. The teacher picks a group, an evaluation and,
 * for mixed groups, a course. "CARGAR DATOS" reads the law, scale and competence names, builds a
 * new `CompetenceGrades` on the shared grid model, fetches the exchange file through the
 * evaluation cycle and fills the grid. Scale buttons write the current cell and move on, the clear
 * buttons empty cells, "GRABAR DATOS" runs the shared save, and "Imprimir" previews the listing.
 * The `...Anterior` fields remember the last accepted choices so a refused discard can restore
 * them, and grading and saving need `m_cycle->isLoaded()`.
 */
#include "tfrmcompeteso.h"

#include "data/appsettings.h"
#include "data/reporttitle.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/other/competences/competencefile.h"
#include "evaluation/other/competences/competencegrades.h"
#include "evaluation/other/competences/competencelisting.h"
#include "exchange/serverconnection.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

using tz::competences::CompetenceFile;
using tz::competences::CompetenceGrades;
using tz::competences::CompetenceLaw;
using tz::evaluation::DiscardingChange;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;

namespace {

// In the grid as this window lays it out, column 0 is the hidden key and column 1 the name, so
// grades start at column 2.
constexpr int kFirstCompetenceColumn = 2;

tz::evaluation::DiscardQuestions competenceQuestions() {
    tz::evaluation::DiscardQuestions questions;
    // Reloading and switching the evaluation both ask the same question.
    questions.reload = QStringLiteral(
        "Ha habido cambios de calificaciones, si carga datos de nuevo, se perderán. ¿Desea continuar?");
    questions.evaluation = questions.reload;
    return questions;
}

// These grids only display the competence names and the scale. The window never edits them.
QTableWidget* listGrid(const QStringList& titles, QWidget* parent, const char* name) {
    auto* grid = tz::ui::named(new QTableWidget(0, int(titles.size()), parent), name);
    grid->setHorizontalHeaderLabels(titles);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

// A row with fewer strings than columns leaves its remaining cells empty.
void fill(QTableWidget* grid, const QList<QStringList>& rows) {
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
}

} // namespace

TFrmCompeteso::TFrmCompeteso(const RunContext& context, QWidget* parent) : EvaluationWindow(context, parent) {
    setObjectName(QStringLiteral("TFrmCompeteso"));
    setWindowTitle(QStringLiteral("Valoración de las competencias básicas"));
    setStyleSheet(QStringLiteral("TFrmCompeteso { background: rgb(221, 221, 232); }"));
    resize(1100, 700);

    m_grid = new GradeGridModel(this);
    m_cycle = new tz::evaluation::EvaluationCycle(m_context.school, competenceQuestions(), this);
    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    // Left: the selection, the names of the competences, the scale and the status lines.
    Lanno142 = tz::ui::named(new QLabel(m_context.schoolYear, this), "Lanno142");
    lblDniProfesor = tz::ui::hiddenLabel(this, QStringLiteral("lblDniProfesor"), m_context.dni);
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");
    Laley = tz::ui::hiddenLabel(this, "Laley");
    DBCODIGO = tz::ui::hiddenLabel(this, QStringLiteral("DBCODIGO"), m_context.centre);
    lblconex = tz::ui::hiddenLabel(this, QStringLiteral("lblconex"), QStringLiteral("SI"));
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblprofesor->setWordWrap(true);
    cbgu9 = tz::ui::named(new QComboBox(this), "cbgu9");
    auto* grupoLabel = new QLabel(QStringLiteral("Grupo"), this);
    grupoLabel->setBuddy(cbgu9);
    CBEval = tz::ui::named(new QComboBox(this), "CBEval");
    // The evaluations are "1", "2", "3" and "F". The chosen text becomes the selection's
    // evaluation when data is loaded.
    CBEval->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("F")});
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBEval);
    lblCurso = tz::ui::named(new QLabel(this), "lblCurso");
    QFont bold = lblCurso->font();
    bold.setBold(true);
    lblCurso->setFont(bold);
    Lanno142->setFont(bold);
    Rgcurso = tz::ui::named(new QGroupBox(QStringLiteral("Curso"), this), "Rgcurso");
    cursos = new QButtonGroup(this);
    auto* cursoLayout = new QHBoxLayout(Rgcurso);
    // A button's id is its index in `courseCodes()`, which is how group codes and enrolled courses
    // are mapped back to radio buttons.
    for (int i = 0; i < courseCodes().size(); ++i) {
        auto* option = new QRadioButton(courseCodes().at(i), Rgcurso);
        option->setObjectName(QStringLiteral("Rgcurso") + courseCodes().at(i));
        cursos->addButton(option, i);
        cursoLayout->addWidget(option);
    }
    // The course box stays hidden until a mixed group is chosen.
    Rgcurso->setEnabled(false);
    Rgcurso->hide();
    BtnVer = commandButton(QStringLiteral("CARGAR DATOS"), "BtnVer");

    auto* seleccion = new QGridLayout;
    seleccion->addWidget(new QLabel(QStringLiteral("Curso académico"), this), 0, 0);
    seleccion->addWidget(Lanno142, 0, 1);
    seleccion->addWidget(grupoLabel, 1, 0);
    seleccion->addWidget(cbgu9, 1, 1);
    seleccion->addWidget(evalLabel, 2, 0);
    seleccion->addWidget(CBEval, 2, 1);
    seleccion->addWidget(new QLabel(QStringLiteral("Curso"), this), 3, 0);
    seleccion->addWidget(lblCurso, 3, 1);
    seleccion->addWidget(Rgcurso, 4, 0, 1, 2);
    seleccion->addWidget(BtnVer, 5, 0, 1, 2);

    Gliterales =
        listGrid({QStringLiteral("Clave"), QStringLiteral("Competencias básicas")}, this, "Gliterales");
    Gescala = listGrid({QStringLiteral("Clave"), QStringLiteral("Descripcion")}, this, "Gescala");
    memo1 = tz::ui::named(new QPlainTextEdit(this), "memo1");
    memo1->setReadOnly(true);
    memo1->setMaximumHeight(110);

    auto* left = new QVBoxLayout;
    left->addLayout(seleccion);
    left->addWidget(lblprofesor);
    left->addWidget(Gliterales, 2);
    left->addWidget(new QLabel(QStringLiteral("Escala de valores"), this));
    left->addWidget(Gescala, 1);
    left->addWidget(memo1);

    // Right: the commands, the scale buttons, the clearing and the grid.
    BtnGrabCom = commandButton(QStringLiteral("GRABAR  DATOS"), "BtnGrabCom");
    RzBitBtn1 = commandButton(QStringLiteral("Imprimir"), "RzBitBtn1");
    BtnSalirA = commandButton(QStringLiteral("SALIR"), "BtnSalirA");
    auto* comandos = new QHBoxLayout;
    comandos->addWidget(BtnGrabCom);
    comandos->addWidget(RzBitBtn1);
    comandos->addStretch(1);
    comandos->addWidget(BtnSalirA);

    auto* escala = new QHBoxLayout;
    for (int k = 1; k <= tz::competences::kScaleButtons; ++k) {
        // The buttons are named "B1" to "B11" and given no caption until a scale is loaded. `k` is
        // 1-based, so `BClick` reads `B.at(k - 1)`.
        auto* b = commandButton(QString(), QStringLiteral("B%1").arg(k).toLatin1().constData());
        b->setMinimumWidth(40);
        b->hide();
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [this, k] { BClick(k); });
        B.append(b);
        escala->addWidget(b);
    }
    escala->addStretch(1);

    GBborrar = tz::ui::named(new QGroupBox(QStringLiteral("BORRAR  CALIFICACIÓN"), this), "GBborrar");
    BtnBorrarC = commandButton(QStringLiteral("Seleccionada"), "BtnBorrarC", GBborrar);
    BtnBorrarX = commandButton(QStringLiteral("DEL  ALUMNO"), "BtnBorrarX", GBborrar);
    BtnBorrarT = commandButton(QStringLiteral("TODAS"), "BtnBorrarT", GBborrar);
    auto* borrar = new QHBoxLayout(GBborrar);
    for (QPushButton* b : {BtnBorrarC, BtnBorrarX, BtnBorrarT})
        borrar->addWidget(b);
    GBborrar->setEnabled(false);

    // The view takes no typing. Grades change only through the scale and clear buttons.
    Gcompe = tz::ui::named(new QTableView(this), "Gcompe");
    Gcompe->setModel(m_grid);
    Gcompe->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gcompe->setSelectionMode(QAbstractItemView::SingleSelection);
    Gcompe->setSelectionBehavior(QAbstractItemView::SelectItems);
    Gcompe->setStyleSheet(QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
    Gcompe->hide();

    P1 = tz::ui::named(new QWidget(this), "P1");
    auto* aviso = new QHBoxLayout(P1);
    Label4 = tz::ui::named(new QLabel(QStringLiteral("Cargando datos..."), P1), "Label4");
    Label5 = tz::ui::named(new QLabel(QStringLiteral("Enviando datos..."), P1), "Label5");
    for (QLabel* label : {Label4, Label5}) {
        label->setStyleSheet(
            QStringLiteral("color: red; background: yellow; font-weight: bold; font-size: 14pt;"));
        aviso->addWidget(label);
    }
    P1->hide();

    auto* right = new QVBoxLayout;
    right->addLayout(comandos);
    right->addLayout(escala);
    right->addWidget(GBborrar);
    right->addWidget(P1);
    right->addWidget(Gcompe, 1);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    connect(cbgu9, &QComboBox::activated, this, &TFrmCompeteso::cbgu9Change);
    connect(CBEval, &QComboBox::activated, this, &TFrmCompeteso::CBEvalChange);
    connect(cursos, &QButtonGroup::idClicked, this, &TFrmCompeteso::RgcursoClick);
    connect(BtnVer, &QPushButton::clicked, this, &TFrmCompeteso::BtnVerClick);
    connect(BtnGrabCom, &QPushButton::clicked, this, &TFrmCompeteso::BtnGrabComClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmCompeteso::RzBitBtn1Click);
    connect(BtnSalirA, &QPushButton::clicked, this, &TFrmCompeteso::BtnSalirAClick);
    connect(BtnBorrarC, &QPushButton::clicked, this, &TFrmCompeteso::BtnBorrarCClick);
    connect(BtnBorrarX, &QPushButton::clicked, this, &TFrmCompeteso::BtnBorrarXClick);
    connect(BtnBorrarT, &QPushButton::clicked, this, &TFrmCompeteso::BtnBorrarTClick);
    // The cursor never rests on the name column.
    connect(Gcompe->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Landing on the key or name column sends the cursor to the first grade of that
                // row.
                if (current.isValid() && current.column() < kFirstCompetenceColumn)
                    toC1(current.row());
            });

    followsCycle(m_cycle);
    QList<QWidget*> locked(B.begin(), B.end());
    locked.append(GBborrar);
    locksEntry({locked, BtnGrabCom, m_grid, nullptr, true,
                [this](const QString& line) { memo1->appendPlainText(line); }});
    identifiesAs(QStringLiteral("competepri"),
                 {.addStatusLine = [this](const QString& line) { memo1->appendPlainText(line); },
                  .teacherCaption = lblprofesor,
                  .selector = cbgu9,
                  .resultMark = lblidentif});
}

// However the window ends, the exchange files it fetched go with it.
TFrmCompeteso::~TFrmCompeteso() {
    try {
        // Files fetched for the last load are deleted here too, for when the window goes without
        // `done`.
        removeExchangeFiles();
    } catch (...) {
        // Nothing may leave a destructor; the next window that loads removes them.
    }
}

QStringList TFrmCompeteso::courseCodes() {
    return {QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"), QStringLiteral("P4"),
            QStringLiteral("P5"), QStringLiteral("P6"), QStringLiteral("S1"), QStringLiteral("S2")};
}

bool TFrmCompeteso::isLoaded() const {
    return m_cycle->isLoaded();
}

void TFrmCompeteso::FormShow() {
    // Both combos start with nothing chosen and the previous indexes at -1, so a refused change
    // returns the combo to empty.
    m_grupo.clear();
    m_alumnos = 0;
    m_cycle->setModified(false);
    cbgu9->setCurrentIndex(-1);
    CBEval->setCurrentIndex(-1);
    m_grupoAnterior = -1;
    m_evalAnterior = -1;
    BtnVer->setEnabled(false);
    bloquea();
}

void TFrmCompeteso::emptyGrid() {
    m_grid->setRows({});
    Gcompe->hide();
    BtnGrabCom->setEnabled(false);
    GBborrar->setEnabled(false);
    m_cycle->reset();
}

void TFrmCompeteso::cbgu9Change(int index) {
    const QString code = cbgu9->itemText(index);
    // The course is read from the first two characters of the group code, so "P3B" gives "P3",
    // which is index 2. A code with no matching course gives -1 and leaves the course alone.
    const int course = int(courseCodes().indexOf(code.left(2)));
    const bool newGroup = code != m_grupo;
    const bool newCourse = course >= 0 && course != cursos->checkedId();
    // Unsaved grades are asked about before anything empties the grid.
    if ((newGroup || newCourse) &&
        !tz::evaluation::confirmDiscard(
            *m_cycle, newCourse ? DiscardingChange::Course : DiscardingChange::Group, this)) {
        // On a refusal the combo goes back to the group that was last accepted.
        cbgu9->setCurrentIndex(m_grupoAnterior);
        return;
    }
    if (newGroup)
        emptyGrid();
    m_grupo = code;
    m_grupoAnterior = index;
    if (newCourse) {
        cursos->button(course)->setChecked(true);
        chooseCourse(course);
    }
    // In a mixed group the teacher picks the course from the radio buttons. Otherwise the label
    // shows the course taken from the group code.
    if (!tz::competences::grupomixto(m_context.school, m_grupo, m_context.schoolYear)) {
        lblCurso->show();
        Rgcurso->hide();
    } else {
        Rgcurso->show();
        Rgcurso->setEnabled(true);
        lblCurso->hide();
    }
    BtnVer->setEnabled(true);
    Gliterales->setFocus();
}

void TFrmCompeteso::RgcursoClick(int option) {
    if (option < 0) {
        Avisos::current().warn(this, QStringLiteral("Seleccione el curso."));
        return;
    }
    if (option == m_cursoAnterior)
        return;
    // A refused course change re-checks the previous radio button. There is none to re-check when
    // no course was chosen yet.
    if (!confirmChange(DiscardingChange::Course)) {
        if (m_cursoAnterior >= 0)
            cursos->button(m_cursoAnterior)->setChecked(true);
        return;
    }
    chooseCourse(option);
}

void TFrmCompeteso::chooseCourse(int option) {
    // The new course empties the grid and sets the law before the next load reads it.
    m_cursoAnterior = option;
    emptyGrid();
    lblCurso->setText(courseCodes().at(option));
    Ver_ley();
    BtnVer->setEnabled(true);
    Gliterales->setFocus();
}

void TFrmCompeteso::CBEvalChange(int index) {
    // Picking the same evaluation again does nothing.
    if (index == m_evalAnterior)
        return;
    if (m_cycle->isModified()) {
        // The loaded grid stays whatever the answer: a save still writes the evaluation it was loaded for.
        if (!confirmChange(DiscardingChange::Evaluation))
            CBEval->setCurrentIndex(m_evalAnterior);
        return;
    }
    // With no changes, the grid is emptied and the new evaluation recorded, so a load is needed
    // before grading.
    emptyGrid();
    m_evalAnterior = index;
}

void TFrmCompeteso::Ver_ley() {
    // The law depends on both the course label and the start year, so it is worked out again
    // whenever either may have changed.
    Laley->setText(CompetenceLaw::of(lblCurso->text(), m_context.startYear()).code);
}

void TFrmCompeteso::Cargar_Compete_escala() {
    // Every button is hidden first, then only those with a caption are shown. A shorter scale
    // therefore leaves no stale buttons from an earlier law.
    for (QPushButton* b : std::as_const(B))
        b->hide();
    QList<QStringList> names;
    for (const tz::competences::CompetenceName& name :
         tz::competences::competenceNames(m_context.school, etapa(), Laley->text()))
        names.append({name.clave, name.deno});
    fill(Gliterales, names);
    const QList<tz::competences::ScaleRow> scale =
        tz::competences::escala(m_context.school, etapa(), Laley->text());
    QList<QStringList> rows;
    for (const tz::competences::ScaleRow& row : scale)
        rows.append({row.expresion, row.descripcion});
    fill(Gescala, rows);
    const QStringList captions = tz::competences::scaleButtonCaptions(scale);
    for (int k = 0; k < captions.size(); ++k) {
        B.at(k)->setText(captions.at(k));
        B.at(k)->show();
    }
    // With no scale, no course option is enabled.
    if (scale.isEmpty())
        return;
    const QStringList enrolled =
        tz::competences::primaryCoursesWithStudents(m_context.school, m_context.schoolYear);
    // Only primary courses with enrolled students get their option enabled. Other options keep the
    // state they had.
    for (const QString& course : enrolled) {
        const qsizetype option = courseCodes().indexOf(course);
        if (option >= 0)
            cursos->button(int(option))->setEnabled(true);
    }
}

void TFrmCompeteso::BtnVerClick() {
    // The law, names and scale are refreshed on every click, even when the checks below stop the
    // load.
    Ver_ley();
    Cargar_Compete_escala();
    if (m_grupo.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta el dato del grupo."));
        return;
    }
    if (CBEval->currentIndex() < 0) {
        Avisos::current().warn(this, QStringLiteral("Falta el dato de la evaluación."));
        return;
    }
    if (!confirmChange(DiscardingChange::Reload))
        return;
    // The selection is taken from the widgets at this moment. The saved evaluation comes from it,
    // not from later combo changes.
    const tz::evaluation::GroupSelection selection{m_context.schoolYear, m_grupo, lblCurso->text(),
                                                   CBEval->currentText()};
    const CompetenceLaw law{Laley->text()};
    try {
        const QList<tz::competences::CompetenceStudent> students = tz::competences::competenceStudents(
            m_context.school, selection.anno, selection.grupo, selection.curso);
        m_alumnos = int(students.size());
        if (students.isEmpty()) {
            Avisos::current().inform(this, QStringLiteral("No hay alumnos matriculados"));
            emptyGrid();
            return;
        }
        m_evalAnterior = CBEval->currentIndex();
        // `m_grades` is replaced only after `build` returns. If `build` throws, the error path
        // empties the grid.
        auto grades = std::make_unique<CompetenceGrades>(m_context.school, *m_grid);
        grades->build(selection, law, students);
        m_grades = std::move(grades);
        // Columns past the law's count are hidden. For example, law "5" has seven competences, so
        // "c8" is hidden.
        for (int i = 1; i <= CompetenceFile::kCompetences; ++i)
            Gcompe->setColumnHidden(m_grid->columnOf(CompetenceGrades::field(i)), i > law.competences());
        Gcompe->setColumnHidden(0, true);
        Gcompe->setColumnWidth(1, 280);
        for (int c = kFirstCompetenceColumn; c < m_grid->columnCount(); ++c)
            Gcompe->setColumnWidth(c, 42);

        // Files left from an earlier load are removed before the new file is fetched.
        removeExchangeFiles();
        const tz::exchange::TransferStatus status = transferStatus(memo1, lblconex);
        auto channel =
            exchangeChannel(tz::exchange::TransferRequest{QStringLiteral("competeso"),
                                                          CompetenceFile::archivoCompetencias(selection),
                                                          m_context.centre,
                                                          {},
                                                          false},
                            status, *m_connection);
        // The path is read before the channel is moved into the cycle. The merge lambda captures
        // it by reference, which holds only during this call.
        const QString localFile = channel->localFile();
        Label4->show();
        Label5->hide();
        const auto notice = tz::ui::showBusy(P1);
        const tz::exchange::TransferResult result = m_cycle->load(
            std::move(channel), [&] { m_grades->actualizacalificaciones(CompetenceFile::read(localFile)); });
        // Also without the server's copy: the table comes from the school's data, without them.
        if (const int unsent = m_grades->restoreUnsent(); unsent > 0)
            memo1->appendPlainText(tz::evaluation::unsentLine(unsent));
        if (result.outcome != tz::exchange::TransferOutcome::Downloaded &&
            result.outcome != tz::exchange::TransferOutcome::NotOnServer) {
            // The grid shows the local grades, but without the server's copy neither grading nor saving
            // may go on: a save would send a file without the other teachers' grades.
            m_cycle->reset();
        }
        // The grid is filled only after the merge and the restore, so it shows the table as those
        // two left it.
        m_grades->cargarvalores();
    } catch (const tz::Error& error) {
        // Any error leaves no grid and no loaded state behind.
        emptyGrid();
        Avisos::current().error(this, error.message());
        return;
    }
    Gcompe->show();
    // Filling the grid does not count as a change.
    m_cycle->setModified(false);
    m_grid->setModified(false);
    toC1(0);
    Gcompe->setFocus();
    bloquea();
}

int TFrmCompeteso::currentRow() const {
    const QModelIndex current = Gcompe->currentIndex();
    // With no current cell the first row is used, or -1 when the grid is empty.
    return current.isValid() ? current.row() : (m_grid->rowCount() > 0 ? 0 : -1);
}

QString TFrmCompeteso::currentField() const {
    const QModelIndex current = Gcompe->currentIndex();
    // This is empty when the cursor is on the key or name column, or there is no current cell.
    return current.isValid() && current.column() >= kFirstCompetenceColumn
               ? m_grid->columnAt(current.column()).field
               : QString();
}

void TFrmCompeteso::toC1(int row) {
    if (row < 0 || row >= m_grid->rowCount())
        return;
    // Out-of-range rows, such as -1 from an empty grid, are ignored.
    Gcompe->setCurrentIndex(m_grid->index(row, kFirstCompetenceColumn));
}

void TFrmCompeteso::BClick(int k) {
    const int row = currentRow();
    // Grading needs a finished load whose transfer was not reset, and entry must not be locked.
    if (row < 0 || !m_grades || !m_cycle->isLoaded() || m_grid->isEntryLocked())
        return;
    QString field = currentField();
    // With no grade column under the cursor, the grade goes into the row's first competence.
    if (field.isEmpty()) {
        toC1(row);
        field = currentField();
    }
    // A value the grid refuses changes nothing, and the cursor stays where it is.
    if (!m_grid->setValue(row, field, B.at(k - 1)->text()))
        return;
    m_cycle->setModified(true);
    const QStringList fields = m_grades->fields();
    // After the law's last field, the cursor goes to the next row's first grade. The modulo wraps
    // the last row to row 0: with 25 rows, row 24 goes to 0.
    if (field == fields.last())
        toC1((row + 1) % m_grid->rowCount());
    else
        Gcompe->setCurrentIndex(m_grid->index(row, m_grid->columnOf(fields.at(fields.indexOf(field) + 1))));
}

// Clearing is not counted as a change that a new selection asks about; the grid keeps it as the
// teacher's work for the next save.
void TFrmCompeteso::BtnBorrarCClick() {
    const int row = currentRow();
    const QString field = currentField();
    if (row < 0 || field.isEmpty() || !m_cycle->isLoaded())
        return;
    m_grid->clearValue(row, field);
    Gcompe->setFocus();
}

void TFrmCompeteso::BtnBorrarXClick() {
    const int row = currentRow();
    if (row < 0 || !m_grades || !m_cycle->isLoaded())
        return;
    // Only the law's fields are cleared. A hidden "c8" under law "5" is not touched.
    m_grid->clearRow(row, m_grades->fields());
    toC1(row);
}

void TFrmCompeteso::BtnBorrarTClick() {
    if (m_grid->rowCount() == 0 || !m_grades || !m_cycle->isLoaded())
        return;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        m_grid->clearRow(row, m_grades->fields());
    toC1(0);
}

// The grades a save would record as unsent before its upload, recorded the same way.
void TFrmCompeteso::keepUnsavedWork() {
    // Nothing is recorded when the grid holds no changes. The line callback is left empty because
    // nothing is reported here.
    if (m_grades && m_cycle->isLoaded() && m_grid->isModified())
        m_grades->saveSteps(*m_cycle->channel(), {}).recordUnsent();
}

void TFrmCompeteso::BtnGrabComClick() {
    // Saving needs the same loaded, unlocked state as grading.
    if (m_grid->rowCount() == 0 || !m_grades || !m_cycle->isLoaded() || m_grid->isEntryLocked())
        return;
    Label4->hide();
    Label5->show();
    auto notice = tz::ui::showBusy(P1);
    try {
        const ExchangeSave::Result result = m_cycle->save(m_grades->saveSteps(
            *m_cycle->channel(), [this](const QString& line) { memo1->appendPlainText(line); }));
        // The busy notice goes away before any message box opens.
        notice.reset();
        // Only a sent file clears the change flags. Otherwise the grid stays modified, and the
        // next discard asks about it.
        if (result.outcome == ExchangeSave::Outcome::Sent) {
            m_grid->setModified(false);
            m_cycle->setModified(false);
            Avisos::current().inform(this, QStringLiteral("Datos grabados correctamente."));
        } else {
            // A generic reason is used when the save reports none.
            const QString why = result.message.isEmpty()
                                    ? QStringLiteral("No se ha podido enviar el archivo al servidor.")
                                    : result.message;
            Avisos::current().warn(this,
                                   QStringLiteral("Los datos se han grabado en este equipo, pero no se han "
                                                  "enviado al servidor.\n") +
                                       why);
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // The cursor returns to the first row whatever the outcome, errors included.
    toC1(0);
}

tz::report::ReportDocument TFrmCompeteso::listado() const {
    // After a load the listing shows the evaluation that was loaded. The combo can show another
    // one, since a changed grid is kept when the evaluation changes.
    return tz::competences::listadoCompetencias(
        *m_grid, cbgu9->currentText(), m_grades ? m_grades->selection().nEval : CBEval->currentText());
}

void TFrmCompeteso::RzBitBtn1Click() {
    tz::ui::showReport([this] { return listado(); }, tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Competencias"), cbgu9->currentText(),
                                             m_grades ? m_grades->selection().nEval : CBEval->currentText()));
}

void TFrmCompeteso::BtnSalirAClick() {
    leave();
}

// Leaving discards nothing: every grade given is in the tables, kept as unsent work until a save
// sends it.
bool TFrmCompeteso::mayLeave() {
    return true;
}

void TFrmCompeteso::done(int result) {
    // The cycle is reset before the files are removed. A removal error is shown but does not stop
    // the window from closing.
    m_cycle->reset();
    try {
        removeExchangeFiles();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    EvaluationWindow::done(result);
}
