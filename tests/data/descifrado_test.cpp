/*
 * Tests descifrado, which deciphers the tables a school receives. The tests cover the hash and
 * key-derivation primitives, and the per-value rule that decides whether a value is enciphered,
 * plain, malformed or under a wrong key. They also cover desencripta, the per-table pass that
 * rewrites values in place and counts failures per field in a Recuento, and importaDatosEscuela,
 * the full import. Settings come from the file that TIZANOVA_CONFIG names; several tests point it
 * at a copy with a key changed or removed, and each test restores it afterwards. Test values are
 * enciphered under the demo key and a fixed vector, so every expected text is known.
 */
#include "data/appsettings.h"
#include "data/descifrado.h"
#include "data/rutinas.h"
#include "data/schooldatabase.h"
#include "data/schooltables.h"
#include "data/tdmdatospersonales.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/sys/crypto.h"
#include "platform/sys/settings.h"
#include "platform/zip/zip.h"
#include "support/demoschool.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QSettings>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace tz;
using tz::data::SchoolDatabase;

namespace {

// One small demo school per test binary; its settings are the program's.
struct Demo {
    const demo::Summary& summary = test::demoSchool().summary();
    QByteArray key;
    Demo() {
        // Set in the constructor of the object that demoSchool creates on first use, so settings
        // point at the demo file before any test reads them.
        qputenv("TIZANOVA_CONFIG", summary.settingsFile.toUtf8());
        // The field key derived from the demo school's pass phrase and salt, used to encipher the
        // test values.
        key = demo::fieldKey(summary.secrets.passPhrase, summary.secrets.salt);
    }
};

Demo& demoSchool() {
    // A function-local static, built on the first call and shared by every test in the binary.
    static Demo instance;
    return instance;
}

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// A fixed 16-byte vector, so enciphering the same text always gives the same result.
const QByteArray kVector = hex("0102030405060708090a0b0c0d0e0f10");

// With prefixed false, the ENC: prefix is left out. For "Ana" the result is then 44 characters,
// which the rule still recognises.
QString encipher(const QString& plain, bool prefixed = true) {
    return demo::encipherField(plain, demoSchool().key, kVector, prefixed);
}

// Vector and cipher text of raw bytes, Base64 with the prefix: for plaintexts the server never sends.
QString encipherBytes(const QByteArray& plain, bool keepPadding = true) {
    // Enciphers raw bytes under the demo key, so a test can produce plaintexts that are not UTF-8
    // or that end in a chosen byte.
    QByteArray cipher = sys::crypto::aes256CbcEncrypt(plain, demoSchool().key, kVector);
    if (!keepPadding)
        cipher.chop(16); // the block of padding that PKCS #7 added to a whole block
    return QStringLiteral("ENC:") + QString::fromLatin1((kVector + cipher).toBase64());
}

// ENC: followed by the Base64 of a given number of fixed bytes, to make lengths that are not a
// vector plus whole blocks.
QString base64Prefixed(int bytes) {
    return QStringLiteral("ENC:") + QString::fromLatin1(QByteArray(bytes, '\x42').toBase64());
}

// Base fixture: checks that the demo key exists and prepares the program's key before each test;
// TearDown points the settings back at the demo file.
class DescifradoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(demoSchool().key.isEmpty());
        // The key is prepared again for every test, because some tests forget it or change the
        // settings it comes from.
        descifrado::preparaClave();
    }
    void TearDown() override { qputenv("TIZANOVA_CONFIG", demoSchool().summary.settingsFile.toUtf8()); }
};

// Adds a data folder freshly extracted from the encrypted package and a school database kept in a
// separate work folder.
class SchoolImportTest : public DescifradoTest {
protected:
    void SetUp() override {
        DescifradoTest::SetUp();
        dataFolder = home.filePath(QStringLiteral("Data"));
        workFolder = home.filePath(QStringLiteral("work"));
        QDir().mkpath(workFolder);
        zip::extractAll(demoSchool().summary.aesPackage, demoSchool().summary.secrets.aesPassword,
                        dataFolder);
        // The database lives apart from the data folder, so files written by the import can be
        // told apart from the delivered ones.
        db = SchoolDatabase::open(workFolder);
    }
    void TearDown() override {
        db = QSqlDatabase();
        SchoolDatabase::close();
        DescifradoTest::TearDown();
    }

    QTemporaryDir home;
    QString dataFolder;
    QString workFolder;
    QSqlDatabase db;
};

// Every file below `folder`, read whole.
QList<QPair<QString, QByteArray>> filesBelow(const QString& folder) {
    // Hidden files and subfolders are included; files that cannot be opened are skipped.
    QList<QPair<QString, QByteArray>> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            out.append({file.fileName(), file.readAll()});
    }
    return out;
}

} // namespace

TEST(CipherPrimitives, MatchThePublishedTestVectors) {
    EXPECT_EQ(descifrado::sha256("abc").toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 4231, test case 2.
    EXPECT_EQ(descifrado::hmacSha256("Jefe", "what do ya want for nothing?").toHex(),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // RFC 7914, section 11.
    EXPECT_EQ(descifrado::pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    // 80000 iterations check the whole iteration loop, not just a single round.
    EXPECT_EQ(descifrado::pbkdf2Sha256("Password", "NaCl", 80000, 64).toHex(),
              "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
              "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(CipherPrimitives, DerivedKeyIsTheFirst32BytesAndTheVectorTheNext16) {
    const QByteArray salt = hex("a3f1c2d4e5b60718293a4b5c6d7e8f90");
    const QString phrase = QStringLiteral("Demostración Tizanova, año 2026.");
    const descifrado::ClaveDerivada derived = descifrado::derivaClave(phrase, salt);
    // The derivation is PBKDF2-SHA256 with 10000 rounds giving 48 bytes: bytes 0 to 31 form the
    // key and bytes 32 to 47 the vector.
    const QByteArray full = descifrado::pbkdf2Sha256(phrase.toUtf8(), salt, 10000, 48);
    EXPECT_EQ(derived.clave, full.left(32));
    EXPECT_EQ(derived.vector, full.mid(32));
    // The demo generator's key must be the program's key, or none of the enciphered test data
    // would decipher.
    EXPECT_EQ(derived.clave, demo::fieldKey(phrase, salt));
}

TEST_F(DescifradoTest, FieldValuesDecipherOrStayAsTheyCame) {
    using R = descifrado::Resultado;
    const QString ana44 = encipher(QStringLiteral("Ana"), false);
    // A 16-byte vector plus one padded block makes 32 bytes, which Base64 writes as 11 groups of
    // 4, that is 44 characters. One character fewer, and the unprefixed value is taken as plain.
    ASSERT_EQ(ana44.size(), 44);
    // Neither 0 nor 17 is a valid PKCS #7 padding length for 16-byte blocks, which runs from 1 to
    // 16, so these cases must come out as a wrong key.
    QByteArray padZero(16, 'A');
    padZero[15] = '\0';
    QByteArray padBig(16, 'A');
    padBig[15] = '\x11';
    const QByteArray otherKey =
        demo::fieldKey(QStringLiteral("Otra frase de paso de 32 letras!"), demoSchool().summary.secrets.salt);
    const QString longPlain = QStringLiteral("María del Carmen Fernández de la Peña y Villanueva");
    const struct {
        const char* name;
        QString in;
        QString out; // empty: unchanged
        R result;
    } cases[] = {
        {"prefixed", encipher(QStringLiteral("Ana")), QStringLiteral("Ana"), R::Descifrado},
        {"44 characters without the prefix", ana44, QStringLiteral("Ana"), R::Descifrado},
        {"blanks around, no prefix", QStringLiteral("  ") + ana44 + QStringLiteral(" "),
         QStringLiteral("Ana"), R::Descifrado},
        {"two blocks of UTF-8", encipher(QStringLiteral("Ñúñez-Fernández García")),
         QStringLiteral("Ñúñez-Fernández García"), R::Descifrado},
        {"43 characters without the prefix", ana44.left(43), {}, R::Plano},
        {"short plain value", QStringLiteral("García"), {}, R::Plano},
        {"long plain value", longPlain, {}, R::Plano},
        {"blank after the prefix", QStringLiteral("ENC: ") + ana44, {}, R::Malformado},
        {"invalid Base64 after the prefix", QStringLiteral("ENC:%%%%not*base64%%%%"), {}, R::Malformado},
        {"a vector alone", base64Prefixed(16), {}, R::Malformado},
        {"17 bytes", base64Prefixed(17), {}, R::Malformado},
        {"31 bytes", base64Prefixed(31), {}, R::Malformado},
        {"a partial block after whole ones", base64Prefixed(16 + 16 + 5), {}, R::Malformado},
        {"last byte 0", encipherBytes(padZero, false), {}, R::ClaveIncorrecta},
        {"last byte 17", encipherBytes(padBig, false), {}, R::ClaveIncorrecta},
        {"not UTF-8", encipherBytes(QByteArray("\xff\xfe\xfd")), {}, R::ClaveIncorrecta},
        {"another key",
         demo::encipherField(QStringLiteral("Ana"), otherKey, kVector, true),
         {},
         R::ClaveIncorrecta},
    };
    // Every case checks the text, the kind of result, and that descifraCampo gives the same text.
    // A value that does not decipher comes back unchanged.
    for (const auto& c : cases) {
        const descifrado::Campo field = descifrado::descifraCampoDetallado(c.in);
        const QString expected = c.out.isEmpty() ? c.in : c.out;
        EXPECT_EQ(field.texto, expected) << c.name;
        EXPECT_EQ(field.resultado, c.result) << c.name;
        EXPECT_EQ(descifrado::descifraCampo(c.in), expected) << c.name;
    }
}

// The import deciphers the bytes of the table as they come; each value must fare as the value rule
// says, down to the blanks around it and the characters that are not ASCII.
TEST_F(DescifradoTest, TheImportTreatsEachValueAsTheValueRuleDoes) {
    // One unprefixed cipher text, reused with blanks, prefixes and stray characters around it.
    const QString cipher = encipher(QStringLiteral("Begoña"), false);
    const QStringList values{
        encipher(QStringLiteral("Ana")),
        cipher,
        QStringLiteral("  ") + cipher + QStringLiteral("\t"),
        cipher + QChar(0xA0), // a no-break space is trimmed like a blank
        QStringLiteral("ENC:") + cipher + QStringLiteral(" "),
        QStringLiteral(" ENC:") + cipher,
        QStringLiteral("ENC:ñ") + cipher,
        QStringLiteral("ñ") + cipher,
        encipherBytes(QByteArray("\xef\xbb\xbf"
                                 "Ana")), // a byte order mark is dropped
        encipherBytes(QByteArray("\xc3")),
        base64Prefixed(20),
        QStringLiteral("Núñez"),
        QStringLiteral("   "),
        // Enough good values that the failures above do not stop the import.
        encipher(QStringLiteral("Íñigo")),
        encipher(QStringLiteral("Luis")),
        encipher(QStringLiteral("Zoë")),
    };
    dbf::Table table;
    // Only nomb is filled in; the other fields of each record keep their default values.
    table.fields = data::layout(QStringLiteral("alumnos"));
    const int nomb = table.fieldIndex(QStringLiteral("nomb"));
    for (const QString& value : values) {
        dbf::Record row(table.fields.size());
        row[nomb] = value;
        table.records.append(row);
    }
    descifrado::Recuento count;
    // The table pass must give each value exactly what descifraCampoDetallado gives it, so the
    // expected texts come from the value rule itself.
    descifrado::desencripta(QStringLiteral("alumnos"), table, count);
    int failed = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const descifrado::Campo expected = descifrado::descifraCampoDetallado(values[i]);
        EXPECT_EQ(table.records[i][nomb].toString(), expected.texto) << i;
        // Only malformed and wrong-key results count as failures; plain values do not.
        failed += expected.resultado == descifrado::Resultado::Malformado ||
                  expected.resultado == descifrado::Resultado::ClaveIncorrecta;
    }
    // A direct check that the value ending in a no-break space deciphers, since the loop above
    // only compares the pass with the rule.
    EXPECT_EQ(descifrado::descifraCampo(values[3]), QStringLiteral("Begoña"));
    const auto field = std::find_if(count.campos.cbegin(), count.campos.cend(),
                                    [](const descifrado::RecuentoCampo& c) { return c.campo == u"nomb"; });
    ASSERT_NE(field, count.campos.cend());
    // The failure count for nomb must equal the failures the value rule predicts.
    EXPECT_EQ(field->fallidos(), failed);
    EXPECT_GT(failed, 0);
}

TEST_F(DescifradoTest, DecipheringBeforeTheKeyIsPreparedPreparesIt) {
    // After olvidaClave, the key is not ready; descifraCampo prepares it on first use.
    descifrado::olvidaClave();
    EXPECT_FALSE(descifrado::claveLista());
    EXPECT_EQ(descifrado::descifraCampo(encipher(QStringLiteral("Ana"))), QStringLiteral("Ana"));
    EXPECT_TRUE(descifrado::claveLista());
}

TEST_F(DescifradoTest, TeacherRowsFollowTheIdentityNumberRule) {
    // The constant that rutinas::encriptaCadena uses to scramble identity numbers in the old form.
    const quint8 constant = demoSchool().summary.secrets.scrambleConstant;
    const QString garcia = encipher(QStringLiteral("García"));
    const struct {
        const char* name;
        QString dni;
        QString expectedDni;
        QString expectedApe1;
    } cases[] = {
        {"plain", QStringLiteral("12345678Z"), QStringLiteral("12345678Z"), QStringLiteral("García")},
        {"scrambled", rutinas::encriptaCadena(QStringLiteral("23456789A"), constant),
         QStringLiteral("23456789A"), QStringLiteral("García")},
        {"enciphered", encipher(QStringLiteral("34567890B")), QStringLiteral("34567890B"),
         QStringLiteral("García")},
        {"enciphered, not readable", encipher(QStringLiteral("ABCDEFGHI")),
         encipher(QStringLiteral("ABCDEFGHI")), QStringLiteral("García")},
        {"NIE", QStringLiteral("X1234567L"), QStringLiteral("X1234567L"), QStringLiteral("García")},
        {"empty", QString(), QString(), garcia},
        {"blank", QStringLiteral("   "), QStringLiteral("   "), garcia},
    };
    dbf::Table table;
    table.fields = data::layout(QStringLiteral("profedg"));
    const int dni = table.fieldIndex(QStringLiteral("dni"));
    const int ape1 = table.fieldIndex(QStringLiteral("ape1"));
    // Every row gets the same enciphered ape1. The cases expect it deciphered where the dni has
    // content, and left enciphered where the dni is empty or blank.
    for (const auto& c : cases) {
        dbf::Record row(table.fields.size());
        row[dni] = c.dni;
        row[ape1] = garcia;
        table.records.append(row);
    }
    descifrado::Recuento count;
    descifrado::desencripta(QStringLiteral("profedg"), table, count);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        EXPECT_EQ(table.records[i][dni].toString(), cases[i].expectedDni) << cases[i].name;
        EXPECT_EQ(table.records[i][ape1].toString(), cases[i].expectedApe1) << cases[i].name;
    }
    // Each value that needed decoding counts once: the scrambled and the enciphered number deciphered,
    // the enciphered one that is no number unreadable.
    ASSERT_EQ(count.dniIlegibles().size(), 1);
    const descifrado::RecuentoCampo& dniCount = count.dniIlegibles().first();
    EXPECT_EQ(dniCount.campo, QStringLiteral("dni"));
    EXPECT_EQ(dniCount.descifrados, 2);
    EXPECT_EQ(dniCount.ilegibles, 1);
    EXPECT_EQ(dniCount.claveIncorrecta, 0);
    // The one unreadable number is the only failure in the whole count.
    EXPECT_EQ(count.fallidos(), 1);
}

// Only numbers in the old scrambled form need the scramble constant: a school whose numbers come plain
// or enciphered reads them without Cifrado/ConstanteDni, and the count tells whether scrambled ones
// came (the settings check then asks for the constant).
TEST_F(DescifradoTest, OnlyScrambledIdentityNumbersNeedTheScrambleConstant) {
    // The copy's name carries the process id, and the scope guard deletes it on any exit from the
    // test.
    const QString settings = QDir::temp().filePath(
        QStringLiteral("sin-constante-%1.conf").arg(QCoreApplication::applicationPid()));
    QFile::remove(settings);
    ASSERT_TRUE(QFile::copy(demoSchool().summary.settingsFile, settings));
    const auto removeSettings = qScopeGuard([&] { QFile::remove(settings); });
    qputenv("TIZANOVA_CONFIG", settings.toUtf8());
    {
        QSettings file(settings, QSettings::IniFormat);
        // The QSettings is scoped, so the key is removed from the file before the pass reads the
        // settings.
        file.remove(QLatin1String(data::settings::kScrambleConstant));
    }
    const quint8 constant = demoSchool().summary.secrets.scrambleConstant;

    dbf::Table table;
    table.fields = data::layout(QStringLiteral("profedg"));
    const int dni = table.fieldIndex(QStringLiteral("dni"));
    for (const QString& value : {QStringLiteral("12345678Z"), encipher(QStringLiteral("34567890B"))}) {
        dbf::Record row(table.fields.size());
        row[dni] = value;
        table.records.append(row);
    }
    descifrado::Recuento count;
    descifrado::desencripta(QStringLiteral("profedg"), table, count);
    EXPECT_EQ(table.records[1][dni].toString(), QStringLiteral("34567890B"));
    // Neither value is in the old scrambled form, so no constant is read and hayDesordenados stays
    // false.
    EXPECT_FALSE(count.hayDesordenados());

    dbf::Record scrambled(table.fields.size());
    scrambled[dni] = rutinas::encriptaCadena(QStringLiteral("23456789A"), constant);
    table.records.append(scrambled);
    // One scrambled row makes the same pass need the missing constant, which fails with a
    // SettingError naming that key.
    try {
        descifrado::Recuento again;
        descifrado::desencripta(QStringLiteral("profedg"), table, again);
        ADD_FAILURE() << "a scrambled number was read without the constant";
    } catch (const sys::SettingError& e) {
        EXPECT_EQ(e.key(), QLatin1String(data::settings::kScrambleConstant));
    }

    // Once the constant is set in the copied settings, the scrambled row, at index 2, reads as the
    // plain number.
    sys::Settings::setValue(QLatin1String(data::settings::kScrambleConstant), QString::number(constant));
    descifrado::Recuento withConstant;
    descifrado::desencripta(QStringLiteral("profedg"), table, withConstant);
    EXPECT_EQ(table.records[2][dni].toString(), QStringLiteral("23456789A"));
    EXPECT_TRUE(withConstant.hayDesordenados());
}

TEST_F(DescifradoTest, PlainValuesGetTheirPlainWidthsBack) {
    for (const char* file : {"Alumnos.dbf", "halumnos.dbf", "Profedg.dbf", "Grupos.dbf", "historia.dbf"}) {
        // A copy of the delivered table, so the shared summary stays as delivered.
        dbf::Table table = demoSchool().summary.deliveredTables.value(QLatin1String(file));
        const QString name = data::tableLayout(QLatin1String(file)).name;
        descifrado::Recuento count;
        descifrado::desencripta(name, table, count);
        // Deciphering must set each enciphered field's declared width back to its plain width.
        for (const data::EncipheredField& f : data::encipheredFields())
            if (f.table == name) {
                EXPECT_EQ(table.fields[table.fieldIndex(f.field)].length, f.plainWidth)
                    << file << " " << f.field.toStdString();
            }
    }
}

// Values of one field that do not decipher are counted for that field; when they are most of the
// field, the field is unusable and the import stops, naming it.
TEST_F(DescifradoTest, FailuresAreCountedPerFieldAndAFieldMostlyFailingStops) {
    const QByteArray otherKey =
        demo::fieldKey(QStringLiteral("Otra frase de paso de 32 letras!"), demoSchool().summary.secrets.salt);
    enum class Stop { No, Key };
    const struct {
        const char* name;
        const char* file;
        const char* field;
        double share; // of the rows with a value, from the first
        bool notUtf8; // else enciphered under another key
        Stop stop;
    } cases[] = {
        {"two values not UTF-8", "Alumnos.dbf", "ape1", 0.0, true, Stop::No},
        {"a few values under another key", "Alumnos.dbf", "nomb", 0.1, false, Stop::No},
        {"half of a column under another key", "halumnos.dbf", "nom_mad", 0.5, false, Stop::No},
        {"most of a column under another key", "historia.dbf", "numero", 0.6, false, Stop::Key},
        {"a whole column under another key", "Alumnos.dbf", "ape2", 1.0, false, Stop::Key},
        {"teachers' numbers under another key", "Profedg.dbf", "dni", 1.0, false, Stop::Key},
    };
    for (const auto& c : cases) {
        const QString file = QLatin1String(c.file);
        const QString field = QLatin1String(c.field);
        const QString tableName = data::tableLayout(file).name;
        dbf::Table table = demoSchool().summary.deliveredTables.value(file);
        // Delivered and plain tables hold the same rows in the same order, so one index reaches
        // both.
        const dbf::Table& plain = *demoSchool().summary.plainTables.constFind(file);
        const int column = table.fieldIndex(field);
        QList<int> rows;
        // Only rows whose plain value is not blank count, and the share is taken from the first of
        // them.
        for (int r = 0; r < table.records.size(); ++r)
            if (!plain.records[r][column].toString().trimmed().isEmpty())
                rows.append(r);
        // For example, a share of 0.6 over 50 rows with values gives int(30.0) = 30 failing
        // values. The not-UTF-8 case always uses 2.
        const int failing = c.notUtf8 ? 2 : int(rows.size() * c.share);
        // Every case needs at least two failing values.
        ASSERT_GE(failing, 2) << c.name;
        for (int i = 0; i < failing; ++i)
            table.records[rows[i]][column] =
                c.notUtf8
                    ? encipherBytes(QByteArray("\xff\xfe\xfd"))
                    : demo::encipherField(plain.records[rows[i]][column].toString(), otherKey, kVector, true);
        const QString badValue = table.records[rows[0]][column].toString();

        descifrado::Recuento count;
        try {
            // Half a column under another key still lets the pass go on, while 0.6 and more stop
            // it. The Profedg dni case stops with ClaveCamposIncorrecta, because those numbers are
            // enciphered rather than scrambled.
            descifrado::desencripta(tableName, table, count);
            EXPECT_EQ(c.stop, Stop::No) << c.name << ": the import went on";
        } catch (const descifrado::ClaveCamposIncorrecta& e) {
            EXPECT_EQ(c.stop, Stop::Key) << c.name << ": " << e.what();
            // The message gives the table, the field, the failing values and the count of rows
            // with a value.
            EXPECT_TRUE(e.message().contains(QStringLiteral("tabla %1, campo %2: fallan %3 de %4 valores")
                                                 .arg(tableName, field)
                                                 .arg(failing)
                                                 .arg(rows.size())))
                << c.name << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QStringLiteral("«Cifrado/FraseClave»"))) << e.what();
            continue;
        }
        // conFallos lists only the fields that had failures, so only the altered field may appear.
        const QList<descifrado::RecuentoCampo> failures = count.conFallos();
        ASSERT_EQ(failures.size(), 1) << c.name;
        EXPECT_EQ(failures[0].tabla, tableName) << c.name;
        EXPECT_EQ(failures[0].campo, field) << c.name;
        EXPECT_EQ(failures[0].fallidos(), failing) << c.name;
        EXPECT_EQ(failures[0].total(), rows.size()) << c.name;
        EXPECT_TRUE(count.informe().contains(
            QStringLiteral("- tabla %1, campo %2: %3 valores").arg(tableName, field).arg(failing)))
            << c.name << ": " << count.informe().toStdString();
        // The failed values stay as they came; the others of the field are plain.
        EXPECT_EQ(table.records[rows[0]][column].toString(), badValue) << c.name;
        // Compared as QVariant, so the deciphered value must match the plain one in type as well
        // as in text.
        EXPECT_EQ(table.records[rows.last()][column], plain.records[rows.last()][column]) << c.name;
    }
}

// Identity numbers scrambled under another constant than the server's are readable in no form: they
// are counted as such, and stop the import when they are most of the field.
TEST_F(DescifradoTest, IdentityNumbersUnderAnotherScrambleConstantAreUnreadable) {
    const demo::Summary& summary = demoSchool().summary;
    const QString settings =
        QDir::temp().filePath(QStringLiteral("constante-%1.conf").arg(QCoreApplication::applicationPid()));
    QFile::remove(settings);
    ASSERT_TRUE(QFile::copy(summary.settingsFile, settings));
    const auto removeSettings = qScopeGuard([&] { QFile::remove(settings); });
    qputenv("TIZANOVA_CONFIG", settings.toUtf8());
    // XOR with 0x40 flips one bit, so the settings' constant differs from the one the delivered
    // numbers were scrambled with.
    sys::Settings::setValue(QLatin1String(data::settings::kScrambleConstant),
                            QString::number(summary.secrets.scrambleConstant ^ 0x40));

    const dbf::Table& plain = *summary.plainTables.constFind(QStringLiteral("Profedg.dbf"));
    const int dni = plain.fieldIndex(QStringLiteral("dni"));
    int scrambled = 0;
    // Counts the teachers whose numbers the demo delivers scrambled.
    for (const demo::DniForm form : summary.dniForms)
        scrambled += form == demo::DniForm::Scrambled;
    ASSERT_GT(scrambled, 0);

    // As delivered: a few scrambled numbers among enciphered and plain ones.
    dbf::Table delivered = summary.deliveredTables.value(QStringLiteral("Profedg.dbf"));
    descifrado::Recuento count;
    descifrado::desencripta(QStringLiteral("profedg"), delivered, count);
    ASSERT_EQ(count.dniIlegibles().size(), 1);
    // Under the wrong constant, every scrambled number is unreadable, while the enciphered and
    // plain numbers still read.
    EXPECT_EQ(count.dniIlegibles()[0].ilegibles, scrambled);
    EXPECT_TRUE(count.informe().contains(
        QStringLiteral(
            "- tabla profedg, campo dni: %1 valores (números de identificación que no se pueden leer)")
            .arg(scrambled)))
        << count.informe().toStdString();

    // Every number scrambled: the teachers cannot be identified.
    dbf::Table allScrambled = plain;
    // Every number is scrambled with the server's constant, while the settings still hold the
    // flipped one.
    for (dbf::Record& row : allScrambled.records)
        row[dni] = demo::scramble(row[dni].toString(), summary.secrets.scrambleConstant);
    descifrado::Recuento none;
    try {
        descifrado::desencripta(QStringLiteral("profedg"), allScrambled, none);
        ADD_FAILURE() << "the import went on";
    } catch (const descifrado::DniIlegibles& e) {
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("No se han podido leer los números de identificación (DNI) de los profesores "
                           "(tabla profedg, campo dni: fallan %1 de %1 valores)")
                .arg(plain.records.size())))
            << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("«Cifrado/ConstanteDni»"))) << e.what();
        EXPECT_TRUE(e.message().contains(settings)) << e.what();
    }
}

TEST_F(SchoolImportTest, AWrongKeyStopsTheStartAndLoadsNothingPersonal) {
    const struct {
        const char* name;
        const char* key;
        QString value;
    } cases[] = {
        {"pass phrase", data::settings::kFieldPassPhrase, QStringLiteral("Otra frase de paso de 32 letras!")},
        {"salt", data::settings::kFieldSalt, QStringLiteral("00112233445566778899aabbccddeeff")},
    };
    for (const auto& c : cases) {
        const QString settings = home.filePath(QStringLiteral("wrong.conf"));
        // QFile::copy does not overwrite an existing file, so the previous case's copy is removed
        // first.
        QFile::remove(settings);
        ASSERT_TRUE(QFile::copy(demoSchool().summary.settingsFile, settings));
        qputenv("TIZANOVA_CONFIG", settings.toUtf8());
        sys::Settings::setValue(QLatin1String(c.key), c.value);
        // Forgetting the key makes the import derive it again from the changed settings.
        descifrado::olvidaClave();
        try {
            descifrado::importaDatosEscuela(dataFolder);
            ADD_FAILURE() << c.name << ": the import went on";
        } catch (const descifrado::ClaveCamposIncorrecta& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("«Cifrado/FraseClave»")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("«Cifrado/Sal»")));
            EXPECT_TRUE(e.message().contains(settings));
        }
        // After the failed import, the work database must hold none of the personal tables.
        QSqlQuery personal =
            db::run(db, QStringLiteral("SELECT name FROM sqlite_master WHERE name IN "
                                       "('alumnos', 'halumnos', 'profedg', 'grupos', 'historia')"));
        EXPECT_FALSE(personal.next()) << c.name << ": " << personal.value(0).toString().toStdString();
    }
}

TEST_F(SchoolImportTest, EveryEncipheredFieldArrivesPlainAndNoNameIsLeftOnDisk) {
    const demo::Summary& summary = demoSchool().summary;
    const QStringList personalFiles = data::personalTableFiles();

    // What the server delivers in clear outside the personal tables (the centre's name, the village...)
    // may stay: it is the baseline.
    QByteArray baseline;
    for (const auto& [path, bytes] : filesBelow(dataFolder))
        if (!personalFiles.contains(QFileInfo(path).fileName(), Qt::CaseInsensitive))
            baseline += bytes;

    const descifrado::Importacion import = descifrado::importaDatosEscuela(dataFolder);
    // The import reports how many tables it brought in.
    EXPECT_EQ(import.tablas.tables, 38) << "with the record and school-book numbers";
    EXPECT_EQ(import.recuento.fallidos(), 0) << import.recuento.informe().toStdString();
    EXPECT_GT(import.recuento.descifrados(), 0);

    // Field by field, the imported values are the plain ones.
    for (const data::EncipheredField& f : data::encipheredFields()) {
        const dbf::Table& plain = *summary.plainTables.constFind(data::tableLayout(f.table).file);
        const int column = plain.fieldIndex(f.field);
        // Rows are read in insertion order, so row n must match plain record n.
        QSqlQuery q = db::run(db, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid")
                                      .arg(db::checkedIdentifier(f.field), db::checkedIdentifier(f.table)));
        int row = 0;
        while (q.next()) {
            ASSERT_LT(row, plain.records.size());
            EXPECT_EQ(q.value(0).toString(), plain.records[row][column].toString())
                << f.table.toStdString() << "." << f.field.toStdString() << " row " << row;
            ++row;
        }
        EXPECT_EQ(row, plain.records.size()) << f.table.toStdString();
    }

    TDMDatosPersonales personal(db, dataFolder);
    // The load also deletes the personal files; none may be found, whether by findTable in any
    // letter case or by its exact name.
    const QStringList failures = personal.cargaDatoPersonales(summary.tutorDni, summary.schoolYear);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    for (const QString& file : personalFiles)
        EXPECT_TRUE(dbf::findTable(dataFolder, file).isEmpty() && !QFile::exists(dataFolder + u'/' + file))
            << file.toStdString();

    // The names of the people, each in every encoding a file could hold it.
    QSet<QString> names;
    for (const char* file : {"Alumnos.dbf", "halumnos.dbf"}) {
        const dbf::Table& table = *summary.plainTables.constFind(QLatin1String(file));
        for (const dbf::Record& r : table.records)
            for (const char* field : {"ape1", "ape2", "nomb", "nom_pad", "nom_mad"})
                names.insert(r[table.fieldIndex(QLatin1String(field))].toString());
    }
    const dbf::Table& teachers = *summary.plainTables.constFind(QStringLiteral("Profedg.dbf"));
    for (const dbf::Record& r : teachers.records)
        names.insert(r[teachers.fieldIndex(QStringLiteral("ape1"))].toString());
    int checked = 0;
    QList<QPair<QString, QByteArray>> files = filesBelow(dataFolder) + filesBelow(workFolder);
    for (const QString& name : std::as_const(names)) {
        // Each name as UTF-8, Latin-1 and the raw bytes of its UTF-16 data.
        const QList<QByteArray> forms{
            name.toUtf8(), name.toLatin1(),
            QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2)};
        // Names shorter than 4 characters, or found in the baseline in any form, are skipped,
        // because they could match bytes that have nothing to do with the person.
        if (name.size() < 4 || std::any_of(forms.begin(), forms.end(),
                                           [&](const QByteArray& b) { return baseline.contains(b); }))
            continue;
        ++checked;
        for (const auto& [path, bytes] : files)
            for (const QByteArray& form : forms)
                EXPECT_FALSE(bytes.contains(form)) << name.toStdString() << " in " << path.toStdString();
    }
    // At least 50 names must really be searched for, so the skipping cannot empty the check.
    EXPECT_GT(checked, 50);
    EXPECT_FALSE(files.isEmpty());
}
