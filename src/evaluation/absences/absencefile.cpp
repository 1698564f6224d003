/*
 * Reads and writes the group's absence file. parse cuts the bytes into lines, decodes each from
 * Windows-1252, splits it with exchangeValues, and checks it with fault; each line then lands in
 * exactly one list of Contents: unreadable, another school year, or this year's absences keyed by
 * student and day. text and write turn absences back into lines, leaving out any that writable
 * rejects. archivoFaltas gives the file's name and rejects an invalid year or group.
 */
#include "absencefile.h"

#include "evaluation/common/exchangetext.h"
#include "exchange/exchangepaths.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace tz::evaluation {

namespace {

// The widths of the reader's fields: ANNO 10, NUMERO 7, JUSTIFI 8, SESION 2, OBSERVA 76, F_INI 15.
constexpr int kWidths[AbsenceFile::kFields] = {10, 7, 8, 2, AbsenceFile::kObservaColumn, 15};

// "2026/2027" passes; "2026/2028" or "2026-2027" does not.
bool isSchoolYear(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})/(\\d{4})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.captured(2).toInt() == match.captured(1).toInt() + 1;
}

// Day, month and year with one or two digits for day and month; an impossible day such as
// 31/02/2026 gives an invalid QDate, which fault rejects later.
QDate dayOf(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    return QDate(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
}

// What is wrong with a line; empty when it is a well-formed absence.
QString fault(const QStringList& values, Absence& absence) {
    // The count and widths are checked first, so every at() below is in range; widths are measured
    // before trimming.
    if (values.size() != AbsenceFile::kFields)
        return QStringLiteral("tiene %1 valores en lugar de %2").arg(values.size()).arg(AbsenceFile::kFields);
    for (int i = 0; i < AbsenceFile::kFields; ++i)
        if (values.at(i).size() > kWidths[i])
            return QStringLiteral("el valor %1 tiene más de %2 caracteres").arg(i + 1).arg(kWidths[i]);
    absence.anno = values.at(0).trimmed();
    absence.numero = values.at(1).trimmed();
    const QString justifi = values.at(2).trimmed();
    absence.sesion = values.at(3).trimmed();
    // The observation is kept as written, spaces included, unlike the other values.
    absence.observa = values.at(4);
    // The day is trimmed before matching, but its fault message shows the untrimmed value.
    absence.fecha = dayOf(values.at(5).trimmed());
    if (!isSchoolYear(absence.anno))
        return QStringLiteral("el curso académico «%1» no es válido").arg(absence.anno);
    if (absence.numero.isEmpty())
        return QStringLiteral("no tiene alumno");
    // Case-insensitive, so "true" and "FALSE" are accepted; they are written back as "True" and
    // "False".
    if (justifi.compare(u"True", Qt::CaseInsensitive) == 0)
        absence.justificada = true;
    else if (justifi.compare(u"False", Qt::CaseInsensitive) == 0)
        absence.justificada = false;
    else
        return QStringLiteral("la justificación «%1» no es True ni False").arg(justifi);
    if (!isSesion(absence.sesion))
        return QStringLiteral("el periodo «%1» no es 1, 2, 3 ni R").arg(absence.sesion);
    if (!absence.fecha.isValid())
        return QStringLiteral("la fecha «%1» no es una fecha dd/mm/aaaa").arg(values.at(5));
    return {};
}

} // namespace

// Exact comparison with no trimming; the callers pass trimmed values.
bool isSesion(const QString& code) {
    return code == u"1" || code == u"2" || code == u"3" || code == u"R";
}

QString AbsenceFile::archivoFaltas(const QString& schoolYear, const QString& group) {
    if (!isSchoolYear(schoolYear))
        throw Error(QStringLiteral("El curso académico «%1» no es válido.").arg(schoolYear));
    if (!exchange::isGroupCode(group))
        throw Error(QStringLiteral("El código de grupo «%1» no es válido.").arg(group));
    // "2015/2016" and "P4A" give "2015P4A_F.csv".
    return schoolYear.left(4) + group + QStringLiteral("_F.csv");
}

AbsenceFile::Contents AbsenceFile::parse(QByteArrayView bytes, const QString& schoolYear) {
    Contents contents;
    // Maps a student and day to the index of its absence in contents.absences and contents.lines.
    QHash<QPair<QString, QDate>, qsizetype> byDay;
    int number = 0;
    qsizetype start = 0;
    // Lines are counted as a text editor shows them, blank ones included, so that a fault can be found.
    while (start < bytes.size()) {
        // A last line without '\n' is still taken; a CRLF ending loses its '\r' below.
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView raw = bytes.sliced(start, end - start);
        start = end + 1;
        // The number grows before blank lines are skipped, so line numbers in faults match an
        // editor's.
        ++number;
        if (raw.endsWith('\r'))
            raw.chop(1);
        if (raw.trimmed().isEmpty())
            continue;
        Absence absence;
        const QString why = fault(exchangeValues(sys::fromWindows1252(raw)), absence);
        if (!why.isEmpty()) {
            contents.unreadable.append(raw.toByteArray());
            contents.faults.append(QStringLiteral("línea %1: %2").arg(number).arg(why));
            continue;
        }
        // Other years' lines have passed fault, so they are well-formed; only this year's are
        // keyed by day.
        if (absence.anno != schoolYear) {
            contents.otherYears.append(raw.toByteArray());
            continue;
        }
        const auto key = qMakePair(absence.numero, absence.fecha);
        const auto found = byDay.constFind(key);
        if (found != byDay.cend()) {
            contents.absences[*found] = absence;
            contents.lines[*found] = raw.toByteArray();
        } else {
            byDay.insert(key, contents.absences.size());
            contents.absences.append(absence);
            contents.lines.append(raw.toByteArray());
        }
    }
    return contents;
}

AbsenceFile::Contents AbsenceFile::read(const QString& path, const QString& schoolYear) {
    return parse(readExchangeFile(path), schoolYear);
}

// For example "2026/2027" with a day in 2028 is not writable, nor is an absence with no period.
bool AbsenceFile::writable(const Absence& absence) {
    if (absence.sesion.isEmpty() || !absence.fecha.isValid())
        return false;
    const QStringList years = absence.anno.split(u'/');
    const QString year = QString::number(absence.fecha.year());
    return years.size() == 2 && (years.at(0) == year || years.at(1) == year);
}

QByteArray AbsenceFile::text(const QList<Absence>& absences, int* lines) {
    QByteArray bytes;
    int count = 0;
    for (const Absence& absence : absences) {
        if (!writable(absence))
            continue;
        // The observation is cut to the 76-character column; the day is written with two-digit day
        // and month.
        bytes += exchangeLine({absence.anno, absence.numero,
                               absence.justificada ? QStringLiteral("True") : QStringLiteral("False"),
                               absence.sesion, absence.observa.left(kObservaColumn),
                               absence.fecha.toString(QStringLiteral("dd/MM/yyyy"))});
        ++count;
    }
    // The count is optional; callers that pass nullptr get only the bytes.
    if (lines)
        *lines = count;
    return bytes;
}

int AbsenceFile::write(const QList<Absence>& absences, const QString& path) {
    int lines = 0;
    // The returned count covers only writable absences, which may be fewer than those passed.
    sys::writeFileAtomically(path, text(absences, &lines));
    return lines;
}

} // namespace tz::evaluation
