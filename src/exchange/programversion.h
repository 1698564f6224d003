#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>

namespace tz::exchange {

// A program version as dotted numbers ("8.9.1"), compared part by part as numbers, so that 8.10.0
// comes after 8.9.9; a missing part counts as 0 (8.9 equals 8.9.0).
class ProgramVersion {
public:
    ProgramVersion() = default;
    explicit ProgramVersion(QList<quint32> parts) : m_parts(std::move(parts)) {}

    // "8.9.1", also with a point after the last number ("8.9.1.") and blanks around; nothing for a
    // text that is not numbers joined by points.
    static std::optional<ProgramVersion> parse(QStringView text);
    // The version held by a version file: its last line that is not blank. Nothing when there is no
    // such line or it holds no version.
    static std::optional<ProgramVersion> fromVersionFile(const QByteArray& contents);
    // The running program: major, release and build of the build's version (the minor number takes
    // no part, as in the version the main window shows).
    static ProgramVersion running();

    QString text() const;
    // The build right after this one (8.9.1 -> 8.9.2).
    ProgramVersion nextBuild() const;

    // Negative, zero or positive as this version comes before, equals or comes after `other`.
    int compare(const ProgramVersion& other) const;
    friend bool operator==(const ProgramVersion& a, const ProgramVersion& b) { return a.compare(b) == 0; }
    friend bool operator!=(const ProgramVersion& a, const ProgramVersion& b) { return a.compare(b) != 0; }
    friend bool operator<(const ProgramVersion& a, const ProgramVersion& b) { return a.compare(b) < 0; }
    friend bool operator>(const ProgramVersion& a, const ProgramVersion& b) { return a.compare(b) > 0; }
    friend bool operator<=(const ProgramVersion& a, const ProgramVersion& b) { return a.compare(b) <= 0; }
    friend bool operator>=(const ProgramVersion& a, const ProgramVersion& b) { return a.compare(b) >= 0; }

private:
    QList<quint32> m_parts;
};

// Whether the start-up tells of a new version: the server's version remembered at the last closing
// is ahead of the installed one by more than one build (with 8.9.1 installed, 8.9.2 is not told and
// 8.9.3 is). An installed version that cannot be read counts as 0.
bool announceAtStartup(const std::optional<ProgramVersion>& installed,
                       const std::optional<ProgramVersion>& remembered);
// Whether the update command installs the server's version: any version above the installed one.
bool isNewer(const std::optional<ProgramVersion>& installed, const ProgramVersion& server);

// The server's version remembered in the work table `codigos` (row "VERSION"); nothing without the
// row or with a value that is no version (it is written again at the next closing).
std::optional<ProgramVersion> rememberedVersion(const QSqlDatabase& db);
// Remembers the server's version ("0" when the server told none).
void rememberVersion(const QSqlDatabase& db, const std::optional<ProgramVersion>& server);

} // namespace tz::exchange
