// Pupils' data never on disk in clear: the windows that keep pupils' data in databases of their own
// (the end-of-stage report hub and its group file, the local report window on the school-wide file,
// the year-6 export window, the support hub and the plan editor with the group's plan file, the
// admission import), driven on the demo school from the main window's commands. After every step,
// and after a program killed in the middle of its edits, every file under the program's folders and
// the temporary folder is read and searched for the pupils' names, identity numbers and the texts the
// teachers wrote, in UTF-8, UTF-16 (both byte orders) and Windows-1252.
#include "data/schooldatabase.h"
#include "exchange/admissionimport.h"
#include "individualeval/tfrmlomceinfotapa6.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"
#include "platform/ui/limitedtextedit.h"
#include "stagereports/competenceeditor.h"
#include "stagereports/groupreportfile.h"
#include "stagereports/groupreportsync.h"
#include "stagereports/reportsections.h"
#include "stagereports/singletexteditor.h"
#include "stagereports/tdminfotapa.h"
#include "stagereports/tfrmlomcefintapa.h"
#include "stagereports/tfrmlomcefintapaftp.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"
#include "supportplans/editor/tfrmplaneslomloe.h"
#include "supportplans/plandatabase.h"
#include "supportplans/planfiles.h"
#include "supportplans/tfrmapoyos.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QThread>

using tz::test::onNextModal;
using tz::test::sftpServer;
using Hub = TFrmLOMCEfintapaftp;

namespace {

// The temporary folder of this test program, its own, so that what it holds is only the program's.
// Made when the tests start (listing them makes nothing) and removed with all it holds when they end.
class PrivateTemporaryFolder : public ::testing::Environment {
public:
    // Empty until SetUp manages to create the folder; the fixture checks for that before each
    // test.
    static const QString& path() { return s_path; }

    void SetUp() override {
        // The previous TMPDIR is kept so that TearDown can restore it, or unset it if there was
        // none.
        m_before = qgetenv("TMPDIR");
        // mkdtemp replaces the six trailing X's in place, so the pattern must be a writable,
        // NUL-terminated buffer; with TMPDIR unset the folder is made under /tmp.
        QByteArray pattern = (m_before.isEmpty() ? QByteArray("/tmp") : m_before) + "/tz-privacidad-XXXXXX";
        if (const char* made = ::mkdtemp(pattern.data())) {
            s_path = QFile::decodeName(made);
            // Pointing TMPDIR at the new folder sends Qt's temporary files, and those of child
            // processes that inherit the environment, into the folder the search reads.
            qputenv("TMPDIR", made);
        }
    }

    void TearDown() override {
        // If mkdtemp failed, nothing was changed, so there is nothing to restore or remove.
        if (s_path.isEmpty())
            return;
        if (m_before.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_before);
        // Removing recursively also deletes whatever the program or a killed editor left behind.
        QDir(s_path).removeRecursively();
        s_path.clear();
    }

private:
    static inline QString s_path;
    QByteArray m_before;
};

// Registering during static initialisation hands ownership to gtest, which runs SetUp before the
// first test and TearDown after the last; the pointer exists only to force the registration.
[[maybe_unused]] ::testing::Environment* const kPrivateTemporaryFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateTemporaryFolder);

const QString& temporaryRoot() {
    return PrivateTemporaryFolder::path();
}

// Built once, on first use, and shared by every test in the program.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

// what labels a match in the failure report; text is the string searched for.
struct Needle {
    QString what;
    QString text;
};

// The text in every encoding in which a program could write it.
QList<QByteArray> encodings(const QString& text) {
    // UTF-8 comes first; the two UTF-16 forms are built by hand from each code unit.
    QList<QByteArray> forms{text.toUtf8()};
    QByteArray little, big;
    for (const QChar c : text) {
        // Each code unit gives two bytes, low then high for little-endian and high then low for
        // big-endian: "é" (0x00E9) becomes E9 00 and 00 E9.
        little.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        big.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xff));
    }
    forms << little << big;
    // The Windows-1252 form is added only when every character fits, so other text is searched in
    // three forms.
    if (tz::sys::fitsWindows1252(text))
        forms << tz::sys::toWindows1252(text);
    return forms;
}

class Privacy : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        // Without a folder of its own the search would miss the program's temporary files or scan
        // files that are not the program's.
        ASSERT_FALSE(temporaryRoot().isEmpty()) << "no temporary folder of the test's own";
        useSchool(school());
        group = school().firstGroup(QStringLiteral("P6"));
        ASSERT_FALSE(group.clave.isEmpty());
        // Removing the group's exchange file on the server makes each test start without a report
        // sent earlier.
        QFile::remove(serverExchangeFile(QStringLiteral("INFOR_") + group.clave + QStringLiteral(".ABS")));
        ASSERT_TRUE(serveDemoExchangeFile(planFile()));
    }

    QString planFile() const {
        return QStringLiteral("PLAN_") + school().summary().tutorGroup + QStringLiteral(".ABS");
    }
    QString anno() const { return school().summary().schoolYear.left(4); }

    void asTutor(const QString& computer, const std::function<void(Hub&)>& work) {
        // Opens the hub through the main window's BtnInfFinal command, signed in as the group's
        // tutor on the named computer.
        fromMainWindow<Hub>(computer, group.tutorDni, QStringLiteral("BtnInfFinal"), work);
    }

    // The pupils' names and identity numbers, from the demo's tables before they were enciphered.
    void addPupils(const QStringList& numeros) {
        // These plain tables hold the data as it was before enciphering, so the strings searched
        // for are the ones that must never appear.
        const tz::dbf::Table& alumnos = school().summary().plainTables.value(QStringLiteral("Alumnos.dbf"));
        const int numero = alumnos.fieldIndex(QStringLiteral("numero"));
        const int ape1 = alumnos.fieldIndex(QStringLiteral("ape1"));
        const int ape2 = alumnos.fieldIndex(QStringLiteral("ape2"));
        const int nomb = alumnos.fieldIndex(QStringLiteral("nomb"));
        const int dni = alumnos.fieldIndex(QStringLiteral("dni"));
        for (const tz::dbf::Record& row : alumnos.records) {
            // Only pupils whose trimmed numero is in the list are added.
            if (!numeros.contains(row[numero].toString().trimmed()))
                continue;
            const QString first = row[ape1].toString().trimmed(), second = row[ape2].toString().trimmed();
            // Each pupil gives two needles: both surnames, and first name followed by the first
            // surname; with nomb "A", ape1 "B" and ape2 "C" these are "B C" and "A B".
            needles.append({QStringLiteral("apellidos"), first + u' ' + second});
            needles.append({QStringLiteral("nombre"), row[nomb].toString().trimmed() + u' ' + first});
            // The column may be absent (index -1), and values shorter than eight characters are
            // skipped, so a short value cannot match unrelated bytes.
            if (dni >= 0 && row[dni].toString().trimmed().size() >= 8)
                needles.append({QStringLiteral("DNI"), row[dni].toString().trimmed()});
        }
    }

    // Every file of the program's folders (this test's home: every computer's work and data folders
    // and the folders beside them) and of the temporary folder, but the demo school's generator (the
    // server side) and the admission file the administration puts in the work folder.
    void expectNothingInClear(const char* when) {
        // With no needles the search would pass without checking anything.
        ASSERT_FALSE(needles.isEmpty());
        // Files under the generator's folder, the parent of the demo's output folder, are skipped.
        const QString generator = QFileInfo(school().summary().outputFolder).absolutePath();
        QStringList found;
        int files = 0;
        for (const QString& root : {temporaryRoot(), home.path()}) {
            // Hidden and system files are read too; symbolic links are not followed, so no file
            // outside the roots is reached.
            QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                // Appending '/' keeps a sibling folder whose name merely starts with the
                // generator's path in the search.
                if (path.startsWith(generator + u'/') || excluded.contains(path))
                    continue;
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    continue; // gone meanwhile
                const QByteArray bytes = file.readAll();
                ++files;
                // One hit per needle and file is enough, so the break stops at the first encoding
                // that matches.
                for (const Needle& needle : std::as_const(needles))
                    for (const QByteArray& form : encodings(needle.text))
                        if (bytes.contains(form)) {
                            found.append(QStringLiteral("%1: %2 «%3»").arg(path, needle.what, needle.text));
                            break;
                        }
            }
        }
        // At least one file must be read, or an empty result would prove nothing.
        EXPECT_GT(files, 0);
        EXPECT_TRUE(found.isEmpty()) << when << ":\n" << found.join(u'\n').toStdString();
    }

    void writeCompetence(Hub& hub, int row, const QString& text) {
        // The row is chosen first so that the editor opens for that pupil.
        hub.Gaz->setCurrentCell(row, 0);
        hub.secciones->button(Hub::Competencias)->click();
        EXPECT_TRUE(onNextModal<tz::stagereports::CompetenceEditor>(
            [&] { hub.Btn_valores->click(); },
            [&](tz::stagereports::CompetenceEditor& editor) {
                editor.textos.at(0)->setPlainText(text);
                editor.BtnGrabCom->click();
                // The search runs while the editor is still open, right after saving, so text that
                // the save wrote in clear is caught before anything is closed.
                expectNothingInClear("con el editor de competencias abierto tras grabar");
                editor.BtnSalir->click();
            }));
    }

    // A program that edits the file over and over is killed at a moment that falls anywhere in an
    // edit: the file opens with the last edit it reported, or the one after, and nothing is in clear.
    void killMidEdit(const char* kind, const QString& file, const std::function<QString()>& stored) {
        // The prefix becomes a needle, so the text written by the killed program is searched for
        // as well.
        const QString prefix = QStringLiteral("Texto cortado de Leocadia Villarrubia");
        needles.append({QStringLiteral("texto del programa cortado"), prefix});
        // Each round waits for one more reported edit than the last, three, four and then five,
        // before killing.
        for (int round = 0; round < 3; ++round) {
            QProcess editor;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            // The child shares the test's settings file and private temporary folder, so every
            // file it writes lies under the searched roots.
            environment.insert(QStringLiteral("TIZANOVA_CONFIG"), settingsFile);
            environment.insert(QStringLiteral("TMPDIR"), temporaryRoot());
            editor.setProcessEnvironment(environment);
            // The child's arguments are the kind of file, its path and the prefix it writes.
            editor.start(QStringLiteral(TZ_PRIVACY_EDITOR), {QString::fromLatin1(kind), file, prefix});
            ASSERT_TRUE(editor.waitForStarted());
            int told = 0;
            QElapsedTimer waiting;
            waiting.start();
            // The child prints the number of each finished edit on a line of its own; the last
            // line read is the latest edit, and waiting stops after 30 seconds.
            while (told < 3 + round && waiting.elapsed() < 30000) {
                editor.waitForReadyRead(200);
                while (editor.canReadLine())
                    told = editor.readLine().trimmed().toInt();
            }
            ASSERT_GE(told, 3 + round) << editor.readAllStandardError().constData();
            // The kill comes 0 to 4999 microseconds after the report, which can land anywhere in
            // the next edit.
            const unsigned pause = QRandomGenerator::global()->bounded(5000u);
            SCOPED_TRACE(testing::Message()
                         << kind << " killed " << pause << " us after edit " << told << " was told");
            QThread::usleep(pause);
            ::kill(pid_t(editor.processId()), SIGKILL);
            editor.waitForFinished();
            // Lines buffered before the kill are still read, so told is the last edit the child
            // reported.
            while (editor.canReadLine())
                told = editor.readLine().trimmed().toInt();
            expectNothingInClear("tras matar el programa a medio editar");
            const QString text = stored();
            // With told 4 the stored text must end in " 4" or " 5": the last reported edit or the
            // one in progress, never a torn mix.
            EXPECT_TRUE(text == QStringLiteral("%1 %2").arg(prefix).arg(told) ||
                        text == QStringLiteral("%1 %2").arg(prefix).arg(told + 1))
                << kind << ": " << text.toStdString() << " after " << told;
        }
    }

    // The first P6 group of the served school, chosen in SetUp.
    tz::test::ServedSchool::Group group;
    QList<Needle> needles;
    // Paths the search skips, added by a test for input files it places itself.
    QStringList excluded;
};

} // namespace

TEST_F(Privacy, TheReportWindowsLeaveNoPupilsDataInClear) {
    const QString written = QStringLiteral("Arancha lee con fluidez y comprende lo que lee, con interés");
    const QString again = QStringLiteral("Borrador que Arancha no llegó a enviar al servidor");
    needles.append({QStringLiteral("texto del informe"), written});
    needles.append({QStringLiteral("texto sin enviar"), again});
    QString reportPath;
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        // Chooses the stage report and loads the pupil list.
        hub.informes->button(Hub::Etapa)->click();
        hub.btn_alumnos->click();
        // Memo1 is printed on failure, as it holds the hub's messages.
        ASSERT_GE(hub.alumnos().size(), 2) << hub.Memo1->toPlainText().toStdString();
        QStringList numeros;
        for (const auto& alumno : hub.alumnos()) {
            numeros.append(alumno.numero);
            // The names as the hub displays them are searched for too.
            needles.append({QStringLiteral("nombre en el informe"), alumno.alu});
        }
        addPupils(numeros);
        // The local group report file, kept for the reopenings and the kill test below.
        reportPath = hub.sync()->localPath();
        expectNothingInClear("con la lista del informe en pantalla");
        writeCompetence(hub, 0, written);
        expectNothingInClear("tras escribir el informe");
        hub.btn_grabar->click();
        // The warnings shown are printed if the send was not accepted.
        EXPECT_EQ(hub.result(), QDialog::Accepted) << avisos.texts().join(u'\n').toStdString();
    });
    expectNothingInClear("tras enviar el informe");

    // Opened again: the list, an edit, and "CANCELAR".
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        hub.informes->button(Hub::Etapa)->click();
        hub.btn_alumnos->click();
        // The file as it was before the edit, to show below that cancelling still wrote it.
        const QByteArray before = tz::sys::readFile(reportPath);
        writeCompetence(hub, 1, again);
        // Left open, as a program that is abandoned here would leave it.
        expectNothingInClear("con el informe abierto y sin enviar");
        // Answers yes to the question asked when leaving with an unsent edit.
        avisos.questionAnswers = {true};
        hub.BtnSalir->click();
        EXPECT_NE(tz::sys::readFile(reportPath), before) << "the edit was written, enciphered";
    });
    expectNothingInClear("tras cancelar el informe");

    // Opened and cancelled with nothing done: the file is not written. The edit cancelled above is still
    // not sent, so leaving asks.
    const QByteArray untouched = tz::sys::readFile(reportPath);
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        hub.informes->button(Hub::Etapa)->click();
        hub.btn_alumnos->click();
        avisos.questionAnswers = {true};
        hub.BtnSalir->click();
    });
    EXPECT_EQ(tz::sys::readFile(reportPath), untouched) << "only showing data writes nothing";

    // The local report window on the school-wide file, and the year-6 export.
    fromMainWindow<TFrmLOMCEfintapa>(
        QStringLiteral("uno"), group.tutorDni, QStringLiteral("adquiClick"), [&](TFrmLOMCEfintapa& window) {
            window.cursos->button(5)->click();
            // Chooses the test's group in the local report window.
            window.CBgrupo->setCurrentIndex(window.CBgrupo->findText(group.clave));
            window.btn_alumnos->click();
            ASSERT_GE(window.alumnos().size(), 2);
            window.Gaz->setCurrentCell(0, 0);
            window.secciones->button(TFrmLOMCEfintapa::Medidas)->click();
            const QString measures = QStringLiteral("Refuerzo de lectura para Arancha en el centro");
            needles.append({QStringLiteral("texto del fichero del centro"), measures});
            EXPECT_TRUE(onNextModal<tz::stagereports::SingleTextEditor>(
                [&] { window.Btn_valores->click(); },
                [&](tz::stagereports::SingleTextEditor& editor) {
                    editor.texto->setPlainText(measures);
                    editor.grabar->click();
                    editor.BtnSalir->click();
                }));
            expectNothingInClear("con el fichero del centro abierto");
            window.BtnSalir->click();
        });
    fromMainWindow<TFrmLomceinfotapa6>(QStringLiteral("uno"), group.tutorDni, QStringLiteral("AEXIMPClick"),
                                       [&](TFrmLomceinfotapa6& window) {
                                           // Answers yes to the question the export asks.
                                           avisos.questionAnswers = {true};
                                           window.BtnExportar->click();
                                           expectNothingInClear("tras exportar el grupo de sexto");
                                           window.BtnSalir->click();
                                       });
    expectNothingInClear("tras las ventanas del fichero del centro");

    // The stored text is read back as the first stage competence text for the keys "2026" and
    // "999001" in the report file.
    killMidEdit("report", reportPath, [&] {
        tz::stagereports::TDMinfotapa dm;
        dm.open(reportPath);
        return tz::stagereports::competenceTexts(dm.database(), tz::stagereports::CompetenceReport::Stage,
                                                 QStringLiteral("2026"), QStringLiteral("999001"))
            .value(0);
    });
}

TEST_F(Privacy, ThePlanWindowsAndTheAdmissionLeaveNoPupilsDataInClear) {
    const tz::demo::Summary& demo = school().summary();
    const QString plan = QStringLiteral("Lectura guiada diaria con la familia de Arancha");
    needles.append({QStringLiteral("texto del plan"), plan});
    QString planPath;
    fromMainWindow<TFrmapoyos>(
        QStringLiteral("uno"), demo.tutorDni, QStringLiteral("PLANESLOMLOE1"), [&](TFrmapoyos& window) {
            // Chooses the tutor group, which fills the non-participants table.
            window.CBgrupos->setCurrentIndex(window.CBgrupos->findText(demo.tutorGroup));
            QStringList numeros;
            // The text of each row's fifth column is taken as the pupil's numero.
            for (int row = 0; row < window.noParticipantes()->rowCount(); ++row)
                numeros.append(window.noParticipantes()->item(row, 4)->text());
            addPupils(numeros);
            // The plan file of the tutor group in computer uno's data folder.
            planPath =
                tz::supportplans::rutaFicheroPlan(home.filePath(QStringLiteral("uno/Data")), demo.tutorGroup);
            expectNothingInClear("con el grupo de planes elegido");
            // Selects the first plan before "ALTA" and the editor.
            window.DBPlan->setCurrentIndex(window.planes()->index(0, 0));
            window.RzBitBtn1->click(); // "ALTA"
            EXPECT_TRUE(onNextModal<Tfrmplaneslomloe>([&] { window.RzBitBtn3->click(); },
                                                      [&](Tfrmplaneslomloe& editor) {
                                                          editor.memos[0]->setPlainText(plan);
                                                          QTest::mouseClick(editor.btngrabar, Qt::LeftButton);
                                                          expectNothingInClear("con el plan grabado");
                                                          QTest::mouseClick(editor.RzBitBtn1, Qt::LeftButton);
                                                      }));
            window.btnsalir->click(); // "GUARDAR y SALIR"
        });
    expectNothingInClear("tras enviar los planes");
    fromMainWindow<TFrmapoyos>(
        QStringLiteral("uno"), demo.tutorDni, QStringLiteral("PLANESLOMLOE1"), [&](TFrmapoyos& window) {
            window.CBgrupos->setCurrentIndex(window.CBgrupos->findText(demo.tutorGroup));
            window.btncancelar->click();
        });
    expectNothingInClear("tras cancelar los planes");
    // The plan file must remain after cancelling, since the kill test opens it.
    ASSERT_TRUE(QFile::exists(planPath)) << planPath.toStdString();

    killMidEdit("plan", planPath, [&] {
        tz::supportplans::PlanDatabase db;
        // Opened read-only, so reading back cannot change what the killed program left.
        db.abre(planPath, tz::supportplans::PlanDatabase::Modo::SoloLectura);
        const std::optional<tz::supportplans::Plan> stored =
            db.plan(QStringLiteral("2026"), QStringLiteral("999001"), QStringLiteral("102"));
        // A missing plan gives an empty string, which fails the comparison.
        return stored ? stored->textos[0] : QString();
    });

    // The admission import, as tizanova-admin runs it, into the data folder of the computer.
    const QString dataFolder = home.filePath(QStringLiteral("uno/Data"));
    const QString admissionFile =
        home.filePath(QStringLiteral("uno/Tizanova/") + QFileInfo(demo.admissionFile).fileName());
    tz::sys::copyFileAtomically(demo.admissionFile, admissionFile);
    // Skipped by the search, as its contents are in clear before any import.
    excluded.append(admissionFile); // the administration's own input
    const QList<tz::exchange::AdmissionStudent> admitted = tz::exchange::AdmissionImport::read(
        tz::sys::readFile(admissionFile), demo.centreCode, demo.schoolYear);
    ASSERT_FALSE(admitted.isEmpty());
    // Column positions of the surnames among the admission fields.
    const qsizetype ape1 = tz::exchange::AdmissionImport::fieldColumns().indexOf(QStringLiteral("ape1"));
    const qsizetype ape2 = tz::exchange::AdmissionImport::fieldColumns().indexOf(QStringLiteral("ape2"));
    for (const auto& student : admitted) {
        needles.append({QStringLiteral("admitido"),
                        student.fields.at(std::size_t(ape1)) + u' ' + student.fields.at(std::size_t(ape2))});
        // The same eight-character minimum as for the pupils' identity numbers.
        if (student.dni.size() >= 8)
            needles.append({QStringLiteral("DNI de admitido"), student.dni});
    }
    {
        // The inner scope drops this handle before SchoolDatabase::close below.
        const QSqlDatabase db = tz::data::SchoolDatabase::open(dataFolder);
        // Every student read from the file must be imported.
        EXPECT_EQ(tz::exchange::AdmissionImport::admision(db, admissionFile, demo.centreCode, demo.schoolYear)
                      .students,
                  admitted.size());
        expectNothingInClear("tras la importación de admisión");
    }
    tz::data::SchoolDatabase::close();
    expectNothingInClear("tras cerrar la importación de admisión");
}
