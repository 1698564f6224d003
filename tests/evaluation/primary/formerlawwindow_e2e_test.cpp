// The primary tutor grade window of the former laws, from its (hidden) command of the main window on
// the demo school served by the loopback SFTP server: the tutor of a sixth-year group loads the final
// evaluation, which also brings the group's honours marks into `lomcemh`, grades on the numeric scale
// of law "5", and saves; the server's group file holds the grade and a second computer loads it.
// A group of an odd year is refused.
#include "data/schooldatabase.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/primary/formerlawgrid.h"
#include "evaluation/primary/primarylisting.h"
#include "evaluation/primary/tfrmevaluacionpriftp.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

using tz::test::sftpServer;
namespace formerlaw = tz::evaluation::primary::formerlaw;

namespace {

// Built once, on the first call, and shared by every test here, so all three scenarios run against
// the same demo school and the same loopback SFTP server.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

class FormerLawWindowEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override { useSchool(school()); }

    // Opens the window through the main window's hidden command "Introducircalificaciones1Click"
    // on the named computer as the teacher with that DNI. A fatal ASSERT inside `work` returns
    // only from the lambda, so the click on RzBitBtn1 still runs after a failed scenario.
    void asTeacher(const QString& computer, const QString& dni,
                   const std::function<void(TFrmEvaluacionPRIftp&)>& work) {
        fromMainWindow<TFrmEvaluacionPRIftp>(computer, dni, QStringLiteral("Introducircalificaciones1Click"),
                                             [&](TFrmEvaluacionPRIftp& window) {
                                                 work(window);
                                                 window.RzBitBtn1->click();
                                             });
    }

    // The group combo's handler is called directly after setCurrentIndex, so the load does not
    // depend on a signal. A missing group stops only this helper, with the item's text in the
    // failure message. A missing evaluation gives findText -1, which clears the combo before
    // CBevalChange runs.
    static void choose(TFrmEvaluacionPRIftp& window, const QString& item, const QString& evaluation) {
        const int index = window.CBgrupos->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        window.CBgrupos->setCurrentIndex(index);
        window.CBgruposChange(index);
        window.CBeval->setCurrentIndex(window.CBeval->findText(evaluation));
        window.CBevalChange(window.CBeval->currentIndex());
    }

    // Puts the cursor on the field's column in that row, then presses the grade button on Barra8
    // named "Btn" plus the value. For example, value "7" finds "Btn7"; if no such button exists,
    // the ASSERT ends the helper.
    static void grade(TFrmEvaluacionPRIftp& window, int row, const QString& field, const QString& value) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        window.DBpri->setCurrentIndex(grid->index(row, grid->columnOf(field)));
        auto* button = window.Barra8->findChild<QPushButton*>(QStringLiteral("Btn") + value);
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // The student's honours marks of the year in `lomcemh`, "CN" to "VAL" then "LCA".
    static QStringList honours(const QString& numero) {
        // Eleven columns, matched by the loop's bound. Only lca is coalesced, so a NULL there
        // reads as an empty string rather than an invalid variant. A student with no 2026 row
        // gives an empty list.
        QSqlQuery q =
            tz::db::run(tz::data::SchoolDatabase::database(),
                        QStringLiteral("SELECT cn, cs, ea, ef, lc, id1, id2, ma, re, val, "
                                       "coalesce(lca, '') FROM lomcemh WHERE numero = ? AND anno = '2026'"),
                        {numero});
        QStringList marks;
        if (q.next())
            for (int i = 0; i < 11; ++i)
                marks.append(q.value(i).toString().trimmed());
        return marks;
    }
};

} // namespace

TEST_F(FormerLawWindowEndToEnd, TheSixthYearTutorGradesTheFinalEvaluation) {
    const tz::test::ServedSchool::Group group = school().firstGroup(QStringLiteral("P6"));
    ASSERT_FALSE(group.clave.isEmpty());
    // The file name is "2026", then the group's key, then "FP6.csv". It is removed first so that
    // the existence check after the window closes proves this run wrote it.
    const QString groupFile =
        serverExchangeFile(QStringLiteral("2026") + group.clave + QStringLiteral("FP6.csv"));
    QFile::remove(groupFile);
    // Serving the demo's honours file before the load is what puts the honours marks into
    // `lomcemh` for the count below.
    ASSERT_TRUE(serveDemoExchangeFile(QStringLiteral("2026") + group.clave + QStringLiteral("MH.csv")));

    QString first;
    // One queued answer of yes, for the single confirmation the save asks.
    avisos.questionAnswers = {true}; // "Los datos actuales se grabarán."
    asTeacher(QStringLiteral("seis"), group.tutorDni, [&](TFrmEvaluacionPRIftp& window) {
        EXPECT_EQ(window.windowTitle(), QStringLiteral("TUTORES: Introducción de calificaciones"));
        choose(window, group.clave + QStringLiteral("-TUT"), QStringLiteral("F"));
        EXPECT_EQ(window.lblcurso->text(), QStringLiteral("Curso: P6"));
        window.btn_evaluar->click();
        tz::evaluation::GradeGridModel* grid = window.grid();
        // On failure the window's log in Memo1 is printed, since a failed load reports its reason
        // there.
        ASSERT_GT(grid->rowCount(), 1) << window.Memo1->toPlainText().toStdString();
        EXPECT_EQ(window.leyCarga(), QStringLiteral("5")) << "every year after 2014";
        EXPECT_EQ(grid->headerData(2, Qt::Horizontal).toString(), QStringLiteral("CN"));
        EXPECT_EQ(grid->headerData(20, Qt::Horizontal).toString(), QStringLiteral("VAL"));
        EXPECT_TRUE(window.Barra8->isVisible());
        EXPECT_FALSE(window.Barra1->isVisible());
        EXPECT_TRUE(window.RB3->isEnabled()) << "promotion in the final evaluation";
        EXPECT_TRUE(window.btn_grabar->isEnabled()) << "no key combination needed";

        // The demo's honours file marks CN and MA for one student and LC for another.
        int marked = 0;
        // Counts students, not marks: the student with CN and MA counts once, and the one with LC
        // counts once, which gives 2.
        for (int row = 0; row < grid->rowCount(); ++row) {
            const QStringList marks = honours(grid->rowAt(row).key);
            if (marks.contains(QStringLiteral("MH")))
                ++marked;
        }
        EXPECT_EQ(marked, 2);

        // The first student's key is kept for the check of the server's file and for the second
        // computer, which finds the student by key.
        first = grid->rowAt(0).key;
        EXPECT_FALSE(window.hayCambios());
        grade(window, 0, QStringLiteral("a10c"), QStringLiteral("7"));
        EXPECT_EQ(grid->value(0, QStringLiteral("a10c")), QStringLiteral("7"));
        EXPECT_TRUE(window.hayCambios()) << "every grade entered is unsaved work";
        // Entering a grade moves the cursor one column on, from a10c to a11c.
        EXPECT_EQ(grid->columnAt(window.DBpri->currentIndex().column()).field, QStringLiteral("a11c"));

        // The wheel towards the user moves one student down.
        window.DBpri->setFocus();
        const int row = window.DBpri->currentIndex().row();
        // An angle delta of (0, -120) is one notch toward the user, so the current row must grow
        // by exactly one.
        QWheelEvent wheel(QPointF(5, 5), window.DBpri->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                          QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.DBpri->viewport(), &wheel);
        EXPECT_EQ(window.DBpri->currentIndex().row(), row + 1);

        // The picture the documentation shows: the areas view after the grade.
        EXPECT_TRUE(window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmevaluacionpriftp.png")));

        // The hidden command writes the objectives marks into the enrolments: everyone "SÍ" but the
        // first student.
        window.btnobjsitoClick();
        window.DBpri->setCurrentIndex(grid->index(0, formerlaw::kObjectivesColumn));
        window.BtnobjnoClick();
        // Cleared so that the check below sees only the messages that grabarobjetivos produces.
        avisos.shown.clear();
        window.grabarobjetivos();
        EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
        // Each student must have a P6 enrolment in the window's year; enrolments whose estado is
        // "F" are skipped and not checked.
        for (int row = 0; row < grid->rowCount(); ++row) {
            QSqlQuery q = tz::db::run(tz::data::SchoolDatabase::database(),
                                      QStringLiteral("SELECT coalesce(objetivos, ''), estado FROM historia "
                                                     "WHERE numero = ? AND anno = ? AND curso = 'P6'"),
                                      {grid->rowAt(row).key, window.seleccion().anno});
            ASSERT_TRUE(q.next()) << grid->rowAt(row).key.toStdString();
            if (q.value(1).toString() == u"F")
                continue;
            EXPECT_EQ(q.value(0).toString(), row == 0 ? QStringLiteral("NO") : QStringLiteral("SÍ")) << row;
        }

        window.RB2->click();
        EXPECT_TRUE(window.Barra2->isVisible());
        EXPECT_TRUE(window.Barra2->findChild<QPushButton*>(QStringLiteral("BtnPA"))->isEnabled());

        // Nobody else has written the group file since the load, so the log must not report
        // changes in the file.
        window.btn_grabar->click();
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
        EXPECT_FALSE(window.Memo1->toPlainText().contains(QStringLiteral("Hay cambios en el archivo")));

        // The listing and the pictures the documentation shows.
        const tz::report::ReportDocument listing =
            tz::evaluation::primary::listadoLeyAnterior(*grid, window.valoresListado());
        ASSERT_GE(listing.pageCount(), 1);
        EXPECT_TRUE(listing.pageText(0).contains(QStringLiteral("Promo")));
        tz::report::exportDocument(listing, tz::report::ExportFormat::Rtf,
                                   tz::test::docsShots() + QStringLiteral("/listadoleyanterior.rtf"));
        tz::report::exportDocument(listing, tz::report::ExportFormat::Pdf,
                                   tz::test::docsShots() + QStringLiteral("/listadoleyanterior.pdf"));
        // 827 by 1169 pixels at 3937 dots per metre, which is 100 dpi, gives 8.27 by 11.69 inches:
        // an A4 page.
        QImage page(827, 1169, QImage::Format_RGB32);
        page.setDotsPerMeterX(3937);
        page.setDotsPerMeterY(3937);
        page.fill(Qt::white);
        QPainter painter(&page);
        tz::report::PagePainter(listing).paint(painter, 0);
        painter.end();
        EXPECT_TRUE(page.save(tz::test::docsShots() + QStringLiteral("/listadoleyanterior.png")));
    });
    // Checked after the window has closed, with every message shown to the user printed if the
    // file is missing.
    ASSERT_TRUE(QFile::exists(groupFile)) << avisos.texts().join(u'\n').toStdString();
    const QStringList& names = tz::evaluation::GroupGradeFile::fieldNames();
    bool found = false;
    // The second value of a line is the student's key. The 7 entered in a10c is expected under the
    // file's CNO field.
    for (const auto& line : tz::evaluation::GroupGradeFile::read(groupFile).lines) {
        if (line.values.at(1) != first)
            continue;
        found = true;
        EXPECT_EQ(line.values.at(names.indexOf(QStringLiteral("CNO"))), QStringLiteral("7"));
    }
    EXPECT_TRUE(found);

    // Another computer finds the grade; with the group file on the server since the load, its save
    // compares the group file's stamp, not the honours file's.
    avisos.questionAnswers = {true};
    // A different computer name loads from the server rather than from the first session's local
    // state.
    asTeacher(QStringLiteral("siete"), group.tutorDni, [&](TFrmEvaluacionPRIftp& window) {
        choose(window, group.clave + QStringLiteral("-TUT"), QStringLiteral("F"));
        // A click on the window's free background loads as "(1) CARGAR DATOS" does.
        const QPoint background = tz::test::freeBackground(window);
        ASSERT_FALSE(background.isNull());
        QTest::mouseClick(&window, Qt::LeftButton, {}, background);
        tz::evaluation::GradeGridModel* grid = window.grid();
        ASSERT_GT(grid->rowCount(), 0);
        // rowOf finds the student by key, so the check does not depend on the row order matching
        // the first computer's.
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a10c")), QStringLiteral("7"));
        grade(window, grid->rowOf(first), QStringLiteral("a11c"), QStringLiteral("9"));
        window.btn_grabar->click();
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
        EXPECT_TRUE(window.Memo1->toPlainText().contains(
            QStringLiteral("Este es archivo más actual: No actualizamos y enviamos")))
            << window.Memo1->toPlainText().toStdString();
    });
    // A lock file left behind after both sessions would block later saves of the group.
    EXPECT_FALSE(QFile::exists(groupFile + QStringLiteral(".lock"))) << "every save released its lock";
}

// The keyboard enters a cell as a click does: never the names, and in the promotion view only its
// own column.
TEST_F(FormerLawWindowEndToEnd, TheKeyboardNeverLeavesTheCursorOnTheNames) {
    const tz::test::ServedSchool::Group group = school().firstGroup(QStringLiteral("P6"));
    ASSERT_FALSE(group.clave.isEmpty());
    asTeacher(QStringLiteral("teclado"), group.tutorDni, [&](TFrmEvaluacionPRIftp& window) {
        choose(window, group.clave + QStringLiteral("-TUT"), QStringLiteral("F"));
        window.btn_evaluar->click();
        tz::evaluation::GradeGridModel* grid = window.grid();
        // More than two rows, so the Tab case can rest on row 2.
        ASSERT_GT(grid->rowCount(), 2) << window.Memo1->toPlainText().toStdString();
        // Each case starts on row 1 in the given field, presses one key, and expects the cursor to
        // stay in that field on the given row.
        struct Case {
            const char* view;
            QRadioButton* option; // none: the areas view that the load chose
            const char* field;    // where the cursor starts and stays
            Qt::Key key;
            int row; // where it rests: the same row (1) or the next (2)
        };
        // The areas cases come first because they click no option; once RB3 has been clicked, the
        // window stays in the promotion view for the rest of the cases.
        const Case cases[] = {
            {"areas", nullptr, "a10c", Qt::Key_Left, 1},
            {"areas", nullptr, "a10c", Qt::Key_Home, 1},
            {"areas", nullptr, "a10c", Qt::Key_Backtab, 1},
            {"promotion", window.RB3, "promo", Qt::Key_Left, 1},
            {"promotion", window.RB3, "promo", Qt::Key_Home, 1},
            {"promotion", window.RB3, "promo", Qt::Key_Tab, 2},
            {"promotion", window.RB3, "promo", Qt::Key_Backtab, 1},
        };
        for (const Case& c : cases) {
            // Labels any failure with the view and the key's name, since every case shares the
            // same two expectations.
            SCOPED_TRACE(std::string(c.view) + " " + QKeySequence(c.key).toString().toStdString());
            if (c.option) {
                ASSERT_TRUE(c.option->isEnabled());
                c.option->click();
            }
            // Row 1 is the start, so a key that moves back a row would also show up as a wrong
            // row.
            window.DBpri->setCurrentIndex(grid->index(1, grid->columnOf(QString::fromLatin1(c.field))));
            window.DBpri->setFocus();
            QTest::keyClick(window.DBpri, c.key);
            EXPECT_EQ(grid->columnAt(window.DBpri->currentIndex().column()).field,
                      QString::fromLatin1(c.field));
            EXPECT_EQ(window.DBpri->currentIndex().row(), c.row);
        }
    });
}

// A group of the third year is not graded under the former laws.
TEST_F(FormerLawWindowEndToEnd, AnOddYearIsRefused) {
    // The demo's own tutor group is the odd year this test expects to be refused.
    const tz::demo::Summary& demo = school().summary();
    asTeacher(QStringLiteral("impar"), demo.tutorDni, [&](TFrmEvaluacionPRIftp& window) {
        const int index = window.CBgrupos->findText(demo.tutorGroup + QStringLiteral("-TUT"));
        ASSERT_GE(index, 0);
        window.CBgrupos->setCurrentIndex(index);
        // Called directly, as in choose, so the refusal message is raised by this handler.
        window.CBgruposChange(index);
        EXPECT_TRUE(avisos.texts().contains(
            QStringLiteral("No es un curso LOMCE. Salga y acceda a la ventana de evaluación LOMLOE.")))
            << avisos.texts().join(u'\n').toStdString();
        EXPECT_FALSE(window.BtnBorrarC->isEnabled());
        EXPECT_FALSE(window.btn_evaluar->isEnabled()) << "nothing to load";
        // A checkedId of -1 means no course button is checked in the button group.
        EXPECT_EQ(window.cursos->checkedId(), -1);
    });
}
