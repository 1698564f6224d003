/*
 * Tutor's grade-entry window for primary groups, built on TutorGradeWindow, which supplies the
 * grid, the selectors, the save cycle and entry locking. Choosing a group offers its courses and
 * takes the teacher's role. btn_evaluarClick loads the group file and a PrimaryGradeStore into
 * m_grid. The view buttons set m_view through showView, which picks the visible columns and the
 * entry bar. m_view is the state shared by showView, cellGuard, DBpriColEnter and gra, and it
 * decides where an entry lands and where the cursor moves next. btn_grabarClick saves through the
 * same store, so a group must be loaded first.
 */
#include "tfrmevaluacionpri6ftp.h"

#include "data/codetables.h"
#include "data/reporttitle.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/tfrmevalorigen.h"
#include "evaluation/primary/primarygradegrid.h"
#include "evaluation/primary/primarygradestore.h"
#include "evaluation/primary/primarylisting.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <map>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

using tz::evaluation::DiscardingChange;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::primary::PrimaryGradeStore;
namespace primary = tz::evaluation::primary;

namespace {

// Marks the option of the current view. showView sets it on exactly one option and clears the
// others.
const QString kChosenOption = QStringLiteral("background: yellow;");

// Whether the centre grades the free area "Prof./Ref.": kept from one opening to the next when the
// centre's settings do not say.
bool s_conOptast = false;

QString mensajeLey2022() {
    return QStringLiteral("En el curso 2022/2023 los cursos 2º, 4º y 6º de Primaria se evalúan con la ley "
                          "anterior: este grupo no se califica en esta ventana.");
}

} // namespace

// After this call, Label4 and Label5 are taken from the base's loadingNotice() and
// sendingNotice().
TFrmEvaluacionPRI6ftp::TFrmEvaluacionPRI6ftp(const RunContext& context, QWidget* parent)
    : TutorGradeWindow(context, parent,
                       {QStringLiteral("eva6"), QStringLiteral("notas6"), primary::columns(),
                        primary::kMainColumns, "Label4", "Label5"}) {
    setObjectName(QStringLiteral("TFrmEvaluacionPRI6ftp"));
    setWindowTitle(QStringLiteral("TUTORES: Introducción de calificaciones LOMLOE"));
    Label4 = loadingNotice();
    Label5 = sendingNotice();

    lblActivado = tz::ui::named(new QLabel(QStringLiteral("Activado"), this), "lblActivado");
    lblActivado->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Starts hidden. It is handed to locksEntry at the end of the constructor.
    lblActivado->hide();
    selectionRow()->addWidget(lblActivado, 0, 9);

    // Commands.
    btnImprimir = commandButton(QStringLiteral("IMPRIMIR"), "btnImprimir");
    btnImprimirBoletin = commandButton(QStringLiteral("IMPRIMIR BOLETÍN"), "btnImprimirBoletin");
    btnver = commandButton(QStringLiteral("Ver notas servidor TIZANOVA"), "btnver");
    RzBitBtn1 = commandButton(QStringLiteral("?"), "RzBitBtn1");
    RzBitBtn1->setAccessibleName(QStringLiteral("Ayuda"));
    btnSalir = commandButton(QStringLiteral("SALIR"), "btnSalir");
    // btnver opens the viewer on m_selection, so it stays disabled until btn_evaluarClick has
    // loaded a group.
    btnver->setEnabled(false);
    auto* comandos = new QHBoxLayout;
    for (QPushButton* b : {btn_evaluar, btn_grabar, btnImprimir, btnImprimirBoletin, btnver, RzBitBtn1})
        comandos->addWidget(b);
    comandos->addStretch(1);
    comandos->addWidget(btnSalir);

    // Views and entry buttons.
    Panop = tz::ui::named(new QGroupBox(this), "Panop");
    auto* opciones = new QHBoxLayout(Panop);
    RB1 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  áreas"), Panop), "RB1");
    RB2 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  medidas"), Panop), "RB2");
    RB3 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  PROMOCIÓN"), Panop), "RB3");
    RB4 = tz::ui::named(new QRadioButton(QStringLiteral("Ver Calificaciones y medidas"), Panop), "RB4");
    RB5 = tz::ui::named(new QRadioButton(QStringLiteral("Ver hijas EA / CM"), Panop), "RB5");
    RB7 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  hijas EA / CM"), Panop), "RB7");
    RB8 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  Prof./Ref."), Panop), "RB8");
    for (QRadioButton* option : {RB1, RB2, RB3, RB4, RB5, RB7, RB8}) {
        // Every option starts disabled. btn_evaluarClick enables the panel and RB3, and
        // especialcolums enables RB2, RB5, RB7 and RB8 according to the role.
        option->setEnabled(false);
        opciones->addWidget(option);
    }
    // Nothing enables the overview, nor shows the children views.
    RB5->setVisible(false);
    RB7->setVisible(false);
    Panop->setEnabled(false);
    // Barra1 sends each grade to gra and Barra2 sends each measure to BtnREClick. showView shows
    // at most one of the three bars, following ViewShape::bar.
    Barra1 = buttonBar(QStringLiteral("Barra1"), primary::gradeButtons(),
                       [this](const QString& grade) { gra(grade); });
    Barra2 = buttonBar(QStringLiteral("Barra2"), primary::measureButtons(),
                       [this](const QString& measure) { BtnREClick(measure); });
    Barra3 = promotionBar();
    panepmus = tz::ui::named(new QWidget(this), "panepmus");
    auto* filtros = new QHBoxLayout(panepmus);
    filtros->setContentsMargins(0, 0, 0, 0);
    cbCN = tz::ui::named(new QCheckBox(QStringLiteral("CN"), panepmus), "cbCN");
    cbCS = tz::ui::named(new QCheckBox(QStringLiteral("CS"), panepmus), "cbCS");
    mus = tz::ui::named(new QCheckBox(QStringLiteral("Música"), panepmus), "mus");
    Plas = tz::ui::named(new QCheckBox(QStringLiteral("Ed.Plástica"), panepmus), "Plas");
    for (QCheckBox* box : {cbCN, cbCS, mus, Plas})
        filtros->addWidget(box);
    // The subject filters appear only in the ChildrenGrading view.
    panepmus->hide();
    auto* entrada = new QHBoxLayout;
    for (QWidget* w : {Barra1, Barra2, Barra3, panepmus})
        entrada->addWidget(w);
    entrada->addStretch(1);
    entrada->addWidget(BtnBorrarC);
    entrada->addWidget(BtnBorrarX);

    // The grids: the areas, measures and promotion on DBpri, "Prof/Ref" on DBpri2.
    buildGrids(260, [](int c) { return c == 18 ? 60 : 45; });
    DBpri->setMinimumWidth(750);
    // Clicks go through cellGuard, which keeps the cursor off columns that take no entry in the
    // current view.
    connect(DBpri, &QTableView::clicked, this, &TFrmEvaluacionPRI6ftp::cellGuard);
    auto* grids = new QHBoxLayout;
    grids->addWidget(DBpri, 1);
    grids->addWidget(DBpri2);
    layOut(comandos, Panop, entrada, grids);

    connectCommands([this] { btn_evaluarClick(); }, [this] { btn_grabarClick(); });
    connect(btnImprimir, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::btnImprimirClick);
    connect(btnImprimirBoletin, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::reportCardsClick);
    connect(btnver, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::btnverClick);
    connect(RzBitBtn1, &QPushButton::clicked, this,
            [this] { showHelp(Tfrmevalorigen::temaAyuda(), textoAyuda()); });
    connect(btnSalir, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::leave);
    // Each of these four options maps to its View, captured by value. RB4, RB5 and RB7 reach
    // choose through their own slots.
    for (const auto& [option, view] : {std::pair{RB1, View::Areas}, std::pair{RB2, View::Measures},
                                       std::pair{RB3, View::Promotion}, std::pair{RB8, View::ProfRef}})
        connect(option, &QRadioButton::clicked, this, [this, chosen = view] { choose(chosen); });
    connect(RB4, &QRadioButton::clicked, this, &TFrmEvaluacionPRI6ftp::RB4Click);
    connect(RB5, &QRadioButton::clicked, this, &TFrmEvaluacionPRI6ftp::RB5Click);
    connect(RB7, &QRadioButton::clicked, this, &TFrmEvaluacionPRI6ftp::RB7Click);
    connect(cbCN, &QCheckBox::clicked, this, &TFrmEvaluacionPRI6ftp::cbCNClick);
    connect(cbCS, &QCheckBox::clicked, this, &TFrmEvaluacionPRI6ftp::cbCSClick);
    connect(mus, &QCheckBox::clicked, this, &TFrmEvaluacionPRI6ftp::musClick);
    connect(Plas, &QCheckBox::clicked, this, &TFrmEvaluacionPRI6ftp::PlasClick);
    connect(BtnBorrarX, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::BtnBorrarXClick);

    // The entry bars and delete buttons listed here are the entry controls. Lines logged by the
    // lock go to Memo1.
    locksEntry({{Barra1, Barra2, Barra3, BtnBorrarC, BtnBorrarX},
                btn_grabar,
                m_grid,
                lblActivado,
                false,
                [this](const QString& line) { Memo1->appendPlainText(line); }});
}

TFrmEvaluacionPRI6ftp::~TFrmEvaluacionPRI6ftp() = default;

QStringList TFrmEvaluacionPRI6ftp::textoAyuda() {
    return Tfrmevalorigen::textoAyuda();
}

// Stops when prepareFirstShow reports failure. The print buttons stay disabled until a group is
// chosen, and RB8 is offered only when m_conOptast is set.
void TFrmEvaluacionPRI6ftp::FormShow() {
    if (!prepareFirstShow(s_conOptast))
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{btnImprimirBoletin, btnImprimir})
        w->setEnabled(false);
    hideGradeColumns();
    // The course follows the group: no option is ever chosen by hand.
    for (QAbstractButton* option : cursos->buttons())
        option->setEnabled(false);
    RB8->setVisible(m_conOptast);
    bloquea();
}

// Clears the modified flag before the course checks. The courses are looked up by the first three
// characters of the combo text.
void TFrmEvaluacionPRI6ftp::CBgruposChange(int index) {
    if (!changeGroup(index))
        return;
    cycle()->setModified(false);
    const QString item = CBgrupos->itemText(index);
    const QStringList courses =
        PrimaryGradeStore::cursosGrupo(m_context.school, item.left(3), m_context.schoolYear);
    // A mixed group: the teacher chooses among its courses (in 2022/2023 only those of the current
    // law), starting from none.
    const QString year = m_context.startYear();
    // Offers option n only if the start year is not below the threshold in the code, the group has
    // course "Pn", and, in the threshold year itself, n is odd. For courses {P3, P4} in that year,
    // only option 3 is offered.
    const bool offered = offerCourses(
        courses,
        [&](int option) {
            return year >= u"2022" && courses.contains(QStringLiteral("P%1").arg(option)) &&
                   (year != u"2022" || option % 2 == 1);
        },
        [&](const QString& course) {
            const primary::CourseChoice choice = primary::cursoPorLey(year, course);
            return CourseRule{choice.refused, choice.option};
        },
        mensajeLey2022());
    if (!offered)
        return;
    // A group that does not have exactly one course restarts the cycle, because the teacher must
    // pick a course first.
    if (courses.size() != 1)
        cycle()->reset();
    // Non-tutors can print the area listing immediately.
    const bool tutor = takeRole(item);
    if (!tutor)
        btnImprimir->setEnabled(true);
    // The report cards are the tutor's.
    btnImprimirBoletin->setEnabled(tutor);
}

void TFrmEvaluacionPRI6ftp::RgcursoClick(int option) {
    if (!changeCourse(option, QStringLiteral("Por favor, escoja un CURSO del selector.")))
        return;
    cycle()->reset();
    lblcurso->setText(courseChosen());
}

// Changing the evaluation restarts the cycle and empties the grid, so grades of one evaluation are
// never shown under another.
void TFrmEvaluacionPRI6ftp::CBevalChange(int index) {
    if (!changeEvaluation(index))
        return;
    cycle()->reset();
    limpieza();
}

// Clears the grid and resets every view control to the no-view state.
void TFrmEvaluacionPRI6ftp::limpieza() {
    m_grid->setRows({});
    hideGradeColumns();
    for (QRadioButton* option : {RB1, RB2, RB3, RB4, RB5, RB7, RB8}) {
        option->setStyleSheet({});
        // An auto-exclusive radio button cannot be unchecked directly, so exclusivity is turned
        // off around setChecked(false) and then restored.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
    Panop->setEnabled(false);
    hideChildren();
    m_view = View::None;
    // With no view there is nothing to clear while entry is locked.
    m_grid->setClearableWhileLocked({});
}

// Hides every column from 2 onward, so only columns 0 and 1 remain. It also hides every entry bar
// and the second grid.
void TFrmEvaluacionPRI6ftp::hideGradeColumns() {
    for (int c = 2; c < m_grid->columnCount(); ++c)
        DBpri->setColumnHidden(c, true);
    Barra1->hide();
    Barra2->hide();
    Barra3->hide();
    DBpri2->hide();
    DBpri->show();
}

void TFrmEvaluacionPRI6ftp::btn_evaluarClick() {
    // Groups whose name starts with 'S' are refused.
    if (CBgrupos->currentText().startsWith(u'S')) {
        Avisos::current().warn(this, QStringLiteral("Este apartado es para calificaciones de PRIMARIA."));
        return;
    }
    const std::optional<tz::evaluation::GroupSelection> chosen = selectionToLoad();
    if (!chosen)
        return;
    const tz::evaluation::GroupSelection selection = *chosen;
    const QString role = rol();
    const QString curso = selection.curso;
    // m_selection and m_store are replaced only after loadGroupFile succeeds, so a failed load
    // keeps the previous ones.
    if (!loadGroupFile(selection))
        return;

    m_selection = selection;
    m_store = std::make_unique<PrimaryGradeStore>(
        m_context.school, selection, PrimaryGradeStore::Options{m_context.centre, role, m_conOptast});
    Panop->setEnabled(true);
    // Promotion can be graded only in the final evaluation, "F".
    RB3->setEnabled(selection.nEval == u"F");
    // The date editor is changed only when the store returns a valid date. Otherwise it keeps its
    // previous date.
    if (const QDate fecha = PrimaryGradeStore::fechaEvaluacion(m_context.school, selection); fecha.isValid())
        DTPeval->setDate(fecha);

    // The specialists' fields are passed only when m_bloqueoEspecialidades is set, and an empty
    // list otherwise. A failed fill leaves the view buttons unchecked.
    if (!fillGrid([this] { return m_store->Cargardatos(); }, primary::editableFields(role, curso),
                  m_bloqueoEspecialidades ? primary::specialistFields() : QStringList()))
        return;
    RB1->setChecked(true);
    showView(View::Areas);
    // Loading does not count as a change to save.
    cycle()->setModified(false);
    btn_grabar->setEnabled(true);
    btnImprimir->setEnabled(true);
    btnver->setEnabled(true);
    bloquea();
}

void TFrmEvaluacionPRI6ftp::btn_grabarClick() {
    // With no store, no group has been loaded and nothing is saved.
    if (!m_store)
        return;
    const QString role = rol();
    saveGroupFile(
        [&](const QList<GroupGradeFile::Line>& lines) {
            // The reload callback and the store's writer both use the role read once above. The
            // writer gets the date shown in DTPeval.
            PrimaryGradeStore::recarga(*m_grid, lines, role, m_bloqueoEspecialidades);
        },
        [&] { m_store->grabar(*m_grid, DTPeval->date()); });
}

void TFrmEvaluacionPRI6ftp::btnImprimirClick() {
    printGrades([this] { return primary::listado1(*m_grid, valoresListado()); });
}

void TFrmEvaluacionPRI6ftp::btnverClick() {
    Tfrmevalorigen viewer(m_context.school, this);
    viewer.setSelection(m_selection);
    viewer.exec();
}

// Hides the main grade columns, then reopens those the role sees for the course: the measure list
// in the Measures view and the grade list otherwise.
void TFrmEvaluacionPRI6ftp::especialcolums() {
    const primary::RoleColumns seen = primary::especialcolums(rol(), m_selection.curso);
    for (int c = 2; c < primary::kMainColumns; ++c)
        DBpri->setColumnHidden(c, true);
    const QStringList& shown = m_view == View::Measures ? seen.measures : seen.grades;
    for (const QString& field : shown)
        DBpri->setColumnHidden(m_grid->columnOf(field), false);
    RB2->setEnabled(seen.measuresView);
    RB5->setEnabled(seen.tutorViews);
    RB7->setEnabled(seen.tutorViews);
    RB8->setEnabled(seen.tutorViews);
}

// Ignored while the grid is empty, so views cannot be switched before a load.
void TFrmEvaluacionPRI6ftp::choose(View view) {
    if (m_grid->rowCount() > 0)
        showView(view);
}

// Touches only columns 2 up to kMainColumns. Columns from kMainColumns onward keep their state.
void TFrmEvaluacionPRI6ftp::showFields(const QStringList& fields) {
    for (int c = 2; c < primary::kMainColumns; ++c)
        DBpri->setColumnHidden(c, !fields.contains(m_grid->columnAt(c).field));
}

// Order matters here. The option style, grids and bars are set first, then the view's columns, and
// only then the delete buttons, which depend on the view and on whether entry is locked.
void TFrmEvaluacionPRI6ftp::showView(View view) {
    m_view = view;
    const std::map<View, QRadioButton*> options{
        {View::Areas, RB1},    {View::Measures, RB2}, {View::Promotion, RB3},      {View::Overview, RB4},
        {View::Children, RB5}, {View::ProfRef, RB8},  {View::ChildrenGrading, RB7}};
    for (const auto& [shown, option] : options)
        option->setStyleSheet(shown == view ? kChosenOption : QString());
    const primary::ViewShape shape = primary::viewShape(view);
    // The ProfRef view swaps the main grid for DBpri2.
    DBpri2->setVisible(view == View::ProfRef);
    DBpri->setVisible(view != View::ProfRef);
    DBpri->setMinimumWidth(shape.gridWidth);
    DBpri->setSelectionBehavior(shape.rowSelection ? QAbstractItemView::SelectRows
                                                   : QAbstractItemView::SelectItems);
    Barra1->setVisible(shape.bar == primary::EntryBar::Grades);
    Barra2->setVisible(shape.bar == primary::EntryBar::Measures);
    Barra3->setVisible(shape.bar == primary::EntryBar::Promotion);
    if (view != View::ChildrenGrading)
        hideChildren();
    switch (view) {
    case View::Areas:
        especialcolums();
        // Runs after especialcolums so that the first visible column reflects the newly hidden
        // ones.
        selectColumn(primeraColumnaVisible());
        break;
    case View::Measures:
        especialcolums();
        selectColumn(primeraColumnaVisible());
        // Reapplies the entry lock to the newly shown view.
        bloquea();
        break;
    case View::Promotion:
        showFields(primary::promotionViewFields(m_selection.curso));
        selectColumn(primary::kPromotionColumn);
        bloquea();
        break;
    case View::ProfRef:
        selectColumn(primary::kMainColumns);
        break;
    case View::Overview:
        showFields(primary::overviewFields());
        break;
    case View::Children:
        showFields(primary::childrenFields());
        break;
    case View::ChildrenGrading:
        showFields(primary::childrenFields());
        panepmus->show();
        panepmus->setEnabled(true);
        // Puts the cursor on the first child field.
        selectColumn(m_grid->columnOf(primary::childrenFields().first()));
        break;
    case View::None:
        break;
    }
    const primary::DeleteButtons deleting = primary::deleteButtons(view, m_grid->isEntryLocked());
    BtnBorrarC->setEnabled(deleting.dato);
    BtnBorrarX->setEnabled(deleting.calificaciones);
    m_grid->setClearableWhileLocked(primary::clearableWhileLocked(view));
}

void TFrmEvaluacionPRI6ftp::RB4Click() {
    choose(View::Overview);
}

void TFrmEvaluacionPRI6ftp::RB5Click() {
    choose(View::Children);
}

void TFrmEvaluacionPRI6ftp::RB7Click() {
    choose(View::ChildrenGrading);
}

// Unchecks every filter so that the next ChildrenGrading view starts with all subject columns
// shown.
void TFrmEvaluacionPRI6ftp::hideChildren() {
    for (QCheckBox* box : {cbCN, cbCS, mus, Plas})
        box->setChecked(false);
    panepmus->hide();
}

// Checking one filter unchecks the others and hides every other child column. Unchecking it shows
// them all again. For example, checking Música leaves a21c as the only visible child column, with
// the cursor on row 0 of that column.
void TFrmEvaluacionPRI6ftp::filterChildren(QCheckBox* box, const QString& field) {
    const bool alone = box->isChecked();
    if (alone)
        for (QCheckBox* other : {cbCN, cbCS, mus, Plas})
            if (other != box)
                other->setChecked(false);
    for (const QString& child : primary::childrenFields())
        DBpri->setColumnHidden(m_grid->columnOf(child), alone && child != field);
    if (alone && m_grid->rowCount() > 0) {
        DBpri->setFocus();
        DBpri->setCurrentIndex(m_grid->index(0, m_grid->columnOf(field)));
    }
}

void TFrmEvaluacionPRI6ftp::cbCNClick() {
    filterChildren(cbCN, QStringLiteral("a10c"));
}

void TFrmEvaluacionPRI6ftp::cbCSClick() {
    filterChildren(cbCS, QStringLiteral("a11c"));
}

void TFrmEvaluacionPRI6ftp::musClick() {
    filterChildren(mus, QStringLiteral("a21c"));
}

void TFrmEvaluacionPRI6ftp::PlasClick() {
    filterChildren(Plas, QStringLiteral("a20c"));
}

void TFrmEvaluacionPRI6ftp::cellGuard(const QModelIndex& index) {
    // The views that select whole rows take no entry.
    if (!index.isValid() || primary::viewShape(m_view).rowSelection)
        return;
    // In the Promotion view the cursor is pulled back to the promotion column wherever the click
    // landed.
    if (m_view == View::Promotion) {
        selectColumn(primary::kPromotionColumn);
        return;
    }
    // A column that takes no entry sends the cursor to the first visible column.
    if (!takesEntry(index))
        selectColumn(primeraColumnaVisible());
}

void TFrmEvaluacionPRI6ftp::DBpriColEnter(const QModelIndex& index) {
    if (m_view == View::Promotion) {
        if (index.column() != primary::kPromotionColumn)
            selectColumn(primary::kPromotionColumn);
    } else if (index.column() <= 1) {
        selectColumn(primeraColumnaVisible());
    }
}

bool TFrmEvaluacionPRI6ftp::inFreeAreaView() const {
    return m_view == View::ProfRef;
}

// A tutor moves through the visible fields of tutorOrder through nextInOrder, with hidden fields
// skipped. Any other role moves down the same column. An invalid next index leaves the cursor
// where it is.
void TFrmEvaluacionPRI6ftp::moveAfterEntry(const QString& field, const QStringList& tutorOrder) {
    const QModelIndex current = DBpri->currentIndex();
    QModelIndex next;
    if (primary::isTutor(rol())) {
        QStringList order;
        for (const QString& f : tutorOrder)
            if (!DBpri->isColumnHidden(m_grid->columnOf(f)))
                order.append(f);
        next = m_grid->nextInOrder(current, order);
    } else {
        next = m_grid->nextRow(m_grid->index(current.row(), m_grid->columnOf(field)));
    }
    if (next.isValid())
        DBpri->setCurrentIndex(next);
}

void TFrmEvaluacionPRI6ftp::gra(const QString& grade) {
    const int row = currentRow();
    if (row < 0)
        return;
    const QString field = currentField();
    // Prof./Ref. grades always go to a32c on the current row. The cursor moves down DBpri2 at
    // column kMainColumns and stops on the last row.
    if (m_view == View::ProfRef) {
        m_grid->setValue(row, QStringLiteral("a32c"), grade);
        if (row + 1 < m_grid->rowCount())
            DBpri2->setCurrentIndex(m_grid->index(row + 1, primary::kMainColumns));
        return;
    }
    if (field.isEmpty())
        return;
    if (m_view == View::ChildrenGrading) {
        m_grid->setValue(row, field, grade);
        moveAfterEntry(field, primary::childrenFields());
        return;
    }
    // In other views a hidden column is not written, but the cursor still moves on.
    if (!DBpri->isColumnHidden(m_grid->columnOf(field)))
        m_grid->setValue(row, field, grade);
    moveAfterEntry(field, primary::tutorGradeOrder());
}

void TFrmEvaluacionPRI6ftp::BtnREClick(const QString& measure) {
    const int row = currentRow();
    const QString field = currentField();
    if (row < 0 || field.isEmpty())
        return;
    m_grid->setValue(row, field, measure);
    moveAfterEntry(field, primary::tutorMeasureOrder());
}

// Writes "P" and moves to the next row of the promotion column.
void TFrmEvaluacionPRI6ftp::BtnProClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    m_grid->setValue(row, QStringLiteral("promo"), QStringLiteral("P"));
    DBpri->setCurrentIndex(m_grid->nextRow(m_grid->index(row, primary::kPromotionColumn)));
}

void TFrmEvaluacionPRI6ftp::BtnNProClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    // Same as BtnProClick but writes "NP".
    m_grid->setValue(row, QStringLiteral("promo"), QStringLiteral("NP"));
    DBpri->setCurrentIndex(m_grid->nextRow(m_grid->index(row, primary::kPromotionColumn)));
}

void TFrmEvaluacionPRI6ftp::BtnProtoClick() {
    // Promotes every row at once, then returns the cursor to the top of the promotion column.
    m_grid->fillColumn(QStringLiteral("promo"), QStringLiteral("P"));
    if (m_grid->rowCount() > 0)
        DBpri->setCurrentIndex(m_grid->index(0, primary::kPromotionColumn));
}

void TFrmEvaluacionPRI6ftp::grabarobjetivo(const QString& numero, const QString& field, const QString& mark) {
    // Finds the row by the student's number. An unknown number or field is ignored.
    const int row = m_grid->rowOf(numero);
    const int column = m_grid->columnOf(field);
    if (row < 0 || column < 0)
        return;
    m_grid->setValue(row, field, mark);
    DBpri->setCurrentIndex(m_grid->nextRow(m_grid->index(row, column)));
}

void TFrmEvaluacionPRI6ftp::grabarobjetivotodos() {
    // Writes "SÍ" to a22c on every row.
    m_grid->fillColumn(QStringLiteral("a22c"), QStringLiteral("SÍ"));
}

void TFrmEvaluacionPRI6ftp::BtnBorrarXClick() {
    // Clears the current student from column kMainColumns onward.
    clearStudent(primary::kMainColumns);
}
