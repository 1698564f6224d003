/*
 * Keeps SQLite database files in memory as fixed-size chunks, through a file system registered
 * with SQLite under its own name, so that a database can be read and committed without touching
 * the disk. MemoryFile::create lays an image out as chunks under a unique name kept in a registry,
 * and connections reach it through uri(); their journals and temporary files are private and live
 * only while open. Each write copies a chunk that is shared with the last snapshot and records it,
 * so takeChange() can tell whether a commit changed anything besides header counters and hand over
 * a snapshot that shares the untouched chunks. Connections that open the same name share one
 * MemoryFileData, and their locks follow SQLite's own memory databases.
 */
#include "platform/db/memoryfiles.h"

#include "platform/sys/memory.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <QHash>
#include <QUuid>
#include <sqlite3.h>

namespace tz::db {

namespace {

using Chunk = MemorySnapshot::Chunk;
constexpr qint64 kChunk = MemorySnapshot::kChunk;
constexpr char kFileSystemName[] = "tz-memoria";

// Rounds up: a size one byte past a whole chunk needs two chunks, and a size of 0 needs none.
qsizetype chunksFor(qint64 size) {
    return qsizetype((size + kChunk - 1) / kChunk);
}

// The header fields that SQLite changes on every write transaction whatever it writes: the change
// counter (offset 24) and the version-valid-for number with the library version (92 to 99).
bool sameApartFromCounters(const Chunk& a, const Chunk& b) {
    // Compares bytes 0 to 23, 28 to 91 and 100 to the chunk's end, skipping the four counter bytes
    // at 24 and the eight at 92, so a chunk must hold at least the 100-byte header.
    return std::memcmp(a.bytes, b.bytes, 24) == 0 && std::memcmp(a.bytes + 28, b.bytes + 28, 92 - 28) == 0 &&
           std::memcmp(a.bytes + 100, b.bytes + 100, size_t(kChunk - 100)) == 0;
}

} // namespace

// One memory file: its chunks, and how the connections that opened it hold it.
struct MemoryFileData {
    // Guards every field below; mutable so that const readers such as lastTaken() can lock it.
    // current() does not lock, so its callers must hold it.
    mutable std::mutex mutex;
    QByteArray name; // empty for a connection's private journal or temporary file
    // Bytes past size read as absent; chunks always holds chunksFor(size) entries after a write or
    // truncate.
    qint64 size = 0;
    // A null entry stands for a chunk of zeros that was never written.
    std::vector<std::shared_ptr<Chunk>> chunks;
    // The last snapshot taken, and which chunks were written since.
    qint64 baseSize = 0;
    // Holding these pointers keeps each snapshotted chunk's use count above one, which makes
    // writable() copy it before a write instead of changing the snapshot.
    std::vector<std::shared_ptr<const Chunk>> base;
    std::vector<qsizetype> written;
    // Keeps `written` free of duplicates: an index is listed once however often its chunk is
    // written.
    std::vector<bool> isWritten;
    // Locks of the connections, as SQLite's own memory databases count them.
    int readers = 0;
    int writers = 0;
    // Counts connections holding EXCLUSIVE; takeChange() reads it to see that a commit is still
    // under way.
    int exclusive = 0;

    void markWritten(qsizetype index) {
        if (qsizetype(isWritten.size()) <= index)
            isWritten.resize(size_t(index) + 1, false);
        if (!isWritten[size_t(index)]) {
            isWritten[size_t(index)] = true;
            written.push_back(index);
        }
    }
    // The chunk made private to the file before it is written: shared with a snapshot, it is copied.
    Chunk& writable(qsizetype index) {
        std::shared_ptr<Chunk>& chunk = chunks[size_t(index)];
        if (!chunk)
            chunk = std::make_shared<Chunk>(Chunk{});
        else if (chunk.use_count() > 1)
            chunk = std::make_shared<Chunk>(*chunk);
        markWritten(index);
        return *chunk;
    }
    // Shares the chunks rather than copying them; a later write copies them in writable(), so the
    // snapshot keeps this state.
    MemorySnapshot current() const {
        MemorySnapshot out;
        out.m_size = size;
        out.m_chunks.assign(chunks.begin(), chunks.end());
        return out;
    }
};

namespace {

// The open file of one connection: what SQLite keeps in the space it gives us.
struct Handle {
    // Must stay first, so that the sqlite3_file pointer SQLite passes can be cast to Handle;
    // SQLite allocates sizeof(Handle) bytes for it.
    sqlite3_file base;
    std::shared_ptr<MemoryFileData> data;
    // The lock level this connection holds, which decides the counters that fileLock and
    // fileUnlock move.
    int lock = SQLITE_LOCK_NONE;
};

MemoryFileData& dataOf(sqlite3_file* file) {
    return *reinterpret_cast<Handle*>(file)->data;
}

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}
// The shared files by name.
QHash<QByteArray, std::weak_ptr<MemoryFileData>>& registry() {
    static QHash<QByteArray, std::weak_ptr<MemoryFileData>> byName;
    return byName;
}

int fileClose(sqlite3_file* file) {
    // Runs the destructor of the Handle built by placement new in fsOpen, dropping this
    // connection's share of the data; the memory itself belongs to SQLite.
    reinterpret_cast<Handle*>(file)->~Handle();
    return SQLITE_OK;
}

// Copies chunk by chunk and gives zeros for null chunks. A read that reaches past the size is
// zero-filled and reported as a short read, as SQLite expects: with size 100, reading 50 bytes at
// 80 copies 20, zeroes 30 and returns SQLITE_IOERR_SHORT_READ.
int fileRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    MemoryFileData& d = dataOf(file);
    const std::lock_guard lock(d.mutex);
    auto* out = static_cast<char*>(buffer);
    qint64 done = 0;
    while (done < amount && offset + done < d.size) {
        const qint64 at = offset + done;
        const qsizetype index = qsizetype(at / kChunk);
        const qint64 within = at % kChunk;
        const qint64 count = std::min({qint64(amount) - done, kChunk - within, d.size - at});
        if (const std::shared_ptr<Chunk>& chunk = d.chunks[size_t(index)])
            std::memcpy(out + done, chunk->bytes + within, size_t(count));
        else
            std::memset(out + done, 0, size_t(count));
        done += count;
    }
    if (done < amount) {
        std::memset(out + done, 0, size_t(amount - done));
        return SQLITE_IOERR_SHORT_READ;
    }
    return SQLITE_OK;
}

int fileWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    MemoryFileData& d = dataOf(file);
    const std::lock_guard lock(d.mutex);
    const qint64 end = offset + amount;
    // Growing adds null entries, so a write far past the end leaves the gap reading as zeros
    // without allocating it.
    if (chunksFor(end) > qsizetype(d.chunks.size()))
        d.chunks.resize(size_t(chunksFor(end)));
    const auto* in = static_cast<const char*>(buffer);
    for (qint64 done = 0; done < amount;) {
        const qint64 at = offset + done;
        const qsizetype index = qsizetype(at / kChunk);
        const qint64 within = at % kChunk;
        // A write that straddles a chunk boundary is split: the first pass fills up to the
        // boundary, the next starts at offset 0 of the following chunk.
        const qint64 count = std::min(qint64(amount) - done, kChunk - within);
        std::memcpy(d.writable(index).bytes + within, in + done, size_t(count));
        done += count;
    }
    d.size = std::max(d.size, end);
    return SQLITE_OK;
}

int fileTruncate(sqlite3_file* file, sqlite3_int64 size) {
    MemoryFileData& d = dataOf(file);
    const std::lock_guard lock(d.mutex);
    // Only shrinks: a larger size is left for a later write to reach.
    if (size >= d.size)
        return SQLITE_OK;
    d.chunks.resize(size_t(chunksFor(size)));
    // Zeroes the cut tail of the kept last chunk so a later growth reads zeros there; a null chunk
    // is already zeros and a size on a chunk boundary leaves no tail.
    if (const qint64 within = size % kChunk; within > 0 && d.chunks.back()) {
        Chunk& last = d.writable(qsizetype(d.chunks.size()) - 1);
        std::memset(last.bytes + within, 0, size_t(kChunk - within));
    }
    d.size = size;
    return SQLITE_OK;
}

// Nothing to make durable: the disk writes are done elsewhere from snapshots.
int fileSync(sqlite3_file*, int) {
    return SQLITE_OK;
}

int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    MemoryFileData& d = dataOf(file);
    const std::lock_guard lock(d.mutex);
    *size = d.size;
    return SQLITE_OK;
}

// The locks of SQLite's own memory databases: one writer, and a commit only when no one else reads.
int fileLock(sqlite3_file* file, int level) {
    auto* handle = reinterpret_cast<Handle*>(file);
    MemoryFileData& d = *handle->data;
    // Asking for a level already held, or a lower one, changes nothing.
    if (level <= handle->lock)
        return SQLITE_OK;
    const std::lock_guard lock(d.mutex);
    switch (level) {
    case SQLITE_LOCK_SHARED:
        if (d.writers > 0)
            return SQLITE_BUSY;
        ++d.readers;
        break;
    case SQLITE_LOCK_RESERVED:
    case SQLITE_LOCK_PENDING:
        if (handle->lock == SQLITE_LOCK_SHARED) {
            if (d.writers > 0)
                return SQLITE_BUSY;
            d.writers = 1;
        }
        break;
    default: // SQLITE_LOCK_EXCLUSIVE
        if (d.readers > 1)
            return SQLITE_BUSY;
        // Going straight from SHARED to EXCLUSIVE takes the writer slot as RESERVED would.
        if (handle->lock == SQLITE_LOCK_SHARED)
            d.writers = 1;
        ++d.exclusive;
        break;
    }
    handle->lock = level;
    return SQLITE_OK;
}

// Undoes the counters of every level being left: EXCLUSIVE, then the writer slot for anything
// above SHARED, then the reader when dropping to NONE.
int fileUnlock(sqlite3_file* file, int level) {
    auto* handle = reinterpret_cast<Handle*>(file);
    MemoryFileData& d = *handle->data;
    if (level >= handle->lock)
        return SQLITE_OK;
    const std::lock_guard lock(d.mutex);
    if (handle->lock == SQLITE_LOCK_EXCLUSIVE)
        --d.exclusive;
    if (handle->lock > SQLITE_LOCK_SHARED)
        --d.writers;
    if (level == SQLITE_LOCK_NONE)
        --d.readers;
    handle->lock = level;
    return SQLITE_OK;
}

int fileCheckReservedLock(sqlite3_file* file, int* reserved) {
    MemoryFileData& d = dataOf(file);
    const std::lock_guard lock(d.mutex);
    *reserved = d.writers > 0 ? 1 : 0;
    return SQLITE_OK;
}

// Answers only the name query, with a string from SQLite's allocator as it requires;
// SQLITE_NOTFOUND lets SQLite treat every other control as unsupported.
int fileControl(sqlite3_file*, int operation, void* argument) {
    if (operation == SQLITE_FCNTL_VFSNAME) {
        *static_cast<char**>(argument) = sqlite3_mprintf("%s", kFileSystemName);
        return SQLITE_OK;
    }
    return SQLITE_NOTFOUND;
}

int fileSectorSize(sqlite3_file*) {
    return 1024;
}

// Declares writes atomic, ordered and safe to append, which holds for memory and lets SQLite do
// less journal work.
int fileDeviceCharacteristics(sqlite3_file*) {
    return SQLITE_IOCAP_ATOMIC | SQLITE_IOCAP_POWERSAFE_OVERWRITE | SQLITE_IOCAP_SAFE_APPEND |
           SQLITE_IOCAP_SEQUENTIAL;
}

// Version 1 leaves the shared-memory and memory-map entries unused, so write-ahead logging is not
// offered.
const sqlite3_io_methods kFileMethods = {
    1,
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

sqlite3_vfs* defaultFileSystem(sqlite3_vfs* ours) {
    // pAppData holds the default file system found at registration; the non-file services below
    // are passed through to it.
    return static_cast<sqlite3_vfs*>(ours->pAppData);
}

// A database file by its registered name; every other file (a journal, a temporary file) is the
// connection's own, in memory, gone when it is closed.
int fsOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    std::shared_ptr<MemoryFileData> data;
    if ((flags & SQLITE_OPEN_MAIN_DB) && name) {
        const std::lock_guard lock(registryMutex());
        data = registry().value(QByteArray(name)).lock();
        if (!data) {
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
    } else {
        data = std::make_shared<MemoryFileData>();
    }
    auto* handle = new (file) Handle{};
    handle->data = std::move(data);
    file->pMethods = &kFileMethods;
    if (outFlags)
        *outFlags = flags;
    return SQLITE_OK;
}

// Nothing to delete: private files go with their handle and shared ones with their last holder.
int fsDelete(sqlite3_vfs*, const char*, int) {
    return SQLITE_OK;
}

// Only a live registered name exists, so a journal is never found and SQLite never sees a journal
// left to roll back.
int fsAccess(sqlite3_vfs*, const char* name, int, int* result) {
    const std::lock_guard lock(registryMutex());
    *result = name && !registry().value(QByteArray(name)).expired() ? 1 : 0;
    return SQLITE_OK;
}

int fsFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_snprintf(size, out, "%s", name);
    return SQLITE_OK;
}

void* fsDlOpen(sqlite3_vfs* vfs, const char* path) {
    return defaultFileSystem(vfs)->xDlOpen(defaultFileSystem(vfs), path);
}
void fsDlError(sqlite3_vfs* vfs, int size, char* message) {
    defaultFileSystem(vfs)->xDlError(defaultFileSystem(vfs), size, message);
}
void (*fsDlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
    return defaultFileSystem(vfs)->xDlSym(defaultFileSystem(vfs), library, symbol);
}
void fsDlClose(sqlite3_vfs* vfs, void* library) {
    defaultFileSystem(vfs)->xDlClose(defaultFileSystem(vfs), library);
}
int fsRandomness(sqlite3_vfs* vfs, int size, char* out) {
    return defaultFileSystem(vfs)->xRandomness(defaultFileSystem(vfs), size, out);
}
int fsSleep(sqlite3_vfs* vfs, int microseconds) {
    return defaultFileSystem(vfs)->xSleep(defaultFileSystem(vfs), microseconds);
}
int fsCurrentTime(sqlite3_vfs* vfs, double* now) {
    return defaultFileSystem(vfs)->xCurrentTime(defaultFileSystem(vfs), now);
}
int fsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return defaultFileSystem(vfs)->xGetLastError(defaultFileSystem(vfs), size, out);
}
int fsCurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
    return defaultFileSystem(vfs)->xCurrentTimeInt64(defaultFileSystem(vfs), now);
}

} // namespace

// The memory file system, registered with SQLite once (never as the default one).
struct MemoryFileSystem {
    // Registers once per process; the 0 keeps SQLite's default file system, so only connections
    // naming this one in their URI use it. Version 2 makes SQLite call fsCurrentTimeInt64.
    static void ensureRegistered() {
        static std::once_flag once;
        std::call_once(once, [] {
            static sqlite3_vfs fileSystem = {
                2,
                int(sizeof(Handle)),
                512,
                nullptr,
                kFileSystemName,
                sqlite3_vfs_find(nullptr),
                fsOpen,
                fsDelete,
                fsAccess,
                fsFullPathname,
                fsDlOpen,
                fsDlError,
                fsDlSym,
                fsDlClose,
                fsRandomness,
                fsSleep,
                fsCurrentTime,
                fsGetLastError,
                fsCurrentTimeInt64,
                nullptr,
                nullptr,
                nullptr,
            };
            sqlite3_vfs_register(&fileSystem, 0);
        });
    }
};

// Joins the chunks, copying only the part of the last chunk within the size: a size of one and a
// half chunks copies a whole chunk and then half of the second.
QByteArray MemorySnapshot::bytes() const {
    QByteArray out(qsizetype(m_size), Qt::Uninitialized);
    char* to = out.data();
    for (qsizetype i = 0; i < qsizetype(m_chunks.size()); ++i) {
        const qint64 count = std::min(kChunk, m_size - qint64(i) * kChunk);
        if (m_chunks[size_t(i)])
            std::memcpy(to + i * kChunk, m_chunks[size_t(i)]->bytes, size_t(count));
        else
            std::memset(to + i * kChunk, 0, size_t(count));
    }
    return out;
}

MemoryFile::MemoryFile() = default;
MemoryFile::~MemoryFile() = default;

// The image is moved into a shared QByteArray whose data becomes the chunks' storage, with the
// padding past its size reserved for the last chunk.
std::shared_ptr<MemoryFile> MemoryFile::create(QByteArray image) {
    // The image's chunks are the image itself, in one block: its own bytes when no one else holds
    // them and they have room for whole chunks, otherwise one copy.
    const qsizetype padded = chunksFor(image.size()) * kChunk;
    if (!image.isDetached() || image.capacity() < padded) {
        QByteArray block = sys::largeBuffer(image.size(), padded);
        if (!image.isEmpty())
            std::memcpy(block.data(), image.constData(), size_t(image.size()));
        image = std::move(block);
    }
    const qint64 size = image.size();
    auto block = std::make_shared<QByteArray>(std::move(image));
    char* bytes = block->data();
    return create(std::move(block), bytes, size);
}

std::shared_ptr<MemoryFile> MemoryFile::create(std::shared_ptr<sys::LargeBlock> block, qint64 size) {
    // A null block yields an empty file.
    if (!block)
        return create(QByteArray());
    char* bytes = block->data();
    return create(std::move(block), bytes, size);
}

std::shared_ptr<MemoryFile> MemoryFile::create(std::shared_ptr<void> owner, char* bytes, qint64 size) {
    MemoryFileSystem::ensureRegistered();
    std::shared_ptr<MemoryFile> file(new MemoryFile);
    auto data = std::make_shared<MemoryFileData>();
    // A fresh unique name, so that no two files share a registry entry.
    data->name = QByteArrayLiteral("/tz-") + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    data->size = size;
    // Every chunk shares the block's count, so that a chunk is copied out of the block the first time
    // it is written (while any other chunk of it is held, here or by a snapshot), never written in
    // place under someone.
    const qsizetype count = chunksFor(size);
    // Requires room for whole chunks past size; with size 0 the count is 0 and nothing is cleared.
    std::memset(bytes + size, 0, size_t(count * kChunk - size)); // the last chunk's tail
    data->chunks.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        data->chunks.emplace_back(owner, reinterpret_cast<Chunk*>(bytes + i * kChunk));
    data->baseSize = data->size;
    // The image itself is the first base, so a first takeChange() reports only what was written
    // after create.
    data->base.assign(data->chunks.begin(), data->chunks.end());
    {
        const std::lock_guard lock(registryMutex());
        // Expired entries are pruned here so the registry does not keep names of files already
        // released.
        registry().removeIf([](const auto& entry) { return entry.value().expired(); });
        registry().insert(data->name, data);
    }
    file->m_data = std::move(data);
    return file;
}

QString MemoryFile::uri() const {
    return QStringLiteral("file:%1?vfs=%2")
        .arg(QString::fromLatin1(m_data->name), QLatin1String(kFileSystemName));
}

// Returns an empty change while a connection holds EXCLUSIVE. Otherwise a size change counts as a
// change; each written index is compared with the base, the first chunk ignoring the header
// counters. A commit that rewrote a row with its own values thus reports nothing. The loop runs to
// the end so every isWritten flag is cleared, then the current chunks become the new base.
MemoryFile::Change MemoryFile::takeChange() {
    MemoryFileData& d = *m_data;
    const std::lock_guard lock(d.mutex);
    Change change;
    // A commit on its way into the file (perhaps of a connection of this same thread): it takes the
    // change itself once it is whole.
    if (d.exclusive > 0)
        return change;
    change.changed = d.size != d.baseSize;
    for (const qsizetype index : d.written) {
        d.isWritten[size_t(index)] = false;
        if (change.changed)
            continue;
        const std::shared_ptr<Chunk> now =
            qsizetype(d.chunks.size()) > index ? d.chunks[size_t(index)] : nullptr;
        const std::shared_ptr<const Chunk> before =
            qsizetype(d.base.size()) > index ? d.base[size_t(index)] : nullptr;
        // The same pointer means the chunk was not replaced since the base, because writable()
        // copies any chunk the base still holds.
        if (now == before)
            continue;
        if (!now || !before)
            change.changed = true;
        else if (index == 0)
            change.changed = !sameApartFromCounters(*now, *before);
        else
            change.changed = std::memcmp(now->bytes, before->bytes, size_t(kChunk)) != 0;
    }
    d.written.clear();
    d.baseSize = d.size;
    d.base.assign(d.chunks.begin(), d.chunks.end());
    if (change.changed)
        change.snapshot = d.current();
    return change;
}

// The state of the last takeChange() (or of create), sharing its chunks, without comparing or
// resetting anything.
MemorySnapshot MemoryFile::lastTaken() const {
    const MemoryFileData& d = *m_data;
    const std::lock_guard lock(d.mutex);
    MemorySnapshot out;
    out.m_size = d.baseSize;
    out.m_chunks = d.base;
    return out;
}

} // namespace tz::db
