/*
 * Lets the tutor of a former-law primary group, or a specialist, load one evaluation, enter values
 * with button bars and save them. The constructor builds the command row, the view options, the
 * entry bars and the two grids. FormShow and the group, course and evaluation selectors lead to
 * Btn_evaluarClick, which downloads the group file, sets `m_leyCarga`, replaces `m_store`, fills
 * `m_grid` and opens the areas view. `showView` sets `m_view`, and that value decides which
 * columns show, which bar is offered and where the entry and click handlers move the cursor.
 * Btn_GrabarClick and grabarobjetivos do nothing until a load has created `m_store`.
 */
#include "tfrmevaluacionpriftp.h"

#include "data/codetables.h"
#include "data/reporttitle.h"
#include "data/windowopener.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/other/competences/honoursfile.h"
#include "evaluation/other/competences/honourstable.h"
#include "evaluation/primary/formerlawgradestore.h"
#include "evaluation/primary/formerlawgrid.h"
#include "evaluation/primary/primarylisting.h"
#include "evaluation/primary/tutorgradecycle.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QWheelEvent>

using tz::evaluation::DiscardingChange;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::primary::FormerLawGradeStore;
using tz::evaluation::primary::PrimaryGradeStore;
namespace primary = tz::evaluation::primary;
namespace formerlaw = tz::evaluation::primary::formerlaw;

namespace {

// Style for the radio button of the current view; showView gives it to that option and clears it
// from the others, and limpieza clears it from all.
const QString kChosenOption = QStringLiteral("background: yellow;");
// The entry buttons are narrower than the current law's: the ten-point scale has ten.
constexpr int kButtonWidth = 40;

// Kept from one opening to the next: whether the centre grades "LCA" when its settings do not say,
// and the evaluation the selector held when it was last left.
bool s_conOptast = false;
QString s_evalSalida;

// Passed to offerCourses along with the course rule when the group's courses are offered.
QString mensajeCursoLomloe() {
    return QStringLiteral("No es un curso LOMCE. Salga y acceda a la ventana de evaluación LOMLOE.");
}

} // namespace

// The base gets the former law's column set and `kMainColumns`, the count of columns on DBpri;
// showColumns works only below that count, and the ProfRef view selects column `kMainColumns`
// itself.
TFrmEvaluacionPRIftp::TFrmEvaluacionPRIftp(const RunContext& context, QWidget* parent)
    : TutorGradeWindow(context, parent,
                       {QStringLiteral("eva"), QStringLiteral("notas"), formerlaw::columns(),
                        formerlaw::kMainColumns, "Label5", "Label6"}) {
    setObjectName(QStringLiteral("TFrmEvaluacionPRIftp"));
    setWindowTitle(QStringLiteral("TUTORES: Introducción de calificaciones"));
    Label5 = loadingNotice();
    Label6 = sendingNotice();
    // Lets eventFilter see CBeval losing the focus, which records the evaluation in
    // `s_evalSalida`.
    CBeval->installEventFilter(this);

    // Commands.
    RzButton2 = commandButton(QStringLiteral("IMPRIMIR"), "RzButton2");
    RzBitBtn2 = commandButton(QStringLiteral("IMPRIMIR BOLETÍN"), "RzBitBtn2");
    RzBitBtn1 = commandButton(QStringLiteral("SALIR"), "RzBitBtn1");
    auto* comandos = new QHBoxLayout;
    // btn_evaluar and btn_grabar are made by the base.
    for (QPushButton* b : {btn_evaluar, btn_grabar, RzButton2, RzBitBtn2})
        comandos->addWidget(b);
    comandos->addStretch(1);
    comandos->addWidget(RzBitBtn1);

    // Views.
    Panop = tz::ui::named(new QGroupBox(this), "Panop");
    auto* opciones = new QGridLayout(Panop);
    RB1 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  áreas"), Panop), "RB1");
    RB7 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  Ed.Plástica  y  música"), Panop), "RB7");
    RB2 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  medidas"), Panop), "RB2");
    RB3 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  PROMOCIÓN"), Panop), "RB3");
    RB6 = tz::ui::named(new QRadioButton(QStringLiteral("Calificar superación Objetivos"), Panop), "RB6");
    RB5 = tz::ui::named(new QRadioButton(QStringLiteral("Ver EA (PLAS-MUS)"), Panop), "RB5");
    RB4 = tz::ui::named(new QRadioButton(QStringLiteral("Ver Calificaciones, medidas y promoción"), Panop),
                        "RB4");
    RB8 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  Prof./Ref."), Panop), "RB8");
    // Four options per row: `place / 4` is the row and `place % 4` the column, so RB6 at place 4
    // lands at row 1, column 0. All start disabled; Btn_evaluarClick and especialcolums enable
    // them after a load.
    int place = 0;
    for (QRadioButton* option : {RB1, RB7, RB2, RB3, RB6, RB5, RB4, RB8}) {
        option->setEnabled(false);
        opciones->addWidget(option, place / 4, place % 4);
        ++place;
    }
    // Nothing ever shows the objectives view.
    RB6->setVisible(false);
    // Btn_evaluarClick enables the panel once a group is loaded; limpieza disables it again.
    Panop->setEnabled(false);

    // Entry buttons.
    Barra1 = buttonBar(
        QStringLiteral("Barra1"), formerlaw::botonesNota(formerlaw::kLey4),
        [this](const QString& grade) { gradeClick(grade); }, kButtonWidth);
    // Barra8 also serves the ProfRef view, because "LCA" takes the "1" to "10" scale under both
    // laws.
    Barra8 = buttonBar(
        QStringLiteral("Barra8"), formerlaw::botonesNota(formerlaw::kLey5),
        [this](const QString& grade) { gradeClick(grade); }, kButtonWidth);
    Barra2 = buttonBar(
        QStringLiteral("Barra2"), formerlaw::botonesMedida(),
        [this](const QString& measure) { measureClick(measure); }, kButtonWidth);
    Barra3 = promotionBar(kButtonWidth);
    Barra4 = buttonBar(
        QStringLiteral("Barra4"), {QStringLiteral("SÍ"), QStringLiteral("NO"), QStringLiteral("SÍ TODOS")},
        [this](const QString& caption) {
            if (caption == u"SÍ")
                BtnobjsiClick();
            else if (caption == u"NO")
                BtnobjnoClick();
            else
                btnobjsitoClick();
        },
        kButtonWidth);
    // Filter boxes of the EP and MU view; showView shows the panel only there and hides and clears
    // it in every other view.
    panepmus = tz::ui::named(new QWidget(this), "panepmus");
    auto* filtros = new QHBoxLayout(panepmus);
    filtros->setContentsMargins(0, 0, 0, 0);
    Plas = tz::ui::named(new QCheckBox(QStringLiteral("Ed.Plástica"), panepmus), "Plas");
    mus = tz::ui::named(new QCheckBox(QStringLiteral("Música"), panepmus), "mus");
    filtros->addWidget(Plas);
    filtros->addWidget(mus);
    panepmus->hide();
    auto* entrada = new QHBoxLayout;
    for (QWidget* w : {Barra1, Barra8, Barra2, Barra3, Barra4, panepmus})
        entrada->addWidget(w);
    entrada->addStretch(1);
    entrada->addWidget(BtnBorrarC);
    entrada->addWidget(BtnBorrarX);

    // The grids: areas, measures and the other views on DBpri, "LCA" on DBpri2.
    buildGrids(240, [](int) { return 42; });
    // A click in a column that takes no entry moves the selection back to an allowed column.
    connect(DBpri, &QTableView::clicked, this, &TFrmEvaluacionPRIftp::cellGuard);
    auto* grids = new QHBoxLayout;
    grids->addWidget(DBpri);
    grids->addWidget(DBpri2);
    grids->addStretch(1);
    layOut(comandos, Panop, entrada, grids);

    connectCommands([this] { Btn_evaluarClick(); }, [this] { Btn_GrabarClick(); });
    connect(RzButton2, &QPushButton::clicked, this, &TFrmEvaluacionPRIftp::RzButton2Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TFrmEvaluacionPRIftp::reportCardsClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmEvaluacionPRIftp::leave);
    for (const auto& [option, view] :
         {std::pair{RB1, View::Areas}, std::pair{RB2, View::Measures}, std::pair{RB3, View::Promotion},
          std::pair{RB4, View::Overview}, std::pair{RB5, View::Ea}, std::pair{RB6, View::Objectives},
          std::pair{RB7, View::EpMu}, std::pair{RB8, View::ProfRef}}) {
        // Each option captures its own view by value; clicks are ignored while the grid has no
        // rows, so no view opens before a load fills the grid.
        connect(option, &QRadioButton::clicked, this, [this, chosen = view] {
            if (m_grid->rowCount() > 0)
                showView(chosen);
        });
    }
    connect(BtnBorrarX, &QPushButton::clicked, this, &TFrmEvaluacionPRIftp::BtnBorrarXClick);
    connect(Plas, &QCheckBox::clicked, this, &TFrmEvaluacionPRIftp::PlasClick);
    connect(mus, &QCheckBox::clicked, this, &TFrmEvaluacionPRIftp::musClick);

    // Application-wide, so wheel events reach eventFilter whatever child widget gets them; the
    // destructor removes it so it is not called once the window is gone.
    qApp->installEventFilter(this);
}

TFrmEvaluacionPRIftp::~TFrmEvaluacionPRIftp() {
    qApp->removeEventFilter(this);
}

void TFrmEvaluacionPRIftp::FormShow() {
    // When prepareFirstShow returns false the window is left as it was.
    if (!prepareFirstShow(s_conOptast))
        return;
    // Both print buttons stay off until CBgruposChange or a load enables them.
    for (QWidget* w : std::initializer_list<QWidget*>{RzBitBtn2, RzButton2})
        w->setEnabled(false);
    limpieza();
    // The ProfRef option is offered only when `m_conOptast` is set; the same flag goes into the
    // store's Options at each load.
    RB8->setVisible(m_conOptast);
}

void TFrmEvaluacionPRIftp::CBgruposChange(int index) {
    if (!changeGroup(index))
        return;
    // The first three characters of the group's caption are passed to cursosGrupo as the group.
    const QString item = CBgrupos->itemText(index);
    const QStringList courses =
        PrimaryGradeStore::cursosGrupo(m_context.school, item.left(3), m_context.schoolYear);
    // A mixed group: the teacher chooses the second, fourth or sixth year, starting from none.
    const bool offered = offerCourses(
        courses, formerlaw::cursoOfrecido,
        [](const QString& course) {
            const formerlaw::CourseRule rule = formerlaw::reglaCurso(course);
            return CourseRule{rule.refused, rule.option};
        },
        mensajeCursoLomloe());
    if (!offered)
        return;
    // takeRole tells whether the user is the group's tutor: only the tutor gets the report cards,
    // and a specialist gets the listing at once, while the tutor's listing waits for a load.
    const bool tutor = takeRole(item);
    RzBitBtn2->setEnabled(tutor);
    if (!tutor)
        RzButton2->setEnabled(true);
}

void TFrmEvaluacionPRIftp::RgcursoClick(int option) {
    if (changeCourse(option, QStringLiteral("Por favor, seleccione el CURSO.")))
        lblcurso->setText(QStringLiteral("Curso: ") + courseChosen());
}

void TFrmEvaluacionPRIftp::CBevalChange(int index) {
    if (!changeEvaluation(index))
        return;
    // Back to the evaluation the selector held when it was last left: the grid stays.
    if (CBeval->itemText(index) != s_evalSalida)
        limpieza();
}

void TFrmEvaluacionPRIftp::CBevalExit() {
    s_evalSalida = CBeval->currentText();
}

// Returns the window to its state before a load: empty grid, every column from index 2 hidden, no
// bar, no option chosen, and the filter boxes cleared.
void TFrmEvaluacionPRIftp::limpieza() {
    m_grid->setRows({});
    for (int c = 2; c < m_grid->columnCount(); ++c)
        DBpri->setColumnHidden(c, true);
    for (QWidget* bar : {Barra1, Barra2, Barra3, Barra4, Barra8})
        bar->hide();
    for (QRadioButton* option : {RB1, RB2, RB3, RB4, RB5, RB6, RB7, RB8}) {
        option->setStyleSheet({});
        // An auto-exclusive radio button cannot be unchecked while it is the checked one of its
        // group, so exclusivity is turned off, the button unchecked, then turned back on; this
        // leaves no option chosen.
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
    Panop->setEnabled(false);
    DBpri->setFixedWidth(300);
    DBpri->show();
    DBpri2->hide();
    Plas->setChecked(false);
    mus->setChecked(false);
    panepmus->hide();
    // With `m_view` at None, cellGuard falls back to takesEntry and DBpriColEnter to the first two
    // columns.
    m_view = View::None;
}

void TFrmEvaluacionPRIftp::Btn_evaluarClick() {
    const std::optional<tz::evaluation::GroupSelection> chosen =
        selectionToLoad([this] { m_leyCarga.clear(); });
    if (!chosen)
        return;
    const tz::evaluation::GroupSelection selection = *chosen;
    const QString role = rol();
    const QString curso = selection.curso;
    // At the final evaluation ("F") the honours marks are fetched too; if the load fails the
    // previous selection, law and store stay as they were.
    if (!loadGroupFile(selection, [&] {
            if (selection.nEval == u"F")
                downloadHonours();
        }))
        return;

    m_selection = selection;
    // The law comes from the start year and the course; it then decides the column titles, the
    // grade bar, the allowed measures and the cursor moves.
    m_leyCarga = formerlaw::leyCarga(m_context.startYear(), curso);
    const QHash<QString, QString> titles = formerlaw::cabeceraGrid(m_leyCarga);
    for (auto title = titles.cbegin(); title != titles.cend(); ++title)
        m_grid->setTitle(title.key(), title.value());
    // The new store replaces the previous one and destroys it, so the save always works on the
    // last group loaded.
    m_store = std::make_unique<FormerLawGradeStore>(
        m_context.school, selection, PrimaryGradeStore::Options{m_context.centre, role, m_conOptast},
        m_leyCarga);
    Panop->setEnabled(true);
    // Promotion can be graded only at the final evaluation; objectives also need the course
    // number, e.g. "P6" gives 6 via `mid(1)`, to be one formerlaw::cursoOfrecido accepts.
    RB3->setEnabled(selection.nEval == u"F");
    RB6->setEnabled(selection.nEval == u"F" && formerlaw::cursoOfrecido(curso.mid(1).toInt()));
    // The date edit keeps its value when the store has no valid date for this evaluation.
    if (const QDate fecha = PrimaryGradeStore::fechaEvaluacion(m_context.school, selection); fecha.isValid())
        DTPeval->setDate(fecha);

    // The tutor's lock of the specialists' columns.
    if (!fillGrid([this] { return m_store->Cargardatos(); }, formerlaw::editableFields(role),
                  m_bloqueoEspecialidades ? formerlaw::specialistFields() : QStringList()))
        return;
    RB1->setChecked(true);
    showView(View::Areas);
    // Loading is not an edit: the cycle starts unmodified, and only then are the save and the
    // listing enabled.
    cycle()->setModified(false);
    btn_grabar->setEnabled(true);
    RzButton2->setEnabled(true);
}

// The group's honours marks travel in a file of their own: its stamp is not the group file's, which
// the save compares.
void TFrmEvaluacionPRIftp::downloadHonours() {
    // The honours file name is built from the start year and the group label.
    const QString name =
        tz::competences::HonoursFile::archivoMenciones(m_context.startYear(), lblgrupo->text());
    const tz::exchange::TransferStatus status = transferStatus(Memo1, lblconex);
    tz::evaluation::WindowChannel channel(
        tz::exchange::TransferRequest{QStringLiteral("notas"), name, m_context.centre, {}, false}, status,
        m_tutorCycle->connection(), m_tutorCycle->lockOwner(), this);
    // Any outcome other than Downloaded leaves the honours tables untouched, with no message from
    // this method.
    if (channel.download().outcome != tz::exchange::TransferOutcome::Downloaded)
        return;
    const tz::competences::HonoursFile::Read read = tz::competences::HonoursFile::read(channel.localFile());
    // The lines read are written into the school's honours tables.
    tz::competences::actualizamenciones(m_context.school, read.lines);
}

void TFrmEvaluacionPRIftp::Btn_GrabarClick() {
    // Without a load there is no store and nothing to save.
    if (!m_store)
        return;
    const QString role = rol();
    const QString ley = m_leyCarga;
    saveGroupFile(
        [&](const QList<GroupGradeFile::Line>& lines) {
            // Reloads into the grid the lines the server file holds, under the load's law, the
            // role and the tutor's lock.
            FormerLawGradeStore::recarga(*m_grid, lines, ley, role, m_bloqueoEspecialidades);
        },
        [&] { m_store->grabar(*m_grid, DTPeval->date()); });
}

// The listing is built from the grid as it stands, including unsaved entries.
void TFrmEvaluacionPRIftp::RzButton2Click() {
    printGrades([this] { return primary::listadoLeyAnterior(*m_grid, valoresListado()); });
}

bool TFrmEvaluacionPRIftp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == CBeval && event->type() == QEvent::FocusOut)
        CBevalExit();
    // Only wheel events are turned into keys; every other event continues to QDialog::eventFilter.
    if (event->type() != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Wheel events over other windows, or over objects that are not widgets, are left alone.
    if (!widget || widget->window() != this)
        return QDialog::eventFilter(watched, event);
    // The control that has the focus in this window, also while another window is active.
    QWidget* focused = focusWidget();
    if (!focused)
        return QDialog::eventFilter(watched, event);
    // Towards the user is down, away from the user up, one step per turn.
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    // Only the sign of the delta counts: a delta of 120 sends one Up key and -120 one Down key.
    QKeyEvent press(QEvent::KeyPress, delta > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(focused, &press);
    // The wheel event is consumed, so the widget does not also scroll.
    return true;
}

void TFrmEvaluacionPRIftp::moveTo(int row, int column) {
    if (m_grid->rowCount() == 0)
        return;
    // The row wraps: with 25 students, row 25 becomes row 0, so after the last student the cursor
    // returns to the first; the empty-grid check above keeps the modulo from dividing by zero.
    DBpri->setCurrentIndex(m_grid->index(row % m_grid->rowCount(), column));
}

void TFrmEvaluacionPRIftp::showColumns(const QList<int>& columns) {
    // Columns 0 and 1 and the columns from `kMainColumns` on are never touched here.
    for (int c = 2; c < formerlaw::kMainColumns; ++c)
        DBpri->setColumnHidden(c, !columns.contains(c));
}

void TFrmEvaluacionPRIftp::especialcolums() {
    // The role decides which grade and measure columns are seen and which views it may open.
    const formerlaw::RoleColumns seen = formerlaw::especialcolums(rol());
    if (m_view == View::Areas)
        DBpri->setFixedWidth(625);
    showColumns(m_view == View::Measures ? seen.measures : seen.grades);
    RB2->setEnabled(seen.measuresView);
    // Music sees its area within artistic education only from the areas view.
    RB5->setEnabled(seen.eaView && (seen.tutorViews || m_view == View::Areas));
    RB7->setEnabled(seen.tutorViews);
    RB8->setEnabled(seen.tutorViews);
    // This can only take RB6's enabled state away, never give it.
    RB6->setEnabled(seen.tutorViews && RB6->isEnabled());
}

void TFrmEvaluacionPRIftp::showView(View view) {
    m_view = view;
    const bool ley4 = m_leyCarga == formerlaw::kLey4;
    const std::map<View, QRadioButton*> options{
        {View::Areas, RB1}, {View::Measures, RB2},   {View::Promotion, RB3}, {View::Overview, RB4},
        {View::Ea, RB5},    {View::Objectives, RB6}, {View::EpMu, RB7},      {View::ProfRef, RB8}};
    for (const auto& [shown, option] : options)
        option->setStyleSheet(shown == view ? kChosenOption : QString());
    DBpri2->setVisible(view == View::ProfRef);
    DBpri->setVisible(view != View::ProfRef);
    if (view != View::ProfRef)
        Barra1->setVisible(ley4 && (view == View::Areas || view == View::EpMu));
    // Barra8 serves the law "5" grades and also "LCA" in the ProfRef view, whatever the law.
    Barra8->setVisible((!ley4 && (view == View::Areas || view == View::EpMu)) || view == View::ProfRef);
    Barra2->setVisible(view == View::Measures);
    Barra3->setVisible(view == View::Promotion);
    Barra4->setVisible(view == View::Objectives);
    if (view != View::EpMu) {
        Plas->setChecked(false);
        mus->setChecked(false);
        panepmus->hide();
    }
    // Overview and Ea are views to read: whole rows are selected and neither clear button is
    // offered; the student clear is also off in the promotion and objectives views.
    const bool rowSelection = view == View::Overview || view == View::Ea;
    DBpri->setSelectionBehavior(rowSelection ? QAbstractItemView::SelectRows
                                             : QAbstractItemView::SelectItems);
    BtnBorrarC->setEnabled(!rowSelection);
    BtnBorrarX->setEnabled(!rowSelection && view != View::Promotion && view != View::Objectives);
    switch (view) {
    case View::Areas:
        especialcolums();
        selectColumn(primeraColumnaVisible());
        break;
    case View::Measures: {
        especialcolums();
        DBpri->setFixedWidth(ley4 ? (m_selection.curso == u"P5" ? 565 : 600) : 625);
        auto* pa = Barra2->findChild<QPushButton*>(QStringLiteral("BtnPA"));
        // "PA" is offered only when the law of the load allows it; measureClick checks the same
        // rule again.
        pa->setEnabled(formerlaw::medidaPermitida(m_leyCarga, QStringLiteral("PA")));
        Barra2->setFixedWidth(ley4 ? 106 : 152);
        // Starts from row 0 in the current column, but never before column 1.
        if (m_grid->rowCount() > 0)
            DBpri->setCurrentIndex(m_grid->index(0, std::max(DBpri->currentIndex().column(), 1)));
        selectColumn(primeraColumnaVisible());
        break;
    }
    case View::Promotion:
        showColumns(formerlaw::promotionViewColumns(m_leyCarga));
        DBpri->setFixedWidth(ley4 ? 656 : 664);
        selectColumn(formerlaw::kPromotionColumn);
        break;
    case View::Overview:
        showColumns(formerlaw::overviewColumns(m_leyCarga, m_selection.curso));
        DBpri->setFixedWidth(ley4 ? (m_selection.curso == u"P5" ? 875 : 935) : 995);
        break;
    case View::Ea:
        showColumns(formerlaw::eaViewColumns(m_leyCarga));
        DBpri->setFixedWidth(415);
        break;
    case View::Objectives: {
        QList<int> shown{formerlaw::kObjectivesColumn, formerlaw::kPromotionColumn};
        // Adds the even columns 2, 4, … 16, eight in all, beside the objectives and promotion
        // columns.
        for (int c = 2; c <= 16; c += 2)
            shown.append(c);
        showColumns(shown);
        DBpri->setFixedWidth(656);
        selectColumn(formerlaw::kObjectivesColumn);
        break;
    }
    case View::EpMu:
        showColumns({formerlaw::kEpColumn, formerlaw::kMuColumn});
        panepmus->show();
        panepmus->setEnabled(true);
        DBpri->setFixedWidth(380);
        selectColumn(formerlaw::kEpColumn);
        break;
    case View::ProfRef:
        // The first column past the main ones, where DBpri2 shows the "LCA" field that gradeClick
        // writes.
        selectColumn(formerlaw::kMainColumns);
        break;
    case View::None:
        break;
    }
}

void TFrmEvaluacionPRIftp::cellGuard(const QModelIndex& index) {
    // Read-only views let the click stand; promotion and objectives always go back to their single
    // column.
    if (!index.isValid() || m_view == View::Overview || m_view == View::Ea)
        return;
    if (m_view == View::Promotion) {
        selectColumn(formerlaw::kPromotionColumn);
        return;
    }
    if (m_view == View::Objectives) {
        selectColumn(formerlaw::kObjectivesColumn);
        return;
    }
    if (!takesEntry(index))
        selectColumn(primeraColumnaVisible());
}

void TFrmEvaluacionPRIftp::DBpriColEnter(const QModelIndex& index) {
    // Like cellGuard, but only columns 0 and 1 are refused here outside the forced views.
    if (m_view == View::Overview || m_view == View::Ea)
        return;
    const int forced = m_view == View::Promotion    ? formerlaw::kPromotionColumn
                       : m_view == View::Objectives ? formerlaw::kObjectivesColumn
                                                    : -1;
    if (forced >= 0) {
        if (index.column() != forced)
            selectColumn(forced);
    } else if (index.column() <= 1) {
        selectColumn(primeraColumnaVisible());
    }
}

bool TFrmEvaluacionPRIftp::inFreeAreaView() const {
    // True only while the ProfRef view is shown.
    return m_view == View::ProfRef;
}

void TFrmEvaluacionPRIftp::gradeClick(const QString& grade) {
    const int row = currentRow();
    if (row < 0)
        return;
    if (m_view == View::ProfRef) {
        // "LCA" is graded "1" to "10" under both laws.
        if (!formerlaw::botonesNota(formerlaw::kLey5).contains(grade))
            return;
        m_grid->setValue(row, QStringLiteral("a32c"), grade);
        // Unlike moveTo this does not wrap: on the last row the cursor stays.
        if (row + 1 < m_grid->rowCount())
            DBpri2->setCurrentIndex(m_grid->index(row + 1, formerlaw::kMainColumns));
        return;
    }
    const QString field = currentField();
    const int column = m_grid->columnOf(field);
    // Grades never go into columns 0 and 1.
    if (field.isEmpty() || column < 2)
        return;
    const bool tutor = primary::isTutor(rol());
    if (m_view == View::EpMu) {
        m_grid->setValue(row, field, grade);
        // With a filter box ticked, or for a specialist, the cursor goes to the next student in
        // the same column; a tutor seeing both columns follows siguienteEpMu.
        if (Plas->isChecked() || mus->isChecked() || !tutor) {
            moveTo(row + 1, column);
        } else {
            const formerlaw::CellMove move = formerlaw::siguienteEpMu(column);
            moveTo(move.nextStudent ? row + 1 : row, move.column);
        }
        return;
    }
    if (m_view != View::Areas)
        return;
    if (!DBpri->isColumnHidden(column))
        m_grid->setValue(row, field, grade);
    // No law means no load has finished, so there is no rule for the next cell.
    if (m_leyCarga.isEmpty())
        return;
    if (!tutor) {
        moveTo(row + 1, column);
        return;
    }
    // The rule reads the current row's values, so the next cell can depend on what the student
    // already holds.
    const formerlaw::CellMove move = formerlaw::siguienteNota(
        m_leyCarga, column, [this, row](const QString& f) { return m_grid->value(row, f); });
    moveTo(move.nextStudent ? row + 1 : row, move.column);
}

void TFrmEvaluacionPRIftp::measureClick(const QString& measure) {
    const int row = currentRow();
    const QString field = currentField();
    const int column = m_grid->columnOf(field);
    // Measures are taken only in the measures view and only when the law allows them, e.g. "PA"
    // when formerlaw::medidaPermitida rejects it is ignored.
    if (row < 0 || field.isEmpty() || column < 2 || m_view != View::Measures ||
        !formerlaw::medidaPermitida(m_leyCarga, measure))
        return;
    m_grid->setValue(row, field, measure);
    if (m_leyCarga.isEmpty())
        return;
    if (!primary::isTutor(rol())) {
        moveTo(row + 1, column);
        return;
    }
    const formerlaw::CellMove move = formerlaw::siguienteMedida(
        m_leyCarga, column, [this, row](const QString& f) { return m_grid->value(row, f); });
    moveTo(move.nextStudent ? row + 1 : row, move.column);
}

void TFrmEvaluacionPRIftp::BtnProClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    m_grid->setValue(row, QStringLiteral("promo"), QStringLiteral("P"));
    // The next student in the promotion column; from the last student moveTo wraps to the first.
    moveTo(row + 1, formerlaw::kPromotionColumn);
}

void TFrmEvaluacionPRIftp::BtnNProClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    m_grid->setValue(row, QStringLiteral("promo"), QStringLiteral("NP"));
    moveTo(row + 1, formerlaw::kPromotionColumn);
}

void TFrmEvaluacionPRIftp::BtnProtoClick() {
    // Overwrites every student's promotion, including "NP", then goes back to the first student.
    m_grid->fillColumn(QStringLiteral("promo"), QStringLiteral("P"));
    moveTo(0, formerlaw::kPromotionColumn);
}

void TFrmEvaluacionPRIftp::BtnobjsiClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    // Objectives marks go in "a22c"; each mark then moves to the next student, wrapping like
    // promotion.
    m_grid->setValue(row, QStringLiteral("a22c"), QStringLiteral("SÍ"));
    moveTo(row + 1, formerlaw::kObjectivesColumn);
}

void TFrmEvaluacionPRIftp::BtnobjnoClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    m_grid->setValue(row, QStringLiteral("a22c"), QStringLiteral("NO"));
    moveTo(row + 1, formerlaw::kObjectivesColumn);
}

void TFrmEvaluacionPRIftp::btnobjsitoClick() {
    m_grid->fillColumn(QStringLiteral("a22c"), QStringLiteral("SÍ"));
    moveTo(0, formerlaw::kObjectivesColumn);
}

void TFrmEvaluacionPRIftp::grabarobjetivos() {
    if (!m_store)
        return;
    try {
        // Store errors become a message instead of leaving the handler.
        m_store->grabarobjetivos(*m_grid);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmEvaluacionPRIftp::BtnBorrarXClick() {
    clearStudent(formerlaw::kMuColumn + 1);
}

// In the EP and MU view one box shows its own column alone.
void TFrmEvaluacionPRIftp::PlasClick() {
    // Ticking one box clears the other. Unticking shows both columns again and leaves the cursor
    // where it is; ticking Plas hides MU and puts the cursor on the first student's EP.
    if (Plas->isChecked())
        mus->setChecked(false);
    DBpri->setColumnHidden(formerlaw::kEpColumn, false);
    DBpri->setColumnHidden(formerlaw::kMuColumn, Plas->isChecked());
    if (Plas->isChecked())
        moveTo(0, formerlaw::kEpColumn);
}

void TFrmEvaluacionPRIftp::musClick() {
    // The mirror of PlasClick: ticking mus hides EP and goes to the first student's MU.
    if (mus->isChecked())
        Plas->setChecked(false);
    DBpri->setColumnHidden(formerlaw::kMuColumn, false);
    DBpri->setColumnHidden(formerlaw::kEpColumn, mus->isChecked());
    if (mus->isChecked())
        moveTo(0, formerlaw::kMuColumn);
}
