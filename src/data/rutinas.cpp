/*
 * Shared helpers for report and school-year logic: Spanish date, month and grade wording, the law
 * code that applies to a course in a given school year, versions, and small queries on the school
 * database. The database helpers read fixed keys of the claves table (LASTOPI1, OPTAST, AMBITO,
 * XNUM) and the d_gene, historia, cargos and profesores tables, each through tz::db::run with
 * bound parameters. Apart from the static grade table, none of the functions keeps state between
 * calls.
 */
#include "rutinas.h"

#include "data/appsettings.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"

#include <malloc.h>
#include <QLocale>
#include <QSqlQuery>

namespace rutinas {

// 5 March 2024 gives "5  de  marzo  de  2024", with two spaces around each "de" and the year
// zero-padded to four digits. An invalid date gives an empty string.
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

// Only the school months from September to June have a name; 7, 8 or any number outside 1 to 12
// gives an empty string.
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

// The grade must match one of the keys exactly, so " 5", "5.0" or "11" gives an empty string.
QString literalNota(const QString& nota) {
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

// Years between changeovers map straight to a code. In a changeover year only the listed courses
// switch, so in 2014 "P3" gives "5", "P4" gives "4", and a course outside P1 to P6 gives an empty
// string.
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

// The year comes from the first four characters of the school year ("2014/2015" gives 2014). The
// size check is needed because "20".left(4) still parses, to 20. The first letter of the course
// selects the stage, so an empty course or an unknown letter gives an empty string.
QString leyCurso(const QString& curso, const QString& anno) {
    bool ok = false;
    const int year = anno.left(4).toInt(&ok);
    if (!ok || anno.size() < 4 || curso.isEmpty())
        return {};
    switch (curso.at(0).unicode()) {
    case u'P':
        return primaryLaw(curso, year);
    case u'S':
        return secondaryLaw(curso, year);
    case u'E':
        return year < 2022 ? QStringLiteral("5") : QStringLiteral("6");
    default:
        return {};
    }
}

// XOR of each UTF-16 unit with the constant; applying it twice with the same constant restores the
// text, for example 'A' (0x41) with 0x20 gives 'a' (0x61) and back.
QString encriptaCadena(const QString& texto, quint8 constante) {
    QString result = texto;
    for (QChar& c : result)
        c = QChar(char16_t(c.unicode() ^ constante));
    return result;
}

void liberaMemoria() {
    // glibc's malloc_trim hands freed heap pages back to the operating system; it does not free
    // live objects.
    malloc_trim(0);
}

QString rutaAlias() {
    return tz::sys::Folders::data();
}

Version versionFichero() {
    return {TIZANOVA_VERSION_MAJOR, TIZANOVA_VERSION_MINOR, TIZANOVA_VERSION_RELEASE, TIZANOVA_VERSION_BUILD};
}

QString versionMostrada(const Version& version) {
    return QStringLiteral("%1.%2.%3").arg(version.major).arg(version.release).arg(version.build);
}

QString versionCompleta(const Version& version) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.major)
        .arg(version.minor)
        .arg(version.release)
        .arg(version.build);
}

void empaquetaTabla(const QSqlDatabase& db, const QString& tabla) {
    // The table name cannot be a bound parameter, so it goes through checkedIdentifier before
    // being placed in the SQL text.
    tz::db::run(db, QStringLiteral("REINDEX %1").arg(tz::db::checkedIdentifier(tabla)));
}

using tz::db::run;

QString annoAcademico(const QSqlDatabase& db) {
    QSqlQuery q =
        run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"), {QStringLiteral("LASTOPI1")});
    return q.next() ? q.value(0).toString() : QString();
}

// Counts the distinct courses of the group's active records that year, leaving out states T and O.
// Exactly one course gives "N"; several, or none at all, give "S".
QString esGrupoMixto(const QSqlDatabase& db, const QString& grupo, const QString& anno) {
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT DISTINCT curso FROM historia WHERE curso IS NOT NULL AND curso <> '' "
                           "AND grupo = ? AND anno = ? AND estado <> 'T' AND estado <> 'O' "
                           "AND grupo IS NOT NULL AND grupo <> ''"),
            {grupo, anno});
    int courses = 0;
    while (q.next())
        ++courses;
    return courses == 1 ? QStringLiteral("N") : QStringLiteral("S");
}

namespace {

// A missing key or a value starting "NO" gives "N" with no name. A value starting "SI" gives "S"
// and up to 50 characters after "SI", trimmed ("SI Taller " gives "Taller"). Any other value gives
// a default AreaOpcional.
AreaOpcional readOptionalArea(const QSqlDatabase& db, const QString& key) {
    QSqlQuery q = run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = ?"), {key});
    if (!q.next())
        return {QStringLiteral("N"), {}};
    const QString value = q.value(0).toString();
    if (value.startsWith(QStringLiteral("NO")))
        return {QStringLiteral("N"), {}};
    if (value.startsWith(QStringLiteral("SI")))
        return {QStringLiteral("S"), value.mid(2, 50).trimmed()};
    return {};
}

} // namespace

AreaOpcional leeOptast(const QSqlDatabase& db) {
    return readOptionalArea(db, QStringLiteral("OPTAST"));
}

AreaOpcional leeAmbito(const QSqlDatabase& db) {
    return readOptionalArea(db, QStringLiteral("AMBITO"));
}

QString literalIdioma2(const QSqlDatabase& db) {
    // Only the first row of d_gene counts, and the second language is reported only when
    // idio2ciclo3 is exactly "S". Its code is trimmed before it is looked up in idiomas.
    QSqlQuery centre = run(db, QStringLiteral("SELECT idio2ciclo3, idio2 FROM d_gene LIMIT 1"));
    if (!centre.next() || centre.value(0).toString() != u"S")
        return {};
    QSqlQuery language = run(db, QStringLiteral("SELECT literal FROM idiomas WHERE clave = ?"),
                             {centre.value(1).toString().trimmed()});
    return language.next() ? language.value(0).toString() : QString();
}

// Looks for the active holder of post "001" first and falls back to post "901", which marks the
// acting director. Slot 0 holds the joined name, with null parts read as empty; slot 1 holds the
// heading by sex; slot 2 holds the legal note, for acting directors only; slot 3 holds "H" or "M",
// empty otherwise. If neither post is filled, all four slots are empty, and when several rows
// match, the first is used.
TDirector cargaDirector(const QSqlDatabase& db) {
    const auto find = [&db](const QString& post) {
        return run(db,
                   QStringLiteral("SELECT trim(ifnull(p.nomb, '') || ' ' || ifnull(p.ape1, '') || ' ' || "
                                  "ifnull(p.ape2, '')), p.sexo FROM cargos c, profesores p "
                                  "WHERE c.clave = ? AND c.dni = p.dni AND p.estado = 'A'"),
                   {post});
    };
    TDirector director = {QString(), QString(), QString(), QString()};
    QSqlQuery q = find(QStringLiteral("001"));
    bool acting = false;
    if (!q.next()) {
        q = find(QStringLiteral("901"));
        acting = q.next();
        if (!acting)
            return director;
    }
    const QString sexo = q.value(1).toString().trimmed();
    director[0] = q.value(0).toString();
    if (sexo == u"H") {
        director[1] = acting ? QStringLiteral("El Director en funciones") : QStringLiteral("El director");
        director[3] = sexo;
    } else if (sexo == u"M") {
        director[1] = acting ? QStringLiteral("La Directora en funciones") : QStringLiteral("La directora");
        director[3] = sexo;
    } else {
        director[1] =
            acting ? QStringLiteral("El/La Director/a en funciones") : QStringLiteral("El/La director/a");
    }
    if (acting)
        director[2] = QStringLiteral("(P.S. Art.17 de la LRJAP y PAC)");
    return director;
}

// A tz::Error from the removal is swallowed, so a cleanup that fails never interrupts the caller.
void borraCarpeta(const QString& root, const QString& ruta) {
    try {
        tz::sys::removeInside(root, ruta);
    } catch (const tz::Error&) {
        // Left for the next clean-up.
    }
}

// Reads the codigo column, not valor, of the XNUM key. Empty test codes are removed first, so an
// empty shown centre is accepted only if the data centre is not empty and also matches, which
// cannot happen; an empty shown centre therefore always gives false.
bool centroValido(const QSqlDatabase& db, const QString& shownCentre, bool onlyFirstTestCode) {
    QSqlQuery q =
        run(db, QStringLiteral("SELECT codigo FROM claves WHERE clave = ?"), {QStringLiteral("XNUM")});
    const QString dataCentre = q.next() ? q.value(0).toString().trimmed() : QString();
    if (!dataCentre.isEmpty() && dataCentre == shownCentre)
        return true;
    QStringList testCentres = {tz::data::settings::testCentreOne()};
    if (!onlyFirstTestCode)
        testCentres.append(tz::data::settings::testCentreTwo());
    testCentres.removeAll(QString());
    return testCentres.contains(shownCentre);
}

} // namespace rutinas
