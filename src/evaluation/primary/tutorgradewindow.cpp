/*
 * The primary tutor grade window, shaped by a Law that supplies its columns, transfer word,
 * notices and main column. The constructor builds the selection row, the commands and the notices.
 * buildGrids and layOut add the two views and place everything. Both views, DBpri and DBpri2,
 * share one GradeGridModel, and DBpri2 shows only the law's main column as the free area view.
 * Loading runs through selectionToLoad, loadGroupFile and fillGrid, and saving through
 * saveGroupFile, both via TutorGradeCycle, which also keeps the unsent cells among workFields. The
 * change handlers keep the previous group, course and evaluation, so a refused change puts the
 * selector back.
 */
#include "tutorgradewindow.h"

#include "data/codetables.h"
#include "data/reporttitle.h"
#include "data/windowopener.h"
#include "evaluation/common/backgroundclick.h"
#include "evaluation/common/compruebacentro.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/primary/primarygradegrid.h"
#include "evaluation/primary/primarylisting.h"
#include "evaluation/primary/tutorgradecycle.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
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

namespace tz::evaluation::primary {

TutorGradeWindow::TutorGradeWindow(const RunContext& context, QWidget* parent, const Law& law)
    : EvaluationWindow(context, parent), m_law(law) {
    resize(1007, 725);
    m_grid = new GradeGridModel(this);
    m_grid->setColumns(m_law.columns);
    // The transfer status is three callbacks: status lines go to the memo, the connection flag
    // shows as "SI"/"NO" in lblconex, and the server stamp goes to lblhora.
    m_tutorCycle = new TutorGradeCycle(
        m_context, m_law.transferWord,
        {[this](const QString& line) { Memo1->appendPlainText(line); },
         [this](bool connected) {
             lblconex->setText(connected ? QStringLiteral("SI") : QStringLiteral("NO"));
         },
         [this](const tz::exchange::ServerStamp& stamp) { lblhora->setText(stamp.toString()); }},
        this);

    // Selection: group, course, evaluation and date.
    CBgrupos = tz::ui::named(new QComboBox(this), "CBgrupos");
    CBgrupos->setEnabled(false);
    auto* grupoLabel = new QLabel(QStringLiteral("Grupo"), this);
    grupoLabel->setBuddy(CBgrupos);
    // Six course options. courseChosen turns the checked id into "P" plus the id, so id 3 gives
    // "P3".
    const CourseBox courseChoice = courseBox(QLatin1Char('P'), 6);
    Rgcurso = courseChoice.box;
    cursos = courseChoice.options;
    // Stays hidden until offerCourses finds other than exactly one course.
    Rgcurso->hide();
    CBeval = tz::ui::named(new QComboBox(this), "CBeval");
    // The evaluation's text, not its index, goes into the selection and the listings.
    CBeval->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("F")});
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBeval);
    DTPeval = tz::ui::named(new QDateEdit(QDate::currentDate(), this), "DTPeval");
    DTPeval->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DTPeval->setCalendarPopup(true);
    auto* fechaLabel = new QLabel(QStringLiteral("Fecha evaluación"), this);
    fechaLabel->setBuddy(DTPeval);
    DBannop = tz::ui::named(new QLabel(m_context.schoolYear, this), "DBannop");
    // The hidden labels carry values: the centre code, the connection flag (starting at "SI") and
    // the stamp (starting at "0000").
    DBCODIGO = tz::ui::hiddenLabel(this, QStringLiteral("DBCODIGO"), m_context.centre);
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblcurso = tz::ui::named(new QLabel(this), "lblcurso");
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblprofesor->setWordWrap(true);
    lblconex = tz::ui::hiddenLabel(this, QStringLiteral("lblconex"), QStringLiteral("SI"));
    lblhora = tz::ui::hiddenLabel(this, QStringLiteral("lblhora"), QStringLiteral("0000"));
    for (QLabel* shown : {lblgrupo2, lblcurso, DBannop}) {
        QFont font = shown->font();
        font.setBold(true);
        shown->setFont(font);
    }
    m_selectionRow = new QGridLayout;
    m_selectionRow->addWidget(grupoLabel, 0, 0);
    m_selectionRow->addWidget(CBgrupos, 0, 1);
    m_selectionRow->addWidget(lblgrupo2, 0, 2);
    m_selectionRow->addWidget(lblcurso, 0, 3);
    m_selectionRow->addWidget(evalLabel, 0, 4);
    m_selectionRow->addWidget(CBeval, 0, 5);
    m_selectionRow->addWidget(fechaLabel, 0, 6);
    m_selectionRow->addWidget(DTPeval, 0, 7);
    m_selectionRow->addWidget(DBannop, 0, 8);
    m_selectionRow->addWidget(Rgcurso, 1, 0, 1, 8);
    // The stretch sits past the last used column (8), so the selection widgets stay packed to the
    // left.
    m_selectionRow->setColumnStretch(10, 1);

    btn_evaluar = commandButton(QStringLiteral("(1) CARGAR DATOS"), "btn_evaluar");
    btn_grabar = commandButton(QStringLiteral("(2) GRABAR"), "btn_grabar");
    BtnBorrarC = commandButton(QStringLiteral("BORRAR  DATO"), "BtnBorrarC");
    BtnBorrarX = commandButton(QStringLiteral("BORRAR  CALIFICACIONES"), "BtnBorrarX");
    followsCycle(m_tutorCycle->cycle(), btn_grabar, m_grid);

    Memo1 = statusMemo();
    m_notices = busyNotices(m_law.loadingNotice, m_law.sendingNotice);
    P1 = m_notices.panel;
    carga = tz::ui::named(new QLabel(QStringLiteral("Cargando..."), this), "carga");
    Progreso = tz::ui::named(new QProgressBar(this), "Progreso");
    carga->hide();
    Progreso->hide();

    identifiesAs(m_law.identificationWord,
                 {.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); },
                  .teacherCaption = lblprofesor,
                  .selector = CBgrupos});
}

// However the window ends, the exchange files it fetched go with it.
TutorGradeWindow::~TutorGradeWindow() {
    TutorGradeCycle::removeExchangeFiles();
}

void TutorGradeWindow::buildGrids(int nameWidth, const std::function<int(int column)>& widthOf) {
    // Every view built here shows m_grid. Column 0 is hidden, column 1 takes nameWidth, and each
    // later column takes widthOf(c).
    const auto grid = [&](const char* name) {
        auto* view = tz::ui::named(new QTableView(this), name);
        view->setModel(m_grid);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectItems);
        view->horizontalHeader()->setMinimumSectionSize(20);
        view->setStyleSheet(
            QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
        view->setColumnHidden(0, true);
        view->setColumnWidth(1, nameWidth);
        for (int c = 2; c < m_grid->columnCount(); ++c)
            view->setColumnWidth(c, widthOf(c));
        return view;
    };
    DBpri = grid("DBpri");
    DBpri2 = grid("DBpri2");
    // DBpri2 hides every column from 2 on except mainColumns, so it shows the name and the main
    // column only.
    for (int c = 2; c < m_grid->columnCount(); ++c)
        DBpri2->setColumnHidden(c, c != m_law.mainColumns);
    DBpri2->setFixedWidth(370);
    DBpri2->hide();
    // A click anywhere in DBpri2 moves the cursor to the main column.
    connect(DBpri2, &QTableView::clicked, this,
            [this](const QModelIndex&) { selectColumn(m_law.mainColumns); });
    // A column is entered by a click or by the keyboard (arrows, Tab, Home, End) alike.
    guardsColumns(DBpri, [this](const QModelIndex& current) {
        // Entering a column of DBpri is ignored while the free area view is the entry view.
        if (!inFreeAreaView())
            DBpriColEnter(current);
    });
    guardsColumns(DBpri2, [this](const QModelIndex& current) { DBpri2ColEnter(current); });
}

void TutorGradeWindow::DBpri2ColEnter(const QModelIndex& index) {
    // Keeps the free area's cursor on the main column whichever column was entered.
    if (index.isValid() && inFreeAreaView() && index.column() != m_law.mainColumns)
        selectColumn(m_law.mainColumns);
}

void TutorGradeWindow::layOut(QLayout* commands, QWidget* views, QLayout* entry, QLayout* grids) {
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_selectionRow);
    layout->addWidget(lblprofesor);
    layout->addLayout(commands);
    layout->addWidget(views);
    layout->addLayout(entry);
    layout->addWidget(P1);
    layout->addWidget(carga);
    layout->addWidget(Progreso);
    layout->addLayout(grids, 1);
    layout->addWidget(Memo1);
}

void TutorGradeWindow::identified(const Identification&) {
    // The choices made at identification become the previous ones that a refused change restores.
    m_evalAnterior = CBeval->currentIndex();
    m_grupoAnterior = CBgrupos->currentIndex();
    m_cursoAnterior = cursos->checkedId();
}

QString TutorGradeWindow::rol() const {
    // The role is the three characters from position 4 of the group item, so an item "ABC TUT x"
    // gives "TUT".
    return CBgrupos->currentText().mid(4, 3);
}

QString TutorGradeWindow::courseChosen() const {
    const int option = cursos->checkedId();
    // When no option is checked, checkedId is -1 and the result is empty.
    return option > 0 ? QStringLiteral("P%1").arg(option) : QString();
}

bool TutorGradeWindow::prepareFirstShow(bool& keptFreeArea) {
    cycle()->setModified(false);
    lblgrupo2->clear();
    lblcurso->clear();
    // The show stops here when the centre check fails, before any control is reset.
    if (!compruebaCentro(this, m_context.school, m_context.centre))
        return false;
    for (QWidget* w : std::initializer_list<QWidget*>{btn_evaluar, btn_grabar, CBeval, Rgcurso, DTPeval})
        w->setEnabled(false);
    m_bloqueoEspecialidades = false;
    CBgrupos->setCurrentIndex(-1);
    CBeval->setCurrentIndex(-1);
    DTPeval->setDate(QDate::currentDate());
    QSqlQuery optast =
        tz::db::run(m_context.school, QStringLiteral("SELECT valor FROM claves WHERE clave = 'OPTAST'"));
    // The free area is kept unless the OPTAST value, trimmed, is "NO". Without an OPTAST row,
    // keptFreeArea keeps the caller's value.
    if (optast.next())
        keptFreeArea = optast.value(0).toString().trimmed() != u"NO";
    m_conOptast = keptFreeArea;
    return true;
}

QWidget* TutorGradeWindow::promotionBar(int minimumWidth) {
    return EvaluationWindow::promotionBar(
        QStringLiteral("Barra3"), [this] { BtnProClick(); }, [this] { BtnNProClick(); },
        [this] { BtnProtoClick(); }, minimumWidth);
}

void TutorGradeWindow::connectCommands(const std::function<void()>& load, const std::function<void()>& save) {
    connect(CBgrupos, &QComboBox::activated, this, &TutorGradeWindow::CBgruposChange);
    connect(CBeval, &QComboBox::activated, this, &TutorGradeWindow::CBevalChange);
    connect(cursos, &QButtonGroup::idClicked, this, &TutorGradeWindow::RgcursoClick);
    connect(btn_evaluar, &QPushButton::clicked, this, load);
    // A click on the window's free background loads too, while "(1) CARGAR DATOS" could.
    onBackgroundClick(this, [this, load] {
        // The background load follows the button's enabled state, so it cannot load while "(1)
        // CARGAR DATOS" is disabled.
        if (btn_evaluar->isEnabled())
            load();
    });
    connect(btn_grabar, &QPushButton::clicked, this, save);
    connect(BtnBorrarC, &QPushButton::clicked, this, &TutorGradeWindow::BtnBorrarCClick);
}

std::optional<GroupSelection> TutorGradeWindow::selectionToLoad(const std::function<void()>& reloading) {
    const QString item = CBgrupos->currentText();
    const QString curso = courseChosen();
    // The course is checked before confirmChange, so no discard question is asked when no course
    // is chosen.
    if (curso.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Por favor, escoja un CURSO del selector."));
        return std::nullopt;
    }
    // A refusal here keeps the grid and its changes as they were.
    if (!confirmChange(DiscardingChange::Reload))
        return std::nullopt;
    cycle()->setModified(false);
    lblconex->setText(QStringLiteral("SI"));
    // reloading runs before the group and evaluation are checked, so it runs even when the missing
    // data warning follows.
    if (reloading)
        reloading();
    if (CBeval->currentText().isEmpty() || item.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato\nGrupo\nCurso\nEvaluación"));
        return std::nullopt;
    }
    // The group is the first three characters of the item.
    return GroupSelection{m_context.schoolYear, item.left(3), curso, CBeval->currentText()};
}

bool TutorGradeWindow::loadGroupFile(const GroupSelection& selection,
                                     const std::function<void()>& alsoFetch) {
    try {
        const auto notice = showNotice(m_notices, m_notices.loading);
        if (!m_tutorCycle->load(selection)) {
            // Nothing loaded: the grid keeps what it showed, but it cannot be saved as this selection.
            btn_grabar->setEnabled(false);
            return false;
        }
        // alsoFetch runs only after a successful load, and a tz::Error from it also resets the
        // cycle.
        if (alsoFetch)
            alsoFetch();
    } catch (const tz::Error& error) {
        cycle()->reset();
        Avisos::current().error(this, error.message());
        return false;
    }
    return true;
}

void TutorGradeWindow::saveGroupFile(
    const std::function<void(const QList<GroupGradeFile::Line>&)>& refreshGrid,
    const std::function<void()>& writeGrid) {
    // With no rows or no loaded file, nothing is asked and nothing is sent.
    if (m_grid->rowCount() == 0 || !cycle()->isLoaded())
        return;
    if (!Avisos::current().ask(this, QStringLiteral("Atención"),
                               QStringLiteral("Los datos actuales se grabarán.\n¿Desea continuar?")))
        return;
    const auto addLine = [this](const QString& line) { Memo1->appendPlainText(line); };
    const auto notice = showNotice(m_notices, m_notices.sending);
    // The changed cells among workFields are recorded as unsent before the send, and forgotten
    // once it succeeds.
    runSave([&] { return m_tutorCycle->save(refreshGrid, writeGrid, addLine, *m_grid, workFields()); },
            m_grid, addLine);
    paintSaveButton();
}

void TutorGradeWindow::reportCardsClick() {
    const QString item = CBgrupos->currentText();
    const QString curso = courseChosen();
    const tz::reportcards::CardPreset preset = tz::reportcards::CardPreset::AfterCentreSignIn;
    // Cards preset with this window's choice need its course as well as the group and evaluation.
    if (item.isEmpty() || CBeval->currentText().isEmpty() ||
        (curso.isEmpty() && tz::reportcards::presetsSelection(preset, m_context.signIn))) {
        Avisos::current().warn(this, QStringLiteral("No se ha seleccionado el Grupo y/o la Evaluación"));
        return;
    }
    openReportCards({curso, item.left(3), CBeval->currentText(), preset});
}

ListadoValues TutorGradeWindow::valoresListado() const {
    // The fields come in this order: group, course, school year, evaluation, teacher caption and
    // role.
    return {CBgrupos->currentText().left(3), courseChosen(),      m_context.schoolYear,
            CBeval->currentText(),           lblprofesor->text(), rol()};
}

void TutorGradeWindow::printGrades(const std::function<tz::report::ReportDocument()>& make) {
    tz::ui::showReport(make, tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Calificaciones"),
                                             CBgrupos->currentText().left(3), CBeval->currentText()));
    if (m_grid->rowCount() > 0)
        DBpri->setCurrentIndex(m_grid->index(0, std::max(DBpri->currentIndex().column(), 1)));
}

bool TutorGradeWindow::changeGroup(int index) {
    if (!confirmChange(DiscardingChange::Group)) {
        // A refused change puts the group selector back on the previous index.
        CBgrupos->setCurrentIndex(m_grupoAnterior);
        return false;
    }
    const QString grupo = CBgrupos->itemText(index).left(3);
    lblgrupo->setText(grupo);
    lblgrupo2->setText(grupo);
    m_grupoAnterior = index;
    return true;
}

bool TutorGradeWindow::offerCourses(const QStringList& courses,
                                    const std::function<bool(int option)>& offered,
                                    const std::function<CourseRule(const QString& course)>& rule,
                                    const QString& refusal) {
    // Zero courses or several courses both show the selector, with each option enabled as
    // `offered` decides.
    if (courses.size() != 1) {
        // An exclusive QButtonGroup will not uncheck its checked button, so exclusivity is dropped
        // while every option is cleared.
        cursos->setExclusive(false);
        for (QAbstractButton* option : cursos->buttons()) {
            option->setChecked(false);
            option->setEnabled(offered(cursos->id(option)));
        }
        cursos->setExclusive(true);
        // Without a chosen course the previous course is forgotten and the grid is emptied.
        m_cursoAnterior = -1;
        lblcurso->clear();
        m_grid->setRows({});
        Rgcurso->show();
        Rgcurso->setEnabled(true);
        return true;
    }
    lblcurso->setText(courses.first());
    const CourseRule chosen = rule(courses.first());
    // A refused single course warns and disables "BORRAR  DATO". The selector is left as it was.
    if (chosen.refused) {
        Avisos::current().warn(this, refusal);
        BtnBorrarC->setEnabled(false);
        return false;
    }
    // With an option of 0 or less, the course label shows the course but no option is checked, so
    // courseChosen stays empty.
    if (chosen.option > 0) {
        cursos->button(chosen.option)->setChecked(true);
        // setChecked does not emit idClicked, so the course handler is called directly.
        RgcursoClick(chosen.option);
    }
    Rgcurso->hide();
    return true;
}

bool TutorGradeWindow::takeRole(const QString& item) {
    btn_grabar->setEnabled(false);
    m_bloqueoEspecialidades = false;
    const bool tutor = isTutor(item.mid(4, 3));
    if (tutor) {
        // Specialities are blocked when tutorgrabaespecialidades is false for this group and start
        // year.
        m_bloqueoEspecialidades = !PrimaryGradeStore::tutorgrabaespecialidades(m_context.school, item.left(3),
                                                                               m_context.startYear());
        BtnBorrarX->show();
    } else {
        BtnBorrarX->hide();
        // Only a role that is not a tutor enables the date here. A tutor's date keeps its state.
        DTPeval->setEnabled(true);
    }
    btn_evaluar->setEnabled(true);
    CBeval->setEnabled(true);
    return tutor;
}

bool TutorGradeWindow::changeCourse(int option, const QString& noneMessage) {
    // No course option is checked (id -1), or the id is zero.
    if (option <= 0) {
        Avisos::current().warn(this, noneMessage);
        return false;
    }
    // Choosing the same course again asks nothing and changes nothing.
    if (option == m_cursoAnterior)
        return false;
    if (!confirmChange(DiscardingChange::Course)) {
        // On a refusal, the previous option is checked again when there was one, else the selector
        // stays as clicked.
        if (m_cursoAnterior > 0)
            cursos->button(m_cursoAnterior)->setChecked(true);
        return false;
    }
    m_cursoAnterior = option;
    btn_grabar->setEnabled(false);
    // The rows belong to the old course: the grid is emptied and saving is off until the next
    // load.
    m_grid->setRows({});
    return true;
}

bool TutorGradeWindow::changeEvaluation(int index) {
    // Choosing the same evaluation again asks nothing and changes nothing.
    if (index == m_evalAnterior)
        return false;
    if (!confirmChange(DiscardingChange::Evaluation)) {
        CBeval->setCurrentIndex(m_evalAnterior);
        return false;
    }
    m_evalAnterior = index;
    btn_grabar->setEnabled(false);
    // A new evaluation resets its date to today.
    DTPeval->setDate(QDate::currentDate());
    return true;
}

bool TutorGradeWindow::fillGrid(const std::function<PrimaryGradeStore::Loaded()>& load,
                                const QStringList& editable, const QStringList& locked) {
    carga->show();
    Progreso->show();
    PrimaryGradeStore::Loaded loaded;
    try {
        // Loading errors hide the progress widgets and return false before the grid is touched.
        loaded = load();
    } catch (const tz::Error& error) {
        carga->hide();
        Progreso->hide();
        Avisos::current().error(this, error.message());
        return false;
    }
    carga->hide();
    Progreso->hide();
    m_grid->setEditableFields(editable);
    m_grid->setLockedFields(locked);
    // Columns' editable and locked state is set before the rows, which are ordered by name.
    m_grid->setRows(loaded.rows, GradeGridModel::RowOrder::ByName);
    // Whatever came from the server, what this computer has not sent stays as the teacher gave it.
    try {
        // Unsent cells are put back after the rows are set, so they override the server's values.
        // A failure here is only reported: the loaded rows stay and fillGrid still returns true.
        if (const int unsent = m_tutorCycle->restoreUnsent(*m_grid, workFields()); unsent > 0)
            Memo1->appendPlainText(unsentLine(unsent));
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    paintSaveButton();
    // An empty load informs that there are no students. Otherwise finalised students get their own
    // notice.
    if (loaded.alumnos == 0)
        Avisos::current().inform(this,
                                 QStringLiteral("No hay alumnos matriculados con estas características"));
    else if (loaded.finalised)
        Avisos::current().inform(this,
                                 QStringLiteral("Alguno de los alumnos ya está en estado finalizado. Sus "
                                                "notas no se modificarán al guardar."));
    return true;
}

void TutorGradeWindow::BtnBorrarCClick() {
    const int row = currentRow();
    const QString field = currentField();
    // Nothing happens with no current row (an empty grid) or no current column.
    if (row < 0 || field.isEmpty())
        return;
    m_grid->clearValue(row, field);
    entryView()->setFocus();
}

void TutorGradeWindow::clearStudent(int end) {
    const int row = currentRow();
    if (row < 0)
        return;
    if (inFreeAreaView()) {
        // In the free area, only the a32c field of the row is cleared.
        m_grid->clearRow(row, {QStringLiteral("a32c")});
        selectColumn(m_law.mainColumns);
        return;
    }
    QStringList visible;
    // In the main view, the row's fields in visible columns from 2 up to `end` (not included) are
    // cleared.
    for (int c = 2; c < end; ++c)
        if (!DBpri->isColumnHidden(c))
            visible.append(m_grid->columnAt(c).field);
    if (!visible.isEmpty())
        m_grid->clearRow(row, visible);
    selectColumn(primeraColumnaVisible());
}

QTableView* TutorGradeWindow::entryView() const {
    return inFreeAreaView() ? DBpri2 : DBpri;
}

int TutorGradeWindow::primeraColumnaVisible() const {
    // Searches columns 2 up to mainColumns, not included. With none visible, editable and
    // unlocked, it returns column 1, the name.
    for (int c = 2; c < m_law.mainColumns; ++c) {
        const GridColumn& column = m_grid->columnAt(c);
        if (!DBpri->isColumnHidden(c) && column.editable && !column.locked)
            return c;
    }
    return 1;
}

int TutorGradeWindow::currentRow() const {
    const QModelIndex current = entryView()->currentIndex();
    // Without a current index the row falls back to 0 when the grid has rows, else -1.
    return current.isValid() ? current.row() : (m_grid->rowCount() > 0 ? 0 : -1);
}

QString TutorGradeWindow::currentField() const {
    const QModelIndex current = entryView()->currentIndex();
    return current.isValid() ? m_grid->columnAt(current.column()).field : QString();
}

void TutorGradeWindow::selectColumn(int column) {
    QTableView* view = entryView();
    // currentRow can be -1, hence the max. An empty grid returns before any index is set.
    const int row = std::max(currentRow(), 0);
    if (m_grid->rowCount() == 0)
        return;
    view->setFocus();
    view->setCurrentIndex(m_grid->index(row, column));
}

bool TutorGradeWindow::takesEntry(const QModelIndex& index) const {
    const GridColumn& column = m_grid->columnAt(index.column());
    const QString value = m_grid->value(index.row(), column.field);
    // A cell takes no entry when it holds the notTaken code, or when its field starts with "a18"
    // and the row's a18c is "NE". Columns 0 and 1 never take one.
    const bool notTaken =
        value == tz::data::codes::notTaken() || (column.field.startsWith(QStringLiteral("a18")) &&
                                                 m_grid->value(index.row(), QStringLiteral("a18c")) == u"NE");
    return index.column() > 1 && column.editable && !column.locked && !notTaken;
}

void TutorGradeWindow::closing() {
    TutorGradeCycle::removeExchangeFiles();
}

QStringList TutorGradeWindow::workFields() const {
    QStringList fields;
    // Every column except the key and name kinds. These are the fields kept as unsent work.
    for (const GridColumn& column : m_law.columns)
        if (column.kind != ColumnKind::Key && column.kind != ColumnKind::Name)
            fields.append(column.field);
    return fields;
}

bool TutorGradeWindow::hasUnsentWork() const {
    // Unsaved changes answer first. Only without them is the cycle asked for unsent cells.
    if (hayCambios())
        return true;
    try {
        return m_tutorCycle->unsentCells() > 0;
    } catch (const tz::Error&) {
        return true; // an unknown state counts as unsent
    }
}

void TutorGradeWindow::keepUnsavedWork() {
    // An unmodified grid records nothing.
    if (m_grid->isModified())
        m_tutorCycle->keepUnsent(*m_grid, workFields());
}

void TutorGradeWindow::hideEvent(QHideEvent* event) {
    EvaluationWindow::hideEvent(event);
    // A hide from outside the program, such as minimising, keeps the choice. A hide by the program
    // clears the groups, the evaluation and the course.
    if (event->spontaneous())
        return;
    CBgrupos->clear();
    CBeval->setCurrentIndex(-1);
    CBgrupos->setCurrentIndex(-1);
    clearChoice(cursos);
}

} // namespace tz::evaluation::primary
