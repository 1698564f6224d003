// The end-of-stage report hub from the main window's command on the demo school served by the
// loopback SFTP server: the tutor of a year-6 group writes reports on one computer and sends them,
// edits on a second computer, and the first sees both; a computer with edits it did not send keeps
// them, and never sends over a server copy that changed meanwhile.
#include "data/appsettings.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/db/zippeddatabase.h"
#include "platform/report/exportformat.h"
#include "platform/sys/files.h"
#include "platform/ui/limitedtextedit.h"
#include "platform/ui/reportpreview.h"
#include "shell/typedwork.h"
#include "stagereports/competenceeditor.h"
#include "stagereports/groupreportsync.h"
#include "stagereports/printing/tfrmlomceimprefintapa.h"
#include "stagereports/reportsections.h"
#include "stagereports/singletexteditor.h"
#include "stagereports/tdminfotapa.h"
#include "stagereports/tfrmlomcefintapa.h"
#include "stagereports/tfrmlomcefintapaftp.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using tz::stagereports::CompetenceEditor;
using tz::stagereports::CompetenceReport;
using tz::stagereports::SingleText;
using tz::stagereports::SingleTextEditor;
using tz::test::onNextModal;
using tz::test::sftpServer;
using Hub = TFrmLOMCEfintapaftp;

namespace {

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

class ReportsEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        useSchool(school());
        group = school().firstGroup(QStringLiteral("P6"));
        // Stops the test at once if the demo school has no year-6 group, since every step below
        // works on that group's key and tutor.
        ASSERT_FALSE(group.clave.isEmpty()) << "the demo school has a year-6 group";
        // Every test starts with no server copy of the group's report, so the first opening finds
        // none and later checks see only what this test sent.
        QFile::remove(serverFile());
    }

    // The group's report on the server is named "INFOR_" + group key + ".ABS"; a key "X1" gives
    // INFOR_X1.ABS in the served exchange folder.
    QString serverFile() const { return serverExchangeFile(QStringLiteral("INFOR_") + group.clave + ".ABS"); }
    // Report rows are stored under a year key made of the first four characters of the school
    // year, so every query below passes this.
    QString anno() const { return school().summary().schoolYear.left(4); }

    // Runs `work` on the hub opened by the main window's "BtnInfFinal" command, signed in as the
    // group's tutor. The tests rely on each computer name keeping its own local report, so "uno"
    // and "dos" act as two machines sharing one server.
    void asTutor(const QString& computer, const std::function<void(Hub&)>& work) {
        fromMainWindow<Hub>(computer, group.tutorDni, QStringLiteral("BtnInfFinal"), work);
    }

    // The stage report of the tutor's group, its students listed.
    void load(Hub& hub) {
        EXPECT_EQ(hub.lblcurso->text(), QStringLiteral("P6"));
        EXPECT_EQ(hub.lblgrupo2->text(), group.clave);
        // The stage report is chosen before loading, so the competence and measure sections below
        // edit the stage's texts.
        hub.informes->button(Hub::Etapa)->click();
        // Loading the students is what exchanges the report with the server. The memo then holds
        // its outcome, such as "not found" on a first opening or a download on the second
        // computer.
        hub.btn_alumnos->click();
        // At least two students are needed because tests write to rows 0 and 1; on failure the
        // memo is printed to show why the list is short.
        ASSERT_GE(hub.alumnos().size(), 2) << hub.Memo1->toPlainText().toStdString();
        // Later checks read the hub's local file through datos().database(), so it must be open
        // once the students are loaded.
        ASSERT_TRUE(hub.datos().isOpen());
    }

    void writeCompetence(Hub& hub, int row, int code, const QString& text) {
        // The current cell picks the student whose texts the editor opens, which the editor's
        // student label checks below.
        hub.Gaz->setCurrentCell(row, 0);
        hub.secciones->button(Hub::Competencias)->click();
        EXPECT_TRUE(onNextModal<CompetenceEditor>(
            [&] { hub.Btn_valores->click(); },
            [&](CompetenceEditor& editor) {
                EXPECT_EQ(editor.objectName(), QStringLiteral("Tfrmniveladcomp1"));
                EXPECT_EQ(editor.Lalumno->text(), hub.alumnos().at(row).alu);
                // `code` is 1-based: code 1 writes textos.at(0) and code 2 writes textos.at(1),
                // which competences(...).value(1) reads back.
                editor.textos.at(code - 1)->setPlainText(text);
                editor.BtnGrabCom->click();
                editor.BtnSalir->click();
            }));
        // The notices accumulate until a test clears them, so this also passes on a save notice
        // left by an earlier call.
        EXPECT_TRUE(avisos.texts().contains(QStringLiteral("Datos grabados correctamente")));
    }

    void writeMeasures(Hub& hub, int row, const QString& text) {
        // Same route as writeCompetence, but through the measures section and its single-text
        // editor. No save notice is checked here.
        hub.Gaz->setCurrentCell(row, 0);
        hub.secciones->button(Hub::Medidas)->click();
        EXPECT_TRUE(onNextModal<SingleTextEditor>([&] { hub.Btn_valores->click(); },
                                                  [&](SingleTextEditor& editor) {
                                                      EXPECT_EQ(editor.objectName(),
                                                                QStringLiteral("TFrmPropuesta1"));
                                                      editor.texto->setPlainText(text);
                                                      editor.grabar->click();
                                                      editor.BtnSalir->click();
                                                  }));
    }

    QStringList competences(const QSqlDatabase& db, const QString& numero) const {
        // Competence texts of one student for the stage report of this year, from whichever
        // database is given. QStringList::value returns an empty string past the end, so a missing
        // text compares as empty.
        return tz::stagereports::competenceTexts(db, CompetenceReport::Stage, anno(), numero);
    }

    // The report file on the server, unpacked.
    QStringList serverCompetences(const QString& numero) const {
        // The temporary directory and its copy are removed when the function returns. The dm
        // handle is destroyed before the directory, because locals are destroyed in reverse order.
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("servidor.sqlite"));
        // Only a copy is opened, so reading the server's report never opens or alters the file the
        // server serves.
        tz::sys::copyFileAtomically(serverFile(), copy);
        tz::stagereports::TDMinfotapa dm;
        dm.open(copy);
        return competences(dm.database(), numero);
    }

    // The stage measures of a student in the report file on the server; empty when it holds none.
    QString serverMeasures(const QString& numero) const {
        // With no server file this returns an empty string rather than failing, which lets callers
        // check that nothing was sent after SetUp removed it.
        if (!QFile::exists(serverFile()))
            return {};
        QTemporaryDir dir;
        const QString copy = dir.filePath(QStringLiteral("servidor.sqlite"));
        tz::sys::copyFileAtomically(serverFile(), copy);
        tz::stagereports::TDMinfotapa dm;
        dm.open(copy);
        // singleText gives an optional inside an optional. Both layers fall back to an empty
        // string, so an absent result and an absent text read the same here.
        return tz::stagereports::singleText(dm.database(), SingleText::StageMeasures, anno(), numero)
            .value_or(std::nullopt)
            .value_or(QString());
    }

    // Opens the group on `computer`, writes `text` as the first student's stage measures and leaves
    // the hub with `leave`; the student's number and the text.
    tz::test::typedwork::Cell writeAndLeave(const QString& computer, const QString& text,
                                            const std::function<void(Hub&)>& leave) {
        // The value is the text to write. The key is filled in once the hub has loaded its
        // students.
        tz::test::typedwork::Cell written{{}, {}, text};
        asTutor(computer, [&](Hub& hub) {
            load(hub);
            // The first student's number is captured inside the hub's work so the caller can look
            // the text up after the hub is gone.
            written.key = hub.alumnos().at(0).numero;
            writeMeasures(hub, 0, text);
            // The caller's `leave` decides how the hub ends, such as cancelling or hiding, after
            // the edit is stored locally.
            leave(hub);
        });
        return written;
    }

    // "IMPRIMIR INFORME", then "SALIR" of the printing window, which takes the hub's place meanwhile;
    // with `print`, every student's report is printed to the preview first.
    void printAndLeave(tz::stagereports::ReportHub& hub, bool print) {
        // The hub's visibility is read inside the modal handler, the only moment the printing
        // window is known to be open.
        bool hidden = false;
        EXPECT_TRUE(onNextModal<TFrmLOMCEimprefintapa>(
            [&] { hub.Btn_imprimir->click(); },
            [&](TFrmLOMCEimprefintapa& printing) {
                hidden = !hub.isVisible();
                // Printing selects every student, presses print and expects the preview as a
                // further modal, which is rejected at once.
                if (print) {
                    printing.BtnTodos->click();
                    EXPECT_TRUE(onNextModal<tz::ui::ReportPreview>(
                        [&] { printing.BtnImprix->click(); },
                        [](tz::ui::ReportPreview& preview) { preview.reject(); }));
                }
                // The printing window's own "SALIR" is what should bring the hub back. The caller
                // checks that afterwards from the hub's loop.
                printing.BtnSalir->click();
            }));
        EXPECT_TRUE(hidden) << "the printing window takes the hub's place";
    }

    // Runs `work` on the hub from its own event loop, once the test's driver has returned to it: a
    // hub whose loop has ended is gone by then, and `work` never runs.
    static void fromHubsOwnLoop(tz::stagereports::ReportHub& hub, std::function<void()> work) {
        // With the hub as context object and zero delay, Qt queues the functor for the next pass
        // of the event loop and drops it if the hub is destroyed before then.
        QTimer::singleShot(0, &hub, std::move(work));
    }

    // Filled in SetUp: its key names the server file and the group combo entry, and its tutor's
    // identity number is used to sign in.
    tz::test::ServedSchool::Group group;
};

} // namespace

TEST_F(ReportsEndToEnd, TwoComputersInTurnSeeBothEdits) {
    // Student numbers of rows 0 and 1, kept so the databases can be queried after the hub is
    // closed.
    QString first, second;
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        load(hub);
        // SetUp removed the server copy, so the first opening on "uno" reports the group's
        // final-report file as not found.
        EXPECT_TRUE(hub.Memo1->toPlainText().contains(
            QStringLiteral("No se encuentra el archivo de informe final de ") + group.clave))
            << hub.Memo1->toPlainText().toStdString();
        first = hub.alumnos().at(0).numero;
        second = hub.alumnos().at(1).numero;
        // Competence 1 of the first student and the measures of the second, so both kinds of text
        // travel through the server.
        writeCompetence(hub, 0, 1, QStringLiteral("Lee con fluidez y comprende lo que lee."));
        writeMeasures(hub, 1, QStringLiteral("Refuerzo en matemáticas en el primer trimestre."));
        // Stored edits enable "GUARDAR Y SALIR" before anything is sent.
        EXPECT_TRUE(hub.btn_grabar->isEnabled());
        // Row 0 is selected again so the documentation screenshot shows the first student.
        hub.Gaz->setCurrentCell(0, 0);
        EXPECT_TRUE(hub.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmlomcefintapaftp.png")));
        // Sending closes the hub as accepted. On failure the collected notices are printed.
        hub.btn_grabar->click();
        EXPECT_EQ(hub.result(), QDialog::Accepted) << avisos.texts().join(u'\n').toStdString();
    });
    ASSERT_TRUE(QFile::exists(serverFile()));
    // The first text reached the server: its unpacked copy holds it for the first student.
    EXPECT_EQ(serverCompetences(first).value(0), QStringLiteral("Lee con fluidez y comprende lo que lee."));

    asTutor(QStringLiteral("dos"), [&](Hub& hub) {
        load(hub);
        // "dos" has no local edits, so loading downloads the server copy, and the text written on
        // "uno" is there.
        EXPECT_TRUE(hub.Memo1->toPlainText().contains(
            QStringLiteral("Descarga correcta del archivo de informe final")));
        EXPECT_EQ(competences(hub.datos().database(), first).value(0),
                  QStringLiteral("Lee con fluidez y comprende lo que lee."));
        // Competence 2 of the same student is added while competence 1 stays as downloaded, so the
        // final check tells the two computers' texts apart.
        writeCompetence(hub, 0, 2, QStringLiteral("Participa en inglés en los debates de clase."));
        hub.btn_grabar->click();
        EXPECT_EQ(hub.result(), QDialog::Accepted) << avisos.texts().join(u'\n').toStdString();
    });

    // "uno" sent everything it had, so on reopening it takes the server copy with "dos"'s text
    // instead of keeping its own older file.
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        load(hub);
        const QStringList texts = competences(hub.datos().database(), first);
        EXPECT_EQ(texts.value(0), QStringLiteral("Lee con fluidez y comprende lo que lee."));
        EXPECT_EQ(texts.value(1), QStringLiteral("Participa en inglés en los debates de clase."));
        // Both layers of the optional must be present and hold the measures written for the second
        // student on "uno".
        EXPECT_EQ(
            tz::stagereports::singleText(hub.datos().database(), SingleText::StageMeasures, anno(), second),
            std::optional<std::optional<QString>>(
                QStringLiteral("Refuerzo en matemáticas en el primer trimestre.")));
        hub.BtnSalir->click(); // nothing edited: no question
        EXPECT_TRUE(avisos.questionsAsked.isEmpty());
    });
}

TEST_F(ReportsEndToEnd, UnsentEditsAreKeptAndNeverSentOverANewerServerCopy) {
    QString first;
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        load(hub);
        first = hub.alumnos().at(0).numero;
        writeCompetence(hub, 0, 1, QStringLiteral("Escrito en el equipo uno."));
        // The queued "yes" answers the cancel question, so "uno" leaves with its competence stored
        // locally and unsent.
        avisos.questionAnswers = {true}; // "SI,quiero salir"
        hub.BtnSalir->click();
        EXPECT_EQ(avisos.questionsAsked,
                  QStringList{QStringLiteral("¿Seguro que desea cancelar sin enviar datos?")});
    });
    // "dos" has nothing local and no server copy yet, so its own text becomes the server copy.
    asTutor(QStringLiteral("dos"), [&](Hub& hub) {
        load(hub);
        writeCompetence(hub, 0, 1, QStringLiteral("Escrito en el equipo dos."));
        hub.btn_grabar->click();
        EXPECT_EQ(hub.result(), QDialog::Accepted);
    });

    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        // Notices are cleared so the kept-aside notice below must come from this opening.
        avisos.shown.clear();
        load(hub);
        // The server copy did not replace the edits of this computer: it waits aside.
        EXPECT_EQ(competences(hub.datos().database(), first).value(0),
                  QStringLiteral("Escrito en el equipo uno."));
        // The changed server copy is kept next to the local working file, with ".servidor" added
        // to its path.
        const QString aside = hub.sync()->localPath() + QStringLiteral(".servidor");
        EXPECT_TRUE(avisos.texts().contains(tz::stagereports::GroupReportSync::keptAsideMessage(aside)))
            << avisos.texts().join(u'\n').toStdString();
        {
            // The block ends this handle before the sends below touch the same aside file; it only
            // reads the kept copy.
            tz::stagereports::TDMinfotapa kept;
            kept.open(aside);
            EXPECT_EQ(competences(kept.database(), first).value(0),
                      QStringLiteral("Escrito en el equipo dos."));
        }
        // Sending would overwrite the other computer's copy: the teacher is asked, and unless they
        // choose to send anyway nothing is sent and the window stays.
        writeCompetence(hub, 0, 3, QStringLiteral("Usa la hoja de cálculo."));
        avisos.questionsAsked.clear();
        // "No" to sending anyway: the hub must stay open and the server keep "dos"'s copy.
        avisos.questionAnswers = {false};
        hub.btn_grabar->click();
        // Exactly one question is asked, and it names the sync folder.
        EXPECT_EQ(avisos.questionsAsked,
                  QStringList{tz::stagereports::GroupReportSync::sendAnywayQuestion(hub.sync()->folder())});
        EXPECT_TRUE(hub.isVisible());
        EXPECT_TRUE(avisos.texts().contains(tz::stagereports::GroupReportSync::serverChangedMessage()));
        EXPECT_TRUE(hub.Memo1->toPlainText().contains(
            QStringLiteral("Error al enviar el informe final al servidor")));
        // The refused send leaves the local edits flagged as unsent, and the server copy below is
        // unchanged.
        EXPECT_TRUE(hub.sync()->hasUnsentEdits());
        EXPECT_EQ(serverCompetences(first).value(0), QStringLiteral("Escrito en el equipo dos."));

        // Sent anyway: this computer's file goes, and the copy it replaces stays aside here; it is the
        // copy kept earlier (which the check above only read, and so left as it was), so the teacher is
        // told of that one and no second file is made.
        const QByteArray keptEarlier = tz::sys::readFile(aside);
        // "Yes" this time, with notices cleared so the replaced-copy notice below is from this
        // send.
        avisos.questionAnswers = {true};
        avisos.shown.clear();
        hub.btn_grabar->click();
        EXPECT_EQ(hub.result(), QDialog::Accepted) << avisos.texts().join(u'\n').toStdString();
        EXPECT_FALSE(hub.sync()->hasUnsentEdits());
        // The aside file is byte-for-byte the one kept at opening: the send did not rewrite it.
        EXPECT_EQ(tz::sys::readFile(aside), keptEarlier);
        // No second aside file with a "-2" suffix was made.
        EXPECT_FALSE(QFile::exists(aside + QStringLiteral("-2")));
        EXPECT_TRUE(
            avisos.texts().contains(tz::stagereports::GroupReportSync::replacedCopyKeptMessage(aside, false)))
            << avisos.texts().join(u'\n').toStdString();
        tz::stagereports::TDMinfotapa kept;
        kept.open(aside);
        EXPECT_EQ(competences(kept.database(), first).value(0), QStringLiteral("Escrito en el equipo dos."));
    });
    // After the hub closes, the server holds "uno"'s text, which replaced "dos"'s.
    EXPECT_EQ(serverCompetences(first).value(0), QStringLiteral("Escrito en el equipo uno."));
}

// A damaged server copy never blocks the tutor for good: "GUARDAR Y SALIR" says the server copy is
// damaged (not that another computer sent one), and the answer "yes" sends this computer's file in
// its place, keeping the damaged copy aside as the server held it, and says where.
TEST_F(ReportsEndToEnd, ADamagedServerCopyIsReplacedWhenTheTutorChoosesAndKeptAside) {
    QString first;
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        load(hub);
        first = hub.alumnos().at(0).numero;
        // A text is stored locally before the server copy is damaged, so there is something to
        // send over it.
        writeCompetence(hub, 0, 1, QStringLiteral("Escrito antes del daño."));
        QFile::remove(serverFile());
        // The server copy is replaced by bytes that are not a report, written atomically after the
        // old file is removed.
        tz::sys::writeFileAtomically(serverFile(), QByteArray("copia rota"));
        sftpServer().giveToAccount(serverFile());

        avisos.questionsAsked.clear();
        // "No" to sending over the damaged copy: nothing is sent, the window stays and the damaged
        // bytes stay on the server.
        avisos.questionAnswers = {false};
        hub.btn_grabar->click();
        // The question asked is the damaged-copy one, not the send-anyway question used when
        // another computer sent a copy.
        EXPECT_EQ(
            avisos.questionsAsked,
            QStringList{tz::stagereports::GroupReportSync::sendOverDamagedQuestion(hub.sync()->folder())});
        EXPECT_TRUE(hub.isVisible());
        const QString told = avisos.texts().join(u'\n');
        // The notices must speak of a damaged copy and contain neither of the phrases used when
        // another computer changed the server copy.
        EXPECT_TRUE(told.contains(QStringLiteral("dañada"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("Otro equipo"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("ha cambiado en el servidor"))) << told.toStdString();
        EXPECT_TRUE(hub.sync()->hasUnsentEdits());
        EXPECT_EQ(tz::sys::readFile(serverFile()), QByteArray("copia rota"));

        avisos.questionAnswers = {true};
        avisos.shown.clear();
        hub.btn_grabar->click();
        EXPECT_EQ(hub.result(), QDialog::Accepted) << avisos.texts().join(u'\n').toStdString();
        // The damaged copy is kept at asidePath() with ".zip" added, not at the ".servidor" path
        // used for a readable server copy.
        const QString aside = hub.sync()->asidePath() + QStringLiteral(".zip");
        // The aside holds the exact bytes the server had.
        EXPECT_EQ(tz::sys::readFile(aside), QByteArray("copia rota"));
        EXPECT_TRUE(
            avisos.texts().contains(tz::stagereports::GroupReportSync::replacedCopyKeptMessage(aside, true)))
            << avisos.texts().join(u'\n').toStdString();
        EXPECT_FALSE(hub.sync()->hasUnsentEdits());
    });
    // The server copy is readable again and holds the text written before it was damaged.
    EXPECT_EQ(serverCompetences(first).value(0), QStringLiteral("Escrito antes del daño."));
}

// "IMPRIMIR INFORME" prints the group's reports, with what the tutor wrote, into one preview that
// exports to PDF.
TEST_F(ReportsEndToEnd, TheTutorPrintsTheGroupsStageReportsToPdf) {
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("informes.pdf"));
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        load(hub);
        writeMeasures(hub, 0, QStringLiteral("Lectura en voz alta dos veces por semana."));
        EXPECT_TRUE(onNextModal<TFrmLOMCEimprefintapa>(
            [&] { hub.Btn_imprimir->click(); },
            [&](TFrmLOMCEimprefintapa& window) {
                EXPECT_EQ(window.windowTitle(), QStringLiteral("IMPRESIÓN DE INFORMES"));
                // The group's hub asks for printing in mode "A"; the school-wide hub below asks
                // for "M".
                EXPECT_EQ(window.request().mode, QStringLiteral("A"));
                window.BtnTodos->click();
                // This path answers the save-file prompt that the PDF export raises.
                avisos.fileAnswers = {pdf};
                // The print button blocks inside the preview's own modal loop. This timer fires
                // within that nested loop every 20 ms until the preview is the active modal, then
                // stops, exports to PDF and closes the preview.
                QTimer exporter;
                QObject::connect(&exporter, &QTimer::timeout, [&] {
                    auto* preview = qobject_cast<tz::ui::ReportPreview*>(QApplication::activeModalWidget());
                    if (!preview)
                        return;
                    exporter.stop();
                    preview->exportAs(tz::report::ExportFormat::Pdf);
                    preview->reject();
                });
                exporter.start(20);
                window.BtnImprix->click();
                window.BtnSalir->click();
            }));
        // The measures were stored but never sent, so leaving asks the cancel question, answered
        // "yes".
        avisos.questionAnswers = {true};
        hub.BtnSalir->click();
    });
    ASSERT_TRUE(QFile::exists(pdf)) << avisos.texts().join(u'\n').toStdString();
    QProcess pdftotext;
    // pdftotext with "-" as output writes the PDF's text to standard output. The wait allows 30
    // seconds.
    pdftotext.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(pdftotext.waitForFinished(30000));
    // simplified() collapses every run of whitespace into one space, so a phrase wrapped across
    // lines in the PDF still matches.
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Lectura en voz alta dos veces por semana.")))
        << text.left(400).toStdString();
    // The nationality and the country of birth are named from the numeric codes of the school tables.
    const QMap<QString, QString> countries{{QStringLiteral("724"), QStringLiteral("España")},
                                           {QStringLiteral("504"), QStringLiteral("Marruecos")},
                                           {QStringLiteral("642"), QStringLiteral("Rumanía")},
                                           {QStringLiteral("170"), QStringLiteral("Colombia")},
                                           {QStringLiteral("218"), QStringLiteral("Ecuador")},
                                           {QStringLiteral("804"), QStringLiteral("Ucrania")}};
    const tz::demo::Summary& demo = school().summary();
    const tz::dbf::Table& historia = demo.plainTables.value(QStringLiteral("historia.dbf"));
    const tz::dbf::Table& alumnos = demo.plainTables.value(QStringLiteral("Alumnos.dbf"));
    // This local set shadows the fixture's `group`, so the group key is reached through
    // this->group.
    QSet<QString> group;
    // The group's students this year are the history rows whose year and group match; their
    // numbers select rows of Alumnos.dbf below.
    for (const tz::dbf::Record& r : historia.records)
        if (r.at(historia.fieldIndex(QStringLiteral("anno"))).toString() == demo.schoolYear &&
            r.at(historia.fieldIndex(QStringLiteral("grupo"))).toString() == this->group.clave)
            group.insert(r.at(historia.fieldIndex(QStringLiteral("numero"))).toString());
    int named = 0;
    for (const tz::dbf::Record& r : alumnos.records) {
        if (!group.contains(r.at(alumnos.fieldIndex(QStringLiteral("numero"))).toString()))
            continue;
        // Both the nationality and the country of birth are checked for each student. A code
        // missing from the map is expected printed as itself in angle brackets, e.g. code 999 as
        // "<999>".
        for (const char* field : {"nacion", "pai_nac"}) {
            const QString code = r.at(alumnos.fieldIndex(QString::fromLatin1(field))).toString();
            EXPECT_TRUE(text.contains(countries.value(code, QStringLiteral("<%1>").arg(code))))
                << field << " " << code.toStdString();
            ++named;
        }
    }
    // At least one code is checked, so the loop cannot pass by finding no students.
    EXPECT_GT(named, 0);
}

// While the printing window is open the hub is off the screen; its "SALIR" brings the hub back, still
// open with its work, whether anything was printed or not: the tutor's hub then sends what was
// written, the school-wide hub is left with its own "SALIR".
TEST_F(ReportsEndToEnd, TheHubComesBackWhenThePrintingWindowIsLeft) {
    const QString text = QStringLiteral("Lectura guiada en pequeño grupo.");
    QString numero;
    bool cameBack = false;
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        load(hub);
        numero = hub.alumnos().at(0).numero;
        writeMeasures(hub, 0, text);
        // Prints every student to the preview before leaving the printing window.
        printAndLeave(hub, true);
        // The visibility check and the send run once control is back in the hub's own loop; if the
        // hub had ended, cameBack would stay false.
        fromHubsOwnLoop(hub, [&] {
            cameBack = hub.isVisible();
            hub.btn_grabar->click();
            EXPECT_EQ(hub.result(), QDialog::Accepted) << avisos.texts().join(u'\n').toStdString();
        });
    });
    EXPECT_TRUE(cameBack) << "the tutor's hub came back";
    // The text written before printing reached the server, so the hub kept its work while hidden.
    EXPECT_EQ(serverMeasures(numero), text) << avisos.texts().join(u'\n').toStdString();

    using Local = TFrmLOMCEfintapa;
    cameBack = false;
    // The director opens the school-wide hub through the main window's "adquiClick" command, on
    // its own computer name.
    fromMainWindow<Local>(QStringLiteral("local"), school().summary().directorDni,
                          QStringLiteral("adquiClick"), [&](Local& window) {
                              // Button 5 is year six, as the school-wide test checks through
                              // curso().
                              window.cursos->button(5)->click();
                              window.CBgrupo->setCurrentIndex(window.CBgrupo->findText(group.clave));
                              window.btn_alumnos->click();
                              ASSERT_FALSE(window.alumnos().isEmpty());
                              // Nothing is printed this time; the hub must come back all the same.
                              printAndLeave(window, false);
                              fromHubsOwnLoop(window, [&] {
                                  // The hub must be visible and still have its file open, meaning
                                  // it was not closed while hidden.
                                  cameBack = window.isVisible() && window.datos().isOpen();
                                  window.BtnSalir->click();
                              });
                          });
    EXPECT_TRUE(cameBack) << "the school-wide hub came back";
}

// An edit that the tutor stored on this computer and never sent, however the hub was left, is offered
// when the group is opened again: "GUARDAR Y SALIR" is enabled, the memo says so, and it sends it.
TEST_F(ReportsEndToEnd, AnEditLeftUnsentIsOfferedWhenTheGroupIsOpenedAgain) {
    const QString text = QStringLiteral("Apoyo en lectura y escritura durante el primer trimestre.");
    using tz::test::typedwork::Cell;
    // Each leaves an edit unsent on `computer`: the student's number and the text.
    const struct {
        const char* computer;
        std::function<Cell(const QString& computer)> leave;
    } ways[] = {
        {"cancelado",
         [&](const QString& computer) {
             return writeAndLeave(computer, text, [&](Hub& hub) {
                 avisos.questionAnswers = {true}; // "SI,quiero salir"
                 hub.BtnSalir->click();
             });
         }},
        // As the printing window used to leave it: hidden, its loop ended, nothing asked.
        {"oculto", [&](const QString& computer) { return writeAndLeave(computer, text, &Hub::hide); }},
        {"matado",
         [&](const QString& computer) {
             // The signed-in program runs as a separate process, opens the hub and types. Its
             // output, if it starts with "dentro ", carries the typed cells encoded after that
             // prefix.
             QProcess program;
             const QByteArray inside =
                 startSignedIn(program, QStringLiteral(TZ_SIGNED_IN_PROGRAM), computer, group.tutorDni,
                               home.filePath(computer + QStringLiteral("-run")),
                               {QStringLiteral("BtnInfFinal"), QStringLiteral("informe_final")});
             // mid(7) skips the seven characters of "dentro ". Any other output gives no cells,
             // which fails the size check, and value(0) then yields a cell with an empty key.
             const QList<Cell> typed = inside.startsWith("dentro ")
                                           ? tz::test::typedwork::decode(QString::fromUtf8(inside.mid(7)))
                                           : QList<Cell>{};
             // Killing the process leaves the stored edit behind without any way out of the hub
             // having run.
             program.kill();
             program.waitForFinished(30000);
             EXPECT_EQ(typed.size(), 1) << inside.constData() << program.readAllStandardError().constData();
             return typed.value(0);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.computer);
        // Each round starts with no server copy, so an empty server read proves nothing was sent.
        QFile::remove(serverFile());
        const QString computer = QString::fromLatin1(way.computer);
        const Cell left = way.leave(computer);
        const QString& numero = left.key;
        const QString& stored = left.value;
        ASSERT_FALSE(numero.isEmpty());
        EXPECT_TRUE(serverMeasures(numero).isEmpty()) << "nothing was sent";

        // Only questions from the reopening are counted, so the single question below is
        // "CANCELAR"'s.
        avisos.questionsAsked.clear();
        asTutor(computer, [&](Hub& hub) {
            load(hub);
            // "GUARDAR Y SALIR" is enabled on opening although nothing was edited in this session.
            EXPECT_TRUE(hub.btn_grabar->isEnabled());
            EXPECT_TRUE(hub.Memo1->toPlainText().contains(Hub::unsentEditsLine()))
                << hub.Memo1->toPlainText().toStdString();
            EXPECT_EQ(tz::stagereports::singleText(hub.datos().database(), SingleText::StageMeasures, anno(),
                                                   numero),
                      std::optional<std::optional<QString>>(stored));
            // Leaving now would leave the edit unsent: "CANCELAR" asks.
            avisos.questionAnswers = {false}; // "NO,antes quiero guardar"
            hub.BtnSalir->click();
            EXPECT_TRUE(hub.isVisible());
            // The send uploads the edit left over from the earlier session.
            hub.btn_grabar->click();
            EXPECT_EQ(hub.result(), QDialog::Accepted) << avisos.texts().join(u'\n').toStdString();
        });
        EXPECT_EQ(avisos.questionsAsked.size(), 1);
        EXPECT_EQ(serverMeasures(numero), stored) << avisos.texts().join(u'\n').toStdString();
    }
}

// Escape and the window manager's close ask the hub's own question before edits go unsent, as
// "CANCELAR" does; keeping the edits keeps the window and its file open.
TEST_F(ReportsEndToEnd, EveryWayOutAsksBeforeEditsGoUnsent) {
    const QString question = QStringLiteral("¿Seguro que desea cancelar sin enviar datos?");
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        load(hub);
        writeCompetence(hub, 0, 1, QStringLiteral("Escrito sin enviar."));
        avisos.questionsAsked.clear();
        // Escape, the window's close and "CANCELAR" are each tried with a "no" answer; after each,
        // the hub must still be shown with its file open.
        for (const auto& wayOut : std::initializer_list<std::function<void()>>{
                 [&] { QTest::keyClick(&hub, Qt::Key_Escape); }, [&] { hub.close(); },
                 [&] { hub.BtnSalir->click(); }}) {
            avisos.questionAnswers = {false}; // "NO,antes quiero guardar"
            wayOut();
            EXPECT_TRUE(hub.isVisible());
            EXPECT_TRUE(hub.datos().isOpen());
        }
        // One identical question per way out, three in all.
        EXPECT_EQ(avisos.questionsAsked, QStringList(3, question));
        avisos.questionAnswers = {true}; // "SI,quiero salir"
        // A "yes" to Escape rejects and closes the hub and its file, while the edit stays flagged
        // as unsent.
        QTest::keyClick(&hub, Qt::Key_Escape);
        EXPECT_FALSE(hub.isVisible());
        EXPECT_EQ(hub.result(), QDialog::Rejected);
        EXPECT_FALSE(hub.datos().isOpen());
        EXPECT_TRUE(hub.sync()->hasUnsentEdits());
    });
}

// In a new school year the hub clears last year's rows, but never loses what was not sent: the whole
// file is kept aside first, enciphered and named with that year, and the tutor is told where.
TEST_F(ReportsEndToEnd, ANewSchoolYearKeepsLastYearsUnsentTextsAsideAndSaysWhere) {
    // Last year's key is this year's four-digit key minus one.
    const QString lastYear = QString::number(anno().toInt() - 1);
    const QString lastYearsText = QStringLiteral("Texto del curso pasado, sin enviar.");
    QString working, numero;
    // A first opening learns the local working file and a student number. The hub is then left so
    // the file can be written directly.
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        load(hub);
        working = hub.sync()->localPath();
        numero = hub.alumnos().at(0).numero;
        avisos.questionAnswers = {true}; // "SI,quiero salir"
        hub.BtnSalir->click();
    });
    {
        // Written last year and never sent.
        tz::stagereports::TDMinfotapa dm;
        // A cycle competence text is stored under last year straight into the local file while no
        // hub has it open, as an unsent leftover.
        dm.open(working);
        tz::stagereports::saveCompetenceTexts(dm.database(), CompetenceReport::Cycle, lastYear, numero,
                                              {lastYearsText});
    }

    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        avisos.shown.clear();
        load(hub);
        // The kept copy is named after the working file, with a dot and last year added.
        const QString aside = working + u'.' + lastYear;
        EXPECT_TRUE(avisos.texts().contains(tz::stagereports::TDMinfotapa::otherYearsKeptMessage(aside)))
            << avisos.texts().join(u'\n').toStdString();
        // Last year's rows are gone from the working file.
        EXPECT_TRUE(tz::stagereports::competenceTexts(hub.datos().database(), CompetenceReport::Cycle,
                                                      lastYear, numero)
                        .join(QString())
                        .isEmpty());
        // The aside file is not a plain database, and its raw bytes do not contain the text.
        EXPECT_FALSE(tz::db::EncryptedDatabase::isPlain(aside));
        EXPECT_FALSE(tz::sys::readFile(aside).contains(lastYearsText.toUtf8()));
        // Opening the aside through the report's own data module reads the text back.
        tz::stagereports::TDMinfotapa kept;
        kept.open(aside);
        EXPECT_EQ(
            tz::stagereports::competenceTexts(kept.database(), CompetenceReport::Cycle, lastYear, numero)
                .value(0),
            lastYearsText);
        avisos.questionAnswers = {true};
        hub.BtnSalir->click();
    });
    // Nothing of last year is left to keep: the next opening makes no second copy.
    asTutor(QStringLiteral("uno"), [&](Hub& hub) {
        avisos.shown.clear();
        load(hub);
        // A further opening finds nothing of last year, so it makes no "-2" copy and gives no
        // other-year notice.
        EXPECT_FALSE(QFile::exists(working + u'.' + lastYear + QStringLiteral("-2")));
        for (const QString& text : avisos.texts())
            EXPECT_FALSE(text.contains(QStringLiteral("otro curso escolar"))) << text.toStdString();
        avisos.questionAnswers = {true};
        hub.BtnSalir->click();
    });
}

// The school-wide file takes a report of any group without identification and never touches the
// server; the director, who sees every group's students, works in it.
TEST_F(ReportsEndToEnd, TheLocalHubWritesAnyGroupIntoTheSchoolWideFile) {
    using Local = TFrmLOMCEfintapa;
    QString file, numero;
    fromMainWindow<Local>(
        QStringLiteral("local"), school().summary().directorDni, QStringLiteral("adquiClick"),
        [&](Local& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("INFORME FINAL DE ETAPA"));
            ASSERT_TRUE(window.datos().isOpen());
            file = window.datos().path();
            // The school-wide file is INFOR6TODOS.ABS, separate from any group's server report.
            EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("INFOR6TODOS.ABS"));
            // Button 5 is the year-six course; it is enabled only because the school has year-6
            // enrolments.
            QAbstractButton* p6 = window.cursos->button(5);
            ASSERT_TRUE(p6->isEnabled()) << "the demo school has year-6 enrolments";

            avisos.shown.clear();
            window.btn_alumnos->click();
            // Loading with neither course nor group chosen gives a single notice naming both.
            EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Falta algún dato\nCurso\nGrupo")});

            p6->click();
            EXPECT_EQ(window.curso(), QStringLiteral("P6"));
            // For year six the other-aspects section is disabled while the values button stays
            // usable.
            EXPECT_FALSE(window.secciones->button(Local::OtrosAspectos)->isEnabled());
            EXPECT_TRUE(window.Btn_valores->isEnabled());
            // Choosing a course leaves the group combo unselected, so loading still refuses below.
            EXPECT_EQ(window.CBgrupo->currentIndex(), -1);
            const int index = window.CBgrupo->findText(group.clave);
            ASSERT_GE(index, 0);
            avisos.shown.clear();
            window.btn_alumnos->click();
            EXPECT_EQ(avisos.texts().size(), 1) << "a group must be chosen";
            window.CBgrupo->setCurrentIndex(index);
            window.btn_alumnos->click();
            ASSERT_GE(window.alumnos().size(), 2);
            EXPECT_FALSE(window.LnoHayDatos->isVisible());

            // The competence grading does nothing here.
            avisos.shown.clear();
            // The competence-grading button shows nothing here.
            window.RzButton1->click();
            EXPECT_TRUE(avisos.shown.isEmpty());

            window.Gaz->setCurrentCell(1, 0);
            // Row 1's student is remembered to read the measures back from the file after the hub
            // closes.
            numero = window.alumnos().at(1).numero;
            window.secciones->button(Local::Medidas)->click();
            EXPECT_TRUE(onNextModal<SingleTextEditor>(
                [&] { window.Btn_valores->click(); },
                [&](SingleTextEditor& editor) {
                    EXPECT_EQ(editor.objectName().toStdString(), "TFrmPropuesta1")
                        << "year six's stage measures";
                    editor.texto->setPlainText(QStringLiteral("Refuerzo de lectura comprensiva."));
                    editor.grabar->click();
                    editor.BtnSalir->click();
                }));
            // Screenshot of the school-wide hub for the documentation.
            EXPECT_TRUE(window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmlomcefintapa.png")));

            // The printing window gets the students shown, on the school-wide file.
            avisos.shown.clear();
            EXPECT_TRUE(onNextModal<TFrmLOMCEimprefintapa>(
                [&] { window.Btn_imprimir->click(); },
                [&](TFrmLOMCEimprefintapa& printing) {
                    EXPECT_TRUE(printing.BtnImprix->isVisible()) << "it prints as the group's hub does";
                    // The watcher's problem list for the printing window must be empty; on failure
                    // it is printed.
                    EXPECT_TRUE(tz::test::WindowFitWatcher::problems(&printing).isEmpty())
                        << tz::test::WindowFitWatcher::problems(&printing).join(u'\n').toStdString();
                    EXPECT_EQ(printing.alumnos->rowCount(), window.alumnos().size());
                    EXPECT_EQ(printing.request().group, group.clave);
                    printing.BtnSalir->click();
                }));
            EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();

            // Another group empties the list.
            const int other = index == 0 ? 1 : 0;
            if (other < window.CBgrupo->count()) {
                window.CBgrupo->setCurrentIndex(other);
                // setCurrentIndex does not emit activated, which is Qt's user-choice signal, so it
                // is emitted here by hand to clear the list.
                window.CBgrupo->activated(other);
                EXPECT_TRUE(window.alumnos().isEmpty());
            }

            // Year six prints the stage report, and its competences are edited as the stage's, so that
            // what is typed is what prints; years two and four, which have none, have their cycle's.
            const QString stageTitle = QStringLiteral("INFORME DE FINAL DE ETAPA DE EDUCACIÓN PRIMARIA");
            const QString cycleTitle = QStringLiteral("INFORME FINAL DE CICLO DE EDUCACIÓN PRIMARIA");
            // Each row gives the course button, the template expected, the title expected on page
            // one, the title that must not appear, and the competence editor's object name.
            const struct {
                int button;
                QString course, templateName, title, otherTitle, competenceEditor;
            } printed[] = {
                {5, QStringLiteral("P6"), QStringLiteral("stagereports/frxlomloe6e"), stageTitle, cycleTitle,
                 QStringLiteral("Tfrmniveladcomp1")},
                {3, QStringLiteral("P4"), QStringLiteral("stagereports/frxlomloeciclo"), cycleTitle,
                 stageTitle, QStringLiteral("Tfrmniveladcomp")},
            };
            for (const auto& c : printed) {
                SCOPED_TRACE(c.course.toStdString());
                const QString clave = school().firstGroup(c.course).clave;
                ASSERT_FALSE(clave.isEmpty()) << "the demo school has the course";
                // Course, group and load are repeated per course, so each print uses that course's
                // students.
                window.cursos->button(c.button)->click();
                window.CBgrupo->setCurrentIndex(window.CBgrupo->findText(clave));
                window.btn_alumnos->click();
                ASSERT_FALSE(window.alumnos().isEmpty());
                const QString pupil = window.alumnos().at(0).alu;
                const QString competence = QStringLiteral("Lee con fluidez textos de %1.").arg(c.course);
                window.Gaz->setCurrentCell(0, 0);
                window.secciones->button(Local::Competencias)->click();
                EXPECT_TRUE(onNextModal<CompetenceEditor>([&] { window.Btn_valores->click(); },
                                                          [&](CompetenceEditor& editor) {
                                                              EXPECT_EQ(editor.objectName(),
                                                                        c.competenceEditor);
                                                              editor.textos.at(0)->setPlainText(competence);
                                                              editor.BtnGrabCom->click();
                                                              editor.BtnSalir->click();
                                                          }));
                QString firstPage, wholeReport;
                avisos.shown.clear();
                EXPECT_TRUE(onNextModal<TFrmLOMCEimprefintapa>(
                    [&] { window.Btn_imprimir->click(); },
                    [&](TFrmLOMCEimprefintapa& printing) {
                        // The school-wide file's printing says what it prints.
                        EXPECT_EQ(printing.windowTitle(),
                                  QStringLiteral("Impresión informe fin de etapa LOMLOE"));
                        // The school-wide hub prints in mode "M", for the course chosen, with that
                        // course's template.
                        EXPECT_EQ(printing.request().mode, QStringLiteral("M"));
                        EXPECT_EQ(printing.request().course, c.course);
                        EXPECT_EQ(printing.request().templateName().toStdString(),
                                  c.templateName.toStdString());
                        // Only the first student is checked, so the preview holds that student's
                        // report.
                        printing.alumnos->item(0, 0)->setCheckState(Qt::Checked);
                        // Page one is kept for the title and pupil checks; every page is joined to
                        // find the competence text, wherever it falls.
                        const auto readFirstPage = [&](tz::ui::ReportPreview& preview) {
                            firstPage = preview.document().pageText(0);
                            for (int page = 0; page < preview.document().pageCount(); ++page)
                                wholeReport += preview.document().pageText(page);
                            preview.reject();
                        };
                        EXPECT_TRUE(onNextModal<tz::ui::ReportPreview>([&] { printing.BtnImprix->click(); },
                                                                       readFirstPage));
                        printing.BtnSalir->click();
                    }));
                EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
                EXPECT_TRUE(firstPage.contains(c.title)) << firstPage.toStdString();
                EXPECT_FALSE(firstPage.contains(c.otherTitle));
                EXPECT_TRUE(firstPage.contains(pupil)) << firstPage.toStdString();
                EXPECT_TRUE(wholeReport.contains(competence)) << wholeReport.toStdString();
            }
            // Leaving the school-wide hub closes its file; it is reopened below to read what was
            // saved.
            window.BtnSalir->click();
            EXPECT_FALSE(window.datos().isOpen());
        });
    ASSERT_FALSE(file.isEmpty());
    tz::stagereports::TDMinfotapa written;
    written.open(file);
    const auto text =
        tz::stagereports::singleText(written.database(), SingleText::StageMeasures, anno(), numero);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->value_or(QString()), QStringLiteral("Refuerzo de lectura comprensiva."));
    // The school-wide hub made no server copy of the group's report.
    EXPECT_FALSE(QFile::exists(serverFile())) << "the school-wide file never goes to the server";
}
