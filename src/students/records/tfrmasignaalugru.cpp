/*
 * Shows a school year's students in a grid with a tick box on each row, for one of three pages
 * chosen by `Pagina`: record cards, photo authorisations, or putting students into groups. The
 * constructor builds every widget, and the first showing runs `FormActivate` once. On the print
 * pages, `FormActivate` fills the group combo from the teacher's group scope, and `cargaAlumnos`
 * loads that group's students. On the assignment page it loads the whole year instead, and the
 * course labels narrow both the group grid and the student list through `m_seleccion`. Ticks are
 * identified by the hidden student number, so `muestraAlumnos` can put them back after the list is
 * rebuilt.
 */
#include "tfrmasignaalugru.h"

#include "data/reporttitle.h"
#include "groupscope.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"
#include "recordcards.h"
#include "recordwidgets.h"

#include <algorithm>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace cards = tz::students::cards;
namespace assignment = tz::students::assignment;

namespace {

// The order must match the model's columns, the field list in `muestraAlumnos` and `campos` in
// `columna()`. Each of these relies on `Numero` being the last column and `Alumnado` the first.
enum Columna { Alumnado, Etapa, Curso, Grupo, Autoriza, Numero };

// The style sheet doubles as the label's state: `amarilla()` compares a label's style sheet with
// `kAmarilla`. Labels must therefore only ever be given exactly these two strings.
const QString kNormal =
    QStringLiteral("background: rgb(227, 234, 244); color: black; border: none; padding: 3px;");
const QString kAmarilla = QStringLiteral("background: yellow; color: black; border: none; padding: 3px;");

} // namespace

TFrmAsignaAlugru::TFrmAsignaAlugru(const RunContext& context, Pagina pagina, QWidget* parent)
    : QDialog(parent), m_context(context), m_pagina(pagina) {
    setObjectName(QStringLiteral("TFrmAsignaAlugru"));
    // The Fotos page and the Asignacion page both start with the photo title; `muestraAsignacion`
    // replaces it with its own.
    setWindowTitle(pagina == Pagina::Fichas ? QStringLiteral("Fichas del alumnado")
                                            : QStringLiteral("Asignar permiso del uso de foto"));
    setModal(true);
    lanno = tz::ui::named(new QLabel(m_context.schoolYear, this), "lanno");
    lblDniProfesor = tz::ui::hiddenLabel(this, QStringLiteral("lblDniProfesor"), m_context.dni);

    auto* grupoBox = tz::ui::named(new QGroupBox(QStringLiteral("Grupo"), this), "GBgrupo");
    GBgrupo = grupoBox;
    CBgrupo = tz::ui::named(new QComboBox(grupoBox), "CBgrupo");
    CBgrupo->setAccessibleName(QStringLiteral("Grupo"));
    SpeedButton6 = tz::ui::named(new QPushButton(QStringLiteral("Quitar grupo"), grupoBox), "SpeedButton6");
    auto* grupoLayout = new QHBoxLayout(grupoBox);
    grupoLayout->addWidget(CBgrupo, 1);
    grupoLayout->addWidget(SpeedButton6);
    // `activated` fires only on a choice made by the user. The program's own `setCurrentIndex`
    // calls do not reload the list, which is why `FormActivate` and `SpeedButton6Click` call
    // `cargaAlumnos` themselves.
    connect(CBgrupo, &QComboBox::activated, this, &TFrmAsignaAlugru::CBgrupoChange);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFrmAsignaAlugru::SpeedButton6Click);

    // Six columns, one per `Columna` value. The header of `Numero` is empty because that column
    // stays hidden.
    m_lista = new QStandardItemModel(0, 6, this);
    m_lista->setHorizontalHeaderLabels({QStringLiteral("Alumnado"), QStringLiteral("Etapa"),
                                        QStringLiteral("Curso"), QStringLiteral("Grupo"),
                                        QStringLiteral("Autoriza"), QString()});
    Gasigna = tz::ui::named(new QTableView(this), "Gasigna");
    Gasigna->setModel(m_lista);
    tz::students::setUpGrid(Gasigna);
    Gasigna->setColumnHidden(Curso, true);
    // The student number is never shown, but `seleccionados` and `muestraAlumnos` read it to know
    // which rows are ticked.
    Gasigna->setColumnHidden(Numero, true);
    Gasigna->horizontalHeader()->setSectionResizeMode(Alumnado, QHeaderView::Stretch);

    BtnTO = tz::ui::named(new QPushButton(QStringLiteral("Seleccionar  TODOS"), this), "BtnTO");
    BtnNin = tz::ui::named(new QPushButton(QStringLiteral("Borrar selección"), this), "BtnNin");
    connect(BtnTO, &QPushButton::clicked, this, &TFrmAsignaAlugru::BtnTOClick);
    connect(BtnNin, &QPushButton::clicked, this, &TFrmAsignaAlugru::BtnNinClick);

    // The course labels of the assignment page, in one row over the list.
    auto* etiquetas = new QHBoxLayout;
    for (const QString& curso : assignment::cursos()) {
        // Each label's object name is "bo" followed by its text in lower case.
        auto* label = tz::ui::named(new QPushButton(curso, this), QStringLiteral("bo") + curso.toLower());
        cursos.append(label);
    }
    bosg = tz::ui::named(new QPushButton(QStringLiteral("SIN\nGRUPO"), this), "bosg");
    bosg->setAccessibleName(QStringLiteral("SIN GRUPO"));
    // `bosg` goes last in `cursos`. `cursoClick` tells it apart from the others by pointer, not by
    // text.
    cursos.append(bosg);
    for (QPushButton* label : std::as_const(cursos)) {
        label->setAutoFillBackground(true);
        label->setStyleSheet(kNormal);
        // As wide as their text: sixteen buttons of the style's usual width would not fit beside the
        // group grid.
        int ancho = 0;
        // The width is taken from the widest line of the label's text: for "SIN\nGRUPO" that is
        // the line "GRUPO". It is never narrower than "WW", and 12 pixels of padding are added.
        for (const QString& linea : label->text().split(u'\n'))
            ancho = std::max(ancho, label->fontMetrics().horizontalAdvance(linea));
        label->setFixedWidth(std::max(ancho, label->fontMetrics().horizontalAdvance(QStringLiteral("WW"))) +
                             12);
        // All labels stay hidden until `preparaAsignacion` shows them; the print pages never do.
        label->hide();
        // The captured pointer lets one lambda per label pass its own button to `cursoClick`.
        connect(label, &QPushButton::clicked, this, [this, label] { cursoClick(label); });
        etiquetas->addWidget(label);
    }
    etiquetas->addStretch(1);

    PG99 = tz::ui::named(new QTabWidget(this), "PG99");
    auto* asignar = tz::ui::named(new QWidget(PG99), "TabSheet1");
    m_gruposAnno = new QStandardItemModel(0, 2, this);
    m_gruposAnno->setHorizontalHeaderLabels({QStringLiteral("Grupo"), QStringLiteral("Curso")});
    Ggru = tz::ui::named(new QTableView(asignar), "Ggru");
    Ggru->setModel(m_gruposAnno);
    Ggru->setAccessibleName(QStringLiteral("Grupos"));
    // The group grid is read-only, with single whole-row selection.
    Ggru->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Ggru->setSelectionBehavior(QAbstractItemView::SelectRows);
    Ggru->setSelectionMode(QAbstractItemView::SingleSelection);
    Ggru->verticalHeader()->hide();
    Ggru->horizontalHeader()->setStretchLastSection(true);
    Ggru->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Ggru->setMinimumWidth(Ggru->fontMetrics().horizontalAdvance(QStringLiteral("Grupo  Curso")) + 60);
    // Nothing lays down what putting the students into the group would write: the button does nothing.
    BtnAsigna = tz::ui::named(new QPushButton(QStringLiteral("Asignar  grupo"), asignar), "BtnAsigna");
    auto* asignarLayout = new QVBoxLayout(asignar);
    asignarLayout->addWidget(Ggru, 1);
    asignarLayout->addWidget(BtnAsigna);
    auto* fotos = tz::ui::named(new QWidget(PG99), "TabSheet2");
    auto* fichas = tz::ui::named(new QWidget(PG99), "TabSheet3");
    BtnImprifo = tz::ui::named(new QPushButton(QStringLiteral("Imprimir Grupo"), fotos), "BtnImprifo");
    connect(BtnImprifo, &QPushButton::clicked, this, &TFrmAsignaAlugru::BtnImprifoClick);
    (new QVBoxLayout(fotos))->addWidget(BtnImprifo);
    BtnImprifi =
        tz::ui::named(new QPushButton(QStringLiteral("Imprimir fichas\ndel grupo"), fichas), "BtnImprifi");
    BtnImprifi->setAccessibleName(QStringLiteral("Imprimir fichas del grupo"));
    connect(BtnImprifi, &QPushButton::clicked, this, &TFrmAsignaAlugru::BtnImprifiClick);
    // This label is shown only while `BtnImprifiClick` gathers the cards.
    Procesando = tz::ui::named(new QLabel(QStringLiteral("Procesando..."), fichas), "Procesando");
    Procesando->hide();
    auto* fichasLayout = new QVBoxLayout(fichas);
    fichasLayout->addWidget(BtnImprifi);
    fichasLayout->addWidget(Procesando);
    PG99->addTab(asignar, QStringLiteral("Asignación de grupos"));
    PG99->addTab(fotos, QStringLiteral("Autorización del uso de fotos"));
    PG99->addTab(fichas, QStringLiteral("Fichas del alumnado"));
    // The tabs are added in the order of the `Pagina` values 0, 1 and 2, so a page's value is its
    // tab index. Only the requested tab is visible.
    for (int i = 0; i < 3; ++i)
        PG99->setTabVisible(i, i == int(pagina));
    PG99->setCurrentIndex(int(pagina));

    BtnSal = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "BtnSal");
    connect(BtnSal, &QPushButton::clicked, this, &QDialog::close);

    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico"), this));
    cabecera->addWidget(lanno);
    cabecera->addStretch(1);
    auto* seleccion = new QHBoxLayout;
    seleccion->addWidget(BtnTO);
    seleccion->addWidget(BtnNin);
    seleccion->addStretch(1);
    auto* derecha = new QVBoxLayout;
    m_derecha = derecha;
    derecha->addWidget(grupoBox);
    derecha->addWidget(PG99);
    derecha->addStretch(1);
    derecha->addWidget(BtnSal);
    auto* izquierda = new QVBoxLayout;
    izquierda->addLayout(etiquetas);
    izquierda->addLayout(seleccion);
    izquierda->addWidget(Gasigna, 1);
    auto* cuerpo = new QHBoxLayout;
    cuerpo->addLayout(izquierda, 3);
    cuerpo->addLayout(derecha, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addLayout(cuerpo, 1);
    new tz::students::WheelAsArrows(this);
    resize(900, 640);
}

void TFrmAsignaAlugru::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The set-up runs on the first showing only; later showings keep the list, the ticks and the
    // chosen group.
    if (!m_activado) {
        m_activado = true;
        FormActivate();
    }
}

void TFrmAsignaAlugru::FormActivate() {
    // This branch is reached either when the dialog is built for `Asignacion` or when
    // `muestraAsignacion` switched to it.
    if (PG99->currentIndex() == int(Pagina::Asignacion)) {
        preparaAsignacion();
        return;
    }
    for (QPushButton* label : std::as_const(cursos))
        label->hide();
    // On the print pages the authorisation column is shown and the course column is hidden;
    // `preparaAsignacion` does the opposite.
    Gasigna->setColumnHidden(Autoriza, false);
    Gasigna->setColumnHidden(Curso, true);
    try {
        // If `groupScope` fails, the combo keeps its old items. If `scopeGroups` fails, the combo
        // has already been cleared and stays empty.
        m_grupos =
            tz::students::groupScope(m_context.school, m_context.role, m_context.dni, m_context.startYear());
        CBgrupo->clear();
        CBgrupo->addItems(cards::scopeGroups(m_context.school, m_context.schoolYear, m_grupos));
        // The first group is chosen when there is any; otherwise nothing is chosen.
        CBgrupo->setCurrentIndex(CBgrupo->count() > 0 ? 0 : -1);
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
    // Runs even after an error, so the list always matches whatever the combo now holds.
    cargaAlumnos();
}

void TFrmAsignaAlugru::muestraAsignacion() {
    // The page must be switched before `FormActivate` runs, because that method picks its branch
    // from `PG99`'s current index.
    m_pagina = Pagina::Asignacion;
    setWindowTitle(QStringLiteral("Asignación de alumnos a grupos"));
    for (int i = 0; i < PG99->count(); ++i)
        PG99->setTabVisible(i, i == int(Pagina::Asignacion));
    PG99->setCurrentIndex(int(Pagina::Asignacion));
    // Before the first showing the set-up runs then.
    if (m_activado)
        FormActivate();
}

// The whole year's students and groups: no group scope and no group choice.
void TFrmAsignaAlugru::preparaAsignacion() {
    GBgrupo->hide();
    // The group grid takes the column's height.
    m_derecha->setStretchFactor(PG99, 1);
    // Selecting all and clearing the selection are shown on this page.
    BtnTO->show();
    BtnNin->show();
    Gasigna->setColumnHidden(Autoriza, true);
    Gasigna->setColumnHidden(Curso, false);
    // No course label is chosen, so neither the groups nor the students are narrowed.
    m_seleccion = {};
    for (QPushButton* label : std::as_const(cursos)) {
        label->setStyleSheet(kNormal);
        label->show();
    }
    CBgrupo->setCurrentIndex(-1);
    try {
        // On failure the group list is emptied and the grid shows no groups.
        m_gruposDelAnno = assignment::gruposDelAnno(m_context.school, m_context.startYear());
    } catch (const tz::Error& e) {
        m_gruposDelAnno.clear();
        Avisos::current().error(this, e.message());
    }
    muestraGrupos();
    cargaAlumnos();
}

void TFrmAsignaAlugru::cursoClick(QPushButton* label) {
    // A second press on the yellow label returns a filter that narrows nothing (`ninguno()`). That
    // leaves every label normal.
    const assignment::Filtro filtro =
        label == bosg ? m_seleccion.pulsaSinGrupo() : m_seleccion.pulsa(label->text());
    for (QPushButton* other : std::as_const(cursos))
        other->setStyleSheet(kNormal);
    if (!filtro.ninguno())
        label->setStyleSheet(kAmarilla);
    // The group rows are rebuilt, so any earlier selection would point at a different group.
    Ggru->clearSelection();
    muestraGrupos();
    muestraAlumnos();
}

bool TFrmAsignaAlugru::amarilla(const QPushButton* label) const {
    return label->styleSheet() == kAmarilla;
}

void TFrmAsignaAlugru::muestraGrupos() {
    // The grid is rebuilt from the year's groups loaded in `preparaAsignacion`, narrowed by the
    // current label, and its cells are read-only.
    m_gruposAnno->removeRows(0, m_gruposAnno->rowCount());
    for (const assignment::Grupo& g : assignment::filtraGrupos(m_gruposDelAnno, m_seleccion.filtro())) {
        auto* clave = new QStandardItem(g.clave);
        auto* curso = new QStandardItem(g.curso);
        clave->setEditable(false);
        curso->setEditable(false);
        m_gruposAnno->appendRow({clave, curso});
    }
}

QStringList TFrmAsignaAlugru::gruposMostrados() const {
    QStringList claves;
    for (int r = 0; r < m_gruposAnno->rowCount(); ++r)
        claves.append(m_gruposAnno->item(r, 0)->text());
    return claves;
}

void TFrmAsignaAlugru::cargaAlumnos() {
    m_alumnos.clear();
    m_lista->removeRows(0, m_lista->rowCount());
    const bool asignacion = m_pagina == Pagina::Asignacion;
    // An unchosen combo (index -1) counts as no group, even if it still holds items.
    const QString grupo = CBgrupo->currentIndex() >= 0 ? CBgrupo->currentText() : QString();
    // With no group chosen the list shows every student of the year the run holds.
    if (!asignacion && grupo.isEmpty() && CBgrupo->count() == 0)
        return;
    try {
        m_alumnos =
            cards::yearStudents(m_context.school, m_context.schoolYear, asignacion ? QString() : grupo);
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
    // The rows were already removed, so `muestraAlumnos` finds no ticks: a reload drops every
    // tick.
    muestraAlumnos();
}

void TFrmAsignaAlugru::muestraAlumnos() {
    // The ticked numbers are read before the rows are removed. For example, with students 12 and
    // 40 ticked, a label that leaves only 40 keeps 40 ticked. When the label is dropped again, 12
    // comes back unticked, because it was no longer listed when the ticks were read.
    QSet<QString> marcados;
    for (const QString& numero : seleccionados())
        marcados.insert(numero);
    m_lista->removeRows(0, m_lista->rowCount());
    const assignment::Filtro filtro =
        m_pagina == Pagina::Asignacion ? m_seleccion.filtro() : assignment::Filtro{};
    for (const QVariantMap& alumno : assignment::filtraAlumnos(m_alumnos, filtro)) {
        QList<QStandardItem*> fila;
        // `xfotosn` fills the `Autoriza` column and `numero` fills the hidden `Numero` column.
        for (const char* campo : {"alu", "etapa", "curso", "grupo", "xfotosn", "numero"}) {
            auto* item = new QStandardItem(alumno.value(QString::fromLatin1(campo)).toString());
            item->setEditable(false);
            fila.append(item);
        }
        // The tick box sits on the first cell and is matched by the number in the last cell.
        fila.first()->setCheckable(true);
        fila.first()->setCheckState(marcados.contains(fila.last()->text()) ? Qt::Checked : Qt::Unchecked);
        m_lista->appendRow(fila);
    }
}

QStringList TFrmAsignaAlugru::columna(const char* campo) const {
    static const QStringList campos{QStringLiteral("alu"),     QStringLiteral("etapa"),
                                    QStringLiteral("curso"),   QStringLiteral("grupo"),
                                    QStringLiteral("xfotosn"), QStringLiteral("numero")};
    // An unknown field name returns an empty list.
    const int c = campos.indexOf(QString::fromLatin1(campo));
    QStringList valores;
    if (c < 0)
        return valores;
    for (int r = 0; r < m_lista->rowCount(); ++r)
        valores.append(m_lista->item(r, c)->text());
    return valores;
}

void TFrmAsignaAlugru::CBgrupoChange() {
    // A new group reloads the list, which clears every tick.
    cargaAlumnos();
    Gasigna->setFocus();
}

void TFrmAsignaAlugru::SpeedButton6Click() {
    // With no group chosen, `cargaAlumnos` passes an empty group. The list is then cleared of
    // ticks by `BtnNinClick`.
    CBgrupo->setCurrentIndex(-1);
    cargaAlumnos();
    BtnNinClick();
}

void TFrmAsignaAlugru::BtnTOClick() {
    // Only the rows currently listed are ticked or unticked. On the assignment page these are the
    // rows left by the course label.
    for (int r = 0; r < m_lista->rowCount(); ++r)
        marca(r, true);
    if (m_lista->rowCount() > 0)
        Gasigna->setCurrentIndex(m_lista->index(0, 0));
}

void TFrmAsignaAlugru::BtnNinClick() {
    for (int r = 0; r < m_lista->rowCount(); ++r)
        marca(r, false);
    if (m_lista->rowCount() > 0)
        Gasigna->setCurrentIndex(m_lista->index(0, 0));
}

int TFrmAsignaAlugru::filas() const {
    return m_lista->rowCount();
}

void TFrmAsignaAlugru::marca(int row, bool checked) {
    // `row` must be a listed row, from 0 to `filas() - 1`.
    m_lista->item(row, Alumnado)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QStringList TFrmAsignaAlugru::seleccionados() const {
    QStringList numeros;
    for (int r = 0; r < m_lista->rowCount(); ++r)
        if (m_lista->item(r, Alumnado)->checkState() == Qt::Checked)
            numeros.append(m_lista->item(r, Numero)->text());
    return numeros;
}

void TFrmAsignaAlugru::BtnImprifiClick() {
    // Printing cards needs a chosen group and at least one ticked student.
    if (CBgrupo->currentIndex() < 0) {
        Avisos::current().inform(this, QStringLiteral("Seleccione un grupo"));
        return;
    }
    const QStringList numeros = seleccionados();
    if (numeros.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("No hay alumnso seleccionados"));
        return;
    }
    Procesando->show();
    // Lets "Procesando..." paint before the card query blocks the event loop.
    QApplication::processEvents();
    tz::ui::showReport(
        [&] {
            const auto fichas = cards::groupCards(m_context.school, m_context.schoolYear, numeros);
            // The label is hidden once the cards are fetched, before the printout is built. It is
            // hidden again after `showReport`, so it ends hidden however that call returns.
            Procesando->hide();
            return cards::printCards(fichas);
        },
        tz::ui::fullPreview(), this,
        tz::data::reportTitle(QStringLiteral("Fichas del alumnado"), CBgrupo->currentText()));
    Procesando->hide();
}

void TFrmAsignaAlugru::BtnImprifoClick() {
    // Without a chosen group this does nothing and shows no message.
    if (CBgrupo->currentIndex() < 0)
        return;
    const QString grupo = CBgrupo->currentText();
    tz::ui::showReport(
        [&] {
            // Prints the whole group as loaded again from the data, whatever is ticked.
            return cards::printPhotoAuthorisations(
                cards::yearStudents(m_context.school, m_context.schoolYear, grupo), grupo);
        },
        tz::ui::fullPreview(), this,
        tz::data::reportTitle(QStringLiteral("Autorización del uso de fotos"), grupo));
}
