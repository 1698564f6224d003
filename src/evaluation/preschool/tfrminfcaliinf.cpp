/*
 * Prints a blank grading template for the teacher's pre-school group. On first show it reads the
 * centre name and the teacher's group and course. Choosing an evaluation sets the title and
 * enables printing. The evaluation combo stays disabled unless a course was found, and printing
 * stays disabled until an evaluation is chosen, so a print always carries a course and an
 * evaluation.
 */
#include "tfrminfcaliinf.h"

#include "data/reporttitle.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolreports.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/showreport.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlQuery>

Tfrminfcaliinf::Tfrminfcaliinf(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("Tfrminfcaliinf"));
    setWindowTitle(QStringLiteral("Plantilla para calificaciones infantil"));
    lblGrupo = new QLabel(this);
    lblGrupo->setObjectName(QStringLiteral("lblGrupo"));
    lblCurso = new QLabel(this);
    lblCurso->setObjectName(QStringLiteral("lblCurso"));
    lblTitulo = new QLabel(this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    CBeval = new QComboBox(this);
    CBeval->setObjectName(QStringLiteral("CBeval"));
    CBeval->addItems(tz::preschool::preschoolEvaluations());
    // With no evaluation chosen at start, printing is only enabled by the change handler once the
    // user picks one.
    CBeval->setCurrentIndex(-1);
    CBeval->setEnabled(false);
    btnImprimir = new QPushButton(QStringLiteral("Imprimir "), this);
    btnImprimir->setObjectName(QStringLiteral("btnImprimir"));
    btnImprimir->setEnabled(false);
    btnSalir = new QPushButton(QStringLiteral("SALIR"), this);
    btnSalir->setObjectName(QStringLiteral("btnSalir"));
    connect(CBeval, &QComboBox::currentIndexChanged, this, &Tfrminfcaliinf::CBevalChange);
    connect(btnImprimir, &QPushButton::clicked, this, &Tfrminfcaliinf::btnImprimirClick);
    connect(btnSalir, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QGridLayout(this);
    auto* groupLabel = new QLabel(QStringLiteral("Grupo"), this);
    groupLabel->setBuddy(lblGrupo);
    auto* courseLabel = new QLabel(QStringLiteral("Curso"), this);
    courseLabel->setBuddy(lblCurso);
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBeval);
    layout->addWidget(groupLabel, 0, 0);
    layout->addWidget(lblGrupo, 0, 1);
    layout->addWidget(courseLabel, 1, 0);
    layout->addWidget(lblCurso, 1, 1);
    layout->addWidget(evalLabel, 2, 0);
    layout->addWidget(CBeval, 2, 1);
    layout->addWidget(lblTitulo, 3, 0, 1, 2);
    layout->addWidget(btnImprimir, 4, 0);
    layout->addWidget(btnSalir, 4, 1);
}

void Tfrminfcaliinf::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The guard makes FormShow run only on the first show, not each time the hidden dialog is
    // shown again.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tfrminfcaliinf::FormShow() {
    lblTitulo->clear();
    lblCurso->clear();
    try {
        QSqlQuery centre = tz::db::run(m_context.school, QStringLiteral("SELECT deno FROM d_gene LIMIT 1"));
        // When d_gene has no row, the centre name from the run context is used instead.
        m_centreName = centre.next() ? centre.value(0).toString() : m_context.centreName;
        // Group and course for the teacher in the context's start year; an exception here leaves
        // both labels as they were cleared above.
        const tz::preschool::PreschoolGroup group =
            tz::preschool::teacherPreschoolGroup(m_context.school, m_context.dni, m_context.startYear());
        lblCurso->setText(group.curso);
        lblGrupo->setText(group.grupo);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // An empty course, whether not found or after an error, keeps the evaluation combo disabled
    // and warns the teacher.
    CBeval->setEnabled(!lblCurso->text().isEmpty());
    if (lblCurso->text().isEmpty())
        Avisos::current().warn(this, QStringLiteral("El profesor no tiene grupo definido"));
}

void Tfrminfcaliinf::CBevalChange(int index) {
    // The title follows the chosen evaluation; index -1 leaves printing disabled.
    lblTitulo->setText(tz::preschool::blankSheetTitle(CBeval->itemText(index)));
    btnImprimir->setEnabled(index >= 0);
}

void Tfrminfcaliinf::btnImprimirClick() {
    // The school year comes from the context, course and group from the labels filled at first
    // show, and the centre name from that same lookup.
    const tz::preschool::BlankSheetRequest request{m_context.schoolYear, lblCurso->text(), lblGrupo->text(),
                                                   CBeval->currentText(), m_centreName};
    const QSqlDatabase db = m_context.school;
    tz::ui::showReport([db, request] { return tz::preschool::blankSheet(db, request); },
                       tz::ui::fullPreview(), this,
                       tz::data::reportTitle(QStringLiteral("Plantilla de calificaciones"), lblGrupo->text(),
                                             CBeval->currentText()));
}
