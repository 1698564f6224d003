#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The plain routines that many windows share: dates and month names in Spanish, grade words,
// the education-law code of a course, the one-byte scramble of short texts, memory trimming.
namespace rutinas {

// "5  de  enero  de  2024": the day without a leading zero, the month in lower case, two blanks
// around each "de". Spanish names whatever the machine's locale.
QString fechaLarga(const QDate& fecha);

// Upper-case name of a school month (September to June); empty for July, August and others.
QString nombreMes(int mes);

// "IN", "SU", "BI", "NT", "SB" for the numeric grades "0" to "10"; empty for anything else.
QString literalNota(const QString& nota);

// The law code ("3", "4", "5", "6") of a course in the school year starting in `anno`
// (four digits); empty when the course has none.
QString leyCurso(const QString& curso, const QString& anno);

// Every UTF-16 unit combined with the one-byte constant by exclusive or; applied twice it gives
// the text back.
QString encriptaCadena(const QString& texto, quint8 constante);

// Gives memory the program no longer uses back to the system (after a window closes).
void liberaMemoria();

// The data folder (setting ESCUELA/PATH), without a trailing separator. Throws tz::Error when it
// cannot be used.
QString rutaAlias();

// The program's version: major, minor, release and build, as the build sets them.
struct Version {
    quint16 major, minor, release, build;
};
Version versionFichero();
// The version as the main window shows it and as updates compare it: major, release and build
// ("8.9.1"); the minor number takes no part.
QString versionMostrada(const Version& version = versionFichero());
// The whole file version, as the package carries it ("8.0.9.1").
QString versionCompleta(const Version& version = versionFichero());

// Rebuilds the indexes of a table of the school database (its rows hold no deleted records).
void empaquetaTabla(const QSqlDatabase& db, const QString& tabla);

// The routines below read the school database (the tables of the run).

// The current school year (claves "LASTOPI1"); empty without the row.
QString annoAcademico(const QSqlDatabase& db);

// "N" when the group holds students of one course in the school year, "S" otherwise (also when it
// holds none). Students who left ("T", "O") do not count.
QString esGrupoMixto(const QSqlDatabase& db, const QString& grupo, const QString& anno);

// One of the centre's optional areas (claves "OPTAST", "AMBITO"): `marca` "S" with the area's name,
// "N", or empty for a value that says neither.
struct AreaOpcional {
    QString marca;
    QString nombre;
};
AreaOpcional leeOptast(const QSqlDatabase& db);
AreaOpcional leeAmbito(const QSqlDatabase& db);

// The name of the centre's second foreign language when it is taught in the third cycle, else
// empty.
QString literalIdioma2(const QSqlDatabase& db);

// The director's signature: [0] full name, [1] title, [2] acting-director note, [3] sex ("H", "M"
// or empty). The acting director (post "901") signs when there is no director; four empty texts
// when neither exists. Reads the personal data (table `profesores`).
using TDirector = QStringList;
TDirector cargaDirector(const QSqlDatabase& db);

// Deletes a folder with everything in it, provided it lies inside `root` (one of the program's
// folders); links are removed, never followed. Failures are left for the next clean-up.
void borraCarpeta(const QString& root, const QString& ruta);

// Whether a window may edit the data of the centre it shows: the data's centre code (claves "XNUM")
// is that centre, or that centre is a test centre of the settings (`onlyFirstTestCode`: only the
// first one). A missing code never matches.
bool centroValido(const QSqlDatabase& db, const QString& shownCentre, bool onlyFirstTestCode = false);

} // namespace rutinas
