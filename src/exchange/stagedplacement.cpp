#include "stagedplacement.h"

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <algorithm>
#include <filesystem>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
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

struct FolderEntry {
    QString name;
    bool isFolder = false; // a folder itself, not a link to one
};

// The entries of `folder` in name order, typed as the listing gives them, without asking the file
// system about each one; none when the folder does not exist.
QList<FolderEntry> entriesOf(const QString& folder, const QString& description) {
    QList<FolderEntry> entries;
    std::error_code ec;
    for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec)
            break;
        entries.append(
            {QString::fromStdU16String(it->path().filename().u16string()), type == fs::file_type::directory});
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw Error(QStringLiteral("No se puede leer la carpeta %1 de %2: %3")
                        .arg(native(folder), description, sys::systemFailure(ec)));
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

QString sentence(const QString& text) {
    return text.endsWith(u'.') ? text : text + u'.';
}

QString capitalised(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

struct Placement {
    QString from;     // in the staging folder
    QString to;       // in the target folder
    QString relative; // to the target folder
    bool isFolder = false;
    QStringList replaced; // a file's: what it takes the place of, its own name in any letter case
};

// The entries of the target's folders, each folder listed once, by case-folded name, as they will be
// at each step of the placing: what a file replaces is found without listing its folder again, which
// for a package of many files would cost the square of their number.
class TargetEntries {
public:
    explicit TargetEntries(QString description) : m_description(std::move(description)) {}

    // The entries of `folder` whose names differ from `name` at most in letter case.
    QList<FolderEntry>& like(const QString& folder, const QString& name) {
        auto listed = m_folders.find(folder);
        if (listed == m_folders.end()) {
            QHash<QString, QList<FolderEntry>> byName;
            for (const FolderEntry& entry : entriesOf(folder, m_description))
                byName[entry.name.toCaseFolded()].append(entry);
            listed = m_folders.insert(folder, byName);
        }
        return (*listed)[name.toCaseFolded()];
    }

private:
    QString m_description;
    QHash<QString, QHash<QString, QList<FolderEntry>>> m_folders;
};

[[noreturn]] void refuseNameTaken(const QString& path, const QString& description, bool byFolder) {
    throw Error(QStringLiteral("No se puede poner %1 en %2: ya hay %3 con ese nombre.")
                    .arg(native(path), description,
                         byFolder ? QStringLiteral("una carpeta") : QStringLiteral("un fichero")));
}

// Every entry to place, parents before their contents. Refuses, before anything changes, a file
// that would land on a folder (of its name in any letter case) or a folder that would land on a file.
void plan(const QString& stagingFolder, const QString& targetFolder, const QString& prefix,
          const QString& description, TargetEntries& target, QList<Placement>& placements) {
    for (const FolderEntry& staged : entriesOf(stagingFolder, description)) {
        const QString& name = staged.name;
        Placement p{
            stagingFolder + u'/' + name, targetFolder + u'/' + name, prefix + name, staged.isFolder, {}};
        QList<FolderEntry>& alike = target.like(targetFolder, name);
        const auto same = std::find_if(alike.cbegin(), alike.cend(),
                                       [&name](const FolderEntry& entry) { return entry.name == name; });
        if (same != alike.cend() && same->isFolder != p.isFolder)
            refuseNameTaken(p.to, description, same->isFolder);
        if (!p.isFolder) {
            for (const FolderEntry& entry : std::as_const(alike)) {
                if (entry.isFolder)
                    refuseNameTaken(targetFolder + u'/' + entry.name, description, true);
                p.replaced.append(targetFolder + u'/' + entry.name);
            }
            alike = {{name, false}};
        } else if (same == alike.cend()) {
            alike.append({name, true});
        }
        placements.append(p);
        if (p.isFolder)
            plan(p.from, p.to, p.relative + u'/', description, target, placements);
    }
}

// The changes made so far, so that they can be taken back.
class Placing {
public:
    Placing(QString asideFolder, QString description, QFileDevice::Permissions folderPermissions)
        : m_aside(std::move(asideFolder)), m_description(std::move(description)),
          m_folderPermissions(folderPermissions) {}

    void makeFolder(const QString& path) {
        if (QFileInfo(path).isDir())
            return;
        sys::makeFolder(path);
        m_steps.append({path, {}});
        if (!QFile::setPermissions(path, m_folderPermissions))
            throw Error(QStringLiteral("No se pueden dar permisos a la carpeta %1 de %2.")
                            .arg(native(path), m_description));
    }

    // Puts `from` at `to`, after moving aside every entry of `replaced` that is there.
    void placeFile(const QString& from, const QString& to, const QStringList& replaced) {
        for (const QString& entry : replaced) {
            std::error_code ec;
            if (fs::exists(fs::symlink_status(toPath(entry), ec)))
                moveAside(entry);
        }
        std::error_code ec;
        fs::rename(toPath(from), toPath(to), ec);
        if (ec)
            throw Error(QStringLiteral("No se puede poner el fichero %1 en %2: %3")
                            .arg(native(to), m_description, sys::systemFailure(ec)));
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
        QString placed; // an entry new in the target, or the place of one moved aside
        QString aside;  // where the entry moved aside waits; empty for a new entry
    };

    void moveAside(const QString& path) {
        const QString aside = m_aside + u'/' + QString::number(m_steps.size());
        std::error_code ec;
        fs::rename(toPath(path), toPath(aside), ec);
        if (ec)
            throw Error(QStringLiteral("No se puede reemplazar el fichero %1 de %2: %3")
                            .arg(native(path), m_description, sys::systemFailure(ec)));
        m_steps.append({path, aside});
    }

    QString m_aside;
    QString m_description;
    QFileDevice::Permissions m_folderPermissions;
    QList<Step> m_steps;
};

} // namespace

StagedPlacement::StagedPlacement(QString target, QString description,
                                 QFileDevice::Permissions folderPermissions)
    : m_target(QDir::cleanPath(std::move(target))), m_description(std::move(description)),
      m_folderPermissions(folderPermissions) {}

QString StagedPlacement::noTemporaryFolder(const QString& folder, const QString& reason) {
    return QStringLiteral("No se puede crear una carpeta temporal en %1: %2")
        .arg(native(folder), sys::systemFailure(reason));
}

QStringList StagedPlacement::place(const QString& staging) const {
    QList<Placement> placements;
    TargetEntries target(m_description);
    plan(staging, m_target, {}, m_description, target, placements);

    QTemporaryDir aside(m_target + QStringLiteral("/.anteriores-XXXXXX"));
    if (!aside.isValid())
        throw Error(noTemporaryFolder(m_target, aside.errorString()));
    Placing placing(aside.path(), m_description, m_folderPermissions);
    QStringList placed;
    try {
        for (const Placement& p : std::as_const(placements)) {
            if (p.isFolder) {
                placing.makeFolder(p.to);
            } else {
                placing.placeFile(p.from, p.to, p.replaced);
                placed.append(p.relative);
            }
        }
    } catch (const Error& error) {
        const QStringList notBack = placing.undo();
        if (notBack.isEmpty())
            throw Error(sentence(error.message()) +
                        QStringLiteral(" %1 sigue como estaba.").arg(capitalised(m_description)));
        aside.setAutoRemove(false);
        throw Error(QStringLiteral("%1 No se ha podido dejar %2 como estaba: faltan %3; los ficheros que "
                                   "había están en %4.")
                        .arg(sentence(error.message()), m_description, notBack.join(QStringLiteral(", ")),
                             native(aside.path())));
    }
    return placed;
}

} // namespace tz::exchange
