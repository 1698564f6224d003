#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>
#include <stdexcept>
#include <zip.h>

namespace tz::test {

// An archive of `count` tiny members protected with WinZip AES-256, as anyone who knows the password
// can make one: libzip writes one member, and the archive holds that member's bytes (salt, cipher text,
// code) again and again under the names "f0000001.txt", "f0000002.txt"... Every member is whole and
// authentic, and since they share their salt the archive takes one key derivation to write and one to
// read, so that what an extraction spends on each member is what is left to measure. Beyond 65,535
// members the archive ends with the ZIP64 records that count them.
inline void writeManyTinyMembers(const QString& path, int count, const QByteArray& password,
                                 const QByteArray& contents = "x") {
    QTemporaryDir scratch;
    const QString modelPath = scratch.filePath(QStringLiteral("model.zip"));
    const QByteArray modelName = "f0000000.txt";
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(modelPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw std::runtime_error("cannot create " + modelPath.toStdString());
    zip_source_t* source = zip_source_buffer(za, contents.constData(), zip_uint64_t(contents.size()), 0);
    const zip_int64_t index = zip_file_add(za, modelName.constData(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0 || zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0 ||
        zip_file_set_encryption(za, zip_uint64_t(index), ZIP_EM_AES_256, password.constData()) != 0 ||
        zip_close(za) != 0)
        throw std::runtime_error(zip_strerror(za));

    QFile modelFile(modelPath);
    if (!modelFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + modelPath.toStdString());
    const QByteArray model = modelFile.readAll();
    const auto u16 = [&model](qsizetype at) { return qFromLittleEndian<quint16>(model.constData() + at); };
    const auto u32 = [&model](qsizetype at) { return qFromLittleEndian<quint32>(model.constData() + at); };
    const qsizetype end = model.size() - 22;
    const qsizetype central = qsizetype(u32(end + 16));
    if (u32(0) != 0x04034b50 || u32(end) != 0x06054b50 || u32(central) != 0x02014b50 ||
        u16(26) != modelName.size() || (u16(6) & 0x08) != 0)
        throw std::runtime_error("unexpected layout of the model member");
    const QByteArray local = model.left(central); // header, name, extra field and data
    const QByteArray centralEntry = model.mid(central, end - central);

    const auto put16 = [](QByteArray& bytes, qsizetype at, quint16 value) {
        qToLittleEndian(value, bytes.data() + at);
    };
    const auto put32 = [](QByteArray& bytes, qsizetype at, quint32 value) {
        qToLittleEndian(value, bytes.data() + at);
    };
    const auto put64 = [](QByteArray& bytes, qsizetype at, quint64 value) {
        qToLittleEndian(value, bytes.data() + at);
    };
    QByteArray archive;
    archive.reserve(qsizetype(count) * (local.size() + centralEntry.size()) + 120);
    QByteArray directory;
    directory.reserve(qsizetype(count) * centralEntry.size());
    for (int i = 1; i <= count; ++i) {
        const QByteArray name = QByteArray("f") + QByteArray::number(i).rightJustified(7, '0') + ".txt";
        QByteArray member = local;
        member.replace(30, name.size(), name);
        QByteArray entry = centralEntry;
        entry.replace(46, name.size(), name);
        put32(entry, 42, quint32(archive.size()));
        archive += member;
        directory += entry;
    }
    const quint64 directoryOffset = quint64(archive.size());
    archive += directory;
    if (count > 0xFFFF) {
        QByteArray record(56, '\0');
        put32(record, 0, 0x06064b50);
        put64(record, 4, 44);
        put16(record, 12, 45);
        put16(record, 14, 45);
        put64(record, 24, quint64(count));
        put64(record, 32, quint64(count));
        put64(record, 40, quint64(directory.size()));
        put64(record, 48, directoryOffset);
        QByteArray locator(20, '\0');
        put32(locator, 0, 0x07064b50);
        put64(locator, 8, quint64(archive.size()));
        put32(locator, 16, 1);
        archive += record + locator;
    }
    QByteArray last(22, '\0');
    put32(last, 0, 0x06054b50);
    put16(last, 8, quint16(qMin(count, 0xFFFF)));
    put16(last, 10, quint16(qMin(count, 0xFFFF)));
    put32(last, 12, quint32(directory.size()));
    put32(last, 16, quint32(directoryOffset));
    archive += last;

    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(archive) != archive.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace tz::test
