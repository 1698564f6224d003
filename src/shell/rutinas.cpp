/*
 * Shared formatting and lookup routines; all depend only on their arguments except liberaMemoria,
 * which asks the C allocator to give back free heap memory. Dates use a fixed Spanish locale,
 * while grades and months use fixed tables. A course's law code comes from the school year's start
 * year, read through year ranges with changeover years between them.
 */
#include "rutinas.h"

#include <malloc.h>
#include <QLocale>

namespace rutinas {

QString fechaLarga(const QDate& fecha) {
    if (!fecha.isValid())
        return {};
    const QString mes =
        QLocale(QLocale::Spanish, QLocale::Spain).standaloneMonthName(fecha.month()).toLower();
    return QStringLiteral("%1  de  %2  de  %3")
        .arg(fecha.day())
        .arg(mes)
        .arg(fecha.year(), 4, 10, QLatin1Char('0'));
}

QString nombreMes(int mes) {
    switch (mes) {
    case 9:
        return QStringLiteral("SEPTIEMBRE");
    case 10:
        return QStringLiteral("OCTUBRE");
    case 11:
        return QStringLiteral("NOVIEMBRE");
    case 12:
        return QStringLiteral("DICIEMBRE");
    case 1:
        return QStringLiteral("ENERO");
    case 2:
        return QStringLiteral("FEBRERO");
    case 3:
        return QStringLiteral("MARZO");
    case 4:
        return QStringLiteral("ABRIL");
    case 5:
        return QStringLiteral("MAYO");
    case 6:
        return QStringLiteral("JUNIO");
    default:
        return {};
    }
}

QString literalNota(const QString& nota) {
    // Built once, on the first call; lookup is by exact text, so " 7" or "7.5" find nothing and
    // give empty.
    static const QHash<QString, QString> words = {
        {QStringLiteral("0"), QStringLiteral("IN")},  {QStringLiteral("1"), QStringLiteral("IN")},
        {QStringLiteral("2"), QStringLiteral("IN")},  {QStringLiteral("3"), QStringLiteral("IN")},
        {QStringLiteral("4"), QStringLiteral("IN")},  {QStringLiteral("5"), QStringLiteral("SU")},
        {QStringLiteral("6"), QStringLiteral("BI")},  {QStringLiteral("7"), QStringLiteral("NT")},
        {QStringLiteral("8"), QStringLiteral("NT")},  {QStringLiteral("9"), QStringLiteral("SB")},
        {QStringLiteral("10"), QStringLiteral("SB")},
    };
    return words.value(nota);
}

namespace {

// In a changeover year the courses listed take the new law and the others keep the old one.
QString changeover(const QString& curso, QStringList newLawCourses, const QString& newLaw,
                   QStringList oldLawCourses, const QString& oldLaw) {
    // A course in neither list, such as "P7" in 2014, gets no law at all.
    if (newLawCourses.contains(curso))
        return newLaw;
    if (oldLawCourses.contains(curso))
        return oldLaw;
    return {};
}

QStringList courses(QChar stage, std::initializer_list<int> numbers) {
    QStringList list;
    for (int n : numbers)
        list.append(stage + QString::number(n));
    return list;
}

QString primaryLaw(const QString& curso, int year) {
    const auto p = [](std::initializer_list<int> numbers) { return courses(u'P', numbers); };
    if (year < 2007)
        return QStringLiteral("3");
    if (year == 2007)
        return p({1, 2}).contains(curso) ? QStringLiteral("4") : QStringLiteral("3");
    if (year == 2008)
        return p({1, 2, 3, 4}).contains(curso) ? QStringLiteral("4") : QStringLiteral("3");
    if (year <= 2013)
        return QStringLiteral("4");
    // In 2014 the odd primary courses take "5" while the even ones keep "4": "P3" gives "5", "P4"
    // gives "4".
    if (year == 2014)
        return changeover(curso, p({1, 3, 5}), QStringLiteral("5"), p({2, 4, 6}), QStringLiteral("4"));
    if (year <= 2021)
        return QStringLiteral("5");
    if (year == 2022)
        return changeover(curso, p({1, 3, 5}), QStringLiteral("6"), p({2, 4, 6}), QStringLiteral("5"));
    return QStringLiteral("6");
}

QString secondaryLaw(const QString& curso, int year) {
    const auto s = [](std::initializer_list<int> numbers) { return courses(u'S', numbers); };
    if (year < 2007)
        return QStringLiteral("3");
    if (year == 2007)
        return changeover(curso, s({1}), QStringLiteral("4"), s({2}), QStringLiteral("3"));
    if (year <= 2014)
        return QStringLiteral("4");
    if (year == 2015)
        return changeover(curso, s({1}), QStringLiteral("5"), s({2}), QStringLiteral("4"));
    if (year <= 2021)
        return QStringLiteral("5");
    if (year == 2022)
        return changeover(curso, s({1}), QStringLiteral("6"), s({2}), QStringLiteral("5"));
    return QStringLiteral("6");
}

} // namespace

QString leyCurso(const QString& curso, const QString& anno) {
    bool ok = false;
    // Only the first four characters are read, so "2014/15" and "2014" both give 2014; a shorter
    // text such as "201" parses but is refused below.
    const int year = anno.left(4).toInt(&ok);
    if (!ok || anno.size() < 4 || curso.isEmpty())
        return {};
    // The stage is the first letter; any other letter, including a lower-case one, has no law.
    switch (curso.at(0).unicode()) {
    case u'P':
        return primaryLaw(curso, year);
    case u'S':
        return secondaryLaw(curso, year);
    case u'E':
        // Stage E has no changeover year and no earlier ranges: any year before 2022 gives "5".
        return year < 2022 ? QStringLiteral("5") : QStringLiteral("6");
    default:
        return {};
    }
}

QString encriptaCadena(const QString& texto, quint8 constante) {
    QString result = texto;
    for (QChar& c : result)
        c = QChar(char16_t(c.unicode() ^ constante));
    return result;
}

void liberaMemoria() {
    // Pad 0 keeps no spare room at the top of the heap when glibc returns free memory to the
    // system.
    malloc_trim(0);
}

} // namespace rutinas
