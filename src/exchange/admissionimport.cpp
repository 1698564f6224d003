/*
 * Reads an admission file, decoded from Windows-1252, into students and writes them into
 * `vdradmision`. `parse` first checks the school year's form and the first header's centre and
 * admission year. It then walks the lines: each header line sets the centre and date stamped on
 * later students, and each other line adds one field to the current student. A change of
 * identifier closes that student through `finish`. Every fault throws before `admision` opens its
 * transaction; there, the deletions and inserts are committed together. `read` and `admision`
 * share `parse`, and `doneMessage` words the summary `admision` returns.
 */
#include "admissionimport.h"

#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <optional>
#include <QDate>
#include <QRegularExpression>

namespace tz::exchange {

namespace {

// Columns counted from 1, both ends included.
QString columns(const QString& line, int first, int last) {
    // Example: columns 18 to 26 give mid(17, 9), nine characters; mid clips at the text's end, so
    // callers check the line's length first.
    return line.mid(first - 1, last - first + 1);
}

// Only trailing whitespace goes: a fixed-column value's leading spaces belong to its columns.
QString rightTrimmed(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// Every refusal names its line and says nothing was written, which holds because parsing ends
// before the table is touched.
[[noreturn]] void refuse(int lineNumber, const QString& what) {
    throw AdmissionError(QStringLiteral("Línea %1 del archivo de admisión: %2. No se ha grabado nada.")
                             .arg(lineNumber)
                             .arg(what));
}

bool isDigits(const QString& text) {
    // The pattern refuses empty text, so a blank column never reads as a number.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// A date written ddmmyyyy, as "yyyy-MM-dd".
QString isoDate(const QString& text, int lineNumber, const QString& what) {
    // Only exactly eight digits reach QDate; a day that does not exist, such as 31022026, still
    // gives an invalid date and is refused. Example: "05092026" becomes "2026-09-05".
    const QDate date =
        isDigits(text) && text.size() == 8 ? QDate::fromString(text, QStringLiteral("ddMMyyyy")) : QDate();
    if (!date.isValid())
        refuse(lineNumber, QStringLiteral("%1 «%2» no es una fecha ddmmaaaa").arg(what, text));
    return date.toString(Qt::ISODate);
}

struct Line {
    int number = 0; // in the file, from 1
    QString text;
    bool last = false;  // no line with text follows it
    bool ended = false; // a line end follows it (LF, CR LF or a CR alone at the end of the file)
};

// The lines of the file with text in them, without their line ends. The last line may have none.
QList<Line> linesOf(const QByteArray& contents) {
    // Split on LF alone, a CR LF line keeps its CR, chopped below. Blank lines are skipped but
    // still counted, so numbers match the file. Example: "1abc\n2def" gives two lines; the second
    // is not `ended` since nothing follows it and it has no CR.
    QList<Line> lines;
    const QStringList all = sys::fromWindows1252(contents).split(u'\n');
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QString& text = all.at(i);
        if (!rightTrimmed(text).isEmpty()) {
            const bool carriageReturn = text.endsWith(u'\r');
            lines.append({int(i + 1), carriageReturn ? text.chopped(1) : text, false,
                          carriageReturn || i + 1 < all.size()});
        }
    }
    // Only the last line with text is marked, so tooShort can tell a cut file from a wrong line.
    if (!lines.isEmpty())
        lines.last().last = true;
    return lines;
}

QString cutFile(const QString& why) {
    return QStringLiteral("El archivo de admisión está cortado: %1. No se ha grabado nada; vuelva a "
                          "obtener el archivo completo.")
        .arg(why);
}

// A line or value that stops before its columns end: the file was cut there when it is its last
// line, and the line is wrong otherwise.
[[noreturn]] void tooShort(const Line& line, const QString& what) {
    // A short last line means the transfer stopped there; any other short line is refused as
    // malformed.
    if (line.last)
        throw AdmissionError(
            cutFile(QStringLiteral("su última línea (la %1) queda a medias: %2").arg(line.number).arg(what)));
    refuse(line.number, what);
}

// A '1' in column 1 marks a header; every other non-blank line is read as a student's field line.
bool isHeader(const Line& line) {
    return line.text.startsWith(u'1');
}

} // namespace

QString AdmissionImport::fileName(const QString& centre) {
    return centre + QStringLiteral("_admision_externa.txt");
}

const QStringList& AdmissionImport::fieldColumns() {
    static const QStringList names = {
        QStringLiteral("ape1"),     QStringLiteral("ape2"),    QStringLiteral("nomb"),
        QStringLiteral("curso"),    QStringLiteral("sexo"),    QStringLiteral("F_NACI"),
        QStringLiteral("domi"),     QStringLiteral("loca"),    QStringLiteral("cp"),
        QStringLiteral("xlocares"), QStringLiteral("tfno"),    QStringLiteral("ap1_pad"),
        QStringLiteral("ap2_pad"),  QStringLiteral("nom_pad"), QStringLiteral("dni_pad"),
        QStringLiteral("ap1_mad"),  QStringLiteral("ap2_mad"), QStringLiteral("nom_mad"),
        QStringLiteral("dni_mad"),  QStringLiteral("cie"),     QStringLiteral("ecorreo"),
    };
    return names;
}

// Upper-casing first lets lower-case letters count; only A to Z do. "12345678z" gives true,
// "123456789" false.
bool AdmissionImport::comprobarIdent(const QString& ident) {
    for (const QChar c : ident.toUpper())
        if (c >= u'A' && c <= u'Z')
            return true;
    return false;
}

namespace {

// A file's students, and whether its last line had its line end.
struct Parsed {
    QList<AdmissionStudent> students;
    bool lastLineUnended = false;
};

// The student's name as people say it, and the identifier that tells them apart.
QString nameOf(const AdmissionStudent& student) {
    // Fields are found by their column name in fieldColumns(). Example: nomb "Lucía", ape1
    // "Muñoz", empty ape2 give "Lucía Muñoz"; with no name parts only the identifier is returned.
    const QStringList& columns = AdmissionImport::fieldColumns();
    const auto field = [&](const char* column) {
        return student.fields.at(std::size_t(columns.indexOf(QLatin1String(column))));
    };
    const QString name = QStringList{field("nomb"), field("ape1"), field("ape2")}.join(u' ').simplified();
    const QString identifier = student.identifier.trimmed();
    return name.isEmpty() ? identifier : QStringLiteral("%1 (%2)").arg(name, identifier);
}

Parsed parse(const QByteArray& contents, const QString& centre, const QString& schoolYear) {
    using Import = AdmissionImport;
    // The start year is read from the first four characters below and the end year from characters
    // 6 to 9 in admision, so the form must hold exactly.
    static const QRegularExpression yearPattern(QStringLiteral("^[0-9]{4}/[0-9]{4}$"));
    if (!yearPattern.match(schoolYear).hasMatch())
        throw AdmissionError(
            QStringLiteral("El curso académico «%1» no tiene la forma aaaa/aaaa.").arg(schoolYear));

    const QList<Line> lines = linesOf(contents);
    if (lines.isEmpty() || !isHeader(lines.first()))
        throw AdmissionError(QStringLiteral("El archivo de admisión no empieza por su línea de cabecera (un "
                                            "«1» en la columna 1). No se ha grabado nada."));
    const Line& first = lines.first();
    // The first header also carries the admission year in columns 18 to 21; later headers need
    // only reach the date's end at column 17.
    if (first.text.size() < 21)
        tooShort(first, QStringLiteral("la cabecera no llega a la columna 21"));
    // The eight columns must equal the trimmed centre exactly.
    if (columns(first.text, 2, 9) != centre.trimmed())
        throw AdmissionError(QStringLiteral("No son los datos del centro"));
    const QString admissionYear = columns(first.text, 18, 21);
    if (!isDigits(admissionYear) || admissionYear.size() != 4)
        refuse(first.number, QStringLiteral("el año de admisión «%1» no es un número").arg(admissionYear));
    // Example: for "2026/2027" the admission year must be 2027.
    if (admissionYear.toInt() - schoolYear.left(4).toInt() != 1)
        throw AdmissionError(QStringLiteral("No son los datos del curso académico"));

    QList<AdmissionStudent> students;
    QString codcen;
    QString fAlta;
    std::optional<AdmissionStudent> current;
    bool currentHasFirstField = false;
    // Stamps the centre and date of the header read last. numero counts students already closed:
    // the first gets "1000", the next "1001". dni is kept only when a "0001" line was seen and the
    // identifier holds a letter.
    const auto finish = [&] {
        if (!current)
            return;
        current->codcen = codcen;
        current->fAlta = fAlta;
        current->numero = QString::number(1000 + students.size());
        current->dni = currentHasFirstField && Import::comprobarIdent(current->identifier)
                           ? current->identifier.trimmed()
                           : QString();
        students.append(*current);
    };

    for (const Line& line : lines) {
        // The first line is met here too, setting the first students' centre and date.
        if (isHeader(line)) {
            if (line.text.size() < 17)
                tooShort(line, QStringLiteral("la cabecera no llega a la columna 17"));
            codcen = columns(line.text, 2, 9);
            fAlta = isoDate(columns(line.text, 10, 17), line.number, QStringLiteral("la fecha de admisión"));
            continue;
        }
        // Column 30 ends the field code; the value starts at column 31, mid(30).
        if (line.text.size() < 30)
            tooShort(line, QStringLiteral("la línea no llega a la columna 30"));
        const QString identifier = columns(line.text, 18, 26);
        if (identifier.trimmed().isEmpty())
            refuse(line.number, QStringLiteral("falta el identificador del alumno (columnas 18 a 26)"));
        const QString code = columns(line.text, 27, 30);
        // A code with any non-digit, such as " 6 ", becomes 0 and is refused with the range check.
        const int field = isDigits(code) ? code.toInt() : 0;
        if (field < 1 || field > Import::kFieldCount)
            refuse(line.number,
                   QStringLiteral("el código de dato «%1» no es ninguno de 0001 a 0021").arg(code));

        // Students are runs of consecutive lines with the same untrimmed identifier; an identifier
        // that reappears after another student starts a new student.
        if (!current || current->identifier != identifier) {
            finish();
            current = AdmissionStudent{};
            current->identifier = identifier;
            currentHasFirstField = false;
        }
        QString value = rightTrimmed(line.text.mid(30));
        // At least eight characters before isoDate, so a cut last line is reported as cut; more
        // than eight are refused by isoDate's length check.
        if (field == 6) {
            if (value.size() < 8)
                tooShort(line,
                         QStringLiteral("la fecha de nacimiento «%1» no llega a sus 8 cifras").arg(value));
            value = isoDate(value, line.number, QStringLiteral("la fecha de nacimiento"));
        }
        if (field == 1)
            currentHasFirstField = true;
        // A code repeated for one student keeps the later line's value.
        current->fields.at(std::size_t(field - 1)) = value;
    }
    if (!current)
        throw AdmissionError(QStringLiteral("El archivo de admisión no tiene ningún alumno: solo trae su "
                                            "cabecera. No se ha grabado nada."));
    finish();
    // The line-end flag is the last line with text's, since blank trailing lines are skipped.
    return {students, !lines.last().ended};
}

} // namespace

QList<AdmissionStudent> AdmissionImport::read(const QByteArray& contents, const QString& centre,
                                              const QString& schoolYear) {
    return parse(contents, centre, schoolYear).students;
}

AdmissionSummary AdmissionImport::admision(const QSqlDatabase& db, const QString& path, const QString& centre,
                                           const QString& schoolYear) {
    const Parsed parsed = parse(sys::readFile(path), centre, schoolYear);
    const QList<AdmissionStudent>& students = parsed.students;
    // Example: "2026/2027" gives "2027", the anno of every row written and deleted.
    const QString endYear = schoolYear.mid(5, 4);

    QStringList names = {QStringLiteral("codcen"),      QStringLiteral("anno"),   QStringLiteral("numero"),
                         QStringLiteral("grupoini"),    QStringLiteral("prov"),   QStringLiteral("f_alta"),
                         QStringLiteral("matriculado"), QStringLiteral("origen"), QStringLiteral("dni")};
    names += fieldColumns();
    const QString insert =
        QStringLiteral("INSERT INTO vdradmision (%1) VALUES (%2)")
            .arg(names.join(QStringLiteral(", ")),
                 QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    // Positions of the two fields the fixed columns derive from.
    const qsizetype curso = fieldColumns().indexOf(QStringLiteral("curso"));
    const qsizetype xlocares = fieldColumns().indexOf(QStringLiteral("xlocares"));

    db::Transaction transaction(db);
    // Rows of past years go; of this year, only those whose numero starts with "1", the numbering
    // finish gives, are replaced.
    db::run(db, QStringLiteral("DELETE FROM vdradmision WHERE anno < ?"), {endYear});
    db::run(db, QStringLiteral("DELETE FROM vdradmision WHERE anno = ? AND substr(numero, 1, 1) = ?"),
            {endYear, QStringLiteral("1")});
    for (const AdmissionStudent& student : students) {
        const QString& province = student.fields.at(std::size_t(xlocares));
        // grupoini is the course plus 'A' ("3" becomes "3A"); prov is the first two characters of
        // xlocares, or empty.
        QVariantList values = {student.codcen,
                               endYear,
                               student.numero,
                               student.fields.at(std::size_t(curso)) + u'A',
                               province.isEmpty() ? QString() : province.left(2),
                               student.fAlta,
                               QStringLiteral("N"),
                               QStringLiteral("A"),
                               student.dni};
        for (const QString& value : student.fields)
            values.append(value);
        // Every column holds text, empty where the file said nothing (as the dBase table did).
        for (QVariant& value : values)
            if (value.toString().isNull())
                value = QStringLiteral("");
        db::run(db, insert, values);
    }
    // Commit is reached only after every insert has run; any throw leaves before it.
    transaction.commit();
    // last() has a student to read: parse refuses a file with none.
    return {int(students.size()), nameOf(students.last()), parsed.lastLineUnended};
}

QString AdmissionImport::doneMessage(const AdmissionSummary& summary, const QString& schoolYear) {
    // One student is worded in the singular, any other count in the plural.
    QString message =
        QStringLiteral("Datos de archivo de admisión grabados: %1 (curso %2). Último alumno del archivo: %3.")
            .arg(summary.students == 1 ? QStringLiteral("1 alumno")
                                       : QStringLiteral("%1 alumnos").arg(summary.students),
                 schoolYear, summary.lastStudent);
    if (summary.lastLineUnended)
        message += QStringLiteral("\nLa última línea del archivo no termina en salto de línea: compruebe "
                                  "que el archivo llegó completo y que los datos de ese último alumno "
                                  "están enteros.");
    return message;
}

} // namespace tz::exchange
