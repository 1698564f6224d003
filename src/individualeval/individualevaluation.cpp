/*
 * Fixed facts and input rules of the evaluation: the level's names, its school years, its result
 * words and grades, and its stored dates. The per-key rules acceptsGlobalKey and acceptsPartialKey
 * are replayed over a whole text by typedGlobal and typedPartial. isGlobalGrade and
 * isPartialResult build on those replays to tell complete values.
 */
#include "individualevaluation.h"

namespace tz::individualeval {

QString levelDigit(Level level) {
    return level == Level::Third ? QStringLiteral("3") : QStringLiteral("6");
}

QString courseOf(Level level) {
    return QStringLiteral("P") + levelDigit(level);
}

QString tableOf(Level level) {
    return QStringLiteral("evaindi") + levelDigit(level);
}

QString resultColumn(Level level) {
    return level == Level::Third ? QStringLiteral("cuali") : QStringLiteral("cali");
}

bool heldIn(const QString& schoolYear) {
    // The comparison is textual: "2013/2014" fails and "2014/2015" passes, for both levels alike.
    return schoolYear.left(4).compare(QStringLiteral("2014")) >= 0;
}

QString notHeldMessage() {
    return QStringLiteral("No había evaluación individualizada");
}

int firstStartYear(Level level) {
    return level == Level::Third ? 2014 : 2015;
}

// Year 6 with "2017/2018" gives "2015/2016", "2016/2017" and "2017/2018". A start that is not a
// number gives an empty list.
QStringList schoolYears(Level level, const QString& currentSchoolYear) {
    bool ok = false;
    const int current = currentSchoolYear.left(4).toInt(&ok);
    QStringList years;
    if (!ok)
        return years;
    for (int y = firstStartYear(level); y <= current; ++y)
        years.append(QStringLiteral("%1/%2").arg(y).arg(y + 1));
    return years;
}

const QList<ResultWord>& resultWords() {
    static const QList<ResultWord> words{{QStringLiteral("IN"), QStringLiteral("INSUFICIENTE")},
                                         {QStringLiteral("SU"), QStringLiteral("SUFICIENTE")},
                                         {QStringLiteral("BI"), QStringLiteral("BIEN")},
                                         {QStringLiteral("NT"), QStringLiteral("NOTABLE")},
                                         {QStringLiteral("SB"), QStringLiteral("SOBRESALIENTE")}};
    return words;
}

QStringList globalGrades() {
    QStringList grades;
    for (int g = 0; g <= 10; ++g)
        grades.append(QString::number(g));
    return grades;
}

QStringList failingGrades() {
    return globalGrades().mid(0, 5);
}

QString stayOnThisComputer() {
    return QStringLiteral("Los resultados grabados se guardan sólo en este ordenador mientras el programa "
                          "está abierto: no se envían al servidor y se pierden al cerrar el programa.");
}

bool acceptsGlobalKey(const QString& text, QChar key) {
    // isDigit also admits other Unicode digits, whose code points all lie above '9', so this
    // leaves ASCII 0 to 9 only.
    if (!key.isDigit() || key.unicode() > '9')
        return false;
    if (text.isEmpty())
        return true;
    return text == u"1" && key == u'0';
}

bool acceptsPartialKey(const QString& text, QChar key) {
    const bool digit = key.unicode() >= '0' && key.unicode() <= '9';
    if (!digit && key != u',')
        return false;
    // The text's length decides the next key. "9" then "," then "5" builds "9,5". "0," refuses
    // "0", "10" refuses everything, and a third character must be a digit, so a second "," never
    // fits.
    switch (text.size()) {
    case 0:
        return digit;
    case 1:
        return key == u',' || (text == u"1" && key == u'0');
    case 2:
        return text != u"10" && digit && !(text == u"0," && key == u'0');
    default:
        return false;
    }
}

namespace {

// Each character must be accepted after the prefix before it, starting from empty, exactly as keys
// typed one by one.
bool typed(const QString& text, bool (*accepts)(const QString&, QChar)) {
    QString sofar;
    for (const QChar c : text) {
        if (!accepts(sofar, c))
            return false;
        sofar.append(c);
    }
    return true;
}

} // namespace

bool typedGlobal(const QString& text) {
    return typed(text, acceptsGlobalKey);
}

bool typedPartial(const QString& text) {
    return typed(text, acceptsPartialKey);
}

bool isGlobalGrade(const QString& text) {
    // Every text the rules let through is a grade: "1" as much as "10".
    return !text.isEmpty() && typedGlobal(text);
}

bool isPartialResult(const QString& text) {
    // "9," can be typed on the way to "9,5" but is no value yet.
    return !text.isEmpty() && typedPartial(text) && !text.endsWith(u',');
}

QVariant storedDate(const QDate& date) {
    // An invalid date becomes a null value of string type, so the column gets NULL rather than
    // empty text.
    return date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant(QMetaType(QMetaType::QString));
}

QDate dateOf(const QVariant& stored) {
    if (stored.isNull())
        return {};
    if (stored.metaType().id() == QMetaType::QDate)
        return stored.toDate();
    // Only the first ten characters are read, so "2025-06-20 00:00:00" gives 20 June 2025;
    // unreadable text gives an invalid date.
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

} // namespace tz::individualeval
