#include "packageinstaller.h"

#include "data/schooltables.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "stagedplacement.h"

#include <algorithm>
#include <filesystem>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <utility>
#include <vector>

namespace tz::exchange {

namespace {

namespace fs = std::filesystem;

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

// Refuses a package that holds, in any of its folders, two entries whose names differ only in letter
// case: on the school's Windows machines they are one file or one folder, and placed here one after
// the other the second would replace the first. The message names the later of the two in name order,
// by its path in the package.
void refuseNamesTwice(const QString& folder, const QString& prefix = {}) {
    std::vector<std::pair<QString, bool>> entries; // name, and whether it is a folder (not a link)
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(folder.toStdU16String()), ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::file_type type = it->symlink_status(ec).type();
        if (ec)
            break;
        entries.emplace_back(QString::fromStdU16String(it->path().filename().u16string()),
                             type == fs::file_type::directory);
    }
    if (ec)
        throw Error(QStringLiteral("No se puede leer la carpeta %1 del paquete de datos: %2")
                        .arg(QDir::toNativeSeparators(folder), sys::systemFailure(ec)));
    std::sort(entries.begin(), entries.end());
    QSet<QString> taken;
    for (const auto& [name, isFolder] : entries) {
        const QString folded = name.toCaseFolded();
        if (taken.contains(folded)) {
            const QString message =
                isFolder
                    ? QStringLiteral(
                          "El paquete de datos contiene dos veces la carpeta %1 (con distintas mayúsculas).")
                    : QStringLiteral(
                          "El paquete de datos contiene dos veces el fichero %1 (con distintas mayúsculas).");
            throw Error(message.arg(prefix + name));
        }
        taken.insert(folded);
    }
    for (const auto& [name, isFolder] : entries) {
        if (isFolder)
            refuseNamesTwice(folder + u'/' + name, prefix + name + u'/');
    }
}

// Gives the top-level files of the staging folder the spelling of the school table list.
void normaliseNames(const QString& staging) {
    refuseNamesTwice(staging);
    for (const QString& entry : entriesOf(staging)) {
        const QString spelling = knownSpellings().value(entry.toCaseFolded(), entry);
        if (spelling != entry && !QDir(staging).rename(entry, spelling))
            throw Error(
                QStringLiteral("No se puede preparar el fichero %1 del paquete de datos.").arg(entry));
    }
}

// The contents of eval.dbf and eval.mdx as the package brings them, kept as they come out of the
// archive for their untouched copies.
struct OriginalEval {
    QHash<QString, QByteArray> files; // by extension ("dbf", "mdx")

    void take(const QString& relative, const QByteArray& contents) {
        const QString name = relative.toCaseFolded();
        if (name == u"eval.dbf" || name == u"eval.mdx")
            files.insert(name.mid(5), contents);
    }
};

// Writes eval.dbf and eval.mdx as evalorigen.dbf and evalorigen.mdx into the staging folder, so that
// they are placed with the tables and always match the eval that ends up in the data folder: the new
// one, or the one already there when the package brings none. A missing eval is skipped.
void stageOriginalEval(const QString& staging, const QString& dataFolder, const OriginalEval& arrived) {
    for (const QString& extension : {QStringLiteral("dbf"), QStringLiteral("mdx")}) {
        QByteArray contents = arrived.files.value(extension);
        if (!arrived.files.contains(extension)) {
            const QString found = sys::findCaseInsensitive(dataFolder, QStringLiteral("eval.") + extension);
            if (found.isEmpty() || !QFileInfo(dataFolder + u'/' + found).isFile())
                continue;
            contents = sys::readFile(dataFolder + u'/' + found);
        }
        const QString copy = staging + QStringLiteral("/evalorigen.") + extension;
        QFile file(copy);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            file.write(contents) != contents.size() || !file.flush())
            throw Error(QStringLiteral("No se puede escribir el fichero %1: %2")
                            .arg(QDir::toNativeSeparators(copy), file.errorString()));
    }
}

// A table of the package that cannot be read whole: the package is refused.
[[noreturn]] void refuseTable(const QString& table, const QString& reason) {
    throw DamagedTable(
        QStringLiteral("El paquete de datos trae la tabla %1 dañada, así que no se ha instalado "
                       "ninguna de sus tablas y la carpeta de datos sigue como estaba. %2")
            .arg(table, reason));
}

// Checks every table of a package as its files come out of the archive, from memory, reading every
// value as the import will read it, so that a table the server sent damaged (a record count beyond the
// file, a memo block cut short) never replaces a good one. A table whose header asks for a memo file
// that has not come out yet waits for it, or for the end of the archive. The messages name the table
// as the package does once its name takes the spelling of the school table list; the first damaged
// table is refused once every member has been read, as the other checks of the package come first.
class TableChecks {
public:
    void add(const QString& relative, const QByteArray& contents) {
        const qsizetype slash = relative.lastIndexOf(u'/');
        const QString fileName = relative.mid(slash + 1);
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toCaseFolded();
        if (extension != u"dbf" && extension != u"dbt")
            return;
        // Table and memo file are found for each other as on disk: same folder, same name but for the
        // extension, in any letter case.
        const QString key = relative.left(slash + 1) + fileName.left(dot).toCaseFolded();
        if (extension == u"dbt") {
            const auto waiting = m_waiting.constFind(key);
            if (waiting == m_waiting.constEnd()) {
                m_memos.insert(key, contents);
                return;
            }
            check(waiting->name, waiting->dbf, contents);
            m_waiting.erase(waiting);
            return;
        }
        const QString table = tableName(relative);
        if (const auto memo = m_memos.constFind(key); memo != m_memos.constEnd())
            check(table, contents, *memo);
        else if (needsMemo(contents))
            m_waiting.insert(key, {table, contents});
        else
            check(table, contents, QByteArray());
    }

    // Throws DamagedTable for the first table that failed.
    void finish() {
        for (auto it = m_waiting.cbegin(); it != m_waiting.cend(); ++it)
            check(it->name, it->dbf, QByteArray());
        m_waiting.clear();
        if (!m_failure.first.isEmpty())
            refuseTable(m_failure.first, m_failure.second);
    }

private:
    struct Waiting {
        QString name;
        QByteArray dbf;
    };

    static QString tableName(const QString& relative) {
        if (relative.contains(u'/'))
            return relative;
        return knownSpellings().value(relative.toCaseFolded(), relative);
    }

    // A header that cannot be read is checked at once, to say why.
    static bool needsMemo(const QByteArray& dbf) {
        try {
            return dbf::hasMemoFields(dbf);
        } catch (const Error&) {
            return false;
        }
    }

    // `memo` null: the table has no memo file beside it.
    void check(const QString& table, const QByteArray& dbf, const QByteArray& memo) {
        if (!m_failure.first.isEmpty())
            return;
        try {
            dbf::check(dbf, memo, table);
        } catch (const Error& error) {
            m_failure = {table, error.message()};
        }
    }

    QHash<QString, Waiting> m_waiting;     // tables whose memo file has not come, by key
    QHash<QString, QByteArray> m_memos;    // memo files whose table has not come, by key
    std::pair<QString, QString> m_failure; // the first damaged table and why
};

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
    return install([&](const QString& staging, const zip::ExtractOptions& options) {
        zip::ExtractOptions withProgress = options;
        withProgress.progress = progress;
        zip::extractAllAes256(archive, password, staging, withProgress);
    });
}

QStringList PackageInstaller::installSchoolTables(const QString& archive, const QString& password,
                                                  const zip::Progress& progress) const {
    return install([&](const QString& staging, const zip::ExtractOptions& options) {
        zip::ExtractOptions withProgress = options;
        withProgress.progress = progress;
        zip::extractMembers(archive, password, schoolTableMembers(), staging, withProgress);
    });
}

QStringList PackageInstaller::install(const Extraction& extract) const {
    sys::makeFolder(m_dataFolder);
    // Inside the data folder, so that every move into place is a rename on one file system.
    QTemporaryDir staging(m_dataFolder + QStringLiteral("/.descarga-XXXXXX"));
    if (!staging.isValid())
        throw Error(StagedPlacement::noTemporaryFolder(m_dataFolder, staging.errorString()));
    TableChecks checks;
    OriginalEval originalEval;
    zip::ExtractOptions options;
    options.check = [&](const QString& relative, const QByteArray& contents) {
        originalEval.take(relative, contents);
        checks.add(relative, contents);
    };
    // The tables are not flushed to disk before they are placed: they are fetched again at every
    // start and removed at every close, so a power cut can at worst leave a table that the next start
    // replaces (or that the import refuses by name), and flushing the file system on a busy machine
    // took longer than the whole extraction.
    options.flush = false;
    extract(staging.path(), options);
    normaliseNames(staging.path());
    checks.finish();
    stageOriginalEval(staging.path(), m_dataFolder, originalEval);

    return StagedPlacement(m_dataFolder, QStringLiteral("la carpeta de datos")).place(staging.path());
}

} // namespace tz::exchange
