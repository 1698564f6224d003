/*
 * Modal dialog that shows the evaluation dates of the context's school year in a read-only table.
 * The constructor builds the year label row, the grid over an EvaluationDatesModel and the exit
 * button. The dates are read once, on the first show, by FormShow, which on a tz::Error empties
 * the model and reports the message.
 */
#include "tfrmevalfechas.h"

#include "evaluation/primary/evaluationdates.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"

#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using tz::evaluation::primary::EvaluationDatesModel;

TFrmEvalFechas::TFrmEvalFechas(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmEvalFechas"));
    setWindowTitle(QStringLiteral("Fechas de evaluación"));
    setModal(true);

    Label2 = tz::ui::named(new QLabel(QStringLiteral("Curso académico"), this), "Label2");
    // Shows the school year of the RunContext copied at construction.
    DBText1 = tz::ui::named(new QLabel(m_context.schoolYear, this), "DBText1");
    QFont bold = DBText1->font();
    bold.setBold(true);
    DBText1->setFont(bold);

    m_fechas = new EvaluationDatesModel(this);
    DBGrid1 = tz::ui::named(new QTableView(this), "DBGrid1");
    DBGrid1->setModel(m_fechas);
    // NoEditTriggers keeps the grid read-only.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    BitBtn1 = tz::ui::named(new QPushButton(QStringLiteral("&Salir"), this), "BitBtn1");
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);

    auto* year = new QHBoxLayout;
    year->addWidget(Label2);
    year->addWidget(DBText1);
    year->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(year);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(560, 420);
}

void TFrmEvalFechas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs again each time the dialog is shown. Without this flag the dates would be
    // reread, and any error repeated, on every show.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmEvalFechas::FormShow() {
    try {
        // The dates are requested for the context's school and school year.
        m_fechas->setDates(tz::evaluation::primary::evaluationDates(m_context.school, m_context.schoolYear));
    } catch (const tz::Error& error) {
        // Leaves the grid with no rows before the error message appears.
        m_fechas->setDates({});
        Avisos::current().error(this, error.message());
    }
}
