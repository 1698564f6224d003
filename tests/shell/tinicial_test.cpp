/*
 * Tests the main window's start-up and the closing clean-up. ScriptedSteps stands in for every
 * start-up step, answers from its fields and records each call with its arguments, so the tests
 * compare that trace and the window's state (toolbar, header, run context, notices) with what each
 * outcome should give. TInicialTest points the data and config locations into a temporary home and
 * builds a small in-memory school database for the window's centre and year; runStartup shows the
 * window and waits until the start-up finishes, stops with a notice or closes it. The Cleanup
 * tests call removeRunFiles and removeLeftovers directly on temporary folders, with dates chosen
 * to show which removals happen only in September.
 */
#include "data/tdatamodulealumnos.h"
#include "exchange/tfrmftp.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "shell/cleanup.h"
#include "shell/mainmenu.h"
#include "shell/startupsteps.h"
#include "shell/tinicial.h"
#include "stagereports/groupreportfile.h"
#include "stagereports/reportsections.h"
#include "stagereports/tdminfotapa.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <utility>

namespace {

// Steps that answer as the test says and record the order in which the window asked for them.
struct ScriptedSteps : StartupSteps {
    // Each field sets one step's answer; the defaults give a start-up that reaches its end, signed
    // in to centre 99000001 as role "S".
    bool loginOk = true;
    SignInKind signIn = SignInKind::Centre;
    // Untrimmed and lower-case on purpose: identify is expected to get "12345678Z", so the window
    // must trim and upper-case this; nullopt stands for a cancelled identification.
    std::optional<QString> dni = QStringLiteral(" 12345678z ");
    Download downloadOutcome = Download::Done;
    Identification identification{QStringLiteral("S"), QStringLiteral("Begoña Núñez Peña")};
    bool newVersion = false;
    // Compared with the name each step passes to failIf; empty makes no step throw.
    QString failingStep; // "import", "identify" or "load" throws
    // The trace the tests compare: one entry per step asked for, with what it got, e.g. "identify
    // 12345678Z 2026".
    QStringList calls;

    // Throws tz::Error only when failingStep names this step, so a case makes exactly one of
    // import, identify or load fail.
    void failIf(const char* step) const {
        if (failingStep == QLatin1String(step))
            throw tz::Error(QStringLiteral("Fallo de prueba en %1.").arg(QLatin1String(step)));
    }

    std::optional<Login> login(TInicial&) override {
        calls << QStringLiteral("login");
        if (!loginOk)
            return std::nullopt;
        return Login{QStringLiteral("99000001"), signIn};
    }
    std::optional<QString> askDni(TInicial&) override {
        calls << QStringLiteral("dni");
        return dni;
    }
    // Leaves school tables in the data folder as the server's package does, also when it fails
    // halfway through the extraction; a failure tells why, as the download window does.
    Download download(TInicial& window, const QString& centre) override {
        calls << QStringLiteral("download ") + centre;
        // The tables are written before the outcome is looked at, so a Failed download also leaves
        // them in the data folder for the window's clean-up to remove.
        for (const char* name : {"Alumnos.dbf", "Profedg.dbf", "vdrescudologo.dbt", "eval.dbf"}) {
            QFile table(QDir(tz::sys::Folders::data()).filePath(QLatin1String(name)));
            if (table.open(QIODevice::WriteOnly))
                table.write("cifrado");
        }
        // Failed brings its own error notice, as the download window does; the stopped start-up
        // test then expects this to be the only notice shown.
        if (downloadOutcome == Download::Failed)
            Avisos::current().error(&window,
                                    QStringLiteral("Descompresión Error en la actualización de datos : "
                                                   "fallo de prueba."));
        // NoConnection and NoData come back without any message; what they lead to is the window's
        // choice.
        return downloadOutcome;
    }
    void importSchoolData(TInicial&) override {
        calls << QStringLiteral("import");
        failIf("import");
    }
    // The window passes the year as four digits here ("2026" for "2026/2027", as the order test
    // expects) and in full to loadPersonalData.
    Identification identify(TInicial&, const QString& dniText, const QString& year4) override {
        calls << QStringLiteral("identify %1 %2").arg(dniText, year4);
        failIf("identify");
        return identification;
    }
    // role is the one identify returned, "S" by default.
    void loadPersonalData(TInicial&, const QString& role, const QString& dniText,
                          const QString& year) override {
        calls << QStringLiteral("load %1 %2 %3").arg(role, dniText, year);
        failIf("load");
    }
    bool newVersionAvailable(TInicial&) override {
        // The last step of a full start-up; true makes the window show the new-version notice
        // checked in the NoData test.
        calls << QStringLiteral("version");
        return newVersion;
    }
    // Not in the expected trace of a full start-up, so the window must not call it there.
    void storeVersion(TInicial&) override { calls << QStringLiteral("store"); }
    // A fixed host the run context is expected to carry as context.server.host.
    tz::sftp::ConnectionParameters server() override {
        tz::sftp::ConnectionParameters parameters;
        parameters.host = QStringLiteral("sftp.valdoria.example");
        return parameters;
    }
    void releasePersonalData() override { calls << QStringLiteral("release"); }
};

// Each test gets a fresh temporary home, a fresh in-memory school database and fresh scripted
// notices and steps.
class TInicialTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the XDG data location and the program's config file into the temporary home, so
        // what the tests create and remove stays inside it.
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("TIZANOVA_CONFIG", home.filePath(QStringLiteral("t.conf")).toUtf8());
        // The minimal school database: claves gives the last school year "2026/2027", d_gene the
        // centre 99000001 and its name, and lcengene, empty here, the centre-type caption one test
        // adds.
        db = tz::db::openInMemory(QStringLiteral("inicial"));
        tz::db::run(db, QStringLiteral("CREATE TABLE claves (clave, codigo, valor)"));
        tz::db::run(db, QStringLiteral("INSERT INTO claves VALUES ('LASTOPI1', '', '2026/2027')"));
        tz::db::run(db, QStringLiteral("CREATE TABLE d_gene (codigo, deno, tipo, tipocen)"));
        tz::db::run(db, QStringLiteral("INSERT INTO d_gene VALUES ('99000001', 'CEIP Valdoria', '1', 'P')"));
        tz::db::run(db, QStringLiteral("CREATE TABLE lcengene (clavecen, denocen)"));
        // Built over the same connection; TearDown releases it first, then db, and closes the
        // named connection last, the reverse of how they were made.
        alumnos = std::make_unique<TDataModuleAlumnos>(db);
    }
    void TearDown() override {
        alumnos.reset();
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("inicial"));
    }
    // A main window over the test's school database.
    std::unique_ptr<TInicial> window(StartupSteps& with) {
        // Only windows made here get the test database and data module through setSchool; the
        // third argument stays null.
        auto w = std::make_unique<TInicial>(&with);
        w->setSchool(db, alumnos.get(), nullptr);
        return w;
    }
    // Shows the window and waits until the start-up ran, stopped with a message or closed the window.
    void runStartup(TInicial& window) {
        // The start-up is awaited after show(): the wait ends on its three outcomes, finished,
        // window closed or a notice shown, and 5 s bounds one that hangs.
        window.show();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window.startupFinished() || !window.isVisible() || !avisos.shown.isEmpty(); },
            5000));
    }
    QTemporaryDir home;
    QSqlDatabase db;
    std::unique_ptr<TDataModuleAlumnos> alumnos;
    // Records every notice shown and answers questions from questionAnswers; the tests read the
    // start-up's messages back from it.
    ScriptedAvisos avisos;
    ScriptedSteps steps;
};

} // namespace

TEST_F(TInicialTest, ShowsCaptionColourAndVersionWithoutTheMinorNumber) {
    // Built without setSchool and never shown, so this checks only what construction sets up.
    TInicial window(&steps);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tizanova"));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(227, 216, 193));
    // The build's version is 8.0.9.1: major, release and build are shown.
    EXPECT_EQ(TInicial::versionText(), QStringLiteral("Versión: 8.9.1"));
    const auto panels = window.statusBar()->findChildren<QLabel*>();
    // Six status bar panels, the first holding the version text.
    ASSERT_EQ(panels.size(), 6);
    EXPECT_EQ(panels.first()->text(), QStringLiteral("Versión: 8.9.1"));
    // Before any start-up the toolbar is disabled and the role is "N", the same role identify
    // gives for an unknown DNI.
    EXPECT_FALSE(window.RzToolbarPrin->isEnabled());
    EXPECT_EQ(window.context().role, QStringLiteral("N"));
}

TEST_F(TInicialTest, StartupRunsEveryStepInOrderAndEnablesTheToolbar) {
    const auto w = window(steps);
    TInicial& window = *w;
    runStartup(window);
    ASSERT_TRUE(window.startupFinished()) << avisos.texts().join(u'\n').toStdString();
    // The full order: the DNI is trimmed and upper-cased before identify, the year goes as "2026"
    // to identify and whole to load with the role identify returned, and the version check comes
    // last.
    EXPECT_EQ(
        steps.calls,
        (QStringList{QStringLiteral("login"), QStringLiteral("dni"), QStringLiteral("download 99000001"),
                     QStringLiteral("import"), QStringLiteral("identify 12345678Z 2026"),
                     QStringLiteral("load S 12345678Z 2026/2027"), QStringLiteral("version")}));
    // Only a finished start-up enables the toolbar and shows the teacher's name returned by
    // identify.
    EXPECT_TRUE(window.RzToolbarPrin->isEnabled());
    EXPECT_EQ(window.lblNombreProfesor->text(), QStringLiteral("Begoña Núñez Peña"));
    EXPECT_TRUE(window.lblNombreProfesor->isVisible());
    EXPECT_TRUE(avisos.shown.isEmpty());

    // What every window opened from here receives.
    const RunContext& context = window.context();
    EXPECT_EQ(context.schoolYear, QStringLiteral("2026/2027"));
    EXPECT_EQ(context.centre, QStringLiteral("99000001"));
    EXPECT_EQ(context.centreName, QStringLiteral("CEIP Valdoria"));
    EXPECT_EQ(context.loginCentre, QStringLiteral("99000001"));
    EXPECT_EQ(context.dni, QStringLiteral("12345678Z"));
    EXPECT_EQ(context.role, QStringLiteral("S"));
    EXPECT_EQ(context.teacherName, QStringLiteral("Begoña Núñez Peña"));
    EXPECT_EQ(context.alumnos, alumnos.get());
    EXPECT_EQ(context.server.host, QStringLiteral("sftp.valdoria.example"));
    EXPECT_FALSE(context.workFolder.isEmpty());
    EXPECT_FALSE(context.dataFolder.isEmpty());
}

// The windows that behave differently after the service sign-in read its kind from the run context.
TEST_F(TInicialTest, TheSignInKindReachesTheRunContext) {
    // Both kinds in turn, each with a fresh window over the same steps: the kind from login() must
    // reach signIn unchanged while loginCentre stays the login's centre.
    for (const SignInKind kind : {SignInKind::Centre, SignInKind::Service}) {
        steps.signIn = kind;
        const auto w = window(steps);
        runStartup(*w);
        ASSERT_TRUE(w->startupFinished()) << avisos.texts().join(u'\n').toStdString();
        EXPECT_EQ(w->context().signIn, kind);
        EXPECT_EQ(w->context().loginCentre, QStringLiteral("99000001"));
    }
}

// A screen reader reads the header as the teacher sees it: the centre, the school year and the
// teacher's name, and the captions tell which value is which; never the controls' identifiers.
TEST_F(TInicialTest, ScreenReadersReadTheHeaderAsShown) {
    // Adds the caption "C.E.I.P." under key '1', which the Tipocen label is expected to show.
    tz::db::run(db, QStringLiteral("INSERT INTO lcengene VALUES ('1', 'C.E.I.P.')"));
    const auto w = window(steps);
    TInicial& window = *w;
    runStartup(window);
    ASSERT_TRUE(window.startupFinished()) << avisos.texts().join(u'\n').toStdString();

    // The accessible name must equal the visible text, never the object name.
    const auto spoken = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    // The label that a screen reader announces with the value.
    const auto captionOf = [](QWidget* widget) -> QObject* {
        const auto labels = QAccessible::queryAccessibleInterface(widget)->relations(QAccessible::Label);
        return labels.isEmpty() ? nullptr : labels.first().first->object();
    };
    struct Header {
        QLabel* label;
        QString shown;
        QLabel* caption;
    };
    // Value labels must name their caption label; the centre labels and the captions themselves
    // have none. "Curso académico " keeps its trailing space.
    const Header header[] = {
        {window.Tipocen, QStringLiteral("C.E.I.P."), nullptr},
        {window.denocentro, QStringLiteral("CEIP Valdoria"), nullptr},
        {window.DB, QStringLiteral("2026/2027"), window.lblCursoAcademico},
        {window.DBcodigo, QStringLiteral("99000001"),
         window.findChild<QLabel*>(QStringLiteral("lblCodigoCentro"))},
        {window.lblNombreProfesor, QStringLiteral("Begoña Núñez Peña"), window.lblProfesorConectado},
        {window.lblCursoAcademico, QStringLiteral("Curso académico "), nullptr},
        {window.lblProfesorConectado, QStringLiteral("Profesor conectado:"), nullptr},
    };
    for (const Header& h : header) {
        const std::string name = h.label->objectName().toStdString();
        EXPECT_TRUE(h.label->isVisible()) << name;
        EXPECT_EQ(h.label->text(), h.shown) << name;
        EXPECT_EQ(spoken(h.label).toStdString(), h.shown.toStdString()) << name;
        EXPECT_EQ(captionOf(h.label), h.caption) << name;
    }
}

TEST_F(TInicialTest, EachWayOutEndsAsTheUserExpects) {
    // closes: whether the window must end hidden; unknownDniMessage: whether the "DNI no
    // registrado" notice must be among the texts.
    struct Case {
        const char* name;
        std::function<void(ScriptedSteps&)> setUp;
        bool closes;
        bool unknownDniMessage;
    };
    // Each case changes one step's answer from the defaults; in every one the start-up must stop
    // short of its end with the toolbar disabled.
    const Case cases[] = {
        {"login cancelled", [](ScriptedSteps& s) { s.loginOk = false; }, true, false},
        {"identification cancelled", [](ScriptedSteps& s) { s.dni.reset(); }, true, false},
        {"no connection", [](ScriptedSteps& s) { s.downloadOutcome = StartupSteps::Download::NoConnection; },
         true, false},
        {"unknown DNI",
         [](ScriptedSteps& s) {
             // Role "N" with no name is the answer for a DNI the school does not know; of these
             // cases only this one must show the closing message.
             s.identification = {QStringLiteral("N"), {}};
         },
         true, true},
        {"download failed", [](ScriptedSteps& s) { s.downloadOutcome = StartupSteps::Download::Failed; },
         true, false},
        {"deciphering failed", [](ScriptedSteps& s) { s.failingStep = QStringLiteral("import"); }, true,
         false},
        {"personal data failed", [](ScriptedSteps& s) { s.failingStep = QStringLiteral("load"); }, true,
         false},
    };
    for (const Case& c : cases) {
        // A fresh ScriptedSteps per case so no setting carries over; avisos is shared by all
        // cases, hence the clear.
        ScriptedSteps caseSteps;
        c.setUp(caseSteps);
        avisos.shown.clear();
        // Built without setSchool, unlike those from window().
        TInicial window(&caseSteps);
        runStartup(window);
        EXPECT_EQ(!window.isVisible(), c.closes) << c.name;
        EXPECT_FALSE(window.startupFinished()) << c.name;
        EXPECT_FALSE(window.RzToolbarPrin->isEnabled()) << c.name;
        EXPECT_EQ(
            avisos.texts().contains(QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación.")),
            c.unknownDniMessage)
            << c.name;
        window.close();
    }
}

// However the start-up stops after the download, the downloaded tables leave the data folder before
// the user reads why; then the program ends (no window is left whose commands cannot work), and the
// user's own files stay.
TEST_F(TInicialTest, AStartupThatStopsAfterTheDownloadRemovesTheDownloadedTables) {
    const QString data = tz::sys::Folders::data();
    // A user file in the data folder, which each case must leave as the only file there.
    QFile own(QDir(data).filePath(QStringLiteral("mio.txt")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    // Each case stops at a different point after the download has written its four tables.
    const struct {
        const char* name;
        StartupSteps::Download outcome;
        const char* failingStep;
    } cases[] = {
        {"extraction failed halfway", StartupSteps::Download::Failed, ""},
        {"deciphering import failed", StartupSteps::Download::Done, "import"},
        {"identification failed", StartupSteps::Download::Done, "identify"},
        {"personal data failed", StartupSteps::Download::Done, "load"},
    };
    for (const auto& c : cases) {
        ScriptedSteps caseSteps;
        caseSteps.downloadOutcome = c.outcome;
        caseSteps.failingStep = QLatin1String(c.failingStep);
        avisos.shown.clear();
        const auto w = window(caseSteps);
        runStartup(*w);
        // Exactly one notice, an error, with no hint to try again later; the window must be gone
        // and only mio.txt left.
        ASSERT_EQ(avisos.shown.size(), 1) << c.name;
        EXPECT_EQ(avisos.shown.first().icon, Avisos::Icon::Error) << c.name;
        EXPECT_FALSE(avisos.shown.first().text.contains(QStringLiteral("más tarde"))) << c.name;
        EXPECT_FALSE(w->isVisible()) << c.name;
        EXPECT_FALSE(w->RzToolbarPrin->isEnabled()) << c.name;
        EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("mio.txt")}) << c.name;
    }
}

TEST_F(TInicialTest, NoDataRemovesTheMenuButTheStartupGoesOn) {
    // NoData removes the menu bar but lets the later steps run; newVersion makes the last step
    // show its notice as well.
    steps.downloadOutcome = StartupSteps::Download::NoData;
    steps.newVersion = true;
    TInicial window(&steps);
    window.MainMenu2->addMenu(QStringLiteral("Archivo"));
    runStartup(window);
    EXPECT_TRUE(window.startupFinished());
    EXPECT_FALSE(window.MainMenu2->isVisible());
    EXPECT_TRUE(window.RzToolbarPrin->isEnabled());
    EXPECT_TRUE(avisos.texts().contains(QStringLiteral(
        "Hay una nueva versión del programa disponible. Descarguela mediante el botón \"Actualizar\".")));
}

// Removes the run's tables and index files in any letter case, the temporary folder and the update
// package, keeping the user's file; report folders go only with a September date.
TEST(Cleanup, ClosingRemovesTheRunsFilesAndNothingElse) {
    QTemporaryDir work;
    QTemporaryDir outside;
    const QDir w(work.path());
    w.mkpath(QStringLiteral("Data"));
    w.mkpath(QStringLiteral("Temptizanova"));
    w.mkpath(QStringLiteral("inforgrupoP3A"));
    const QString data = w.filePath(QStringLiteral("Data"));
    const auto touch = [](const QString& path) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("x");
    };
    // Tables and index files of the run in mixed case, plus mio.txt, which must stay.
    for (const char* name : {"ALUMNOS.DBF", "eval.dbf", "eval.mdx", "evalorigen.dbf", "vdrescudologo.dbt",
                             "LCRA.DBF", "vdrnumexp.mdx", "mio.txt"})
        touch(QDir(data).filePath(QString::fromLatin1(name)));
    touch(w.filePath(QStringLiteral("Temptizanova/99000001DIA.enc")));
    touch(w.filePath(QStringLiteral("actualizacion.zip")));
    touch(w.filePath(QStringLiteral("inforgrupo.txt")));
    touch(outside.filePath(QStringLiteral("keep.dbf")));
    // A symlink named like a report folder and pointing outside work: the September pass must
    // neither remove it nor reach keep.dbf through it.
    QFile::link(outside.path(), w.filePath(QStringLiteral("inforgrupoLink")));

    // 13 December: tables, Temptizanova and actualizacion.zip go, while inforgrupoP3A stays.
    cleanup::removeRunFiles(work.path(), data, QDate(2026, 12, 13));
    EXPECT_EQ(QDir(data).entryList(QDir::Files), QStringList{QStringLiteral("mio.txt")});
    EXPECT_FALSE(w.exists(QStringLiteral("Temptizanova")));
    EXPECT_FALSE(w.exists(QStringLiteral("actualizacion.zip")));
    EXPECT_TRUE(w.exists(QStringLiteral("inforgrupoP3A"))); // only in September

    // 20 September: inforgrupoP3A goes, while the file inforgrupo.txt, the link and keep.dbf
    // behind it stay.
    cleanup::removeRunFiles(work.path(), data, QDate(2026, 9, 20));
    EXPECT_FALSE(w.exists(QStringLiteral("inforgrupoP3A")));
    EXPECT_TRUE(w.exists(QStringLiteral("inforgrupo.txt")));
    EXPECT_TRUE(QFileInfo(w.filePath(QStringLiteral("inforgrupoLink"))).isSymLink());
    EXPECT_TRUE(QFile::exists(outside.filePath(QStringLiteral("keep.dbf"))));
}

// The September clean-up looks for last year's report folders beside the data folder, wherever that
// is, and removes only those whose report files hold nothing unsent and that keep no copy aside: a
// report whose June send failed stays, and so does a damaged working file, a server copy or another
// year's texts kept aside; the user is told.
TEST(Cleanup, SeptemberRemovesTheReportFoldersBesideTheDataFolderButNotUnsentReportsNorCopiesAside) {
    // work is the working folder and school holds the data folder, so report folders beside the
    // data folder lie in school, not in work.
    QTemporaryDir work;
    QTemporaryDir school;
    const QString data = school.filePath(QStringLiteral("Data"));
    QDir().mkpath(data);
    // Each group's report file under data; the clean-up removes or keeps the folder that holds it.
    const auto reportFile = [&](const char* grupo) {
        return tz::stagereports::groupFilePath(data, QString::fromLatin1(grupo));
    };
    const auto create = [](const QString& path) {
        // Opening alone creates an empty report file: nothing written, nothing unsent.
        tz::stagereports::TDMinfotapa dm;
        dm.open(path);
    };
    // Saves one competence text, which leaves the file holding unsent work.
    const auto edit = [](const QString& path) {
        tz::stagereports::TDMinfotapa dm;
        dm.open(path);
        tz::stagereports::saveCompetenceTexts(dm.database(), tz::stagereports::CompetenceReport::Stage,
                                              QStringLiteral("2025"), QStringLiteral("1"),
                                              {QStringLiteral("Sin enviar")});
    };
    create(reportFile("P6A")); // nothing written: nothing unsent
    create(reportFile("P4A"));
    edit(reportFile("P4A"));
    create(reportFile("P2A"));
    create(reportFile("P2B")); // a folder with one unsent file of two stays whole
    edit(reportFile("P2B"));
    // Folders whose working file holds nothing unsent, beside a copy kept aside.
    for (const auto& [grupo, suffix] :
         {std::pair{"P3A", ".danado"}, std::pair{"P1A", ".servidor-2"}, std::pair{"P5A", ".2025"}}) {
        create(reportFile(grupo));
        QFile copy(reportFile(grupo) + QLatin1String(suffix));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write("copia cifrada");
    }
    // Shares a removed folder's name but lies in work, beside no data folder, so it must stay.
    QDir(work.path()).mkpath(QStringLiteral("inforgrupo6")); // not beside the data folder

    // A July date removes no report folder and reports nothing kept.
    const cleanup::Removal july = cleanup::removeRunFiles(work.path(), data, QDate(2026, 7, 1));
    EXPECT_TRUE(july.keptUnsent.isEmpty());
    for (const char* grupo : {"P6A", "P4A", "P2A"})
        EXPECT_TRUE(QFile::exists(reportFile(grupo))) << grupo;

    // September: keptUnsent lists each kept folder once, in group order; P2A's entry stands for
    // the folder it shares with P2B, kept whole for P2B's unsent text though P2A's own file holds
    // nothing.
    const cleanup::Removal september = cleanup::removeRunFiles(work.path(), data, QDate(2026, 9, 1));
    EXPECT_FALSE(QFileInfo::exists(school.filePath(QStringLiteral("inforgrupo6"))));
    EXPECT_TRUE(QFile::exists(reportFile("P4A")));
    EXPECT_TRUE(QFile::exists(reportFile("P2A")));
    EXPECT_TRUE(QFile::exists(reportFile("P2B")));
    QStringList kept;
    for (const char* grupo : {"P1A", "P2A", "P3A", "P4A", "P5A"})
        kept.append(QFileInfo(reportFile(grupo)).absolutePath());
    EXPECT_EQ(september.keptUnsent, kept);
    EXPECT_TRUE(QFile::exists(reportFile("P3A") + QStringLiteral(".danado")));
    EXPECT_TRUE(september.removed.contains(QStringLiteral("inforgrupo6")));
    EXPECT_TRUE(QFileInfo(QDir(work.path()).filePath(QStringLiteral("inforgrupo6"))).isDir());
}

// Of the four files in the working folder, only notas.csv must be left.
TEST(Cleanup, LeftoversOfEarlierRunsGoAtCreation) {
    QTemporaryDir work;
    for (const char* name : {"interno.exe", "zz123.tmp", "BOL1.DBF", "notas.csv"}) {
        QFile f(QDir(work.path()).filePath(QString::fromLatin1(name)));
        f.open(QIODevice::WriteOnly);
    }
    cleanup::removeLeftovers(work.path());
    EXPECT_EQ(QDir(work.path()).entryList(QDir::Files), QStringList{QStringLiteral("notas.csv")});
}

// "Actualizar" asks first; declined, it creates nothing and tells nothing. The hidden restore item
// has its window.
TEST_F(TInicialTest, TheUpdateCommandAsksFirstAndTheRestoreItemHasItsWindow) {
    const auto w = window(steps);
    TInicial& window = *w;
    runStartup(window);
    ASSERT_TRUE(window.startupFinished()) << avisos.texts().join(u'\n').toStdString();

    // Menu actions are found by object name through the window's MainMenu.
    QAction* update = window.menu().action(QStringLiteral("BtnActualizar"));
    ASSERT_NE(update, nullptr);
    EXPECT_TRUE(update->isEnabled());
    // A tooltip other than comingSoon() shows the command has a real handler.
    EXPECT_NE(update->toolTip(), MainMenu::comingSoon());
    // Declining the one confirmation must stop everything: no notice, the wait label stays hidden
    // and no download window is created.
    avisos.questionAnswers = {false};
    update->trigger();
    EXPECT_EQ(avisos.questionsAsked,
              QStringList{QStringLiteral("Se buscarán actualizaciones para el programa. ¿Desea continuar?")});
    EXPECT_TRUE(avisos.shown.isEmpty());
    EXPECT_FALSE(window.ruegoactualiza->isVisible());
    EXPECT_EQ(window.ruegoactualiza->text(), QStringLiteral("Buscando actualizaciones, por favor espere..."));
    EXPECT_TRUE(window.findChildren<TFrmFTP*>().isEmpty());

    // The restore item Copiadeseguridad3 must be enabled with a real handler, while
    // Copiadeseguridad2 stays hidden.
    QAction* restore = window.menu().action(QStringLiteral("Copiadeseguridad3"));
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(restore->isEnabled());
    EXPECT_NE(restore->toolTip(), MainMenu::comingSoon());
    EXPECT_FALSE(window.menu().action(QStringLiteral("Copiadeseguridad2"))->isVisible());
}
