#pragma once

#include "platform/sys/crypto.h"

#include <functional>
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>
#include <stdexcept>
#include <zip.h>

namespace tz::test {

// An archive of any number of members, found through its central directory, changed in place the way
// a transfer or a disk damages one: a member's stored bytes cut or replaced, its CRC changed. Reads
// archives without zip64 records or comment, as libzip and our own create() write them.
class EditedArchive {
public:
    explicit EditedArchive(QByteArray bytes) : m_bytes(std::move(bytes)) {
        m_end = m_bytes.size() - 22;
        if (m_end < 0 || u32(m_end) != 0x06054b50)
            throw std::runtime_error("not an archive without comment");
        qsizetype at = qsizetype(u32(m_end + 16));
        for (int i = 0; i < u16(m_end + 10); ++i) {
            if (u32(at) != 0x02014b50)
                throw std::runtime_error("unexpected central directory");
            m_central.append(at);
            at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
        }
    }

    static EditedArchive read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        return EditedArchive(file.readAll());
    }
    void write(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_bytes) != m_bytes.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    int count() const { return int(m_central.size()); }
    QString name(int member) const {
        return QString::fromUtf8(m_bytes.mid(m_central[member] + 46, u16(m_central[member] + 28)));
    }
    quint32 crc(int member) const { return u32(m_central[member] + 16); }
    quint32 compressedSize(int member) const { return u32(m_central[member] + 20); }
    // Where the member's stored bytes start: its encryption header or salt first.
    qsizetype dataStart(int member) const {
        const qsizetype local = localHeader(member);
        return local + 30 + u16(local + 26) + u16(local + 28);
    }
    QByteArray stored(int member) const { return m_bytes.mid(dataStart(member), compressedSize(member)); }

    void setCrc(int member, quint32 crc) {
        put32(m_central[member] + 16, crc);
        put32(localHeader(member) + 14, crc);
    }
    // The size the member unpacks to, as both its headers declare it.
    void declareSize(int member, quint32 size) {
        put32(m_central[member] + 24, size);
        put32(localHeader(member) + 22, size);
    }
    quint32 declaredSize(int member) const { return u32(m_central[member] + 24); }
    // Makes the member's AES-256 password verifier the one that `password` derives from its salt: its
    // header then takes that password, while its data stay enciphered under the archive's.
    void setVerifierFor(int member, const QByteArray& password) {
        const QByteArray salt = stored(member).left(16);
        overwrite(member, salt.size(), tz::sys::crypto::pbkdf2Sha1(password, salt, 1000, 66).right(2));
    }
    // Writes `bytes` over the member's stored bytes from `at` on.
    void overwrite(int member, qsizetype at, const QByteArray& bytes) {
        m_bytes.replace(dataStart(member) + at, bytes.size(), bytes);
    }
    // Replaces the member's stored bytes from `from` on with the same number of bytes of junk, always
    // the same for the same `seed`.
    void scramble(int member, qsizetype from, quint32 seed) {
        QRandomGenerator random(seed);
        for (qsizetype at = dataStart(member) + from; at < dataStart(member) + compressedSize(member); ++at)
            m_bytes[at] = char(random.generate());
    }
    // Keeps only the member's first `kept` stored bytes, while both its headers still declare all of
    // them; what follows moves up, the central directory with it.
    void cutKeepingSizes(int member, quint32 kept) {
        const qsizetype from = dataStart(member) + kept;
        const qsizetype removed = compressedSize(member) - kept;
        m_bytes.remove(from, removed);
        m_end -= removed;
        for (qsizetype& central : m_central) {
            central -= removed;
            if (qsizetype(u32(central + 42)) >= from)
                put32(central + 42, u32(central + 42) - quint32(removed));
        }
        put32(m_end + 16, u32(m_end + 16) - quint32(removed));
    }
    // Keeps only the member's first `kept` stored bytes, as both its headers then declare.
    void cutTo(int member, quint32 kept) {
        cutKeepingSizes(member, kept);
        put32(m_central[member] + 20, kept);
        put32(localHeader(member) + 18, kept);
    }

private:
    qsizetype localHeader(int member) const { return qsizetype(u32(m_central[member] + 42)); }
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }
    void put32(qsizetype at, quint32 value) { qToLittleEndian(value, m_bytes.data() + at); }

    QByteArray m_bytes;
    QList<qsizetype> m_central; // each member's entry in the central directory
    qsizetype m_end = 0;
};

// Whether libzip's check of a member's encryption header (the traditional method's check byte, or
// AES's password verifier) lets `password` through.
inline bool headerTakes(zip_t* archive, int member, const QByteArray& password) {
    if (zip_file_t* file =
            zip_fopen_index_encrypted(archive, zip_uint64_t(member), 0, password.constData())) {
        zip_fclose(file);
        return true;
    }
    if (zip_error_code_zip(zip_get_error(archive)) != ZIP_ER_WRONGPASSWD)
        throw std::runtime_error(zip_strerror(archive));
    zip_error_clear(archive);
    return false;
}

// The archive at `path` opened for reading with libzip, as long as it lives.
class OpenedZip {
public:
    explicit OpenedZip(const QString& path) {
        int code = 0;
        m_archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
        if (!m_archive)
            throw std::runtime_error("cannot open " + path.toStdString());
    }
    ~OpenedZip() { zip_discard(m_archive); }
    OpenedZip(const OpenedZip&) = delete;
    OpenedZip& operator=(const OpenedZip&) = delete;
    zip_t* get() const { return m_archive; }

private:
    zip_t* m_archive = nullptr;
};

// The first of "mala-0", "mala-1", … (`tries` of them at most) that `wanted` accepts.
inline QString firstWrongPassword(int tries, const std::function<bool(const QByteArray&)>& wanted) {
    for (int i = 0; i < tries; ++i) {
        const QByteArray candidate = "mala-" + QByteArray::number(i);
        if (wanted(candidate))
            return QString::fromLatin1(candidate);
    }
    throw std::runtime_error("no such wrong password");
}

// A wrong password found on the archive at `path`, so that it is told the same way on every run
// whatever random headers the archive got: the first of "mala-0", "mala-1", … that the header of its
// first encrypted member takes when `firstTakesIt` and refuses otherwise, and that the header of its
// second encrypted member, when there is one, refuses. The traditional method's check lets about one
// wrong password in 128 through; AES's, one in 65,536, too few to look for (see
// EditedArchive::setVerifierFor()).
inline QString wrongPassword(const QString& path, bool firstTakesIt) {
    const OpenedZip archive(path);
    QList<int> encrypted;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0) && encrypted.size() < 2; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &st) == 0 &&
            st.encryption_method != ZIP_EM_NONE)
            encrypted.append(int(i));
    }
    return firstWrongPassword(encrypted.isEmpty() ? 0 : 100000, [&](const QByteArray& candidate) {
        return headerTakes(archive.get(), encrypted[0], candidate) == firstTakesIt &&
               !(encrypted.size() > 1 && headerTakes(archive.get(), encrypted[1], candidate));
    });
}

// Whether libzip reads the member whole under `password`: its header takes it, and its data then
// unpack to the size and CRC that it declares.
inline bool readsWhole(zip_t* archive, int member, const QByteArray& password) {
    zip_file_t* file = zip_fopen_index_encrypted(archive, zip_uint64_t(member), 0, password.constData());
    if (!file) {
        zip_error_clear(archive);
        return false;
    }
    char buffer[4096];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
    }
    const int closed = zip_fclose(file);
    return n == 0 && closed == 0;
}

// A wrong password found on the archive at `path` as wrongPassword() finds one: the first of "mala-0",
// "mala-1", … under which its member `member` reads whole, check byte and CRC, and that the header of
// its first member refuses. Only a traditional member of one byte has one in reach: one wrong
// password in about 32,768 passes a one-byte member.
inline QString wrongPasswordThatPasses(const QString& path, int member) {
    const OpenedZip archive(path);
    return firstWrongPassword(1 << 22, [&](const QByteArray& candidate) {
        return readsWhole(archive.get(), member, candidate) && !headerTakes(archive.get(), 0, candidate);
    });
}

// A wrong password that the header of the first member of `archive` (read from `path`) lets through
// and the second refuses: found for the traditional method; for AES (`aes`), where one is too rare to
// look for, the first member's verifier is rewritten to take it.
inline QString wrongPasswordTheFirstTakes(EditedArchive& archive, const QString& path, bool aes) {
    if (!aes)
        return wrongPassword(path, true);
    const QString wrong = wrongPassword(path, false);
    archive.setVerifierFor(0, wrong.toLatin1());
    return wrong;
}

} // namespace tz::test
