/*
 * Parses, prints and compares dotted program versions, and keeps the server's version in the
 * database's work table. parse and fromVersionFile turn text into a ProgramVersion, and compare
 * drives every comparison operator, on which announceAtStartup and isNewer decide. rememberVersion
 * upserts the row under the "VERSION" key, and rememberedVersion reads that row back.
 */
#include "programversion.h"

#include "data/rutinas.h"
#include "platform/db/database.h"

#include <algorithm>
#include <QSqlQuery>

namespace tz::exchange {

namespace {

const QString kVersionKey = QStringLiteral("VERSION");

} // namespace

// Only one trailing point is dropped: "8.9.1." gives 8.9.1, but "8.9.1.." keeps "8.9.1.", whose
// split ends in an empty part, so the whole text is refused.
std::optional<ProgramVersion> ProgramVersion::parse(QStringView text) {
    text = text.trimmed();
    if (text.endsWith(u'.'))
        text.chop(1);
    if (text.isEmpty())
        return std::nullopt;
    QList<quint32> parts;
    for (const QStringView part : text.split(u'.')) {
        bool ok = false;
        // A part beyond the range of uint leaves ok false, so an overflowing number refuses the
        // whole text rather than wrapping.
        const uint value = part.toUInt(&ok);
        // Digits only: no sign, no blanks inside.
        if (!ok || part.isEmpty() ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit(); }))
            return std::nullopt;
        parts.append(value);
    }
    return ProgramVersion(parts);
}

// Walks the lines from the end, and the first non-blank line alone decides. trimmed() removes a
// trailing "\r", so CRLF files read the same. If that line is no version, earlier lines are not
// tried.
std::optional<ProgramVersion> ProgramVersion::fromVersionFile(const QByteArray& contents) {
    const QList<QByteArray> lines = contents.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromLatin1(*it).trimmed();
        if (!line.isEmpty())
            return parse(line);
    }
    return std::nullopt;
}

ProgramVersion ProgramVersion::running() {
    const rutinas::Version v = rutinas::versionFichero();
    return ProgramVersion({v.major, v.release, v.build});
}

QString ProgramVersion::text() const {
    // An empty version prints "0", which parse reads back as a version equal to 0.
    if (m_parts.isEmpty())
        return QStringLiteral("0");
    QStringList parts;
    for (const quint32 part : m_parts)
        parts.append(QString::number(part));
    return parts.join(u'.');
}

ProgramVersion ProgramVersion::nextBuild() const {
    QList<quint32> parts = m_parts;
    while (parts.size() < 3)
        parts.append(0);
    ++parts.last();
    return ProgramVersion(parts);
}

int ProgramVersion::compare(const ProgramVersion& other) const {
    const qsizetype count = std::max(m_parts.size(), other.m_parts.size());
    for (qsizetype i = 0; i < count; ++i) {
        // value(i, 0) reads a missing part as 0, so 8.9 against 8.9.0 returns 0.
        const quint32 mine = m_parts.value(i, 0);
        const quint32 theirs = other.m_parts.value(i, 0);
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }
    return 0;
}

bool announceAtStartup(const std::optional<ProgramVersion>& installed,
                       const std::optional<ProgramVersion>& remembered) {
    // With no installed version, nextBuild of 0 is 0.0.1, so a remembered 0.0.2 or above is
    // announced. No remembered version is never announced.
    return remembered && *remembered > installed.value_or(ProgramVersion()).nextBuild();
}

bool isNewer(const std::optional<ProgramVersion>& installed, const ProgramVersion& server) {
    // A server version of "0" is never newer than an unreadable installed one.
    return server > installed.value_or(ProgramVersion());
}

std::optional<ProgramVersion> rememberedVersion(const QSqlDatabase& db) {
    QSqlQuery q =
        db::run(db, QStringLiteral("SELECT valor FROM trabajo.codigos WHERE clave = ?"), {kVersionKey});
    if (!q.next())
        return std::nullopt;
    return ProgramVersion::parse(q.value(0).toString());
}

// ON CONFLICT (clave) needs a unique constraint on clave. Writing "0" when the server told none
// reads back as version 0, which announceAtStartup never announces.
void rememberVersion(const QSqlDatabase& db, const std::optional<ProgramVersion>& server) {
    db::run(db,
            QStringLiteral("INSERT INTO trabajo.codigos (clave, valor) VALUES (?, ?) "
                           "ON CONFLICT (clave) DO UPDATE SET valor = excluded.valor"),
            {kVersionKey, server ? server->text() : QStringLiteral("0")});
}

} // namespace tz::exchange
