// tizanova-admin as an administrator runs it: the admission file of the work folder goes into the
// admission table of the data folder's work tables, with the school year of the data or of --curso.
#include "data/schooltables.h"
#include "demo-school/admissionfile.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The centre whose settings table putClaves writes and whose work-folder file putAdmissionFile
// names; a mismatch is made only by giving another centre in the file's header.
const QString kCentre = QStringLiteral("99000001");

// When the tool crashes or does not end normally, status stays -1, so a crash can never pass as
// exit code 0, 1 or 2.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

// Only two variables change in the inherited environment: TIZANOVA_CONFIG names the settings file
// and XDG_DATA_HOME the folder where the tool looks for its work folder. With dataHome "datos",
// the file under "datos/Tizanova" is found without any path argument.
ToolRun runTool(const QStringList& arguments, const QString& settingsFile, const QString& dataHome) {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TIZANOVA_CONFIG"), settingsFile);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(TZ_ADMIN_TOOL), arguments);
    // A timeout is recorded as a failure, but the run's status and output are still returned to
    // the caller.
    EXPECT_TRUE(tool.waitForFinished(60000));
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

// The admission rows of a data folder (enciphered apart from the work tables, with the default
// password of the settings) as "anno numero dni ape1".
QStringList admissionRowsOf(const QString& dataFolder) {
    QStringList rows;
    const QString file = QDir(dataFolder).filePath(QStringLiteral("vdradmision.ABS"));
    // Until an import creates the table file there are no rows, so an empty list means nothing was
    // ever written.
    if (!QFile::exists(file))
        return rows;
    {
        // The block ends the database handle and query before the connection "comprobacion" is
        // closed below, so nothing still uses that connection when it goes.
        const QSqlDatabase db = tz::db::EncryptedDatabase::open(file, QStringLiteral("pupitresmadrugador"),
                                                                QStringLiteral("comprobacion"),
                                                                tz::db::EncryptedDatabase::Mode::ReadOnly);
        // Rows are ordered by numero, so they come in file order and compare by position with the
        // expected lists.
        QSqlQuery q = tz::db::run(db, QStringLiteral("SELECT anno, numero, dni, ape1 FROM vdradmision "
                                                     "ORDER BY numero"));
        // An empty dni still gets its separators, giving two spaces as in "2027 1001  Núñez".
        while (q.next())
            rows.append(QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString()}
                            .join(u' '));
    }
    // The same connection name is reused on each call, so closing it lets the next call open it
    // again.
    tz::db::close(QStringLiteral("comprobacion"));
    return rows;
}

// Each test gets a fresh temporary home holding a settings file, an empty data folder and an empty
// work folder, all removed with home.
class AdminToolTest : public ::testing::Test {
protected:
    // The settings' [ESCUELA] PATH points the tool at the data folder. There is no Claves.dbf
    // until putClaves runs, so the data holds no school year.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        tz::sys::writeFileAtomically(home.filePath(QStringLiteral("tizanova.conf")),
                                     "[ESCUELA]\nPATH=" + dataFolder().toUtf8() + "\n");
        ASSERT_TRUE(QDir().mkpath(dataFolder()));
        ASSERT_TRUE(QDir().mkpath(workFolder()));
    }
    QString dataFolder() const { return home.filePath(QStringLiteral("Data")); }
    // This sits under "datos", which run passes as XDG_DATA_HOME, so the tool sees it as its own
    // work folder.
    QString workFolder() const { return home.filePath(QStringLiteral("datos/Tizanova")); }

    ToolRun run(const QStringList& arguments) const {
        return runTool(arguments, home.filePath(QStringLiteral("tizanova.conf")),
                       home.filePath(QStringLiteral("datos")));
    }

    // The admission file of the centre in the work folder, with one student per identifier.
    void putAdmissionFile(const QString& headerCentre, const QString& year,
                          const QStringList& identifiers) const {
        // Header: '1', the eight-digit centre, the fixed "01032027", then the year. For example,
        // centre 99000001 and year 2027 give "1990000010103202720272027" minus nothing: '1' +
        // "99000001" + "01032027" + "2027".
        QString text = u'1' + headerCentre + QStringLiteral("01032027") + year + QStringLiteral("\r\n");
        for (const QString& identifier : identifiers)
            text += QString(17, u' ') + identifier + QStringLiteral("0001Núñez\r\n");
        // The file is encoded in Windows-1252 so that ñ and ú are one byte each. Its name always
        // uses kCentre, whatever centre the header holds.
        tz::sys::writeFileAtomically(
            QDir(workFolder()).filePath(kCentre + QStringLiteral("_admision_externa.txt")),
            tz::sys::toWindows1252(text));
    }

    // The data's settings table, holding the school year.
    void putClaves(const QString& schoolYear) const {
        tz::dbf::Table table;
        // The fields come from the data layout "claves". The record's values are given in that
        // layout's field order.
        table.fields = tz::data::layout(QStringLiteral("claves"));
        table.records.append(
            {QStringLiteral("LASTOPI1"), kCentre, schoolYear, QStringLiteral("Curso actual")});
        tz::dbf::write(QDir(dataFolder()).filePath(QStringLiteral("Claves.dbf")), table);
    }

    QStringList admissionRows() const { return admissionRowsOf(dataFolder()); }

    QTemporaryDir home;
};

} // namespace

// This test runs three imports in a row: an explicit year, a refused year, and a later year that
// replaces the rows.
TEST_F(AdminToolTest, TheAdmissionFileOfTheWorkFolderGoesIntoTheAdmissionTable) {
    putAdmissionFile(kCentre, QStringLiteral("2027"),
                     {QStringLiteral("12345678Z"), QStringLiteral("000000042")});
    // --curso gives the year directly, so no Claves.dbf is needed.
    const ToolRun done = run({QStringLiteral("admision"), QStringLiteral("--centro"), kCentre,
                              QStringLiteral("--curso"), QStringLiteral("2026/2027")});
    ASSERT_EQ(done.status, 0) << done.err.toStdString();
    EXPECT_TRUE(done.out.startsWith(QStringLiteral(
        "Grabando los alumnos de admisión\nDatos de archivo de admisión grabados: 2 alumnos (curso "
        "2026/2027). Último alumno del archivo: Núñez (000000042).\n")))
        << done.out.toStdString();
    // anno is the end year of "2026/2027". numero starts at 1000 and rises by one per student. The
    // identifier "000000042" leaves the dni empty, while "12345678Z" is kept.
    EXPECT_EQ(admissionRows(),
              (QStringList{QStringLiteral("2027 1000 12345678Z Núñez"), QStringLiteral("2027 1001  Núñez")}));

    // Without --curso the school year is the data's: a file of another year is refused, and the
    // table keeps what it held.
    putClaves(QStringLiteral("2027/2028"));
    // The data's year 2027/2028 ends in 2028, so a file headed 2027 does not match.
    putAdmissionFile(kCentre, QStringLiteral("2027"), {QStringLiteral("X1234567L")});
    const ToolRun refused = run({QStringLiteral("admision"), QStringLiteral("--centro"), kCentre});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.trimmed(), QStringLiteral("No son los datos del curso académico"));
    // The refused run leaves both earlier rows in place.
    EXPECT_EQ(admissionRows().size(), 2);

    // A header year of 2028 matches the end year of 2027/2028, so this import is accepted.
    putAdmissionFile(kCentre, QStringLiteral("2028"), {QStringLiteral("X1234567L")});
    const ToolRun nextYear = run({QStringLiteral("admision"), QStringLiteral("--centro"), kCentre});
    ASSERT_EQ(nextYear.status, 0) << nextYear.err.toStdString();
    // The previous import was of an earlier year: it goes.
    EXPECT_EQ(admissionRows(), QStringList{QStringLiteral("2028 1000 X1234567L Núñez")});
}

// Every case fails before anything is written, so the table stays empty throughout.
TEST_F(AdminToolTest, RefusalsAreSaidWithTheirStatus) {
    // The header names centre 99000002 while every run asks for kCentre, so the first case is
    // refused on the centre.
    putAdmissionFile(QStringLiteral("99000002"), QStringLiteral("2027"), {QStringLiteral("12345678Z")});
    const struct {
        QStringList arguments;
        int status;
        QString error; // the start of standard error
    } cases[] = {
        {{QStringLiteral("admision"), QStringLiteral("--centro"), kCentre, QStringLiteral("--curso"),
          QStringLiteral("2026/2027")},
         1,
         QStringLiteral("No son los datos del centro")},
        {{QStringLiteral("admision"), QStringLiteral("--centro"), kCentre},
         1,
         QStringLiteral("La carpeta de datos ")},
        {{QStringLiteral("admision"), QStringLiteral("--centro"), kCentre, QStringLiteral("--curso"),
          QStringLiteral("2026/2027"), home.filePath(QStringLiteral("no-existe.txt"))},
         1,
         QString()},
        {{QStringLiteral("admision")}, 2, QStringLiteral("Uso: tizanova-admin")},
        {{QStringLiteral("copia-total"), QStringLiteral("--centro"), kCentre}, 2, QStringLiteral("Uso:")},
        {{QStringLiteral("resultados"), QStringLiteral("--centro"), kCentre}, 2, QStringLiteral("Uso:")},
        {{QStringLiteral("copia-parcial"), QStringLiteral("--centro"), kCentre, QStringLiteral("--curso"),
          QStringLiteral("2026/2027")},
         2,
         QStringLiteral("Uso:")},
    };
    for (const auto& c : cases) {
        const ToolRun refused = run(c.arguments);
        EXPECT_EQ(refused.status, c.status) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(refused.err.startsWith(c.error)) << refused.err.toStdString();
        // This guarantees that every refusal says something, including the case whose expected
        // prefix is empty.
        EXPECT_FALSE(refused.err.trimmed().isEmpty()) << c.arguments.join(u' ').toStdString();
    }
    EXPECT_TRUE(admissionRows().isEmpty());
}

// The demo school's admission file goes into the demo's work tables as the demo's guide shows.
TEST(AdminToolDemo, TheDemoSchoolsAdmissionFileImports) {
    QTemporaryDir folder;
    tz::demo::Options options;
    options.outputFolder = folder.filePath(QStringLiteral("demo"));
    options.students = 20;
    // The demo writes its own settings, data folder and admission file. runTool is then pointed at
    // those instead of the fixture's.
    const tz::demo::Summary demo = tz::demo::generate(options);

    const ToolRun done = runTool({QStringLiteral("admision"), QStringLiteral("--centro"), demo.centreCode,
                                  QStringLiteral("--curso"), demo.schoolYear, demo.admissionFile},
                                 demo.settingsFile, folder.filePath(QStringLiteral("datos")));
    ASSERT_EQ(done.status, 0) << done.err.toStdString();
    const QStringList rows = admissionRowsOf(demo.dataFolder);
    // The count is the demo's kAdmittedPupils, not the 20 students generated.
    ASSERT_EQ(rows.size(), tz::demo::kAdmittedPupils);
    int withDni = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList row = rows.at(i).split(u' ');
        // mid(5) drops "2026/" and leaves the end year, for example "2026/2027" gives "2027".
        EXPECT_EQ(row.at(0), demo.schoolYear.mid(5)) << rows.at(i).toStdString();
        EXPECT_EQ(row.at(1), QString::number(1000 + i));
        withDni += row.at(2).isEmpty() ? 0 : 1;
    }
    // One pupil in three has no dni. With eight pupils that is 8 - 8/3 = 8 - 2 = 6 with a dni.
    EXPECT_EQ(withDni, tz::demo::kAdmittedPupils - tz::demo::kAdmittedPupils / 3);

    // The same file cut short: where the cut shows in the file it is refused whole and the table
    // keeps the eight rows; where it cannot (at a line end, inside a text value), the file is taken
    // and the count, the last pupil's name and a missing last line end show the cut.
    const QByteArray whole = tz::sys::readFile(demo.admissionFile);
    // Each entry is the offset just past a '\n', which is where the next line starts.
    QList<qsizetype> lineEnds;
    for (qsizetype at = whole.indexOf('\n'); at >= 0; at = whole.indexOf('\n', at + 1))
        lineEnds.append(at + 1);
    // The file has one header line, then 21 lines per pupil.
    ASSERT_EQ(lineEnds.size(), 1 + 21 * tz::demo::kAdmittedPupils);
    const QStringList lines = tz::sys::fromWindows1252(whole).split(QStringLiteral("\r\n"));
    const auto pupil = [&](int number) { // from 0, as "Nombre Apellido1 Apellido2 (identificador)"
        const auto value = [&](int field) { return lines.at(1 + number * 21 + field).mid(30); };
        return QStringLiteral("%1 (%2)").arg(
            QStringList{value(2), value(0), value(1)}.join(u' ').simplified(),
            lines.at(1 + number * 21).mid(17, 9).trimmed());
    };
    const QString cutFile = folder.filePath(QStringLiteral("cortado.txt"));
    // The cut file is passed as an explicit path, so the demo's own admission file stays whole.
    const auto importCut = [&](const QByteArray& contents) {
        tz::sys::writeFileAtomically(cutFile, contents);
        return runTool({QStringLiteral("admision"), QStringLiteral("--centro"), demo.centreCode,
                        QStringLiteral("--curso"), demo.schoolYear, cutFile},
                       demo.settingsFile, folder.filePath(QStringLiteral("datos")));
    };
    const struct {
        const char* name;
        QByteArray contents;
        QString error; // the start of standard error
    } refusedCuts[] = {
        {"inside a line's columns", whole.left(lineEnds.at(4 * 21 + 10) + 20),
         QStringLiteral("El archivo de admisión está cortado: su última línea")},
        {"after the header", whole.left(lineEnds.at(0)),
         QStringLiteral("El archivo de admisión no tiene ningún alumno")},
    };
    for (const auto& cut : refusedCuts) {
        const ToolRun refused = importCut(cut.contents);
        EXPECT_EQ(refused.status, 1) << cut.name;
        EXPECT_TRUE(refused.err.startsWith(cut.error)) << cut.name << ": " << refused.err.toStdString();
        // Each refused cut leaves the table with exactly the rows of the whole import.
        EXPECT_EQ(admissionRowsOf(demo.dataFolder), rows) << cut.name;
    }

    const struct {
        const char* name;
        QByteArray contents;
        int pupils;
        bool unended;
    } takenCuts[] = {
        {"at a line end inside the fifth pupil", whole.left(lineEnds.at(4 * 21 + 10)), 5, false},
        {"inside the last pupil's e-mail", whole.chopped(6), tz::demo::kAdmittedPupils, true},
    };
    for (const auto& cut : takenCuts) {
        const ToolRun taken = importCut(cut.contents);
        ASSERT_EQ(taken.status, 0) << cut.name << ": " << taken.err.toStdString();
        // The last pupil reported is the one at index cut.pupils - 1. For the first taken cut that
        // is index 4, the fifth pupil.
        EXPECT_TRUE(taken.out.contains(QStringLiteral("grabados: %1 alumnos (curso %2). Último alumno del "
                                                      "archivo: %3.")
                                           .arg(cut.pupils)
                                           .arg(demo.schoolYear, pupil(cut.pupils - 1))))
            << cut.name << ": " << taken.out.toStdString();
        EXPECT_EQ(
            taken.out.contains(QStringLiteral("La última línea del archivo no termina en salto de línea")),
            cut.unended)
            << cut.name << ": " << taken.out.toStdString();
        // The count equals cut.pupils rather than growing, so each accepted import replaces the
        // rows that were there before.
        EXPECT_EQ(admissionRowsOf(demo.dataFolder).size(), cut.pupils) << cut.name;
    }
}
