#pragma once

#include "platform/sys/error.h"

#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tz::zip {

// Zip archives through libzip: traditional PKWARE passwords and WinZip AES-256.
// Passwords are given as text and used as Windows-1252 bytes, as the other end writes them; an
// empty password means none. Member names are read as UTF-8 when flagged or valid UTF-8, otherwise
// as CP437, and written as UTF-8 (flagged as such only when not plain ASCII).

enum class Encryption { None, Traditional, Aes256 };

// The most that a member of an archive may unpack to, and that the members one extraction takes may
// unpack to together: the ceiling that keeps any archive, whoever made it, from having the program take
// more memory or disk than this. Far above what a school needs: a 10,000-pupil school's largest table is
// 27 MB, its largest report database 16 MB and its whole package 80 MB. A member that declares more is
// refused before any memory is taken for it, and one that unpacks to more than it declares is stopped
// there; both are refused as damaged.
inline constexpr qint64 kMaxUnpackedSize = qint64(384) << 20;

// The most members an archive may hold, and a member count is all that an archive of tiny members
// needs to keep the program busy: each member costs a few file operations to extract and place, and
// under WinZip AES one key derivation unless members share their salt. This is the most that the zip
// format counts without its ZIP64 extension, some 800 times the 80 or so members of a school's data
// package, and such an archive is extracted in seconds (tens of seconds when every member has a salt of
// its own). An archive with more is refused as damaged before any member is read.
inline constexpr qint64 kMaxMembers = 65535;

struct Entry {
    QString name;
    qint64 size = 0;
    bool isFolder = false;
};

// Called with the fraction done (0..1); returning false cancels the operation.
using Progress = std::function<bool(double fraction)>;
// Called during an extraction with each file member, once it was read whole and passed its checks:
// its path below the target folder ('/' separated) and its contents, so that a caller can look at
// what arrives without reading it back from disk (a copy of the contents that it keeps stays valid).
// An exception thrown here stops the extraction like any other error: nothing is placed.
using MemberCheck = std::function<void(const QString& relative, const QByteArray& contents)>;

struct ExtractOptions {
    Progress progress;
    MemberCheck check;
    // The files are put on disk before they are moved into place. A caller that moves them on
    // itself, and flushes everything it placed at once before relying on it, turns this off.
    bool flush = true;
};

class ZipError : public Error {
public:
    using Error::Error;
};
// The password is missing or wrong, as the whole archive tells it: a member's header refused it (or
// one's data failed after its header let it through, as one wrong password in about a hundred passes
// the traditional method's one-byte check) and no member's data verified under it (their CRC, or
// AES's authentication code). Once a member verified, every later failure is damage. Only an archive
// with no member that can verify (a single member, say) tells a wrong password that its header let
// through as damage.
class WrongPassword : public ZipError {
public:
    using ZipError::ZipError;
};
// The user cancelled through the progress callback.
class Cancelled : public ZipError {
public:
    using ZipError::ZipError;
};
// A member is not protected the way the archive's source promises (extractAllAes256).
class UnprotectedMember : public ZipError {
public:
    using ZipError::ZipError;
};

// libzip's error `code` (ZIP_ER_*) in the user's words, lower case, to follow a colon. For the codes
// that stem from a system call, `systemError` (errno) says which, when not 0.
QString errorText(int code, int systemError = 0);

QList<Entry> list(const QString& archive);

// Extraction writes into a staging folder beside `targetFolder` (".<name>.staging-XXXXXX" in its
// parent folder) and moves the files into place only when every member was read whole and checked
// (size, CRC, and for AES the authentication code); files of the same name are replaced, the
// target's other files stay. On any error or cancel the target folder is as it was (and is not
// created when it did not exist). Files get permissions 0600 and new folders 0700.
// An archive with any member whose path is absolute, has a drive letter or a ".." component
// (backslashes count as separators), or that is a link, is refused whole (ZipError) before anything
// is written; so is one of more than kMaxMembers members, one whose members, each or together, declare
// more than kMaxUnpackedSize, and one with a member whose stored bytes would run into the next header. A
// member whose data fail their checks is refused as damaged ("El archivo … está dañado: …"), and a wrong
// password as WrongPassword, each judged as that class says.

void extractAll(const QString& archive, const QString& password, const QString& targetFolder,
                const Progress& progress = {});
// extractAll() for an archive whose every member, folders included, must be WinZip AES-256, so that
// every byte extracted was authenticated by its code: any other member (stored plainly, under the
// traditional method, or under AES-128 or AES-192) refuses the archive whole (UnprotectedMember)
// before anything is written.
void extractAllAes256(const QString& archive, const QString& password, const QString& targetFolder,
                      const Progress& progress = {});
void extractAllAes256(const QString& archive, const QString& password, const QString& targetFolder,
                      const ExtractOptions& options);
// The members whose names are in `names` (compared without regard to case); returns the member
// names extracted, in archive order. Names not in the archive are skipped; when none is there the
// target is not touched.
QStringList extractMembers(const QString& archive, const QString& password, const QStringList& names,
                           const QString& targetFolder, const Progress& progress = {});
QStringList extractMembers(const QString& archive, const QString& password, const QStringList& names,
                           const QString& targetFolder, const ExtractOptions& options);
// One member by name (case-insensitive); false when the archive has no such member.
bool extractOne(const QString& archive, const QString& password, const QString& name,
                const QString& targetFolder, const Progress& progress = {});

// The one member of an archive that must hold exactly one file, protected with WinZip AES-256,
// deciphered, checked (authentication code, size, CRC) and unpacked in memory only: nothing of it is
// written anywhere. Only stored and deflated members are read, of at most kMaxUnpackedSize. `memberName`,
// when given, receives the member's name. Throws ZipError (WrongPassword, UnprotectedMember) as
// extraction does.
QByteArray readOnlyMemberAes256(const QString& archive, const QString& password,
                                QString* memberName = nullptr);
// The same, unpacked straight into memory of the caller's: `storage` is asked once, when the member's
// size is known and its code checked, for room for that many bytes; returns the size. What was
// written there is the member's only when this returns.
qint64 readOnlyMemberAes256(const QString& archive, const QString& password,
                            const std::function<char*(qint64 size)>& storage, QString* memberName = nullptr);

struct Source {
    QString name;     // member name inside the archive (plain, relative, '/' separated)
    QString filePath; // file on disk; unused for a folder, whose name ends with '/'
    QByteArray data;  // the member's contents when `filePath` is empty
};

enum class Compression {
    Default, // libzip's: deflate at its default level
    Fast,    // deflate at its quickest level, for archives written often
};

// Writes the archive atomically (temporary file beside it, then rename; permissions 0600): on any
// error or cancel a previous archive of that name is left as it was. Every file member is encrypted
// with `encryption`; invalid or repeated names, unreadable files, and a missing password or one
// that Windows-1252 cannot hold are refused before anything is written.
void create(const QString& archive, const QList<Source>& sources, const QString& password,
            Encryption encryption, const Progress& progress = {});
void create(const QString& archive, const QList<Source>& sources, const QString& password,
            Encryption encryption, Compression compression, const Progress& progress = {});

} // namespace tz::zip
