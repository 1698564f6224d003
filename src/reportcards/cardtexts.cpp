/*
 * Turns stored codes into the fixed Spanish texts of a card: grade codes and numeric grades into
 * words, evaluation codes into titles, the stage and two options into a template name, the
 * centre's OPTAST setting into the free-configuration area, and a student's name into a PDF file
 * name. Only areaLibre touches the database; it reads one row and hands its value to areaLibreDe.
 * The grade and title functions return an empty string for any code they do not know.
 */
#include "cardtexts.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::reportcards {

// Matches are exact and case-sensitive: "sb" or " SB" give the empty string.
QString literalbol(const QString& grade) {
    if (grade == u"NE")
        return QStringLiteral("No Evaluable");
    if (grade == u"NP")
        return QStringLiteral("No Presentado");
    if (grade == u"IN")
        return QStringLiteral("Insuficiente");
    if (grade == u"SU")
        return QStringLiteral("Suficiente");
    if (grade == u"BI")
        return QStringLiteral("Bien");
    if (grade == u"NT")
        return QStringLiteral("Notable");
    if (grade == u"SB")
        return QStringLiteral("Sobresaliente");
    return {};
}

// Grades are compared as text, so "05", "5.0" or " 5" give the empty string.
QString literalbol2(const QString& grade) {
    if (grade == u"NP")
        return QStringLiteral("No Presentado");
    if (grade == u"NE")
        return QStringLiteral("No Evaluable");
    static const QStringList insuficiente{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                          QStringLiteral("3"), QStringLiteral("4")};
    if (insuficiente.contains(grade))
        return QStringLiteral("Insuficiente");
    if (grade == u"5")
        return QStringLiteral("Suficiente");
    if (grade == u"6")
        return QStringLiteral("Bien");
    if (grade == u"7" || grade == u"8")
        return QStringLiteral("Notable");
    if (grade == u"9" || grade == u"10")
        return QStringLiteral("Sobresaliente");
    return {};
}

// "R" has a title only when secondary is true; a primary "R", like any unknown code, gives the
// empty string.
QString tituloEvaluacion(const QString& evaluation, bool secondary) {
    if (evaluation == u"1")
        return QStringLiteral("Informe de la PRIMERA evaluación");
    if (evaluation == u"2")
        return QStringLiteral("Informe de la SEGUNDA evaluación");
    if (evaluation == u"3")
        return QStringLiteral("Informe de la TERCERA evaluación");
    if (evaluation == u"4")
        return QStringLiteral("Informe de la CUARTA evaluación");
    if (evaluation == u"F")
        return QStringLiteral("Informe de la evaluación FINAL");
    if (evaluation == u"R" && secondary)
        return QStringLiteral("Informe de la evaluación EXTRAORDINARIA");
    return {};
}

// Each of the eight combinations gives its own name; the letter case differs from name to name and
// is returned exactly as written.
QString plantilla(bool secondary, bool competencias, bool sinAnteriores) {
    if (secondary) {
        if (competencias)
            return sinAnteriores ? QStringLiteral("frxeso3") : QStringLiteral("frxeso2");
        return sinAnteriores ? QStringLiteral("frxESO1") : QStringLiteral("frxESO");
    }
    if (competencias)
        return sinAnteriores ? QStringLiteral("frxPrimaria3") : QStringLiteral("frxprimaria2");
    return sinAnteriores ? QStringLiteral("frxPrimariaSINANT") : QStringLiteral("frxPrimaria");
}

// Anything but exactly "NO" turns the area on, including "no" or an empty value. mid(2, 23) skips
// the first two characters: "1-Taller" gives "Taller"; a value of two characters or fewer gives an
// empty name.
AreaLibre areaLibreDe(const QString& valor) {
    if (valor == u"NO")
        return {};
    return {true, valor.mid(2, 23).trimmed()};
}

// Without an OPTAST row the area stays off with an empty name; with several rows only the first is
// read.
AreaLibre areaLibre(const QSqlDatabase& db) {
    QSqlQuery q = db::run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = 'OPTAST'"));
    if (!q.next())
        return {};
    return areaLibreDe(q.value(0).toString());
}

QString nombrePdf(const QString& ape1, const QString& ape2, const QString& nomb) {
    QString name = ape1.trimmed() + u' ' + ape2.trimmed() + QStringLiteral(", ") + nomb.trimmed();
    // Control characters and the nine listed characters become '_', so "a/b" becomes "a_b".
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringView(u"/\\:*?\"<>|").contains(c))
            c = u'_';
    }
    // Collapses runs of whitespace into one space and trims both ends.
    name = name.simplified();
    // Repeats until no ".." is left, so "..." also ends as a single dot.
    while (name.contains(QStringLiteral("..")))
        name.replace(QStringLiteral(".."), QStringLiteral("."));
    // Leading dots go, so "..x" ends as "x" and the name cannot start with a dot.
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    // With all three parts empty the joined " , " simplifies to ",", which is replaced by
    // "boletin".
    if (name.isEmpty() || name == u",")
        name = QStringLiteral("boletin");
    return name + QStringLiteral(".pdf");
}

} // namespace tz::reportcards
