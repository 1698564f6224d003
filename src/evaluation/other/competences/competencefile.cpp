/*
 * Reads and writes the competence exchange file. parse decodes each line from Windows-1252 and
 * keeps only lines with twelve values, a student number and values within their widths; every
 * other line is set aside as raw bytes. ofSelection then narrows the kept lines to one year,
 * course, evaluation and group. text and write turn lines back into exchange lines with eight
 * grades each.
 */
#include "competencefile.h"

#include "evaluation/common/exchangetext.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <QFileInfo>

namespace tz::competences {

QString CompetenceFile::archivoCompetencias(const tz::evaluation::GroupSelection& selection) {
    // Only the first four characters of anno name the file; with those "2026", grupo "P1A", nEval
    // "1" and curso "P1", the name is "2026P1A1P1_C.csv".
    return selection.anno.left(4) + selection.grupo + selection.nEval + selection.curso +
           QStringLiteral("_C.csv");
}

CompetenceFile::Read CompetenceFile::parse(QByteArrayView bytes) {
    Read read;
    for (const QByteArrayView raw : tz::evaluation::exchangeByteLines(bytes)) {
        const QStringList values = tz::evaluation::exchangeValues(tz::sys::fromWindows1252(raw));
        // Widths are checked on the untrimmed values, so padding counts towards a value's width.
        bool fits = values.size() == kValues && !values.first().trimmed().isEmpty();
        for (int i = 0; fits && i < kValues; ++i)
            fits = values.at(i).size() <= kWidths[i];
        if (!fits) {
            read.unread.append(raw.toByteArray());
            continue;
        }
        // values.mid(4) holds exactly the eight grades, because the check above required twelve
        // values.
        read.lines.append({values.at(0).trimmed(), values.at(1).trimmed(), values.at(2).trimmed(),
                           values.at(3).trimmed(), values.mid(4)});
        for (QString& grade : read.lines.last().grades)
            grade = grade.trimmed();
        // rawLines stays index-aligned with lines, so ofSelection can carry each line's original
        // bytes.
        read.rawLines.append(raw.toByteArray());
    }
    return read;
}

CompetenceFile::Read CompetenceFile::read(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    return parse(tz::evaluation::readExchangeFile(path));
}

CompetenceFile::Read CompetenceFile::ofSelection(const QSqlDatabase& db,
                                                 const tz::evaluation::GroupSelection& selection, Read read) {
    const QSet<QString> members = tz::evaluation::selectionStudents(db, selection);
    Read own;
    own.unread = std::move(read.unread);
    // Walking by index keeps each line paired with its own bytes, whether the line is kept or set
    // aside.
    for (qsizetype i = 0; i < read.lines.size(); ++i) {
        const CompetenceLine& line = read.lines.at(i);
        if (line.anno == selection.anno.left(4) && line.curso == selection.curso &&
            line.eval == selection.nEval && members.contains(line.numero)) {
            own.lines.append(line);
            own.rawLines.append(read.rawLines.at(i));
        } else {
            // A line of another year, course, evaluation or student stays as raw bytes, so a save
            // writes it back unchanged.
            own.unread.append(read.rawLines.at(i));
        }
    }
    return own;
}

QByteArray CompetenceFile::text(const QList<CompetenceLine>& lines) {
    QByteArray bytes;
    for (const CompetenceLine& line : lines) {
        QStringList values{line.numero, line.anno, line.curso, line.eval};
        // value(i) yields an empty string past the end, so a line with fewer grades still writes
        // twelve values.
        for (int i = 0; i < kCompetences; ++i)
            values.append(line.grades.value(i));
        bytes += tz::evaluation::exchangeLine(values);
    }
    return bytes;
}

void CompetenceFile::write(const QString& path, const QList<CompetenceLine>& lines) {
    tz::sys::writeFileAtomically(path, text(lines));
}

} // namespace tz::competences
