/*
 * Shows an error and closes the window when rutinas::centroValido rejects the shown centre code.
 */
#include "compruebacentro.h"

#include "data/rutinas.h"
#include "platform/ui/avisos.h"

#include <QMetaObject>
#include <QWidget>

namespace tz::evaluation {

bool compruebaCentro(QWidget* window, const QSqlDatabase& db, const QString& shownCentre,
                     bool onlyFirstTestCode) {
    if (rutinas::centroValido(db, shownCentre, onlyFirstTestCode))
        return true;
    Avisos::current().error(window,
                            QStringLiteral("Hay un problema con el código de centro: No se puede continuar"));
    // Queued, so the close runs from the event loop after the caller has already received false.
    if (window)
        QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
    return false;
}

} // namespace tz::evaluation
