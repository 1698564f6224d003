#include "platform/db/encrypteddatabase.h"

#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/zip/zip.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tz::db {

namespace {

const QByteArray kPlainMagic("SQLite format 3\0", 16);

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

sqlite3* handleOf(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    sqlite3* connection = handle.isValid() ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
    if (!connection)
        throw DbError(QStringLiteral("No se puede preparar la base de datos %1.").arg(db.connectionName()));
    return connection;
}

// SQLite's file change counter: it moves with every write transaction, whatever it wrote (rows,
// tables, triggers, settings).
QByteArray changeCounterOf(const QByteArray& image) {
    return image.mid(24, 4);
}

// Which file is on disk under a name: a file put there by someone else (another program, or a copy
// moved over it) is another file, whatever it holds.
struct FileIdentity {
    bool exists = false;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identityOf(const struct stat& info) {
    return {true, quint64(info.st_ino), qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec)};
}

// The name itself, never what a link there points to: a link put in the file's place is another
// file.
FileIdentity identityOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return identityOf(info);
}

bool isLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Nothing is ever read, written or taken over through a link where a database file should be: the
// file it points to may be anyone's.
void refuseLink(const QString& path) {
    if (isLink(path))
        throw DbError(EncryptedDatabase::linkMessage(path));
}

// One enciphered file while this process holds it open: its database lives in a shared memory
// database of SQLite's, which every connection of the process to the file opens or attaches, so
// that they all see one database as they would with a file. It goes when the last connection closes.
struct Store {
    QString path;
    QString password;
    QString member;
    QString memoryName;
    QMutex mutex;        // guards what follows: commits may come from connections of other threads
    QByteArray written;  // the digest of the image the file holds (empty: no file yet)
    QByteArray counter;  // the change counter of the image last looked at
    FileIdentity onDisk; // the file as this store last read or wrote it
    bool stale = false;  // the file was replaced under it: it is never written again
};

// The stores of the files open in this process, by absolute path.
QMutex& storesMutex() {
    static QMutex mutex;
    return mutex;
}
QHash<QString, std::weak_ptr<Store>>& stores() {
    static QHash<QString, std::weak_ptr<Store>> byPath;
    return byPath;
}

QString keyOf(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// A database of a connection kept enciphered in its file.
struct Kept {
    QString schema;
    std::shared_ptr<Store> store;
};

struct ConnectionState {
    qint64 changesSeen = -1;
    QList<Kept> kept;                   // written back after its commits
    QList<std::shared_ptr<Store>> held; // only read through it
};

// The states of the connections with enciphered databases, by connection name. Each one lives in its
// connection's after-commit hook and goes when the connection is closed (and with it the connection's
// hold on its stores).
QMutex& statesMutex() {
    static QMutex mutex;
    return mutex;
}
QHash<QString, std::weak_ptr<ConnectionState>>& states() {
    static QHash<QString, std::weak_ptr<ConnectionState>> byName;
    return byName;
}

// The image as SQLite holds it: without a copy when SQLite keeps it in memory itself.
QByteArray imageOf(sqlite3* handle, const QString& schema) {
    const QByteArray name = schema.toUtf8();
    sqlite3_int64 size = 0;
    if (unsigned char* kept = sqlite3_serialize(handle, name.constData(), &size, SQLITE_SERIALIZE_NOCOPY))
        return QByteArray::fromRawData(reinterpret_cast<const char*>(kept), qsizetype(size));
    unsigned char* copy = sqlite3_serialize(handle, name.constData(), &size, 0);
    if (!copy) {
        if (size <= 0)
            return {};
        throw DbError(QStringLiteral("No queda memoria para guardar la base de datos."));
    }
    QByteArray image(reinterpret_cast<const char*>(copy), qsizetype(size));
    sqlite3_free(copy);
    return image;
}

// What tells two images apart, leaving out the header fields that SQLite changes on every write
// transaction whatever it writes (the change counter and the version that goes with it).
QByteArray digestOf(const QByteArray& image) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (image.size() >= 100) {
        QByteArray header = image.left(100);
        header.replace(24, 4, QByteArray(4, '\0'));
        header.replace(92, 8, QByteArray(8, '\0'));
        hash.addData(header);
        hash.addData(QByteArrayView(image).sliced(100));
    } else {
        hash.addData(image);
    }
    return hash.result();
}

// A private database of the connection holding `image`.
void loadImage(sqlite3* handle, const QString& schema, const QByteArray& image, bool readOnly,
               const QString& path) {
    const qsizetype size = image.size();
    auto* buffer =
        static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(std::max<qsizetype>(size, 1))));
    if (!buffer)
        throw DbError(QStringLiteral("No queda memoria para abrir %1.").arg(fileNameOf(path)));
    if (size > 0)
        memcpy(buffer, image.constData(), size_t(size));
    const unsigned flags = SQLITE_DESERIALIZE_FREEONCLOSE |
                           (readOnly ? SQLITE_DESERIALIZE_READONLY : SQLITE_DESERIALIZE_RESIZEABLE);
    // SQLite owns the buffer from here on, also when it refuses it.
    if (sqlite3_deserialize(handle, schema.toUtf8().constData(), buffer, size, size, flags) != SQLITE_OK)
        throw DbError(QStringLiteral("No se puede abrir %1: %2")
                          .arg(fileNameOf(path), QString::fromUtf8(sqlite3_errmsg(handle))));
}

void damaged(const QString& path, const QString& reason) {
    throw DbError(QStringLiteral("El archivo «%1» está dañado o no es una base de datos de este programa: %2")
                      .arg(fileNameOf(path), reason));
}

// Fills the empty shared database `schema` of the connection with `image`, page by page.
void fillShared(sqlite3* handle, const QString& schema, const QByteArray& image, const QString& path) {
    if (image.isEmpty())
        return;
    if (image.size() < 100)
        damaged(path, QStringLiteral("el archivo está incompleto."));
    sqlite3* source = nullptr;
    const auto closeSource = qScopeGuard([&source] { sqlite3_close(source); });
    if (sqlite3_open_v2(":memory:", &source, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY, nullptr) !=
        SQLITE_OK)
        throw DbError(QStringLiteral("No queda memoria para abrir %1.").arg(fileNameOf(path)));
    loadImage(source, QStringLiteral("main"), image, true, path);
    // A shared memory database takes the pages only at their own size.
    const int pageSize = (uchar(image.at(16)) << 8 | uchar(image.at(17))) == 1
                             ? 65536
                             : uchar(image.at(16)) << 8 | uchar(image.at(17));
    const QByteArray setPageSize =
        QStringLiteral("PRAGMA %1.page_size = %2").arg(checkedIdentifier(schema)).arg(pageSize).toUtf8();
    sqlite3_exec(handle, setPageSize.constData(), nullptr, nullptr, nullptr);
    sqlite3_backup* copy = sqlite3_backup_init(handle, schema.toUtf8().constData(), source, "main");
    if (!copy)
        damaged(path, QString::fromUtf8(sqlite3_errmsg(handle)));
    const int stepped = sqlite3_backup_step(copy, -1);
    const int finished = sqlite3_backup_finish(copy);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK)
        damaged(path, QString::fromUtf8(sqlite3_errstr(stepped != SQLITE_DONE ? stepped : finished)));
}

// The plain image of a plain SQLite file, through a connection of its own (which rolls back what a
// crash left half-written). A file that does not pass SQLite's quick check is refused: what SQLite
// could read of it is not the file.
QByteArray plainImage(const QString& path) {
    const QString name = QStringLiteral("tz-plain-") + QUuid::createUuid().toString(QUuid::Id128);
    QByteArray image;
    try {
        {
            const QSqlDatabase db = openFile(path, name);
            QSqlQuery check = run(db, QStringLiteral("PRAGMA quick_check"));
            if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
                damaged(path, QStringLiteral("la comprobación de la base de datos ha fallado."));
            check.finish();
            image = imageOf(handleOf(db), QStringLiteral("main"));
            image.detach();
            if (image.isEmpty() && QFileInfo(path).size() > 0)
                damaged(path, QStringLiteral("no se puede leer."));
        }
        close(name);
    } catch (...) {
        close(name);
        throw;
    }
    return image;
}

QByteArray decipheredImage(const QString& path, const QString& password, QString* member) {
    try {
        return zip::readOnlyMemberAes256(path, password, member);
    } catch (const zip::WrongPassword&) {
        throw DbError(
            QStringLiteral("La contraseña de las bases de datos no abre «%1»: revise el ajuste de la "
                           "contraseña de las bases de datos.")
                .arg(fileNameOf(path)));
    } catch (const zip::ZipError& error) {
        damaged(path, error.message());
    }
    return {};
}

void quickCheck(const QSqlDatabase& db, const QString& schema, const QString& path) {
    try {
        QSqlQuery check = run(db, QStringLiteral("PRAGMA %1.quick_check").arg(checkedIdentifier(schema)));
        if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
            damaged(path, QStringLiteral("la comprobación de la base de datos ha fallado."));
    } catch (const DbError& error) {
        if (error.message().startsWith(QStringLiteral("El archivo")))
            throw;
        damaged(path, error.message());
    }
}

// Removes what a write that never finished left beside the file (enciphered, but of no use): our
// temporary archives and the ones the archive library writes before them. A recent one may be
// another program's write in progress, and stays.
void removeUnfinishedWrites(const QString& path) {
    const QFileInfo file(path);
    const QRegularExpression unfinished(QStringLiteral("^\\.{1,2}%1(\\.[A-Za-z0-9]{6}){1,3}$")
                                            .arg(QRegularExpression::escape(file.fileName())));
    const QDir folder = file.dir();
    const QDateTime recent = QDateTime::currentDateTimeUtc().addSecs(-10 * 60);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (unfinished.match(entry.fileName()).hasMatch() && entry.lastModified().toUTC() < recent)
            QFile::remove(entry.filePath());
}

// Another program, or a copy moved over it, changed the file since the store last read or wrote it.
struct FileChanged {};

// A failed system call on `path`: its reason is taken before anything else can change errno.
DbError systemError(const QString& text, const QString& path) {
    const int error = errno;
    return DbError(text.arg(fileNameOf(path), sys::systemErrorText(error)));
}

// How long a commit waits for another program that is putting the same file in place.
constexpr int kLockWaitMs = 10000;

// Takes the advisory lock that every program of ours holds on a working file from the check that it
// did not change to the rename that replaces it, waiting a while for another one that holds it.
void lockForReplacing(int descriptor, const QString& path) {
    QElapsedTimer waiting;
    waiting.start();
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw systemError(QStringLiteral("No se puede reservar «%1» para guardarlo: %2"), path);
        if (waiting.elapsed() > kLockWaitMs)
            throw DbError(QStringLiteral("Otro programa está guardando «%1» y no termina: los cambios no se "
                                         "han guardado en el disco. Vuelva a intentarlo.")
                              .arg(fileNameOf(path)));
        QThread::msleep(5);
    }
}

// Writes `image` enciphered in place of the file at `path`, provided the file there is still
// `expected` (none: still no file), and returns the identity of the file written. The archive is
// written under a temporary name first; the check and the rename then happen under the lock above,
// so that of two programs committing to one file at the same moment the later one finds it changed
// (FileChanged) instead of both being told it was saved. Throws DbError when it cannot be written.
FileIdentity replaceFile(const QString& path, const QByteArray& image, const QString& password,
                         const QString& member, const FileIdentity& expected) {
    const QFileInfo target(path);
    QTemporaryFile temporary(target.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open())
        throw DbError(QStringLiteral("No se puede escribir en la carpeta de «%1»: %2")
                          .arg(fileNameOf(path), temporary.errorString()));
    temporary.close();
    const QByteArray written = QFile::encodeName(temporary.fileName());
    const QByteArray native = QFile::encodeName(path);
    EncryptedDatabase::writeImage(temporary.fileName(), image, password,
                                  member.isEmpty() ? target.fileName() : member);
    struct stat info {};
    if (::lstat(written.constData(), &info) != 0)
        throw systemError(QStringLiteral("No se puede guardar «%1»: %2"), path);
    const FileIdentity identity = identityOf(info);

    if (!expected.exists) {
        // A new file: a hard link appears only where no file is, in one step.
        if (::link(written.constData(), native.constData()) == 0) {
            ::unlink(written.constData());
            temporary.setAutoRemove(false);
            return identity;
        }
        if (errno == EEXIST)
            throw FileChanged{};
        // A file system without hard links: the check as close to the rename as it can be.
        if (identityOf(path).exists)
            throw FileChanged{};
    } else {
        const int descriptor = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) {
            if (errno == ENOENT || errno == ELOOP)
                throw FileChanged{};
            throw systemError(QStringLiteral("No se puede abrir «%1» para guardarlo: %2"), path);
        }
        // Held until after the rename: closing the descriptor lets the next program in.
        const auto unlock = qScopeGuard([descriptor] { ::close(descriptor); });
        lockForReplacing(descriptor, path);
        struct stat held {};
        if (::fstat(descriptor, &held) != 0 || identityOf(held) != expected || identityOf(path) != expected)
            throw FileChanged{};
        if (::rename(written.constData(), native.constData()) == 0) {
            temporary.setAutoRemove(false);
            return identity;
        }
        throw systemError(QStringLiteral("No se puede guardar «%1»: %2"), path);
    }
    if (::rename(written.constData(), native.constData()) != 0)
        throw systemError(QStringLiteral("No se puede guardar «%1»: %2"), path);
    temporary.setAutoRemove(false);
    return identity;
}

// Writes the store's image when it changed since the file was written.
void writeIfChanged(Store& store, const QByteArray& image, bool rowsChanged) {
    const QMutexLocker locker(&store.mutex);
    const QByteArray counter = changeCounterOf(image);
    if (!rowsChanged && counter == store.counter)
        return; // nothing was written in it: the cheap answer for most commits
    store.counter = counter;
    const QByteArray digest = digestOf(image);
    if (digest == store.written)
        return;
    const auto changedOnDisk = [&store] {
        // What is there now is someone's too, and is not overwritten.
        store.stale = true;
        store.counter.clear();
        return DbError(
            QStringLiteral("Los cambios no se han guardado: el archivo «%1» ha cambiado en el disco "
                           "mientras estaba abierto (otro programa o una copia puesta en su lugar). "
                           "Cierre la ventana y vuelva a abrirla.")
                .arg(QDir::toNativeSeparators(store.path)));
    };
    if (store.stale || identityOf(store.path) != store.onDisk)
        throw changedOnDisk();
    try {
        store.onDisk = replaceFile(store.path, image, store.password, store.member, store.onDisk);
    } catch (const FileChanged&) {
        throw changedOnDisk();
    } catch (const DbError& error) {
        // The edit is done in memory; the next commit writes it again.
        store.counter.clear();
        throw DbError(
            QStringLiteral("Los cambios no se han podido guardar en el disco: %1").arg(error.message()));
    }
    store.written = digest;
}

// Writes what changed of the connection's enciphered databases.
void writeChanged(const QSqlDatabase& db, ConnectionState& state) {
    sqlite3* handle = handleOf(db);
    const qint64 changes = sqlite3_total_changes64(handle);
    const bool rowsChanged = changes != state.changesSeen;
    state.changesSeen = changes;
    for (const Kept& kept : std::as_const(state.kept)) {
        try {
            writeIfChanged(*kept.store, imageOf(handle, kept.schema), rowsChanged);
        } catch (const DbError&) {
            state.changesSeen = -1;
            throw;
        }
    }
}

std::shared_ptr<ConnectionState> stateOf(const QSqlDatabase& db, bool create) {
    const QMutexLocker locker(&statesMutex());
    std::shared_ptr<ConnectionState> state = states().value(db.connectionName()).lock();
    if (state || !create)
        return state;
    state = std::make_shared<ConnectionState>();
    states().insert(db.connectionName(), state);
    const QString name = db.connectionName();
    setAfterCommit(db, [state, name] { writeChanged(QSqlDatabase::database(name, false), *state); });
    return state;
}

// Registers `schema` of the connection as the store's database.
void keep(const QSqlDatabase& db, const QString& schema, const std::shared_ptr<Store>& store) {
    const std::shared_ptr<ConnectionState> state = stateOf(db, true);
    state->changesSeen = sqlite3_total_changes64(handleOf(db));
    state->kept.append({schema, store});
}

// Overwrites the bytes of a file that is no longer reachable by name.
void scrub(int descriptor) {
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || ::lseek(descriptor, 0, SEEK_SET) != 0)
        return;
    const qint64 size = qint64(info.st_size);
    const QByteArray zeros(64 * 1024, '\0');
    for (qint64 left = size; left > 0; left -= zeros.size())
        if (::write(descriptor, zeros.constData(), size_t(std::min<qint64>(left, zeros.size()))) < 0)
            return;
    ::fsync(descriptor);
}

// Enciphers a plain file in its place: its database image, or, when it does not read as a database
// (damaged), its bytes as they are, so that nothing of it stays on disk in clear and nothing makes
// it be tried again.
void takeOver(const QString& path, const QString& password) {
    refuseLink(path);
    // Opened first, without following a link, so that what is scrubbed is what was read.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    const auto closeIt = qScopeGuard([descriptor] {
        if (descriptor >= 0)
            ::close(descriptor);
    });
    QByteArray image;
    try {
        image = plainImage(path);
    } catch (const DbError&) {
        try {
            image = sys::readFile(path);
        } catch (const Error& error) {
            throw DbError(error.message());
        }
    }
    EncryptedDatabase::writeImage(path, image, password);
    scrub(descriptor);
    for (const char* leftover : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(leftover));
}

} // namespace

QString EncryptedDatabase::linkMessage(const QString& path) {
    return QStringLiteral("«%1» es un enlace a otro archivo y no un archivo de este programa: no se abre ni "
                          "se cambia nada a través del enlace, para no tocar el archivo al que apunta. "
                          "Quite el enlace de la carpeta %2.")
        .arg(fileNameOf(path), QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
}

bool EncryptedDatabase::isPlain(const QString& path) {
    if (isLink(path))
        return false;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(kPlainMagic.size()) == kPlainMagic;
}

QByteArray EncryptedDatabase::readImage(const QString& path, const QString& password) {
    refuseLink(path);
    if (!QFileInfo(path).isFile())
        throw DbError(QStringLiteral("No existe la base de datos «%1».").arg(fileNameOf(path)));
    if (isPlain(path))
        return plainImage(path);
    return decipheredImage(path, password, nullptr);
}

void EncryptedDatabase::writeImage(const QString& path, const QByteArray& image, const QString& password,
                                   const QString& member) {
    try {
        zip::create(path, {{member.isEmpty() ? fileNameOf(path) : member, QString(), image}}, password,
                    zip::Encryption::Aes256, zip::Compression::Fast);
    } catch (const zip::ZipError& error) {
        throw DbError(error.message());
    }
}

namespace {

// What a connection that writes the file at `path` joins: the store this process holds of it, or a
// new one read from the file (a plain file of an older version is taken over first). `join` connects
// to the store's shared memory database; the new store's database is filled and checked under the
// lock, so that no other connection ever sees it half-filled.
std::shared_ptr<Store> joinStore(const QString& path, const QString& password,
                                 const std::function<void(const Store&)>& join,
                                 const std::function<QByteArray(const QByteArray&)>& fill) {
    const QString key = keyOf(path);
    refuseLink(path);
    QMutexLocker locker(&storesMutex());
    if (std::shared_ptr<Store> live = stores().value(key).lock()) {
        const QMutexLocker storeLocker(&live->mutex);
        // A file replaced on disk since (a copy moved over it) is read anew; the connections of the
        // old store keep it, and can no longer write it.
        if (!live->stale && identityOf(key) == live->onDisk) {
            join(*live);
            return live;
        }
        live->stale = true;
    }
    auto store = std::make_shared<Store>();
    store->path = key;
    store->password = password;
    store->memoryName = QStringLiteral("tz-") + QUuid::createUuid().toString(QUuid::Id128);
    QByteArray image;
    if (QFileInfo(path).isFile()) {
        if (EncryptedDatabase::isPlain(path))
            takeOver(path, password);
        removeUnfinishedWrites(path);
        // Copies kept aside by an older version; one that cannot be enciphered now never keeps the
        // file itself from opening.
        EncryptedDatabase::encipherPlainFiles(QFileInfo(path).absolutePath(), {fileNameOf(path) + u'*'},
                                              password);
        // Taken before reading: a file replaced meanwhile is then found changed by the first commit.
        store->onDisk = identityOf(path);
        image = decipheredImage(path, password, &store->member);
    }
    if (store->member.isEmpty())
        store->member = fileNameOf(path);
    join(*store);
    // Copied in, the image differs from the file's in header fields that say nothing of its content:
    // the copy is what later images are told apart from.
    const QByteArray filled = fill(image);
    if (!image.isEmpty()) {
        store->written = digestOf(filled);
        store->counter = changeCounterOf(filled);
    }
    stores().insert(key, store);
    return store;
}

} // namespace

QSqlDatabase EncryptedDatabase::open(const QString& path, const QString& password,
                                     const QString& connectionName, Mode mode) {
    const bool readOnly = mode == Mode::ReadOnly;
    refuseLink(path);
    if (!QFileInfo(path).isFile() && readOnly)
        throw DbError(QStringLiteral("No existe la base de datos «%1».").arg(fileNameOf(path)));
    QSqlDatabase db;
    try {
        if (readOnly) {
            if (isPlain(path))
                takeOver(path, password);
            db = openInMemory(connectionName);
            loadImage(handleOf(db), QStringLiteral("main"), decipheredImage(path, password, nullptr), true,
                      path);
            quickCheck(db, QStringLiteral("main"), path);
        } else {
            const std::shared_ptr<Store> store = joinStore(
                path, password,
                [&](const Store& joined) { db = openSharedMemory(joined.memoryName, connectionName); },
                [&](const QByteArray& image) {
                    fillShared(handleOf(db), QStringLiteral("main"), image, path);
                    if (!image.isEmpty())
                        quickCheck(db, QStringLiteral("main"), path);
                    return imageOf(handleOf(db), QStringLiteral("main"));
                });
            keep(db, QStringLiteral("main"), store);
        }
        // No journal of it ever reaches the disk.
        run(db, QStringLiteral("PRAGMA journal_mode = MEMORY"));
        if (readOnly)
            run(db, QStringLiteral("PRAGMA query_only = 1"));
    } catch (...) {
        db = QSqlDatabase();
        close(connectionName);
        throw;
    }
    return db;
}

void EncryptedDatabase::attach(const QSqlDatabase& db, const QString& schema, const QString& path,
                               const QString& password, Mode mode) {
    const bool readOnly = mode == Mode::ReadOnly;
    refuseLink(path);
    if (!QFileInfo(path).isFile() && readOnly)
        throw DbError(QStringLiteral("No existe la base de datos «%1».").arg(fileNameOf(path)));
    const QString name = checkedIdentifier(schema);
    if (readOnly) {
        // The file as it is: what was last committed to it (a plain one is not changed).
        const QByteArray image = isPlain(path) ? plainImage(path) : decipheredImage(path, password, nullptr);
        run(db, QStringLiteral("ATTACH DATABASE ':memory:' AS %1").arg(name));
        try {
            loadImage(handleOf(db), schema, image, true, path);
            quickCheck(db, schema, path);
        } catch (...) {
            run(db, QStringLiteral("DETACH DATABASE %1").arg(name));
            throw;
        }
        return;
    }
    bool attached = false;
    try {
        const std::shared_ptr<Store> store = joinStore(
            path, password,
            [&](const Store& joined) {
                run(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(name),
                    {sharedMemoryUri(joined.memoryName)});
                attached = true;
            },
            [&](const QByteArray& image) {
                fillShared(handleOf(db), schema, image, path);
                if (!image.isEmpty())
                    quickCheck(db, schema, path);
                return imageOf(handleOf(db), schema);
            });
        keep(db, schema, store);
    } catch (...) {
        if (attached)
            run(db, QStringLiteral("DETACH DATABASE %1").arg(name));
        throw;
    }
}

void EncryptedDatabase::detach(const QSqlDatabase& db, const QString& schema) {
    if (const std::shared_ptr<ConnectionState> state = stateOf(db, false))
        state->kept.removeIf([&schema](const Kept& kept) { return kept.schema == schema; });
    run(db, QStringLiteral("DETACH DATABASE %1").arg(checkedIdentifier(schema)));
}

QString EncryptedDatabase::pathOf(const QSqlDatabase& db, const QString& schema) {
    if (const std::shared_ptr<ConnectionState> state = stateOf(db, false))
        for (const Kept& kept : std::as_const(state->kept))
            if (kept.schema == schema)
                return kept.store->path;
    return {};
}

void EncryptedDatabase::check(const QString& path, const QString& password) {
    refuseLink(path);
    const QString name = QStringLiteral("tz-check-") + QUuid::createUuid().toString(QUuid::Id128);
    try {
        {
            const QSqlDatabase db = openInMemory(name);
            loadImage(handleOf(db), QStringLiteral("main"), decipheredImage(path, password, nullptr), true,
                      path);
            quickCheck(db, QStringLiteral("main"), path);
        }
        close(name);
    } catch (...) {
        close(name);
        throw;
    }
}

void EncryptedDatabase::writeCopy(const QSqlDatabase& db, const QString& schema, const QString& to,
                                  const QString& password) {
    writeImage(to, imageOf(handleOf(db), schema), password);
}

void EncryptedDatabase::copyEnciphered(const QString& from, const QString& to, const QString& password) {
    refuseLink(from);
    if (!QFileInfo(from).isFile())
        throw DbError(QStringLiteral("No existe la base de datos «%1».").arg(QDir::toNativeSeparators(from)));
    if (isPlain(from)) {
        writeImage(to, plainImage(from), password, fileNameOf(from));
        return;
    }
    try {
        sys::copyFileAtomically(from, to);
    } catch (const Error& error) {
        throw DbError(error.message());
    }
}

QStringList EncryptedDatabase::encipherPlainFiles(const QString& folder, const QStringList& nameFilters,
                                                  const QString& password) {
    QStringList taken;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(nameFilters, QDir::Files | QDir::NoSymLinks | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        if (!isPlain(path))
            continue;
        try {
            takeOver(path, password);
            taken.append(name);
        } catch (const DbError&) {
            // Left as it is (it could not be written enciphered); the others are still taken over.
        }
    }
    return taken;
}

} // namespace tz::db
