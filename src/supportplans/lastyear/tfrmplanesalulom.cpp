/*
 * A modal dialog that lists a student's plans from last year's plan file. It can open one
 * read-only in the plan viewer or copy one into the current group's file. The constructor builds
 * the widgets and defers loading to FormShow, which opens last year's file read-only into
 * m_lastYear and fills the grid from m_plans. The viewer and the copy both read through
 * m_lastYear, and both buttons act on currentRow(), an index into m_plans. A successful copy
 * records m_copied and closes the dialog, so openLastYearPlans can return it.
 */
#include "tfrmplanesalulom.h"

#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "tfrmplaneslomloeh.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace tz::supportplans;

Tfrmplanesalulom::Tfrmplanesalulom(const RunContext& context, PlanDatabase& plans,
                                   const LastYearPlansRequest& request, QWidget* parent)
    : QDialog(parent), m_context(context), m_current(plans), m_request(request) {
    setObjectName(QStringLiteral("Tfrmplanesalulom"));
    setWindowTitle(QStringLiteral("Planes LOMLOE del alumno"));
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Alumno:"), this));
    lblalumno = new QLabel(request.alumno, this);
    lblalumno->setObjectName(QStringLiteral("lblalumno"));
    header->addWidget(lblalumno, 1);
    layout->addLayout(header);

    grid = new QTableWidget(0, 2, this);
    grid->setObjectName(QStringLiteral("DBGrid1"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Año"), QStringLiteral("Tipo de plan")});
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->hide();
    grid->setAccessibleName(QStringLiteral("Planes del alumno"));
    layout->addWidget(grid, 1);
    emptyNote = new QLabel(QStringLiteral("No hay planes en el histórico"), this);
    emptyNote->setObjectName(QStringLiteral("emptyNote"));
    layout->addWidget(emptyNote);

    auto* buttons = new QHBoxLayout;
    btnver = new QPushButton(QStringLiteral("Ver modelo"), this);
    btnver->setObjectName(QStringLiteral("btnver"));
    btncopiar = new QPushButton(QStringLiteral("Copiar plan en el curso actual"), this);
    btncopiar->setObjectName(QStringLiteral("btncopiar"));
    btncerrar = new QPushButton(QStringLiteral("SALIR"), this);
    btncerrar->setObjectName(QStringLiteral("btncerrar"));
    for (QPushButton* button : {btnver, btncopiar, btncerrar}) {
        // Auto-default is turned off on every button, so pressing Enter in the dialog does not
        // press any of them.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    // Index 2 falls between the copy button and SALIR, so the stretch pushes SALIR to the far
    // right.
    buttons->insertStretch(2, 1);
    layout->addLayout(buttons);
    connect(btnver, &QPushButton::clicked, this, &Tfrmplanesalulom::btnverClick);
    connect(btncopiar, &QPushButton::clicked, this, &Tfrmplanesalulom::btncopiarClick);
    connect(btncerrar, &QPushButton::clicked, this, &QDialog::accept);
    connect(grid, &QTableWidget::doubleClicked, this, &Tfrmplanesalulom::btnverClick);
    // The zero-delay timer runs FormShow only once exec() starts processing events, so the loading
    // notices have the shown dialog as parent.
    QTimer::singleShot(0, this, &Tfrmplanesalulom::FormShow);
}

Tfrmplanesalulom::~Tfrmplanesalulom() = default;

void Tfrmplanesalulom::FormShow() {
    // FormShow is public and may be called again; the flag makes it load only once.
    if (m_shown)
        return;
    m_shown = true;
    m_plans.clear();
    // Checking the file first gives a plain notice, instead of the error that opening a missing
    // file read-only would raise.
    if (!QFileInfo(m_request.lastYearFile).isFile()) {
        Avisos::current().inform(this, QStringLiteral("No se ha encontrado archivo con planes."));
    } else {
        try {
            m_lastYear.abre(m_request.lastYearFile, PlanDatabase::Modo::SoloLectura);
            // m_plans is assigned only after both calls succeed, so any error leaves the list
            // empty and the empty note visible.
            m_plans = lastyear::plansOf(m_lastYear, m_request.numero);
        } catch (const tz::Error& error) {
            Avisos::current().error(this, error.message());
        }
    }
    grid->setRowCount(int(m_plans.size()));
    for (int row = 0; row < m_plans.size(); ++row) {
        grid->setItem(row, 0, new QTableWidgetItem(m_plans.at(row).anno));
        grid->setItem(row, 1, new QTableWidgetItem(m_plans.at(row).literal));
    }
    if (!m_plans.isEmpty())
        grid->selectRow(0);
    emptyNote->setVisible(m_plans.isEmpty());
}

int Tfrmplanesalulom::currentRow() const {
    const int row = grid->currentRow();
    // With no current row but plans present, this falls back to the first row; for example, row -1
    // with three plans gives 0. It returns -1 only when the list is empty.
    return row >= 0 && row < m_plans.size() ? row : (m_plans.isEmpty() ? -1 : 0);
}

void Tfrmplanesalulom::btnverClick() {
    const int row = currentRow();
    // With no plans there is nothing to show. This also keeps the viewer away from m_lastYear when
    // opening it failed.
    if (row < 0)
        return;
    const lastyear::StoredPlan& plan = m_plans.at(row);
    PlanEditorRequest request;
    // The school year is built from the plan's start year: anno 2023 gives 2023/2024, and the
    // viewer takes the first four characters back.
    request.schoolYear = plan.anno + u'/' + QString::number(plan.anno.toInt() + 1);
    request.numero = m_request.numero;
    request.tipo = plan.tipo;
    request.programme = plan.literal;
    request.alumno = m_request.alumno;
    try {
        // The viewer reads from m_lastYear, which stays open for the dialog's lifetime; its
        // constructor reads the plan and may throw.
        Tfrmplaneslomloeh viewer(m_context, m_lastYear, request, this);
        viewer.exec();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void Tfrmplanesalulom::btncopiarClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    const lastyear::StoredPlan& plan = m_plans.at(row);
    try {
        const lastyear::CopyOutcome outcome = lastyear::copyPlan(
            m_lastYear, {plan.anno, m_request.numero, plan.tipo}, m_current, m_request.schoolYear.left(4));
        if (outcome == lastyear::CopyOutcome::AlreadyExists) {
            // Nothing was changed: the dialog stays open and m_copied stays empty.
            Avisos::current().inform(this,
                                     QStringLiteral("El plan ya existe. Cierre estas ventanas, seleccione el "
                                                    "plan y ya solo pulse el botón \"ALTA\" para inscribir "
                                                    "al alumno."));
            return;
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        // The dialog stays open and m_copied is not set.
        return;
    }
    m_copied = CopiedPlan{plan.tipo, m_request.numero};
    Avisos::current().inform(this, QStringLiteral("El plan ha sido insertado en el curso actual."));
    // Accepting ends exec() in openLastYearPlans with m_copied already set.
    accept();
}

namespace tz::supportplans {

std::optional<CopiedPlan> openLastYearPlans(QWidget* parent, const RunContext& context, PlanDatabase& plans,
                                            const LastYearPlansRequest& request) {
    // copied() is empty unless btncopiarClick succeeded before the dialog closed.
    Tfrmplanesalulom window(context, plans, request, parent);
    window.exec();
    return window.copied();
}

} // namespace tz::supportplans
