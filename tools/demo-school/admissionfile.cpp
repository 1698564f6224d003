/*
 * Builds the fixed-column external admission file in memory, with no randomness: one header line,
 * then one line per value for each of the kAdmittedPupils pupils. Every value comes from the
 * pupil's index through modular picks from the shared name lists, and the whole text is converted
 * to Windows-1252 at the end.
 */
#include "admissionfile.h"

#include "platform/sys/windows1252.h"
#include "spanishnames.h"

#include <QStringList>

namespace tz::demo {

using namespace Qt::StringLiterals;

namespace {

// Picks the check letter by the remainder of the number by 23 in the 23-letter table. For the
// first pupil's number, 71234560 % 23 = 18, which gives 'H'. Only non-negative numbers reach it.
QString dniLetter(qint64 number) {
    static const QString letters = u"TRWAGMYFPDXBNJZSQVHLCKE"_s;
    return letters.at(number % 23);
}

} // namespace

QByteArray admissionFile(const QString& centre, const QString& schoolYear) {
    // The first four characters are read as the starting year. For a year that starts with "2026",
    // start is 2026 and next is 2027, which the header then carries twice.
    const int start = schoolYear.left(4).toInt();
    const int next = start + 1;
    // The admission closes in spring of the current school year.
    QString text = u'1' + centre + u"1504"_s + QString::number(next) + QString::number(next) + u"\r\n"_s;

    const QStringList& surnames = names::surnames();
    const QList<names::Town>& towns = names::towns();
    for (int pupil = 0; pupil < kAdmittedPupils; ++pupil) {
        const bool girl = pupil % 2 == 0;
        const QStringList& given = girl ? names::femaleNames() : names::maleNames();
        // Pupils of three years start in I3; the last two join primary.
        const QString course =
            pupil < kAdmittedPupils - 2 ? u"I3"_s : u"P%1"_s.arg(pupil - kAdmittedPupils + 4);
        // With eight pupils, pupils 0 to 5 get I3, and pupils 6 and 7 get P2 and P3 (index - 8 +
        // 4). The age is 3 for I3 and the course digit plus 5 otherwise, so 7 and 8; the birth
        // year written below is next minus that age.
        const int age = course == u"I3" ? 3 : course.mid(1).toInt() + 5;
        // Numbers step by 7919 from 71234560, so no two pupils share one. The two adults' numbers
        // below add 11 and 23 to it. Pupils 2 and 5 instead get 900000 + index padded to nine
        // digits, e.g. "000900002".
        const qint64 number = 71234560 + pupil * 7919;
        // Every third pupil has no identity number yet: the administration gives a number of digits.
        const QString identifier = pupil % 3 == 2 ? u"%1"_s.arg(900000 + pupil, 9, 10, QChar(u'0'))
                                                  : QString::number(number) + dniLetter(number);
        const QString ape1 = surnames.at((pupil * 5) % surnames.size());
        const QString ape2 = surnames.at((pupil * 11 + 3) % surnames.size());
        const QString motherSurname = surnames.at((pupil * 13 + 1) % surnames.size());
        const names::Town& town = towns.at(pupil % towns.size());
        // One value per field, in field order. The birth date is day 1 + 3·index and month 1 +
        // index, both two digits, then the birth year, so pupil 7 gives "2208" followed by next
        // minus 8. The e-mail lower-cases both surnames.
        const QStringList values = {
            ape1,
            ape2,
            given.at((pupil * 3) % given.size()),
            course,
            girl ? u"M"_s : u"H"_s,
            u"%1%2%3"_s.arg(1 + pupil * 3, 2, 10, QChar(u'0'))
                .arg(1 + pupil, 2, 10, QChar(u'0'))
                .arg(next - age),
            names::streets().at(pupil % names::streets().size()) + u", %1"_s.arg(pupil + 2),
            town.name,
            town.postCode,
            town.localityCode,
            u"6%1"_s.arg(40000000 + pupil * 1237, 8, 10, QChar(u'0')),
            ape1,
            surnames.at((pupil * 7 + 2) % surnames.size()),
            names::maleNames().at((pupil * 5 + 1) % names::maleNames().size()),
            QString::number(number + 11) + dniLetter(number + 11),
            ape2,
            motherSurname,
            names::femaleNames().at((pupil * 7 + 2) % names::femaleNames().size()),
            QString::number(number + 23) + dniLetter(number + 23),
            u"CIE%1"_s.arg(pupil + 1, 4, 10, QChar(u'0')),
            names::asciiLower(ape1) + u"."_s + names::asciiLower(ape2) + u"@example.org"_s,
        };
        // Each value goes on its own line: 17 spaces, the identifier, the field number from 0001
        // to 0021, then the value. Both identifier forms are nine characters long, which keeps the
        // columns aligned.
        for (int field = 0; field < values.size(); ++field)
            text += QString(17, u' ') + identifier + u"%1"_s.arg(field + 1, 4, 10, QChar(u'0')) +
                    values.at(field) + u"\r\n"_s;
    }
    // The conversion happens only at the end, so any accented characters of the name lists become
    // single Windows-1252 bytes.
    return sys::toWindows1252(text);
}

} // namespace tz::demo
