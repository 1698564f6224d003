#pragma once

#include "platform/dbf/dbf.h"

#include <algorithm>
#include <exception>
#include <QByteArray>
#include <QtEndian>
#include <string>

namespace tz::dbf::fuzz {

// One fuzz input holds a table and its memo file: the .dbf's size as 4 little-endian bytes, the .dbf,
// then the .dbt (no .dbt when nothing follows). Shorter inputs are a .dbf alone.
struct Input {
    QByteArray dbf;
    QByteArray memo; // null: there is no .dbt
};

inline Input splitInput(const QByteArray& data) {
    if (data.size() < 4)
        return {data, {}};
    const qsizetype size = std::min<qsizetype>(qFromLittleEndian<quint32>(data.constData()), data.size() - 4);
    Input input{data.mid(4, size), {}};
    if (4 + size < data.size())
        input.memo = data.mid(4 + size);
    return input;
}

// Reads the input; when it reads, writes the table, reads that back and writes it again. The reader
// may refuse the input and the writer may refuse what was read (DbfError), but what the writer wrote
// must read back and write again to the same bytes. Returns what went wrong, or an empty string.
inline std::string check(const QByteArray& data) {
    const QString name = QStringLiteral("fuzz.dbf");
    const Input input = splitInput(data);
    try {
        Table table;
        try {
            table = readFromBytes(input.dbf, input.memo, name);
        } catch (const DbfError&) {
            return {};
        }
        TableBytes first;
        try {
            first = writeToBytes(table, name);
        } catch (const DbfError&) {
            return {};
        }
        const Table again = readFromBytes(first.dbf, first.memo, name);
        const TableBytes second = writeToBytes(again, name);
        if (second.dbf != first.dbf || second.memo != first.memo)
            return "the second write differs from the first";
        return {};
    } catch (const std::exception& e) {
        return std::string("unexpected exception: ") + e.what();
    }
}

} // namespace tz::dbf::fuzz
