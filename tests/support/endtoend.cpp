/*
 * Supports the end-to-end tests by copying a generated demo school into the loopback SFTP server's
 * tree, then preparing a settings file and a known_hosts file that point at that server. It can
 * then start the program in this process or as a child process and answer its sign-in windows from
 * a polling timer. useSchool() must come first, because every later step reads m_school or
 * rewrites the same settings file. useServiceSignIn() and reachServerThrough() change that file
 * before a program starts. Small helpers extract PDF text, make the documentation screenshot
 * folder and render a report's first page.
 */
#include "support/endtoend.h"

#include "data/accesscodes.h"
#include "data/appsettings.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "shell/mainmenu.h"
#include "shell/program.h"
#include "shell/tfrmidentif.h"
#include "shell/tfrmusuarios.h"
#include "shell/tinicial.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace tz::test {

namespace {

// Only the student count and grading mode are set; every other option keeps its default, and the
// constructor then supplies the output folder.
tz::demo::Options optionsFor(int students, bool perSubjectGrading) {
    tz::demo::Options options;
    options.students = students;
    options.perSubjectGrading = perSubjectGrading;
    return options;
}

} // namespace

ServedSchool::ServedSchool(const SftpServer& server, int students, bool perSubjectGrading)
    : ServedSchool(server, optionsFor(students, perSubjectGrading)) {}

ServedSchool::ServedSchool(const SftpServer& server, tz::demo::Options options) : m_server(server) {
    // Generating into the temporary m_dir ties the demo's files to this object's lifetime.
    options.outputFolder = m_dir.filePath(QStringLiteral("demo"));
    m_summary = tz::demo::generate(options);
    serve();
}

void ServedSchool::serve() const {
    const QString target = m_server.treePath(m_summary.centreCode);
    // Emptying the target first means no file left by an earlier school of the same centre code
    // survives; mkpath then recreates an empty ENV folder.
    QDir(target).removeRecursively();
    QDir().mkpath(target + QStringLiteral("/ENV"));
    const QDir source(m_summary.centreFolder);
    // Only plain files are copied, not subfolders; QFile::copy never overwrites, which is fine
    // because the target was just emptied.
    for (const QString& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), QDir(target).filePath(name));
    // Ownership is handed over only after all copies exist, so the server's account owns every
    // served file.
    m_server.giveToAccount(target);
}

QString ServedSchool::accessCode() const {
    // The code is derived from today's date, so it is recomputed on every call rather than stored.
    return tz::demo::accessCodeFor(m_summary.secrets, QDate::currentDate());
}

ServedSchool::Group ServedSchool::firstGroup(const QString& course) const {
    const tz::dbf::Table& groups = m_summary.plainTables.value(QStringLiteral("Grupos.dbf"));
    const int anno = groups.fieldIndex(QStringLiteral("anno"));
    const int curso = groups.fieldIndex(QStringLiteral("curso"));
    for (const tz::dbf::Record& row : groups.records) {
        // Rows are scanned in table order, so the first group whose year matches the first four
        // characters of schoolYear wins.
        if (row[anno].toString() == m_summary.schoolYear.left(4) && row[curso].toString() == course)
            return {row[groups.fieldIndex(QStringLiteral("clave"))].toString(),
                    row[groups.fieldIndex(QStringLiteral("dni"))].toString()};
    }
    // A default Group has empty clave and tutorDni, which is how callers see that no group
    // matched.
    return {};
}

SignIn::SignIn(QString centre, QString code, QString dni)
    : m_centre(std::move(centre)), m_code(std::move(code)), m_dni(std::move(dni)) {
    connect(&m_timer, &QTimer::timeout, this, &SignIn::answer);
    // Polls every 50 ms for as long as this object lives, so it answers dialogs that open inside
    // the program's own nested event loops.
    m_timer.start(50);
}

void SignIn::answer() {
    QWidget* modal = QApplication::activeModalWidget();
    // m_last stops a dialog from being typed into on every tick; being a QPointer, it turns null
    // once the dialog is destroyed, so a later dialog is answered again.
    if (!modal || modal == m_last)
        return;
    if (auto* login = qobject_cast<Tfrmusuarios*>(modal)) {
        m_last = modal;
        QTest::keyClicks(login->nombre1, m_centre);
        QTest::keyClicks(login->contra1, m_code);
        QTest::keyClick(login->contra1, Qt::Key_Return);
    } else if (auto* identification = qobject_cast<Tfrmidentif*>(modal)) {
        m_last = modal;
        QTest::keyClicks(identification->edit1, m_dni);
        // The identification window is confirmed through its button, whereas the login is
        // confirmed with Return.
        identification->RzBitBtn1->click();
    }
}

QPoint freeBackground(const QWidget& window) {
    // Scans every second pixel row by row from (1,1) and returns the first with no child widget; a
    // fully covered window yields the null point (0,0).
    for (int y = 1; y < window.height(); y += 2)
        for (int x = 1; x < window.width(); x += 2)
            if (!window.childAt(x, y))
                return {x, y};
    return {};
}

QString pdfLayoutText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    // Waits at most 30 s; if pdftotext is missing or fails, standard output is empty and so is the
    // returned text.
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString docsShots(const QString& subfolder) {
    QString folder = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
    if (!subfolder.isEmpty())
        folder += u'/' + subfolder;
    QDir().mkpath(folder);
    return folder;
}

void saveFirstPage(const tz::report::ReportDocument& document, const QString& path) {
    ASSERT_FALSE(document.pages().empty()) << path.toStdString();
    const tz::report::LaidOutPage& first = document.pages().front();
    // Page sizes are divided by 25.4, so they are millimetres, and times 100 gives pixels at 100
    // dpi: an A4 width of 210 mm gives 826.77, rounded to 827.
    QImage page(qRound(first.width / 25.4 * 100), qRound(first.height / 25.4 * 100), QImage::Format_RGB32);
    // 3937 dots per metre is 100 dots per inch (100 / 0.0254), so the saved image reports the same
    // resolution it was drawn at.
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    QPainter painter(&page);
    tz::report::PagePainter(document).paint(painter, 0);
    painter.end();
    EXPECT_TRUE(page.save(path)) << path.toStdString();
}

void ProgramEndToEnd::useSchool(const ServedSchool& school) {
    m_school = &school;
    settingsFile = home.filePath(QStringLiteral("tizanova.conf"));
    // QFile::copy refuses to overwrite, so the previous settings file is removed first.
    QFile::remove(settingsFile);
    QFile::copy(school.summary().settingsFile, settingsFile);
    // Owner read/write is forced so later QSettings writes to the copied file succeed.
    QFile::setPermissions(settingsFile, QFile::ReadOwner | QFile::WriteOwner);
    // Set in this process's environment because startProgram() runs the program in-process.
    qputenv("TIZANOVA_CONFIG", QFile::encodeName(settingsFile));
    const SftpServer& server = school.server();
    QFile knownHosts(home.filePath(QStringLiteral("known_hosts")));
    ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly));
    // Opening WriteOnly replaces any earlier known_hosts with just this server's line.
    knownHosts.write(server.knownHostsLine.toUtf8() + '\n');
    knownHosts.close();
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Servidor/Host"), server.host);
    settings.setValue(QStringLiteral("Servidor/Puerto"), server.port);
    settings.setValue(QStringLiteral("Servidor/Usuario"), server.user);
    settings.setValue(QStringLiteral("Servidor/Password"), server.password);
    settings.setValue(QStringLiteral("Servidor/KnownHosts"), knownHosts.fileName());
}

void ProgramEndToEnd::reachServerThrough(int port) {
    const SftpServer& server = m_school->server();
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QStringLiteral("Servidor/Puerto"), port);
    QFile knownHosts(settings.value(QStringLiteral("Servidor/KnownHosts")).toString());
    ASSERT_TRUE(knownHosts.open(QIODevice::Append));
    QString line = server.knownHostsLine;
    line.replace(QStringLiteral("]:%1 ").arg(server.port), QStringLiteral("]:%1 ").arg(port));
    knownHosts.write(line.toUtf8() + '\n');
}

QString ProgramEndToEnd::serverExchangeFile(const QString& name) const {
    // An empty name yields the ENV folder itself, which serveDemoExchangeFile() hands back to the
    // server's account.
    return m_school->server().treePath(centreCode() + QStringLiteral("/ENV/") + name);
}

bool ProgramEndToEnd::serveDemoExchangeFile(const QString& name) const {
    const QString target = serverExchangeFile(name);
    QFile::remove(target);
    // mkpath creates nested exchange subfolders such as areas/MA, which copy would not create.
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(m_school->summary().exchangeFolder + u'/' + name, target))
        return false;
    m_school->server().giveToAccount(serverExchangeFile(QString()));
    return true;
}

void ProgramEndToEnd::useServiceSignIn(const QString& code) {
    QSettings(settingsFile, QSettings::IniFormat)
        .setValue(QLatin1String(tz::data::settings::kServiceCode), tz::data::CodigosAcceso::cifra(code));
    m_serviceCode = code;
}

QByteArray ProgramEndToEnd::startSignedIn(QProcess& program, const QString& path, const QString& computer,
                                          const QString& dni, const QString& runtime,
                                          const QStringList& extra) {
    if (!m_school) {
        ADD_FAILURE() << "useSchool() was not called";
        return {};
    }
    if (!QDir().mkpath(runtime)) {
        ADD_FAILURE() << "no runtime folder " << runtime.toStdString();
        return {};
    }
    // The runtime folder is restricted to its owner, as XDG_RUNTIME_DIR folders are expected to
    // be.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QSettings(settingsFile, QSettings::IniFormat)
        .setValue(QStringLiteral("ESCUELA/PATH"), home.filePath(computer + QStringLiteral("/Data")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIZANOVA_CONFIG"), settingsFile);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(computer));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    program.setProcessEnvironment(environment);
    // Arguments are the centre code, today's access code and the DNI, followed by any extra ones.
    program.start(path, QStringList{centreCode(), m_school->accessCode(), dni} + extra);
    if (!program.waitForStarted())
        return {};
    QElapsedTimer waiting;
    waiting.start();
    // Waits up to 120 s for one complete line, polling every 200 ms and giving up early if the
    // process exits; readLine then returns empty.
    while (!program.canReadLine() && program.state() == QProcess::Running && waiting.elapsed() < 120000)
        program.waitForReadyRead(200);
    return program.readLine().trimmed();
}

std::unique_ptr<Program> ProgramEndToEnd::startProgram(const QString& computer, const QString& dni) {
    if (!m_school) {
        ADD_FAILURE() << "useSchool() was not called";
        return nullptr;
    }
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(computer)));
    QSettings(settingsFile, QSettings::IniFormat)
        .setValue(QStringLiteral("ESCUELA/PATH"), home.filePath(computer + QStringLiteral("/Data")));
    const bool service = !m_serviceCode.isEmpty();
    // Service sign-in asks which centre to use, so the centre code is queued as the scripted text
    // answer.
    if (service)
        avisos.textAnswers.append(centreCode());
    // The SignIn object lives until this function returns, covering both start() and the wait for
    // start-up.
    SignIn signIn(service ? tz::data::settings::serviceUser() : centreCode(),
                  service ? m_serviceCode : m_school->accessCode(), dni);
    auto program = std::make_unique<Program>();
    if (!program->start()) {
        ADD_FAILURE() << "the program did not start: " << avisos.texts().join(u'\n').toStdString();
        return nullptr;
    }
    TInicial* main = program->window();
    // Stops waiting after 60 s or when the main window hides. The second startupFinished() check
    // separates a finished start-up from a window that closed.
    if (!QTest::qWaitFor([&] { return main->startupFinished() || !main->isVisible(); }, 60000) ||
        !main->startupFinished()) {
        ADD_FAILURE() << "the start-up did not finish: " << avisos.texts().join(u'\n').toStdString();
        return nullptr;
    }
    return program;
}

void ProgramEndToEnd::runFromMainWindow(const QString& computer, const QString& dni, const QString& command,
                                        const std::function<bool(QWidget*)>& isWindow,
                                        const std::function<void(QWidget*)>& work) {
    std::unique_ptr<Program> program = startProgram(computer, dni);
    if (!program)
        return;
    TInicial* main = program->window();
    QAction* action = main->menu().action(command);
    if (!action) {
        ADD_FAILURE() << "no command " << command.toStdString();
        return;
    }
    bool ran = false;
    QTimer driver;
    // trigger() opens the modal window in a nested event loop, and this timer only gets to run
    // inside that loop.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (ran || !modal || !isWindow(modal))
            return;
        // Set before `work`, whose own dialogs run nested event loops in which this timer fires.
        ran = true;
        driver.stop();
        work(modal);
    });
    driver.start(50);
    action->trigger();
    // By this point trigger() has returned, so ran tells whether the expected window ever
    // appeared.
    EXPECT_TRUE(ran) << "the window of " << command.toStdString()
                     << " did not open: " << avisos.texts().join(u'\n').toStdString();
    // Closing the main window before the Program object is destroyed at scope exit shuts the
    // program down.
    main->close();
}

} // namespace tz::test
