#include "application.h"

#include "program.h"
#include "singleinstance.h"
#include "tinicial.h"

#include <clocale>
#include <QApplication>

namespace tz::shell {

void useProgramLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    useProgramLocale();
    QApplication::setApplicationName(QStringLiteral("Tizanova"));
    QApplication::setOrganizationName(QStringLiteral("Tizanova"));

    SingleInstance guard(QCoreApplication::applicationFilePath());
    if (!guard.acquire())
        return 0;

    Program program;
    if (!program.start())
        return 1;
    TInicial& window = *program.window();
    QObject::connect(&guard, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    return app.exec();
}

} // namespace tz::shell
