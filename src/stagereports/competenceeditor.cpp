/*
 * Builds the window for one student's eight key-competence texts in the cycle or the stage report,
 * then fills it at once from the report database. The constructor lays out a header with the year
 * and the student, eight limited text boxes in a two-column grid under the headings, and the save
 * and exit buttons, and then calls FormShow. FormShow and store each set m_stored to the texts as
 * last read or saved. hasUnsavedText compares the boxes with m_stored, and storeUnsavedText saves
 * them; both are the SectionEditor overrides.
 */
#include "competenceeditor.h"

#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/limitedtextedit.h"
#include "platform/ui/named.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tz::stagereports {

// Only Cycle gets "Tfrmniveladcomp"; any other kind gets "Tfrmniveladcomp1".
QString CompetenceEditor::designName(CompetenceReport kind) {
    return kind == CompetenceReport::Cycle ? QStringLiteral("Tfrmniveladcomp")
                                           : QStringLiteral("Tfrmniveladcomp1");
}

const QStringList& CompetenceEditor::headings() {
    // Built on first call and shared afterwards; heading i belongs to text box i, named Memo(i+1).
    static const QStringList texts = {
        QStringLiteral("1.- COMPETENCIA EN COMUNICACIÓN LINGÜIÍSTICA"),
        QStringLiteral("2.- COMPETENCIA PLURILINGÜE"),
        QStringLiteral("3.- COMPETENCIA MATEMÁTICA Y COMP. EN CIENCIA, TECN. E INGENIERÍA"),
        QStringLiteral("4.- COMPETENCIA DIGITAL"),
        QStringLiteral("5.- COMPETENCIA PERSONAL, SOCIAL Y DE APRENDER A APRENDER"),
        QStringLiteral("6.- COMPETENCIA CIUDADANA"),
        QStringLiteral("7.- COMPETENCIA EMPRENDEDORA"),
        QStringLiteral("8.- COMPETENCIA EN CONCIENCIA Y EXPRESIÓN CULTURALES"),
    };
    return texts;
}

CompetenceEditor::CompetenceEditor(const QSqlDatabase& report, CompetenceReport kind,
                                   const SectionStudent& student, QWidget* parent)
    : SectionEditor(QStringLiteral("GRABAR  DATOS"), parent), m_report(report), m_kind(kind),
      m_student(student) {
    const bool cycle = kind == CompetenceReport::Cycle;
    setObjectName(designName(kind));
    setWindowTitle(
        cycle ? QStringLiteral("Nivel de adquisición de las competencias CLAVE -Informe fin de CICLO")
              : QStringLiteral("Nivel de adquisición de las competencias CLAVE -Informe fin de ETAPA"));
    resize(1000, 760);

    lanno163 = tz::ui::named(new QLabel(student.schoolYear, this), "lanno163");
    // The student's number is kept in a hidden label, not shown in the layout.
    Lnumero = tz::ui::hiddenLabel(this, QStringLiteral("Lnumero"), student.numero);
    Lalumno = tz::ui::named(new QLabel(student.alumno, this), "Lalumno");
    auto* heading = new QLabel(
        cycle ? QStringLiteral("INFORME FIN DE CICLO") : QStringLiteral("INFORME FIN DE ETAPA"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    Lalumno->setFont(bold);

    auto* boxes = new QWidget(this);
    auto* grid = new QGridLayout(boxes);
    // Each pair of competences shares two grid rows: the title sits at row (i/2)*2 and its box
    // just below, in column i%2. For example, i=5 gives title row 4, box row 5, column 1, so the
    // eight headings fill rows 0 to 7.
    for (int i = 0; i < headings().size(); ++i) {
        auto* title = new QLabel(headings().at(i), boxes);
        auto* box = tz::ui::named(new LimitedTextEdit(kLimiteCompetencia, boxes),
                                  QStringLiteral("Memo%1").arg(i + 1));
        box->setMinimumHeight(90);
        // The buddy and the accessible name tie each box to its heading for keyboard and
        // screen-reader users.
        title->setBuddy(box);
        box->setAccessibleName(headings().at(i));
        grid->addWidget(title, (i / 2) * 2, i % 2);
        grid->addWidget(box, (i / 2) * 2 + 1, i % 2);
        textos.append(box);
    }
    // Eight boxes of at least 90 px each scroll inside the window instead of stretching it.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(boxes);

    BtnGrabCom = tz::ui::named(new QPushButton(QStringLiteral("GRABAR  DATOS"), this), "BtnGrabCom");
    BtnSalir = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "BtnSalir");
    for (QPushButton* b : {BtnGrabCom, BtnSalir})
        b->setAutoDefault(false);

    auto* cabecera = new QGridLayout;
    cabecera->addWidget(heading, 0, 0, 1, 2);
    cabecera->addWidget(lanno163, 0, 2, Qt::AlignRight);
    cabecera->addWidget(new QLabel(QStringLiteral("Alumno/a:"), this), 1, 0);
    cabecera->addWidget(Lalumno, 1, 1, 1, 2);
    cabecera->setColumnStretch(1, 1);
    auto* botones = new QHBoxLayout;
    botones->addWidget(new QLabel(QStringLiteral("(1.000 caracteres por competencia)"), this));
    botones->addStretch(1);
    botones->addWidget(BtnGrabCom);
    botones->addWidget(BtnSalir);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cabecera);
    layout->addWidget(scroll, 1);
    layout->addLayout(botones);

    connect(BtnGrabCom, &QPushButton::clicked, this, &CompetenceEditor::BtnGrabComClick);
    connect(BtnSalir, &QPushButton::clicked, this, &CompetenceEditor::BtnSalirClick);

    // Loading here means the boxes and m_stored are filled before the window is first shown.
    FormShow();
}

void CompetenceEditor::FormShow() {
    QStringList texts;
    // On a read error the message is shown and texts stays empty, so every box is cleared.
    // texts.value(i) also gives an empty string for any box beyond the texts that were read.
    try {
        texts = competenceTexts(m_report, m_kind, m_student.anno(), m_student.numero);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    for (int i = 0; i < textos.size(); ++i)
        textos.at(i)->setText(texts.value(i));
    // Taken back from the boxes rather than from texts, so it holds exactly one entry per box and
    // matches what boxTexts will read later.
    m_stored = boxTexts();
}

QStringList CompetenceEditor::boxTexts() const {
    QStringList texts;
    for (const LimitedTextEdit* box : textos)
        texts.append(box->text());
    return texts;
}

bool CompetenceEditor::hasUnsavedText() const {
    return boxTexts() != m_stored;
}

// store's result is dropped because store has already shown any failure to the user.
void CompetenceEditor::storeUnsavedText() {
    store();
}

void CompetenceEditor::BtnGrabComClick() {
    // The confirmation appears only after a successful save.
    if (store())
        Avisos::current().inform(this, QStringLiteral("Datos grabados correctamente"));
}

// m_stored changes only after a successful save, so after a failure hasUnsavedText still reports
// the texts as unsaved.
bool CompetenceEditor::store() {
    const QStringList texts = boxTexts();
    try {
        saveCompetenceTexts(m_report, m_kind, m_student.anno(), m_student.numero, texts);
    } catch (const CompetenceSaveError& error) {
        // Nothing was changed: the earlier texts are still there.
        Avisos::current().error(this,
                                (error.whileDeleting() ? QStringLiteral("Error al eliminar datos previos.")
                                                       : QStringLiteral("Error al insertar los datos")) +
                                    u'\n' + error.message());
        return false;
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return false;
    }
    m_stored = texts;
    return true;
}

void CompetenceEditor::BtnSalirClick() {
    leave();
}

} // namespace tz::stagereports
