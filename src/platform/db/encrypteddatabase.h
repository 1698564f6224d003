#pragma once

#include <functional>
#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::db {

// A database whose file is never on disk in clear. The file is the archive that travels to the
// server (packDatabase): one WinZip AES-256 member holding the SQLite image. Opening deciphers it into
// this process's memory (its journal and temporary tables stay in memory too). After every commit
// that changed it, the state it left is enciphered and written back through a temporary file beside
// it that only ever holds enciphered bytes, flushed and renamed into place, so that the file always
// holds a whole committed state. A small file (a group's) is written before the commit returns: a
// crash loses at most the commit in progress. A large one (the school-wide report file) is written in
// the background, so that a commit costs what it wrote, not the file's size: in the order of the
// commits, a state still waiting replaced by a later one; a crash then loses at most what was on its
// way to the disk. A write that fails is told (setWriteFailureHandler(), or else the next commit) and
// tried again by the next commit and by the closing; flush() waits for the writes and says whether
// the file holds everything. An image that did not change is not written: a window that only shows
// data writes nothing. Everything here that reads the file waits first for what this process is
// writing to it.
//
// The connections of this process that write one file share one database in memory (as they would
// share the file), which goes when the last of them closes, once written; a read-only connection reads
// the file as last written. A file changed on disk by someone else while it is open here is never
// overwritten: the commit that would overwrite it reports it.
//
// A plain SQLite file left by an older version is taken over when it is opened: its image is written
// enciphered in its place, and the plain bytes are overwritten before they are let go; a plain file
// that does not read as a database has its bytes enciphered as they are. So are the plain files
// beside it that share its name (copies kept aside by an older version).
//
// A symbolic link where a database file should be is never followed: nothing is read, written or
// taken over through it, and opening it is refused (linkMessage()).
//
// Replacing the file is serialised with the other programs of ours that may have it open (a data
// folder shared by two users or computers): an advisory lock on the file is held from the check that
// it did not change to the rename that replaces it, so that of two programs writing it at the same
// moment the later one is refused and told so, never silently lost.
//
// Errors throw DbError with a Spanish message naming the file.
class EncryptedDatabase {
public:
    enum class Mode {
        ReadWrite, // a missing file is created by the first commit that writes something
        ReadOnly,  // the file must exist; nothing is ever written to it (a plain one is still taken over)
    };

    // Opens `path` under `connectionName`.
    static QSqlDatabase open(const QString& path, const QString& password, const QString& connectionName,
                             Mode mode = Mode::ReadWrite);
    // Attaches the database at `path` to an open connection under `schema` (kept in memory in the same
    // way; in ReadWrite mode written back after every commit that changed it, and shared with the
    // other connections that write it; the connection must come from openInMemory or open). A plain
    // file is read as it is, and taken over only in ReadWrite mode.
    static void attach(const QSqlDatabase& db, const QString& schema, const QString& path,
                       const QString& password, Mode mode = Mode::ReadOnly);
    static void detach(const QSqlDatabase& db, const QString& schema);

    // The file of the connection's main database, or of an attached schema; empty for another
    // connection.
    static QString pathOf(const QSqlDatabase& db, const QString& schema = QStringLiteral("main"));

    // True when the file starts as a plain SQLite database does (a link never is).
    static bool isPlain(const QString& path);
    // What the user is told when a link stands where a database file should be.
    static QString linkMessage(const QString& path);
    // The image of the database at `path` (enciphered or plain), in memory only; nothing is written.
    static QByteArray readImage(const QString& path, const QString& password);
    // Checks that `path` holds a database that the password opens and that passes SQLite's quick check.
    static void check(const QString& path, const QString& password);
    // Writes `image` enciphered at `path`, atomically. `member` names it inside the archive (the
    // file's own name when empty).
    static void writeImage(const QString& path, const QByteArray& image, const QString& password,
                           const QString& member = {});
    // The connection's database `schema` as it is now in memory, written enciphered at `to`
    // (atomically; the member is named after `to`).
    static void writeCopy(const QSqlDatabase& db, const QString& schema, const QString& to,
                          const QString& password);
    // Waits until the file at `path` holds every state committed to it in this process; throws DbError
    // saying why when the last of them could not be written (nothing to wait for when the file is not
    // open here).
    static void flush(const QString& path);
    // Who is told, in the application's thread, when a state committed in memory could not be written
    // to its file in the background: `handler` gets the message, in Spanish, naming the file. Without
    // one (or without an application object), the next commit to the file throws it. A failure is
    // told once: to the handler, or to a caller that waits for the write (flush(), a commit) before
    // the application's thread has passed it on.
    static void setWriteFailureHandler(std::function<void(const QString& message)> handler);

    // Where a background writer and its callers meet, for tests that need one order of them:
    // CallerWaits on the caller's thread once it waits for the writer (the file's state locked: the
    // observer may only signal), Writing and Written on the writer's thread before it writes a state
    // and once the write has ended and its failure, if any, has been passed on.
    enum class WriteStep { CallerWaits, Writing, Written };
    using WriteObserver = std::function<void(const QString& path, WriteStep step)>;
    static void setWriteObserver(WriteObserver observer);

    // The database at `from` as an enciphered file at `to`: the same bytes when it is one already.
    // What this process commits to `from` is written first; throws DbError when it cannot be.
    static void copyEnciphered(const QString& from, const QString& to, const QString& password);
    // Takes over the plain SQLite files of `folder` whose names match `nameFilters` (links are left
    // alone, and so is a file that cannot be written enciphered); returns the names taken over.
    static QStringList encipherPlainFiles(const QString& folder, const QStringList& nameFilters,
                                          const QString& password);
};

} // namespace tz::db
