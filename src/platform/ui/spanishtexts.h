#pragma once

#include <QList>

class QCoreApplication;
class QObject;
class QTranslator;

namespace tz::ui {

// Qt's own texts (the file chooser's "Buscar en:", the standard buttons, the print dialog) in
// Spanish whatever the user's locale, as the rest of the program: Qt's Spanish catalogue, and ours
// (resources/translations/tizanova_es.ts, built into the program) for the texts it lacks (the print
// dialog's double-sided options, the printer properties' "Avanzado", the file chooser's "Carpeta").
// Numbers show with the Spanish decimal comma ("3,53 mm") whatever the locale of the environment.
// Needs the application object.
// False, after a warning on standard error, when a catalogue cannot be loaded (Qt's Spanish
// translation is not installed): the program then goes on with those texts in English.
bool useSpanishQtTexts(QCoreApplication& app);

// The two catalogues, loaded and owned by `parent`, in the order they are looked in: ours first, then
// Qt's (absent when it is not installed). Not installed.
QList<QTranslator*> spanishCatalogues(QObject* parent);

} // namespace tz::ui
