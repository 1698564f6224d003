/*
 * Builds the year-3 or year-6 consultation window and keeps its three grids in step. Loading a
 * student list (current or former) fills m_students, the search box filters it into m_shown, and
 * each change of the current student row reloads that student's enrolments into the second grid
 * and stored results into the third. The models m_alu, m_matris and m_cali are rebuilt from those
 * lists each time, so a grid row is the index into the matching list. For year 6 the two command
 * buttons check the chosen enrolment's centre, ask whether a row is stored, and open the entry
 * window modally; after each save it calls back to reload the results.
 */
#include "tfrmevalindi_todos.h"

#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "tfrmevalindi_todos2.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace tz::individualeval;

namespace {

// Buttons are made non-autoDefault so that none becomes the dialog's default on focus and Enter in
// the search box does not fire one.
QPushButton* button(const QString& caption, QWidget* parent, const QString& name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

// Read-only grid with one whole row selectable; the :!active selector keeps the selected row
// yellow while another widget has focus, so the chosen student, enrolment and result all stay
// visible together.
QTableView* table(QWidget* parent, const QString& name, QStandardItemModel* model) {
    auto* view = tz::ui::named(new QTableView(parent), name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->setStyleSheet(QStringLiteral("QTableView::item:selected, QTableView::item:selected:!active { "
                                       "background: yellow; color: black; }"));
    return view;
}

// An invalid (null) date shows as an empty cell rather than as text.
QString shown(const QDate& date) {
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Checked style of the two origin buttons; the button group below is exclusive by default, so only
// one of them is checked and yellow at a time.
const QString kYellow = QStringLiteral("QPushButton:checked { background: yellow; }");

} // namespace

TFrmEvalindi_todos::TFrmEvalindi_todos(const RunContext& context, Level level, QWidget* parent)
    : QDialog(parent), m_context(context), m_level(level) {
    setObjectName(QStringLiteral("TFrmEvalindi_todos"));
    setWindowTitle(QStringLiteral("Evaluación individualizada (LOMCE)"));
    resize(1000, 620);
    const bool sixth = level == Level::Sixth;

    Lanno161 = tz::ui::named(new QLabel(m_context.schoolYear, this), "Lanno161");
    Lcursotexto = tz::ui::named(
        new QLabel(sixth ? QStringLiteral("Matrículas en 6º") : QStringLiteral("Matrículas en 3º"), this),
        "Lcursotexto");
    Lcurso = tz::ui::hiddenLabel(this, QStringLiteral("Lcurso"), levelDigit(level));
    for (QLabel* l : {Lanno161, Lcursotexto}) {
        QFont font = l->font();
        font.setBold(true);
        l->setFont(font);
    }

    // These checkable push buttons act as radio buttons through the group they join below.
    RBactual = button(QStringLiteral("ACTUAL"), this, QStringLiteral("RBactual"));
    RBhistorico = button(QStringLiteral("HISTÓRICO"), this, QStringLiteral("RBhistorico"));
    auto* opciones = new QButtonGroup(this);
    for (QPushButton* b : {RBactual, RBhistorico}) {
        b->setCheckable(true);
        b->setStyleSheet(kYellow);
        opciones->addButton(b);
    }
    Busca = tz::ui::named(new QLineEdit(this), "Busca");
    auto* lbusca = new QLabel(QStringLiteral("Buscar"), this);
    lbusca->setBuddy(Busca);
    BtnLimpiar = button(QStringLiteral("Limpiar"), this, QStringLiteral("BtnLimpiar"));

    // Column 1 holds numero but is hidden; the code reads numero from m_shown by row, not from
    // this model.
    m_alu = new QStandardItemModel(0, 2, this);
    m_alu->setHorizontalHeaderLabels({QStringLiteral("Alumnado"), QStringLiteral("numero")});
    m_matris = new QStandardItemModel(0, 2, this);
    m_matris->setHorizontalHeaderLabels({QStringLiteral("Año académico"), QStringLiteral("Centro")});
    m_cali = new QStandardItemModel(this);
    Galu = table(this, QStringLiteral("Galu"), m_alu);
    Galu->setColumnHidden(1, true);
    Gmatris = table(this, QStringLiteral("Gmatris"), m_matris);
    // Gcali3 and Gcali6 share m_cali; only the one for the level is shown, and showResults
    // rebuilds the columns for that level.
    Gcali3 = table(this, QStringLiteral("Gcali3"), m_cali);
    Gcali6 = table(this, QStringLiteral("Gcali6"), m_cali);

    PanelBotones = tz::ui::named(new QGroupBox(this), "PanelBotones");
    auto* botones = new QVBoxLayout(PanelBotones);
    BtnGlobal =
        button(QStringLiteral("RESULTADO GLOBAL\nDE LA PRUEBA"), PanelBotones, QStringLiteral("BtnGlobal"));
    BtnParciales = button(QStringLiteral("RESULTADOS PARCIALES\nDE LA PRUEBA"), PanelBotones,
                          QStringLiteral("BtnParciales"));
    botones->addWidget(BtnGlobal);
    botones->addWidget(BtnParciales);
    BtnSalir = button(QStringLiteral("SALIR"), this, QStringLiteral("BtnSalir"));
    // Memo1 stays hidden and only collects the load error texts appended below.
    Memo1 = tz::ui::named(new QPlainTextEdit(this), "Memo1");
    Memo1->hide();

    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico actual"), this));
    cabecera->addWidget(Lanno161);
    cabecera->addSpacing(20);
    cabecera->addWidget(RBactual);
    cabecera->addWidget(RBhistorico);
    cabecera->addStretch(1);
    cabecera->addWidget(BtnSalir);
    auto* busqueda = new QHBoxLayout;
    busqueda->addWidget(lbusca);
    busqueda->addWidget(Busca, 1);
    busqueda->addWidget(BtnLimpiar);
    auto* izquierda = new QVBoxLayout;
    izquierda->addLayout(busqueda);
    izquierda->addWidget(Galu, 1);
    auto* derecha = new QVBoxLayout;
    derecha->addWidget(Lcursotexto);
    derecha->addWidget(Gmatris, 1);
    derecha->addWidget(new QLabel(QStringLiteral("Evaluación individualizada"), this));
    derecha->addWidget(Gcali3, 1);
    derecha->addWidget(Gcali6, 1);
    derecha->addWidget(PanelBotones);
    auto* cuerpo = new QHBoxLayout;
    cuerpo->addLayout(izquierda, 1);
    cuerpo->addLayout(derecha, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addLayout(cuerpo, 1);
    layout->addWidget(Memo1);

    connect(RBactual, &QPushButton::clicked, this, &TFrmEvalindi_todos::RBactualClick);
    connect(RBhistorico, &QPushButton::clicked, this, &TFrmEvalindi_todos::RBhistoricoClick);
    connect(Busca, &QLineEdit::textEdited, this, &TFrmEvalindi_todos::BuscaChange);
    connect(BtnLimpiar, &QPushButton::clicked, this, &TFrmEvalindi_todos::BtnLimpiarClick);
    connect(BtnGlobal, &QPushButton::clicked, this, &TFrmEvalindi_todos::BtnGlobalClick);
    connect(BtnParciales, &QPushButton::clicked, this, &TFrmEvalindi_todos::BtnParcialesClick);
    connect(BtnSalir, &QPushButton::clicked, this, &QDialog::close);
    // Every change of the current student row reloads enrolments and results; the lambda drops the
    // signal's index arguments because studentChanged reads the current row itself.
    connect(Galu->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { studentChanged(); });

    // Year 3 only shows; year 6 grades.
    Gcali3->setVisible(!sixth);
    Gcali6->setVisible(sixth);
    PanelBotones->setVisible(sixth);
    // setChecked emits no clicked signal, so the first load of current students is called
    // directly.
    RBactual->setChecked(true);
    ALUMNOS(QStringLiteral("A"));
}

// Any origin other than "H" loads current students. m_students is cleared first, so on a load
// error it stays empty, the error goes to Memo1 and to the user, and the grids are still rebuilt
// so old rows disappear.
void TFrmEvalindi_todos::ALUMNOS(const QString& origen) {
    m_origen = origen;
    m_students.clear();
    try {
        m_students =
            listStudents(m_context.school, m_level, origen == u"H" ? Origin::Former : Origin::Current);
    } catch (const tz::Error& error) {
        Memo1->appendPlainText(QStringLiteral("Alumnos: ") + error.message());
        Avisos::current().error(this, QStringLiteral("Alumnos: ") + error.message());
    }
    // Reapplies whatever the search box holds; the click handlers clear it first, so there the
    // full list shows.
    m_shown = matching(m_students, Busca->text());
    showStudents();
}

void TFrmEvalindi_todos::showStudents() {
    // Rebuilds the grid from m_shown. Selecting row 0 reloads that student's data through the
    // currentRowChanged connection; with no rows there is no row to select, so studentChanged is
    // called directly to empty the other grids.
    m_alu->removeRows(0, m_alu->rowCount());
    for (const ListedStudent& s : std::as_const(m_shown))
        m_alu->appendRow({new QStandardItem(s.alu), new QStandardItem(s.numero)});
    Galu->resizeColumnToContents(0);
    if (!m_shown.isEmpty())
        Galu->setCurrentIndex(m_alu->index(0, 0));
    else
        studentChanged();
}

// A negative or too large row returns false and leaves the selection as it is.
bool TFrmEvalindi_todos::selectStudent(int row) {
    if (row < 0 || row >= m_alu->rowCount())
        return false;
    Galu->setCurrentIndex(m_alu->index(row, 0));
    return true;
}

bool TFrmEvalindi_todos::selectEnrolment(int row) {
    if (row < 0 || row >= m_matris->rowCount())
        return false;
    Gmatris->setCurrentIndex(m_matris->index(row, 0));
    return true;
}

// The grid row indexes m_shown because showStudents appends rows in its order; with no current row
// (-1) the result is empty, which makes studentChanged and showResults skip the database.
QString TFrmEvalindi_todos::currentNumero() const {
    const int row = Galu->currentIndex().row();
    return row >= 0 && row < m_shown.size() ? m_shown.at(row).numero : QString();
}

QString TFrmEvalindi_todos::currentName() const {
    const int row = Galu->currentIndex().row();
    return row >= 0 && row < m_shown.size() ? m_shown.at(row).alu : QString();
}

// The enrolment list and grid are cleared first, so a skipped or failed load leaves them empty;
// then the first enrolment is selected and the results are reloaded for the same student.
void TFrmEvalindi_todos::studentChanged() {
    const QString numero = currentNumero();
    m_enrolments.clear();
    m_matris->removeRows(0, m_matris->rowCount());
    if (!numero.isEmpty()) {
        try {
            m_enrolments = tz::individualeval::enrolments(m_context.school, m_level, numero);
        } catch (const tz::Error& error) {
            Memo1->appendPlainText(QStringLiteral("Matriculas: ") + error.message());
            Avisos::current().error(this, QStringLiteral("Matriculas: ") + error.message());
        }
    }
    for (const LevelEnrolment& e : std::as_const(m_enrolments))
        m_matris->appendRow({new QStandardItem(e.anno), new QStandardItem(e.codigo)});
    if (!m_enrolments.isEmpty())
        Gmatris->setCurrentIndex(m_matris->index(0, 0));
    showResults();
}

// Rebuilds m_cali with columns by level: year 3 has Año académico, Calif. (from cuali), Fecha and
// ano2, 4 columns, hiding column 3; year 6 shows cali and adds MAT, LEN and C.T. before ano2, 7
// columns, hiding column 6.
void TFrmEvalindi_todos::showResults() {
    const bool sixth = m_level == Level::Sixth;
    const QString numero = currentNumero();
    m_results.clear();
    if (!numero.isEmpty()) {
        try {
            m_results = storedResults(m_context.school, m_level, numero);
        } catch (const tz::Error& error) {
            Avisos::current().error(this, error.message());
        }
    }
    // clear() drops the header labels as well as the rows, so the titles are set again on each
    // call.
    m_cali->clear();
    QStringList titles{QStringLiteral("Año académico"), QStringLiteral("Calif."), QStringLiteral("Fecha")};
    if (sixth)
        titles << QStringLiteral("MAT") << QStringLiteral("LEN") << QStringLiteral("C.T.");
    titles << QStringLiteral("ano2");
    m_cali->setHorizontalHeaderLabels(titles);
    for (const StoredResult& r : std::as_const(m_results)) {
        QList<QStandardItem*> row{new QStandardItem(r.ano1), new QStandardItem(sixth ? r.cali : r.cuali),
                                  new QStandardItem(shown(r.fecha))};
        if (sixth)
            row << new QStandardItem(r.cmat) << new QStandardItem(r.clen) << new QStandardItem(r.cct);
        row << new QStandardItem(r.ano2);
        m_cali->appendRow(row);
    }
    QTableView* grid = sixth ? Gcali6 : Gcali3;
    grid->setColumnHidden(int(titles.size()) - 1, true);
    grid->resizeColumnsToContents();
    if (!m_results.isEmpty())
        grid->setCurrentIndex(m_cali->index(0, 0));
    Gcali3->setEnabled(!m_results.isEmpty());
}

// Clearing the box first makes ALUMNOS show the full list of the new origin.
void TFrmEvalindi_todos::RBactualClick() {
    Busca->clear();
    ALUMNOS(QStringLiteral("A"));
}

void TFrmEvalindi_todos::RBhistoricoClick() {
    Busca->clear();
    ALUMNOS(QStringLiteral("H"));
}

// textEdited fires only on user edits, not on setText, so rewriting the text here does not call
// this again; the caret is saved and restored because setText moves it to the end.
void TFrmEvalindi_todos::BuscaChange(const QString& text) {
    // The box writes in upper case, as the names are sought.
    if (text != text.toUpper()) {
        const int at = Busca->cursorPosition();
        Busca->setText(text.toUpper());
        Busca->setCursorPosition(at);
    }
    // Always filters the full m_students, never the previous m_shown, so deleting characters
    // widens the list again.
    m_shown = matching(m_students, Busca->text());
    showStudents();
}

// An empty filter means the whole loaded list, so m_students is shown without calling matching.
void TFrmEvalindi_todos::BtnLimpiarClick() {
    Busca->clear();
    m_shown = m_students;
    showStudents();
    Galu->setFocus();
}

// The current row of Gmatris indexes m_enrolments as studentChanged appended it. Only a centre
// check of InRegion lets the enrolment through; any other result is explained through refusal()
// and yields nothing, as a missing row does.
std::optional<LevelEnrolment> TFrmEvalindi_todos::checkedEnrolment() {
    const int row = Gmatris->currentIndex().row();
    if (m_enrolments.isEmpty() || row < 0 || row >= m_enrolments.size())
        return std::nullopt;
    const LevelEnrolment enrolment = m_enrolments.at(row);
    const CentreCheck check = checkCentre(enrolment.codigo, m_context.centre);
    if (check != CentreCheck::InRegion) {
        Avisos::current().inform(this, refusal(check));
        return std::nullopt;
    }
    return enrolment;
}

// Points into m_results, which showResults clears; openEntry reads it only before exec, ahead of
// any reload by the callback.
const StoredResult* TFrmEvalindi_todos::selectedResult() const {
    const int row = Gcali6->currentIndex().row();
    return row >= 0 && row < m_results.size() ? &m_results.at(row) : nullptr;
}

void TFrmEvalindi_todos::Sexto(TFrmEvalindi_todos2& entry) const {
    entry.Ltipocali->setText(QStringLiteral("Calificación numérica"));
    entry.xx6->show();
    entry.xx6->setEnabled(true);
}

void TFrmEvalindi_todos::Noetiquetas(TFrmEvalindi_todos2& entry) const {
    entry.GBparciales->hide();
    entry.GBparciales->setEnabled(false);
    entry.adjustSize();
}

// Asks with the current student's numero and the enrolment's anno; a database error is reported
// here and returns nothing.
std::optional<bool> TFrmEvalindi_todos::storedRow(const LevelEnrolment& enrolment) {
    try {
        return hasStoredRow(m_context.school, m_level, enrolment.anno, currentNumero());
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return std::nullopt;
    }
}

// The entry window is a local, modal dialog: exec() returns when it closes, so the callback
// capturing this never outlives the consultation. With partials the global box is hidden and the
// three partial fields are prefilled; otherwise the partial box is hidden and xx6 is prefilled.
// With stored false nothing is prefilled.
void TFrmEvalindi_todos::openEntry(const LevelEnrolment& enrolment, bool partials, bool stored) {
    TFrmEvalindi_todos2 entry(m_context.school, this);
    entry.lblnumero->setText(currentNumero());
    entry.Lalu->setText(currentName());
    entry.Lcursoyy->setText(enrolment.anno);
    // Fixed at "6" since both callers sit in the panel shown only for year 6.
    entry.Lcccc->setText(QStringLiteral("6"));
    const StoredResult* result = stored ? selectedResult() : nullptr;
    if (result)
        entry.setFechaActa(result->fecha);
    if (partials) {
        entry.GBglobal->hide();
        entry.GBglobal->setEnabled(false);
        if (result) {
            entry.calimat->setText(result->cmat);
            entry.calilen->setText(result->clen);
            entry.calicct->setText(result->cct);
        }
    } else {
        Sexto(entry);
        Noetiquetas(entry);
        if (result)
            entry.xx6->setText(result->cali);
    }
    // Reloads only the results after a save, reading the enrolment row first and reselecting it
    // afterwards; selectEnrolment ignores a row out of range such as -1.
    entry.refresca = [this] {
        const int enrolmentRow = Gmatris->currentIndex().row();
        showResults();
        selectEnrolment(enrolmentRow);
    };
    entry.exec();
}

// Stops on a centre refusal or a database error, both already reported; with no stored row the
// user must agree to insert one, and the window then opens with nothing prefilled.
void TFrmEvalindi_todos::BtnGlobalClick() {
    const std::optional<LevelEnrolment> enrolment = checkedEnrolment();
    if (!enrolment)
        return;
    const std::optional<bool> stored = storedRow(*enrolment);
    if (!stored)
        return;
    if (!*stored &&
        !Avisos::current().ask(this, QStringLiteral("Insertar registro"),
                               QStringLiteral("NO hay registro para modificar.¿Quiere INSERTAR el "
                                              "registro de datos?")))
        return;
    openEntry(*enrolment, false, *stored);
}

// Partials are entered only over an existing row, so without one the user is told to save the
// global grade first.
void TFrmEvalindi_todos::BtnParcialesClick() {
    const std::optional<LevelEnrolment> enrolment = checkedEnrolment();
    if (!enrolment)
        return;
    const std::optional<bool> stored = storedRow(*enrolment);
    if (!stored)
        return;
    if (!*stored) {
        Avisos::current().inform(this, QStringLiteral("Grabe primero la calificación global"));
        return;
    }
    openEntry(*enrolment, true, true);
}
