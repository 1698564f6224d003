#include "tfrmlomcefintapa.h"

#include "data/tdmalnew.h"
#include "platform/sys/error.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "reporthubparts.h"
#include "schoolwidefile.h"
#include "stagereports/printing/tfrmlomceimprefintapa.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QVBoxLayout>

using tz::stagereports::reportCourseCodes;

namespace {

QPushButton* button(const QString& caption, QWidget* parent, const char* name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

QRadioButton* option(QButtonGroup* group, QGroupBox* box, QLayout* layout, const QString& caption, int id) {
    auto* radio = new QRadioButton(caption, box);
    radio->setObjectName(box->objectName() + QString::number(id));
    group->addButton(radio, id);
    layout->addWidget(radio);
    return radio;
}

// The courses of two, four and six have held these reports only since the law that brought them.
bool cycleCoursesHeld(const QString& schoolYear) {
    return schoolYear.left(4) > u"2014";
}

} // namespace

TFrmLOMCEfintapa::TFrmLOMCEfintapa(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmLOMCEfintapa"));
    setWindowTitle(QStringLiteral("INFORME FINAL DE ETAPA"));
    resize(1000, 640);

    Lanno163 = tz::ui::named(new QLabel(m_context.schoolYear, this), "Lanno163");
    QFont bold = Lanno163->font();
    bold.setBold(true);
    Lanno163->setFont(bold);

    Rgcurso = tz::ui::named(new QGroupBox(QStringLiteral("Curso"), this), "Rgcurso");
    cursos = new QButtonGroup(this);
    auto* cursoLayout = new QHBoxLayout(Rgcurso);
    for (int i = 0; i < reportCourseCodes().size(); ++i)
        option(cursos, Rgcurso, cursoLayout, reportCourseCodes().at(i), i);

    CBgrupo = tz::ui::named(new QComboBox(this), "CBgrupo");
    btn_alumnos = button(QStringLiteral("MOSTRAR\nALUMNADO"), this, "btn_alumnos");
    Gaz = tz::ui::named(new QTableWidget(0, 1, this), "Gaz");
    Gaz->setHorizontalHeaderLabels({QStringLiteral("Alumnado")});
    Gaz->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Gaz->setSelectionBehavior(QAbstractItemView::SelectRows);
    Gaz->setSelectionMode(QAbstractItemView::SingleSelection);
    Gaz->verticalHeader()->hide();
    Gaz->horizontalHeader()->setStretchLastSection(true);
    Gaz->setStyleSheet(QStringLiteral("QTableWidget::item:selected { background: rgb(251, 255, 198); "
                                      "color: black; }"));
    LnoHayDatos = tz::ui::named(new QLabel(QStringLiteral("NO HAY DATOS"), this), "LnoHayDatos");
    LnoHayDatos->setAlignment(Qt::AlignCenter);

    Rginforlomloe =
        tz::ui::named(new QGroupBox(QStringLiteral("Apartados del informe"), this), "Rginforlomloe");
    secciones = new QButtonGroup(this);
    auto* seccionLayout = new QVBoxLayout(Rginforlomloe);
    option(secciones, Rginforlomloe, seccionLayout,
           QStringLiteral("Datos sobre la evolución del alumno. Información relevante. "), Evolucion);
    option(secciones, Rginforlomloe, seccionLayout,
           QStringLiteral("Medidas de refuerzo para el siguiente ciclo / curso."), Medidas);
    option(secciones, Rginforlomloe, seccionLayout,
           QStringLiteral("Otros aspectos relevantes sobre su evolución (para 2º y 4º de Primaria)."),
           OtrosAspectos);
    option(secciones, Rginforlomloe, seccionLayout,
           QStringLiteral("Grado de adquisición de las competencias clave."), Competencias);
    Btn_valores = button(QStringLiteral("VALORAR"), Rginforlomloe, "Btn_valores");
    Btn_imprimir = button(QStringLiteral("IMPRIMIR INFORME"), Rginforlomloe, "Btn_imprimir");
    auto* seccionBotones = new QHBoxLayout;
    seccionBotones->addWidget(Btn_valores);
    seccionBotones->addWidget(Btn_imprimir);
    seccionBotones->addStretch(1);
    seccionLayout->addLayout(seccionBotones);

    auto* competencias = tz::ui::named(
        new QGroupBox(QStringLiteral("Calificación de las competencias"), this), "GBcompetencias");
    RzButton1 = button(QStringLiteral("VALORAR"), competencias, "RzButton1");
    auto* competenciasLayout = new QHBoxLayout(competencias);
    competenciasLayout->addWidget(RzButton1);
    competenciasLayout->addStretch(1);

    BtnSalir = button(QStringLiteral("SALIR"), this, "BtnSalir");

    auto* cabecera = new QGridLayout;
    cabecera->addWidget(new QLabel(QStringLiteral("Curso académico"), this), 0, 0);
    cabecera->addWidget(Lanno163, 0, 1);
    cabecera->addWidget(new QLabel(QStringLiteral("Grupo"), this), 1, 0);
    cabecera->addWidget(CBgrupo, 1, 1);

    auto* left = new QVBoxLayout;
    left->addLayout(cabecera);
    left->addWidget(Rgcurso);
    left->addWidget(btn_alumnos);
    left->addWidget(LnoHayDatos);
    left->addWidget(Gaz, 1);

    auto* salida = new QHBoxLayout;
    salida->addStretch(1);
    salida->addWidget(BtnSalir);
    auto* right = new QVBoxLayout;
    right->addWidget(Rginforlomloe);
    right->addWidget(competencias);
    right->addStretch(1);
    right->addLayout(salida);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    // Creation: nothing to value or print before a course is chosen.
    Btn_valores->setEnabled(false);
    Btn_imprimir->setEnabled(false);
    emptyList();

    // The course change is handled as the new choice takes effect.
    connect(cursos, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            RgcursoChanging(id);
    });
    connect(CBgrupo, &QComboBox::activated, this, &TFrmLOMCEfintapa::CBgrupoChange);
    connect(btn_alumnos, &QPushButton::clicked, this, &TFrmLOMCEfintapa::btn_alumnosClick);
    connect(Btn_valores, &QPushButton::clicked, this, &TFrmLOMCEfintapa::Btn_ValorarClick);
    connect(Btn_imprimir, &QPushButton::clicked, this, &TFrmLOMCEfintapa::Btn_ImprmirClick);
    // The competence grading has no window of its own here: its button does nothing.
    connect(BtnSalir, &QPushButton::clicked, this, &TFrmLOMCEfintapa::BtnSalirClick);
}

TFrmLOMCEfintapa::~TFrmLOMCEfintapa() = default;

QString TFrmLOMCEfintapa::curso() const {
    return reportCourseCodes().value(m_curso);
}

QString TFrmLOMCEfintapa::grupo() const {
    return CBgrupo->currentIndex() < 0 ? QString() : CBgrupo->currentText();
}

void TFrmLOMCEfintapa::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TFrmLOMCEfintapa::openSchoolWideFile() {
    if (m_dm.isOpen())
        return true;
    try {
        m_dm.open(tz::stagereports::schoolWideFile(m_context.dataFolder));
    } catch (const tz::Error& error) {
        Avisos::current().error(
            this, QStringLiteral("Existe un problema con la base de datos y no podemos continuar") +
                      QStringLiteral("\n\n") + error.message());
        return false;
    }
    return true;
}

void TFrmLOMCEfintapa::FormShow() {
    openSchoolWideFile();
    for (QAbstractButton* course : cursos->buttons())
        course->setEnabled(false);
    if (!m_context.evaluacion)
        return;
    const bool cycleCourses = cycleCoursesHeld(m_context.schoolYear);
    try {
        QSqlQuery q = m_context.evaluacion->QNcursos(m_context.schoolYear);
        while (q.next()) {
            if (q.value(1).toString() != u"P")
                continue;
            const QString code = q.value(0).toString().trimmed();
            const int index = int(reportCourseCodes().indexOf(code));
            if (index < 0)
                continue;
            const bool cycleCourse = code == u"P2" || code == u"P4" || code == u"P6";
            if (!cycleCourse || cycleCourses)
                cursos->button(index)->setEnabled(true);
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

void TFrmLOMCEfintapa::RgcursoChanging(int newIndex) {
    if (QAbstractButton* previous = cursos->button(m_curso))
        previous->setStyleSheet({});
    cursos->button(newIndex)->setStyleSheet(QStringLiteral("background: yellow;"));
    m_curso = newIndex;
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
    CBgrupo->setCurrentIndex(-1);
    secciones->button(OtrosAspectos)->setEnabled(curso() != u"P6");
    Btn_valores->setEnabled(true);
    Btn_imprimir->setEnabled(true);
}

void TFrmLOMCEfintapa::CBgrupoChange() {
    if (grupo() != m_ultimoGrupo)
        emptyList();
    m_ultimoGrupo = grupo();
}

void TFrmLOMCEfintapa::emptyList() {
    m_alumnos.clear();
    tz::stagereports::showStudents(Gaz, LnoHayDatos, m_alumnos);
}

void TFrmLOMCEfintapa::btn_alumnosClick() {
    if (curso().isEmpty() || grupo().isEmpty()) {
        Avisos::current().inform(this, QStringLiteral("Falta algún dato\nCurso\nGrupo"));
        return;
    }
    if (!openSchoolWideFile())
        return;
    try {
        m_alumnos = m_context.personal ? tz::stagereports::listedStudents(
                                             *m_context.personal, m_context.schoolYear, grupo(), curso())
                                       : QList<tz::stagereports::ReportStudent>{};
        // The printed reports take the students' languages and religion from the report file.
        tz::stagereports::guardaAlumnos(m_dm.database(), m_context.startYear(), m_alumnos);
    } catch (const tz::Error& error) {
        m_alumnos.clear();
        Avisos::current().error(this, error.message());
    }
    tz::stagereports::showStudents(Gaz, LnoHayDatos, m_alumnos);
}

void TFrmLOMCEfintapa::Btn_ValorarClick() {
    if (m_alumnos.isEmpty())
        return;
    const int section = secciones->checkedId();
    if (section < 0) {
        Avisos::current().inform(this, QStringLiteral("Elija una opción"));
        return;
    }
    if (!openSchoolWideFile())
        return;
    const tz::stagereports::ReportStudent& alumno = m_alumnos.at(std::max(0, Gaz->currentRow()));
    const tz::stagereports::SectionStudent student{alumno.numero, m_context.schoolYear, alumno.alu, curso()};
    // Every section, the competences too, is written into the school-wide file.
    const std::unique_ptr<QDialog> editor = tz::stagereports::sectionEditor(
        m_dm.database(), tz::stagereports::ReportSection(section), false, student, this);
    editor->exec();
}

void TFrmLOMCEfintapa::Btn_ImprmirClick() {
    if (m_alumnos.isEmpty() || !openSchoolWideFile())
        return;
    tz::stagereports::StageReportRequest request;
    request.schoolYear = m_context.schoolYear;
    request.group = grupo();
    request.course = curso();
    request.kind = QStringLiteral("C");
    request.date = QDate::currentDate();
    QList<tz::stagereports::StageStudent> students;
    for (const tz::stagereports::ReportStudent& alumno : m_alumnos)
        students.append({alumno.numero, alumno.alu});
    openStageReportPrinting(this, m_context, m_dm, request, students);
}

void TFrmLOMCEfintapa::BtnSalirClick() {
    done(QDialog::Rejected);
}

void TFrmLOMCEfintapa::done(int result) {
    emptyList();
    m_dm.close();
    QDialog::done(result);
}
