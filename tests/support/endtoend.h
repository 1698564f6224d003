#pragma once

// What the end-to-end tests share: the demo school served by the test program's loopback SFTP
// server, the teacher's answers to the sign-in windows, and a fixture that starts the program on a
// teacher's own computer and drives a window opened from the main window's command.

#include "demo-school/demoschool.h"
#include "platform/ui/avisos.h"
#include "support/sftpserver.h"
#include "support/windowfit.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <QApplication>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

class Program;
class QProcess;
class QWidget;

namespace tz::report {
class ReportDocument;
}

namespace tz::test {

// A demo school generated once and copied into the test program's loopback server's tree (its
// centre folder with an empty ENV exchange folder), owned by the server's account.
class ServedSchool {
public:
    // `perSubjectGrading`: the school grades per subject (`claves` "CLIENTE" "1").
    ServedSchool(const SftpServer& server, int students, bool perSubjectGrading = false);
    // A school of the given options (the output folder is the served school's own).
    ServedSchool(const SftpServer& server, tz::demo::Options options);

    // Puts this school's tree on the server again, in place of whatever another school of the same
    // centre left there (the constructor serves it first).
    void serve() const;

    const SftpServer& server() const { return m_server; }
    const tz::demo::Summary& summary() const { return m_summary; }
    // The access code of today's centre login.
    QString accessCode() const;

    struct Group {
        QString clave;
        QString tutorDni;
    };
    // This school year's first group of `course` (e.g. "I5", "P3", "S1"); empty when there is none.
    Group firstGroup(const QString& course) const;

private:
    const SftpServer& m_server;
    QTemporaryDir m_dir;
    tz::demo::Summary m_summary;
};

// Answers the centre login and the DNI window as the teacher would, while it lives.
class SignIn : public QObject {
public:
    SignIn(QString centre, QString code, QString dni);

private:
    void answer();

    QString m_centre, m_code, m_dni;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};

// One test's teachers, each on a computer of their own: a settings file pointed at the loopback
// server (its host key known), and per computer a work folder and a data folder.
class ProgramEndToEnd : public ::testing::Test {
protected:
    // Call first, from SetUp.
    void useSchool(const ServedSchool& school);

    // From now on the program signs in with the service sign-in (the settings' service user and this
    // code) and answers the centre question with the served school's centre, instead of the centre's
    // own access code.
    void useServiceSignIn(const QString& code);

    // From now on the program reaches the server through `port` on 127.0.0.1 (a DelayingProxy in front
    // of the test's server), whose host key it knows there too.
    void reachServerThrough(int port);

    // Starts the program on `computer` and signs in as `dni`; null (with a test failure) when the
    // start-up did not finish.
    std::unique_ptr<Program> startProgram(const QString& computer, const QString& dni);

    // Starts the program on `computer` as `dni`, triggers the main window's `command` and runs `work`
    // in the modal window of type Window it opens; then closes the program. `work` closes the window.
    template <typename Window>
    void fromMainWindow(const QString& computer, const QString& dni, const QString& command,
                        const std::function<void(Window&)>& work) {
        runFromMainWindow(
            computer, dni, command, [](QWidget* modal) { return qobject_cast<Window*>(modal) != nullptr; },
            [&](QWidget* modal) { work(*qobject_cast<Window*>(modal)); });
    }

    // Starts the program as a process of its own on `computer`, the same folders as startProgram()'s,
    // its runtime folder `runtime`: the signed-in program at `path` (tests/shell/signedinprogram.cpp),
    // signed in as `dni`, with `extra` after the sign-in's arguments (a command, a typed work). What
    // it says once inside ("dentro" and what follows); empty when it never got there.
    QByteArray startSignedIn(QProcess& program, const QString& path, const QString& computer,
                             const QString& dni, const QString& runtime, const QStringList& extra = {});

    QString centreCode() const { return m_school->summary().centreCode; }
    // The file's path in the server's tree: <centre>/ENV/<name>.
    QString serverExchangeFile(const QString& name) const;
    // Puts the demo's exchange file <name> (relative to its exchange folder, e.g.
    // "areas/MA/2026S1A1S1MA.csv") on the server, as its teacher sent it; false when the demo has none.
    bool serveDemoExchangeFile(const QString& name) const;

    QTemporaryDir home;
    QString settingsFile;
    ScriptedAvisos avisos;
    // Every window the test opens must fit a school laptop's screen.
    WindowFitWatcher windowFit;

private:
    // `work` runs once, on the first modal widget that `isWindow`.
    void runFromMainWindow(const QString& computer, const QString& dni, const QString& command,
                           const std::function<bool(QWidget*)>& isWindow,
                           const std::function<void(QWidget*)>& work);

    const ServedSchool* m_school = nullptr;
    QString m_serviceCode; // empty: the centre's own sign-in
};

// A point of the window's own background, where no control lies; a null point when there is none.
QPoint freeBackground(const QWidget& window);

// The text of a PDF file as pdftotext lays it out on the page (-layout).
QString pdfLayoutText(const QString& path);

// The build's folder for the documentation's pictures (`subfolder` below it), made when missing.
QString docsShots(const QString& subfolder = {});

// The document's first page drawn at 100 dpi, in its own size and orientation, saved as `path`.
void saveFirstPage(const tz::report::ReportDocument& document, const QString& path);

// Runs `trigger`, which opens a modal window of type Window from the window under test (an editor
// from a hub), and `work` once on that window as soon as it shows; `work` closes it. False when no
// such window opened.
template <typename Window>
bool onNextModal(const std::function<void()>& trigger, const std::function<void(Window&)>& work) {
    bool ran = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (ran || !modal)
            return;
        ran = true; // before `work`, whose own dialogs run nested event loops in which this timer fires
        driver.stop();
        work(*modal);
    });
    driver.start(20);
    trigger();
    return ran;
}

} // namespace tz::test
