// The individualised evaluation windows from the main window's commands on the demo school: the
// head teacher enters the year-6 results of a group for the current school year and stamps their
// record date, then grades a student through the consultation. The tables are the run's own copies
// of the school tables, so every check reads the program's school database before it closes.
#include "data/appsettings.h"
#include "data/schooldatabase.h"
#include "evaluation/common/gradegridmodel.h"
#include "individualeval/resultentry.h"
#include "individualeval/tfrmevaindi2.h"
#include "individualeval/tfrmevalind.h"
#include "individualeval/tfrmevalindi_todos.h"
#include "individualeval/tfrmevalindi_todos2.h"
#include "individualeval/tfrmlomceinfotapa6.h"
#include "platform/db/database.h"
#include "platform/db/zippeddatabase.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/folders.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using tz::individualeval::ResultEntry;
using tz::test::sftpServer;

namespace {

// One served school is shared by every test here. It is built on the first call, as a
// function-local static, on the test SFTP server.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

// Runs `work` in the next modal window of type Window that `open` brings up; false when none did.
template <typename Window>
bool inModal(const std::function<void()>& open, const std::function<void(Window&)>& work) {
    bool ran = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // qobject_cast gives null while the active modal is another type, such as a message box,
        // or while there is none, so the tick waits for the next one.
        auto* modal = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (ran || !modal)
            return;
        // ran is set and the timer stopped before work runs. Buttons that work clicks may spin
        // nested event loops, and without this the same tick could start work a second time.
        ran = true;
        driver.stop();
        work(*modal);
    });
    driver.start(50);
    open();
    // false when open() returned without a Window modal appearing. work must close the modal
    // itself, or open() never returns.
    return ran;
}

// Reads the grade and the date of one student's row for the year. For evaindi6 the grade is the
// cali column, and for other tables it is cuali. numero and anno are bound parameters.
QVariantList stored(const QString& table, const QString& numero, const QString& anno) {
    QSqlQuery q =
        tz::db::run(tz::data::SchoolDatabase::database(),
                    QStringLiteral("SELECT %1, fecha FROM %2 WHERE numero = ? AND anno = ?")
                        .arg(table == u"evaindi6" ? QStringLiteral("cali") : QStringLiteral("cuali"), table),
                    {numero, anno});
    // Only the first row is read. With no row the list is empty, so value(0) and value(1) are
    // invalid variants, which compare unequal to any expected text.
    return q.next() ? QVariantList{q.value(0), q.value(1)} : QVariantList{};
}

class IndividualEvalEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    // Each test starts the program on the shared school. director() gives the DNI to sign in with.
    void SetUp() override { useSchool(school()); }
    QString director() const { return school().summary().directorDni; }
    // The school year has the form shown in the launcher, such as "2015/2016". year().left(4)
    // gives the four-digit first year, which is what the anno column holds.
    QString year() const { return school().summary().schoolYear; }
};

} // namespace

TEST_F(IndividualEvalEndToEnd, TheYearSixEntryGradesAGroupStampsTheDateAndPrints) {
    fromMainWindow<TFrmEvalind>(
        QStringLiteral("direccion"), director(), QStringLiteral("N6Primaria1Click"),
        [&](TFrmEvalind& launcher) {
            // The years run from 2015/2016 up to the current one, which comes last.
            EXPECT_EQ(launcher.cba->itemText(0), QStringLiteral("2015/2016"));
            EXPECT_EQ(launcher.cba->itemText(launcher.cba->count() - 1), year());
            // avisos.shown is cleared before each action, so texts() holds only that action's
            // messages.
            avisos.shown.clear();
            launcher.BtnCalificar->click();
            EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("seleccione un curso académico")});
            // Grading needs a year; the last entry is the current one.
            launcher.cba->setCurrentIndex(launcher.cba->count() - 1);

            QString first, second;
            const bool entered = inModal<TFrmevaindi2>(
                [&] { launcher.BtnCalificar->click(); },
                [&](TFrmevaindi2& entry) {
                    tz::evaluation::GradeGridModel* grid = entry.grid();
                    ASSERT_GT(grid->rowCount(), 2);
                    EXPECT_TRUE(entry.Laviso->isVisible()) << "the user is told where the results stay";
                    ASSERT_GT(entry.CBgrupo->count(), 0);
                    avisos.shown.clear();
                    // Printing is refused until a group is chosen.
                    entry.BtnImprimir->click();
                    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Por favor, elija un grupo.")});
                    entry.CBgrupo->setCurrentIndex(0);
                    // When the combo already shows index 0, setCurrentIndex(0) emits no change.
                    // The handler is therefore called directly so the grid gets filtered.
                    entry.CBgrupoChange(0);
                    const QString grupo = entry.CBgrupo->currentText();
                    // listedRows are the grid rows of the chosen group. Every other row must be
                    // hidden.
                    const QList<int> rows = entry.listedRows();
                    ASSERT_GE(rows.size(), 2);
                    for (int r = 0; r < grid->rowCount(); ++r)
                        EXPECT_EQ(entry.Geca->isRowHidden(r), !rows.contains(r))
                            << "the filter shows the group";
                    // The keys of the first two students are kept for the database checks here and
                    // in the date window.
                    first = grid->rowAt(rows.at(0)).key;
                    second = grid->rowAt(rows.at(1)).key;
                    EXPECT_EQ(entry.Geca->currentIndex().row(), rows.at(0));
                    // Number button 3 grades the current student with 3 and moves to the next
                    // listed row. Button 10 then grades that second student with 10.
                    entry.BotonesNumero.at(3)->click();
                    EXPECT_EQ(entry.Geca->currentIndex().row(), rows.at(1)) << "on to the next student";
                    entry.BotonesNumero.at(10)->click();
                    EXPECT_EQ(grid->value(rows.at(0), ResultEntry::kCali), QStringLiteral("3"));
                    EXPECT_EQ(grid->data(grid->index(rows.at(0), grid->columnOf(ResultEntry::kCali)),
                                         Qt::ForegroundRole)
                                  .value<QBrush>()
                                  .color(),
                              QColor(Qt::red));
                    avisos.shown.clear();
                    // Saving writes both grades to evaindi6 for the current year's first four
                    // digits.
                    entry.RzBitBtn4->click();
                    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Grabados")});
                    EXPECT_EQ(stored(QStringLiteral("evaindi6"), first, year().left(4)).value(0),
                              QStringLiteral("3"));
                    EXPECT_EQ(stored(QStringLiteral("evaindi6"), second, year().left(4)).value(0),
                              QStringLiteral("10"));

                    // informe() builds the group's report. The first page must name the group, and
                    // the PDF export must start with the "%PDF" header.
                    const tz::report::ReportDocument report = entry.informe();
                    ASSERT_GE(report.pageCount(), 1);
                    EXPECT_TRUE(report.pageText(0).contains(QStringLiteral("Grupo: ") + grupo));
                    const QString pdf = tz::test::docsShots() + QStringLiteral("/frxeva.pdf");
                    tz::report::exportDocument(report, tz::report::ExportFormat::Pdf, pdf);
                    QFile exported(pdf);
                    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
                    EXPECT_TRUE(exported.read(5).startsWith("%PDF"));
                    tz::test::saveFirstPage(report, tz::test::docsShots() + QStringLiteral("/frxeva.png"));
                    // Putting the cursor on the second student's grade cell sets what the saved
                    // screenshot shows.
                    entry.Geca->setCurrentIndex(grid->index(rows.at(1), grid->columnOf(ResultEntry::kCali)));
                    EXPECT_TRUE(
                        entry.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmevaindi2.png")));
                    // Closing the entry ends its modal loop, so the click inside inModal returns
                    // and entered is read.
                    entry.BtnSalir->click();
                });
            EXPECT_TRUE(entered);

            // The record date: every row marked, only the graded ones dated.
            const bool dated = inModal<TFrmevaindi2>(
                [&] { launcher.BtnFecha->click(); },
                [&](TFrmevaindi2& entry) {
                    // BtnFecha opens the same window class in date mode, without the grading
                    // panel.
                    EXPECT_FALSE(entry.PanelCalifica->isVisible());
                    entry.DTfecha->setDate(QDate(2027, 5, 24));
                    // Marks every grid row, which the check on the next line confirms.
                    entry.BtnSeleccionarTodosClick();
                    EXPECT_EQ(entry.markedRows().size(), entry.grid()->rowCount());
                    avisos.shown.clear();
                    entry.BtnGrabarFecha->click();
                    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Proceso finalizado")});
                    // Saving clears the marks. The first student's date is stored as "2027-05-24".
                    EXPECT_TRUE(entry.markedRows().isEmpty());
                    EXPECT_EQ(stored(QStringLiteral("evaindi6"), first, year().left(4)).value(1),
                              QStringLiteral("2027-05-24"));
                    entry.BtnSalir->click();
                });
            EXPECT_TRUE(dated);
            // Closing the launcher returns control to fromMainWindow.
            launcher.BtnSalir->click();
        });
}

TEST_F(IndividualEvalEndToEnd, TheConsultationGradesAYearSixStudentFromTheHiddenMenu) {
    fromMainWindow<TFrmEvalindi_todos>(
        QStringLiteral("direccion"), director(), QStringLiteral("MenuItem73"),
        [&](TFrmEvalindi_todos& window) {
            // MenuItem73 opens the sixth-year consultation, which offers the global grade.
            EXPECT_EQ(window.Lcursotexto->text(), QStringLiteral("Matrículas en 6º"));
            EXPECT_TRUE(window.BtnGlobal->isVisible());
            // A student of this year's sixth course, found by the start of the name.
            int found = -1;
            // Looks for the first student whose last enrolment is in the current year. found stays
            // -1 when there is none, and the assertion stops the test.
            for (int i = 0; i < window.students().size() && found < 0; ++i) {
                window.selectStudent(i);
                if (!window.enrolments().isEmpty() && window.enrolments().last().anno == year())
                    found = i;
            }
            ASSERT_GE(found, 0);
            const QString name = window.students().at(found).alu;
            const QString numero = window.students().at(found).numero;
            // The search field turns what is typed into upper case. Typing filters the list, so
            // the student's index is found again by numero.
            QTest::keyClicks(window.Busca, name.left(4).toLower());
            EXPECT_EQ(window.Busca->text(), name.left(4).toUpper());
            ASSERT_GE(window.students().size(), 1);
            for (int i = 0; i < window.students().size(); ++i)
                if (window.students().at(i).numero == numero)
                    window.selectStudent(i);
            // The last enrolment is the current year's. before is the number of results before any
            // grade is saved.
            window.selectEnrolment(int(window.enrolments().size()) - 1);
            const int before = int(window.results().size());

            avisos.shown.clear();
            // Partial grades are refused while no global grade is saved.
            window.BtnParciales->click();
            EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Grabe primero la calificación global")});

            // Answers yes to the question on the next save, which offers to insert a record
            // because none exists yet.
            avisos.questionAnswers = {true};
            const bool global = inModal<TFrmEvalindi_todos2>(
                [&] { window.BtnGlobal->click(); },
                [&](TFrmEvalindi_todos2& entry) {
                    EXPECT_FALSE(entry.GBparciales->isVisible());
                    EXPECT_EQ(entry.Ltipocali->text(), QStringLiteral("Calificación numérica"));
                    avisos.shown.clear();
                    entry.BtnGrabarGlobal->click();
                    EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("No hay dato de la calificación")});
                    // After "1" only "0" is accepted, so "19" leaves "1" and the following "0"
                    // makes "10".
                    QTest::keyClicks(entry.xx6, QStringLiteral("19"));
                    EXPECT_EQ(entry.xx6->text(), QStringLiteral("1")) << "after 1 only 0";
                    QTest::keyClicks(entry.xx6, QStringLiteral("0"));
                    avisos.shown.clear();
                    // The grade alone is not enough: a save without the record date is refused.
                    // Once the date is set, the save goes through and the window stays open.
                    entry.BtnGrabarGlobal->click();
                    EXPECT_EQ(avisos.texts(),
                              QStringList{QStringLiteral("No hay dato de la fecha del acta")});
                    entry.setFechaActa(QDate(2027, 5, 25));
                    entry.BtnGrabarGlobal->click();
                    EXPECT_TRUE(entry.isVisible()) << "stays open";
                    EXPECT_TRUE(entry.grab().save(tz::test::docsShots() +
                                                  QStringLiteral("/tfrmevalindi_todos2.png")));
                    entry.BtnSalir->click();
                });
            ASSERT_TRUE(global);
            EXPECT_TRUE(avisos.questionsAsked.contains(
                QStringLiteral("NO hay registro para modificar.¿Quiere INSERTAR el registro de datos?")));
            // The insert adds exactly one result, holding the global grade 10.
            ASSERT_EQ(int(window.results().size()), before + 1);
            EXPECT_EQ(window.results().last().cali, QStringLiteral("10"));

            const bool partial =
                inModal<TFrmEvalindi_todos2>([&] { window.BtnParciales->click(); },
                                             [&](TFrmEvalindi_todos2& entry) {
                                                 EXPECT_FALSE(entry.GBglobal->isVisible());
                                                 // The partials window opens with the record date
                                                 // saved with the global grade.
                                                 EXPECT_EQ(entry.fechaActa(), QDate(2027, 5, 25));
                                                 QTest::keyClicks(entry.calimat, QStringLiteral("9,5"));
                                                 QTest::keyClicks(entry.calilen, QStringLiteral("0,0"));
                                                 EXPECT_EQ(entry.calilen->text(), QStringLiteral("0,"))
                                                     << "no zero after 0,";
                                                 // calilen is emptied, so its partial is saved as
                                                 // empty text. calicct accepts only "1" of "11".
                                                 entry.calilen->clear();
                                                 QTest::keyClicks(entry.calicct, QStringLiteral("11"));
                                                 EXPECT_EQ(entry.calicct->text(), QStringLiteral("1"));
                                                 // Saving partials updates the last result. The
                                                 // global grade in evaindi6 is left at 10.
                                                 entry.BtnParciales->click();
                                                 entry.BtnSalir->click();
                                             });
            ASSERT_TRUE(partial);
            EXPECT_EQ(window.results().last().cmat, QStringLiteral("9,5"));
            EXPECT_EQ(window.results().last().clen, QString());
            EXPECT_EQ(window.results().last().cct, QStringLiteral("1"));
            EXPECT_EQ(stored(QStringLiteral("evaindi6"), numero, year().left(4)).value(0),
                      QStringLiteral("10"));
            EXPECT_TRUE(
                window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmevalindi_todos.png")));
            window.BtnSalir->click();
        });
}

TEST_F(IndividualEvalEndToEnd, TheYearThreeConsultationOnlyShows) {
    fromMainWindow<TFrmEvalindi_todos>(QStringLiteral("direccion"), director(), QStringLiteral("MenuItem72"),
                                       [&](TFrmEvalindi_todos& window) {
                                           // MenuItem72 opens the year-three consultation without
                                           // the global button or the sixth-year grade box.
                                           EXPECT_FALSE(window.BtnGlobal->isVisible());
                                           EXPECT_FALSE(window.Gcali6->isVisible());
                                           int withResults = 0;
                                           // Stops at the first student with at least one result.
                                           // The demo data is expected to hold some.
                                           for (int i = 0; i < window.students().size() && withResults == 0;
                                                ++i) {
                                               window.selectStudent(i);
                                               withResults = int(window.results().size());
                                           }
                                           EXPECT_GT(withResults, 0) << "the demo holds past year-3 results";
                                           // The historic option can be chosen in this view.
                                           window.RBhistorico->click();
                                           EXPECT_TRUE(window.RBhistorico->isChecked());
                                           window.BtnSalir->click();
                                       });
}

TEST_F(IndividualEvalEndToEnd, AYearSixGroupFileGoesOutAndComesBackFromDiskAndFromTheServer) {
    // AEXIMPClick opens the year-six final-report exchange for a P6 group. The test exports it to
    // disk, imports it from disk (cancelled, real, missing), then imports it from the server
    // (absent, present).
    fromMainWindow<TFrmLomceinfotapa6>(
        QStringLiteral("direccion"), director(), QStringLiteral("AEXIMPClick"),
        [&](TFrmLomceinfotapa6& window) {
            ASSERT_GT(window.DBGrid1->rowCount(), 0);
            const QString grupo = window.grupo();
            EXPECT_TRUE(grupo.startsWith(QStringLiteral("P6")));
            EXPECT_FALSE(window.DBGrid1->item(0, 1)->text().isEmpty()) << "the tutor's name";

            // Yes to saving the group's data. The exported file goes to carpetaExportacion, with a
            // copy in the work folder's inforetapa6.
            avisos.questionAnswers = {true};
            avisos.shown.clear();
            window.BtnExportar->click();
            EXPECT_EQ(avisos.questionsAsked.value(0), QStringLiteral("¿Grabamos los datos del grupo  ") +
                                                          grupo + QStringLiteral(" en la base de datos?"));
            // The message names the folders the file was really written to, as they are on this computer.
            const QString exported =
                window.carpetaExportacion() + QStringLiteral("/INFOR_") + grupo + QStringLiteral(".ABS");
            const QString second = tz::sys::Folders::work() + QStringLiteral("/inforetapa6");
            EXPECT_EQ(
                avisos.texts(),
                QStringList{
                    QStringLiteral("Fichero creado en la carpeta ") +
                    QDir::toNativeSeparators(QFileInfo(window.carpetaExportacion()).absoluteFilePath()) +
                    QStringLiteral("\ny una copia en la carpeta ") + QDir::toNativeSeparators(second)});
            EXPECT_FALSE(avisos.texts().value(0).contains(QStringLiteral("TIZANOVA\\")));
            ASSERT_TRUE(QFile::exists(exported));
            ASSERT_TRUE(QFile::exists(second + QStringLiteral("/INFOR_") + grupo + QStringLiteral(".ABS")));

            // From disk: cancelled, then the file.
            avisos.shown.clear();
            // With no queued file answer the file dialog counts as cancelled, which gives the
            // group prompt and the cancel message.
            window.BtnImportarFichero->click();
            EXPECT_EQ(avisos.texts(),
                      (QStringList{QStringLiteral("Se seleccionara el archivo del grupo ") + grupo,
                                   QStringLiteral("Busqueda de archivo cancelada")}));
            // fileAnswers queues the path the next file dialog returns.
            avisos.fileAnswers = {exported};
            avisos.shown.clear();
            window.BtnImportarFichero->click();
            EXPECT_EQ(avisos.texts().value(1), QStringLiteral("Proceso de importación finalizado"));
            EXPECT_TRUE(QFile::exists(window.archivoTodos()));
            // The import leaves the combined file archivoTodos in place and the progress bar at 7.
            EXPECT_EQ(window.Progreso->value(), 7);

            // A file that is not there is a failure, not an import.
            avisos.fileAnswers = {exported + QStringLiteral(".falta")};
            avisos.shown.clear();
            window.BtnImportarFichero->click();
            ASSERT_EQ(avisos.shown.size(), 2);
            EXPECT_EQ(avisos.shown.at(1).icon, Avisos::Icon::Error);
            EXPECT_TRUE(avisos.shown.at(1).text.startsWith(QStringLiteral("No se encuentra el archivo")));

            // From the server: nothing there yet, then the tutor's packed file.
            const QString onServer =
                serverExchangeFile(QStringLiteral("INFOR_") + grupo + QStringLiteral(".ABS"));
            QFile::remove(onServer);
            avisos.shown.clear();
            window.BtnImportarFtp->click();
            EXPECT_EQ(avisos.texts().value(1),
                      QStringLiteral("No hay datos de informe final para el alumno"));
            // The exported file is packed with the settings' database password into the server
            // path and handed to the SFTP account before the second import.
            tz::db::packDatabase(exported, onServer, tz::data::settings::databasePassword());
            sftpServer().giveToAccount(onServer);
            avisos.shown.clear();
            window.BtnImportarFtp->click();
            // On failure the whole message list is printed.
            EXPECT_EQ(avisos.texts().value(1), QStringLiteral("Proceso de importación finalizado"))
                << avisos.texts().join(u'\n').toStdString();
            // Removed after the import, so the shared school's server folder does not carry the
            // file into other tests.
            QFile::remove(onServer);
            EXPECT_TRUE(
                window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmlomceinfotapa6.png")));
            window.BtnSalir->click();
        });
}
