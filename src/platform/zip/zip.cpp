#include "zip.h"

#include "platform/sys/crypto.h"
#include "platform/sys/files.h"
#include "platform/sys/memory.h"
#include "platform/sys/windows1252.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <libdeflate.h>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <optional>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtEndian>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zip.h>

namespace fs = std::filesystem;

namespace tz::zip {

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr QFile::Permissions kFilePermissions = QFile::ReadOwner | QFile::WriteOwner;
// 7-Zip on Unix marks external attributes that carry a Unix mode in their upper 16 bits with this bit.
constexpr zip_uint32_t kUnixExtension = 0x8000;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

fs::path toPath(const QString& path) {
    return fs::path(path.toStdU16String());
}

QString zipErrorText(zip_error_t* error) {
    return errorText(zip_error_code_zip(error), zip_error_code_system(error));
}

[[noreturn]] void throwWrongPassword(const QString& archive, bool passwordGiven) {
    if (!passwordGiven)
        throw WrongPassword(
            QStringLiteral("El archivo %1 está protegido con contraseña y no se ha indicado ninguna.")
                .arg(native(archive)));
    throw WrongPassword(QStringLiteral("La contraseña del archivo %1 no es correcta.").arg(native(archive)));
}

// A member whose data are not what the archive says. Callers see a ZipError; the extraction tells it
// apart from the other failures to judge it against the password (PasswordJudgement).
class DamagedMember : public ZipError {
public:
    using ZipError::ZipError;
};

// A member whose data are not what the archive says, in the same words whatever gave it away; `reason`,
// when given, is what the archive library found.
[[noreturn]] void throwDamaged(const QString& archive, const QString& member, const QString& reason = {}) {
    if (reason.isEmpty())
        throw DamagedMember(QStringLiteral("El archivo %1 está dañado: no se puede extraer %2.")
                                .arg(native(archive), member));
    throw DamagedMember(QStringLiteral("El archivo %1 está dañado: no se puede extraer %2 (%3).")
                            .arg(native(archive), member, reason));
}

// An open archive, discarded (never written) unless closed explicitly.
class Archive {
public:
    Archive(const QString& path, int flags) : m_path(path) {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), flags, &code);
        if (m_zip) {
            m_size = QFileInfo(path).size();
            return;
        }
        if (code == ZIP_ER_NOENT)
            throw ZipError(QStringLiteral("No existe el archivo %1.").arg(native(path)));
        if (code == ZIP_ER_OPEN || code == ZIP_ER_READ)
            throw ZipError(QStringLiteral("No se puede abrir el archivo %1: %2")
                               .arg(native(path), zip::errorText(code)));
        throw ZipError(QStringLiteral("El archivo %1 está dañado o no es un zip: %2")
                           .arg(native(path), zip::errorText(code)));
    }
    ~Archive() {
        if (m_zip)
            zip_discard(m_zip);
    }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    zip_t* get() const { return m_zip; }
    const QString& path() const { return m_path; }
    // The archive file's size when it was opened.
    qint64 size() const { return m_size; }
    QString errorText() const { return zipErrorText(zip_get_error(m_zip)); }
    int errorCode() const { return zip_error_code_zip(zip_get_error(m_zip)); }

    bool close() {
        if (zip_close(m_zip) != 0)
            return false;
        m_zip = nullptr;
        return true;
    }

private:
    QString m_path;
    zip_t* m_zip = nullptr;
    qint64 m_size = 0;
};

QString memberName(const Archive& archive, zip_uint64_t index) {
    // ZIP_FL_ENC_GUESS: names flagged UTF-8 or valid UTF-8 are taken as such, others as CP437.
    const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
    if (!name)
        throw ZipError(
            QStringLiteral("El archivo %1 está dañado: %2").arg(native(archive.path()), archive.errorText()));
    return QString::fromUtf8(name);
}

zip_stat_t memberStat(const Archive& archive, zip_uint64_t index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive.get(), index, 0, &st) != 0)
        throw ZipError(
            QStringLiteral("El archivo %1 está dañado: %2").arg(native(archive.path()), archive.errorText()));
    return st;
}

bool isFolderName(const QString& name) {
    return name.endsWith(u'/') || name.endsWith(u'\\');
}

// The member's path below the target folder, '/' separated, without empty or "." components;
// empty when the member names the target folder itself. Nullopt when the name could reach outside
// the target: absolute paths, drive letters, or a ".." component (also one hidden behind
// backslashes, which Windows tools write as separators).
std::optional<QString> relativePath(const QString& name) {
    QString path = name;
    path.replace(u'\\', u'/');
    if (path.startsWith(u'/'))
        return std::nullopt;
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter())
        return std::nullopt;
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts.append(part);
    }
    return parts.join(u'/');
}

bool isSymlink(const Archive& archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) != 0)
        throw ZipError(
            QStringLiteral("El archivo %1 está dañado: %2").arg(native(archive.path()), archive.errorText()));
    const bool unixMode =
        system == ZIP_OPSYS_UNIX || system == ZIP_OPSYS_OS_X || (attributes & kUnixExtension);
    return unixMode && S_ISLNK(static_cast<mode_t>(attributes >> 16));
}

struct Member {
    zip_uint64_t index = 0;
    QString name;     // as stored
    QString relative; // below the target folder
    bool isFolder = false;
    zip_uint64_t size = 0;
    zip_uint16_t encryption = ZIP_EM_NONE;
    std::optional<zip_uint32_t> crc;
    zip_uint64_t compressedSize = 0;
    zip_uint16_t compression = ZIP_CM_STORE; // the real method, also under AES
    std::optional<time_t> modified;

    bool encrypted() const { return encryption != ZIP_EM_NONE; }
    bool aes() const {
        return encryption == ZIP_EM_AES_128 || encryption == ZIP_EM_AES_192 || encryption == ZIP_EM_AES_256;
    }
};

// A member that says it holds or unpacks to more than any member may is refused before anything of it
// is read.
void refuseOversized(const QString& archive, const Member& m) {
    constexpr auto ceiling = zip_uint64_t(kMaxUnpackedSize);
    if (!m.isFolder && (m.size > ceiling || m.compressedSize > ceiling))
        throwDamaged(archive, m.name);
}

// The number of members of an archive, refused as damaged when it holds more than any archive may.
zip_int64_t memberCount(const Archive& archive) {
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > kMaxMembers)
        throw ZipError(
            QStringLiteral("El archivo %1 está dañado: tiene %2 elementos y no puede tener más de %3.")
                .arg(native(archive.path()))
                .arg(count)
                .arg(kMaxMembers));
    return count;
}

// Every member of the archive, refused whole when any member could write outside the target.
QList<Member> inspect(const Archive& archive) {
    const zip_int64_t count = memberCount(archive);
    QList<Member> members;
    QSet<QString> files;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        Member m;
        m.index = index;
        m.name = memberName(archive, index);
        const std::optional<QString> relative = relativePath(m.name);
        if (!relative)
            throw ZipError(QStringLiteral("El archivo %1 contiene un elemento con una ruta no permitida: %2")
                               .arg(native(archive.path()), m.name));
        if (isSymlink(archive, index))
            throw ZipError(QStringLiteral("El archivo %1 contiene un enlace simbólico, que no se extrae: %2")
                               .arg(native(archive.path()), m.name));
        m.relative = *relative;
        m.isFolder = isFolderName(m.name);
        if (!m.isFolder && m.relative.isEmpty())
            throw ZipError(QStringLiteral("El archivo %1 contiene un elemento sin nombre: %2")
                               .arg(native(archive.path()), m.name));
        const zip_stat_t st = memberStat(archive, index);
        m.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (st.valid & ZIP_STAT_ENCRYPTION_METHOD)
            m.encryption = st.encryption_method;
        if (st.valid & ZIP_STAT_CRC)
            m.crc = st.crc;
        if (st.valid & ZIP_STAT_COMP_SIZE)
            m.compressedSize = st.comp_size;
        if (st.valid & ZIP_STAT_COMP_METHOD)
            m.compression = st.comp_method;
        if (st.valid & ZIP_STAT_MTIME)
            m.modified = st.mtime;
        if (!m.isFolder && files.contains(m.relative))
            throw ZipError(QStringLiteral("El archivo %1 contiene dos veces %2.")
                               .arg(native(archive.path()), m.relative));
        if (!m.isFolder)
            files.insert(m.relative);
        members.append(m);
    }
    return members;
}

// The bytes of `file` from `offset` on, `length` of them; nullopt when the file holds fewer.
std::optional<QByteArray> bytesAt(QFile& file, zip_uint64_t offset, zip_uint64_t length) {
    const auto size = zip_uint64_t(file.size());
    if (offset > size || length > size - offset || !file.seek(qint64(offset)))
        return std::nullopt;
    QByteArray bytes = file.read(qint64(length));
    if (zip_uint64_t(bytes.size()) != length)
        return std::nullopt;
    return bytes;
}

template <typename T> T littleEndian(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// Where the members' stored bytes lie in the archive file, which libzip reads but does not tell: the
// offsets of their local headers, in the central directory, and where the central directory starts.
struct StoredLayout {
    zip_uint64_t centralDirectory = 0;
    std::vector<zip_uint64_t> localHeaders; // by member index
};

// The central directory that the end record at `end` of `file` describes, read as far as this needs;
// nullopt unless it is whole and lists exactly `members`, with their compressed sizes, as libzip read
// them.
std::optional<StoredLayout> layoutFromEndRecord(QFile& file, zip_uint64_t end, const QList<Member>& members) {
    const std::optional<QByteArray> record = bytesAt(file, end, 22);
    if (!record)
        return std::nullopt;
    zip_uint64_t entries = littleEndian<quint16>(*record, 10);
    zip_uint64_t size = littleEndian<quint32>(*record, 12);
    zip_uint64_t offset = littleEndian<quint32>(*record, 16);
    // A zip64 end record, when its locator stands right before this one, holds the real figures.
    if (end >= 20) {
        const std::optional<QByteArray> locator = bytesAt(file, end - 20, 20);
        if (locator && locator->startsWith("PK\x06\x07")) {
            const std::optional<QByteArray> record64 = bytesAt(file, littleEndian<quint64>(*locator, 8), 56);
            if (!record64 || !record64->startsWith("PK\x06\x06"))
                return std::nullopt;
            entries = littleEndian<quint64>(*record64, 32);
            size = littleEndian<quint64>(*record64, 40);
            offset = littleEndian<quint64>(*record64, 48);
        }
    }
    if (entries != zip_uint64_t(members.size()))
        return std::nullopt;
    const std::optional<QByteArray> directory = bytesAt(file, offset, size);
    if (!directory)
        return std::nullopt;

    StoredLayout layout;
    layout.centralDirectory = offset;
    qsizetype at = 0;
    for (const Member& m : members) {
        if (at + 46 > directory->size() || !QByteArrayView(*directory).sliced(at).startsWith("PK\x01\x02"))
            return std::nullopt;
        const qsizetype nameLength = littleEndian<quint16>(*directory, at + 28);
        const qsizetype extraLength = littleEndian<quint16>(*directory, at + 30);
        const qsizetype commentLength = littleEndian<quint16>(*directory, at + 32);
        const qsizetype next = at + 46 + nameLength + extraLength + commentLength;
        if (next > directory->size())
            return std::nullopt;
        zip_uint64_t fields[] = {littleEndian<quint32>(*directory, at + 24),  // size
                                 littleEndian<quint32>(*directory, at + 20),  // compressed size
                                 littleEndian<quint32>(*directory, at + 42)}; // local header
        // The zip64 extra field holds, in this order, the fields that are all ones here.
        for (qsizetype extra = at + 46 + nameLength; extra + 4 <= at + 46 + nameLength + extraLength;) {
            const quint16 id = littleEndian<quint16>(*directory, extra);
            const qsizetype length = littleEndian<quint16>(*directory, extra + 2);
            if (id == 0x0001) {
                qsizetype field = extra + 4;
                for (zip_uint64_t& value : fields) {
                    if (value != 0xFFFFFFFFu)
                        continue;
                    if (field + 8 > extra + 4 + length || field + 8 > directory->size())
                        return std::nullopt;
                    value = littleEndian<quint64>(*directory, field);
                    field += 8;
                }
            }
            extra += 4 + length;
        }
        if (fields[1] != m.compressedSize)
            return std::nullopt;
        layout.localHeaders.push_back(fields[2]);
        at = next;
    }
    return layout;
}

// The layout of the central directory that libzip read: of the end records in the archive's last
// 64 KiB, the last one that lists the same members.
std::optional<StoredLayout> storedLayout(QFile& file, const QList<Member>& members) {
    constexpr zip_uint64_t kEndRecord = 22;
    constexpr zip_uint64_t kLongestComment = 0xFFFF;
    const auto size = zip_uint64_t(file.size());
    if (size < kEndRecord)
        return std::nullopt;
    const zip_uint64_t tailStart = size - std::min(size, kEndRecord + kLongestComment);
    const std::optional<QByteArray> tail = bytesAt(file, tailStart, size - tailStart);
    if (!tail)
        return std::nullopt;
    for (qsizetype at = tail->lastIndexOf("PK\x05\x06"); at >= 0;
         at = tail->lastIndexOf("PK\x05\x06", at - 1)) {
        if (std::optional<StoredLayout> layout =
                layoutFromEndRecord(file, tailStart + zip_uint64_t(at), members))
            return layout;
        if (at == 0)
            break;
    }
    return std::nullopt;
}

// The members (by index) whose stored bytes, as long as their entries declare, run into the next
// member's local header or into the central directory, or whose local header is not where their entry
// says: a member cut short in an archive whose entries still give its full size. libzip would take the
// next header for the member's data, and its password check would then fail as if the password were
// wrong.
QSet<zip_uint64_t> overrunningMembers(const Archive& archive, const QList<Member>& members) {
    QFile file(archive.path());
    if (!file.open(QIODevice::ReadOnly))
        throw ZipError(QStringLiteral("No se puede abrir el archivo %1: %2")
                           .arg(native(archive.path()), sys::fileFailure(file)));
    const std::optional<StoredLayout> layout = storedLayout(file, members);
    if (!layout)
        throw ZipError(QStringLiteral("El archivo %1 está dañado: su directorio central no se puede leer.")
                           .arg(native(archive.path())));
    // Each member ends where the next header in the file begins.
    std::vector<qsizetype> inFileOrder(size_t(members.size()));
    std::iota(inFileOrder.begin(), inFileOrder.end(), 0);
    std::stable_sort(inFileOrder.begin(), inFileOrder.end(), [&](qsizetype a, qsizetype b) {
        return layout->localHeaders[size_t(a)] < layout->localHeaders[size_t(b)];
    });
    QSet<zip_uint64_t> overrunning;
    for (size_t at = 0; at < inFileOrder.size(); ++at) {
        const Member& m = members[inFileOrder[at]];
        const zip_uint64_t header = layout->localHeaders[size_t(inFileOrder[at])];
        const zip_uint64_t next = at + 1 < inFileOrder.size()
                                      ? layout->localHeaders[size_t(inFileOrder[at + 1])]
                                      : layout->centralDirectory;
        const std::optional<QByteArray> local = bytesAt(file, header, 30);
        const bool placed = header < layout->centralDirectory && local && local->startsWith("PK\x03\x04");
        const zip_uint64_t data =
            placed ? header + 30 + littleEndian<quint16>(*local, 26) + littleEndian<quint16>(*local, 28) : 0;
        if (!placed || data > next || m.compressedSize > next - data)
            overrunning.insert(m.index);
    }
    return overrunning;
}

// Refuses as damaged the first of `chosen` that overruns its place in the archive.
void refuseOverrunning(const QString& archive, const QList<Member>& chosen,
                       const QSet<zip_uint64_t>& overrunning) {
    for (const Member& m : chosen) {
        if (overrunning.contains(m.index))
            throwDamaged(archive, m.name, QStringLiteral("sus datos no caben en su sitio del archivo"));
    }
}

// Calls the caller's progress and turns a refusal into Cancelled.
class ExtractProgress {
public:
    ExtractProgress(const Progress& progress, const QString& archive, zip_uint64_t total)
        : m_progress(progress), m_archive(archive), m_total(total) {}

    void advance(zip_uint64_t bytes) {
        m_done += bytes;
        report(m_total == 0 ? 0.0 : double(m_done) / double(m_total));
    }
    void report(double fraction) {
        if (m_progress && !m_progress(qBound(0.0, fraction, 1.0)))
            throw Cancelled(
                QStringLiteral("Se ha cancelado la extracción del archivo %1.").arg(native(m_archive)));
    }

private:
    const Progress& m_progress;
    QString m_archive;
    zip_uint64_t m_total = 0;
    zip_uint64_t m_done = 0;
};

// A member's data was refused. A wrong password is told only by the password check that libzip makes
// when it opens the member (for the traditional method, the check byte of the member's encryption
// header); data that fail after that check passed are damaged, whatever the method (see WrongPassword).
[[noreturn]] void throwReadError(const QString& archive, const Member& m, int code, const QString& text) {
    if (code == ZIP_ER_NOPASSWD)
        throwWrongPassword(archive, false);
    if (code == ZIP_ER_WRONGPASSWD)
        throwWrongPassword(archive, true);
    if (code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA ||
        code == ZIP_ER_INCONS || code == ZIP_ER_EOF)
        throwDamaged(archive, m.name, text);
    throw ZipError(
        QStringLiteral("No se puede extraer %1 del archivo %2: %3").arg(m.name, native(archive), text));
}

class MemberFile {
public:
    explicit MemberFile(zip_file_t* file) : m_file(file) {}
    ~MemberFile() {
        if (m_file)
            zip_fclose(m_file);
    }
    MemberFile(const MemberFile&) = delete;
    MemberFile& operator=(const MemberFile&) = delete;

    zip_file_t* get() const { return m_file; }
    int close() { return zip_fclose(std::exchange(m_file, nullptr)); }

private:
    zip_file_t* m_file;
};

// Writes a member's data, as libzip unpacks it, to its new file (0600), taking the file's time from
// the archive.
class MemberOutput {
public:
    // `copy`, when given, receives the data too, for a caller that looks at the member as it comes.
    MemberOutput(const Archive& archive, const Member& m, const QString& path, QByteArray* copy = nullptr)
        : m_archive(archive), m_member(m), m_file(path), m_copy(copy) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail();
        m_file.setPermissions(kFilePermissions);
        if (m_copy)
            reserve(*m_copy);
    }
    void write(const char* data, qint64 size) {
        if (m_file.write(data, size) != size)
            fail();
        if (m_copy)
            m_copy->append(data, size);
    }
    // The data goes to disk with the other members', in one flush before they are moved into place.
    void close() {
        if (!m_file.flush())
            fail();
        if (m_member.modified)
            m_file.setFileTime(QDateTime::fromSecsSinceEpoch(*m_member.modified),
                               QFileDevice::FileModificationTime);
        m_file.close();
    }

private:
    void reserve(QByteArray& bytes) const {
        // Emptied but for its memory, which the next member reuses unless someone kept a copy.
        bytes.resize(0);
        // Room for the size the member declares, which is within the ceiling, and which its data are
        // never let past: the buffer never grows, nor is copied as it would be to grow.
        bytes.reserve(qsizetype(m_member.size));
    }
    [[noreturn]] void fail() {
        throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                           .arg(m_member.name, native(m_archive.path()), sys::fileFailure(m_file)));
    }
    const Archive& m_archive;
    const Member& m_member;
    QFile m_file;
    QByteArray* m_copy = nullptr;
};

// The traditional method's encryption header, which comes before a member's data.
constexpr zip_uint64_t kTraditionalHeaderLength = 12;

// Reads a member through libzip into `path` and checks its size and CRC. Reading stops as soon as the
// member gives more than it declares.
void extractWithLibzip(const Archive& archive, const Member& m, const QString& path, QByteArray* copy,
                       ExtractProgress& progress) {
    if (m.encryption == ZIP_EM_TRAD_PKWARE && m.compressedSize < kTraditionalHeaderLength)
        throwDamaged(archive.path(), m.name);
    MemberFile in(zip_fopen_index(archive.get(), m.index, 0));
    if (!in.get())
        throwReadError(archive.path(), m, archive.errorCode(), archive.errorText());
    MemberOutput out(archive, m, path, copy);
    // libzip 1.7.3 compares an AES member's empty CRC field with the data and reports a CRC error
    // at the end; for those members the authentication code, checked apart, stands in for the CRC.
    const bool crcAbsent = m.aes() && m.crc.value_or(0) == 0;
    bool crcErrorIgnored = false;
    QByteArray buffer(kChunk, Qt::Uninitialized);
    zip_uint64_t total = 0;
    // Read until libzip reports the end: the CRC is only compared on that last read.
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            zip_error_t* error = zip_file_get_error(in.get());
            const int code = zip_error_code_zip(error);
            if (crcAbsent && code == ZIP_ER_CRC && total == m.size) {
                crcErrorIgnored = true;
                break;
            }
            throwReadError(archive.path(), m, code, zipErrorText(error));
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        if (total > m.size)
            throwDamaged(archive.path(), m.name);
        out.write(buffer.constData(), n);
        progress.advance(zip_uint64_t(n));
    }
    if (const int code = in.close(); code != ZIP_ER_OK && !(crcErrorIgnored && code == ZIP_ER_CRC))
        throwReadError(archive.path(), m, code, errorText(code));
    if (total != m.size)
        throwDamaged(archive.path(), m.name);
    out.close();
}

constexpr int kAesVerifierLength = 2;
constexpr int kAesIterations = 1000;

int aesKeyLength(const Member& m) {
    return m.encryption == ZIP_EM_AES_128 ? 16 : m.encryption == ZIP_EM_AES_192 ? 24 : 32;
}

// What PBKDF2-HMAC-SHA1 gives for one AES member: its AES key, its HMAC key and its password
// verifier, with the salt and verifier as stored that they were derived from. Wiped when dropped.
struct AesKeys {
    QByteArray header;  // salt and verifier
    QByteArray derived; // empty until derived
    AesKeys() = default;
    AesKeys(const AesKeys&) = delete;
    AesKeys& operator=(const AesKeys&) = delete;
    ~AesKeys() {
        if (!derived.isEmpty())
            OPENSSL_cleanse(derived.data(), size_t(derived.size()));
    }
};

bool deriveAesKeys(const QByteArray& password, int keyLength, AesKeys& keys) {
    try {
        keys.derived = sys::crypto::pbkdf2Sha1(password, keys.header.left(keyLength / 2), kAesIterations,
                                               2 * keyLength + kAesVerifierLength);
    } catch (const Error&) {
        return false;
    }
    return true;
}

// The memory one extraction reuses from member to member, so that a member is read, deciphered and
// unpacked without growing a buffer or faulting in fresh memory for each one: the raw bytes of the
// member, deciphered in place, and what it unpacks to, both sized once for the member.
class MemberBuffers {
public:
    MemberBuffers() = default;
    MemberBuffers(const MemberBuffers&) = delete;
    MemberBuffers& operator=(const MemberBuffers&) = delete;

    // Room for every member of the extraction, so that none needs a larger buffer later.
    void expect(qsizetype largestRaw, qsizetype largestContents) {
        m_expectedRaw = std::max(m_expectedRaw, largestRaw);
        m_expectedContents = std::max(m_expectedContents, largestContents);
    }

    // `size` bytes for the member's raw data, kept from member to member.
    char* raw(qsizetype size) { return sized(m_raw, size, m_expectedRaw); }
    // `size` bytes for what the member unpacks to. Reused unless someone kept the last member's
    // contents (a copy of a QByteArray shares its bytes), which then stay theirs.
    char* contents(qsizetype size) {
        if (m_storage)
            return m_storage(size);
        return sized(m_contents, size, m_expectedContents);
    }
    // What the members unpack to goes into the memory `storage` gives for their size instead.
    void unpackInto(std::function<char*(qint64 size)> storage) { m_storage = std::move(storage); }
    const QByteArray& contents() const { return m_contents; }
    QByteArray takeContents() { return std::exchange(m_contents, QByteArray()); }
    void setContents(QByteArray bytes) { m_contents = std::move(bytes); }

    // Unpacks raw deflate streams whole, from buffer to buffer (null when there is no memory).
    libdeflate_decompressor* inflater() {
        if (!m_inflater)
            m_inflater.reset(libdeflate_alloc_decompressor());
        return m_inflater.get();
    }

    // HMAC and AES in ECB, fetched once for the members this thread reads (null when missing).
    EVP_MAC* hmac() {
        if (!m_hmac)
            m_hmac.reset(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr));
        return m_hmac.get();
    }
    EVP_CIPHER* aesEcb(int keyLength) {
        std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)>& cipher = m_aes[keyLength == 16   ? 0
                                                                                : keyLength == 24 ? 1
                                                                                                  : 2];
        if (!cipher)
            cipher.reset(EVP_CIPHER_fetch(nullptr,
                                          keyLength == 16   ? "AES-128-ECB"
                                          : keyLength == 24 ? "AES-192-ECB"
                                                            : "AES-256-ECB",
                                          nullptr));
        return cipher.get();
    }

    // Counter blocks and the keystream they give, a run at a time.
    unsigned char* keystream() { return m_keystream.data(); }
    static constexpr qsizetype kKeystreamBytes = 64 * 1024;

private:
    static char* sized(QByteArray& bytes, qsizetype size, qsizetype expected) {
        if (!bytes.isDetached() || bytes.capacity() < size) {
            // A new block, of the size the largest member needs, only when the last one cannot serve
            // (or of this member's size, when there is no memory for that).
            bytes = QByteArray();
            try {
                bytes = sys::largeBuffer(size, expected);
            } catch (const std::bad_alloc&) {
                bytes = sys::largeBuffer(size, size);
            }
        }
        bytes.resize(size);
        return bytes.data();
    }

    QByteArray m_raw;
    QByteArray m_contents;
    std::function<char*(qint64 size)> m_storage;
    qsizetype m_expectedRaw = 0;
    qsizetype m_expectedContents = 0;
    std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> m_inflater{
        nullptr, &libdeflate_free_decompressor};
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> m_hmac{nullptr, &EVP_MAC_free};
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> m_aes[3] = {
        {nullptr, &EVP_CIPHER_free}, {nullptr, &EVP_CIPHER_free}, {nullptr, &EVP_CIPHER_free}};
    std::vector<unsigned char> m_keystream = std::vector<unsigned char>(size_t(kKeystreamBytes));
};

// Deflate gives at most 1032 bytes for one byte of its stream (a run of one byte repeated): a member
// that says it unpacks to more than that is damaged, and is refused before memory is taken for it.
constexpr zip_uint64_t kDeflateMaxRatio = 1032;

// WinZip AES stores a salt, a 2-byte password verifier, the AES-CTR cipher text and then the first
// 10 bytes of an HMAC-SHA1 over the cipher text; the AES key, the HMAC key and the verifier come from
// one PBKDF2-HMAC-SHA1 (1000 rounds) of the password and the salt. We decipher these members
// ourselves from their raw bytes, so that the keys are derived once and the code is checked before
// anything of the member is deciphered or unpacked: libzip 1.7.3 derives them again for its own
// reading and can lose a failed check when the member is also compressed, and for archives whose CRC
// field is left empty (AE-2, as 7-Zip writes them) the code is the only check there is. The member is
// read whole into one buffer, checked and deciphered there in place, and unpacked in one go into a
// buffer of the size it declares.
class AesMember {
public:
    AesMember(const Archive& archive, const Member& m) : m_archive(archive), m_member(m) {
        m_keyLength = aesKeyLength(m);
        m_saltLength = m_keyLength / 2;
    }
    AesMember(const AesMember&) = delete;
    AesMember& operator=(const AesMember&) = delete;

    // Stored and deflated members are deciphered here; libzip unpacks any other method.
    static bool unpacks(const Member& m) {
        return m.compression == ZIP_CM_STORE || m.compression == ZIP_CM_DEFLATE;
    }

    // The salt and verifier as stored (shorter when the member is cut short).
    QByteArray header() const {
        MemberFile raw(
            zip_fopen_index(m_archive.get(), m_member.index, ZIP_FL_ENCRYPTED | ZIP_FL_COMPRESSED));
        QByteArray bytes(m_saltLength + kVerifierLength, Qt::Uninitialized);
        const zip_int64_t n = raw.get() ? zip_fread(raw.get(), bytes.data(), zip_uint64_t(bytes.size())) : -1;
        bytes.truncate(qMax<zip_int64_t>(n, 0));
        return bytes;
    }

    // The size of the member's raw bytes (salt, verifier, cipher text, code). A member cannot hold more
    // than the archive, whatever its entry says.
    qsizetype rawSize() const {
        if (m_member.compressedSize > zip_uint64_t(m_archive.size()))
            damaged();
        return qsizetype(m_member.compressedSize);
    }

    // Reads the member's raw bytes whole into `into`, which holds rawSize() bytes. Uses the archive:
    // one thread at a time.
    void readRaw(char* into) const {
        const zip_uint64_t size = zip_uint64_t(rawSize());
        MemberFile raw(
            zip_fopen_index(m_archive.get(), m_member.index, ZIP_FL_ENCRYPTED | ZIP_FL_COMPRESSED));
        if (!raw.get())
            throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                               .arg(m_member.name, native(m_archive.path()), m_archive.errorText()));
        zip_uint64_t total = 0;
        while (total < size) {
            const zip_int64_t n = zip_fread(raw.get(), into + total, size - total);
            if (n < 0)
                throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                                   .arg(m_member.name, native(m_archive.path()),
                                        zipErrorText(zip_file_get_error(raw.get()))));
            if (n == 0)
                break;
            total += zip_uint64_t(n);
        }
        if (total != size)
            damaged();
    }

    // Reads, deciphers and unpacks the member into `buffers.contents()`, checking the code, the size
    // and the CRC. `keys`, when derived for the salt that the member holds, spares deriving them again.
    void extract(const QByteArray& password, const AesKeys* keys, MemberBuffers& buffers) {
        extract(password, keys, buffers, nullptr);
    }
    // The same, written as it is unpacked to `path` too (a new file, 0600, with the member's time).
    void extract(const QByteArray& password, const AesKeys* keys, MemberBuffers& buffers,
                 const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
            failWriting(file);
        file.setPermissions(kFilePermissions);
        extract(password, keys, buffers, &file);
        if (m_member.modified)
            file.setFileTime(QDateTime::fromSecsSinceEpoch(*m_member.modified),
                             QFileDevice::FileModificationTime);
        file.close();
    }

    // Only checks the code (for a member that libzip unpacked, or one that tells whether the password
    // is right). `keys` as for extract().
    void authenticate(const QByteArray& password, MemberBuffers& buffers, const AesKeys* keys = nullptr) {
        if (password.isEmpty())
            throwWrongPassword(m_archive.path(), false);
        const qsizetype size = rawSize();
        char* raw = buffers.raw(size);
        readRaw(raw);
        authenticated(raw, size, password, keys, buffers);
    }

    // Whether the member's password verifier takes `password`, read from its header alone; nullopt when
    // the header cannot be read whole.
    std::optional<bool> verifierTakes(const QByteArray& password, const AesKeys* keys) const {
        const QByteArray stored = header();
        if (stored.size() != m_saltLength + kVerifierLength)
            return std::nullopt;
        AesKeys own;
        keys = keysFor(stored, password, keys, own);
        return keys->derived.right(kVerifierLength) == stored.right(kVerifierLength);
    }

private:
    static constexpr int kVerifierLength = kAesVerifierLength;
    static constexpr int kCodeLength = 10;
    // What is unpacked goes into the CRC and the file a step at a time, so that the write finds each
    // step still in the processor's cache.
    static constexpr zip_uint64_t kStep = 512 * 1024;

    void extract(const QByteArray& password, const AesKeys* keys, MemberBuffers& buffers, QFile* file) {
        if (password.isEmpty())
            throwWrongPassword(m_archive.path(), false);
        const qsizetype rawSize = this->rawSize();
        refuseUnlikelySize(rawSize);
        char* raw = buffers.raw(rawSize);
        readRaw(raw);
        const QByteArrayView cipher = authenticated(raw, rawSize, password, keys, buffers);
        auto* text = reinterpret_cast<unsigned char*>(const_cast<char*>(cipher.data()));
        decipher(text, size_t(cipher.size()), buffers);
        const zip_uint64_t size = m_member.size;
        quint32 crc = 0;
        // Each piece unpacked: into the CRC and the file.
        const auto unpacked = [&](const char* data, zip_uint64_t length) {
            for (zip_uint64_t at = 0; at < length;) {
                const zip_uint64_t step = std::min(length - at, kStep);
                crc = libdeflate_crc32(crc, data + at, size_t(step));
                if (file && file->write(data + at, step) != qint64(step))
                    failWriting(*file);
                at += step;
            }
        };
        if (m_member.compression == ZIP_CM_STORE) {
            char* out = contents(buffers);
            std::memcpy(out, text, size_t(size));
            unpacked(out, size);
        } else {
            inflateWhole(text, size_t(cipher.size()), contents(buffers), size, buffers, unpacked);
        }
        // A CRC field left empty (AE-2) is no check; the code stands in for it.
        if (m_member.crc.value_or(0) != 0 && zip_uint32_t(crc) != *m_member.crc)
            damaged();
    }

    // A member that declares another size than its `rawSize` bytes can hold (stored) or more than they
    // can unpack to (deflated) is damaged, and is refused before they are read.
    void refuseUnlikelySize(qsizetype rawSize) const {
        const qsizetype overhead = m_saltLength + kVerifierLength + kCodeLength;
        if (rawSize < overhead)
            damaged();
        const auto cipherSize = zip_uint64_t(rawSize - overhead);
        if (m_member.compression == ZIP_CM_STORE ? m_member.size != cipherSize
                                                 : m_member.size > cipherSize * kDeflateMaxRatio + 1024)
            damaged();
    }

    [[noreturn]] void failWriting(const QFile& file) const {
        throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                           .arg(m_member.name, native(m_archive.path()), sys::fileFailure(file)));
    }

    static constexpr int kBlock = 16;

    using MacContext = std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)>;
    using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

    // Derives the member's keys from the salt in `bytes` (or takes `prepared`), checks the password's
    // verifier and the code over the cipher text, prepares the cipher and returns the cipher text.
    QByteArrayView authenticated(char* bytes, qsizetype rawSize, const QByteArray& password,
                                 const AesKeys* prepared, MemberBuffers& buffers) {
        if (password.isEmpty())
            throwWrongPassword(m_archive.path(), false);
        const qsizetype overhead = m_saltLength + kVerifierLength + kCodeLength;
        if (rawSize < overhead)
            damaged();

        const QByteArray header(bytes, m_saltLength + kVerifierLength);
        AesKeys own;
        const AesKeys* keys = keysFor(header, password, prepared, own);
        const auto* derived = reinterpret_cast<const unsigned char*>(keys->derived.constData());
        if (keys->derived.right(kVerifierLength) != header.right(kVerifierLength))
            throwWrongPassword(m_archive.path(), true);

        const QByteArrayView cipher(bytes + header.size(), rawSize - overhead);
        const char* storedCode = cipher.data() + cipher.size();
        EVP_MAC* mac = buffers.hmac();
        MacContext context(mac ? EVP_MAC_CTX_new(mac) : nullptr, &EVP_MAC_CTX_free);
        char digest[] = "SHA1";
        const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                         OSSL_PARAM_construct_end()};
        unsigned char code[EVP_MAX_MD_SIZE];
        size_t codeLength = 0;
        if (!context ||
            EVP_MAC_init(context.get(), derived + m_keyLength, size_t(m_keyLength), parameters) != 1 ||
            EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(cipher.data()),
                           size_t(cipher.size())) != 1 ||
            EVP_MAC_final(context.get(), code, &codeLength, sizeof code) != 1 || codeLength < kCodeLength)
            internalFailure();
        if (CRYPTO_memcmp(code, storedCode, kCodeLength) != 0)
            damaged();

        // CTR mode with a little-endian counter from 1, which OpenSSL's CTR (big-endian) is not: the
        // counter blocks are enciphered in ECB and laid over the data.
        const EVP_CIPHER* ecb = buffers.aesEcb(m_keyLength);
        m_cipher = CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        if (!ecb || !m_cipher || EVP_EncryptInit_ex(m_cipher.get(), ecb, nullptr, derived, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(m_cipher.get(), 0) != 1)
            internalFailure();
        return cipher;
    }

    // The keys for the salt and verifier in `header`: `prepared` when derived for them, else derived
    // into `own`.
    const AesKeys* keysFor(const QByteArray& header, const QByteArray& password, const AesKeys* prepared,
                           AesKeys& own) const {
        if (prepared && !prepared->derived.isEmpty() && prepared->header == header)
            return prepared;
        own.header = header;
        if (!deriveAesKeys(password, m_keyLength, own))
            internalFailure();
        return &own;
    }

    // Room for what the member unpacks to, of the size it declares.
    char* contents(MemberBuffers& buffers) const {
        try {
            return buffers.contents(qsizetype(m_member.size));
        } catch (const std::bad_alloc&) {
            throw ZipError(
                QStringLiteral("No se puede extraer %1 del archivo %2: no queda memoria para sus %3 MB.")
                    .arg(m_member.name, native(m_archive.path()))
                    .arg(double(m_member.size) / 1e6, 0, 'f', 1));
        }
    }

    // Deciphers `size` bytes in place, a run of keystream at a time.
    void decipher(unsigned char* text, size_t size, MemberBuffers& buffers) {
        unsigned char* keystream = buffers.keystream();
        quint64 counter = 0;
        for (size_t at = 0; at < size;) {
            const size_t run = std::min(size - at, size_t(MemberBuffers::kKeystreamBytes));
            const size_t blocks = (run + kBlock - 1) / kBlock;
            std::memset(keystream, 0, blocks * kBlock);
            for (size_t b = 0; b < blocks; ++b)
                qToLittleEndian<quint64>(++counter, keystream + b * kBlock);
            int written = 0;
            if (EVP_EncryptUpdate(m_cipher.get(), keystream, &written, keystream, int(blocks * kBlock)) !=
                    1 ||
                size_t(written) != blocks * kBlock)
                internalFailure();
            unsigned char* out = text + at;
            size_t i = 0;
            for (; i + 8 <= run; i += 8) {
                quint64 word, key;
                std::memcpy(&word, out + i, 8);
                std::memcpy(&key, keystream + i, 8);
                word ^= key;
                std::memcpy(out + i, &word, 8);
            }
            for (; i < run; ++i)
                out[i] ^= keystream[i];
            at += run;
        }
    }

    // Unpacks the whole deflate stream into `out`, which must take exactly what it unpacks to, and
    // hands it to `unpacked`.
    template <typename Unpacked>
    void inflateWhole(const unsigned char* in, size_t inSize, char* out, zip_uint64_t outSize,
                      MemberBuffers& buffers, const Unpacked& unpacked) {
        libdeflate_decompressor* inflater = buffers.inflater();
        if (!inflater)
            internalFailure();
        size_t read = 0;
        size_t written = 0;
        const libdeflate_result result =
            libdeflate_deflate_decompress_ex(inflater, in, inSize, out, size_t(outSize), &read, &written);
        // Whole, exactly as long as declared, and nothing after its end.
        if (result != LIBDEFLATE_SUCCESS || written != outSize || read != inSize)
            damaged();
        unpacked(out, outSize);
    }

    [[noreturn]] void damaged() const { throwDamaged(m_archive.path(), m_member.name); }
    [[noreturn]] void internalFailure() const {
        throw ZipError(QStringLiteral("No se puede comprobar %1 del archivo %2.")
                           .arg(m_member.name, native(m_archive.path())));
    }

    const Archive& m_archive;
    const Member& m_member;
    int m_keyLength = 32;
    int m_saltLength = 16;
    CipherContext m_cipher{nullptr, &EVP_CIPHER_CTX_free};
};

// Reads a member that AesMember does not unpack, through libzip, into `path` (a new file, 0600) and
// checks its size, its CRC and, for AES, its authentication code; `copy`, when given, receives the
// data too.
void extractOtherMember(const Archive& archive, const Member& m, const QByteArray& password,
                        const QString& path, QByteArray* copy, MemberBuffers& buffers,
                        ExtractProgress& progress) {
    extractWithLibzip(archive, m, path, copy, progress);
    if (m.aes())
        AesMember(archive, m).authenticate(password, buffers);
}

// The keys of every member that AesMember deciphers: one derivation for each salt of the archive
// (members that share a salt share their keys, since they share the password). For an archive of many
// small members the derivations are most of the work, and each stands alone: helper threads derive
// them in archive order on the processor's other cores while the members are read, ahead of the one
// being read, and the reader derives itself the keys that no helper has started. A member whose salt
// cannot be read gets none; its extraction then says why.
class KeyDerivations {
public:
    KeyDerivations(const Archive& archive, const QList<Member>& members, const QByteArray& password)
        : m_password(password), m_byMember(size_t(members.size())) {
        QHash<QByteArray, std::shared_ptr<Slot>> bySalt; // salt and verifier, with the key length
        for (qsizetype i = 0; i < members.size(); ++i) {
            const Member& m = members[i];
            if (password.isEmpty() || m.isFolder || !m.aes() || !AesMember::unpacks(m))
                continue;
            const QByteArray header = AesMember(archive, m).header();
            const int keyLength = aesKeyLength(m);
            if (header.size() != keyLength / 2 + kAesVerifierLength)
                continue;
            std::shared_ptr<Slot>& shared = bySalt[header + char(keyLength)];
            if (!shared) {
                shared = std::make_shared<Slot>();
                shared->keys.header = header;
                shared->keyLength = keyLength;
                m_order.push_back(shared);
            }
            m_byMember[size_t(i)] = shared;
            m_position.insert(m.index, i);
        }
        const size_t cores = std::max(1u, std::thread::hardware_concurrency());
        const size_t helpers = std::min(cores > 1 ? cores - 1 : 1, m_order.size());
        for (size_t t = 0; t < helpers; ++t)
            m_helpers.emplace_back([this] {
                for (size_t at = m_next++; at < m_order.size() && !m_stopping; at = m_next++)
                    derive(*m_order[at]);
            });
    }
    ~KeyDerivations() {
        m_stopping = true;
        for (std::thread& helper : m_helpers)
            helper.join();
    }
    KeyDerivations(const KeyDerivations&) = delete;
    KeyDerivations& operator=(const KeyDerivations&) = delete;

    // The keys of the member at `index` of the members given, derived by now; null when it has none.
    const AesKeys* of(qsizetype index) {
        Slot* slot = m_byMember[size_t(index)].get();
        if (!slot)
            return nullptr;
        derive(*slot);
        return &slot->keys;
    }
    // The same for a member of the archive; null when it was not among those given.
    const AesKeys* of(const Member& m) {
        const auto at = m_position.constFind(m.index);
        return at == m_position.cend() ? nullptr : of(*at);
    }

private:
    struct Slot {
        std::once_flag once;
        AesKeys keys;
        int keyLength = 32;
    };

    void derive(Slot& slot) {
        std::call_once(slot.once, [&] {
            if (!deriveAesKeys(m_password, slot.keyLength, slot.keys))
                slot.keys.derived.clear(); // derived again, with its failure, when extracted
        });
    }

    const QByteArray m_password;
    std::vector<std::shared_ptr<Slot>> m_byMember;
    QHash<zip_uint64_t, qsizetype> m_position;  // in the members given, by archive index
    std::vector<std::shared_ptr<Slot>> m_order; // one for each salt, in archive order
    std::atomic<size_t> m_next{0};
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_helpers;
};

// Whether a password is the archive's, judged on all its members rather than on the one that failed.
// The traditional method checks a password against one byte of each member's header, which one wrong
// password in about 128 passes, and any header can be damaged. So a member whose data verified
// under the password (their CRC over four bytes or more, or AES's authentication code) proves it right,
// and every failure is then damage; without such a member, a header that refuses the password tells
// that it is wrong, even where another header let it through by chance.
class PasswordJudgement {
public:
    PasswordJudgement(const Archive& archive, const QList<Member>& members,
                      const QSet<zip_uint64_t>& overrunning, const QByteArray& password, KeyDerivations& keys,
                      MemberBuffers& buffers)
        : m_archive(archive), m_members(members), m_overrunning(overrunning), m_password(password),
          m_keys(keys), m_buffers(buffers) {}

    // `m` was read whole and passed its checks.
    void passed(const Member& m) { m_proven = m_proven || proves(m); }

    // `m`'s header refused the password. Returns when the archive agrees that it is wrong; throws the
    // member's damage when another member proves it right.
    void headerRefused(const Member& m) {
        if (!m_password.isEmpty() && (m_proven || othersSay(m) == Evidence::Verified))
            throwDamaged(m_archive.path(), m.name,
                         QStringLiteral("la contraseña abre otros elementos del archivo, pero no este"));
    }

    // `m`'s data failed their checks after its header took the password. Returns when that is damage;
    // throws WrongPassword when no other member proves the password and another's header refuses it.
    void dataFailed(const Member& m) {
        if (!m_password.isEmpty() && m.encrypted() && !m_proven && othersSay(m) == Evidence::Refused)
            throwWrongPassword(m_archive.path(), true);
    }

private:
    enum class Evidence { None, Refused, Verified };

    // Data whose check a wrong password passes only by a chance of one in billions: AES's code, or a
    // traditional member's CRC over four bytes or more. Fewer bytes match their CRC whenever a wrong
    // password deciphers them into the right ones, which for a single byte happens once in 256, so that
    // one wrong password in about 32,768 passes both the check byte and the CRC of a one-byte member.
    static bool proves(const Member& m) {
        return !m.isFolder && (m.aes() || (m.encryption == ZIP_EM_TRAD_PKWARE && m.size >= 4));
    }

    // What the members other than `failed` say of the password: Verified when one proves it, else
    // Refused when a header refuses it.
    Evidence othersSay(const Member& failed) {
        bool refused = false;
        for (const Member& m : m_members) {
            if (m.index == failed.index)
                continue;
            const Evidence evidence = evidenceOf(m);
            if (evidence == Evidence::Verified)
                return evidence;
            refused = refused || evidence == Evidence::Refused;
        }
        return refused ? Evidence::Refused : Evidence::None;
    }

    Evidence evidenceOf(const Member& m) {
        if (m.isFolder || m_overrunning.contains(m.index) ||
            m.compressedSize > zip_uint64_t(kMaxUnpackedSize) || m.size > zip_uint64_t(kMaxUnpackedSize))
            return Evidence::None;
        try {
            if (m.aes())
                return aesEvidence(m);
            if (m.encryption == ZIP_EM_TRAD_PKWARE)
                return traditionalEvidence(m);
        } catch (const ZipError&) {
            // A member that cannot be read says nothing of the password.
        }
        return Evidence::None;
    }

    Evidence aesEvidence(const Member& m) {
        AesMember member(m_archive, m);
        const AesKeys* keys = m_keys.of(m);
        const std::optional<bool> takes = member.verifierTakes(m_password, keys);
        if (!takes)
            return Evidence::None;
        if (!*takes)
            return Evidence::Refused;
        member.authenticate(m_password, m_buffers, keys);
        return Evidence::Verified;
    }

    // Reads the member through libzip, which checks its header against the password given to the
    // archive and, at the end, its CRC.
    Evidence traditionalEvidence(const Member& m) {
        MemberFile in(zip_fopen_index(m_archive.get(), m.index, 0));
        if (!in.get())
            return m_archive.errorCode() == ZIP_ER_WRONGPASSWD ? Evidence::Refused : Evidence::None;
        if (!proves(m))
            return Evidence::None;
        QByteArray buffer(kChunk, Qt::Uninitialized);
        zip_uint64_t total = 0;
        for (zip_int64_t n; (n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()))) != 0;) {
            if (n < 0)
                return Evidence::None;
            total += zip_uint64_t(n);
            if (total > m.size)
                return Evidence::None;
        }
        return in.close() == ZIP_ER_OK && total == m.size ? Evidence::Verified : Evidence::None;
    }

    const Archive& m_archive;
    const QList<Member>& m_members;
    const QSet<zip_uint64_t>& m_overrunning;
    const QByteArray& m_password;
    KeyDerivations& m_keys;
    MemberBuffers& m_buffers;
    bool m_proven = false;
};

// Makes a folder readable by the owner only; false when it cannot be created.
bool makeFolder(const fs::path& path) {
    // 0700 from the start, and again after the umask had its say.
    return ::mkdir(path.c_str(), S_IRWXU) == 0 && ::chmod(path.c_str(), S_IRWXU) == 0;
}

// Folders created for the extraction, removed again (when empty) unless the extraction succeeds.
class CreatedFolders {
public:
    ~CreatedFolders() {
        std::error_code ec;
        for (auto it = m_folders.crbegin(); it != m_folders.crend(); ++it)
            fs::remove(*it, ec); // only removes empty folders
    }
    void add(const fs::path& path) { m_folders.push_back(path); }
    void keep() { m_folders.clear(); }

private:
    std::vector<fs::path> m_folders;
};

// Creates `folder` and any missing parent, recording what it created.
void makeFolders(const fs::path& folder, CreatedFolders& created) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
        if (!makeFolder(*it))
            throw ZipError(QStringLiteral("No se puede crear la carpeta %1.")
                               .arg(native(QString::fromStdU16String(it->u16string()))));
        created.add(*it);
    }
}

struct Staged {
    QString relative;
    bool isFolder = false;
};

// What the target's folders hold, each folder listed once when first asked about (a folder that does
// not exist holds nothing): asking the file system about every file placed would cost a look-up in a
// folder for each, and a package can hold tens of thousands.
class TargetListing {
public:
    using Failure = std::function<void(const fs::path& path, const QString& reason)>;
    // `fail` is called, and must throw, when a folder of the target cannot be listed.
    TargetListing(fs::path target, Failure fail) : m_target(std::move(target)), m_fail(std::move(fail)) {}

    // The type of what lies at `relative` below the target (links not followed); not_found when nothing.
    fs::file_type typeOf(const QString& relative) {
        const qsizetype slash = relative.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QString() : relative.left(slash);
        auto listed = m_folders.find(folder);
        if (listed == m_folders.end())
            listed = m_folders.insert(folder, list(m_target / toPath(folder)));
        return listed->value(relative.mid(slash + 1), fs::file_type::not_found);
    }

private:
    QHash<QString, fs::file_type> list(const fs::path& folder) const {
        QHash<QString, fs::file_type> types;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::file_type type = it->symlink_status(ec).type();
            if (ec)
                break;
            types.insert(QString::fromStdU16String(it->path().filename().u16string()), type);
        }
        if (ec && ec != std::errc::no_such_file_or_directory)
            m_fail(folder, sys::systemFailure(ec));
        return types;
    }

    fs::path m_target;
    Failure m_fail;
    QHash<QString, QHash<QString, fs::file_type>> m_folders;
};

// Moves the staged files into the target. Every conflict is found before anything changes; if a
// move still fails, the moves made so far are undone and replaced files are put back.
void commit(const QString& archive, const fs::path& target, const fs::path& staging,
            const QList<Staged>& items, CreatedFolders& created) {
    const fs::path files = staging / "files";
    const fs::path backup = staging / "backup";
    auto fail = [&](const fs::path& path, const QString& reason) {
        throw ZipError(
            QStringLiteral("No se puede extraer el archivo %1 en %2: %3")
                .arg(native(archive), native(QString::fromStdU16String(path.u16string())), reason));
    };

    // Folders needed in the target, parents first; files to move.
    QStringList folders;
    QSet<QString> seen;
    auto needFolder = [&](const QString& relative) {
        QString path;
        for (const QString& part : relative.split(u'/', Qt::SkipEmptyParts)) {
            path = path.isEmpty() ? part : path + u'/' + part;
            if (!seen.contains(path)) {
                seen.insert(path);
                folders.append(path);
            }
        }
    };
    for (const Staged& item : items) {
        if (item.isFolder)
            needFolder(item.relative);
        else
            needFolder(item.relative.section(u'/', 0, -2));
    }

    TargetListing existing(target, fail);
    for (const QString& folder : folders) {
        const fs::file_type type = existing.typeOf(folder);
        if (type != fs::file_type::not_found && type != fs::file_type::directory)
            fail(target / toPath(folder), QStringLiteral("ya existe y no es una carpeta."));
    }
    for (const Staged& item : items) {
        if (!item.isFolder && existing.typeOf(item.relative) == fs::file_type::directory)
            fail(target / toPath(item.relative), QStringLiteral("ya existe una carpeta con ese nombre."));
    }

    struct Move {
        fs::path placed;
        fs::path backup; // empty when nothing was replaced
    };
    std::vector<Move> moves;
    std::error_code ec;
    try {
        makeFolders(target, created);
        for (const QString& folder : folders) {
            const fs::path path = target / toPath(folder);
            if (existing.typeOf(folder) == fs::file_type::not_found) {
                if (!makeFolder(path))
                    fail(path, QStringLiteral("no se puede crear la carpeta."));
                created.add(path);
            }
        }
        if (!fs::create_directory(backup, ec))
            fail(backup, sys::systemFailure(ec));
        for (const Staged& item : items) {
            if (item.isFolder)
                continue;
            const fs::path to = target / toPath(item.relative);
            Move move{to, {}};
            if (existing.typeOf(item.relative) != fs::file_type::not_found) {
                move.backup = backup / std::to_string(moves.size());
                fs::rename(to, move.backup, ec);
                if (ec)
                    fail(to, sys::systemFailure(ec));
            }
            fs::rename(files / toPath(item.relative), to, ec);
            if (ec) {
                const QString reason = sys::systemFailure(ec);
                if (!move.backup.empty())
                    fs::rename(move.backup, to, ec);
                fail(to, reason);
            }
            moves.push_back(move);
        }
    } catch (...) {
        for (auto it = moves.crbegin(); it != moves.crend(); ++it) {
            if (it->backup.empty())
                fs::remove(it->placed, ec);
            else
                fs::rename(it->backup, it->placed, ec);
        }
        throw;
    }
}

QString protectionName(zip_uint16_t method) {
    switch (method) {
    case ZIP_EM_NONE:
        return QStringLiteral("sin cifrar");
    case ZIP_EM_TRAD_PKWARE:
        return QStringLiteral("con el cifrado tradicional");
    case ZIP_EM_AES_128:
        return QStringLiteral("con AES-128");
    case ZIP_EM_AES_192:
        return QStringLiteral("con AES-192");
    default:
        return QStringLiteral("con un cifrado desconocido (método %1)").arg(method);
    }
}

void requireAes256(const QString& archivePath, const QList<Member>& members) {
    for (const Member& m : members) {
        if (m.encryption != ZIP_EM_AES_256)
            throw UnprotectedMember(QStringLiteral("El archivo %1 no se acepta: su elemento %2 está %3 y "
                                                   "todos deben estar cifrados con AES-256.")
                                        .arg(native(archivePath), m.name, protectionName(m.encryption)));
    }
}

enum class Protection { Any, Aes256 };

// Extracts the members that `select` accepts; returns their names. Nothing is written to the target
// until every selected member was read whole and checked.
QStringList extract(const QString& archivePath, const QString& password, const QString& targetFolder,
                    const ExtractOptions& options, const std::function<bool(const Member&)>& select,
                    bool whenNoneChosen, Protection protection = Protection::Any) {
    const Progress& progress = options.progress;
    Archive archive(archivePath, ZIP_RDONLY);
    const QList<Member> members = inspect(archive);
    if (protection == Protection::Aes256)
        requireAes256(archivePath, members);
    // Sizes are checked before anything is read: each member's, and what they unpack to together, which
    // all goes to disk, and which a caller's check may keep in memory.
    QList<Member> chosen;
    zip_uint64_t total = 0;
    for (const Member& m : members) {
        if (!select(m))
            continue;
        refuseOversized(archivePath, m);
        if (!m.isFolder) {
            total += m.size;
            if (total > zip_uint64_t(kMaxUnpackedSize))
                throwDamaged(archivePath, m.name);
        }
        chosen.append(m);
    }
    if (chosen.isEmpty() && !whenNoneChosen)
        return {};
    const QSet<zip_uint64_t> overrunning = overrunningMembers(archive, members);
    refuseOverrunning(archivePath, chosen, overrunning);

    const QByteArray passwordBytes = sys::toWindows1252(password);
    if (zip_set_default_password(archive.get(), password.isEmpty() ? nullptr : passwordBytes.constData()) !=
        0)
        throw ZipError(QStringLiteral("No se puede abrir el archivo %1: %2")
                           .arg(native(archivePath), archive.errorText()));

    // The staging folder sits beside the real target folder so that the final moves are renames on
    // one file system.
    QFileInfo targetInfo(QDir::cleanPath(QFileInfo(targetFolder).absoluteFilePath()));
    if (targetInfo.exists() && !targetInfo.isDir())
        throw ZipError(QStringLiteral("No se puede extraer el archivo %1: %2 no es una carpeta.")
                           .arg(native(archivePath), native(targetInfo.filePath())));
    const QString target =
        targetInfo.exists() ? targetInfo.canonicalFilePath() : targetInfo.absoluteFilePath();
    const QString parent = QFileInfo(target).absolutePath();
    CreatedFolders created;
    makeFolders(toPath(parent), created);
    QTemporaryDir staging(
        QDir(parent).filePath(QStringLiteral(".%1.staging-XXXXXX").arg(QFileInfo(target).fileName())));
    if (!staging.isValid())
        throw ZipError(
            QStringLiteral(
                "No se puede extraer el archivo %1: no se puede crear la carpeta temporal en %2: %3")
                .arg(native(archivePath), native(parent), sys::systemFailure(staging.errorString())));
    const QDir files(staging.filePath(QStringLiteral("files")));

    ExtractProgress report(progress, archivePath, total);
    report.report(0.0);
    QList<Staged> staged;
    QStringList names;
    KeyDerivations keys(archive, chosen, passwordBytes);
    // The members' buffers, sized once for the largest member and reused from one to the next.
    MemberBuffers buffers;
    for (const Member& m : chosen) {
        if (!m.isFolder && m.aes() && AesMember::unpacks(m) &&
            m.compressedSize <= zip_uint64_t(archive.size()))
            buffers.expect(qsizetype(m.compressedSize),
                           qsizetype(std::min(m.size, m.compressedSize * kDeflateMaxRatio + 1024)));
    }
    PasswordJudgement judgement(archive, members, overrunning, passwordBytes, keys, buffers);
    QString lastFolder; // made for the member before, as it is for most members
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const Member& m = chosen[i];
        const QString path = files.filePath(m.relative);
        const QString folder = m.isFolder ? path : QFileInfo(path).absolutePath();
        if (folder != lastFolder && !QDir().mkpath(folder))
            throw ZipError(
                QStringLiteral("No se puede extraer %1 del archivo %2: no se puede crear la carpeta %3.")
                    .arg(m.name, native(archivePath), native(folder)));
        lastFolder = folder;
        try {
            if (!m.isFolder && m.aes() && AesMember::unpacks(m)) {
                AesMember(archive, m).extract(passwordBytes, keys.of(i), buffers, path);
                report.advance(m.size);
                if (options.check)
                    options.check(m.relative, buffers.contents());
            } else if (!m.isFolder) {
                QByteArray contents;
                extractOtherMember(archive, m, passwordBytes, path, options.check ? &contents : nullptr,
                                   buffers, report);
                if (options.check)
                    options.check(m.relative, contents);
            }
        } catch (const WrongPassword&) {
            judgement.headerRefused(m);
            throw;
        } catch (const DamagedMember&) {
            judgement.dataFailed(m);
            throw;
        }
        judgement.passed(m);
        staged.append({m.relative, m.isFolder});
        names.append(m.name);
        report.advance(0);
    }
    report.report(1.0);

    // Every member is on disk before any of them is moved into place.
    try {
        if (options.flush)
            sys::flushFileSystem(staging.path());
    } catch (const Error& e) {
        throw ZipError(
            QStringLiteral("No se puede extraer el archivo %1: %2").arg(native(archivePath), e.message()));
    }
    commit(archivePath, toPath(target), toPath(staging.path()), staged, created);
    created.keep();
    return names;
}

QString comparable(const QString& name) {
    QString n = name;
    n.replace(u'\\', u'/');
    return n;
}

// What libzip's progress and cancel callbacks share with create(). The caller's progress runs from
// the cancel callback, which libzip polls for every block it writes; the progress callback only
// records the fraction, since libzip calls it far less often.
struct CreateProgress {
    const Progress* progress = nullptr;
    double fraction = 0.0;
    bool cancelled = false;
    std::exception_ptr error;
};

void onCreateProgress(zip_t*, double fraction, void* state) {
    static_cast<CreateProgress*>(state)->fraction = fraction;
}

int onCreateCancel(zip_t*, void* data) {
    auto* state = static_cast<CreateProgress*>(data);
    if (state->cancelled)
        return 1;
    try {
        state->cancelled = !(*state->progress)(state->fraction);
    } catch (...) {
        // Exceptions must not cross libzip's C frames; rethrown once zip_close returns.
        state->error = std::current_exception();
        state->cancelled = true;
    }
    return state->cancelled ? 1 : 0;
}

// A member name as create() accepts it: relative, '/' separated, no "." or ".." components, so that
// the archive passes our own extraction checks.
bool isPlainMemberName(const QString& name) {
    if (name.isEmpty() || name.contains(u'\\') || name.contains(QChar(0)))
        return false;
    const QString path = isFolderName(name) ? name.chopped(1) : name;
    const std::optional<QString> relative = relativePath(path);
    return relative && *relative == path && !path.isEmpty();
}

// The 22-byte end record of an archive with no members (libzip deletes the file instead).
QByteArray emptyArchive() {
    QByteArray bytes(22, '\0');
    bytes[0] = 'P';
    bytes[1] = 'K';
    bytes[2] = 5;
    bytes[3] = 6;
    return bytes;
}

// The user's words for libzip's error codes; its own texts are English.
constexpr struct {
    int code;
    const char* text;
} kZipErrorTexts[] = {
    {ZIP_ER_OK, "no hay ningún error"},
    {ZIP_ER_MULTIDISK, "los archivos zip en varios discos no se admiten"},
    {ZIP_ER_RENAME, "no se puede renombrar el fichero temporal"},
    {ZIP_ER_CLOSE, "no se puede cerrar el archivo zip"},
    {ZIP_ER_SEEK, "no se puede saltar a una posición del fichero"},
    {ZIP_ER_READ, "no se puede leer el fichero"},
    {ZIP_ER_WRITE, "no se puede escribir el fichero"},
    {ZIP_ER_CRC, "la suma de control (CRC) no coincide"},
    {ZIP_ER_ZIPCLOSED, "el archivo zip que lo contiene está cerrado"},
    {ZIP_ER_NOENT, "no existe el fichero"},
    {ZIP_ER_EXISTS, "el fichero ya existe"},
    {ZIP_ER_OPEN, "no se puede abrir el fichero"},
    {ZIP_ER_TMPOPEN, "no se puede crear el fichero temporal"},
    {ZIP_ER_ZLIB, "los datos comprimidos están dañados"},
    {ZIP_ER_MEMORY, "no queda memoria"},
    {ZIP_ER_CHANGED, "el elemento ha cambiado"},
    {ZIP_ER_COMPNOTSUPP, "el método de compresión no se admite"},
    {ZIP_ER_EOF, "el fichero se acaba antes de tiempo"},
    {ZIP_ER_INVAL, "argumento no válido"},
    {ZIP_ER_NOZIP, "no es un archivo zip"},
    {ZIP_ER_INTERNAL, "error interno de la biblioteca zip"},
    {ZIP_ER_INCONS, "el archivo zip es incoherente"},
    {ZIP_ER_REMOVE, "no se puede borrar el fichero"},
    {ZIP_ER_DELETED, "el elemento se ha borrado"},
    {ZIP_ER_ENCRNOTSUPP, "el método de cifrado no se admite"},
    {ZIP_ER_RDONLY, "el archivo zip es de solo lectura"},
    {ZIP_ER_NOPASSWD, "no se ha indicado la contraseña"},
    {ZIP_ER_WRONGPASSWD, "la contraseña no es correcta"},
    {ZIP_ER_OPNOTSUPP, "la operación no se admite"},
    {ZIP_ER_INUSE, "el recurso sigue en uso"},
    {ZIP_ER_TELL, "no se puede saber la posición en el fichero"},
    {ZIP_ER_COMPRESSED_DATA, "los datos comprimidos no son válidos"},
    {ZIP_ER_CANCELLED, "la operación se ha cancelado"},
};

} // namespace

QString errorText(int code, int systemError) {
    const auto* known = std::find_if(std::begin(kZipErrorTexts), std::end(kZipErrorTexts),
                                     [code](const auto& entry) { return entry.code == code; });
    QString text = known != std::end(kZipErrorTexts)
                       ? QString::fromUtf8(known->text)
                       : QStringLiteral("error desconocido de la biblioteca zip (código %1)").arg(code);
    // Only these codes carry an errno; for the others the second number is zlib's or nothing.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const bool fromSystem = zip_error_system_type(&error) == ZIP_ET_SYS;
    zip_error_fini(&error);
    if (systemError != 0 && fromSystem)
        text += QStringLiteral(" (%1)").arg(sys::systemErrorText(systemError));
    return text;
}

QList<Entry> list(const QString& archivePath) {
    Archive archive(archivePath, ZIP_RDONLY);
    const zip_int64_t count = memberCount(archive);
    QList<Entry> entries;
    entries.reserve(count);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        Entry e;
        e.name = memberName(archive, index);
        e.isFolder = isFolderName(e.name);
        const zip_stat_t st = memberStat(archive, index);
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        entries.append(e);
    }
    return entries;
}

void extractAll(const QString& archive, const QString& password, const QString& targetFolder,
                const Progress& progress) {
    extract(
        archive, password, targetFolder, {progress}, [](const Member&) { return true; }, true);
}

void extractAllAes256(const QString& archive, const QString& password, const QString& targetFolder,
                      const Progress& progress) {
    extractAllAes256(archive, password, targetFolder, ExtractOptions{progress});
}

void extractAllAes256(const QString& archive, const QString& password, const QString& targetFolder,
                      const ExtractOptions& options) {
    extract(
        archive, password, targetFolder, options, [](const Member&) { return true; }, true,
        Protection::Aes256);
}

QStringList extractMembers(const QString& archive, const QString& password, const QStringList& names,
                           const QString& targetFolder, const Progress& progress) {
    return extractMembers(archive, password, names, targetFolder, ExtractOptions{progress});
}

QStringList extractMembers(const QString& archive, const QString& password, const QStringList& names,
                           const QString& targetFolder, const ExtractOptions& options) {
    QSet<QString> wanted;
    for (const QString& name : names)
        wanted.insert(comparable(name).toCaseFolded());
    const auto selected = [&](const Member& m) { return wanted.contains(comparable(m.name).toCaseFolded()); };
    // When no name matches, the target is left alone (not even created).
    return extract(archive, password, targetFolder, options, selected, false);
}

bool extractOne(const QString& archive, const QString& password, const QString& name,
                const QString& targetFolder, const Progress& progress) {
    return !extractMembers(archive, password, {name}, targetFolder, progress).isEmpty();
}

qint64 readOnlyMemberAes256(const QString& archivePath, const QString& password,
                            const std::function<char*(qint64 size)>& storage, QString* memberName) {
    Archive archive(archivePath, ZIP_RDONLY);
    const QList<Member> members = inspect(archive);
    if (members.size() != 1 || members.front().isFolder)
        throw ZipError(
            QStringLiteral("El archivo %1 debe contener un solo fichero.").arg(native(archivePath)));
    requireAes256(archivePath, members);
    const Member& m = members.front();
    refuseOversized(archivePath, m);
    refuseOverrunning(archivePath, members, overrunningMembers(archive, members));
    if (!AesMember::unpacks(m))
        throw ZipError(QStringLiteral("El archivo %1 está comprimido con un método que no se admite (%2).")
                           .arg(native(archivePath))
                           .arg(m.compression));
    const QByteArray passwordBytes = sys::toWindows1252(password);
    MemberBuffers buffers;
    buffers.unpackInto(storage);
    AesMember(archive, m).extract(passwordBytes, nullptr, buffers);
    if (memberName)
        *memberName = m.name;
    return qint64(m.size);
}

QByteArray readOnlyMemberAes256(const QString& archivePath, const QString& password, QString* memberName) {
    QByteArray data;
    readOnlyMemberAes256(
        archivePath, password,
        [&data](qint64 size) {
            data = sys::largeBuffer(qsizetype(size), qsizetype(size));
            return data.data();
        },
        memberName);
    return data;
}

void create(const QString& archivePath, const QList<Source>& sources, const QString& password,
            Encryption encryption, const Progress& progress) {
    create(archivePath, sources, password, encryption, Compression::Default, progress);
}

void create(const QString& archivePath, const QList<Source>& sources, const QString& password,
            Encryption encryption, Compression compression, const Progress& progress) {
    const QString target = QFileInfo(archivePath).absoluteFilePath();
    auto fail = [&](const QString& reason) {
        throw ZipError(
            QStringLiteral("No se puede crear el archivo %1: %2").arg(native(archivePath), reason));
    };

    if (encryption != Encryption::None) {
        if (password.isEmpty())
            fail(QStringLiteral("falta la contraseña."));
        if (!sys::fitsWindows1252(password) || password.contains(QChar(0)))
            fail(QStringLiteral("la contraseña contiene caracteres que no se pueden usar."));
    }
    QSet<QString> names;
    for (const Source& source : sources) {
        if (!isPlainMemberName(source.name))
            fail(QStringLiteral("el nombre %1 no es válido dentro de un zip.").arg(source.name));
        if (names.contains(source.name))
            fail(QStringLiteral("el nombre %1 está repetido.").arg(source.name));
        names.insert(source.name);
        const QFileInfo info(source.filePath);
        if (!isFolderName(source.name) && !source.filePath.isEmpty() &&
            (!info.isFile() || !info.isReadable()))
            fail(QStringLiteral("no se puede leer el fichero %1.").arg(native(source.filePath)));
    }

    if (sources.isEmpty()) {
        try {
            sys::writeFileAtomically(target, emptyArchive());
        } catch (const Error& e) {
            throw ZipError(e.message());
        }
        return;
    }

    QTemporaryFile temporary(QDir(QFileInfo(target).absolutePath())
                                 .filePath(QStringLiteral(".%1.XXXXXX").arg(QFileInfo(target).fileName())));
    if (QString reason; !sys::createNamedTemporary(temporary, &reason))
        fail(reason);
    temporary.close();
    const QString temporaryPath = temporary.fileName();

    CreateProgress state;
    state.progress = &progress;
    // Kept alive until zip_close, which is when libzip encrypts.
    const QByteArray passwordBytes = sys::toWindows1252(password);
    {
        Archive archive(temporaryPath, ZIP_CREATE | ZIP_TRUNCATE);
        zip_t* za = archive.get();
        const zip_uint16_t method =
            encryption == Encryption::Traditional ? ZIP_EM_TRAD_PKWARE : ZIP_EM_AES_256;
        for (const Source& source : sources) {
            const QByteArray name = source.name.toUtf8();
            // ZIP_FL_ENC_UTF_8 always: libzip then sets the UTF-8 flag exactly when the name is not
            // plain ASCII, which is what unzip and 7-Zip look at.
            zip_int64_t index = -1;
            zip_uint32_t attributes = 0;
            if (isFolderName(source.name)) {
                index = zip_dir_add(za, name.chopped(1).constData(), ZIP_FL_ENC_UTF_8);
                attributes = (zip_uint32_t(S_IFDIR | 0755) << 16) | 0x10; // 0x10: the DOS folder bit
            } else {
                // A member given in memory is read from there (the bytes live until zip_close).
                zip_source_t* data =
                    source.filePath.isEmpty()
                        ? zip_source_buffer(za, source.data.constData(), zip_uint64_t(source.data.size()), 0)
                        : zip_source_file(za, QFile::encodeName(source.filePath).constData(), 0, -1);
                if (data) {
                    index = zip_file_add(za, name.constData(), data, ZIP_FL_ENC_UTF_8);
                    if (index < 0)
                        zip_source_free(data);
                }
                attributes = zip_uint32_t(S_IFREG | 0644) << 16;
            }
            if (index < 0)
                fail(QStringLiteral("%1: %2").arg(source.name, archive.errorText()));
            const auto at = static_cast<zip_uint64_t>(index);
            if (zip_file_set_external_attributes(za, at, 0, ZIP_OPSYS_UNIX, attributes) != 0)
                fail(QStringLiteral("%1: %2").arg(source.name, archive.errorText()));
            if (encryption != Encryption::None && !isFolderName(source.name) &&
                zip_file_set_encryption(za, at, method, passwordBytes.constData()) != 0)
                fail(QStringLiteral("%1: %2").arg(source.name, archive.errorText()));
            // Deflate's quickest level: most of the gain on database pages, for a fraction of the time.
            if (compression == Compression::Fast && !isFolderName(source.name) &&
                zip_set_file_compression(za, at, ZIP_CM_DEFLATE, 1) != 0)
                fail(QStringLiteral("%1: %2").arg(source.name, archive.errorText()));
        }
        if (progress) {
            zip_register_progress_callback_with_state(za, 0.001, onCreateProgress, nullptr, &state);
            zip_register_cancel_callback_with_state(za, onCreateCancel, nullptr, &state);
        }
        const bool closed = archive.close();
        if (state.error)
            std::rethrow_exception(state.error);
        if (state.cancelled)
            throw Cancelled(
                QStringLiteral("Se ha cancelado la creación del archivo %1.").arg(native(archivePath)));
        if (!closed)
            fail(archive.errorText());
    }

    QFile written(temporaryPath);
    if (!written.open(QIODevice::ReadWrite) || !written.setPermissions(kFilePermissions) ||
        ::fsync(written.handle()) != 0)
        fail(sys::fileFailure(written));
    written.close();
    std::error_code ec;
    fs::rename(toPath(temporaryPath), toPath(target), ec);
    if (ec)
        fail(sys::systemFailure(ec));
    temporary.setAutoRemove(false);
}

} // namespace tz::zip
