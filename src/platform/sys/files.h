#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>
#include <QStringList>
#include <system_error>

class QTemporaryFile;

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

// Creates `file` from its template and gives it its name in its folder at once. Qt creates a
// temporary file without a name and links it into its folder only when the name is first asked for:
// a folder that stopped taking files in between would leave it nameless, and what is then written
// "to" it would go nowhere. Returns false, with the reason in `reason`, when it cannot.
bool createNamedTemporary(QTemporaryFile& file, QString* reason);

// Puts on disk, in one flush, every file written under `folder` (and whatever else its file system
// holds unwritten): for many new files that must be durable before they are moved into place, at
// the cost of one flush instead of one per file. Throws tz::Error naming the folder.
void flushFileSystem(const QString& folder);

// Reads the whole file; throws tz::Error naming the file when it cannot. A link is followed; a FIFO,
// socket or device is never read (it could keep the program waiting for ever): it is refused with
// specialFileMessage().
QByteArray readFile(const QString& path);

// What stands at a path, the name itself and never what a link there points to.
enum class EntryKind {
    Missing,
    RegularFile,
    Folder,
    Link,
    Special, // a FIFO, a socket or a device
};
EntryKind entryKind(const QString& path);

// Why the entry at `path`, which stands where one of the program's files should be, is not opened:
// a link, a folder, or a FIFO, socket or device (naming which). Empty for a regular file or nothing.
QString specialFileMessage(const QString& path);

// Opens `path` where one of the program's own files (a working file, a copy kept aside) should be:
// only a regular file, never through a link, and never a FIFO, socket or device, whose mere opening
// can wait for ever. `flags` are open(2)'s (O_RDONLY, O_RDWR...); O_CLOEXEC is added. Returns the
// descriptor, in blocking mode. Throws tz::Error: specialFileMessage() for anything that is not a
// regular file, the system's reason otherwise (ENOENT when nothing is there).
int openRegularFile(const QString& path, int flags);
// The same for the file that `file` names, which then owns the descriptor (and, as QFile does for a
// descriptor, no longer holds the name). Returns false, `file` closed, where openRegularFile()
// throws; `reason`, when given, gets why.
bool openRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason = nullptr);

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
