#pragma once

#include "platform/dbf/dbf.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tz::data {

// The catalogue of the school tables that the central server delivers: their file names and the
// dBase layout of each table as it arrives in the package. Plain data; nothing here opens a file.

// The 72 file names of the school tables as the server delivers them: 36 .dbf then 36 .mdx.
const QStringList& schoolTableFiles();

// The ten files of the personal tables, deleted as soon as their rows are in memory.
const QStringList& personalTableFiles();

// How the server protects a personal field.
enum class CipherRule {
    Field,          // AES-256-CBC with its own vector, Base64, with or without the "ENC:" prefix
    IdentityNumber, // plain, the old one-byte scramble, or enciphered as Field
};

struct EncipheredField {
    QString table; // table name in lower case ("profedg", "alumnos"...)
    QString field;
    CipherRule rule = CipherRule::Field;
    // Width of the plain value (the field of the memory copy less one); the delivered field is wider
    // so that it holds the cipher text.
    int plainWidth = 0;
};

// The enciphered fields of the delivered tables, in the order in which the start-up deciphers them.
const QList<EncipheredField>& encipheredFields();

// Width of a text field that holds the cipher text ("ENC:" + Base64 of vector and blocks) of any
// Windows-1252 text of `plainWidth` characters (three UTF-8 bytes each at worst), capped at the
// dBase maximum of 254.
int cipherFieldWidth(int plainWidth);

struct TableLayout {
    QString file;   // file name in the letter case of the school table list ("Alumnos.dbf")
    QString name;   // table name in lower case ("alumnos")
    quint8 version; // 0x03 dBase III, 0x83 III with memo, 0x04 level 7, 0x8C level 7 with memo
    QList<dbf::Field> fields;
};

// The 36 delivered tables in the order of schoolTableFiles().
const QList<TableLayout>& schoolTableLayouts();

// The tables that the package or the data folder may hold besides the delivered ones: the record
// numbers per student, stage and law (`vdrnumexp`) and the school-book numbers (`vdrlibescol`), and
// the units of a rural grouped school with their group letters (`lcra`, `letracra`). Each is taken in
// when it is there and left out of the school database when it is not, so that the windows can tell
// the two apart.
const QList<TableLayout>& optionalTableLayouts();

// Their file names as they travel: the .dbf files, then the .mdx files, in the order above.
const QStringList& optionalTableFiles();

// The layout of one school table or optional table, found by table name or file name without regard
// to case. Throws tz::Error when the name is neither.
const TableLayout& tableLayout(const QString& table);

// The fields of tableLayout(table).
QList<dbf::Field> layout(const QString& table);

} // namespace tz::data
