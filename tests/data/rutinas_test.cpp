/*
 * Checks the free routines for school data. leyCurso, literalNota, fechaLarga, nombreMes and
 * encriptaCadena are tested on plain values. The rest are tested on a fixture that gives each test
 * a fresh in-memory database with only the columns those routines read, and a configuration file
 * in a temporary directory. The version test expects the four numbers the build puts into the
 * file.
 */
#include "data/rutinas.h"
#include "platform/db/database.h"
#include "platform/sys/settings.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace rutinas;

TEST(LeyCurso, FollowsEachStageAcrossItsChangeoverYears) {
    struct Case {
        const char* curso;
        const char* anno;
        const char* ley;
    };
    // Each law reaches the lowest courses of a stage first and the higher ones a year at a time.
    // For example, P1 moves to 4 in 2007 while P3 stays at 3, and P1 is at 5 in 2014 while P2 is
    // still at 4. A course outside the table, such as P7, I4 or an empty course, gives an empty
    // string, and so does an empty year.
    const Case cases[] = {
        {"P1", "2006", "3"}, {"P1", "2007", "4"}, {"P2", "2007", "4"}, {"P3", "2007", "3"},
        {"P4", "2008", "4"}, {"P5", "2008", "3"}, {"P6", "2013", "4"}, {"P1", "2014", "5"},
        {"P2", "2014", "4"}, {"P7", "2014", ""},  {"P6", "2021", "5"}, {"P1", "2022", "6"},
        {"P2", "2022", "5"}, {"P9", "2022", ""},  {"P4", "2023", "6"}, {"S1", "2006", "3"},
        {"S2", "2007", "3"}, {"S1", "2007", "4"}, {"S3", "2007", ""},  {"S2", "2014", "4"},
        {"S1", "2015", "5"}, {"S2", "2015", "4"}, {"S3", "2015", ""},  {"S3", "2016", "5"},
        {"S1", "2022", "6"}, {"S2", "2022", "5"}, {"S2", "2026", "6"}, {"EE", "2021", "5"},
        {"EE", "2022", "6"}, {"I4", "2020", ""},  {"I5", "2026", ""},  {"", "2026", ""},
        {"P1", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(leyCurso(QString::fromLatin1(c.curso), QString::fromLatin1(c.anno)),
                  QString::fromLatin1(c.ley))
            << c.curso << ' ' << c.anno;
}

TEST(LiteralNota, NamesWholeNumericGradesOnly) {
    // 0 to 4 give IN, 5 SU, 6 BI, 7 and 8 NT, and 9 and 10 SB. Out-of-range numbers, a leading
    // zero as in "05", an empty text and a word all give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "IN"}, {"4", "IN"},  {"5", "SU"}, {"6", "BI"}, {"7", "NT"}, {"8", "NT"},
        {"9", "SB"}, {"10", "SB"}, {"11", ""},  {"", ""},    {"05", ""},  {"SB", ""},
    };
    for (const auto& [nota, word] : cases)
        EXPECT_EQ(literalNota(QString::fromLatin1(nota)), QString::fromLatin1(word)) << nota;
}

TEST(FechaLarga, WritesTheDayWithoutLeadingZeroAndTheMonthInSpanish) {
    // The expected text has two spaces around each "de", and the day is written without a leading
    // zero.
    EXPECT_EQ(fechaLarga(QDate(2024, 1, 5)), QStringLiteral("5  de  enero  de  2024"));
    EXPECT_EQ(fechaLarga(QDate(2026, 9, 1)), QStringLiteral("1  de  septiembre  de  2026"));
    EXPECT_EQ(fechaLarga(QDate(2026, 12, 13)), QStringLiteral("13  de  diciembre  de  2026"));
}

TEST(NombreMes, NamesTheSchoolMonthsOnly) {
    EXPECT_EQ(nombreMes(9), QStringLiteral("SEPTIEMBRE"));
    EXPECT_EQ(nombreMes(2), QStringLiteral("FEBRERO"));
    EXPECT_EQ(nombreMes(6), QStringLiteral("JUNIO"));
    // July and August fall outside the school year, and 0 and 13 are out of range. All four give a
    // null string.
    for (int mes : {7, 8, 0, 13})
        EXPECT_EQ(nombreMes(mes), QString()) << mes;
}

TEST(EncriptaCadena, IsItsOwnInverseAndKeepsTheLength) {
    // An empty input stays empty whatever the key.
    EXPECT_EQ(encriptaCadena(QString(), 0x5A), QString());
    const QString dni = QStringLiteral("12345678Z");
    const QString scrambled = encriptaCadena(dni, 0x5A);
    EXPECT_EQ(scrambled.size(), dni.size());
    EXPECT_NE(scrambled, dni);
    // Applying the routine a second time with the same key restores the original string.
    EXPECT_EQ(encriptaCadena(scrambled, 0x5A), dni);
}

namespace {

class RutinasDb : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the configuration at a file inside this test's temporary directory, so that the
        // Settings values written by a test stay there.
        qputenv("TIZANOVA_CONFIG", config.filePath(QStringLiteral("t.conf")).toUtf8());
        db = tz::db::openInMemory(QStringLiteral("rutinas"));
        // The columns are untyped, which SQLite accepts. Each table holds only the columns the
        // routines under test read.
        tz::db::run(db, QStringLiteral("CREATE TABLE claves (clave, codigo, valor)"));
        tz::db::run(db, QStringLiteral("CREATE TABLE cargos (clave, dni)"));
        tz::db::run(db, QStringLiteral("CREATE TABLE profesores (dni, nomb, ape1, ape2, sexo, estado)"));
        tz::db::run(db, QStringLiteral("CREATE TABLE historia (numero, anno, curso, grupo, estado)"));
    }
    void TearDown() override {
        // The handle is dropped before the connection is closed, so that no copy of it is still
        // alive when the connection goes.
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("rutinas"));
        qunsetenv("TIZANOVA_CONFIG");
    }
    // Deleting before inserting keeps a single row per key, so a reader always sees the value set
    // last.
    void clave(const QString& key, const QString& codigo, const QString& valor) {
        tz::db::run(db, QStringLiteral("DELETE FROM claves WHERE clave = ?"), {key});
        tz::db::run(db, QStringLiteral("INSERT INTO claves VALUES (?, ?, ?)"), {key, codigo, valor});
    }
    QTemporaryDir config;
    QSqlDatabase db;
};

} // namespace

TEST_F(RutinasDb, OptionalAreasReadTheirNameAfterSi) {
    const auto optast = [this] {
        const AreaOpcional area = leeOptast(db);
        return std::pair{area.marca, area.nombre};
    };
    using Area = std::pair<QString, QString>;
    EXPECT_EQ(optast(), (Area{QStringLiteral("N"), {}})); // no row
    clave(QStringLiteral("OPTAST"), {}, QStringLiteral("NO"));
    EXPECT_EQ(optast(), (Area{QStringLiteral("N"), {}}));
    clave(QStringLiteral("OPTAST"), {}, QStringLiteral("SI Taller de teatro"));
    EXPECT_EQ(optast(), (Area{QStringLiteral("S"), QStringLiteral("Taller de teatro")}));
    // "SI" followed directly by 60 characters still counts as a set mark, and the name is cut to
    // 50 characters.
    clave(QStringLiteral("OPTAST"), {}, QStringLiteral("SI") + QString(60, u'x'));
    EXPECT_EQ(optast().second.size(), 50);
    clave(QStringLiteral("OPTAST"), {}, QStringLiteral("quizá"));
    // A value that starts with neither NO nor SI leaves both the mark and the name empty.
    EXPECT_EQ(optast(), Area());
    // The blanks after SI and the trailing blank are trimmed from the name.
    clave(QStringLiteral("AMBITO"), {}, QStringLiteral("SI  Huerto escolar "));
    EXPECT_EQ(leeAmbito(db).marca, QStringLiteral("S"));
    EXPECT_EQ(leeAmbito(db).nombre, QStringLiteral("Huerto escolar"));
}

TEST_F(RutinasDb, DirectorSignatureFollowsPostAndSex) {
    // With no post holders, all four fields are empty.
    EXPECT_EQ(cargaDirector(db), (TDirector{QString(), QString(), QString(), QString()}));
    tz::db::run(db, QStringLiteral("INSERT INTO profesores VALUES ('1', 'Íñigo', 'Peña', 'Ruiz', 'H', 'A')"));
    tz::db::run(db, QStringLiteral("INSERT INTO cargos VALUES ('901', '1')"));
    // A single holder under key 901 with sex H gives the acting title and the legal note, together
    // with the full name.
    EXPECT_EQ(cargaDirector(db),
              (TDirector{QStringLiteral("Íñigo Peña Ruiz"), QStringLiteral("El Director en funciones"),
                         QStringLiteral("(P.S. Art.17 de la LRJAP y PAC)"), QStringLiteral("H")}));
    tz::db::run(db, QStringLiteral("INSERT INTO profesores VALUES ('2', 'Begoña', 'Núñez', NULL, '', 'A')"));
    tz::db::run(db, QStringLiteral("INSERT INTO cargos VALUES ('001', '2')"));
    // Once key 001 has a holder, that holder takes over. A null second surname is left out of the
    // name, and an empty sex gives the neutral title with no note and no sex.
    EXPECT_EQ(cargaDirector(db), (TDirector{QStringLiteral("Begoña Núñez"),
                                            QStringLiteral("El/La director/a"), QString(), QString()}));
}

TEST_F(RutinasDb, SchoolYearAndMixedGroups) {
    EXPECT_EQ(annoAcademico(db), QString());
    clave(QStringLiteral("LASTOPI1"), {}, QStringLiteral("2026/2027"));
    EXPECT_EQ(annoAcademico(db), QStringLiteral("2026/2027"));
    // With no rows for the group, the answer is S.
    EXPECT_EQ(esGrupoMixto(db, QStringLiteral("P1M"), QStringLiteral("2026/2027")), QStringLiteral("S"));
    tz::db::run(db, QStringLiteral("INSERT INTO historia VALUES ('1', '2026/2027', 'P1', 'P1M', 'A')"));
    tz::db::run(db, QStringLiteral("INSERT INTO historia VALUES ('2', '2026/2027', 'P2', 'P1M', 'T')"));
    // The P2 row has state T and is not counted, so the group holds only P1 and is not mixed.
    EXPECT_EQ(esGrupoMixto(db, QStringLiteral("P1M"), QStringLiteral("2026/2027")), QStringLiteral("N"));
    tz::db::run(db, QStringLiteral("INSERT INTO historia VALUES ('3', '2026/2027', 'P2', 'P1M', 'A')"));
    // A second active course in the group makes it mixed.
    EXPECT_EQ(esGrupoMixto(db, QStringLiteral("P1M"), QStringLiteral("2026/2027")), QStringLiteral("S"));
}

TEST_F(RutinasDb, CentreGuardAcceptsTheDataCentreAndTheTestCentres) {
    // The data centre's code is held in the codigo column of XNUM. The two test centres are read
    // from the Centros settings.
    clave(QStringLiteral("XNUM"), QStringLiteral("99000001"), {});
    tz::sys::Settings::setValue(QStringLiteral("Centros/PruebaUno"), QStringLiteral("99999991"));
    tz::sys::Settings::setValue(QStringLiteral("Centros/PruebaDos"), QStringLiteral("99999992"));
    EXPECT_TRUE(centroValido(db, QStringLiteral("99000001")));
    EXPECT_TRUE(centroValido(db, QStringLiteral("99999992")));
    // With the third argument set, 99999992 is refused while 99999991 is still accepted.
    EXPECT_FALSE(centroValido(db, QStringLiteral("99999992"), true));
    EXPECT_TRUE(centroValido(db, QStringLiteral("99999991"), true));
    EXPECT_FALSE(centroValido(db, QStringLiteral("12345678")));

    clave(QStringLiteral("XNUM"), QString(), {}); // a missing code never matches
    EXPECT_FALSE(centroValido(db, QStringLiteral("99000001")));
    EXPECT_FALSE(centroValido(db, QString()));
}

TEST(VersionFichero, ComesFromTheBuild) {
    const Version version = versionFichero();
    EXPECT_EQ(version.major, 8);
    EXPECT_EQ(version.minor, 0);
    EXPECT_EQ(version.release, 9);
    EXPECT_EQ(version.build, 1);
}
