/*
 * Reads, splits and writes exchange files as Windows-1252 bytes. On reading, readExchangeFile
 * bounds the size both before and after the read, exchangeByteLines cuts the bytes into lines as
 * views into the caller's buffer, exchangeTextLines decodes them and exchangeValues splits each on
 * ";". On writing, textOf turns each query value into text, neutralised removes any separator the
 * text carries, and exchangeLine puts ";" after every value and CR LF after the line. The views
 * returned by exchangeByteLines live only as long as the bytes passed in.
 */
#include "exchangetext.h"

#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>

namespace tz::evaluation {

namespace {

QString textOf(const QVariant& value) {
    // A NULL column becomes empty text, so nothing is written between its semicolons.
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        // A double with no fraction is written as an integer and any other with two decimals: 7.0
        // gives "7", 6.5 gives "6.50", 6.456 gives "6.46".
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
        return QString::number(number, 'f', 2);
    }
    case QMetaType::QDate:
        // The same layout that exchangeDate reads back first.
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    default:
        return value.toString();
    }
}

// So that a value can never add a field or a line.
QString neutralised(QString text) {
    // CR LF is replaced as a unit before the lone CR and LF, so it becomes one blank and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    text.replace(u';', u',');
    return text;
}

} // namespace

QByteArray readExchangeFile(const QString& path) {
    const auto tooLarge = [&path](qint64 size) {
        return Error(QStringLiteral("El archivo %1 ocupa %2 KB, más de los %3 KB que puede ocupar un archivo "
                                    "de intercambio: no se lee.")
                         .arg(QFileInfo(path).fileName())
                         .arg((size + 1023) / 1024)
                         .arg(kMaxExchangeFileBytes / 1024));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("No se puede leer el archivo %1: %2")
                        .arg(QDir::toNativeSeparators(path), sys::fileFailure(file)));
    // The reported size is checked before reading, so a huge file is refused without being loaded.
    if (file.size() > kMaxExchangeFileBytes)
        throw tooLarge(file.size());
    // The size may have grown since it was asked: read one byte past the limit to know.
    const QByteArray bytes = file.read(kMaxExchangeFileBytes + 1);
    if (file.error() != QFile::NoError)
        throw Error(QStringLiteral("No se puede leer el archivo %1: %2")
                        .arg(QDir::toNativeSeparators(path), sys::fileFailure(file)));
    if (bytes.size() > kMaxExchangeFileBytes)
        throw tooLarge(bytes.size());
    return bytes;
}

QList<QByteArrayView> exchangeByteLines(QByteArrayView bytes) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // No LF left means a last line without a line end; start then passes the size and the loop
        // ends.
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        // Blank lines are dropped, including one holding only CR: "a\r\n\r\nb" gives "a" and "b".
        if (!line.isEmpty())
            lines.append(line);
        start = end + 1;
    }
    return lines;
}

QStringList exchangeTextLines(QByteArrayView bytes) {
    QStringList lines;
    for (const QByteArrayView line : exchangeByteLines(bytes))
        lines.append(sys::fromWindows1252(line));
    return lines;
}

QStringList exchangeValues(QString line) {
    // Only one trailing ";" is dropped: "1;2;" gives "1","2", while "1;;" gives "1","". An empty
    // line gives a single empty value.
    if (line.endsWith(u';'))
        line.chop(1);
    return line.split(u';');
}

QByteArray exchangeLine(const QStringList& values) {
    QString line;
    for (const QString& value : values) {
        line += neutralised(value);
        line += u';';
    }
    return sys::toWindows1252(line) + "\r\n";
}

QByteArray exchangeText(QSqlQuery& dataSet, int* lines) {
    QByteArray bytes;
    int count = 0;
    while (dataSet.next()) {
        // The field count is read for each record, and each field is written in query order.
        const int fields = dataSet.record().count();
        QStringList values;
        for (int i = 0; i < fields; ++i)
            values.append(textOf(dataSet.value(i)));
        bytes += exchangeLine(values);
        ++count;
    }
    // `lines` may be null when the caller does not need the count.
    if (lines)
        *lines = count;
    return bytes;
}

int DataSetToCsv(QSqlQuery& pDataSet, const QString& psRutaFichero) {
    int lines = 0;
    const QByteArray bytes = exchangeText(pDataSet, &lines);
    // With no records this still replaces the file, leaving it empty, and returns 0.
    sys::writeFileAtomically(psRutaFichero, bytes);
    return lines;
}

QList<QStringList> exchangeLines(QByteArrayView bytes) {
    QList<QStringList> lines;
    for (const QString& line : exchangeTextLines(bytes))
        lines.append(exchangeValues(line));
    return lines;
}

QString exchangeDateExpression(const QString& column) {
    // Text that starts as YYYY-MM-DD is rewritten as DD/MM/YYYY, and anything after the tenth
    // character is dropped. QString::arg replaces every %1, so the column appears in all three
    // places.
    return QStringLiteral("CASE WHEN %1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' "
                          "THEN substr(%1, 9, 2) || '/' || substr(%1, 6, 2) || '/' || substr(%1, 1, 4) "
                          "ELSE %1 END")
        .arg(column);
}

std::optional<QDate> exchangeDate(const QString& text) {
    // An empty text yields a present but null date; only a text that no format accepts yields
    // nullopt.
    if (text.isEmpty())
        return QDate();
    // The two-digit form is tried first, then the form with one-digit day and month.
    for (const QString& format : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy")}) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

} // namespace tz::evaluation
