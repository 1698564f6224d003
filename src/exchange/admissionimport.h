#pragma once

#include "platform/sys/error.h"

#include <array>
#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::exchange {

// One student of an admission file, as its row of `vdradmision` holds it.
struct AdmissionStudent {
    QString identifier; // columns 18-26 of the student's lines
    QString codcen;     // the centre of the last header read before the row was complete
    QString fAlta;      // the admission date of that header, "yyyy-MM-dd"
    QString numero;     // "1000", "1001"... in file order
    QString dni;        // the identifier when it holds a letter and the student has a "0001" line
    // The values of the field codes "0001" to "0021" in code order (see fieldColumns()); the birth
    // date ("0006") as "yyyy-MM-dd".
    std::array<QString, 21> fields;
};

// What an import wrote, told to whoever ran it so that a file cut short shows: the format has no
// count, and a file cut at a line end or inside a value reads whole.
struct AdmissionSummary {
    int students = 0;
    QString lastStudent; // the last student's name and identifier: "Lucía Muñoz García (12345678Z)"
    bool lastLineUnended = false; // the file's last line has no line end
};

// The file is not the admission file of this centre and school year, or cannot be read whole; the
// message says which and where. Nothing has been written when it is thrown.
class AdmissionError : public Error {
public:
    using Error::Error;
};

// The import of the external admission file into the work table `vdradmision`: a text file of
// fixed-column lines, a header line (column 1 "1": centre, admission date, and on the first line the
// admission year) followed by one line per field of each student. The whole file is read and checked
// before the table is touched; the table then changes in one transaction (this year's earlier import
// and the rows of past years go, the file's students come in), so that a file that is refused, or
// fails half-way, leaves the table as it was.
class AdmissionImport {
public:
    static constexpr int kFieldCount = 21;

    // "<centre>_admision_externa.txt", the file's name in the program's work folder.
    static QString fileName(const QString& centre);
    // The `vdradmision` columns of the field codes "0001" to "0021", in code order.
    static const QStringList& fieldColumns();

    // True when the text, in upper case, holds a letter A to Z.
    static bool comprobarIdent(const QString& ident);

    // Reads the students of a file meant for `centre` in the school year after `schoolYear`
    // ("2026/2027"). Throws AdmissionError: "No son los datos del centro" when the first line's
    // centre is another, "No son los datos del curso académico" when its year is not the next
    // school year's start, and a message naming the line for anything that does not read. The last
    // line needs no line end. A file with no student is refused, and so is one whose last line stops
    // before the columns of its header, field code or birth date end (it was cut there). The format
    // carries no count and a student lists only the fields it has, in any number: a file cut at a
    // line end, or inside a text value, reads as a whole one. What the import then says (how many
    // students, the last one's name, a last line without its line end) lets whoever imported it see
    // such a cut.
    static QList<AdmissionStudent> read(const QByteArray& contents, const QString& centre,
                                        const QString& schoolYear);

    // Reads the file at `path` and replaces the school year's admission rows of `vdradmision` with
    // its students (anno: the end year of `schoolYear`; rows of earlier years are removed, and
    // this year's rows whose numero does not start with "1" are kept). Returns what was written.
    // Throws AdmissionError as read() does, and tz::Error when the file or the table cannot be used;
    // the table is then unchanged.
    static AdmissionSummary admision(const QSqlDatabase& db, const QString& path, const QString& centre,
                                     const QString& schoolYear);

    // What the user reads while the rows are written, and once they are.
    static QString workingMessage() { return QStringLiteral("Grabando los alumnos de admisión"); }
    // "Datos de archivo de admisión grabados", how many students of which school year, the last
    // student's name, and a note when the file's last line had no line end.
    static QString doneMessage(const AdmissionSummary& summary, const QString& schoolYear);
};

} // namespace tz::exchange
