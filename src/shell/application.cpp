#include "application.h"

#include "platform/sys/error.h"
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

    TInicial window;
    try {
        window.datoscenpantalla();
    } catch (const Error& e) {
        QMessageBox::critical(&window, QStringLiteral("Tizanova"), e.message());
    }
    window.showMaximized();
    return app.exec();
}

} // namespace tz::shell
