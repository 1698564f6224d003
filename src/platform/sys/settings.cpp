/*
 * Reads each setting twice. A SettingsFile built for every query holds the raw bytes of the file
 * and a QSettings view of the same file. Settings::text compares what QSettings returns with the
 * last typed line that findTyped finds. It refuses spellings that QSettings would read otherwise,
 * and it joins back the list that QSettings makes of unquoted commas. Errors carry the line number
 * and a way to write the value, never the value. setValue writes through QSettings alone.
 */
#include "settings.h"

#include <optional>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tz::sys {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// A setting's line as the administrator typed it: its number and the text after "=", trimmed.
struct TypedValue {
    int line = 0;
    QString text;
};

// The contents of the settings file; empty when it does not exist.
QByteArray readContents(const QString& file) {
    QFile f(file);
    if (!f.exists())
        return {};
    // A folder, or a file that cannot be opened, throws instead of reading as empty, so that every
    // setting does not look missing.
    if (QFileInfo(file).isDir() || !f.open(QIODevice::ReadOnly))
        throw UnreadableSettings(file);
    return f.readAll();
}

// The last line that sets `key` (the INI reader lets the last one win). "Section/Name" is the
// name under [Section]; a name without section lives under [General] or before any section.
std::optional<TypedValue> findTyped(const QByteArray& contents, const QString& key) {
    std::optional<TypedValue> found;
    QString section;
    // A line that ends in "\r\n" keeps its '\r', which trimmed() removes. The index i gives the
    // 1-based line number as i + 1.
    const QList<QByteArray> lines = contents.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype end = line.indexOf(u']');
            // A header without ']' takes the rest of the line as its name: "[Db" gives "Db".
            section = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        QString name = line.left(equals).trimmed();
        // A name typed with backslashes, such as "Db\Host" before any section, matches the key
        // "Db/Host".
        name.replace(u'\\', u'/');
        if ((section.isEmpty() ? name : section + u'/' + name) == key)
            found = TypedValue{int(i + 1), line.mid(equals + 1).trimmed()};
    }
    return found;
}

// What the INI reader would make of the typed text otherwise than typed, as the way to write it;
// empty when it reads the text as typed (commas aside, which the caller puts back).
QString spellingProblem(const QString& text) {
    const bool quoted = text.startsWith(u'"');
    const QString quoteIt = QStringLiteral("escriba el valor entero entre comillas dobles");
    // In a quoted value the scan starts after the opening quote.
    for (qsizetype i = quoted ? 1 : 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            if (next != u'\\' && next != u'"')
                return QStringLiteral(
                    "tiene una barra invertida «\\», que en el fichero de configuración "
                    "anuncia un carácter especial: escriba cada barra invertida doble («\\\\»)");
            // Passes over a "\\" or "\"" pair whole, so its second character is not taken as a
            // quote or an escape.
            ++i;
        } else if (c == u'"') {
            // A quote is accepted only as the closing quote of a quoted value. "\"a;b\"" passes,
            // while a"b is refused.
            if (quoted && i == text.size() - 1)
                return {};
            return QStringLiteral("tiene comillas dobles en medio del valor: %1 y, dentro de ellas, cada "
                                  "comilla como «\\\"»")
                .arg(quoteIt);
        } else if (c == u';' && !quoted) {
            return QStringLiteral("tiene un «;», que en el fichero de configuración empieza un comentario: "
                                  "si es parte del valor, %1")
                .arg(quoteIt);
        }
    }
    // The scan ended inside quotes. A text that is a single '"' starts at index 1, finds nothing
    // and lands here.
    if (quoted)
        return QStringLiteral("abre unas comillas dobles que no se cierran al final del valor");
    return {};
}

// The unquoted typed text with its two escapes undone.
QString unescaped(const QString& text) {
    QString value;
    value.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Drops the backslash and keeps the next character: a\\b becomes a\b. A backslash at the
        // very end is kept.
        if (text.at(i) == u'\\' && i + 1 < text.size())
            ++i;
        value.append(text.at(i));
    }
    return value;
}

// The settings file, read by the INI reader and line by line as typed.
class SettingsFile {
public:
    // Members are initialised in declaration order, so m_path is set before readContents and
    // QSettings use it. readContents may throw UnreadableSettings before QSettings ever opens the
    // file.
    SettingsFile()
        : m_path(Settings::filePath()), m_contents(readContents(m_path)),
          m_ini(m_path, QSettings::IniFormat) {
        if (m_ini.status() != QSettings::NoError)
            throw UnreadableSettings(m_path);
    }
    const QString& path() const { return m_path; }
    QVariant read(const QString& key) const { return m_ini.value(key); }
    std::optional<TypedValue> typed(const QString& key) const { return findTyped(m_contents, key); }

private:
    QString m_path;
    QByteArray m_contents;
    QSettings m_ini;
};

} // namespace

// The reason is stored for either kind but appears only in the Invalid message.
SettingError::SettingError(Kind kind, const QString& key, const QString& reason, const QString& file)
    : Error(kind == Kind::Missing
                ? QStringLiteral("Falta el ajuste «%1» en el fichero de configuración %2. "
                                 "Pida el valor a su coordinador y añádalo al fichero.")
                      .arg(key, native(file))
                : QStringLiteral("El ajuste «%1» del fichero de configuración %2 no es válido: %3.")
                      .arg(key, native(file), reason)),
      m_kind(kind), m_key(key), m_reason(reason) {}

SettingError SettingError::missing(const QString& key, const QString& file) {
    return SettingError(Kind::Missing, key, QStringLiteral("falta"), file);
}

UnreadableSettings::UnreadableSettings(const QString& file)
    : Error(QStringLiteral("No se puede leer el fichero de configuración %1: compruebe que es un fichero y "
                           "que el usuario que abre el programa puede leerlo.")
                .arg(native(file))) {}

QString Settings::filePath() {
    // A non-empty TIZANOVA_CONFIG replaces the default path.
    const QString fromEnvironment = qEnvironmentVariable("TIZANOVA_CONFIG");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tizanova/Tizanova.conf");
}

bool Settings::fileExists() {
    return QFileInfo::exists(filePath());
}

bool Settings::contains(const QString& key) {
    const SettingsFile file;
    // A typed line counts even when QSettings yields no value for it.
    return file.read(key).isValid() || file.typed(key);
}

QString Settings::text(const QString& key, const QString& defaultValue) {
    const SettingsFile file;
    const QVariant value = file.read(key);
    const std::optional<TypedValue> typed = file.typed(key);
    const auto invalid = [&](int line, const QString& reason) {
        return SettingError(SettingError::Kind::Invalid, key,
                            line > 0 ? QStringLiteral("línea %1: %2").arg(line).arg(reason) : reason,
                            file.path());
    };
    // QSettings returns a QStringList for an unquoted value with commas.
    const bool list = value.typeId() == QMetaType::QStringList;
    if (!typed) {
        // Without a typed line, the raw text cannot be rebuilt from the list.
        if (list)
            throw invalid(0, QStringLiteral("se lee como una lista de valores: escriba el valor entero entre "
                                            "comillas dobles"));
        return value.isValid() ? value.toString() : defaultValue;
    }
    // A line was typed but QSettings holds nothing for it: an earlier quote left open swallowed
    // the line.
    if (!value.isValid())
        throw invalid(typed->line,
                      QStringLiteral("no se puede leer, porque unas comillas dobles de una línea anterior "
                                     "no se cierran"));
    if (const QString problem = spellingProblem(typed->text); !problem.isEmpty())
        throw invalid(typed->line, problem);
    // Commas typed without quotes: one value, as typed, not the list the INI reader makes of it.
    return list ? unescaped(typed->text) : value.toString();
}

QString Settings::required(const QString& key) {
    const QString value = text(key);
    // An empty value counts as missing, just like an absent one.
    if (value.isEmpty())
        throw SettingError::missing(key, filePath());
    return value;
}

void Settings::setValue(const QString& key, const QString& value) {
    QSettings settings(filePath(), QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    // The status is checked after sync(), which is when the file is written.
    if (settings.status() != QSettings::NoError)
        throw Error(QStringLiteral("No se puede guardar la configuración en %1.").arg(native(filePath())));
}

} // namespace tz::sys
