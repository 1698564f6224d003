/*
 * Builds the parts the report hubs share: course radio buttons with ids 0 to 5, the student table,
 * the report-section options with their notes, and the competence box. A derived hub places them
 * in two columns by calling header() and then layOut(). listStudents reads the list into m_alumnos
 * and showList shows it. runSectionEditor opens the derived hub's report file and runs the chosen
 * section's editor modally for the current student; printReports hands every listed student to the
 * printing window over that same report file. The derived hub supplies curso(), grupo() and
 * openReportFile().
 */
#include "reporthubparts.h"

#include "competenceeditor.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "singletexteditor.h"
#include "stagereports/printing/tfrmlomceimprefintapa.h"
#include "tfrmtexto1.h"

#include <QButtonGroup>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tz::stagereports {

namespace {

// The editor of one section of the student's report in `report`: the evolution texts, the measures
// (of the stage report when `stage`, of the cycle report otherwise), the other aspects, or the key
// competences (of the stage or the cycle report).
std::unique_ptr<QDialog> sectionEditor(const QSqlDatabase& report, ReportHub::Seccion section, bool stage,
                                       const SectionStudent& student, QWidget* parent) {
    // Competencias, like any value outside the enum, leaves the switch and gets the competence
    // editor, so every path returns an editor.
    switch (section) {
    case ReportHub::Evolucion:
        // The evolution texts have one editor whatever `stage` is.
        return std::make_unique<TFrmTexto1>(report, student, parent);
    case ReportHub::Medidas:
        // `stage` picks the stage measures text or the cycle measures text.
        return std::make_unique<SingleTextEditor>(
            report, stage ? SingleText::StageMeasures : SingleText::CycleMeasures, student, parent);
    case ReportHub::OtrosAspectos:
        return std::make_unique<SingleTextEditor>(report, SingleText::OtherAspects, student, parent);
    case ReportHub::Competencias:
        break;
    }
    return std::make_unique<CompetenceEditor>(
        report, stage ? CompetenceReport::Stage : CompetenceReport::Cycle, student, parent);
}

} // namespace

const QStringList& reportCourseCodes() {
    // Built once, on the first call; each course button's id is its index here, so id 3 is "P4".
    static const QStringList codes{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                                   QStringLiteral("P4"), QStringLiteral("P5"), QStringLiteral("P6")};
    return codes;
}

ReportHub::ReportHub(const RunContext& context, QWidget* parent, const Captions& captions)
    : EvaluationWindow(context, parent) {
    // Year label taken from the run's context and set bold.
    Lanno163 = tz::ui::named(new QLabel(m_context.schoolYear, this), "Lanno163");
    makeBold(Lanno163);

    Rgcurso = tz::ui::named(new QGroupBox(QStringLiteral("Curso"), this), "Rgcurso");
    cursos = new QButtonGroup(this);
    // The layout is installed before the loop because addOption adds each radio through
    // box->layout().
    new QHBoxLayout(Rgcurso);
    for (int i = 0; i < reportCourseCodes().size(); ++i)
        addOption(cursos, Rgcurso, reportCourseCodes().at(i), i);

    btn_alumnos = commandButton(captions.students, "btn_alumnos");
    Gaz = tz::ui::named(new QTableWidget(0, 1, this), "Gaz");
    Gaz->setHorizontalHeaderLabels({QStringLiteral("Alumnado")});
    Gaz->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gaz->setSelectionBehavior(QAbstractItemView::SelectRows);
    Gaz->setSelectionMode(QAbstractItemView::SingleSelection);
    Gaz->verticalHeader()->hide();
    Gaz->horizontalHeader()->setStretchLastSection(true);
    // The selected row shows pale yellow with black text instead of the style's highlight.
    Gaz->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: rgb(251, 255, 198); "
                                      "color: black; }"));
    LnoHayDatos = tz::ui::named(new QLabel(QStringLiteral("NO HAY DATOS"), this), "LnoHayDatos");
    LnoHayDatos->setAlignment(Qt::AlignCenter);

    Rginforlomloe =
        tz::ui::named(new QGroupBox(QStringLiteral("Apartados del informe"), this), "Rginforlomloe");
    secciones = new QButtonGroup(this);
    auto* seccionLayout = new QVBoxLayout(Rginforlomloe);
    // One option per Seccion, ids 0 to 3; a caption or note missing from Captions reads as empty,
    // and an empty note adds no label.
    for (int section = Evolucion; section <= Competencias; ++section) {
        addOption(secciones, Rginforlomloe, captions.sections.value(section), section);
        if (const QString note = captions.notes.value(section); !note.isEmpty())
            seccionLayout->addWidget(new QLabel(note, Rginforlomloe));
    }
    Btn_valores = commandButton(QStringLiteral("VALORAR"), "Btn_valores", Rginforlomloe);
    Btn_imprimir = commandButton(QStringLiteral("IMPRIMIR INFORME"), "Btn_imprimir", Rginforlomloe);
    auto* seccionBotones = new QHBoxLayout;
    seccionBotones->addWidget(Btn_valores);
    seccionBotones->addWidget(Btn_imprimir);
    seccionBotones->addStretch(1);
    seccionLayout->addLayout(seccionBotones);

    m_competences = tz::ui::named(new QGroupBox(captions.competences, this), "GBcompetencias");
    RzButton1 = commandButton(QStringLiteral("VALORAR"), "RzButton1", m_competences);
    auto* competenciasLayout = new QHBoxLayout(m_competences);
    competenciasLayout->addWidget(RzButton1);
    competenciasLayout->addStretch(1);

    BtnSalir = commandButton(captions.exit, "BtnSalir");
}

ReportHub::~ReportHub() = default;

QAbstractButton* ReportHub::addOption(QButtonGroup* group, QGroupBox* box, const QString& caption, int id) {
    auto* radio = new QRadioButton(caption, box);
    // For example, option 3 of Rgcurso is named "Rgcurso3".
    radio->setObjectName(box->objectName() + QString::number(id));
    group->addButton(radio, id);
    box->layout()->addWidget(radio);
    return radio;
}

void ReportHub::makeBold(QLabel* label) {
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
}

QGridLayout* ReportHub::header(QWidget* group) {
    // Filled but not placed; layOut puts it at the top of the left column.
    auto* cabecera = new QGridLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico"), this), 0, 0);
    cabecera->addWidget(Lanno163, 0, 1);
    cabecera->addWidget(new QLabel(QStringLiteral("Grupo"), this), 1, 0);
    cabecera->addWidget(group, 1, 1);
    return cabecera;
}

void ReportHub::layOut(QGridLayout* header, QWidget* reportKind, const QList<QWidget*>& status,
                       const QList<QPushButton*>& exits) {
    // Gaz takes the spare height on the left; on the right, the stretch pushes the exit row to the
    // bottom.
    auto* left = new QVBoxLayout;
    left->addLayout(header);
    left->addWidget(Rgcurso);
    if (reportKind)
        left->addWidget(reportKind);
    left->addWidget(btn_alumnos);
    left->addWidget(LnoHayDatos);
    left->addWidget(Gaz, 1);

    auto* salida = new QHBoxLayout;
    salida->addStretch(1);
    for (QPushButton* exit : exits)
        salida->addWidget(exit);
    auto* right = new QVBoxLayout;
    right->addWidget(Rginforlomloe);
    right->addWidget(m_competences);
    for (QWidget* widget : status)
        right->addWidget(widget);
    right->addStretch(1);
    right->addLayout(salida);

    auto* layout = new QHBoxLayout(this);
    // The left column takes two parts of the width and the right column three.
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);
}

bool ReportHub::courseAndGroupChosen() {
    // Both must be non-empty; otherwise the user is told and the result is false.
    if (!curso().isEmpty() && !grupo().isEmpty())
        return true;
    Avisos::current().inform(this, QStringLiteral("Falta algún dato\nCurso\nGrupo"));
    return false;
}

void ReportHub::listStudents() {
    // Without personal data the list is empty rather than an error.
    m_alumnos = m_context.personal
                    ? listedStudents(*m_context.personal, m_context.schoolYear, grupo(), curso())
                    : QList<ReportStudent>{};
}

void ReportHub::showList() {
    // Sets the row count first, then one item per student; the first row is made current so
    // runSectionEditor has a student.
    Gaz->setRowCount(int(m_alumnos.size()));
    for (int r = 0; r < m_alumnos.size(); ++r)
        Gaz->setItem(r, 0, new QTableWidgetItem(m_alumnos.at(r).alu));
    if (!m_alumnos.isEmpty())
        Gaz->setCurrentCell(0, 0);
    LnoHayDatos->setVisible(m_alumnos.isEmpty());
}

void ReportHub::emptyList() {
    m_alumnos.clear();
    showList();
}

void ReportHub::tellDatabaseProblem(const QString& detail) {
    Avisos::current().error(this,
                            QStringLiteral("Existe un problema con la base de datos y no podemos continuar") +
                                QStringLiteral("\n\n") + detail);
}

bool ReportHub::runSectionEditor(bool stage) {
    if (m_alumnos.isEmpty())
        return false;
    // checkedId() is -1 when no section is checked.
    const int section = secciones->checkedId();
    if (section < 0) {
        Avisos::current().inform(this, QStringLiteral("Elija una opción"));
        return false;
    }
    if (!openReportFile())
        return false;
    // currentRow() is -1 when there is no current row; max() then takes the first student, which
    // exists because the list is not empty.
    const ReportStudent& alumno = m_alumnos.at(std::max(0, Gaz->currentRow()));
    const SectionStudent student{alumno.numero, m_context.schoolYear, alumno.alu, curso()};
    // The editor runs modally and is destroyed when the unique_ptr leaves scope.
    const std::unique_ptr<QDialog> editor =
        sectionEditor(m_dm.database(), Seccion(section), stage, student, this);
    editor->exec();
    return true;
}

void ReportHub::printReports(const QString& kind, const QString& mode) {
    QList<StageStudent> students;
    // Every listed student is passed, not just Gaz's current row; the printing window is where
    // students are marked for printing.
    for (const ReportStudent& alumno : std::as_const(m_alumnos))
        students.append({alumno.numero, alumno.alu});
    // Today's date only fills the request; the printing window replaces it with the date set in
    // its date edit.
    const StageReportRequest request{m_context.schoolYear, grupo(), curso(), kind,
                                     QDate::currentDate(), mode};
    // The hub's report file goes by reference, so the printing window works on the same file
    // object.
    openStageReportPrinting(this, m_context, m_dm, request, students);
}

} // namespace tz::stagereports
