#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace tz::evaluation {

// The exchange text files that travel between the teachers' computers: one record per line, each
// value's text followed by ";" (the last one too), no header, no quoting, Windows-1252, CR LF after
// every line, no byte-order mark.

// Writes every record of a query as one line of an exchange file, replacing the file atomically.
// Texts cannot break the layout: a ";" inside a value is written as "," and a line break (CR, LF or
// CR LF) as one blank. Returns the number of lines.
int DataSetToCsv(QSqlQuery& pDataSet, const QString& psRutaFichero);
// One line of values, its line end included; the values neutralised as DataSetToCsv does.
QByteArray exchangeLine(const QStringList& values);
// The same lines, as bytes.
QByteArray exchangeText(QSqlQuery& dataSet, int* lines = nullptr);

// The largest exchange file read. Real ones hold a few hundred lines of about 200 bytes; a larger one
// is not a teacher's file and would hold the program for minutes.
inline constexpr qint64 kMaxExchangeFileBytes = 2 * 1024 * 1024;
// The bytes of an exchange file. Throws tz::Error naming the file when it cannot be read or when it
// is larger than kMaxExchangeFileBytes (before reading it whole).
QByteArray readExchangeFile(const QString& path);

// The non-blank lines of an exchange file as they stand, without their line ends (CR LF or LF): views
// into `bytes`.
QList<QByteArrayView> exchangeByteLines(QByteArrayView bytes);
// The same lines, decoded.
QStringList exchangeTextLines(QByteArrayView bytes);
// The values of one line; the empty value after the final ";" is dropped.
QStringList exchangeValues(QString line);
// The SQL expression that writes an ISO date column as the files carry dates, "dd/mm/yyyy"; any
// other text as it stands.
QString exchangeDateExpression(const QString& column);
// A date as the files carry it ("dd/mm/yyyy" or "d/m/yyyy"): a null date for an empty text, nothing
// for a text that is no date.
std::optional<QDate> exchangeDate(const QString& text);

// Both steps: the values of every non-blank line.
QList<QStringList> exchangeLines(QByteArrayView bytes);

} // namespace tz::evaluation
