/*
 * Collects a school year, course, group and evaluation, then prints a blank grading list for them.
 * The constructor builds and lays out the widgets, hiding the course choice in PorGrupo mode and
 * the subject-header checkbox in Competencias mode. The first show fills either the groups or the
 * courses. Picking a course reloads that course's groups. The print button runs prepara, which
 * checks the choices, gets the permitted students' lines from lineasLista and builds the document
 * with listaAreas or listaCompetencias; the result goes to a full preview. Query failures arrive
 * as tz::Error and are shown in an error message.
 */
#include "tfrmprilistado0.h"

#include "data/reporttitle.h"
#include "data/rutinas.h"
#include "data/tdatamodulealumnos.h"
#include "figures.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QVBoxLayout>

using namespace tz::statistics;

TFrmPriListado0::TFrmPriListado0(const RunContext& context, ListMode mode, QWidget* parent)
    : QDialog(parent), m_context(context), m_mode(mode) {
    setObjectName(QStringLiteral("TFrmPriListado0"));
    setWindowTitle(mode == ListMode::Competencias
                       ? QStringLiteral("Listado para calificaciones por competencias")
                       : QStringLiteral("Listado para calificaciones por materias PRIMARIA"));
    // A hidden label holding the mode's one-letter code: "G" for PorCursoYGrupo, "S" for PorGrupo
    // and "C" otherwise.
    Matcom = tz::ui::hiddenLabel(this, "Matcom",
                                 mode == ListMode::PorCursoYGrupo ? QStringLiteral("G")
                                 : mode == ListMode::PorGrupo     ? QStringLiteral("S")
                                                                  : QStringLiteral("C"));
    // Every query below takes its year from this label's text, so it must hold the run context's
    // school year.
    Lanno143 = tz::ui::named(new QLabel(context.schoolYear, this), "Lanno143");
    Label5 = tz::ui::named(new QLabel(QStringLiteral("CURSO"), this), "Label5");
    CBClispri = tz::ui::named(new QComboBox(this), "CBClispri");
    Label5->setBuddy(CBClispri);
    auto* groupLabel = new QLabel(QStringLiteral("GRUPO"), this);
    CBGlispri = tz::ui::named(new QComboBox(this), "CBGlispri");
    groupLabel->setBuddy(CBGlispri);
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    CBElispri = tz::ui::named(new QComboBox(this), "CBElispri");
    // Evaluations 1 to 4 and "F". Index -1 leaves none selected, so prepara's empty check forces
    // the user to pick one.
    CBElispri->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                         QStringLiteral("F")});
    CBElispri->setCurrentIndex(-1);
    evalLabel->setBuddy(CBElispri);
    cbmat = tz::ui::named(new QCheckBox(QStringLiteral("Con materias en la cabecera"), this), "cbmat");
    Rgorden = tz::ui::named(new QGroupBox(QStringLiteral("Ordenación"), this), "Rgorden");
    orden = new QButtonGroup(this);
    auto* ordenLayout = new QVBoxLayout(Rgorden);
    for (const QString& text : {QStringLiteral("Por apellidos"), QStringLiteral("Por curso y apellidos")}) {
        auto* button = new QRadioButton(text, Rgorden);
        // Ids follow insertion order, so "Por apellidos" is 0 and "Por curso y apellidos" is 1;
        // prepara tests for id 1.
        orden->addButton(button, int(orden->buttons().size()));
        ordenLayout->addWidget(button);
    }
    orden->button(0)->setChecked(true);
    BtnImpril = tz::ui::named(new QPushButton(QStringLiteral("IMPRIMIR"), this), "BtnImpril");
    BtnImpril->setDefault(true);
    RzBitBtn1 = tz::ui::named(new QPushButton(QStringLiteral("SALIR"), this), "RzBitBtn1");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Año académico:"), this), 0, 0);
    grid->addWidget(Lanno143, 0, 1);
    grid->addWidget(Label5, 1, 0);
    grid->addWidget(CBClispri, 1, 1);
    grid->addWidget(groupLabel, 2, 0);
    grid->addWidget(CBGlispri, 2, 1);
    grid->addWidget(evalLabel, 3, 0);
    grid->addWidget(CBElispri, 3, 1);
    grid->addWidget(cbmat, 4, 0, 1, 2);
    // The ordering box spans rows 0 to 3 of column 2, beside the labelled choices.
    grid->addWidget(Rgorden, 0, 2, 4, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnImpril);
    buttons->addWidget(RzBitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // PorGrupo lists a group whatever its courses, so the course combo and its label stay hidden
    // and prepara does not require a course.
    if (mode == ListMode::PorGrupo) {
        CBClispri->hide();
        Label5->hide();
    }
    if (mode == ListMode::Competencias)
        cbmat->hide();

    // activated is emitted only for a user choice. The group list is rebuilt for the new course
    // and left with no selection, so a group from the previous course cannot be printed.
    connect(CBClispri, &QComboBox::activated, this, [this] {
        CBClispriExit();
        CBGlispri->setCurrentIndex(-1);
    });
    connect(BtnImpril, &QPushButton::clicked, this, &TFrmPriListado0::BtnImprilClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TFrmPriListado0::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A show event arrives on every show. The flag keeps FormShow to the first one, so later shows
    // do not reload the lists and wipe the user's choices.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrmPriListado0::FormShow() {
    try {
        // PorGrupo loads the groups directly and offers the ordering box, starting with the
        // subject header unchecked. The other modes load courses, and groups arrive only after a
        // course is chosen.
        if (m_mode == ListMode::PorGrupo) {
            cbmat->setChecked(false);
            cargagrupospri();
            Rgorden->show();
        } else {
            Rgorden->hide();
            cargarcursos();
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmPriListado0::cargarcursos() {
    CBClispri->clear();
    QSqlQuery q = m_context.alumnos->qryCursosNEW(Lanno143->text());
    while (q.next()) {
        const QString curso = q.value(QStringLiteral("curso")).toString().trimmed();
        // Only courses starting with 'P' are offered, plus those starting with 'S' in Competencias
        // mode: "P3" always passes, "S1" only for competences, "I5" never.
        if (curso.startsWith(u'P') || (m_mode == ListMode::Competencias && curso.startsWith(u'S')))
            CBClispri->addItem(curso);
    }
    CBClispri->setCurrentIndex(-1);
}

void TFrmPriListado0::cargagrupospri() {
    CBGlispri->clear();
    QSqlQuery q = m_context.alumnos->QrygruposPri(Lanno143->text());
    while (q.next())
        CBGlispri->addItem(q.value(QStringLiteral("grupo")).toString().trimmed());
    CBGlispri->setCurrentIndex(-1);
}

void TFrmPriListado0::CBClispriExit() {
    CBGlispri->clear();
    try {
        // The course goes to the query in upper case; only groups of that year and course are
        // listed.
        QSqlQuery q = m_context.alumnos->qryCurGruactas(Lanno143->text(), CBClispri->currentText().toUpper());
        while (q.next())
            CBGlispri->addItem(q.value(QStringLiteral("grupo")).toString().trimmed());
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    // Runs even after a failed query, so the group combo never keeps a selection from an earlier
    // course.
    CBGlispri->setCurrentIndex(-1);
}

std::optional<tz::report::ReportDocument> TFrmPriListado0::prepara() {
    // Course and group are upper-cased for the queries; the evaluation keeps the combo's text
    // ("1".."4" or "F").
    const QString curso = CBClispri->currentText().toUpper();
    const QString grupo = CBGlispri->currentText().toUpper();
    const QString evaluacion = CBElispri->currentText();
    // PorGrupo needs only group and evaluation; the other modes also need a course.
    if (m_mode == ListMode::PorGrupo) {
        if (grupo.isEmpty() || evaluacion.isEmpty()) {
            Avisos::current().inform(this, QStringLiteral("Falta el dato del grupo o el de la evaluación"));
            return std::nullopt;
        }
    } else if (curso.isEmpty() || grupo.isEmpty() || evaluacion.isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("Se deben completar todos los datos"));
        return std::nullopt;
    }
    const QString anno = Lanno143->text();
    // The personal data: only the students this teacher may see.
    const QList<ClassListLine> lines =
        lineasLista(m_context.school,
                    {m_mode, anno, curso, grupo, m_mode == ListMode::PorGrupo && orden->checkedId() == 1});
    ClassListHeading heading;
    heading.gru = grupo;
    heading.eval = etiquetaEvaluacion(evaluacion);
    heading.anoa = anno;
    // The second character of the group (PorGrupo) or of the course is passed on: course "P3"
    // gives "3".
    heading.cur = sabercurso(grupo, (m_mode == ListMode::PorGrupo ? grupo : curso).mid(1, 1));
    // When esGrupoMixto answers "S", the course label is replaced with "Grupo Mixto".
    if (m_mode == ListMode::PorGrupo && rutinas::esGrupoMixto(m_context.school, grupo, anno) == u"S")
        heading.cur = QStringLiteral("Grupo Mixto");
    // The area modes stop here; cbmat decides whether the subjects appear in the header.
    if (m_mode != ListMode::Competencias)
        return listaAreas(lines, heading, cbmat->isChecked());
    // The law is looked up with the year's first four characters ("2023" from "2023/2024"). Both
    // the competence scale and the competence list depend on it.
    const QString ley = rutinas::leyCurso(curso, anno.left(4));
    heading.escacom = escalaCompetencias(m_context.school, ley);
    return listaCompetencias(lines, heading, ley);
}

void TFrmPriListado0::BtnImprilClick() {
    std::optional<tz::report::ReportDocument> document;
    try {
        // Any query inside prepara can throw. The error is shown and nothing is printed.
        document = prepara();
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
        return;
    }
    // An empty result means a choice was missing, and prepara has already told the user.
    if (!document)
        return;
    const QString what = m_mode == ListMode::Competencias
                             ? QStringLiteral("Lista para calificar competencias")
                             : QStringLiteral("Lista para calificaciones");
    // The factory moves the prepared document out of the local optional, which lives until
    // showReport returns. The title repeats the chosen group and evaluation.
    tz::ui::showReport(
        [&] { return std::move(*document); }, tz::ui::fullPreview(), this,
        tz::data::reportTitle(what, CBGlispri->currentText().toUpper(), CBElispri->currentText()));
}
