/*
 * Builds the modal student records window. A filtered student list sits on the left, and on the
 * right are tab pages with the selected student's personal data, enrolments, grades, guardians,
 * addresses and schools of origin. Control passes along one chain. showEvent calls FormShow, which
 * computes the group scope and calls Analisisfiltro. Analisisfiltro fills the list and selects its
 * first row, and currentRowChanged then calls muestraAlumno. That calls refrescaAlumno and
 * refrescaNotas. The hidden label Lfiltro holds "N" until FormShow sets it to "S", and until then
 * the filter and the row handler do nothing. A personal field that is edited is stored at once
 * through guardaCampo. Enrolment edits wait in the two EnrolmentModels, and conservaMatriculas
 * offers to write them when the student changes and when the window closes.
 */
#include "tfrmalumnado.h"

#include "data/reporttitle.h"
#include "data/textwidth.h"
#include "enrolmentmodel.h"
#include "exchange/tfrmclave.h"
#include "fieldform.h"
#include "groupscope.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/scrollable.h"
#include "platform/ui/showreport.h"
#include "recordcards.h"
#include "recordtablemodel.h"
#include "recordwidgets.h"
#include "tfrminfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

using tz::students::EnrolmentModel;
using tz::students::FieldForm;
using tz::students::FieldSpec;
using tz::students::KeyRule;
using tz::students::RecordColumn;
using tz::students::RecordTableModel;
namespace records = tz::students::records;

namespace {

// The style sheet string itself marks which course button is chosen. cursoClick compares a
// button's style sheet with kChosen to tell whether that button was already picked.
const QString kNormal = QStringLiteral("background: rgb(235, 232, 214); color: black;");
const QString kChosen = QStringLiteral("background: yellow; color: black;");

// The base field description: an edit with no length limit when maxLength is 0, and no key rule
// unless one is given.
FieldSpec edit(const char* field, const QString& label, int maxLength = 0, std::optional<KeyRule> rule = {}) {
    FieldSpec s;
    s.field = QString::fromLatin1(field);
    s.label = label;
    s.maxLength = maxLength;
    s.rule = rule;
    return s;
}

FieldSpec shown(const char* field, const QString& label) {
    FieldSpec s = edit(field, label);
    s.kind = FieldSpec::Kind::Shown;
    return s;
}

// A reference-table field. With fixed set it uses the Fixed kind instead of Choice.
FieldSpec choice(const char* field, const QString& label, const char* table, bool fixed = false) {
    FieldSpec s = edit(field, label);
    s.kind = fixed ? FieldSpec::Kind::Fixed : FieldSpec::Kind::Choice;
    s.table = QString::fromLatin1(table);
    return s;
}

// A document type chosen from vdrtipodocu. The code is read from the column tipo and the text from
// breve, in place of the default key and text columns.
FieldSpec documentType(const char* field) {
    FieldSpec s = choice(field, QStringLiteral("Tipo"), "vdrtipodocu", true);
    s.key = QStringLiteral("tipo");
    s.text = QStringLiteral("breve");
    return s;
}

FieldSpec ofKind(const char* field, const QString& label, FieldSpec::Kind kind) {
    FieldSpec s = edit(field, label);
    s.kind = kind;
    return s;
}

FieldSpec radio(const char* field, const QString& label, QList<std::pair<QString, QString>> options) {
    FieldSpec s = ofKind(field, label, FieldSpec::Kind::Radio);
    s.options = std::move(options);
    return s;
}

// Pairs of (shown text, stored code) for the yes/no radio buttons.
QList<std::pair<QString, QString>> yesNo() {
    return {{QStringLiteral("SÍ"), QStringLiteral("S")}, {QStringLiteral("NO"), QStringLiteral("N")}};
}

QTableView* grid(QWidget* parent, const char* name, QAbstractItemModel* model, bool editable = false) {
    auto* view = tz::ui::named(new QTableView(parent), name);
    view->setModel(model);
    tz::students::setUpGrid(view, editable);
    return view;
}

// Hands the group's form layout back through the out parameter, so the caller can add rows to it.
QGroupBox* box(const QString& title, QWidget* parent, QFormLayout** form) {
    auto* group = new QGroupBox(title, parent);
    *form = new QFormLayout(group);
    return group;
}

} // namespace

TFrmAlumnado::TFrmAlumnado(const RunContext& context, QWidget* parent) : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmAlumnado"));
    setWindowTitle(QStringLiteral("Alumnado"));
    setModal(true);
    // Hidden labels hold window state under fixed object names. Lfiltro starts as "N", which keeps
    // the filter shut until FormShow.
    lblDniProfesor = tz::ui::hiddenLabel(this, QStringLiteral("lblDniProfesor"), m_context.dni);
    Lfiltro = tz::ui::hiddenLabel(this, QStringLiteral("Lfiltro"), QStringLiteral("N"));
    Lclave = tz::ui::hiddenLabel(this, "Lclave");
    m_form = new FieldForm(m_context.school, this);
    // Each edited personal field goes straight to guardaCampo.
    connect(m_form, &FieldForm::edited, this, &TFrmAlumnado::guardaCampo);
    m_historia = new EnrolmentModel(m_context.school, EnrolmentModel::Kind::Primary, this);
    m_historiaBis = new EnrolmentModel(m_context.school, EnrolmentModel::Kind::Secondary, this);
    // Both enrolment models are given the run's school year. Both report write failures through
    // informa.
    for (EnrolmentModel* model : {m_historia, m_historiaBis}) {
        model->setCurrentYear(m_context.schoolYear);
        connect(model, &EnrolmentModel::writeFailed, this, &TFrmAlumnado::informa);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Curso académico"), this));
    DBannox = tz::ui::named(new QLabel(m_context.schoolYear, this), "DBannox");
    QFont bold = DBannox->font();
    bold.setBold(true);
    DBannox->setFont(bold);
    top->addWidget(DBannox);
    top->addSpacing(20);
    // Each course button shows its name without the "bo" prefix, upper-cased: "bop3" shows "P3"
    // and "boee" shows "EE". That text is then used as the course prefix filter.
    const QStringList names{QStringLiteral("boee"), QStringLiteral("boi0"), QStringLiteral("boi1"),
                            QStringLiteral("boi2"), QStringLiteral("boi3"), QStringLiteral("boi4"),
                            QStringLiteral("boi5"), QStringLiteral("bop1"), QStringLiteral("bop2"),
                            QStringLiteral("bop3"), QStringLiteral("bop4"), QStringLiteral("bop5"),
                            QStringLiteral("bop6"), QStringLiteral("bos1"), QStringLiteral("bos2")};
    for (const QString& name : names) {
        auto* label = tz::ui::named(new QPushButton(name.mid(2).toUpper(), this), name);
        label->setFlat(true);
        label->setAutoFillBackground(true);
        label->setStyleSheet(kNormal);
        // Every button has the same width, enough for three W characters plus a margin.
        label->setFixedWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("WWW")) + 8);
        connect(label, &QPushButton::clicked, this, [this, label] { cursoClick(label); });
        cursos.append(label);
        top->addWidget(label);
    }
    top->addStretch(1);

    auto* splitter = new QSplitter(this);
    auto* side = new QWidget(splitter);
    buildList(side);
    PC1 = tz::ui::named(new QTabWidget(splitter), "PC1");
    // Long forms: each page scrolls where the screen is small.
    PC1->addTab(tz::ui::scrollable(buildPersonalTab()), QStringLiteral("DATOS PERSONALES"));
    PC1->addTab(tz::ui::scrollable(buildAcademicTab()), QStringLiteral("DATOS ACADÉMICOS"));
    PC1->addTab(tz::ui::scrollable(buildGuardiansTab()), QStringLiteral("TUTORES Y DOMICILIOS"));
    PC1->addTab(tz::ui::scrollable(buildOriginTab()), QStringLiteral("PROCEDENCIA"));
    PC1->addTab(tz::ui::scrollable(buildCombinedTab()), QStringLiteral("ESCOLARIZACIÓN COMBINADA"));
    // Changing the page unticks both "see all evaluations" boxes. Opening the guardians page
    // (index 2) always shows its first sub-page.
    connect(PC1, &QTabWidget::currentChanged, this, [this] {
        cbtodas->setChecked(false);
        cbtodasec->setChecked(false);
        if (PC1->currentIndex() == 2)
            PGTUTODOMI->setCurrentIndex(0);
    });
    // Only the record side grows when the window is widened.
    splitter->setStretchFactor(1, 1);
    // A quarter of the width for the list (at least what it needs), the rest for the record, so
    // that the record's boxes show their values whole.
    splitter->setSizes({1, 3});

    Laviso = tz::ui::named(
        new QLabel(QStringLiteral(
                       "Los cambios en los datos personales solo duran mientras el programa está abierto: "
                       "no se guardan en ningún archivo."),
                   this),
        "Laviso");
    Laviso->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold;"));
    Laviso->setWordWrap(true);
    RzBitBtn1 =
        tz::ui::named(new QPushButton(QStringLiteral("Imprimir ficha del alumno"), this), "RzBitBtn1");
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmAlumnado::RzBitBtn1Click);
    BtnSalirA = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "BtnSalirA");
    connect(BtnSalirA, &QPushButton::clicked, this, &QDialog::close);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(Laviso, 1);
    bottom->addWidget(RzBitBtn1);
    bottom->addWidget(BtnSalirA);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(splitter, 1);
    layout->addLayout(bottom);

    // The hidden chords: the key dialog (on the first enrolment page only) and the key columns.
    auto* clave = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K), this);
    connect(clave, &QShortcut::activated, this, &TFrmAlumnado::abreClave);
    auto* bloqueo = new QShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), this);
    connect(bloqueo, &QShortcut::activated, this, &TFrmAlumnado::bloqueaColumnas);
    // Set up once, when the window is built.
    new tz::students::WheelAsArrows(this);
    // Opened maximised. Without a window manager (a bare X server) maximising does nothing: the
    // window takes its screen's free area itself, as the main window does.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    // Also asks for maximised, for when a window manager is present.
    setWindowState(windowState() | Qt::WindowMaximized);
}

TFrmAlumnado::~TFrmAlumnado() = default;

void TFrmAlumnado::buildList(QWidget* side) {
    auto* filtros = tz::ui::named(new QGroupBox(QStringLiteral("FILTROS"), side), "FILTROS");
    auto* rejilla = new QGridLayout(filtros);
    CBLetragrupo = tz::ui::named(new QComboBox(filtros), "CBLetragrupo");
    BtnBorragrupo = tz::ui::named(new QPushButton(QStringLiteral("Borrar grupo"), filtros), "BtnBorragrupo");
    Buscalu = tz::ui::named(new QLineEdit(filtros), "Buscalu");
    Buscalu2 = tz::ui::named(new QLineEdit(filtros), "Buscalu2");
    BtnBorraape1 = tz::ui::named(new QPushButton(QStringLiteral("Borrar apellido"), filtros), "BtnBorraape1");
    // Both surname filters take at most ten characters, upper-cased. Every change of text runs the
    // filter again.
    for (QLineEdit* e : {Buscalu, Buscalu2}) {
        e->setMaxLength(10);
        tz::students::applyKeyRule(e, KeyRule::Upper);
        connect(e, &QLineEdit::textChanged, this, &TFrmAlumnado::Analisisfiltro);
    }
    auto* grupo = new QLabel(QStringLiteral("Grupo"), filtros);
    grupo->setBuddy(CBLetragrupo);
    auto* ape1 = new QLabel(QStringLiteral("Primer apellido"), filtros);
    ape1->setBuddy(Buscalu);
    auto* ape2 = new QLabel(QStringLiteral("Segundo apellido"), filtros);
    ape2->setBuddy(Buscalu2);
    rejilla->addWidget(grupo, 0, 0);
    rejilla->addWidget(CBLetragrupo, 0, 1);
    rejilla->addWidget(BtnBorragrupo, 0, 2);
    rejilla->addWidget(ape1, 1, 0);
    rejilla->addWidget(Buscalu, 1, 1);
    rejilla->addWidget(BtnBorraape1, 1, 2);
    rejilla->addWidget(ape2, 2, 0);
    rejilla->addWidget(Buscalu2, 2, 1);
    // activated is sent only for a choice by the user, not for the clear() and addItems() of
    // combogrupo. The focus leaves the combo before the list is rebuilt.
    connect(CBLetragrupo, &QComboBox::activated, this, [this, filtros] {
        filtros->setFocus();
        Analisisfiltro();
    });
    connect(BtnBorragrupo, &QPushButton::clicked, this, [this, filtros] {
        // Index -1 makes Analisisfiltro send an empty group, which filters nothing.
        CBLetragrupo->setCurrentIndex(-1);
        filtros->setFocus();
        Analisisfiltro();
    });
    // Only the first surname is cleared. Clearing it changes the text, which runs the filter
    // through the textChanged connection.
    connect(BtnBorraape1, &QPushButton::clicked, Buscalu, &QLineEdit::clear);

    m_lista = new RecordTableModel({{QStringLiteral("ape1"), QStringLiteral("1º Apellido")},
                                    {QStringLiteral("ape2"), QStringLiteral("2º Apellido")},
                                    {QStringLiteral("nomb"), QStringLiteral("Nombre")},
                                    {QStringLiteral("sexo"), QStringLiteral("Sexo")},
                                    {QStringLiteral("curso"), QStringLiteral("Cur.")},
                                    {QStringLiteral("grupo"), QStringLiteral("Gru.")}},
                                   this);
    Galu = grid(side, "Galu", m_lista);
    // An invalid current index, as after the list is emptied, is passed on as row -1.
    connect(Galu->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { muestraAlumno(current.isValid() ? current.row() : -1); });
    auto* layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(filtros);
    layout->addWidget(Galu, 1);
}

QWidget* TFrmAlumnado::buildPersonalTab() {
    auto* page = new QWidget(this);
    QFormLayout* left = nullptr;
    auto* datos = box(QStringLiteral("Datos del alumno/a"), page, &left);
    m_form->add(left, shown("numero", QStringLiteral("Número")));
    // The surnames and the name take up to 25 characters under the name key rule.
    for (const auto& [field, label] :
         {std::pair{"ape1", QStringLiteral("1ºApellido")}, std::pair{"ape2", QStringLiteral("2ºApellido")},
          std::pair{"nomb", QStringLiteral("Nombre")}})
        m_form->add(left, edit(field, label, 25, KeyRule::Name));
    m_form->add(left, ofKind("f_naci", QStringLiteral("Fecha de nacimiento"), FieldSpec::Kind::Date))
        ->setObjectName(QStringLiteral("Nacimiento"));
    m_form->add(left, choice("pai_nac", QStringLiteral("País de nacimiento"), "lpaises"));
    m_form->add(left, choice("nacion", QStringLiteral("Nacionalidad"), "lpaises"));
    m_form->addLine(left, {edit("loc_nac", QStringLiteral("Lugar de nacimiento"), 50, KeyRule::Upper),
                           shown("xlocanac", QString())});
    m_form->add(left, choice("prv_nac", QStringLiteral("Provincia de nacimiento"), "lprovinc"));
    m_form->add(left, edit("xcorreoalu", QStringLiteral("Correo electrónico (alumno)"), 50));
    // Made with create rather than add, so the spin box can share its row with a note beside it.
    QWidget* hermanos =
        m_form->create(datos, ofKind("n_her", QStringLiteral("Número de hermanos"), FieldSpec::Kind::Spin));
    auto* hermanosLabel = new QLabel(QStringLiteral("Número de hermanos"), datos);
    hermanosLabel->setBuddy(hermanos);
    auto* hermanosLine = new QHBoxLayout;
    hermanosLine->addWidget(hermanos);
    auto* sinContar = new QLabel(QStringLiteral("(Sin contar el alumno)"), datos);
    sinContar->setWordWrap(true);
    hermanosLine->addWidget(sinContar, 1);
    left->addRow(hermanosLabel, hermanosLine);
    m_form->add(left, ofKind("pts_her", QStringLiteral("Puesto que ocupa"), FieldSpec::Kind::Spin));
    // The CIE is read-only here, but it can be copied with the button next to it.
    FieldSpec cie = edit("xcie", QStringLiteral("CIE"));
    cie.readOnly = true;
    QWidget* cieEdit = m_form->create(datos, cie);
    auto* cieLabel = new QLabel(QStringLiteral("CIE"), datos);
    cieLabel->setBuddy(cieEdit);
    btn_copiar_cie = tz::ui::named(new QPushButton(QStringLiteral("COPIAR"), datos), "btn_copiar_cie");
    connect(btn_copiar_cie, &QPushButton::clicked, this, [this] {
        // The control is taken as a QLineEdit because the xcie spec here is an edit kind.
        QApplication::clipboard()->setText(
            static_cast<QLineEdit*>(m_form->control(QStringLiteral("xcie")))->text());
    });
    auto* cieLine = new QHBoxLayout;
    cieLine->addWidget(cieEdit, 1);
    cieLine->addWidget(btn_copiar_cie);
    left->addRow(cieLabel, cieLine);
    // Notes are up to 75 characters, lower-cased.
    m_form->add(left, edit("observa", QStringLiteral("Observaciones"), 75, KeyRule::Lower));
    m_form->add(left, radio("sexo", QStringLiteral("Sexo"),
                            {{QStringLiteral("Hombre"), QStringLiteral("H")},
                             {QStringLiteral("Mujer"), QStringLiteral("M")}}));

    QFormLayout* documento = nullptr;
    auto* doc = box(QStringLiteral("Documento identificativo"), page, &documento);
    m_form->add(documento, shown("dni", QStringLiteral("Número")));
    m_form->add(documento, documentType("tipodocu"));
    QFormLayout* alta = nullptr;
    auto* altaBox = box(QStringLiteral("Matrícula"), page, &alta);
    m_form->add(alta, ofKind("f_alta", QStringLiteral("Fecha de alta"), FieldSpec::Kind::Date))
        ->setObjectName(QStringLiteral("Alta"));
    m_form->add(alta, shown("n_mat", QStringLiteral("Número matrícula")));

    QFormLayout* seleccion = nullptr;
    auto* sel = box(QStringLiteral("Selección"), page, &seleccion);
    for (int i = 1; i <= 3; ++i)
        m_form->add(seleccion, edit(QStringLiteral("libre%1").arg(i).toLatin1().constData(),
                                    QStringLiteral("Libre%1").arg(i), 15));
    m_form->add(seleccion, ofKind("libre4", QStringLiteral("Libre 4"), FieldSpec::Kind::Check));
    auto* mascara = new QGroupBox(QStringLiteral("MÁSCARA"), sel);
    auto* mascaraLayout = new QGridLayout(mascara);
    DBmascara = tz::ui::named(new QLineEdit(mascara), "DBmascara");
    DBmascara->setMaxLength(10);
    DBmascara->setAccessibleName(QStringLiteral("MÁSCARA"));
    tz::students::applyKeyRule(DBmascara, KeyRule::Upper);
    // textEdited is not sent when refrescaAlumno calls setText, so only typing changes the mask.
    // The mask belongs to the last row of the primary enrolments. The field is disabled when that
    // model has no rows.
    connect(DBmascara, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_historia->setMask(m_historia->rowCount() - 1, text); });
    Btn_inform = tz::ui::named(new QPushButton(QStringLiteral("?"), mascara), "Btn_inform");
    Btn_inform->setAccessibleName(QStringLiteral("Información de la posición de la máscara"));
    // A square button for its one character.
    Btn_inform->setFixedWidth(Btn_inform->sizeHint().height() + 4);
    // The mask help opens as a modal dialog and returns here when it is closed.
    connect(Btn_inform, &QPushButton::clicked, this, [this] {
        TFrmInfo info(this);
        info.exec();
    });
    mascaraLayout->addWidget(new QLabel(QStringLiteral("1 2 3 4 5 6 7 8 9 10"), mascara), 0, 0);
    mascaraLayout->addWidget(DBmascara, 1, 0);
    mascaraLayout->addWidget(Btn_inform, 1, 1);
    seleccion->addRow(mascara);

    m_expedientes = new RecordTableModel(
        {{QStringLiteral("leytexto"), QStringLiteral("Enseñ.")},
         {QStringLiteral("n_exp"), QStringLiteral("Nº exp.")},
         {QStringLiteral("f_exp"), QStringLiteral("Fecha exp."), RecordColumn::Kind::Date},
         {QStringLiteral("etapa"), QStringLiteral("Etapa")}},
        this);
    auto* expediente = new QGroupBox(QStringLiteral("EXPEDIENTE PRIMARIA"), page);
    Gexpa = grid(expediente, "Gexpa", m_expedientes);
    (new QVBoxLayout(expediente))->addWidget(Gexpa);
    auto* libro = new QGroupBox(QStringLiteral("LIBRO ESCOLARIDAD"), page);
    N_LBR = tz::ui::named(new QLineEdit(libro), "N_LBR");
    N_LBR->setAccessibleName(QStringLiteral("LIBRO ESCOLARIDAD"));
    // The length limit is taken from the width of vdrlibescol.N_LBR.
    N_LBR->setMaxLength(tz::data::textWidth(QStringLiteral("vdrlibescol"), QStringLiteral("N_LBR")));
    // Shown as the school's data have it: a change here would be kept nowhere.
    N_LBR->setReadOnly(true);
    auto* libroLayout = new QVBoxLayout(libro);
    libroLayout->addWidget(N_LBR);
    auto* origen = tz::ui::named(
        new QLabel(QStringLiteral("Número que consta en los datos del centro; aquí no se cambia."), libro),
        "LorigenLibro");
    origen->setWordWrap(true);
    libroLayout->addWidget(origen);
    QFormLayout* seguro = nullptr;
    auto* seguroBox = box(QStringLiteral("Entidad aseguradora"), page, &seguro);
    m_form->add(seguro, choice("ent_ss", QStringLiteral("Entidad"), "lentss"));
    m_form->add(seguro, edit("n_ss", QStringLiteral("Nº usuario"), 20));

    // Three columns, so that every box shows whole on a laptop's screen.
    auto* middle = new QVBoxLayout;
    middle->addWidget(doc);
    middle->addWidget(altaBox);
    middle->addWidget(sel);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(expediente, 1);
    right->addWidget(libro);
    right->addWidget(seguroBox);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(datos, 2);
    layout->addLayout(middle, 1);
    layout->addLayout(right, 1);
    return page;
}

QWidget* TFrmAlumnado::buildAcademicTab() {
    auto* page = new QWidget(this);
    PGmatriculas = tz::ui::named(new QTabWidget(page), "PGmatriculas");
    // One delegate is shared by the primary and secondary enrolment grids.
    auto* delegate = new tz::students::ChoiceDelegate(this);

    auto* primaria = new QWidget(PGmatriculas);
    GMatri = grid(primaria, "GMatri", m_historia, true);
    GMatri->setItemDelegate(delegate);
    // The historial column stays in the model but is never shown.
    GMatri->setColumnHidden(m_historia->columnOf(QStringLiteral("historial")), true);
    m_evalpri = new RecordTableModel(tz::students::primaryGradeColumns(), this);
    Gevalpri = grid(primaria, "Gevalpri", m_evalpri);
    cbtodas =
        tz::ui::named(new QCheckBox(QStringLiteral("VER  todas  las evaluaciones"), primaria), "cbtodas");
    // Ticking the box reads every evaluation. Unticking it goes back to the finals only.
    connect(cbtodas, &QCheckBox::toggled, this, &TFrmAlumnado::refrescaNotas);
    auto* p0 = new QVBoxLayout(primaria);
    p0->addWidget(GMatri, 1);
    p0->addWidget(cbtodas);
    p0->addWidget(Gevalpri, 1);
    PGmatriculas->addTab(primaria, QStringLiteral("MATRÍCULAS EN ESPECIAL, INFANTIL, PRIMARIA"));

    auto* eso = new QWidget(PGmatriculas);
    Lpromoeso = tz::ui::named(new QLabel(QStringLiteral("PROMOCIÓN E.S.O."), eso), "Lpromoeso");
    m_promoeso = new RecordTableModel(tz::students::promotionColumns(), this);
    Gpromoeso = grid(eso, "Gpromoeso", m_promoeso);
    Gmeso = grid(eso, "Gmeso", m_historiaBis, true);
    Gmeso->setItemDelegate(delegate);
    Gmeso->setColumnHidden(m_historiaBis->columnOf(QStringLiteral("historial")), true);
    m_evaleso = new RecordTableModel(tz::students::secondaryGradeColumns(), this);
    Gevaleso = grid(eso, "Gevaleso", m_evaleso);
    cbtodasec =
        tz::ui::named(new QCheckBox(QStringLiteral("VER  todas  las evaluaciones"), eso), "cbtodasec");
    connect(cbtodasec, &QCheckBox::toggled, this, &TFrmAlumnado::refrescaNotas);
    auto* p1 = new QVBoxLayout(eso);
    p1->addWidget(Lpromoeso);
    p1->addWidget(Gpromoeso);
    p1->addWidget(Gmeso, 1);
    p1->addWidget(cbtodasec);
    p1->addWidget(Gevaleso, 1);
    PGmatriculas->addTab(eso, QStringLiteral("MATRÍCULAS EN E.S.O."));

    // Delete and Ctrl+Delete both delete the enrolment of the current row. WidgetShortcut makes
    // them act only while that grid has the focus.
    for (QTableView* view : {GMatri, Gmeso}) {
        auto* borrar = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete), view);
        borrar->setContext(Qt::WidgetShortcut);
        connect(borrar, &QShortcut::activated, this, [this, view] { borraMatricula(view); });
        auto* suprimir = new QShortcut(QKeySequence(Qt::Key_Delete), view);
        suprimir->setContext(Qt::WidgetShortcut);
        connect(suprimir, &QShortcut::activated, this, [this, view] { borraMatricula(view); });
    }
    (new QVBoxLayout(page))->addWidget(PGmatriculas);
    return page;
}

QWidget* TFrmAlumnado::buildGuardiansTab() {
    auto* page = new QWidget(this);
    PGTUTODOMI = tz::ui::named(new QTabWidget(page), "PGTUTODOMI");
    auto* tutores = new QWidget(PGTUTODOMI);
    auto* tutoresLayout = new QHBoxLayout(tutores);
    // Builds one guardian's box. The field names come from the number (1 or 2) and the suffix: for
    // example, ap1_pad with tipotut1 for guardian 1. The widgets collected in controls are enabled
    // or disabled by refrescaAlumno according to that guardian's type. The type chooser is not
    // collected, so it stays usable.
    const auto guardian = [&](int n, const QString& title, const char* sufijo, QList<QWidget*>& controls) {
        QFormLayout* form = nullptr;
        auto* group = box(title, tutores, &form);
        const QString s = QString::fromLatin1(sufijo);
        const auto f = [&](const QString& prefix) { return (prefix + s).toLatin1(); };
        FieldSpec tipoSpec = choice(QStringLiteral("tipotut%1").arg(n).toLatin1().constData(),
                                    QStringLiteral("TIPO"), "vdrtipotut", true);
        // Guardian types are keyed by idtutor rather than the default column.
        tipoSpec.key = QStringLiteral("idtutor");
        m_form->add(form, tipoSpec);
        controls << m_form->add(form, edit(f(QStringLiteral("ap1_")).constData(),
                                           QStringLiteral("1º Apellido"), 25, KeyRule::Name))
                 << m_form->add(form, edit(f(QStringLiteral("ap2_")).constData(),
                                           QStringLiteral("2º Apellido"), 25, KeyRule::Name))
                 << m_form->add(form, edit(f(QStringLiteral("nom_")).constData(), QStringLiteral("Nombre"),
                                           25, KeyRule::Name));
        QFormLayout* documento = nullptr;
        auto* doc = box(QStringLiteral("Documento identificativo"), group, &documento);
        m_form->addLine(documento,
                        {shown(f(QStringLiteral("dni_")).constData(), QStringLiteral("Número")),
                         documentType(QStringLiteral("tipodocu%1").arg(n).toLatin1().constData())});
        form->addRow(doc);
        controls << doc
                 << m_form->add(form, edit(f(QStringLiteral("tfn_")).constData(), QStringLiteral("Teléfono"),
                                           9, KeyRule::Telephone))
                 << m_form->add(form, choice(f(QStringLiteral("nac_")).constData(),
                                             QStringLiteral("Nacionalidad"), "lpaises"));
        FieldSpec situacion =
            choice(f(QStringLiteral("sit_")).constData(), QStringLiteral("Situación laboral"), "lprofsad");
        // Only the rows of sector "04" of lprofsad are offered.
        situacion.sector = QStringLiteral("04");
        controls << m_form->add(form, situacion)
                 << m_form->add(form, choice(f(QStringLiteral("est_")).constData(),
                                             QStringLiteral("Estudios"), "lestudio"))
                 << m_form->add(form,
                                shown(f(QStringLiteral("prf_")).constData(), QStringLiteral("Profesión")))
                 << m_form->add(form, edit(QStringLiteral("correo%1").arg(n).toLatin1().constData(),
                                           QStringLiteral("Correo electrónico"), 50, KeyRule::Lower));
        m_form->addLine(form, {radio(QStringLiteral("tt%1derinfo").arg(n).toLatin1().constData(),
                                     QStringLiteral("Derecho a  información"), yesNo()),
                               radio(QStringLiteral("tt%1custo").arg(n).toLatin1().constData(),
                                     QStringLiteral("CUSTODIA"), yesNo())});
        tutoresLayout->addWidget(group);
        return group;
    };
    tutor1 = guardian(1, QStringLiteral("TUTOR  1 (Anteriormente Padre)"), "pad", m_tutor1);
    tutor2 = guardian(2, QStringLiteral("TUTOR  2 (Anteriormente Madre)"), "mad", m_tutor2);
    PGTUTODOMI->addTab(tutores, QStringLiteral("TUTORES"));

    auto* domicilios = new QWidget(PGTUTODOMI);
    auto* domLayout = new QHBoxLayout(domicilios);
    const auto tutorAddress = [&](int n, const QString& title) {
        QFormLayout* form = nullptr;
        auto* group = box(title, domicilios, &form);
        m_form->add(form, edit(QStringLiteral("tt%1domi").arg(n).toLatin1().constData(),
                               QStringLiteral("Domicilio"), 40));
        m_form->addLine(
            form,
            {edit(QStringLiteral("tt%1loca").arg(n).toLatin1().constData(), QStringLiteral("Localidad"), 40),
             edit(QStringLiteral("tt%1cp").arg(n).toLatin1().constData(), QStringLiteral("C. Postal"), 5)});
        m_form->add(form, choice(QStringLiteral("tt%1prov").arg(n).toLatin1().constData(),
                                 QStringLiteral("Provincia"), "lprovinc"));
        return group;
    };
    domicilioTutor1 = tutorAddress(1, QStringLiteral("DOMICILIO   TUTOR 1"));
    domicilioTutor2 = tutorAddress(2, QStringLiteral("DOMICILIO  TUTOR 2"));
    // Each address box follows its guardian's type as well.
    m_tutor1 << domicilioTutor1;
    m_tutor2 << domicilioTutor2;
    QFormLayout* alumno = nullptr;
    auto* alumnoBox = box(QStringLiteral("DOMICILIO  DEL ALUMNO/A"), domicilios, &alumno);
    m_form->add(alumno, edit("domi", QStringLiteral("Domicilio"), 40));
    m_form->addLine(alumno, {edit("loca", QStringLiteral("Localidad"), 50), shown("xlocares", QString())});
    m_form->add(alumno, edit("codp", QStringLiteral("C. Postal"), 5));
    m_form->add(alumno, choice("prv_res", QStringLiteral("Provincia"), "lprovinc"));
    m_form->add(alumno, edit("tfno", QStringLiteral("Teléfono"), 9));
    m_form->add(alumno, edit("cntc1", QStringLiteral("Persona de contacto"), 40));
    m_form->add(alumno, edit("email", QStringLiteral("Correo electrónico"), 50, KeyRule::Lower));
    FieldSpec tipoDomicilio = radio("xtipodomi", QStringLiteral("Tipo de domicilio"),
                                    {{QStringLiteral("Familiar"), QStringLiteral("FM")},
                                     {QStringLiteral("Sólo madre"), QStringLiteral("MA")},
                                     {QStringLiteral("Sólo padre"), QStringLiteral("PA")},
                                     {QStringLiteral("Tutora"), QStringLiteral("TA")},
                                     {QStringLiteral("Tutor"), QStringLiteral("TO")},
                                     {QStringLiteral("Centro especializado"), QStringLiteral("CE")}});
    // The six home types are laid out in three columns.
    tipoDomicilio.columns = 3;
    m_form->add(alumno, tipoDomicilio);
    m_form->add(alumno, radio("notifica", QStringLiteral("NOTIFICACIÓN"),
                              {{QStringLiteral("Ninguno"), QStringLiteral("X")},
                               {QStringLiteral("Tutor 1"), QStringLiteral("1")},
                               {QStringLiteral("Tutor 2"), QStringLiteral("2")},
                               {QStringLiteral("Ambos"), QStringLiteral("A")}}));
    QFormLayout* otro = nullptr;
    auto* otroBox = box(QStringLiteral("OTRO  DOMICILIO"), domicilios, &otro);
    m_form->add(otro, edit("domi2", QStringLiteral("Domicilio"), 35));
    m_form->addLine(otro, {edit("loca2", QStringLiteral("Localidad"), 50),
                           edit("codp2", QStringLiteral("C. Postal"), 5)});
    m_form->addLine(otro, {edit("tfno2", QStringLiteral("Teléfono"), 9),
                           edit("cntc2", QStringLiteral("Persona de contacto"), 40)});
    auto* tutorsAndOther = new QVBoxLayout;
    tutorsAndOther->addWidget(domicilioTutor1);
    tutorsAndOther->addWidget(domicilioTutor2);
    tutorsAndOther->addWidget(otroBox);
    tutorsAndOther->addStretch(1);
    auto* student = new QVBoxLayout;
    student->addWidget(alumnoBox);
    student->addStretch(1);
    domLayout->addLayout(tutorsAndOther, 1);
    domLayout->addLayout(student, 1);
    PGTUTODOMI->addTab(domicilios, QStringLiteral("DOMICILIOS"));
    (new QVBoxLayout(page))->addWidget(PGTUTODOMI);
    return page;
}

QWidget* TFrmAlumnado::buildOriginTab() {
    auto* page = new QWidget(this);
    m_procedencia = new RecordTableModel(
        {{QStringLiteral("nomcen"), QStringLiteral("Nombre del centro")},
         {QStringLiteral("centro"), QStringLiteral("Código")},
         {QStringLiteral("observa"), QStringLiteral("Observaciones")},
         {QStringLiteral("f_alta"), QStringLiteral("Fecha Alta"), RecordColumn::Kind::Date}},
        this);
    // Holds the schools of origin (key "1"), loaded in refrescaAlumno.
    DBgp = grid(page, "DBgp", m_procedencia);
    DBgp->horizontalHeader()->setStretchLastSection(true);
    (new QVBoxLayout(page))->addWidget(DBgp);
    return page;
}

QWidget* TFrmAlumnado::buildCombinedTab() {
    auto* page = new QWidget(this);
    auto* vacio = new RecordTableModel({{QStringLiteral("codigo"), QStringLiteral("Código")},
                                        {QStringLiteral("nombre"), QStringLiteral("Nombre del centro")},
                                        {QStringLiteral("horario"), QStringLiteral("Horario semanal")},
                                        {QStringLiteral("observa"), QString()}},
                                       this);
    Gcombi = grid(page, "Gcombi", vacio);
    Gcombi->horizontalHeader()->setStretchLastSection(true);
    (new QVBoxLayout(page))->addWidget(Gcombi);
    return page;
}

void TFrmAlumnado::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs only on the first show. Showing the window again later does not reset the filters or
    // reload the list.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmAlumnado::FormShow() {
    try {
        // Starts with no course filter, even though no course button is highlighted at this point.
        m_filtroCurso.clear();
        PC1->setCurrentIndex(0);
        // The ESO promotion label and grids are shown only when the school year has an S1 or S2
        // enrolment.
        const bool eso = records::hasSecondaryEnrolments(m_context.school, m_context.schoolYear);
        Lpromoeso->setVisible(eso);
        Gpromoeso->setVisible(eso);
        Gmeso->setVisible(eso);
        // Every later list and group query is limited to this scope of groups, worked out from the
        // run's role, DNI and start year.
        m_grupos =
            tz::students::groupScope(m_context.school, m_context.role, m_context.dni, m_context.startYear());
        combogrupo(QString());
        // Opens the gate. Before this, Analisisfiltro and muestraAlumno return at once, so signals
        // sent while the window is being built run no query.
        Lfiltro->setText(QStringLiteral("S"));
        Analisisfiltro();
    } catch (const tz::Error& e) {
        informa(e.message());
    }
}

void TFrmAlumnado::combogrupo(const QString& curso) {
    CBLetragrupo->clear();
    CBLetragrupo->addItems(records::groupsOfCourse(m_context.school, m_context.schoolYear, m_grupos, curso));
    // No group is chosen after refilling, so the group filter is dropped until the user picks one.
    CBLetragrupo->setCurrentIndex(-1);
}

void TFrmAlumnado::cursoClick(QPushButton* label) {
    // The state is read before every button is reset to normal. Clicking the chosen course again
    // clears the course filter, and clicking another course picks it. For example, clicking "P3"
    // filters on courses beginning with "P3" and lists only their groups.
    const bool chosen = label->styleSheet() == kChosen;
    for (QPushButton* other : std::as_const(cursos))
        other->setStyleSheet(kNormal);
    try {
        if (chosen) {
            m_filtroCurso.clear();
            combogrupo(QString());
        } else {
            label->setStyleSheet(kChosen);
            m_filtroCurso = label->text();
            combogrupo(m_filtroCurso);
        }
    } catch (const tz::Error& e) {
        informa(e.message());
    }
    // Runs even after an error, so the list always reflects the buttons' new state.
    Analisisfiltro();
}

void TFrmAlumnado::Analisisfiltro() {
    if (Lfiltro->text() != u"S")
        return;
    // Pending enrolment changes are settled before the list is replaced.
    if (!conservaMatriculas())
        return;
    tz::students::StudentFilter filtro;
    filtro.curso = m_filtroCurso;
    // Index -1 means no group. The combo's text is used only when an item is chosen.
    filtro.grupo = CBLetragrupo->currentIndex() >= 0 ? CBLetragrupo->currentText() : QString();
    filtro.ape1 = Buscalu->text();
    filtro.ape2 = Buscalu2->text();
    try {
        m_alumnos = records::studentList(m_context.school, m_context.schoolYear, m_grupos, filtro);
    } catch (const tz::Error& e) {
        m_alumnos.clear();
        informa(e.message());
    }
    m_lista->setRows(m_alumnos);
    // Reset first, so selecting row 0 always reaches muestraAlumno as a new row, even when the
    // previous student was also on row 0.
    m_fila = -1;
    if (m_alumnos.isEmpty())
        muestraAlumno(-1);
    else
        Galu->setCurrentIndex(m_lista->index(0, 0));
}

bool TFrmAlumnado::conservaMatriculas() {
    // When neither model holds unsaved changes, nothing is asked.
    if (!m_historia->hasPendingChanges() && !m_historiaBis->hasPendingChanges())
        return true;
    const bool graba = Avisos::current().ask(
        this, QStringLiteral("Atención"),
        QStringLiteral("Hay cambios en las matrículas de este alumno que aún no se han grabado. "
                       "¿Desea grabarlos? (Si responde No, se perderán)"));
    // Answering No returns without applying anything.
    if (!graba)
        return true;
    try {
        // When the primary write throws, the secondary write is not attempted. Every path returns
        // true.
        m_historia->apply();
        m_historiaBis->apply();
    } catch (const tz::Error& e) {
        informa(QStringLiteral("No se han podido grabar las matrículas del alumno: %1").arg(e.message()));
    }
    return true;
}

void TFrmAlumnado::muestraAlumno(int row) {
    // Picking the same non-negative row again does nothing. Row -1 always passes, so clearing the
    // record is never skipped.
    if (Lfiltro->text() != u"S" || (row == m_fila && row >= 0))
        return;
    // Before switching, the previous student's pending enrolment changes are offered for saving.
    if (m_fila >= 0)
        conservaMatriculas();
    m_fila = row;
    // A row outside the list gives an empty number, which refrescaAlumno shows as a blank record.
    m_numero = row >= 0 && row < m_alumnos.size()
                   ? m_alumnos.at(row).value(QStringLiteral("numero")).toString()
                   : QString();
    // The list grid is disabled when the filter matches nobody.
    Galu->setEnabled(!m_alumnos.isEmpty());
    refrescaAlumno();
}

void TFrmAlumnado::refrescaAlumno() {
    try {
        const QVariantMap alumno =
            m_numero.isEmpty() ? QVariantMap() : records::student(m_context.school, m_numero);
        m_form->show(alumno);
        // Each guardian's controls are enabled only when that guardian's type is neither empty nor
        // "X".
        for (QWidget* w : std::as_const(m_tutor1))
            w->setEnabled(records::guardianEnabled(alumno.value(QStringLiteral("tipotut1"))));
        for (QWidget* w : std::as_const(m_tutor2))
            w->setEnabled(records::guardianEnabled(alumno.value(QStringLiteral("tipotut2"))));
        m_historia->load(m_numero);
        m_historiaBis->load(m_numero);
        GMatri->setEnabled(m_historia->rowCount() > 0);
        Gmeso->setEnabled(m_historiaBis->rowCount() > 0);
        // The last row of each enrolment grid is made current.
        if (m_historia->rowCount() > 0)
            GMatri->setCurrentIndex(m_historia->index(m_historia->rowCount() - 1, 0));
        if (m_historiaBis->rowCount() > 0)
            Gmeso->setCurrentIndex(m_historiaBis->index(m_historiaBis->rowCount() - 1, 0));
        // The mask is read from the last primary row, the same row that DBmascara writes to.
        DBmascara->setText(m_historia->mask(m_historia->rowCount() - 1));
        DBmascara->setEnabled(m_historia->rowCount() > 0);
        m_promoeso->setRows(records::esoPromotions(m_context.school, m_numero));
        m_expedientes->setRows(records::recordNumbers(m_context.school, m_numero));
        m_procedencia->setRows(records::schools(m_context.school, m_numero, QStringLiteral("1")));
        N_LBR->setText(records::bookNumber(m_context.school, m_numero));
        N_LBR->setCursorPosition(0);
        const QString curso =
            m_fila >= 0 ? m_alumnos.at(m_fila).value(QStringLiteral("curso")).toString() : QString();
        const bool eso = curso.startsWith(u'S');
        PGmatriculas->setTabEnabled(1, eso);
        if (eso)
            PGmatriculas->setCurrentIndex(1);
        else if (curso.startsWith(u'E') || curso.startsWith(u'I') || curso.startsWith(u'P') ||
                 curso.isEmpty())
            PGmatriculas->setCurrentIndex(0);
        // The blockers keep the two setChecked calls from calling refrescaNotas. It then runs
        // once, below.
        const QSignalBlocker b1(cbtodas), b2(cbtodasec);
        cbtodas->setChecked(false);
        cbtodasec->setChecked(false);
        refrescaNotas();
    } catch (const tz::Error& e) {
        informa(e.message());
    }
}

void TFrmAlumnado::refrescaNotas() {
    try {
        // finalsOnly is the opposite of each tick box. With no student, the queries use an empty
        // number.
        m_evalpri->setRows(records::grades(m_context.school, m_numero, u'P', !cbtodas->isChecked()));
        m_evaleso->setRows(records::grades(m_context.school, m_numero, u'S', !cbtodasec->isChecked()));
    } catch (const tz::Error& e) {
        informa(e.message());
    }
}

void TFrmAlumnado::guardaCampo(const QString& field, const QVariant& value) {
    // With no student shown there is no row to update, so the edit is dropped.
    if (m_numero.isEmpty())
        return;
    try {
        records::setStudentField(m_context.school, m_numero, field, value);
        // A change of guardian type reloads the whole record, so that guardian's controls are
        // enabled or disabled to match.
        if (field == u"tipotut1" || field == u"tipotut2")
            refrescaAlumno();
    } catch (const tz::Error& e) {
        informa(e.message());
    }
}

void TFrmAlumnado::borraMatricula(QTableView* view) {
    // The model is chosen by which grid the shortcut came from: GMatri means primary, anything
    // else secondary.
    auto* model = view == GMatri ? m_historia : m_historiaBis;
    const int row = view->currentIndex().row();
    if (row < 0)
        return;
    const QString pregunta =
        QStringLiteral("¿Desea borrar la matrícula del curso %1 del curso académico %2? "
                       "Se borrará en este momento.")
            .arg(model->value(row, QStringLiteral("curso")), model->value(row, QStringLiteral("anno")));
    if (!Avisos::current().ask(this, QStringLiteral("Atención"), pregunta))
        return;
    try {
        // The enrolment is deleted right away, as the question warns. The mask is read again
        // because the last primary row may have changed.
        model->removeEnrolment(row);
        DBmascara->setText(m_historia->mask(m_historia->rowCount() - 1));
    } catch (const tz::Error& e) {
        informa(QStringLiteral("No se ha podido borrar la matrícula: %1").arg(e.message()));
    }
}

void TFrmAlumnado::abreClave() {
    // The key dialog opens only on the DATOS ACADÉMICOS page with its first sub-page showing. The
    // chord does nothing anywhere else.
    if (PC1->currentIndex() != 1 || PGmatriculas->currentIndex() != 0)
        return;
    TFrmclave dialogo(QStringLiteral("ALU"), this);
    dialogo.exec();
    // Only a key that the dialog returns replaces the one kept in the hidden Lclave.
    if (const std::optional<QString> clave = dialogo.clave())
        Lclave->setText(*clave);
}

void TFrmAlumnado::bloqueaColumnas() {
    // Only the primary enrolment model is locked.
    m_historia->lockKeyColumns();
}

void TFrmAlumnado::RzBitBtn1Click() {
    if (m_numero.isEmpty())
        return;
    // The number is copied and the sex is read now. The report then prints the student that was
    // selected when the button was clicked.
    const QString numero = m_numero;
    const QString sexo = records::student(m_context.school, numero).value(QStringLiteral("sexo")).toString();
    tz::ui::showReport(
        [&] {
            namespace cards = tz::students::cards;
            // One card, titled according to the student's sex.
            return cards::printCards({cards::card(m_context.school, m_context.schoolYear, numero,
                                                  {cards::titleBySex(sexo), true})});
        },
        tz::ui::fullPreview(), this, tz::data::reportTitle(QStringLiteral("Ficha del alumno ") + numero));
}

void TFrmAlumnado::done(int result) {
    // Every way the dialog can finish passes through done, so pending enrolment changes are
    // offered for saving on close too.
    conservaMatriculas();
    QDialog::done(result);
}

void TFrmAlumnado::informa(const QString& message) {
    Avisos::current().error(this, message);
}
