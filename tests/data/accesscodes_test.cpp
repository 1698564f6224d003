/*
 * Tests CodigosAcceso, which keeps, for each centre, a list of up to four yearly entries made by
 * cifra. ponCentro sets a centre's list, guarda writes the whole set to a file, and the path
 * constructor reads a file back. When the text is out of format, the constructor throws tz::Error
 * naming the line and the path. comprueba(centre, word, year index) answers whether the word
 * matches that year's entry. The tests build files through guarda or by hand, reload them, and
 * check the answers, the permissions the file keeps and the error messages.
 */
#include "data/accesscodes.h"
#include "platform/sys/error.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

using tz::data::CodigosAcceso;

namespace {

// Writes raw bytes, so the reader can be fed text that guarda would never produce. ASSERT_TRUE
// inside a void helper returns only from this helper, so a failed open shows up later as a read
// error in the test.
void writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

// Gives the message of the tz::Error that loading the file throws, or an empty string when the
// load succeeds. Each bad-format case can then be checked by its text alone.
QString errorOf(const QString& path) {
    try {
        CodigosAcceso codes(path);
    } catch (const tz::Error& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(AccessCodes, AWrittenFileIsReadBackAndChecksEachYearsCode) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("codigos.ini"));
    // Built without a path, so nothing is read before the centres are set.
    CodigosAcceso codes;
    codes.ponCentro(QStringLiteral("99000001"),
                    {CodigosAcceso::cifra(QStringLiteral("cero")),
                     CodigosAcceso::cifra(QStringLiteral("uno")), CodigosAcceso::cifra(QStringLiteral("dos")),
                     CodigosAcceso::cifra(QStringLiteral("tres"))});
    // The empty first entry leaves year 0 of this centre without a code; comprueba must then
    // reject it, even for an empty word.
    codes.ponCentro(QStringLiteral("37000002"), {{}, CodigosAcceso::cifra(QStringLiteral("ñandú, 1"))});
    codes.guarda(path);
    // Every user of the program reads the file.
    const auto shared = QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther;
    // Only the group and other bits are compared, so the owner bits that the umask gives do not
    // matter. The file must be readable by group and others, but not writable by them.
    EXPECT_EQ(QFile::permissions(path) & shared, QFile::ReadGroup | QFile::ReadOther);

    const CodigosAcceso read(path);
    // centros() lists the centres in sorted order, not in the order ponCentro added them.
    EXPECT_EQ(read.centros(), (QStringList{QStringLiteral("37000002"), QStringLiteral("99000001")}));
    const QStringList words = {QStringLiteral("cero"), QStringLiteral("uno"), QStringLiteral("dos"),
                               QStringLiteral("tres")};
    // Each of the four words opens only its own year: word m against year n passes exactly when n
    // equals m, which makes 16 checks in all.
    for (int n = 0; n < 4; ++n)
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(read.comprueba(QStringLiteral("99000001"), words[m], n), n == m) << n << m;
    EXPECT_TRUE(read.comprueba(QStringLiteral("37000002"), QStringLiteral("ñandú, 1"), 1));
    EXPECT_FALSE(read.comprueba(QStringLiteral("37000002"), QString(), 0)); // a year without code
    // A centre that is not in the file answers false rather than throwing.
    EXPECT_FALSE(read.comprueba(QStringLiteral("11111111"), QStringLiteral("uno"), 1));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // The file holds only the derived entries; none of the four words appears in it in UTF-8.
    for (const QString& word : words)
        EXPECT_FALSE(text.contains(word.toUtf8()));

    // Replacing a centre keeps the others and the permissions the administrator gave the file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // Loading, replacing one centre and saving again rewrites the file from the loaded state plus
    // the change.
    CodigosAcceso again(path);
    again.ponCentro(QStringLiteral("99000001"), {CodigosAcceso::cifra(QStringLiteral("nuevo"))});
    again.guarda(path);
    const CodigosAcceso replaced(path);
    EXPECT_TRUE(replaced.comprueba(QStringLiteral("99000001"), QStringLiteral("nuevo"), 0));
    // The new list has a single entry, so year 1 no longer exists for this centre and the old word
    // fails there.
    EXPECT_FALSE(replaced.comprueba(QStringLiteral("99000001"), QStringLiteral("uno"), 1));
    EXPECT_TRUE(replaced.comprueba(QStringLiteral("37000002"), QStringLiteral("ñandú, 1"), 1));
    // The owner read-write plus group read set above must survive guarda unchanged.
    EXPECT_EQ(QFile::permissions(path) & shared, QFile::ReadGroup);
}

TEST(AccessCodes, AFileWrittenByHandMayHaveCommentsBlankLinesAndWindowsLineEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("codigos.ini"));
    // The entry is written into the hand-made file as Latin-1, so cifra's output must survive that
    // conversion.
    const QByteArray entry = CodigosAcceso::cifra(QStringLiteral("4321")).toLatin1();
    writeFile(path, "\xEF\xBB\xBF; centros de la zona\r\n\r\n# otro comentario\r\n[ 99000001 ]\r\n"
                    "  codigo3 = " +
                        entry + "  \r\n");
    const CodigosAcceso codes(path);
    // Key codigo3 reaches year index 2, because keys count from 1 and comprueba's year counts from
    // 0. Blanks around the bracketed centre, the key and the value are ignored, and so are the CR
    // line ends and the leading bytes.
    EXPECT_TRUE(codes.comprueba(QStringLiteral("99000001"), QStringLiteral("4321"), 2));
}

// A file that is not an access-codes file says so, and where; it never answers "wrong code".
TEST(AccessCodes, AFileOutOfTheFormatSaysWhatAndWhere) {
    QTemporaryDir dir;
    const QByteArray entry = CodigosAcceso::cifra(QStringLiteral("1")).toLatin1();
    const struct {
        const char* name;
        QByteArray contents;
        const char* says;
    } cases[] = {
        {"picture", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "no es un fichero de texto"},
        {"not UTF-8", "[99000001]\ncodigo1=\xff\xfe\n", "no es un fichero de texto"},
        {"empty", "", "no tiene ningún centro"},
        {"only comments", "; nada\n# nada\n", "no tiene ningún centro"},
        {"unclosed section", "[99000001\n", "línea 1, falta el «]»"},
        {"bad centre code", "[99-000]\n", "línea 1, entre corchetes debe ir un código de centro"},
        {"code before its centre", "codigo1=" + entry + "\n", "línea 1, el código está antes"},
        {"fifth code", "[99000001]\ncodigo5=" + entry + "\n", "línea 2, la clave debe ser codigo1"},
        {"plain code", "[99000001]\ncodigo1=123456\n", "línea 2, el valor no tiene la forma «sal:hash»"},
        {"code twice", "[99000001]\ncodigo1=" + entry + "\ncodigo1=" + entry + "\n",
         "línea 3, codigo1 ya estaba en el centro 99000001"},
        {"centre twice", "[99000001]\n\n[99000001]\n", "línea 3, el centro 99000001 ya estaba"},
        {"stray text", "[99000001]\nsin igual\n", "línea 2, se esperaba"},
    };
    // Each case gets a file named after it, so the test can check that the message names that
    // path.
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.contents);
        const QString message = errorOf(path);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << c.name << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(path)) << c.name;
        // Every format message carries this text as well, whatever the fault.
        EXPECT_TRUE(message.contains(QStringLiteral("tizanova-codigos"))) << c.name;
    }
    // A missing file fails with a read message, not with a format one.
    EXPECT_TRUE(
        errorOf(dir.filePath(QStringLiteral("no-existe"))).startsWith(QStringLiteral("No se puede leer")));
}
