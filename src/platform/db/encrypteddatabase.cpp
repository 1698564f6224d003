#include "platform/db/encrypteddatabase.h"

#include "platform/db/database.h"
#include "platform/db/memoryfiles.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/zip/zip.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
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
#include <thread>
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

// Nothing is ever read, written or taken over through a link where a database file should be: the
// file it points to may be anyone's. Nor is a FIFO, socket, device or folder standing there opened:
// its opening or reading could wait for ever.
void refuseLink(const QString& path) {
    switch (sys::entryKind(path)) {
    case sys::EntryKind::Link:
        throw DbError(EncryptedDatabase::linkMessage(path));
    case sys::EntryKind::Special:
    case sys::EntryKind::Folder:
        throw DbError(sys::specialFileMessage(path));
    case sys::EntryKind::Missing:
    case sys::EntryKind::RegularFile:
        break;
    }
}

// Why a store's edits are not written: the file was replaced on disk while it was open here.
QString changedOnDiskMessage(const QString& path) {
    return QStringLiteral("Los cambios no se han guardado: el archivo «%1» ha cambiado en el disco mientras "
                          "estaba abierto (otro programa o una copia puesta en su lugar). Cierre la ventana "
                          "y vuelva a abrirla.")
        .arg(QDir::toNativeSeparators(path));
}

// A failed write on its way to the write-failure handler in the application's thread. A caller that
// waits for the write and tells the failure itself marks it told first, and the handler is then not
// told: whatever the order of the writer and the caller, one failure is told once.
struct Notice {
    std::atomic<bool> told{false};
};

// One enciphered file while this process holds it open: its database lives in a memory file of ours,
// which every connection of the process to the file opens or attaches, so that they all see one
// database as they would with a file. A commit that changed it hands the state it left to the store's
// writer, which enciphers it and puts it in place of the file in the background, one state after
// another; a state still waiting when a later one comes is replaced by it. The store goes when the
// last connection closes, once its file holds the last state or why it could not is told.
struct Store {
    QString path;
    QString password;
    QString member;
    std::shared_ptr<MemoryFile> file;

    // What follows is shared with the writer.
    std::mutex mutex;
    std::condition_variable moved;         // a state was handed over, or a write ended
    std::optional<MemorySnapshot> pending; // the state waiting to be written
    quint64 pendingState = 0;              // which state `pending` is, counted as they are taken
    quint64 takenStates = 0;               // how many changed states were taken from the memory file
    bool writing = false;
    FileIdentity onDisk;            // the file as this store last read or wrote it
    bool stale = false;             // the file was replaced under it: it is never written again
    QString failure;                // why the last state handed over is not in the file; empty once it is
    quint64 failedState = 0;        // which state `failure` is about
    bool failureTold = false;       // the failure reached someone (the handler, a commit or a flush)
    std::shared_ptr<Notice> notice; // the failure on its way to the handler
    int reporters = 0;              // callers waiting for the writer that tell its failure themselves
    bool stopping = false;
    std::thread writer;

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store();

    // Hands `state` to the writer, started the first time (the mutex is held): a state just taken
    // from the memory file when `changed`, else the last one taken, written again.
    void hand(MemorySnapshot state, bool changed);
    // Waits until the writer has nothing left to write (the mutex is held). A caller that `reports`
    // tells a failure itself, and the writer leaves it to it.
    void settle(std::unique_lock<std::mutex>& lock, bool reports);
    // The failure is told by a caller: the handler is no longer to be told of it.
    void toldByCaller() {
        failureTold = true;
        if (notice)
            notice->told = true;
    }
    // The writer's thread.
    void writeBack();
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
    QList<Kept> kept; // written back after its commits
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

// Runs `read` on the archive at `path`, telling a wrong password and a damaged archive as such.
template <typename Read> auto readingArchive(const QString& path, Read read) -> decltype(read()) {
    try {
        return read();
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

// The image deciphered straight into `storage` (see zip::readOnlyMemberAes256); returns its size.
qint64 decipherInto(const QString& path, const QString& password, const std::function<char*(qint64)>& storage,
                    QString* member) {
    return readingArchive(path, [&] { return zip::readOnlyMemberAes256(path, password, storage, member); });
}

QByteArray decipheredImage(const QString& path, const QString& password, QString* member) {
    return readingArchive(path, [&] { return zip::readOnlyMemberAes256(path, password, member); });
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
    if (QString reason; !sys::createNamedTemporary(temporary, &reason))
        throw DbError(
            QStringLiteral("No se puede escribir en la carpeta de «%1»: %2").arg(fileNameOf(path), reason));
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

// Who is told, in the application's thread, when a state could not be written in the background.
// Never destroyed: a store still open when the program ends goes after the other statics.
std::mutex& handlerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::function<void(const QString&)>& failureHandler() {
    static auto* handler = new std::function<void(const QString&)>;
    return *handler;
}

// Sends the message to the handler, in the application's thread, unless a caller tells it first (the
// notice returned); none when there is no one to tell.
std::shared_ptr<Notice> tellFailure(const QString& message) {
    std::function<void(const QString&)> handler;
    {
        const std::lock_guard lock(handlerMutex());
        handler = failureHandler();
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (!handler || !application)
        return {};
    auto notice = std::make_shared<Notice>();
    QMetaObject::invokeMethod(
        application,
        [handler, message, notice] {
            if (!notice->told.exchange(true))
                handler(message);
        },
        Qt::QueuedConnection);
    return notice;
}

// Who watches the writers and their callers meet (tests that need one order of them).
std::mutex& observerMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
EncryptedDatabase::WriteObserver& writeObserver() {
    static auto* observer = new EncryptedDatabase::WriteObserver;
    return *observer;
}
void observe(const QString& path, EncryptedDatabase::WriteStep step) {
    EncryptedDatabase::WriteObserver observer;
    {
        const std::lock_guard lock(observerMutex());
        observer = writeObserver();
    }
    if (observer)
        observer(path, step);
}

// Why the files of stores that have gone could not hold their last state, by path, until the file is
// opened again: a copy taken of such a file is not what its window last showed.
std::mutex& unsavedMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
QHash<QString, QString>& unsaved() {
    static auto* byPath = new QHash<QString, QString>;
    return *byPath;
}

Store::~Store() {
    std::unique_lock lock(mutex);
    // What was committed and never taken by a commit of ours (or could not be written) goes now.
    if (file && !stale) {
        MemoryFile::Change change = file->takeChange();
        if (change.changed)
            hand(std::move(change.snapshot), true);
        else if (!failure.isEmpty() && !writing && !pending)
            hand(file->lastTaken(), false);
    }
    stopping = true;
    moved.notify_all();
    lock.unlock();
    if (writer.joinable())
        writer.join();
    if (failure.isEmpty())
        return;
    {
        const std::lock_guard unsavedLock(unsavedMutex());
        unsaved().insert(path, failure);
    }
    if (!failureTold && !tellFailure(failure))
        qWarning().noquote() << failure;
}

void Store::hand(MemorySnapshot state, bool changed) {
    pending = std::move(state);
    if (changed)
        ++takenStates;
    pendingState = takenStates;
    if (!writer.joinable())
        writer = std::thread([this] { writeBack(); });
    moved.notify_all();
}

void Store::settle(std::unique_lock<std::mutex>& lock, bool reports) {
    if (pending || writing) {
        reporters += reports ? 1 : 0;
        observe(path, EncryptedDatabase::WriteStep::CallerWaits);
        moved.wait(lock, [this] { return !pending && !writing; });
        reporters -= reports ? 1 : 0;
    }
    if (reports && !failure.isEmpty())
        toldByCaller();
}

void Store::writeBack() {
    std::unique_lock lock(mutex);
    for (;;) {
        moved.wait(lock, [this] { return pending || stopping; });
        if (!pending)
            return;
        const MemorySnapshot state = std::move(*pending);
        const quint64 number = pendingState;
        pending.reset();
        if (stale)
            continue;
        writing = true;
        const FileIdentity expected = onDisk;
        lock.unlock();
        observe(path, EncryptedDatabase::WriteStep::Writing);
        FileIdentity written;
        bool changedOnDisk = false;
        QString error;
        try {
            written = replaceFile(path, state.bytes(), password, member, expected);
        } catch (const FileChanged&) {
            changedOnDisk = true;
        } catch (const Error& e) {
            error = e.message();
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("no queda memoria para guardar «%1».").arg(fileNameOf(path));
        } catch (...) {
            error = QStringLiteral("error inesperado al guardar «%1».").arg(fileNameOf(path));
        }
        lock.lock();
        writing = false;
        // A state that failed again is the failure already told, not a new one.
        const bool toldBefore = failureTold && !failure.isEmpty() && failedState == number;
        if (changedOnDisk) {
            // What is there now is someone's too, and is not overwritten.
            stale = true;
            pending.reset();
            failure = changedOnDiskMessage(path);
        } else if (!error.isEmpty()) {
            // The state stays in memory; the next commit, or the closing, writes it again.
            failure = QStringLiteral("Los cambios no se han podido guardar en el disco: %1").arg(error);
        } else {
            onDisk = written;
            failure.clear();
        }
        failedState = number;
        if (!toldBefore) {
            failureTold = false;
            notice.reset();
        }
        // A later state waiting to be written makes this one's failure no one's concern; a caller
        // waiting for this one tells it.
        if (!failure.isEmpty() && !failureTold && !pending && reporters == 0) {
            notice = tellFailure(failure);
            failureTold = notice != nullptr;
        }
        moved.notify_all();
        lock.unlock();
        observe(path, EncryptedDatabase::WriteStep::Written);
        lock.lock();
    }
}

// The size up to which a commit writes the file before it returns (a few hundredths of a second).
constexpr qint64 kWrittenAtOnce = 2 << 20;

// Hands what a commit changed of the store's database to its writer. A file replaced on disk since
// it was last read or written is never overwritten: the commit is told. So is a failure of an earlier
// write that no one was told of.
void commitTo(Store& store) {
    MemoryFile::Change change = store.file->takeChange();
    std::unique_lock lock(store.mutex);
    const bool idle = !store.pending && !store.writing;
    const bool retry = !store.failure.isEmpty() && idle && !store.stale;
    bool waited = false;
    if (change.changed || retry) {
        if (store.stale)
            throw DbError(changedOnDiskMessage(store.path));
        // With nothing on its way to the file, the file must be the one last written or read.
        if (idle && identityOf(store.path) != store.onDisk) {
            store.stale = true;
            throw DbError(changedOnDiskMessage(store.path));
        }
        MemorySnapshot state = change.changed ? std::move(change.snapshot) : store.file->lastTaken();
        const qint64 size = state.size();
        store.hand(std::move(state), change.changed);
        // A small file is written before the commit returns, since that costs little: a crash then
        // loses at most the commit in progress. So is a file that is not there yet: whoever looks for
        // it on disk finds it. A large one is written in the background, and the commit costs what it
        // wrote.
        waited = size <= kWrittenAtOnce || !store.onDisk.exists;
        if (waited)
            store.settle(lock, true);
    }
    if (!store.failure.isEmpty() && (waited || !store.failureTold)) {
        store.toldByCaller();
        throw DbError(store.failure);
    }
}

// Hands what changed of the connection's enciphered databases to their writers.
void writeChanged(const ConnectionState& state) {
    for (const Kept& kept : state.kept)
        commitTo(*kept.store);
}

// Waits until every state committed in this process to the file at `path` has been handled by its
// writer; returns why the last of them is not in the file, if it is not. A caller that `reports` tells
// that itself.
QString settle(const QString& path, bool reports) {
    const QString key = keyOf(path);
    std::shared_ptr<Store> store;
    {
        const QMutexLocker locker(&storesMutex());
        store = stores().value(key).lock();
    }
    if (!store) {
        const std::lock_guard lock(unsavedMutex());
        return unsaved().value(key);
    }
    std::unique_lock lock(store->mutex);
    store->settle(lock, reports);
    return store->failure;
}

std::shared_ptr<ConnectionState> stateOf(const QSqlDatabase& db, bool create) {
    const QMutexLocker locker(&statesMutex());
    std::shared_ptr<ConnectionState> state = states().value(db.connectionName()).lock();
    if (state || !create)
        return state;
    state = std::make_shared<ConnectionState>();
    states().insert(db.connectionName(), state);
    setAfterCommit(db, [state] { writeChanged(*state); });
    return state;
}

// Registers `schema` of the connection as the store's database.
void keep(const QSqlDatabase& db, const QString& schema, const std::shared_ptr<Store>& store) {
    stateOf(db, true)->kept.append({schema, store});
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
    // Never through a link, never a FIFO or a device.
    QFile file(path);
    return sys::openRegularFile(file, QIODevice::ReadOnly) && file.read(kPlainMagic.size()) == kPlainMagic;
}

QByteArray EncryptedDatabase::readImage(const QString& path, const QString& password) {
    refuseLink(path);
    settle(path, false);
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
// to the store's memory file and `check` checks what it holds through that connection; a new store is
// whole before anyone joins it, and is known to the others only once checked.
std::shared_ptr<Store> joinStore(const QString& path, const QString& password,
                                 const std::function<void(const Store&)>& join,
                                 const std::function<void()>& check) {
    const QString key = keyOf(path);
    refuseLink(path);
    QMutexLocker locker(&storesMutex());
    if (std::shared_ptr<Store> live = stores().value(key).lock()) {
        std::unique_lock storeLock(live->mutex);
        // What is on its way to the file is there first: the file is then the one last written.
        live->settle(storeLock, false);
        // A file replaced on disk since (a copy moved over it) is read anew; the connections of the
        // old store keep it, and can no longer write it.
        if (!live->stale && identityOf(key) == live->onDisk) {
            storeLock.unlock();
            join(*live);
            return live;
        }
        live->stale = true;
    }
    auto store = std::make_shared<Store>();
    store->path = key;
    store->password = password;
    std::shared_ptr<sys::LargeBlock> block;
    qint64 imageSize = 0;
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
        // Deciphered straight into the block that becomes the memory file's pages (rounded up to
        // whole pages).
        imageSize = decipherInto(
            path, password,
            [&block](qint64 size) {
                block = sys::LargeBlock::allocate(size_t((size + 4095) / 4096 * 4096));
                return block->data();
            },
            &store->member);
        if (imageSize > 0 && imageSize < 100)
            damaged(path, QStringLiteral("el archivo está incompleto."));
    }
    if (store->member.isEmpty())
        store->member = fileNameOf(path);
    store->file = MemoryFile::create(std::move(block), imageSize);
    join(*store);
    if (QFileInfo(path).isFile())
        check();
    {
        const std::lock_guard lock(unsavedMutex());
        unsaved().remove(key);
    }
    stores().insert(key, store);
    return store;
}

} // namespace

QSqlDatabase EncryptedDatabase::open(const QString& path, const QString& password,
                                     const QString& connectionName, Mode mode) {
    const bool readOnly = mode == Mode::ReadOnly;
    refuseLink(path);
    if (readOnly)
        settle(path, false);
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
                [&](const Store& joined) { db = openUri(joined.file->uri(), connectionName); },
                [&] { quickCheck(db, QStringLiteral("main"), path); });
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
    if (readOnly)
        settle(path, false);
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
                run(db, QStringLiteral("ATTACH DATABASE ? AS %1").arg(name), {joined.file->uri()});
                attached = true;
            },
            [&] { quickCheck(db, schema, path); });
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
    settle(path, false);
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

void EncryptedDatabase::flush(const QString& path) {
    if (const QString failure = settle(path, true); !failure.isEmpty())
        throw DbError(failure);
}

void EncryptedDatabase::setWriteFailureHandler(std::function<void(const QString&)> handler) {
    const std::lock_guard lock(handlerMutex());
    failureHandler() = std::move(handler);
}

void EncryptedDatabase::setWriteObserver(WriteObserver observer) {
    const std::lock_guard lock(observerMutex());
    writeObserver() = std::move(observer);
}

void EncryptedDatabase::writeCopy(const QSqlDatabase& db, const QString& schema, const QString& to,
                                  const QString& password) {
    writeImage(to, imageOf(handleOf(db), schema), password);
}

void EncryptedDatabase::copyEnciphered(const QString& from, const QString& to, const QString& password) {
    refuseLink(from);
    flush(from);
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
