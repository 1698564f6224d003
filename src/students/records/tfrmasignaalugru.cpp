#include "tfrmasignaalugru.h"

#include "data/reporttitle.h"
#include "groupscope.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"
#include "recordcards.h"
#include "recordwidgets.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTabWidget>
#include <QVBoxLayout>

namespace cards = tz::students::cards;

namespace {

enum Columna { Alumnado, Etapa, Curso, Grupo, Autoriza, Numero };

} // namespace

TFrmAsignaAlugru::TFrmAsignaAlugru(const RunContext& context, Pagina pagina, QWidget* parent)
    : QDialog(parent), m_context(context), m_pagina(pagina) {
    setObjectName(QStringLiteral("TFrmAsignaAlugru"));
    setWindowTitle(pagina == Pagina::Fichas ? QStringLiteral("Fichas del alumnado")
                                            : QStringLiteral("Asignar permiso del uso de foto"));
    setModal(true);
    lanno = tz::ui::named(new QLabel(m_context.schoolYear, this), "lanno");
    lblDniProfesor = tz::ui::hiddenLabel(this, QStringLiteral("lblDniProfesor"), m_context.dni);

    auto* grupoBox = new QGroupBox(QStringLiteral("Grupo"), this);
    CBgrupo = tz::ui::named(new QComboBox(grupoBox), "CBgrupo");
    CBgrupo->setAccessibleName(QStringLiteral("Grupo"));
    SpeedButton6 = tz::ui::named(new QPushButton(QStringLiteral("Quitar grupo"), grupoBox), "SpeedButton6");
    auto* grupoLayout = new QHBoxLayout(grupoBox);
    grupoLayout->addWidget(CBgrupo, 1);
    grupoLayout->addWidget(SpeedButton6);
    connect(CBgrupo, &QComboBox::activated, this, &TFrmAsignaAlugru::CBgrupoChange);
    connect(SpeedButton6, &QPushButton::clicked, this, &TFrmAsignaAlugru::SpeedButton6Click);

    m_lista = new QStandardItemModel(0, 6, this);
    m_lista->setHorizontalHeaderLabels({QStringLiteral("Alumnado"), QStringLiteral("Etapa"),
                                        QStringLiteral("Curso"), QStringLiteral("Grupo"),
                                        QStringLiteral("Autoriza"), QString()});
    Gasigna = tz::ui::named(new QTableView(this), "Gasigna");
    Gasigna->setModel(m_lista);
    tz::students::setUpGrid(Gasigna);
    Gasigna->setColumnHidden(Curso, true);
    Gasigna->setColumnHidden(Numero, true);
    Gasigna->horizontalHeader()->setSectionResizeMode(Alumnado, QHeaderView::Stretch);

    BtnTO = tz::ui::named(new QPushButton(QStringLiteral("Seleccionar  TODOS"), this), "BtnTO");
    BtnNin = tz::ui::named(new QPushButton(QStringLiteral("Borrar selección"), this), "BtnNin");
    connect(BtnTO, &QPushButton::clicked, this, &TFrmAsignaAlugru::BtnTOClick);
    connect(BtnNin, &QPushButton::clicked, this, &TFrmAsignaAlugru::BtnNinClick);

    PG99 = tz::ui::named(new QTabWidget(this), "PG99");
    auto* asignar = tz::ui::named(new QWidget(PG99), "TabSheet1");
    auto* fotos = tz::ui::named(new QWidget(PG99), "TabSheet2");
    auto* fichas = tz::ui::named(new QWidget(PG99), "TabSheet3");
    BtnImprifo = tz::ui::named(new QPushButton(QStringLiteral("Imprimir Grupo"), fotos), "BtnImprifo");
    connect(BtnImprifo, &QPushButton::clicked, this, &TFrmAsignaAlugru::BtnImprifoClick);
    (new QVBoxLayout(fotos))->addWidget(BtnImprifo);
    BtnImprifi =
        tz::ui::named(new QPushButton(QStringLiteral("Imprimir fichas\ndel grupo"), fichas), "BtnImprifi");
    BtnImprifi->setAccessibleName(QStringLiteral("Imprimir fichas del grupo"));
    connect(BtnImprifi, &QPushButton::clicked, this, &TFrmAsignaAlugru::BtnImprifiClick);
    Procesando = tz::ui::named(new QLabel(QStringLiteral("Procesando..."), fichas), "Procesando");
    Procesando->hide();
    auto* fichasLayout = new QVBoxLayout(fichas);
    fichasLayout->addWidget(BtnImprifi);
    fichasLayout->addWidget(Procesando);
    PG99->addTab(asignar, QString());
    PG99->addTab(fotos, QStringLiteral("Autorización del uso de fotos"));
    PG99->addTab(fichas, QStringLiteral("Fichas del alumnado"));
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
    derecha->addWidget(grupoBox);
    derecha->addWidget(PG99);
    derecha->addStretch(1);
    derecha->addWidget(BtnSal);
    auto* izquierda = new QVBoxLayout;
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
    if (!m_activado) {
        m_activado = true;
        FormActivate();
    }
}

void TFrmAsignaAlugru::FormActivate() {
    try {
        m_grupos =
            tz::students::groupScope(m_context.school, m_context.role, m_context.dni, m_context.startYear());
        CBgrupo->clear();
        CBgrupo->addItems(cards::scopeGroups(m_context.school, m_context.schoolYear, m_grupos));
        CBgrupo->setCurrentIndex(CBgrupo->count() > 0 ? 0 : -1);
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
    cargaAlumnos();
}

void TFrmAsignaAlugru::cargaAlumnos() {
    m_lista->removeRows(0, m_lista->rowCount());
    const QString grupo = CBgrupo->currentIndex() >= 0 ? CBgrupo->currentText() : QString();
    // With no group chosen the list shows every student of the year the run holds.
    if (grupo.isEmpty() && CBgrupo->count() == 0)
        return;
    try {
        for (const QVariantMap& alumno : cards::yearStudents(m_context.school, m_context.schoolYear, grupo)) {
            QList<QStandardItem*> fila;
            for (const char* campo : {"alu", "etapa", "curso", "grupo", "xfotosn", "numero"}) {
                auto* item = new QStandardItem(alumno.value(QString::fromLatin1(campo)).toString());
                item->setEditable(false);
                fila.append(item);
            }
            fila.first()->setCheckable(true);
            fila.first()->setCheckState(Qt::Unchecked);
            m_lista->appendRow(fila);
        }
    } catch (const tz::Error& e) {
        Avisos::current().error(this, e.message());
    }
}

void TFrmAsignaAlugru::CBgrupoChange() {
    cargaAlumnos();
    Gasigna->setFocus();
}

void TFrmAsignaAlugru::SpeedButton6Click() {
    CBgrupo->setCurrentIndex(-1);
    cargaAlumnos();
    BtnNinClick();
}

void TFrmAsignaAlugru::BtnTOClick() {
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
    QApplication::processEvents();
    tz::ui::showReport(
        [&] {
            const auto fichas = cards::groupCards(m_context.school, m_context.schoolYear, numeros);
            Procesando->hide();
            return cards::printCards(fichas);
        },
        tz::ui::fullPreview(), this,
        tz::data::reportTitle(QStringLiteral("Fichas del alumnado"), CBgrupo->currentText()));
    Procesando->hide();
}

void TFrmAsignaAlugru::BtnImprifoClick() {
    if (CBgrupo->currentIndex() < 0)
        return;
    const QString grupo = CBgrupo->currentText();
    tz::ui::showReport(
        [&] {
            return cards::printPhotoAuthorisations(
                cards::yearStudents(m_context.school, m_context.schoolYear, grupo), grupo);
        },
        tz::ui::fullPreview(), this,
        tz::data::reportTitle(QStringLiteral("Autorización del uso de fotos"), grupo));
}
