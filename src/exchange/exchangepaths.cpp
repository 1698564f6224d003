/*
 * Checks the codes and file names taken from data before they become parts of a path, and builds
 * from them the server and local paths of one exchange file. The constructor trims the centre,
 * file name and optional area, and throws on the first part that is not valid, so the path methods
 * can join the stored parts without checking them again. Server paths are joined with '/' onto the
 * configured server root, which is read again each time a path is asked for.
 */
#include "exchangepaths.h"

#include "data/appsettings.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <algorithm>

namespace tz::exchange {

namespace {

bool isAsciiLetterOrDigit(QChar c) {
    // The comparisons are on code points, so an accented letter such as 'é' or a full-width digit
    // is refused.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// An empty folder yields the bare name, and a trailing '/' is not doubled: "root/" or "root"
// joined with "12345678" both give "root/12345678".
QString joinRemote(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

bool isCentreCode(const QString& text) {
    return text.size() == 8 &&
           std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isGroupCode(const QString& text) {
    return text.size() == 3 && std::all_of(text.cbegin(), text.cend(), isAsciiLetterOrDigit);
}

bool isAreaCode(const QString& text) {
    return text.size() == 2 && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
           });
}

bool isPlainFileName(const QString& text) {
    // The leading-dot rule refuses ".", ".." and hidden names, and the character rule below keeps
    // out '/' and '\'.
    if (text.isEmpty() || text.size() > 100 || text.startsWith(u'.'))
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return isAsciiLetterOrDigit(c) || c == u'_' || c == u'-' || c == u'.';
    });
}

ExchangeLocation::ExchangeLocation(const QString& centre, const QString& fileName, const QString& area,
                                   const QString& localFolder)
    : m_centre(centre.trimmed()), m_fileName(fileName.trimmed()), m_area(area.trimmed()),
      m_localFolder(localFolder) {
    if (!isCentreCode(m_centre))
        throw Error(
            QStringLiteral("El código de centro «%1» no es válido: deben ser 8 cifras.").arg(m_centre));
    if (!isPlainFileName(m_fileName))
        throw Error(
            QStringLiteral("El nombre de archivo «%1» no es válido para el intercambio con el servidor.")
                .arg(m_fileName));
    // An empty area is allowed and puts the file directly in the exchange folder.
    if (!m_area.isEmpty() && !isAreaCode(m_area))
        throw Error(QStringLiteral("El código de área «%1» no es válido.").arg(m_area));
}

QString ExchangeLocation::exchangeFolder() const {
    // The root is trimmed but not checked. With root "/srv" and centre "12345678" the result is
    // "/srv/12345678/ENV".
    return joinRemote(joinRemote(data::settings::serverRoot().trimmed(), m_centre), QStringLiteral("ENV"));
}

QString ExchangeLocation::areasFolder() const {
    return exchangeFolder() + QStringLiteral("/areas");
}

QString ExchangeLocation::serverFolder() const {
    return m_area.isEmpty() ? exchangeFolder() : areasFolder() + u'/' + m_area;
}

QString ExchangeLocation::serverFile() const {
    return serverFolder() + u'/' + m_fileName;
}

QString ExchangeLocation::localFile() const {
    const QString folder = m_localFolder.isEmpty() ? sys::Folders::work() : m_localFolder;
    return folder + u'/' + m_fileName;
}

QStringList removeExchangeCopies() {
    const QString work = sys::Folders::work();
    return sys::removeMatching(work, work, {QStringLiteral("*.csv")});
}

} // namespace tz::exchange
