#include "tfrmevaluacionpri6ftp.h"

#include "data/appsettings.h"
#include "data/codetables.h"
#include "data/reporttitle.h"
#include "data/windowopener.h"
#include "evaluation/common/backgroundclick.h"
#include "evaluation/common/compruebacentro.h"
#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/identificacion.h"
#include "evaluation/common/identificationview.h"
#include "evaluation/common/tfrmevalorigen.h"
#include "evaluation/common/windowchannel.h"
#include "evaluation/primary/primarygradegrid.h"
#include "evaluation/primary/primarygradestore.h"
#include "evaluation/primary/primarylisting.h"
#include "evaluation/primary/tutorgradecycle.h"
#include "exchange/serverconnection.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "platform/ui/showreport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

using tz::evaluation::DiscardingChange;
using tz::evaluation::EvaluationCycle;
using tz::evaluation::ExchangeSave;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::primary::PrimaryGradeStore;
using tz::reportcards::CardPreset;
namespace primary = tz::evaluation::primary;

namespace {

const QColor kUnsaved(249, 191, 208);
const QColor kSaved(184, 211, 245);
const QString kChosenOption = QStringLiteral("background: yellow;");

// Whether the centre grades the free area "Prof./Ref.": kept from one opening to the next when the
// centre's settings do not say.
bool s_conOptast = false;

QString atencion() {
    return QStringLiteral("Atención");
}

QPushButton* button(const QString& caption, QWidget* parent, const char* name) {
    auto* b = tz::ui::named(new QPushButton(caption, parent), name);
    b->setAutoDefault(false);
    return b;
}

QString mensajeLey2022() {
    return QStringLiteral("En el curso 2022/2023 los cursos 2º, 4º y 6º de Primaria se evalúan con la ley "
                          "anterior: este grupo no se califica en esta ventana.");
}

} // namespace

TFrmEvaluacionPRI6ftp::TFrmEvaluacionPRI6ftp(const RunContext& context, QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("TFrmEvaluacionPRI6ftp"));
    setWindowTitle(QStringLiteral("TUTORES: Introducción de calificaciones LOMLOE"));
    resize(1007, 725);

    m_grid = new GradeGridModel(this);
    m_grid->setColumns(primary::columns());
    m_tutorCycle = new primary::TutorGradeCycle(
        m_context, QStringLiteral("notas6"),
        {[this](const QString& line) { Memo1->appendPlainText(line); },
         [this](bool connected) {
             lblconex->setText(connected ? QStringLiteral("SI") : QStringLiteral("NO"));
         },
         [this](const tz::exchange::ServerStamp& stamp) { lblhora->setText(stamp.toString()); }},
        this);
    m_cycle = m_tutorCycle->cycle();
    connect(m_grid, &GradeGridModel::modifiedChanged, this, [this](bool modified) {
        if (modified)
            m_cycle->setModified(true);
    });
    connect(m_cycle, &EvaluationCycle::modifiedChanged, this, &TFrmEvaluacionPRI6ftp::setSaveColour);

    // Selection: group, course, evaluation and date.
    CBgrupos = tz::ui::named(new QComboBox(this), "CBgrupos");
    CBgrupos->setEnabled(false);
    auto* grupoLabel = new QLabel(QStringLiteral("Grupo"), this);
    grupoLabel->setBuddy(CBgrupos);
    Rgcurso = tz::ui::named(new QGroupBox(QStringLiteral("Curso"), this), "Rgcurso");
    cursos = new QButtonGroup(this);
    auto* cursoLayout = new QHBoxLayout(Rgcurso);
    for (int i = 1; i <= 6; ++i) {
        auto* option = new QRadioButton(QStringLiteral("P%1").arg(i), Rgcurso);
        option->setObjectName(QStringLiteral("RgcursoP%1").arg(i));
        cursos->addButton(option, i);
        cursoLayout->addWidget(option);
    }
    Rgcurso->hide();
    CBeval = tz::ui::named(new QComboBox(this), "CBeval");
    CBeval->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("F")});
    auto* evalLabel = new QLabel(QStringLiteral("Evaluación"), this);
    evalLabel->setBuddy(CBeval);
    DTPeval = tz::ui::named(new QDateEdit(QDate::currentDate(), this), "DTPeval");
    DTPeval->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DTPeval->setCalendarPopup(true);
    auto* fechaLabel = new QLabel(QStringLiteral("Fecha evaluación"), this);
    fechaLabel->setBuddy(DTPeval);
    DBannop = tz::ui::named(new QLabel(m_context.schoolYear, this), "DBannop");
    DBCODIGO = tz::ui::hiddenLabel(this, QStringLiteral("DBCODIGO"), m_context.centre);
    lblgrupo = tz::ui::hiddenLabel(this, "lblgrupo");
    lblgrupo2 = tz::ui::named(new QLabel(this), "lblgrupo2");
    lblcurso = tz::ui::named(new QLabel(this), "lblcurso");
    lblprofesor = tz::ui::named(new QLabel(this), "lblprofesor");
    lblconex = tz::ui::hiddenLabel(this, QStringLiteral("lblconex"), QStringLiteral("SI"));
    lblhora = tz::ui::hiddenLabel(this, QStringLiteral("lblhora"), QStringLiteral("0000"));
    lblActivado = tz::ui::named(new QLabel(QStringLiteral("Activado"), this), "lblActivado");
    lblActivado->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    lblActivado->hide();
    for (QLabel* shown : {lblgrupo2, lblcurso, DBannop}) {
        QFont font = shown->font();
        font.setBold(true);
        shown->setFont(font);
    }

    auto* seleccion = new QGridLayout;
    seleccion->addWidget(grupoLabel, 0, 0);
    seleccion->addWidget(CBgrupos, 0, 1);
    seleccion->addWidget(lblgrupo2, 0, 2);
    seleccion->addWidget(lblcurso, 0, 3);
    seleccion->addWidget(evalLabel, 0, 4);
    seleccion->addWidget(CBeval, 0, 5);
    seleccion->addWidget(fechaLabel, 0, 6);
    seleccion->addWidget(DTPeval, 0, 7);
    seleccion->addWidget(DBannop, 0, 8);
    seleccion->addWidget(lblActivado, 0, 9);
    seleccion->addWidget(Rgcurso, 1, 0, 1, 8);
    seleccion->setColumnStretch(10, 1);

    // Commands.
    btn_evaluar = button(QStringLiteral("(1) CARGAR DATOS"), this, "btn_evaluar");
    btn_grabar = button(QStringLiteral("(2) GRABAR"), this, "btn_grabar");
    btnImprimir = button(QStringLiteral("IMPRIMIR"), this, "btnImprimir");
    btnImprimirBoletin = button(QStringLiteral("IMPRIMIR BOLETÍN"), this, "btnImprimirBoletin");
    btnver = button(QStringLiteral("Ver notas servidor TIZANOVA"), this, "btnver");
    RzBitBtn1 = button(QStringLiteral("?"), this, "RzBitBtn1");
    RzBitBtn1->setAccessibleName(QStringLiteral("Ayuda"));
    btnSalir = button(QStringLiteral("SALIR"), this, "btnSalir");
    btnver->setEnabled(false);
    setSaveColour(false);
    auto* comandos = new QHBoxLayout;
    for (QPushButton* b : {btn_evaluar, btn_grabar, btnImprimir, btnImprimirBoletin, btnver, RzBitBtn1})
        comandos->addWidget(b);
    comandos->addStretch(1);
    comandos->addWidget(btnSalir);

    // Views and entry buttons.
    Panop = tz::ui::named(new QGroupBox(this), "Panop");
    auto* opciones = new QHBoxLayout(Panop);
    RB1 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  áreas"), Panop), "RB1");
    RB2 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  medidas"), Panop), "RB2");
    RB3 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  PROMOCIÓN"), Panop), "RB3");
    RB4 = tz::ui::named(new QRadioButton(QStringLiteral("Ver Calificaciones y medidas"), Panop), "RB4");
    RB8 = tz::ui::named(new QRadioButton(QStringLiteral("CALIFICAR  Prof./Ref."), Panop), "RB8");
    for (QRadioButton* option : {RB1, RB2, RB3, RB4, RB8}) {
        option->setEnabled(false);
        opciones->addWidget(option);
    }
    Panop->setEnabled(false);
    Barra1 = buildButtons({QStringLiteral("IN"), QStringLiteral("SU"), QStringLiteral("BI"),
                           QStringLiteral("NT"), QStringLiteral("SB")},
                          [this](const QString& grade) { gra(grade); });
    Barra1->setObjectName(QStringLiteral("Barra1"));
    Barra2 = buildButtons({QStringLiteral("RE"), QStringLiteral("PR"), QStringLiteral("PRA"),
                           QStringLiteral("PEC"), QStringLiteral("ACS")},
                          [this](const QString& measure) { BtnREClick(measure); });
    Barra2->setObjectName(QStringLiteral("Barra2"));
    Barra3 = buildButtons({QStringLiteral("P"), QStringLiteral("NP"), QStringLiteral("TODOS")},
                          [this](const QString& caption) {
                              if (caption == u"P")
                                  BtnProClick();
                              else if (caption == u"NP")
                                  BtnNProClick();
                              else
                                  BtnProtoClick();
                          });
    Barra3->setObjectName(QStringLiteral("Barra3"));
    BtnBorrarC = button(QStringLiteral("BORRAR  DATO"), this, "BtnBorrarC");
    BtnBorrarX = button(QStringLiteral("BORRAR  CALIFICACIONES"), this, "BtnBorrarX");
    auto* entrada = new QHBoxLayout;
    for (QWidget* w : {Barra1, Barra2, Barra3})
        entrada->addWidget(w);
    entrada->addStretch(1);
    entrada->addWidget(BtnBorrarC);
    entrada->addWidget(BtnBorrarX);

    // The grids: the areas, measures and promotion on DBpri, "Prof/Ref" on DBpri2.
    const auto grid = [this](const char* name) {
        auto* view = tz::ui::named(new QTableView(this), name);
        view->setModel(m_grid);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectItems);
        view->horizontalHeader()->setMinimumSectionSize(20);
        view->setStyleSheet(
            QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
        view->setColumnHidden(0, true);
        view->setColumnWidth(1, 260);
        for (int c = 2; c < m_grid->columnCount(); ++c)
            view->setColumnWidth(c, c == 18 ? 60 : 45);
        return view;
    };
    DBpri = grid("DBpri");
    DBpri->setMinimumWidth(750);
    DBpri2 = grid("DBpri2");
    for (int c = 2; c < m_grid->columnCount(); ++c)
        DBpri2->setColumnHidden(c, c != primary::kMainColumns);
    DBpri2->setFixedWidth(370);
    DBpri2->hide();
    connect(DBpri, &QTableView::clicked, this, &TFrmEvaluacionPRI6ftp::cellGuard);
    connect(DBpri2, &QTableView::clicked, this,
            [this](const QModelIndex&) { selectColumn(primary::kMainColumns); });

    Memo1 = tz::ui::named(new QPlainTextEdit(this), "Memo1");
    Memo1->setReadOnly(true);
    Memo1->setMaximumHeight(90);
    lblprofesor->setWordWrap(true);

    P1 = tz::ui::named(new QWidget(this), "P1");
    auto* aviso = new QHBoxLayout(P1);
    Label4 = tz::ui::named(new QLabel(QStringLiteral("Cargando datos..."), P1), "Label4");
    Label5 = tz::ui::named(new QLabel(QStringLiteral("Enviando datos..."), P1), "Label5");
    for (QLabel* label : {Label4, Label5}) {
        label->setStyleSheet(
            QStringLiteral("color: red; background: yellow; font-weight: bold; font-size: 14pt;"));
        aviso->addWidget(label);
    }
    P1->hide();
    carga = tz::ui::named(new QLabel(QStringLiteral("Cargando..."), this), "carga");
    Progreso = tz::ui::named(new QProgressBar(this), "Progreso");
    carga->hide();
    Progreso->hide();

    auto* grids = new QHBoxLayout;
    grids->addWidget(DBpri, 1);
    grids->addWidget(DBpri2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(seleccion);
    layout->addWidget(lblprofesor);
    layout->addLayout(comandos);
    layout->addWidget(Panop);
    layout->addLayout(entrada);
    layout->addWidget(P1);
    layout->addWidget(carga);
    layout->addWidget(Progreso);
    layout->addLayout(grids, 1);
    layout->addWidget(Memo1);

    connect(CBgrupos, &QComboBox::activated, this, &TFrmEvaluacionPRI6ftp::CBgruposChange);
    connect(CBeval, &QComboBox::activated, this, &TFrmEvaluacionPRI6ftp::CBevalChange);
    connect(cursos, &QButtonGroup::idClicked, this, &TFrmEvaluacionPRI6ftp::RgcursoClick);
    connect(btn_evaluar, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::btn_evaluarClick);
    // A click on the window's free background loads too, while "(1) CARGAR DATOS" could.
    tz::evaluation::onBackgroundClick(this, [this] {
        if (btn_evaluar->isEnabled())
            btn_evaluarClick();
    });
    connect(btn_grabar, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::btn_grabarClick);
    connect(btnImprimir, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::btnImprimirClick);
    connect(btnImprimirBoletin, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::btnImprimirBoletinClick);
    connect(btnver, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::btnverClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::RzBitBtn1Click);
    connect(btnSalir, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::btnSalirClick);
    connect(RB1, &QRadioButton::clicked, this, &TFrmEvaluacionPRI6ftp::RB1Click);
    connect(RB2, &QRadioButton::clicked, this, &TFrmEvaluacionPRI6ftp::RB2Click);
    connect(RB3, &QRadioButton::clicked, this, &TFrmEvaluacionPRI6ftp::RB3Click);
    connect(RB8, &QRadioButton::clicked, this, &TFrmEvaluacionPRI6ftp::RB8Click);
    connect(BtnBorrarC, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::BtnBorrarCClick);
    connect(BtnBorrarX, &QPushButton::clicked, this, &TFrmEvaluacionPRI6ftp::BtnBorrarXClick);

    QString keys = QStringLiteral("Ctrl+Alt+D");
    try {
        keys = tz::data::settings::editUnlockKeys();
    } catch (const tz::Error& error) {
        // The start-up checks every setting; a window opened without it keeps the usual keys.
        Memo1->appendPlainText(error.message());
    }
    m_unlock = new QShortcut(QKeySequence(keys), this);
    m_unlock->setContext(Qt::WindowShortcut);
    connect(m_unlock, &QShortcut::activated, this, &TFrmEvaluacionPRI6ftp::desbloquea);
}

// However the window ends (also by Escape, which closes no event), the exchange files it fetched
// go with it.
TFrmEvaluacionPRI6ftp::~TFrmEvaluacionPRI6ftp() {
    removeExchangeFiles();
}

QStringList TFrmEvaluacionPRI6ftp::textoAyuda() {
    return Tfrmevalorigen::textoAyuda();
}

QWidget* TFrmEvaluacionPRI6ftp::buildButtons(const QStringList& captions,
                                             const std::function<void(const QString&)>& press) {
    auto* bar = new QWidget(this);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const QString& caption : captions) {
        auto* b = new QPushButton(caption, bar);
        b->setObjectName(QStringLiteral("Btn") + caption);
        b->setAutoDefault(false);
        b->setMinimumWidth(50);
        connect(b, &QPushButton::clicked, this, [press, caption] { press(caption); });
        layout->addWidget(b);
    }
    bar->hide();
    return bar;
}

bool TFrmEvaluacionPRI6ftp::identifica() {
    const tz::evaluation::Identification found = identificacion::identifica(
        m_context.school, QStringLiteral("eva6"), m_context.dni, m_context.startYear());
    tz::evaluation::IdentificationControls controls;
    controls.window = this;
    controls.addStatusLine = [this](const QString& line) { Memo1->appendPlainText(line); };
    controls.teacherCaption = lblprofesor;
    controls.selector = CBgrupos;
    const bool identified = tz::evaluation::showIdentification(found, controls);
    QApplication::restoreOverrideCursor();
    if (!identified)
        return false;
    m_evalAnterior = CBeval->currentIndex();
    m_grupoAnterior = CBgrupos->currentIndex();
    m_cursoAnterior = cursos->checkedId();
    exec();
    return true;
}

void TFrmEvaluacionPRI6ftp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

QString TFrmEvaluacionPRI6ftp::rol() const {
    return CBgrupos->currentText().mid(4, 3);
}

bool TFrmEvaluacionPRI6ftp::hayCambios() const {
    return m_cycle->isModified();
}

void TFrmEvaluacionPRI6ftp::setSaveColour(bool unsaved) {
    btn_grabar->setStyleSheet(
        QStringLiteral("background-color: %1;").arg((unsaved ? kUnsaved : kSaved).name()));
}

bool TFrmEvaluacionPRI6ftp::ask(const QString& question) {
    return Avisos::current().ask(this, atencion(), question);
}

void TFrmEvaluacionPRI6ftp::FormShow() {
    m_cycle->setModified(false);
    lblgrupo2->clear();
    lblcurso->clear();
    if (!tz::evaluation::compruebaCentro(this, m_context.school, m_context.centre))
        return;
    for (QWidget* w :
         {static_cast<QWidget*>(btn_evaluar), static_cast<QWidget*>(btn_grabar),
          static_cast<QWidget*>(CBeval), static_cast<QWidget*>(Rgcurso), static_cast<QWidget*>(DTPeval),
          static_cast<QWidget*>(btnImprimirBoletin), static_cast<QWidget*>(btnImprimir)})
        w->setEnabled(false);
    m_bloqueoEspecialidades = false;
    hideGradeColumns();
    CBgrupos->setCurrentIndex(-1);
    CBeval->setCurrentIndex(-1);
    DTPeval->setDate(QDate::currentDate());
    // The course follows the group: no option is ever chosen by hand.
    for (QAbstractButton* option : cursos->buttons())
        option->setEnabled(false);
    QSqlQuery optast =
        tz::db::run(m_context.school, QStringLiteral("SELECT valor FROM claves WHERE clave = 'OPTAST'"));
    if (optast.next())
        s_conOptast = optast.value(0).toString().trimmed() != u"NO";
    m_conOptast = s_conOptast;
    RB8->setVisible(m_conOptast);
    bloquea();
}

void TFrmEvaluacionPRI6ftp::CBgruposChange(int index) {
    if (!tz::evaluation::confirmDiscard(*m_cycle, DiscardingChange::Group, this)) {
        CBgrupos->setCurrentIndex(m_grupoAnterior);
        return;
    }
    m_cycle->setModified(false);
    const QString item = CBgrupos->itemText(index);
    const QString grupo = item.left(3);
    lblgrupo->setText(grupo);
    lblgrupo2->setText(grupo);
    m_grupoAnterior = index;

    const QStringList courses = PrimaryGradeStore::cursosGrupo(m_context.school, grupo, m_context.schoolYear);
    if (courses.size() != 1) {
        // A mixed group: the teacher chooses among its courses (in 2022/2023 only those of the
        // current law), starting from none.
        const QString year = m_context.startYear();
        cursos->setExclusive(false);
        for (QAbstractButton* option : cursos->buttons()) {
            const int id = cursos->id(option);
            option->setChecked(false);
            option->setEnabled(year >= u"2022" && courses.contains(QStringLiteral("P%1").arg(id)) &&
                               (year != u"2022" || id % 2 == 1));
        }
        cursos->setExclusive(true);
        m_cursoAnterior = -1;
        lblcurso->clear();
        m_grid->setRows({});
        m_cycle->reset();
        Rgcurso->show();
        Rgcurso->setEnabled(true);
    } else {
        const QString cursoGrupo = courses.first();
        lblcurso->setText(cursoGrupo);
        const primary::CourseChoice choice = primary::cursoPorLey(m_context.startYear(), cursoGrupo);
        if (choice.refused) {
            Avisos::current().warn(this, mensajeLey2022());
            BtnBorrarC->setEnabled(false);
            return;
        }
        if (choice.option > 0) {
            cursos->button(choice.option)->setChecked(true);
            RgcursoClick(choice.option);
        }
        Rgcurso->hide();
    }
    btn_grabar->setEnabled(false);
    m_bloqueoEspecialidades = false;
    const bool tutor = primary::isTutor(item.mid(4, 3));
    if (tutor) {
        m_bloqueoEspecialidades =
            !PrimaryGradeStore::tutorgrabaespecialidades(m_context.school, grupo, m_context.startYear());
        BtnBorrarX->show();
    } else {
        BtnBorrarX->hide();
        DTPeval->setEnabled(true);
        btnImprimir->setEnabled(true);
    }
    btn_evaluar->setEnabled(true);
    CBeval->setEnabled(true);
    // The report cards are the tutor's.
    btnImprimirBoletin->setEnabled(tutor);
}

void TFrmEvaluacionPRI6ftp::btnImprimirBoletinClick() {
    const QString item = CBgrupos->currentText();
    const QString curso = courseChosen();
    const CardPreset preset = CardPreset::AfterCentreSignIn;
    // Cards preset with this window's choice need its course as well as the group and evaluation.
    if (item.isEmpty() || CBeval->currentText().isEmpty() ||
        (curso.isEmpty() && tz::reportcards::presetsSelection(preset, m_context.signIn))) {
        Avisos::current().warn(this, QStringLiteral("No se ha seleccionado el Grupo y/o la Evaluación"));
        return;
    }
    if (m_context.windows)
        m_context.windows->openReportCards(this, m_context,
                                           {curso, item.left(3), CBeval->currentText(), preset});
}

QString TFrmEvaluacionPRI6ftp::courseChosen() const {
    const int option = cursos->checkedId();
    return option > 0 ? QStringLiteral("P%1").arg(option) : QString();
}

void TFrmEvaluacionPRI6ftp::RgcursoClick(int option) {
    if (option <= 0) {
        Avisos::current().warn(this, QStringLiteral("Por favor, escoja un CURSO del selector."));
        return;
    }
    if (option == m_cursoAnterior)
        return;
    if (!tz::evaluation::confirmDiscard(*m_cycle, DiscardingChange::Course, this)) {
        if (m_cursoAnterior > 0)
            cursos->button(m_cursoAnterior)->setChecked(true);
        return;
    }
    m_cycle->reset();
    lblcurso->setText(courseChosen());
    m_cursoAnterior = option;
    btn_grabar->setEnabled(false);
    m_grid->setRows({});
}

void TFrmEvaluacionPRI6ftp::CBevalChange(int index) {
    if (index == m_evalAnterior)
        return;
    if (!tz::evaluation::confirmDiscard(*m_cycle, DiscardingChange::Evaluation, this)) {
        CBeval->setCurrentIndex(m_evalAnterior);
        return;
    }
    m_evalAnterior = index;
    m_cycle->reset();
    btn_grabar->setEnabled(false);
    DTPeval->setDate(QDate::currentDate());
    limpieza();
}

void TFrmEvaluacionPRI6ftp::limpieza() {
    m_grid->setRows({});
    hideGradeColumns();
    for (QRadioButton* option : {RB1, RB2, RB3, RB4, RB8}) {
        option->setStyleSheet({});
        option->setAutoExclusive(false);
        option->setChecked(false);
        option->setAutoExclusive(true);
    }
    Panop->setEnabled(false);
    m_view = View::None;
    m_grid->setClearableWhileLocked({});
}

void TFrmEvaluacionPRI6ftp::hideGradeColumns() {
    for (int c = 2; c < m_grid->columnCount(); ++c)
        DBpri->setColumnHidden(c, true);
    Barra1->hide();
    Barra2->hide();
    Barra3->hide();
    DBpri2->hide();
    DBpri->show();
}

void TFrmEvaluacionPRI6ftp::removeExchangeFiles() const {
    primary::TutorGradeCycle::removeExchangeFiles();
}

void TFrmEvaluacionPRI6ftp::btn_evaluarClick() {
    const QString item = CBgrupos->currentText();
    if (item.startsWith(u'S')) {
        Avisos::current().warn(this, QStringLiteral("Este apartado es para calificaciones de PRIMARIA."));
        return;
    }
    const QString curso = courseChosen();
    if (curso.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Por favor, escoja un CURSO del selector."));
        return;
    }
    if (!tz::evaluation::confirmDiscard(*m_cycle, DiscardingChange::Reload, this))
        return;
    m_cycle->setModified(false);
    lblconex->setText(QStringLiteral("SI"));
    if (CBeval->currentText().isEmpty() || item.isEmpty()) {
        Avisos::current().warn(this, QStringLiteral("Falta algún dato\nGrupo\nCurso\nEvaluación"));
        return;
    }
    const tz::evaluation::GroupSelection selection{m_context.schoolYear, item.left(3), curso,
                                                   CBeval->currentText()};
    const QString role = item.mid(4, 3);
    try {
        m_fileName = GroupGradeFile::archivoNotasGrupo(selection);
        P1->show();
        Label4->show();
        Label5->hide();
        QCoreApplication::processEvents();
        const auto hidePanel = qScopeGuard([this] { P1->hide(); });
        if (!m_tutorCycle->load(selection)) {
            // Nothing loaded: the grid keeps what it showed, but it cannot be saved as this selection.
            btn_grabar->setEnabled(false);
            return;
        }
    } catch (const tz::Error& error) {
        m_cycle->reset();
        Avisos::current().error(this, error.message());
        return;
    }

    m_selection = selection;
    m_store = std::make_unique<PrimaryGradeStore>(
        m_context.school, selection, PrimaryGradeStore::Options{m_context.centre, role, m_conOptast});
    Panop->setEnabled(true);
    RB3->setEnabled(selection.nEval == u"F");
    if (const QDate fecha = PrimaryGradeStore::fechaEvaluacion(m_context.school, selection); fecha.isValid())
        DTPeval->setDate(fecha);

    carga->show();
    Progreso->show();
    PrimaryGradeStore::Loaded loaded;
    try {
        loaded = m_store->Cargardatos();
    } catch (const tz::Error& error) {
        carga->hide();
        Progreso->hide();
        Avisos::current().error(this, error.message());
        return;
    }
    carga->hide();
    Progreso->hide();
    m_alumnos = loaded.alumnos;
    m_grid->setEditableFields(primary::editableFields(role, curso));
    bloqueaColumnas();
    m_grid->setRows(loaded.rows, GradeGridModel::RowOrder::ByName);
    if (loaded.alumnos == 0)
        Avisos::current().inform(this,
                                 QStringLiteral("No hay alumnos matriculados con estas características"));
    else if (loaded.finalised)
        Avisos::current().inform(this,
                                 QStringLiteral("Alguno de los alumnos ya está en estado finalizado. Sus "
                                                "notas no se modificarán al guardar."));
    RB1->setChecked(true);
    showView(View::Areas);
    m_cycle->setModified(false);
    btn_grabar->setEnabled(true);
    btnImprimir->setEnabled(true);
    btnver->setEnabled(true);
    bloquea();
}

void TFrmEvaluacionPRI6ftp::btn_grabarClick() {
    if (m_grid->rowCount() == 0 || !m_store || !m_cycle->isLoaded())
        return;
    if (!ask(QStringLiteral("Los datos actuales se grabarán.\n¿Desea continuar?")))
        return;
    const QString role = rol();
    const auto refreshGrid = [&](const QList<GroupGradeFile::Line>& lines) {
        PrimaryGradeStore::recarga(*m_grid, lines, role, m_bloqueoEspecialidades);
    };
    const auto writeGrid = [&] { m_store->grabar(*m_grid, DTPeval->date()); };
    const auto addLine = [this](const QString& line) { Memo1->appendPlainText(line); };

    P1->show();
    Label4->hide();
    Label5->show();
    QCoreApplication::processEvents();
    const auto hidePanel = qScopeGuard([this] { P1->hide(); });
    try {
        const ExchangeSave::Result result = m_tutorCycle->save(refreshGrid, writeGrid, addLine);
        if (result.outcome == ExchangeSave::Outcome::Sent) {
            m_grid->setModified(false);
            m_cycle->setModified(false);
        } else if (!result.message.isEmpty()) {
            Memo1->appendPlainText(result.message);
            Avisos::current().warn(this, result.message);
        }
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
}

primary::ListadoValues TFrmEvaluacionPRI6ftp::valoresListado() const {
    return {CBgrupos->currentText().left(3), courseChosen(),      m_context.schoolYear,
            CBeval->currentText(),           lblprofesor->text(), rol()};
}

void TFrmEvaluacionPRI6ftp::btnImprimirClick() {
    tz::ui::showReport([this] { return primary::listado1(*m_grid, valoresListado()); }, tz::ui::fullPreview(),
                       this,
                       tz::data::reportTitle(QStringLiteral("Calificaciones"),
                                             CBgrupos->currentText().left(3), CBeval->currentText()));
    if (m_grid->rowCount() > 0)
        DBpri->setCurrentIndex(m_grid->index(0, std::max(DBpri->currentIndex().column(), 1)));
}

void TFrmEvaluacionPRI6ftp::btnverClick() {
    Tfrmevalorigen viewer(m_context.school, this);
    viewer.setSelection(m_selection);
    viewer.exec();
}

void TFrmEvaluacionPRI6ftp::RzBitBtn1Click() {
    if (m_context.windows)
        m_context.windows->showHelp(this, textoAyuda());
}

void TFrmEvaluacionPRI6ftp::btnSalirClick() {
    if (!tz::evaluation::confirmDiscard(*m_cycle, DiscardingChange::Leave, this))
        return;
    m_cycle->reset();
    close();
}

void TFrmEvaluacionPRI6ftp::closeEvent(QCloseEvent* event) {
    removeExchangeFiles();
    QDialog::closeEvent(event);
}

void TFrmEvaluacionPRI6ftp::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    CBgrupos->clear();
    CBeval->setCurrentIndex(-1);
    CBgrupos->setCurrentIndex(-1);
    cursos->setExclusive(false);
    for (QAbstractButton* option : cursos->buttons())
        option->setChecked(false);
    cursos->setExclusive(true);
}

void TFrmEvaluacionPRI6ftp::bloquea() {
    for (QWidget* w : {Barra1, Barra2, Barra3, static_cast<QWidget*>(btn_grabar),
                       static_cast<QWidget*>(BtnBorrarC), static_cast<QWidget*>(BtnBorrarX)})
        w->setEnabled(false);
    m_grid->setEntryLocked(true);
    lblActivado->hide();
}

void TFrmEvaluacionPRI6ftp::desbloquea() {
    lblActivado->show();
    for (QWidget* w :
         {Barra1, Barra2, Barra3, static_cast<QWidget*>(BtnBorrarC), static_cast<QWidget*>(BtnBorrarX)})
        w->setEnabled(true);
    // Saving needs a loaded group.
    btn_grabar->setEnabled(m_cycle->isLoaded() && m_grid->rowCount() > 0);
    m_grid->setEntryLocked(false);
}

void TFrmEvaluacionPRI6ftp::bloqueaColumnas() {
    m_grid->setLockedFields(m_bloqueoEspecialidades ? primary::specialistFields() : QStringList());
}

void TFrmEvaluacionPRI6ftp::especialcolums() {
    const primary::RoleColumns seen = primary::especialcolums(rol(), m_selection.curso);
    for (int c = 2; c < primary::kMainColumns; ++c)
        DBpri->setColumnHidden(c, true);
    const QStringList& shown = m_view == View::Measures ? seen.measures : seen.grades;
    for (const QString& field : shown)
        DBpri->setColumnHidden(m_grid->columnOf(field), false);
    RB2->setEnabled(seen.measuresView);
    RB8->setEnabled(seen.tutorViews);
}

void TFrmEvaluacionPRI6ftp::showView(View view) {
    m_view = view;
    for (QRadioButton* option : {RB1, RB2, RB3, RB4, RB8})
        option->setStyleSheet({});
    DBpri2->setVisible(view == View::ProfRef);
    DBpri->setVisible(view != View::ProfRef);
    Barra1->setVisible(view == View::Areas || view == View::ProfRef);
    Barra2->setVisible(view == View::Measures);
    Barra3->setVisible(view == View::Promotion);
    switch (view) {
    case View::Areas:
        RB1->setStyleSheet(kChosenOption);
        especialcolums();
        selectColumn(primeraColumnaVisible());
        break;
    case View::Measures:
        RB2->setStyleSheet(kChosenOption);
        especialcolums();
        selectColumn(primeraColumnaVisible());
        bloquea();
        break;
    case View::Promotion: {
        RB3->setStyleSheet(kChosenOption);
        const QStringList shown = primary::promotionViewFields(m_selection.curso);
        for (int c = 2; c < primary::kMainColumns; ++c)
            DBpri->setColumnHidden(c, !shown.contains(m_grid->columnAt(c).field));
        selectColumn(primary::kPromotionColumn);
        bloquea();
        break;
    }
    case View::ProfRef:
        RB8->setStyleSheet(kChosenOption);
        selectColumn(primary::kMainColumns);
        break;
    case View::None:
        break;
    }
    const primary::DeleteButtons deleting = primary::deleteButtons(view, m_grid->isEntryLocked());
    BtnBorrarC->setEnabled(deleting.dato);
    BtnBorrarX->setEnabled(deleting.calificaciones);
    m_grid->setClearableWhileLocked(primary::clearableWhileLocked(view));
}

void TFrmEvaluacionPRI6ftp::RB1Click() {
    if (m_grid->rowCount() > 0)
        showView(View::Areas);
}

void TFrmEvaluacionPRI6ftp::RB2Click() {
    if (m_grid->rowCount() > 0)
        showView(View::Measures);
}

void TFrmEvaluacionPRI6ftp::RB3Click() {
    if (m_grid->rowCount() > 0)
        showView(View::Promotion);
}

void TFrmEvaluacionPRI6ftp::RB8Click() {
    if (m_grid->rowCount() > 0)
        showView(View::ProfRef);
}

int TFrmEvaluacionPRI6ftp::primeraColumnaVisible() const {
    for (int c = 2; c < primary::kMainColumns; ++c) {
        const tz::evaluation::GridColumn& column = m_grid->columnAt(c);
        if (!DBpri->isColumnHidden(c) && column.editable && !column.locked)
            return c;
    }
    return 1;
}

int TFrmEvaluacionPRI6ftp::currentRow() const {
    const QModelIndex current = (m_view == View::ProfRef ? DBpri2 : DBpri)->currentIndex();
    return current.isValid() ? current.row() : (m_grid->rowCount() > 0 ? 0 : -1);
}

QString TFrmEvaluacionPRI6ftp::currentField() const {
    const QModelIndex current = (m_view == View::ProfRef ? DBpri2 : DBpri)->currentIndex();
    return current.isValid() ? m_grid->columnAt(current.column()).field : QString();
}

void TFrmEvaluacionPRI6ftp::selectColumn(int column) {
    QTableView* view = m_view == View::ProfRef ? DBpri2 : DBpri;
    const int row = std::max(currentRow(), 0);
    if (m_grid->rowCount() == 0)
        return;
    view->setFocus();
    view->setCurrentIndex(m_grid->index(row, column));
}

void TFrmEvaluacionPRI6ftp::cellGuard(const QModelIndex& index) {
    if (!index.isValid())
        return;
    if (m_view == View::Promotion) {
        selectColumn(primary::kPromotionColumn);
        return;
    }
    const tz::evaluation::GridColumn& column = m_grid->columnAt(index.column());
    const QString value = m_grid->value(index.row(), column.field);
    const bool notTaken =
        value == tz::data::codes::notTaken() || (column.field.startsWith(QStringLiteral("a18")) &&
                                                 m_grid->value(index.row(), QStringLiteral("a18c")) == u"NE");
    if (index.column() <= 1 || !column.editable || column.locked || notTaken)
        selectColumn(primeraColumnaVisible());
}

void TFrmEvaluacionPRI6ftp::moveAfterEntry(const QString& field, const QStringList& tutorOrder) {
    const QModelIndex current = DBpri->currentIndex();
    QModelIndex next;
    if (primary::isTutor(rol())) {
        QStringList order;
        for (const QString& f : tutorOrder)
            if (!DBpri->isColumnHidden(m_grid->columnOf(f)))
                order.append(f);
        next = m_grid->nextInOrder(current, order);
    } else {
        next = m_grid->nextRow(m_grid->index(current.row(), m_grid->columnOf(field)));
    }
    if (next.isValid())
        DBpri->setCurrentIndex(next);
}

void TFrmEvaluacionPRI6ftp::gra(const QString& grade) {
    const int row = currentRow();
    if (row < 0)
        return;
    const QString field = currentField();
    if (m_view == View::ProfRef) {
        m_grid->setValue(row, QStringLiteral("a32c"), grade);
        if (row + 1 < m_grid->rowCount())
            DBpri2->setCurrentIndex(m_grid->index(row + 1, primary::kMainColumns));
        return;
    }
    if (field.isEmpty())
        return;
    if (!DBpri->isColumnHidden(m_grid->columnOf(field)))
        m_grid->setValue(row, field, grade);
    moveAfterEntry(field, primary::tutorGradeOrder());
}

void TFrmEvaluacionPRI6ftp::BtnREClick(const QString& measure) {
    const int row = currentRow();
    const QString field = currentField();
    if (row < 0 || field.isEmpty())
        return;
    m_grid->setValue(row, field, measure);
    moveAfterEntry(field, primary::tutorMeasureOrder());
}

void TFrmEvaluacionPRI6ftp::BtnProClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    m_grid->setValue(row, QStringLiteral("promo"), QStringLiteral("P"));
    DBpri->setCurrentIndex(m_grid->nextRow(m_grid->index(row, primary::kPromotionColumn)));
}

void TFrmEvaluacionPRI6ftp::BtnNProClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    m_grid->setValue(row, QStringLiteral("promo"), QStringLiteral("NP"));
    DBpri->setCurrentIndex(m_grid->nextRow(m_grid->index(row, primary::kPromotionColumn)));
}

void TFrmEvaluacionPRI6ftp::BtnProtoClick() {
    m_grid->fillColumn(QStringLiteral("promo"), QStringLiteral("P"));
    if (m_grid->rowCount() > 0)
        DBpri->setCurrentIndex(m_grid->index(0, primary::kPromotionColumn));
}

void TFrmEvaluacionPRI6ftp::BtnBorrarCClick() {
    const int row = currentRow();
    const QString field = currentField();
    if (row < 0 || field.isEmpty())
        return;
    m_grid->clearValue(row, field);
    (m_view == View::ProfRef ? DBpri2 : DBpri)->setFocus();
}

// Empties the current student's grades that the teacher sees: in the "Prof./Ref." view its one column,
// never the areas' columns hidden behind it.
void TFrmEvaluacionPRI6ftp::BtnBorrarXClick() {
    const int row = currentRow();
    if (row < 0)
        return;
    if (m_view == View::ProfRef) {
        m_grid->clearRow(row, {QStringLiteral("a32c")});
        selectColumn(primary::kMainColumns);
        return;
    }
    QStringList visible;
    for (int c = 2; c < primary::kMainColumns; ++c)
        if (!DBpri->isColumnHidden(c))
            visible.append(m_grid->columnAt(c).field);
    if (!visible.isEmpty())
        m_grid->clearRow(row, visible);
    selectColumn(primeraColumnaVisible());
}
