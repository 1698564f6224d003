/*
 * Lets the user pick a school year for a course's individualised evaluation and then opens the
 * entry window for it. The constructor fills the year combo from the level and the current school
 * year; CALIFICAR or FECHA del acta builds an EntryRequest from the labels and the combo and runs
 * TFrmevaindi2 modally in the matching mode.
 */
#include "tfrmevalind.h"

#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "tfrmevaindi2.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using tz::individualeval::EntryRequest;
using tz::individualeval::Level;

TFrmEvalind::TFrmEvalind(const RunContext& context, Level level, QWidget* parent)
    : QDialog(parent), m_context(context), m_level(level) {
    setObjectName(QStringLiteral("TFrmEvalind"));
    setWindowTitle(QStringLiteral("Evaluación individualizada LOMCE"));

    // Lanno160 carries the run's current school year, later passed as the request's current year
    // and used to list the years.
    Lanno160 = tz::ui::named(new QLabel(m_context.schoolYear, this), "Lanno160");
    Lnivel = tz::ui::named(new QLabel(tz::individualeval::levelDigit(level), this), "Lnivel");
    auto* nivel = new QLabel(QStringLiteral("P") + Lnivel->text(), this);
    for (QLabel* bold : {Lanno160, nivel}) {
        QFont font = bold->font();
        font.setBold(true);
        font.setPointSize(font.pointSize() + 2);
        bold->setFont(font);
    }
    // Lnivel stays hidden: its digit is shown through the "P" label, and BtnCalificarClick checks
    // its text.
    Lnivel->hide(); // shown after the fixed "P"
    cba = tz::ui::named(new QComboBox(this), "cba");
    BtnCalificar = tz::ui::named(new QPushButton(QStringLiteral("CALIFICAR"), this), "BtnCalificar");
    BtnFecha = tz::ui::named(new QPushButton(QStringLiteral("FECHA del acta"), this), "BtnFecha");
    BtnSalir = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "BtnSalir");

    auto* titulo = new QHBoxLayout;
    titulo->addWidget(new QLabel(QStringLiteral("Evaluación individualizada del curso:"), this));
    titulo->addWidget(nivel);
    titulo->addStretch(1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Curso académico actual"), Lanno160);
    form->addRow(QStringLiteral("Curso académico"), cba);
    auto* botones = new QHBoxLayout;
    botones->addWidget(BtnCalificar);
    botones->addWidget(BtnFecha);
    botones->addStretch(1);
    botones->addWidget(BtnSalir);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titulo);
    layout->addLayout(form);
    layout->addLayout(botones);

    connect(BtnCalificar, &QPushButton::clicked, this, &TFrmEvalind::BtnCalificarClick);
    connect(BtnFecha, &QPushButton::clicked, this, &TFrmEvalind::BtnFechaClick);
    connect(BtnSalir, &QPushButton::clicked, this, &QDialog::close);
    Rellenarcombo();
}

void TFrmEvalind::Rellenarcombo() {
    cba->clear();
    cba->addItems(tz::individualeval::schoolYears(m_level, Lanno160->text()));
    // Index -1 leaves no year chosen until the user picks one.
    cba->setCurrentIndex(-1);
}

void TFrmEvalind::BtnCalificarClick() {
    if (Lnivel->text().isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("seleccione un curso"));
        return;
    }
    if (cba->currentIndex() < 0) {
        Avisos::current().inform(this, QStringLiteral("seleccione un curso académico"));
        return;
    }
    Cargon(QStringLiteral("CAL"));
}

// Unlike CALIFICAR, no year is required: with none chosen the data year is empty, so
// EntryRequest::isCurrent is false.
void TFrmEvalind::BtnFechaClick() {
    Cargon(QStringLiteral("FEC"));
}

// Any mode other than "FEC" opens Calificar; exec blocks until the entry window closes, and that
// window, built on the stack, is destroyed when this returns.
void TFrmEvalind::Cargon(const QString& modo) {
    const EntryRequest request{m_level, Lanno160->text(),
                               cba->currentIndex() < 0 ? QString() : cba->currentText()};
    TFrmevaindi2 entry(m_context, request,
                       modo == u"FEC" ? TFrmevaindi2::Modo::Fecha : TFrmevaindi2::Modo::Calificar, this);
    entry.exec();
}
