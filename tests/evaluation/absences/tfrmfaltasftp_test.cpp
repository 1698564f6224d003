#include "data/schooldatabase.h"
#include "data/schooltables.h"
#include "evaluation/absences/absencecalendar.h"
#include "evaluation/absences/absencefile.h"
#include "evaluation/absences/absenceregister.h"
#include "evaluation/absences/tfrmfaltasftp.h"
#include "evaluation/common/groupexchangefixture.h"
#include "exchange/serverconnection.h"
#include "platform/db/database.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/files.h"
#include "platform/sys/folders.h"
#include "platform/ui/avisos.h"
#include "reportcards/cardabsences.h"
#include "reportcards/tfrmboletin0.h"
#include "support/demoschool.h"
#include "support/fieldwidth.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <unistd.h>

using tz::evaluation::Absence;
using tz::evaluation::AbsenceCalendar;
using tz::evaluation::AbsenceFile;
using tz::evaluation::AbsenceListings;

namespace {

const tz::test::GeneratedSchool& school() {
    return tz::test::demoSchool();
}

// The register on the demo school, opened by its tutor, with the demo's server folder served by the
// loopback server.
class AbsenceWindowTest : public tz::test::GroupExchangeTest {
protected:
    void SetUp() override {
        GroupExchangeTest::SetUp();
        dataFolder = home.filePath(QStringLiteral("Data"));
        ASSERT_TRUE(QDir().mkpath(dataFolder));
        db = tz::data::SchoolDatabase::open(dataFolder);
        for (auto it = school().summary().plainTables.cbegin(); it != school().summary().plainTables.cend();
             ++it)
            tz::db::importTable(db, it.value(), tz::data::tableLayout(it.key()).name);
        const tz::demo::Summary& demo = school().summary();
        // The demo's absence file, as the demo's server holds it.
        fileName = AbsenceFile::archivoFaltas(demo.schoolYear, demo.tutorGroup);
        const QString demoFile = demo.exchangeFolder + u'/' + fileName;
        ASSERT_TRUE(QFile::exists(demoFile));
        demoBytes = tz::sys::readFile(demoFile);
        tz::sys::writeFileAtomically(serverAbsences(), demoBytes);
        tz::test::sftpServer().giveToAccount(serverAbsences());

        context.school = db;
        context.schoolYear = demo.schoolYear;
        context.centre = demo.centreCode;
        context.loginCentre = demo.centreCode;
        context.dni = demo.tutorDni;
        context.role = QStringLiteral("S");
        context.teacherName = QStringLiteral("Tutora de prueba");
        context.server = tz::exchange::ServerConnection::parametersFromSettings();
    }
    void TearDown() override {
        context.school = QSqlDatabase();
        db = QSqlDatabase();
        tz::data::SchoolDatabase::close();
        GroupExchangeTest::TearDown();
    }
    QString serverAbsences() const { return serverFolder() + u'/' + fileName; }

    // Opens the register from its command and runs `steps` on it while it is shown; closes it after.
    void openRegister(const std::function<void(TFrmfaltasftp&)>& steps) {
        TFrmfaltasftp window(context);
        bool ran = false;
        QTimer::singleShot(0, &window, [&] {
            ran = true;
            steps(window);
            window.close();
        });
        window.identifica();
        EXPECT_TRUE(ran) << avisos.texts().join(u'\n').toStdString();
    }
    // The cell that shows `day` in the month shown.
    static QPushButton* cellOf(const TFrmfaltasftp& window, int day) {
        for (int row = 1; row <= 5; ++row)
            for (int column = 0; column < 7; ++column)
                if (QPushButton* c = window.cell(row, column); c && c->text() == QString::number(day))
                    return c;
        return nullptr;
    }

    QString dataFolder;
    QSqlDatabase db;
    RunContext context;
    QString fileName;
    QByteArray demoBytes;
    ScriptedAvisos avisos;
};

} // namespace

// From the command to the file on the server: the tutor loads the group's file, marks and unmarks
// days, justifies one in the grid and sends; the server's file then holds exactly that.
TEST_F(AbsenceWindowTest, MarksInTheCalendarReachTheServerFile) {
    const tz::demo::Summary& demo = school().summary();
    const QList<Absence> before = AbsenceFile::parse(demoBytes, demo.schoolYear).absences;
    ASSERT_FALSE(before.isEmpty());
    QString numero;
    avisos.questionAnswers = {true};
    openRegister([&](TFrmfaltasftp& w) {
        EXPECT_EQ(w.windowTitle(), QStringLiteral("TUTORES: Introducción de faltas del alumno"));
        EXPECT_EQ(w.lblgrupo2->text(), QStringLiteral("Grupo: ") + demo.tutorGroup);
        EXPECT_TRUE(w.lblprofesor->text().startsWith(QStringLiteral("Tutor autorizado: ")));
        EXPECT_FALSE(w.Panel1->isEnabled());
        EXPECT_FALSE(w.btn_grabar->isEnabled());
        // Before the first load only the listings of the not justified absences can print.
        EXPECT_FALSE(w.BtnFalalu->isEnabled());
        EXPECT_FALSE(w.BtnImprirecogida->isEnabled());
        EXPECT_TRUE(w.BtncentrotodasNJ->isEnabled());
        EXPECT_TRUE(w.RzButton1->isEnabled());

        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        EXPECT_TRUE(
            w.Memo1->toPlainText().contains(QStringLiteral("Descarga correcta del archivo con faltas")))
            << w.Memo1->toPlainText().toStdString();
        ASSERT_TRUE(w.Panel1->isEnabled());
        EXPECT_TRUE(w.btn_grabar->isEnabled());
        EXPECT_TRUE(w.DBalf->model()->rowCount() > 0);

        // The first absence of the file: its month shows it marked, and the grid lists it.
        const Absence& first = before.first();
        numero = first.numero;
        ASSERT_TRUE(w.selectStudent(numero));
        QTest::mouseClick(w.monthSelector(first.fecha.month()), Qt::LeftButton);
        EXPECT_EQ(w.imes(), first.fecha.month());
        EXPECT_EQ(w.anx(), first.fecha.year());
        QPushButton* marked = cellOf(w, first.fecha.day());
        ASSERT_NE(marked, nullptr);
        EXPECT_TRUE(w.isMarked(marked));
        EXPECT_TRUE(marked->styleSheet().contains(QColor(255, 185, 185).name()));

        // Unmark it, then mark 2 March 2027 (a Tuesday) as a morning.
        QTest::mouseClick(marked, Qt::LeftButton);
        EXPECT_FALSE(w.isMarked(marked));
        QTest::mouseClick(w.monthSelector(3), Qt::LeftButton);
        EXPECT_EQ(w.Lmes->text(), QStringLiteral("MARZO"));
        EXPECT_EQ(w.lano2->text(), QStringLiteral("2027"));
        w.GBsesion->findChildren<QAbstractButton*>().at(1)->click();
        QPushButton* tuesday = cellOf(w, 2);
        QTest::mouseClick(tuesday, Qt::LeftButton);
        EXPECT_TRUE(w.isMarked(tuesday));
        // A Saturday shows its day but takes no mark.
        QPushButton* saturday = cellOf(w, 6);
        EXPECT_FALSE(saturday->isEnabled());

        // The grid: the new absence first (latest first), justified; un-justify it with a note.
        QAbstractItemModel* grid = w.GR1->model();
        ASSERT_GT(grid->rowCount(), 0);
        EXPECT_EQ(grid->index(0, 0).data().toString(), QStringLiteral("02/03/2027"));
        EXPECT_EQ(grid->index(0, 2).data().toString(), QStringLiteral("2"));
        EXPECT_TRUE(grid->setData(grid->index(0, 1), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_TRUE(grid->setData(grid->index(0, 3), QStringLiteral("sin aviso; llamar\na casa")));

        // The collection sheet needs a model first.
        EXPECT_TRUE(w.BtnImprirecogida->isEnabled());
        QTest::mouseClick(w.BtnImprirecogida, Qt::LeftButton);
        EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Seleccione un modelo")});

        QTest::mouseClick(w.btn_grabar, Qt::LeftButton);
        EXPECT_TRUE(
            w.Memo1->toPlainText().contains(QStringLiteral("Faltas enviadas correctamente al servidor")))
            << w.Memo1->toPlainText().toStdString();
    });
    EXPECT_EQ(avisos.questionsAsked,
              QStringList{QStringLiteral("Los datos actuales se grabarán.\n¿Desea continuar?")});

    const QList<Absence> after = AbsenceFile::read(serverAbsences(), demo.schoolYear).absences;
    QList<Absence> expected = before.mid(1);
    expected.append({demo.schoolYear, numero, QDate(2027, 3, 2), false, QStringLiteral("2"),
                     QStringLiteral("sin aviso, llamar a casa")});
    const auto byKey = [](const Absence& a, const Absence& b) {
        return std::tie(a.numero, a.fecha) < std::tie(b.numero, b.fecha);
    };
    std::sort(expected.begin(), expected.end(), byKey);
    QList<Absence> sorted = after;
    std::sort(sorted.begin(), sorted.end(), byKey);
    EXPECT_EQ(sorted, expected);
    // Closing removes the local copies.
    EXPECT_TRUE(QDir(tz::sys::Folders::work()).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty());
}

// Each day stands under its weekday from the moment the register shows, before any load as after
// it: 1 December 2026 (a Tuesday) under «M», not under «L».
TEST_F(AbsenceWindowTest, EveryDayStandsUnderItsWeekdayBeforeAndAfterTheLoad) {
    const tz::demo::Summary& demo = school().summary();
    // The column of the cell that shows `day`, -1 when none does.
    const auto columnOf = [](const TFrmfaltasftp& w, int day) {
        const QPushButton* c = cellOf(w, day);
        for (int row = 1; row <= 5; ++row)
            for (int column = 0; column < 7; ++column)
                if (c && w.cell(row, column) == c)
                    return column;
        return -1;
    };
    // The calendar shown is the month's layout, cell by cell.
    const auto showsMonth = [](const TFrmfaltasftp& w, int year, int month) {
        const AbsenceCalendar calendar(year, month);
        QStringList wrong;
        for (int row = 1; row <= 5; ++row)
            for (int column = 0; column < 7; ++column)
                if (const QPushButton* c = w.cell(row, column)) {
                    const int day = calendar.day(row - 1, column);
                    if (c->text() != (day ? QString::number(day) : QString()))
                        wrong << QStringLiteral("B%1%2 «%3»").arg(row).arg(column).arg(c->text());
                }
        return wrong;
    };
    // Row 1 holds the month's first working day, in its weekday's column.
    const auto firstWorkingDay = [](int year, int month) {
        QDate day(year, month, 1);
        while (day.dayOfWeek() > 5)
            day = day.addDays(1);
        return day;
    };
    openRegister([&](TFrmfaltasftp& w) {
        const int month = AbsenceCalendar::openingMonth(QDate::currentDate().month());
        const int year = AbsenceCalendar::yearOf(demo.schoolYear, month);
        const QDate first = firstWorkingDay(year, month);
        ASSERT_FALSE(w.Panel1->isEnabled());
        EXPECT_EQ(columnOf(w, first.day()), first.dayOfWeek() - 1) << "before the load";
        EXPECT_EQ(showsMonth(w, year, month), QStringList()) << "before the load";

        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        ASSERT_TRUE(w.Panel1->isEnabled());
        EXPECT_EQ(columnOf(w, first.day()), first.dayOfWeek() - 1) << "after the load";
        EXPECT_EQ(showsMonth(w, year, month), QStringList()) << "after the load";

        // Other months, the one already shown among them.
        for (int other : {12, 2, 9, month}) {
            QTest::mouseClick(w.monthSelector(other), Qt::LeftButton);
            const int otherYear = AbsenceCalendar::yearOf(demo.schoolYear, other);
            const QDate start = firstWorkingDay(otherYear, other);
            EXPECT_EQ(columnOf(w, start.day()), start.dayOfWeek() - 1) << other;
            EXPECT_EQ(showsMonth(w, otherYear, other), QStringList()) << other;
        }
        if (demo.schoolYear == u"2026/2027") {
            QTest::mouseClick(w.monthSelector(12), Qt::LeftButton);
            EXPECT_EQ(columnOf(w, 1), 1); // «M»
        }
    });
}

// A line of the server's file that is no absence is not taken: the load takes the others, says how
// many it left, and changes nothing on the server.
TEST_F(AbsenceWindowTest, AMalformedLineOnTheServerIsLeftAndTold) {
    const tz::demo::Summary& demo = school().summary();
    tz::evaluation::AbsenceRegister(db).replaceAll(
        {{demo.schoolYear, QStringLiteral("000999"), QDate(2026, 10, 1), true, QStringLiteral("1"), {}}},
        demo.centreCode);
    const QByteArray malformed = demoBytes + "2026/2027;000101;True;9;;01/10/2026;\r\n";
    tz::sys::writeFileAtomically(serverAbsences(), malformed);
    tz::test::sftpServer().giveToAccount(serverAbsences());
    QString memo;
    openRegister([&](TFrmfaltasftp& w) {
        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        EXPECT_TRUE(w.Panel1->isEnabled());
        memo = w.Memo1->toPlainText();
    });
    EXPECT_TRUE(
        memo.contains(QStringLiteral("1 líneas del archivo de faltas del servidor no se han podido leer")))
        << memo.toStdString();
    EXPECT_EQ(tz::evaluation::AbsenceRegister(db).ofYear(demo.schoolYear).size(),
              AbsenceFile::parse(demoBytes, demo.schoolYear).absences.size() + 1);
    EXPECT_EQ(tz::sys::readFile(serverAbsences()), malformed);
}

// A load whose download fails names the absence file, never "el archivo de notas", and leaves the
// register as it was.
TEST_F(AbsenceWindowTest, AFailedLoadNamesTheAbsenceFile) {
    const tz::demo::Summary& demo = school().summary();
    const QList<Absence> before = {
        {demo.schoolYear, QStringLiteral("000999"), QDate(2026, 10, 1), true, QStringLiteral("1"), {}}};
    tz::evaluation::AbsenceRegister(db).replaceAll(before, demo.centreCode);
    // The server's file is there, but the account may not read it (root's, mode 0600).
    ASSERT_TRUE(QFile::setPermissions(serverAbsences(), QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(::chown(QFile::encodeName(serverAbsences()).constData(), 0, 0) == 0);
    QString memo;
    openRegister([&](TFrmfaltasftp& w) {
        avisos.shown.clear();
        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        EXPECT_FALSE(w.Panel1->isEnabled()) << "nothing was loaded";
        memo = w.Memo1->toPlainText();
    });
    ASSERT_EQ(avisos.shown.size(), 1) << avisos.texts().join(u'\n').toStdString();
    EXPECT_EQ(avisos.shown.first().icon, Avisos::Icon::Error);
    EXPECT_TRUE(
        avisos.shown.first().text.startsWith(QStringLiteral("Error en la descarga del archivo con faltas")))
        << avisos.shown.first().text.toStdString();
    EXPECT_FALSE(avisos.shown.first().text.contains(QStringLiteral("archivo de notas")));
    EXPECT_FALSE(memo.contains(QStringLiteral("No se encuentra"))) << "a failed download is no missing file";
    EXPECT_EQ(tz::evaluation::AbsenceRegister(db).ofYear(demo.schoolYear), before);
}

// The tutor marks days and loads again without sending, then opens the report cards, which fetch the
// absence file once more: the marks are still in the calendar, and the cards count them.
TEST_F(AbsenceWindowTest, MarksNotSentSurviveALoadAndTheReportCardsCountThem) {
    const tz::demo::Summary& demo = school().summary();
    QString numero, memo;
    QList<bool> stillMarked;
    openRegister([&](TFrmfaltasftp& w) {
        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        ASSERT_TRUE(w.Panel1->isEnabled());
        ASSERT_GT(w.DBalf->model()->rowCount(), 0);
        numero = w.DBalf->model()->index(0, 0).data(Qt::UserRole).toString();
        ASSERT_TRUE(w.selectStudent(numero));
        QTest::mouseClick(w.monthSelector(3), Qt::LeftButton);
        // Tuesday 2 and Wednesday 3 March 2027; the second one not justified.
        for (int day : {2, 3}) {
            QPushButton* cell = cellOf(w, day);
            ASSERT_NE(cell, nullptr);
            if (!w.isMarked(cell))
                QTest::mouseClick(cell, Qt::LeftButton);
        }
        QAbstractItemModel* grid = w.GR1->model();
        for (int row = 0; row < grid->rowCount(); ++row) {
            if (grid->index(row, 0).data().toString() == u"03/03/2027") {
                EXPECT_TRUE(grid->setData(grid->index(row, 1), Qt::Unchecked, Qt::CheckStateRole));
            }
        }

        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        ASSERT_TRUE(w.selectStudent(numero));
        QTest::mouseClick(w.monthSelector(4), Qt::LeftButton);
        QTest::mouseClick(w.monthSelector(3), Qt::LeftButton);
        for (int day : {2, 3})
            stillMarked.append(w.isMarked(cellOf(w, day)));
        memo = w.Memo1->toPlainText();
    });
    EXPECT_EQ(stillMarked, (QList<bool>{true, true})) << memo.toStdString();
    EXPECT_TRUE(
        memo.contains(QStringLiteral("Se conservan 2 días marcados o cambiados en este equipo que aún no "
                                     "se han enviado al servidor")))
        << memo.toStdString();
    EXPECT_EQ(tz::sys::readFile(serverAbsences()), demoBytes) << "nothing was sent";

    // What the server's file holds of the student in March, and the two days marked here.
    tz::reportcards::AbsenceCount expected{1, 1};
    for (const Absence& a : AbsenceFile::parse(demoBytes, demo.schoolYear).absences) {
        if (a.numero != numero || a.fecha < QDate(2027, 3, 1) || a.fecha > QDate(2027, 3, 31) ||
            a.sesion == u"R" || a.fecha == QDate(2027, 3, 2) || a.fecha == QDate(2027, 3, 3))
            continue;
        ++(a.justificada ? expected.justificadas : expected.injustificadas);
    }
    QSqlQuery course =
        tz::db::run(db, QStringLiteral("SELECT curso FROM historia WHERE numero = ? AND anno = ?"),
                    {numero, demo.schoolYear});
    ASSERT_TRUE(course.next());
    // The program reads the teachers from its in-memory personal data, under this name.
    tz::db::run(db, QStringLiteral("CREATE VIEW IF NOT EXISTS profesores AS SELECT * FROM profedg"));
    QTemporaryDir folder;
    QString student;
    TFrmboletin0 cards(context, {course.value(0).toString(), demo.tutorGroup, QStringLiteral("1"),
                                 tz::reportcards::CardPreset::Always});
    // Once the window has fetched the absence file and is the active one.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != &cards)
            return;
        driver.stop();
        cards.Btn_ver->click();
        for (int row = 0; row < cards.alumnos->rowCount(); ++row) {
            QStandardItem* item = cards.alumnos->item(row);
            if (item->data(Qt::UserRole).toString() == numero) {
                item->setCheckState(Qt::Checked);
                student = item->text();
            }
        }
        cards.chFaltas->click();
        cards.fechaIni->setDate(QDate(2027, 3, 1));
        cards.fechaFin->setDate(QDate(2027, 3, 31));
        cards.PDF->setChecked(true);
        avisos.fileAnswers = {folder.path()};
        cards.BtnImprimir->click();
        cards.Btnsalirbol->click();
    });
    driver.start(20);
    cards.exec();
    ASSERT_FALSE(student.isEmpty()) << avisos.texts().join(u'\n').toStdString() << " rows "
                                    << cards.alumnos->rowCount() << " "
                                    << course.value(0).toString().toStdString();
    QProcess pdf;
    pdf.start(QStringLiteral("pdftotext"),
              {QStringLiteral("-layout"), QDir(folder.path()).filePath(student + QStringLiteral(".pdf")),
               QStringLiteral("-")});
    ASSERT_TRUE(pdf.waitForFinished(30000));
    const QString text = QString::fromUtf8(pdf.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Justificadas %1 ").arg(expected.justificadas)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("NO justificadas: %1").arg(expected.injustificadas)))
        << text.toStdString();
}

TEST_F(AbsenceWindowTest, ATeacherWhoTutorsNoGroupIsRefused) {
    context.dni = school().summary().specialistDni;
    TFrmfaltasftp window(context);
    window.identifica();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.lblidentif->text(), QStringLiteral("N"));
    EXPECT_EQ(avisos.texts(),
              QStringList{QStringLiteral("DNI NO encontrado como tutor de grupo este curso académico")});
}

// What the docs show: the window after a load, on the month of the first absence of the demo's
// file, and the first page of the group's listing with dates. Written into the folder that
// TIZANOVA_DOCS names (docs/absences), else only drawn.
TEST_F(AbsenceWindowTest, DrawsTheWindowAndTheFirstListingPage) {
    const QString folder = qEnvironmentVariable("TIZANOVA_DOCS", home.filePath(QStringLiteral("docs")));
    ASSERT_TRUE(QDir().mkpath(folder));
    const tz::demo::Summary& demo = school().summary();
    const Absence first = AbsenceFile::parse(demoBytes, demo.schoolYear).absences.first();
    openRegister([&](TFrmfaltasftp& w) {
        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        ASSERT_TRUE(w.selectStudent(first.numero));
        QTest::mouseClick(w.monthSelector(first.fecha.month()), Qt::LeftButton);
        QTest::qWait(50); // the layout follows the new month's captions
        const QImage shot = w.grab().toImage();
        EXPECT_TRUE(shot.save(folder + QStringLiteral("/absence-register.png")));

        const tz::report::ReportDocument listing = w.prepareListing(AbsenceListings::Kind::GroupYearDates);
        ASSERT_GT(listing.pageCount(), 0);
        constexpr double kDpi = 90;
        const auto& page = listing.pages().front();
        QImage image(int(page.width / 25.4 * kDpi), int(page.height / 25.4 * kDpi), QImage::Format_RGB32);
        image.setDotsPerMeterX(int(kDpi / 0.0254));
        image.setDotsPerMeterY(int(kDpi / 0.0254));
        image.fill(Qt::white);
        QPainter painter(&image);
        tz::report::PagePainter(listing).paint(painter, 0);
        painter.end();
        EXPECT_TRUE(image.save(folder + QStringLiteral("/absence-listing-page1.png")));
    });
}

TEST_F(AbsenceWindowTest, AMarkThatCannotBeStoredIsNotShown) {
    openRegister([&](TFrmfaltasftp& w) {
        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        ASSERT_TRUE(w.Panel1->isEnabled());
        tz::db::run(db, QStringLiteral("CREATE TRIGGER trabajo.lleno BEFORE INSERT ON regausal BEGIN "
                                       "SELECT RAISE(ABORT, 'disco lleno'); END"));
        QTest::mouseClick(w.monthSelector(3), Qt::LeftButton);
        QPushButton* tuesday = cellOf(w, 2);
        QTest::mouseClick(tuesday, Qt::LeftButton);
        EXPECT_FALSE(w.isMarked(tuesday));
        tz::db::run(db, QStringLiteral("DROP TRIGGER trabajo.lleno"));
    });
    ASSERT_EQ(avisos.shown.size(), 1);
    EXPECT_EQ(avisos.shown.first().icon, Avisos::Icon::Error);
    EXPECT_TRUE(avisos.shown.first().text.contains(QStringLiteral("disco lleno")))
        << avisos.texts().join(u'\n').toStdString();
}

// The observation of an absence takes what the register stores (Absence::kObservaLength): typing or
// pasting more in the grid's editor stops there, so the cell never holds a text cut after Enter.
TEST_F(AbsenceWindowTest, TheObservationEditorTakesNoMoreThanTheRegisterStores) {
    tz::test::Kept kept;
    QString stored;
    avisos.questionAnswers = {true}; // leaving with the day marked here and not sent
    openRegister([&](TFrmfaltasftp& w) {
        QTest::mouseClick(w.btn_evaluar, Qt::LeftButton);
        ASSERT_TRUE(w.Panel1->isEnabled());
        const QString numero = w.DBalf->model()->index(0, 0).data(Qt::UserRole).toString();
        ASSERT_TRUE(w.selectStudent(numero));
        QTest::mouseClick(w.monthSelector(3), Qt::LeftButton);
        QPushButton* tuesday = cellOf(w, 2);
        ASSERT_NE(tuesday, nullptr);
        if (!w.isMarked(tuesday))
            QTest::mouseClick(tuesday, Qt::LeftButton);
        QAbstractItemModel* grid = w.GR1->model();
        int row = 0;
        while (row < grid->rowCount() && grid->index(row, 0).data().toString() != u"02/03/2027")
            ++row;
        ASSERT_LT(row, grid->rowCount());
        const QModelIndex cell = grid->index(row, 3);
        w.GR1->setCurrentIndex(cell);
        w.GR1->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(w.GR1->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        kept = tz::test::typeAndPastePast(editor, Absence::kObservaLength);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits from the event loop
        stored = grid->index(row, 3).data().toString();
    });
    EXPECT_EQ(kept.typed, Absence::kObservaLength);
    EXPECT_EQ(kept.pasted, Absence::kObservaLength);
    EXPECT_EQ(stored, tz::test::countingText(Absence::kObservaLength));
}
