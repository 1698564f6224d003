/*
 * Runs the window where one course's individualised evaluation results for a school year are
 * entered, or their record dates stamped. The constructor builds the widgets, keeps the request's
 * state as text in hidden labels and gives the grid its columns; the first show reads those labels
 * to set the mode's panels, columns and selection, then loads the rows. Each handler passes rows
 * to ResultEntry for the database work. m_grupo is the filter shared by the handlers: it decides
 * which rows are listed, graded, saved and printed.
 */
#include "tfrmevaindi2.h"

#include "data/reporttitle.h"
#include "evaluation/common/gradegridmodel.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using tz::individualeval::EntryRequest;
using tz::individualeval::Level;
using tz::individualeval::ResultEntry;

namespace {

// Turns off autoDefault so pressing Enter in the dialog does not click whichever button last had
// focus; every push button of this window is made here.
QPushButton* button(const QString& caption, QWidget* parent, const QString& name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

QLabel* bold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

// m_entry keeps a reference to m_grid, so the grid is made first; m_entry, a member, is destroyed
// before the dialog deletes its child grid, so the reference never outlives it.
TFrmevaindi2::TFrmevaindi2(const RunContext& context, const EntryRequest& request, Modo modo, QWidget* parent)
    : QDialog(parent), m_context(context), m_modo(modo) {
    setObjectName(QStringLiteral("TFrmevaindi2"));
    setWindowTitle(QStringLiteral("Evaluación individualizada LOMCE"));
    resize(900, 640);
    m_grid = new tz::evaluation::GradeGridModel(this);
    m_entry = std::make_unique<ResultEntry>(*m_grid, m_context.school);

    Lanno162 = bold(tz::ui::named(new QLabel(request.currentYear, this), "Lanno162"));
    LannoXYZ = bold(tz::ui::named(new QLabel(request.dataYear, this), "LannoXYZ"));
    // Hidden labels hold the request as text: Lcuan is "ACT" when the data year is the current
    // one, else "OLD"; FormShow reads Lcuan and Lcurso rather than the request.
    Lcuan = tz::ui::hiddenLabel(this, QStringLiteral("Lcuan"),
                                request.isCurrent() ? QStringLiteral("ACT") : QStringLiteral("OLD"));
    Ltipo = tz::ui::hiddenLabel(this, QStringLiteral("Ltipo"),
                                modo == Modo::Calificar ? QStringLiteral("CAL") : QStringLiteral("FEC"));
    Lcurso = tz::ui::hiddenLabel(this, QStringLiteral("Lcurso"), tz::individualeval::courseOf(request.level));
    Laviso = tz::ui::named(new QLabel(tz::individualeval::stayOnThisComputer(), this), "Laviso");
    Laviso->setWordWrap(true);
    Laviso->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold;"));
    Lnota = tz::ui::named(
        new QLabel(QStringLiteral("NOTA: Las fechas se incluirán cuando el alumno tenga calificación."),
                   this),
        "Lnota");

    auto* cabecera = new QGridLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico"), this), 0, 0);
    cabecera->addWidget(Lanno162, 1, 0);
    cabecera->addWidget(new QLabel(QStringLiteral("Curso datos"), this), 0, 1);
    cabecera->addWidget(LannoXYZ, 1, 1);
    auto* nivel = bold(
        new QLabel(QStringLiteral("%1º PRIMARIA").arg(tz::individualeval::levelDigit(request.level)), this));
    cabecera->addWidget(nivel, 1, 2);

    GBgrupo = tz::ui::named(new QWidget(this), "GBgrupo");
    auto* grupo = new QHBoxLayout(GBgrupo);
    grupo->setContentsMargins(0, 0, 0, 0);
    auto* lgrupo = new QLabel(QStringLiteral("Grupo"), GBgrupo);
    CBgrupo = tz::ui::named(new QComboBox(GBgrupo), "CBgrupo");
    lgrupo->setBuddy(CBgrupo);
    BtnQuitarFiltro = button(QStringLiteral("Quitar filtro"), GBgrupo, QStringLiteral("BtnQuitarFiltro"));
    grupo->addWidget(lgrupo);
    grupo->addWidget(CBgrupo);
    grupo->addWidget(BtnQuitarFiltro);
    cabecera->addWidget(GBgrupo, 1, 3);
    cabecera->setColumnStretch(4, 1);

    // Grading panel: the bar of numbers (year 6) and the bar of words (year 3).
    PanelCalifica = tz::ui::named(new QWidget(this), "PanelCalifica");
    auto* califica = new QVBoxLayout(PanelCalifica);
    BarraNumeros = tz::ui::named(new QWidget(PanelCalifica), "BarraNumeros");
    auto* numeros = new QHBoxLayout(BarraNumeros);
    numeros->setContentsMargins(0, 0, 0, 0);
    // One button per global grade; the lambda copies the grade, so each button writes its own text
    // through grabarnota.
    for (const QString& grade : tz::individualeval::globalGrades()) {
        QPushButton* b = button(grade, BarraNumeros, QStringLiteral("BtnNota") + grade);
        b->setMaximumWidth(44);
        BotonesNumero.append(b);
        numeros->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, grade] { grabarnota(grade); });
    }
    numeros->addStretch(1);
    BarraPalabras = tz::ui::named(new QWidget(PanelCalifica), "BarraPalabras");
    auto* palabras = new QHBoxLayout(BarraPalabras);
    palabras->setContentsMargins(0, 0, 0, 0);
    for (const tz::individualeval::ResultWord& w : tz::individualeval::resultWords()) {
        QPushButton* b = button(w.button, BarraPalabras, QStringLiteral("Btn") + w.button);
        b->setToolTip(w.word);
        BotonesPalabra.append(b);
        palabras->addWidget(b);
        // The lambda stores the full word, not the short button caption, which the tooltip shows
        // instead.
        connect(b, &QPushButton::clicked, this, [this, word = w.word] { grabarnota(word); });
    }
    palabras->addStretch(1);
    BtnBorrarDato = button(QStringLiteral("BORRAR  DATO"), PanelCalifica, QStringLiteral("BtnBorrarDato"));
    auto* barras = new QHBoxLayout;
    barras->addWidget(BarraNumeros);
    barras->addWidget(BarraPalabras);
    barras->addWidget(BtnBorrarDato);
    califica->addLayout(barras);

    // Date panel.
    PanelFecha = tz::ui::named(new QWidget(this), "PanelFecha");
    auto* fecha = new QHBoxLayout(PanelFecha);
    auto* lfecha =
        new QLabel(QStringLiteral("FECHA  del ACTA  de la\nevaluación individualizada"), PanelFecha);
    DTfecha = tz::ui::named(new QDateEdit(QDate::currentDate(), PanelFecha), "DTfecha");
    DTfecha->setCalendarPopup(true);
    DTfecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    lfecha->setBuddy(DTfecha);
    BtnGrabarFecha = button(QStringLiteral("Grabar fecha"), PanelFecha, QStringLiteral("BtnGrabarFecha"));
    BtnSeleccionarTodos =
        button(QStringLiteral("Seleccionar  TODOS"), PanelFecha, QStringLiteral("BtnSeleccionarTodos"));
    BtnBorrarSeleccion =
        button(QStringLiteral("BORRAR  selección"), PanelFecha, QStringLiteral("BtnBorrarSeleccion"));
    BtnBorrarFecha = button(QStringLiteral("Borrar fecha"), PanelFecha, QStringLiteral("BtnBorrarFecha"));
    fecha->addWidget(lfecha);
    fecha->addWidget(DTfecha);
    for (QPushButton* b : {BtnGrabarFecha, BtnSeleccionarTodos, BtnBorrarSeleccion, BtnBorrarFecha})
        fecha->addWidget(b);
    fecha->addStretch(1);

    Geca = tz::ui::named(new QTableView(this), "Geca");
    Geca->setModel(m_grid);
    // No cell is edited in place: results change only through the grade buttons and BORRAR  DATO.
    Geca->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Geca->verticalHeader()->setDefaultSectionSize(22);

    BtnRecargar = button(QStringLiteral("RECARGAR"), this, QStringLiteral("BtnRecargar"));
    RzBitBtn4 = button(QStringLiteral("GRABAR  DATOS"), this, QStringLiteral("RzBitBtn4"));
    BtnImprimir = button(QStringLiteral("IMPRIMIR"), this, QStringLiteral("BtnImprimir"));
    BtnSalir = button(QStringLiteral("SALIR"), this, QStringLiteral("BtnSalir"));
    auto* comandos = new QHBoxLayout;
    comandos->addWidget(BtnRecargar);
    comandos->addWidget(RzBitBtn4);
    comandos->addWidget(BtnImprimir);
    comandos->addStretch(1);
    comandos->addWidget(BtnSalir);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addWidget(Laviso);
    layout->addWidget(Lnota);
    layout->addWidget(PanelCalifica);
    layout->addWidget(PanelFecha);
    layout->addWidget(Geca, 1);
    layout->addLayout(comandos);

    connect(BtnBorrarDato, &QPushButton::clicked, this, &TFrmevaindi2::BtnBorrarDatoClick);
    connect(RzBitBtn4, &QPushButton::clicked, this, &TFrmevaindi2::RzBitBtn4Click);
    connect(BtnGrabarFecha, &QPushButton::clicked, this, &TFrmevaindi2::BtnGrabarFechaClick);
    connect(BtnSeleccionarTodos, &QPushButton::clicked, this, &TFrmevaindi2::BtnSeleccionarTodosClick);
    connect(BtnBorrarSeleccion, &QPushButton::clicked, this, &TFrmevaindi2::BtnBorrarSeleccionClick);
    connect(BtnBorrarFecha, &QPushButton::clicked, this, &TFrmevaindi2::BtnBorrarFechaClick);
    connect(BtnRecargar, &QPushButton::clicked, this, &TFrmevaindi2::BtnRecargarClick);
    connect(BtnQuitarFiltro, &QPushButton::clicked, this, &TFrmevaindi2::BtnQuitarFiltroClick);
    connect(BtnImprimir, &QPushButton::clicked, this, &TFrmevaindi2::BtnImprimirClick);
    connect(BtnSalir, &QPushButton::clicked, this, &QDialog::close);
    // activated fires only on a user's choice, so the setCurrentIndex(-1) calls elsewhere never
    // reach CBgrupoChange and must clear m_grupo themselves or through cargadatos.
    connect(CBgrupo, &QComboBox::activated, this, &TFrmevaindi2::CBgrupoChange);
    // In mode Calificar a click moves the current cell to the clicked row's result column, the row
    // the next grade button writes.
    connect(Geca, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (m_modo == Modo::Calificar && index.isValid())
            selectResult(index.row());
    });

    // Columns without rows, so columnOf finds every field when FormShow hides and sizes them
    // before the first load.
    m_entry->prepare(request);
}

TFrmevaindi2::~TFrmevaindi2() = default;

// FormShow runs on the first show only; a later show would otherwise add the groups to CBgrupo
// again and reload, dropping unsaved results.
void TFrmevaindi2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

// For example, with Lcurso other than "P6" in mode Calificar on the current year: the word bar is
// enabled and the number bar disabled, CALI is hidden and cuali shown, and the group box and
// IMPRIMIR appear.
void TFrmevaindi2::FormShow() {
    const bool sixth = Lcurso->text() == u"P6";
    const bool current = Lcuan->text() == u"ACT";
    const bool calificar = m_modo == Modo::Calificar;
    PanelCalifica->setVisible(calificar);
    PanelFecha->setVisible(!calificar);
    Lnota->setVisible(!calificar);
    BarraNumeros->setEnabled(sixth);
    BarraPalabras->setEnabled(!sixth);
    GBgrupo->setVisible(calificar && current);
    BtnImprimir->setVisible(calificar && current);
    RzBitBtn4->setVisible(calificar);
    // NUMERO and grupo are always hidden; grupo stays in the model because applyFilter reads it.
    Geca->setColumnHidden(m_grid->columnOf(ResultEntry::kNumero), true);
    Geca->setColumnHidden(m_grid->columnOf(ResultEntry::kGrupo), true);
    Geca->setColumnHidden(m_grid->columnOf(ResultEntry::kCali), !sixth);
    Geca->setColumnHidden(m_grid->columnOf(ResultEntry::kCuali), sixth);
    Geca->setColumnHidden(m_grid->columnOf(ResultEntry::kFecha), calificar);
    Geca->setColumnWidth(0, 360);
    Geca->setColumnWidth(m_grid->columnOf(ResultEntry::kCuali), 150);
    if (calificar) {
        Geca->setSelectionBehavior(QAbstractItemView::SelectItems);
        Geca->setSelectionMode(QAbstractItemView::SingleSelection);
        Geca->setStyleSheet(
            QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
        // Groups are listed only when the data year is the current one; index -1 leaves no group
        // chosen, so every row shows.
        if (current) {
            for (const tz::individualeval::CourseGroup& g :
                 ResultEntry::groups(m_context.school, m_entry->request().level, Lanno162->text()))
                CBgrupo->addItem(g.grupo, g.students);
            CBgrupo->setCurrentIndex(-1);
        }
    } else {
        // Marked rows are the selected ones: whole rows, several at once, shown after focus leaves.
        Geca->setSelectionBehavior(QAbstractItemView::SelectRows);
        // MultiSelection toggles a row on each click without a modifier key, so rows are marked
        // one by one before a date is stamped or cleared.
        Geca->setSelectionMode(QAbstractItemView::MultiSelection);
        Geca->setStyleSheet(QStringLiteral(
            "QTableView::item:selected, QTableView::item:selected:!active { background: rgb(209, 237, 252); "
            "color: black; }"));
    }
    cargadatos();
}

// Builds the load request from the labels' years and the stored level, and drops the group filter
// first, so after a load every row shows and the first is current. A failed load is reported, and
// the filter and selection still apply to whatever the grid then holds.
void TFrmevaindi2::cargadatos() {
    m_grupo.clear();
    try {
        m_entry->load({m_entry->request().level, Lanno162->text(), LannoXYZ->text()});
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    applyFilter();
    // value(0, -1) yields -1 for an empty list, which selectResult ignores.
    selectResult(listedRows().value(0, -1));
}

QList<int> TFrmevaindi2::listedRows() const {
    return m_entry->rowsOf(m_grupo);
}

// selectedRows gives one index per fully selected row in no set order; sorting puts them in
// ascending grid order.
QList<int> TFrmevaindi2::markedRows() const {
    QList<int> rows;
    for (const QModelIndex& index : Geca->selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A row is hidden only when a group is chosen and the row's grupo differs: with m_grupo "B", rows
// of "A" hide; with it empty every row shows.
void TFrmevaindi2::applyFilter() {
    for (int r = 0; r < m_grid->rowCount(); ++r)
        Geca->setRowHidden(r, !m_grupo.isEmpty() && m_grid->value(r, ResultEntry::kGrupo) != m_grupo);
}

// Rows out of range, -1 included, are ignored; otherwise the current cell moves to the row's
// result column, CALI or cuali.
void TFrmevaindi2::selectResult(int row) {
    if (row < 0 || row >= m_grid->rowCount())
        return;
    Geca->setCurrentIndex(m_grid->index(row, m_grid->columnOf(m_entry->resultField())));
}

// Writes only when the current row is one of the listed rows, so a row hidden by the filter is
// never graded.
void TFrmevaindi2::grabarnota(const QString& value) {
    const QList<int> rows = listedRows();
    const int row = Geca->currentIndex().row();
    if (rows.isEmpty() || !rows.contains(row))
        return;
    m_entry->setResult(row, value);
    // On to the next listed row; after the last one, back to the first.
    const qsizetype at = rows.indexOf(row);
    // With listed rows 2, 5 and 7 and row 7 current, at is 2 and at + 1 is not below 3, so row 2
    // becomes current.
    selectResult(at + 1 < rows.size() ? rows.at(at + 1) : rows.first());
    Geca->setFocus();
}

void TFrmevaindi2::BtnBorrarDatoClick() {
    const int row = Geca->currentIndex().row();
    // Does nothing while no row is listed or no cell is current.
    if (listedRows().isEmpty() || row < 0)
        return;
    m_entry->clearResult(row);
    Geca->setFocus();
}

// Only the listed rows are saved, so with a group chosen the other groups' rows are left out; on
// failure the message shows and the current cell stays put.
void TFrmevaindi2::RzBitBtn4Click() {
    const QList<int> rows = listedRows();
    if (rows.isEmpty())
        return;
    try {
        m_entry->save(rows);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    selectResult(rows.first());
    Avisos::current().inform(this, QStringLiteral("Grabados"));
}

// ResultEntry skips marked rows without a result or a stored row; the marks are cleared only after
// success, so on failure they stay.
void TFrmevaindi2::BtnGrabarFechaClick() {
    const QList<int> marked = markedRows();
    if (marked.isEmpty())
        return;
    try {
        m_entry->stampDate(marked, DTfecha->date());
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    Geca->clearSelection();
    Avisos::current().inform(this, QStringLiteral("Proceso finalizado"));
}

void TFrmevaindi2::BtnSeleccionarTodosClick() {
    Geca->selectAll();
}

void TFrmevaindi2::BtnBorrarSeleccionClick() {
    Geca->clearSelection();
}

// Clears the stored and shown dates of the marked rows; unlike BtnGrabarFechaClick it calls
// ResultEntry even when nothing is marked.
void TFrmevaindi2::BtnBorrarFechaClick() {
    try {
        m_entry->clearDate(markedRows());
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    Geca->clearSelection();
    Avisos::current().inform(this, QStringLiteral("Fechas borradas"));
    Geca->setFocus();
}

// Asks first because reloading replaces the grid and loses unsaved results; the combo goes back to
// no group and cargadatos clears m_grupo.
void TFrmevaindi2::BtnRecargarClick() {
    if (!Avisos::current().ask(
            this, QStringLiteral("Recargar"),
            QStringLiteral(
                "¿ Quiere volver a cargar los datos grabados? Se borraran las modificaciones realizadas.")))
        return;
    CBgrupo->setCurrentIndex(-1);
    cargadatos();
}

// Index -1 means no group, that is every row; choosing the group already in force changes nothing,
// otherwise the rows are refiltered and the first listed row becomes current.
void TFrmevaindi2::CBgrupoChange(int index) {
    const QString grupo = index < 0 ? QString() : CBgrupo->itemText(index);
    if (grupo == m_grupo)
        return;
    m_grupo = grupo;
    applyFilter();
    selectResult(listedRows().value(0, -1));
}

// With an empty grid there is nothing to unfilter; unlike CBgrupoChange the current cell is left
// where it was.
void TFrmevaindi2::BtnQuitarFiltroClick() {
    if (m_grid->rowCount() == 0)
        return;
    m_grupo.clear();
    CBgrupo->setCurrentIndex(-1);
    applyFilter();
}

// The chosen group decides both which rows are printed and the group named in the report.
tz::report::ReportDocument TFrmevaindi2::informe() const {
    return m_entry->report(listedRows(), m_grupo);
}

void TFrmevaindi2::BtnImprimirClick() {
    // A group can be chosen only for the current data year, since the group box and this button
    // are hidden otherwise.
    if (m_grupo.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("Por favor, elija un grupo."));
        return;
    }
    tz::ui::showReport([this] { return informe(); }, tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Evaluación individualizada"), m_grupo));
}

// SALIR calls close, and closing or Escape rejects the dialog, which ends here, so every way out
// passes this check.
void TFrmevaindi2::done(int result) {
    // Results entered stay in the grid only: leaving drops them, so the user decides.
    if (m_grid->isModified() &&
        !Avisos::current().ask(this, QStringLiteral("Atención"),
                               QStringLiteral("Hay resultados sin grabar que se perderán. ¿Desea salir?")))
        return;
    QDialog::done(result);
}
