/*
 * Lets the user pick an evaluation and print one result-statistics report. The constructor shows
 * only the print button of the requested report; the secondary distribution is reached only
 * through a hidden action. On first show FormShow() fills the year label and refreshes the shared
 * g_libreConfiguracion flag. Each print handler checks the evaluation and runs the queries with
 * the year in lanno88 while the red processing label shows. It then passes warnings and a preparer
 * to muestra(), or a tz::Error to falla(), both of which hide the label first.
 */
#include "tfrmestadiscen.h"

#include "data/reporttitle.h"
#include "data/rutinas.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"
#include "resultstatistics.h"

#include <QAction>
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
    // No evaluation is selected at first, so currentText() stays empty until the user picks one,
    // which each print handler checks.
    CBe->setCurrentIndex(-1);
    panelLayout->addWidget(CBe);
    Btn_Aprosus = tz::ui::named(new QPushButton(QStringLiteral("IMPRIMIR"), this), "Btn_Aprosus");
    Btn_imppri = tz::ui::named(new QPushButton(QStringLiteral("IMPRIMIR"), this), "Btn_imppri");
    Btn_impeso = tz::ui::named(new QPushButton(QStringLiteral("IMPRIMIR"), this), "Btn_impeso");
    RzBitBtn1 = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "RzBitBtn1");
    RzBitBtn1->setDefault(true);
    laviso = tz::ui::named(new QLabel(QStringLiteral("Se está procesando la información."), this), "laviso");
    laviso->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Shown only while a query runs, through aviso().
    laviso->hide();
    // The secondary distribution has no command that reaches it.
    Btn_impeso->hide();
    // Of the two visible print buttons, only the one of the requested report shows.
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
    connect(Btn_impeso, &QPushButton::clicked, this, &TFrmESTADIScen::Btn_impesoClick);
    // No command shows the secondary distribution's button: its handler stays reachable as a hidden
    // command named after it, as the main window keeps the openers that no item binds.
    auto* impeso = new QAction(QStringLiteral("Btn_impesoClick"), this);
    impeso->setObjectName(QStringLiteral("Btn_impesoClick"));
    impeso->setVisible(false);
    addAction(impeso);
    connect(impeso, &QAction::triggered, this, &TFrmESTADIScen::Btn_impesoClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmESTADIScen::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only the first show reads the year and the key; later shows keep them.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmESTADIScen::FormShow() {
    lanno88->setText(rutinas::annoAcademico(m_context.school));
    CBe->setFocus();
    // The previous value is passed as the fallback, so a school without an OPTAST row keeps what
    // was read before in the run.
    g_libreConfiguracion = libreConfiguracion(m_context.school, g_libreConfiguracion);
}

void TFrmESTADIScen::aviso(bool shown) {
    laviso->setVisible(shown);
    // Lets the label paint before the query blocks the event loop.
    QApplication::processEvents();
}

void TFrmESTADIScen::falla(const tz::Error& error) {
    // The processing label goes before the error message so it does not stay on screen.
    aviso(false);
    Avisos::current().error(this, error.message());
}

void TFrmESTADIScen::muestra(const QStringList& warnings, const tz::ui::ReportPreparer& prepare,
                             const QString& title) {
    aviso(false);
    // Each warning is shown on its own before the preview opens.
    for (const QString& warning : warnings)
        Avisos::current().warn(this, warning);
    tz::ui::showReport(prepare, tz::ui::shortPreview(), this, title);
}

void TFrmESTADIScen::Btn_AprosusClick() {
    QApplication::processEvents();
    const QString evaluacion = CBe->currentText();
    if (evaluacion.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("NO HAY EVALUACIÓN SELECCIONADA"));
        return;
    }
    // Any evaluation in the list is accepted here, "R" included, which the primary distribution
    // refuses.
    aviso(true);
    QList<ResultRow> rows;
    try {
        // The year is the text FormShow() put in the label.
        rows = aprobadosSuspensos(m_context.school, lanno88->text(), evaluacion, g_libreConfiguracion);
    } catch (const tz::Error& error) {
        falla(error);
        return;
    }
    muestra(
        {}, [&] { return informeAprobados(rows, evaluacion); },
        tz::data::reportTitle(QStringLiteral("Aprobados y suspensos"), {}, evaluacion));
}

void TFrmESTADIScen::Btn_imppriClick() {
    const QString evaluacion = CBe->currentText();
    // Unlike the tallies, the primary distribution refuses "R" and clears the choice.
    if (evaluacion.isEmpty() || evaluacion == u"R") {
        Avisos::current().inform(this, QStringLiteral("Dato INCORRECTO en la evaluación"));
        CBe->setCurrentIndex(-1);
        return;
    }
    Distribution distribution;
    try {
        const CourseList courses = cursosPrimaria(m_context.school, lanno88->text());
        // More than six courses leaves cursos empty, so this is tested before the empty case; both
        // return before aviso(true), so the processing label never stays shown.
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
        falla(error);
        return;
    }
    muestra(
        distribution.avisos, [&] { return informeDistribucion(distribution.rows, evaluacion); },
        tz::data::reportTitle(QStringLiteral("Resultados por cursos y áreas"), {}, evaluacion));
}

void TFrmESTADIScen::Btn_impesoClick() {
    const QString evaluacion = CBe->currentText();
    if (evaluacion.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("NO HAY EVALUACIÓN SELECCIONADA"));
        return;
    }
    SecondaryDistribution distribution;
    try {
        const QStringList cursos = cursosSecundaria(m_context.school, lanno88->text());
        if (cursos.isEmpty()) {
            Avisos::current().inform(
                this,
                QStringLiteral("No hay alumnos matriculados en ESO o hay un número incorrecto de cursos"));
            return;
        }
        aviso(true);
        // The secondary distribution does not take the free-configuration flag.
        distribution = distribucionSecundaria(m_context.school, lanno88->text(), evaluacion, cursos);
    } catch (const tz::Error& error) {
        falla(error);
        return;
    }
    muestra(
        distribution.avisos, [&] { return informeDistribucionSecundaria(distribution.rows, evaluacion); },
        tz::data::reportTitle(QStringLiteral("Resultados por cursos y materias"), {}, evaluacion));
}
