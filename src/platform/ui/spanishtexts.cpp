/*
 * Loads two translation catalogues: the program's own from resources, and Qt's Spanish one from
 * Qt's translations folder. Either loader warns and returns null when it cannot load.
 * useSpanishQtTexts also sets the default locale to Spanish as spoken in Spain and installs both
 * catalogues; spanishCatalogues only loads them.
 */
#include "spanishtexts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tz::ui {

namespace {

QTranslator* ownCatalogue(QObject* parent) {
    auto* translator = new QTranslator(parent);
    if (!translator->load(QStringLiteral(":/i18n/tizanova_es.qm"))) {
        // Built into the program: missing only from a broken build.
        qWarning("Falta la traducción propia del programa (tizanova_es.qm) en sus recursos.");
        delete translator;
        return nullptr;
    }
    return translator;
}

QTranslator* qtCatalogue(QObject* parent) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(parent);
    if (!translator->load(QStringLiteral("qtbase_es"), folder)) {
        delete translator;
        qWarning("No se encuentra la traducción de Qt al español (qtbase_es.qm) en %s: los diálogos "
                 "de Qt saldrán en inglés. Instale el paquete qt6-translations-l10n.",
                 qUtf8Printable(folder));
        return nullptr;
    }
    return translator;
}

} // namespace

QList<QTranslator*> spanishCatalogues(QObject* parent) {
    QList<QTranslator*> catalogues;
    // Ours comes first in the list, which matches the lookup order after installation, where the
    // last one installed is looked in first.
    for (QTranslator* translator : {ownCatalogue(parent), qtCatalogue(parent)})
        if (translator)
            catalogues.append(translator);
    return catalogues;
}

bool useSpanishQtTexts(QCoreApplication& app) {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QTranslator* qts = qtCatalogue(&app);
    QTranslator* own = ownCatalogue(&app);
    // The last installed is looked in first: where both catalogues have a text, ours stands.
    for (QTranslator* translator : {qts, own})
        if (translator && !QCoreApplication::installTranslator(translator))
            return false;
    // False when either catalogue failed to load, even though the other was installed; a failed
    // install returns false earlier, possibly after Qt's catalogue was installed.
    return qts && own;
}

} // namespace tz::ui
