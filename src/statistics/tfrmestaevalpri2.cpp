/*
 * Builds and runs the primary evaluation sheet window. At the top are the school year, group,
 * course and threshold choices. Below them sit two tabs, one to load a single evaluation and one
 * to compare an earlier evaluation with a later one, then a table over SheetModel and three print
 * buttons. The teacher must be identified as a tutor for the chosen year first: lblidentif keeps
 * the outcome as "S" or "N", and FormShow closes the window unless it is "S". Choices go year,
 * group, course, evaluation, and each change resets the later ones and calls Limpieza, which
 * empties the table and disables printing. A load fills the model through cargaSabana, and only a
 * successful load with students enables the print buttons, whose reports take valoresInforme and
 * the model's rows.
 */
#include "tfrmestaevalpri2.h"

#include "data/reporttitle.h"
#include "data/rutinas.h"
#include "data/tdmalnew.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/screenfit.h"
#include "platform/ui/showreport.h"
#include "sheetmodel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlQuery>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace tz::statistics;

namespace {

// One line of a legend: the picture and its text.
QWidget* legendLine(const QIcon& icon, const QString& text, QWidget* parent) {
    // The row has no margins, so stacked lines sit tight inside their legend box.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picture = new QLabel(row);
    picture->setPixmap(icon.pixmap(16, 16));
    layout->addWidget(picture);
    // The text takes the stretch, so the pictures stay in one column at the left.
    layout->addWidget(new QLabel(text, row), 1);
    return row;
}

// Each pair becomes one line, in list order, stacked in a box titled "Leyenda".
QGroupBox* legend(const QList<std::pair<sheeticons::Picture, QString>>& lines, QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("Leyenda"), parent);
    auto* layout = new QVBoxLayout(box);
    for (const auto& [picture, text] : lines)
        layout->addWidget(legendLine(sheeticons::icon(picture), text, box));
    return box;
}

// Shared by both loads when a choice is missing; the comparison appends a period. Lines are split
// with CR LF.
const QString kFaltaDato = QStringLiteral("Falta algún dato\r\nCurso\r\nGrupo\r\nEvaluación");

} // namespace

TFrmEstaEvalPri2::TFrmEstaEvalPri2(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    // The object name lets the window be found by name, like the controls named below.
    setObjectName(QStringLiteral("TFrmEstaEvalPri2"));
    setWindowTitle(QStringLiteral("Sábana de evaluación de primaria"));
    build();
    lblAnnoActual->setText(context.schoolYear);
    lblDniProfesor->setText(context.dni);
}

TFrmEstaEvalPri2::~TFrmEstaEvalPri2() = default;

// The order is not the reading order: the course grid puts item i at row i % 2, column i / 2. The
// button id is the index here, which cursoElegido and CBgruposChange rely on.
const QStringList& TFrmEstaEvalPri2::cursos() {
    static const QStringList items{QStringLiteral("P1"), QStringLiteral("P5"), QStringLiteral("P2"),
                                   QStringLiteral("P6"), QStringLiteral("P3"), QStringLiteral("S1"),
                                   QStringLiteral("P4"), QStringLiteral("S2")};
    return items;
}

QStringList TFrmEstaEvalPri2::annos(const QDate& today) {
    // A school year starts in September. In October of year Y, last is Y+1 and the list runs from
    // "Y-5/Y-4" to "Y/Y+1". In August of Y, last is Y and the list ends at "Y-1/Y". The last item
    // is always the year under way.
    const int last = today.year() + (today.month() >= 9 ? 1 : 0);
    QStringList years;
    for (int y = last - 5; y <= last; ++y)
        years.append(QStringLiteral("%1/%2").arg(y - 1).arg(y));
    return years;
}

void TFrmEstaEvalPri2::build() {
    // Hidden labels hold the school year, the teacher's DNI and the identification flag "S"/"N"
    // that FormShow checks.
    lblAnnoActual = tz::ui::hiddenLabel(this, "lblAnnoActual");
    lblDniProfesor = tz::ui::hiddenLabel(this, "lblDniProfesor");
    lblidentif = tz::ui::hiddenLabel(this, "lblidentif");

    auto* selection = new QGroupBox(this);
    auto* grid = new QGridLayout(selection);
    CbAnno = tz::ui::named(new QComboBox(selection), "CbAnno");
    CBgrupos = tz::ui::named(new QComboBox(selection), "CBgrupos");
    auto* yearLabel = new QLabel(QStringLiteral("Curso académico"), selection);
    yearLabel->setBuddy(CbAnno);
    auto* groupLabel = new QLabel(QStringLiteral("Grupo"), selection);
    groupLabel->setBuddy(CBgrupos);
    grid->addWidget(yearLabel, 0, 0);
    grid->addWidget(CbAnno, 0, 1);
    grid->addWidget(groupLabel, 1, 0);
    grid->addWidget(CBgrupos, 1, 1);

    Rgcurso = tz::ui::named(new QGroupBox(QStringLiteral("Curso"), selection), "Rgcurso");
    cursosGrupo = new QButtonGroup(this);
    auto* courseGrid = new QGridLayout(Rgcurso);
    // The id given to each button is its index in cursos(), so checkedId() maps straight back to a
    // course code.
    for (int i = 0; i < cursos().size(); ++i) {
        auto* button = new QRadioButton(cursos().at(i), Rgcurso);
        cursosGrupo->addButton(button, i);
        // Four columns filled top to bottom: P1 P2 P3 P4 over P5 P6 S1 S2.
        courseGrid->addWidget(button, i % 2, i / 2);
    }
    // The course box spans both rows of the year and group choices.
    grid->addWidget(Rgcurso, 0, 2, 2, 1);

    // The threshold starts at "1,5" with a decimal comma. umbral() reads it, and three characters
    // allow one digit, a separator and one decimal.
    CUmbral = tz::ui::named(new QLineEdit(QStringLiteral("1,5"), selection), "CUmbral");
    CUmbral->setMaxLength(3);
    CUmbral->setMaximumWidth(50);
    auto* thresholdLabel =
        new QLabel(QStringLiteral("Variación sobre nota media\npara mostrar flechas"), selection);
    thresholdLabel->setBuddy(CUmbral);
    grid->addWidget(thresholdLabel, 0, 3);
    grid->addWidget(CUmbral, 1, 3);

    RzPestanas = tz::ui::named(new QTabWidget(this), "RzPestanas");
    auto* evaluation = tz::ui::named(new QWidget(RzPestanas), "TEvaluacion");
    auto* evaluationLayout = new QHBoxLayout(evaluation);
    CBeval = tz::ui::named(new QComboBox(evaluation), "CBeval");
    // "F" is the final evaluation; choosing it shows the Prom column, see cambiaEvaluacion.
    CBeval->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("F")});
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), evaluation);
    evalLabel->setBuddy(CBeval);
    DTPeval = tz::ui::named(new QDateEdit(evaluation), "DTPeval");
    DTPeval->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The date only shows the chosen evaluation's date, filled by cambiaEvaluacion; it cannot be
    // typed.
    DTPeval->setReadOnly(true);
    btnCargarEval =
        tz::ui::named(new QPushButton(QStringLiteral("CARGAR DATOS"), evaluation), "btnCargarEval");
    evaluationLayout->addWidget(evalLabel);
    evaluationLayout->addWidget(CBeval);
    evaluationLayout->addWidget(DTPeval);
    evaluationLayout->addWidget(btnCargarEval);
    evaluationLayout->addWidget(legend({{sheeticons::VerdeClaro, QStringLiteral("0 Suspensos")},
                                        {sheeticons::Azul, QStringLiteral("1 o 2 suspensos")},
                                        {sheeticons::Naranja, QStringLiteral("3 o 4 suspensos")},
                                        {sheeticons::Rojo, QStringLiteral("5 o más suspensos")},
                                        {sheeticons::Arriba, QStringLiteral("Por encima de la media")},
                                        {sheeticons::Abajo, QStringLiteral("Por debajo de la media")}},
                                       evaluation));
    evaluationLayout->addStretch(1);
    RzPestanas->addTab(evaluation, QStringLiteral("Evaluación"));

    auto* comparison = tz::ui::named(new QWidget(RzPestanas), "TComparativa");
    auto* comparisonLayout = new QHBoxLayout(comparison);
    CBEvalI = tz::ui::named(new QComboBox(comparison), "CBEvalI");
    // Only 1 to 3 can start a comparison. CBEvalF is filled by CBEvalIChange with the evaluations
    // after it.
    CBEvalI->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    CBEvalF = tz::ui::named(new QComboBox(comparison), "CBEvalF");
    auto* fromLabel = new QLabel(QStringLiteral("Evaluación inicial"), comparison);
    fromLabel->setBuddy(CBEvalI);
    auto* toLabel = new QLabel(QStringLiteral("Evaluación final"), comparison);
    toLabel->setBuddy(CBEvalF);
    btnComparar = tz::ui::named(new QPushButton(QStringLiteral("CARGAR DATOS"), comparison), "btnComparar");
    comparisonLayout->addWidget(fromLabel);
    comparisonLayout->addWidget(CBEvalI);
    comparisonLayout->addWidget(toLabel);
    comparisonLayout->addWidget(CBEvalF);
    comparisonLayout->addWidget(btnComparar);
    comparisonLayout->addWidget(
        legend({{sheeticons::Arriba, QStringLiteral("Nota más alta que la evaluación anterior")},
                {sheeticons::Abajo, QStringLiteral("Nota más baja que la evaluación anterior")}},
               comparison));
    auto* variation = new QGroupBox(QStringLiteral("Menos aprobados / Más aprobados"), comparison);
    auto* variationLayout = new QGridLayout(variation);
    const QList<std::pair<sheeticons::Picture, QString>> squares{
        {sheeticons::Magenta, QStringLiteral("-1")},
        {sheeticons::Naranja, QStringLiteral("-2 o -3")},
        {sheeticons::Rojo, QStringLiteral("-4 o más")},
        {sheeticons::Azul, QStringLiteral("+1")},
        {sheeticons::VerdeClaro, QStringLiteral("+2 o +3")},
        {sheeticons::Verde, QStringLiteral("+4 o más")},
        {sheeticons::Blanco, QStringLiteral("0 sin diferencia")}};
    for (int i = 0; i < squares.size(); ++i) {
        // Three rows per column: the first column has the losses (-1, -2 or -3, -4 or more), the
        // second the gains, and the third "0 sin diferencia" alone.
        variationLayout->addWidget(
            legendLine(sheeticons::icon(squares.at(i).first), squares.at(i).second, variation), i % 3, i / 3);
    }
    comparisonLayout->addWidget(variation);
    comparisonLayout->addStretch(1);
    RzPestanas->addTab(comparison, QStringLiteral("Comparativa entre evaluaciones"));

    m_model = new SheetModel(this);
    gSabana = tz::ui::named(new QTableView(this), "gSabana");
    gSabana->setModel(m_model);
    gSabana->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gSabana->setSelectionBehavior(QAbstractItemView::SelectRows);
    gSabana->verticalHeader()->hide();
    // Room for a dozen students; the rest of the height goes to it too, where the screen has it.
    gSabana->setMinimumHeight(200);
    // Numero never shows. Variacion shows only on the comparison tab (RzPestanasChange) and Prom
    // only for the final evaluation (cambiaEvaluacion).
    gSabana->setColumnHidden(SheetModel::Numero, true);
    gSabana->setColumnHidden(SheetModel::Variacion, true);
    gSabana->setColumnHidden(SheetModel::Prom, true);
    gSabana->setIconSize(QSize(32, 16)); // an arrow and the bilingual flag side by side
    gSabana->setColumnWidth(SheetModel::Alumno, 260);
    for (const int column : {SheetModel::Suspensos, SheetModel::Variacion, SheetModel::Media})
        gSabana->setColumnWidth(column, 150);
    // Every subject column gets the same width; muestraColumnas later hides the ones the chosen
    // course lacks.
    for (int column = SheetModel::FirstSubject; column < m_model->columnCount(); ++column)
        gSabana->setColumnWidth(column, 70);

    PanelProgreso = tz::ui::named(new QWidget(this), "PanelProgreso");
    auto* progressLayout = new QHBoxLayout(PanelProgreso);
    Progreso = tz::ui::named(new QProgressBar(PanelProgreso), "Progreso");
    progressLayout->addWidget(Progreso);
    // The progress panel shows only while cargaHoja loads.
    PanelProgreso->hide();

    auto* buttons = new QHBoxLayout;
    btnInforme = tz::ui::named(new QPushButton(QStringLiteral("Imprimir informe"), this), "btnInforme");
    btnImprimirSombra = tz::ui::named(new QPushButton(QStringLiteral("Imprimir notas con sombra"), this),
                                      "btnImprimirSombra");
    btnObservaciones =
        tz::ui::named(new QPushButton(QStringLiteral("Imprimir observaciones"), this), "btnObservaciones");
    btnSalir = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "btnSalir");
    for (QPushButton* button : {btnInforme, btnImprimirSombra, btnObservaciones})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(btnSalir);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(selection);
    layout->addWidget(RzPestanas);
    layout->addWidget(gSabana, 1);
    layout->addWidget(PanelProgreso);
    layout->addLayout(buttons);

    // activated is emitted only for a choice the user makes, so the setCurrentIndex(-1) resets in
    // the handlers do not call these handlers again.
    connect(CbAnno, &QComboBox::activated, this, &TFrmEstaEvalPri2::CbAnnoChange);
    connect(CBgrupos, &QComboBox::activated, this, &TFrmEstaEvalPri2::CBgruposChange);
    // idClicked is not emitted by setChecked, so CBgruposChange calls RgcursoClick itself after
    // checking a course.
    connect(cursosGrupo, &QButtonGroup::idClicked, this, &TFrmEstaEvalPri2::RgcursoClick);
    connect(CBeval, &QComboBox::activated, this, &TFrmEstaEvalPri2::CBevalChange);
    connect(CBEvalI, &QComboBox::activated, this, &TFrmEstaEvalPri2::CBEvalIChange);
    connect(CBEvalF, &QComboBox::activated, this, &TFrmEstaEvalPri2::CBEvalFChange);
    connect(RzPestanas, &QTabWidget::currentChanged, this, &TFrmEstaEvalPri2::RzPestanasChange);
    connect(btnCargarEval, &QPushButton::clicked, this, &TFrmEstaEvalPri2::btnCargarEvalClick);
    connect(btnComparar, &QPushButton::clicked, this, &TFrmEstaEvalPri2::btnCompararClick);
    connect(btnInforme, &QPushButton::clicked, this, [this] { imprime(SheetReport::Notas); });
    connect(btnImprimirSombra, &QPushButton::clicked, this, [this] { imprime(SheetReport::Sombra); });
    connect(btnObservaciones, &QPushButton::clicked, this, [this] { imprime(SheetReport::Observaciones); });
    connect(btnSalir, &QPushButton::clicked, this, &QDialog::accept);
    // The threshold reaches the loaded model while it is typed; text that does not parse gives 0.
    connect(CUmbral, &QLineEdit::textChanged, this, [this] { m_model->setUmbral(umbral()); });
}

bool TFrmEstaEvalPri2::identifica() {
    CbAnno->clear();
    // The list is rebuilt on each call, and the latest year is selected because identificacion
    // identifies for the current item.
    CbAnno->addItems(annos(QDate::currentDate()));
    CbAnno->setCurrentIndex(CbAnno->count() - 1);
    const bool identified = identificacion();
    // The cursor is restored before exec, whether or not identification succeeds.
    QApplication::restoreOverrideCursor();
    if (!identified)
        return false;
    exec();
    return true;
}

bool TFrmEstaEvalPri2::identificacion() {
    // Only the first four characters of the year, its first calendar year, are passed, with the
    // window's key "estapri2".
    const tz::evaluation::Identification found = identificacion::identifica(
        m_context.school, QStringLiteral("estapri2"), lblDniProfesor->text(), CbAnno->currentText().left(4));
    tz::evaluation::IdentificationControls controls;
    controls.window = this;
    controls.selector = CBgrupos;
    const bool identified = tz::evaluation::showIdentification(found, controls);
    // The flag is kept as text so FormShow and CbAnnoChange can read and reset it.
    lblidentif->setText(identified ? QStringLiteral("S") : QStringLiteral("N"));
    return identified;
}

void TFrmEstaEvalPri2::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FormShow runs only on the first show, not each time the window is shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmEstaEvalPri2::FormShow() {
    CBgrupos->setCurrentIndex(-1);
    CBeval->setCurrentIndex(-1);
    CBEvalI->setCurrentIndex(-1);
    CBEvalF->setCurrentIndex(-1);
    DTPeval->setDate(QDate::currentDate());
    CBeval->setEnabled(false);
    CBEvalI->setEnabled(false);
    CBEvalF->setEnabled(false);
    RzPestanas->setCurrentIndex(0);
    // Must come before muestraColumnas, which picks the subjects shown with this flag; it is true
    // only when the option's marca is "S".
    m_libre = rutinas::leeOptast(m_context.school).marca == u"S";
    deshabilitarcurso();
    Rgcurso->setEnabled(false);
    muestraColumnas();
    // As wide as the screen, and inside it.
    if (const QScreen* screen = this->screen()) {
        // Keeps the current height and leaves 20 pixels of width before fitting the window to the
        // screen.
        resize(screen->availableGeometry().width() - 20, height());
        tz::ui::ScreenFit::fit(this);
    }
    Limpieza();
    // A window shown without a successful identification closes at once.
    if (lblidentif->text() != u"S") {
        reject();
        return;
    }
    // This enables only the group choice and the load buttons; the evaluation choices wait until a
    // group is chosen.
    habilitaSeleccion(true);
}

void TFrmEstaEvalPri2::habilitaSeleccion(bool identified) {
    CBgrupos->setEnabled(identified);
    btnCargarEval->setEnabled(identified);
    btnComparar->setEnabled(identified);
    if (!identified) {
        CBeval->setEnabled(false);
        CBEvalI->setEnabled(false);
        CBEvalF->setEnabled(false);
        DTPeval->setEnabled(false);
        Limpieza();
    }
}

void TFrmEstaEvalPri2::CbAnnoChange(int) {
    lblidentif->setText(QStringLiteral("N"));
    if (QAbstractButton* checked = cursosGrupo->checkedButton()) {
        // An exclusive group will not let its checked button be unchecked, so exclusivity is
        // lifted for the uncheck and then restored.
        cursosGrupo->setExclusive(false);
        checked->setChecked(false);
        cursosGrupo->setExclusive(true);
    }
    CBgrupos->clear();
    // A failed identification for the new year disables the choices and empties the sheet.
    habilitaSeleccion(identificacion());
}

void TFrmEstaEvalPri2::deshabilitarcurso() {
    for (QAbstractButton* button : cursosGrupo->buttons())
        button->setEnabled(false);
}

QString TFrmEstaEvalPri2::cursoElegido() const {
    const int id = cursosGrupo->checkedId();
    // With no course checked the id is -1, and the empty string counts as missing data in the load
    // checks.
    return id < 0 ? QString() : cursos().at(id);
}

void TFrmEstaEvalPri2::CBgruposChange(int) {
    CBeval->setCurrentIndex(-1);
    CBEvalI->setCurrentIndex(-1);
    CBEvalF->setCurrentIndex(-1);
    CBEvalF->setEnabled(false);
    Limpieza();
    deshabilitarcurso();
    const QString grupo = CBgrupos->currentText();
    // The first two characters of the group name pick its course: for example, a group "P3A" gives
    // "P3", item 4. A name that matches no course leaves no course checked.
    const int item = int(cursos().indexOf(grupo.left(2)));
    if (item >= 0 && item != cursosGrupo->checkedId()) {
        cursosGrupo->button(item)->setChecked(true);
        RgcursoClick(item);
    }
    const QString anno = CbAnno->currentText();
    // In a group that is not mixed, only its own course's button is enabled and the whole box is
    // disabled, so the course is fixed by the group.
    if (rutinas::esGrupoMixto(m_context.school, grupo, anno) == u"N") {
        if (item >= 0)
            cursosGrupo->button(item)->setEnabled(true);
        Rgcurso->setEnabled(false);
    } else {
        Rgcurso->setEnabled(true);
        if (m_context.evaluacion) {
            // In a mixed group, every course that QNcursos lists for the year can be chosen; codes
            // are trimmed before matching.
            QSqlQuery q = m_context.evaluacion->QNcursos(anno);
            while (q.next()) {
                const int found = int(cursos().indexOf(q.value(0).toString().trimmed()));
                if (found >= 0)
                    cursosGrupo->button(found)->setEnabled(true);
            }
        }
    }
    // The evaluation choices open only after a group is chosen; CBEvalF stays disabled until an
    // initial evaluation is picked.
    CBeval->setEnabled(true);
    CBEvalI->setEnabled(true);
}

void TFrmEstaEvalPri2::RgcursoClick(int) {
    Limpieza();
    CBeval->setCurrentIndex(-1);
    CBEvalI->setCurrentIndex(-1);
    CBEvalF->setCurrentIndex(-1);
    CBeval->setEnabled(true);
    CBEvalI->setEnabled(true);
    CBEvalF->setEnabled(false);
    // The subject columns and their headers follow the newly chosen course.
    muestraColumnas();
}

void TFrmEstaEvalPri2::muestraColumnas() {
    const QString curso = cursoElegido();
    // With no course chosen, the empty course is passed as it is.
    const QStringList shown = materiasCurso(curso, m_libre);
    for (const QString& materia : materiasSabana()) {
        const int column = SheetModel::columnOf(materia);
        gSabana->setColumnHidden(column, !shown.contains(materia));
        m_model->setHeaderData(column, Qt::Horizontal, tituloMateria(materia, curso));
    }
}

void TFrmEstaEvalPri2::cambiaEvaluacion(const QString& evaluacion) {
    // An empty evaluation resets the date and leaves the table as it is.
    if (evaluacion.isEmpty()) {
        DTPeval->setDate(QDate::currentDate());
        return;
    }
    Limpieza();
    // The date is kept unchanged when none is found for this year, course and evaluation.
    const QDate fecha = fechaEvaluacion(m_context.school, CbAnno->currentText(), cursoElegido(), evaluacion);
    if (fecha.isValid())
        DTPeval->setDate(fecha);
    gSabana->setColumnHidden(SheetModel::Prom, evaluacion != u"F");
}

void TFrmEstaEvalPri2::CBevalChange(int) {
    cambiaEvaluacion(CBeval->currentText());
}

void TFrmEstaEvalPri2::RzPestanasChange(int index) {
    CBeval->setCurrentIndex(-1);
    CBEvalI->setCurrentIndex(-1);
    CBEvalF->setCurrentIndex(-1);
    Limpieza();
    // Tab 1 is the comparison: the fails and mean columns give way to the variation column, and
    // tab 0 shows the reverse.
    const bool comparison = index == 1;
    gSabana->setColumnHidden(SheetModel::Suspensos, comparison);
    gSabana->setColumnHidden(SheetModel::Media, comparison);
    gSabana->setColumnHidden(SheetModel::Variacion, !comparison);
}

void TFrmEstaEvalPri2::CBEvalIChange(int) {
    CBEvalF->clear();
    const QString earlier = CBEvalI->currentText();
    if (earlier.isEmpty())
        return;
    // Only later evaluations are offered: 1 gives 2, 3 and F; 2 gives 3 and F; 3 gives only F.
    if (earlier == u"1")
        CBEvalF->addItem(QStringLiteral("2"));
    if (earlier == u"1" || earlier == u"2")
        CBEvalF->addItem(QStringLiteral("3"));
    CBEvalF->addItem(QStringLiteral("F"));
    CBEvalF->setCurrentIndex(-1);
    CBEvalF->setEnabled(true);
    Limpieza();
}

void TFrmEstaEvalPri2::CBEvalFChange(int) {
    cambiaEvaluacion(CBEvalF->currentText());
}

void TFrmEstaEvalPri2::Limpieza() {
    m_model->clear();
    // The print buttons come back only after a successful load, in cargaHoja.
    btnInforme->setEnabled(false);
    btnImprimirSombra->setEnabled(false);
    btnObservaciones->setEnabled(false);
}

double TFrmEstaEvalPri2::umbral() const {
    bool ok = false;
    // A decimal comma is accepted by turning it into a point: "1,5" reads as 1.5. Text that does
    // not parse, such as an empty field, gives 0.
    const double value = QString(CUmbral->text()).replace(u',', u'.').toDouble(&ok);
    return ok ? value : 0;
}

void TFrmEstaEvalPri2::btnCargarEvalClick() {
    if (CBeval->currentText().isEmpty() || cursoElegido().isEmpty() || CBgrupos->currentText().isEmpty()) {
        Avisos::current().inform(this, kFaltaDato);
        return;
    }
    // The empty last member means no earlier evaluation, which makes this a single-evaluation
    // sheet.
    cargaHoja({CbAnno->currentText(), CBgrupos->currentText(), cursoElegido(), CBeval->currentText(), {}});
}

void TFrmEstaEvalPri2::btnCompararClick() {
    if (CBEvalI->currentText().isEmpty() || CBEvalF->currentText().isEmpty() || cursoElegido().isEmpty() ||
        CBgrupos->currentText().isEmpty()) {
        Avisos::current().inform(this, kFaltaDato + u'.');
        return;
    }
    // Equal evaluations are rejected before any data is loaded.
    if (CBEvalI->currentText() == CBEvalF->currentText()) {
        Avisos::current().inform(this,
                                 QStringLiteral("La evaluación de inicio y de fin deben ser distintas."));
        return;
    }
    cargaHoja({CbAnno->currentText(), CBgrupos->currentText(), cursoElegido(), CBEvalF->currentText(),
               CBEvalI->currentText()});
}

void TFrmEstaEvalPri2::cargaHoja(const SheetRequest& request) {
    PanelProgreso->show();
    // A range of 0 to 0 shows a busy bar, and processEvents paints it before the blocking load
    // starts.
    Progreso->setRange(0, 0);
    QApplication::processEvents();
    Sheet sheet;
    try {
        // A tz::Error from the load hides the bar, reports its message and leaves the model and
        // the buttons as they were.
        sheet = cargaSabana(m_context.school, request);
    } catch (const tz::Error& error) {
        PanelProgreso->hide();
        Avisos::current().error(this, error.message());
        return;
    }
    PanelProgreso->hide();
    // With no students, only a notice is shown and printing stays as it was.
    if (sheet.alumnos == 0) {
        Avisos::current().inform(this,
                                 QStringLiteral("No hay alumnos matriculados con estas características"));
        return;
    }
    // The threshold is set before the rows; the last argument marks a comparison whenever the
    // request carries an earlier evaluation.
    m_model->setUmbral(umbral());
    m_model->setSheet(std::move(sheet.rows), sheet.ley, !request.anterior.isEmpty());
    btnInforme->setEnabled(true);
    btnImprimirSombra->setEnabled(true);
    btnObservaciones->setEnabled(true);
}

std::optional<SheetReportValues> TFrmEstaEvalPri2::valoresInforme() const {
    SheetReportValues values{
        CbAnno->currentText(), CBgrupos->currentText(), cursoElegido(), {}, {}, umbral()};
    // The comparison is tested first, but it applies only while the first tab's evaluation is
    // empty.
    if (CBeval->currentText().isEmpty() && !CBEvalF->currentText().isEmpty()) {
        values.evaluacion = CBEvalF->currentText();
        values.anterior = CBEvalI->currentText();
    } else if (!CBeval->currentText().isEmpty()) {
        values.evaluacion = CBeval->currentText();
    } else {
        return std::nullopt;
    }
    return values;
}

void TFrmEstaEvalPri2::imprime(SheetReport report) {
    const std::optional<SheetReportValues> values = valoresInforme();
    // Without a chosen evaluation the click does nothing.
    if (!values)
        return;
    const QString what = report == SheetReport::Notas ? QStringLiteral("Sábana de evaluación")
                         : report == SheetReport::Sombra
                             ? QStringLiteral("Sábana de evaluación sombreada")
                             : QStringLiteral("Observaciones de la sábana de evaluación");
    // The preparer captures by reference and reads the model's current rows when the report is
    // built; the title combines the report kind, the group and the evaluation.
    tz::ui::showReport([&] { return informeSabana(report, m_model->rows(), *values); },
                       tz::ui::shortPreview(), this,
                       tz::data::reportTitle(what, values->grupo, values->evaluacion));
}
