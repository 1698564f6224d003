#include "zip.h"

#include "platform/sys/crypto.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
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
#include <zlib.h>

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

// An open archive, discarded (never written) unless closed explicitly.
class Archive {
public:
    Archive(const QString& path, int flags) : m_path(path) {
        int code = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), flags, &code);
        if (m_zip)
            return;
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

// Every member of the archive, refused whole when any member could write outside the target.
QList<Member> inspect(const Archive& archive) {
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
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

// A member's data was refused. For a member under the traditional method a data error after the
// password check means a wrong password: that check is a single byte and lets one wrong password in
// 256 through to the data, where decompression or the CRC then fails. The AES check is two bytes,
// so there a data error means damage.
[[noreturn]] void throwReadError(const QString& archive, const Member& m, bool passwordGiven, int code,
                                 const QString& text) {
    if (code == ZIP_ER_NOPASSWD)
        throwWrongPassword(archive, false);
    if (code == ZIP_ER_WRONGPASSWD)
        throwWrongPassword(archive, true);
    if (m.encryption == ZIP_EM_TRAD_PKWARE && passwordGiven &&
        (code == ZIP_ER_CRC || code == ZIP_ER_ZLIB || code == ZIP_ER_COMPRESSED_DATA ||
         code == ZIP_ER_INCONS || code == ZIP_ER_EOF))
        throwWrongPassword(archive, true);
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

// Writes a member's data to its new file (0600), taking the file's time from the archive.
// Where a member's data goes: a new file, or memory (a member that must never reach the disk as it
// is, such as a database of personal data).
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
    MemberOutput(const Archive& archive, const Member& m, QByteArray* memory)
        : m_archive(archive), m_member(m), m_memory(memory) {
        reserve(*m_memory);
    }
    void write(const char* data, qint64 size) {
        if (m_memory) {
            m_memory->append(data, size);
            return;
        }
        if (m_file.write(data, size) != size)
            fail();
        if (m_copy)
            m_copy->append(data, size);
    }
    // The data goes to disk with the other members', in one flush before they are moved into place.
    void close() {
        if (m_memory)
            return;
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
        // The size the archive declares is only believed so far: the data grows the buffer beyond.
        bytes.reserve(qsizetype(std::min<zip_uint64_t>(m_member.size, zip_uint64_t(64) << 20)));
    }
    [[noreturn]] void fail() {
        throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                           .arg(m_member.name, native(m_archive.path()), sys::fileFailure(m_file)));
    }
    const Archive& m_archive;
    const Member& m_member;
    QFile m_file;
    QByteArray* m_memory = nullptr;
    QByteArray* m_copy = nullptr;
};

// Reads a member through libzip into `path` and checks its size and CRC.
void extractWithLibzip(const Archive& archive, const Member& m, bool passwordGiven, const QString& path,
                       QByteArray* copy, ExtractProgress& progress) {
    MemberFile in(zip_fopen_index(archive.get(), m.index, 0));
    if (!in.get())
        throwReadError(archive.path(), m, passwordGiven, archive.errorCode(), archive.errorText());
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
            throwReadError(archive.path(), m, passwordGiven, code, zipErrorText(error));
        }
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        if (total > m.size)
            throwReadError(archive.path(), m, passwordGiven, ZIP_ER_INCONS, errorText(ZIP_ER_INCONS));
        out.write(buffer.constData(), n);
        progress.advance(zip_uint64_t(n));
    }
    if (const int code = in.close(); code != ZIP_ER_OK && !(crcErrorIgnored && code == ZIP_ER_CRC))
        throwReadError(archive.path(), m, passwordGiven, code, errorText(code));
    if (total != m.size)
        throwReadError(archive.path(), m, passwordGiven, ZIP_ER_INCONS, errorText(ZIP_ER_INCONS));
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

// WinZip AES stores a salt, a 2-byte password verifier, the AES-CTR cipher text and then the first
// 10 bytes of an HMAC-SHA1 over the cipher text; the AES key, the HMAC key and the verifier come from
// one PBKDF2-HMAC-SHA1 (1000 rounds) of the password and the salt. We decipher these members
// ourselves from their raw bytes, so that the keys are derived once and the code is checked on the
// way: libzip 1.7.3 derives them again for its own reading and can lose a failed check when the
// member is also compressed, and for archives whose CRC field is left empty (AE-2, as 7-Zip writes
// them) the code is the only check there is.
class AesMember {
public:
    AesMember(const Archive& archive, const Member& m) : m_archive(archive), m_member(m) {
        m_keyLength = aesKeyLength(m);
        m_saltLength = m_keyLength / 2;
    }
    ~AesMember() {
        if (m_inflating)
            inflateEnd(&m_stream);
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

    // Deciphers and unpacks the member into `path`, checking the code, the size and the CRC. `keys`,
    // when derived for the salt that the member holds, spares deriving them again.
    void extract(const QByteArray& password, const AesKeys* keys, const QString& path, QByteArray* copy,
                 ExtractProgress& progress) {
        MemberOutput out(m_archive, m_member, path, copy);
        extract(password, keys, out, progress);
    }
    void extract(const QByteArray& password, const AesKeys* keys, MemberOutput& out,
                 ExtractProgress& progress) {
        m_prepared = keys;
        read(password, &out, &progress);
        // The data is authentic; what it unpacks to must still be whole.
        if ((m_inflating && !m_inflateEnded) || m_written != m_member.size)
            damaged();
        // A CRC field left empty (AE-2) is no check; the code stands in for it.
        if (m_member.crc.value_or(0) != 0 && m_crc != *m_member.crc)
            damaged();
        out.close();
    }

    // Only checks the code (for a member that libzip unpacked).
    void authenticate(const QByteArray& password) { read(password, nullptr, nullptr); }

private:
    void read(const QByteArray& password, MemberOutput* out, ExtractProgress* progress) {
        if (password.isEmpty())
            throwWrongPassword(m_archive.path(), false);
        MemberFile raw(
            zip_fopen_index(m_archive.get(), m_member.index, ZIP_FL_ENCRYPTED | ZIP_FL_COMPRESSED));
        if (!raw.get())
            throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                               .arg(m_member.name, native(m_archive.path()), m_archive.errorText()));

        QByteArray header;  // salt and verifier
        QByteArray pending; // the last bytes read, which may be the code
        QByteArray buffer(kChunk, Qt::Uninitialized);
        zip_uint64_t total = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(raw.get(), buffer.data(), zip_uint64_t(buffer.size()));
            // For a stored member libzip also compares the CRC of these raw bytes, and fails, once they
            // have all been delivered; an error before that point is a real one.
            if (n < 0 && total == m_member.compressedSize)
                break;
            if (n < 0)
                throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                                   .arg(m_member.name, native(m_archive.path()),
                                        zipErrorText(zip_file_get_error(raw.get()))));
            if (n == 0)
                break;
            total += zip_uint64_t(n);
            QByteArrayView data(buffer.constData(), n);
            if (header.size() < m_saltLength + kVerifierLength) {
                const qsizetype take =
                    qMin<qsizetype>(m_saltLength + kVerifierLength - header.size(), data.size());
                header.append(data.first(take));
                data = data.sliced(take);
                if (header.size() == m_saltLength + kVerifierLength)
                    start(password, header, out != nullptr);
            }
            pending.append(data);
            if (pending.size() > kCodeLength) {
                const qsizetype ready = pending.size() - kCodeLength;
                decipher(QByteArrayView(pending).first(ready), out, progress);
                pending.remove(0, ready);
            }
        }
        if (total != m_member.compressedSize || header.size() < m_saltLength + kVerifierLength ||
            pending.size() != kCodeLength)
            damaged();
        unsigned char code[EVP_MAX_MD_SIZE];
        size_t codeLength = 0;
        if (EVP_MAC_final(m_mac.get(), code, &codeLength, sizeof code) != 1 || codeLength < kCodeLength)
            internalFailure();
        if (CRYPTO_memcmp(code, pending.constData(), kCodeLength) != 0)
            damaged();
    }

    static constexpr int kVerifierLength = kAesVerifierLength;
    static constexpr int kCodeLength = 10;
    static constexpr int kBlock = 16;

    using Mac = std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)>;
    using MacContext = std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)>;
    using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

    // Derives the keys once, checks the verifier and prepares the code and, when the member is to be
    // unpacked, the cipher.
    void start(const QByteArray& password, const QByteArray& header, bool unpack) {
        AesKeys own;
        const AesKeys* keys = m_prepared;
        if (!keys || keys->derived.isEmpty() || keys->header != header) {
            own.header = header;
            if (!deriveAesKeys(password, m_keyLength, own))
                internalFailure();
            keys = &own;
        }
        const auto* derived = reinterpret_cast<const unsigned char*>(keys->derived.constData());
        if (keys->derived.right(kVerifierLength) != header.right(kVerifierLength))
            throwWrongPassword(m_archive.path(), true);

        Mac mac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr), &EVP_MAC_free);
        m_mac = MacContext(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr, &EVP_MAC_CTX_free);
        char digest[] = "SHA1";
        const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                         OSSL_PARAM_construct_end()};
        if (!m_mac || EVP_MAC_init(m_mac.get(), derived + m_keyLength, size_t(m_keyLength), parameters) != 1)
            internalFailure();
        if (!unpack)
            return;

        // CTR mode with a little-endian counter from 1, which OpenSSL's CTR (big-endian) is not: the
        // counter blocks are enciphered in ECB and laid over the data.
        const EVP_CIPHER* ecb = m_keyLength == 16   ? EVP_aes_128_ecb()
                                : m_keyLength == 24 ? EVP_aes_192_ecb()
                                                    : EVP_aes_256_ecb();
        m_cipher = CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
        if (!m_cipher || EVP_EncryptInit_ex(m_cipher.get(), ecb, nullptr, derived, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_padding(m_cipher.get(), 0) != 1)
            internalFailure();

        if (m_member.compression == ZIP_CM_DEFLATE) {
            m_stream = {};
            if (inflateInit2(&m_stream, -MAX_WBITS) != Z_OK)
                internalFailure();
            m_inflating = true;
        }
    }

    // Checks, and when there is an output deciphers and unpacks, the next cipher text.
    void decipher(QByteArrayView cipher, MemberOutput* out, ExtractProgress* progress) {
        if (EVP_MAC_update(m_mac.get(), reinterpret_cast<const unsigned char*>(cipher.data()),
                           size_t(cipher.size())) != 1)
            internalFailure();
        if (!out)
            return;
        m_plain.resize(cipher.size());
        char* plain = m_plain.data();
        const char* in = cipher.data();
        for (qsizetype at = 0; at < cipher.size();) {
            if (m_keystreamUsed == kBlock)
                nextKeystream(cipher.size() - at);
            // As far as the keystream made reaches: whole runs of blocks at a time.
            const qsizetype left = m_keystream.size() - m_keystreamAt - m_keystreamUsed;
            const qsizetype take = qMin<qsizetype>(left, cipher.size() - at);
            const char* key = m_keystream.constData() + m_keystreamAt + m_keystreamUsed;
            for (qsizetype i = 0; i < take; ++i)
                plain[at + i] = char(in[at + i] ^ key[i]);
            at += take;
            const qsizetype used = m_keystreamUsed + take;
            m_keystreamAt += used / kBlock * kBlock;
            m_keystreamUsed = int(used % kBlock);
            if (m_keystreamAt == m_keystream.size()) {
                // Every block made is used up.
                m_keystreamAt -= kBlock;
                m_keystreamUsed = kBlock;
            }
        }
        if (!m_inflating) {
            accept(m_plain.constData(), m_plain.size(), *out, *progress);
            return;
        }
        if (m_inflateEnded) {
            if (!m_plain.isEmpty())
                damaged(); // data after the end of the compressed stream
            return;
        }
        m_stream.next_in = reinterpret_cast<Bytef*>(m_plain.data());
        m_stream.avail_in = uInt(m_plain.size());
        m_unpacked.resize(kChunk);
        while (m_stream.avail_in > 0 && !m_inflateEnded) {
            m_stream.next_out = reinterpret_cast<Bytef*>(m_unpacked.data());
            m_stream.avail_out = uInt(m_unpacked.size());
            const int result = inflate(&m_stream, Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                damaged();
            accept(m_unpacked.constData(), m_unpacked.size() - qsizetype(m_stream.avail_out), *out,
                   *progress);
            m_inflateEnded = result == Z_STREAM_END;
            if (result == Z_BUF_ERROR)
                break;
        }
        if (m_inflateEnded && m_stream.avail_in > 0)
            damaged();
    }

    // The keystream for at least `needed` more bytes (one 64 KiB run of counter blocks at most).
    void nextKeystream(qsizetype needed) {
        const int blocks = int(qMin<qsizetype>((needed + kBlock - 1) / kBlock, kChunk / kBlock));
        QByteArray counters(blocks * kBlock, '\0');
        for (int b = 0; b < blocks; ++b) {
            ++m_counter;
            qToLittleEndian<quint64>(m_counter, counters.data() + b * kBlock);
        }
        m_keystream.resize(counters.size());
        int written = 0;
        if (EVP_EncryptUpdate(m_cipher.get(), reinterpret_cast<unsigned char*>(m_keystream.data()), &written,
                              reinterpret_cast<const unsigned char*>(counters.constData()),
                              int(counters.size())) != 1 ||
            written != counters.size())
            internalFailure();
        m_keystreamAt = 0;
        m_keystreamUsed = 0;
    }

    void accept(const char* data, qsizetype size, MemberOutput& out, ExtractProgress& progress) {
        if (size == 0)
            return;
        m_written += zip_uint64_t(size);
        if (m_written > m_member.size)
            damaged();
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(data), uInt(size));
        out.write(data, size);
        progress.advance(zip_uint64_t(size));
    }

    [[noreturn]] void damaged() const {
        throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: el archivo está dañado.")
                           .arg(m_member.name, native(m_archive.path())));
    }
    [[noreturn]] void internalFailure() const {
        throw ZipError(QStringLiteral("No se puede comprobar %1 del archivo %2.")
                           .arg(m_member.name, native(m_archive.path())));
    }

    const Archive& m_archive;
    const Member& m_member;
    int m_keyLength = 32;
    int m_saltLength = 16;
    const AesKeys* m_prepared = nullptr;
    MacContext m_mac{nullptr, &EVP_MAC_CTX_free};
    CipherContext m_cipher{nullptr, &EVP_CIPHER_CTX_free};
    quint64 m_counter = 0;
    QByteArray m_keystream;
    qsizetype m_keystreamAt = 0;
    int m_keystreamUsed = kBlock; // none left
    QByteArray m_plain;
    QByteArray m_unpacked;
    z_stream m_stream{};
    bool m_inflating = false;
    bool m_inflateEnded = false;
    zip_uint64_t m_written = 0;
    uLong m_crc = crc32(0L, Z_NULL, 0);
};

// Reads the member whole into `path` (a new file, 0600) and checks its size, its CRC and, for AES,
// its authentication code; `copy`, when given, receives the data too.
void extractMember(const Archive& archive, const Member& m, const QByteArray& password, const AesKeys* keys,
                   const QString& path, QByteArray* copy, ExtractProgress& progress) {
    if (m.aes() && AesMember::unpacks(m)) {
        AesMember(archive, m).extract(password, keys, path, copy, progress);
        return;
    }
    extractWithLibzip(archive, m, !password.isEmpty(), path, copy, progress);
    if (m.aes())
        AesMember(archive, m).authenticate(password);
}

// The keys of every member that AesMember deciphers: one derivation for each salt of the archive
// (members that share a salt share their keys, since they share the password), the derivations side
// by side on the processor's cores: for an archive of many small members they are most of the work,
// and each stands alone. A member whose salt cannot be read gets none; its extraction then says why.
std::vector<std::shared_ptr<AesKeys>> deriveAllAesKeys(const Archive& archive, const QList<Member>& members,
                                                       const QByteArray& password) {
    std::vector<std::shared_ptr<AesKeys>> keys(size_t(members.size()));
    QHash<QByteArray, std::shared_ptr<AesKeys>> bySalt;            // salt and verifier, with the key length
    std::vector<std::pair<std::shared_ptr<AesKeys>, int>> pending; // keys and their length
    for (qsizetype i = 0; i < members.size(); ++i) {
        const Member& m = members[i];
        if (password.isEmpty() || m.isFolder || !m.aes() || !AesMember::unpacks(m))
            continue;
        const QByteArray header = AesMember(archive, m).header();
        const int keyLength = aesKeyLength(m);
        if (header.size() != keyLength / 2 + kAesVerifierLength)
            continue;
        std::shared_ptr<AesKeys>& shared = bySalt[header + char(keyLength)];
        if (!shared) {
            shared = std::make_shared<AesKeys>();
            shared->header = header;
            pending.emplace_back(shared, keyLength);
        }
        keys[size_t(i)] = shared;
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t at = next++; at < pending.size(); at = next++) {
            AesKeys& k = *pending[at].first;
            if (!deriveAesKeys(password, pending[at].second, k))
                k.derived.clear(); // derived again, with its failure, when extracted
        }
    };
    const size_t threads =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), pending.size());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    return keys;
}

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

    std::error_code ec;
    for (const QString& folder : folders) {
        const fs::file_status status = fs::symlink_status(target / toPath(folder), ec);
        if (fs::exists(status) && !fs::is_directory(status))
            fail(target / toPath(folder), QStringLiteral("ya existe y no es una carpeta."));
    }
    for (const Staged& item : items) {
        if (!item.isFolder && fs::is_directory(fs::symlink_status(target / toPath(item.relative), ec)))
            fail(target / toPath(item.relative), QStringLiteral("ya existe una carpeta con ese nombre."));
    }

    struct Move {
        fs::path placed;
        fs::path backup; // empty when nothing was replaced
    };
    std::vector<Move> moves;
    try {
        makeFolders(target, created);
        for (const QString& folder : folders) {
            const fs::path path = target / toPath(folder);
            if (!fs::exists(fs::symlink_status(path, ec))) {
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
            if (fs::exists(fs::symlink_status(to, ec))) {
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
    QList<Member> chosen;
    zip_uint64_t total = 0;
    for (const Member& m : members) {
        if (select(m)) {
            chosen.append(m);
            total += m.size;
        }
    }
    if (chosen.isEmpty() && !whenNoneChosen)
        return {};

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
    const std::vector<std::shared_ptr<AesKeys>> keys = deriveAllAesKeys(archive, chosen, passwordBytes);
    // One buffer for the members the check sees, its memory reused from one to the next.
    QByteArray contents;
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const Member& m = chosen[i];
        const QString path = files.filePath(m.relative);
        const QString folder = m.isFolder ? path : QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw ZipError(
                QStringLiteral("No se puede extraer %1 del archivo %2: no se puede crear la carpeta %3.")
                    .arg(m.name, native(archivePath), native(folder)));
        if (!m.isFolder) {
            extractMember(archive, m, passwordBytes, keys[size_t(i)].get(), path,
                          options.check ? &contents : nullptr, report);
            if (options.check)
                options.check(m.relative, contents);
        }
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
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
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

QByteArray readOnlyMemberAes256(const QString& archivePath, const QString& password, QString* memberName) {
    Archive archive(archivePath, ZIP_RDONLY);
    const QList<Member> members = inspect(archive);
    if (members.size() != 1 || members.front().isFolder)
        throw ZipError(
            QStringLiteral("El archivo %1 debe contener un solo fichero.").arg(native(archivePath)));
    requireAes256(archivePath, members);
    const Member& m = members.front();
    if (!AesMember::unpacks(m))
        throw ZipError(QStringLiteral("El archivo %1 está comprimido con un método que no se admite (%2).")
                           .arg(native(archivePath))
                           .arg(m.compression));
    const QByteArray passwordBytes = sys::toWindows1252(password);
    const Progress none;
    ExtractProgress report(none, archivePath, m.size);
    QByteArray data;
    MemberOutput out(archive, m, &data);
    AesMember(archive, m).extract(passwordBytes, nullptr, out, report);
    if (memberName)
        *memberName = m.name;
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
    if (!temporary.open())
        fail(sys::fileFailure(temporary));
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
