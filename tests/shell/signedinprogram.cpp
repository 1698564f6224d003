// The program as a teacher runs it, through the program's own run (guard, main window, event loop,
// end), signed in by the tests' scripted teacher. The test of a session's end starts it, waits for
// "dentro" on its standard output and sends it the signal.
// Arguments: centre, access code, DNI and, optionally, the main window's command whose window is
// open when the program says "dentro", and the name of the typed work (tz::test::typedwork) that the
// window then holds unsaved: the program says "dentro" followed by what was typed, and from then on
// shows its messages and questions as on a teacher's computer, with nobody to answer them.
// A line "fin-de-sesion" on its standard input then ends the desktop session under it as the desktop's
// session manager does: a quit event sent to the application.
#include "platform/ui/avisos.h"
#include "shell/application.h"
#include "shell/mainmenu.h"
#include "shell/tinicial.h"
#include "shell/typedwork.h"
#include "support/endtoend.h"

#include <cstdio>
#include <QAction>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>

int main(int argc, char** argv) {
    tz::shell::ProgramApplication app(argc, argv);
    tz::shell::prepareApplication();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4) {
        std::fputs("Uso: test_signed_in_program CENTRO CÓDIGO DNI [ORDEN [TRABAJO]]\n", stderr);
        return 2;
    }
    const QString command = arguments.value(4);
    const tz::test::typedwork::Window* work = nullptr;
    if (arguments.size() > 5 && !(work = tz::test::typedwork::find(arguments[5]))) {
        std::fprintf(stderr, "No hay trabajo %s\n", qPrintable(arguments[5]));
        return 2;
    }
    ScriptedAvisos avisos;
    tz::test::SignIn signIn(arguments[1], arguments[2], arguments[3]);

    bool commandGiven = false;
    bool told = false;
    bool typing = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        TInicial* main = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<TInicial*>(window))
                main = found;
        if (told || !main || !main->startupFinished())
            return;
        if (!command.isEmpty() && !commandGiven) {
            QAction* action = main->menu().action(command);
            if (!action) {
                std::fprintf(stderr, "No hay orden %s\n", qPrintable(command));
                QCoreApplication::exit(2);
                return;
            }
            commandGiven = true;
            // From the event loop, as a click would: the window's own loop runs inside it.
            QTimer::singleShot(0, action, &QAction::trigger);
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!command.isEmpty() && !modal)
            return;
        QString typed;
        if (work) {
            if (typing || !work->is(modal))
                return;
            typing = true; // the load runs event loops of its own, in which this timer fires
            QString problem;
            const QList<tz::test::typedwork::Cell> cells = work->type(modal, problem);
            if (cells.isEmpty()) {
                std::fprintf(stderr, "No se pudo escribir el trabajo: %s\n", qPrintable(problem));
                QCoreApplication::exit(2);
                return;
            }
            typed = u' ' + tz::test::typedwork::encode(cells);
            // Nobody answers from now on.
            Avisos::install(nullptr);
        }
        told = true;
        std::printf("dentro%s\n", typed.toUtf8().constData());
        std::fflush(stdout);
    });
    watch.start(50);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char line[64] = {};
        const ssize_t got = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        if (QByteArray(line).trimmed() == "fin-de-sesion") {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        }
    });
    const int status = tz::shell::runProgram();
    for (const QString& text : avisos.texts())
        std::fprintf(stderr, "%s\n", qPrintable(text));
    return status;
}
