/*
 * Runs the pre-school evaluation report window: the tutor picks a school year, is identified for
 * it, and sees the students of the identified group in that year; ticking evaluations and
 * selecting students then prints their report. The year combo feeds identification through the
 * callback given to identifiesAs. Identification writes the group code into the hidden lblgrupo
 * label, and both the student query and the print request read that label. identifica must run
 * first, because it fills the years, identifies and loads the list before showing the window
 * modally. Changing the year drops the identification and reloads, so a failed identification
 * leaves an empty list.
 */
#include "tfrmhabievalalu2.h"

#include "data/reporttitle.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolreports.h"
#include "platform/db/database.h"
#include "platform/ui/avisos.h"
#include "platform/ui/showreport.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Model column that holds the student number. It is hidden in the grid, but the print collects it
// from the selected rows, so it must match the position cargaalumnos gives the number in each
// appended row: name, number, course, birth date.
constexpr int kNumeroColumn = 1;

// Buttons are made non auto-default, so pressing Enter in the dialog does not fire whichever
// button merely has focus.
QPushButton* button(const QString& caption, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

TFrmhabievalalu2::TFrmhabievalalu2(const RunContext& context, QWidget* parent)
    : EvaluationWindow(context, parent) {
    setObjectName(QStringLiteral("TFrmhabievalalu2"));
    setWindowTitle(QStringLiteral("Informe Evaluación Educación Infantil"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);

    CbAnno = new QComboBox(this);
    CbAnno->setObjectName(QStringLiteral("CbAnno"));
    auto* yearLabel = new QLabel(QStringLiteral("Curso académico"), this);
    yearLabel->setBuddy(CbAnno);
    chkEvaluaciones = new QListWidget(this);
    chkEvaluaciones->setObjectName(QStringLiteral("chkEvaluaciones"));
    // The evaluations are laid out as a wrapping row of 140 by 24 cells, and the 60 pixel height
    // leaves room for two rows of them.
    chkEvaluaciones->setFlow(QListView::LeftToRight);
    chkEvaluaciones->setWrapping(true);
    chkEvaluaciones->setGridSize(QSize(140, 24));
    chkEvaluaciones->setMaximumHeight(60);
    // Each item shows the caption but keeps the evaluation code in UserRole, and the print reads
    // that code back. Items start unchecked, so printing is refused until one is ticked.
    for (const QString& nEval : tz::preschool::preschoolEvaluations()) {
        auto* item = new QListWidgetItem(tz::preschool::evaluationCaption(nEval), chkEvaluaciones);
        item->setData(Qt::UserRole, nEval);
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    auto* evalLabel = new QLabel(QStringLiteral("Evaluaciones"), this);
    evalLabel->setBuddy(chkEvaluaciones);

    m_students = new QStandardItemModel(0, 4, this);
    m_students->setHorizontalHeaderLabels({QStringLiteral("Alumnado"), QStringLiteral("NUMERO"),
                                           QStringLiteral(" Curso "), QStringLiteral("Fecha Nac.")});
    GAlumnos = new QTableView(this);
    GAlumnos->setObjectName(QStringLiteral("GAlumnos"));
    GAlumnos->setModel(m_students);
    GAlumnos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GAlumnos->setSelectionBehavior(QAbstractItemView::SelectRows);
    // MultiSelection lets each click toggle a row without modifier keys; the two buttons below
    // select every row or clear the selection.
    GAlumnos->setSelectionMode(QAbstractItemView::MultiSelection);
    GAlumnos->setColumnHidden(kNumeroColumn, true);
    GAlumnos->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);

    Btn_todos = button(QStringLiteral("Seleccionar  TODOS"), QStringLiteral("Btn_todos"), this);
    Btn_ninguno = button(QStringLiteral("Borrar selección"), QStringLiteral("Btn_ninguno"), this);
    btnImprimir = button(QStringLiteral("Imprimir "), QStringLiteral("btnImprimir"), this);
    RzBitBtn1 = button(QStringLiteral("&Salir"), QStringLiteral("RzBitBtn1"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(70);
    RzMemo1 = new QPlainTextEdit(this);
    RzMemo1->setObjectName(QStringLiteral("RzMemo1"));
    RzMemo1->setReadOnly(true);
    RzMemo1->setFrameShape(QFrame::NoFrame);
    RzMemo1->setMaximumHeight(70);
    RzMemo1->setPlainText(QStringLiteral("Los datos impresos son los que están consolidados \n"
                                         "y revisados en el servidor del programa TIZANOVA. Si \n"
                                         "recientemente ha enviado datos, puede que todavía no \n"
                                         "hayan sido descargados y comprobados en el servidor."));
    lblprofesor = new QLabel(this);
    lblprofesor->setObjectName(QStringLiteral("lblprofesor"));
    lblgrupo2 = new QLabel(this);
    lblgrupo2->setObjectName(QStringLiteral("lblgrupo2"));
    lblgrupo = new QLabel(this);
    lblgrupo->setObjectName(QStringLiteral("lblgrupo"));
    lblgrupo->hide();

    // activated is emitted only on a user's choice, not on the setCurrentIndex in identifica, so
    // filling the years does not trigger a second identification.
    connect(CbAnno, &QComboBox::activated, this, &TFrmhabievalalu2::CbAnnoChange);
    connect(Btn_todos, &QPushButton::clicked, this, &TFrmhabievalalu2::Btn_todosClick);
    connect(Btn_ninguno, &QPushButton::clicked, this, [this] { SelecrejillaB(false); });
    connect(btnImprimir, &QPushButton::clicked, this, &TFrmhabievalalu2::btnImprimirClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &QDialog::close);
    // Registers the window under "habievalalu2" and hands identification the status memo and the
    // labels it fills. The year it identifies for is the first four characters of the combo text,
    // so a text starting "2023" gives "2023".
    identifiesAs(QStringLiteral("habievalalu2"),
                 {.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); },
                  .group = lblgrupo,
                  .groupCaption = lblgrupo2,
                  .teacherCaption = lblprofesor},
                 [this] { return CbAnno->currentText().left(4); });

    auto* top = new QGridLayout;
    top->addWidget(yearLabel, 0, 0);
    top->addWidget(CbAnno, 1, 0);
    top->addWidget(evalLabel, 0, 1);
    top->addWidget(chkEvaluaciones, 1, 1);
    top->addWidget(RzMemo1, 0, 2, 2, 1);
    auto* info = new QHBoxLayout;
    info->addWidget(lblprofesor);
    info->addWidget(lblgrupo2);
    info->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Btn_todos);
    buttons->addWidget(Btn_ninguno);
    buttons->addStretch(1);
    buttons->addWidget(btnImprimir);
    buttons->addWidget(RzBitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(info);
    layout->addWidget(GAlumnos, 1);
    layout->addLayout(buttons);
    layout->addWidget(Memo1);
    resize(820, 600);
}

// The years are refilled on every call and the last entry is chosen. When identification fails the
// window is never shown; otherwise exec blocks until it closes, and only then is true returned.
bool TFrmhabievalalu2::identifica() {
    CbAnno->clear();
    CbAnno->addItems(tz::preschool::lastSchoolYears(QDate::currentDate()));
    CbAnno->setCurrentIndex(CbAnno->count() - 1);
    if (!invocaIdentifica())
        return false;
    cargaalumnos();
    exec();
    return true;
}

bool TFrmhabievalalu2::invocaIdentifica() {
    // Kept so cargaalumnos knows whether the group label may be queried.
    m_identified = identify();
    return m_identified;
}

void TFrmhabievalalu2::CbAnnoChange() {
    // Cleared before identifying, so a failed identification cannot leave the previous year's
    // students listed.
    m_identified = false;
    invocaIdentifica();
    cargaalumnos();
}

void TFrmhabievalalu2::cargaalumnos() {
    // Cleared first, so a window that is not identified, or a failing query, shows an empty list
    // rather than a stale one.
    m_students->removeRows(0, m_students->rowCount());
    if (!m_identified)
        return;
    try {
        // Lists students with a history row for the full year text and the group, excluding estado
        // 'T' and 'O'. Each name is built as "ape1 ape2, nomb" with null parts as empty, rows are
        // sorted by that name under Spanish collation, and the birth date comes back as
        // dd/mm/yyyy.
        QSqlQuery q = tz::db::run(
            m_context.school,
            QStringLiteral("SELECT a.numero, coalesce(a.ape1, '') || ' ' || coalesce(a.ape2, '') || ', ' || "
                           "coalesce(a.nomb, '') AS alu, h.curso, strftime('%d/%m/%Y', a.f_naci) "
                           "FROM alumnos a JOIN historia h ON a.numero = h.numero WHERE h.anno = ? AND "
                           "h.estado NOT IN ('T', 'O') AND h.grupo = ? ORDER BY alu COLLATE %1")
                .arg(QLatin1String(tz::db::kSpanishCollation)),
            {CbAnno->currentText(), lblgrupo->text()});
        while (q.next())
            m_students->appendRow(
                {new QStandardItem(q.value(1).toString()), new QStandardItem(q.value(0).toString()),
                 new QStandardItem(q.value(2).toString()), new QStandardItem(q.value(3).toString())});
    } catch (const tz::Error& error) {
        // Rows appended before the error stay in the list.
        Avisos::current().error(this, error.message());
    }
}

// Does nothing on an empty list; otherwise it selects or clears every row and scrolls back to the
// top.
void TFrmhabievalalu2::SelecrejillaB(bool select) {
    if (m_students->rowCount() == 0)
        return;
    if (select)
        GAlumnos->selectAll();
    else
        GAlumnos->clearSelection();
    GAlumnos->scrollToTop();
}

void TFrmhabievalalu2::Btn_todosClick() {
    if (m_students->rowCount() == 0) {
        Avisos::current().inform(this, QStringLiteral("No hay alumnos en la lista"));
        return;
    }
    SelecrejillaB(true);
}

void TFrmhabievalalu2::btnImprimirClick() {
    // Pending events are handled before the selection is gathered.
    QApplication::processEvents();
    tz::preschool::EvaluationReportRequest request;
    request.anno = CbAnno->currentText();
    request.grupo = lblgrupo->text();
    // Evaluation codes are collected in list order, and only ticked items count.
    for (int i = 0; i < chkEvaluaciones->count(); ++i) {
        if (chkEvaluaciones->item(i)->checkState() == Qt::Checked)
            request.nEvals << chkEvaluaciones->item(i)->data(Qt::UserRole).toString();
    }
    // One index per selected row, taken in the hidden number column, so the request carries
    // student numbers rather than names.
    for (const QModelIndex& index : GAlumnos->selectionModel()->selectedRows(kNumeroColumn))
        request.numeros << index.data().toString();
    // A report needs at least one student and one evaluation; for example, three students selected
    // with nothing ticked gives the warning.
    if (request.numeros.isEmpty() || request.nEvals.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Debe seleccionar al menos un alumno y una evaluación"));
        return;
    }
    // The database handle and the request are copied into the producer, so the report does not
    // read the widgets. The title names the evaluation only when exactly one is ticked.
    const QSqlDatabase db = m_context.school;
    tz::ui::showReport(
        [db, request] { return tz::preschool::evaluationReport(db, request); }, tz::ui::fullPreview(), this,
        tz::data::reportTitle(QStringLiteral("Informes de evaluación"), request.grupo,
                              request.nEvals.size() == 1 ? request.nEvals.constFirst() : QString()));
}
