/*
 * A window that edits one SingleText section for one student. The constructor builds labels, the
 * limited text box and three buttons, then FormShow ensures the student's row exists and loads its
 * text. display() records whether a row exists and the stored text. store() and the clear button
 * keep that stored text in step after each successful write, and hasUnsavedText() compares the box
 * against it. Without a row the box is disabled and every write is skipped.
 */
#include "singletexteditor.h"

#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/limitedtextedit.h"
#include "platform/ui/named.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tz::stagereports {

namespace {

struct Captions {
    QString title;
    QString heading;
    QString save;
    const char* saveName;
    const char* clearName;
};

Captions captionsOf(SingleText kind) {
    switch (kind) {
    case SingleText::OtherAspects:
        return {QStringLiteral("OTROS ASPECTOS RELEVANTES SOBRE SU EVOLUCIÓN DURANTE EL CICLO"),
                QStringLiteral("INFORME FIN DE CICLO"), QStringLiteral("GRABAR"), "RzButton3", "RzButton4"};
    case SingleText::CycleMeasures:
        return {QStringLiteral(
                    "Medidas de atención a las diferencias individuales- Informe fin de  ciclo LOMLOE"),
                QStringLiteral("INFORME FIN DE CICLO"), QStringLiteral("GRABAR MODIFICACIONES"),
                "Btn_Valorar", "BtnBorra"};
    case SingleText::StageMeasures:
        // StageMeasures, and any value not named above, take the return after the switch.
        break;
    }
    return {QStringLiteral("Medidas educativas propuestas - informe fin de etapa LOMLOE"),
            QStringLiteral("INFORME FIN DE ETAPA"), QStringLiteral("GRABAR MODIFICACIONES"), "Btn_Valorar",
            "BtnBorra"};
}

QPushButton* button(const QString& caption, QWidget* parent, const char* name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    // Auto-default off so the button does not become a dialog's default button when it has focus.
    b->setAutoDefault(false);
    return b;
}

} // namespace

QString SingleTextEditor::designName(SingleText kind) {
    switch (kind) {
    case SingleText::OtherAspects:
        return QStringLiteral("TFrmevaindi");
    case SingleText::CycleMeasures:
        return QStringLiteral("TFrmPropuesta");
    case SingleText::StageMeasures:
        break;
    }
    return QStringLiteral("TFrmPropuesta1");
}

SingleTextEditor::SingleTextEditor(const QSqlDatabase& report, SingleText kind, const SectionStudent& student,
                                   QWidget* parent)
    : SectionEditor(captionsOf(kind).save, parent), m_report(report), m_kind(kind), m_student(student) {
    const Captions captions = captionsOf(kind);
    setObjectName(designName(kind));
    setWindowTitle(captions.title);
    resize(860, 560);

    Lnumero1 = tz::ui::hiddenLabel(this, QStringLiteral("Lnumero1"), student.numero);
    lanno801 = tz::ui::named(new QLabel(student.schoolYear, this), "lanno801");
    Luno1 = tz::ui::named(new QLabel(student.alumno, this), "Luno1");
    Lcurso1 = tz::ui::hiddenLabel(this, QStringLiteral("Lcurso1"), student.curso);
    heading = tz::ui::named(new QLabel(captions.heading, this), "Lcabecera");
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    Luno1->setFont(bold);

    texto = tz::ui::named(new LimitedTextEdit(kLimiteTextoUnico, this), "DBMemo1");
    texto->setAccessibleName(captions.title);
    grabar = button(captions.save, this, captions.saveName);
    borrar = button(QStringLiteral("BORRAR  TEXTO"), this, captions.clearName);
    BtnSalir = button(QStringLiteral("SALIR"), this, "BtnSalir");

    auto* cabecera = new QGridLayout;
    cabecera->addWidget(heading, 0, 0, 1, 2);
    cabecera->addWidget(lanno801, 0, 2, Qt::AlignRight);
    cabecera->addWidget(new QLabel(QStringLiteral("Alumno/a:"), this), 1, 0);
    cabecera->addWidget(Luno1, 1, 1, 1, 2);
    // Only the name column stretches, keeping the heading at the left and the year at the right
    // edge.
    cabecera->setColumnStretch(1, 1);
    auto* botones = new QHBoxLayout;
    botones->addWidget(grabar);
    botones->addWidget(borrar);
    botones->addStretch(1);
    botones->addWidget(BtnSalir);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    // Stretch 1 gives the text box all spare height.
    layout->addWidget(texto, 1);
    // The box's limit is kLimiteTextoUnico; this caption spells out 2500 by hand and must change
    // with it.
    layout->addWidget(new QLabel(QStringLiteral("( 2500 caracteres )"), this));
    layout->addLayout(botones);

    connect(grabar, &QPushButton::clicked, this, &SingleTextEditor::GrabarClick);
    connect(borrar, &QPushButton::clicked, this, &SingleTextEditor::BorrarClick);
    connect(BtnSalir, &QPushButton::clicked, this, &SingleTextEditor::BtnSalirClick);

    // Runs last: display() writes into texto, which must exist by now.
    FormShow();
}

void SingleTextEditor::FormShow() {
    try {
        ensureSingleText(m_report, m_kind, m_student.anno(), m_student.numero);
        display(singleText(m_report, m_kind, m_student.anno(), m_student.numero));
    } catch (const tz::Error& error) {
        // On any failure the box is emptied and disabled, so nothing is edited against an unknown
        // row.
        display(std::nullopt);
        Avisos::current().error(this, error.message());
    }
}

void SingleTextEditor::display(const std::optional<std::optional<QString>>& text) {
    // A stage-measures student with other measure rows has no row here: nothing to edit.
    m_hasRow = text.has_value();
    // A cleared (NULL) text shows as empty and becomes the stored value, so an empty box does not
    // count as unsaved.
    m_stored = m_hasRow ? text->value_or(QString()) : QString();
    texto->setText(m_stored);
    texto->setEnabled(m_hasRow);
}

bool SingleTextEditor::hasUnsavedText() const {
    return m_hasRow && texto->text() != m_stored;
}

void SingleTextEditor::storeUnsavedText() {
    // The result is dropped; store() has already shown any failure to the user.
    store();
}

bool SingleTextEditor::store() {
    if (!m_hasRow)
        return false;
    // Passed as an engaged optional, so an empty box stores an empty string, not the NULL that
    // BorrarClick writes.
    const QString text = texto->text();
    try {
        saveSingleText(m_report, m_kind, m_student.anno(), m_student.numero, text);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return false;
    }
    // Updated only after a successful save, so after a failed save the text still counts as
    // unsaved.
    m_stored = text;
    return true;
}

void SingleTextEditor::GrabarClick() {
    store();
}

void SingleTextEditor::BorrarClick() {
    if (!m_hasRow)
        return;
    try {
        // Writes NULL at once, without asking; the stored value and the box are cleared only once
        // the write succeeds.
        saveSingleText(m_report, m_kind, m_student.anno(), m_student.numero, std::nullopt);
        m_stored.clear();
        texto->setText(QString());
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void SingleTextEditor::BtnSalirClick() {
    leave();
}

} // namespace tz::stagereports
