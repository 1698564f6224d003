/*
 * Builds the read-only reference tables from the CSV files compiled into the program's resources
 * and loads them into an SQL database. referenceTableNames lists the files, readReferenceFile
 * turns one file into a dbf::Table, and db::importTable writes that table under the file's base
 * name in lower case. The first line of a file gives the columns, which parseColumn reads, and
 * each later line is one record, whose cells parseValue converts by column type. Any malformed
 * line stops the load with a tz::Error naming the file and its 1-based line.
 */
#include "referencetables.h"

#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace tz::data {

namespace {

// A Qt resource path, so the files are read from inside the executable and not from disk.
const QString kFolder = QStringLiteral(":/reference");

[[noreturn]] void badFile(const QString& file, int line, const QString& what) {
    throw Error(QStringLiteral("La tabla de referencia %1 está dañada (línea %2): %3.")
                    .arg(file)
                    .arg(line)
                    .arg(what));
}

dbf::Field parseColumn(const QString& file, const QString& spec) {
    static const QRegularExpression pattern(
        QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*):([CNDLF])(\\d*)(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch match = pattern.match(spec.trimmed());
    if (!match.hasMatch())
        badFile(file, 1, QStringLiteral("columna «%1» no válida").arg(spec));
    dbf::Field field;
    field.name = match.captured(1);
    field.type = dbf::FieldType(match.captured(2).at(0).toLatin1());
    field.length = match.captured(3).toInt();
    field.decimals = match.captured(4).toInt();
    return field;
}

// An empty cell becomes a null QVariant whatever the column type. Numeric and float columns
// without decimals must hold whole numbers, so "3.5" in an N3 column throws. Logical cells are
// true only for exactly "T", so "F", "t" or any other text reads as false. Text cells are kept
// untrimmed.
QVariant parseValue(const QString& file, int line, const dbf::Field& field, const QString& text) {
    if (text.isEmpty())
        return {};
    switch (field.type) {
    case dbf::FieldType::Numeric:
    case dbf::FieldType::Float: {
        bool ok = false;
        const QVariant value =
            field.decimals == 0 ? QVariant(text.toLongLong(&ok)) : QVariant(text.toDouble(&ok));
        if (!ok)
            badFile(file, line, QStringLiteral("«%1» no es un número").arg(text));
        return value;
    }
    case dbf::FieldType::Date: {
        const QDate date = QDate::fromString(text, Qt::ISODate);
        if (!date.isValid())
            badFile(file, line, QStringLiteral("«%1» no es una fecha").arg(text));
        return date;
    }
    case dbf::FieldType::Logical:
        return text == u"T";
    default:
        return text;
    }
}

dbf::Table readReferenceFile(const QString& path) {
    const QString file = QFileInfo(path).fileName();
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Error(QStringLiteral("No se puede leer la tabla de referencia %1.").arg(file));
    // Text mode turns CRLF into '\n'. An empty file still yields one empty header spec, which
    // parseColumn rejects.
    const QStringList lines = QString::fromUtf8(input.readAll()).split(u'\n');
    dbf::Table table;
    for (const QString& spec : lines.value(0).split(u';'))
        table.fields.append(parseColumn(file, spec));
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        // The format has no quoting, so a value cannot contain ';'.
        const QStringList values = lines[i].split(u';');
        if (values.size() != table.fields.size())
            badFile(file, i + 1,
                    QStringLiteral("tiene %1 valores y la tabla %2 columnas")
                        .arg(values.size())
                        .arg(table.fields.size()));
        dbf::Record record;
        for (int c = 0; c < values.size(); ++c)
            record.append(parseValue(file, i + 1, table.fields[c], values[c]));
        table.records.append(std::move(record));
    }
    return table;
}

} // namespace

// Sorted by file name, with ".csv" removed, so tables always load in the same order.
QStringList referenceTableNames() {
    QStringList names;
    for (const QString& file : QDir(kFolder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name))
        names.append(QFileInfo(file).completeBaseName());
    return names;
}

void loadReferenceTables(const QSqlDatabase& db) {
    for (const QString& name : referenceTableNames())
        db::importTable(db, readReferenceFile(kFolder + u'/' + name + QStringLiteral(".csv")),
                        name.toLower());
}

} // namespace tz::data
