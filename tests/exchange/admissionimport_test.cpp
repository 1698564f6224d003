/*
 * Checks that AdmissionImport::admision turns an admission file into rows of vdradmision, and that
 * it refuses bad files. The helpers build files line by line: a header line starting with '1',
 * then detail lines starting with '2' that carry an identifier, a four-digit field code and a
 * value. The lines are encoded to Windows-1252, with or without a line end after the last. Each
 * test writes the file into a temporary data folder under the name the import expects for kCentre
 * and imports it for school year 2026/2027. It then reads the table back, or checks the error and
 * the summary the import gives.
 */
#include "data/schooldatabase.h"
#include "exchange/admissionimport.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

using tz::data::SchoolDatabase;
using tz::exchange::AdmissionError;
using tz::exchange::AdmissionImport;
using tz::exchange::AdmissionSummary;

namespace {

const QString kCentre = QStringLiteral("99000001");
// The import runs in 2026/2027 and takes only files whose admission year is 2027, stored as anno
// 2027; years 2026 and 2028 are refused.
const QString kYear = QStringLiteral("2026/2027");

// A header line: centre, admission date ddmmyyyy and admission year.
QString header(const QString& centre = kCentre, const QString& date = QStringLiteral("15032027"),
               const QString& year = QStringLiteral("2027")) {
    // 1 + 8 + 8 + 4 characters: a whole header reaches column 21.
    return u'1' + centre + date + year;
}

// A detail line: 17 columns the import does not read, the identifier, the field code and the value.
QString detail(const QString& identifier, const QString& code, const QString& value) {
    // arg(QString(), -16) pads to 16 spaces, so columns 1–17 are "2" plus blanks, the identifier
    // fills 18–26 (padded, never cut), the code 27–30 and the value starts at 31. For example,
    // detail("Ñ2345678", "0001", "x") has one space after the identifier.
    return QStringLiteral("2%1").arg(QString(), -16) + identifier.leftJustified(9) + code + value;
}

QByteArray file(const QStringList& lines) {
    // Every line, the last included, ends in CR LF; Windows-1252 keeps ñ, í and é as one byte
    // each.
    return tz::sys::toWindows1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

// The same lines with no line end after the last, as files written by other systems often come.
QByteArray unended(const QStringList& lines) {
    return tz::sys::toWindows1252(lines.join(QStringLiteral("\r\n")));
}

// Two students of the next school year, the second one without a letter in the identifier.
QStringList twoStudents() {
    // Twelve lines: a header, seven field lines for the first student and four for the second. The
    // trailing spaces in "Muñoz   " are not stored, and the second student's last line (0021) has
    // an empty value, so it ends right after its code. As the tests map them, 0001 is ape1, 0002
    // ape2, 0003 nomb, 0004 curso, 0006 F_NACI, 0010 xlocares and 0021 ecorreo.
    return {
        header(),
        detail(QStringLiteral("12345678Z"), QStringLiteral("0001"), QStringLiteral("Muñoz   ")),
        detail(QStringLiteral("12345678Z"), QStringLiteral("0002"), QStringLiteral("García")),
        detail(QStringLiteral("12345678Z"), QStringLiteral("0003"), QStringLiteral("Lucía")),
        detail(QStringLiteral("12345678Z"), QStringLiteral("0004"), QStringLiteral("P1")),
        detail(QStringLiteral("12345678Z"), QStringLiteral("0006"), QStringLiteral("03022021")),
        detail(QStringLiteral("12345678Z"), QStringLiteral("0010"), QStringLiteral("39075")),
        detail(QStringLiteral("12345678Z"), QStringLiteral("0021"), QStringLiteral("familia@example.org")),
        detail(QStringLiteral("000123456"), QStringLiteral("0001"), QStringLiteral("Pérez")),
        detail(QStringLiteral("000123456"), QStringLiteral("0004"), QStringLiteral("I3")),
        detail(QStringLiteral("000123456"), QStringLiteral("0006"), QStringLiteral("29022024")),
        detail(QStringLiteral("000123456"), QStringLiteral("0021"), QString()),
    };
}

class AdmissionImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dataFolder.isValid());
        // Each test opens a school database in its own empty temporary folder, so no rows leak
        // between tests.
        db = SchoolDatabase::open(dataFolder.path());
    }
    void TearDown() override {
        // The handle is dropped before SchoolDatabase::close so no open copy of the connection
        // remains.
        db = QSqlDatabase();
        SchoolDatabase::close();
    }
    AdmissionSummary admit(const QByteArray& contents) {
        // The file is written under AdmissionImport::fileName(kCentre) in the data folder and
        // imported from there; admit returns the whole summary and import only its student count.
        const QString path = dataFolder.filePath(AdmissionImport::fileName(kCentre));
        tz::sys::writeFileAtomically(path, contents);
        return AdmissionImport::admision(db, path, kCentre, kYear);
    }
    int import(const QByteArray& contents) { return admit(contents).students; }
    // Only anno, numero and nomb are filled: enough to see which rows an import keeps.
    void addRow(const QString& anno, const QString& numero, const QString& nomb) {
        tz::db::run(db, QStringLiteral("INSERT INTO vdradmision (anno, numero, nomb) VALUES (?, ?, ?)"),
                    {anno, numero, nomb});
    }
    // Every row as "anno numero nomb", in that order.
    QStringList rows() {
        // Ordered by anno and numero so comparisons do not depend on insertion order.
        QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT anno, numero, nomb FROM vdradmision "
                                                     "ORDER BY anno, numero"));
        QStringList all;
        while (q.next())
            all.append(q.value(0).toString() + u' ' + q.value(1).toString() + u' ' + q.value(2).toString());
        return all;
    }
    QSqlRecord row(const QString& numero) {
        QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT * FROM vdradmision WHERE numero = ?"), {numero});
        // An absent numero gives an empty record, which the tests check with isEmpty.
        return q.next() ? q.record() : QSqlRecord();
    }

    QTemporaryDir dataFolder;
    QSqlDatabase db;
};

} // namespace

// numero counts from 1000 in file order. f_alta comes from the header date 15032027, giving
// 2027-03-15. F_NACI 03022021 becomes 2021-02-03, prov is the first two digits of xlocares 39075,
// giving 39, and grupoini is curso plus "A". Fields the file lacks (sexo, dni_mad) stay empty.
TEST_F(AdmissionImportTest, TwoStudentsOfTheNextYearBecomeTwoRows) {
    ASSERT_EQ(import(file(twoStudents())), 2);

    const QSqlRecord first = row(QStringLiteral("1000"));
    ASSERT_FALSE(first.isEmpty());
    const std::pair<const char*, const char*> expectedFirst[] = {
        {"codcen", "99000001"},
        {"anno", "2027"},
        {"grupoini", "P1A"},
        {"prov", "39"},
        {"f_alta", "2027-03-15"},
        {"matriculado", "N"},
        {"origen", "A"},
        {"dni", "12345678Z"},
        {"ape1", "Muñoz"},
        {"ape2", "García"},
        {"nomb", "Lucía"},
        {"curso", "P1"},
        {"F_NACI", "2021-02-03"},
        {"xlocares", "39075"},
        {"ecorreo", "familia@example.org"},
        {"sexo", ""},
        {"dni_mad", ""},
    };
    for (const auto& [column, value] : expectedFirst)
        EXPECT_EQ(first.value(QLatin1String(column)).toString(), QString::fromUtf8(value)) << column;

    // Digits only: no dni. No place of residence: no province.
    const QSqlRecord second = row(QStringLiteral("1001"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_EQ(second.value(QStringLiteral("dni")).toString(), QString());
    EXPECT_EQ(second.value(QStringLiteral("prov")).toString(), QString());
    EXPECT_EQ(second.value(QStringLiteral("grupoini")).toString(), QStringLiteral("I3A"));
    EXPECT_EQ(second.value(QStringLiteral("F_NACI")).toString(), QStringLiteral("2024-02-29"));
    EXPECT_EQ(second.value(QStringLiteral("anno")).toString(), QStringLiteral("2027"));
    EXPECT_EQ(second.value(QStringLiteral("matriculado")).toString(), QStringLiteral("N"));
    EXPECT_EQ(second.value(QStringLiteral("origen")).toString(), QStringLiteral("A"));
}

// With only 0002 and 0003 lines, even a letter-holding identifier gives no dni. Digits, a hyphen
// or Ñ alone give none either.
TEST_F(AdmissionImportTest, TheDniIsTheIdentifierOfTheFirstFieldsLineWhenItHoldsALetter) {
    const struct {
        QString identifier;
        QStringList codes;
        QString dni;
    } cases[] = {
        {QStringLiteral("12345678Z"), {QStringLiteral("0001")}, QStringLiteral("12345678Z")},
        {QStringLiteral("x1234567l"), {QStringLiteral("0001")}, QStringLiteral("x1234567l")},
        {QStringLiteral("123456789"), {QStringLiteral("0001")}, QString()},
        {QStringLiteral("1234-5678"), {QStringLiteral("0001")}, QString()},
        {QStringLiteral("12345678Z"), {QStringLiteral("0002"), QStringLiteral("0003")}, QString()},
        {QStringLiteral("Ñ2345678"), {QStringLiteral("0001")}, QString()}, // Ñ is no letter A to Z
    };
    // No cleanup between cases: each import replaces the previous case's row, so the student is
    // always numero 1000.
    for (const auto& c : cases) {
        QStringList lines = {header()};
        for (const QString& code : c.codes)
            lines.append(detail(c.identifier, code, QStringLiteral("valor")));
        ASSERT_EQ(import(file(lines)), 1) << c.identifier.toStdString();
        EXPECT_EQ(row(QStringLiteral("1000")).value(QStringLiteral("dni")).toString(), c.dni)
            << c.identifier.toStdString();
    }
    // comprobarIdent is true for "abc", and false for digits, spaces and punctuation only, and for
    // an empty string.
    EXPECT_TRUE(AdmissionImport::comprobarIdent(QStringLiteral("abc")));
    EXPECT_FALSE(AdmissionImport::comprobarIdent(QStringLiteral("12 34-5/")));
    EXPECT_FALSE(AdmissionImport::comprobarIdent(QString()));
}

// The layout promises no line end after the last line: a whole file is taken with it or without it.
TEST_F(AdmissionImportTest, AWholeFileIsTakenWithOrWithoutItsLastLineEnd) {
    QStringList endsInDate = twoStudents().mid(0, 6);
    endsInDate.append(
        detail(QStringLiteral("000123456"), QStringLiteral("0006"), QStringLiteral("29022024")));
    QStringList endsInHeader = twoStudents();
    endsInHeader.append(header());
    const struct {
        const char* name;
        QByteArray contents;
        int students;
    } cases[] = {
        {"CR LF after every line", file(twoStudents()), 2},
        {"LF after every line", tz::sys::toWindows1252(twoStudents().join(u'\n') + u'\n'), 2},
        {"no line end after an empty last value", unended(twoStudents()), 2},
        {"no line end after a whole birth date", unended(endsInDate), 2},
        {"no line end after a header", unended(endsInHeader), 2},
        {"blank lines after the last", unended(twoStudents() + QStringList{QString(), QStringLiteral("  ")}),
         2},
        {"one student, no line end", unended(twoStudents().mid(0, 8)), 1},
    };
    // The last student's row is numero 999 + students (1000 for one, 1001 for two); the table is
    // emptied before the next case.
    for (const auto& c : cases) {
        EXPECT_EQ(import(c.contents), c.students) << c.name;
        const QSqlRecord last = row(QString::number(999 + c.students));
        EXPECT_FALSE(last.isEmpty()) << c.name;
        tz::db::run(db, QStringLiteral("DELETE FROM vdradmision"));
    }
    // The value on an unended last line is taken whole.
    import(unended(twoStudents().mid(0, 8)));
    EXPECT_EQ(row(QStringLiteral("1000")).value(QStringLiteral("ecorreo")).toString(),
              QStringLiteral("familia@example.org"));
}

// A student lists only the fields it has: the file is taken whatever the order of its students, and
// the last one may end at an earlier field than the others (here, without an e-mail line).
TEST_F(AdmissionImportTest, TheOrderOfTheStudentsNeverRefusesTheFile) {
    // The first student's seven field lines; withoutEmail has no 0002 and no 0021 line.
    const QStringList withEmail = twoStudents().mid(1, 7);
    const QStringList withoutEmail = {
        detail(QStringLiteral("000123456"), QStringLiteral("0001"), QStringLiteral("Pérez")),
        detail(QStringLiteral("000123456"), QStringLiteral("0003"), QStringLiteral("Hugo")),
        detail(QStringLiteral("000123456"), QStringLiteral("0004"), QStringLiteral("I3")),
        detail(QStringLiteral("000123456"), QStringLiteral("0006"), QStringLiteral("29022024")),
    };
    const struct {
        const char* name;
        QStringList students;
        const char* first;  // nomb of numero 1000
        const char* second; // nomb of numero 1001
        const char* hugo;   // the numero of the student without e-mail
    } cases[] = {
        {"the one without e-mail last", withEmail + withoutEmail, "Lucía", "Hugo", "1001"},
        {"the one without e-mail first", withoutEmail + withEmail, "Hugo", "Lucía", "1000"},
    };
    // Each order is tried with and without a final line end; numbering follows file order and nomb
    // comes from the 0003 line.
    for (const auto& c : cases) {
        for (const QByteArray& contents :
             {file(QStringList{header()} + c.students), unended(QStringList{header()} + c.students)}) {
            ASSERT_EQ(import(contents), 2) << c.name;
            EXPECT_EQ(rows(), (QStringList{QStringLiteral("2027 1000 ") + QString::fromUtf8(c.first),
                                           QStringLiteral("2027 1001 ") + QString::fromUtf8(c.second)}))
                << c.name;
            const QSqlRecord hugo = row(QString::fromLatin1(c.hugo));
            EXPECT_EQ(hugo.value(QStringLiteral("ecorreo")).toString(), QString()) << c.name;
            EXPECT_EQ(hugo.value(QStringLiteral("F_NACI")).toString(), QStringLiteral("2024-02-29"))
                << c.name;
            tz::db::run(db, QStringLiteral("DELETE FROM vdradmision"));
        }
    }
}

// A cut at a line end, or inside a text value, cannot be told from a whole file: what the import
// says (how many students, the last one's name, a last line without its line end) shows it to
// whoever imported the file.
TEST_F(AdmissionImportTest, TheImportSaysHowManyStudentsAndWhichCameLast) {
    const QByteArray whole = file(twoStudents());
    const QStringList firstStudent = twoStudents().mid(0, 8);
    QStringList cutInEmail = firstStudent;
    // chop(8) drops "mple.org", leaving a last value that looks whole but lacks its line end.
    cutInEmail.last().chop(8);
    QStringList nameless = {header(),
                            detail(QStringLiteral("X0000003"), QStringLiteral("0004"), QStringLiteral("P2"))};
    const struct {
        const char* name;
        QByteArray contents;
        int students;
        // lastStudent is nomb, ape1 and ape2 with absent parts left out, then the identifier in
        // brackets. With no names it is the identifier alone, e.g. "Pérez (000123456)" or
        // "X0000003".
        QString last;
        bool unended;
    } cases[] = {
        {"a whole file", whole, 2, QStringLiteral("Pérez (000123456)"), false},
        {"cut at a line end inside the last student", file(twoStudents().mid(0, 10)), 2,
         QStringLiteral("Pérez (000123456)"), false},
        {"cut at a line end after the first student", file(firstStudent), 1,
         QStringLiteral("Lucía Muñoz García (12345678Z)"), false},
        {"cut inside the last value", unended(cutInEmail), 1,
         QStringLiteral("Lucía Muñoz García (12345678Z)"), true},
        {"cut between the last line's CR and LF", whole.chopped(1), 2, QStringLiteral("Pérez (000123456)"),
         false},
        {"blank lines after the last", unended(twoStudents() + QStringList{QString(), QStringLiteral("  ")}),
         2, QStringLiteral("Pérez (000123456)"), false},
        {"a last student without a name", unended(nameless), 1, QStringLiteral("X0000003"), true},
    };
    for (const auto& c : cases) {
        // Only a last line without its line end sets lastLineUnended; dropping just the final LF
        // of a CR LF, or blank lines after the last, does not.
        const AdmissionSummary told = admit(c.contents);
        EXPECT_EQ(told.students, c.students) << c.name;
        EXPECT_EQ(told.lastStudent, c.last) << c.name;
        EXPECT_EQ(told.lastLineUnended, c.unended) << c.name;
        const QString message = AdmissionImport::doneMessage(told, kYear);
        EXPECT_TRUE(message.startsWith(QStringLiteral("Datos de archivo de admisión grabados"))) << c.name;
        EXPECT_TRUE(message.contains(c.last)) << c.name;
        EXPECT_EQ(message.contains(QStringLiteral("no termina en salto de línea")), c.unended) << c.name;
        tz::db::run(db, QStringLiteral("DELETE FROM vdradmision"));
    }

    // One student takes the singular "alumno", and the warning sentence follows only when the last
    // line is unended.
    EXPECT_EQ(AdmissionImport::doneMessage({2, QStringLiteral("Pérez (000123456)"), false}, kYear),
              QStringLiteral("Datos de archivo de admisión grabados: 2 alumnos (curso 2026/2027). Último "
                             "alumno del archivo: Pérez (000123456)."));
    EXPECT_EQ(AdmissionImport::doneMessage({1, QStringLiteral("X0000003"), true}, kYear),
              QStringLiteral("Datos de archivo de admisión grabados: 1 alumno (curso 2026/2027). Último "
                             "alumno del archivo: X0000003.\nLa última línea del archivo no termina en "
                             "salto de línea: compruebe que el archivo llegó completo y que los datos de "
                             "ese último alumno están enteros."));
}

// The rows of earlier years and this year's earlier import go; this year's rows numbered otherwise,
// and the next year's, stay.
TEST_F(AdmissionImportTest, AnImportReplacesThisYearsEarlierImport) {
    // The import removes the 2025 and 2026 rows and this year's 1000 and 1007. It keeps 2027 2001
    // and the 2028 row. The new 1001 has an empty nomb because the second student has no 0003
    // line.
    addRow(QStringLiteral("2025"), QStringLiteral("1000"), QStringLiteral("de hace dos cursos"));
    addRow(QStringLiteral("2026"), QStringLiteral("2000"), QStringLiteral("del curso pasado"));
    addRow(QStringLiteral("2027"), QStringLiteral("1000"), QStringLiteral("importación anterior"));
    addRow(QStringLiteral("2027"), QStringLiteral("1007"), QStringLiteral("importación anterior"));
    addRow(QStringLiteral("2027"), QStringLiteral("2001"), QStringLiteral("alta a mano"));
    addRow(QStringLiteral("2028"), QStringLiteral("1000"), QStringLiteral("del curso siguiente"));

    ASSERT_EQ(import(file(twoStudents())), 2);
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("2027 1000 Lucía"), QStringLiteral("2027 1001 "),
                                   QStringLiteral("2027 2001 alta a mano"),
                                   QStringLiteral("2028 1000 del curso siguiente")}));
}

// A file that is not this centre's, not of the next school year or that does not read whole changes
// nothing in the table.
TEST_F(AdmissionImportTest, ARefusedFileLeavesTheTableAsItWas) {
    QStringList badDate = twoStudents();
    badDate.append(detail(QStringLiteral("X0000003"), QStringLiteral("0006"), QStringLiteral("31022021")));
    QStringList unknownCode = twoStudents();
    unknownCode.insert(4, detail(QStringLiteral("12345678Z"), QStringLiteral("0022"), QStringLiteral("x")));
    QStringList shortLine = twoStudents();
    shortLine.insert(2, QStringLiteral("2 demasiado corta"));
    QStringList laterBadHeader = twoStudents();
    laterBadHeader.insert(5, header(kCentre, QStringLiteral("15-03-27")));
    // Cut files that show it: inside a line (before its field code, inside a birth date, inside the
    // first or a later header), with or without a line end.
    const QByteArray whole = file(twoStudents());
    const QByteArray cutInLine = whole.left(whole.size() - 5);
    const QByteArray cutInDate = unended(
        twoStudents().mid(0, 10) +
        QStringList{detail(QStringLiteral("000123456"), QStringLiteral("0006"), QStringLiteral("2902"))});
    // left(12) keeps "1", the centre and three date digits, and the import reports that a later
    // header does not reach column 17.
    const QByteArray cutInLaterHeader = unended(twoStudents() + QStringList{header().left(12)});

    const struct {
        const char* name;
        QByteArray contents;
        QString message; // the whole message, or the start of it
    } cases[] = {
        {"another centre", file(QStringList{header(QStringLiteral("99000002"))} + twoStudents().mid(1)),
         QStringLiteral("No son los datos del centro")},
        {"this school year", file({header(kCentre, QStringLiteral("15032027"), QStringLiteral("2026"))}),
         QStringLiteral("No son los datos del curso académico")},
        {"two years ahead", file({header(kCentre, QStringLiteral("15032027"), QStringLiteral("2028"))}),
         QStringLiteral("No son los datos del curso académico")},
        {"year not a number", file({header(kCentre, QStringLiteral("15032027"), QStringLiteral("20a7"))}),
         QStringLiteral("Línea 1 del archivo de admisión: el año de admisión «20a7» no es un número")},
        {"no header", file(twoStudents().mid(1)), QStringLiteral("El archivo de admisión no empieza")},
        {"empty file", QByteArray(), QStringLiteral("El archivo de admisión no empieza")},
        {"birth date", file(badDate),
         QStringLiteral("Línea 13 del archivo de admisión: la fecha de nacimiento «31022021»")},
        {"field code", file(unknownCode),
         QStringLiteral("Línea 5 del archivo de admisión: el código de dato")},
        {"short line", file(shortLine), QStringLiteral("Línea 3 del archivo de admisión: la línea no llega")},
        {"admission date", file(laterBadHeader),
         QStringLiteral("Línea 6 del archivo de admisión: la fecha de admisión «15-03-27»")},
        {"cut inside a line", cutInLine,
         QStringLiteral("El archivo de admisión está cortado: su última línea (la 12) queda a medias: la "
                        "línea no llega a la columna 30.")},
        {"cut inside a line, line end kept",
         file(twoStudents().mid(0, 11) +
              QStringList{detail(QStringLiteral("000123456"), QStringLiteral("0021"), QString()).left(28)}),
         QStringLiteral("El archivo de admisión está cortado: su última línea (la 12) queda a medias")},
        {"cut inside a birth date", cutInDate,
         QStringLiteral("El archivo de admisión está cortado: su última línea (la 11) queda a medias: la "
                        "fecha de nacimiento «2902» no llega a sus 8 cifras.")},
        {"cut inside the header", header().left(15).toLatin1(),
         QStringLiteral("El archivo de admisión está cortado: su última línea (la 1) queda a medias: la "
                        "cabecera no llega a la columna 21.")},
        {"cut inside a later header", cutInLaterHeader,
         QStringLiteral("El archivo de admisión está cortado: su última línea (la 13) queda a medias: la "
                        "cabecera no llega a la columna 17.")},
        {"short birth date inside the file",
         file(QStringList{
             header(), detail(QStringLiteral("X0000003"), QStringLiteral("0006"), QStringLiteral("2902")),
             detail(QStringLiteral("X0000003"), QStringLiteral("0007"), QStringLiteral("Calle"))}),
         QStringLiteral("Línea 2 del archivo de admisión: la fecha de nacimiento «2902» no llega")},
        {"header only", file({header()}), QStringLiteral("El archivo de admisión no tiene ningún alumno")},
        {"header and blank lines", file({header(), QString(), QStringLiteral("   ")}),
         QStringLiteral("El archivo de admisión no tiene ningún alumno")},
    };
    // Before each case a 2026 row and a 2027 row are seeded and snapshot. An AdmissionError whose
    // message starts as expected must be thrown, and the table must equal the snapshot afterwards.
    for (const auto& c : cases) {
        addRow(QStringLiteral("2026"), QStringLiteral("1000"), QStringLiteral("del curso pasado"));
        addRow(QStringLiteral("2027"), QStringLiteral("1000"), QStringLiteral("importación anterior"));
        const QStringList before = rows();
        try {
            import(c.contents);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const AdmissionError& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << c.name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(rows(), before) << c.name;
        tz::db::run(db, QStringLiteral("DELETE FROM vdradmision"));
    }
}

TEST_F(AdmissionImportTest, AMissingFileIsSaidAndChangesNothing) {
    addRow(QStringLiteral("2027"), QStringLiteral("1000"), QStringLiteral("importación anterior"));
    // A missing file raises tz::Error, and this year's earlier row survives.
    EXPECT_THROW(
        AdmissionImport::admision(db, dataFolder.filePath(QStringLiteral("no-existe.txt")), kCentre, kYear),
        tz::Error);
    EXPECT_EQ(rows(), QStringList{QStringLiteral("2027 1000 importación anterior")});
}
