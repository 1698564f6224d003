#include "application.h"

#include "commandline.h"
#include "openers.h"
#include "orderlyend.h"
#include "platform/sys/stopsignals.h"
#include "platform/ui/avisos.h"
#include "platform/ui/sessionend.h"
#include "platform/ui/spanishtexts.h"
#include "program.h"
#include "singleinstance.h"
#include "tinicial.h"

#include <clocale>
#include <QIcon>
#include <QSessionManager>

namespace tz::shell {

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ProgramApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        QWidget* over = receiver && receiver->isWidgetType() ? static_cast<QWidget*>(receiver)->window()
                                                             : QApplication::activeModalWidget();
        Avisos::current().error(over, openers::failureMessage(std::current_exception()));
        return false;
    }
}

bool ProgramApplication::event(QEvent* event) {
    if (event->type() == QEvent::Quit && m_sessionEnds &&
        (tz::ui::SessionEnd::underway() || QApplication::activeModalWidget() ||
         QApplication::activePopupWidget())) {
        m_sessionEnds();
        return true;
    }
    return QApplication::event(event);
}

void useProgramLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

std::optional<int> takeGuard(SingleInstance& guard) {
    switch (guard.acquire()) {
    case SingleInstance::Outcome::Acquired:
        return std::nullopt;
    case SingleInstance::Outcome::AnotherCopyRuns:
        return 0;
    case SingleInstance::Outcome::Unavailable:
        break;
    }
    Avisos::current().error(nullptr, guard.failure());
    return 1;
}

int run(int argc, char** argv) {
    // Before the application object, which needs a display.
    if (const std::optional<int> status = answerCommandLine(argc, argv))
        return *status;
    ProgramApplication app(argc, argv);
    prepareApplication();
    return runProgram();
}

void prepareApplication() {
    useProgramLocale();
    tz::ui::useSpanishQtTexts(*qApp);
    QApplication::setApplicationName(QStringLiteral("Tizanova"));
    QApplication::setOrganizationName(QStringLiteral("Tizanova"));
    // The desktop menu entry and the icon theme installed with the program.
    QApplication::setDesktopFileName(QStringLiteral("tizanova"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tizanova")));
}

int runProgram() {
    SingleInstance guard(QCoreApplication::applicationFilePath());
    if (const std::optional<int> status = takeGuard(guard))
        return *status;
    tz::sys::StopSignals stopSignals;
    OrderlyEnd end;
    QObject::connect(&stopSignals, &tz::sys::StopSignals::received, &end, &OrderlyEnd::request);
    // A logout or a shutdown of the desktop: its session manager asks the program to commit its data
    // (and may let it ask the user: it never does), then has it quit, which ends it as SIGTERM does.
    // The same request comes when the desktop only saves the session, which goes on: the typed work
    // is kept as unsent now, and the windows stay as they are.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, &end,
                     [](QSessionManager&) { tz::ui::SessionEnd::keepNow(); });
    auto* application = dynamic_cast<ProgramApplication*>(qApp);
    if (application)
        application->setSessionEndHandler([&end] { end.request(); });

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
    const int status = QApplication::exec();
    if (application)
        application->setSessionEndHandler({});
    // Ended by the session rather than by the user: the main window closes now, with its clean-up.
    window.close();
    return status;
}

} // namespace tz::shell
