#include "packageinstaller.h"

#include "data/schooltables.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <filesystem>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

namespace tz::exchange {

namespace fs = std::filesystem;

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

fs::path toPath(const QString& path) {
    return fs::path(path.toStdU16String());
}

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

struct Placement {
    QString from;     // in the staging folder
    QString to;       // in the data folder
    QString relative; // to the data folder
    bool isFolder = false;
};

// Every entry to place, parents before their contents. Refuses, before anything changes, a file
// that would land on a folder or a folder that would land on a file.
void plan(const QString& stagingFolder, const QString& targetFolder, const QString& prefix,
          QList<Placement>& placements) {
    for (const QString& name : entriesOf(stagingFolder)) {
        Placement p{stagingFolder + u'/' + name, targetFolder + u'/' + name, prefix + name,
                    QFileInfo(stagingFolder + u'/' + name).isDir()};
        const QFileInfo existing(p.to);
        if (existing.exists() || existing.isSymLink()) {
            if (p.isFolder != (existing.isDir() && !existing.isSymLink()))
                throw Error(QStringLiteral("No se puede poner %1 en la carpeta de datos: ya hay %2 con ese "
                                           "nombre.")
                                .arg(native(p.to), existing.isDir() ? QStringLiteral("una carpeta")
                                                                    : QStringLiteral("un fichero")));
        }
        placements.append(p);
        if (p.isFolder)
            plan(p.from, p.to, p.relative + u'/', placements);
    }
}

// Removes the entries of `folder` whose names equal `name` but for letter case.
void removeCaseVariants(const QString& root, const QString& folder, const QString& name) {
    for (const QString& entry : entriesOf(folder)) {
        if (entry != name && entry.compare(name, Qt::CaseInsensitive) == 0)
            sys::removeInside(root, folder + u'/' + entry);
    }
}

} // namespace

PackageInstaller::PackageInstaller(QString dataFolder)
    : m_dataFolder(QDir::cleanPath(std::move(dataFolder))) {}

const QStringList& PackageInstaller::schoolTableMembers() {
    static const QStringList members = [] {
        QStringList names = data::schoolTableFiles();
        for (const QString& file : data::schoolTableFiles()) {
            if (file.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
                names.append(file.chopped(4) + QStringLiteral(".dbt"));
        }
        return names;
    }();
    return members;
}

QStringList PackageInstaller::installAll(const QString& archive, const QString& password,
                                         const zip::Progress& progress) const {
    return install([&](const QString& staging) { zip::extractAll(archive, password, staging, progress); });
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
        throw Error(QStringLiteral("No se puede crear una carpeta temporal en %1: %2")
                        .arg(native(m_dataFolder), staging.errorString()));
    extract(staging.path());
    normaliseNames(staging.path());
    stageOriginalEval(staging.path(), m_dataFolder);

    QList<Placement> placements;
    plan(staging.path(), m_dataFolder, {}, placements);

    QStringList placed;
    for (const Placement& p : std::as_const(placements)) {
        if (p.isFolder) {
            sys::makeFolder(p.to);
        } else {
            std::error_code ec;
            fs::rename(toPath(p.from), toPath(p.to), ec);
            if (ec)
                throw Error(QStringLiteral("No se puede poner el fichero %1 en la carpeta de datos: %2")
                                .arg(native(p.to), QString::fromStdString(ec.message())));
            placed.append(p.relative);
            removeCaseVariants(m_dataFolder, QFileInfo(p.to).absolutePath(), QFileInfo(p.to).fileName());
        }
    }
    return placed;
}

} // namespace tz::exchange
