/*
 * Builds a six-tab dialog of student listings and turns each tab's choices into a ListingRequest,
 * which imprime hands to the report preview. The tabs share two values: the chosen year, held as
 * text in the hidden label Lanno, and the teacher's groups in m_cadenaGrupos, which
 * cargaGrupoTutor rebuilds from that year; the course and group loaders read both. FormShow runs
 * once, on the first show, and fills the years with the last one chosen. After that, a year change
 * reloads the teacher's groups and then the current tab's lists, and a tab change first clears
 * every tab through Limpieza and then loads only the new one. Each print handler checks its
 * inputs, warns and returns at the first gap, and maps the checked radio id to a Listing by its
 * position in a fixed array.
 */
#include "tfrmlistadosgru.h"

#include "data/reporttitle.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"
#include "students/listings/listingscope.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

using tz::students::Listing;
using tz::students::ListingRequest;
using tz::students::StudentListings;
using tz::ui::named;
namespace scope = tz::students::listingscope;

namespace {

// A titled box of exclusive radio buttons, numbered from 0; none chosen at first.
QButtonGroup* radioGroup(QWidget* parent, QBoxLayout* into, const QString& name, const QString& title,
                         const QStringList& options, bool inRow = false) {
    auto* box = new QGroupBox(title, parent);
    // inRow lays the buttons side by side, as the course buttons on tab 2 use; otherwise they
    // stack.
    QBoxLayout* layout = inRow ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    for (int i = 0; i < options.size(); ++i) {
        auto* button = new QRadioButton(options.at(i), box);
        // The id is the option's position, and the print handlers index their Listing arrays with
        // it, so the options and those arrays must stay in the same order. The group is parented
        // to the box, so it lives and dies with it.
        group->addButton(button, i);
        layout->addWidget(button);
    }
    into->addWidget(box);
    return group;
}

// An exclusive group will not let its checked button be unchecked. Exclusivity is therefore lifted
// while every button is cleared and restored afterwards, which leaves checkedId() at -1.
void clearChoice(QButtonGroup* group) {
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

QPushButton* printButton(QWidget* parent, QBoxLayout* into, const char* name) {
    auto* button = named(new QPushButton(QStringLiteral("IMPRIMIR"), parent), name);
    into->addWidget(button, 0, Qt::AlignRight);
    return button;
}

QListWidget* checkList(QWidget* parent, const char* name) {
    auto* list = named(new QListWidget(parent), name);
    // NoSelection leaves ticking as the only interaction, so ticked() reads check states rather
    // than the selection.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

void addUnticked(QListWidget* list, const QStringList& items) {
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, list);
        // Items are checkable and enabled but not selectable, and each one starts unticked, so
        // nothing is listed until the user ticks it.
        item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
}

} // namespace

TFrmListadosGRU::TFrmListadosGRU(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmListadosGRU"));
    setWindowTitle(QStringLiteral("LISTADOS DE ALUMNOS"));
    // Hidden labels carry shared state as text. The teacher's id and the context's school year are
    // set once here, while Lanno holds the year chosen in CbAnno and is what every loader and
    // listing reads.
    lblDniProfesor = tz::ui::hiddenLabel(this, "lblDniProfesor");
    lblDniProfesor->setText(context.dni);
    Lanno10 = tz::ui::hiddenLabel(this, "Lanno10");
    Lanno10->setText(context.schoolYear);
    Lanno = tz::ui::hiddenLabel(this, "Lanno");

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    CbAnno = named(new QComboBox(this), "CbAnno");
    auto* yearLabel = new QLabel(QStringLiteral("Curso académico"), this);
    yearLabel->setBuddy(CbAnno);
    top->addWidget(yearLabel);
    top->addWidget(CbAnno);
    top->addStretch(1);
    // Shown only around the sibling listings in BtnImpritodosClick.
    Lavisoz = named(new QLabel(QStringLiteral("Espere, por favor"), this), "Lavisoz");
    Lavisoz->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    Lavisoz->hide();
    top->addWidget(Lavisoz);
    RzBitBtn1 = named(new QPushButton(QStringLiteral("SALIR"), this), "RzBitBtn1");
    top->addWidget(RzBitBtn1);
    layout->addLayout(top);

    Pglistas = named(new QTabWidget(this), "Pglistas");
    layout->addWidget(Pglistas);

    // 0: the whole school.
    auto* todo = new QWidget(Pglistas);
    auto* todoLayout = new QVBoxLayout(todo);
    RGlistodos =
        radioGroup(todo, todoLayout, QStringLiteral("RGlistodos"), QString(),
                   {QStringLiteral("Listado por orden alfabético."),
                    QStringLiteral("Listado ordenado por curso y grupo"),
                    QStringLiteral("Listado con tutores legales y direccion"),
                    QStringLiteral("Listado con tutores legales y correo electrónico"),
                    QStringLiteral("Alumnado extranjero"), QStringLiteral("Listado de hermanos menores"),
                    QStringLiteral("Listado de hermanos mayor")});
    BtnImpritodos = printButton(todo, todoLayout, "BtnImpritodos");
    todoLayout->addStretch(1);
    Pglistas->addTab(todo, QStringLiteral("TODO EL ALUMNADO"));

    // 1: by courses.
    auto* cursos = new QWidget(Pglistas);
    auto* cursosLayout = new QHBoxLayout(cursos);
    auto* cursosList = new QVBoxLayout;
    CLcursos = checkList(cursos, "CLcursos");
    auto* cursosLabel = new QLabel(QStringLiteral("CURSOS"), cursos);
    cursosLabel->setBuddy(CLcursos);
    cursosList->addWidget(cursosLabel);
    cursosList->addWidget(CLcursos);
    cursosLayout->addLayout(cursosList);
    auto* cursosOptions = new QVBoxLayout;
    RGliscurso = radioGroup(cursos, cursosOptions, QStringLiteral("RGliscurso"), QStringLiteral("LISTADOS"),
                            {QStringLiteral("Nombre y apellidos"),
                             QStringLiteral("Nombre, apellidos y correo electrónico"),
                             QStringLiteral("Con dirección y teléfono"),
                             QStringLiteral("Con dirección, teléfono y tutores legales")});
    BtnImpricurso = printButton(cursos, cursosOptions, "BtnImpricurso");
    cursosOptions->addStretch(1);
    cursosLayout->addLayout(cursosOptions);
    Pglistas->addTab(cursos, QStringLiteral("POR CURSOS"));

    // 2: one course and group.
    auto* curgru = new QWidget(Pglistas);
    auto* curgruLayout = new QVBoxLayout(curgru);
    auto* buttonsRow = new QHBoxLayout;
    auto* buttonsBox = new QVBoxLayout;
    Rgcurso =
        radioGroup(curgru, buttonsBox, QStringLiteral("Rgcurso"), QString(), scope::courseButtons(), true);
    buttonsRow->addLayout(buttonsBox, 1);
    btnborrarcuerpo = named(new QPushButton(QStringLiteral("Borrar"), curgru), "btnborrarcuerpo");
    buttonsRow->addWidget(btnborrarcuerpo);
    curgruLayout->addLayout(buttonsRow);
    CBG = named(new QComboBox(curgru), "CBG");
    auto* grupoLabel = new QLabel(QStringLiteral("GRUPO"), curgru);
    grupoLabel->setBuddy(CBG);
    curgruLayout->addWidget(grupoLabel);
    curgruLayout->addWidget(CBG);
    Rgliscursogrupo = radioGroup(
        curgru, curgruLayout, QStringLiteral("Rgliscursogrupo"), QStringLiteral("LISTADOS"),
        {QStringLiteral("Nombre y apellidos"), QStringLiteral("Nombre,apellidos y correo electrónico"),
         QStringLiteral("Con dirección y teléfono"),
         QStringLiteral("Con dirección, teléfono y tutores legales")});
    BtnImprocurgru = printButton(curgru, curgruLayout, "BtnImprocurgru");
    curgruLayout->addStretch(1);
    Pglistas->addTab(curgru, QStringLiteral("POR CURSO y GRUPO"));

    // 3: by groups.
    auto* grupos = new QWidget(Pglistas);
    auto* gruposLayout = new QHBoxLayout(grupos);
    clbgru = checkList(grupos, "clbgru");
    clbgru->setAccessibleName(QStringLiteral("GRUPOS"));
    clbgru->setFlow(QListView::TopToBottom);
    clbgru->setWrapping(true);
    clbgru->setResizeMode(QListView::Adjust);
    gruposLayout->addWidget(clbgru);
    auto* gruposOptions = new QVBoxLayout;
    RGlisgrupo = radioGroup(
        grupos, gruposOptions, QStringLiteral("RGlisgrupo"), QStringLiteral("LISTADOS"),
        {QStringLiteral("Nombre y apellidos"), QStringLiteral("Nombre, apellidos y correo electrónico"),
         QStringLiteral("Con dirección y teléfono"), QStringLiteral("Con dirección, teléfono y curso."),
         QStringLiteral("Con dirección, teléfono y tutores legales"),
         QStringLiteral("Listado con tutores legales y correo electrónico"),
         QStringLiteral("Con servicios por grupo"), QStringLiteral("Fotos (plantilla)")});
    BtnImprigrupo = printButton(grupos, gruposOptions, "BtnImprigrupo");
    gruposOptions->addStretch(1);
    gruposLayout->addLayout(gruposOptions);
    Pglistas->addTab(grupos, QStringLiteral("POR GRUPOS"));

    // 4: by enrolment mask.
    auto* mascara = new QWidget(Pglistas);
    auto* mascaraLayout = new QGridLayout(mascara);
    Qmasca = named(new QListWidget(mascara), "Qmasca");
    auto* mascaraLabel = new QLabel(QStringLiteral("Máscara"), mascara);
    mascaraLabel->setBuddy(Qmasca);
    mascaraLayout->addWidget(mascaraLabel, 0, 0);
    mascaraLayout->addWidget(Qmasca, 1, 0, 5, 1);
    masxx = named(new QCheckBox(QStringLiteral("Una máscara"), mascara), "masxx");
    posle = named(new QCheckBox(QStringLiteral("Posición y letra"), mascara), "posle");
    mascaraLayout->addWidget(masxx, 0, 1);
    mascaraLayout->addWidget(posle, 0, 2);
    unaMascara = named(new QGroupBox(QStringLiteral("Una máscara"), mascara), "unaMascara");
    auto* unaMascaraLayout = new QVBoxLayout(unaMascara);
    mascaraElegida = named(new QLabel(unaMascara), "mascaraElegida");
    unaMascaraLayout->addWidget(mascaraElegida);
    unaMascara->hide();
    mascaraLayout->addWidget(unaMascara, 1, 1);
    unaPosicion = named(new QGroupBox(QStringLiteral("Una posición y letra"), mascara), "unaPosicion");
    auto* unaPosicionLayout = new QHBoxLayout(unaPosicion);
    cbp = named(new QComboBox(unaPosicion), "cbp");
    // Positions 1 to 10. Index -1 leaves none chosen, which BtnImprimasClick treats as missing.
    for (int p = 1; p <= 10; ++p)
        cbp->addItem(QString::number(p));
    cbp->setCurrentIndex(-1);
    auto* posLabel = new QLabel(QStringLiteral("Posición"), unaPosicion);
    posLabel->setBuddy(cbp);
    letra = named(new QLineEdit(unaPosicion), "letra");
    // One character, upper-cased as it is typed by the handler connected below.
    letra->setMaxLength(1);
    auto* letraLabel = new QLabel(QStringLiteral("Letra"), unaPosicion);
    letraLabel->setBuddy(letra);
    unaPosicionLayout->addWidget(posLabel);
    unaPosicionLayout->addWidget(cbp);
    unaPosicionLayout->addWidget(letraLabel);
    unaPosicionLayout->addWidget(letra);
    unaPosicion->hide();
    mascaraLayout->addWidget(unaPosicion, 1, 2);
    enca = named(new QLineEdit(mascara), "enca");
    auto* encaLabel = new QLabel(QStringLiteral("Texto del encabezado del listado"), mascara);
    encaLabel->setBuddy(enca);
    mascaraLayout->addWidget(encaLabel, 2, 1, 1, 2);
    mascaraLayout->addWidget(enca, 3, 1, 1, 2);
    auto* ordenBox = new QVBoxLayout;
    Rgordenalis =
        radioGroup(mascara, ordenBox, QStringLiteral("Rgordenalis"), QStringLiteral("Ordenación del listado"),
                   {QStringLiteral("Apellidos–curso–grupo"), QStringLiteral("Apellidos–grupo–curso"),
                    QStringLiteral("Curso–apellidos–grupo"), QStringLiteral("Curso–grupo–apellidos"),
                    QStringLiteral("Grupo–apellidos–curso"), QStringLiteral("Grupo–curso–apellidos")});
    mascaraLayout->addLayout(ordenBox, 4, 1, 1, 2);
    BtnImprimas = named(new QPushButton(QStringLiteral("IMPRIMIR"), mascara), "BtnImprimas");
    mascaraLayout->addWidget(BtnImprimas, 5, 2, Qt::AlignRight);
    Pglistas->addTab(mascara, QStringLiteral("Por selección (máscara)"));

    // 5: the units of a rural grouped school.
    auto* cra = new QWidget(Pglistas);
    auto* craLayout = new QVBoxLayout(cra);
    RGliscra =
        radioGroup(cra, craLayout, QStringLiteral("RGliscra"), QString(),
                   {QStringLiteral("Listado por localidad."),
                    QStringLiteral("Alumando matriculado en cada unidad escolar y curso que realizan")});
    BtnImpricra = printButton(cra, craLayout, "BtnImpricra");
    craLayout->addStretch(1);
    Pglistas->addTab(cra, QStringLiteral("C.R.A."));

    connect(RzBitBtn1, &QPushButton::clicked, this, &QDialog::close);
    // activated fires only on a user's choice, never on the programmatic fill in FormShow.
    connect(CbAnno, &QComboBox::activated, this, &TFrmListadosGRU::CbAnnoChange);
    // currentChanged also fires when FormShow moves to tab 0, so FormShow blocks this signal
    // there.
    connect(Pglistas, &QTabWidget::currentChanged, this, &TFrmListadosGRU::PglistasChange);
    connect(Rgcurso, &QButtonGroup::idClicked, this, &TFrmListadosGRU::RgcursoClick);
    connect(btnborrarcuerpo, &QPushButton::clicked, this, &TFrmListadosGRU::btnborrarcuerpoClick);
    // clicked, unlike toggled, is not emitted by setChecked, so when one mask box unchecks the
    // other, the other's handler does not run.
    connect(masxx, &QCheckBox::clicked, this, &TFrmListadosGRU::masxxClick);
    connect(posle, &QCheckBox::clicked, this, &TFrmListadosGRU::posleClick);
    // setText does not emit textEdited, so rewriting the text in upper case does not re-enter this
    // lambda.
    connect(letra, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (text != text.toUpper())
            letra->setText(text.toUpper());
    });
    // The highlighted mask's text becomes the single mask that BtnImprimasClick sends.
    connect(Qmasca, &QListWidget::currentTextChanged, mascaraElegida, &QLabel::setText);
    connect(BtnImpritodos, &QPushButton::clicked, this, &TFrmListadosGRU::BtnImpritodosClick);
    connect(BtnImpricurso, &QPushButton::clicked, this, &TFrmListadosGRU::BtnImpricursoClick);
    connect(BtnImprocurgru, &QPushButton::clicked, this, &TFrmListadosGRU::BtnImprocurgruClick);
    connect(BtnImprigrupo, &QPushButton::clicked, this, &TFrmListadosGRU::BtnImprigrupoClick);
    connect(BtnImprimas, &QPushButton::clicked, this, &TFrmListadosGRU::BtnImprimasClick);
    connect(BtnImpricra, &QPushButton::clicked, this, &TFrmListadosGRU::BtnImpricraClick);
}

void TFrmListadosGRU::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The guard limits FormShow to the first show, so hiding and showing the dialog again keeps
    // the user's year and tab.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmListadosGRU::FormShow() {
    try {
        // The C.R.A. tab at index kTabCra is shown only when ruralGroupedSchool holds for the
        // school.
        Pglistas->setTabVisible(kTabCra, scope::ruralGroupedSchool(m_context.school));
        // Blocking CbAnno's signals keeps the refill from reaching any handler; the blocker ends
        // with the try block.
        const QSignalBlocker blocker(CbAnno);
        CbAnno->clear();
        CbAnno->addItems(scope::listableYears(Lanno10->text()));
        // The last year in the list starts chosen. With an empty list the index is -1 and Lanno
        // gets empty text.
        CbAnno->setCurrentIndex(CbAnno->count() - 1);
        Lanno->setText(CbAnno->currentText());
        cargaGrupoTutor();
    } catch (const tz::Error& error) {
        // A loading failure is shown as an error, but the dialog still resets its tab below.
        Avisos::current().error(this, error.message());
    }
    // With Pglistas blocked, moving to tab 0 does not call PglistasChange. Tab 0 has nothing to
    // load, and the groups list is cleared by hand instead.
    const QSignalBlocker blocker(Pglistas);
    Pglistas->setCurrentIndex(0);
    clbgru->clear();
    Pglistas->setFocus();
}

void TFrmListadosGRU::cargaGrupoTutor() {
    // Only the first four characters of the chosen year are passed on; the full text is what the
    // other loaders use.
    const QString year4 = Lanno->text().left(4);
    m_cadenaGrupos =
        scope::teacherGroups(m_context.school, m_context.personal, m_context.role, lblDniProfesor->text(),
                             year4, scope::generalMode(m_context.school));
}

void TFrmListadosGRU::CbAnnoChange(int index) {
    // Lanno is set first because all three loaders read it. The teacher's groups must be rebuilt
    // before cargaCursos and cargaGrupos use m_cadenaGrupos.
    Lanno->setText(CbAnno->itemText(index));
    try {
        cargaGrupoTutor();
        cargaCursos();
        cargaGrupos(true);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmListadosGRU::cargaCursos() {
    // Only tab 1 owns the course list; from any other tab this does nothing.
    if (Pglistas->currentIndex() != 1)
        return;
    CLcursos->clear();
    addUnticked(CLcursos, scope::courses(m_context.school, Lanno->text(), m_cadenaGrupos));
}

void TFrmListadosGRU::cargaGrupos(bool recalculaCursos) {
    // Tab 2 refreshes its course buttons and group combo, and tab 3 its groups list; other tabs
    // are left untouched.
    if (Pglistas->currentIndex() == 2) {
        if (recalculaCursos) {
            // The choice is cleared before the buttons are enabled, so no disabled button can stay
            // checked. A course button is enabled only when its text is among the courses returned
            // for the year and the teacher's groups.
            clearChoice(Rgcurso);
            const QStringList present = scope::courses(m_context.school, Lanno->text(), m_cadenaGrupos);
            for (int i = 0; i < scope::courseButtons().size(); ++i)
                Rgcurso->button(i)->setEnabled(present.contains(scope::courseButtons().at(i)));
        }
        CBG->clear();
        // After a recalculation nothing is checked, so the combo stays empty until a course is
        // clicked.
        if (Rgcurso->checkedId() >= 0) {
            CBG->addItems(scope::groups(m_context.school, Lanno->text(), m_cadenaGrupos,
                                        scope::courseButtons().at(Rgcurso->checkedId())));
            // No group is preselected, so BtnImprocurgruClick sees empty text until the user picks
            // one.
            CBG->setCurrentIndex(-1);
        }
    } else if (Pglistas->currentIndex() == 3) {
        clbgru->clear();
        const QStringList groups = scope::groups(m_context.school, Lanno->text(), m_cadenaGrupos);
        // The list wraps top to bottom into the number of columns that groupListColumns gives,
        // which is also kept on the widget as the dynamic property columnas. The width is 75
        // pixels per column plus 24; for example, 3 columns give 249 pixels.
        const int columns = scope::groupListColumns(int(groups.size()));
        clbgru->setProperty("columnas", columns);
        clbgru->setFixedWidth(75 * columns + 24);
        addUnticked(clbgru, groups);
    }
}

// Empties every tab's lists and radio choices, except the mask order Rgordenalis and the mask
// check boxes, which PglistasChange resets for tab 4.
void TFrmListadosGRU::Limpieza() {
    Qmasca->clear();
    for (QButtonGroup* group : {RGlistodos, RGliscurso, Rgliscursogrupo, RGlisgrupo, RGliscra, Rgcurso})
        clearChoice(group);
    CLcursos->clear();
    CBG->clear();
    clbgru->clear();
}

void TFrmListadosGRU::PglistasChange(int index) {
    try {
        // Clearing comes first, so the loaders below fill only the new tab and nothing from the
        // tab just left is kept.
        Limpieza();
        cargaCursos();
        cargaGrupos(true);
        // Tab 4 gets the year's masks and starts with neither mask mode chosen and both option
        // boxes hidden.
        if (index == 4) {
            Qmasca->addItems(scope::masks(m_context.school, Lanno->text()));
            masxx->setChecked(false);
            posle->setChecked(false);
            unaMascara->hide();
            unaPosicion->hide();
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmListadosGRU::RgcursoClick(int id) {
    if (id < 0)
        return;
    // Only the clicked course keeps a highlight.
    for (QAbstractButton* b : Rgcurso->buttons())
        b->setStyleSheet(QString());
    Rgcurso->button(id)->setStyleSheet(QStringLiteral("background-color: aqua"));
    try {
        // false keeps the course just chosen; recalculating would clear that choice and leave the
        // group combo empty.
        cargaGrupos(false);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

// Clears the course choice, its highlight and the groups, but keeps which course buttons are
// enabled.
void TFrmListadosGRU::btnborrarcuerpoClick() {
    for (QAbstractButton* b : Rgcurso->buttons())
        b->setStyleSheet(QString());
    clearChoice(Rgcurso);
    CBG->clear();
}

void TFrmListadosGRU::masxxClick() {
    // The two mask modes exclude each other. Choosing one mask unchecks position-and-letter,
    // empties its inputs and hides its box.
    if (masxx->isChecked()) {
        unaMascara->show();
        posle->setChecked(false);
        cbp->setCurrentIndex(-1);
        letra->clear();
        unaPosicion->hide();
    } else {
        unaMascara->hide();
    }
}

void TFrmListadosGRU::posleClick() {
    // Choosing position-and-letter unchecks single-mask mode. Unchecking it empties the position
    // and letter, so a later print cannot reuse them.
    if (posle->isChecked()) {
        unaPosicion->show();
        masxx->setChecked(false);
        unaMascara->hide();
    } else {
        cbp->setCurrentIndex(-1);
        letra->clear();
        unaPosicion->hide();
    }
}

StudentListings TFrmListadosGRU::listings() const {
    // A fresh source is built from the school, the current year text, the teacher's groups and
    // m_context.personal, so each print uses the values current at that moment.
    return StudentListings(m_context.school, Lanno->text(), m_cadenaGrupos, m_context.personal);
}

// Returns the texts of the ticked items in list order, or an empty list when none is ticked.
QStringList TFrmListadosGRU::ticked(const QListWidget* list) const {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            items.append(list->item(i)->text());
    }
    return items;
}

void TFrmListadosGRU::imprime(const ListingRequest& request, const QString& what) {
    // The source is taken once and copied into each preview's lambda, so each lambda owns its
    // copies of the source and the request instead of referring to this function's locals.
    const StudentListings source = listings();
    // Photo sheets are split: each ticked group gets its own copy of the request, narrowed to that
    // group, and its own preview titled with it.
    if (request.listing == Listing::GroupPhotos) {
        // One preview per group, one after the other.
        for (const QString& group : request.groups) {
            ListingRequest one = request;
            one.groups = {group};
            tz::ui::showReport([source, one] { return source.prepare(one).constFirst(); },
                               tz::ui::fullPreview(), this, tz::data::reportTitle(what, group));
        }
        return;
    }
    // The caption's second part is the single group or course when there is exactly one; for
    // example, one ticked course 1A gives 1A. With two ticked courses the caption keeps
    // request.group or request.course, which the course tab does not set.
    QString group = request.group.isEmpty() ? request.course : request.group;
    if (request.groups.size() == 1)
        group = request.groups.constFirst();
    else if (request.courses.size() == 1)
        group = request.courses.constFirst();
    // Only the first report that prepare returns is previewed.
    tz::ui::showReport([source, request] { return source.prepare(request).constFirst(); },
                       tz::ui::fullPreview(), this, tz::data::reportTitle(what, group));
}

void TFrmListadosGRU::BtnImpritodosClick() {
    // Ordered as the options on tab 0, since the RGlistodos ids index this array.
    static const Listing listings[] = {
        Listing::Alphabetical,    Listing::ByCourseAndGroup, Listing::GuardiansAddresses,
        Listing::GuardiansEmails, Listing::Foreign,          Listing::YoungerSiblings,
        Listing::EldestSibling};
    const int option = RGlistodos->checkedId();
    if (option < 0) {
        Avisos::current().warn(this, QStringLiteral("Selecciona una opción"));
        return;
    }
    ListingRequest request;
    request.listing = listings[option];
    // Only the sibling listings show the wait notice. processEvents lets it paint before the
    // report work starts, and it is hidden again once imprime returns.
    const bool siblings =
        request.listing == Listing::YoungerSiblings || request.listing == Listing::EldestSibling;
    if (siblings) {
        Lavisoz->show();
        QApplication::processEvents();
    }
    imprime(request, RGlistodos->checkedButton()->text());
    Lavisoz->hide();
}

void TFrmListadosGRU::BtnImpricursoClick() {
    // Ordered as the RGliscurso options.
    static const Listing listings[] = {Listing::CourseNames, Listing::CourseNamesEmail,
                                       Listing::CourseAddresses, Listing::CourseAddressesGuardians};
    const int option = RGliscurso->checkedId();
    if (option < 0) {
        Avisos::current().warn(this, QStringLiteral("Seleccione una opción de listado"));
        return;
    }
    ListingRequest request;
    // An option and at least one ticked course are both required, and each gap gives its own
    // warning.
    request.courses = ticked(CLcursos);
    if (request.courses.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("No se han seleccionado cursos"));
        return;
    }
    request.listing = listings[option];
    imprime(request, RGliscurso->checkedButton()->text());
}

void TFrmListadosGRU::BtnImprocurgruClick() {
    // Ordered as the Rgliscursogrupo options.
    static const Listing listings[] = {Listing::CourseGroupNames, Listing::CourseGroupNamesEmail,
                                       Listing::CourseGroupAddresses, Listing::CourseGroupAddressesGuardians};
    // Course, group and listing type are checked in that order, and only the first gap is
    // reported.
    if (Rgcurso->checkedId() < 0) {
        Avisos::current().warn(this, QStringLiteral("Falta el dato del curso"));
        return;
    }
    if (CBG->currentText().isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta el dato del grupo"));
        return;
    }
    const int option = Rgliscursogrupo->checkedId();
    if (option < 0) {
        Avisos::current().warn(this, QStringLiteral("Selecciona una opción de listado"));
        return;
    }
    ListingRequest request;
    request.listing = listings[option];
    // The course is the text of the checked course button, taken from the same list cargaGrupos
    // used to enable it.
    request.course = scope::courseButtons().at(Rgcurso->checkedId());
    request.group = CBG->currentText();
    imprime(request, Rgliscursogrupo->checkedButton()->text());
}

void TFrmListadosGRU::BtnImprigrupoClick() {
    // Ordered as the RGlisgrupo options. GroupPhotos, the last one, makes imprime open one preview
    // per group.
    static const Listing listings[] = {Listing::GroupNames,
                                       Listing::GroupNamesEmail,
                                       Listing::GroupAddresses,
                                       Listing::GroupAddressesCourse,
                                       Listing::GroupAddressesGuardians,
                                       Listing::GroupGuardiansEmails,
                                       Listing::GroupServices,
                                       Listing::GroupPhotos};
    const int option = RGlisgrupo->checkedId();
    if (option < 0) {
        Avisos::current().warn(this, QStringLiteral("Selecciona una opción"));
        return;
    }
    ListingRequest request;
    request.groups = ticked(clbgru);
    if (request.groups.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("No se han seleccionado grupos"));
        return;
    }
    request.listing = listings[option];
    imprime(request, RGlisgrupo->checkedButton()->text());
}

void TFrmListadosGRU::BtnImprimasClick() {
    // One of the two mask modes must be chosen; since their handlers uncheck each other, at most
    // one holds.
    if (!masxx->isChecked() && !posle->isChecked()) {
        Avisos::current().warn(this, QStringLiteral("NO se ha seleccionado una opción"));
        return;
    }
    ListingRequest request;
    request.listing = Listing::Mask;
    if (posle->isChecked()) {
        // Position-and-letter needs both parts; the position is the combo's text, 1 to 10.
        if (letra->text().isEmpty() || cbp->currentIndex() < 0) {
            Avisos::current().warn(this, QStringLiteral("Falta la letra o la posición"));
            return;
        }
        request.position = cbp->currentText().toInt();
        request.letter = letra->text();
    } else {
        // Otherwise the single mask is the label's text, copied from the highlighted item in
        // Qmasca.
        request.mask = mascaraElegida->text();
    }
    // The order is sent only when one is chosen. Its id, 0 to 5, is cast in the order the options
    // are listed, so MaskOrder's values must follow that order.
    if (Rgordenalis->checkedId() >= 0)
        request.order = static_cast<tz::students::MaskOrder>(Rgordenalis->checkedId());
    request.header = enca->text();
    imprime(request, QStringLiteral("Listado por selección"));
    // After printing, the position, letter, header and order are cleared, while the mode check
    // boxes and the chosen mask stay.
    cbp->setCurrentIndex(-1);
    letra->clear();
    enca->clear();
    clearChoice(Rgordenalis);
}

void TFrmListadosGRU::BtnImpricraClick() {
    const int option = RGliscra->checkedId();
    if (option < 0) {
        Avisos::current().warn(this, QStringLiteral("Elija una opción de listado"));
        return;
    }
    ListingRequest request;
    // Id 0 maps to RuralUnits, and the only other id, 1, maps to RuralTally.
    request.listing = option == 0 ? Listing::RuralUnits : Listing::RuralTally;
    imprime(request, RGliscra->checkedButton()->text());
}
