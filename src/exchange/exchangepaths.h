#pragma once

#include <QString>
#include <QStringList>

namespace tz::exchange {

// What names from data must look like before they become part of a path, on the server or here.
// Centre: 8 digits. Group: 3 ASCII letters or digits. Area or subject: whatever code the school's
// tables hold, as long as it is two ASCII capital letters or digits. File name: a plain name of
// ASCII letters, digits, '_', '-' and '.', not starting with '.', at most 100 characters, so that
// it can never climb out of, or reach beside, the folder it is put in.
bool isCentreCode(const QString& text);
bool isGroupCode(const QString& text);
bool isAreaCode(const QString& text);
bool isPlainFileName(const QString& text);

// Where one exchange file lives: the school's exchange folder on the server (<setting
// Servidor/Raiz>/<centre>/ENV, or its sub-folder areas/<area> for a per-area file) and the local copy
// in the program's work folder under the same name. Built only from validated parts.
class ExchangeLocation {
public:
    // Throws tz::Error naming the part that is not valid. `localFolder` empty means the work
    // folder.
    ExchangeLocation(const QString& centre, const QString& fileName, const QString& area = {},
                     const QString& localFolder = {});

    const QString& centre() const { return m_centre; }
    const QString& fileName() const { return m_fileName; }
    const QString& area() const { return m_area; }

    // <root>/<centre>/ENV
    QString exchangeFolder() const;
    // <exchange folder>/areas
    QString areasFolder() const;
    // The folder of the file: the area's folder when an area is set, else the exchange folder.
    QString serverFolder() const;
    QString serverFile() const;
    QString localFile() const;

private:
    QString m_centre;
    QString m_fileName;
    QString m_area;
    QString m_localFolder;
};

// Removes the "*.csv" files that earlier transfers left in the program's work folder, and nothing
// outside it. Returns the names removed.
QStringList removeExchangeCopies();

} // namespace tz::exchange
