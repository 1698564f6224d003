#pragma once

#include "platform/zip/zip.h"

#include <algorithm>
#include <libdeflate.h>
#include <optional>
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QtEndian>
#include <stdexcept>
#include <zip.h>

namespace tz::test {

// Archives that no honest tool writes: members that unpack to far more than they hold, members that
// declare other sizes than they unpack to, and members damaged after they were written. Each archive
// holds one member, written by libzip and then changed byte by byte where the test wants it.

// A raw deflate stream of `count` zero bytes: one block of fixed codes holding a literal zero and then
// copies of 258 bytes from one byte back, 13 bits each. Gigabytes take a few milliseconds to write
// and a few megabytes to hold.
inline QByteArray deflatedZeros(qint64 count) {
    QByteArray out;
    out.reserve(qsizetype(count / 150 + 16));
    quint64 bits = 0;
    int pending = 0;
    // Deflate packs its fields from the least significant bit, and its codes from their first bit.
    const auto put = [&](quint32 value, int length) {
        bits |= quint64(value) << pending;
        for (pending += length; pending >= 8; pending -= 8, bits >>= 8)
            out.append(char(bits & 0xFF));
    };
    const auto code = [](quint32 value, int length) {
        quint32 reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((value >> i) & 1u) << (length - 1 - i);
        return reversed;
    };
    const quint32 zero = code(0x30, 8);                     // the literal 0
    const quint32 copy = code(0xC5, 8) | (code(0, 5) << 8); // length 258 (code 285), distance 1 (code 0)
    put(1, 1);                                              // the last block,
    put(1, 2);                                              // of fixed codes
    qint64 left = count;
    if (left > 0) {
        put(zero, 8);
        --left;
    }
    for (; left >= 258; left -= 258)
        put(copy, 13);
    for (; left > 0; --left)
        put(zero, 8);
    put(0, 7); // end of block (256)
    if (pending > 0)
        put(0, 8 - pending);
    return out;
}

inline quint32 crcOfZeros(qint64 count) {
    static const QByteArray zeros(1 << 20, '\0');
    quint32 crc = 0;
    for (qint64 left = count; left > 0; left -= zeros.size())
        crc = libdeflate_crc32(crc, zeros.constData(), size_t(std::min<qint64>(left, zeros.size())));
    return crc;
}

// The one member of an archive, found through its central directory, with its fields changed in
// place: what both headers declare, the method, the CRC, and the data itself.
class OneMemberArchive {
public:
    explicit OneMemberArchive(QByteArray bytes) : m_bytes(std::move(bytes)) {
        m_end = m_bytes.size() - 22;
        if (m_end < 0 || u32(m_end) != 0x06054b50)
            throw std::runtime_error("not a one-member archive without comment");
        m_central = qsizetype(u32(m_end + 16));
        if (u32(m_central) != 0x02014b50 || u32(0) != 0x04034b50)
            throw std::runtime_error("unexpected layout");
    }

    static OneMemberArchive read(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        return OneMemberArchive(file.readAll());
    }
    void write(const QString& path) const {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(m_bytes) != m_bytes.size())
            throw std::runtime_error("cannot write " + path.toStdString());
    }
    const QByteArray& bytes() const { return m_bytes; }

    quint32 crc() const { return u32(m_central + 16); }
    quint32 compressedSize() const { return u32(m_central + 20); }
    quint32 size() const { return u32(m_central + 24); }
    bool aes() const { return u16(m_central + 10) == 99; }
    // Where the member's stored bytes start: its encryption header or salt first, when it has one.
    qsizetype dataStart() const { return 30 + u16(26) + u16(28); }

    // The uncompressed size, as the central directory and (unless told otherwise) the local header
    // declare it.
    void declareSize(quint32 central, std::optional<quint32> local = std::nullopt) {
        put32(m_central + 24, central);
        put32(22, local.value_or(central));
    }
    void setCrc(quint32 crc) {
        put32(m_central + 16, crc);
        put32(14, crc);
    }
    // The method the member's bytes were packed with; for AES, the one its extra field names.
    void setMethod(quint16 method) {
        if (!aes()) {
            put16(m_central + 10, method);
            put16(8, method);
            return;
        }
        put16(aesField(m_central + 46 + u16(m_central + 28), u16(m_central + 30)) + 9, method);
        put16(aesField(30 + u16(26), u16(28)) + 9, method);
    }
    // Keeps only the first `kept` bytes of the member's stored bytes, as both headers then declare.
    void cutTo(quint32 kept) {
        const qsizetype start = dataStart();
        QByteArray central = m_bytes.mid(m_central, m_end - m_central);
        QByteArray end = m_bytes.mid(m_end);
        m_bytes.truncate(start + kept);
        m_central = m_bytes.size();
        m_bytes += central + end;
        m_end = m_bytes.size() - 22;
        put32(m_central + 20, kept);
        put32(18, kept);
        put32(m_end + 16, quint32(m_central));
    }
    // Replaces the stored bytes from `from` on (counted from dataStart()) with random ones.
    void scramble(qsizetype from) {
        QRandomGenerator random(17);
        for (qsizetype at = dataStart() + from; at < dataStart() + qsizetype(compressedSize()); ++at)
            m_bytes[at] = char(random.generate());
    }

private:
    quint32 u32(qsizetype at) const { return qFromLittleEndian<quint32>(m_bytes.constData() + at); }
    quint16 u16(qsizetype at) const { return qFromLittleEndian<quint16>(m_bytes.constData() + at); }
    void put32(qsizetype at, quint32 value) { qToLittleEndian(value, m_bytes.data() + at); }
    void put16(qsizetype at, quint16 value) { qToLittleEndian(value, m_bytes.data() + at); }
    qsizetype aesField(qsizetype extra, qsizetype length) const {
        for (qsizetype at = extra; at + 4 <= extra + length; at += 4 + u16(at + 2)) {
            if (u16(at) == 0x9901)
                return at;
        }
        throw std::runtime_error("no AES extra field");
    }

    QByteArray m_bytes;
    qsizetype m_central = 0;
    qsizetype m_end = 0;
};

// An archive of one member named `name`, protected as `encryption` with `password`, whose stored bytes
// are the raw deflate stream `deflated`: libzip writes them as they are, and the headers are then
// changed to say that they are deflated and unpack to `size` bytes of CRC `crc`.
inline OneMemberArchive deflatedMember(const QString& path, const QByteArray& name,
                                       const QByteArray& deflated, quint32 crc, quint32 size,
                                       zip::Encryption encryption, const QByteArray& password) {
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw std::runtime_error("cannot create " + path.toStdString());
    zip_source_t* source = zip_source_buffer(za, deflated.constData(), zip_uint64_t(deflated.size()), 0);
    const zip_int64_t index = zip_file_add(za, name.constData(), source, ZIP_FL_ENC_UTF_8);
    const zip_uint16_t method = encryption == zip::Encryption::Aes256        ? ZIP_EM_AES_256
                                : encryption == zip::Encryption::Traditional ? ZIP_EM_TRAD_PKWARE
                                                                             : ZIP_EM_NONE;
    if (index < 0 || zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0 ||
        (method != ZIP_EM_NONE &&
         zip_file_set_encryption(za, zip_uint64_t(index), method, password.constData()) != 0) ||
        zip_close(za) != 0)
        throw std::runtime_error(zip_strerror(za));
    OneMemberArchive archive = OneMemberArchive::read(path);
    archive.setMethod(ZIP_CM_DEFLATE);
    // An AES member whose CRC field is left empty has its code as its only check.
    if (archive.crc() != 0)
        archive.setCrc(crc);
    archive.declareSize(size);
    archive.write(path);
    return archive;
}

// An honest member of `count` zero bytes, deflated.
inline OneMemberArchive zerosMember(const QString& path, const QByteArray& name, qint64 count,
                                    zip::Encryption encryption, const QByteArray& password) {
    return deflatedMember(path, name, deflatedZeros(count), crcOfZeros(count), quint32(count), encryption,
                          password);
}

} // namespace tz::test
