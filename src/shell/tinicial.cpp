/*
 * The main window drives the program's start-up and then launches every menu command. Construction
 * builds the header labels, the menu, a toolbar that starts disabled, the status bar and a
 * single-shot timer. The first showing queues FormShow, which clears the download folder and runs
 * the login through StartupSteps. On success it starts the timer, whose handler asks for the DNI,
 * downloads and imports the school data, identifies the teacher, loads personal data and enables
 * the toolbar. Commands receive the shared RunContext through open(), which reports any exception
 * they throw, and closing runs FormClose's clean-up once.
 */
#include "tinicial.h"

#include "cleanup.h"
#include "data/rutinas.h"
#include "data/schooldatabase.h"
#include "data/tdatamodulealumnos.h"
#include "data/tdmalnew.h"
#include "evaluation/absences/tfrmfaltasftp.h"
#include "evaluation/other/competences/tfrmcompeteso.h"
#include "evaluation/other/competences/tfrmmencionh.h"
#include "evaluation/other/secondary/tfrmevasecimparteftp.h"
#include "evaluation/other/secondary/tfrmobservsecftp.h"
#include "evaluation/preschool/tfrmevainfftp.h"
#include "evaluation/preschool/tfrmhabievalalu2.h"
#include "evaluation/preschool/tfrminfcaliinf.h"
#include "evaluation/preschool/tfrmobservinfftp.h"
#include "evaluation/primary/tfrmevalfechas.h"
#include "evaluation/primary/tfrmevaluacionpri6ftp.h"
#include "evaluation/primary/tfrmevaluacionpriftp.h"
#include "evaluation/primary/tfrmevaprimparteftp.h"
#include "evaluation/primary/tfrmobservftp.h"
#include "exchange/tfrmcopiaseg.h"
#include "exchange/tfrmftp.h"
#include "individualeval/tfrmevalind.h"
#include "individualeval/tfrmevalindi_todos.h"
#include "individualeval/tfrmlomceinfotapa6.h"
#include "mainmenu.h"
#include "openers.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "platform/ui/named.h"
#include "reportcards/tfrmboletin0.h"
#include "stagereports/tfrmlomcefintapa.h"
#include "stagereports/tfrmlomcefintapaftp.h"
#include "startupsteps.h"
#include "statistics/tfrmestadiscen.h"
#include "statistics/tfrmestaevalpri2.h"
#include "statistics/tfrmprilistado0.h"
#include "students/listings/tfrmlistadosgru.h"
#include "students/records/tfrmalumnado.h"
#include "students/records/tfrmasignaalugru.h"
#include "students/records/tfrmhistorico.h"
#include "supportplans/tfrmapoyos.h"
#include "tfrmayuda2.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenuBar>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Labels default to bold, three points above the inherited size. Passing false keeps the plain
// font.
QLabel* namedLabel(const QString& text, QWidget* parent, const QString& name, bool bold = true) {
    auto* label = tz::ui::named(new QLabel(text, parent), name);
    if (bold) {
        QFont font = label->font();
        font.setPointSize(font.pointSize() + 3);
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QLabel* notice(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Dark red, bold and centred, used for the fixed notices at the foot of the header.
    label->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); font-weight: bold; font-size: 13pt;"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* pleaseWait(QWidget* parent, const QString& name, const QString& text = {}) {
    QLabel* label = tz::ui::hiddenLabel(parent, name, text);
    label->setStyleSheet(
        QStringLiteral("color: red; background: yellow; font-weight: bold; font-size: 14pt;"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

TInicial::TInicial(StartupSteps* steps, QWidget* parent) : QMainWindow(parent), m_steps(steps) {
    // The role starts as "N" and is replaced by the identified role only once identification
    // accepts the teacher.
    m_context.role = QStringLiteral("N");
    m_context.windows = this;
    setObjectName(QStringLiteral("TInicial"));
    setWindowTitle(QStringLiteral("Tizanova"));
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(227, 216, 193));
    setPalette(background);
    setAutoFillBackground(true);

    MainMenu2 = new QMenuBar(this);
    MainMenu2->setObjectName(QStringLiteral("MainMenu2"));
    setMenuBar(MainMenu2);
    RzToolbarPrin = new QToolBar(QStringLiteral("Barra principal"), this);
    RzToolbarPrin->setObjectName(QStringLiteral("RzToolbarPrin"));
    RzToolbarPrin->setMovable(false);
    // Stays disabled until Timer1Timer has completed every start-up step. The menu bar is not
    // disabled.
    RzToolbarPrin->setEnabled(false);
    addToolBar(Qt::TopToolBarArea, RzToolbarPrin);

    buildHeader();
    buildMenu();

    // Six panels; only the first one is written.
    for (const int width : {150, 180, 40, 40, 40, 220}) {
        auto* panel = new QLabel(this);
        panel->setMinimumWidth(width);
        // The 180- and 220-pixel panels keep the default left alignment, and the other four are
        // centred.
        if (width != 180 && width != 220)
            panel->setAlignment(Qt::AlignCenter);
        statusBar()->addWidget(panel);
        // m_version is null on the first pass, so it ends up pointing at the first, 150-pixel
        // panel.
        if (!m_version)
            m_version = panel;
    }
    m_version->setObjectName(QStringLiteral("StatusBar1Panel0"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setSingleShot(true);
    // FormShow starts it after a successful login, and 200 ms later Timer1Timer runs the rest of
    // the start-up.
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &TInicial::Timer1Timer);

    // Runs during construction, before any showing: the work folder's leftovers are removed and
    // the version text is written.
    FormCreate();
}

TInicial::~TInicial() = default;

// Stores what commands receive through m_context. It must come before the start-up, because
// datoscenpantalla reads `alumnos` from the context and does nothing when it is null.
void TInicial::setSchool(const QSqlDatabase& db, TDataModuleAlumnos* alumnos, TDMalnew* evaluacion) {
    m_context.school = db;
    m_context.alumnos = alumnos;
    m_context.evaluacion = evaluacion;
}

void TInicial::buildHeader() {
    auto* central = new QWidget(this);
    Tipocen = namedLabel(QString(), central, QStringLiteral("Tipocen"));
    Tipocen->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    denocentro = namedLabel(QString(), central, QStringLiteral("denocentro"));
    DBcodigo = namedLabel(QString(), central, QStringLiteral("DBcodigo"));
    DB = namedLabel(QString(), central, QStringLiteral("DB"));
    DB->setToolTip(QStringLiteral(
        "Si no coincide con el año actual, puede que no se haya realizado el inicio de curso."));
    lblCursoAcademico =
        namedLabel(QStringLiteral("Curso académico "), central, QStringLiteral("lblCursoAcademico"));
    lblCursoAcademico->setBuddy(DB);
    auto* lblCodigoCentro =
        namedLabel(QStringLiteral("Código de centro:"), central, QStringLiteral("lblCodigoCentro"));
    lblCodigoCentro->setBuddy(DBcodigo);
    lblProfesorConectado =
        namedLabel(QStringLiteral("Profesor conectado:"), central, QStringLiteral("lblProfesorConectado"));
    // Both teacher labels stay hidden until identification names the teacher in Timer1Timer.
    lblProfesorConectado->hide();
    lblNombreProfesor = namedLabel(QStringLiteral("Profesor"), central, QStringLiteral("lblNombreProfesor"));
    lblNombreProfesor->hide();
    lblProfesorConectado->setBuddy(lblNombreProfesor);
    Lruego = pleaseWait(central, QStringLiteral("Lruego"));
    ruegoactualiza = pleaseWait(central, QStringLiteral("ruegoactualiza"),
                                QStringLiteral("Buscando actualizaciones, por favor espere..."));

    auto* grid = new QGridLayout;
    grid->addWidget(Tipocen, 0, 0);
    grid->addWidget(denocentro, 0, 1);
    grid->addWidget(lblCursoAcademico, 0, 2, Qt::AlignRight);
    grid->addWidget(DB, 0, 3);
    grid->addWidget(lblCodigoCentro, 1, 0, Qt::AlignRight);
    grid->addWidget(DBcodigo, 1, 1);
    grid->addWidget(lblProfesorConectado, 2, 0, Qt::AlignRight);
    grid->addWidget(lblNombreProfesor, 2, 1, 1, 3);
    // Column 1, which holds the centre name and code, takes the spare width.
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(central);
    layout->addLayout(grid);
    layout->addWidget(Lruego);
    layout->addWidget(ruegoactualiza);
    layout->addStretch(1);
    layout->addWidget(notice(
        QStringLiteral("Informes fin de Ciclo / Etapa desde el botón \"Inf. Final Ciclo\"."), central));
    layout->addWidget(
        notice(QStringLiteral("Planes LOMLOE disponibles desde  \"Alumnado➢Apoyos y Refuerzos\""), central));
    layout->addWidget(
        notice(QStringLiteral("La evaluación de Primaria y Secundaria se debe realizar en Vortel-Evaluación"),
               central));
    layout->addStretch(1);
    setCentralWidget(central);
}

// Builds a command that runs through open(). It constructs Window from the context, the captured
// extra arguments and this window as parent, then either runs the window modally or calls its
// identifica(). The extra arguments are copied into the closure, so every run of the command uses
// the same values.
template <typename Window, TInicial::Entry entry, typename... Args>
std::function<void()> TInicial::opens(Args... args) {
    return [this, args...] {
        open([this, args...](const RunContext& context) {
            // The busy variant sets the application's wait cursor before the window is built.
            if constexpr (entry == Entry::IdentifyBusy)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            Window window(context, args..., this);
            if constexpr (entry == Entry::Modal)
                window.exec();
            else
                window.identifica();
        });
    };
}

void TInicial::buildMenu() {
    // Wraps a BlankForms member that takes a parent widget. The wrapper calls it on m_blankForms
    // with this window, still inside open().
    const auto blank = [this](void (BlankForms::*handler)(QWidget*)) {
        return
            [this, handler] { open([this, handler](const RunContext&) { (m_blankForms.*handler)(this); }); };
    };
    // Every exit handler only closes the window, which reaches FormClose through closeEvent.
    const auto exit = [this] { close(); };
    const auto primaryGrades = [this] {
        open([this](const RunContext& context) {
            // The school's setting picks one of two grade windows: the per-subject one, or
            // TFrmEvaluacionPRI6ftp for any other answer.
            if (openers::primaryGradesWindow(context.school) == openers::PrimaryGrades::PerSubject) {
                Tfrmevaprimparteftp window(context, this);
                window.identifica();
                return;
            }
            TFrmEvaluacionPRI6ftp window(context, this);
            window.identifica();
        });
    };
    const auto individualEntry = [this](tz::individualeval::Level level) {
        return [this, level] {
            open([this, level](const RunContext& context) {
                // The individual evaluation runs only in the school years that heldIn accepts.
                // Other years get an informative message and no window.
                if (!tz::individualeval::heldIn(context.schoolYear)) {
                    Avisos::current().inform(this, tz::individualeval::notHeldMessage());
                    return;
                }
                TFrmEvalind window(context, level, this);
                window.exec();
            });
        };
    };
    using tz::individualeval::Level;
    using tz::statistics::ListMode;
    // Openers that serve more than one handler name are built once and copied into each table
    // entry.
    const MainMenu::Opener restore = opens<TFrmCopiaseg>();
    const MainMenu::Opener primaryObservations = opens<TFrmObservFtp, Entry::Identify>();
    const MainMenu::Opener faltas = opens<TFrmfaltasftp, Entry::Identify>();
    const MainMenu::Opener listados = opens<TFrmListadosGRU>();
    // The keys are handler names, handed to MainMenu together with the menu bar and toolbar.
    // Several names map to the same opener; for example, six of them are exits.
    const QHash<QString, MainMenu::Opener> openers = {
        {QStringLiteral("AAlumnosExecute"), opens<TFrmAlumnado>()},
        {QStringLiteral("DatosHistrico1Click"), opens<TFrmHistorico>()},
        {QStringLiteral("MenuItem29Click"), opens<TFrmAsignaAlugru>(TFrmAsignaAlugru::Pagina::Fichas)},
        {QStringLiteral("MenuItem30Click"), opens<TFrmAsignaAlugru>(TFrmAsignaAlugru::Pagina::Fotos)},
        {QStringLiteral("alucompleClick"), blank(&BlankForms::alucompleClick)},
        {QStringLiteral("alureduClick"), blank(&BlankForms::alureduClick)},
        {QStringLiteral("Unahoja1Click"), blank(&BlankForms::Unahoja1Click)},
        {QStringLiteral("Doshojas1Click"), blank(&BlankForms::Doshojas1Click)},
        {QStringLiteral("opcireliClick"), blank(&BlankForms::opcireliClick)},
        {QStringLiteral("SifotosClick"), blank(&BlankForms::SifotosClick)},
        {QStringLiteral("Justificantefaltasdelalumnado1Click"),
         blank(&BlankForms::Justificantefaltasdelalumnado1Click)},
        {QStringLiteral("BtnEvPriClick"), primaryGrades},
        {QStringLiteral("Calificacindeobservaciones1Click"), primaryObservations},
        {QStringLiteral("BtnObsPriClick"), primaryObservations},
        {QStringLiteral("MenuItem96Click"), opens<TFrmEvalFechas>()},
        {QStringLiteral("BtnActualizarClick"),
         [this] { open([this](const RunContext&) { BtnActualizarClick(); }); }},
        {QStringLiteral("Copiadeseguridad3Click"), restore},
        {QStringLiteral("BtnFaltasClick"), faltas},
        {QStringLiteral("Faltasdeasistencia1Click"), faltas},
        {QStringLiteral("AEvaInfExecute"), opens<TFrmevainfftp, Entry::IdentifyBusy>()},
        {QStringLiteral("AObsInfExecute"), opens<TFrmObservInfFtp, Entry::IdentifyBusy>()},
        {QStringLiteral("infInformeEvalClick"), opens<TFrmhabievalalu2, Entry::IdentifyBusy>()},
        {QStringLiteral("BtnEvSecClick"), opens<TFrmEvasecimparteftp, Entry::Identify>()},
        {QStringLiteral("CalificacindeObservFaltas1Click"), opens<Tfrmobservsecftp, Entry::Identify>()},
        {QStringLiteral("Informeparacalificaciones1Click"), opens<Tfrminfcaliinf>()},
        {QStringLiteral("Estadsticadeevaluacion1Click"), opens<TFrmEstaEvalPri2, Entry::Identify>()},
        {QStringLiteral("PorreasPRIMARIA1Click"), opens<TFrmESTADIScen>(TFrmESTADIScen::Informe::Primaria)},
        {QStringLiteral("AprobadosSuspensosporetapaycurso1Click"),
         opens<TFrmESTADIScen>(TFrmESTADIScen::Informe::Aprobados)},
        {QStringLiteral("AListPrim1Execute"), opens<TFrmPriListado0>(ListMode::PorCursoYGrupo)},
        {QStringLiteral("AListPrim2Execute"), opens<TFrmPriListado0>(ListMode::PorGrupo)},
        {QStringLiteral("Listadoparacalificacindecompetencias1Click"),
         opens<TFrmPriListado0>(ListMode::Competencias)},
        {QStringLiteral("Calificacindecompetencias1Click"), opens<TFrmCompeteso, Entry::Identify>()},
        // Its menu item stays hidden: the command is there for whoever shows the item.
        {QStringLiteral("Mencinhonorifica1Click"), opens<TFrmMencionH, Entry::IdentifyBusy>()},
        {QStringLiteral("BtnInfFinalClick"), opens<TFrmLOMCEfintapaftp, Entry::Identify>()},
        // Handlers that no item binds: each keeps a hidden command named after it (see MainMenu),
        // there for whoever shows it.
        //
        // The former laws' grade window identifies the teacher, as the current law's window does.
        {QStringLiteral("Introducircalificaciones1Click"), opens<TFrmEvaluacionPRIftp, Entry::Identify>()},
        // Individualised evaluations: the consultation's items sit in a hidden submenu and the entry's
        // launcher has no item at all; both commands are there for whoever shows them.
        {QStringLiteral("N3Primaria1Click"), individualEntry(Level::Third)},
        {QStringLiteral("N6Primaria1Click"), individualEntry(Level::Sixth)},
        {QStringLiteral("N3PrimariaCONSULTAR1Click"), opens<TFrmEvalindi_todos>(Level::Third)},
        {QStringLiteral("N6PrimariaCONSULTAR1Click"), opens<TFrmEvalindi_todos>(Level::Sixth)},
        // The export and import of the year-6 report files: a handler that no item binds.
        {QStringLiteral("AEXIMPClick"), opens<TFrmLomceinfotapa6>()},
        // The reports written straight into the school-wide file: a handler that no item binds.
        {QStringLiteral("adquiClick"), opens<TFrmLOMCEfintapa>()},
        {QStringLiteral("Exportarobservacionescomotutor1Click"), primaryObservations},
        {QStringLiteral("Copiadeseguridad1Click"), restore},
        {QStringLiteral("ftpnewClick"),
         [this] {
             open([this](const RunContext& context) {
                 // TFrmFTP takes only the parent. The centre and the school year are set from the
                 // context afterwards, before exec().
                 TFrmFTP window(this);
                 window.setCentre(context.centre);
                 window.DBw->setText(context.schoolYear);
                 window.exec();
             });
         }},
        {QStringLiteral("cali6primariaClick"),
         [this] { Avisos::current().inform(this, QStringLiteral("en revisión")); }},
        {QStringLiteral("Justificanteausencia1Click"), blank(&BlankForms::Justificanteausencia1Click)},
        {QStringLiteral("modelactaClick"), blank(&BlankForms::modelactaClick)},
        {QStringLiteral("Listasdelalumnado1Click"), listados},
        {QStringLiteral("BtnListadosClick"), listados},
        {QStringLiteral("PLANESLOMLOE1Click"),
         [this] {
             open([this](const RunContext& context) { TFrmapoyos::PLANESLOMLOE1Click(context, this); });
         }},
        {QStringLiteral("MenuItem161Click"), exit},
        {QStringLiteral("BtnSalirClick"), exit},
        {QStringLiteral("ToolButton9Click"), exit},
        {QStringLiteral("Portada2Click"), exit},
        {QStringLiteral("RzToolButton13Click"), exit},
        {QStringLiteral("SALIRClick"), exit},
    };
    // The table is passed at construction, so every command must already be in it.
    m_menu = std::make_unique<MainMenu>(MainMenu2, RzToolbarPrin, openers);
}

void TInicial::open(const std::function<void(const RunContext&)>& opener) {
    // Any exception a command throws, of any type, becomes an error message over this window
    // instead of leaving the event handler.
    try {
        opener(m_context);
    } catch (...) {
        Avisos::current().error(this, openers::failureMessage(std::current_exception()));
    }
    // Runs after every command, whether it finished or failed.
    rutinas::liberaMemoria();
}

// openReportCards, openCompetences and showHelp open windows for callers that pass their own
// parent and context rather than this window's m_context.
void TInicial::openReportCards(QWidget* parent, const RunContext& context, const ReportCardRequest& request) {
    TFrmboletin0 window(context, request, parent);
    window.exec();
}

void TInicial::openCompetences(QWidget* parent, const RunContext& context) {
    TFrmCompeteso window(context, parent);
    window.identifica();
}

void TInicial::showHelp(QWidget* parent, const QString& subject, const QStringList& lines) {
    // muestra takes the lines before the subject, the reverse of this method's parameters.
    Tfrmayuda2::muestra(parent, lines, subject);
}

void TInicial::BtnActualizarClick() {
    if (!Avisos::current().ask(this, QStringLiteral("Atención"), openers::updateQuestion()))
        return;
    TFrmFTP ftp(this);
    // The notice is shown and events are pumped so it paints before the update blocks the event
    // loop. The scope guard hides it even if the update throws, and open() then reports that
    // error.
    ruegoactualiza->show();
    pump();
    const auto hide = qScopeGuard([this] { ruegoactualiza->hide(); });
    ftp.BtnActualizarClick();
    pump();
}

QString TInicial::versionText() {
    // The minor number is not shown: 8.0.9.1 reads "Versión: 8.9.1".
    return QStringLiteral("Versión: ") + rutinas::versionMostrada();
}

void TInicial::FormCreate() {
    cleanup::removeLeftovers(tz::sys::Folders::work());
    m_version->setText(versionText());
}

void TInicial::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The zero-delay singleShot postpones FormShow until control returns to the event loop, so the
    // window is painted before the login dialogs appear. m_loginRan skips later showings.
    if (!m_loginRan)
        QTimer::singleShot(0, this, &TInicial::FormShow);
}

void TInicial::FormShow() {
    // Checked again because several showings can queue FormShow before the first call runs.
    if (m_loginRan)
        return;
    m_loginRan = true;
    try {
        // Empties the download folder inside the work folder, and a failure here does not stop the
        // start-up.
        tz::sys::removeInside(tz::sys::Folders::work(), tz::sys::Folders::work() + u'/' +
                                                            QString::fromLatin1(cleanup::kDownloadFolder));
    } catch (const tz::Error&) {
        // Left for the closing clean-up.
    }
    std::optional<StartupSteps::Login> login;
    try {
        // A thrown error is shown and leaves `login` empty, so it ends the program the same way a
        // cancelled login does.
        login = m_steps->login(*this);
    } catch (const tz::Error& error) {
        Avisos::current().error(this, error.message());
    }
    if (!login) {
        close();
        return;
    }
    m_context.loginCentre = login->centre;
    m_context.signIn = login->kind;
    // The rest of the start-up waits for the 200 ms timer instead of running inside this queued
    // call.
    Timer1->start();
}

void TInicial::pump() {
    QCoreApplication::processEvents();
}

void TInicial::progress(const QString& text) {
    Lruego->setText(text);
    Lruego->show();
    pump();
}

void TInicial::Timer1Timer() {
    Timer1->stop();
    const std::optional<QString> dni = m_steps->askDni(*this);
    if (!dni) {
        // A cancelled DNI marks the role "X" before closing. FormClose's "DNI no registrado"
        // warning needs "N" and an identification that ran, so it stays silent here.
        m_context.role = QStringLiteral("X");
        close();
        return;
    }
    // Trimmed and upper-cased here too, whatever form the step returned it in.
    m_context.dni = dni->trimmed().toUpper();

    try {
        progress(QStringLiteral("Cargando datos, por favor espere..."));
        // descarga may close the window, which runs FormClose and sets m_closed before close()
        // returns. This check stops the start-up at that point.
        descarga();
        if (m_closed)
            return;

        progress(QStringLiteral("Desencriptando datos, por favor espere..."));
        m_steps->importSchoolData(*this);
        // The import must come first: datoscenpantalla reads the centre data it brings in and
        // fills the context's school year and centre, which the identification then uses.
        datoscenpantalla();

        const StartupSteps::Identification identification =
            m_steps->identify(*this, m_context.dni, m_context.startYear());
        // Set before the role check, so that FormClose knows an identification ran when the DNI is
        // rejected.
        m_identificationRan = true;
        // Only roles "S" and "A" may work. Any other answer resets the role to "N" and closes, and
        // FormClose then warns that the DNI is not registered.
        if (identification.role != u"S" && identification.role != u"A") {
            m_context.role = QStringLiteral("N");
            close();
            return;
        }
        m_context.role = identification.role;
        m_context.teacherName = identification.name;
        lblNombreProfesor->setText(identification.name);
        lblProfesorConectado->show();
        lblNombreProfesor->show();
        // Events are pumped so the teacher's name paints before the personal data loads.
        pump();

        m_steps->loadPersonalData(*this, m_context.role, m_context.dni, m_context.schoolYear);
        m_context.personal = m_steps->personalData();
        m_context.workFolder = tz::sys::Folders::work();
        m_context.dataFolder = tz::sys::Folders::data();
        m_context.server = m_steps->server();
        Lruego->hide();
        pump();

        // A new version only brings an informative message, and the start-up finishes regardless.
        if (m_steps->newVersionAvailable(*this))
            Avisos::current().inform(
                this, QStringLiteral("Hay una nueva versión del programa disponible. Descarguela "
                                     "mediante el botón \"Actualizar\"."));
        // The toolbar is enabled only here, after every step has succeeded.
        RzToolbarPrin->setEnabled(true);
        m_startupFinished = true;
    } catch (...) {
        // The start-up stops at the failing step, and the program with it: without the school's
        // data no command could work. The downloaded tables go before the user reads why: nothing
        // in this run will read them.
        const QString why = openers::failureMessage(std::current_exception());
        // The progress notice is hidden first, so the error is not read under a stale "please
        // wait".
        Lruego->hide();
        try {
            cleanup::removeSchoolTables(tz::sys::Folders::data());
        } catch (const tz::Error&) {
            // The data folder is gone; the closing clean-up tries again.
        }
        Avisos::current().error(this, why);
        close();
        return;
    }
    // Reached only after a successful start-up. The download folder is emptied again, and any
    // failure is ignored.
    try {
        tz::sys::removeInside(tz::sys::Folders::work(), tz::sys::Folders::work() + u'/' +
                                                            QString::fromLatin1(cleanup::kDownloadFolder));
    } catch (const tz::Error&) {
    }
}

void TInicial::descarga() {
    // The whole window is disabled during the download so no command can run meanwhile, and it is
    // re-enabled once the download returns.
    setEnabled(false);
    const StartupSteps::Download outcome = m_steps->download(*this, m_context.loginCentre);
    setEnabled(true);
    RzToolbarPrin->show();
    switch (outcome) {
    case StartupSteps::Download::Done:
        break;
    case StartupSteps::Download::NoData:
        // No package for the centre: the run goes on without the menu.
        MainMenu2->hide();
        // Hiding and clearing the menu leaves no menu item from which to open a command. The
        // toolbar is still shown.
        MainMenu2->clear();
        break;
    case StartupSteps::Download::NoConnection:
    case StartupSteps::Download::Failed:
        // The download has told the user why; without the school's data the program ends.
        close();
        return;
    }
}

void TInicial::datoscenpantalla() {
    TDataModuleAlumnos* alumnos = m_context.alumnos;
    // Without the students module nothing is read, and the context's school year, centre and
    // centre name stay as they were.
    if (!alumnos)
        return;
    alumnos->reabre();
    const QVariantMap& centre = alumnos->DatosGenerales();
    m_context.schoolYear = alumnos->annoAcademico();
    m_context.centre = alumnos->codigoCentro();
    // The centre's name and type come from the general data's "DENO" and "TIPOLIT" values. A
    // missing key gives an empty string.
    m_context.centreName = centre.value(QStringLiteral("DENO")).toString();
    DB->setText(m_context.schoolYear);
    DBcodigo->setText(m_context.centre);
    denocentro->setText(m_context.centreName);
    Tipocen->setText(centre.value(QStringLiteral("TIPOLIT")).toString());
    // The blank-form commands receive the centre data and the school year only here, so their
    // output depends on this having run.
    m_blankForms.setCentre(centre);
    m_blankForms.setSchoolYear(m_context.schoolYear);
}

void TInicial::closeEvent(QCloseEvent* event) {
    // The clean-up runs before the base handler, which accepts the event.
    FormClose();
    QMainWindow::closeEvent(event);
}

void TInicial::FormClose() {
    // Runs once only: close() is called from several start-up steps and by the user, and each call
    // reaches here.
    if (m_closed)
        return;
    m_closed = true;
    // Stops a pending start-up timer, so Timer1Timer cannot begin after the window has closed.
    Timer1->stop();
    try {
        m_steps->storeVersion(*this);
    } catch (const tz::Error&) {
        // Remembering the version is a courtesy; closing goes on.
    }
    m_steps->releasePersonalData();
    try {
        const cleanup::Removal removal =
            cleanup::removeRunFiles(tz::sys::Folders::work(), tz::sys::Folders::data(), QDate::currentDate());
        if (!removal.keptUnsent.isEmpty())
            Avisos::current().warn(this, cleanup::keptReportsMessage(removal.keptUnsent));
    } catch (const tz::Error& error) {
        // A failed removal is shown, but the close goes on.
        Avisos::current().error(this, error.message());
    }
    // Only an identification that found nothing says so; a cancelled login or a lost connection
    // must not tell the user that the DNI is unknown.
    if (m_identificationRan && m_context.role == u"N")
        Avisos::current().warn(this, QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación."));
}
