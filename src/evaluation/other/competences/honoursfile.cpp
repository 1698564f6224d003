/*
 * Reads and writes a year-6 group's honours exchange file. `parse` splits the bytes into lines,
 * decodes them from Windows-1252 and checks the value count and widths. Lines that fit become
 * `HonoursLine`s with their raw bytes kept alongside. The rest are kept raw as unread. `text` and
 * `write` turn lines back into thirteen values each.
 */
#include "honoursfile.h"

#include "evaluation/common/exchangetext.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <QFileInfo>

namespace tz::competences {

const QStringList& HonoursFile::areas() {
    static const QStringList names{QStringLiteral("CN"),  QStringLiteral("CS"), QStringLiteral("EA"),
                                   QStringLiteral("EF"),  QStringLiteral("LC"), QStringLiteral("ID1"),
                                   QStringLiteral("ID2"), QStringLiteral("MA"), QStringLiteral("RE"),
                                   QStringLiteral("VAL"), QStringLiteral("LCA")};
    return names;
}

QString HonoursFile::archivoMenciones(const QString& startYear, const QString& grupo) {
    // For example, "2026" and "P6A" give "2026P6AMH.csv".
    return startYear + grupo + QStringLiteral("MH.csv");
}

HonoursFile::Read HonoursFile::parse(QByteArrayView bytes) {
    Read read;
    for (const QByteArrayView raw : tz::evaluation::exchangeByteLines(bytes)) {
        const QStringList values = tz::evaluation::exchangeValues(tz::sys::fromWindows1252(raw));
        // A line needs exactly thirteen values and a number that is not blank. A twelve-value line
        // therefore goes to `unread`.
        bool fits = values.size() == kValues && !values.first().trimmed().isEmpty();
        for (int i = 0; fits && i < kValues; ++i)
            fits = values.at(i).size() <= kWidths[i];
        if (!fits) {
            read.unread.append(raw.toByteArray());
            continue;
        }
        // The values are trimmed only after the check, so the stored values carry no padding.
        HonoursLine line{values.at(0).trimmed(), values.at(1).trimmed(), values.mid(2)};
        for (QString& mark : line.marks)
            mark = mark.trimmed();
        read.lines.append(line);
        read.rawLines.append(raw.toByteArray());
    }
    return read;
}

HonoursFile::Read HonoursFile::read(const QString& path) {
    // A missing file gives an empty Read, with no lines and nothing unread.
    if (!QFileInfo::exists(path))
        return {};
    return parse(tz::evaluation::readExchangeFile(path));
}

QByteArray HonoursFile::text(const QList<HonoursLine>& lines) {
    QByteArray bytes;
    for (const HonoursLine& line : lines) {
        QStringList values{line.numero, line.anno};
        for (int i = 0; i < areas().size(); ++i)
            values.append(line.marks.value(i));
        bytes += tz::evaluation::exchangeLine(values);
    }
    return bytes;
}

void HonoursFile::write(const QString& path, const QList<HonoursLine>& lines) {
    tz::sys::writeFileAtomically(path, text(lines));
}

} // namespace tz::competences
