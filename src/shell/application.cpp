#include "application.h"

#include "platform/sys/error.h"
#include "singleinstance.h"
#include "tinicial.h"

#include <clocale>
#include <QApplication>
#include <QMessageBox>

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

    TInicial window;
    QObject::connect(&guard, &SingleInstance::activationRequested, &window, [&window] {
        window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window.show();
        window.raise();
        window.activateWindow();
    });
    try {
        window.datoscenpantalla();
    } catch (const Error& e) {
        QMessageBox::critical(&window, QStringLiteral("Tizanova"), e.message());
    }
    window.showMaximized();
    return app.exec();
}

} // namespace tz::shell
