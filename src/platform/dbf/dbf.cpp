/*
 * Reads and writes dBase tables (a .dbf with its .dbt memo file) of levels III, IV and 7. On
 * reading, parseHeader checks the header and field descriptors against the file's size. Reader
 * then walks the live records and decodes one field at a time into a Cell whose texts are views
 * into the bytes it holds, or into memo texts that MemoReader caches by block, and value() turns a
 * Cell into a QVariant; readAll builds a whole Table from these. On writing, TableWriter plans the
 * fields, moving to level 7 whenever a name or type needs it, lays out the header, records and
 * memo file in memory, and write() stages both files before committing either.
 */
#include "dbf.h"

#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>
#include <string_view>

namespace tz::dbf {

namespace {

// Where the two header layouts keep things. Levels III and IV: 32-byte header, 32-byte field
// descriptors with an 11-byte name. Level 7: 68-byte header (the 32 bytes, a 32-byte language
// driver name, 4 reserved) and 48-byte descriptors with a 32-byte name.
struct Layout {
    int headerSize;
    int descriptorSize;
    int nameSize;
    int typeOffset;
    int lengthOffset;
    int decimalsOffset;
};
// kLevel3 reads as a 32-byte header and 32-byte descriptors with an 11-byte name, type at 11,
// length at 16 and decimals at 17 within each descriptor; kLevel7 has the type right after its
// 32-byte name.
constexpr Layout kLevel3{32, 32, 11, 11, 16, 17};
constexpr Layout kLevel7{68, 48, 32, 32, 33, 34};
constexpr int kAutoIncrementOffset = 40; // level 7: the next value of an autoincrement field
constexpr int kMaxNameLength = 31;       // level 7 keeps a zero after the name
constexpr int kLevel3NameLength = 10;

// Ends the list of field descriptors in the header; the writer puts it right after the last
// descriptor.
constexpr char kTerminator = 0x0D;
// Ends a dBase III memo text; the writer also puts one after the last record of the .dbf.
constexpr char kEndOfFile = 0x1A;
constexpr quint8 kMemoFlag = 0x80;       // a .dbt of either kind
constexpr quint8 kDbase4MemoFlag = 0x08; // a dBase IV .dbt (with bit 7)

constexpr qint64 kMemoBlockSize = 512;
constexpr int kMemoHeaderSize = 22; // up to the dBase IV block size at offset 20
// Begins each dBase IV and level-7 memo block; a little-endian 32-bit length follows, and that
// length counts these 4 bytes and its own 4.
constexpr char kMemoBlockSignature[] = {'\xFF', '\xFF', '\x08', '\x00'};
// A memo field holds its block number as up to 10 digits, right-justified with spaces.
constexpr int kMemoPointerLength = 10;

// Timestamps count milliseconds from the day before 1 January of year 1 (proleptic Gregorian), as
// the Borland engine that wrote level-7 tables stores its own timestamps: 1970-01-01 00:00 is
// 62135683200000. That day is Julian day 1721425.
constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kJulianDayBeforeYear1 = 1721425;

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString number(qint64 value) {
    return QString::number(value);
}

// Every format error found while reading goes through here, so the message names the file with
// native separators.
DbfError damaged(const QString& file, const QString& detail) {
    return DbfError(QStringLiteral("El fichero %1 está dañado: %2.").arg(native(file), detail));
}

// The low three bits of the version byte give the level (3 for III and IV, 4 for level 7); the
// high bits are the memo flags.
bool isLevel7(quint8 version) {
    return (version & 0x07) == 4;
}

// The types only level 7 has, stored as big-endian binary rather than text (see the encoders
// below).
bool isBinaryType(FieldType type) {
    return type == FieldType::Integer || type == FieldType::Double || type == FieldType::Timestamp ||
           type == FieldType::AutoIncrement;
}

// The size every field of the type has, or 0 when the table chooses it.
int fixedLength(FieldType type) {
    switch (type) {
    case FieldType::Date:
    case FieldType::Double:
    case FieldType::Timestamp:
        return 8;
    case FieldType::Logical:
        return 1;
    case FieldType::Memo:
        return kMemoPointerLength;
    case FieldType::Integer:
    case FieldType::AutoIncrement:
        return 4;
    case FieldType::Character:
    case FieldType::Numeric:
    case FieldType::Float:
        break;
    }
    return 0;
}

// The type byte is the FieldType's own value, so a known byte casts straight to the enum; any
// other byte gives nothing and the table is refused.
std::optional<FieldType> fieldTypeFromByte(char byte) {
    switch (byte) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
    case 'M':
    case 'I':
    case 'O':
    case '@':
    case '+':
        return static_cast<FieldType>(byte);
    default:
        return std::nullopt;
    }
}

QString typeName(FieldType type) {
    return QString(QChar::fromLatin1(static_cast<char>(type)));
}

// --- Text -------------------------------------------------------------------------------------

QString decodeText(const char* data, qsizetype size) {
    // Scans the ASCII prefix: when every byte is below 0x80, Latin-1 decoding gives the same
    // characters and the table is not needed.
    qsizetype ascii = 0;
    while (ascii < size && static_cast<uchar>(data[ascii]) < 0x80)
        ++ascii;
    if (ascii == size)
        return QString::fromLatin1(data, size);
    // Windows-1252 has one byte per character: one table decodes every cell without a converter.
    const auto& table = sys::windows1252Characters();
    // Each byte maps to exactly one QChar, so the text has as many characters as there are bytes
    // and is filled in place.
    QString text(size, Qt::Uninitialized);
    QChar* out = text.data();
    for (qsizetype i = 0; i < size; ++i)
        out[i] = QChar(table[static_cast<uchar>(data[i])]);
    return text;
}

QByteArray encodeText(const QString& text) {
    // Pure ASCII is written byte for byte as Latin-1; anything else goes through
    // sys::toWindows1252.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    return ascii ? text.toLatin1() : sys::toWindows1252(text);
}

// Spaces and NULs both count as padding: either may fill a field.
bool isBlank(char c) {
    return c == ' ' || c == '\0';
}

// Returns the length without trailing padding; for example "AB" followed by two spaces and a NUL
// (5 bytes) gives 2, and an all-blank field gives 0.
qsizetype rightTrimmedSize(const char* data, qsizetype size) {
    while (size > 0 && isBlank(data[size - 1]))
        --size;
    return size;
}

// Memo texts also lose end-of-text marks that some programs leave inside the block.
qsizetype memoTrimmedSize(const char* data, qsizetype size) {
    while (size > 0 && (isBlank(data[size - 1]) || data[size - 1] == kEndOfFile || data[size - 1] == 0x1F))
        --size;
    return size;
}

// The view points into `data`, so it is only usable while those bytes live.
std::string_view trimmed(const char* data, qsizetype size) {
    qsizetype begin = 0;
    while (begin < size && isBlank(data[begin]))
        ++begin;
    const qsizetype end = begin + rightTrimmedSize(data + begin, size - begin);
    return std::string_view(data + begin, static_cast<size_t>(end - begin));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Also true for an empty view; both callers check for emptiness first.
bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isDigit);
}

// --- Numbers ----------------------------------------------------------------------------------

// A number as dBase writes it: optional sign, digits with an optional decimal point, and (in F
// fields written by some programs) an exponent. Returns nothing for any other text.
struct ParsedNumber {
    bool integral = true;
    qlonglong integer = 0;
    double real = 0;
};

// Checks the whole text by hand before converting it: "-12.50" passes as a non-integral number,
// ".5" passes with one digit, and "-", "1e" and "12a" are refused.
std::optional<ParsedNumber> parseNumber(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    size_t digits = 0;
    for (; i < n && isDigit(text[i]); ++i)
        ++digits;
    bool integral = true;
    if (i < n && text[i] == '.') {
        integral = false;
        for (++i; i < n && isDigit(text[i]); ++i)
            ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        integral = false;
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        for (; i < n && isDigit(text[i]); ++i)
            ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != n)
        return std::nullopt;

    // from_chars never looks at the locale; it takes no leading '+'.
    const char* begin = text.data() + (text.front() == '+' ? 1 : 0);
    const char* end = text.data() + n;
    ParsedNumber result;
    // An integral text too long for qlonglong, such as a 20-digit code, fails here and is read
    // below as a double.
    if (integral) {
        const auto [ptr, ec] = std::from_chars(begin, end, result.integer);
        if (ec == std::errc() && ptr == end)
            return result;
    }
    result.integral = false;
    const auto [ptr, ec] = std::from_chars(begin, end, result.real);
    // Refuses a text whose exponent overflows to infinity, such as "1e999".
    if (ec != std::errc() || ptr != end || !std::isfinite(result.real))
        return std::nullopt;
    return result;
}

// --- Level-7 binary values --------------------------------------------------------------------
//
// Level 7 stores its binary types big-endian in a form whose bytes sort like the values:
// - I and +: the 32-bit two's complement with the sign bit flipped (0 is 80 00 00 00, -1 is 7F FF FF FF);
// - O: the IEEE double with the sign bit set for positive values and every bit inverted for negative
//   ones (9.0 is C0 22 00 00 00 00 00 00);
// - @: the IEEE double of the milliseconds since the day before 1 January of year 1 (see
//   kJulianDayBeforeYear1); those are always positive and files from the Borland engine keep them
//   without the sign bit set (1970-01-01 00:00 is 42 CC 41 8B A9 9A 00 00). The published notes
//   describe two longs counted from 4713 BC, which does not match such files.
// All-zero bytes are an empty value; no value written here is all zeros.

bool allZero(const char* data, int size) {
    return std::all_of(data, data + size, [](char c) { return c == 0; });
}

// Flipping the sign bit makes unsigned order match signed order: -1 becomes 0x7FFFFFFF, 0 becomes
// 0x80000000 and 1 becomes 0x80000001.
quint32 encodeInteger(qint32 value) {
    return static_cast<quint32>(value) ^ 0x80000000u;
}

qint32 decodeInteger(quint32 stored) {
    return static_cast<qint32>(stored ^ 0x80000000u);
}

// Positive values gain the sign bit so they sort above every negative one; negative values are
// fully inverted so a larger magnitude sorts lower. For example 9.0, whose bits are 40 22 00 00 00
// 00 00 00, becomes C0 22 00 00 00 00 00 00.
quint64 encodeDouble(double value) {
    const auto bits = std::bit_cast<quint64>(value);
    constexpr quint64 sign = quint64(1) << 63;
    return (bits & sign) ? ~bits : (bits | sign);
}

// Reverses encodeDouble: a set sign bit marks a stored positive value, so clearing it restores the
// value; otherwise every bit was inverted.
double decodeDouble(quint64 stored) {
    constexpr quint64 sign = quint64(1) << 63;
    return std::bit_cast<double>((stored & sign) ? (stored & ~sign) : ~stored);
}

// Day count from the day before 1 January of year 1 to 31 December 9999: the last day a timestamp
// may name, both when read and when written.
const qint64 kLastTimestampDay = QDate(9999, 12, 31).toJulianDay() - kJulianDayBeforeYear1;

// --- Reading ----------------------------------------------------------------------------------

struct Header {
    Table table;
    bool level7 = false;
    qint64 headerLength = 0;
    // Includes the one-byte deletion mark in front of the fields.
    qint64 recordLength = 0;
    // As the header says; parseHeader checks that the file holds at least this many whole records.
    qint64 recordCount = 0;
    bool hasMemo = false;
};

// Checks the fixed header and every descriptor against the file's size, throwing a damaged-file or
// unsupported-table error that names `name`; returns the table's metadata and fields, with no
// records.
Header parseHeader(const QByteArray& dbf, const QString& name) {
    const char* data = dbf.constData();
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    const qint64 size = dbf.size();
    if (size < kLevel3.headerSize)
        throw damaged(name,
                      QStringLiteral("tiene %1 bytes, menos que la cabecera de una tabla").arg(number(size)));

    Header header;
    Table& table = header.table;
    table.version = bytes[0];
    const int level = table.version & 0x07;
    // Only levels 3 and 4 of the low bits are read, whatever the memo bits above them.
    if (level != 3 && level != 4)
        throw DbfError(
            QStringLiteral("El fichero %1 no es una tabla dBase que el programa sepa leer (versión 0x%2).")
                .arg(native(name), QString::number(table.version, 16).rightJustified(2, u'0')));
    header.level7 = level == 4;
    const Layout& layout = header.level7 ? kLevel7 : kLevel3;
    // Level 7 needs 68 bytes, so a 40-byte file passes the first size check and fails here.
    if (size < layout.headerSize)
        throw damaged(name, QStringLiteral("tiene %1 bytes, menos que la cabecera de una tabla de nivel 7")
                                .arg(number(size)));

    // The year byte counts from 1900; an impossible month or day gives an invalid QDate rather
    // than an error.
    table.lastUpdate = QDate(1900 + bytes[1], bytes[2], bytes[3]);
    header.recordCount = qFromLittleEndian<quint32>(bytes + 4);
    header.headerLength = qFromLittleEndian<quint16>(bytes + 8);
    header.recordLength = qFromLittleEndian<quint16>(bytes + 10);
    table.mdxFlag = bytes[28] != 0;
    table.languageDriver = bytes[29];
    if (header.level7) {
        // The 32-byte driver name is padded with zeros, which are dropped.
        table.languageDriverName = QByteArray(data + 32, 32);
        while (table.languageDriverName.endsWith('\0'))
            table.languageDriverName.chop(1);
    }

    if (header.headerLength > size)
        throw damaged(name, QStringLiteral("la cabecera dice que ocupa %1 bytes y el fichero tiene %2")
                                .arg(number(header.headerLength), number(size)));

    // Descriptors until the terminator, which must come before the records start (level 7 may keep
    // field properties between the terminator and the records).
    qint64 at = layout.headerSize;
    qint64 fieldsLength = 0;
    while (true) {
        // Reaching the header's end before the terminator means the descriptor list is cut off.
        if (at >= header.headerLength)
            throw damaged(name, QStringLiteral("la lista de campos no termina dentro de la cabecera"));
        if (data[at] == kTerminator)
            break;
        // A whole descriptor plus at least the terminator byte must fit before the header's end.
        if (at + layout.descriptorSize >= header.headerLength)
            throw damaged(name, QStringLiteral("la lista de campos no termina dentro de la cabecera"));
        const char* descriptor = data + at;
        const QString fieldNumber = number(table.fields.size() + 1);

        // The name ends at its first NUL or at the layout's name size (11 or 32 bytes), then loses
        // any trailing spaces.
        qsizetype nameSize = 0;
        while (nameSize < layout.nameSize && descriptor[nameSize] != '\0')
            ++nameSize;
        Field field;
        field.name = decodeText(descriptor, rightTrimmedSize(descriptor, nameSize));
        if (field.name.isEmpty())
            throw damaged(name, QStringLiteral("el campo %1 no tiene nombre").arg(fieldNumber));

        const char typeByte = descriptor[layout.typeOffset];
        const std::optional<FieldType> type = fieldTypeFromByte(typeByte);
        if (!type)
            throw DbfError(
                QStringLiteral("La tabla %1 tiene el campo %2 de tipo «%3», que el programa no sabe leer.")
                    .arg(native(name), field.name, decodeText(&typeByte, 1)));
        field.type = *type;
        // A level-III table with a binary type byte is reported as damaged, not as unsupported.
        if (isBinaryType(field.type) && !header.level7)
            throw damaged(name,
                          QStringLiteral("el campo %1 es de tipo %2, que solo existe en tablas de nivel 7")
                              .arg(field.name, typeName(field.type)));
        field.length = static_cast<uchar>(descriptor[layout.lengthOffset]);
        field.decimals = static_cast<uchar>(descriptor[layout.decimalsOffset]);
        const int expected = fixedLength(field.type);
        // Fixed-size types must match exactly, so a D field of 6 bytes is refused; C, N and F take
        // any length from 1.
        if (field.length == 0 || (expected != 0 && field.length != expected))
            throw damaged(name, QStringLiteral("el campo %1 (tipo %2) mide %3 bytes")
                                    .arg(field.name, typeName(field.type), number(field.length)));
        header.hasMemo = header.hasMemo || field.type == FieldType::Memo;
        fieldsLength += field.length;
        table.fields.append(std::move(field));
        at += layout.descriptorSize;
    }
    if (table.fields.isEmpty())
        throw damaged(name, QStringLiteral("la tabla no tiene campos"));
    // A record holds the deletion mark plus every field: fields of 10, 8 and 1 bytes need a record
    // length of 20.
    if (header.recordLength != 1 + fieldsLength)
        throw damaged(
            name, QStringLiteral("la cabecera dice que cada registro ocupa %1 bytes y los campos suman %2")
                      .arg(number(header.recordLength), number(1 + fieldsLength)));

    // Bytes after the last record (the end-of-file mark, or more) are fine; fewer records are not.
    const qint64 recordsInFile = (size - header.headerLength) / header.recordLength;
    if (header.recordCount > recordsInFile)
        throw damaged(name, QStringLiteral("la cabecera dice %1 registros y el fichero tiene %2")
                                .arg(number(header.recordCount), number(recordsInFile)));
    return header;
}

// Keeps the case of the extension: "A.DBF" gives "A.DBT", while "a.dbf" and "a.Dbf" give "a.dbt";
// a name without ".dbf" gets ".dbt" added.
QString memoNameFor(const QString& dbfName) {
    if (dbfName.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive)) {
        const bool upper = dbfName.endsWith(QLatin1String(".DBF"));
        return dbfName.chopped(4) + (upper ? QLatin1String(".DBT") : QLatin1String(".dbt"));
    }
    return dbfName + QLatin1String(".dbt");
}

// The .dbt beside a .dbf, as it is spelt on disk when it exists.
QString memoPathFor(const QString& dbfPath) {
    const QFileInfo info(dbfPath);
    const QString wanted = memoNameFor(info.fileName());
    // When nothing matches, the spelling built from the table's name is used, which is also where
    // the writer puts a new memo file.
    const QString found = sys::findCaseInsensitive(info.path(), wanted);
    return QDir(info.path()).filePath(found.isEmpty() ? wanted : found);
}

// Splits the millisecond count into a day (its Julian day is the day count plus 1721425) and a
// local time of day. For example 62135683200000 is 719163 whole days of 86400000 ms with nothing
// left over, Julian day 2440588, at midnight.
QDateTime timestampValue(qint64 total) {
    const QDate day = QDate::fromJulianDay(total / kMsPerDay + kJulianDayBeforeYear1);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(total % kMsPerDay));
    const QDateTime value(day, time);
    if (value.isValid())
        return value;
    // A time the local clock skips (the hour of the change to summer time): keep the moment it
    // names under the offset in force before the change, which the local clock shows later.
    const int offsetBefore = day.addDays(-1).startOfDay().offsetFromUtc();
    return QDateTime(day, time, Qt::OffsetFromUTC, offsetBefore).toLocalTime();
}

} // namespace

// The texts of a .dbt, by block number. Each block is checked once even when many records share it.
class MemoReader {
public:
    // dBase III files are always read with 512-byte blocks; dBase IV and level-7 files give their
    // block size at offset 20, and a zero there keeps 512.
    MemoReader(const QByteArray& bytes, const QString& name, bool dBase3) : m_bytes(bytes), m_name(name) {
        if (dBase3)
            return; // dBase III blocks are always 512 bytes
        if (m_bytes.size() < kMemoHeaderSize)
            throw damaged(m_name,
                          QStringLiteral("tiene %1 bytes, menos que la cabecera de un fichero de memos")
                              .arg(number(m_bytes.size())));
        const auto blockSize = qFromLittleEndian<quint16>(m_bytes.constData() + 20);
        if (blockSize != 0)
            m_blockSize = blockSize;
    }

    std::string_view text(quint64 block, qint64 record, const QString& field) {
        // A block already read returns its view at once, so a block that several records share is
        // neither checked nor counted twice.
        const auto cached = m_texts.constFind(block);
        if (cached != m_texts.constEnd())
            return *cached;

        // Block numbers have at most 10 digits and blocks at most 64 KiB: no overflow.
        const qint64 offset = static_cast<qint64>(block) * m_blockSize;
        const qint64 size = m_bytes.size();
        if (offset >= size)
            throw damaged(m_name,
                          QStringLiteral("el registro %1 de la tabla apunta en el campo %2 al bloque %3, "
                                         "que está fuera del fichero")
                              .arg(number(record), field, number(static_cast<qint64>(block))));
        const char* start = m_bytes.constData() + offset;
        const qint64 available = size - offset;
        const char* body = start;
        qint64 length = 0;
        // A block that starts with the signature is read by its stored length; any other start is
        // read as dBase III text up to an end-of-file mark, whatever the table's level.
        if (available >= 8 && std::memcmp(start, kMemoBlockSignature, 4) == 0) {
            // dBase IV and level 7: the stored length counts the 8 bytes of the block header.
            const qint64 stored = qFromLittleEndian<quint32>(start + 4);
            // The stored length counts the 8 header bytes, so less than 8 cannot be right, and
            // more than what is left from the block's start would run past the file.
            if (stored < 8 || stored > available)
                throw damaged(
                    m_name, QStringLiteral("el bloque %1 dice que su texto ocupa %2 bytes y en el "
                                           "fichero quedan %3")
                                .arg(number(static_cast<qint64>(block)), number(stored), number(available)));
            body = start + 8;
            length = stored - 8;
        } else {
            // dBase III: the text runs to an end-of-file mark.
            const void* end = std::memchr(start, kEndOfFile, static_cast<size_t>(available));
            if (!end)
                throw damaged(m_name, QStringLiteral("el texto del bloque %1 no tiene marca de fin")
                                          .arg(number(static_cast<qint64>(block))));
            length = static_cast<const char*>(end) - start;
        }
        // Texts never share bytes: together they fit in the file. Blocks that overlap would let a
        // small damaged file claim gigabytes of text.
        m_textBytes += length;
        if (m_textBytes > size)
            throw damaged(m_name,
                          QStringLiteral("el registro %1 de la tabla apunta en el campo %2 al bloque %3, "
                                         "que se solapa con el texto de otro registro")
                              .arg(number(record), field, number(static_cast<qint64>(block))));
        // The view drops trailing padding and end marks and points into m_bytes.
        const std::string_view text(body, static_cast<size_t>(memoTrimmedSize(body, length)));
        m_texts.insert(block, text);
        return text;
    }

private:
    const QByteArray m_bytes; // shared with the caller's copy: the views stay valid while it lives
    const QString m_name;
    // 512 unless a dBase IV header gives another size.
    qint64 m_blockSize = kMemoBlockSize;
    // Sum of the untrimmed lengths of every distinct block read so far.
    qint64 m_textBytes = 0;
    // Trimmed text views into m_bytes, by block number.
    QHash<quint64, std::string_view> m_texts;
};

namespace {

// Quotes the field's raw bytes decoded as text, so the message shows exactly what the record
// holds.
DbfError badValue(const QString& table, const Field& field, const char* data, qint64 record,
                  const QString& what) {
    return damaged(table, QStringLiteral("el registro %1 tiene en el campo %2 «%3», que no es %4")
                              .arg(number(record), field.name, decodeText(data, field.length), what));
}

Cell nullCell() {
    return {};
}

// A blank field is null. A field with no decimals that holds an integral text gives an Integer
// cell, and anything else gives a Real: "  42" in N(4,0) is integer 42, "42" in N(5,2) is real
// 42.0, and "4.5" in N(5,0) stays real 4.5.
Cell numericCell(const QString& table, const Field& field, const char* data, qint64 record) {
    const std::string_view text = trimmed(data, field.length);
    if (text.empty())
        return nullCell();
    const std::optional<ParsedNumber> parsed = parseNumber(text);
    if (!parsed)
        throw badValue(table, field, data, record, QStringLiteral("un número"));
    Cell cell;
    if (field.decimals == 0 && parsed->integral) {
        cell.kind = Cell::Kind::Integer;
        cell.integer = parsed->integer;
    } else {
        cell.kind = Cell::Kind::Real;
        cell.real = parsed->integral ? static_cast<double>(parsed->integer) : parsed->real;
    }
    return cell;
}

// Blank and all-zero dates are null; any other text must be exactly eight digits in YYYYMMDD order
// that name a real day, so month 13 or a day past the month's end is refused.
Cell dateCell(const QString& table, const Field& field, const char* data, qint64 record) {
    const std::string_view text = trimmed(data, field.length);
    if (text.empty() || text == "00000000")
        return nullCell();
    Cell cell;
    cell.kind = Cell::Kind::Date;
    if (text.size() == 8 && allDigits(text)) {
        const auto digits = [&](int from, int count) {
            int n = 0;
            for (int i = from; i < from + count; ++i)
                n = n * 10 + (text[i] - '0');
            return n;
        };
        cell.date = QDate(digits(0, 4), digits(4, 2), digits(6, 2));
    }
    if (!cell.date.isValid())
        throw badValue(table, field, data, record, QStringLiteral("una fecha"));
    return cell;
}

// Only the first byte counts: T, t, Y and y are true, F, f, N and n are false, and '?', a space or
// NUL is null; the integer holds 1 or 0, and any other byte is damage.
Cell logicalCell(const QString& table, const Field& field, const char* data, qint64 record) {
    Cell cell;
    cell.kind = Cell::Kind::Logical;
    switch (data[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        cell.integer = 1;
        return cell;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        cell.integer = 0;
        return cell;
    case '?':
    case ' ':
    case '\0':
        return nullCell();
    default:
        throw badValue(table, field, data, record, QStringLiteral("un valor lógico"));
    }
}

// O fields: all-zero bytes are null, and a decoded NaN or infinity is refused.
Cell binaryDoubleCell(const QString& table, const Field& field, const char* data, qint64 record) {
    if (allZero(data, 8))
        return nullCell();
    Cell cell;
    cell.kind = Cell::Kind::Real;
    cell.real = decodeDouble(qFromBigEndian<quint64>(data));
    if (!std::isfinite(cell.real))
        throw badValue(table, field, data, record, QStringLiteral("un número"));
    return cell;
}

Cell timestampCell(const QString& table, const Field& field, const char* data, qint64 record) {
    if (allZero(data, 8))
        return nullCell();
    constexpr quint64 sign = quint64(1) << 63;
    // Accept the sorting form (sign bit set) too, as written for O fields.
    const double ms = std::bit_cast<double>(qFromBigEndian<quint64>(data) & ~sign);
    // The negated test also refuses NaN. Accepted values run from one whole day (day 1, at
    // midnight) to the end of kLastTimestampDay; anything under one day would fall on the day
    // before year 1.
    if (!(ms >= kMsPerDay && ms < static_cast<double>((kLastTimestampDay + 1) * kMsPerDay)))
        throw badValue(table, field, data, record, QStringLiteral("una fecha y hora"));
    Cell cell;
    cell.kind = Cell::Kind::Timestamp;
    // Rounded to whole milliseconds, since the stored double may hold a fraction.
    cell.milliseconds = std::llround(ms);
    return cell;
}

} // namespace

QVariant value(const Cell& cell, const Field& field) {
    switch (cell.kind) {
    case Cell::Kind::Null:
        // A memo field that points nowhere reads as an empty text.
        return field.type == FieldType::Memo ? QVariant(QString()) : QVariant();
    case Cell::Kind::Text:
        return decodeText(cell.text.data(), static_cast<qsizetype>(cell.text.size()));
    case Cell::Kind::Integer:
        if (field.type == FieldType::Integer || field.type == FieldType::AutoIncrement)
            return static_cast<int>(cell.integer);
        return cell.integer;
    case Cell::Kind::Real:
        return cell.real;
    case Cell::Kind::Date:
        return cell.date;
    case Cell::Kind::Logical:
        return cell.integer != 0;
    case Cell::Kind::Timestamp:
        return timestampValue(cell.milliseconds);
    }
    return {};
}

// A null memo array means there is no memo file; an empty but non-null array is a present, empty
// file, which MemoReader refuses whenever it expects a dBase IV header.
Reader::Reader(const QByteArray& dbf, const QByteArray& memo, const QString& name)
    : Reader(dbf, memo.isNull() ? nullptr : &memo, name, memoNameFor(name)) {}

// Computes each field's offset within a record once; the first field starts at 1, after the
// deletion mark, so lengths 10, 8 and 1 give offsets 1, 11 and 19.
Reader::Reader(const QByteArray& dbf, const QByteArray* memo, const QString& name, const QString& memoName)
    : m_dbf(dbf), m_name(name) {
    Header header = parseHeader(m_dbf, m_name);
    m_table = std::move(header.table);
    m_headerLength = header.headerLength;
    m_recordLength = header.recordLength;
    m_recordCount = header.recordCount;
    int offset = 1;
    m_offsets.reserve(m_table.fields.size());
    for (const Field& field : std::as_const(m_table.fields)) {
        m_offsets.append(offset);
        offset += field.length;
    }
    if (header.hasMemo) {
        if (!memo)
            throw DbfError(QStringLiteral("No se encuentra el fichero de memos %1 que necesita la tabla %2.")
                               .arg(native(memoName), native(m_name)));
        // Level 7 and tables with the dBase IV bit use a dBase IV memo header; any other table's
        // memo file is read as dBase III, with 512-byte blocks.
        const bool dBase3 = !header.level7 && !(m_table.version & kDbase4MemoFlag);
        // MemoReader keeps the memo array in its own QByteArray member, so the pointer passed here
        // need not outlive this constructor; Reader::open relies on that, since its local array
        // goes away on return.
        m_memo = std::make_unique<MemoReader>(*memo, memoName, dBase3);
    }
}

// Reads the .dbf whole and parses its header once only to learn whether any field is M, so the
// .dbt is read only then; a missing .dbt is reported by the constructor. A failed read (Error) is
// rethrown as DbfError with the same message, while a DbfError passes through unchanged.
Reader Reader::open(const QString& path) {
    try {
        const QByteArray dbf = sys::readFile(path);
        // The header says whether the memo file is needed; it is checked again by the reader.
        const bool hasMemo = parseHeader(dbf, path).hasMemo;
        const QString memoPath = memoPathFor(path);
        QByteArray memo;
        const bool memoExists = hasMemo && QFileInfo(memoPath).isFile();
        if (memoExists)
            memo = sys::readFile(memoPath);
        return Reader(dbf, memoExists ? &memo : nullptr, path, memoPath);
    } catch (const DbfError&) {
        throw;
    } catch (const Error& e) {
        throw DbfError(e.message());
    }
}

Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

// Skips records marked '*' (deleted) and treats any first byte other than ' ' or '*' as damage.
// Afterwards m_record is the 1-based number of the record just read, which the error messages use;
// past the last record there is no current record and the result is false.
bool Reader::next() {
    while (m_record < m_recordCount) {
        // parseHeader checked that the file holds at least m_recordCount whole records, so this
        // pointer stays inside m_dbf.
        const char* record = m_dbf.constData() + m_headerLength + m_record * m_recordLength;
        ++m_record;
        if (record[0] == '*')
            continue;
        if (record[0] != ' ')
            throw damaged(
                m_name, QStringLiteral("el registro %1 no empieza por la marca de registro vivo ni por la de "
                                       "borrado")
                            .arg(number(m_record)));
        m_current = record;
        return true;
    }
    m_current = nullptr;
    return false;
}

// Reads from the current record, so it must follow a next() that returned true; texts in the cell
// point into the table or memo bytes this Reader holds.
Cell Reader::cell(int index) {
    const Field& field = m_table.fields.at(index);
    const char* data = m_current + m_offsets.at(index);
    switch (field.type) {
    case FieldType::Character: {
        Cell cell;
        cell.kind = Cell::Kind::Text;
        // Character fields keep their leading spaces and lose only trailing padding.
        cell.text = std::string_view(data, static_cast<size_t>(rightTrimmedSize(data, field.length)));
        return cell;
    }
    case FieldType::Numeric:
    case FieldType::Float:
        return numericCell(m_name, field, data, m_record);
    case FieldType::Date:
        return dateCell(m_name, field, data, m_record);
    case FieldType::Logical:
        return logicalCell(m_name, field, data, m_record);
    case FieldType::Memo: {
        // The memo pointer is up to ten digits, padded with spaces on either side; a blank pointer
        // or block 0 means no text.
        const std::string_view pointer = trimmed(data, field.length);
        if (pointer.empty())
            return nullCell();
        if (!allDigits(pointer))
            throw badValue(m_name, field, data, m_record, QStringLiteral("un número de bloque"));
        quint64 block = 0;
        for (char c : pointer)
            block = block * 10 + static_cast<quint64>(c - '0'); // at most 10 digits
        if (block == 0)
            return nullCell();
        Cell cell;
        cell.kind = Cell::Kind::Text;
        // m_memo exists here: the constructor refuses a table that has memo fields but no memo
        // file.
        cell.text = m_memo->text(block, m_record, field.name);
        return cell;
    }
    case FieldType::Integer:
    case FieldType::AutoIncrement: {
        // All zeros is the empty value; any stored value has its sign bit flipped, so it is never
        // all zeros.
        if (allZero(data, 4))
            return nullCell();
        Cell cell;
        cell.kind = Cell::Kind::Integer;
        cell.integer = decodeInteger(qFromBigEndian<quint32>(data));
        return cell;
    }
    case FieldType::Double:
        return binaryDoubleCell(m_name, field, data, m_record);
    case FieldType::Timestamp:
        return timestampCell(m_name, field, data, m_record);
    }
    return nullCell();
}

// Parses only the header, throwing as parseHeader does when it is damaged.
bool hasMemoFields(const QByteArray& dbf) {
    return parseHeader(dbf, QString()).hasMemo;
}

// Decodes every non-text field of every live record, so a bad number, date, logical, memo pointer
// or memo block throws; the cells are thrown away.
void check(const QByteArray& dbf, const QByteArray& memo, const QString& name) {
    Reader reader(dbf, memo, name);
    // Any bytes make a text: only the other fields can be wrong.
    QList<int> checked;
    for (int f = 0; f < reader.fields().size(); ++f)
        if (reader.fields().at(f).type != FieldType::Character)
            checked.append(f);
    while (reader.next())
        for (const int f : std::as_const(checked))
            reader.cell(f);
}

namespace {

// Takes the Reader by value so that it lives as long as the cells pointing into its bytes; every
// text becomes a QString before it goes.
Table readAll(Reader reader) {
    Table table = reader.header();
    const QList<Field>& fields = reader.fields();
    // Records that share a memo block share its text.
    QHash<const char*, QString> memoTexts;
    table.records.reserve(reader.recordCount());
    while (reader.next()) {
        Record values;
        values.reserve(fields.size());
        for (int f = 0; f < fields.size(); ++f) {
            const Cell cell = reader.cell(f);
            if (fields.at(f).type == FieldType::Memo && cell.kind == Cell::Kind::Text) {
                // Keyed by the address of the text view: MemoReader returns the same view for a
                // shared block, so records that share it share one decoded QString.
                auto it = memoTexts.find(cell.text.data());
                if (it == memoTexts.end())
                    it = memoTexts.insert(cell.text.data(), value(cell, fields.at(f)).toString());
                values.append(*it);
            } else {
                values.append(value(cell, fields.at(f)));
            }
        }
        table.records.append(std::move(values));
    }
    // Frees the capacity reserved beyond the records kept.
    table.records.squeeze();
    return table;
}

// --- Writing ----------------------------------------------------------------------------------

// The .dbt being built: a header block, then each text from a block boundary.
class MemoWriter {
public:
    // Starts with one 512-byte header block. A dBase III file gets 3 at byte 16; a dBase IV file
    // gets the table's base name, cut or space-padded to eight bytes, at offset 8 and the block
    // size at offset 20.
    MemoWriter(bool dBase3, const QString& tableName) : m_dBase3(dBase3), m_bytes(kMemoBlockSize, '\0') {
        if (m_dBase3) {
            m_bytes[16] = 0x03;
            return;
        }
        // dBase IV: the table's name in 8 bytes and the block size.
        QByteArray base = encodeText(QFileInfo(tableName).completeBaseName()).left(8);
        base = base.leftJustified(8, ' ');
        std::memcpy(m_bytes.data() + 8, base.constData(), 8);
        qToLittleEndian<quint16>(kMemoBlockSize, m_bytes.data() + 20);
    }

    // The 10-byte pointer to a new block holding `text` (already in Windows-1252).
    QByteArray add(const QByteArray& text) {
        // Each text starts at the current end, which is always on a block boundary, so its block
        // number is the size over 512; the first text gets block 1.
        const qint64 block = m_bytes.size() / kMemoBlockSize;
        if (m_dBase3) {
            m_bytes.append(text);
            // A dBase III text ends with two end-of-file marks, while a dBase IV text carries the
            // signature and a length that counts its 8 header bytes.
            m_bytes.append(2, kEndOfFile);
        } else {
            m_bytes.append(kMemoBlockSignature, 4);
            char length[4];
            qToLittleEndian<quint32>(static_cast<quint32>(text.size() + 8), length);
            m_bytes.append(length, 4);
            m_bytes.append(text);
        }
        // Pads to the next block boundary: 512 + 8 + 100 = 620 bytes leaves 620 % 512 = 108, so
        // 404 zeros are added, ending at 1024.
        const qint64 padding = (kMemoBlockSize - m_bytes.size() % kMemoBlockSize) % kMemoBlockSize;
        m_bytes.append(padding, '\0');
        // Block 3 becomes nine spaces followed by "3".
        return QByteArray::number(block).rightJustified(kMemoPointerLength, ' ');
    }

    QByteArray finish() {
        // The first four bytes get the number of blocks used, which is also the block the next
        // text would take.
        qToLittleEndian<quint32>(static_cast<quint32>(m_bytes.size() / kMemoBlockSize), m_bytes.data());
        return m_bytes;
    }

private:
    bool m_dBase3;
    QByteArray m_bytes;
};

// A number to write: an exact integer or a double.
struct NumberValue {
    bool integral = true;
    qlonglong integer = 0;
    double real = 0;
};

// Accepts integer types, finite doubles and floats, and texts that parseNumber reads once trimmed;
// bools, dates and any other type give nothing. Unsigned 64-bit values above the qlonglong range
// become doubles.
std::optional<NumberValue> numberValue(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::UInt:
        return NumberValue{true, value.toLongLong(), 0};
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong n = value.toULongLong();
        if (n <= static_cast<qulonglong>(std::numeric_limits<qlonglong>::max()))
            return NumberValue{true, static_cast<qlonglong>(n), 0};
        return NumberValue{false, 0, static_cast<double>(n)};
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        return NumberValue{false, 0, d};
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        // toLatin1 turns each character outside Latin-1 into '?', which parseNumber refuses.
        const QByteArray text = value.toString().trimmed().toLatin1();
        const std::optional<ParsedNumber> parsed =
            parseNumber(std::string_view(text.constData(), text.size()));
        if (!parsed)
            return std::nullopt;
        return NumberValue{parsed->integral, parsed->integer, parsed->real};
    }
    default:
        return std::nullopt;
    }
}

class TableWriter {
public:
    TableWriter(const Table& table, const QString& name) : m_table(table), m_name(name) {}

    // Plans the fields first, which fixes the level, the lengths and the record length, then
    // checks dBase's 16- and 32-bit header limits before allocating the whole file at once:
    // header, records and one end-of-file byte.
    TableBytes write() {
        planFields();
        const Layout& layout = m_level7 ? kLevel7 : kLevel3;
        const qint64 fieldCount = m_table.fields.size();
        // Fixed header, one descriptor per field and the terminator byte: five level-III fields
        // take 32 + 5 × 32 + 1 = 193 bytes.
        const qint64 headerLength = layout.headerSize + fieldCount * layout.descriptorSize + 1;
        if (headerLength > std::numeric_limits<quint16>::max())
            throw fail(QStringLiteral("tiene %1 campos, más de los que caben en una cabecera dBase")
                           .arg(number(fieldCount)));
        if (m_recordLength > std::numeric_limits<quint16>::max())
            throw fail(QStringLiteral("sus registros ocuparían %1 bytes, más de los 65535 que admite dBase")
                           .arg(number(m_recordLength)));
        const qint64 recordCount = m_table.records.size();
        if (recordCount > std::numeric_limits<quint32>::max())
            throw fail(QStringLiteral("tiene demasiados registros"));

        // Zero-filled, so gaps in the header and unused descriptor bytes stay zero.
        QByteArray dbf(headerLength + recordCount * m_recordLength + 1, '\0');
        char* out = dbf.data();
        writeHeader(out, headerLength, recordCount);

        std::optional<MemoWriter> memo;
        if (m_hasMemo)
            memo.emplace(!m_level7 && !(m_version & kDbase4MemoFlag), m_name);
        QList<qint64> lastAutoIncrement(fieldCount, 0);
        for (qint64 r = 0; r < recordCount; ++r) {
            const Record& record = m_table.records.at(r);
            if (record.size() != fieldCount)
                throw fail(QStringLiteral("el registro %1 tiene %2 valores y la tabla %3 campos")
                               .arg(number(r + 1), number(record.size()), number(fieldCount)));
            char* at = out + headerLength + r * m_recordLength;
            // Marks the record live with a space and fills every field with spaces before writing
            // it; binary fields zero their own bytes.
            std::memset(at, ' ', static_cast<size_t>(m_recordLength));
            ++at;
            for (qint64 f = 0; f < fieldCount; ++f) {
                const Field& field = m_table.fields.at(f);
                const int length = m_lengths.at(f);
                writeCell(at, field, length, record.at(f), r + 1, memo ? &*memo : nullptr);
                // Keeps the largest value written to each autoincrement field; the other entries
                // stay 0.
                if (field.type == FieldType::AutoIncrement && !record.at(f).isNull())
                    lastAutoIncrement[f] = std::max(lastAutoIncrement[f], record.at(f).toLongLong());
                at += length;
            }
        }
        dbf[dbf.size() - 1] = kEndOfFile;

        // Level 7 keeps in each autoincrement field the value the next record will take.
        for (qint64 f = 0; f < fieldCount; ++f) {
            if (m_table.fields.at(f).type == FieldType::AutoIncrement) {
                // Capped at the largest int; a field with no non-null values gets 1.
                const qint64 next =
                    std::min<qint64>(lastAutoIncrement[f] + 1, std::numeric_limits<qint32>::max());
                // Written little-endian at offset 40 of the field's descriptor, unlike the field
                // values, which are big-endian.
                qToLittleEndian<quint32>(static_cast<quint32>(next), out + layout.headerSize +
                                                                         f * layout.descriptorSize +
                                                                         kAutoIncrementOffset);
            }
        }
        return TableBytes{dbf, memo ? memo->finish() : QByteArray()};
    }

private:
    DbfError fail(const QString& detail) const {
        return DbfError(QStringLiteral("No se puede guardar la tabla %1: %2.").arg(native(m_name), detail));
    }

    QString describe(const Field& field, int length) const {
        if (field.type == FieldType::Numeric || field.type == FieldType::Float)
            return QStringLiteral("%1 (%2 %3,%4)")
                .arg(field.name, typeName(field.type), number(length), number(field.decimals));
        return QStringLiteral("%1 (%2 %3)").arg(field.name, typeName(field.type), number(length));
    }

    // Checks the fields, chooses the level and the version byte, encodes the names.
    void planFields() {
        if (m_table.fields.isEmpty())
            throw fail(QStringLiteral("no tiene campos"));
        // Starts from the table's own level; any name longer than 10 bytes or any binary type
        // below raises it to level 7.
        m_level7 = isLevel7(m_table.version);
        QSet<QString> seen;
        for (const Field& field : m_table.fields) {
            const QByteArray name = encodeText(field.name);
            // Bytes up to 0x20, control characters and spaces, are refused in names.
            const bool printable =
                std::all_of(name.cbegin(), name.cend(), [](char c) { return static_cast<uchar>(c) > ' '; });
            if (name.isEmpty() || !printable || !sys::fitsWindows1252(field.name))
                throw fail(QStringLiteral("el nombre de campo «%1» no es válido").arg(field.name));
            if (name.size() > kMaxNameLength)
                throw fail(QStringLiteral("el nombre de campo %1 tiene más de %2 caracteres")
                               .arg(field.name, number(kMaxNameLength)));
            // Names are compared case-folded, as fieldIndex looks them up without regard to case,
            // so "Nombre" and "NOMBRE" clash.
            const QString key = field.name.toCaseFolded();
            if (seen.contains(key))
                throw fail(QStringLiteral("el campo %1 está repetido").arg(field.name));
            seen.insert(key);
            if (name.size() > kLevel3NameLength || isBinaryType(field.type))
                m_level7 = true;
            // Refuses a FieldType value whose byte the reader would not accept.
            if (!fieldTypeFromByte(static_cast<char>(field.type)))
                throw fail(QStringLiteral("el campo %1 tiene un tipo desconocido").arg(field.name));

            int length = field.length;
            const int expected = fixedLength(field.type);
            // A fixed-size type given length 0 takes its size: a D field of length 0 becomes 8,
            // while one of 6 is refused.
            if (expected != 0 && length == 0)
                length = expected;
            if ((expected != 0 && length != expected) || length < 1 || length > 255)
                throw fail(QStringLiteral("el campo %1 (tipo %2) no puede medir %3 bytes")
                               .arg(field.name, typeName(field.type), number(field.length)));
            if (field.decimals < 0 || field.decimals > 255)
                throw fail(QStringLiteral("el campo %1 no puede tener %2 decimales")
                               .arg(field.name, number(field.decimals)));
            m_hasMemo = m_hasMemo || field.type == FieldType::Memo;
            m_names.append(name);
            m_lengths.append(length);
            m_recordLength += length;
        }

        // Level 7 gets 0x04, or 0x8C with both memo bits when some field is M. Level III keeps the
        // table's version byte when it is level 3 (otherwise 0x03), clears the memo bits when no
        // field is M, and uses 0x83, the dBase III memo bit, when M fields need a flag the byte
        // lacks.
        if (m_level7) {
            m_version = m_hasMemo ? 0x8C : 0x04;
        } else {
            m_version = (m_table.version & 0x07) == 3 ? m_table.version : 0x03;
            if (!m_hasMemo)
                m_version &= ~(kMemoFlag | kDbase4MemoFlag);
            else if (!(m_version & (kMemoFlag | kDbase4MemoFlag)))
                m_version = 0x83;
        }
        // The driver name goes into the 32 bytes at offset 32; one of exactly 32 bytes leaves no
        // zero after it.
        if (m_level7 && m_table.languageDriverName.size() > 32)
            throw fail(QStringLiteral("el nombre del controlador de idioma tiene más de 32 caracteres"));
    }

    // Fills in what parseHeader reads back, at the same offsets. A missing last-update date
    // becomes today, and its year is clamped to what one byte from 1900 can hold, 1900 to 2155.
    void writeHeader(char* out, qint64 headerLength, qint64 recordCount) const {
        const Layout& layout = m_level7 ? kLevel7 : kLevel3;
        const QDate date = m_table.lastUpdate.isValid() ? m_table.lastUpdate : QDate::currentDate();
        out[0] = static_cast<char>(m_version);
        out[1] = static_cast<char>(std::clamp(date.year() - 1900, 0, 255));
        out[2] = static_cast<char>(date.month());
        out[3] = static_cast<char>(date.day());
        qToLittleEndian<quint32>(static_cast<quint32>(recordCount), out + 4);
        qToLittleEndian<quint16>(static_cast<quint16>(headerLength), out + 8);
        qToLittleEndian<quint16>(static_cast<quint16>(m_recordLength), out + 10);
        out[28] = m_table.mdxFlag ? 1 : 0;
        out[29] = static_cast<char>(m_table.languageDriver);
        if (m_level7)
            std::memcpy(out + 32, m_table.languageDriverName.constData(), m_table.languageDriverName.size());

        char* descriptor = out + layout.headerSize;
        for (qsizetype f = 0; f < m_table.fields.size(); ++f) {
            const Field& field = m_table.fields.at(f);
            std::memcpy(descriptor, m_names.at(f).constData(), m_names.at(f).size());
            descriptor[layout.typeOffset] = static_cast<char>(field.type);
            descriptor[layout.lengthOffset] = static_cast<char>(m_lengths.at(f));
            descriptor[layout.decimalsOffset] = static_cast<char>(field.decimals);
            descriptor += layout.descriptorSize;
        }
        *descriptor = kTerminator;
    }

    // A null value gives no bytes. Any value that converts to a string is encoded to Windows-1252
    // without trailing padding, which the reader would strip anyway; memo texts also lose trailing
    // end marks.
    QByteArray text(const QVariant& value, const Field& field, qint64 record) const {
        if (value.isNull())
            return {};
        if (!value.canConvert<QString>())
            throw fail(QStringLiteral("el registro %1 tiene en el campo %2 un valor que no es un texto")
                           .arg(number(record), field.name));
        QByteArray bytes = encodeText(value.toString());
        const bool memo = field.type == FieldType::Memo;
        bytes.truncate(memo ? memoTrimmedSize(bytes.constData(), bytes.size())
                            : rightTrimmedSize(bytes.constData(), bytes.size()));
        return bytes;
    }

    // Writes one value into a space-filled slot of `length` bytes; a null value leaves the slot in
    // the form the reader takes as empty (spaces, or zeros for binary types).
    void writeCell(char* at, const Field& field, int length, const QVariant& value, qint64 record,
                   MemoWriter* memo) const {
        const auto wrongType = [&](const QString& expected) {
            return fail(QStringLiteral("el registro %1 tiene en el campo %2 «%3», que no es %4")
                            .arg(number(record), field.name, value.toString(), expected));
        };
        switch (field.type) {
        case FieldType::Character: {
            const QByteArray bytes = text(value, field, record);
            // Too long a text is refused, not cut; the length is counted in Windows-1252 bytes,
            // one per character.
            if (bytes.size() > length)
                throw fail(QStringLiteral(
                               "el texto «%1» del registro %2 no cabe en el campo %3: tiene %4 caracteres")
                               .arg(value.toString().trimmed(), number(record), describe(field, length),
                                    number(bytes.size())));
            std::memcpy(at, bytes.constData(), bytes.size());
            return;
        }
        case FieldType::Numeric:
        case FieldType::Float: {
            if (value.isNull() ||
                (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()))
                return;
            const std::optional<NumberValue> n = numberValue(value);
            if (!n)
                throw wrongType(QStringLiteral("un número"));
            const QByteArray digits = formatNumber(*n, field.decimals);
            if (digits.size() > length)
                throw fail(QStringLiteral("el número %1 del registro %2 no cabe en el campo %3")
                               .arg(QString::fromLatin1(digits), number(record), describe(field, length)));
            // Numbers are right-aligned: 3.5 in N(8,2) is written as four spaces followed by
            // "3.50".
            std::memcpy(at + length - digits.size(), digits.constData(), digits.size());
            return;
        }
        case FieldType::Date: {
            QDate date;
            // Only a QDate or a QDateTime is taken; an invalid or null date leaves spaces, which
            // read as null.
            if (value.typeId() == QMetaType::QDate)
                date = value.toDate();
            else if (value.typeId() == QMetaType::QDateTime)
                date = value.toDateTime().date();
            else if (!value.isNull())
                throw wrongType(QStringLiteral("una fecha"));
            if (!date.isValid())
                return;
            if (date.year() < 1 || date.year() > 9999)
                throw wrongType(QStringLiteral("una fecha entre los años 1 y 9999"));
            // YYYYMMDD with zeros in front: year 5, month 3, day 7 gives "00050307".
            const QByteArray digits = QByteArray::number(date.year()).rightJustified(4, '0') +
                                      QByteArray::number(date.month()).rightJustified(2, '0') +
                                      QByteArray::number(date.day()).rightJustified(2, '0');
            std::memcpy(at, digits.constData(), 8);
            return;
        }
        case FieldType::Logical:
            // Only a bool writes T or F; null leaves the space that reads as null.
            if (value.typeId() == QMetaType::Bool)
                *at = value.toBool() ? 'T' : 'F';
            else if (!value.isNull())
                throw wrongType(QStringLiteral("un valor lógico"));
            return;
        case FieldType::Memo: {
            const QByteArray bytes = text(value, field, record);
            if (bytes.isEmpty())
                return;
            // A dBase III memo text ends at its first end-of-file mark, so a text holding one
            // could not be read back whole.
            if (!m_level7 && !(m_version & kDbase4MemoFlag) && bytes.contains(kEndOfFile))
                throw fail(
                    QStringLiteral("el texto del campo %1 del registro %2 lleva el carácter de fin de texto, "
                                   "que un fichero de memos de dBase III no puede guardar")
                        .arg(field.name, number(record)));
            const QByteArray pointer = memo->add(bytes);
            std::memcpy(at, pointer.constData(), kMemoPointerLength);
            return;
        }
        case FieldType::Integer:
        case FieldType::AutoIncrement: {
            std::memset(at, 0, 4);
            if (value.isNull())
                return;
            const std::optional<NumberValue> n = numberValue(value);
            if (!n)
                throw wrongType(QStringLiteral("un número entero"));
            // The smallest int would be stored as all zeros, which reads as empty.
            const bool fits = n->integral ? (n->integer > std::numeric_limits<qint32>::min() &&
                                             n->integer <= std::numeric_limits<qint32>::max())
                                          : (n->real == std::trunc(n->real) &&
                                             n->real > std::numeric_limits<qint32>::min() &&
                                             n->real <= std::numeric_limits<qint32>::max());
            if (!fits)
                throw fail(QStringLiteral("el número %1 del registro %2 no cabe en el campo %3")
                               .arg(value.toString(), number(record), describe(field, length)));
            const auto integer = static_cast<qint32>(n->integral ? n->integer : static_cast<qint64>(n->real));
            qToBigEndian<quint32>(encodeInteger(integer), at);
            return;
        }
        case FieldType::Double: {
            std::memset(at, 0, 8);
            if (value.isNull())
                return;
            const std::optional<NumberValue> n = numberValue(value);
            if (!n)
                throw wrongType(QStringLiteral("un número"));
            const double d = n->integral ? static_cast<double>(n->integer) : n->real;
            qToBigEndian<quint64>(encodeDouble(d), at);
            return;
        }
        case FieldType::Timestamp: {
            std::memset(at, 0, 8);
            QDate day;
            int ms = 0;
            // A QDateTime is taken in local time and split into a day and the milliseconds of that
            // day, the form timestampValue reads back; a QDate alone takes midnight.
            if (value.typeId() == QMetaType::QDateTime) {
                // A null QDateTime writes zeros (empty); an invalid one that is not null is
                // refused.
                if (!value.toDateTime().isNull() && !value.toDateTime().isValid())
                    throw wrongType(QStringLiteral("una fecha y hora"));
                const QDateTime local = value.toDateTime().toLocalTime();
                day = local.date();
                ms = local.time().msecsSinceStartOfDay();
            } else if (value.typeId() == QMetaType::QDate) {
                day = value.toDate();
            } else if (!value.isNull()) {
                throw wrongType(QStringLiteral("una fecha y hora"));
            }
            if (!day.isValid())
                return;
            const qint64 days = day.toJulianDay() - kJulianDayBeforeYear1;
            if (days < 1 || days > kLastTimestampDay)
                throw wrongType(QStringLiteral("una fecha y hora entre los años 1 y 9999"));
            // Stored without the sign bit, as in the engine's own files: day 1 at midnight stores
            // 86400000.0, the smallest value the reader accepts.
            const double total = static_cast<double>(days * kMsPerDay + ms);
            qToBigEndian<quint64>(std::bit_cast<quint64>(total), at);
            return;
        }
        }
    }

    // Integers are written exactly, with the decimal zeros added, so 42 with 2 decimals gives
    // "42.00". Doubles are rounded to `decimals` places, so -0.004 with 2 decimals gives "-0.00",
    // which becomes "0.00".
    static QByteArray formatNumber(const NumberValue& n, int decimals) {
        if (n.integral) {
            QByteArray digits = QByteArray::number(n.integer);
            if (decimals > 0)
                digits += '.' + QByteArray(decimals, '0');
            return digits;
        }
        QByteArray digits = QByteArray::number(n.real, 'f', decimals);
        // A negative value that rounds to zero is written as zero, without the sign.
        if (digits.startsWith('-') &&
            std::none_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '1' && c <= '9'; }))
            digits.remove(0, 1);
        return digits;
    }

    // References: the table and the name passed in must outlive the writer.
    const Table& m_table;
    const QString& m_name;
    // Set by planFields; writeHeader and writeCell depend on it.
    bool m_level7 = false;
    bool m_hasMemo = false;
    quint8 m_version = 0x03;
    // Starts at 1 for the deletion mark; planFields adds each field's length.
    qint64 m_recordLength = 1;
    // The encoded names in field order, copied into the descriptors.
    QList<QByteArray> m_names;
    // The planned length of each field, with fixed-size types filled in.
    QList<int> m_lengths;
};

// Writes into a QSaveFile without committing it; throws naming the file.
void stage(QSaveFile& file, const QByteArray& contents) {
    const QString path = native(file.fileName());
    if (!file.open(QIODevice::WriteOnly))
        throw Error(
            QStringLiteral("No se puede escribir el fichero %1: %2").arg(path, sys::fileFailure(file)));
    if (file.write(contents) != contents.size())
        throw Error(
            QStringLiteral("No se puede escribir el fichero %1: %2").arg(path, sys::fileFailure(file)));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// QSaveFile::commit puts the staged file in place of the target; a failure throws naming the file.
void commit(QSaveFile& file) {
    if (!file.commit())
        throw Error(QStringLiteral("No se puede guardar el fichero %1: %2")
                        .arg(native(file.fileName()), sys::fileFailure(file)));
}

} // namespace

// Compares without regard to case and returns the first match, or -1 when no field has the name.
int Table::fieldIndex(const QString& name) const {
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

Table readFromBytes(const QByteArray& dbf, const QByteArray& memo, const QString& name) {
    return readAll(Reader(dbf, memo, name));
}

TableBytes writeToBytes(const Table& table, const QString& name) {
    return TableWriter(table, name).write();
}

Table read(const QString& path) {
    return readAll(Reader::open(path));
}

// A table with no memo fields writes only the .dbf; any .dbt already beside it is left as it is.
void write(const QString& path, const Table& table) {
    const TableBytes bytes = writeToBytes(table, path);
    if (bytes.memo.isNull()) {
        sys::writeFileAtomically(path, bytes.dbf);
        return;
    }
    // Both files are whole on disk before either replaces the old one, so that a failed write (a full
    // disk) never leaves a new table beside an old memo file or the other way round.
    QSaveFile memoFile(memoPathFor(path));
    QSaveFile dbfFile(path);
    stage(memoFile, bytes.memo);
    stage(dbfFile, bytes.dbf);
    commit(memoFile);
    commit(dbfFile);
}

// Looks for `name`, with ".dbf" added when missing, in `folder` without regard to case; returns an
// empty string for an empty name, a name holding '/', no match, or a match that is not a regular
// file.
QString findTable(const QString& folder, const QString& name) {
    if (name.isEmpty() || name.contains(u'/'))
        return {};
    const QString file =
        name.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive) ? name : name + QLatin1String(".dbf");
    const QString found = sys::findCaseInsensitive(folder, file);
    if (found.isEmpty())
        return {};
    const QString path = QDir(folder).filePath(found);
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace tz::dbf
