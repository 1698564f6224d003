// A school that grades per subject, end to end: from the main window's "Ev. Primaria" on their own
// computers, the physical education teacher, the music teacher and the tutor (mathematics) grade the
// same group's second evaluation, each sending the file of their own area to its folder on the
// loopback server; the tutor then fetches every area and the complete listing shows them all.
#include "demo-school/demoschool.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/primary/areagradefile.h"
#include "evaluation/primary/subjectlisting.h"
#include "evaluation/primary/tfrmevaprimparteftp.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

using tz::test::sftpServer;

namespace {

// A function-local static, so the served school is built on first use and then shared by every
// test here; each test reads the same demo summary and exchanges files through the same server.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40, true);
    return instance;
}

// Each test opens the evaluation window through the main window, drives its widgets and handlers
// directly, and then checks the grid, the messages collected in avisos, or the files left on the
// server.
class SubjectWindowEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    // The school is put in use before any area file path is built. Removing the four area files
    // gives every test an empty start, which the tests that end by asserting the physical
    // education file does not exist rely on.
    void SetUp() override {
        useSchool(school());
        for (const char* area : {"EF", "MU", "MA", "PR"})
            QFile::remove(areaFile(QString::fromLatin1(area)));
    }

    // The first four characters of the school year followed by fixed text; every area file name in
    // this fixture starts with it.
    static QString prefix() { return school().summary().schoolYear.left(4) + QStringLiteral("P3A2P3"); }
    // %1 appears twice, so area "EF" gives areas/EF/<prefix>EF.csv under the server's exchange
    // root, the same path the hand-built file in the refill test is served to.
    QString areaFile(const QString& area) const {
        return serverExchangeFile(QStringLiteral("areas/%1/%2%1.csv").arg(area, prefix()));
    }

    // The DNI of whoever the timetable gives `subject` in the tutor's group this year.
    static QString teacherOf(const QString& subject) {
        // Scans the timetable in record order and returns the teacher of the first row whose year,
        // group and subject all match. The field indexes are looked up again for each row.
        const tz::demo::Summary& demo = school().summary();
        const tz::dbf::Table& timetable = demo.plainTables.value(QStringLiteral("vdrhorarios.dbf"));
        for (const tz::dbf::Record& row : timetable.records) {
            if (row[timetable.fieldIndex(QStringLiteral("anno"))].toString() == demo.schoolYear.left(4) &&
                row[timetable.fieldIndex(QStringLiteral("grupo"))].toString() == demo.tutorGroup &&
                row[timetable.fieldIndex(QStringLiteral("materia"))].toString() == subject)
                return row[timetable.fieldIndex(QStringLiteral("profesor"))].toString();
        }
        // No matching row gives an empty DNI, which the first test asserts against before opening
        // the music teacher's window.
        return {};
    }

    // Opens the window from the main window button BtnEvPri on the named computer as `dni`, runs
    // `work`, and then always presses the exit button, so every session ends through the window's
    // own leaving path.
    void asTeacher(const QString& computer, const QString& dni,
                   const std::function<void(Tfrmevaprimparteftp&)>& work) {
        fromMainWindow<Tfrmevaprimparteftp>(computer, dni, QStringLiteral("BtnEvPri"),
                                            [&](Tfrmevaprimparteftp& window) {
                                                work(window);
                                                // This click is the second leave in the tests whose
                                                // body already presses exit. With answers {false,
                                                // true}, the body's click gets "no" and stays; this
                                                // one gets "yes" and closes.
                                                window.RzBitBtn1->click();
                                            });
    }

    // Chooses the item and evaluation 2, loads, and lifts the edit lock with the key combination.
    static void load(Tfrmevaprimparteftp& window, const QString& item) {
        // findText gives -1 when the item is missing. The ASSERT then returns from load only, and
        // the message lists every item in the combo to show what was offered.
        const int index = window.CBgrupos->findText(item);
        // The lambda is invoked in place, so the item list is built only as part of the failure
        // message.
        ASSERT_GE(index, 0) << item.toStdString() << " among " << [&] {
            QStringList items;
            for (int i = 0; i < window.CBgrupos->count(); ++i)
                items.append(window.CBgrupos->itemText(i));
            return items.join(u' ').toStdString();
        }();
        window.CBgrupos->setCurrentIndex(index);
        // Each combo's change handler is called by hand right after its index is set; the
        // evaluation handler below is called the same way.
        window.CBgruposChange(index);
        // A group with a single course needs no course choice, so the course selector stays
        // hidden.
        EXPECT_FALSE(window.Rgcurso->isVisible()) << "a single-course group chooses its course";
        window.CBeval->setCurrentIndex(window.CBeval->findText(QStringLiteral("2")));
        window.CBevalChange(window.CBeval->currentIndex());
        window.btn_evaluar->click();
        // An empty grid means the load failed; the Memo1 log is printed to say why.
        ASSERT_GT(window.grid()->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
        // A fresh load is read only until the key combination below unlocks it.
        EXPECT_FALSE(window.btn_grabar->isEnabled()) << "locked after the load";
        // The window must be active before the key click reaches the grid, so the test waits for
        // activation first.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // After Ctrl+Alt+D on the grid, the activated label shows and saving becomes possible.
        QTest::keyClick(window.DBPri, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(window.lblActivado->isVisible());
        EXPECT_TRUE(window.btn_grabar->isEnabled());
    }

    // Puts the cursor on the student's row in `field`'s column and clicks the Barra1 button named
    // "Btn" plus the value; for example "NT" clicks BtnNT. A missing button fails and returns from
    // grade only.
    static void grade(Tfrmevaprimparteftp& window, const QString& numero, const QString& field,
                      const QString& value) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        window.DBPri->setCurrentIndex(grid->index(grid->rowOf(numero), grid->columnOf(field)));
        auto* button = window.Barra1->findChild<QPushButton*>(QStringLiteral("Btn") + value);
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // Puts `bytes` on the server as the exchange file `name`, as another computer's upload would.
    void serve(const QString& name, const QByteArray& bytes) const {
        // Creates any missing folders on the way, so a file can be served to an area folder that
        // no save has made yet.
        const QString target = serverExchangeFile(name);
        QDir().mkpath(QFileInfo(target).path());
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // Calls giveToAccount with the exchange root, the path serverExchangeFile gives for an
        // empty name, after the file is written.
        sftpServer().giveToAccount(serverExchangeFile(QString()));
    }

    // The lines of a server file, each split into its values (the empty one after the last ";" dropped).
    static QHash<QString, QStringList> linesOf(const QString& path, int fields) {
        // A file that fails to open only records a failure. The read then yields no bytes, so the
        // ending check also fails and the hash comes back empty.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.endsWith(";\r\n"));
        QHash<QString, QStringList> byStudent;
        // The empty piece after the final "\r\n" is skipped. chopped(1) drops the '\r', and
        // removeLast drops the empty value after the last ';'. For example,
        // "C;N;P;Y;P3;2;D;;;;;SB;RE;" gives 13 values, with the grade at 11 and the measure at 12.
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList values = QString::fromLatin1(line.chopped(1)).split(u';');
            values.removeLast();
            // A line with the wrong count only records a failure and is still stored.
            EXPECT_EQ(values.size(), fields) << line.toStdString();
            // The key is the second value, the student number; a repeated number keeps its last
            // line.
            byStudent.insert(values.value(1), values);
        }
        return byStudent;
    }
};

} // namespace

TEST_F(SubjectWindowEndToEnd, TwoSpecialistsAndTheTutorGradeTheGroup) {
    const tz::demo::Summary& demo = school().summary();
    // The item names used below, P3A-EFI, P3A-MUS, P3A-MAT and P3A-TUT, assume the tutor's group
    // is P3A.
    ASSERT_EQ(demo.tutorGroup, QStringLiteral("P3A"));
    const QString music = teacherOf(QStringLiteral("MUS"));
    ASSERT_FALSE(music.isEmpty());
    // The keys of the first two physical education rows; the later sessions and the server file
    // checks find the same students by key through rowOf.
    QString first, second;

    asTeacher(QStringLiteral("educacion-fisica"), demo.specialistDni, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        EXPECT_EQ(window.area(), QStringLiteral("EF"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        // The physical education grid shows its own grade column and hides the mathematics one.
        EXPECT_FALSE(window.DBPri->isColumnHidden(grid->columnOf(QStringLiteral("a13c"))));
        EXPECT_TRUE(window.DBPri->isColumnHidden(grid->columnOf(QStringLiteral("a17c"))));
        // The report cards are off for the specialist; the tutor's P3A-TUT load turns them on.
        EXPECT_FALSE(window.btnBoletin->isEnabled());
        first = grid->rowAt(0).key;
        second = grid->rowAt(1).key;
        grade(window, first, QStringLiteral("a13c"), QStringLiteral("NT"));
        grade(window, second, QStringLiteral("a13c"), QStringLiteral("IN"));
        // Grading marks the window changed, and a successful save clears the mark.
        EXPECT_TRUE(window.hayCambios());
        window.btn_grabar->click();
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
    });
    // After leaving, the physical education file must be on the server; the collected messages
    // explain any failure.
    ASSERT_TRUE(QFile::exists(areaFile(QStringLiteral("EF")))) << avisos.texts().join(u'\n').toStdString();

    asTeacher(QStringLiteral("musica"), music, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-MUS"));
        EXPECT_EQ(window.area(), QStringLiteral("MU"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        // The music grid starts without the physical education grade just saved for the same
        // student.
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a13c")), QString())
            << "another area's file is not this teacher's";
        grade(window, first, QStringLiteral("a21c"), QStringLiteral("SB"));
        window.btn_grabar->click();
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
    });

    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-MAT"));
        EXPECT_EQ(window.area(), QStringLiteral("MA"));
        grade(window, second, QStringLiteral("a17c"), QStringLiteral("BI"));
        window.btn_grabar->click();
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();

        // The tutored group: the promotion is shown but not graded outside the final evaluation.
        load(window, QStringLiteral("P3A-TUT"));
        // The tutored group's item switches the grid to area PR, with the promotion column shown
        // and Barra3 hidden in evaluation 2.
        tz::evaluation::GradeGridModel* grid = window.grid();
        EXPECT_EQ(window.area(), QStringLiteral("PR"));
        EXPECT_FALSE(window.DBPri->isColumnHidden(grid->columnOf(QStringLiteral("promo"))));
        EXPECT_FALSE(window.Barra3->isVisible());
        EXPECT_TRUE(window.btnImprimirNotas->isEnabled());
        EXPECT_TRUE(window.btnBoletin->isEnabled()) << "the tutor's report cards";

        // Fetching the areas merges, in this order, the tutor's own mathematics and the two files
        // the specialists saved.
        ASSERT_TRUE(window.descargaAreas()) << window.Memo1->toPlainText().toStdString();
        EXPECT_EQ(window.areasDescargadas().merged,
                  (QStringList{QStringLiteral("MA"), QStringLiteral("EF"), QStringLiteral("MU")}));
        // After the fetch, one grid holds all four grades given by the three teachers.
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a13c")), QStringLiteral("NT"));
        EXPECT_EQ(grid->value(grid->rowOf(second), QStringLiteral("a13c")), QStringLiteral("IN"));
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a21c")), QStringLiteral("SB"));
        EXPECT_EQ(grid->value(grid->rowOf(second), QStringLiteral("a17c")), QStringLiteral("BI"));

        // The complete listing is built from the merged grid and the window's listing values; its
        // first page must carry the group heading and every area column.
        const tz::report::ReportDocument listing =
            tz::evaluation::primary::listadoCompleto(*grid, window.valoresListado());
        ASSERT_GE(listing.pageCount(), 1);
        const QString page = listing.pageText(0);
        EXPECT_TRUE(page.contains(QStringLiteral("LISTADO DE CALIFICACIONES DEL GRUPO")));
        EXPECT_TRUE(page.contains(QStringLiteral("P3A-P3")));
        for (const char* heading : {"CN", "CS", "EP", "MU", "EA", "EF", "LC", "1ID", "2ID", "MA", "VEC"})
            EXPECT_TRUE(page.contains(QString::fromLatin1(heading))) << heading;
        // In evaluation 2 the listing has no promotion column.
        EXPECT_FALSE(page.contains(QStringLiteral("Promo"))) << "the promotion only in the final evaluation";

        // The listing is written as a PDF, the window as a screenshot, and page 0 as a PNG painted
        // onto an image; only the saves are checked.
        const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
        QDir().mkpath(shots);
        tz::report::exportDocument(listing, tz::report::ExportFormat::Pdf,
                                   shots + QStringLiteral("/listadocompleto.pdf"));
        EXPECT_TRUE(window.grab().save(shots + QStringLiteral("/tfrmevaprimparteftp.png")));
        QImage image(827, 1169, QImage::Format_RGB32);
        image.setDotsPerMeterX(3937);
        image.setDotsPerMeterY(3937);
        // QImage starts with undefined pixels, so the page is painted over a white fill.
        image.fill(Qt::white);
        QPainter painter(&image);
        tz::report::PagePainter(listing).paint(painter, 0);
        // Painting is ended before the image is saved.
        painter.end();
        EXPECT_TRUE(image.save(shots + QStringLiteral("/listadocompleto.png")));
    });

    // The server's files: each area in its own folder, 13 values a line.
    const QHash<QString, QStringList> ef = linesOf(areaFile(QStringLiteral("EF")), 13);
    // Value 11 of each line is the grade, value 0 the centre code and value 3 the school year.
    EXPECT_EQ(ef.value(first).value(11), QStringLiteral("NT"));
    EXPECT_EQ(ef.value(second).value(11), QStringLiteral("IN"));
    EXPECT_EQ(ef.value(first).value(0), demo.centreCode);
    EXPECT_EQ(ef.value(first).value(3), demo.schoolYear);
    const QHash<QString, QStringList> mu = linesOf(areaFile(QStringLiteral("MU")), 13);
    // Each teacher's grade is only in that area's own file.
    EXPECT_EQ(mu.value(first).value(11), QStringLiteral("SB"));
    const QHash<QString, QStringList> ma = linesOf(areaFile(QStringLiteral("MA")), 13);
    EXPECT_EQ(ma.value(second).value(11), QStringLiteral("BI"));
    // A save that left a .lock file next to an area file fails here.
    for (const char* area : {"EF", "MU", "MA"})
        EXPECT_FALSE(QFile::exists(areaFile(QString::fromLatin1(area)) + QStringLiteral(".lock")))
            << "every save released its lock";
}

// Leaving with unsaved grades asks; "No" keeps the window and the grades.
TEST_F(SubjectWindowEndToEnd, LeavingWithUnsavedGradesAsks) {
    const tz::demo::Summary& demo = school().summary();
    // The first question, asked by the body's exit click, gets "no"; the second, from asTeacher's
    // own exit, gets "yes" and closes without saving.
    avisos.questionAnswers = {false, true};
    asTeacher(QStringLiteral("salida"), demo.specialistDni, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        const QString numero = window.grid()->rowAt(0).key;
        grade(window, numero, QStringLiteral("a13c"), QStringLiteral("SB"));
        window.RzBitBtn1->click();
        EXPECT_TRUE(window.isVisible());
        // Answering "no" kept the unsaved SB in row 0.
        EXPECT_EQ(window.grid()->value(0, QStringLiteral("a13c")), QStringLiteral("SB"));
        EXPECT_TRUE(avisos.questionsAsked.contains(QStringLiteral(
            "Han habido cambios de calificaciones o medidas, si sale sin grabar antes, se perderán. "
            "¿Desea continuar?")));
    });
    // Nothing was saved, so the file SetUp removed is still absent.
    EXPECT_FALSE(QFile::exists(areaFile(QStringLiteral("EF"))));
}

// The keyboard enters a cell as a click does (arrows, Tab, Shift+Tab, Home, Ctrl+Home): the cursor
// never rests on the names ("Alumno"), the bar of the cell entered shows, and a grade button writes
// into the grade column of the current student and goes down that column, never down the names.
TEST_F(SubjectWindowEndToEnd, TheKeyboardNeverLeavesTheCursorOnTheNames) {
    const tz::demo::Summary& demo = school().summary();
    // One key press starting from a cell of row 1, with where the cursor must end and which entry
    // bar must then show.
    struct Case {
        const char* name;
        const char* from; // the cell of row 1 where the key is pressed
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* field; // where the cursor rests afterwards
        // The check maps -1 to row 1, 1 to row 2 and 0 to row 0.
        int row;           // its row: -1 the same, 1 the next, 0 the first
        const char* bar;   // the entry bar shown afterwards; empty: none
    };
    // Names of the visible bars among Barra1, Barra9 and Barra3, joined by spaces; empty when none
    // shows, as the promotion cases expect.
    const auto shownBar = [](Tfrmevaprimparteftp& window) {
        QStringList shown;
        for (QWidget* bar : {window.Barra1, window.Barra9, window.Barra3})
            if (bar->isVisible())
                shown.append(bar->objectName());
        return shown.join(u' ');
    };
    // Every case starts from row 1 with the grid focused, so the cases do not depend on one
    // another. At least four rows are required because the grade buttons below move the cursor
    // down to row 3.
    const auto check = [&](Tfrmevaprimparteftp& window, const QList<Case>& cases) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        ASSERT_GT(grid->rowCount(), 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            window.DBPri->setCurrentIndex(grid->index(1, grid->columnOf(QString::fromLatin1(c.from))));
            window.DBPri->setFocus();
            QTest::keyClick(window.DBPri, c.key, c.modifiers);
            const QModelIndex current = window.DBPri->currentIndex();
            EXPECT_EQ(grid->columnAt(current.column()).field, QString::fromLatin1(c.field));
            EXPECT_EQ(current.row(), c.row < 0 ? 1 : c.row == 1 ? 2 : 0);
            EXPECT_EQ(shownBar(window), QString::fromLatin1(c.bar));
        }
    };

    // The grades entered below are never saved, so leaving asks once and "yes" closes.
    avisos.questionAnswers = {true}; // leaving with the grades unsaved
    asTeacher(QStringLiteral("teclado-ef"), demo.specialistDni, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        // The grade and the measure of physical education, the grade beside the names.
        check(window,
              {{"left from the grade", "a13c", Qt::Key_Left, {}, "a13c", -1, "Barra1"},
               {"home from the grade", "a13c", Qt::Key_Home, {}, "a13c", -1, "Barra1"},
               {"shift tab from the grade", "a13c", Qt::Key_Backtab, Qt::ShiftModifier, "a13c", -1, "Barra1"},
               {"ctrl home from the grade", "a13c", Qt::Key_Home, Qt::ControlModifier, "a13c", 0, "Barra1"},
               {"right from the grade", "a13c", Qt::Key_Right, {}, "a13m", -1, "Barra9"},
               {"tab from the grade", "a13c", Qt::Key_Tab, {}, "a13m", -1, "Barra9"},
               {"tab from the measure", "a13m", Qt::Key_Tab, {}, "a13c", 1, "Barra1"},
               {"left from the measure", "a13m", Qt::Key_Left, {}, "a13c", -1, "Barra1"},
               {"home from the measure", "a13m", Qt::Key_Home, {}, "a13c", -1, "Barra1"},
               {"ctrl home from the measure", "a13m", Qt::Key_Home, Qt::ControlModifier, "a13c", 0, "Barra1"},
               {"down in the measure", "a13m", Qt::Key_Down, {}, "a13m", 1, "Barra9"}});

        // Where the keyboard left the cursor, a grade button writes, and goes down the grade column.
        tz::evaluation::GradeGridModel* grid = window.grid();
        // Kept to prove that the grade button below does not touch the names column.
        const QString name = grid->value(1, QStringLiteral("alumno"));
        window.DBPri->setCurrentIndex(grid->index(1, grid->columnOf(QStringLiteral("alumno"))));
        // Asking for the names cell lands on the grade cell of the same row.
        EXPECT_EQ(window.DBPri->currentIndex(), grid->index(1, grid->columnOf(QStringLiteral("a13c"))))
            << "the names are never the current cell";
        window.DBPri->setFocus();
        QTest::keyClick(window.DBPri, Qt::Key_Home);
        // NT goes into row 1's grade, and the cursor moves to row 2 in the same column.
        window.Barra1->findChild<QPushButton*>(QStringLiteral("BtnNT"))->click();
        EXPECT_EQ(grid->value(1, QStringLiteral("a13c")), QStringLiteral("NT"));
        EXPECT_EQ(grid->value(1, QStringLiteral("alumno")), name);
        EXPECT_EQ(window.DBPri->currentIndex(), grid->index(2, grid->columnOf(QStringLiteral("a13c"))));
        // On the measure cell, a grade still goes into the grade column of the current student.
        QTest::keyClick(window.DBPri, Qt::Key_Right);
        // From the measure cell of row 2, the handler is called with SB. It fills row 2's grade,
        // leaves the measure empty, and moves the cursor to row 3's grade.
        window.Btn1Click(QStringLiteral("SB"));
        EXPECT_EQ(grid->value(2, QStringLiteral("a13c")), QStringLiteral("SB"));
        EXPECT_EQ(grid->value(2, QStringLiteral("a13m")), QString());
        EXPECT_EQ(window.DBPri->currentIndex(), grid->index(3, grid->columnOf(QStringLiteral("a13c"))));
    });

    // This session changes nothing, so no leaving question is expected and none is answered.
    avisos.questionAnswers = {};
    asTeacher(QStringLiteral("teclado-tutor"), demo.tutorDni, [&](Tfrmevaprimparteftp& window) {
        // The promotion outside the final evaluation: shown, read only, no bar; still never the names.
        load(window, QStringLiteral("P3A-TUT"));
        // The promotion column acts like the grade column for moves, but no bar shows; Tab goes
        // down to row 2.
        check(window,
              {{"left in the promotion", "promo", Qt::Key_Left, {}, "promo", -1, ""},
               {"home in the promotion", "promo", Qt::Key_Home, {}, "promo", -1, ""},
               {"shift tab in the promotion", "promo", Qt::Key_Backtab, Qt::ShiftModifier, "promo", -1, ""},
               {"tab in the promotion", "promo", Qt::Key_Tab, {}, "promo", 1, ""},
               {"ctrl home in the promotion", "promo", Qt::Key_Home, Qt::ControlModifier, "promo", 0, ""}});
        // No grade column here: a grade button writes nothing and moves nothing.
        tz::evaluation::GradeGridModel* grid = window.grid();
        window.DBPri->setCurrentIndex(grid->index(1, grid->columnOf(QStringLiteral("promo"))));
        // With no grade column in the PR area, the handler neither writes nor moves, and the
        // window stays unchanged.
        window.Btn1Click(QStringLiteral("NT"));
        EXPECT_EQ(window.DBPri->currentIndex(), grid->index(1, grid->columnOf(QStringLiteral("promo"))));
        EXPECT_FALSE(window.hayCambios());
    });
}

namespace {

// What no control of the window offers is run through its hidden command, named after its handler.
QAction* hiddenCommand(Tfrmevaprimparteftp& window, const char* name) {
    // Looks the action up by object name. It records a failure if the action is missing or
    // visible, and returns null when missing.
    auto* action = window.findChild<QAction*>(QString::fromLatin1(name));
    EXPECT_NE(action, nullptr) << name;
    EXPECT_FALSE(action && action->isVisible()) << name;
    return action;
}

} // namespace

// Filling the area's columns from its file: another copy of the physical education file reached the
// server after the load; the grid takes it, but keeps the grade not saved yet, and the save sends both.
TEST_F(SubjectWindowEndToEnd, TheAreasFileFetchedAgainFillsTheGrid) {
    const tz::demo::Summary& demo = school().summary();
    QString first, second;
    asTeacher(QStringLiteral("rellenar"), demo.specialistDni, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        first = grid->rowAt(0).key;
        second = grid->rowAt(1).key;
        grade(window, second, QStringLiteral("a13c"), QStringLiteral("NT"));
        // Builds one line of the area file with 13 values. `rest` supplies values 11 and 12:
        // "SB;RE;" gives grade SB and measure RE, and "IN;;" gives grade IN with no measure.
        const auto line = [&](const QString& numero, const char* rest) {
            return (demo.centreCode + u';' + numero + QStringLiteral(";P;") + demo.schoolYear +
                    QStringLiteral(";P3;2;20/03/2027;;;;;") + QString::fromLatin1(rest) +
                    QStringLiteral("\r\n"))
                .toLatin1();
        };
        // Served after the load, so the grid holds an unsaved NT for `second` while the file says
        // IN.
        serve(QStringLiteral("areas/EF/%1EF.csv").arg(prefix()),
              line(first, "SB;RE;") + line(second, "IN;;"));
        // Refilling takes SB and RE for `first` from the file, but keeps the unsaved NT for
        // `second` and reports one kept value.
        hiddenCommand(window, "actualizaNotasArea")->trigger();
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a13c")), QStringLiteral("SB"))
            << window.Memo1->toPlainText().toStdString();
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a13m")), QStringLiteral("RE"));
        EXPECT_EQ(grid->value(grid->rowOf(second), QStringLiteral("a13c")), QStringLiteral("NT"))
            << "the grade not saved yet stays";
        EXPECT_TRUE(window.Memo1->toPlainText().contains(QStringLiteral("1 datos sin grabar se conservan")));
        // The kept value leaves the window changed, so the save sends the file's values for
        // `first` together with the kept NT.
        EXPECT_TRUE(window.hayCambios());
        window.btn_grabar->click();
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
    });
    const QHash<QString, QStringList> ef = linesOf(areaFile(QStringLiteral("EF")), 13);
    EXPECT_EQ(ef.value(first).value(11), QStringLiteral("SB"));
    EXPECT_EQ(ef.value(first).value(12), QStringLiteral("RE"));
    EXPECT_EQ(ef.value(second).value(11), QStringLiteral("NT"));
}

// The "PA" and "ACS" shortcuts write a measure into a measure cell only, and the save sends it.
TEST_F(SubjectWindowEndToEnd, TheMeasureShortcutsWriteIntoMeasureCells) {
    const tz::demo::Summary& demo = school().summary();
    QString first, second;
    asTeacher(QStringLiteral("atajos"), demo.specialistDni, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        first = grid->rowAt(0).key;
        second = grid->rowAt(1).key;
        // Starting on the measure cell of row 0, PA fills it and the cursor moves to row 1's
        // measure, where ACS lands.
        window.DBPri->setCurrentIndex(grid->index(0, grid->columnOf(QStringLiteral("a13m"))));
        hiddenCommand(window, "BtnPAClick")->trigger();
        EXPECT_EQ(grid->value(0, QStringLiteral("a13m")), QStringLiteral("PA"));
        EXPECT_EQ(window.DBPri->currentIndex().row(), 1) << "on to the next student";
        hiddenCommand(window, "BtnACSClick")->trigger();
        EXPECT_EQ(grid->value(1, QStringLiteral("a13m")), QStringLiteral("ACS"));
        // On a grade cell, ACS leaves the grade empty.
        window.DBPri->setCurrentIndex(grid->index(0, grid->columnOf(QStringLiteral("a13c"))));
        hiddenCommand(window, "BtnACSClick")->trigger();
        EXPECT_EQ(grid->value(0, QStringLiteral("a13c")), QString()) << "a measure never goes into a grade";
        window.btn_grabar->click();
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
    });
    // Both measures reach the server as value 12 of their students' lines.
    const QHash<QString, QStringList> ef = linesOf(areaFile(QStringLiteral("EF")), 13);
    EXPECT_EQ(ef.value(first).value(12), QStringLiteral("PA"));
    EXPECT_EQ(ef.value(second).value(12), QStringLiteral("ACS"));
}

// Switching to artistic education or to the promotion asks first when work is unsaved, then empties
// the grid for a new load of that area's file.
TEST_F(SubjectWindowEndToEnd, TheSwitchesChangeTheAreaOfTheGrid) {
    const tz::demo::Summary& demo = school().summary();
    // The first area switch, with BI unsaved, gets "no" and nothing changes. The second gets "yes"
    // and moves the grid to area EA.
    avisos.questionAnswers = {false, true};
    asTeacher(QStringLiteral("cambio"), demo.specialistDni, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        grade(window, grid->rowAt(0).key, QStringLiteral("a13c"), QStringLiteral("BI"));
        hiddenCommand(window, "RB1Click")->trigger();
        EXPECT_EQ(window.area(), QStringLiteral("EF")) << "no: nothing changes";
        EXPECT_EQ(grid->value(0, QStringLiteral("a13c")), QStringLiteral("BI"));
        hiddenCommand(window, "RB1Click")->trigger();
        EXPECT_EQ(window.area(), QStringLiteral("EA"));
        // The switch empties the grid, locks saving, and shows the EA column a12c in place of
        // a13c.
        EXPECT_EQ(grid->rowCount(), 0);
        EXPECT_FALSE(window.btn_grabar->isEnabled());
        EXPECT_FALSE(window.DBPri->isColumnHidden(grid->columnOf(QStringLiteral("a12c"))));
        EXPECT_TRUE(window.DBPri->isColumnHidden(grid->columnOf(QStringLiteral("a13c"))));
        window.btn_evaluar->click();
        EXPECT_GT(grid->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
        EXPECT_EQ(window.area(), QStringLiteral("EA")) << "the load keeps the area chosen";
        // The fresh load has no unsaved work, so switching to PR asks nothing; both questions
        // counted at the end come from the two earlier switches.
        hiddenCommand(window, "RB2Click")->trigger();
        EXPECT_EQ(window.area(), QStringLiteral("PR"));
        EXPECT_FALSE(window.DBPri->isColumnHidden(grid->columnOf(QStringLiteral("promo"))));
        // Running the item's change handler again brings back the item's own area, EF.
        window.CBgruposChange(window.CBgrupos->currentIndex());
        EXPECT_EQ(window.area(), QStringLiteral("EF")) << "choosing the item again gives its own area";
    });
    EXPECT_EQ(avisos.questionsAsked.count(QStringLiteral(
                  "Está cambiando de área. Los cambios actuales se perderán.\n¿Desea continuar?")),
              2);
    // Neither area was saved, so no physical education file reached the server.
    EXPECT_FALSE(QFile::exists(areaFile(QStringLiteral("EF"))));
}

// The group's honours file, fetched from the server, goes into `lomcemh`.
TEST_F(SubjectWindowEndToEnd, TheGroupsHonoursFileGoesIntoTheTable) {
    const tz::demo::Summary& demo = school().summary();
    const QString year = demo.schoolYear.left(4);
    asTeacher(QStringLiteral("menciones"), demo.specialistDni, [&](Tfrmevaprimparteftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        const QString first = window.grid()->rowAt(0).key;
        const QString second = window.grid()->rowAt(1).key;
        // Each line starts with the student number and the year. The expected rows below read
        // value 2 as cn, value 9 as ma and value 5 as ef: the first student gets cn and ma, and
        // the second gets ef.
        serve(year + QStringLiteral("P3AMH.csv"),
              (first + u';' + year + QStringLiteral(";MH;;;;;;;MH;;;;\r\n") + second + u';' + year +
               QStringLiteral(";;;;MH;;;;;;;;\r\n"))
                  .toLatin1());
        hiddenCommand(window, "actualizamenciones")->trigger();
        EXPECT_TRUE(
            window.Memo1->toPlainText().contains(QStringLiteral("Menciones honoríficas incorporadas: 2")))
            << window.Memo1->toPlainText().toStdString();
        // Reads the year's rows straight from the school database as "numero,cn,ma,ef". Both lists
        // are sorted, so row order does not matter.
        QSqlQuery q(window.context().school);
        ASSERT_TRUE(q.prepare(QStringLiteral("SELECT numero, cn, ma, ef FROM lomcemh WHERE anno = ?")));
        q.addBindValue(year);
        ASSERT_TRUE(q.exec());
        QStringList rows;
        while (q.next())
            rows.append(QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                    q.value(3).toString()}
                            .join(u','));
        rows.sort();
        QStringList expected{first + QStringLiteral(",MH,MH,"), second + QStringLiteral(",,,MH")};
        expected.sort();
        EXPECT_EQ(rows, expected);
    });
    // SetUp removes only the area files, so the honours file is removed here.
    QFile::remove(serverExchangeFile(year + QStringLiteral("P3AMH.csv")));
}
