/*
 * Reads and writes the pre-school grade exchange file. parse splits the bytes into lines, decodes
 * each from Windows-1252 and keeps it only when it holds nine values, each within its kWidths
 * width; text does the reverse, and write hands text's bytes to an atomic file replace.
 */
#include "preschoolgradefile.h"

#include "evaluation/common/exchangetext.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <QFileInfo>
#include <QStringList>

namespace tz::preschool {

using tz::evaluation::GroupSelection;

// left(4) keeps the start year of a year such as "2026/2027"; the parts are joined with no
// separator.
QString PreschoolGradeFile::archivoNotasInfantil(const GroupSelection& selection) {
    return selection.anno.left(4) + selection.grupo + selection.nEval + selection.curso +
           QStringLiteral(".csv");
}

PreschoolGradeFile::Read PreschoolGradeFile::parse(QByteArrayView bytes) {
    Read read;
    for (const QByteArrayView raw : tz::evaluation::exchangeByteLines(bytes)) {
        const QStringList values = tz::evaluation::exchangeValues(tz::sys::fromWindows1252(raw));
        bool fits = values.size() == 9;
        for (int i = 0; fits && i < 9; ++i)
            fits = values.at(i).size() <= kWidths[i];
        // A line failing the count or a width goes to `unread` as its raw bytes, so a save can
        // write it back unchanged.
        if (!fits) {
            read.unread.append(raw.toByteArray());
            continue;
        }
        read.lines.append({values.at(0), values.at(1), values.at(2), values.at(3), values.at(4), values.at(5),
                           values.at(6), values.at(7), values.at(8)});
        // Kept index-parallel with `lines`, so callers can hand back a line exactly as it stood.
        read.rawLines.append(raw.toByteArray());
    }
    return read;
}

PreschoolGradeFile::Read PreschoolGradeFile::read(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    return parse(tz::evaluation::readExchangeFile(path));
}

QByteArray PreschoolGradeFile::text(const QList<PreschoolGradeLine>& lines) {
    QByteArray bytes;
    for (const PreschoolGradeLine& l : lines) {
        for (const QString* value : {&l.numero, &l.anno, &l.curso, &l.grupo, &l.tipohabi, &l.habilidad,
                                     &l.eval, &l.nota, &l.tipoinforme}) {
            QString v = *value;
            // ';' separates values and CR/LF end lines, so both are replaced inside a value; every
            // value, the last too, is followed by ';'.
            v.replace(u';', u',');
            v.replace(QLatin1String("\r\n"), QLatin1String(" "));
            v.replace(u'\r', u' ');
            v.replace(u'\n', u' ');
            bytes += tz::sys::toWindows1252(v) + ';';
        }
        bytes += "\r\n";
    }
    return bytes;
}

void PreschoolGradeFile::write(const QString& path, const QList<PreschoolGradeLine>& lines) {
    tz::sys::writeFileAtomically(path, text(lines));
}

} // namespace tz::preschool
