#include "application.h"

#include <QApplication>
#include <QMainWindow>

#include <clocale>

namespace tz::shell {

int run(int argc, char** argv) {
    QApplication app(argc, argv);
    // QApplication takes the user's locale for C functions too; keep numbers written with points.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tizanova"));
    QApplication::setOrganizationName(QStringLiteral("Tizanova"));
    QMainWindow window;
    window.show();
    return app.exec();
}

} // namespace tz::shell
