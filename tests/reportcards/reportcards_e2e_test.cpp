// The tutor prints the report cards of the group from the primary grade window's "IMPRIMIR BOLETÍN",
// on the demo school served by the loopback SFTP server: the card window fetches the group's absence
// file, lists the students in surname order, and writes one PDF per ticked student whose absences of
// the period are those the server's register holds.
#include "evaluation/absences/absencefile.h"
#include "evaluation/absences/absenceregister.h"
#include "evaluation/primary/tfrmevaluacionpri6ftp.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/ui/avisos.h"
#include "reportcards/cardabsences.h"
#include "reportcards/cardassembly.h"
#include "reportcards/cardreport.h"
#include "reportcards/cardselection.h"
#include "reportcards/tfrmboletin0.h"
#include "shell/tinicial.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using tz::test::sftpServer;

namespace {

// A function-local static, so the served school is built on the first call and then shared by
// every test of this file.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

// Runs `work` on the report-card window once it is the active modal window.
void whenCardsOpen(const std::function<void(TFrmboletin0&)>& work) {
    // A polling timer is used because the card window opens modally from a button click, and that
    // click does not return until the window closes. The timer has no parent and deletes itself
    // once it has handed over the window.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, work] {
        // Until the card window is the active modal widget, each 50 ms tick finds nothing or
        // another window and returns without doing anything.
        auto* window = qobject_cast<TFrmboletin0*>(QApplication::activeModalWidget());
        if (!window)
            return;
        // The timer is stopped before running `work`, so `work` runs only once even if it spins
        // its own event loops. deleteLater defers the deletion because this code is still running
        // inside the timer's own timeout.
        timer->stop();
        timer->deleteLater();
        work(*window);
    });
    timer->start(50);
}

// Chooses the tutor's group and an evaluation in the primary grade window, as the tutor does; false
// when the window does not offer the group.
bool chooseGroup(TFrmEvaluacionPRI6ftp& window, const QString& group, const QString& evaluation) {
    // The grade window lists a tutored group as the group name followed by "-TUT"; a group missing
    // from the list makes findText return -1.
    const int index = window.CBgrupos->findText(group + QStringLiteral("-TUT"));
    if (index < 0)
        return false;
    window.CBgrupos->setCurrentIndex(index);
    // After each selection the window's change handler is called directly, group first. The
    // evaluation is then looked up in the list as it stands after the group change.
    window.CBgruposChange(index);
    // If the evaluation is not listed, findText gives -1 and the list is left without a selection,
    // yet the function still reports true.
    window.CBeval->setCurrentIndex(window.CBeval->findText(evaluation));
    window.CBevalChange(window.CBeval->currentIndex());
    return true;
}

void savePage(const tz::report::ReportDocument& document, const QString& path) {
    // 3937 dots per metre is 100 dpi. An A4 page of 210 × 297 mm at 100 dpi is 826.8 × 1169.3
    // pixels, hence 827 × 1169.
    QImage page(827, 1169, QImage::Format_RGB32);
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    QPainter painter(&page);
    // Only page 0 of the document is painted into the image.
    tz::report::PagePainter(document).paint(painter, 0);
    painter.end();
    // A failed save is recorded as a test failure without stopping the test.
    EXPECT_TRUE(page.save(path));
}

class ReportCardsEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    // Every test in this fixture runs against the same served school, fixed before each test body.
    void SetUp() override { useSchool(school()); }
};

} // namespace

TEST_F(ReportCardsEndToEnd, TheTutorWritesOnePdfPerStudentFromTheGradeWindow) {
    const tz::demo::Summary& demo = school().summary();
    const QString group = demo.tutorGroup;
    // The path of the group's absence file in the server's exchange area, named by archivoFaltas
    // from the school year and group.
    const QString absenceFile =
        serverExchangeFile(tz::evaluation::AbsenceFile::archivoFaltas(demo.schoolYear, group));
    // The group's absence file, as the tutor sent it from the absence window.
    const QString fileName = tz::evaluation::AbsenceFile::archivoFaltas(demo.schoolYear, group);
    // QFile::copy will not overwrite an existing file, so the file left by an earlier run is
    // removed first.
    QFile::remove(absenceFile);
    ASSERT_TRUE(QFile::copy(QDir(demo.exchangeFolder).filePath(fileName), absenceFile));
    // Readable by group and others, so the server's account can serve it; the second test
    // withholds exactly this.
    QFile::setPermissions(absenceFile,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The absences are read back from the served copy; an empty list would let zero counts pass
    // without testing anything.
    const QList<tz::evaluation::Absence> served =
        tz::evaluation::AbsenceFile::read(absenceFile, demo.schoolYear).absences;
    ASSERT_FALSE(served.isEmpty());
    // The period runs from 1 September of the year that starts the school year to the same day a
    // year later. For a year written like "2026/2027", that is 1 Sep 2026 to 1 Sep 2027.
    const QDate from(demo.schoolYear.left(4).toInt(), 9, 1);
    const QDate to = from.addYears(1);
    // Filled inside the card window from the tutor's local register once the window has fetched
    // the file, then checked against each PDF.
    QHash<QString, tz::reportcards::AbsenceCount> expected;

    QTemporaryDir folder;
    QStringList students, numbers;
    const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
    QDir().mkpath(shots);
    fromMainWindow<TFrmEvaluacionPRI6ftp>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("BtnEvPri"),
        [&](TFrmEvaluacionPRI6ftp& window) {
            ASSERT_TRUE(chooseGroup(window, group, QStringLiteral("1")));
            ASSERT_TRUE(window.btnImprimirBoletin->isEnabled());

            // The handler must be registered before the click on the print-card button, because
            // that click blocks while the card window is open.
            whenCardsOpen([&](TFrmboletin0& cards) {
                EXPECT_EQ(cards.windowTitle(), u"Boletines informativos");
                // The grade window hands over course, group and evaluation, so the course list is
                // locked and the law label reads "6".
                EXPECT_FALSE(cards.CBcursosB->isEnabled());
                EXPECT_EQ(cards.CBGruposB->currentText(), group);
                EXPECT_EQ(cards.CBEvalB->currentText(), u"1");
                EXPECT_EQ(cards.Leyon->text(), u"6");
                EXPECT_EQ(cards.lblconex->text(), u"SI");
                cards.Btn_ver->click();
                // More than one student is needed so that the order of the files and rows is
                // actually exercised.
                ASSERT_GT(cards.alumnos->rowCount(), 1);
                EXPECT_FALSE(cards.lbltutor->text().isEmpty());
                for (int row = 0; row < cards.alumnos->rowCount(); ++row) {
                    // Row text and number are stored side by side, so index i later pairs a PDF's
                    // name with that student's expected counts.
                    students << cards.alumnos->item(row)->text();
                    numbers << cards.alumnos->item(row)->data(Qt::UserRole).toString();
                }
                // What the window fetched into the tutor's register is what the cards count.
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    if (auto* t = qobject_cast<TInicial*>(w)) {
                        const QList<tz::evaluation::Absence> held =
                            tz::evaluation::AbsenceRegister(t->context().school)
                                .ofGroup(demo.schoolYear, group);
                        EXPECT_FALSE(held.isEmpty()) << avisos.texts().join(u'\n').toStdString();
                        // The expected counts come from the same register and the same from/to
                        // period the cards are given, so the PDFs must show exactly these numbers.
                        expected = tz::reportcards::countAbsences(held, from, to);
                    }
                }
                cards.Btn_todos->click();
                cards.chFaltas->click();
                // Ticking the absences box reveals the period fields, which are then set to the
                // school-year period.
                EXPECT_TRUE(cards.periodo->isVisibleTo(&cards));
                cards.fechaIni->setDate(from);
                cards.fechaFin->setDate(to);
                cards.clogo->setChecked(true);
                cards.PDF->setChecked(true);
                // The queued answer is consumed when the print asks for a folder, so the PDFs land
                // in the temporary folder.
                avisos.fileAnswers = {folder.path()};
                cards.BtnImprimir->click();
                EXPECT_TRUE(cards.grab().save(shots + QStringLiteral("/tfrmboletin0.png")));

                // Closing the card window ends its modal loop, which lets the click below return.
                cards.Btnsalirbol->click();
            });
            window.btnImprimirBoletin->click();

            // The first page of the group's cards, as the preview shows them (the tutor sees the
            // personal data of the tutor's own group only).
            TInicial* main = nullptr;
            // The main window is looked up only to reach its run context: school, school year and
            // start year.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* t = qobject_cast<TInicial*>(w))
                    main = t;
            }
            EXPECT_NE(main, nullptr);
            // Without the main window there is no context to build cards from, so the grade window
            // is closed and the callback ends early.
            if (!main) {
                window.btnSalir->click();
                return;
            }
            const RunContext& context = main->context();
            // Builds the cards of course P3 directly, with the same options ticked in the window:
            // absences, logo and tutor data.
            for (const QString& course : {QStringLiteral("P3")}) {
                tz::reportcards::CardScope scope;
                scope.schoolYear = context.schoolYear;
                scope.course = course;
                scope.group = group;
                scope.evaluation = QStringLiteral("1");
                scope.law = QStringLiteral("6");
                scope.options.faltas = true;
                scope.options.logotipo = true;
                scope.options.datosTutor = true;
                QStringList all;
                for (const tz::reportcards::CardStudent& s :
                     tz::reportcards::alumnosGrupo(context.school, scope.schoolYear, course, scope.group))
                    all << s.numero;
                EXPECT_FALSE(all.isEmpty()) << course.toStdString();
                // All students of the course and group are assembled, and the header carries the
                // centre's data and the group's tutor. The prepared document must hold one page
                // per student.
                const tz::reportcards::CardRun run =
                    tz::reportcards::CardAssembly(context.school, scope).assemble(all);
                tz::reportcards::CardHeader header = tz::reportcards::CardHeader::fromSchool(context.school);
                header.readTutor(context.school, scope.group, context.startYear());
                const tz::report::ReportDocument document = tz::reportcards::prepareCards(run, scope, header);
                EXPECT_EQ(document.pageCount(), all.size()) << course.toStdString();
                savePage(document, shots + QStringLiteral("/boletin-primaria.png"));
            }
            window.btnSalir->click();
        });

    // One file per student, named after the student, the first in Spanish surname order.
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    // One PDF for each student listed, no more and no fewer, and the completion message must name
    // the folder.
    EXPECT_EQ(files.size(), students.size()) << avisos.texts().join(u'\n').toStdString();
    EXPECT_TRUE(avisos.texts().join(u'\n').contains(QStringLiteral("Boletines PDF generados en la carpeta")))
        << avisos.texts().join(u'\n').toStdString();
    for (int i = 0; i < students.size(); ++i) {
        const QString path = QDir(folder.path()).filePath(students[i] + QStringLiteral(".pdf"));
        ASSERT_TRUE(QFile::exists(path)) << students[i].toStdString();
        const QString text = tz::test::pdfLayoutText(path);
        EXPECT_TRUE(text.contains(students[i])) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Informe de la PRIMERA evaluación")));
        // A student with no absences in the register gets a default-constructed AbsenceCount.
        const tz::reportcards::AbsenceCount count = expected.value(numbers[i]);
        // The trailing space stops a prefix match: an expected "Justificadas 1 " does not match a
        // printed "Justificadas 12 ".
        EXPECT_TRUE(text.contains(QStringLiteral("Justificadas %1 ").arg(count.justificadas)))
            << students[i].toStdString() << "\n"
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("NO justificadas: %1").arg(count.injustificadas)))
            << students[i].toStdString();
    }
}

// The group's absence file cannot be fetched (the server refuses to read it): cards that count
// absences are not printed from what this computer happens to hold; without them they print.
TEST_F(ReportCardsEndToEnd, CardsWithAbsencesWaitForTheGroupsAbsenceFile) {
    const tz::demo::Summary& demo = school().summary();
    const QString group = demo.tutorGroup;
    const QString fileName = tz::evaluation::AbsenceFile::archivoFaltas(demo.schoolYear, group);
    const QString absenceFile = serverExchangeFile(fileName);
    QFile::remove(absenceFile);
    ASSERT_TRUE(QFile::copy(QDir(demo.exchangeFolder).filePath(fileName), absenceFile));
    // Root's, readable by root alone: the server's account cannot read it.
    QFile::setPermissions(absenceFile, QFile::ReadOwner | QFile::WriteOwner);
    QTemporaryDir folder;
    // Proves the card window opened at all, since every check inside the callback would otherwise
    // be skipped silently.
    bool cardsOpened = false;
    fromMainWindow<TFrmEvaluacionPRI6ftp>(
        QStringLiteral("sinfaltas"), demo.tutorDni, QStringLiteral("BtnEvPri"),
        [&](TFrmEvaluacionPRI6ftp& window) {
            ASSERT_TRUE(chooseGroup(window, group, QStringLiteral("1")));
            whenCardsOpen([&](TFrmboletin0& cards) {
                cardsOpened = true;
                // The confirmation footer goes only with the competences: shown, it cannot be ticked.
                const QList<QCheckBox*> header{cards.Cidioxx, cards.ctutor, cards.cvalor, cards.cintegra};
                EXPECT_FALSE(cards.Ccompete->isChecked());
                EXPECT_FALSE(cards.chekfor->isEnabled());
                EXPECT_FALSE(cards.chekfor->isChecked());
                // A real mouse click on the disabled footer box must not tick it.
                QTest::mouseClick(cards.chekfor, Qt::LeftButton);
                EXPECT_FALSE(cards.chekfor->isChecked());
                for (QCheckBox* box : header)
                    EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
                // ctutor is ticked first so the test can see the footer clearing it.
                cards.ctutor->click();
                cards.Ccompete->click();
                EXPECT_TRUE(cards.chekfor->isEnabled());
                cards.chekfor->click();
                for (QCheckBox* box : header) {
                    EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
                    EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
                }
                // Unticking the competences leaves the footer ticked but locked, and the header
                // boxes stay locked with it.
                cards.Ccompete->click();
                EXPECT_TRUE(cards.chekfor->isChecked());
                EXPECT_FALSE(cards.chekfor->isEnabled());
                EXPECT_FALSE(cards.ctutor->isEnabled());
                // The footer can only be unticked while the competences are ticked; unticking it
                // re-enables the header boxes.
                cards.Ccompete->click();
                cards.chekfor->click();
                for (QCheckBox* box : header)
                    EXPECT_TRUE(box->isEnabled()) << box->objectName().toStdString();
                cards.Ccompete->click();
                EXPECT_FALSE(cards.chekfor->isEnabled());

                cards.Btn_ver->click();
                ASSERT_GT(cards.alumnos->rowCount(), 1);
                cards.Btn_todos->click();
                cards.chFaltas->click();
                cards.PDF->setChecked(true);
                avisos.fileAnswers = {folder.path()};
                // The number of messages shown before printing, so the next check can demand
                // exactly one new message.
                const qsizetype before = avisos.shown.size();
                cards.BtnImprimir->click();
                ASSERT_EQ(avisos.shown.size(), before + 1);
                EXPECT_TRUE(avisos.shown.last().text.startsWith(
                    QStringLiteral("No se han podido traer del servidor las faltas del grupo %1").arg(group)))
                    << avisos.shown.last().text.toStdString();
                // The queued folder answer is still unused, so printing stopped before any folder
                // was asked for.
                EXPECT_EQ(avisos.fileAnswers, QStringList{folder.path()}) << "no folder was asked for";

                // With absences unticked the same print goes through, which the non-empty PDF
                // folder checks below.
                cards.chFaltas->click();
                cards.BtnImprimir->click();
                cards.Btnsalirbol->click();
            });
            window.btnImprimirBoletin->click();
            window.btnSalir->click();
        });
    EXPECT_TRUE(cardsOpened);
    EXPECT_FALSE(QDir(folder.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty())
        << avisos.texts().join(u'\n').toStdString();
    // The owner-only file is removed so it is not left on the server.
    QFile::remove(absenceFile);
}

// The tear-off acknowledgement at the foot of a primary card: on a card with the key competences only
// when "Insertar pie de confirmación" is ticked, on a card without them always.
TEST_F(ReportCardsEndToEnd, TheConfirmationFooterOfACompetenceCardFollowsItsBox) {
    const tz::demo::Summary& demo = school().summary();
    const QString group = demo.tutorGroup;
    // Each case sets the competences box and the footer box and states whether the footer text
    // must be printed. The third case leaves the footer box unticked yet expects the footer.
    const struct {
        bool competencias, pie, footer;
    } cases[] = {{true, true, true}, {true, false, false}, {false, false, true}};
    QTemporaryDir folder;
    // Each case prints into its own numbered subfolder, so the three PDFs of the same student do
    // not overwrite one another.
    const auto caseFolder = [&](int i) { return folder.filePath(QString::number(i)); };
    QString student;
    fromMainWindow<TFrmEvaluacionPRI6ftp>(
        QStringLiteral("pie"), demo.tutorDni, QStringLiteral("BtnEvPri"), [&](TFrmEvaluacionPRI6ftp& window) {
            ASSERT_TRUE(chooseGroup(window, group, QStringLiteral("1")));
            whenCardsOpen([&](TFrmboletin0& cards) {
                cards.Btn_ver->click();
                ASSERT_GT(cards.alumnos->rowCount(), 0);
                student = cards.alumnos->item(0)->text();
                // Only the first student is ticked, so each print yields a single PDF named after
                // that student.
                cards.alumnos->item(0)->setCheckState(Qt::Checked);
                cards.PDF->setChecked(true);
                for (int i = 0; i < int(std::size(cases)); ++i) {
                    // Competences are set before the footer because the footer box is enabled only
                    // while the competences are ticked.
                    if (cards.Ccompete->isChecked() != cases[i].competencias)
                        cards.Ccompete->click();
                    if (cards.chekfor->isChecked() != cases[i].pie)
                        cards.chekfor->click();
                    // Stops the case if the footer box did not take the wanted state, since the
                    // printed PDF would then not match the case.
                    ASSERT_EQ(cards.chekfor->isChecked(), cases[i].pie);
                    QDir().mkpath(caseFolder(i));
                    avisos.fileAnswers = {caseFolder(i)};
                    cards.BtnImprimir->click();
                }
                cards.Btnsalirbol->click();
            });
            window.btnImprimirBoletin->click();
            window.btnSalir->click();
        });
    ASSERT_FALSE(student.isEmpty()) << avisos.texts().join(u'\n').toStdString();
    // The footer lines the PDF must or must not contain. The course number is the second character
    // of the group name, and the signature line is "Fdo:" followed by 79 dots.
    const QStringList footer{
        QStringLiteral("Recórtese por la línea de puntos y devuélvase firmado al centro."),
        QStringLiteral("(Sello del centro)"),
        QStringLiteral("Evaluación:1ª — Curso:%1º Primaria — Grupo:%2").arg(group.mid(1, 1), group),
        QStringLiteral("Alumno:") + student,
        QStringLiteral("Observaciones de los padres o tutores"),
        QStringLiteral("El/La padre/madre o tutor/tutora"),
        QStringLiteral("Fdo:") + QString(79, u'.'),
    };
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(i);
        const QString pdf = QDir(caseFolder(i)).filePath(student + QStringLiteral(".pdf"));
        ASSERT_TRUE(QFile::exists(pdf)) << avisos.texts().join(u'\n').toStdString();
        const QString text = tz::test::pdfLayoutText(pdf);
        EXPECT_TRUE(text.contains(student)) << text.toStdString();
        // The competence heading is printed exactly when the competences box was ticked.
        EXPECT_EQ(text.contains(QStringLiteral("Grado de adquisición de competencias")),
                  cases[i].competencias);
        for (const QString& line : footer)
            EXPECT_EQ(text.contains(line), cases[i].footer) << line.toStdString() << "\n"
                                                            << text.toStdString();
    }
}

// After the service sign-in the tutor window hands the cards no choice: the course, group and
// evaluation lists open empty and enabled, the course chosen there offers its groups, and the group
// chosen lists its students. The confirmation footer waits for "CON COMPETENCIAS".
TEST_F(ReportCardsEndToEnd, AfterTheServiceSignInTheUserChoosesTheCardsGroup) {
    const tz::demo::Summary& demo = school().summary();
    const QString group = demo.tutorGroup;
    // The next sign-in is by the service rather than by the centre, with this code.
    useServiceSignIn(QStringLiteral("246813"));
    bool cardsOpened = false;
    fromMainWindow<TFrmEvaluacionPRI6ftp>(
        QStringLiteral("servicio"), demo.tutorDni, QStringLiteral("BtnEvPri"),
        [&](TFrmEvaluacionPRI6ftp& window) {
            // Confirms the run context records a service sign-in for the demo centre before the
            // cards are opened.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* main = qobject_cast<TInicial*>(w)) {
                    EXPECT_EQ(main->context().signIn, SignInKind::Service);
                    EXPECT_EQ(main->context().loginCentre, centreCode());
                }
            }
            // Evaluation "2" is chosen here while the cards later pick "1", so nothing the card
            // window shows can have been handed over from this window.
            ASSERT_TRUE(chooseGroup(window, group, QStringLiteral("2")));
            // The course the grade window shows is later searched for in the card window's own
            // course list.
            const QString course = window.lblcurso->text();
            ASSERT_FALSE(course.isEmpty());

            whenCardsOpen([&](TFrmboletin0& cards) {
                cardsOpened = true;
                // With nothing handed over, all three lists open enabled and unselected, and the
                // group list is empty.
                for (QComboBox* list : {cards.CBcursosB, cards.CBGruposB, cards.CBEvalB}) {
                    EXPECT_TRUE(list->isEnabled()) << list->objectName().toStdString();
                    EXPECT_EQ(list->currentIndex(), -1) << list->objectName().toStdString();
                }
                EXPECT_EQ(cards.CBGruposB->count(), 0);
                EXPECT_TRUE(cards.Leyon->text().isEmpty());
                // Without a choice the group cannot be shown.
                cards.Btn_ver->click();
                EXPECT_EQ(avisos.texts().last(), u"Falta algún dato: el curso, el grupo o la evaluación");
                EXPECT_EQ(cards.alumnos->rowCount(), 0);

                const int courseAt = cards.CBcursosB->findText(course);
                ASSERT_GE(courseAt, 0) << course.toStdString();
                // Choosing the course fills the group list, and choosing course, group and
                // evaluation sets the law label to "6".
                cards.CBcursosB->setCurrentIndex(courseAt);
                const int groupAt = cards.CBGruposB->findText(group);
                ASSERT_GE(groupAt, 0) << group.toStdString();
                cards.CBGruposB->setCurrentIndex(groupAt);
                cards.CBEvalB->setCurrentIndex(cards.CBEvalB->findText(QStringLiteral("1")));
                EXPECT_EQ(cards.Leyon->text(), u"6");
                cards.Btn_ver->click();
                EXPECT_GT(cards.alumnos->rowCount(), 1);
                EXPECT_FALSE(cards.lbltutor->text().isEmpty());
                EXPECT_EQ(cards.lblconex->text(), u"SI");
                cards.Btnsalirbol->click();
            });
            window.btnImprimirBoletin->click();
            window.btnSalir->click();
        });
    EXPECT_TRUE(cardsOpened) << avisos.texts().join(u'\n').toStdString();
}
