#include "spanishtexts.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace tz::ui {

namespace {

// The Spanish of the texts that Qt's own dialogs show and Qt's Spanish catalogue (qtbase_es.qm of
// Qt 6.4) does not have, by the catalogue's context and English text.
class OwnSpanishTexts : public QTranslator {
public:
    explicit OwnSpanishTexts(QObject* parent) : QTranslator(parent) {}

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        return texts().value(QString::fromLatin1(context) + u'\x04' + QString::fromLatin1(sourceText));
    }

    bool isEmpty() const override { return false; }

    static const QHash<QString, QString>& texts() {
        static const QHash<QString, QString> table = [] {
            QHash<QString, QString> t;
            const auto add = [&t](const char* context, const char* english, const char* spanish) {
                t.insert(QString::fromLatin1(context) + u'\x04' + QString::fromLatin1(english),
                         QString::fromUtf8(spanish));
            };
            // The print dialog's options.
            add("QPrintSettingsOutput", "Pages", "Páginas");
            add("QPrintSettingsOutput", "Double Sided Printing", "Impresión a doble cara");
            add("QPrintSettingsOutput", "Off", "No");
            add("QPrintSettingsOutput", "Long side binding", "Encuadernación por el lado largo");
            add("QPrintSettingsOutput", "Short side binding", "Encuadernación por el lado corto");
            // The "Tipo" column of the file choosers.
            add("QAbstractFileIconProvider", "Folder", "Carpeta");
            add("QAbstractFileIconProvider", "Drive", "Unidad");
            add("QAbstractFileIconProvider", "Unknown", "Desconocido");
            return t;
        }();
        return table;
    }
};

} // namespace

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
    // Installed last, so looked in first: where Qt's catalogue has a text too, ours stands.
    return QCoreApplication::installTranslator(translator) &&
           QCoreApplication::installTranslator(new OwnSpanishTexts(&app));
}

} // namespace tz::ui
