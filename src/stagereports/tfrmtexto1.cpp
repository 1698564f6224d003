/*
 * Edits the evolution texts of one student in the report database. Each row is a character with
 * its text, listed in the Gojo table, and the memo below edits the text of the current row.
 * m_editedCode names the row the memo belongs to. A modified memo is saved before the row changes,
 * before a row is added and when the user saves, and the cached rows and table cell follow each
 * save. refresh reloads the rows and reselects one, with m_refreshing muting the row handler while
 * the table is rebuilt; deleting saves no text for the current row.
 */
#include "tfrmtexto1.h"

#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/limitedtextedit.h"
#include "platform/ui/named.h"
#include "stagereports/groupreportfile.h"
#include "stagereports/tdminfotapa.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tz::stagereports {

namespace {

QPushButton* button(const QString& caption, QWidget* parent, const char* name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    // No button becomes the default that Enter would press.
    b->setAutoDefault(false);
    return b;
}

// Runs a database step; a fault reaches the user with its reason. False when it failed.
template <typename F> bool guarded(QWidget* parent, F&& step) {
    try {
        step();
        return true;
    } catch (const tz::Error& error) {
        Avisos::current().error(parent, error.message());
        return false;
    }
}

} // namespace

TFrmTexto1::TFrmTexto1(const QSqlDatabase& report, const SectionStudent& student, QWidget* parent)
    : SectionEditor(QStringLiteral("GRABAR MODIFICACIONES"), parent), m_report(report), m_student(student) {
    setObjectName(QStringLiteral("TFrmTexto1"));
    setWindowTitle(QStringLiteral("(III) Datos sobre la evolución del alumno. Información relevante. "));
    resize(900, 640);

    Lnumero1 = tz::ui::hiddenLabel(this, QStringLiteral("Lnumero1"), student.numero);
    lanno801 = tz::ui::named(new QLabel(student.schoolYear, this), "lanno801");
    Luno1 = tz::ui::named(new QLabel(student.alumno, this), "Luno1");
    Lcurso1 = tz::ui::hiddenLabel(this, QStringLiteral("Lcurso1"), student.curso);
    QFont bold = Luno1->font();
    bold.setBold(true);
    Luno1->setFont(bold);

    CBcaracter = tz::ui::named(new QComboBox(this), "CBcaracter");
    // Each item shows the character's text and carries its code. No item is current, so adding the
    // chosen character first asks for a choice.
    for (const CodeText& caracter : caracteres())
        CBcaracter->addItem(caracter.texto, caracter.codi);
    CBcaracter->setCurrentIndex(-1);
    auto* caracterLabel = new QLabel(QStringLiteral("Carácter"), this);
    caracterLabel->setBuddy(CBcaracter);
    RzButton1 = button(QStringLiteral("AÑADIR  TODOS"), this, "RzButton1");
    RzButton2 = button(QStringLiteral("AÑADIR  SELECCIONADO"), this, "RzButton2");

    Gojo = tz::ui::named(new QTableWidget(0, 2, this), "Gojo");
    Gojo->setHorizontalHeaderLabels({QStringLiteral("Caracter"), QStringLiteral("Texto")});
    // The table is read-only; texts change only through the memo.
    Gojo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gojo->setSelectionBehavior(QAbstractItemView::SelectRows);
    Gojo->setSelectionMode(QAbstractItemView::SingleSelection);
    Gojo->setWordWrap(true);
    Gojo->verticalHeader()->hide();
    Gojo->verticalHeader()->setDefaultSectionSize(60);
    Gojo->horizontalHeader()->setStretchLastSection(true);
    Gojo->setColumnWidth(0, 160);
    Gojo->setStyleSheet(
        QStringLiteral("QTableWidget::item:selected { background: rgb(251, 255, 198); color: black; }"));

    GBmodificaciones =
        tz::ui::named(new QGroupBox(QStringLiteral("MODIFICACIONES"), this), "GBmodificaciones");
    DBMemo1 = tz::ui::named(new LimitedTextEdit(kLimiteEvolucion, GBmodificaciones), "DBMemo1");
    DBMemo1->setAccessibleName(QStringLiteral("MODIFICACIONES"));
    auto* modificaciones = new QVBoxLayout(GBmodificaciones);
    modificaciones->addWidget(DBMemo1);
    modificaciones->addWidget(new QLabel(QStringLiteral("( 200 caracteres )"), GBmodificaciones));

    Btn_Valorar = button(QStringLiteral("GRABAR MODIFICACIONES"), this, "Btn_Valorar");
    BtnBorra = button(QStringLiteral("BORRAR  TEXTO"), this, "BtnBorra");
    BtnSalir = button(QStringLiteral("SALIR"), this, "BtnSalir");

    auto* cabecera = new QGridLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Alumno/a:"), this), 0, 0);
    cabecera->addWidget(Luno1, 0, 1);
    cabecera->addWidget(lanno801, 0, 2, Qt::AlignRight);
    cabecera->addWidget(caracterLabel, 1, 0);
    cabecera->addWidget(CBcaracter, 1, 1);
    auto* anadir = new QHBoxLayout;
    anadir->addWidget(RzButton2);
    anadir->addWidget(RzButton1);
    anadir->addStretch(1);
    cabecera->addLayout(anadir, 1, 2);
    auto* botones = new QHBoxLayout;
    botones->addWidget(Btn_Valorar);
    botones->addWidget(BtnBorra);
    botones->addStretch(1);
    botones->addWidget(BtnSalir);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addWidget(Gojo, 3);
    layout->addWidget(GBmodificaciones, 2);
    layout->addLayout(botones);

    connect(RzButton1, &QPushButton::clicked, this, &TFrmTexto1::RzButton1Click);
    connect(RzButton2, &QPushButton::clicked, this, &TFrmTexto1::RzButton2Click);
    connect(Btn_Valorar, &QPushButton::clicked, this, &TFrmTexto1::Btn_ValorarClick);
    connect(BtnBorra, &QPushButton::clicked, this, &TFrmTexto1::BtnBorraClick);
    connect(BtnSalir, &QPushButton::clicked, this, &TFrmTexto1::BtnSalirClick);
    // Only the new row of currentCellChanged is used.
    connect(Gojo, &QTableWidget::currentCellChanged, this, [this](int row) { rowChanged(row); });

    // Loads the student's rows as the window is built.
    FormShow();
}

void TFrmTexto1::FormShow() {
    refresh();
}

QString TFrmTexto1::currentCode() const {
    const int row = Gojo->currentRow();
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).codi : QString();
}

void TFrmTexto1::refresh(const QString& codi) {
    // A failed read leaves an empty table and, through enableEditing, nothing to edit.
    if (!guarded(this, [&] { m_rows = evolutionTexts(m_report, m_student.anno(), m_student.numero); }))
        m_rows.clear();
    // setRowCount and setItem can move the current cell. m_refreshing stops rowChanged from saving
    // or loading while m_rows and the table disagree.
    m_refreshing = true;
    Gojo->setRowCount(int(m_rows.size()));
    int select = m_rows.isEmpty() ? -1 : 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const EvolutionText& row = m_rows.at(r);
        Gojo->setItem(r, 0, new QTableWidgetItem(row.caracter));
        Gojo->setItem(
            r, 1, new QTableWidgetItem(TDMinfotapa::TateducaobservaGetText(row.observa.value_or(QString()))));
        if (row.codi == codi)
            select = r;
    }
    m_refreshing = false;
    // Clearing the code keeps the memo from being saved under the old row when the new selection
    // arrives.
    m_editedCode.clear();
    // The row with the given code is selected, else the first row; for example, refresh("2") over
    // rows coded 1, 2, 3 selects row 1. The explicit rowChanged also loads the memo when
    // setCurrentCell emits nothing, as for an empty table or an unchanged cell.
    if (select >= 0)
        Gojo->setCurrentCell(select, 1);
    rowChanged(select);
    enableEditing();
}

void TFrmTexto1::rowChanged(int row) {
    if (m_refreshing)
        return;
    saveEdited();
    m_editedCode = row >= 0 && row < m_rows.size() ? m_rows.at(row).codi : QString();
    DBMemo1->setText(row >= 0 && row < m_rows.size() ? m_rows.at(row).observa.value_or(QString())
                                                     : QString());
    // Loading text marks nothing modified, so only the user's typing leads to a save.
    DBMemo1->document()->setModified(false);
}

void TFrmTexto1::saveEdited() {
    if (m_editedCode.isEmpty() || !DBMemo1->document()->isModified())
        return;
    const QString code = m_editedCode;
    const QString text = DBMemo1->text();
    // On a failed save the memo stays modified, so the next row change tries again.
    if (!guarded(this, [&] { saveEvolutionText(m_report, m_student.anno(), m_student.numero, code, text); }))
        return;
    DBMemo1->document()->setModified(false);
    // The cache and the table cell take the saved text without a reload, in the same display form
    // that refresh uses.
    for (qsizetype r = 0; r < m_rows.size(); ++r)
        if (m_rows.at(r).codi == code) {
            m_rows[r].observa = text;
            Gojo->item(int(r), 1)->setText(TDMinfotapa::TateducaobservaGetText(text));
        }
}

void TFrmTexto1::enableEditing() {
    const bool any = !m_rows.isEmpty();
    DBMemo1->setEnabled(any);
    Btn_Valorar->setEnabled(any);
    BtnBorra->setEnabled(any);
}

void TFrmTexto1::insertar(const QString& codi) {
    // The memo is saved first, since the refresh after adding clears the edited code.
    saveEdited();
    bool added = false;
    // Refreshes only when addEvolutionText reports a row added; otherwise the table is left as it
    // is.
    if (guarded(this,
                [&] { added = addEvolutionText(m_report, m_student.anno(), m_student.numero, codi); }) &&
        added)
        refresh(codi);
}

void TFrmTexto1::insertar1() {
    insertar(QStringLiteral("1"));
}

void TFrmTexto1::insertar2() {
    insertar(QStringLiteral("2"));
}

void TFrmTexto1::insertar3() {
    insertar(QStringLiteral("3"));
}

void TFrmTexto1::RzButton1Click() {
    // Adds codes 1, 2 and 3, each refreshing when added, then reloads selecting the first row.
    insertar1();
    insertar2();
    insertar3();
    refresh();
}

void TFrmTexto1::RzButton2Click() {
    if (CBcaracter->currentIndex() < 0) {
        Avisos::current().inform(this, QStringLiteral("No hay carácter seleccionado"));
        return;
    }
    // The code of the chosen character is added.
    insertar(CBcaracter->currentData().toString());
}

void TFrmTexto1::Btn_ValorarClick() {
    if (m_rows.isEmpty())
        return;
    // Marked modified, so saving writes the memo even when untouched.
    DBMemo1->document()->setModified(true);
    saveEdited();
}

void TFrmTexto1::BtnBorraClick() {
    const QString code = currentCode();
    if (code.isEmpty())
        return;
    // No text is saved for the current code; the refresh then reselects that code's row if it is
    // still listed.
    if (!guarded(this, [&] {
            saveEvolutionText(m_report, m_student.anno(), m_student.numero, code, std::nullopt);
        }))
        return;
    m_editedCode.clear();
    refresh(code);
}

QString TFrmTexto1::storedText(const QString& codi) const {
    for (const EvolutionText& row : m_rows)
        if (row.codi == codi)
            return row.observa.value_or(QString());
    return {};
}

bool TFrmTexto1::hasUnsavedText() const {
    // Compares the memo with the cached text rather than the modified flag, so edits undone by
    // hand count as saved.
    return !m_editedCode.isEmpty() && DBMemo1->text() != storedText(m_editedCode);
}

void TFrmTexto1::storeUnsavedText() {
    // Forces the memo into the current row, whether or not it was typed in.
    DBMemo1->document()->setModified(true);
    saveEdited();
}

void TFrmTexto1::BtnSalirClick() {
    leave();
}

} // namespace tz::stagereports
