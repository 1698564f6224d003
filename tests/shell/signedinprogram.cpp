// The program as a teacher runs it, through the program's own run (guard, main window, event loop,
// end), signed in by the tests' scripted teacher. The test of a session's end starts it, waits for
// "dentro" on its standard output and sends it the signal.
// Arguments: centre, access code, DNI and, optionally, the main window's command whose window is
// open when the program says "dentro".
#include "platform/ui/avisos.h"
#include "shell/application.h"
#include "shell/mainmenu.h"
#include "shell/tinicial.h"
#include "support/endtoend.h"

#include <cstdio>
#include <QAction>
#include <QTimer>

int main(int argc, char** argv) {
    tz::shell::ProgramApplication app(argc, argv);
    tz::shell::prepareApplication();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4) {
        std::fputs("Uso: test_signed_in_program CENTRO CÓDIGO DNI [ORDEN]\n", stderr);
        return 2;
    }
    const QString command = arguments.value(4);
    ScriptedAvisos avisos;
    tz::test::SignIn signIn(arguments[1], arguments[2], arguments[3]);

    bool commandGiven = false;
    bool told = false;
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
        if (!command.isEmpty() && !QApplication::activeModalWidget())
            return;
        told = true;
        std::puts("dentro");
        std::fflush(stdout);
    });
    watch.start(50);
    const int status = tz::shell::runProgram();
    for (const QString& text : avisos.texts())
        std::fprintf(stderr, "%s\n", qPrintable(text));
    return status;
}
