// The whole start-up, as a teacher lives it: the program against the loopback SFTP server serving a
// generated demo school; the teacher answers the centre login and the DNI window.
#include "demo-school/demoschool.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/avisos.h"
#include "platform/zip/zip.h"
#include "shell/mainmenu.h"
#include "shell/program.h"
#include "shell/tfrmidentif.h"
#include "shell/tfrmusuarios.h"
#include "shell/tinicial.h"
#include "support/sftpserver.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>
#include <QTimer>
#include <QToolBar>

using tz::test::sftpServer;

namespace {

// Demo school generated once and copied into the loopback server's tree, so every test starts from
// the same centre data.
struct ServedSchool {
    QTemporaryDir dir;
    tz::demo::Summary summary;

    ServedSchool() {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("demo"));
        // Forty students keep the generated tables small enough for a start-up to finish well
        // within the sixty-second wait in start.
        options.students = 40;
        summary = tz::demo::generate(options);
        // The server serves the centre's folder as the central server does.
        const QString target = sftpServer().treePath(summary.centreCode);
        // The target is emptied before copying so files from an earlier run of the test binary do
        // not stay beside the new ones.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        // Only the plain files at the top of the centre folder are copied; subfolders are not
        // served.
        for (const QString& name : QDir(summary.centreFolder).entryList(QDir::Files))
            QFile::copy(QDir(summary.centreFolder).filePath(name), QDir(target).filePath(name));
        // Handing the tree to the server's account happens after all copies, so the files it
        // serves are complete.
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
                // Joins first name and both surnames with single spaces; for example nomb "N",
                // ape1 "P" and an empty ape2 give "N P", because empty parts are removed first.
                for (const char* field : {"nomb", "ape1", "ape2"})
                    parts.append(row[teachers.fieldIndex(QString::fromLatin1(field))].toString());
                parts.removeAll(QString());
                return parts.join(u' ');
            }
        return {};
    }
};

// A function-local static builds the school on first use and shares it across all tests of the
// process; tests must not change its files, which is why serveChangedPackage writes elsewhere.
const ServedSchool& school() {
    static ServedSchool instance;
    return instance;
}

// Answers the program's windows as a teacher would: the centre code and today's access code in
// the login, the DNI in the identification.
class Teacher : public QObject {
public:
    // The timer starts in the constructor, so the Teacher must exist before the program opens its
    // first modal window.
    Teacher(QString centre, QString code, QString dni)
        : m_centre(std::move(centre)), m_code(std::move(code)), m_dni(std::move(dni)) {
        connect(&m_timer, &QTimer::timeout, this, &Teacher::answer);
        m_timer.start(50);
    }
    // Names of the windows answered, in the order they were answered, for tests to compare.
    QStringList windowsAnswered;

private:
    // Polled every 50 ms, so it answers dialogs shown inside the program's own modal event loops.
    void answer() {
        QWidget* modal = QApplication::activeModalWidget();
        // m_last keeps a dialog that is still open from being typed into twice; any other modal
        // window is left alone.
        if (!modal || modal == m_last)
            return;
        if (auto* login = qobject_cast<Tfrmusuarios*>(modal)) {
            m_last = modal;
            windowsAnswered << QStringLiteral("login");
            QTest::keyClicks(login->nombre1, m_centre);
            QTest::keyClicks(login->contra1, m_code);
            // Return in the password field submits the login.
            QTest::keyClick(login->contra1, Qt::Key_Return);
        } else if (auto* identification = qobject_cast<Tfrmidentif*>(modal)) {
            m_last = modal;
            windowsAnswered << QStringLiteral("dni");
            QTest::keyClicks(identification->edit1, m_dni);
            // The DNI window is confirmed by clicking its button rather than by a key.
            identification->RzBitBtn1->click();
        }
    }
    QString m_centre, m_code, m_dni;
    QTimer m_timer;
    QWidget* m_last = nullptr;
};

// Each test gets its own temporary home, settings copy, message recorder, Teacher and Program.
class StartupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const tz::demo::Summary& demo = school().summary;
        // The program reads a copy of the demo settings, so changes a test makes never reach the
        // shared school.
        QFile::copy(demo.settingsFile, home.filePath(QStringLiteral("tizanova.conf")));
        // Leaves the copy readable and writable by its owner only.
        QFile::setPermissions(home.filePath(QStringLiteral("tizanova.conf")),
                              QFile::ReadOwner | QFile::WriteOwner);
        // The program is pointed at the copy through the environment, and its per-user data goes
        // under the temporary home as well.
        qputenv("TIZANOVA_CONFIG", QFile::encodeName(home.filePath(QStringLiteral("tizanova.conf"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("usuario"))));
        QFile knownHosts(home.filePath(QStringLiteral("known_hosts")));
        ASSERT_TRUE(knownHosts.open(QIODevice::WriteOnly));
        // The server's host key is trusted through a known_hosts file of this test, written before
        // the settings name it.
        knownHosts.write(sftpServer().knownHostsLine.toUtf8() + '\n');
        knownHosts.close();
        QSettings settings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat);
        // Data path and server connection are overwritten after the copy, so every test talks to
        // the loopback server and unpacks into its own home.
        settings.setValue(QStringLiteral("ESCUELA/PATH"), home.filePath(QStringLiteral("Data")));
        settings.setValue(QStringLiteral("Servidor/Host"), sftpServer().host);
        settings.setValue(QStringLiteral("Servidor/Puerto"), sftpServer().port);
        settings.setValue(QStringLiteral("Servidor/Usuario"), sftpServer().user);
        settings.setValue(QStringLiteral("Servidor/Password"), sftpServer().password);
        settings.setValue(QStringLiteral("Servidor/KnownHosts"), knownHosts.fileName());
    }

    // Starts the program as `dni` and waits until the start-up ended one way or the other: ready,
    // closed, or stopped at a step with its error shown.
    TInicial* start(const QString& dni) {
        const tz::demo::Summary& demo = school().summary;
        // The access code is derived from today's date, as the login expects on the day the test
        // runs.
        teacher = std::make_unique<Teacher>(demo.centreCode,
                                            tz::demo::accessCodeFor(demo.secrets, QDate::currentDate()), dni);
        // Assigning a new Program destroys the one a previous start in the same test left.
        program = std::make_unique<Program>();
        EXPECT_TRUE(program->start());
        TInicial* window = program->window();
        // A start-up counts as stopped once the Lruego label is hidden and at least one error
        // message has been shown.
        const auto stopped = [&] {
            return window->Lruego->isHidden() &&
                   std::any_of(avisos.shown.cbegin(), avisos.shown.cend(),
                               [](const ScriptedAvisos::Shown& s) { return s.icon == Avisos::Icon::Error; });
        };
        // Waits up to sixty seconds for the window to be ready, closed or stopped; the window
        // pointer is returned in every case for the test to inspect.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return window->startupFinished() || !window->isVisible() || stopped(); }, 60000));
        return window;
    }

    // Writes one key to the settings copy with a temporary QSettings, which saves it when
    // destroyed before the program reads it.
    void setSetting(const QString& key, const QVariant& value) {
        QSettings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat).setValue(key, value);
    }

    // Serves, in a server root of this test, the demo's enciphered package with the members that
    // `change` rewrote (it gets the folder the package is unpacked in).
    void serveChangedPackage(const std::function<void(const QString& folder)>& change) {
        const tz::demo::Summary& demo = school().summary;
        const QString unpacked = home.filePath(QStringLiteral("paquete"));
        // Unpacks the demo's enciphered package with the demo password, so change sees the members
        // in plain form.
        tz::zip::extractAll(demo.aesPackage, demo.secrets.aesPassword, unpacked);
        change(unpacked);
        QList<tz::zip::Source> members;
        // Members are repacked in name order from whatever the folder holds after change.
        for (const QString& name : QDir(unpacked).entryList(QDir::Files, QDir::Name))
            members.append({name, QDir(unpacked).filePath(name)});
        // Each test gets its own server root named after the test; slashes in the name are
        // replaced so the root stays a single folder.
        const QString root =
            QStringLiteral("caso_") +
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .replace(u'/', u'_');
        const QString folder = sftpServer().treePath(root + u'/' + demo.centreCode);
        // The previous root of the same name is removed before the centre folder is created under
        // it.
        QDir(sftpServer().treePath(root)).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        // The package is named after the centre code with DIA.enc and enciphered with AES-256
        // under the demo password.
        tz::zip::create(folder + u'/' + demo.centreCode + QStringLiteral("DIA.enc"), members,
                        demo.secrets.aesPassword, tz::zip::Encryption::Aes256);
        sftpServer().giveToAccount(sftpServer().treePath(root));
        // The program is sent to this root instead of the served centre folder through the
        // Servidor/Raiz setting.
        setSetting(QStringLiteral("Servidor/Raiz"), QStringLiteral("./") + root);
    }

    // Texts of the messages shown with the error icon, in the order shown.
    QStringList errors() const {
        QStringList texts;
        for (const ScriptedAvisos::Shown& shown : avisos.shown)
            if (shown.icon == Avisos::Icon::Error)
                texts.append(shown.text);
        return texts;
    }
    // Texts of the messages shown with the warning icon, in the order shown.
    QStringList warnings() const {
        QStringList texts;
        for (const ScriptedAvisos::Shown& shown : avisos.shown)
            if (shown.icon == Avisos::Icon::Warning)
                texts.append(shown.text);
        return texts;
    }

    // Temporary home for the settings, known_hosts, user data and data folder; removed with the
    // fixture.
    QTemporaryDir home;
    // Records every message the program shows and, through questionAnswers, the answers it gets to
    // questions.
    ScriptedAvisos avisos;
    std::unique_ptr<Teacher> teacher;
    std::unique_ptr<Program> program;
};

} // namespace

// A tutor's start-up: the Teacher answers exactly two windows, login then DNI, and the main window
// ends ready with no message of any kind.
TEST_F(StartupEndToEnd, ATutorReachesTheMainWindowReady) {
    const QString dni = school().summary.tutorDni;
    TInicial* window = start(dni);
    ASSERT_TRUE(window->startupFinished()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(teacher->windowsAnswered, (QStringList{QStringLiteral("login"), QStringLiteral("dni")}));
    // A tutor gets role "S".
    EXPECT_EQ(window->context().role, QStringLiteral("S"));
    EXPECT_EQ(window->context().dni, dni);
    // For a tutor the shown name comes from the tutor field of the current year's row in
    // Grupos.dbf, not from the teacher record.
    EXPECT_EQ(window->lblNombreProfesor->text(), school().groupTutorName(dni));
    EXPECT_TRUE(window->lblNombreProfesor->isVisible());
    EXPECT_EQ(window->DB->text(), school().summary.schoolYear);
    EXPECT_EQ(window->DBcodigo->text(), school().summary.centreCode);
    EXPECT_EQ(window->denocentro->text(), school().summary.centreName);
    EXPECT_TRUE(window->RzToolbarPrin->isEnabled());
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();

    // Personal files left the disk as soon as they were in memory; closing removes the rest.
    const QDir data(home.filePath(QStringLiteral("Data")));
    // While the program runs, the student and teacher tables are already off the disk but other
    // tables such as eval.dbf remain.
    EXPECT_TRUE(
        data.entryList({QStringLiteral("alumnos.*"), QStringLiteral("profedg.*")}, QDir::Files).isEmpty());
    EXPECT_FALSE(data.entryList({QStringLiteral("eval.dbf")}, QDir::Files).isEmpty());
    window->close();
    // Closing the window removes every table left in the data folder, whichever case its extension
    // uses.
    EXPECT_TRUE(data.entryList({QStringLiteral("*.dbf"), QStringLiteral("*.DBF")}, QDir::Files).isEmpty());
}

// The director gets role "A" and the name from the teacher record, since no group row supplies
// one.
TEST_F(StartupEndToEnd, TheDirectorIsManagement) {
    const QString dni = school().summary.directorDni;
    TInicial* window = start(dni);
    ASSERT_TRUE(window->startupFinished()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(window->context().role, QStringLiteral("A"));
    EXPECT_EQ(window->lblNombreProfesor->text(), school().teacherName(dni));
    EXPECT_TRUE(window->RzToolbarPrin->isEnabled());
}

// A DNI absent from the demo school closes the window with a single message and nothing else.
TEST_F(StartupEndToEnd, AnUnknownDniClosesTheProgramWithItsMessage) {
    TInicial* window = start(QStringLiteral("00000000T"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->startupFinished());
    EXPECT_EQ(avisos.texts(),
              QStringList{QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación.")});
}

// With nothing listening on the server port, the first message says the server cannot be reached
// and the program ends.
TEST_F(StartupEndToEnd, WithoutTheServerTheProgramEndsSayingSo) {
    QSettings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat)
        .setValue(QStringLiteral("Servidor/Puerto"), 1); // nothing listens there
    TInicial* window = start(school().summary.tutorDni);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(window->startupFinished());
    ASSERT_FALSE(avisos.shown.isEmpty());
    EXPECT_TRUE(avisos.shown.first().text.startsWith(QStringLiteral("No se puede conectar con el servidor.")))
        << avisos.texts().join(u'\n').toStdString();
    // The connection failure must never be reported as an unknown DNI.
    EXPECT_FALSE(
        avisos.texts().contains(QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación.")));
}

namespace {

// Rewrites `file` of an unpacked package with the values of `field` in `rows` (all when negative)
// enciphered under a key other than the server's, as a server that mixed up its keys would send them.
void encipherUnderAnotherKey(const QString& folder, const QString& file, const QString& field, int rows) {
    // Replaces non-blank values of one column with the plain value enciphered under a key from
    // another passphrase with the same salt, as a server with the wrong key would send them.
    const tz::demo::Summary& demo = school().summary;
    const QByteArray otherKey =
        tz::demo::fieldKey(QStringLiteral("Otra frase de paso de 32 letras!"), demo.secrets.salt);
    tz::dbf::Table table = tz::dbf::read(QDir(folder).filePath(file));
    // The file must be a key of the demo's plain tables; plain values are read from the row with
    // the same index as in the unpacked table.
    const tz::dbf::Table& plain = *demo.plainTables.constFind(file);
    const int column = table.fieldIndex(field);
    int changed = 0;
    // A negative rows changes every non-blank value; otherwise it stops after that many, for
    // example rows 3 changes the first three non-blank values.
    for (int r = 0; r < table.records.size() && (rows < 0 || changed < rows); ++r) {
        const QString value = plain.records[r][column].toString();
        // Blank values are skipped and not counted, so the count matches values that really fail.
        if (value.trimmed().isEmpty())
            continue;
        // The third argument is 16 bytes filled with the row index, so it differs from row to row.
        table.records[r][column] = tz::demo::encipherField(value, otherKey, QByteArray(16, char(r)), true);
        ++changed;
    }
    tz::dbf::write(QDir(folder).filePath(file), table);
}

} // namespace

// When every value of a column fails, the start stops with one error naming table, field and the
// passphrase setting, and the program ends.
TEST_F(StartupEndToEnd, AColumnUnderAnotherKeyStopsTheStartNamingIt) {
    serveChangedPackage([](const QString& folder) {
        encipherUnderAnotherKey(folder, QStringLiteral("Alumnos.dbf"), QStringLiteral("ape2"), -1);
    });
    TInicial* window = start(school().summary.tutorDni);
    EXPECT_FALSE(window->startupFinished());
    EXPECT_FALSE(window->isVisible()) << "the program ends after its message";
    ASSERT_EQ(errors().size(), 1) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors()[0].startsWith(
        QStringLiteral("Los datos personales no se pueden descifrar (tabla alumnos, campo ape2: fallan ")))
        << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("«Cifrado/FraseClave»"))) << errors()[0].toStdString();
}

// When only some values fail, the start finishes and a single warning gives their table, field and
// count.
TEST_F(StartupEndToEnd, AFewUndecipherableValuesAreReportedAndTheStartGoesOn) {
    serveChangedPackage([](const QString& folder) {
        encipherUnderAnotherKey(folder, QStringLiteral("Alumnos.dbf"), QStringLiteral("nomb"), 3);
    });
    TInicial* window = start(school().summary.tutorDni);
    ASSERT_TRUE(window->startupFinished()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
    EXPECT_EQ(warnings(), QStringList{QStringLiteral(
                              "Algunos datos personales no se han podido descifrar y se muestran tal "
                              "como llegaron del servidor:\n- tabla alumnos, campo nomb: 3 valores")});
}

// A teacher whose number arrives scrambled cannot be told apart from an unknown one when the scramble
// constant is not the server's: the start-up says the numbers could not be read, never "not registered".
TEST_F(StartupEndToEnd, AWrongScrambleConstantSaysTheNumbersCannotBeRead) {
    // Picks a DNI stored in the scrambled form; the test needs at least one.
    const tz::demo::Summary& demo = school().summary;
    const QString dni = demo.dniForms.key(tz::demo::DniForm::Scrambled);
    ASSERT_FALSE(dni.isEmpty());
    // XOR with a nonzero number always gives a constant different from the server's.
    setSetting(QStringLiteral("Cifrado/ConstanteDni"), int(demo.secrets.scrambleConstant ^ 0x40));

    TInicial* window = start(dni);
    EXPECT_FALSE(window->startupFinished());
    EXPECT_FALSE(
        avisos.texts().contains(QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación.")));
    // Exactly one error names the DNI column and the constant setting, and exactly one warning
    // lists the same column as not deciphered.
    ASSERT_EQ(errors().size(), 1) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors()[0].startsWith(
        QStringLiteral("No se han podido leer los números de identificación (DNI) de los profesores (")))
        << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("tabla profedg, campo dni: fallan ")))
        << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("«Cifrado/ConstanteDni»"))) << errors()[0].toStdString();
    ASSERT_EQ(warnings().size(), 1) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(warnings()[0].contains(QStringLiteral("- tabla profedg, campo dni: ")))
        << warnings()[0].toStdString();
    // Closing after the stop must not bring the unknown-DNI message either.
    window->close();
    EXPECT_FALSE(
        avisos.texts().contains(QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación.")));
}

// A package password that is not the server's is the settings' fault: the message names the setting
// and the settings file, never tells to try later, and the program ends after it (no window is left
// whose commands cannot work).
TEST_F(StartupEndToEnd, AWrongPackagePasswordEndsTheProgramNamingTheSetting) {
    // Any password other than the package's makes unpacking fail.
    setSetting(QStringLiteral("Paquete/ClaveAes"), QStringLiteral("No es la del paquete"));
    TInicial* window = start(school().summary.tutorDni);
    EXPECT_FALSE(window->startupFinished());
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(errors().size(), 1) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors()[0].startsWith(
        QStringLiteral("Descompresión Error en la actualización de datos : La contraseña del archivo ")))
        << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("Corrija el ajuste «Paquete/ClaveAes» del fichero de "
                                                    "configuración %1 ")
                                         .arg(home.filePath(QStringLiteral("tizanova.conf")))))
        << errors()[0].toStdString();
    // The message must not tell the user to try again later.
    EXPECT_FALSE(avisos.texts().join(u'\n').contains(QStringLiteral("más tarde")))
        << avisos.texts().join(u'\n').toStdString();
    // The failed unpacking leaves no table in the data folder.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("Data"))).entryList({QStringLiteral("*.dbf")}, QDir::Files),
              QStringList());
}

// The demo school's teachers' numbers come partly in the old scrambled form: without the constant
// that reads them the start names the setting as the settings check does and the program ends; from
// then on the check before the login asks for it with the other settings, so that the file is mended
// at once.
TEST_F(StartupEndToEnd, AMissingScrambleConstantEndsTheProgramAndTheNextCheckAsksForIt) {
    // The constant is removed from the settings copy before the first start.
    QSettings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat)
        .remove(QStringLiteral("Cifrado/ConstanteDni"));
    const QString needed =
        QStringLiteral("• Cifrado/ConstanteDni: falta; los datos del centro traen DNI en la "
                       "forma antigua, que se leen con este número.");
    TInicial* window = start(school().summary.tutorDni);
    EXPECT_FALSE(window->startupFinished());
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(errors().size(), 1) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors()[0].contains(needed)) << errors()[0].toStdString();
    EXPECT_FALSE(
        avisos.texts().contains(QStringLiteral("DNI no registrado. Se procede a cerrar la aplicación.")));
    // The ended program is destroyed before a second one is made from the same settings.
    program.reset();

    avisos.shown.clear();
    QSettings(home.filePath(QStringLiteral("tizanova.conf")), QSettings::IniFormat)
        .remove(QStringLiteral("Cifrado/Sal"));
    // With the salt also missing, start itself returns false: the check before the login lists the
    // salt, then the constant, in one error.
    program = std::make_unique<Program>();
    EXPECT_FALSE(program->start());
    ASSERT_EQ(errors().size(), 1) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("• Cifrado/Sal: falta.\n") + needed))
        << errors()[0].toStdString();
}

// The package is refused before it replaces anything (the download's own tests show the data folder
// untouched); the stopped start-up then removes whatever tables a run left there, so that neither a
// mix of two packages nor personal data stays behind.
TEST_F(StartupEndToEnd, ADamagedTableStopsTheStartAndLeavesNoTables) {
    // Adds five to the record count, which the dBASE header keeps as a little-endian 32-bit number
    // at bytes 4 to 7, so Grupos.dbf claims more records than it holds.
    serveChangedPackage([](const QString& folder) {
        QFile table(QDir(folder).filePath(QStringLiteral("Grupos.dbf")));
        ASSERT_TRUE(table.open(QIODevice::ReadWrite));
        QByteArray header = table.read(8);
        qToLittleEndian(qFromLittleEndian<quint32>(header.constData() + 4) + 5, header.data() + 4);
        table.seek(0);
        table.write(header);
    });
    // Tables from an earlier run and a file of the user's own are placed in the data folder before
    // the start.
    const QDir data(home.filePath(QStringLiteral("Data")));
    ASSERT_TRUE(data.mkpath(QStringLiteral(".")));
    for (const QString& name : {QStringLiteral("Alumnos.dbf"), QStringLiteral("Grupos.dbf")}) {
        QFile file(data.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("de la última vez: " + name.toUtf8());
    }
    QFile own(data.filePath(QStringLiteral("notas.txt")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();

    TInicial* window = start(school().summary.tutorDni);
    EXPECT_FALSE(window->startupFinished());
    ASSERT_FALSE(errors().isEmpty()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(errors()[0].contains(QStringLiteral("El paquete de datos trae la tabla Grupos.dbf dañada")))
        << errors()[0].toStdString();
    // Every dbf, dbt and mdx file is gone after the refused package, the old ones included.
    EXPECT_EQ(data.entryList({QStringLiteral("*.dbf"), QStringLiteral("*.dbt"), QStringLiteral("*.mdx")},
                             QDir::Files),
              QStringList());
    // Files of other kinds in the data folder are kept.
    EXPECT_TRUE(QFile::exists(own.fileName()));
}

// The server's version is remembered at closing and told at the next start; "Actualizar" then asks
// and finds no package for it.
TEST_F(StartupEndToEnd, ANewerVersionIsToldAtTheNextStartAndTheUpdateLooksForIt) {
    // The version area is created in the shared server tree, so the scope guard removes it even
    // when an assertion ends the test early.
    const QString area = sftpServer().treePath(QStringLiteral("ACTUALNN_CLI"));
    const auto removeArea = qScopeGuard([area] { QDir(area).removeRecursively(); });
    ASSERT_TRUE(QDir().mkpath(area));
    QFile version(area + QStringLiteral("/noisrev.txt"));
    ASSERT_TRUE(version.open(QIODevice::WriteOnly));
    version.write("8.9.2\n8.9.3\n\n");
    version.close();
    sftpServer().giveToAccount(area);

    const QString announcement = QStringLiteral(
        "Hay una nueva versión del programa disponible. Descarguela mediante el botón \"Actualizar\".");
    // The first start shows nothing; the version is only remembered when the window closes.
    TInicial* window = start(school().summary.tutorDni);
    ASSERT_TRUE(window->startupFinished()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
    window->close();
    program.reset();

    // A second start in the same home tells of the newer version.
    window = start(school().summary.tutorDni);
    ASSERT_TRUE(window->startupFinished()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(avisos.texts(), QStringList{announcement});

    avisos.shown.clear();
    // One yes is queued for the question the update asks.
    avisos.questionAnswers = {true};
    window->menu().action(QStringLiteral("BtnActualizar"))->trigger();
    // Reads the last question asked; value gives an empty string if none was asked.
    EXPECT_EQ(avisos.questionsAsked.value(avisos.questionsAsked.size() - 1),
              QStringLiteral("Se buscarán actualizaciones para el programa. ¿Desea continuar?"));
    EXPECT_EQ(avisos.texts(),
              QStringList{QStringLiteral("No hay archivos para descargar. Finalizada la conexión")});
    // Finding no package leaves the main window open, without the update notice.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->ruegoactualiza->isVisible());
}
