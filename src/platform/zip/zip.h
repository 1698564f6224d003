#pragma once

#include "platform/sys/error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tz::zip {

// Zip archives through libzip: traditional PKWARE passwords and WinZip AES-256.
// Passwords are given as text and used as Windows-1252 bytes, as the other end writes them.

enum class Encryption { None, Traditional, Aes256 };

struct Entry {
    QString name;
    qint64 size = 0;
    bool isFolder = false;
};

// Called with the fraction done (0..1); returning false cancels the operation.
using Progress = std::function<bool(double fraction)>;

class ZipError : public Error {
public:
    using Error::Error;
};
// The password is missing or wrong.
class WrongPassword : public ZipError {
public:
    using ZipError::ZipError;
};
// The user cancelled through the progress callback.
class Cancelled : public ZipError {
public:
    using ZipError::ZipError;
};

QList<Entry> list(const QString& archive);

// Extraction writes into a staging folder beside `targetFolder` and moves the files into place only
// when every member was read whole and checked; on any error the target folder is as it was.
// Members with absolute paths, "..", or links are refused (ZipError) before anything is written.

void extractAll(const QString& archive, const QString& password, const QString& targetFolder,
                const Progress& progress = {});
// The members whose names are in `names` (compared without regard to case); returns the member
// names extracted, in archive order. Names not in the archive are skipped.
QStringList extractMembers(const QString& archive, const QString& password, const QStringList& names,
                           const QString& targetFolder, const Progress& progress = {});
// One member by name (case-insensitive); false when the archive has no such member.
bool extractOne(const QString& archive, const QString& password, const QString& name,
                const QString& targetFolder, const Progress& progress = {});

struct Source {
    QString name;     // member name inside the archive (plain, relative, '/' separated)
    QString filePath; // file on disk
};

// Writes the archive atomically (temporary file, then rename).
void create(const QString& archive, const QList<Source>& sources, const QString& password, Encryption encryption,
            const Progress& progress = {});

} // namespace tz::zip
