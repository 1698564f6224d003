#include "zip.h"

#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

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
#include <QSet>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <sys/stat.h>
#include <system_error>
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

QString zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromUtf8(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString zipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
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
            throw ZipError(
                QStringLiteral("No se puede abrir el archivo %1: %2").arg(native(path), zipErrorText(code)));
        throw ZipError(QStringLiteral("El archivo %1 está dañado o no es un zip: %2")
                           .arg(native(path), zipErrorText(code)));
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

// WinZip AES stores a salt, a 2-byte password verifier, the AES-CTR ciphertext and then the first
// 10 bytes of an HMAC-SHA1 over the ciphertext; both keys come from PBKDF2-HMAC-SHA1 (1000 rounds)
// of the password. We check that code ourselves: libzip 1.7.3 can lose a failed check when the
// member is also compressed, and for archives whose CRC field is left empty (AE-2, as 7-Zip writes
// them) the code is the only check there is.
enum class AesCheck { Authentic, WrongPassword, Damaged };

AesCheck checkAesCode(const Archive& archive, const Member& m, const QByteArray& password) {
    const int keyLength = m.encryption == ZIP_EM_AES_128 ? 16 : m.encryption == ZIP_EM_AES_192 ? 24 : 32;
    const int saltLength = keyLength / 2;
    constexpr int kVerifierLength = 2;
    constexpr int kCodeLength = 10;

    MemberFile raw(zip_fopen_index(archive.get(), m.index, ZIP_FL_ENCRYPTED | ZIP_FL_COMPRESSED));
    if (!raw.get())
        throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                           .arg(m.name, native(archive.path()), archive.errorText()));

    using Mac = std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)>;
    using MacContext = std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)>;
    Mac mac(EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr), &EVP_MAC_free);
    MacContext context(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr, &EVP_MAC_CTX_free);
    if (!context)
        throw ZipError(
            QStringLiteral("No se puede comprobar %1 del archivo %2.").arg(m.name, native(archive.path())));

    QByteArray header;  // salt and verifier
    QByteArray pending; // the last bytes read, which may be the code
    QByteArray buffer(kChunk, Qt::Uninitialized);
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(raw.get(), buffer.data(), zip_uint64_t(buffer.size()));
        // For a stored member libzip also compares the CRC of these raw bytes, and fails, once they
        // have all been delivered; an error before that point is a real one.
        if (n < 0 && total == m.compressedSize)
            break;
        if (n < 0)
            throw ZipError(
                QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                    .arg(m.name, native(archive.path()), zipErrorText(zip_file_get_error(raw.get()))));
        if (n == 0)
            break;
        total += zip_uint64_t(n);
        QByteArrayView data(buffer.constData(), n);
        if (header.size() < saltLength + kVerifierLength) {
            const qsizetype take = qMin<qsizetype>(saltLength + kVerifierLength - header.size(), data.size());
            header.append(data.first(take));
            data = data.sliced(take);
            if (header.size() == saltLength + kVerifierLength) {
                QByteArray keys(2 * keyLength + kVerifierLength, Qt::Uninitialized);
                auto* out = reinterpret_cast<unsigned char*>(keys.data());
                if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                      reinterpret_cast<const unsigned char*>(header.constData()), saltLength,
                                      1000, EVP_sha1(), int(keys.size()), out) != 1)
                    throw ZipError(QStringLiteral("No se puede comprobar %1 del archivo %2.")
                                       .arg(m.name, native(archive.path())));
                if (keys.right(kVerifierLength) != header.right(kVerifierLength))
                    return AesCheck::WrongPassword;
                char digest[] = "SHA1";
                const OSSL_PARAM parameters[] = {
                    OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                    OSSL_PARAM_construct_end()};
                if (EVP_MAC_init(context.get(), out + keyLength, size_t(keyLength), parameters) != 1)
                    throw ZipError(QStringLiteral("No se puede comprobar %1 del archivo %2.")
                                       .arg(m.name, native(archive.path())));
            }
        }
        pending.append(data);
        if (pending.size() > kCodeLength) {
            const qsizetype ready = pending.size() - kCodeLength;
            if (EVP_MAC_update(context.get(), reinterpret_cast<const unsigned char*>(pending.constData()),
                               size_t(ready)) != 1)
                throw ZipError(QStringLiteral("No se puede comprobar %1 del archivo %2.")
                                   .arg(m.name, native(archive.path())));
            pending.remove(0, ready);
        }
    }
    if (total != m.compressedSize || header.size() < saltLength + kVerifierLength ||
        pending.size() != kCodeLength)
        return AesCheck::Damaged;
    unsigned char code[EVP_MAX_MD_SIZE];
    size_t codeLength = 0;
    if (EVP_MAC_final(context.get(), code, &codeLength, sizeof code) != 1 || codeLength < kCodeLength)
        throw ZipError(
            QStringLiteral("No se puede comprobar %1 del archivo %2.").arg(m.name, native(archive.path())));
    return CRYPTO_memcmp(code, pending.constData(), kCodeLength) == 0 ? AesCheck::Authentic
                                                                      : AesCheck::Damaged;
}

// Reads the member whole into `path` (a new file, 0600) and checks its size, its CRC and, for AES,
// its authentication code.
void extractMember(const Archive& archive, const Member& m, const QByteArray& password, const QString& path,
                   ExtractProgress& progress) {
    const bool passwordGiven = !password.isEmpty();
    MemberFile in(zip_fopen_index(archive.get(), m.index, 0));
    if (!in.get())
        throwReadError(archive.path(), m, passwordGiven, archive.errorCode(), archive.errorText());

    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                           .arg(m.name, native(archive.path()), out.errorString()));
    out.setPermissions(kFilePermissions);

    // libzip 1.7.3 compares an AES member's empty CRC field with the data and reports a CRC error
    // at the end; for those members the authentication code checked below stands in for the CRC.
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
            throwReadError(archive.path(), m, passwordGiven, ZIP_ER_INCONS, zipErrorText(ZIP_ER_INCONS));
        if (out.write(buffer.constData(), n) != n)
            throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                               .arg(m.name, native(archive.path()), out.errorString()));
        progress.advance(zip_uint64_t(n));
    }
    if (const int code = in.close(); code != ZIP_ER_OK && !(crcErrorIgnored && code == ZIP_ER_CRC))
        throwReadError(archive.path(), m, passwordGiven, code, zipErrorText(code));
    if (total != m.size)
        throwReadError(archive.path(), m, passwordGiven, ZIP_ER_INCONS, zipErrorText(ZIP_ER_INCONS));
    if (m.aes()) {
        const AesCheck check = checkAesCode(archive, m, password);
        if (check == AesCheck::WrongPassword)
            throwWrongPassword(archive.path(), passwordGiven);
        if (check == AesCheck::Damaged)
            throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: el archivo está dañado.")
                               .arg(m.name, native(archive.path())));
    }

    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw ZipError(QStringLiteral("No se puede extraer %1 del archivo %2: %3")
                           .arg(m.name, native(archive.path()), out.errorString()));
    if (m.modified)
        out.setFileTime(QDateTime::fromSecsSinceEpoch(*m.modified), QFileDevice::FileModificationTime);
    out.close();
}

// Makes a folder readable by the owner only; false when it cannot be created.
bool makeFolder(const fs::path& path) {
    std::error_code ec;
    if (!fs::create_directory(path, ec) || ec)
        return false;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
    return !ec;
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
            fail(backup, QString::fromStdString(ec.message()));
        for (const Staged& item : items) {
            if (item.isFolder)
                continue;
            const fs::path to = target / toPath(item.relative);
            Move move{to, {}};
            if (fs::exists(fs::symlink_status(to, ec))) {
                move.backup = backup / std::to_string(moves.size());
                fs::rename(to, move.backup, ec);
                if (ec)
                    fail(to, QString::fromStdString(ec.message()));
            }
            fs::rename(files / toPath(item.relative), to, ec);
            if (ec) {
                const QString reason = QString::fromStdString(ec.message());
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
                    const Progress& progress, const std::function<bool(const Member&)>& select,
                    bool whenNoneChosen, Protection protection = Protection::Any) {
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
                .arg(native(archivePath), native(parent), staging.errorString()));
    const QDir files(staging.filePath(QStringLiteral("files")));

    ExtractProgress report(progress, archivePath, total);
    report.report(0.0);
    QList<Staged> staged;
    QStringList names;
    for (const Member& m : chosen) {
        const QString path = files.filePath(m.relative);
        const QString folder = m.isFolder ? path : QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw ZipError(
                QStringLiteral("No se puede extraer %1 del archivo %2: no se puede crear la carpeta %3.")
                    .arg(m.name, native(archivePath), native(folder)));
        if (!m.isFolder)
            extractMember(archive, m, passwordBytes, path, report);
        staged.append({m.relative, m.isFolder});
        names.append(m.name);
        report.advance(0);
    }
    report.report(1.0);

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

} // namespace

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
        archive, password, targetFolder, progress, [](const Member&) { return true; }, true);
}

void extractAllAes256(const QString& archive, const QString& password, const QString& targetFolder,
                      const Progress& progress) {
    extract(
        archive, password, targetFolder, progress, [](const Member&) { return true; }, true,
        Protection::Aes256);
}

QStringList extractMembers(const QString& archive, const QString& password, const QStringList& names,
                           const QString& targetFolder, const Progress& progress) {
    QSet<QString> wanted;
    for (const QString& name : names)
        wanted.insert(comparable(name).toCaseFolded());
    const auto selected = [&](const Member& m) { return wanted.contains(comparable(m.name).toCaseFolded()); };
    // When no name matches, the target is left alone (not even created).
    return extract(archive, password, targetFolder, progress, selected, false);
}

bool extractOne(const QString& archive, const QString& password, const QString& name,
                const QString& targetFolder, const Progress& progress) {
    return !extractMembers(archive, password, {name}, targetFolder, progress).isEmpty();
}

void create(const QString& archivePath, const QList<Source>& sources, const QString& password,
            Encryption encryption, const Progress& progress) {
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
        if (!isFolderName(source.name) && (!info.isFile() || !info.isReadable()))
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
        fail(temporary.errorString());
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
                zip_source_t* data =
                    zip_source_file(za, QFile::encodeName(source.filePath).constData(), 0, -1);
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
        fail(written.errorString());
    written.close();
    std::error_code ec;
    fs::rename(toPath(temporaryPath), toPath(target), ec);
    if (ec)
        fail(QString::fromStdString(ec.message()));
    temporary.setAutoRemove(false);
}

} // namespace tz::zip
