#pragma once

#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace tz::evaluation {

// The centre-code guard of the windows that edit the centre's data: when the window may not edit the
// data of the centre it shows (rutinas::centroValido), the window says so and closes. True when the
// window may go on.
bool compruebaCentro(QWidget* window, const QSqlDatabase& db, const QString& shownCentre,
                     bool onlyFirstTestCode = false);

} // namespace tz::evaluation
