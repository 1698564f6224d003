/*
 * Runs the lower-secondary subject window. After identification fills the group-and-subject combo,
 * the teacher picks a course and an evaluation, and "CARGAR DATOS" fetches that subject's exchange
 * file, merges it into the tables and fills the grid from them. m_subject is recomputed from the
 * combo and evaluation by bloqueacolumnas and decides which grid columns show, which entry bar is
 * visible and which rows are grey. Grades come only from the merged file; the promotion bar is the
 * one entry left, and it writes `promo` for the promotion item. Tutors can also fetch every
 * subject file of the group and print the report cards.
 */
#include "tfrmevasecimparteftp.h"

#include "data/reporttitle.h"
#include "data/windowopener.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/evaluationdate.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/other/secondary/secondarygradestore.h"
#include "evaluation/other/secondary/secondarylistings.h"
#include "evaluation/other/secondary/secondarysubjectfile.h"
#include "exchange/exchangepaths.h"
#include "exchange/serverconnection.h"
#include "exchange/tfrmftpnotas.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/busywindow.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using tz::evaluation::DiscardingChange;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupSelection;
namespace secondary = tz::evaluation::secondary;

namespace {

// Rows of students who do not take the subject are drawn on silver.
class SubjectRowDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the window; the delegate is parented to the grid view, which is a child
    // of the window, so Qt deletes it with the window.
    SubjectRowDelegate(const TFrmEvasecimparteftp& window, QObject* parent)
        : QStyledItemDelegate(parent), m_window(window) {}

protected:
    // The base styling runs first, so the silver background set for rows of students who do not
    // take the subject replaces the default one.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (m_window.filaGris(index.row()))
            option->backgroundBrush = QBrush(Qt::lightGray);
    }

private:
    const TFrmEvasecimparteftp& m_window;
};

} // namespace

TFrmEvasecimparteftp::TFrmEvasecimparteftp(const RunContext& context, QWidget* parent)
    : EvaluationWindow(context, parent) {
    setObjectName(QStringLiteral("TFrmEvasecimparteftp"));
    setWindowTitle(QStringLiteral("Evaluación de secundaria"));
    resize(1000, 700);

    m_grid = new GradeGridModel(this);
    m_grid->setColumns(secondary::columns());
    m_cycle = new tz::evaluation::EvaluationCycle(m_context.school, {}, this);
    m_connection = new tz::exchange::ServerConnection(m_context.server, this, this);

    // Selection.
    CBgrupos = tz::ui::named(new QComboBox(this), "CBgrupos");
    // Stays disabled here; the identification set up at the end of the constructor is handed this
    // combo as its selector.
    CBgrupos->setEnabled(false);
    auto* grupoLabel = new QLabel(QStringLiteral("Grupo y materia"), this);
    grupoLabel->setBuddy(CBgrupos);
    const CourseBox courseChoice = courseBox(QLatin1Char('S'), 2);
    Rgcurso = courseChoice.box;
    cursos = courseChoice.options;
    CBeval = tz::ui::named(new QComboBox(this), "CBeval");
    CBeval->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("F"),
                      QStringLiteral("R")});
    // No evaluation is chosen at first, so currentText is empty and loading warns until one is
    // picked.
    CBeval->setCurrentIndex(-1);
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBeval);
    DTPeval = tz::ui::named(new QDateEdit(QDate::currentDate(), this), "DTPeval");
    DTPeval->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto* fechaLabel = new QLabel(QStringLiteral("Fecha evaluación"), this);
    fechaLabel->setBuddy(DTPeval);
    auto* annoLabel = new QLabel(QStringLiteral("Curso académico:"), this);
    DBannop = tz::ui::named(new QLabel(m_context.schoolYear, this), "DBannop");
    DBCODIGO = tz::ui::hiddenLabel(this, QStringLiteral("DBCODIGO"), m_context.centre);
    lblDniProfesor = tz::ui::hiddenLabel(this, QStringLiteral("lblDniProfesor"), m_context.dni);
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    // lblconex starts at "SI", is set back to "SI" before each load and is passed to
    // transferStatus on every fetch.
    lblconex = tz::ui::hiddenLabel(this, QStringLiteral("lblconex"), QStringLiteral("SI"));
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblprofesor->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));

    auto* seleccion = new QGridLayout;
    seleccion->addWidget(annoLabel, 0, 0);
    seleccion->addWidget(DBannop, 0, 1);
    seleccion->addWidget(grupoLabel, 0, 2);
    seleccion->addWidget(CBgrupos, 0, 3);
    seleccion->addWidget(lblgrupo2, 0, 4);
    seleccion->addWidget(Rgcurso, 0, 5);
    seleccion->addWidget(evalLabel, 0, 6);
    seleccion->addWidget(CBeval, 0, 7);
    seleccion->addWidget(fechaLabel, 0, 8);
    seleccion->addWidget(DTPeval, 0, 9);
    seleccion->setColumnStretch(10, 1);

    // Commands.
    btn_evaluar = commandButton(QStringLiteral("(1) CARGAR DATOS"), "btn_evaluar");
    btn_grabar = commandButton(QStringLiteral("(2) GRABAR"), "btn_grabar");
    btnImprimir = commandButton(QStringLiteral("IMPRIMIR"), "btnImprimir");
    btnBoletin = commandButton(QStringLiteral("IMPRIMIR BOLETÍN"), "btnBoletin");
    btnSalir = commandButton(QStringLiteral("SALIR"), "btnSalir");
    btnBoletin->setEnabled(false); // for tutors, once identified
    btnImprimir->setEnabled(false);
    followsCycle(m_cycle, btn_grabar, m_grid);
    auto* comandos = new QHBoxLayout;
    for (QPushButton* b : {btn_evaluar, btn_grabar, btnImprimir, btnBoletin})
        comandos->addWidget(b);
    comandos->addStretch(1);
    comandos->addWidget(btnSalir);

    // Entry bars: shown to tell the grading scale, disabled by the lock; the promotion bar acts.
    Barra1 = buttonBar(QStringLiteral("Barra1"),
                       {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                        QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
                        QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("NP")},
                       {}, 40);
    // Looked up by name because the bar builds its own buttons; cargaRejilla enables it only at
    // evaluation "R".
    BtnNP = Barra1->findChild<QPushButton*>(QStringLiteral("BtnNP"));
    barra4 = buttonBar(QStringLiteral("barra4"),
                       {QStringLiteral("IN"), QStringLiteral("SU"), QStringLiteral("BI"),
                        QStringLiteral("NT"), QStringLiteral("SB")},
                       {}, 40);
    Barra2 = buttonBar(QStringLiteral("Barra2"), {QStringLiteral("RE"), QStringLiteral("ACS")}, {}, 40);
    Barra3 = promotionBar(
        QStringLiteral("Barra3"), [this] { BtnProClick(); }, [this] { BtnNProClick(); },
        [this] { BtnProtoClick(); }, 40);
    // Names the three promotion buttons in the order findChildren returns them, so they can be
    // found by object name.
    const QList<QPushButton*> promotion = Barra3->findChildren<QPushButton*>();
    promotion.at(0)->setObjectName(QStringLiteral("BtnPro"));
    promotion.at(1)->setObjectName(QStringLiteral("BtnNPro"));
    promotion.at(2)->setObjectName(QStringLiteral("BtnProto"));
    BtnBorrarC = commandButton(QStringLiteral("BORRAR  DATO"), "BtnBorrarC");
    auto* entrada = new QHBoxLayout;
    // All four bars start disabled; bloquea later turns on the promotion bar alone.
    for (QWidget* w : {Barra1, barra4, Barra2, Barra3}) {
        w->setEnabled(false);
        entrada->addWidget(w);
    }
    entrada->addStretch(1);
    entrada->addWidget(BtnBorrarC);

    DBEso = tz::ui::named(new QTableView(this), "DBEso");
    DBEso->setModel(m_grid);
    // No typing in the cells; the promotion bar writes values through grabarpromo.
    DBEso->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBEso->setSelectionMode(QAbstractItemView::SingleSelection);
    DBEso->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBEso->setStyleSheet(QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
    // The delegate asks filaGris for each painted row, so the grey rows follow m_subject.
    DBEso->setItemDelegate(new SubjectRowDelegate(*this, DBEso));
    DBEso->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    connect(DBEso, &QTableView::clicked, this, &TFrmEvasecimparteftp::DBEsoCellClick);

    Memo1 = statusMemo();
    P1 = tz::ui::named(new QLabel(QStringLiteral("Cargando datos..."), this), "P1");
    P1->setStyleSheet(QStringLiteral("color: red; background: yellow; font-weight: bold; font-size: 14pt;"));
    P1->hide();
    carga = tz::ui::named(new QLabel(QStringLiteral("Cargando..."), this), "carga");
    Progreso = tz::ui::named(new QProgressBar(this), "Progreso");
    carga->hide();
    Progreso->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(seleccion);
    layout->addWidget(lblprofesor);
    layout->addLayout(comandos);
    layout->addLayout(entrada);
    layout->addWidget(P1);
    layout->addWidget(carga);
    layout->addWidget(Progreso);
    layout->addWidget(DBEso, 1);
    layout->addWidget(Memo1);

    connect(CBgrupos, &QComboBox::activated, this, &TFrmEvasecimparteftp::CBgruposChange);
    connect(CBeval, &QComboBox::activated, this, &TFrmEvasecimparteftp::CBevalChange);
    connect(cursos, &QButtonGroup::idClicked, this, &TFrmEvasecimparteftp::RgcursoClick);
    connect(btn_evaluar, &QPushButton::clicked, this, &TFrmEvasecimparteftp::btn_evaluarClick);
    connect(btnImprimir, &QPushButton::clicked, this, &TFrmEvasecimparteftp::btnImprimirClick);
    connect(btnBoletin, &QPushButton::clicked, this, &TFrmEvasecimparteftp::btnBoletinClick);
    connect(btnSalir, &QPushButton::clicked, this, &TFrmEvasecimparteftp::btnSalirClick);
    identifiesAs(QStringLiteral("evasecimparte"),
                 {.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); },
                  .groupCaption = lblgrupo2,
                  .teacherCaption = lblprofesor,
                  .selector = CBgrupos,
                  .resultMark = lblidentif});
}

// However the window ends, the subject files it fetched go with it.
TFrmEvasecimparteftp::~TFrmEvasecimparteftp() {
    tz::evaluation::removeExchangeFiles();
}

// Only tutors get the report-card button. The current evaluation index is kept so CBevalChange can
// put it back if the user refuses to discard changes.
void TFrmEvasecimparteftp::identified(const tz::evaluation::Identification& found) {
    btnBoletin->setEnabled(found.tutor);
    m_evalAnterior = CBeval->currentIndex();
}

// Rows outside the model answer false. The answer is worked out from m_subject and the row's
// values at each call, so nothing is cached.
bool TFrmEvasecimparteftp::filaGris(int row) const {
    return row >= 0 && row < m_grid->rowCount() && secondary::noCursa(m_subject, m_grid->rowAt(row).values);
}

// Button ids 1 and 2 give "S1" and "S2". With no button checked, checkedId is -1 and the course is
// empty, which both loading and the report cards refuse.
QString TFrmEvasecimparteftp::courseChosen() const {
    const int option = cursos->checkedId();
    return option > 0 ? QStringLiteral("S%1").arg(option) : QString();
}

// The group comes from m_subject (the item's first three characters), not from the combo text. An
// unchosen evaluation gives an empty `nEval`.
GroupSelection TFrmEvasecimparteftp::selection() const {
    return {m_context.schoolYear, m_subject.group, courseChosen(), CBeval->currentText()};
}

// The rows are cleared and the cycle reset before bloqueacolumnas, which recomputes m_subject and
// resets the columns on an empty grid.
void TFrmEvasecimparteftp::emptyGrid() {
    m_grid->setRows({});
    m_cycle->reset();
    bloqueacolumnas();
}

// Puts the window back to its starting state: all bars hidden, and loading, saving and the choices
// disabled until a group is picked. bloquea then leaves only the hidden promotion bar enabled.
void TFrmEvasecimparteftp::FormShow() {
    emptyGrid();
    for (QWidget* bar : {Barra1, barra4, Barra2, Barra3})
        bar->hide();
    for (QWidget* w :
         {static_cast<QWidget*>(btn_evaluar), static_cast<QWidget*>(btn_grabar),
          static_cast<QWidget*>(CBeval), static_cast<QWidget*>(Rgcurso), static_cast<QWidget*>(DTPeval)})
        w->setEnabled(false);
    DTPeval->setDate(QDate::currentDate());
    m_cycle->setModified(false);
    CBgrupos->setFocus();
    bloquea();
}

// The subject is taken with the current evaluation, so a "PR" or "TU" item becomes the promotion
// item only at "F" or "R". Picking a group enables the course and evaluation choices and loading,
// but not saving.
void TFrmEvasecimparteftp::CBgruposChange(int index) {
    if (index < 0)
        return;
    m_subject = secondary::materia(CBgrupos->itemText(index), CBeval->currentText());
    emptyGrid();
    btn_evaluar->setEnabled(true);
    btn_grabar->setEnabled(false);
    barras();
    lblgrupo2->setText(m_subject.group);
    lblgrupo->setText(m_subject.group);
    CBeval->setEnabled(true);
    Rgcurso->setEnabled(true);
}

// Changing course picks the grade bar for it and empties the grid, so the rows must be loaded
// again for the new course.
void TFrmEvasecimparteftp::RgcursoClick(int option) {
    if (option <= 0) {
        Avisos::current().warn(this, QStringLiteral("Debe seleccionar un curso"));
        return;
    }
    DBEso->setCurrentIndex({});
    barras();
    emptyGrid();
}

// When the user keeps the unsaved changes, the previous index is restored and nothing else
// happens; m_evalAnterior changes only once the change is accepted. emptyGrid then recomputes
// m_subject for the new evaluation through bloqueacolumnas.
void TFrmEvasecimparteftp::CBevalChange(int index) {
    if (!confirmChange(DiscardingChange::Evaluation)) {
        CBeval->setCurrentIndex(m_evalAnterior);
        return;
    }
    m_evalAnterior = index;
    btn_grabar->setEnabled(false);
    DTPeval->setDate(QDate::currentDate());
    emptyGrid();
}

// Shows the given bar and hides the other three; a bar not in the list hides all four.
void TFrmEvasecimparteftp::showOnly(QWidget* bar) {
    for (QWidget* w : {Barra1, barra4, Barra2, Barra3})
        w->setVisible(w == bar);
}

// Trace for "MA": the "a13c" column is titled "Matemáticas\nNota" and "a13m"
// "Matemáticas\nMedida", and only the name column and those two stay visible. For the promotion
// item, only the name and `promo` show. For an unknown item, grade and measure are empty; the
// isEmpty test keeps columns with an empty field from counting as its pair, so only the name
// shows.
void TFrmEvasecimparteftp::bloqueacolumnas() {
    if (CBgrupos->currentIndex() >= 0)
        m_subject = secondary::materia(CBgrupos->currentText(), CBeval->currentText());
    // The titles follow the subject: "<subject>|Nota" over its grade, "<subject>|Medida" over its measure.
    QList<tz::evaluation::GridColumn> columns = secondary::columns();
    for (tz::evaluation::GridColumn& column : columns) {
        if (column.field == m_subject.grade)
            column.title = m_subject.title + QStringLiteral("\nNota");
        else if (column.field == m_subject.measure)
            column.title = m_subject.title + QStringLiteral("\nMedida");
    }
    m_grid->setColumns(columns);
    // A new column set resets the header: widths and hidden columns are set again.
    DBEso->setColumnWidth(1, 260);
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        const QString& field = m_grid->columnAt(c).field;
        if (c > 1)
            DBEso->setColumnWidth(c, 150);
        const bool shown = field == u"alumno" ||
                           (!m_subject.promotion && !field.isEmpty() &&
                            (field == m_subject.grade || field == m_subject.measure)) ||
                           (m_subject.promotion && field == u"promo");
        DBEso->setColumnHidden(c, !shown);
    }
    // The grid takes no typing; the promotion bar is the one entry left.
    m_grid->setEditableFields({QStringLiteral("promo")});
    // With rows loaded, the cursor lands on the subject's grade or `promo` cell in the current
    // row, or in row 0 when no cell is current (row -1).
    if (m_subject.promotion) {
        showOnly(Barra3);
        if (m_grid->rowCount() > 0)
            selectPromotion(std::max(DBEso->currentIndex().row(), 0));
    } else if (!m_subject.grade.isEmpty() && m_grid->rowCount() > 0) {
        DBEso->setCurrentIndex(
            m_grid->index(std::max(DBEso->currentIndex().row(), 0), m_grid->columnOf(m_subject.grade)));
    }
}

// The promotion item keeps whatever bar bloqueacolumnas showed; GradeBar::None leaves the bars as
// they are.
void TFrmEvasecimparteftp::barras() {
    if (m_subject.promotion)
        return;
    switch (secondary::barras(m_context.schoolYear, courseChosen())) {
    case secondary::GradeBar::Numeric:
        showOnly(Barra1);
        break;
    case secondary::GradeBar::Words:
        showOnly(barra4);
        break;
    case secondary::GradeBar::None:
        break;
    }
}

// Clicking the number or name column re-runs bloqueacolumnas, which moves the cursor to the
// subject's grade cell in that row. The bar is then chosen from the current cell, not the clicked
// one, so such a click shows the grade bar. A measure cell shows Barra2.
void TFrmEvasecimparteftp::DBEsoCellClick(const QModelIndex& index) {
    if (!index.isValid())
        return;
    if (m_subject.promotion) {
        selectPromotion(index.row());
        return;
    }
    if (index.column() <= 1)
        bloqueacolumnas();
    const QString field = m_grid->columnAt(DBEso->currentIndex().column()).field;
    if (secondary::measureFields().contains(field))
        showOnly(Barra2);
    else
        barras();
}

// Disables the grade, measure and delete entries and saving; only the promotion bar stays enabled.
void TFrmEvasecimparteftp::bloquea() {
    for (QWidget* w :
         {Barra1, barra4, Barra2, static_cast<QWidget*>(BtnBorrarC), static_cast<QWidget*>(btn_grabar)})
        w->setEnabled(false);
    Barra3->setEnabled(true);
}

// The order matters. First the course is checked, the columns and bar are refreshed and unsaved
// changes are confirmed. Only then are the earlier exchange files removed, so a file from a
// previous load is not read again. Next the file name is built, which throws for an invalid part,
// and the channel fetches it, with the merge running inside the cycle's load. Any tz::Error resets
// the cycle, shows the message and leaves the grid unfilled; otherwise cargaRejilla fills it from
// the tables.
void TFrmEvasecimparteftp::btn_evaluarClick() {
    if (courseChosen().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Debe seleccionar un curso"));
        return;
    }
    bloqueacolumnas();
    barras();
    if (!confirmChange(DiscardingChange::Reload))
        return;
    paintSaveButton();
    lblconex->setText(QStringLiteral("SI"));
    tz::evaluation::removeExchangeFiles();
    if (CBeval->currentText().isEmpty() || CBgrupos->currentText().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato\nGrupo\nCurso\nEvaluación"));
        return;
    }
    const GroupSelection chosen = selection();
    // The law is cleared before anything can fail and is set again only in cargaRejilla.
    m_ley.clear();
    try {
        m_fileName = secondary::SubjectFile::archivoNotasArea(chosen, m_subject.code);
        auto channel =
            exchangeChannel(tz::exchange::TransferRequest{QStringLiteral("notasimpartesec"), m_fileName,
                                                          m_context.centre, m_subject.code, false},
                            transferStatus(Memo1, lblconex), *m_connection);
        const QString localFile = channel->localFile();
        const auto notice = tz::ui::showBusy(P1);
        const QString code = m_subject.code;
        // Without the file (not on the server, or no connection) the load goes on with the tables.
        m_cycle->load(std::move(channel), [&] {
            const secondary::SubjectFile::MergeResult merged = secondary::SubjectFile::actualizanotas(
                m_context.school, chosen, code, secondary::SubjectFile::read(localFile));
            // Unreadable lines and lines of other years, courses, evaluations or groups are
            // counted, not reported one by one.
            if (merged.skipped > 0)
                Memo1->appendPlainText(
                    QStringLiteral("%1 líneas del archivo no se han tomado: ilegibles, o de otro "
                                   "curso, evaluación o año")
                        .arg(merged.skipped));
        });
    } catch (const tz::Error& error) {
        m_cycle->reset();
        Avisos::current().error(this, error.message());
        return;
    }
    cargaRejilla(chosen);
}

// The grid of the chosen group, subject and evaluation from the tables, which the subject files
// fetched before have brought up to date.
void TFrmEvasecimparteftp::cargaRejilla(const GroupSelection& chosen) {
    // The law and the stored evaluation date come first; the date box keeps its value when the
    // tables hold no valid date.
    m_ley = secondary::leyCurso(chosen.anno, chosen.curso);
    if (const QDate fecha =
            tz::evaluation::fechaEvaluacion(m_context.school, chosen.curso, chosen.nEval, chosen.anno);
        fecha.isValid())
        DTPeval->setDate(fecha);
    DTPeval->setEnabled(true);

    const secondary::SecondaryGradeStore store(m_context.school, chosen, m_context.centre);
    carga->show();
    Progreso->show();
    secondary::SecondaryGradeStore::Loaded loaded;
    try {
        // Evaluation "R" loads with the extraordinary query and enables "NP"; every other
        // evaluation disables it.
        if (chosen.nEval == u"R") {
            BtnNP->setEnabled(true);
            loaded = store.cargardatosextraordinaria(m_ley);
        } else {
            BtnNP->setEnabled(false);
            loaded = store.cargardatos(m_ley);
        }
    } catch (const tz::Error& error) {
        carga->hide();
        Progreso->hide();
        Avisos::current().error(this, error.message());
        return;
    }
    carga->hide();
    Progreso->hide();
    // Kept for grabarpromo, which wraps the cursor after the last student.
    m_alumnos = loaded.alumnos;
    // Rows are ordered by name, then bloqueacolumnas retitles the columns and places the cursor on
    // the new rows.
    m_grid->setRows(loaded.rows, GradeGridModel::RowOrder::ByName);
    bloqueacolumnas();
    if (loaded.alumnos == 0)
        Avisos::current().inform(this,
                                 QStringLiteral("No hay alumnos matriculados con estas características"));
    else if (loaded.finalised)
        Avisos::current().inform(this,
                                 QStringLiteral("Alguno de los alumnos ya está en estado finalizado. Sus "
                                                "notas no se modificarán al guardar."));
    // Both the grid and the cycle are marked unmodified after a load; in this window, promotion
    // entries set the cycle modified again.
    m_grid->setModified(false);
    m_cycle->setModified(false);
    btnImprimir->setEnabled(true);
    bloquea();
}

// Rows outside the grid are ignored, so callers can pass a row without checking it.
void TFrmEvasecimparteftp::selectPromotion(int row) {
    if (row < 0 || row >= m_grid->rowCount())
        return;
    DBEso->setCurrentIndex(m_grid->index(row, m_grid->columnOf(QStringLiteral("promo"))));
}

// Writes into the field of the current cell, or into `promo` of row 0 when no cell is current.
// Trace with 25 students and 25 rows: row 24 goes to 0, and row 10 goes to 11. At "R" with 30
// students but 25 rows, row 24 stays on 24 because min caps it at the last row.
void TFrmEvasecimparteftp::grabarpromo(const QString& nota) {
    if (m_grid->rowCount() == 0)
        return;
    const QModelIndex current = DBEso->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    const QString field =
        current.isValid() ? m_grid->columnAt(current.column()).field : QStringLiteral("promo");
    m_grid->setValue(row, field, nota);
    // After the last student of the group the cursor goes back to the first; at "R", with fewer rows
    // than students, it stays on the last row.
    const int next = row + 1 == m_alumnos ? 0 : std::min(row + 1, m_grid->rowCount() - 1);
    DBEso->setCurrentIndex(
        m_grid->index(next, current.isValid() ? current.column() : m_grid->columnOf(field)));
    m_cycle->setModified(true);
}

void TFrmEvasecimparteftp::BtnProClick() {
    grabarpromo(QStringLiteral("P"));
}

void TFrmEvasecimparteftp::BtnNProClick() {
    grabarpromo(QStringLiteral("NP"));
}

// Sets every row's `promo` to "P", then returns the cursor to the first row.
void TFrmEvasecimparteftp::BtnProtoClick() {
    m_grid->fillColumn(QStringLiteral("promo"), QStringLiteral("P"));
    selectPromotion(0);
    m_cycle->setModified(true);
}

// The listing is built from the grid when the preview asks for it, and the group is the first
// three characters of the combo text. Afterwards the cursor goes to row 0, on the name column or
// further right.
void TFrmEvasecimparteftp::btnImprimirClick() {
    const secondary::ListingValues values{
        CBgrupos->currentText().left(3), courseChosen(),      m_context.schoolYear,
        CBeval->currentText(),           lblprofesor->text(), m_subject.code};
    tz::ui::showReport([this, values] { return secondary::listadoMateria(*m_grid, values); },
                       tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Calificaciones ") + m_subject.title,
                                             CBgrupos->currentText().left(3), CBeval->currentText()));
    if (m_grid->rowCount() > 0)
        DBEso->setCurrentIndex(m_grid->index(0, std::max(DBEso->currentIndex().column(), 1)));
}

// The cards print what every subject teacher sent: all the group's subject files are fetched and
// merged first, and the cards open only when every file the server has was merged.
void TFrmEvasecimparteftp::btnBoletinClick() {
    if (CBgrupos->currentText().isEmpty() || CBeval->currentText().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("No se ha seleccionado el Grupo y/o la Evaluación"));
        return;
    }
    if (courseChosen().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Debe seleccionar un curso"));
        return;
    }
    if (!confirmChange(DiscardingChange::Reload))
        return;
    const GroupSelection chosen = selection();
    // Gives each subject code's file name from the same selection, used both for the fetch and for
    // the local copy that is read.
    const auto fileOf = [&chosen](const QString& code) {
        return secondary::SubjectFile::archivoNotasArea(chosen, code);
    };
    secondary::AreasResult fetched;
    try {
        const auto notice = tz::ui::showBusy(P1);
        // Fetches each subject code's file in turn through the transfer window; a tz::Error stops
        // the whole run before any card opens.
        fetched = secondary::descargaAreas(
            m_context.school, chosen,
            [&](const QString& code) {
                return Tfrmftpnotas::transfer(
                    {QStringLiteral("notasimpartesec"), fileOf(code), m_context.centre, code, false},
                    transferStatus(Memo1, lblconex), *m_connection, this);
            },
            [&](const QString& code) {
                return tz::exchange::ExchangeLocation(m_context.centre, fileOf(code)).localFile();
            });
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    const QStringList lines = secondary::areasLines(fetched);
    for (const QString& line : lines)
        Memo1->appendPlainText(line);
    // Cards printed with a subject that could not be brought up to date would show its old grades.
    if (!fetched.complete()) {
        Avisos::current().warn(this, lines.join(u'\n'));
        return;
    }
    // A loaded grid is refreshed from the tables the merge just changed. Its modified flag is
    // cleared first, since confirmChange already allowed discarding it.
    if (m_grid->rowCount() > 0) {
        m_cycle->setModified(false);
        cargaRejilla(chosen);
    }
    openReportCards(
        {chosen.curso, CBgrupos->currentText().left(3), chosen.nEval, tz::reportcards::CardPreset::Always});
}

void TFrmEvasecimparteftp::btnSalirClick() {
    leave();
}

// Removes the exchange copies; the fetched subject files themselves are removed by the destructor.
void TFrmEvasecimparteftp::closing() {
    tz::exchange::removeExchangeCopies();
}
