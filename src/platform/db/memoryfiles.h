#pragma once

#include "platform/sys/memory.h"

#include <memory>
#include <QByteArray>
#include <QString>
#include <vector>

namespace tz::db {

struct MemoryFileData;

// The bytes of a database file kept in memory at one moment: the file's chunks, shared with the file
// and with other snapshots until one of them changes (a chunk is copied only when it is written while
// shared), so that taking one costs no copy of the file whatever its size.
class MemorySnapshot {
public:
    static constexpr qint64 kChunk = 4096;
    struct Chunk {
        char bytes[kChunk];
    };

    qint64 size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // The bytes in one piece (the one copy, made by whoever writes them out).
    QByteArray bytes() const;

private:
    friend class MemoryFile;
    friend struct MemoryFileData;
    qint64 m_size = 0;
    std::vector<std::shared_ptr<const Chunk>> m_chunks; // a null chunk reads as zeros
};

// A database file of SQLite's kept in this process's memory, shared by every connection that opens
// its name through our memory file system (uri()): SQLite reads and writes it as a file, locked
// between the connections as SQLite's own memory databases are. Its journal and temporary files stay
// in memory too, private to the connection. The file lives as long as a handle to it or a connection
// holds it. Safe to use from any thread.
class MemoryFile {
public:
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // A new file holding `image`, under a name of its own. The image's own memory becomes the file's
    // when no one else holds it and it has room for a whole number of chunks (kChunk), without a
    // copy; otherwise it is copied once.
    static std::shared_ptr<MemoryFile> create(QByteArray image);
    // A new file holding the first `size` bytes of `block`, which becomes the file's memory; the block
    // must have room for a whole number of chunks.
    static std::shared_ptr<MemoryFile> create(std::shared_ptr<sys::LargeBlock> block, qint64 size);
    // The URI to open or attach it by (openUri, ATTACH).
    QString uri() const;

    // The file as it is now, when it differs from the state last taken (or from the image it was
    // created with) in anything but the header fields that SQLite changes on every write transaction
    // whatever it writes (its change counter and the version that goes with it). The comparison looks
    // only at what was written since: it costs what the edit wrote, not the file's size. While a
    // connection is putting its commit into the file nothing is taken (that commit takes it), so that
    // what is taken is always a committed state.
    struct Change {
        bool changed = false;
        MemorySnapshot snapshot;
    };
    Change takeChange();

    // The state last taken by takeChange() (or the image it was created with).
    MemorySnapshot lastTaken() const;

private:
    MemoryFile();
    // `bytes`, held by `owner`, with room for a whole number of chunks.
    static std::shared_ptr<MemoryFile> create(std::shared_ptr<void> owner, char* bytes, qint64 size);
    std::shared_ptr<MemoryFileData> m_data;
};

} // namespace tz::db
