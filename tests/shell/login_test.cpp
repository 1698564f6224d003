/*
 * Tests the centre sign-in window and the remembered session against a demo school. The demo is
 * built once per process, and a service code is added to its settings file before any window reads
 * them; each fixture test then opens a work database in its own temporary folder. Tests type into
 * the window with simulated keys and read its result, the messages collected in avisos and the
 * rows of trabajo.centroConectado. Access codes belong to a school year starting on 1 September,
 * so every window gets its day through setHoy. Some tests point the access-codes setting at other
 * files and set it back afterwards.
 */
#include "data/accesscodes.h"
#include "data/appsettings.h"
#include "data/schooldatabase.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/sys/settings.h"
#include "platform/ui/avisos.h"
#include "shell/sesioncentro.h"
#include "shell/tfrmusuarios.h"
#include "support/demoschool.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace tz;
using tz::data::SchoolDatabase;

namespace {

// The plain service code the tests type; the settings hold only its cifra form, and
// NoFileTheProgramWroteHoldsAnAccessCode checks that no written file holds this text.
const QString kServiceCode = QStringLiteral("246813");

// The demo's settings and hashed access codes, with a service code added; generated once.
struct Demo {
    // Gives the centre code, the plain secrets and the paths of the settings and codes files that
    // the tests use.
    const demo::Summary& summary = test::demoSchool(20).summary();
    // Points the config variable at the demo's settings file first, then stores the service code
    // through sys::Settings, encoded by cifra with a fixed 16-byte second argument.
    Demo() {
        qputenv("TIZANOVA_CONFIG", summary.settingsFile.toUtf8());
        sys::Settings::setValue(QLatin1String(data::settings::kServiceCode),
                                data::CodigosAcceso::cifra(kServiceCode, QByteArray(16, '\x5a')));
    }
};

// A function-local static: the demo and its service code are made on the first call, once per test
// process, and every test shares them.
Demo& demoSchool() {
    static Demo instance;
    return instance;
}

// 13 December 2026 falls in 2026/2027, index 2.
const QDate kDiciembre2026(2026, 12, 13);

class LoginTest : public ::testing::Test {
protected:
    // Calling demoSchool() first puts the demo's settings in place before the database opens; the
    // assertion ends the test if the demo has no centre code.
    void SetUp() override {
        ASSERT_FALSE(demoSchool().summary.centreCode.isEmpty());
        db = SchoolDatabase::open(work.path());
    }
    // The fixture drops its copy of the connection before SchoolDatabase::close, so it holds no
    // handle when the connection closes.
    void TearDown() override {
        db = QSqlDatabase();
        SchoolDatabase::close();
    }
    QString code(const QDate& day) const { return demo::accessCodeFor(demoSchool().summary.secrets, day); }
    QString centre() const { return demoSchool().summary.centreCode; }
    // Counts remembered sign-ins; gives -1 when the query yields no row, a value no test expects,
    // so a failed query shows as a mismatch.
    int rememberedRows() {
        QSqlQuery q = db::run(db, QStringLiteral("SELECT count(*) FROM trabajo.centroConectado"));
        return q.next() ? q.value(0).toInt() : -1;
    }
    // Types into the fields as a user does and presses Enter in the password field.
    static void type(Tfrmusuarios& window, const QString& centreText, const QString& codeText) {
        window.nombre1->clear();
        window.contra1->clear();
        QTest::keyClicks(window.nombre1, centreText);
        QTest::keyClicks(window.contra1, codeText);
        // Only Return in the password field submits; EnterInTheCentreFieldDoesNothing checks that
        // Return in the centre field does not.
        QTest::keyClick(window.contra1, Qt::Key_Return);
    }

    QTemporaryDir work;
    QSqlDatabase db;
    ScriptedAvisos avisos;
};

} // namespace

// The school year starts on 1 September, so 31 August 2024 still belongs to the year begun in
// 2023. The indexes fit a four-year cycle counted from 2024: 2023 gives 3, 2024 gives 0, 2025
// gives 1, and the year begun in 2026 gives 2.
TEST(YearIndex, ChangesOnTheFirstOfSeptember) {
    const struct {
        QDate day;
        int startYear;
        int index;
    } cases[] = {
        {QDate(2024, 8, 31), 2023, 3}, {QDate(2024, 9, 1), 2024, 0}, {QDate(2025, 8, 31), 2024, 0},
        {QDate(2025, 9, 1), 2025, 1},  {QDate(2027, 1, 1), 2026, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(data::annoInicioCurso(c.day), c.startYear) << c.day.toString().toStdString();
        EXPECT_EQ(data::indiceAnno(c.day), c.index) << c.day.toString().toStdString();
    }
}

TEST_F(LoginTest, WindowShowsTheCaptionsAndHidesThePassword) {
    Tfrmusuarios window(db);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Programa TIZANOVA"));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(window.Label1->text(), QStringLiteral("Centro:"));
    EXPECT_EQ(window.Label2->text(), QStringLiteral("Contraseña:"));
    EXPECT_EQ(window.Label1->buddy(), window.nombre1);
    EXPECT_EQ(window.Label2->buddy(), window.contra1);
    EXPECT_EQ(window.contra1->echoMode(), QLineEdit::Password);
    EXPECT_EQ(window.nombre1->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(window.BtnAceptar->text(), QStringLiteral("Aceptar"));
    EXPECT_EQ(window.RzBitBtn2->text(), QStringLiteral("Cancelar"));
    // A screen reader names each field by its label and each button by its caption.
    const auto spoken = [](QWidget* widget) {
        // A field's accessible name comes from its buddy label, so the caption with its colon is
        // what gets spoken.
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    EXPECT_EQ(spoken(window.nombre1), QStringLiteral("Centro:"));
    EXPECT_EQ(spoken(window.contra1), QStringLiteral("Contraseña:"));
    EXPECT_EQ(spoken(window.BtnAceptar), QStringLiteral("Aceptar"));
    EXPECT_EQ(spoken(window.RzBitBtn2), QStringLiteral("Cancelar"));
    // Tab order: the next widget in the focus chain that Tab stops at.
    const auto nextTabStop = [](QWidget* w) {
        // Starts at the widget after w, skips widgets without Tab focus, such as the labels, and
        // stops at the first one Tab reaches.
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    EXPECT_EQ(nextTabStop(window.nombre1), window.contra1);
    EXPECT_EQ(nextTabStop(window.contra1), window.BtnAceptar);
    EXPECT_EQ(nextTabStop(window.BtnAceptar), window.RzBitBtn2);
}

TEST_F(LoginTest, EachTypedPairGetsItsAnswer) {
    const QString right = code(kDiciembre2026);
    const QString otherYear = demoSchool().summary.secrets.accessCodes.at(0);
    // If the first year's code equalled December 2026's code, the "another year's code" case would
    // expect a right code to fail.
    ASSERT_NE(right, otherYear);
    const QString empty = QStringLiteral("Código de centro o contraseña vacíos");
    const QString wrong = QStringLiteral("Centro o contraseña incorrecto");
    // The window trims no blanks: a trailing blank in the code or a leading blank in the centre is
    // wrong, and a code of only blanks counts as wrong, not empty. The service user passes only
    // with the service code.
    const struct {
        const char* name;
        QString centre;
        QString code;
        Tfrmusuarios::Resultado result; // when the window closes
        QString message;                // when it stays
    } cases[] = {
        {"empty centre", {}, right, Tfrmusuarios::Resultado::Cancelado, empty},
        {"empty code", centre(), {}, Tfrmusuarios::Resultado::Cancelado, empty},
        {"wrong code", centre(), QStringLiteral("111111"), Tfrmusuarios::Resultado::Cancelado, wrong},
        {"another year's code", centre(), otherYear, Tfrmusuarios::Resultado::Cancelado, wrong},
        {"trailing blank", centre(), right + u' ', Tfrmusuarios::Resultado::Cancelado, wrong},
        {"leading blank in the centre", u' ' + centre(), right, Tfrmusuarios::Resultado::Cancelado, wrong},
        {"only blanks", centre(), QStringLiteral("   "), Tfrmusuarios::Resultado::Cancelado, wrong},
        {"unknown centre", QStringLiteral("99000002"), right, Tfrmusuarios::Resultado::Cancelado, wrong},
        {"service user, wrong code", QStringLiteral("talex"), right, Tfrmusuarios::Resultado::Cancelado,
         wrong},
        {"service login", QStringLiteral("talex"), kServiceCode, Tfrmusuarios::Resultado::Servicio, {}},
        {"right code", centre(), right, Tfrmusuarios::Resultado::Centro, {}},
    };
    for (const auto& c : cases) {
        avisos.shown.clear();
        Tfrmusuarios window(db);
        window.setHoy(kDiciembre2026);
        window.show();
        type(window, c.centre, c.code);
        // An empty message marks a case where the sign-in succeeds and the window closes.
        if (c.message.isEmpty()) {
            EXPECT_TRUE(avisos.shown.isEmpty()) << c.name << ": " << avisos.texts().join(u'|').toStdString();
            EXPECT_FALSE(window.isVisible()) << c.name;
            EXPECT_EQ(window.resultado(), c.result) << c.name;
        } else {
            EXPECT_EQ(avisos.texts(), QStringList{c.message}) << c.name;
            EXPECT_TRUE(window.isVisible()) << c.name;
            EXPECT_EQ(window.usuar(), QString()) << c.name;
            EXPECT_EQ(window.nombre1->text(), c.centre) << c.name; // the fields keep their text
        }
    }
}

// Signs in twice with the same centre and code. Each time the window reports the centre, usuar "2"
// and the centre label, yet only one row is remembered.
TEST_F(LoginTest, CentreLoginSetsTheMarksAndIsRememberedOnce) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Tfrmusuarios window(db);
        window.setHoy(kDiciembre2026);
        window.show();
        type(window, centre(), code(kDiciembre2026));
        EXPECT_EQ(window.resultado(), Tfrmusuarios::Resultado::Centro);
        EXPECT_EQ(window.usuar(), QStringLiteral("2"));
        EXPECT_EQ(window.lblCentroLogin(), centre());
    }
    EXPECT_EQ(rememberedRows(), 1);
}

TEST_F(LoginTest, ServiceLoginWritesNothing) {
    Tfrmusuarios window(db);
    window.setHoy(kDiciembre2026);
    window.show();
    type(window, QStringLiteral("talex"), kServiceCode);
    EXPECT_EQ(window.usuar(), QStringLiteral("0"));
    EXPECT_TRUE(window.lblCentroLogin().isEmpty());
    EXPECT_EQ(rememberedRows(), 0);
}

// After the service sign-in the program asks which centre to work on: only a centre of the
// access-codes file is taken, so that no mistyped code reaches the server as a folder name.
TEST_F(LoginTest, TheServiceSignInWorksOnACentreOfTheAccessCodes) {
    // Unlike the sign-in window, this trims blanks around the typed centre. It refuses any text
    // that is not a centre of the codes file: an unknown centre, a path built on a real one, empty
    // text and blanks.
    const struct {
        const char* name;
        QString typed;
        QString centre; // empty: refused
    } cases[] = {
        {"a centre of the file", centre(), centre()},
        {"blanks around it", QStringLiteral("  ") + centre() + u' ', centre()},
        {"unknown centre", QStringLiteral("99000002"), {}},
        {"a path", QStringLiteral("../") + centre(), {}},
        {"empty", {}, {}},
        {"only blanks", QStringLiteral("   "), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shell::SesionCentro::centroDeServicio(c.typed), c.centre) << c.name;
}

// Return in the centre field leaves the window open and unsigned, though both fields are right;
// clicking Aceptar with the same values then signs in.
TEST_F(LoginTest, EnterInTheCentreFieldDoesNothing) {
    Tfrmusuarios window(db);
    window.setHoy(kDiciembre2026);
    window.show();
    QTest::keyClicks(window.nombre1, centre());
    window.contra1->setText(code(kDiciembre2026));
    QTest::keyClick(window.nombre1, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.resultado(), Tfrmusuarios::Resultado::Cancelado);
    QTest::mouseClick(window.BtnAceptar, Qt::LeftButton);
    EXPECT_EQ(window.resultado(), Tfrmusuarios::Resultado::Centro);
}

// Cancelar and Escape both close the window with Cancelado and no user, even with a centre typed,
// and neither adds a remembered row.
TEST_F(LoginTest, CancelEndsTheLoginWithoutACentre) {
    for (const bool escape : {false, true}) {
        Tfrmusuarios window(db);
        window.setHoy(kDiciembre2026);
        window.show();
        window.nombre1->setText(centre());
        if (escape)
            QTest::keyClick(window.nombre1, Qt::Key_Escape);
        else
            QTest::mouseClick(window.RzBitBtn2, Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.resultado(), Tfrmusuarios::Resultado::Cancelado);
        EXPECT_EQ(window.usuar(), QString());
    }
    EXPECT_EQ(rememberedRows(), 0);
}

// Signs in on 30 June 2027, in the year begun 2026, then asks fresh windows on other days. The
// login holds through 31 August and lapses on 1 September. 30 June 2031 falls in the year begun
// 2030, whose index by the YearIndex cycle is again 2, yet the login lapses there too.
TEST_F(LoginTest, RememberedLoginHoldsUntilTheEndOfAugust) {
    const QDate june(2027, 6, 30);
    {
        // Destroyed at the end of this block, so the later checks see only what the database
        // remembered.
        Tfrmusuarios window(db);
        window.setHoy(june);
        EXPECT_FALSE(window.estaConectado()); // nothing remembered yet
        window.show();
        type(window, centre(), code(june));
        ASSERT_EQ(window.resultado(), Tfrmusuarios::Resultado::Centro);
    }
    const struct {
        QDate day;
        bool holds;
    } cases[] = {
        {june, true}, {QDate(2027, 8, 31), true}, {QDate(2027, 9, 1), false}, {QDate(2031, 6, 30), false}};
    for (const auto& c : cases) {
        Tfrmusuarios window(db);
        window.setHoy(c.day);
        EXPECT_EQ(window.estaConectado(), c.holds) << c.day.toString().toStdString();
        EXPECT_EQ(window.usuar(), c.holds ? QStringLiteral("2") : QString());
        EXPECT_EQ(window.lblCentroLogin(), c.holds ? centre() : QString());
    }
}

// The remembered centre is checked against the current codes file. With another code for this year
// it lapses, and with the original file set back it holds again.
TEST_F(LoginTest, RememberedLoginLapsesWhenTheCodeChanges) {
    shell::SesionCentro session(db);
    session.recuerda(centre(), kDiciembre2026);
    EXPECT_EQ(session.centroRecordado(kDiciembre2026), centre());

    // A new codes file with another code for this year.
    QTemporaryDir other;
    const QString file = other.filePath(QStringLiteral("codigos.ini"));
    data::CodigosAcceso codes(demoSchool().summary.accessCodesFile);
    QStringList entries;
    // Copies the centre's four entries, one per year index; entry 2 is replaced because December
    // 2026 has index 2.
    for (int n = 0; n < 4; ++n)
        entries.append(codes.entrada(centre(), n));
    entries[2] = data::CodigosAcceso::cifra(QStringLiteral("999999"), QByteArray(16, '\x11'));
    codes.ponCentro(centre(), entries);
    codes.guarda(file);
    const QString original = data::settings::accessCodesFile();
    sys::Settings::setValue(QLatin1String(data::settings::kAccessCodesFile), file);
    EXPECT_EQ(session.centroRecordado(kDiciembre2026), QString());
    sys::Settings::setValue(QLatin1String(data::settings::kAccessCodesFile), original);
    EXPECT_EQ(session.centroRecordado(kDiciembre2026), centre());
}

// A codes file that is missing, binary or out of its format says so, and the window stays; it never
// answers "Centro o contraseña incorrecto" for a file it could not read.
TEST_F(LoginTest, ACodesFileThatCannotBeUsedSaysWhyAndTheWindowStays) {
    const QString original = data::settings::accessCodesFile();
    const QString binary = work.filePath(QStringLiteral("escudo.png"));
    const QString outOfFormat = work.filePath(QStringLiteral("codigos.txt"));
    // The explicit length keeps all 16 bytes, including those after the first \0, where the
    // one-argument constructor would stop.
    for (const auto& [path, contents] : {std::pair{binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
                                         std::pair{outOfFormat, QByteArray("99000001=159837\n")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    // Each unusable file must be named in a single error message with its reason. An unreadable
    // path also names Centros/CodigosAcceso, a binary file is called not text, and an
    // out-of-format file names its line.
    const struct {
        QString file;
        QStringList says;
    } cases[] = {
        {work.filePath(QStringLiteral("no-existe.ini")),
         {QStringLiteral("No se puede leer"), QStringLiteral("Centros/CodigosAcceso")}},
        {binary, {QStringLiteral("no es un fichero de texto")}},
        {outOfFormat, {QStringLiteral("no tiene el formato esperado: línea 1")}},
    };
    for (const auto& c : cases) {
        avisos.shown.clear();
        sys::Settings::setValue(QLatin1String(data::settings::kAccessCodesFile), c.file);
        Tfrmusuarios window(db);
        window.setHoy(kDiciembre2026);
        EXPECT_FALSE(window.estaConectado());
        window.show();
        type(window, centre(), code(kDiciembre2026));
        // Exactly one message, with the error icon, naming the file and every expected part.
        ASSERT_EQ(avisos.shown.size(), 1) << c.file.toStdString();
        const QString shown = avisos.shown.first().text;
        EXPECT_EQ(avisos.shown.first().icon, Avisos::Icon::Error);
        EXPECT_TRUE(shown.contains(c.file)) << shown.toStdString();
        for (const QString& part : c.says)
            EXPECT_TRUE(shown.contains(part)) << shown.toStdString();
        EXPECT_TRUE(window.isVisible());
    }
    sys::Settings::setValue(QLatin1String(data::settings::kAccessCodesFile), original);
}

TEST_F(LoginTest, NoFileTheProgramWroteHoldsAnAccessCode) {
    // Sign in on a day of every year index, so that every code has been typed once.
    for (const QDate& day :
         {QDate(2024, 10, 1), QDate(2025, 10, 1), QDate(2026, 10, 1), QDate(2027, 10, 1)}) {
        Tfrmusuarios window(db);
        window.setHoy(day);
        window.show();
        type(window, centre(), code(day));
        ASSERT_EQ(window.resultado(), Tfrmusuarios::Resultado::Centro);
    }
    // Closed before the scan and reopened at the end, so TearDown still has a connection to
    // release.
    db = QSqlDatabase();
    SchoolDatabase::close();

    QStringList folders{work.path(), test::demoSchool().folder()};
    int files = 0;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            const QByteArray bytes = file.readAll();
            ++files;
            // Every demo access code and the service code are sought both as UTF-8 and as UTF-16.
            for (const QString& secret :
                 demoSchool().summary.secrets.accessCodes + QStringList{kServiceCode}) {
                EXPECT_FALSE(bytes.contains(secret.toUtf8())) << file.fileName().toStdString();
                // The raw bytes of the QString's UTF-16 storage, two per character, in the
                // machine's byte order.
                const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
                EXPECT_FALSE(bytes.contains(utf16)) << file.fileName().toStdString();
            }
        }
    }
    EXPECT_GE(files, 5); // the work file, the settings, the codes file and the two packages
    db = SchoolDatabase::open(work.path());
}

// conecta takes no day, so the login is remembered for the real current date; conecta then returns
// Centro and writes the centre to signedIn.
TEST_F(LoginTest, ConectaSkipsTheWindowWhenTheLoginIsRemembered) {
    shell::SesionCentro(db).recuerda(centre(), QDate::currentDate());
    QString signedIn;
    EXPECT_EQ(Tfrmusuarios::conecta(db, nullptr, &signedIn), Tfrmusuarios::Resultado::Centro);
    EXPECT_EQ(signedIn, centre());
}
