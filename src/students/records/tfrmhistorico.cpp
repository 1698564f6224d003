/*
 * Lists the students who left the centre, filtered by leaving year and first surname. For the
 * chosen student, it shows that student's enrolments, grades, promotion decisions, schools of
 * origin and leaving records. The primary and secondary enrolments sit in two editable
 * `EnrolmentModel`s. Their edits wait until `conservaMatriculas` asks to save them, which happens
 * before the list is filtered again, before another student is shown, and in `done`. The Delete
 * key removes an enrolment at once. The list's current row drives `muestraAlumno`, which reloads
 * every grid for that student's number.
 */
#include "tfrmhistorico.h"

#include "data/reporttitle.h"
#include "enrolmentmodel.h"
#include "formerstudents.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"
#include "recordtablemodel.h"
#include "recordwidgets.h"
#include "studentrecords.h"
#include "tfrmaluficha.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

using tz::students::EnrolmentModel;
using tz::students::RecordColumn;
using tz::students::RecordTableModel;
namespace former = tz::students::former;
namespace records = tz::students::records;

namespace {

QTableView* grid(QWidget* parent, const char* name, QAbstractItemModel* model, bool editable = false) {
    auto* view = tz::ui::named(new QTableView(parent), name);
    view->setModel(model);
    tz::students::setUpGrid(view, editable);
    return view;
}

// The final-evaluations button starts checked. The two buttons are handed back through the
// references, so the caller can connect them and read them.
QGroupBox* evaluaciones(QWidget* parent, QRadioButton*& finales, QRadioButton*& todas) {
    auto* box = new QGroupBox(QStringLiteral("EVALUACIONES"), parent);
    finales = new QRadioButton(QStringLiteral("Sólo finales"), box);
    todas = new QRadioButton(QStringLiteral("TODAS"), box);
    finales->setChecked(true);
    auto* layout = new QHBoxLayout(box);
    layout->addWidget(finales);
    layout->addWidget(todas);
    return box;
}

QGroupBox* titled(const QString& title, QWidget* parent, QWidget* content) {
    auto* box = new QGroupBox(title, parent);
    (new QVBoxLayout(box))->addWidget(content);
    return box;
}

} // namespace

TFrmHistorico::TFrmHistorico(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmHistorico"));
    setWindowTitle(QStringLiteral("Histórico de alumnos    ALUMNOS DADOS DE BAJA EN EL CENTRO"));
    setModal(true);
    dbanno3 = tz::ui::named(new QLabel(m_context.schoolYear, this), "dbanno3");
    DBcodiH = tz::ui::named(new QLabel(m_context.centre, this), "DBcodiH");

    auto* filtros = new QGroupBox(QStringLiteral("FILTROS  "), this);
    CBfa = tz::ui::named(new QComboBox(filtros), "CBfa");
    apeyido = tz::ui::named(new QLineEdit(filtros), "apeyido");
    tz::students::applyKeyRule(apeyido, tz::students::KeyRule::Upper);
    RzButton3 = tz::ui::named(new QPushButton(QStringLiteral("BORRAR"), filtros), "RzButton3");
    auto* porAnno = new QLabel(QStringLiteral("Por año académico"), filtros);
    porAnno->setBuddy(CBfa);
    auto* porApellido = new QLabel(QStringLiteral("Por 1º apellido"), filtros);
    porApellido->setBuddy(apeyido);
    auto* filtrosLayout = new QGridLayout(filtros);
    filtrosLayout->addWidget(porAnno, 0, 0);
    filtrosLayout->addWidget(CBfa, 1, 0);
    filtrosLayout->addWidget(porApellido, 0, 1);
    filtrosLayout->addWidget(apeyido, 1, 1);
    filtrosLayout->addWidget(RzButton3, 1, 2);
    // `activated` fires only on a user's choice; `FormShow` filters itself after filling the
    // combo.
    connect(CBfa, &QComboBox::activated, this, [this] {
        filtrado();
        dbg3->setFocus();
    });
    // Every change to the surname runs the query again.
    connect(apeyido, &QLineEdit::textChanged, this, &TFrmHistorico::filtrado);
    // Clearing the surname changes its text, which refilters through the `textChanged` connection
    // above.
    connect(RzButton3, &QPushButton::clicked, apeyido, &QLineEdit::clear);

    m_lista = new RecordTableModel(
        {{QStringLiteral("aluh"), QStringLiteral("Alumnado")},
         {QStringLiteral("f_baja"), QStringLiteral("Fecha baja"), RecordColumn::Kind::Date}},
        this);
    dbg3 = grid(this, "dbg3", m_lista);
    dbg3->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // A lost current row becomes -1, which clears the student's grids.
    connect(dbg3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { muestraAlumno(current.isValid() ? current.row() : -1); });
    m_todas = new RecordTableModel({{QStringLiteral("codigo"), QStringLiteral("MATRÍCULAS (todas)|Código")},
                                    {QStringLiteral("anno"), QStringLiteral("MATRÍCULAS (todas)|C. academ.")},
                                    {QStringLiteral("curso"), QStringLiteral("MATRÍCULAS (todas)|Curso")}},
                                   this);
    Gtodas = grid(this, "Gtodas", m_todas);
    Gtodas->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    m_q2 = new EnrolmentModel(m_context.school, EnrolmentModel::Kind::FormerPrimary, this);
    m_q2eso = new EnrolmentModel(m_context.school, EnrolmentModel::Kind::FormerSecondary, this);
    // One delegate is shared by both enrolment grids.
    auto* delegate = new tz::students::ChoiceDelegate(this);
    for (EnrolmentModel* model : {m_q2, m_q2eso}) {
        model->setCurrentYear(m_context.schoolYear);
        // Write failures reported by either model are shown as an error message.
        connect(model, &EnrolmentModel::writeFailed, this, &TFrmHistorico::informa);
    }
    PGmatri = tz::ui::named(new QTabWidget(this), "PGmatri");
    PGestudios = tz::ui::named(new QTabWidget(PGmatri), "PGestudios");
    auto* primaria = new QWidget(PGestudios);
    m_q3 = new RecordTableModel(tz::students::primaryGradeColumns(), this);
    DBGevalpri = grid(primaria, "DBGevalpri", m_q3);
    GMatriHI = grid(primaria, "GMatriHI", m_q2, true);
    GMatriHI->setItemDelegate(delegate);
    GMatriHI->setColumnHidden(m_q2->columnOf(QStringLiteral("historial")), true);
    auto* pLayout = new QVBoxLayout(primaria);
    pLayout->addWidget(evaluaciones(primaria, finales1, todas1));
    pLayout->addWidget(DBGevalpri, 1);
    pLayout->addWidget(GMatriHI, 1);
    PGestudios->addTab(primaria, QStringLiteral("ESPECIAL, INFANTIL, PRIMARIA"));
    auto* eso = new QWidget(PGestudios);
    m_promo = new RecordTableModel(tz::students::promotionColumns(), this);
    Gpromoesoh = grid(eso, "Gpromoesoh", m_promo);
    GmesoHi = grid(eso, "GmesoHi", m_q2eso, true);
    GmesoHi->setItemDelegate(delegate);
    GmesoHi->setColumnHidden(m_q2eso->columnOf(QStringLiteral("historial")), true);
    m_q4 = new RecordTableModel(tz::students::formerSecondaryGradeColumns(), this);
    DBGevaleso = grid(eso, "DBGevaleso", m_q4);
    connect(DBGevaleso->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { DBGevalesoCellClick(current.row()); });
    auto* eLayout = new QVBoxLayout(eso);
    eLayout->addWidget(titled(QStringLiteral("DECISIÓN DE PROMOCIÓN"), eso, Gpromoesoh));
    eLayout->addWidget(evaluaciones(eso, finales2, todas2));
    eLayout->addWidget(GmesoHi, 1);
    eLayout->addWidget(DBGevaleso, 1);
    PGestudios->addTab(eso, QStringLiteral("E.S.O."));
    PGmatri->addTab(PGestudios, QStringLiteral("MATRÍCULAS  DEL  ALUMNO"));
    for (QRadioButton* r : {finales1, todas1, finales2, todas2})
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                refrescaNotas();
        });

    auto* traslados = new QWidget(PGmatri);
    m_cepro = new RecordTableModel(
        {{QStringLiteral("clave"), QStringLiteral("Clave")},
         {QStringLiteral("centro"), QStringLiteral("Centro")},
         {QStringLiteral("f_alta"), QStringLiteral("Fecha alta"), RecordColumn::Kind::Date},
         {QStringLiteral("nomcen"), QStringLiteral("Nombre centro")}},
        this);
    m_cetras = new RecordTableModel(
        {{QStringLiteral("f_baja"), QStringLiteral("Fecha baja"), RecordColumn::Kind::Date},
         {QStringLiteral("centro"), QStringLiteral("Centro")},
         {QStringLiteral("nomcen"), QStringLiteral("Nombre centro")},
         {QStringLiteral("m_baja"), QStringLiteral("Motivo")}},
        this);
    dbgtras = grid(traslados, "dbgtras", m_cepro);
    Gtras = grid(traslados, "Gtras", m_cetras);
    auto* tLayout = new QVBoxLayout(traslados);
    tLayout->addWidget(titled(QStringLiteral("PROCEDENCIA    (por traslado)"), traslados, dbgtras));
    tLayout->addWidget(titled(QStringLiteral("BAJAS        (20—Fin de etapa——21—Traslado——22—Otros motivos)"),
                              traslados, Gtras));
    PGmatri->addTab(traslados, QStringLiteral("PROCEDENCIA  Y  BAJA"));

    for (QTableView* view : {GMatriHI, GmesoHi}) {
        // `WidgetShortcut` limits Delete to the enrolment grid that has focus, and each grid
        // deletes from its own model.
        auto* borrar = new QShortcut(QKeySequence(Qt::Key_Delete), view);
        borrar->setContext(Qt::WidgetShortcut);
        connect(borrar, &QShortcut::activated, this, [this, view] {
            auto* model = view == GMatriHI ? m_q2 : m_q2eso;
            const int row = view->currentIndex().row();
            // Nothing happens without a current row or a yes to the question. The removal is
            // written at once, not left pending.
            if (row < 0 ||
                !Avisos::current().ask(
                    this, QStringLiteral("Atención"),
                    QStringLiteral("¿Desea borrar la matrícula del curso %1 del curso académico %2? "
                                   "Se borrará en este momento.")
                        .arg(model->value(row, QStringLiteral("curso")),
                             model->value(row, QStringLiteral("anno")))))
                return;
            try {
                model->removeEnrolment(row);
            } catch (const tz::Error& e) {
                informa(QStringLiteral("No se ha podido borrar la matrícula: %1").arg(e.message()));
            }
        });
    }

    BtnVerficha = tz::ui::named(new QPushButton(QStringLiteral("VER FICHA"), this), "BtnVerficha");
    RzButton1 = tz::ui::named(new QPushButton(QStringLiteral("Listado bajas"), this), "RzButton1");
    RzBitBtn1 = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "RzBitBtn1");
    connect(BtnVerficha, &QPushButton::clicked, this, &TFrmHistorico::BtnVerfichaClick);
    connect(RzButton1, &QPushButton::clicked, this, &TFrmHistorico::RzButton1Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &QDialog::close);

    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico"), this));
    cabecera->addWidget(dbanno3);
    cabecera->addSpacing(20);
    cabecera->addWidget(new QLabel(QStringLiteral("Código de centro"), this));
    cabecera->addWidget(DBcodiH);
    cabecera->addStretch(1);
    auto* izquierda = new QVBoxLayout;
    izquierda->addWidget(filtros);
    izquierda->addWidget(dbg3, 3);
    izquierda->addWidget(Gtodas, 1);
    auto* botones = new QHBoxLayout;
    botones->addWidget(BtnVerficha);
    botones->addWidget(RzButton1);
    botones->addStretch(1);
    botones->addWidget(RzBitBtn1);
    izquierda->addLayout(botones);
    auto* cuerpo = new QHBoxLayout;
    cuerpo->addLayout(izquierda, 2);
    cuerpo->addWidget(PGmatri, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addLayout(cuerpo, 1);
    new tz::students::WheelAsArrows(this);
    resize(1200, 720);
}

void TFrmHistorico::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The set-up runs on the first showing only.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmHistorico::FormShow() {
    CBfa->clear();
    CBfa->addItems(former::leavingYears(m_context.schoolYear));
    CBfa->setCurrentIndex(0);
    apeyido->clear();
    PGestudios->setCurrentIndex(0);
    PGmatri->setCurrentIndex(0);
    // Loads the list for the first leaving year with no surname filter.
    filtrado();
    dbg3->setFocus();
}

void TFrmHistorico::filtrado() {
    // Pending edits of the student shown are asked about before the list is replaced.
    conservaMatriculas();
    try {
        m_alumnos = former::formerStudents(m_context.school, CBfa->currentText(), apeyido->text());
    } catch (const tz::Error& e) {
        m_alumnos.clear();
        informa(e.message());
    }
    m_lista->setRows(m_alumnos);
    // `m_fila` is reset so that the next `muestraAlumno` call goes ahead and does not ask about
    // the same changes a second time.
    m_fila = -1;
    if (m_alumnos.isEmpty())
        muestraAlumno(-1);
    else
        dbg3->setCurrentIndex(m_lista->index(0, 0));
}

void TFrmHistorico::conservaMatriculas() {
    // Nothing is asked unless one of the two enrolment models holds changes.
    if (!m_q2->hasPendingChanges() && !m_q2eso->hasPendingChanges())
        return;
    if (!Avisos::current().ask(
            this, QStringLiteral("Atención"),
            QStringLiteral("Hay cambios en las matrículas de este alumno que aún no se han grabado. "
                           "¿Desea grabarlos? (Si responde No, se perderán)")))
        return;
    try {
        // The primary enrolments are written first. If that fails, the secondary ones are not
        // written.
        m_q2->apply();
        m_q2eso->apply();
    } catch (const tz::Error& e) {
        informa(QStringLiteral("No se han podido grabar las matrículas del alumno: %1").arg(e.message()));
    }
}

void TFrmHistorico::muestraAlumno(int row) {
    // Repeated signals for the same row are ignored. Row -1 always goes through, so the grids can
    // be cleared.
    if (row == m_fila && row >= 0)
        return;
    // The question is asked only when a student was being shown.
    if (m_fila >= 0)
        conservaMatriculas();
    m_fila = row;
    // An out-of-range row gives an empty number; every grid is then loaded with it.
    m_numero = row >= 0 && row < m_alumnos.size()
                   ? m_alumnos.at(row).value(QStringLiteral("numero")).toString()
                   : QString();
    // An error stops the loading at that step, and the grids after it keep what they held.
    try {
        m_q2->load(m_numero);
        m_q2eso->load(m_numero);
        GMatriHI->setEnabled(m_q2->rowCount() > 0);
        GmesoHi->setEnabled(m_q2eso->rowCount() > 0);
        m_todas->setRows(former::allEnrolments(m_context.school, m_numero));
        if (m_todas->rowCount() > 0)
            Gtodas->setCurrentIndex(m_todas->index(m_todas->rowCount() - 1, 0));
        m_promo->setRows(records::esoPromotions(m_context.school, m_numero));
        // Rows of kind "1" fill the origin grid and rows of kind "2" fill the leaving grid.
        m_cepro->setRows(records::schools(m_context.school, m_numero, QStringLiteral("1")));
        m_cetras->setRows(records::schools(m_context.school, m_numero, QStringLiteral("2")));
        dbgtras->setEnabled(m_cepro->rowCount() > 0);
        Gtras->setEnabled(m_cetras->rowCount() > 0);
        // Both pages go back to final evaluations without each toggle reloading the grades. The
        // single `refrescaNotas` call below does it once.
        const QSignalBlocker b1(finales1), b2(todas1), b3(finales2), b4(todas2);
        finales1->setChecked(true);
        finales2->setChecked(true);
        refrescaNotas();
    } catch (const tz::Error& e) {
        informa(e.message());
    }
}

void TFrmHistorico::refrescaNotas() {
    try {
        // 'P' reads the primary grades and 'S' the secondary ones; the checked radio button
        // decides whether only final evaluations are read.
        m_q3->setRows(records::grades(m_context.school, m_numero, u'P', finales1->isChecked()));
        m_q4->setRows(records::grades(m_context.school, m_numero, u'S', finales2->isChecked()));
        DBGevalpri->setEnabled(m_q3->rowCount() > 0);
        DBGevaleso->setEnabled(m_q4->rowCount() > 0);
        // The titles of the first ESO row are applied right away, since no row has been clicked
        // yet.
        if (m_q4->rowCount() > 0)
            DBGevalesoCellClick(0);
    } catch (const tz::Error& e) {
        informa(e.message());
    }
}

void TFrmHistorico::DBGevalesoCellClick(int row) {
    if (row < 0 || row >= m_q4->rowCount())
        return;
    const QVariantMap& fila = m_q4->rows().at(row);
    // The titles depend on the row's course and year. Each key names the column whose title is
    // replaced.
    const QMap<QString, QString> titulos = former::secondaryTitles(
        fila.value(QStringLiteral("curso")).toString(), fila.value(QStringLiteral("anno")).toString());
    for (auto it = titulos.cbegin(); it != titulos.cend(); ++it)
        m_q4->setTitle(it.key(), it.value());
}

void TFrmHistorico::BtnVerfichaClick() {
    // With no student shown, nothing opens.
    if (m_numero.isEmpty())
        return;
    // Opens the chosen student's record card as a modal child dialog.
    TFrmAluficha ficha(m_context, m_numero, this);
    ficha.exec();
    dbg3->setFocus();
}

void TFrmHistorico::RzButton1Click() {
    const QString anno = CBfa->currentText();
    // The listing needs one year: an unchosen combo or the all-years entry is refused.
    if (CBfa->currentIndex() < 0 || anno == former::allYears()) {
        Avisos::current().inform(this, QStringLiteral("Por favor, seleccione un curso académico"));
        CBfa->setFocus();
        return;
    }
    tz::ui::showReport([&] { return former::printLeavers(former::leavers(m_context.school, anno), anno); },
                       tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Alumnado que dejó el centro ") + anno));
}

void TFrmHistorico::done(int result) {
    // `done` is reached by SALIR (through `close`) and by Escape, so pending enrolment edits are
    // asked about whichever way the dialog closes.
    conservaMatriculas();
    QDialog::done(result);
}

void TFrmHistorico::informa(const QString& message) {
    Avisos::current().error(this, message);
}
