#include "spanishtexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tz::ui {

bool useSpanishQtTexts(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_es"), folder)) {
        delete translator;
        qWarning("No se encuentra la traducción de Qt al español (qtbase_es.qm) en %s: los diálogos "
                 "de Qt saldrán en inglés. Instale el paquete qt6-translations-l10n.",
                 qUtf8Printable(folder));
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace tz::ui
