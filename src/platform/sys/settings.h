#pragma once

#include "error.h"

#include <QString>

namespace tz::sys {

// A setting the program cannot use: missing (or empty), written so that the settings file would
// read it otherwise than typed, or out of its range. The message names the setting, the reason and
// the file; key() and reason() let one message list many settings.
class SettingError : public Error {
public:
    enum class Kind { Missing, Invalid };

    SettingError(Kind kind, const QString& key, const QString& reason, const QString& file);
    static SettingError missing(const QString& key, const QString& file);

    Kind kind() const noexcept { return m_kind; }
    const QString& key() const noexcept { return m_key; }
    const QString& reason() const noexcept { return m_reason; }

private:
    Kind m_kind;
    QString m_key;
    QString m_reason;
};

// The settings file exists but cannot be read: every setting would look missing.
class UnreadableSettings : public Error {
public:
    explicit UnreadableSettings(const QString& file);
};

// The program's one settings file (INI through QSettings). TIZANOVA_CONFIG names another file,
// which the tests and the demo use; otherwise it is ~/.config/Tizanova/Tizanova.conf.
//
// Values are read as the administrator typed them. An unquoted value with commas is one value, not
// the list that the INI reader would make of it. What the INI reader would silently change (a ";"
// that starts a comment, double quotes that do not enclose the whole value, a backslash that is
// not "\\" or "\"") is refused with the line and the way to write it, never with the value itself:
// the file holds passwords.
class Settings {
public:
    static QString filePath();

    // True when the settings file exists (it may still be unreadable).
    static bool fileExists();
    // True when the file holds the setting, even with an empty value. Throws UnreadableSettings.
    static bool contains(const QString& key);
    // The value, or `defaultValue` when the file has none. Throws UnreadableSettings, or
    // SettingError when the value is written in a way the file would read otherwise.
    static QString text(const QString& key, const QString& defaultValue = {});
    // The value; a SettingError of kind Missing when the file holds none (or an empty one).
    static QString required(const QString& key);
    static void setValue(const QString& key, const QString& value);
};

} // namespace tz::sys
