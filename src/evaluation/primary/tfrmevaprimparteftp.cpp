/*
 * Runs the window where a primary teacher grades the areas they teach for one group, course and
 * evaluation. Choosing a group in CBgrupos, a course or an evaluation resets the EvaluationCycle,
 * and bloqueacolumnas recomputes m_setup, which decides the area, the visible and editable columns
 * and the entry bar. Loading downloads the area's exchange file through m_cycle, merges it into
 * the school tables, then builds a SubjectGradeStore whose rows fill the grid, and unsent local
 * entries are laid over them again. Saving hands ExchangeSave a set of steps that merge the server
 * copy, write the grid to the tables and write the file back. m_selection and m_store are set only
 * by a successful load; saving, printing and the hidden commands share them.
 */
#include "tfrmevaprimparteftp.h"

#include "data/codetables.h"
#include "data/reporttitle.h"
#include "data/windowopener.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/tfrmevalorigen.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/other/competences/honoursfile.h"
#include "evaluation/other/competences/honourstable.h"
#include "evaluation/primary/areagradefile.h"
#include "evaluation/primary/primarygradegrid.h"
#include "evaluation/primary/primarygradestore.h"
#include "evaluation/primary/subjectgradestore.h"
#include "evaluation/primary/subjectlisting.h"
#include "exchange/exchangepaths.h"
#include "exchange/serverconnection.h"
#include "exchange/tfrmftpnotas.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

using tz::evaluation::DiscardingChange;
using tz::evaluation::EvaluationCycle;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::primary::AreaGradeFile;
using tz::evaluation::primary::SubjectGradeStore;
namespace primary = tz::evaluation::primary;

namespace {

// Sent as the first field of every TransferRequest built in this window: loads, saves, area
// downloads, observations and honours.
const QString kTransferWord = QStringLiteral("notasimparte");

// Whether the centre grades the free-configuration area: kept from one opening to the next when the
// centre's settings do not say.
bool s_conOptast = false;

} // namespace

// Builds the widgets, lays them out, wires the signals, and registers the entry lock and the
// identification. Nothing is loaded until a group, a course and an evaluation are chosen and
// loading is pressed.
Tfrmevaprimparteftp::Tfrmevaprimparteftp(const RunContext& context, QWidget* parent)
    : EvaluationWindow(context, parent), m_fetched(std::make_unique<primary::AreasFetched>()) {
    setObjectName(QStringLiteral("Tfrmevaprimparteftp"));
    setWindowTitle(QStringLiteral("Calificación de áreas impartidas"));
    resize(1007, 725);

    m_grid = new GradeGridModel(this);
    m_grid->setColumns(primary::subjectColumns());
    // The shading predicate calls materia() each time it runs, so shading follows whichever group
    // item is current, not the one chosen at construction.
    m_grid->setShadedRows(
        [this](const tz::evaluation::GridRow& row) { return primary::shadedRow(materia(), row); });
    m_cycle = new EvaluationCycle(m_context.school, {}, this);
    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    CBgrupos = tz::ui::named(new QComboBox(this), "CBgrupos");
    CBgrupos->setEnabled(false);
    CBgrupos->setMinimumContentsLength(9);
    auto* grupoLabel = new QLabel(QStringLiteral("GRUPOS"), this);
    grupoLabel->setBuddy(CBgrupos);
    // The code treats each button's id as the course number: courseChosen turns id 3 into "P3",
    // and CBgruposChange checks button 3 for a course "P3".
    const CourseBox courseChoice = courseBox(QLatin1Char('P'), 6);
    Rgcurso = courseChoice.box;
    cursos = courseChoice.options;
    CBeval = tz::ui::named(new QComboBox(this), "CBeval");
    CBeval->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("F")});
    // No evaluation is chosen at first: index -1 leaves currentText empty, and btn_evaluarClick
    // refuses that.
    CBeval->setCurrentIndex(-1);
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBeval);
    DTPeval = tz::ui::named(new QDateEdit(QDate::currentDate(), this), "DTPeval");
    DTPeval->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DTPeval->setCalendarPopup(true);
    auto* fechaLabel = new QLabel(QStringLiteral("Fecha evaluación"), this);
    fechaLabel->setBuddy(DTPeval);
    DBannop = tz::ui::named(new QLabel(m_context.schoolYear, this), "DBannop");
    DBCODIGO = tz::ui::named(new QLabel(m_context.centre, this), "DBCODIGO");
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");
    // lblconex starts at "SI". refused sets it to "NO", and each load sets it back to "SI".
    lblconex = tz::ui::hiddenLabel(this, QStringLiteral("lblconex"), QStringLiteral("SI"));
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblcurso = tz::ui::named(new QLabel(this), "lblcurso");
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblprofesor->setWordWrap(true);
    lblActivado = tz::ui::named(new QLabel(QStringLiteral("Activado"), this), "lblActivado");
    lblActivado->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblActivado->hide();
    for (QLabel* shown : {lblgrupo2, lblcurso, DBannop}) {
        QFont font = shown->font();
        font.setBold(true);
        shown->setFont(font);
    }

    auto* seleccion = new QGridLayout;
    seleccion->addWidget(grupoLabel, 0, 0);
    seleccion->addWidget(CBgrupos, 0, 1);
    seleccion->addWidget(lblgrupo2, 0, 2);
    seleccion->addWidget(lblcurso, 0, 3);
    seleccion->addWidget(evalLabel, 0, 4);
    seleccion->addWidget(CBeval, 0, 5);
    seleccion->addWidget(fechaLabel, 0, 6);
    seleccion->addWidget(DTPeval, 0, 7);
    seleccion->addWidget(DBannop, 0, 8);
    seleccion->addWidget(DBCODIGO, 0, 9);
    seleccion->addWidget(lblActivado, 0, 10);
    seleccion->addWidget(Rgcurso, 1, 0, 1, 8);
    seleccion->setColumnStretch(11, 1);

    btn_evaluar = commandButton(QStringLiteral("(1) CARGAR DATOS"), "btn_evaluar");
    btn_grabar = commandButton(QStringLiteral("(2) GRABAR"), "btn_grabar");
    RzButton2 = commandButton(QStringLiteral("IMPRIMIR"), "RzButton2");
    btnImprimirNotas = commandButton(QStringLiteral("IMPRIMIR ACTILLA"), "btnImprimirNotas");
    btnBoletin = commandButton(QStringLiteral("IMPRIMIR BOLETÍN"), "btnBoletin");
    btnver = commandButton(QStringLiteral("Ver notas servidor TIZANOVA"), "btnver");
    RzBitBtn2 = commandButton(QStringLiteral("?"), "RzBitBtn2");
    RzBitBtn2->setAccessibleName(QStringLiteral("Ayuda"));
    RzBitBtn1 = commandButton(QStringLiteral("SALIR"), "RzBitBtn1");
    RzBitBtn1->setStyleSheet(QStringLiteral("background-color: %1;").arg(QColor(249, 191, 208).name()));
    // Listing, actilla, report cards and the server view stay off at first. btn_evaluarClick
    // enables the listing and the viewer, and CBgruposChange enables the actilla and report cards
    // for tutor subjects.
    for (QPushButton* b : {btnver, RzButton2, btnImprimirNotas, btnBoletin})
        b->setEnabled(false);
    followsCycle(m_cycle, btn_grabar, m_grid);
    auto* comandos = new QHBoxLayout;
    for (QPushButton* b :
         {btn_evaluar, btn_grabar, RzButton2, btnImprimirNotas, btnBoletin, btnver, RzBitBtn2})
        comandos->addWidget(b);
    comandos->addStretch(1);
    comandos->addWidget(RzBitBtn1);

    // Grade buttons feed Btn1Click, measure buttons feed BtnREClick, and the promotion bar drives
    // its three handlers.
    Barra1 = buttonBar(QStringLiteral("Barra1"), primary::gradeButtons(),
                       [this](const QString& grade) { Btn1Click(grade); });
    Barra9 = buttonBar(QStringLiteral("Barra9"), primary::measureButtons(),
                       [this](const QString& measure) { BtnREClick(measure); });
    Barra3 = promotionBar(
        QStringLiteral("Barra3"), [this] { BtnProClick(); }, [this] { BtnNProClick(); },
        [this] { BtnProtoClick(); });
    BtnBorrarC = commandButton(QStringLiteral("BORRAR  DATO"), "BtnBorrarC");
    auto* entrada = new QHBoxLayout;
    for (QWidget* w : {Barra1, Barra9, Barra3})
        entrada->addWidget(w);
    entrada->addStretch(1);
    entrada->addWidget(BtnBorrarC);

    consejo = tz::ui::named(new QPlainTextEdit(this), "consejo");
    consejo->setReadOnly(true);
    consejo->setPlainText(QStringLiteral("Para visualizar la Promoción seleccione su \n"
                                         "tutoría (TUT) en el desplegable de GRUPOS.\n"
                                         "Para calificar la Promoción además deberá \n"
                                         "seleccionar evaluación FINAL."));
    consejo->setFixedSize(380, 80);

    DBPri = tz::ui::named(new QTableView(this), "DBPri");
    DBPri->setModel(m_grid);
    DBPri->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBPri->setSelectionMode(QAbstractItemView::SingleSelection);
    DBPri->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBPri->setStyleSheet(QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
    DBPri->horizontalHeader()->setDefaultSectionSize(120);
    // Mouse clicks and keyboard moves both end in DBPriCellClick, so the bar shown follows the
    // cell entered either way.
    connect(DBPri, &QTableView::clicked, this, &Tfrmevaprimparteftp::DBPriCellClick);
    // A column entered by the keyboard runs the guards of a click: the cursor leaves the names for
    // the item's column, and the bar of the cell entered shows.
    guardsColumns(DBPri, [this](const QModelIndex& current) { DBPriCellClick(current); });

    Memo1 = statusMemo();
    m_notices = busyNotices("Label5", "Label6");
    P1 = m_notices.panel;
    Label5 = m_notices.loading;
    Label6 = m_notices.sending;
    carga = tz::ui::named(new QLabel(QStringLiteral("Cargando..."), this), "carga");
    Progreso = tz::ui::named(new QProgressBar(this), "Progreso");
    carga->hide();
    Progreso->hide();

    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(lblprofesor, 1);
    cabecera->addWidget(consejo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(seleccion);
    layout->addLayout(cabecera);
    layout->addLayout(comandos);
    layout->addLayout(entrada);
    layout->addWidget(P1);
    layout->addWidget(carga);
    layout->addWidget(Progreso);
    layout->addWidget(DBPri, 1);
    layout->addWidget(Memo1);

    connect(CBgrupos, &QComboBox::activated, this, &Tfrmevaprimparteftp::CBgruposChange);
    connect(CBeval, &QComboBox::activated, this, &Tfrmevaprimparteftp::CBevalChange);
    connect(cursos, &QButtonGroup::idClicked, this, &Tfrmevaprimparteftp::RgcursoClick);
    connect(btn_evaluar, &QPushButton::clicked, this, &Tfrmevaprimparteftp::btn_evaluarClick);
    connect(btn_grabar, &QPushButton::clicked, this, &Tfrmevaprimparteftp::btn_grabarClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &Tfrmevaprimparteftp::leave);
    connect(RzBitBtn2, &QPushButton::clicked, this, &Tfrmevaprimparteftp::RzBitBtn2Click);
    connect(btnver, &QPushButton::clicked, this, &Tfrmevaprimparteftp::btnverClick);
    connect(RzButton2, &QPushButton::clicked, this, &Tfrmevaprimparteftp::RzButton2Click);
    connect(btnImprimirNotas, &QPushButton::clicked, this, &Tfrmevaprimparteftp::btnImprimirNotasClick);
    connect(btnBoletin, &QPushButton::clicked, this, &Tfrmevaprimparteftp::btnBoletinClick);
    connect(BtnBorrarC, &QPushButton::clicked, this, &Tfrmevaprimparteftp::BtnBorrarCClick);

    // Hands the entry bars, the delete button, the save button and the grid to the shared entry
    // lock, which writes its status lines to Memo1.
    locksEntry({{Barra1, Barra9, Barra3, BtnBorrarC},
                btn_grabar,
                m_grid,
                lblActivado,
                false,
                [this](const QString& line) { Memo1->appendPlainText(line); }});
    // Status lines go to Memo1, the teacher caption to lblprofesor and the result mark to
    // lblidentif; CBgrupos is named as the selector.
    identifiesAs(QStringLiteral("evaimparte"),
                 {.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); },
                  .teacherCaption = lblprofesor,
                  .selector = CBgrupos,
                  .resultMark = lblidentif});

    // The operations that no control offers keep a hidden command each, named after its handler.
    const QList<std::pair<const char*, void (Tfrmevaprimparteftp::*)()>> hidden{
        {"RB1Click", &Tfrmevaprimparteftp::RB1Click},
        {"RB2Click", &Tfrmevaprimparteftp::RB2Click},
        {"BtnACSClick", &Tfrmevaprimparteftp::BtnACSClick},
        {"BtnPAClick", &Tfrmevaprimparteftp::BtnPAClick},
        {"actualizaNotasArea", &Tfrmevaprimparteftp::actualizaNotasArea},
        {"actualizamenciones", &Tfrmevaprimparteftp::actualizamenciones}};
    // Each action carries the handler's name as both its text and its object name, so "BtnPAClick"
    // finds the action that runs BtnPAClick. setVisible(false) keeps the actions out of sight.
    for (const auto& [name, handler] : hidden) {
        auto* command = tz::ui::named(new QAction(QString::fromLatin1(name), this), name);
        command->setVisible(false);
        connect(command, &QAction::triggered, this, handler);
        addAction(command);
    }
}

// However the window ends, the exchange files it fetched go with it.
Tfrmevaprimparteftp::~Tfrmevaprimparteftp() {
    tz::exchange::removeExchangeCopies();
}

// Takes the selections shown after identification as the baseline the change handlers compare
// against, so picking the same evaluation again is not treated as a change.
void Tfrmevaprimparteftp::identified(const tz::evaluation::Identification&) {
    m_grupoAnterior = CBgrupos->currentIndex();
    m_cursoAnterior = cursos->checkedId();
    m_evalAnterior = CBeval->currentIndex();
}

// Clears the exchange copies on close too, so they go as soon as the window closes and not only
// when it is destroyed.
void Tfrmevaprimparteftp::closing() {
    tz::exchange::removeExchangeCopies();
}

// The subject is the three characters after a three-character group code and one separator: "5AB
// MAT" gives "MAT". A shorter item gives a shorter or empty string.
QString Tfrmevaprimparteftp::materia() const {
    return CBgrupos->currentText().mid(4, 3);
}

// Resets the window for a new opening: empty grid, hidden bars, loading, saving and selectors off
// until a group is chosen, today's date, and an unmodified cycle.
void Tfrmevaprimparteftp::FormShow() {
    vaciarGrid();
    for (QWidget* bar : {Barra1, Barra9, Barra3})
        bar->hide();
    for (QWidget* w :
         {static_cast<QWidget*>(btn_evaluar), static_cast<QWidget*>(btn_grabar),
          static_cast<QWidget*>(CBeval), static_cast<QWidget*>(Rgcurso), static_cast<QWidget*>(DTPeval)})
        w->setEnabled(false);
    DTPeval->setDate(QDate::currentDate());
    m_cycle->setModified(false);
    // OPTAST decides whether LCA is graded: any value other than "NO" (after trimming) turns it
    // on. With no row, or on an error, s_conOptast keeps its value from the previous opening,
    // which starts as false.
    try {
        QSqlQuery optast =
            tz::db::run(m_context.school, QStringLiteral("SELECT valor FROM claves WHERE clave = 'OPTAST'"));
        if (optast.next())
            s_conOptast = optast.value(0).toString().trimmed() != u"NO";
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // m_conOptast is the copy this opening uses in bloqueacolumnas, in the LCA check and in the
    // store options.
    m_conOptast = s_conOptast;
    bloqueacolumnas();
    CBgrupos->setFocus();
    bloquea();
}

void Tfrmevaprimparteftp::vaciarGrid() {
    m_grid->setRows({});
}

void Tfrmevaprimparteftp::CBgruposChange(int index) {
    // Picking the loaded group again does nothing. The same index while nothing is loaded still
    // goes through, so a group can be picked again after a failed load.
    if (index == m_grupoAnterior && m_cycle->isLoaded())
        return;
    // On refusal the combo returns to the group whose grid is still shown, and nothing else
    // changes.
    if (!confirmChange(DiscardingChange::Group)) {
        CBgrupos->setCurrentIndex(m_grupoAnterior);
        return;
    }
    // From here the old selection is gone: the cycle forgets its load, any area chosen by RB1Click
    // or RB2Click is dropped and the grid empties, so nothing from the previous group can be
    // saved.
    m_cycle->reset();
    m_grupoAnterior = index;
    m_areaElegida.clear();
    const QString item = CBgrupos->itemText(index);
    const QString grupo = item.left(3);
    const QString subject = item.mid(4, 3);
    vaciarGrid();
    btn_evaluar->setEnabled(true);
    btn_grabar->setEnabled(false);
    bloqueacolumnas();
    // The actilla and report cards are offered only when isTutor accepts the subject.
    const bool tutor = primary::isTutor(subject);
    btnImprimirNotas->setEnabled(tutor);
    btnBoletin->setEnabled(tutor);
    lblgrupo2->setText(grupo);
    lblgrupo->setText(grupo);

    QStringList courses;
    // A failed lookup is reported and leaves courses empty, which falls through to the manual
    // course choice.
    try {
        courses = primary::PrimaryGradeStore::cursosGrupo(m_context.school, grupo, m_context.schoolYear);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // The course is cleared and m_cursoAnterior set to -1, so any course clicked next counts as a
    // change.
    clearChoice(cursos);
    m_cursoAnterior = -1;
    // Only a single course made of P plus one digit, with a matching button, is chosen
    // automatically. {"P3"} checks button 3, shows "P3" and hides the selector. Two courses, or
    // one not shaped like "P3", leave the selector shown for a manual choice.
    if (courses.size() == 1 && courses.first().size() == 2 && courses.first().startsWith(u'P') &&
        cursos->button(courses.first().at(1).digitValue())) {
        const int option = courses.first().at(1).digitValue();
        cursos->button(option)->setChecked(true);
        m_cursoAnterior = option;
        lblcurso->setText(courses.first());
        Rgcurso->hide();
    } else {
        lblcurso->clear();
        Rgcurso->show();
        Rgcurso->setEnabled(true);
    }
    // Runs again now that the course may be set, since bloqueacolumnas reads courseChosen.
    bloqueacolumnas();

    // LCA without OPTAST keeps loading, the evaluation and the course off; btn_evaluar, enabled
    // above, is switched back off here.
    const bool blocked = subject == u"LCA" && !m_conOptast;
    if (blocked)
        Avisos::current().warn(this,
                               QStringLiteral("El área LCA no parece no estar configurada en este centro."));
    btn_evaluar->setEnabled(!blocked);
    CBeval->setEnabled(!blocked);
    Rgcurso->setEnabled(!blocked);
}

// Button id 4 gives "P4". With nothing checked, checkedId is -1 and the result is empty, which
// btn_evaluarClick treats as no course.
QString Tfrmevaprimparteftp::courseChosen() const {
    const int option = cursos->checkedId();
    return option > 0 ? QStringLiteral("P%1").arg(option) : QString();
}

void Tfrmevaprimparteftp::RgcursoClick(int option) {
    // Ids of 0 or below are not courses here and only raise a warning.
    if (option <= 0) {
        Avisos::current().warn(this, QStringLiteral("Seleccione el curso."));
        return;
    }
    if (option == m_cursoAnterior)
        return;
    // On refusal the previous course button is checked again if there was one.
    if (!confirmChange(DiscardingChange::Course)) {
        if (m_cursoAnterior > 0)
            cursos->button(m_cursoAnterior)->setChecked(true);
        return;
    }
    m_cycle->reset();
    // The label here reads "Curso: P4", unlike the bare "P3" set when the course is chosen
    // automatically.
    lblcurso->setText(QStringLiteral("Curso: ") + courseChosen());
    m_cursoAnterior = option;
    btn_grabar->setEnabled(false);
    vaciarGrid();
    bloqueacolumnas();
}

void Tfrmevaprimparteftp::CBevalChange(int index) {
    // Comparing with m_evalAnterior makes choosing the same evaluation again free, whether loaded
    // or not.
    if (index == m_evalAnterior)
        return;
    if (!confirmChange(DiscardingChange::Evaluation)) {
        CBeval->setCurrentIndex(m_evalAnterior);
        return;
    }
    m_cycle->reset();
    m_evalAnterior = index;
    btn_grabar->setEnabled(false);
    DTPeval->setDate(QDate::currentDate());
    // The grid empties only when the evaluation text differs from m_evalSalida. The cycle is reset
    // either way, so rows left on screen cannot be saved until loaded again.
    if (CBeval->currentText() != m_evalSalida) {
        m_evalSalida = CBeval->currentText();
        vaciarGrid();
    }
    bloqueacolumnas();
}

// Shows at most one entry bar; nullptr hides all three.
void Tfrmevaprimparteftp::showBar(QWidget* bar) {
    for (QWidget* each : {Barra1, Barra9, Barra3})
        each->setVisible(each == bar);
}

// Recomputes m_setup from the subject, area, course, evaluation and OPTAST, then applies it to the
// bars, columns, titles, editable and locked fields and the cursor. It runs after each selection
// change and load, because loading, saving and printing read the area from m_setup.area.
void Tfrmevaprimparteftp::bloqueacolumnas() {
    // An area chosen through RB1Click or RB2Click takes priority over the one derived from the
    // subject until the group changes.
    const QString area = m_areaElegida.isEmpty() ? primary::areaOfSubject(materia()) : m_areaElegida;
    m_setup = primary::bloqueacolumnas(materia(), area, courseChosen(), CBeval->currentText(), m_conOptast);
    // The promotion bar takes priority over the grade bar; when the setup asks for neither, no bar
    // shows.
    showBar(m_setup.promotionBar ? Barra3 : (m_setup.gradeBar ? Barra1 : nullptr));
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        const QString& field = m_grid->columnAt(c).field;
        // The student name column stays visible whatever the setup lists; every other column shows
        // only when m_setup.fields names it.
        DBPri->setColumnHidden(c, field != u"alumno" && !m_setup.fields.contains(field));
    }
    for (auto it = m_setup.titles.cbegin(); it != m_setup.titles.cend(); ++it)
        m_grid->setTitle(it.key(), it.value());
    DBPri->setColumnWidth(m_grid->columnOf(QStringLiteral("alumno")), 320);
    m_grid->setEditableFields(primary::subjectEditableFields(m_setup));
    // The promotion outside the final evaluation is shown for reading only.
    m_grid->setLockedFields(m_setup.promotionGreyed ? QStringList{QStringLiteral("promo")} : QStringList());
    // With rows present, the cursor moves to the setup's selected column on the current row, or on
    // row 0 when no cell is current.
    if (!m_setup.selected.isEmpty() && m_grid->rowCount() > 0) {
        const int row = std::max(currentRow(), 0);
        DBPri->setCurrentIndex(m_grid->index(row, m_grid->columnOf(m_setup.selected)));
    }
}

// Used when a transfer cannot be built: the message goes to the memo and a dialog, and lblconex
// turns "NO".
void Tfrmevaprimparteftp::refused(const QString& message) {
    Memo1->appendPlainText(message);
    lblconex->setText(QStringLiteral("NO"));
    Avisos::current().error(this, message);
}

// Checks the selection, downloads the area's exchange file, merges it into the school tables, then
// reads the tables into the grid. A failure in the transfer or the merge resets the cycle, so
// nothing half-loaded can be saved.
void Tfrmevaprimparteftp::btn_evaluarClick() {
    const QString curso = courseChosen();
    if (curso.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Por favor, escoja un CURSO del selector."));
        return;
    }
    // Runs before the checks so that m_setup.area matches the current group, course and
    // evaluation.
    bloqueacolumnas();
    if (!confirmChange(DiscardingChange::Reload))
        return;
    m_cycle->setModified(false);
    lblconex->setText(QStringLiteral("SI"));
    const QString item = CBgrupos->currentText();
    if (CBeval->currentText().isEmpty() || item.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato\r\nGrupo\r\nCurso\r\nEvaluación"));
        return;
    }
    const QString area = m_setup.area;
    // Only areas that findArea knows are loaded here; any other area is turned away before a file
    // is named.
    if (!primary::findArea(area)) {
        Avisos::current().warn(this, QStringLiteral("El área %1 no se califica en esta ventana.").arg(area));
        return;
    }
    const tz::evaluation::GroupSelection selection{m_context.schoolYear, item.left(3), curso,
                                                   CBeval->currentText()};
    std::unique_ptr<tz::evaluation::WindowChannel> channel;
    try {
        // The file name comes from the year, group, course, evaluation and area. Copies left by
        // earlier transfers are removed before the channel opens.
        m_fileName = AreaGradeFile::archivoNotasArea(selection, area);
        tz::exchange::removeExchangeCopies();
        channel = exchangeChannel(
            tz::exchange::TransferRequest{kTransferWord, m_fileName, m_context.centre, area, false},
            transferStatus(Memo1, lblconex), *m_connection);
    } catch (const tz::Error& error) {
        // A failure while naming the file or opening the channel leaves nothing loaded and marks
        // the connection as refused.
        m_cycle->reset();
        refused(error.message());
        return;
    }
    // Read before the channel is moved into the cycle, since after the move channel is no longer
    // used.
    const QString localFile = channel->localFile();
    try {
        const auto notice = showNotice(m_notices, Label5);
        // The callback runs inside the load and merges this area's lines from the downloaded file
        // into the school tables. The loading notice stays up until the end of this try block.
        const tz::exchange::TransferResult result = m_cycle->load(std::move(channel), [&] {
            AreaGradeFile::actualizanotas(m_context.school, selection, area,
                                          AreaGradeFile::read(localFile, area));
        });
        if (!result.succeeded()) {
            // Nothing loaded: the grid keeps what it showed, but it cannot be saved as this selection.
            m_cycle->reset();
            btn_grabar->setEnabled(false);
            return;
        }
    } catch (const tz::Error& error) {
        m_cycle->reset();
        Avisos::current().error(this, error.message());
        return;
    }

    // The selection and a new store are kept only after a successful load.
    m_selection = selection;
    m_store = std::make_unique<SubjectGradeStore>(
        m_context.school, selection, SubjectGradeStore::Options{m_context.centre, materia(), m_conOptast});
    try {
        // A date already stored for the selection replaces today's. An error here is only logged,
        // and loading goes on.
        if (const QDate fecha = primary::PrimaryGradeStore::fechaEvaluacion(m_context.school, selection);
            fecha.isValid())
            DTPeval->setDate(fecha);
    } catch (const tz::Error& error) {
        Memo1->appendPlainText(error.message());
    }
    DTPeval->setEnabled(true);
    // When cargardatos fails, the save, listing and viewer buttons are not enabled here.
    if (!cargardatos())
        return;
    // The cycle is marked unmodified after the grid fills, so the reload itself does not count as
    // work.
    m_cycle->setModified(false);
    btn_grabar->setEnabled(true);
    RzButton2->setEnabled(true);
    btnver->setEnabled(true);
    bloquea();
}

// `cargardatos`: the grid of the loaded selection from the tables.
bool Tfrmevaprimparteftp::cargardatos() {
    carga->show();
    Progreso->show();
    // The guard hides the progress widgets on every return path, including the early ones.
    const auto hideProgress = qScopeGuard([this] {
        carga->hide();
        Progreso->hide();
    });
    SubjectGradeStore::Loaded loaded;
    try {
        loaded = m_store->cargardatos();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return false;
    }
    m_alumnos = loaded.alumnos;
    // With no students, the grid keeps its previous rows and false tells the caller not to go on.
    if (loaded.alumnos == 0) {
        Avisos::current().inform(this,
                                 QStringLiteral("No hay alumnos matriculados con estas características"));
        return false;
    }
    // Rows are ordered by student name. bloqueacolumnas runs again so the cursor lands on the
    // setup's column now that rows exist.
    m_grid->setRows(loaded.rows, GradeGridModel::RowOrder::ByName);
    bloqueacolumnas();
    // Whatever came from the server, the grades this computer has not sent stay as they were given.
    try {
        if (const int unsent =
                m_unsent.open(m_context.school, m_fileName, *m_grid, primary::subjectEditableFields(m_setup));
            unsent > 0)
            Memo1->appendPlainText(tz::evaluation::unsentLine(unsent));
    } catch (const tz::Error& error) {
        // If reopening the unsent entries fails, m_unsent is reset so a later save does not build
        // on a half-read state.
        m_unsent.reset();
        Avisos::current().error(this, error.message());
    }
    paintSaveButton();
    if (loaded.finalised)
        Avisos::current().inform(this,
                                 QStringLiteral("Alguno de los alumnos ya está en estado finalizado. Sus "
                                                "notas no se modificarán al guardar."));
    return true;
}

// Builds the ExchangeSave steps for the loaded selection and lets the cycle run them. The lambdas
// capture these locals by reference, so they must run before this method returns.
void Tfrmevaprimparteftp::btn_grabarClick() {
    // Without rows, a store and a loaded cycle, the click is ignored silently.
    if (m_grid->rowCount() == 0 || !m_store || !m_cycle->isLoaded())
        return;
    // Taken once, so every step works on the same file, selection and area.
    const QString localFile = m_cycle->channel()->localFile();
    const tz::evaluation::GroupSelection selection = m_selection;
    const QString area = m_setup.area;
    ExchangeSave::Steps steps;
    // Merges the file at localFile into the tables the same way loading does.
    steps.mergeServerCopy = [&] {
        AreaGradeFile::actualizanotas(m_context.school, selection, area,
                                      AreaGradeFile::read(localFile, area));
    };
    // Counts the lines of that file that GroupGradeFile could not place in this selection.
    steps.unreadLines = [&] {
        return GroupGradeFile::ofSelection(m_context.school, selection, AreaGradeFile::read(localFile, area))
            .skipped;
    };
    steps.writeOwnWork = [&] {
        // A promotion area writes only the promotion. Any other area writes its grades with the
        // evaluation date, then its measures.
        if (primary::isPromotionArea(area)) {
            m_store->grabarpromocion(*m_grid);
        } else {
            m_store->grabareval(*m_grid, area, DTPeval->date());
            m_store->grabarmedidas(*m_grid);
        }
    };
    steps.writeFile = [&] { return AreaGradeFile::write(m_context.school, selection, area, localFile); };
    // Asks the teacher before an empty file is sent.
    steps.confirmEmpty = [this] { return tz::evaluation::askSendEmpty(this); };
    steps.addLine = [this](const QString& line) { Memo1->appendPlainText(line); };
    // m_unsent adds its own handling to the steps before they run.
    m_unsent.addTo(steps, *m_grid);

    const auto notice = showNotice(m_notices, Label6);
    // The sending notice stays up for the whole save.
    runSave([&] { return m_cycle->save(steps); }, m_grid, steps.addLine);
    paintSaveButton();
}

bool Tfrmevaprimparteftp::hasUnsentWork() const {
    // m_unsent decides from two facts: whether there are pending changes and whether a load is
    // active.
    return m_unsent.holdsWork(hayCambios(), m_cycle->isLoaded());
}

void Tfrmevaprimparteftp::keepUnsavedWork() {
    // Passes the load state and the grid to m_unsent, which keeps the typed entries.
    m_unsent.keepTyped(m_cycle->isLoaded(), *m_grid);
}

// With no current cell, the first row counts as current when rows exist; -1 means an empty grid.
int Tfrmevaprimparteftp::currentRow() const {
    const QModelIndex current = DBPri->currentIndex();
    return current.isValid() ? current.row() : (m_grid->rowCount() > 0 ? 0 : -1);
}

QString Tfrmevaprimparteftp::currentField() const {
    const QModelIndex current = DBPri->currentIndex();
    return current.isValid() ? m_grid->columnAt(current.column()).field : QString();
}

// For a subject with a religion code, only rows whose reli value equals that code belong to this
// teacher. Without a code, every row does.
bool Tfrmevaprimparteftp::ownStudent(int row) const {
    const QString religion = primary::religionCode(materia());
    return religion.isEmpty() || m_grid->value(row, QStringLiteral("reli")) == religion;
}

// Does nothing on an empty grid or an unknown field; otherwise the grid picks the next cell down
// the same column.
void Tfrmevaprimparteftp::nextStudent(int row, const QString& field) {
    const int column = m_grid->columnOf(field);
    if (m_grid->rowCount() == 0 || column < 0)
        return;
    DBPri->setCurrentIndex(m_grid->nextRow(m_grid->index(row, column)));
}

// The current column wins when it is visible and of the wanted kind. Otherwise the first field of
// that kind in m_setup.fields is used, so a grade button pressed on the name column still writes
// to the grade column. The result is empty when the setup has no such field.
QString Tfrmevaprimparteftp::entryField(tz::evaluation::ColumnKind kind) const {
    const QString field = currentField();
    const int column = m_grid->columnOf(field);
    if (column >= 0 && !DBPri->isColumnHidden(column) && m_grid->columnAt(column).kind == kind)
        return field;
    for (const QString& own : m_setup.fields) {
        const int ownColumn = m_grid->columnOf(own);
        if (ownColumn >= 0 && m_grid->columnAt(ownColumn).kind == kind)
            return own;
    }
    return {};
}

// `grabarnota`: a grade into the grade column of the current student, unless the student does not
// take the area; then the cursor goes down that column, never down the names.
void Tfrmevaprimparteftp::Btn1Click(const QString& grade) {
    const int row = currentRow();
    const QString field = entryField(tz::evaluation::ColumnKind::Grade);
    if (row < 0 || field.isEmpty())
        return;
    // A student who does not take the area keeps the cell as it is, but the cursor still moves on.
    if (ownStudent(row))
        m_grid->setValue(row, field, grade);
    nextStudent(row, field);
}

// `grabarmedida`, into the measure column of the current student.
void Tfrmevaprimparteftp::BtnREClick(const QString& measure) {
    const int row = currentRow();
    // Same rules as Btn1Click, applied to the measure column kind.
    const QString field = entryField(tz::evaluation::ColumnKind::Measure);
    if (row < 0 || field.isEmpty())
        return;
    if (ownStudent(row))
        m_grid->setValue(row, field, measure);
    nextStudent(row, field);
}

// The promotion buttons write the row's promo field whatever the student's religion, then step
// down the promo column.
void Tfrmevaprimparteftp::BtnProClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    m_grid->setValue(row, QStringLiteral("promo"), QStringLiteral("P"));
    nextStudent(row, QStringLiteral("promo"));
}

void Tfrmevaprimparteftp::BtnNProClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    m_grid->setValue(row, QStringLiteral("promo"), QStringLiteral("NP"));
    nextStudent(row, QStringLiteral("promo"));
}

void Tfrmevaprimparteftp::BtnProtoClick() {
    // Marks every row as promoted and puts the cursor on the first row's promo cell.
    m_grid->fillColumn(QStringLiteral("promo"), QStringLiteral("P"));
    if (m_grid->rowCount() > 0)
        DBPri->setCurrentIndex(m_grid->index(0, m_grid->columnOf(QStringLiteral("promo"))));
}

void Tfrmevaprimparteftp::BtnBorrarCClick() {
    const int row = currentRow();
    const QString field = currentField();
    // The name column is never cleared, and neither is a row belonging to another religion's
    // students.
    if (row < 0 || field.isEmpty() || field == u"alumno" || !ownStudent(row))
        return;
    m_grid->clearValue(row, field);
    DBPri->setFocus();
}

// Only non-editable or locked columns trigger bloqueacolumnas, which may move the cursor to the
// setup's selected column. currentField is read afterwards, so the bar matches where the cursor
// ends up.
void Tfrmevaprimparteftp::DBPriCellClick(const QModelIndex& index) {
    if (!index.isValid())
        return;
    const tz::evaluation::GridColumn& column = m_grid->columnAt(index.column());
    if (!column.editable || column.locked)
        bloqueacolumnas();
    const QString field = currentField();
    // On promo, the promotion bar shows only in the final evaluation "F". In 1, 2 or 3 no bar
    // shows, matching the read-only promotion.
    if (field == u"promo")
        showBar(CBeval->currentText() == u"F" ? Barra3 : nullptr);
    else if (primary::subjectMeasureFields().contains(field))
        showBar(Barra9);
    else
        showBar(Barra1);
}

// Gathers the header values the listings print: group, course, year, evaluation, teacher caption
// and area.
primary::SubjectListingValues Tfrmevaprimparteftp::valoresListado() const {
    return {CBgrupos->currentText().left(3), courseChosen(),      m_context.schoolYear,
            CBeval->currentText(),           lblprofesor->text(), m_setup.area};
}

void Tfrmevaprimparteftp::RzButton2Click() {
    tz::ui::showReport([this] { return primary::listadoArea(*m_grid, valoresListado()); },
                       tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Calificaciones ") + m_setup.area,
                                             CBgrupos->currentText().left(3), CBeval->currentText()));
    // After printing, the cursor returns to row 0, at the current column or at least column 1.
    // With no current cell, column() is -1 and column 1 is used.
    if (m_grid->rowCount() > 0)
        DBPri->setCurrentIndex(m_grid->index(0, std::max(DBPri->currentIndex().column(), 1)));
}

// Fetches the area files for the loaded selection through primary::descargaAreas, which calls back
// for each transfer and each local path, then rereads the grid from the tables. When the fetch is
// incomplete, its report goes to the memo and a warning, and the grid keeps its rows.
bool Tfrmevaprimparteftp::descargaAreas() {
    const tz::evaluation::GroupSelection selection = m_selection;
    Label5->show();
    Label6->hide();
    const auto notice = tz::ui::showBusy(P1);
    *m_fetched = primary::descargaAreas(
        m_context.school, selection,
        [this](const QString& area, const QString& name) {
            return Tfrmftpnotas::transfer({kTransferWord, name, m_context.centre, area, false},
                                          transferStatus(Memo1, lblconex), *m_connection, this);
        },
        [this](const QString& name) {
            return tz::exchange::ExchangeLocation(m_context.centre, name).localFile();
        });
    if (!m_fetched->complete()) {
        for (const QString& line : m_fetched->report())
            Memo1->appendPlainText(line);
        Avisos::current().warn(this, m_fetched->report().join(u'\n'));
        return false;
    }
    if (!cargardatos())
        return false;
    // The reload is not an edit, so the cycle is marked unmodified.
    m_cycle->setModified(false);
    return true;
}

// Downloads the group's observations file and merges it into the tables. An outcome other than
// Downloaded, or an empty grid, ends it quietly.
void Tfrmevaprimparteftp::descargaObservaciones() {
    QString name;
    try {
        name = GroupGradeFile::archivoNotasGrupo(m_selection);
    } catch (const tz::Error& error) {
        refused(error.message());
        return;
    }
    Label5->show();
    Label6->hide();
    const auto notice = tz::ui::showBusy(P1);
    const tz::exchange::TransferResult result =
        Tfrmftpnotas::transfer({kTransferWord, name, m_context.centre, {}, false},
                               transferStatus(Memo1, lblconex), *m_connection, this);
    if (result.outcome != tz::exchange::TransferOutcome::Downloaded || m_grid->rowCount() == 0)
        return;
    try {
        AreaGradeFile::actualizaObservaciones(
            m_context.school, m_selection,
            GroupGradeFile::read(tz::exchange::ExchangeLocation(m_context.centre, name).localFile()));
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void Tfrmevaprimparteftp::btnImprimirNotasClick() {
    // Checked before the confirmation: without a loaded store there is nothing to fetch areas for.
    if (!m_store || !m_cycle->isLoaded()) {
        Avisos::current().warn(this, QStringLiteral("No se ha seleccionado el Grupo y/o la Evaluación"));
        return;
    }
    // Fetching the areas reloads the grid: unsaved entries would go with it.
    if (!confirmChange(DiscardingChange::Reload))
        return;
    if (!descargaAreas())
        return;
    tz::ui::showReport([this] { return primary::listadoCompleto(*m_grid, valoresListado()); },
                       tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Calificaciones de todas las áreas"),
                                             CBgrupos->currentText().left(3), CBeval->currentText()));
    if (m_grid->rowCount() > 0)
        DBPri->setCurrentIndex(m_grid->index(0, std::max(DBPri->currentIndex().column(), 1)));
}

void Tfrmevaprimparteftp::btnBoletinClick() {
    // Report cards need a store but, unlike the actilla, not a loaded cycle.
    if (CBgrupos->currentText().isEmpty() || CBeval->currentText().isEmpty() || !m_store) {
        Avisos::current().warn(this, QStringLiteral("No se ha seleccionado el Grupo y/o la Evaluación"));
        return;
    }
    if (!confirmChange(DiscardingChange::Reload))
        return;
    if (!descargaAreas())
        return;
    // Observations are fetched after the areas; their failure does not stop the report cards.
    descargaObservaciones();
    openReportCards({m_selection.curso, m_selection.grupo.left(3), m_selection.nEval,
                     tz::reportcards::CardPreset::Always});
}

void Tfrmevaprimparteftp::btnverClick() {
    // Opens a modal view of the server's grades for the loaded selection.
    Tfrmevalorigen viewer(m_context.school, this);
    viewer.setSelection(m_selection);
    viewer.exec();
}

void Tfrmevaprimparteftp::RzBitBtn2Click() {
    showHelp(Tfrmevalorigen::temaAyuda(), Tfrmevalorigen::textoAyuda());
}

void Tfrmevaprimparteftp::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    // Hides sent by the window system, such as minimising, keep the selection. A hide made by the
    // program clears the groups, the evaluation and the course so the next opening starts empty.
    if (event->spontaneous())
        return;
    CBgrupos->clear();
    CBgrupos->setCurrentIndex(-1);
    CBeval->setCurrentIndex(-1);
    clearChoice(cursos);
}

void Tfrmevaprimparteftp::RB1Click() {
    cambiarArea(QStringLiteral("EA"));
}

void Tfrmevaprimparteftp::RB2Click() {
    cambiarArea(QStringLiteral("PR"));
}

// Switching area means another exchange file. After a confirmation, asked only when there are
// pending changes, the cycle resets, m_areaElegida takes the new area and bloqueacolumnas rebuilds
// the setup from it.
void Tfrmevaprimparteftp::cambiarArea(const QString& area) {
    // Another area is another file: the grid of the loaded one can no longer be saved.
    if (hayCambios() &&
        !Avisos::current().ask(
            this, QStringLiteral("Atención"),
            QStringLiteral("Está cambiando de área. Los cambios actuales se perderán.\n¿Desea continuar?")))
        return;
    m_cycle->reset();
    m_areaElegida = area;
    btn_grabar->setEnabled(false);
    vaciarGrid();
    bloqueacolumnas();
}

void Tfrmevaprimparteftp::BtnACSClick() {
    medidaOculta(QStringLiteral("ACS"));
}

void Tfrmevaprimparteftp::BtnPAClick() {
    medidaOculta(QStringLiteral("PA"));
}

// As a measure button: only on a measure cell (where the measure bar shows) and not while the edit
// lock holds the bars.
void Tfrmevaprimparteftp::medidaOculta(const QString& measure) {
    if (m_grid->isEntryLocked() || !primary::subjectMeasureFields().contains(currentField()))
        return;
    BtnREClick(measure);
}

// Refreshes the grid, not the tables, from the server copy of the loaded area file. The memo
// reports how many rows were filled and how many unsaved entries were kept.
void Tfrmevaprimparteftp::actualizaNotasArea() {
    if (!m_store || !m_cycle->isLoaded() || m_grid->rowCount() == 0) {
        Avisos::current().warn(this, QStringLiteral("No se ha seleccionado el Grupo y/o la Evaluación"));
        return;
    }
    const QString area = m_setup.area;
    const tz::evaluation::GroupSelection selection = m_selection;
    tz::exchange::TransferResult result;
    {
        // The notice is scoped to the transfer and closes before the file is read.
        const auto notice = showNotice(m_notices, Label5);
        result = Tfrmftpnotas::transfer({kTransferWord, m_fileName, m_context.centre, area, false},
                                        transferStatus(Memo1, lblconex), *m_connection, this);
    }
    // Any outcome other than Downloaded leaves the grid as it was.
    if (result.outcome != tz::exchange::TransferOutcome::Downloaded)
        return;
    try {
        const QString localFile = tz::exchange::ExchangeLocation(m_context.centre, m_fileName).localFile();
        const AreaGradeFile::GridFill fill =
            AreaGradeFile::actualizaNotasArea(*m_grid, selection, area, AreaGradeFile::read(localFile, area));
        Memo1->appendPlainText(
            QStringLiteral("Área %1: %2 alumnos con los datos del servidor").arg(area).arg(fill.rows));
        if (fill.kept > 0)
            Memo1->appendPlainText(
                QStringLiteral("%1 datos sin grabar se conservan como estaban").arg(fill.kept));
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

// Imports the honours file for the group held in lblgrupo, named from the school start year, into
// the school tables. It needs a chosen group but no loaded selection.
void Tfrmevaprimparteftp::actualizamenciones() {
    const QString grupo = lblgrupo->text();
    if (grupo.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("No se ha seleccionado el Grupo y/o la Evaluación"));
        return;
    }
    const QString name = tz::competences::HonoursFile::archivoMenciones(m_context.startYear(), grupo);
    tz::exchange::TransferResult result;
    {
        const auto notice = showNotice(m_notices, Label5);
        result = Tfrmftpnotas::transfer({kTransferWord, name, m_context.centre, {}, false},
                                        transferStatus(Memo1, lblconex), *m_connection, this);
    }
    if (result.outcome != tz::exchange::TransferOutcome::Downloaded)
        return;
    try {
        const tz::competences::HonoursFile::Read read = tz::competences::HonoursFile::read(
            tz::exchange::ExchangeLocation(m_context.centre, name).localFile());
        const int imported = tz::competences::actualizamenciones(m_context.school, read.lines);
        Memo1->appendPlainText(
            QStringLiteral("Menciones honoríficas incorporadas: %1 alumnos").arg(imported));
        // Unreadable lines are only counted, not imported.
        if (!read.unread.isEmpty())
            Memo1->appendPlainText(
                QStringLiteral("%1 líneas del archivo de menciones no se pueden leer y no se incorporan")
                    .arg(read.unread.size()));
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}
