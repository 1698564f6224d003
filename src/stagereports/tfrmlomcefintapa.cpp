/*
 * Lets the user pick a primary course and group, list its students, then value and print their
 * end-of-stage reports in the school-wide report file of the data folder. FormShow enables only
 * the courses that the evaluation data offers. Choosing a course highlights it, refills the group
 * box from the evaluation data and enables valuing and printing. Choosing another group empties
 * the student list. Listing opens the report file if it is not open yet and stores the listed
 * students in it, which printing then needs; closing empties the list and closes the file.
 */
#include "tfrmlomcefintapa.h"

#include "data/tdmalnew.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "schoolwidefile.h"
#include "stagereports/printing/stagereportrequest.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QSqlQuery>

using tz::stagereports::reportCourseCodes;
using tz::stagereports::StageReportRequest;

namespace {

// The courses of two, four and six have held these reports only since the law that brought them.
bool cycleCoursesHeld(const QString& schoolYear) {
    // The first four characters are compared as text, which orders four-digit years. A school year
    // starting "2015" passes; one starting "2014" does not, so its P2, P4 and P6 stay disabled.
    return schoolYear.left(4) > u"2014";
}

} // namespace

TFrmLOMCEfintapa::TFrmLOMCEfintapa(const RunContext& context, QWidget* parent)
    : ReportHub(context, parent,
                {.students = QStringLiteral("MOSTRAR\nALUMNADO"),
                 .sections = {QStringLiteral("Datos sobre la evolución del alumno. Información relevante. "),
                              QStringLiteral("Medidas de refuerzo para el siguiente ciclo / curso."),
                              QStringLiteral("Otros aspectos relevantes sobre su evolución (para 2º y 4º de "
                                             "Primaria)."),
                              QStringLiteral("Grado de adquisición de las competencias clave.")},
                 .notes = {},
                 .competences = QStringLiteral("Calificación de las competencias"),
                 .exit = QStringLiteral("SALIR")}) {
    setObjectName(QStringLiteral("TFrmLOMCEfintapa"));
    setWindowTitle(QStringLiteral("INFORME FINAL DE ETAPA"));
    resize(1000, 640);

    CBgrupo = tz::ui::named(new QComboBox(this), "CBgrupo");
    // The group box is reached right after the course button with id 5.
    setTabOrder(cursos->button(5), CBgrupo);
    layOut(header(CBgrupo), nullptr, {}, {BtnSalir});

    // Creation: nothing to value or print before a course is chosen.
    Btn_valores->setEnabled(false);
    Btn_imprimir->setEnabled(false);
    emptyList();

    // The course change is handled as the new choice takes effect.
    connect(cursos, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // idToggled fires once for the button turned off and once for the one turned on. Acting
        // only on the latter runs the change once per choice.
        if (checked)
            RgcursoChanging(id);
    });
    // activated is emitted only for a choice the user makes, so the clear and setCurrentIndex(-1)
    // of RgcursoChanging never reach CBgrupoChange.
    connect(CBgrupo, &QComboBox::activated, this, &TFrmLOMCEfintapa::CBgrupoChange);
    connect(btn_alumnos, &QPushButton::clicked, this, &TFrmLOMCEfintapa::btn_alumnosClick);
    connect(Btn_valores, &QPushButton::clicked, this, &TFrmLOMCEfintapa::Btn_ValorarClick);
    connect(Btn_imprimir, &QPushButton::clicked, this, &TFrmLOMCEfintapa::Btn_ImprmirClick);
    // The competence grading has no window of its own here: its button does nothing.
    connect(BtnSalir, &QPushButton::clicked, this, &TFrmLOMCEfintapa::BtnSalirClick);
}

TFrmLOMCEfintapa::~TFrmLOMCEfintapa() = default;

QString TFrmLOMCEfintapa::curso() const {
    // The course code is the entry of reportCourseCodes at the chosen button's id; m_curso is -1
    // until a course is chosen.
    return reportCourseCodes().value(m_curso);
}

QString TFrmLOMCEfintapa::grupo() const {
    // After the box is refilled its index is -1, which gives an empty group until the user picks
    // one.
    return CBgrupo->currentIndex() < 0 ? QString() : CBgrupo->currentText();
}

bool TFrmLOMCEfintapa::openReportFile() {
    // Once opened, the file stays open, so listing and printing reuse it until closing closes it.
    if (m_dm.isOpen())
        return true;
    try {
        m_dm.open(tz::stagereports::schoolWideFile(m_context.dataFolder));
    } catch (const tz::Error& error) {
        // The failure is told to the user here; callers only stop on false.
        tellDatabaseProblem(error.message());
        return false;
    }
    return true;
}

void TFrmLOMCEfintapa::FormShow() {
    // The result is not checked: a failure has already been told, and listing or printing tries
    // the file again.
    openReportFile();
    // Every course starts disabled; without evaluation data none is enabled again.
    for (QAbstractButton* course : cursos->buttons())
        course->setEnabled(false);
    if (!m_context.evaluacion)
        return;
    const bool cycleCourses = cycleCoursesHeld(m_context.schoolYear);
    try {
        QSqlQuery q = m_context.evaluacion->QNcursos(m_context.schoolYear);
        while (q.next()) {
            // Only rows whose second column is "P" are offered. A code missing from
            // reportCourseCodes is skipped, and otherwise its index is the id of its button.
            if (q.value(1).toString() != u"P")
                continue;
            const QString code = q.value(0).toString().trimmed();
            const int index = int(reportCourseCodes().indexOf(code));
            if (index < 0)
                continue;
            const bool cycleCourse = code == u"P2" || code == u"P4" || code == u"P6";
            // P2, P4 and P6 need cycleCoursesHeld; any other listed primary course is enabled
            // whatever the year.
            if (!cycleCourse || cycleCourses)
                cursos->button(index)->setEnabled(true);
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmLOMCEfintapa::RgcursoChanging(int newIndex) {
    // On the first choice m_curso is -1, for which the group has no button, so there is no
    // highlight to clear.
    if (QAbstractButton* previous = cursos->button(m_curso))
        previous->setStyleSheet({});
    cursos->button(newIndex)->setStyleSheet(QStringLiteral("background: yellow;"));
    m_curso = newIndex;
    // The list, the groups and the last group are reset together, so students of the old course
    // never stay listed under the new one.
    emptyList();
    CBgrupo->clear();
    m_ultimoGrupo.clear();
    if (m_context.evaluacion) {
        try {
            QSqlQuery q = m_context.evaluacion->QNcurgru(curso(), m_context.schoolYear);
            while (q.next())
                CBgrupo->addItem(q.value(1).toString().trimmed());
        } catch (const tz::Error& error) {
            Avisos::current().error(this, error.message());
        }
    }
    // No group is current after the refill, so the user has to choose one.
    CBgrupo->setCurrentIndex(-1);
    // The section of other aspects is offered only for a course whose report does not end the
    // stage.
    secciones->button(OtrosAspectos)->setEnabled(!stageReport());
    Btn_valores->setEnabled(true);
    Btn_imprimir->setEnabled(true);
}

void TFrmLOMCEfintapa::CBgrupoChange() {
    // Choosing the group that is already listed keeps the list. m_ultimoGrupo starts empty after
    // each course change, so the first group chosen always empties it.
    if (grupo() != m_ultimoGrupo)
        emptyList();
    m_ultimoGrupo = grupo();
}

void TFrmLOMCEfintapa::btn_alumnosClick() {
    if (!courseAndGroupChosen())
        return;
    if (!openReportFile())
        return;
    try {
        listStudents();
        // The printed reports take the students' languages and religion from the report file.
        tz::stagereports::guardaAlumnos(m_dm.database(), m_context.startYear(), m_alumnos);
    } catch (const tz::Error& error) {
        // On a failure the list is emptied, so printing, which needs listed students, does nothing
        // until a listing succeeds.
        m_alumnos.clear();
        Avisos::current().error(this, error.message());
    }
    showList();
}

// Year six prints its stage report, which reads the stage's own measures and competences: its texts
// are edited there, so that what is typed here is what prints. The other courses have their cycle's.
bool TFrmLOMCEfintapa::stageReport() const {
    return StageReportRequest::endsStage(curso());
}

void TFrmLOMCEfintapa::Btn_ValorarClick() {
    // Every section, the competences too, is written into the school-wide file.
    runSectionEditor(stageReport());
}

void TFrmLOMCEfintapa::Btn_ImprmirClick() {
    // "E" prints the stage report and "C" the cycle report. Nothing prints without listed students
    // or when the file cannot be opened.
    if (!m_alumnos.isEmpty() && openReportFile())
        printReports(stageReport() ? QStringLiteral("E") : QStringLiteral("C"), QStringLiteral("M"));
}

void TFrmLOMCEfintapa::BtnSalirClick() {
    leave();
}

void TFrmLOMCEfintapa::closing() {
    emptyList();
    // Closing the file lets the next showing reopen it through openReportFile.
    m_dm.close();
}
