#include "packageinstaller.h"

#include "data/schooltables.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "stagedplacement.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

namespace tz::exchange {

namespace {

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Spelling of the school table list, by case-folded name.
const QHash<QString, QString>& knownSpellings() {
    static const QHash<QString, QString> spellings = [] {
        QHash<QString, QString> map;
        for (const QString& name : PackageInstaller::schoolTableMembers())
            map.insert(name.toCaseFolded(), name);
        return map;
    }();
    return spellings;
}

// Gives the top-level files of the staging folder the spelling of the school table list.
void normaliseNames(const QString& staging) {
    QSet<QString> taken;
    for (const QString& entry : entriesOf(staging)) {
        const QString folded = entry.toCaseFolded();
        if (taken.contains(folded))
            throw Error(
                QStringLiteral(
                    "El paquete de datos contiene dos veces el fichero %1 (con distintas mayúsculas).")
                    .arg(entry));
        taken.insert(folded);
        const QString spelling = knownSpellings().value(folded, entry);
        if (spelling != entry && !QDir(staging).rename(entry, spelling))
            throw Error(
                QStringLiteral("No se puede preparar el fichero %1 del paquete de datos.").arg(entry));
    }
}

// Copies eval.dbf and eval.mdx to evalorigen.dbf and evalorigen.mdx in the staging folder, so that
// they are placed with the tables and always match the eval that ends up in the data folder: the
// new one, or the one already there when the package brings none. A missing eval is skipped.
void stageOriginalEval(const QString& staging, const QString& dataFolder) {
    for (const QString& extension : {QStringLiteral("dbf"), QStringLiteral("mdx")}) {
        const QString name = QStringLiteral("eval.") + extension;
        QString source = staging + u'/' + name;
        if (!QFileInfo(source).isFile()) {
            const QString found = sys::findCaseInsensitive(dataFolder, name);
            if (found.isEmpty() || !QFileInfo(dataFolder + u'/' + found).isFile())
                continue;
            source = dataFolder + u'/' + found;
        }
        sys::copyFileAtomically(source, staging + QStringLiteral("/evalorigen.") + extension);
    }
}

// A table of the package that cannot be read whole: the package is refused.
[[noreturn]] void refuseTable(const QString& table, const QString& reason) {
    throw DamagedTable(
        QStringLiteral("El paquete de datos trae la tabla %1 dañada, así que no se ha instalado "
                       "ninguna de sus tablas y la carpeta de datos sigue como estaba. %2")
            .arg(table, reason));
}

// Reads every table of the staging folder whole, with its memo file, as the import will read it, so
// that a table the server sent damaged (a record count beyond the file, a memo block cut short) never
// replaces a good one. The messages name the table as the package does, not the staging path.
void checkTables(const QString& staging) {
    QDirIterator it(staging, {QStringLiteral("*.dbf")}, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString table = QDir(staging).relativeFilePath(path);
        const QFileInfo info(path);
        const QString memo =
            sys::findCaseInsensitive(info.absolutePath(), info.completeBaseName() + QStringLiteral(".dbt"));
        try {
            const QByteArray memoBytes =
                memo.isEmpty() ? QByteArray() : sys::readFile(info.absolutePath() + u'/' + memo);
            dbf::check(sys::readFile(path), memoBytes, table);
        } catch (const Error& error) {
            refuseTable(table, error.message());
        }
    }
}

} // namespace

PackageInstaller::PackageInstaller(QString dataFolder)
    : m_dataFolder(QDir::cleanPath(std::move(dataFolder))) {}

const QStringList& PackageInstaller::schoolTableMembers() {
    static const QStringList members = [] {
        QStringList names = data::schoolTableFiles() + data::optionalTableFiles();
        for (const QString& file : QStringList(names)) {
            if (file.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
                names.append(file.chopped(4) + QStringLiteral(".dbt"));
        }
        return names;
    }();
    return members;
}

QStringList PackageInstaller::installAll(const QString& archive, const QString& password,
                                         const zip::Progress& progress) const {
    return install(
        [&](const QString& staging) { zip::extractAllAes256(archive, password, staging, progress); });
}

QStringList PackageInstaller::installSchoolTables(const QString& archive, const QString& password,
                                                  const zip::Progress& progress) const {
    return install([&](const QString& staging) {
        zip::extractMembers(archive, password, schoolTableMembers(), staging, progress);
    });
}

QStringList PackageInstaller::install(const std::function<void(const QString& staging)>& extract) const {
    sys::makeFolder(m_dataFolder);
    // Inside the data folder, so that every move into place is a rename on one file system.
    QTemporaryDir staging(m_dataFolder + QStringLiteral("/.descarga-XXXXXX"));
    if (!staging.isValid())
        throw Error(StagedPlacement::noTemporaryFolder(m_dataFolder, staging.errorString()));
    extract(staging.path());
    normaliseNames(staging.path());
    checkTables(staging.path());
    stageOriginalEval(staging.path(), m_dataFolder);

    return StagedPlacement(m_dataFolder, QStringLiteral("la carpeta de datos")).place(staging.path());
}

} // namespace tz::exchange
