#include "tfrmestadiscen.h"

#include "data/reporttitle.h"
#include "data/rutinas.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"
#include "resultstatistics.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace tz::statistics;

namespace {

// Whether the school has the free-configuration area: read each time the window shows, kept for
// the run when the school's keys do not say.
bool g_libreConfiguracion = false;

} // namespace

TFrmESTADIScen::TFrmESTADIScen(const RunContext& context, Informe informe, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_context(context) {
    setObjectName(QStringLiteral("TFrmESTADIScen"));
    setWindowTitle(QStringLiteral("Estadística de resultados"));
    lanno88 = tz::ui::named(new QLabel(this), "lanno88");
    auto* panel = tz::ui::named(new QGroupBox(QStringLiteral("EVALUACIÓN"), this), "P1");
    auto* panelLayout = new QHBoxLayout(panel);
    CBe = tz::ui::named(new QComboBox(panel), "CBe");
    CBe->setAccessibleName(QStringLiteral("EVALUACIÓN"));
    CBe->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                   QStringLiteral("F"), QStringLiteral("R")});
    CBe->setCurrentIndex(-1);
    panelLayout->addWidget(CBe);
    Btn_Aprosus = tz::ui::named(new QPushButton(QStringLiteral("IMPRIMIR"), this), "Btn_Aprosus");
    Btn_imppri = tz::ui::named(new QPushButton(QStringLiteral("IMPRIMIR"), this), "Btn_imppri");
    Btn_impeso = tz::ui::named(new QPushButton(QStringLiteral("IMPRIMIR"), this), "Btn_impeso");
    RzBitBtn1 = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "RzBitBtn1");
    RzBitBtn1->setDefault(true);
    laviso = tz::ui::named(new QLabel(QStringLiteral("Se está procesando la información."), this), "laviso");
    laviso->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    laviso->hide();
    // The secondary distribution has no command that reaches it.
    Btn_impeso->hide();
    Btn_Aprosus->setVisible(informe == Informe::Aprobados);
    Btn_imppri->setVisible(informe == Informe::Primaria);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(panel);
    buttons->addWidget(Btn_Aprosus);
    buttons->addWidget(Btn_imppri);
    buttons->addWidget(Btn_impeso);
    buttons->addStretch(1);
    buttons->addWidget(RzBitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lanno88);
    layout->addLayout(buttons);
    layout->addWidget(laviso);

    connect(Btn_Aprosus, &QPushButton::clicked, this, &TFrmESTADIScen::Btn_AprosusClick);
    connect(Btn_imppri, &QPushButton::clicked, this, &TFrmESTADIScen::Btn_imppriClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmESTADIScen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmESTADIScen::FormShow() {
    lanno88->setText(rutinas::annoAcademico(m_context.school));
    CBe->setFocus();
    g_libreConfiguracion = libreConfiguracion(m_context.school, g_libreConfiguracion);
}

void TFrmESTADIScen::aviso(bool shown) {
    laviso->setVisible(shown);
    QApplication::processEvents();
}

void TFrmESTADIScen::Btn_AprosusClick() {
    QApplication::processEvents();
    const QString evaluacion = CBe->currentText();
    if (evaluacion.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("NO HAY EVALUACIÓN SELECCIONADA"));
        return;
    }
    aviso(true);
    QList<ResultRow> rows;
    try {
        rows = aprobadosSuspensos(m_context.school, lanno88->text(), evaluacion, g_libreConfiguracion);
    } catch (const tz::Error& error) {
        aviso(false);
        Avisos::current().error(this, error.message());
        return;
    }
    aviso(false);
    tz::ui::showReport([&] { return informeAprobados(rows, evaluacion); }, tz::ui::shortPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Aprobados y suspensos"), {}, evaluacion));
}

void TFrmESTADIScen::Btn_imppriClick() {
    const QString evaluacion = CBe->currentText();
    if (evaluacion.isEmpty() || evaluacion == u"R") {
        Avisos::current().inform(this, QStringLiteral("Dato INCORRECTO en la evaluación"));
        CBe->setCurrentIndex(-1);
        return;
    }
    Distribution distribution;
    try {
        const CourseList courses = cursosPrimaria(m_context.school, lanno88->text());
        if (courses.count > 6) {
            Avisos::current().inform(this,
                                     QStringLiteral("Número de cursos INCORRECTO en educación primaria"));
            return;
        }
        if (courses.count == 0) {
            Avisos::current().inform(
                this, QStringLiteral("No hay alumnos matriculados en cursos de educación primaria"));
            return;
        }
        aviso(true);
        distribution = distribucionPrimaria(m_context.school, lanno88->text(), evaluacion,
                                            g_libreConfiguracion, courses.cursos);
    } catch (const tz::Error& error) {
        aviso(false);
        Avisos::current().error(this, error.message());
        return;
    }
    aviso(false);
    for (const QString& warning : std::as_const(distribution.avisos))
        Avisos::current().warn(this, warning);
    tz::ui::showReport(
        [&] { return informeDistribucion(distribution.rows, evaluacion); }, tz::ui::shortPreview(), this,
        tz::data::reportTitle(QStringLiteral("Resultados por cursos y áreas"), {}, evaluacion));
}
