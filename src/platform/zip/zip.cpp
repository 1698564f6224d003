#include "zip.h"

namespace tz::zip {

QList<Entry> list(const QString& archive) { throw ZipError(archive); }
void extractAll(const QString& archive, const QString&, const QString&, const Progress&) { throw ZipError(archive); }
QStringList extractMembers(const QString& archive, const QString&, const QStringList&, const QString&,
                           const Progress&) { throw ZipError(archive); }
bool extractOne(const QString& archive, const QString&, const QString&, const QString&, const Progress&) {
    throw ZipError(archive);
}
void create(const QString& archive, const QList<Source>&, const QString&, Encryption, const Progress&) {
    throw ZipError(archive);
}

} // namespace tz::zip
