/*
 * Tests the demo-school generator and the catalogue of school tables it writes. The DemoSchool
 * fixture generates one 40-student school with seed 7 once per suite and unpacks its AES package
 * and its plain ZIP package into two folders. The tests compare those files, the Summary the
 * generator returns, the settings and access-codes files and the exchange folder with each other
 * and with the layouts from data::tableLayout. In Summary, plainTables hold the tables before
 * personal fields are altered, and deliveredTables what the packages carry. Some tests generate
 * further schools in the suite's folder, and unzip and 7z are run as outside processes.
 */
#include "data/accesscodes.h"
#include "data/appsettings.h"
#include "data/rutinas.h"
#include "data/schooltables.h"
#include "demo-school/demoschool.h"
#include "platform/db/zippeddatabase.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/crypto.h"
#include "platform/sys/files.h"
#include "platform/sys/settings.h"
#include "platform/sys/windows1252.h"
#include "platform/zip/zip.h"
#include "supportplans/plandatabase.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

using namespace tz;

// Readable failure messages.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
using namespace Qt::StringLiterals;

namespace {

// Deciphers a personal field the way the program's start-up does; nothing when it is not enciphered.
std::optional<QString> decipher(const QString& value, const QByteArray& key) {
    QString base64;
    // A value with the «ENC:» prefix is Base64 after the prefix. A bare value counts as enciphered
    // only from 44 characters, the Base64 of 32 bytes: a 16-byte IV plus one 16-byte block.
    if (value.startsWith(u"ENC:"_s)) {
        base64 = value.mid(4);
    } else {
        base64 = value.trimmed();
        if (base64.size() < 44)
            return std::nullopt;
    }
    // Aborting on a bad character means plain text such as a name is not taken as cipher text.
    const auto decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The first 16 bytes are the IV and the rest the cipher text, so 16 bytes or fewer cannot be a
    // value.
    if (!decoded || decoded.decoded.size() <= 16)
        return std::nullopt;
    // A failed decryption yields nothing, which the caller turns into a visible placeholder.
    const auto plain = sys::crypto::aes256CbcDecrypt(decoded.decoded.mid(16), key, decoded.decoded.left(16));
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

// The headers are compared first, then values cell by cell. Only the first differing cell is
// reported, naming its row and field. A differing record count stops the helper through ASSERT_EQ.
void expectSameTable(const dbf::Table& actual, const dbf::Table& expected, const QString& name) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(actual.version, expected.version);
    EXPECT_EQ(actual.lastUpdate, expected.lastUpdate);
    EXPECT_EQ(actual.languageDriverName, expected.languageDriverName);
    EXPECT_EQ(actual.fields, expected.fields);
    ASSERT_EQ(actual.records.size(), expected.records.size());
    for (qsizetype r = 0; r < actual.records.size(); ++r) {
        for (qsizetype c = 0; c < actual.fields.size(); ++c) {
            const QVariant& a = actual.records[r][c];
            const QVariant& e = expected.records[r][c];
            if (a != e) {
                ADD_FAILURE() << "row " << r << " field " << actual.fields[c].name.toStdString() << ": read «"
                              << a.toString().toStdString() << "», written «" << e.toString().toStdString()
                              << "»";
                return;
            }
        }
    }
}

// Waits up to 60 seconds and returns -1 on a timeout or a crash, otherwise the exit code. A
// missing program also ends in -1, as waitForFinished fails.
int run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Names match without regard to case. An unknown name gives a default-constructed Field.
dbf::Field fieldOf(const QString& table, const QString& name) {
    for (const dbf::Field& f : data::layout(table)) {
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    }
    return {};
}

// The start-up takes an identity number whose characters 3 to 5 are digits as plain.
bool readableDni(const QString& value) {
    // mid(2, 3) takes the characters at indices 2 to 4. For «12345678Z» that is «345», readable; a
    // value shorter than 5 characters fails the size check.
    const QString middle = value.mid(2, 3);
    return middle.size() == 3 &&
           std::all_of(middle.begin(), middle.end(), [](QChar c) { return c.isDigit(); });
}

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

// The members of the packages in order: the 72 school table files, the optional ones, the memo file.
QStringList packageMembers(const demo::Summary& s) {
    // The order matters: the tests compare it with the archives' listings and use it to choose
    // what extractMembers unpacks.
    return data::schoolTableFiles() + s.optionalMembers + s.extraMembers;
}

// The demo school with 40 students, generated once for the suite and unpacked both ways.
class DemoSchool : public ::testing::Test {
protected:
    // Runs once for the whole suite, so every DemoSchool test reads the same generated files and
    // must not change them.
    static void SetUpTestSuite() {
        s_folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_folder->isValid());
        demo::Options options;
        options.outputFolder = s_folder->filePath(u"demo"_s);
        options.students = 40;
        options.seed = 7;
        s_summary = std::make_unique<demo::Summary>(demo::generate(options));
        // The AES package is unpacked whole. The ZIP one unpacks only the named members, in
        // package order.
        zip::extractAll(s_summary->aesPackage, s_summary->secrets.aesPassword, fromAes());
        zip::extractMembers(s_summary->zipPackage, s_summary->secrets.zipPassword, packageMembers(*s_summary),
                            fromZip());
    }
    static void TearDownTestSuite() {
        s_summary.reset();
        s_folder.reset();
    }

    static const demo::Summary& summary() { return *s_summary; }
    static QString fromAes() { return s_folder->filePath(u"enc"_s); }
    static QString fromZip() { return s_folder->filePath(u"zip"_s); }
    static QString scratch(const QString& name) { return s_folder->filePath(name); }

    // Tables are looked up by file name, so a table name such as «alumnos» is first mapped to its
    // file through tableLayout.
    static const dbf::Table& plain(const QString& table) {
        return s_summary->plainTables.find(data::tableLayout(table).file).value();
    }
    static const dbf::Table& delivered(const QString& table) {
        return s_summary->deliveredTables.find(data::tableLayout(table).file).value();
    }
    // Reads each record's value in the named field as text, in record order.
    static QStringList column(const dbf::Table& table, const QString& field) {
        QStringList values;
        const int c = table.fieldIndex(field);
        for (const dbf::Record& r : table.records)
            values << r[c].toString();
        return values;
    }

private:
    // Inline statics give one folder and one summary per suite. TearDownTestSuite frees the
    // summary before the folder that holds its files.
    static inline std::unique_ptr<QTemporaryDir> s_folder;
    static inline std::unique_ptr<demo::Summary> s_summary;
};

} // namespace

// --- the catalogue -------------------------------------------------------------------------------

TEST(SchoolTables, ListsTheSeventyTwoFilesInOrder) {
    // The catalogue lists 36 .dbf files and then their .mdx indexes in the same order.
    const QStringList& files = data::schoolTableFiles();
    ASSERT_EQ(files.size(), 72);
    EXPECT_EQ(files.first(), u"Alumnos.dbf"_s);
    EXPECT_EQ(files.at(35), u"lomcemh.dbf"_s);
    EXPECT_EQ(files.at(36), u"Alumnos.mdx"_s);
    EXPECT_EQ(files.last(), u"lomcemh.mdx"_s);
    for (int i = 0; i < 36; ++i)
        EXPECT_EQ(files.at(i + 36), files.at(i).chopped(4) + u".mdx"_s);
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()).size(), 72);
    EXPECT_EQ(data::optionalTableFiles(),
              (QStringList{u"vdrnumexp.dbf"_s, u"vdrlibescol.dbf"_s, u"lcra.dbf"_s, u"letracra.dbf"_s,
                           u"vdrnumexp.mdx"_s, u"vdrlibescol.mdx"_s, u"lcra.mdx"_s, u"letracra.mdx"_s}));
    EXPECT_EQ(data::personalTableFiles(),
              (QStringList{u"Alumnos.dbf"_s, u"Halumnos.dbf"_s, u"Profedg.dbf"_s, u"Grupos.dbf"_s,
                           u"vdrhorarios.dbf"_s, u"Alumnos.mdx"_s, u"Halumnos.mdx"_s, u"Profedg.mdx"_s,
                           u"Grupos.mdx"_s, u"vdrhorarios.mdx"_s}));
}

TEST(SchoolTables, LayoutsHaveTheDocumentedShape) {
    // Expected field count and header version byte of each layout, as the layouts define them.
    const struct {
        const char* table;
        int fields;
        quint8 version;
    } cases[] = {
        {"alumnos", 83, 0x03},      {"halumnos", 83, 0x03},
        {"profedg", 45, 0x03},      {"grupos", 12, 0x04},
        {"vdrhorarios", 15, 0x03},  {"historia", 30, 0x04},
        {"eval", 54, 0x03},         {"d_gene", 27, 0x04},
        {"vdrescudologo", 3, 0x83}, {"vdrinfcalificaciones", 4, 0x04},
        {"esopromo", 5, 0x04},      {"vdrnumexp", 5, 0x03},
        {"vdrlibescol", 2, 0x03},   {"lcra", 3, 0x03},
        {"letracra", 2, 0x03},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const data::TableLayout& layout = data::tableLayout(QString::fromLatin1(c.table));
        EXPECT_EQ(layout.fields.size(), c.fields);
        EXPECT_EQ(layout.version, c.version);
    }
    // Lookup ignores case and accepts a table name or a file name; a table outside the catalogue
    // throws Error.
    EXPECT_EQ(data::tableLayout(u"Profedg.DBF"_s).file, u"Profedg.dbf"_s);
    EXPECT_EQ(data::tableLayout(u"LCRA.DBF"_s).name, u"lcra"_s);
    EXPECT_THROW(data::tableLayout(u"evalorigen"_s), Error);
    // Widths of the plain fields that the memory copies fix (one less than the memory width).
    EXPECT_EQ(fieldOf(u"alumnos"_s, u"ap1_pad"_s).length, 25);
    EXPECT_EQ(fieldOf(u"alumnos"_s, u"observa"_s).length, 75);
    EXPECT_EQ(fieldOf(u"profedg"_s, u"codigo"_s).length, 8);
    EXPECT_EQ(fieldOf(u"vdrhorarios"_s, u"profesor"_s).length, 9);
    EXPECT_EQ(fieldOf(u"alumnos"_s, u"N_HER"_s).type, dbf::FieldType::Numeric);
}

TEST(SchoolTables, EncipheredFieldsHoldTheirWidestCipherText) {
    // Fixed key and IV bytes; only the length of the result is checked here.
    const QByteArray key(32, '\x11');
    const QByteArray iv(16, '\x22');
    for (const data::EncipheredField& e : data::encipheredFields()) {
        SCOPED_TRACE((e.table + u'.' + e.field).toStdString());
        const int width = fieldOf(e.table, e.field).length;
        // Three UTF-8 bytes per character is the most a Windows-1252 text takes; 254 caps the width.
        const int fitting = width == 254 ? 53 : e.plainWidth;
        // U+20AC takes three bytes in UTF-8, the widest a Windows-1252 character takes.
        const QString widest(fitting, QChar(0x20AC));
        EXPECT_LE(demo::encipherField(widest, key, iv, true).size(), width);
        EXPECT_GE(width, demo::encipherField(QString(e.plainWidth, u'9'), key, iv, true).size());
    }
    // The widths match that count: 6 characters give 18 bytes, padded to 32, plus 16 is 48 bytes,
    // 64 Base64 characters and 68 with «ENC:». 25 give 75, 80, 96, 128 and 132. 99 would exceed
    // 254, so 254 is the cap.
    EXPECT_EQ(data::cipherFieldWidth(6), 68);
    EXPECT_EQ(data::cipherFieldWidth(25), 132);
    EXPECT_EQ(data::cipherFieldWidth(99), 254);
}

// --- the package ---------------------------------------------------------------------------------

TEST_F(DemoSchool, PackagesHoldEveryTableFile) {
    const QStringList expected = packageMembers(summary());
    EXPECT_EQ(summary().optionalMembers, (QStringList{u"vdrnumexp.dbf"_s, u"vdrlibescol.dbf"_s,
                                                      u"vdrnumexp.mdx"_s, u"vdrlibescol.mdx"_s}));
    EXPECT_EQ(summary().extraMembers, QStringList{u"vdrescudologo.dbt"_s});
    // Both archives must list exactly the package members, in package order.
    for (const QString& archive : {summary().zipPackage, summary().aesPackage}) {
        SCOPED_TRACE(archive.toStdString());
        QStringList names;
        for (const zip::Entry& e : zip::list(archive))
            names << e.name;
        EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(summary().zipPackage, summary().outputFolder + u"/server/99000001/99000001DIA.zip"_s);
    EXPECT_EQ(summary().aesPackage, summary().outputFolder + u"/server/99000001/99000001DIA.enc"_s);
    // The areas hold the two subject files of the first S1 group's first evaluation, one line per
    // student with the grade at position 10, and their teachers teach that subject in the group.
    EXPECT_EQ(summary().secondaryGroup, u"S1A"_s);
    EXPECT_FALSE(summary().secondaryTutorDni.isEmpty());
    EXPECT_EQ(summary().secondaryTeachers.keys(), (QStringList{u"LC"_s, u"MA"_s}));
    EXPECT_EQ(QDir(summary().exchangeFolder + u"/areas"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              (QStringList{u"LC"_s, u"MA"_s}));
    for (const QString& code : {u"MA"_s, u"LC"_s}) {
        QFile subject(summary().exchangeFolder + u"/areas/%1/2026S1A1S1%1.csv"_s.arg(code));
        ASSERT_TRUE(subject.open(QIODevice::ReadOnly)) << code.toStdString();
        const QList<QByteArray> subjectLines = subject.readAll().split('\n');
        ASSERT_GT(subjectLines.size(), 1);
        // The text ends with «\n», so split leaves an empty last element, which is dropped.
        for (const QByteArray& line : subjectLines.mid(0, subjectLines.size() - 1)) {
            EXPECT_TRUE(line.endsWith(";\r"));
            EXPECT_EQ(line.count(';'), 11);
            // Index 9 is the tenth field, the grade.
            EXPECT_FALSE(line.split(';').at(9).isEmpty());
        }
    }
    // The specialist's grades of the tutor's group wait on the server: one line per student, EF set.
    QFile grades(summary().exchangeFolder + u"/2026P3A2P3.csv"_s);
    ASSERT_TRUE(grades.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = grades.readAll().split('\n');
    ASSERT_GT(lines.size(), 2);
    // The last empty element is dropped as above. Each line must have 54 separators and a
    // non-empty twentieth field.
    for (const QByteArray& line : lines.mid(0, lines.size() - 1)) {
        EXPECT_TRUE(line.endsWith(";\r"));
        EXPECT_EQ(line.count(';'), 54);
        EXPECT_FALSE(line.split(';').at(19).isEmpty());
    }
    EXPECT_TRUE(QDir(summary().dataFolder).exists());
    // Nothing of the staging is left behind.
    QStringList top =
        QDir(summary().outputFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    top.sort();
    EXPECT_EQ(top, (QStringList{u"Data"_s, u"admision"_s, u"codigos-acceso.ini"_s, u"server"_s,
                                u"tizanova.conf"_s}));
}

TEST_F(DemoSchool, TablesReadBackAsGeneratedFromBothPackages) {
    ASSERT_EQ(summary().deliveredTables.size(), 38);
    QList<data::TableLayout> layouts = data::schoolTableLayouts();
    // The two optional tables this school carries are added to the catalogue's layouts.
    layouts << data::tableLayout(u"vdrnumexp"_s) << data::tableLayout(u"vdrlibescol"_s);
    // Each table must read back from both unpacked folders exactly as delivered, with the
    // catalogue's field layout.
    for (const QString& folder : {fromAes(), fromZip()}) {
        for (const data::TableLayout& layout : std::as_const(layouts)) {
            const dbf::Table read = dbf::read(QDir(folder).filePath(layout.file));
            expectSameTable(read, summary().deliveredTables.value(layout.file), folder + u'/' + layout.file);
            EXPECT_EQ(read.fields, layout.fields);
        }
        // The index files are fixed 512-byte files that open with the generator's marker.
        const QByteArray index = sys::readFile(QDir(folder).filePath(u"Alumnos.mdx"_s));
        EXPECT_EQ(index.size(), 512);
        EXPECT_TRUE(index.startsWith("TIZANOVA-MDX"));
    }
}

TEST_F(DemoSchool, PackagesRefuseAWrongPassword) {
    // A wrong password must throw ZipError for both package kinds.
    EXPECT_THROW(
        zip::extractAll(summary().aesPackage, u"Paquete-AES_demo-2026-Valdorib"_s, scratch(u"bad1"_s)),
        zip::ZipError);
    EXPECT_THROW(zip::extractAll(summary().zipPackage, u"r_o_t_u_l_a_r_cuadernitO"_s, scratch(u"bad2"_s)),
                 zip::ZipError);
    // The failed extraction may leave the folder only if it stays empty.
    EXPECT_FALSE(QDir(scratch(u"bad1"_s)).exists() && !QDir(scratch(u"bad1"_s)).isEmpty());
}

TEST_F(DemoSchool, OutsideToolsReadThePackages) {
    const demo::DemoSecrets& secrets = summary().secrets;
    // unzip -t tests the archive with a password given on the command line. Exit code 0 comes only
    // with the right one.
    EXPECT_EQ(run(u"unzip"_s, {u"-t"_s, u"-P"_s, secrets.zipPassword, summary().zipPackage}), 0);
    EXPECT_NE(run(u"unzip"_s, {u"-t"_s, u"-P"_s, u"otra"_s, summary().zipPackage}), 0);
    EXPECT_NE(run(u"7z"_s, {u"t"_s, u"-pOtraClave"_s, summary().aesPackage}), 0);
    const QString out = scratch(u"7z"_s);
    // 7z extracts the AES package with its password. Each member must match byte for byte what
    // zip::extractAll produced.
    ASSERT_EQ(
        run(u"7z"_s, {u"x"_s, u"-y"_s, u"-p"_s + secrets.aesPassword, u"-o"_s + out, summary().aesPackage}),
        0);
    for (const QString& file : packageMembers(summary())) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(sys::readFile(QDir(out).filePath(file)), sys::readFile(QDir(fromAes()).filePath(file)));
    }
}

TEST_F(DemoSchool, PersonalFieldsDecipherWithTheSettings) {
    // The key comes from the settings file as the program will read it, not from the generator.
    QSettings settings(summary().settingsFile, QSettings::IniFormat);
    const QString phrase = settings.value(u"Cifrado/FraseClave"_s).toString();
    ASSERT_EQ(phrase.size(), 32);
    const QByteArray salt = QByteArray::fromHex(settings.value(u"Cifrado/Sal"_s).toByteArray());
    ASSERT_EQ(salt.size(), 16);
    // PBKDF2-SHA256 with 10000 iterations gives 48 bytes; the first 32 are the AES-256 key
    // decipher uses.
    const QByteArray key = sys::crypto::pbkdf2Sha256(phrase.toUtf8(), salt, 10000, 48).left(32);
    // The constant is read as one UTF-16 code unit and XORed with each character of a scrambled
    // value.
    const auto constant = char16_t(settings.value(u"Cifrado/ConstanteDni"_s).toInt());

    int prefixed = 0;
    int bare = 0;
    QMap<demo::DniForm, int> forms;
    for (const data::EncipheredField& e : data::encipheredFields()) {
        SCOPED_TRACE((e.table + u'.' + e.field).toStdString());
        const QStringList plainValues = column(plain(e.table), e.field);
        const QStringList sent = column(delivered(e.table), e.field);
        ASSERT_EQ(plainValues.size(), sent.size());
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const QString& value = sent[i];
            // An empty plain value must stay empty once delivered.
            if (plainValues[i].isEmpty()) {
                EXPECT_TRUE(value.isEmpty());
                continue;
            }
            // Identity numbers come in three forms chosen per value, recorded in dniForms. Plain
            // ones travel unchanged. Scrambled ones are XORed again with the constant, since XOR
            // undoes itself. Only the enciphered form reaches the decipher check below.
            if (e.rule == data::CipherRule::IdentityNumber) {
                const demo::DniForm form = summary().dniForms.value(plainValues[i]);
                ++forms[form];
                if (form == demo::DniForm::Plain) {
                    EXPECT_EQ(value, plainValues[i]);
                    continue;
                }
                if (form == demo::DniForm::Scrambled) {
                    QString back = value;
                    for (QChar& c : back)
                        c = QChar(char16_t(c.unicode() ^ constant));
                    EXPECT_EQ(back, plainValues[i]);
                    // A scrambled value must not pass readableDni, so start-up tells it apart from
                    // a plain one, and it must still fit Windows-1252.
                    EXPECT_FALSE(readableDni(value));
                    EXPECT_TRUE(sys::fitsWindows1252(value));
                    continue;
                }
                EXPECT_TRUE(value.startsWith(u"ENC:"_s));
                EXPECT_FALSE(readableDni(value));
            }
            // Other enciphered fields may travel with or without the prefix; both kinds are
            // counted.
            value.startsWith(u"ENC:"_s) ? ++prefixed : ++bare;
            // A failed decryption yields a placeholder that never equals a real value, so the
            // mismatch shows in the failure message.
            EXPECT_EQ(decipher(value, key).value_or(u"<no descifra>"_s), plainValues[i]);
        }
    }
    // Each encoding and each identity-number form must occur at least once, so no branch above
    // goes untested.
    EXPECT_GT(prefixed, 0);
    EXPECT_GT(bare, 0);
    EXPECT_GT(forms.value(demo::DniForm::Plain), 0);
    EXPECT_GT(forms.value(demo::DniForm::Scrambled), 0);
    EXPECT_GT(forms.value(demo::DniForm::Enciphered), 0);

    // Every other field travels as it is.
    for (auto it = summary().plainTables.cbegin(); it != summary().plainTables.cend(); ++it) {
        const dbf::Table& sentTable = summary().deliveredTables.value(it.key());
        const QString name = data::tableLayout(it.key()).name;
        for (qsizetype c = 0; c < sentTable.fields.size(); ++c) {
            const bool enciphered =
                std::any_of(data::encipheredFields().begin(), data::encipheredFields().end(),
                            [&](const data::EncipheredField& e) {
                                return e.table == name &&
                                       e.field.compare(sentTable.fields[c].name, Qt::CaseInsensitive) == 0;
                            });
            if (enciphered)
                continue;
            for (qsizetype r = 0; r < sentTable.records.size(); ++r)
                ASSERT_EQ(sentTable.records[r][c], it.value().records[r][c]) << it.key().toStdString();
        }
    }
}

TEST_F(DemoSchool, NoEncipheredNameOrPhoneTravelsInPlain) {
    // Given names and the phones of the students' parents only ever travel enciphered. Teachers'
    // given names travel plain in Profedg.dbf, so that file is left out. Short ASCII names
    // are left out too: four Base64 letters spell them by chance.
    QStringList secrets;
    for (const char* table : {"alumnos", "halumnos"}) {
        for (const char* field : {"nomb", "nom_pad", "nom_mad"}) {
            for (const QString& name :
                 column(plain(QString::fromLatin1(table)), QString::fromLatin1(field))) {
                // Empty names are skipped, and so are ASCII names of fewer than 6 characters, as
                // the comment above explains.
                if (!name.isEmpty() && (name.size() >= 6 || !isAscii(name)))
                    secrets << name;
            }
        }
    }
    // Phones are added whatever their length.
    for (const char* field : {"tfn_pad", "tfn_mad"})
        secrets << column(plain(u"alumnos"_s), QString::fromLatin1(field));
    secrets.removeAll(QString());
    secrets.removeDuplicates();
    // More than 40 distinct secrets make the search meaningful.
    ASSERT_GT(secrets.size(), 40);

    QList<std::pair<QString, QByteArray>> files;
    for (const QString& file : packageMembers(summary())) {
        if (file != u"Profedg.dbf")
            files.append({file, sys::readFile(QDir(fromAes()).filePath(file))});
    }
    for (const QString& secret : std::as_const(secrets)) {
        // The bytes are searched in Windows-1252, the encoding the tables hold text in.
        const QByteArray bytes = sys::toWindows1252(secret);
        for (const auto& [file, contents] : files)
            EXPECT_FALSE(contents.contains(bytes)) << secret.toStdString() << " in " << file.toStdString();
    }
}

TEST_F(DemoSchool, SettingsLetTheProgramSignIn) {
    // The previous value is kept and restored at the end, since other tests read the same
    // variable.
    const QByteArray previous = qgetenv("TIZANOVA_CONFIG");
    qputenv("TIZANOVA_CONFIG", summary().settingsFile.toUtf8());
    const demo::DemoSecrets& secrets = summary().secrets;
    namespace settings = data::settings;
    EXPECT_EQ(settings::serverHost(), u"127.0.0.1"_s);
    EXPECT_EQ(settings::serverPort(), 22);
    EXPECT_EQ(settings::packageZipPassword(), secrets.zipPassword);
    EXPECT_EQ(settings::packageAesPassword(), secrets.aesPassword);
    EXPECT_EQ(settings::packageAesPassword().size(), 30);
    EXPECT_EQ(settings::fieldPassPhrase(), secrets.passPhrase);
    EXPECT_EQ(settings::fieldSalt(), secrets.salt);
    EXPECT_EQ(settings::scrambleConstant(), secrets.scrambleConstant);
    EXPECT_EQ(settings::accessCodesFile(), summary().accessCodesFile);
    EXPECT_EQ(sys::Settings::text(QLatin1String(settings::kDataFolder)), summary().dataFolder);
    EXPECT_TRUE(settings::StartupCheck::run().ok()) << settings::StartupCheck::run().message().toStdString();
    // Passwords and access codes: no one but their owner reads these files.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(summary().settingsFile) & others, QFile::Permissions());
    EXPECT_EQ(QFile::permissions(summary().accessCodesFile) & others, QFile::Permissions());
    // A null value means the variable was unset before, so it is removed rather than set empty.
    if (previous.isNull())
        qunsetenv("TIZANOVA_CONFIG");
    else
        qputenv("TIZANOVA_CONFIG", previous);

    // codigoN holds the code of the school years whose start year leaves N-1 when divided by 4.
    const data::CodigosAcceso codes(summary().accessCodesFile);
    ASSERT_EQ(codes.centros(), QStringList{summary().centreCode});
    for (int n = 0; n < 4; ++n) {
        // Each entry is «salt:hash» in hex. The hash is PBKDF2-SHA256 of the code with 100000
        // iterations and 32 bytes, and the next code must not match it.
        const QStringList parts = codes.entrada(summary().centreCode, n).split(u':');
        ASSERT_EQ(parts.size(), 2);
        const QByteArray salt = QByteArray::fromHex(parts[0].toLatin1());
        const QByteArray hash = QByteArray::fromHex(parts[1].toLatin1());
        EXPECT_EQ(salt.size(), 16);
        EXPECT_EQ(sys::crypto::pbkdf2Sha256(secrets.accessCodes[n].toUtf8(), salt, 100000, 32), hash);
        EXPECT_NE(sys::crypto::pbkdf2Sha256(secrets.accessCodes[(n + 1) % 4].toUtf8(), salt, 100000, 32),
                  hash);
    }
    // 2026-12-13 falls in the year starting 2026, and 2026 mod 4 is 2. 2024-08-31 still belongs to
    // the year starting 2023, mod 4 is 3. From 2024-09-01 the year starts 2024, giving 0.
    EXPECT_EQ(demo::accessCodeFor(secrets, QDate(2026, 12, 13)), secrets.accessCodes[2]);
    EXPECT_EQ(demo::accessCodeFor(secrets, QDate(2024, 8, 31)), secrets.accessCodes[3]);
    EXPECT_EQ(demo::accessCodeFor(secrets, QDate(2024, 9, 1)), secrets.accessCodes[0]);
}

TEST_F(DemoSchool, SchoolHasTheRolesAndYearsTheProgramNeeds) {
    const QString year = summary().schoolYear;
    EXPECT_EQ(year, u"2026/2027"_s);
    const dbf::Table& claves = plain(u"claves"_s);
    QMap<QString, std::pair<QString, QString>> keys;
    // Column 0 holds the key and columns 1 and 2 its two values.
    for (const dbf::Record& r : claves.records)
        keys.insert(r[0].toString(), {r[1].toString(), r[2].toString()});
    EXPECT_EQ(keys.value(u"LASTOPI1"_s).second, year);
    EXPECT_EQ(keys.value(u"XNUM"_s).first, summary().centreCode);
    // Only the presence of these keys is required, not their values.
    for (const char* key : {"OPTAST", "AMBITO", "CLIENTE", "VERFTP", "LASTBCK", "LASTBCK2", "LASTUPD"})
        EXPECT_TRUE(keys.contains(QString::fromLatin1(key))) << key;

    // Groups of four school years; the current year's tutors.
    const dbf::Table& grupos = plain(u"grupos"_s);
    const QStringList annos = column(grupos, u"anno"_s);
    EXPECT_EQ(QSet<QString>(annos.begin(), annos.end()),
              (QSet<QString>{u"2023"_s, u"2024"_s, u"2025"_s, u"2026"_s}));
    QMap<QString, QString> tutorOf;
    // Maps each current-year group's key to its tutor's identity number.
    for (const dbf::Record& r : grupos.records) {
        if (r[grupos.fieldIndex(u"anno"_s)] == u"2026"_s)
            tutorOf.insert(r[grupos.fieldIndex(u"clave"_s)].toString(),
                           r[grupos.fieldIndex(u"dni"_s)].toString());
    }
    EXPECT_EQ(tutorOf.value(summary().tutorGroup), summary().tutorDni);
    EXPECT_EQ(tutorOf.value(summary().mixedGroup), summary().mixedGroupTutorDni);
    EXPECT_TRUE(summary().preschoolGroup.startsWith(u'I'));
    // Neither the specialist nor the director is the tutor of any group.
    EXPECT_FALSE(tutorOf.values().contains(summary().specialistDni));
    EXPECT_FALSE(tutorOf.values().contains(summary().directorDni));

    // The mixed group holds pupils of two courses this year.
    const dbf::Table& historia = plain(u"historia"_s);
    QSet<QString> mixedCourses;
    QSet<QString> states;
    // Every status seen in historia is collected; at least A, F and T must occur.
    for (const dbf::Record& r : historia.records) {
        states.insert(r[historia.fieldIndex(u"estado"_s)].toString());
        if (r[historia.fieldIndex(u"anno"_s)] == year &&
            r[historia.fieldIndex(u"grupo"_s)] == summary().mixedGroup)
            mixedCourses.insert(r[historia.fieldIndex(u"curso"_s)].toString());
    }
    EXPECT_EQ(mixedCourses, (QSet<QString>{u"P1"_s, u"P2"_s}));
    EXPECT_TRUE(states.contains(u"A"_s) && states.contains(u"F"_s) && states.contains(u"T"_s));

    // The specialist teaches physical education in many groups; the director holds post 001.
    const dbf::Table& horarios = plain(u"vdrhorarios"_s);
    QSet<QString> specialistGroups;
    // Only the specialist's 2026 rows with task LEC count. Each must be EFI or PSI, across at
    // least five groups.
    for (const dbf::Record& r : horarios.records) {
        if (r[horarios.fieldIndex(u"profesor"_s)] == summary().specialistDni &&
            r[horarios.fieldIndex(u"anno"_s)] == u"2026"_s &&
            r[horarios.fieldIndex(u"tarea"_s)] == u"LEC"_s) {
            EXPECT_TRUE(r[horarios.fieldIndex(u"materia"_s)] == u"EFI"_s ||
                        r[horarios.fieldIndex(u"materia"_s)] == u"PSI"_s);
            specialistGroups.insert(r[horarios.fieldIndex(u"grupo"_s)].toString());
        }
    }
    EXPECT_GE(specialistGroups.size(), 5);
    const dbf::Table& cargos = plain(u"cargos"_s);
    QMap<QString, QString> posts;
    // Column 0 holds the post code and column 1 the holder's identity number.
    for (const dbf::Record& r : cargos.records)
        posts.insert(r[0].toString(), r[1].toString());
    EXPECT_EQ(posts.value(u"001"_s), summary().directorDni);
    EXPECT_EQ(posts.value(u"002"_s), summary().headOfStudiesDni);
    EXPECT_EQ(posts.value(u"003"_s), summary().secretaryDni);

    // Grades are grade codes, "**" or empty; measures include RE; accents and ñ in the names.
    const dbf::Table& eval = plain(u"eval"_s);
    const QSet<QString> gradeCodes{u""_s, u"IN"_s, u"SU"_s, u"BI"_s, u"NT"_s, u"SB"_s, u"**"_s};
    QSet<QString> measures;
    // Every value of these fields must be one of the grade codes above.
    for (const char* f : {"cno", "cso", "lco", "mao", "le1o", "le2o", "reo", "o1o"}) {
        const QStringList values = column(eval, QString::fromLatin1(f));
        for (const QString& v : values)
            EXPECT_TRUE(gradeCodes.contains(v)) << f << " " << v.toStdString();
    }
    // Values of the measure fields are pooled; RE must occur among them.
    for (const char* f : {"cnm", "lcm", "mam", "efm"}) {
        const QStringList values = column(eval, QString::fromLatin1(f));
        measures.unite(QSet<QString>(values.begin(), values.end()));
    }
    EXPECT_TRUE(measures.contains(u"RE"_s));
    const QString names =
        (column(plain(u"alumnos"_s), u"ape1"_s) + column(plain(u"alumnos"_s), u"nomb"_s)).join(u' ');
    EXPECT_TRUE(names.contains(u'ñ') || names.contains(u'Ñ'));
    EXPECT_TRUE(names.contains(u'á') || names.contains(u'é') || names.contains(u'í') || names.contains(u'ó'));
}

// Past years' individualised evaluation results, with partial results that the year-6 entry takes.
TEST_F(DemoSchool, HoldsIndividualisedEvaluationResultsOfPastYears) {
    EXPECT_FALSE(plain(u"Evaindi3"_s).records.isEmpty());
    const dbf::Table& sixth = plain(u"Evaindi6"_s);
    ASSERT_FALSE(sixth.records.isEmpty());
    for (const QString& field : {u"CMAT"_s, u"CLEN"_s, u"CCT"_s}) {
        for (const QString& value : column(sixth, field)) {
            // A whole grade is 0 to 10. A partial one is digit, comma and digit, such as «7,5»,
            // but not «0,0».
            const bool whole = value == u"10"_s || (value.size() == 1 && value.at(0).isDigit());
            const bool decimal = value.size() == 3 && value.at(0).isDigit() && value.at(1) == u',' &&
                                 value.at(2).isDigit() && value != u"0,0"_s;
            EXPECT_TRUE(whole || decimal) << value.toStdString();
        }
    }
}

TEST_F(DemoSchool, SameSeedGivesTheSameFiles) {
    // Same size as the fixture; only the seed and folder vary, and the AES package is unpacked
    // into «unpacked».
    const auto generate = [](const QString& folder, quint32 seed) {
        demo::Options options;
        options.outputFolder = folder;
        options.students = 40;
        options.seed = seed;
        const demo::Summary s = demo::generate(options);
        zip::extractAll(s.aesPackage, s.secrets.aesPassword, folder + u"/unpacked"_s);
        return s;
    };
    const demo::Summary again = generate(scratch(u"again"_s), 7);
    const demo::Summary other = generate(scratch(u"other"_s), 8);
    // Seed 7 must reproduce every package member and the access-codes file byte for byte. Seed 8
    // must change at least Alumnos.dbf.
    for (const QString& file : packageMembers(summary())) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(sys::readFile(scratch(u"again/unpacked/"_s) + file),
                  sys::readFile(QDir(fromAes()).filePath(file)));
    }
    EXPECT_EQ(sys::readFile(again.accessCodesFile), sys::readFile(summary().accessCodesFile));
    EXPECT_NE(sys::readFile(scratch(u"other/unpacked/Alumnos.dbf"_s)),
              sys::readFile(QDir(fromAes()).filePath(u"Alumnos.dbf"_s)));
}

TEST(DemoSchoolOptions, RefusesBadOptions) {
    QTemporaryDir folder;
    demo::Options options;
    options.outputFolder = folder.path();
    // Five students is refused, and then an empty output folder with a valid count.
    options.students = 5;
    EXPECT_THROW(demo::generate(options), Error);
    options.students = 40;
    options.outputFolder.clear();
    EXPECT_THROW(demo::generate(options), Error);
}

TEST(DemoSchoolDefault, DefaultSizeSchoolRoundTripsThroughThePlainZip) {
    QTemporaryDir folder;
    demo::Options options;
    options.outputFolder = folder.path();
    // Default options produce 300 students, and every catalogue table must round-trip through the
    // plain ZIP.
    const demo::Summary s = demo::generate(options);
    EXPECT_EQ(s.plainTables.value(u"Alumnos.dbf"_s).records.size(), 300);
    const QString out = folder.filePath(u"unpacked"_s);
    zip::extractMembers(s.zipPackage, s.secrets.zipPassword, packageMembers(s), out);
    for (const data::TableLayout& layout : data::schoolTableLayouts())
        expectSameTable(dbf::read(QDir(out).filePath(layout.file)), s.deliveredTables.value(layout.file),
                        layout.file);
}

TEST_F(DemoSchool, TheExchangeFolderHoldsThePreschoolFilesOfTheFirstEvaluation) {
    const dbf::Table& grades = plain(u"vdrinfevaluacion"_s);
    QMap<QString, int> gradeLines; // expected lines per file
    for (const dbf::Record& r : grades.records) {
        // Counts the 2026 first-evaluation rows per file. Names join year, group, «1» and course,
        // so each file should hold that many lines.
        if (r[grades.fieldIndex(u"anno"_s)] == u"2026"_s && r[grades.fieldIndex(u"eval"_s)] == u"1"_s)
            ++gradeLines[u"2026"_s + r[grades.fieldIndex(u"grupo"_s)].toString() + u"1"_s +
                         r[grades.fieldIndex(u"curso"_s)].toString() + u".csv"_s];
    }
    ASSERT_FALSE(gradeLines.isEmpty());
    // The preschool group's own file must be among them; its course is the group's first two
    // characters.
    EXPECT_TRUE(gradeLines.contains(u"2026"_s + summary().preschoolGroup + u"1"_s +
                                    summary().preschoolGroup.left(2) + u".csv"_s));
    const QDir env(summary().exchangeFolder);
    for (auto file = gradeLines.cbegin(); file != gradeLines.cend(); ++file) {
        QFile grade(env.filePath(file.key()));
        ASSERT_TRUE(grade.open(QIODevice::ReadOnly)) << file.key().toStdString();
        const QList<QByteArray> lines = grade.readAll().split('\n');
        // The trailing «\n» leaves one empty element, so size minus one is the number of lines.
        EXPECT_EQ(lines.size() - 1, file.value()); // every line ends in CR LF
        EXPECT_TRUE(lines.first().endsWith(";\r")) << lines.first().constData();
        EXPECT_EQ(lines.first().count(';'), 9);
        // Each grade file has an «_O» companion whose non-empty lines have 12 separators.
        QFile observations(env.filePath(QString(file.key()).replace(u".csv"_s, u"_O.csv"_s)));
        ASSERT_TRUE(observations.open(QIODevice::ReadOnly));
        for (const QByteArray& line : observations.readAll().split('\n'))
            EXPECT_TRUE(line.isEmpty() || line.count(';') == 12) << line.constData();
    }
}

// The tutor's group has its support plans on the server: three students enrolled, one in each plan
// type, two plans written, the recovery plan with its area plans.
TEST_F(DemoSchool, TheTutorsGroupHasItsSupportPlansOnTheServer) {
    const QString archive = summary().exchangeFolder + u"/PLAN_"_s + summary().tutorGroup + u".ABS"_s;
    QTemporaryDir scratch;
    const QString database = scratch.filePath(u"PLAN.ABS"_s);
    // The archive is copied out before opening, so the suite's generated file stays untouched.
    sys::copyFileAtomically(archive, database);
    supportplans::PlanDatabase plans;
    plans.abre(database, supportplans::PlanDatabase::Modo::SoloLectura);
    const QList<supportplans::Inscripcion> enrolled = plans.inscripciones();
    ASSERT_EQ(enrolled.size(), 3);
    QStringList types;
    for (const supportplans::Inscripcion& i : enrolled) {
        EXPECT_EQ(i.anno, u"2026"_s);
        types.append(i.clave);
    }
    // Enrolments come back in this order, and the checks below index them by position.
    EXPECT_EQ(types, (QStringList{u"102"_s, u"104"_s, u"103"_s}));
    // Only the first enrolment has a written plan of its type; the second has two area entries,
    // and the third has no plan.
    EXPECT_TRUE(plans.plan(u"2026"_s, enrolled[0].numero, u"102"_s));
    EXPECT_EQ(plans.materias(u"2026"_s, enrolled[1].numero).size(), 2);
    EXPECT_FALSE(plans.plan(u"2026"_s, enrolled[2].numero, u"103"_s));
}

// Every student who reached primary has a record per stage begun, under the law of its first year,
// and a school-book number; numbers are unique. Countries travel by their numeric code.
TEST_F(DemoSchool, HoldsRecordNumbersSchoolBooksAndNumericCountryCodes) {
    QSet<QString> students;
    for (const char* table : {"alumnos", "halumnos"})
        for (const QString& numero : column(plain(QString::fromLatin1(table)), u"numero"_s))
            students.insert(numero);
    const dbf::Table& records = plain(u"vdrnumexp"_s);
    ASSERT_FALSE(records.records.isEmpty());
    // withPrimary collects the students with a primary-stage record, later compared with those
    // holding a school book.
    QSet<QString> numbers, withPrimary;
    QSet<QString> laws;
    for (const dbf::Record& r : records.records) {
        const auto field = [&](const char* name) {
            return r.at(records.fieldIndex(QString::fromLatin1(name)));
        };
        const QString numero = field("NUMERO").toString();
        EXPECT_TRUE(students.contains(numero)) << numero.toStdString();
        const QString etapa = field("ETAPA").toString();
        ASSERT_TRUE(etapa == u"P"_s || etapa == u"S"_s) << etapa.toStdString();
        const QDate opened = field("F_EXP").toDate();
        // Every record opens on September 8 of its year.
        EXPECT_EQ(opened, QDate(opened.year(), 9, 8));
        // The law is the one rutinas::leyCurso gives for the first course of the stage in the
        // opening year.
        EXPECT_EQ(field("LEY").toString(), rutinas::leyCurso(etapa + u"1"_s, QString::number(opened.year())));
        laws.insert(field("LEY").toString());
        const QString n = field("N_EXP").toString();
        // The number starts with the opening year's last two digits, zero-padded, so 2024 gives
        // «24» and 2005 «05».
        EXPECT_TRUE(n.startsWith(QString::number(opened.year() % 100).rightJustified(2, u'0')))
            << n.toStdString();
        EXPECT_FALSE(numbers.contains(n)) << n.toStdString();
        numbers.insert(n);
        if (etapa == u"P"_s)
            withPrimary.insert(numero);
    }
    EXPECT_TRUE(laws.contains(u"5"_s) && laws.contains(u"6"_s));
    const dbf::Table& books = plain(u"vdrlibescol"_s);
    QSet<QString> booked, bookNumbers;
    for (const dbf::Record& r : books.records) {
        booked.insert(r.at(0).toString());
        const QString n = r.at(1).toString();
        // Book numbers are nine characters starting «SA », one per record with no repeats.
        EXPECT_EQ(n.size(), 9);
        EXPECT_TRUE(n.startsWith(u"SA "_s)) << n.toStdString();
        bookNumbers.insert(n);
    }
    // Exactly the students with a primary record have a book.
    EXPECT_EQ(booked, withPrimary);
    EXPECT_EQ(bookNumbers.size(), books.records.size());

    const QSet<QString> codes{u"724"_s, u"504"_s, u"642"_s, u"170"_s, u"218"_s, u"804"_s};
    QSet<QString> seen;
    for (const char* table : {"alumnos", "halumnos"})
        for (const char* field : {"nacion", "pai_nac", "nac_mad", "PAI_RES"})
            for (const QString& code :
                 column(plain(QString::fromLatin1(table)), QString::fromLatin1(field))) {
                // Every student's country field must hold one of the six codes.
                EXPECT_TRUE(codes.contains(code)) << field << " " << code.toStdString();
                seen.insert(code);
            }
    for (const char* field : {"NACION", "PAI_NAC"}) {
        const QStringList teachers = column(plain(u"profedg"_s), QString::fromLatin1(field));
        // Every teacher carries the same single code in both fields.
        EXPECT_EQ(QSet<QString>(teachers.begin(), teachers.end()), QSet<QString>{u"724"_s}) << field;
    }
    EXPECT_TRUE(seen.contains(u"724"_s));
    EXPECT_GT(seen.size(), 1) << "foreign students too";
    EXPECT_TRUE(summary().plainTables.contains(u"vdrnumexp.dbf"_s));
    EXPECT_FALSE(summary().plainTables.contains(u"lcra.dbf"_s)) << "not a rural grouped school";
}

// The rural grouped variant: the centre's type and name, its units and their letters in the package;
// every other table as in the ordinary school of the same seed.
TEST_F(DemoSchool, TheRuralGroupedVariantAddsItsUnitsAndChangesNothingElse) {
    // Same size and seed as the fixture, so only the rural grouped option differs.
    demo::Options options;
    options.outputFolder = scratch(u"cra"_s);
    options.students = 40;
    options.seed = 7;
    options.ruralGrouped = true;
    const demo::Summary cra = demo::generate(options);
    EXPECT_EQ(cra.centreName, u"CRA Virgen de la Peña"_s);
    const dbf::Table& centre = cra.plainTables.value(u"D_gene.dbf"_s);
    EXPECT_EQ(centre.records.at(0).at(centre.fieldIndex(u"tipo"_s)).toString(), u"021"_s);
    EXPECT_EQ(cra.optionalMembers,
              (QStringList{u"vdrnumexp.dbf"_s, u"vdrlibescol.dbf"_s, u"lcra.dbf"_s, u"letracra.dbf"_s,
                           u"vdrnumexp.mdx"_s, u"vdrlibescol.mdx"_s, u"lcra.mdx"_s, u"letracra.mdx"_s}));
    const QString unpacked = scratch(u"cra-unpacked"_s);
    zip::extractMembers(cra.zipPackage, cra.secrets.zipPassword, packageMembers(cra), unpacked);
    // The unit table must read back with the catalogue layout.
    const dbf::Table units = dbf::read(QDir(unpacked).filePath(u"lcra.dbf"_s));
    EXPECT_EQ(units.fields, data::layout(u"lcra"_s));
    QStringList unitRows;
    // Each unit row joins its three fields in order, as compared below.
    for (const dbf::Record& r : units.records)
        unitRows.append(r.at(0).toString() + u' ' + r.at(1).toString() + u' ' + r.at(2).toString());
    EXPECT_EQ(unitRows, (QStringList{u"01 Villanueva de la Peña S"_s, u"02 Valdehuesa S"_s,
                                     u"03 Castrillo de Arriba N"_s}));
    const dbf::Table letters = dbf::read(QDir(unpacked).filePath(u"letracra.dbf"_s));
    QStringList letterRows;
    for (const dbf::Record& r : letters.records)
        letterRows.append(r.at(0).toString() + r.at(1).toString());
    EXPECT_EQ(letterRows, (QStringList{u"01A"_s, u"01B"_s, u"01C"_s, u"01D"_s, u"02M"_s, u"03R"_s}));
    EXPECT_TRUE(summary().mixedGroup.endsWith(u'M'));

    // Every other table must hold the same records as the fixture's school. Only D_gene.dbf and
    // centros.dbf may differ.
    for (auto it = summary().plainTables.cbegin(); it != summary().plainTables.cend(); ++it) {
        if (it.key() == u"D_gene.dbf"_s || it.key() == u"centros.dbf"_s)
            continue;
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(cra.plainTables.value(it.key()).records == it.value().records);
    }
}
