/*
 * Tests the dBase table reader and writer against files laid out byte by byte by handMadeTable and
 * dBase4Memo, which build headers, descriptors, records and memo blocks without the writer, so a
 * mistake shared by reader and writer still shows. Reading tests cover levels 3, 4 and 7, every
 * field type, memo files of both kinds, and damaged input whose error must name the file and the
 * fault. Writing tests compare exact bytes, check the version byte chosen for a set of fields, and
 * make round trips through files on disk. Further tests cover locale-independent numbers,
 * case-insensitive lookup of files, past fuzzer inputs, and a timestamp in an hour skipped by
 * summer time.
 */
#include "fuzz/dbf_fuzz_check.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/files.h"

#include <clocale>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <string>

// gtest prints values in failure messages through these overloads: text in quotes, times to the
// millisecond, and a variant as its type name and value, or as null.
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

void PrintTo(const QDateTime& d, std::ostream* os) {
    *os << d.toString(Qt::ISODateWithMs).toStdString();
}

void PrintTo(const QVariant& v, std::ostream* os) {
    if (v.isNull())
        *os << "null";
    else
        *os << v.typeName() << '(' << v.toString().toStdString() << ')';
}

using namespace tz::dbf;

namespace {

// --- Hand-made files, laid out byte by byte as dBase does, independent of the writer. ---

struct Descriptor {
    // Name bytes are copied into the descriptor as they are. The type is the one-letter dBase
    // code, and length and decimals are each written as a single byte.
    QByteArray name;
    char type;
    int length;
    int decimals = 0;
};

// The value is cast to 16 bits, so only 0 to 65535 survive; le16(60000) in the damage cases stays
// within that range.
QByteArray le16(int value) {
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(static_cast<quint16>(value), b.data());
    return b;
}

QByteArray le32(quint32 value) {
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(value, b.data());
    return b;
}

// A table file: header (dated 2024-03-15), descriptors, terminator, `properties` (level 7 may keep
// field properties there), the records as given (each starting with its ' ' or '*') and 0x1A.
QByteArray handMadeTable(quint8 version, const QList<Descriptor>& fields, const QList<QByteArray>& records,
                         const QByteArray& properties = {}) {
    // Level 7 is recognized by the low three bits of the version being 4: 0x04 and 0x8C give 4,
    // while 0x03, 0x83 and 0x8B give 3. Level 7 has a 68-byte header and 48-byte descriptors, and
    // the other levels have 32 and 32.
    const bool level7 = (version & 0x07) == 4;
    const int headerSize = level7 ? 68 : 32;
    const int descriptorSize = level7 ? 48 : 32;
    // One byte for the deletion flag plus the length of every field. For kStudentFields that is
    // 1+10+5+3+8+1 = 28.
    int recordLength = 1;
    for (const Descriptor& f : fields)
        recordLength += f.length;

    QByteArray out(headerSize, '\0');
    out[0] = static_cast<char>(version);
    // The year is counted from 1900.
    out[1] = 124; // 2024
    out[2] = 3;
    out[3] = 15;
    out.replace(4, 4, le32(static_cast<quint32>(records.size())));
    // The header length counts every byte before the first record. For the five student fields
    // that is 32 + 5*32 + 1 = 193, and for level 7 with ten property bytes it is 68 + 9*48 + 1 +
    // 10 = 511.
    out.replace(8, 2,
                le16(headerSize + static_cast<int>(fields.size()) * descriptorSize + 1 + properties.size()));
    out.replace(10, 2, le16(recordLength));
    // Byte 29 is read back as languageDriver.
    out[29] = 0x57;
    if (level7)
        out.replace(32, 8, "DBWINES0");
    for (const Descriptor& f : fields) {
        QByteArray d(descriptorSize, '\0');
        d.replace(0, f.name.size(), f.name);
        // The name is at offset 0. Type, length and decimals are at 11, 16 and 17 in a level 3 or
        // 4 descriptor, and at 32, 33 and 34 in a level 7 one; the damage cases below write to
        // these offsets.
        d[level7 ? 32 : 11] = f.type;
        d[level7 ? 33 : 16] = static_cast<char>(f.length);
        d[level7 ? 34 : 17] = static_cast<char>(f.decimals);
        out += d;
    }
    out += '\x0D';
    out += properties;
    for (const QByteArray& r : records) {
        // A record of the wrong size is a mistake in the test data. It fails the test, but the
        // file is still built.
        EXPECT_EQ(r.size(), recordLength) << r.toStdString();
        out += r;
    }
    // 0x1A marks the end of the records.
    out += '\x1A';
    return out;
}

QByteArray hex(const char* digits) {
    return QByteArray::fromHex(digits);
}

QByteArray padded(const QByteArray& bytes, qsizetype size, char fill = '\0') {
    // leftJustified with truncation pads short input and cuts long input, so the result is exactly
    // size bytes.
    return bytes.leftJustified(size, fill, true);
}

// A dBase IV memo file: the header block (next free block, block size at offset 20), then each text
// from its own block: FF FF 08 00, the length counting those 8 bytes, the text, `tail` and padding.
QByteArray dBase4Memo(int blockSize, const QList<QByteArray>& texts, const QByteArray& tail = {}) {
    QByteArray out(blockSize, '\0');
    out.replace(20, 2, le16(blockSize));
    for (const QByteArray& text : texts) {
        QByteArray block = hex("FFFF0800") + le32(static_cast<quint32>(text.size() + 8)) + text + tail;
        // Each block is rounded up to whole blocks. With 64-byte blocks and a 3-byte tail, a
        // 17-byte text takes 8+17+3 = 28 bytes, padded to 64, and a 100-byte text takes 111,
        // padded to 128.
        out += padded(block, (block.size() + blockSize - 1) / blockSize * blockSize);
    }
    // Offset 0 holds the next free block, which is the file's length in blocks: 64+64+128 bytes
    // make 4 in that example.
    out.replace(0, 4, le32(static_cast<quint32>(out.size() / blockSize)));
    return out;
}

QString fixture(const QString& relative) {
    // TZ_FIXTURES_DIR is a string literal from the build, joined at compile time with the literal
    // that follows it.
    return QStringLiteral(TZ_FIXTURES_DIR "/dbf/") + relative;
}

QByteArray fileBytes(const QString& path) {
    return tz::sys::readFile(path);
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // An ASSERT in a void helper returns only from the helper, so the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Returns the error that readFromBytes throws. If nothing is thrown, it records a failure and
// returns an error with an empty message, so the caller's checks on the message still run and
// fail.
DbfError readError(const QByteArray& dbf, const QByteArray& memo, const QString& name) {
    try {
        readFromBytes(dbf, memo, name);
    } catch (const DbfError& e) {
        return e;
    }
    ADD_FAILURE() << "expected a DbfError";
    return DbfError(QString());
}

// Writes as /datos/NOTAS.DBF, so tests can check that messages name the table file.
DbfError writeError(const Table& table) {
    try {
        writeToBytes(table, QStringLiteral("/datos/NOTAS.DBF"));
    } catch (const DbfError& e) {
        return e;
    }
    ADD_FAILURE() << "expected a DbfError";
    return DbfError(QString());
}

// One value per record for the field at index field, in record order.
QList<QVariant> column(const Table& table, int field) {
    QList<QVariant> values;
    for (const Record& r : table.records)
        values.append(r.at(field));
    return values;
}

// --- The dBase III table shared by several tests. ---

const QList<Descriptor> kStudentFields = {
    {"NOMBRE", 'C', 10}, {"NOTA", 'N', 5, 2}, {"FALTAS", 'N', 3}, {"NACIDO", 'D', 8}, {"APTO", 'L', 1},
};

// The records are single-byte text. The second begins with '*' and so is deleted. The third leaves
// NOTA and the date blank, gives FALTAS a fraction and has '?' as its logical. The fourth has
// leading spaces in its name, negative numbers, an all-zero date and a lowercase 'y'.
QByteArray studentsTable() {
    return handMadeTable(0x03, kStudentFields,
                         {
                             " N\xFA\xF1"
                             "ez      8.50 1220100704T",
                             "*Borrado    1.00  120100101F",
                             " \x80 y \xBA          1.5        ?",
                             "   Ana     -0.25 -700000000y",
                         });
}

} // namespace

TEST(DbfRead, Level3TableWithEveryTextTypeAndTheDeletedRecordSkipped) {
    const Table t = readFromBytes(studentsTable(), {}, QStringLiteral("alumnos.dbf"));

    ASSERT_EQ(t.fields.size(), 5);
    EXPECT_EQ(t.fields[1], (Field{QStringLiteral("NOTA"), FieldType::Numeric, 5, 2}));
    EXPECT_EQ(t.fields[3], (Field{QStringLiteral("NACIDO"), FieldType::Date, 8, 0}));
    EXPECT_EQ(t.version, 0x03);
    EXPECT_EQ(t.languageDriver, 0x57);
    EXPECT_FALSE(t.mdxFlag);
    EXPECT_EQ(t.lastUpdate, QDate(2024, 3, 15));

    ASSERT_EQ(t.records.size(), 3); // the '*' record is gone
    // Text keeps its leading spaces and loses its trailing ones.
    EXPECT_EQ(column(t, 0),
              (QList<QVariant>{QStringLiteral("Núñez"), QStringLiteral("€ y º"), QStringLiteral("  Ana")}));
    // Blank numeric text reads as null.
    EXPECT_EQ(column(t, 1), (QList<QVariant>{8.5, QVariant(), -0.25}));
    // Both a blank date and an all-zero date read as null.
    EXPECT_EQ(column(t, 3), (QList<QVariant>{QDate(2010, 7, 4), QVariant(), QVariant()}));
    EXPECT_EQ(column(t, 4), (QList<QVariant>{true, QVariant(), true}));

    // N with no decimals reads as an integer, unless the text holds a fraction.
    EXPECT_EQ(t.records[0][2].typeId(), QMetaType::LongLong);
    EXPECT_EQ(t.records[0][2].toLongLong(), 12);
    EXPECT_EQ(t.records[1][2].typeId(), QMetaType::Double);
    EXPECT_EQ(t.records[1][2].toDouble(), 1.5);
    EXPECT_EQ(t.records[0][1].typeId(), QMetaType::Double);
    EXPECT_EQ(t.records[2][0].typeId(), QMetaType::QString);
}

TEST(DbfRead, EveryLogicalSpelling) {
    QList<QByteArray> records;
    // One one-byte record per spelling. T and Y, in either case, are true; F and N are false; '?'
    // and a blank are null.
    const QByteArray spellings = "TtYyFfNn? ";
    for (char c : spellings)
        records.append(QByteArray(" ") + c);
    const Table t =
        readFromBytes(handMadeTable(0x03, {{"SI", 'L', 1}}, records), {}, QStringLiteral("l.dbf"));
    EXPECT_EQ(column(t, 0),
              (QList<QVariant>{true, true, true, true, false, false, false, false, QVariant(), QVariant()}));
}

TEST(DbfRead, Dbase3MemoTextsEndAtTheEndOfFileMark) {
    // The header block has the next free block, 4, at offset 0 and the version 3 at byte 16. Each
    // text runs until its first 0x1A, and the 600-byte text spans blocks 2 and 3, so the file has
    // 4 blocks in all.
    QByteArray memo = padded(le32(4), 512);
    memo[16] = 0x03;
    memo += padded("Primera l\xEDnea\r\nSegunda\x1A\x1A", 512);
    memo += padded(QByteArray(600, 'x') + "\x1A\x1A", 1024); // two blocks
    // Each record is the flag, five name bytes and a ten-character block number. The blank pointer
    // of the second record reads as an empty string.
    const QByteArray dbf = handMadeTable(0x83, {{"NOMBRE", 'C', 5}, {"OBS", 'M', 10}},
                                         {" Ana           1", " Luis           ", " Eva           2"});

    const Table t = readFromBytes(dbf, memo, QStringLiteral("a.dbf"));
    EXPECT_EQ(column(t, 1),
              (QList<QVariant>{QStringLiteral("Primera línea\r\nSegunda"), QString(), QString(600, u'x')}));
}

TEST(DbfRead, Dbase4MemoUsesTheBlockSizeAndLengthOfTheMemoFile) {
    // 64-byte blocks; the stored length counts the 8-byte block header, so the bytes after the
    // text ("ZZZ") are not part of it.
    const QByteArray memo = dBase4Memo(64, {"Observaci\xF3n corta", QByteArray(100, 'y')}, "ZZZ");
    // Version 0x8B selects a dBase IV memo. The first pointer is zero-padded and still reads as
    // block 1.
    const QByteArray dbf = handMadeTable(0x8B, {{"NOMBRE", 'C', 5}, {"OBS", 'M', 10}},
                                         {" Ana  0000000001", " Luis           ", " Eva           2"});
    const Table t = readFromBytes(dbf, memo, QStringLiteral("a.dbf"));
    EXPECT_EQ(column(t, 1),
              (QList<QVariant>{QStringLiteral("Observación corta"), QString(), QString(100, u'y')}));
    EXPECT_EQ(t.version, 0x8B);
}

namespace {

// A level-7 table with every type. The binary values are stored as level 7 does (see dbf.cpp):
// I 42 and -1, O 9.0 and -74.5, @ 1970-01-01 00:00 and 2020-02-20 20:20:20, + 1, 2 and 3.
const QList<Descriptor> kLevel7Fields = {
    {"APELLIDOS_Y_NOMBRE", 'C', 20},
    {"NOTA_MEDIA", 'N', 5, 2},
    {"NUMERO_DE_ORDEN", 'I', 4},
    {"PESO", 'O', 8},
    {"MODIFICADO", '@', 8},
    {"CONTADOR", '+', 4},
    {"OBSERVACIONES_LARGAS", 'M', 10},
    {"NACIMIENTO", 'D', 8},
    {"REPETIDOR", 'L', 1},
};

QList<QByteArray> level7Records() {
    return {
        " Pe\xF1"
        "a Ruiz, Mar\xED"
        "a     7.25" +
            hex("8000002A C022000000000000 42CC418BA99A0000 80000001") + "         120080229F",
        " Sin datos                " + QByteArray(20, '\0') + hex("80000002") + QByteArray(19, ' '),
        " Negativos           -1.50" + hex("7FFFFFFF 3FAD5FFFFFFFFFFF 42CCF9BDCAA9D000 80000003") +
            "          19991231T",
    };
}

QList<Record> level7Values() {
    return {
        {QStringLiteral("Peña Ruiz, María"), 7.25, 42, 9.0, QDateTime(QDate(1970, 1, 1), QTime(0, 0)), 1,
         QStringLiteral("Texto con € y º"), QDate(2008, 2, 29), false},
        {QStringLiteral("Sin datos"), QVariant(), QVariant(), QVariant(), QVariant(), 2, QString(),
         QVariant(), QVariant()},
        {QStringLiteral("Negativos"), -1.5, -1, -74.5, QDateTime(QDate(2020, 2, 20), QTime(20, 20, 20)), 3,
         QString(), QDate(1999, 12, 31), true},
    };
}

QByteArray level7Memo() {
    return dBase4Memo(512, {"Texto con \x80 y \xBA"});
}

} // namespace

TEST(DbfRead, Level7TableWithLongNamesBinaryTypesAndFieldProperties) {
    // Ten bytes of field properties after the terminator: records start where the header says.
    const QByteArray dbf = handMadeTable(0x8C, kLevel7Fields, level7Records(), QByteArray(10, '\x07'));
    const Table t = readFromBytes(dbf, level7Memo(), QStringLiteral("a.dbf"));

    ASSERT_EQ(t.fields.size(), kLevel7Fields.size());
    EXPECT_EQ(t.fields[0], (Field{QStringLiteral("APELLIDOS_Y_NOMBRE"), FieldType::Character, 20, 0}));
    EXPECT_EQ(t.fields[4], (Field{QStringLiteral("MODIFICADO"), FieldType::Timestamp, 8, 0}));
    EXPECT_EQ(t.version, 0x8C);
    EXPECT_EQ(t.languageDriverName, QByteArray("DBWINES0"));
    EXPECT_EQ(t.records, level7Values());
    // Integer fields read as Int, while N fields without decimals read as LongLong.
    EXPECT_EQ(t.records[0][2].typeId(), QMetaType::Int);
    EXPECT_EQ(t.records[0][4].typeId(), QMetaType::QDateTime);
}

TEST(DbfWrite, Level7BinaryValuesHaveTheBytesLevel7Uses) {
    Table table;
    // Version 0x04 is asked for, but the memo field makes the writer set the memo bit, which gives
    // 0x8C.
    table.version = 0x04;
    for (const Descriptor& d : kLevel7Fields)
        table.fields.append(
            Field{QString::fromLatin1(d.name), static_cast<FieldType>(d.type), d.length, d.decimals});
    table.records = level7Values();

    const TableBytes bytes = writeToBytes(table, QStringLiteral("a.dbf"));
    // Built without field properties. Only the bytes after the header are compared, because the
    // written header carries today's date.
    const QByteArray expected = handMadeTable(0x8C, kLevel7Fields, level7Records());
    EXPECT_EQ(quint8(bytes.dbf[0]), 0x8C);
    // 68 + 48*9 + 1 = 501 bytes come before the first record.
    const int headerLength = 68 + 48 * static_cast<int>(kLevel7Fields.size()) + 1;
    EXPECT_EQ(bytes.dbf.mid(headerLength).toHex(' '), expected.mid(headerLength).toHex(' '));
    // Compares block 1 of the memo: its 8-byte block header and the 15 bytes of its text.
    EXPECT_EQ(bytes.memo.mid(512, 8 + 15), level7Memo().mid(512, 8 + 15));
    // The autoincrement field keeps the value the next record takes.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.dbf.constData() + 68 + 5 * 48 + 40), 4u);
}

TEST(DbfWrite, Level3HeaderAndRecordBytes) {
    Table table;
    // A fixed lastUpdate lets the header bytes match the hand-made date.
    table.lastUpdate = QDate(2024, 3, 15);
    table.fields = {{QStringLiteral("NOMBRE"), FieldType::Character, 10, 0},
                    {QStringLiteral("NOTA"), FieldType::Numeric, 5, 2},
                    {QStringLiteral("FALTAS"), FieldType::Numeric, 3, 0},
                    {QStringLiteral("NACIDO"), FieldType::Date, 8, 0},
                    {QStringLiteral("APTO"), FieldType::Logical, 1, 0}};
    table.records = {{QStringLiteral("Núñez"), 8.5, 12, QDate(2010, 7, 4), true},
                     {QStringLiteral("€ y º"), QVariant(), QVariant(), QVariant(), QVariant()}};

    const TableBytes bytes = writeToBytes(table, QStringLiteral("alumnos.dbf"));
    // With no memo field there are no memo bytes at all: the array is null, not merely empty.
    EXPECT_TRUE(bytes.memo.isNull());
    // The second record's nulls are written as blanks, and its text is written in the same
    // single-byte form that the first test decoded.
    const QByteArray expected = handMadeTable(0x03, kStudentFields,
                                              {
                                                  " N\xFA\xF1"
                                                  "ez      8.50 1220100704T",
                                                  " \x80 y \xBA                      ",
                                              });
    EXPECT_EQ(bytes.dbf.toHex(' '), expected.toHex(' '));
}

namespace {

// label names the instance, version is the version asked for, longNames adds level-7 fields, and
// writtenVersion is the byte expected back.
struct RoundTrip {
    const char* label;
    quint8 version;
    bool longNames;
    quint8 writtenVersion;
};

void PrintTo(const RoundTrip& r, std::ostream* os) {
    *os << r.label;
}

class DbfRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

} // namespace

TEST_P(DbfRoundTrip, EveryValueReadsBackAsWritten) {
    const RoundTrip& p = GetParam();
    Table table;
    table.version = p.version;
    // These header values must come back unchanged from the file.
    table.mdxFlag = true;
    table.languageDriver = 0x03;
    table.lastUpdate = QDate(2023, 9, 1);
    table.fields = {{QStringLiteral("NOMBRE"), FieldType::Character, 12, 0},
                    {QStringLiteral("NOTA"), FieldType::Numeric, 5, 2},
                    {QStringLiteral("FALTAS"), FieldType::Numeric, 4, 0},
                    {QStringLiteral("MEDIA"), FieldType::Float, 10, 3},
                    {QStringLiteral("FECHA"), FieldType::Date, 8, 0},
                    {QStringLiteral("APTO"), FieldType::Logical, 1, 0},
                    {QStringLiteral("OBS"), FieldType::Memo, 10, 0}};
    table.records = {
        {QStringLiteral("Núñez"), 8.5, 12LL, 6.125, QDate(2024, 3, 15), true,
         QStringLiteral("Primera línea\r\nsegunda línea con € y º")},
        {QStringLiteral("º"), -0.25, -3LL, -1234.5, QDate(1999, 12, 31), false, QString()},
        {QStringLiteral("€"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
         QString(3000, u'ñ')},
    };
    // These fields make the writer use level 7. Their values reach ±2147483647, a tiny double and
    // the date 0001-01-01, and one timestamp has milliseconds.
    if (p.longNames) {
        table.fields += {{QStringLiteral("NOMBRE_COMPLETO_DEL_ALUMNO"), FieldType::Character, 40, 0},
                         {QStringLiteral("NUMERO"), FieldType::Integer, 4, 0},
                         {QStringLiteral("PESO"), FieldType::Double, 8, 0},
                         {QStringLiteral("CREADO"), FieldType::Timestamp, 8, 0},
                         {QStringLiteral("ID"), FieldType::AutoIncrement, 4, 0}};
        table.records[0] +=
            {QStringLiteral("Íñigo Peña"), 0, 0.0, QDateTime(QDate(2024, 3, 15), QTime(10, 30, 15, 250)), 1};
        table.records[1] += {QString(), -2147483647, -74.5, QVariant(), 2};
        table.records[2] += {QString(), 2147483647, 1e-300, QDateTime(QDate(1, 1, 1), QTime(0, 0)), 3};
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tabla.dbf"));
    // The memo field makes write create tabla.dbt beside the table.
    write(path, table);
    const Table back = read(path);

    EXPECT_EQ(back.version, p.writtenVersion);
    EXPECT_EQ(back.fields, table.fields);
    EXPECT_EQ(back.records, table.records);
    EXPECT_TRUE(back.mdxFlag);
    EXPECT_EQ(back.languageDriver, 0x03);
    EXPECT_EQ(back.lastUpdate, QDate(2023, 9, 1));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("tabla.dbt"))));

    // The memo file has the kind the version byte promises.
    const QByteArray memo = fileBytes(dir.filePath(QStringLiteral("tabla.dbt")));
    // A dBase III memo ends each text with 0x1A 0x1A. A dBase IV memo starts block 1 with FF FF 08
    // 00 instead.
    const bool dBase3 = p.writtenVersion == 0x83;
    EXPECT_EQ(memo.mid(512, 4) == hex("FFFF0800"), !dBase3);
    EXPECT_EQ(memo.indexOf("\x1A\x1A") > 0, dBase3);
}

// Each instance is named by its label.
INSTANTIATE_TEST_SUITE_P(Levels, DbfRoundTrip,
                         ::testing::Values(RoundTrip{"Level3", 0x03, false, 0x83},
                                           RoundTrip{"Level4", 0x8B, false, 0x8B},
                                           RoundTrip{"Level7Kept", 0x04, false, 0x8C},
                                           RoundTrip{"RaisedToLevel7", 0x03, true, 0x8C}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DbfWrite, LevelAndVersionByte) {
    // Writes a table with no records and returns only its version byte.
    const auto versionFor = [](quint8 version, const QList<Field>& fields) {
        Table t;
        t.version = version;
        t.fields = fields;
        return quint8(writeToBytes(t, QStringLiteral("t.dbf")).dbf[0]);
    };
    const Field text{QStringLiteral("NOMBRE"), FieldType::Character, 5, 0};
    const Field memo{QStringLiteral("OBS"), FieldType::Memo, 10, 0};
    const Field longName{QStringLiteral("NOMBRE_LARGO"), FieldType::Character, 5, 0}; // 12 characters
    const Field integer{QStringLiteral("N"), FieldType::Integer, 4, 0};
    // The memo bit 0x80 is set when a memo field is present and dropped when none is. So 0x03 with
    // a memo gives 0x83, while 0x83 and 0x8B without one both give 0x03, and 0xCB with a memo
    // stays 0xCB.
    EXPECT_EQ(versionFor(0x03, {text}), 0x03);
    EXPECT_EQ(versionFor(0x03, {text, memo}), 0x83);
    EXPECT_EQ(versionFor(0x83, {text}), 0x03);
    EXPECT_EQ(versionFor(0x8B, {text, memo}), 0x8B);
    EXPECT_EQ(versionFor(0xCB, {text, memo}), 0xCB);
    EXPECT_EQ(versionFor(0x8B, {text}), 0x03);
    // A twelve-character name raises the table to 0x04. An Integer field together with a memo
    // raises it to 0x8C.
    EXPECT_EQ(versionFor(0x03, {longName}), 0x04);
    EXPECT_EQ(versionFor(0x83, {integer, memo}), 0x8C);
    EXPECT_EQ(versionFor(0x04, {text}), 0x04);
}

TEST(DbfWrite, HeaderDateIsTodayUnlessTheTableHasOne) {
    Table t;
    t.fields = {{QStringLiteral("A"), FieldType::Character, 1, 0}};
    const QDate before = QDate::currentDate();
    const QByteArray bytes = writeToBytes(t, QStringLiteral("t.dbf")).dbf;
    // The year byte is added to 1900, and month and day are taken as they are.
    const QDate written(1900 + quint8(bytes[1]), bytes[2], bytes[3]);
    // Today, also when the test runs across midnight.
    EXPECT_TRUE(written == before || written == QDate::currentDate())
        << written.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(bytes.size(), 32 + 32 + 1 + 1); // no records, just the end mark
}

TEST(DbfWrite, ValuesThatDoNotFitAreErrorsNamingFieldAndValue) {
    struct Case {
        const char* label;
        Field field;
        QVariant value;
        QStringList expected;
    };
    // Each case gives a field, one value that cannot be stored in it, and the parts the message
    // must contain besides the file name. In the first case, 123.45 at one decimal becomes 123.5,
    // five characters against a length of 4.
    const QList<Case> cases = {
        {"number wider than the field",
         {QStringLiteral("NOTA"), FieldType::Numeric, 4, 1},
         123.45,
         {"NOTA", "123.5"}},
        {"integer wider than the field",
         {QStringLiteral("FALTAS"), FieldType::Numeric, 2, 0},
         100,
         {"FALTAS", "100"}},
        {"text longer than the field",
         {QStringLiteral("NOMBRE"), FieldType::Character, 5, 0},
         QStringLiteral("Fernández"),
         {"NOMBRE", "Fernández"}},
        {"text in a number field",
         {QStringLiteral("NOTA"), FieldType::Numeric, 5, 2},
         QStringLiteral("ocho"),
         {"NOTA", "ocho", "no es un número"}},
        {"text in a date field",
         {QStringLiteral("FECHA"), FieldType::Date, 8, 0},
         QStringLiteral("ayer"),
         {"FECHA", "ayer"}},
        {"number in a logical field", {QStringLiteral("APTO"), FieldType::Logical, 1, 0}, 1, {"APTO"}},
        {"integer beyond 32 bits",
         {QStringLiteral("NUMERO"), FieldType::Integer, 4, 0},
         3000000000LL,
         {"NUMERO", "3000000000"}},
        {"infinite double", {QStringLiteral("PESO"), FieldType::Double, 8, 0}, qInf(), {"PESO"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Table t;
        t.fields = {c.field};
        t.records = {{c.value}};
        const QString message = writeError(t).message();
        // writeError writes as /datos/NOTAS.DBF, so every message must name NOTAS.DBF.
        EXPECT_TRUE(message.contains(QStringLiteral("NOTAS.DBF"))) << message.toStdString();
        for (const QString& part : c.expected)
            EXPECT_TRUE(message.contains(part)) << message.toStdString();
    }
}

TEST(DbfWrite, ImpossibleTablesAreErrors) {
    const Field a{QStringLiteral("A"), FieldType::Character, 1, 0};
    struct Case {
        const char* label;
        QList<Field> fields;
        QList<Record> records;
        const char* expected;
    };
    // In the last case a single field gets a record of two values.
    const QList<Case> cases = {
        {"no fields", {}, {}, "no tiene campos"},
        {"name too long", {{QString(32, u'X'), FieldType::Character, 1, 0}}, {}, "más de 31"},
        {"repeated name", {a, {QStringLiteral("a"), FieldType::Numeric, 2, 0}}, {}, "repetido"},
        {"wrong date length", {{QStringLiteral("F"), FieldType::Date, 6, 0}}, {}, "no puede medir 6"},
        {"record of another size", {a}, {{QStringLiteral("x"), 1}}, "tiene 2 valores"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Table t;
        t.fields = c.fields;
        t.records = c.records;
        const QString message = writeError(t).message();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
    }
}

TEST(DbfWrite, NumbersIgnoreTheSpanishLocale) {
    // The current locale is kept so that it can be put back afterwards.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The test stops here if es_ES.UTF-8 is not installed.
    ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr)
        << "run scripts/install-deps to generate es_ES.UTF-8";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 8.5);
    EXPECT_STREQ(buffer, "8,5"); // the locale really is in force

    Table t;
    t.fields = {{QStringLiteral("NOTA"), FieldType::Numeric, 6, 2},
                {QStringLiteral("MEDIA"), FieldType::Float, 10, 3}};
    // A text holding a number is accepted in an N field and reads back as a double.
    t.records = {{8.5, 1234.5}, {QStringLiteral("7.25"), -0.125}};
    const TableBytes bytes = writeToBytes(t, QStringLiteral("t.dbf"));
    const Table back = readFromBytes(bytes.dbf, bytes.memo, QStringLiteral("t.dbf"));
    // The locale is restored as soon as writing and reading are done, before the checks.
    std::setlocale(LC_ALL, previous.c_str());

    // Widths of 6 and 10 with 2 and 3 decimals give "  8.50" and "  1234.500" side by side in the
    // record, with points rather than commas.
    EXPECT_TRUE(bytes.dbf.contains("  8.50  1234.500")) << bytes.dbf.toStdString();
    EXPECT_TRUE(bytes.dbf.contains("  7.25    -0.125")) << bytes.dbf.toStdString();
    EXPECT_EQ(back.records, (QList<Record>{{8.5, 1234.5}, {7.25, -0.125}}));
}

namespace {

// damage edits a copy of the valid table and an empty memo. file is the name the message must
// contain, and expected is a fragment of its text.
struct Corruption {
    const char* label;
    std::function<void(QByteArray& dbf, QByteArray& memo)> damage;
    const char* file; // the file the message must name
    const char* expected;
};

// A one-record table whose memo pointer must be exactly ten characters to fit the record length.
QByteArray memoTable(quint8 version, const char* pointer) {
    return handMadeTable(version, {{"NOMBRE", 'C', 5}, {"OBS", 'M', 10}}, {QByteArray(" Ana  ") + pointer});
}

} // namespace

TEST(DbfRead, DamagedFilesAreErrorsNamingTheFile) {
    // Offsets are in the valid table. Descriptors start at 32 and are 32 bytes each, with the type
    // at +11 and the length at +16. The terminator is at 192 and the first record at 193, with
    // NOTA at 204, NACIDO at 212 and APTO at 220. The truncated case leaves 278 - 20 - 193 = 65
    // record bytes: two whole 28-byte records against the three the header counts.
    const QList<Corruption> cases = {
        {"truncated", [](QByteArray& d, QByteArray&) { d.chop(20); }, "ALUMNOS.DBF",
         "la cabecera dice 3 registros y el fichero tiene 2"},
        {"shorter than a header", [](QByteArray& d, QByteArray&) { d.truncate(10); }, "ALUMNOS.DBF",
         "tiene 10 bytes"},
        {"header longer than the file", [](QByteArray& d, QByteArray&) { d.replace(8, 2, le16(60000)); },
         "ALUMNOS.DBF", "ocupa 60000 bytes"},
        {"record length against the fields", [](QByteArray& d, QByteArray&) { d.replace(10, 2, le16(29)); },
         "ALUMNOS.DBF", "cada registro ocupa 29 bytes y los campos suman 28"},
        {"no terminator", [](QByteArray& d, QByteArray&) { d[32 + 5 * 32] = 'X'; }, "ALUMNOS.DBF",
         "no termina"},
        {"no fields", [](QByteArray& d, QByteArray&) { d = handMadeTable(0x03, {}, {}); }, "ALUMNOS.DBF",
         "no tiene campos"},
        {"not dBase", [](QByteArray& d, QByteArray&) { d[0] = 0x30; }, "ALUMNOS.DBF",
         "no es una tabla dBase"},
        {"level 7 shorter than its header",
         [](QByteArray& d, QByteArray&) {
             // Forty bytes with a level-7 version cannot hold the 68-byte level-7 header.
             d.truncate(40);
             d[0] = 0x04;
         },
         "ALUMNOS.DBF", "nivel 7"},
        {"unknown field type", [](QByteArray& d, QByteArray&) { d[32 + 11] = 'G'; }, "ALUMNOS.DBF",
         "no sabe leer"},
        {"binary type in level 3",
         [](QByteArray& d, QByteArray&) {
             d = handMadeTable(0x03, {{"N", 'I', 4}}, {QByteArray(" ") + hex("80000001")});
         },
         "ALUMNOS.DBF", "solo existe en tablas de nivel 7"},
        {"bad date length", [](QByteArray& d, QByteArray&) { d[32 + 3 * 32 + 16] = 6; }, "ALUMNOS.DBF",
         "mide 6 bytes"},
        {"bad record mark", [](QByteArray& d, QByteArray&) { d[32 + 5 * 32 + 1] = 'X'; }, "ALUMNOS.DBF",
         "el registro 1 no empieza"},
        {"bad number", [](QByteArray& d, QByteArray&) { d.replace(32 + 5 * 32 + 1 + 11, 5, " 8,50"); },
         "ALUMNOS.DBF", "no es un número"},
        {"bad date", [](QByteArray& d, QByteArray&) { d.replace(32 + 5 * 32 + 1 + 19, 8, "20101340"); },
         "ALUMNOS.DBF", "no es una fecha"},
        {"bad logical", [](QByteArray& d, QByteArray&) { d[32 + 5 * 32 + 28] = 'X'; }, "ALUMNOS.DBF",
         "no es un valor lógico"},
        {"memo file missing",
         [](QByteArray& d, QByteArray& m) {
             // A memo pointer with no memo bytes. The message must name the .DBT file beside
             // ALUMNOS.DBF.
             d = memoTable(0x83, "         1");
             m = QByteArray();
         },
         "ALUMNOS.DBT", "No se encuentra el fichero de memos"},
        {"memo block outside the memo file",
         [](QByteArray& d, QByteArray& m) {
             // Block 99 is far past a memo of two 512-byte blocks.
             d = memoTable(0x8B, "        99");
             m = dBase4Memo(512, {"hola"});
         },
         "ALUMNOS.DBT", "al bloque 99, que está fuera del fichero"},
        {"memo length beyond the memo file",
         [](QByteArray& d, QByteArray& m) {
             d = memoTable(0x8B, "         1");
             m = dBase4Memo(512, {"hola"});
             // Replaces block 1's stored length with 5000, more than the 1024-byte file holds.
             m.replace(512 + 4, 4, le32(5000));
         },
         "ALUMNOS.DBT", "su texto ocupa 5000 bytes"},
        {"memo texts that overlap",
         [](QByteArray& d, QByteArray& m) {
             // Block 2 lies inside the text of block 1: the two texts add up to more than the file.
             d = handMadeTable(0x83, {{"OBS", 'M', 10}}, {"          1", "          2"});
             // The header block, 3000 'x' and the end marks are padded to 3584 bytes, seven
             // blocks. Block 1's text runs from byte 512 to 3512 and so covers block 2, which
             // starts at 1024.
             m = padded(QByteArray(512, '\0') + QByteArray(3000, 'x') + "\x1A\x1A", 3584);
         },
         "ALUMNOS.DBT", "se solapa"},
        {"dBase III memo without end mark",
         [](QByteArray& d, QByteArray& m) {
             d = memoTable(0x83, "         1");
             // The text after the header block has no 0x1A to end it.
             m = QByteArray(512, '\0') + "hola";
         },
         "ALUMNOS.DBT", "no tiene marca de fin"},
        {"memo pointer that is not a number",
         [](QByteArray& d, QByteArray& m) {
             // A pointer containing a letter is a fault of the table, so the message names
             // ALUMNOS.DBF rather than the memo.
             d = memoTable(0x8B, "       1x2");
             m = dBase4Memo(512, {"hola"});
         },
         "ALUMNOS.DBF", "no es un número de bloque"},
        {"dBase IV memo file shorter than its header",
         [](QByteArray& d, QByteArray& m) {
             d = memoTable(0x8B, "         1");
             // Ten bytes are fewer than a memo header needs.
             m = QByteArray(10, '\0');
         },
         "ALUMNOS.DBT", "menos que la cabecera de un fichero de memos"},
    };
    const QByteArray valid = handMadeTable(
        0x03, kStudentFields,
        {" Ana        8.50 1220100704T", " Luis       9.00  020100705F", " Eva        7.00  120100706?"});
    // valid is checked first, so each failure below comes from its damage alone.
    ASSERT_EQ(readFromBytes(valid, {}, QStringLiteral("x.dbf")).records.size(), 3);
    for (const Corruption& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray dbf = valid;
        QByteArray memo;
        c.damage(dbf, memo);
        // Reading as /datos/ALUMNOS.DBF lets memo messages name ALUMNOS.DBT beside it.
        const QString message = readError(dbf, memo, QStringLiteral("/datos/ALUMNOS.DBF")).message();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.file))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << message.toStdString();
    }
}

TEST(DbfRead, TruncatedFileOnDiskNamesTheFileAndTheCounts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ALUMNOS.DBF"));
    writeBytes(path, studentsTable().chopped(29)); // the end mark and the last record are gone
    try {
        read(path);
        FAIL() << "expected a DbfError";
    } catch (const DbfError& e) {
        // The message shows the path with the platform's native separators.
        EXPECT_EQ(e.message(),
                  QStringLiteral("El fichero %1 está dañado: la cabecera dice 4 registros y el fichero "
                                 "tiene 3.")
                      .arg(QDir::toNativeSeparators(path)));
    }
}

TEST(DbfRead, MissingFileIsADbfError) {
    QTemporaryDir dir;
    EXPECT_THROW(read(dir.filePath(QStringLiteral("nada.dbf"))), DbfError);
}

TEST(DbfRead, ExtraBytesAfterTheRecordsAreFine) {
    // Bytes after the 0x1A end mark are ignored.
    const Table t = readFromBytes(studentsTable() + QByteArray(100, 'z'), {}, QStringLiteral("a.dbf"));
    EXPECT_EQ(t.records.size(), 3);
}

TEST(DbfFiles, MemoFileIsFoundAndRewrittenWhateverItsCase) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("NOTAS.DBF"));
    writeBytes(path, memoTable(0x8B, "         1"));
    // The memo file has a different case from the table. It must be found for NOTAS.DBF and
    // rewritten in place, with no second NOTAS.DBT created beside it.
    writeBytes(dir.filePath(QStringLiteral("Notas.Dbt")), dBase4Memo(512, {"hola"}));

    Table t = read(path);
    EXPECT_EQ(t.records[0][1], QStringLiteral("hola"));
    t.records[0][1] = QStringLiteral("adiós");
    write(path, t);

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("NOTAS.DBF"), QStringLiteral("Notas.Dbt")}));
    EXPECT_EQ(read(path).records[0][1], QStringLiteral("adiós"));
}

TEST(DbfFiles, NewMemoFileFollowsTheCaseOfTheTable) {
    QTemporaryDir dir;
    Table t;
    t.fields = {{QStringLiteral("OBS"), FieldType::Memo, 10, 0}};
    t.records = {{QStringLiteral("texto")}};
    write(dir.filePath(QStringLiteral("FALTAS.DBF")), t);
    write(dir.filePath(QStringLiteral("notas.dbf")), t);
    // The listing ignores case when sorting, and each new memo takes the case of its table's
    // extension.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
              (QStringList{QStringLiteral("FALTAS.DBF"), QStringLiteral("FALTAS.DBT"),
                           QStringLiteral("notas.dbf"), QStringLiteral("notas.dbt")}));
}

TEST(DbfFiles, FindTableIgnoresCaseAndTheExtension) {
    QTemporaryDir dir;
    writeBytes(dir.filePath(QStringLiteral("Alumnos.DBF")), studentsTable());
    // A folder with a table's name must not be returned.
    QDir(dir.path()).mkdir(QStringLiteral("grupos.dbf"));
    const QString expected = dir.filePath(QStringLiteral("Alumnos.DBF"));
    EXPECT_EQ(findTable(dir.path(), QStringLiteral("alumnos")), expected);
    EXPECT_EQ(findTable(dir.path(), QStringLiteral("ALUMNOS.dbf")), expected);
    EXPECT_EQ(findTable(dir.path(), QStringLiteral("Alumnos.DBF")), expected);
    EXPECT_EQ(findTable(dir.path(), QStringLiteral("profesores")), QString());
    EXPECT_EQ(findTable(dir.path(), QStringLiteral("grupos")), QString()); // a folder, not a table
    // A folder that does not exist also gives an empty string.
    EXPECT_EQ(findTable(dir.filePath(QStringLiteral("no")), QStringLiteral("alumnos")), QString());
}

TEST(DbfTable, FieldIndexIgnoresCase) {
    const Table t = readFromBytes(studentsTable(), {}, QStringLiteral("a.dbf"));
    EXPECT_EQ(t.fieldIndex(QStringLiteral("nota")), 1);
    EXPECT_EQ(t.fieldIndex(QStringLiteral("Apto")), 4);
    EXPECT_EQ(t.fieldIndex(QStringLiteral("CURSO")), -1);
}

// The fuzzer's seeds must read, and every input it once broke the reader with must now behave:
// a DbfError or a table that writes and reads back the same.
TEST(DbfFuzzInputs, SeedsReadAndPastCrashesBehave) {
    int seeds = 0;
    QDirIterator seedFiles(QStringLiteral(TZ_SOURCE_DIR "/tests/fuzz/corpus/dbf"), QDir::Files);
    while (seedFiles.hasNext()) {
        const QString path = seedFiles.next();
        SCOPED_TRACE(path.toStdString());
        const QByteArray data = fileBytes(path);
        // splitInput divides one fuzzer input into its table bytes and its memo bytes.
        const fuzz::Input input = fuzz::splitInput(data);
        EXPECT_NO_THROW(readFromBytes(input.dbf, input.memo, path));
        // check returns an empty string when the input behaves.
        EXPECT_EQ(fuzz::check(data), "");
        ++seeds;
    }
    // Requiring at least four seeds stops a wrong corpus path from passing with nothing read.
    EXPECT_GE(seeds, 4);

    // Past crash inputs only need to behave, so they may end in a DbfError.
    QDirIterator crashes(fixture(QStringLiteral("fuzz")), QDir::Files);
    while (crashes.hasNext()) {
        const QString path = crashes.next();
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(fuzz::check(fileBytes(path)), "");
    }
}

TEST(DbfRead, TimestampInTheHourSkippedBySummerTimeIsTheMomentAfter) {
    // The old TZ is kept, including whether it was set at all, so that it can be put back.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Madrid");
    // tzset makes the C library take up the new TZ.
    tzset();
    // 2024-03-31 02:30 does not exist in Madrid: clocks went from 02:00 to 03:00.
    const QByteArray record = QByteArray(" ") + hex("42CD08D4D56A2000");
    const Table t =
        readFromBytes(handMadeTable(0x04, {{"MOMENTO", '@', 8}}, {record}), {}, QStringLiteral("t.dbf"));
    const QDateTime value = t.records[0][0].toDateTime();
    const QDateTime moment = value.toUTC(); // a local time means another moment once TZ changes back
    // Written back while Madrid time is in force, so the stored bytes are those of Madrid's clock.
    const TableBytes back = writeToBytes(t, QStringLiteral("t.dbf"));
    // The environment is restored before the checks.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();

    EXPECT_TRUE(value.isValid());
    // 01:30 UTC is 03:30 in Madrid summer time, the moment after the skipped 02:30.
    EXPECT_EQ(moment, QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC));
    EXPECT_EQ(back.dbf.right(9).left(8), hex("42CD08D4F0E16000")); // 03:30, as the clock shows it
}
