// The whole start-up, as a teacher lives it: the program against the loopback SFTP server serving a
// generated demo school; the teacher answers the centre login and the DNI window.
#include "demo-school/demoschool.h"
#include "platform/ui/avisos.h"
#include "shell/program.h"
#include "shell/tfrmidentif.h"
#include "shell/tfrmusuarios.h"
#include "shell/tinicial.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using tz::test::sftpServer;

namespace {

struct ServedSchool {
    QTemporaryDir dir;
    tz::demo::Summary summary;

    ServedSchool() {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("demo"));
        options.students = 40;
        summary = tz::demo::generate(options);
        // The server serves the centre's folder as the central server does.
        const QString target = sftpServer().treePath(summary.centreCode);
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        for (const QString& name : QDir(summary.centreFolder).entryList(QDir::Files))
            QFile::copy(QDir(summary.centreFolder).filePath(name), QDir(target).filePath(name));
        sftpServer().giveToAccount(target);
    }

    // The name the main window shows: the group's tutor name, or the teacher record's.
    QString groupTutorName(const QString& dni) const {
        const tz::dbf::Table& groups = summary.plainTables.value(QStringLiteral("Grupos.dbf"));
        const int dniColumn = groups.fieldIndex(QStringLiteral("dni"));
        const int yearColumn = groups.fieldIndex(QStringLiteral("anno"));
        for (const tz::dbf::Record& row : groups.records)
            if (row[dniColumn].toString() == dni && row[yearColumn].toString() == summary.schoolYear.left(4))
                return row[groups.fieldIndex(QStringLiteral("xtutor"))].toString();
        return {};
    }
    QString teacherName(const QString& dni) const {
        const tz::dbf::Table& teachers = summary.plainTables.value(QStringLiteral("Profedg.dbf"));
        for (const tz::dbf::Record& row : teachers.records)
            if (row[teachers.fieldIndex(QStringLiteral("dni"))].toString() == dni) {
                QStringList parts;
                for (const char* field : {"nomb", "ape1", "ape2"})
                    parts.append(row[teachers.fieldIndex(QString::fromLatin1(field))].toString());
                parts.removeAll(QString());
                return parts.join(u' ');
            }
        return {};
    }
};

const ServedSchool& school() {
    static ServedSchool instance;
    return instance;
}

// Answers the program's windows as a teacher would: the centre code and today's access code in
// the login, the DNI in the identification.
class Teacher : public QObject {
public:
    Teacher(QString centre, QString code, QString dni)
        : m_centre(std::move(centre)), m_code(std::move(code)), m_dni(std::move(dni)) {
        connect(&m_timer, &QTimer::timeout, this, &Teacher::answer);
        m_timer.start(50);
    }
    QStringList windowsAnswered;

private:
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == m_last)
            return;
        if (auto* login = qobject_cast<Tfrmusuarios*>(modal)) {
            m_last = modal;
            windowsAnswered << QStringLiteral("login");
            QTest::keyClicks(login->nombre1, m_centre);
            QTest::keyClicks(login->contra1, m_code);
            QTest::keyClick(login->contra1, Qt::Key_Return);
        } else if (auto* identification = qobject_cast<Tfrmidentif*>(modal)) {
            m_last = modal;
            windowsAnswered << QStringLiteral("dni");
            QTest::keyClicks(identification->edit1, m_dni);
            identification->RzBitBtn1->click();
        }
    }
    QString m_centre, m_code, m_dni;
    QTimer m_timer;
    QWidget* m_last = nullptr;
};

class StartupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const tz::demo::Summary& demo = school().summary;
        QFile::copy(demo.settingsFile, home.filePath(QStringLiteral("tizanova.conf")));
        QFile::setPermissions(home.filePath(QStringLiteral("tizanova.conf")),
                              QFile::ReadOwner | QFile::WriteOwner);
        qputenv("TIZANOVA_CONFIG", QFile::encodeName(home.filePath(QStringLiteral("tizanova.conf"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("usuario"))));
        QFile knownHosts(home.filePath(QStringLiteral("known_hosts")));
        ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly));
        knownHosts.write(sftpServer().knownHostsLine.toUtf8() + '\n');
        knownHosts.close();
        QSettings settings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("ESCUELA/PATH"), home.filePath(QStringLiteral("Data")));
        settings.setValue(QStringLiteral("Servidor/Host"), sftpServer().host);
        settings.setValue(QStringLiteral("Servidor/Puerto"), sftpServer().port);
        settings.setValue(QStringLiteral("Servidor/Usuario"), sftpServer().user);
        settings.setValue(QStringLiteral("Servidor/Password"), sftpServer().password);
        settings.setValue(QStringLiteral("Servidor/KnownHosts"), knownHosts.fileName());
    }

    // Starts the program as `dni` and waits until the start-up ended one way or the other.
    TInicial* start(const QString& dni) {
        const tz::demo::Summary& demo = school().summary;
        teacher = std::make_unique<Teacher>(demo.centreCode,
                                            tz::demo::accessCodeFor(demo.secrets, QDate::currentDate()), dni);
        program = std::make_unique<Program>();
        EXPECT_TRUE(program->start());
        TInicial* window = program->window();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return window->startupFinished() || !window->isVisible(); }, 60000));
        return window;
    }

    QTemporaryDir home;
    ScriptedAvisos avisos;
    std::unique_ptr<Teacher> teacher;
    std::unique_ptr<Program> program;
};

} // namespace

TEST_F(StartupEndToEnd, ATutorReachesTheMainWindowReady) {
    const QString dni = school().summary.tutorDni;
    TInicial* window = start(dni);
    ASSERT_TRUE(window->startupFinished()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(teacher->windowsAnswered, (QStringList{QStringLiteral("login"), QStringLiteral("dni")}));
    EXPECT_EQ(window->context().role, QStringLiteral("S"));
    EXPECT_EQ(window->context().dni, dni);
    EXPECT_EQ(window->lblNombreProfesor->text(), school().groupTutorName(dni));
    EXPECT_TRUE(window->lblNombreProfesor->isVisible());
    EXPECT_EQ(window->DB->text(), school().summary.schoolYear);
    EXPECT_EQ(window->DBcodigo->text(), school().summary.centreCode);
    EXPECT_EQ(window->denocentro->text(), school().summary.centreName);
    EXPECT_TRUE(window->RzToolbarPrin->isEnabled());
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();

    // Personal files left the disk as soon as they were in memory; closing removes the rest.
    const QDir data(home.filePath(QStringLiteral("Data")));
    EXPECT_TRUE(
        data.entryList({QStringLiteral("alumnos.*"), QStringLiteral("profedg.*")}, QDir::Files).isEmpty());
    EXPECT_FALSE(data.entryList({QStringLiteral("eval.dbf")}, QDir::Files).isEmpty());
    window->close();
    EXPECT_TRUE(data.entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files).isEmpty());
}

TEST_F(StartupEndToEnd, TheDirectorIsManagement) {
    const QString dni = school().summary.directorDni;
    TInicial* window = start(dni);
    ASSERT_TRUE(window->startupFinished()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(window->context().role, QStringLiteral("A"));
    EXPECT_EQ(window->lblNombreProfesor->text(), school().teacherName(dni));
    EXPECT_TRUE(window->RzToolbarPrin->isEnabled());
}

TEST_F(StartupEndToEnd, AnUnknownDniClosesTheProgramWithItsMessage) {
    TInicial* window = start(QStringLiteral("00000000T"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->startupFinished());
    EXPECT_EQ(avisos.texts(),
              QStringList{QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación.")});
}

TEST_F(StartupEndToEnd, WithoutTheServerTheProgramEndsSayingSo) {
    QSettings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("Servidor/Puerto"), 1); // nothing listens there
    TInicial* window = start(school().summary.tutorDni);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->startupFinished());
    ASSERT_FALSE(avisos.shown.isEmpty());
    EXPECT_TRUE(avisos.shown.first().text.startsWith(QStringLiteral("No se puede conectar con el servidor.")))
        << avisos.texts().join(u'\n').toStdString();
    EXPECT_FALSE(
        avisos.texts().contains(QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación.")));
}
