#pragma once

#include "error.h"

#include <QString>
#include <QVariant>

namespace tz::sys {

// A setting the program needs has no value: the message names the setting and the file.
class MissingSetting : public Error {
public:
    MissingSetting(const QString& key, const QString& file);
    const QString& key() const noexcept { return m_key; }

private:
    QString m_key;
};

// The program's one settings file (INI through QSettings). TIZANOVA_CONFIG names another file,
// which the tests and the demo use; otherwise it is ~/.config/Tizanova/Tizanova.conf.
class Settings {
public:
    static QString filePath();

    static QVariant value(const QString& key, const QVariant& defaultValue = {});
    // The value, or MissingSetting when the file holds none (or an empty one).
    static QString required(const QString& key);
    static void setValue(const QString& key, const QVariant& value);
};

} // namespace tz::sys
