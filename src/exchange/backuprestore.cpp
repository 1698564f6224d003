#include "backuprestore.h"

#include "exchange/packageinstaller.h"
#include "exchange/stagedplacement.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tz::exchange {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

const QString kUnchanged = QStringLiteral("La carpeta de datos sigue como estaba.");

// The spelling of the school table list for a member name, or empty when it is none of them.
QString knownSpelling(const QString& member) {
    for (const QString& name : PackageInstaller::schoolTableMembers()) {
        if (name.compare(member, Qt::CaseInsensitive) == 0)
            return name;
    }
    return {};
}

// Reads every table of the staged copy whole, with its memo file, so that a damaged table never
// replaces a good one.
void checkTables(const QString& staging) {
    for (const QFileInfo& info : QDir(staging).entryInfoList({QStringLiteral("*.dbf")}, QDir::Files)) {
        const QString memo =
            sys::findCaseInsensitive(staging, info.completeBaseName() + QStringLiteral(".dbt"));
        try {
            dbf::check(sys::readFile(info.filePath()),
                       memo.isEmpty() ? QByteArray() : sys::readFile(staging + u'/' + memo), info.fileName());
        } catch (const Error& error) {
            throw Error(QStringLiteral("La copia de seguridad trae la tabla %1 dañada, así que no se ha "
                                       "restaurado ninguna tabla. %2 %3")
                            .arg(info.fileName(), error.message(), kUnchanged));
        }
    }
}

} // namespace

BackupRestore::BackupRestore(QString dataFolder, QString password)
    : m_dataFolder(QDir::cleanPath(std::move(dataFolder))), m_password(std::move(password)) {}

BackupRestore::Result BackupRestore::restore(const QString& archive, const zip::Progress& progress) const {
    Result result;
    QStringList wanted;
    for (const zip::Entry& entry : zip::list(archive)) {
        const QString spelling = entry.isFolder ? QString() : knownSpelling(entry.name);
        if (spelling.isEmpty())
            result.skipped.append(entry.name);
        else
            wanted.append(entry.name);
    }
    if (wanted.isEmpty())
        throw Error(QStringLiteral("La copia de seguridad %1 no contiene ninguna tabla del centro. %2")
                        .arg(native(archive), kUnchanged));

    sys::makeFolder(m_dataFolder);
    // Inside the data folder, so that every move into place is a rename on one file system.
    QTemporaryDir staging(m_dataFolder + QStringLiteral("/.restauracion-XXXXXX"));
    if (!staging.isValid())
        throw Error(StagedPlacement::noTemporaryFolder(m_dataFolder, staging.errorString()));
    const QString copy = staging.filePath(QStringLiteral("copia"));
    // Refuses the whole archive, before writing anything, when any member is unsafe.
    try {
        zip::extractMembers(archive, m_password, wanted, copy, progress);
    } catch (const zip::WrongPassword&) {
        throw zip::WrongPassword(
            QStringLiteral("La copia de seguridad %1 está cifrada con otra clave que la de las copias de "
                           "este equipo (opción Copias/Clave de la configuración), así que no se ha podido "
                           "leer. %2")
                .arg(native(archive), kUnchanged));
    }

    for (const QString& name : QDir(copy).entryList(QDir::Files | QDir::Hidden)) {
        const QString spelling = knownSpelling(name);
        if (spelling != name && !QDir(copy).rename(name, spelling))
            throw Error(QStringLiteral("La copia de seguridad contiene dos veces la tabla %1 (con distintas "
                                       "mayúsculas). %2")
                            .arg(spelling, kUnchanged));
    }
    checkTables(copy);
    result.restored = StagedPlacement(m_dataFolder, QStringLiteral("la carpeta de datos")).place(copy);
    return result;
}

} // namespace tz::exchange
