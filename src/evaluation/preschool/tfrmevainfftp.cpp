/*
 * The pre-school grade window: the tutor picks a group, course and evaluation, loads that group's
 * exchange file into a grade grid, grades each student's items with one button per grade word,
 * then saves or prints. btn_evaluarClick fills the student list model, has PreschoolGrades build
 * the grid rows and merges the server's file through load. A PreschoolGridFilter then shows only
 * the grid rows of the student chosen in DBGrid1 and, optionally, of one area. The grade and erase
 * buttons write the kNota column of m_grid through that filter, and btn_grabarClick sends the grid
 * through askAndSave. Grading stays disabled unless the last load got the server's copy, or found
 * none there, and the evaluation date has not passed.
 */
#include "tfrmevainfftp.h"

#include "data/reporttitle.h"
#include "evaluation/common/compruebacentro.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/preschool/preschoolgradefile.h"
#include "evaluation/preschool/preschoolgrades.h"
#include "evaluation/preschool/preschoolreports.h"
#include "evaluation/preschool/preschoolwindowparts.h"
#include "exchange/serverconnection.h"
#include "exchange/transferrequest.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using tz::evaluation::DiscardingChange;
using tz::evaluation::DiscardQuestions;
using tz::evaluation::EvaluationCycle;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupSelection;
using tz::exchange::TransferOutcome;
using tz::preschool::PreschoolGrades;

namespace tz::preschool {

// The rows of the grade grid that the window shows: those of the current student and, while one is
// chosen, of one area.
class PreschoolGridFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // Stores the student number and the area, then re-runs the row filter; an empty `tipo` shows
    // every area of that student.
    void show(const QString& numero, const QString& tipo) {
        m_numero = numero;
        m_tipo = tipo;
        invalidateRowsFilter();
    }

protected:
    // The source model is always the window's GradeGridModel, hence the static_cast. A row passes
    // when its kNumero equals the chosen number and, when an area is chosen, its kTipohabi equals
    // that area.
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override {
        const auto* grid = static_cast<const GradeGridModel*>(sourceModel());
        if (grid->value(sourceRow, PreschoolGrades::kNumero) != m_numero)
            return false;
        return m_tipo.isEmpty() || grid->value(sourceRow, PreschoolGrades::kTipohabi) == m_tipo;
    }

private:
    // Key of the student whose rows are shown, taken from the hidden numero column of the student
    // list.
    QString m_numero;
    // Chosen area; empty means all areas.
    QString m_tipo;
};

} // namespace tz::preschool

namespace {

// Hidden columns of the student list model: numero is the key handed to the grid filter, and Promo
// is revealed only for the "F" evaluation.
constexpr int kNumeroColumn = 1;
constexpr int kPromoColumn = 2;

// Questions asked before a reload or a leave would discard changed grades.
DiscardQuestions preschoolQuestions() {
    DiscardQuestions questions;
    questions.reload = QStringLiteral(
        "Ha habido cambios de calificaciones, si carga datos de nuevo, se perderán. ¿Desea continuar?");
    questions.leave = QStringLiteral(
        "Han habido cambios de calificaciones, si sale sin grabar antes, se perderán. ¿Desea continuar?");
    return questions;
}

} // namespace

// The base constructor runs first and creates m_grid, which PreschoolGrades keeps by reference.
// setUpColumns must run before build, because the grade view and its filter are set over that
// grid.
TFrmevainfftp::TFrmevainfftp(const RunContext& context, QWidget* parent)
    : PreschoolTutorWindow(context, parent, preschoolQuestions(), QStringLiteral("evainf"), "CBgrupos",
                           "CBeval"),
      m_grades(std::make_unique<PreschoolGrades>(context.school, *m_grid)) {
    setObjectName(QStringLiteral("TFrmevainfftp"));
    setWindowTitle(QStringLiteral("Evaluación Educación Infantil"));
    m_grades->setUpColumns();
    build();
}

TFrmevainfftp::~TFrmevainfftp() = default;

// Creates every control and connection and lays them out. addCaptions has to run before the layout
// code, since Memo1, P1 and the identification labels stay null until it creates them.
void TFrmevainfftp::build() {
    CBgrupos = groupChoice();
    CBeval = evaluationChoice();
    connect(CBeval, &QComboBox::activated, this, &TFrmevainfftp::CBevalChange);
    DTPeval = new QDateEdit(QDate::currentDate(), this);
    DTPeval->setObjectName(QStringLiteral("DTPeval"));
    DTPeval->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DTPeval->setEnabled(false);
    DBannop = tz::ui::named(new QLabel(m_context.schoolYear, this), "DBannop");

    btn_evaluar = commandButton(QStringLiteral("(1) CARGAR DATOS"), "btn_evaluar");
    btn_grabar = commandButton(QStringLiteral("(2) GRABAR"), "btn_grabar");
    // Ties btn_grabar to the cycle and grid state, so it must follow the button's creation.
    followsCycle(m_cycle.get(), btn_grabar, m_grid.get());
    RzBitBtn1 = commandButton(QStringLiteral("SALIR"), "RzBitBtn1");
    btnImprimir = commandButton(QStringLiteral("IMPRIMIR"), "btnImprimir");
    btnArea = commandButton(QStringLiteral("Cambiar área"), "btnArea");
    btnTodasAreas = commandButton(QStringLiteral("Todos las áreas"), "btnTodasAreas");
    BtnBorrarC = commandButton(QStringLiteral("BORRAR  DATO"), "BtnBorrarC");
    BtnBorrarX = commandButton(QStringLiteral("BORRAR  CALIFICACIONES"), "BtnBorrarX");
    connect(btn_evaluar, &QPushButton::clicked, this, &TFrmevainfftp::btn_evaluarClick);
    connect(btn_grabar, &QPushButton::clicked, this, &TFrmevainfftp::btn_grabarClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmevainfftp::leave);
    connect(btnArea, &QPushButton::clicked, this, &TFrmevainfftp::btnAreaClick);
    connect(btnTodasAreas, &QPushButton::clicked, this, &TFrmevainfftp::btnTodasAreasClick);
    connect(BtnBorrarC, &QPushButton::clicked, this, &TFrmevainfftp::BtnBorrarCClick);
    connect(BtnBorrarX, &QPushButton::clicked, this, &TFrmevainfftp::BtnBorrarXClick);
    connect(btnImprimir, &QPushButton::clicked, this, &TFrmevainfftp::btnImprimirClick);
    // Six grade buttons, hidden until FormShow knows the school's grade words; a click passes the
    // button's current text as the grade.
    for (int i = 1; i <= 6; ++i) {
        QPushButton* b = commandButton(QString(), QStringLiteral("btnValor%1").arg(i).toLatin1().constData());
        b->setVisible(false);
        connect(b, &QPushButton::clicked, this, [this, b] { btnValor1Click(b->text()); });
        btnValor.append(b);
    }

    m_students = new QStandardItemModel(0, 3, this);
    m_students->setHorizontalHeaderLabels(
        {QStringLiteral("Alumnos"), QStringLiteral("numero"), QStringLiteral("Promo")});
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_students);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setColumnHidden(kNumeroColumn, true);
    DBGrid1->setColumnHidden(kPromoColumn, true);
    DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setMinimumWidth(250);
    // Any change of current student row shows that student's grades and writes a memo line;
    // btn_evaluarClick blocks this signal to select the first student without the line.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    studentChosen(current.row());
            });

    // The grade view never shows m_grid directly: every row index taken from DBxx must go through
    // mapToSource before it touches the grid.
    m_filter = new tz::preschool::PreschoolGridFilter(this);
    m_filter->setSourceModel(m_grid.get());
    DBxx = new QTableView(this);
    DBxx->setObjectName(QStringLiteral("DBxx"));
    DBxx->setModel(m_filter);
    DBxx->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBxx->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBxx->setSelectionMode(QAbstractItemView::SingleSelection);
    // Column 1 holds the item text and column 2 the grade, as visibleItem and visibleGrade read
    // them.
    DBxx->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    DBxx->verticalHeader()->hide();
    DBxx->setWordWrap(true);

    addCaptions();
    lblalumno = tz::ui::named(new QLabel(this), "lblalumno");
    // Shown only when a load finds the evaluation date already passed.
    lblaviso2 = tz::ui::named(new QLabel(QStringLiteral("Se ha sobrepasado la fecha de evaluación."), this),
                              "lblaviso2");
    lblaviso2->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    lblaviso2->hide();

    auto* top = new QGridLayout;
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBeval);
    auto* groupLabel = new QLabel(QStringLiteral("Grupo"), this);
    groupLabel->setBuddy(CBgrupos);
    auto* dateLabel = new QLabel(QStringLiteral("Fecha evaluación"), this);
    dateLabel->setBuddy(DTPeval);
    top->addWidget(Rgcurso, 0, 0, 2, 1);
    top->addWidget(groupLabel, 0, 1);
    top->addWidget(CBgrupos, 1, 1);
    top->addWidget(evalLabel, 0, 2);
    top->addWidget(CBeval, 1, 2);
    top->addWidget(dateLabel, 0, 3);
    top->addWidget(DTPeval, 1, 3);
    top->addWidget(DBannop, 1, 4);
    top->addWidget(btn_evaluar, 0, 5, 2, 1);
    top->addWidget(btn_grabar, 0, 6, 2, 1);
    top->addWidget(btnImprimir, 0, 7, 2, 1);
    top->addWidget(RzBitBtn1, 0, 8, 2, 1);

    auto* info = new QHBoxLayout;
    info->addWidget(lblprofesor);
    info->addWidget(lblgrupo2);
    info->addWidget(lblcurso);
    info->addWidget(lblalumno, 1);
    info->addWidget(lblaviso2);

    auto* grades = new QHBoxLayout;
    for (QPushButton* b : std::as_const(btnValor))
        grades->addWidget(b);
    grades->addStretch(1);
    grades->addWidget(BtnBorrarC);
    grades->addWidget(BtnBorrarX);
    grades->addWidget(btnArea);
    grades->addWidget(btnTodasAreas);

    auto* right = new QVBoxLayout;
    right->addLayout(grades);
    right->addWidget(DBxx, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(DBGrid1);
    middle->addLayout(right, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(info);
    layout->addWidget(P1);
    layout->addLayout(middle, 1);
    layout->addWidget(Memo1);
    resize(1100, 680);
}

// Everything is disabled first; offerGroup enables the load and save buttons, the evaluation box
// and the course selector again only when the tutor has a group. A failed centre check returns
// before anything is disabled.
void TFrmevainfftp::FormShow() {
    lblalumno->clear();
    if (!checkCentre())
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{btn_evaluar, btn_grabar, btnImprimir, btnTodasAreas,
                                                      btnArea, CBeval, Rgcurso, DTPeval})
        w->setEnabled(false);
    setGradingEnabled(false);
    lblaviso2->hide();
    CBeval->setCurrentIndex(-1);
    DTPeval->setDate(QDate::currentDate());

    const QList<tz::preschool::GradeWord> words = tz::preschool::gradeWords(m_context.school);
    // With three grade words, buttons 1 to 3 show their short forms and 4 to 6 stay hidden; any
    // word past the sixth gets no button.
    for (int i = 0; i < btnValor.size(); ++i) {
        btnValor[i]->setVisible(i < words.size());
        btnValor[i]->setText(i < words.size() ? words[i].corto : QString());
    }
    paintSaveButton();
    offerGroup({btn_evaluar, btn_grabar, CBeval, Rgcurso});
}

void TFrmevainfftp::RgcursoClick(int index) {
    chooseCourse(index);
}

// chooseEvaluation may refuse when the teacher declines to discard work, and then nothing else
// changes. The final evaluation "F" reveals the Promo column and widens the list to fit it.
void TFrmevainfftp::CBevalChange(int index) {
    if (!chooseEvaluation(index))
        return;
    lookUpDate();
    const bool final = CBeval->currentText() == u"F";
    DBGrid1->setColumnHidden(kPromoColumn, !final);
    DBGrid1->setMinimumWidth(final ? 290 : 250);
}

void TFrmevainfftp::lookUpDate() {
    const std::optional<QDate> date = tz::preschool::evaluationDate(m_context.school, m_context.schoolYear,
                                                                    selectedCourse(), CBeval->currentText());
    // Today's date stands in when no date is stored for this course and evaluation.
    DTPeval->setDate(date.value_or(QDate::currentDate()));
}

void TFrmevainfftp::forgetLoad() {
    // Whatever was loaded belongs to another selection now: nothing of it may be saved.
    m_grid->setRows({});
    // Once the list, the grid and the cycle are emptied and grading is disabled, hasWorkToSend
    // reports nothing from the old selection.
    m_students->removeRows(0, m_students->rowCount());
    m_cycle->reset();
    m_loaded = {};
    m_loadedStudents.clear();
    m_currentStudent.clear();
    m_chosenType.clear();
    lblalumno->clear();
    setGradingEnabled(false);
}

// The flag is checked again by every grade handler, not only through the buttons' enabled state.
void TFrmevainfftp::setGradingEnabled(bool enabled) {
    m_gradingEnabled = enabled;
    for (QPushButton* b : std::as_const(btnValor))
        b->setEnabled(enabled);
    BtnBorrarC->setEnabled(enabled);
    BtnBorrarX->setEnabled(enabled);
}

bool TFrmevainfftp::gradingEnabled() const {
    return m_gradingEnabled;
}

bool TFrmevainfftp::hasWorkToSend() const {
    // Work counts as unsent when the grid has edits, or when a loaded cycle still holds grades
    // recorded as unsent by an earlier save.
    return m_cycle->isModified() || (m_cycle->isLoaded() && m_grades->unsentGrades() > 0);
}

// A reload confirms first, then clears the area choice, reads the selection (returning if part is
// missing), clears the old load and rebuilds students, abilities and grid. It then merges the
// server's file and restores unsent grades, and enables grading only when the download succeeded
// or found no file and the date has not passed.
void TFrmevainfftp::btn_evaluarClick() {
    if (!confirmChange(DiscardingChange::Reload))
        return;
    m_chosenType.clear();
    m_areaPresses = 0;
    const std::optional<GroupSelection> chosen = chosenSelection();
    if (!chosen)
        return;
    const GroupSelection& selection = *chosen;
    try {
        forgetLoad();
        const QList<tz::preschool::Student> students =
            tz::preschool::students(m_context.school, selection.anno, selection.curso, selection.grupo);
        const QList<tz::preschool::Ability> abilities =
            tz::preschool::abilities(m_context.school, selection.curso, selection.nEval);
        m_types = tz::preschool::abilityTypes(abilities);
        // -1 marks a load without areas; btnAreaClick then returns at once.
        m_typeIndex = m_types.isEmpty() ? -1 : 0;
        for (const tz::preschool::Student& s : students) {
            m_students->appendRow(
                {new QStandardItem(s.alu), new QStandardItem(s.numero), new QStandardItem(s.promo)});
        }
        m_grades->build(selection, students, abilities);
        m_loadedStudents = students;
        m_loaded = selection;
        lblaviso2->hide();
        btnImprimir->setEnabled(true);
        btnTodasAreas->setEnabled(true);
        btnArea->setEnabled(true);
        if (!students.isEmpty()) {
            // The first student becomes current without a line in the memo.
            const QSignalBlocker quiet(DBGrid1->selectionModel());
            DBGrid1->setCurrentIndex(m_students->index(0, 0));
            showStudent(0);
        }

        const tz::exchange::TransferResult result = load(
            QStringLiteral("evainfftp"), tz::preschool::PreschoolGradeFile::archivoNotasInfantil(selection),
            [this](const QString& localFile) {
                m_grades->merge(tz::preschool::PreschoolGradeFile::read(localFile), false);
            });
        // Whatever came from the server, the grades this computer has not sent stay as they were given.
        if (const int unsent = m_grades->restoreUnsent(); unsent > 0)
            addLine(tz::evaluation::unsentLine(unsent));
        applyFilter();
        paintSaveButton();
        if (result.outcome != TransferOutcome::Downloaded && result.outcome != TransferOutcome::NotOnServer) {
            // Without the server's copy a save would send a file that lacks everyone's grades.
            m_cycle->reset();
            return;
        }
        // Past the date the grid stays visible but grading stays disabled; btn_grabarClick checks
        // the date again.
        if (tz::preschool::evaluationDatePassed(DTPeval->date(), QDate::currentDate())) {
            lblaviso2->show();
            addLine(QStringLiteral("Se ha sobrepasado la fecha de evaluación para el curso %1 y el grupo %2.")
                        .arg(selection.curso, selection.grupo));
            return;
        }
        setGradingEnabled(true);
    } catch (const tz::Error& error) {
        // The cycle is reset so that nothing from a failed load can be saved.
        m_cycle->reset();
        setGradingEnabled(false);
        Avisos::current().error(this, error.message());
    }
}

// Rows out of range are ignored. Changing the current row emits currentRowChanged, which calls
// studentChosen; clicking the row already current emits nothing, so it is called here.
void TFrmevainfftp::DBGrid1CellClick(int row) {
    if (row < 0 || row >= m_students->rowCount())
        return;
    if (DBGrid1->currentIndex().row() != row)
        DBGrid1->setCurrentIndex(m_students->index(row, 0)); // the selection follows: studentChosen
    else
        studentChosen(row);
}

void TFrmevainfftp::studentChosen(int row) {
    showStudent(row);
    addLine(QStringLiteral("Alumno ") + m_students->item(row, 0)->text() + QStringLiteral(" seleccionado."));
}

void TFrmevainfftp::showStudent(int row) {
    // The hidden numero column, not the displayed name, becomes the filter key.
    m_currentStudent = m_students->item(row, kNumeroColumn)->text();
    lblalumno->setText(QStringLiteral("Alumno ") + m_students->item(row, 0)->text());
    applyFilter();
}

void TFrmevainfftp::applyFilter() {
    m_filter->show(m_currentStudent, m_chosenType);
    moveTo(0);
}

// Always selects the grade column; an index beyond the visible rows, such as 0 on an empty filter,
// leaves the selection alone.
void TFrmevainfftp::moveTo(int visibleRow) {
    if (visibleRow < m_filter->rowCount())
        DBxx->setCurrentIndex(m_filter->index(visibleRow, 2));
}

int TFrmevainfftp::visibleRows() const {
    return m_filter->rowCount();
}

QString TFrmevainfftp::visibleGrade(int row) const {
    return m_filter->index(row, 2).data().toString();
}

QString TFrmevainfftp::visibleItem(int row) const {
    return m_filter->index(row, 1).data().toString();
}

// Writes the grade into the source row behind the current cell, or behind the first row when none
// is current, then moves down one row. With three visible rows and row 2 current, 3 is not below
// 3, so the teacher is told and the cursor wraps to row 0.
void TFrmevainfftp::btnValor1Click(const QString& grade) {
    if (!m_gradingEnabled || m_filter->rowCount() == 0 || m_currentStudent.isEmpty())
        return;
    const QModelIndex current = DBxx->currentIndex().isValid() ? DBxx->currentIndex() : m_filter->index(0, 2);
    m_grid->setValue(m_filter->mapToSource(current).row(), PreschoolGrades::kNota, grade);
    if (current.row() + 1 < m_filter->rowCount()) {
        moveTo(current.row() + 1);
        return;
    }
    Avisos::current().inform(this, QStringLiteral("Último item. ¡ATENCIÓN! Volvemos al primero"));
    moveTo(0);
}

void TFrmevainfftp::BtnBorrarCClick() {
    if (!m_gradingEnabled || m_filter->rowCount() == 0 || m_currentStudent.isEmpty())
        return;
    const QModelIndex current = DBxx->currentIndex().isValid() ? DBxx->currentIndex() : m_filter->index(0, 2);
    m_grid->clearValue(m_filter->mapToSource(current).row(), PreschoolGrades::kNota);
    // Unlike a grade press, erasing keeps the cursor on the same item.
    DBxx->setCurrentIndex(current);
}

void TFrmevainfftp::BtnBorrarXClick() {
    if (!m_gradingEnabled || m_filter->rowCount() == 0 || m_currentStudent.isEmpty())
        return;
    QList<int> rows;
    // All source rows are collected before any value is cleared, so the loop never walks the proxy
    // while the grid reports changes.
    for (int row = 0; row < m_filter->rowCount(); ++row)
        rows.append(m_filter->mapToSource(m_filter->index(row, 0)).row());
    for (const int row : rows)
        m_grid->clearValue(row, PreschoolGrades::kNota);
    moveTo(0);
}

void TFrmevainfftp::btnAreaClick() {
    if (m_types.isEmpty())
        return;
    if (m_areaPresses > 0)
        m_typeIndex = (m_typeIndex + 1) % int(m_types.size());
    m_chosenType = m_types.at(m_typeIndex);
    ++m_areaPresses;
    const QModelIndex student = DBGrid1->currentIndex();
    // The student is read again from the list's current row before the filter is re-applied.
    if (student.isValid())
        m_currentStudent = m_students->item(student.row(), kNumeroColumn)->text();
    applyFilter();
    DBxx->setFocus();
}

void TFrmevainfftp::btnTodasAreasClick() {
    // Back to every area; the next area press starts again from the first area.
    m_areaPresses = 0;
    m_chosenType.clear();
    m_typeIndex = m_types.isEmpty() ? -1 : 0;
    const QModelIndex student = DBGrid1->currentIndex();
    if (student.isValid())
        m_currentStudent = m_students->item(student.row(), kNumeroColumn)->text();
    applyFilter();
}

// The grades a save would record as unsent before its upload, recorded the same way.
void TFrmevainfftp::keepUnsavedWork() {
    // Runs the save steps with empty callbacks only to record the unsent grades; nothing happens
    // unless a cycle is loaded and the grid has edits.
    if (m_grades && m_cycle->isLoaded() && m_grid->isModified())
        m_grades->saveSteps(*m_cycle->channel(), {}, {}).recordUnsent();
}

void TFrmevainfftp::btn_grabarClick() {
    // Returns silently when there is nothing to send, nothing loaded, grading disabled or the
    // evaluation date passed.
    if (!hasWorkToSend() || !m_cycle->isLoaded() || !m_gradingEnabled)
        return;
    if (tz::preschool::evaluationDatePassed(DTPeval->date(), QDate::currentDate()))
        return;
    const bool saved = askAndSave([this] {
        // Resetting the press count makes the next area press show the area already chosen instead
        // of the next one.
        m_areaPresses = 0;
        // Save lines go to the memo, and askSendEmpty lets the teacher decide whether an empty
        // file is sent.
        return m_cycle->save(m_grades->saveSteps(
            *m_cycle->channel(), [this](const QString& line) { addLine(line); },
            [this] { return tz::evaluation::askSendEmpty(this); }));
    });
    // After a save the filter is re-applied, which also puts the cursor back on the first item.
    if (saved)
        applyFilter();
}

void TFrmevainfftp::btnImprimirClick() {
    if (m_loadedStudents.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("No hay alumnos en la lista"));
        return;
    }
    // The header uses the selection that was loaded, not the boxes' current choices, plus the
    // teacher caption filled by the identification.
    const tz::preschool::ListingHeader header{m_loaded.grupo, m_loaded.curso, m_loaded.anno, m_loaded.nEval,
                                              lblprofesor->text()};
    tz::ui::showReport(
        [this, header] { return tz::preschool::gradeListing(*m_grid, m_loadedStudents, header); },
        tz::ui::fullPreview(), this,
        tz::data::reportTitle(QStringLiteral("Calificaciones"), m_loaded.grupo, m_loaded.nEval));
}
