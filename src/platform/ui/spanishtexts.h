#pragma once

class QCoreApplication;

namespace tz::ui {

// Qt's own texts (the file chooser's "Buscar en:", the standard buttons, the print dialog) in
// Spanish whatever the user's locale, as the rest of the program: Qt's Spanish catalogue, and ours
// for the few texts it lacks (the print dialog's double-sided options, the file chooser's "Folder").
// Needs the application object.
// False, after a warning on standard error, when Qt's Spanish translation is not installed: the
// program then goes on with Qt's texts in English.
bool useSpanishQtTexts(QCoreApplication& app);

} // namespace tz::ui
