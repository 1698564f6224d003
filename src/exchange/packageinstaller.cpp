#include "packageinstaller.h"

#include "data/schooltables.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <filesystem>
#include <QDir>
#include <QDirIterator>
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

QString sentence(const QString& text) {
    return text.endsWith(u'.') ? text : text + u'.';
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
            dbf::readFromBytes(sys::readFile(path), memoBytes, table);
        } catch (const Error& error) {
            refuseTable(table, error.message());
        }
    }
}

// Moves the staged entries into the data folder as one change: whatever a file replaces (a file of
// the same name, or of the same name in other letter case) is first moved aside, so that a failure
// part way can put back everything done so far and the folder ends either wholly new or as it was.
class Placing {
public:
    explicit Placing(QString asideFolder) : m_aside(std::move(asideFolder)) {}

    void makeFolder(const QString& path) {
        if (QFileInfo(path).isDir())
            return;
        sys::makeFolder(path);
        m_steps.append({path, {}});
    }

    void placeFile(const QString& from, const QString& to) {
        const QFileInfo target(to);
        for (const QString& entry : entriesOf(target.absolutePath())) {
            if (entry.compare(target.fileName(), Qt::CaseInsensitive) == 0)
                moveAside(target.absolutePath() + u'/' + entry);
        }
        rename(from, to, QStringLiteral("No se puede poner el fichero %1 en la carpeta de datos: %2"));
        m_steps.append({to, {}});
    }

    // Takes back every change, newest first; returns the entries that could not be put back.
    QStringList undo() {
        QStringList failed;
        for (auto it = m_steps.crbegin(); it != m_steps.crend(); ++it) {
            std::error_code ec;
            if (it->aside.isEmpty())
                fs::remove(toPath(it->placed), ec); // a new file, or a new folder empty again
            else
                fs::rename(toPath(it->aside), toPath(it->placed), ec);
            if (ec)
                failed.append(native(it->placed));
        }
        m_steps.clear();
        return failed;
    }

private:
    struct Step {
        QString placed; // an entry new in the data folder, or the place of one moved aside
        QString aside;  // where the entry moved aside waits; empty for a new entry
    };

    static void rename(const QString& from, const QString& to, const QString& failure) {
        std::error_code ec;
        fs::rename(toPath(from), toPath(to), ec);
        if (ec)
            throw Error(failure.arg(native(to), QString::fromStdString(ec.message())));
    }

    void moveAside(const QString& path) {
        const QString aside = m_aside + u'/' + QString::number(m_steps.size());
        std::error_code ec;
        fs::rename(toPath(path), toPath(aside), ec);
        if (ec)
            throw Error(QStringLiteral("No se puede reemplazar el fichero %1 de la carpeta de datos: %2")
                            .arg(native(path), QString::fromStdString(ec.message())));
        m_steps.append({path, aside});
    }

    QString m_aside;
    QList<Step> m_steps;
};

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
        throw Error(QStringLiteral("No se puede crear una carpeta temporal en %1: %2")
                        .arg(native(m_dataFolder), staging.errorString()));
    extract(staging.path());
    normaliseNames(staging.path());
    checkTables(staging.path());
    stageOriginalEval(staging.path(), m_dataFolder);

    QList<Placement> placements;
    plan(staging.path(), m_dataFolder, {}, placements);

    QTemporaryDir aside(m_dataFolder + QStringLiteral("/.anteriores-XXXXXX"));
    if (!aside.isValid())
        throw Error(QStringLiteral("No se puede crear una carpeta temporal en %1: %2")
                        .arg(native(m_dataFolder), aside.errorString()));
    Placing placing(aside.path());
    QStringList placed;
    try {
        for (const Placement& p : std::as_const(placements)) {
            if (p.isFolder) {
                placing.makeFolder(p.to);
            } else {
                placing.placeFile(p.from, p.to);
                placed.append(p.relative);
            }
        }
    } catch (const Error& error) {
        const QStringList notBack = placing.undo();
        if (notBack.isEmpty())
            throw Error(sentence(error.message()) +
                        QStringLiteral(" La carpeta de datos sigue como estaba."));
        aside.setAutoRemove(false);
        throw Error(
            QStringLiteral("%1 No se ha podido dejar la carpeta de datos como estaba: faltan %2; "
                           "los ficheros que había están en %3.")
                .arg(sentence(error.message()), notBack.join(QStringLiteral(", ")), native(aside.path())));
    }
    return placed;
}

} // namespace tz::exchange
