/*
 * Wraps POSIX, std::filesystem and Qt file calls so that failures reach the user as tz::Error or a
 * reason string in Spanish. readFile and openRegularFile open without blocking and check with
 * fstat that they hold a regular file, so FIFOs, sockets, devices and (for openRegularFile) links
 * are named in a message instead of being waited on or followed. Whole-file writes go through
 * QSaveFile, so the file is replaced whole or left as it was. Removal resolves the target's parent
 * and refuses anything outside the given root. The systemFailure overloads map an errno, a
 * std::error_code or a library's text back to an errno and its Spanish wording.
 */
#include "files.h"

#include "error.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <locale.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tz::sys {

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

fs::path toPath(const QString& path) {
    return fs::path(path.toStdU16String());
}

QString fromPath(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// True when every component of `root` equals the matching leading component of `candidate`;
// comparing components, not strings, keeps /data/apple out of /data/app. An empty component, as a
// trailing separator in root yields, is skipped.
bool isInside(const fs::path& root, const fs::path& candidate) {
    auto r = root.begin();
    auto c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (r->empty())
            continue;
        if (c == candidate.end() || *r != *c)
            return false;
    }
    return true;
}

// The path with its parent resolved (links included) and its last component left as it is.
fs::path resolveParent(const QString& root, const QString& path, fs::path& canonicalRoot) {
    std::error_code ec;
    // weakly_canonical resolves links in the part that exists, so a root reached through a link
    // matches paths under its real location.
    canonicalRoot = fs::weakly_canonical(toPath(root), ec);
    if (ec)
        throw Error(QStringLiteral("No se puede acceder a la carpeta %1.").arg(native(root)));
    // cleanPath drops a trailing separator, which would otherwise leave filename() empty: "tmp/x/"
    // becomes "tmp/x" with the name "x".
    fs::path target = toPath(QDir::cleanPath(path));
    const fs::path name = target.filename();
    // A name of . or .. would stand for a folder itself rather than an entry in it, so removal
    // refuses it.
    if (name.empty() || name == "." || name == "..")
        throw Error(QStringLiteral("No se borra %1: no es un nombre de fichero.").arg(native(path)));
    // Only the parent is resolved, so a link as the last component is checked and removed as the
    // link, not as what it points to.
    const fs::path parent = fs::weakly_canonical(target.parent_path(), ec);
    if (ec)
        throw Error(QStringLiteral("No se puede acceder a la carpeta de %1.").arg(native(path)));
    if (!isInside(canonicalRoot, parent))
        throw Error(
            QStringLiteral("No se borra %1: está fuera de las carpetas del programa.").arg(native(path)));
    return parent / name;
}

// Why what stands at `path` (of mode `mode`) is not opened as one of the program's files.
QString specialFileMessage(const QString& path, mode_t mode) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = native(info.absolutePath());
    // A link is reported before anything else, since lstat's mode describes the link and not its
    // target.
    if (S_ISLNK(mode))
        return QStringLiteral(
                   "«%1» es un enlace a otro archivo y no un archivo de este programa: no se abre, para "
                   "no tocar el archivo al que apunta. Quite el enlace de la carpeta %2.")
            .arg(name, folder);
    QString what;
    if (S_ISDIR(mode))
        what = QStringLiteral("una carpeta");
    else if (S_ISFIFO(mode))
        what = QStringLiteral("una tubería con nombre (FIFO)");
    else if (S_ISSOCK(mode))
        what = QStringLiteral("un socket");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        what = QStringLiteral("un dispositivo");
    else
        what = QStringLiteral("un archivo especial");
    return QStringLiteral("«%1» es %2 y no un archivo normal: no se abre, porque el programa podría quedarse "
                          "esperando o leer lo que no es suyo. Quítelo de la carpeta %3.")
        .arg(name, what, folder);
}

} // namespace

void flushFileSystem(const QString& folder) {
    // syncfs flushes the whole file system holding `folder`, not just that folder's files.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::syncfs(fd) == 0;
    // errno is saved before close() can change it; it is read only when the open or the flush
    // failed.
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    if (!flushed)
        throw Error(QStringLiteral("No se pueden guardar en el disco los ficheros de %1: %2")
                        .arg(QDir::toNativeSeparators(folder), systemErrorText(error)));
}

// `reason` must not be null: it is written without a check.
bool createNamedTemporary(QTemporaryFile& file, QString* reason) {
    if (!file.open()) {
        *reason = fileFailure(file);
        return false;
    }
    // errno is cleared first so that an error left from an earlier call is not reported as the
    // reason the naming failed.
    errno = 0;
    if (file.fileName().isEmpty()) {
        // Linking it into its folder failed; Qt keeps no error of its own for that.
        const int error = errno;
        file.close();
        *reason =
            error != 0 ? systemFailure(error) : QStringLiteral("no se puede dar nombre al fichero temporal");
        return false;
    }
    return true;
}

void writeFileAtomically(const QString& path, const QByteArray& contents,
                         QFileDevice::Permissions permissions) {
    // QSaveFile writes to a temporary file and puts it in place of `path` only on commit;
    // cancelWriting() discards it and leaves any old file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(
            QStringLiteral("No se puede escribir el fichero %1: %2").arg(native(path), fileFailure(file)));
    // A short write counts as a failure; the reason is read before cancelWriting() can replace it.
    if (file.write(contents) != contents.size()) {
        const QString reason = fileFailure(file);
        file.cancelWriting();
        throw Error(QStringLiteral("No se puede escribir el fichero %1: %2").arg(native(path), reason));
    }
    file.setPermissions(permissions);
    if (!file.commit())
        throw Error(
            QStringLiteral("No se puede guardar el fichero %1: %2").arg(native(path), fileFailure(file)));
}

QByteArray readFile(const QString& path) {
    // Opened without waiting (a FIFO's opening waits for a writer), and looked at before reading.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ENXIO: a socket; ENODEV: a device without a driver.
        struct stat info {};
        // stat follows links to classify what stands there; only a non-regular entry gets the
        // special-file message, every other failure the generic one.
        if ((error == ENXIO || error == ENODEV) && ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
            !S_ISREG(info.st_mode))
            throw Error(specialFileMessage(path, info.st_mode));
        throw Error(
            QStringLiteral("No se puede leer el fichero %1: %2").arg(native(path), systemFailure(error)));
    }
    // fstat on the descriptor checks what was actually opened, not whatever the path names by now.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw Error(
            QStringLiteral("No se puede leer el fichero %1: %2").arg(native(path), systemFailure(error)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Error(specialFileMessage(path, info.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    QFile file;
    // With AutoCloseHandle the QFile closes the descriptor itself once open; only when open fails
    // is it closed here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Error(
            QStringLiteral("No se puede leer el fichero %1: %2").arg(native(path), fileFailure(file)));
    }
    // readAll returns what it got even when reading fails, so the error is checked afterwards.
    QByteArray contents = file.readAll();
    if (file.error() != QFile::NoError)
        throw Error(
            QStringLiteral("No se puede leer el fichero %1: %2").arg(native(path), fileFailure(file)));
    return contents;
}

EntryKind entryKind(const QString& path) {
    struct stat info {};
    // lstat does not follow links, so a link is reported as Link; any lstat failure, not only a
    // missing entry, yields Missing.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return EntryKind::Missing;
    if (S_ISREG(info.st_mode))
        return EntryKind::RegularFile;
    if (S_ISDIR(info.st_mode))
        return EntryKind::Folder;
    if (S_ISLNK(info.st_mode))
        return EntryKind::Link;
    return EntryKind::Special;
}

QString specialFileMessage(const QString& path) {
    struct stat info {};
    // Empty for a regular file or when lstat fails; callers test isEmpty() to tell whether there
    // is something to report.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISREG(info.st_mode))
        return {};
    return specialFileMessage(path, info.st_mode);
}

// Returns a descriptor the caller owns and must close, opened with the caller's flags plus the
// fixed ones below.
int openRegularFile(const QString& path, int flags) {
    const QByteArray name = QFile::encodeName(path);
    // Without waiting (a FIFO's opening waits for a writer) and without following a link.
    const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        // ELOOP: a link; ENXIO: a socket, or a FIFO opened for writing with no reader.
        if (error == ELOOP || error == ENXIO || error == EISDIR || error == ENODEV)
            if (const QString why = specialFileMessage(path); !why.isEmpty())
                throw Error(why);
        // Also reached when specialFileMessage finds nothing, for instance when the entry turned
        // out to be regular or has gone.
        throw Error(
            QStringLiteral("No se puede abrir el fichero %1: %2").arg(native(path), systemFailure(error)));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw Error(
            QStringLiteral("No se puede abrir el fichero %1: %2").arg(native(path), systemFailure(error)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw Error(specialFileMessage(path, info.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool openRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason) {
    // Closed first, because QFile refuses to open a device that is already open.
    file.close();
    // ReadWrite maps to O_RDWR, WriteOnly to O_WRONLY, anything else to O_RDONLY.
    int flags = O_RDONLY;
    if ((mode & QIODevice::ReadWrite) == QIODevice::ReadWrite)
        flags = O_RDWR;
    else if (mode & QIODevice::WriteOnly)
        flags = O_WRONLY;
    int fd = -1;
    try {
        fd = openRegularFile(file.fileName(), flags);
    } catch (const Error& error) {
        // Unlike createNamedTemporary, `reason` may be null here.
        if (reason)
            *reason = error.message();
        return false;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (reason)
            *reason = fileFailure(file);
        return false;
    }
    return true;
}

void copyFileAtomically(const QString& from, const QString& to) {
    // The whole source is read into memory, so the same special-file refusals as readFile apply to
    // `from`.
    writeFileAtomically(to, readFile(from));
}

QString systemErrorText(int error) {
    // Several errnos share one text; any errno not listed is given by number.
    switch (error) {
    case ENOENT:
        return QStringLiteral("no existe el fichero o la carpeta");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("el fichero está en uso");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre es demasiado largo");
    case ELOOP:
        return QStringLiteral("la ruta tiene demasiados enlaces simbólicos");
    case EFBIG:
        return QStringLiteral("el fichero es demasiado grande");
    case EXDEV:
        return QStringLiteral("el origen y el destino están en discos distintos");
    case ENOTEMPTY:
        return QStringLiteral("la carpeta no está vacía");
    case EACCES:
    case EPERM:
        return QStringLiteral("no hay permiso");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("no queda espacio en el disco");
    case EROFS:
        return QStringLiteral("el disco es de solo lectura");
    case EIO:
        return QStringLiteral("error de lectura o escritura en el disco");
    case EISDIR:
        return QStringLiteral("es una carpeta");
    case ENOTDIR:
        return QStringLiteral("una parte de la ruta no es una carpeta");
    case EEXIST:
        return QStringLiteral("ya existe");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("hay demasiados ficheros abiertos");
    case ENOMEM:
        return QStringLiteral("no queda memoria");
    default:
        return QStringLiteral("error del sistema número %1").arg(error);
    }
}

namespace {

// The largest errno worth looking at: Linux's numbers end well below it.
constexpr int kLastErrno = 200;

QString detailed(const QString& cause, const QString& systemText) {
    // For example "no hay permiso" with "Permission denied" gives "no hay permiso (detalle del
    // sistema: Permission denied)"; an empty detail or one equal to the cause, ignoring case,
    // gives the cause alone.
    const QString detail = systemText.trimmed();
    if (detail.isEmpty() || detail.compare(cause, Qt::CaseInsensitive) == 0)
        return cause;
    return QStringLiteral("%1 (detalle del sistema: %2)").arg(cause, detail);
}

// The system's text for an errno, in the program's language and in the C library's own.
QStringList errnoTexts(int error) {
    // The first entry is always present (the current locale's text); the C-locale text follows
    // only when that locale can be created.
    QStringList texts;
    char buffer[256] = {};
    // The GNU strerror_r may return a static text rather than fill the buffer.
    texts.append(QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer)));
    if (const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr))) {
        texts.append(QString::fromLocal8Bit(::strerror_l(error, c)));
        ::freelocale(c);
    }
    return texts;
}

// Qt says these in its own words (translated when its catalogue is loaded), the rest as the C library.
struct QtWording {
    int error;
    const char* text;
};
// Matched exactly, either as written here or as Qt's translation in the QIODevice context.
constexpr QtWording kQtWordings[] = {
    {EACCES, "Permission denied"},
    {EMFILE, "Too many open files"},
    {ENOENT, "No such file or directory"},
    {ENOSPC, "No space left on device"},
};

// The errno whose text `systemText` is; 0 when it is none.
int errnoOf(const QString& systemText) {
    const QString text = systemText.trimmed();
    if (text.isEmpty())
        return 0;
    for (const QtWording& wording : kQtWordings) {
        const QString english = QString::fromLatin1(wording.text);
        if (text == english || text == QCoreApplication::translate("QIODevice", wording.text))
            return wording.error;
    }
    // Then each errno from 1 to kLastErrno in both languages, either the whole text or its end
    // after ": ": "Rename failed: No such file or directory" matches ENOENT's C text at the end.
    for (int error = 1; error <= kLastErrno; ++error) {
        for (const QString& known : errnoTexts(error)) {
            // Some libraries put the errno's text after their own ("Rename failed: ...").
            if (!known.isEmpty() && !known.startsWith(QLatin1String("Unknown error")) &&
                (text == known || text.endsWith(QStringLiteral(": ") + known)))
                return error;
        }
    }
    return 0;
}

} // namespace

QString systemFailure(int error) {
    // Spanish text with the C library's own text in the current locale as detail.
    return detailed(systemErrorText(error), errnoTexts(error).constFirst());
}

QString systemFailure(const QString& systemText) {
    // When no errno matches, the generic cause is used and the library's text kept as detail.
    const int error = errnoOf(systemText);
    return detailed(error != 0 ? systemErrorText(error) : QStringLiteral("error del sistema"), systemText);
}

QString systemFailure(const std::error_code& error) {
    // Values of the generic and system categories are errno numbers here; any other category is
    // matched by its message.
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return systemFailure(error.value());
    return systemFailure(QString::fromStdString(error.message()));
}

QString fileFailure(const QFileDevice& file) {
    // Qt gives only a text, so the errno is recovered from its wording.
    return systemFailure(file.errorString());
}

bool removeInside(const QString& root, const QString& path) {
    fs::path canonicalRoot;
    const fs::path target = resolveParent(root, path, canonicalRoot);
    // `path` resolving to the root itself would remove the whole root.
    if (target == canonicalRoot)
        throw Error(QStringLiteral("No se borra la carpeta %1 entera.").arg(native(root)));
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as present and is
    // removed.
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!fs::exists(status))
        return false;
    // remove_all removes links as links: it never descends through them.
    fs::remove_all(target, ec);
    // Partial removal is possible before an error; the thrown message names the resolved target.
    if (ec)
        throw Error(
            QStringLiteral("No se puede borrar %1: %2").arg(native(fromPath(target)), systemFailure(ec)));
    return true;
}

QStringList removeMatching(const QString& root, const QString& folder, const QStringList& patterns) {
    QList<QRegularExpression> expressions;
    // Patterns are shell-style wildcards matched case-insensitively against the whole name:
    // "*.tmp" removes "A.TMP".
    for (const QString& pattern : patterns)
        expressions.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                              QRegularExpression::CaseInsensitiveOption));
    QStringList removed;
    const QDir dir(folder);
    // Entries only, hidden and system ones included; removeInside still checks each against
    // `root`.
    const QStringList entries =
        dir.entryList(QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        const bool matches =
            std::any_of(expressions.cbegin(), expressions.cend(),
                        [&](const QRegularExpression& e) { return e.match(name).hasMatch(); });
        if (matches && removeInside(root, dir.filePath(name)))
            removed.append(name);
    }
    return removed;
}

QString findCaseInsensitive(const QString& folder, const QString& name) {
    const QDir dir(folder);
    // An exact name wins; otherwise the first entry equal to `name` ignoring case, and an empty
    // string when there is none.
    if (dir.exists(name))
        return name;
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

} // namespace tz::sys
