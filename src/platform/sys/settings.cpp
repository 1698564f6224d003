#include "settings.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace tz::sys {

MissingSetting::MissingSetting(const QString& key, const QString& file)
    : Error(QStringLiteral("Falta el ajuste «%1» en el fichero de configuración %2. "
                           "Pida el valor a su coordinador y añádalo al fichero.")
                .arg(key, QDir::toNativeSeparators(file))),
      m_key(key) {}

QString Settings::filePath() {
    const QString fromEnvironment = qEnvironmentVariable("TIZANOVA_CONFIG");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tizanova/Tizanova.conf");
}

QVariant Settings::value(const QString& key, const QVariant& defaultValue) {
    QSettings settings(filePath(), QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

QString Settings::required(const QString& key) {
    const QString text = value(key).toString();
    if (text.isEmpty())
        throw MissingSetting(key, filePath());
    return text;
}

void Settings::setValue(const QString& key, const QVariant& value) {
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("No se puede guardar la configuración en %1.")
                        .arg(QDir::toNativeSeparators(filePath())));
}

} // namespace tz::sys
