#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <system_error>

namespace tz::sys {

// Writes the whole file or nothing: a temporary file beside the target, flushed to disk, then
// renamed over it. The file is readable by the user only unless told otherwise. Throws tz::Error
// naming the file.
void writeFileAtomically(const QString& path, const QByteArray& contents,
                         QFileDevice::Permissions permissions = QFileDevice::ReadOwner |
                                                                QFileDevice::WriteOwner);

// Copies a file the same way (the target appears only when complete).
void copyFileAtomically(const QString& from, const QString& to);

// A system error number (errno) in the user's words, lower case, to follow a colon.
QString systemErrorText(int error);

// Why a system call failed, for a message to the user: the cause as a Spanish phrase (as
// systemErrorText says it), with the system's own text, which may be English, only as a detail after
// it: "no hay permiso (detalle del sistema: Permission denied)". Lower case, to follow a colon.
QString systemFailure(int error);
// The same from the text a library gave for an errno (QFile::errorString(), QTemporaryDir's,
// std::error_code's message): a text that no errno gives is kept as the detail of a general cause.
QString systemFailure(const QString& systemText);
QString systemFailure(const std::error_code& error);
// The failure of a file, an open, a read or a write: systemFailure(file.errorString()).
QString fileFailure(const QFileDevice& file);

// Puts on disk, in one flush, every file written under `folder` (and whatever else its file system
// holds unwritten): for many new files that must be durable before they are moved into place, at
// the cost of one flush instead of one per file. Throws tz::Error naming the folder.
void flushFileSystem(const QString& folder);

// Reads the whole file; throws tz::Error naming the file when it cannot.
QByteArray readFile(const QString& path);

// Deletion that only ever touches the program's own folders. `path` must lie strictly inside
// `root` once both are resolved without following the last component; links are removed as
// links and never followed. Throws tz::Error when the path lies elsewhere or cannot be removed.
// Returns false when there was nothing to remove.
bool removeInside(const QString& root, const QString& path);

// Removes the files of `folder` (not its sub-folders) whose names match one of the wildcard
// patterns (case-insensitive), after the same check against `root`. Returns the names removed.
QStringList removeMatching(const QString& root, const QString& folder, const QStringList& patterns);

// Finds an entry of `folder` whose name equals `name` without regard to case; the name as found
// on disk, or an empty string.
QString findCaseInsensitive(const QString& folder, const QString& name);

} // namespace tz::sys
