#include "stagedplacement.h"

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <filesystem>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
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
};

// Every entry to place, parents before their contents. Refuses, before anything changes, a file
// that would land on a folder or a folder that would land on a file.
void plan(const QString& stagingFolder, const QString& targetFolder, const QString& prefix,
          const QString& description, QList<Placement>& placements) {
    for (const QString& name : entriesOf(stagingFolder)) {
        Placement p{stagingFolder + u'/' + name, targetFolder + u'/' + name, prefix + name,
                    QFileInfo(stagingFolder + u'/' + name).isDir()};
        const QFileInfo existing(p.to);
        if (existing.exists() || existing.isSymLink()) {
            if (p.isFolder != (existing.isDir() && !existing.isSymLink()))
                throw Error(QStringLiteral("No se puede poner %1 en %2: ya hay %3 con ese nombre.")
                                .arg(native(p.to), description,
                                     existing.isDir() ? QStringLiteral("una carpeta")
                                                      : QStringLiteral("un fichero")));
        }
        placements.append(p);
        if (p.isFolder)
            plan(p.from, p.to, p.relative + u'/', description, placements);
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

    void placeFile(const QString& from, const QString& to) {
        const QFileInfo target(to);
        for (const QString& entry : entriesOf(target.absolutePath())) {
            if (entry.compare(target.fileName(), Qt::CaseInsensitive) == 0)
                moveAside(target.absolutePath() + u'/' + entry);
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
    plan(staging, m_target, {}, m_description, placements);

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
                placing.placeFile(p.from, p.to);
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
