// Two teachers grade one primary group in turn, each from the main window's "Ev. Primaria" on their
// own computer (their own work folder), against the loopback SFTP server serving the demo school: the
// tutor loads P3A evaluation 2, grades and saves; the physical education teacher loads the same group,
// grades the EF column and saves; the tutor loads again and sees both, and the server's file holds both.
#include "demo-school/demoschool.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/primary/primarylisting.h"
#include "evaluation/primary/tfrmevalfechas.h"
#include "evaluation/primary/tfrmevaluacionpri6ftp.h"
#include "exchange/exchangelock.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/ui/avisos.h"
#include "shell/mainmenu.h"
#include "shell/program.h"
#include "shell/tinicial.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using tz::test::sftpServer;

namespace {

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

class PrimaryWindowEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        useSchool(school());
        QFile::remove(serverFile());
    }

    QString serverFile() const { return serverExchangeFile(kFile); }

    // Starts the program on the teacher's own computer (work and data folders of their own), opens
    // "Ev. Primaria" and runs `work` in the grade window; then closes the program.
    void asTeacher(const QString& computer, const QString& dni,
                   const std::function<void(TFrmEvaluacionPRI6ftp&)>& work) {
        fromMainWindow<TFrmEvaluacionPRI6ftp>(computer, dni, QStringLiteral("BtnEvPri"),
                                              [&](TFrmEvaluacionPRI6ftp& window) {
                                                  work(window);
                                                  window.btnSalir->click();
                                              });
    }

    // Chooses the group item, evaluation 2, loads and lifts the edit lock with the key combination.
    static void load(TFrmEvaluacionPRI6ftp& window, const QString& item) {
        const int index = window.CBgrupos->findText(item);
        ASSERT_GE(index, 0) << item.toStdString() << " among " << [&] {
            QStringList items;
            for (int i = 0; i < window.CBgrupos->count(); ++i)
                items.append(window.CBgrupos->itemText(i));
            return items.join(u' ').toStdString();
        }();
        window.CBgrupos->setCurrentIndex(index);
        window.CBgruposChange(index);
        window.CBeval->setCurrentIndex(window.CBeval->findText(QStringLiteral("2")));
        window.CBevalChange(window.CBeval->currentIndex());
        window.btn_evaluar->click();
        ASSERT_GT(window.grid()->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
        EXPECT_FALSE(window.btn_grabar->isEnabled()) << "locked after the load";
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.DBpri, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(window.lblActivado->isVisible());
        EXPECT_TRUE(window.btn_grabar->isEnabled());
    }

    // Selects the cell of `field` for the student and presses the grade button.
    static void grade(TFrmEvaluacionPRI6ftp& window, const QString& numero, const QString& field,
                      const QString& value) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        window.DBpri->setCurrentIndex(grid->index(grid->rowOf(numero), grid->columnOf(field)));
        auto* button = window.Barra1->findChild<QPushButton*>(QStringLiteral("Btn") + value);
        ASSERT_NE(button, nullptr);
        button->click();
    }

    static void save(TFrmEvaluacionPRI6ftp& window) { window.btn_grabar->click(); }

    inline static const QString kFile = QStringLiteral("2026P3A2P3.csv");
};

} // namespace

TEST_F(PrimaryWindowEndToEnd, TutorAndSpecialistGradeTheGroupInTurn) {
    const tz::demo::Summary& demo = school().summary();
    ASSERT_EQ(demo.tutorGroup, QStringLiteral("P3A"));
    ASSERT_TRUE(demo.schoolYear.startsWith(QStringLiteral("2026")));
    QString first, second;

    avisos.questionAnswers = {true}; // "Los datos actuales se grabarán."
    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-TUT"));
        EXPECT_TRUE(window.bloqueoEspecialidades()) << "the specialists grade their own areas in P3A";
        tz::evaluation::GradeGridModel* grid = window.grid();
        first = grid->rowAt(0).key;
        second = grid->rowAt(1).key;
        grade(window, first, QStringLiteral("a10c"), QStringLiteral("SB"));
        grade(window, second, QStringLiteral("a17c"), QStringLiteral("IN"));
        grade(window, first, QStringLiteral("a13c"), QStringLiteral("BI")); // the specialist's: locked
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a13c")), QString());
        EXPECT_TRUE(window.hayCambios());
        save(window);
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
    });
    ASSERT_TRUE(QFile::exists(serverFile())) << avisos.texts().join(u'\n').toStdString();

    avisos.questionAnswers = {true};
    asTeacher(QStringLiteral("especialista"), demo.specialistDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a10c")), QStringLiteral("SB"))
            << "the tutor's grade came with the file";
        EXPECT_TRUE(window.DBpri->isColumnHidden(grid->columnOf(QStringLiteral("a10c"))));
        grade(window, first, QStringLiteral("a13c"), QStringLiteral("NT"));
        grade(window, first, QStringLiteral("a10c"), QStringLiteral("IN")); // not the specialist's column
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a10c")), QStringLiteral("SB"));
        save(window);
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
    });

    asTeacher(QStringLiteral("tutor"), demo.tutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-TUT"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a10c")), QStringLiteral("SB"));
        EXPECT_EQ(grid->value(grid->rowOf(second), QStringLiteral("a17c")), QStringLiteral("IN"));
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a13c")), QStringLiteral("NT"));

        // The listing of what the window shows, exported as the preview would, and the pictures
        // of the window and of the listing's first page that the documentation shows.
        const tz::report::ReportDocument listing =
            tz::evaluation::primary::listado1(*grid, window.valoresListado());
        ASSERT_GE(listing.pageCount(), 1);
        EXPECT_TRUE(listing.pageText(0).contains(QStringLiteral("LISTADO DE CALIFICACIONES DEL GRUPO")));
        EXPECT_TRUE(listing.pageText(0).contains(QStringLiteral("P3A-P3")));
        const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
        QDir().mkpath(shots);
        tz::report::exportDocument(listing, tz::report::ExportFormat::Pdf,
                                   shots + QStringLiteral("/listado1.pdf"));
        EXPECT_TRUE(window.grab().save(shots + QStringLiteral("/tfrmevaluacionpri6ftp.png")));
        QImage page(827, 1169, QImage::Format_RGB32);
        page.setDotsPerMeterX(3937);
        page.setDotsPerMeterY(3937);
        page.fill(Qt::white);
        QPainter painter(&page);
        tz::report::PagePainter(listing).paint(painter, 0);
        painter.end();
        EXPECT_TRUE(page.save(shots + QStringLiteral("/listado1.png")));
    });

    // The server's copy: one line per student, 54 values each ended by ";", CR LF after every line.
    QFile file(serverFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    QList<QByteArray> lines = bytes.split('\n');
    lines.removeLast(); // after the last CR LF
    QHash<QString, QStringList> byStudent;
    for (QByteArray line : lines) {
        ASSERT_TRUE(line.endsWith(";\r")) << line.toStdString();
        line.chop(2);
        const QStringList values = QString::fromLatin1(line).split(u';');
        ASSERT_EQ(values.size(), tz::evaluation::GroupGradeFile::kFields);
        EXPECT_EQ(values.at(0), demo.centreCode);
        EXPECT_EQ(values.at(3), demo.schoolYear);
        EXPECT_EQ(values.at(4), QStringLiteral("P3"));
        EXPECT_EQ(values.at(5), QStringLiteral("2"));
        byStudent.insert(values.at(1), values);
    }
    const QStringList& names = tz::evaluation::GroupGradeFile::fieldNames();
    ASSERT_TRUE(byStudent.contains(first));
    EXPECT_EQ(byStudent.value(first).at(names.indexOf(QStringLiteral("CNO"))), QStringLiteral("SB"));
    EXPECT_EQ(byStudent.value(first).at(names.indexOf(QStringLiteral("EFO"))), QStringLiteral("NT"));
    EXPECT_EQ(byStudent.value(second).at(names.indexOf(QStringLiteral("MAO"))), QStringLiteral("IN"));
    EXPECT_FALSE(QFile::exists(serverFile() + QStringLiteral(".lock"))) << "every save released its lock";
}

// What the tutor's grid allows after a load: nothing until the key combination; a grade on a
// specialist's column or on "**" changes nothing and the cursor walks on; the measures view locks
// again; the bulk delete keeps "**" and the locked columns; a new evaluation empties the grid.
TEST_F(PrimaryWindowEndToEnd, TheTutorsGridKeepsWhatIsNotTheirs) {
    const tz::demo::Summary& demo = school().summary();
    avisos.questionAnswers = {};
    // The demo's server holds the physical education teacher's grades of this evaluation.
    ASSERT_TRUE(QFile::copy(demo.exchangeFolder + u'/' + kFile, serverFile()));
    sftpServer().giveToAccount(serverFile());
    asTeacher(QStringLiteral("reglas"), demo.tutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-TUT"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        const QString numero = grid->rowAt(0).key;
        const int row = grid->rowOf(numero);
        const QString specialists = grid->value(row, QStringLiteral("a13c"));
        EXPECT_FALSE(specialists.isEmpty()) << "the specialist's EF came from the server";
        struct Case {
            const char* field;
            QString grade;
            QString after;      // the cell afterwards
            const char* cursor; // the field selected next
        };
        for (const Case& c : QList<Case>{{"a11c", "BI", "BI", "a13c"},
                                         {"a13c", "IN", specialists, "a14c"}, // EF: the specialist's
                                         {"a16c", "SB", "**", "a17c"},        // no second language
                                         {"a17c", "IN", "IN", "a18c"}}) {
            SCOPED_TRACE(c.field);
            grade(window, numero, QString::fromLatin1(c.field), c.grade);
            EXPECT_EQ(grid->value(row, QString::fromLatin1(c.field)), c.after);
            EXPECT_EQ(grid->columnAt(window.DBpri->currentIndex().column()).field,
                      QString::fromLatin1(c.cursor));
        }
        EXPECT_EQ(grid->data(grid->index(row, grid->columnOf(QStringLiteral("a17c"))), Qt::ForegroundRole)
                      .value<QBrush>()
                      .color(),
                  QColor(Qt::red));
        EXPECT_TRUE(window.hayCambios());

        window.DBpri->setCurrentIndex(grid->index(row, grid->columnOf(QStringLiteral("a11c"))));
        window.BtnBorrarX->click();
        EXPECT_EQ(grid->value(row, QStringLiteral("a11c")), QString());
        EXPECT_EQ(grid->value(row, QStringLiteral("a17c")), QString());
        EXPECT_EQ(grid->value(row, QStringLiteral("a16c")), QStringLiteral("**"));

        window.RB2->click();
        EXPECT_FALSE(window.Barra2->isEnabled()) << "the measures view locks entry again";
        EXPECT_FALSE(window.DBpri->isColumnHidden(grid->columnOf(QStringLiteral("a10m"))));
        EXPECT_TRUE(window.DBpri->isColumnHidden(grid->columnOf(QStringLiteral("a10c"))));
        EXPECT_FALSE(window.RB3->isEnabled()) << "promotion only in the final evaluation";

        // Changing the evaluation asks first, and "No" keeps everything.
        avisos.questionAnswers = {false};
        window.CBeval->setCurrentIndex(window.CBeval->findText(QStringLiteral("3")));
        window.CBevalChange(window.CBeval->currentIndex());
        EXPECT_EQ(window.CBeval->currentText(), QStringLiteral("2"));
        EXPECT_GT(grid->rowCount(), 0);
        avisos.questionAnswers = {true};
        window.CBeval->setCurrentIndex(window.CBeval->findText(QStringLiteral("3")));
        window.CBevalChange(window.CBeval->currentIndex());
        EXPECT_EQ(grid->rowCount(), 0);
        EXPECT_FALSE(window.btn_grabar->isEnabled());
        EXPECT_TRUE(avisos.questionsAsked.contains(QStringLiteral(
            "Está cambiando de evaluación. Los cambios actuales se perderán.\n¿Desea continuar?")));
    });
}

// A click on the window's free background loads, once "(1) CARGAR DATOS" could; the "Prof./Ref."
// view's delete buttons work without the key combination, on that view's column only, and an entry
// view locks them again.
TEST_F(PrimaryWindowEndToEnd, BackgroundClickLoadsAndProfRefDeletesUnderTheLock) {
    const tz::demo::Summary& demo = school().summary();
    avisos.questionAnswers = {true}; // leaving with the deletions unsaved
    asTeacher(QStringLiteral("fondo"), demo.tutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        const QPoint background = tz::test::freeBackground(window);
        ASSERT_FALSE(background.isNull());
        QTest::mouseClick(&window, Qt::LeftButton, {}, background);
        EXPECT_TRUE(avisos.shown.isEmpty())
            << "nothing to load yet: " << avisos.texts().join(u'\n').toStdString();

        const int index = window.CBgrupos->findText(QStringLiteral("P3A-TUT"));
        ASSERT_GE(index, 0);
        window.CBgrupos->setCurrentIndex(index);
        window.CBgruposChange(index);
        window.CBeval->setCurrentIndex(window.CBeval->findText(QStringLiteral("1")));
        window.CBevalChange(window.CBeval->currentIndex());
        ASSERT_EQ(window.grid()->rowCount(), 0);
        QTest::mouseClick(&window, Qt::LeftButton, {}, tz::test::freeBackground(window));
        tz::evaluation::GradeGridModel* grid = window.grid();
        ASSERT_GT(grid->rowCount(), 1) << window.Memo1->toPlainText().toStdString();
        EXPECT_FALSE(window.btn_grabar->isEnabled()) << "locked after the load";
        EXPECT_FALSE(window.BtnBorrarC->isEnabled());

        ASSERT_TRUE(window.RB8->isVisible()) << "the demo school grades a free area";
        window.RB8->click();
        EXPECT_TRUE(window.DBpri2->isVisible());
        EXPECT_TRUE(window.BtnBorrarC->isEnabled());
        EXPECT_TRUE(window.BtnBorrarX->isEnabled());
        EXPECT_FALSE(window.Barra1->isEnabled()) << "grading still needs the key combination";
        EXPECT_FALSE(window.btn_grabar->isEnabled());

        const int refColumn = grid->columnOf(QStringLiteral("a32c"));
        QList<int> graded;
        for (int row = 0; row < grid->rowCount() && graded.size() < 2; ++row)
            if (!grid->value(row, QStringLiteral("a32c")).isEmpty() &&
                grid->value(row, QStringLiteral("a32c")) != u"**")
                graded.append(row);
        ASSERT_EQ(graded.size(), 2) << "the demo grades the free area from P3 on";
        const QString areas = grid->value(graded[1], QStringLiteral("a10c"));
        ASSERT_FALSE(areas.isEmpty());

        window.DBpri2->setCurrentIndex(grid->index(graded[0], refColumn));
        window.BtnBorrarC->click();
        EXPECT_EQ(grid->value(graded[0], QStringLiteral("a32c")), QString());
        EXPECT_TRUE(window.hayCambios());

        window.DBpri2->setCurrentIndex(grid->index(graded[1], refColumn));
        window.BtnBorrarX->click();
        EXPECT_EQ(grid->value(graded[1], QStringLiteral("a32c")), QString());
        EXPECT_EQ(grid->value(graded[1], QStringLiteral("a10c")), areas) << "the areas behind stay";

        // Back in an entry view the lock holds the delete buttons again.
        ASSERT_TRUE(window.RB2->isEnabled());
        window.RB2->click();
        EXPECT_FALSE(window.BtnBorrarC->isEnabled());
        EXPECT_FALSE(window.BtnBorrarX->isEnabled());
        const QString measure = grid->value(graded[1], QStringLiteral("a10m"));
        EXPECT_FALSE(grid->clearValue(graded[1], QStringLiteral("a10m")));
        EXPECT_EQ(grid->value(graded[1], QStringLiteral("a10m")), measure);
    });
}

// The views the window never offers are there for whoever offers them: the overview stays disabled
// and the children views hidden, but their handlers work. Grading the children walks CN, CS, EP, MU
// (the specialist's music locked for this tutor), a filter box leaves its one column, the reading
// views take no entry, and what was graded there reaches the server's file with the save.
TEST_F(PrimaryWindowEndToEnd, TheViewsNeverOfferedWorkForWhoeverOffersThem) {
    const tz::demo::Summary& demo = school().summary();
    avisos.questionAnswers = {true}; // "Los datos actuales se grabarán."
    QString first;
    asTeacher(QStringLiteral("hijas"), demo.tutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-TUT"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        ASSERT_GT(grid->rowCount(), 1);
        EXPECT_TRUE(window.RB4->isVisible());
        EXPECT_FALSE(window.RB4->isEnabled()) << "the overview is never enabled";
        EXPECT_FALSE(window.RB5->isVisible());
        EXPECT_FALSE(window.RB7->isVisible());
        EXPECT_TRUE(window.RB7->isEnabled()) << "the tutor's, were it shown";
        const auto shown = [&] {
            QStringList fields;
            for (int c = 2; c < tz::evaluation::primary::kMainColumns; ++c)
                if (!window.DBpri->isColumnHidden(c))
                    fields.append(grid->columnAt(c).field);
            return fields;
        };
        const auto at = [&] {
            const QModelIndex current = window.DBpri->currentIndex();
            return std::pair{current.row(), grid->columnAt(current.column()).field};
        };

        window.RB7Click();
        const QStringList children{QStringLiteral("a10c"), QStringLiteral("a11c"), QStringLiteral("a20c"),
                                   QStringLiteral("a21c")};
        EXPECT_EQ(shown(), children);
        EXPECT_TRUE(window.panepmus->isVisible());
        EXPECT_TRUE(window.Barra1->isVisible());
        EXPECT_TRUE(window.BtnBorrarC->isEnabled());
        first = grid->rowAt(0).key;
        const QString music = grid->value(0, QStringLiteral("a21c"));
        window.DBpri->setCurrentIndex(grid->index(0, grid->columnOf(QStringLiteral("a10c"))));
        for (const auto& [caption, next] : QList<std::pair<QString, std::pair<int, QString>>>{
                 {QStringLiteral("SB"), {0, QStringLiteral("a11c")}},
                 {QStringLiteral("NT"), {0, QStringLiteral("a20c")}},
                 {QStringLiteral("BI"), {0, QStringLiteral("a21c")}},
                 {QStringLiteral("IN"), {1, QStringLiteral("a10c")}}}) {
            window.Barra1->findChild<QPushButton*>(QStringLiteral("Btn") + caption)->click();
            EXPECT_EQ(at(), next) << caption.toStdString();
        }
        EXPECT_EQ(grid->value(0, QStringLiteral("a10c")), QStringLiteral("SB"));
        EXPECT_EQ(grid->value(0, QStringLiteral("a11c")), QStringLiteral("NT"));
        EXPECT_EQ(grid->value(0, QStringLiteral("a20c")), QStringLiteral("BI"));
        EXPECT_EQ(grid->value(0, QStringLiteral("a21c")), music) << "music is the specialist's";
        EXPECT_TRUE(window.hayCambios());

        window.mus->click();
        EXPECT_EQ(shown(), QStringList{QStringLiteral("a21c")});
        EXPECT_EQ(at(), (std::pair{0, QStringLiteral("a21c")}));
        window.cbCN->click();
        EXPECT_FALSE(window.mus->isChecked());
        EXPECT_EQ(shown(), QStringList{QStringLiteral("a10c")});
        window.Barra1->findChild<QPushButton*>(QStringLiteral("BtnSU"))->click();
        EXPECT_EQ(grid->value(0, QStringLiteral("a10c")), QStringLiteral("SU"));
        EXPECT_EQ(at(), (std::pair{1, QStringLiteral("a10c")})) << "the one column, down the students";
        window.cbCN->click();
        EXPECT_EQ(shown(), children);

        // The objectives marks: one student's, then the next student is current; then everyone's.
        const int last = grid->rowCount() - 1;
        window.grabarobjetivo(grid->rowAt(last).key, QStringLiteral("a22c"), QStringLiteral("NO"));
        EXPECT_EQ(grid->value(last, QStringLiteral("a22c")), QStringLiteral("NO"));
        EXPECT_EQ(window.DBpri->currentIndex().row(), 0) << "the move wraps to the first student";
        window.grabarobjetivotodos();
        for (int row = 0; row <= last; ++row)
            EXPECT_EQ(grid->value(row, QStringLiteral("a22c")), QStringLiteral("SÍ")) << row;

        window.RB5Click();
        EXPECT_EQ(shown(), children);
        EXPECT_FALSE(window.panepmus->isVisible());
        EXPECT_FALSE(window.cbCN->isChecked());
        EXPECT_FALSE(window.Barra1->isVisible());
        EXPECT_FALSE(window.BtnBorrarC->isEnabled());
        EXPECT_FALSE(window.BtnBorrarX->isEnabled());
        EXPECT_EQ(window.DBpri->selectionBehavior(), QAbstractItemView::SelectRows);

        window.RB4Click();
        QStringList overview = shown();
        EXPECT_TRUE(overview.contains(QStringLiteral("a13m")));
        EXPECT_FALSE(overview.contains(QStringLiteral("a12c"))) << "EA stands behind its children";
        EXPECT_FALSE(overview.contains(QStringLiteral("promo")));
        EXPECT_EQ(window.DBpri->minimumWidth(), 1020);
        EXPECT_FALSE(window.RB4->isEnabled());
        EXPECT_FALSE(window.Barra1->isVisible() || window.Barra2->isVisible() || window.Barra3->isVisible());

        save(window);
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
    });
    const QStringList& names = tz::evaluation::GroupGradeFile::fieldNames();
    bool found = false;
    for (const tz::evaluation::GroupGradeFile::Line& line :
         tz::evaluation::GroupGradeFile::read(serverFile()).lines) {
        if (line.values.at(1) != first)
            continue;
        found = true;
        EXPECT_EQ(line.values.at(names.indexOf(QStringLiteral("CNO"))), QStringLiteral("SU"));
        EXPECT_EQ(line.values.at(names.indexOf(QStringLiteral("CSO"))), QStringLiteral("NT"));
        EXPECT_EQ(line.values.at(names.indexOf(QStringLiteral("EPO"))), QStringLiteral("BI"));
    }
    EXPECT_TRUE(found) << avisos.texts().join(u'\n').toStdString();
}

// The keyboard enters a cell as a click does (arrows, Tab, Home...): the cursor never rests on the
// names ("Alumnado"), stays on the promotion column in the promotion view and on "Prof/Ref" in that
// view; a specialist's grade then lands in their own column.
TEST_F(PrimaryWindowEndToEnd, TheKeyboardNeverLeavesTheCursorOnTheNames) {
    const tz::demo::Summary& demo = school().summary();
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* field; // where the cursor rests afterwards
        int row;           // its row: -1 the same, 1 the next, 0 the first
    };
    // Presses the key on the grid from the cell (row 2, `from`) and checks where the cursor rests.
    const auto check = [](QTableView* view, tz::evaluation::GradeGridModel* grid, const QString& from,
                          const QList<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            view->setCurrentIndex(grid->index(2, grid->columnOf(from)));
            view->setFocus();
            QTest::keyClick(view, c.key, c.modifiers);
            const QModelIndex current = view->currentIndex();
            EXPECT_EQ(grid->columnAt(current.column()).field, QString::fromLatin1(c.field));
            EXPECT_EQ(current.row(), c.row < 0 ? 2 : c.row == 1 ? 3 : 0);
        }
    };

    asTeacher(QStringLiteral("teclado-ef"), demo.specialistDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-EFI"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        // EF is the one column beside the names.
        check(window.DBpri, grid, QStringLiteral("a13c"),
              {{"left", Qt::Key_Left, {}, "a13c", -1},
               {"home", Qt::Key_Home, {}, "a13c", -1},
               {"shift tab", Qt::Key_Backtab, {}, "a13c", -1},
               {"tab", Qt::Key_Tab, {}, "a13c", 1},
               {"ctrl home", Qt::Key_Home, Qt::ControlModifier, "a13c", 0},
               {"down", Qt::Key_Down, {}, "a13c", 1}});
        // Where the keyboard left the cursor, the grade button writes.
        const QString name = grid->value(2, QStringLiteral("alumno"));
        window.DBpri->setCurrentIndex(grid->index(2, grid->columnOf(QStringLiteral("a13c"))));
        window.DBpri->setFocus();
        QTest::keyClick(window.DBpri, Qt::Key_Left);
        window.Barra1->findChild<QPushButton*>(QStringLiteral("BtnNT"))->click();
        EXPECT_EQ(grid->value(2, QStringLiteral("a13c")), QStringLiteral("NT"));
        EXPECT_EQ(grid->value(2, QStringLiteral("alumno")), name);
        avisos.questionAnswers = {true}; // leaving with the grade unsaved
    });

    avisos.questionAnswers = {};
    asTeacher(QStringLiteral("teclado-tutor"), demo.tutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-TUT"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        check(window.DBpri, grid, QStringLiteral("a10c"),
              {{"left from CN", Qt::Key_Left, {}, "a10c", -1}, {"home", Qt::Key_Home, {}, "a10c", -1}});

        ASSERT_TRUE(window.RB8->isEnabled());
        window.RB8->click();
        check(window.DBpri2, grid, QStringLiteral("a32c"),
              {{"left in Prof/Ref", Qt::Key_Left, {}, "a32c", -1},
               {"home in Prof/Ref", Qt::Key_Home, {}, "a32c", -1},
               {"tab in Prof/Ref", Qt::Key_Tab, {}, "a32c", 1}});

        // The final evaluation's promotion view.
        window.CBeval->setCurrentIndex(window.CBeval->findText(QStringLiteral("F")));
        window.CBevalChange(window.CBeval->currentIndex());
        window.btn_evaluar->click();
        ASSERT_GT(grid->rowCount(), 3) << window.Memo1->toPlainText().toStdString();
        ASSERT_TRUE(window.RB3->isEnabled());
        window.RB3->click();
        check(window.DBpri, grid, QStringLiteral("promo"),
              {{"left in promotion", Qt::Key_Left, {}, "promo", -1},
               {"home in promotion", Qt::Key_Home, {}, "promo", -1},
               {"shift tab in promotion", Qt::Key_Backtab, {}, "promo", -1},
               {"down in promotion", Qt::Key_Down, {}, "promo", 1}});
    });
}

// A mixed group offers its own courses and none chosen: the load asks for one, then loads the pupils
// of the course chosen.
TEST_F(PrimaryWindowEndToEnd, AMixedGroupOffersItsCourses) {
    const tz::demo::Summary& demo = school().summary();
    asTeacher(QStringLiteral("mixto"), demo.mixedGroupTutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        const int index = window.CBgrupos->findText(demo.mixedGroup + QStringLiteral("-TUT"));
        ASSERT_GE(index, 0);
        window.CBgrupos->setCurrentIndex(index);
        window.CBgruposChange(index);
        EXPECT_TRUE(window.Rgcurso->isVisible());
        QStringList offered;
        for (QAbstractButton* option : window.cursos->buttons()) {
            EXPECT_FALSE(option->isChecked());
            if (option->isEnabled())
                offered.append(option->text());
        }
        EXPECT_EQ(offered, (QStringList{QStringLiteral("P1"), QStringLiteral("P2")}));
        window.CBeval->setCurrentIndex(0);
        window.CBevalChange(0);
        window.btn_evaluar->click();
        EXPECT_EQ(window.grid()->rowCount(), 0);
        EXPECT_TRUE(avisos.texts().contains(QStringLiteral("Por favor, escoja un CURSO del selector.")))
            << avisos.texts().join(u'\n').toStdString();

        window.cursos->button(2)->click();
        EXPECT_EQ(window.lblcurso->text(), QStringLiteral("P2"));
        window.btn_evaluar->click();
        EXPECT_GT(window.grid()->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
        EXPECT_EQ(window.seleccion().curso, QStringLiteral("P2"));
    });
}

// Interleaved: the physical education teacher's copy reaches the server after the tutor's load. The
// tutor's save merges it (the EF column from the copy, the tutor's own grades from the grid) and
// sends a file that holds both.
TEST_F(PrimaryWindowEndToEnd, ASaveAfterAnotherTeachersUploadKeepsBoth) {
    const tz::demo::Summary& demo = school().summary();
    avisos.questionAnswers = {true};
    QString first;
    asTeacher(QStringLiteral("cruce"), demo.tutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-TUT"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        first = grid->rowAt(0).key;
        EXPECT_EQ(grid->value(0, QStringLiteral("a13c")), QString()) << "nothing on the server at the load";
        grade(window, first, QStringLiteral("a10c"), QStringLiteral("SB"));

        // Meanwhile, the specialist sends the group's file with EF graded.
        ASSERT_TRUE(QFile::copy(demo.exchangeFolder + u'/' + kFile, serverFile()));
        sftpServer().giveToAccount(serverFile());
        save(window);
        EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
        EXPECT_TRUE(window.Memo1->toPlainText().contains(
            QStringLiteral("Hay cambios en el archivo: Actualizamos y enviamos")));
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a10c")), QStringLiteral("SB"));
        EXPECT_FALSE(grid->value(grid->rowOf(first), QStringLiteral("a13c")).isEmpty());
    });
    const QStringList& names = tz::evaluation::GroupGradeFile::fieldNames();
    const tz::evaluation::GroupGradeFile::Contents contents =
        tz::evaluation::GroupGradeFile::read(serverFile());
    bool found = false;
    for (const tz::evaluation::GroupGradeFile::Line& line : contents.lines) {
        if (line.values.at(1) != first)
            continue;
        found = true;
        EXPECT_EQ(line.values.at(names.indexOf(QStringLiteral("CNO"))), QStringLiteral("SB"));
        EXPECT_FALSE(line.values.at(names.indexOf(QStringLiteral("EFO"))).isEmpty());
    }
    EXPECT_TRUE(found);
}

// Another teacher's save holds the group's lock for the whole wait: "GRABAR" tells it once in the
// status memo and once in a message, sends nothing and keeps the grade to send.
TEST_F(PrimaryWindowEndToEnd, ABusyLockIsToldOnceAndTheWorkKept) {
    const tz::demo::Summary& demo = school().summary();
    const QString lock = serverFile() + QStringLiteral(".lock");
    avisos.questionAnswers = {true, true}; // "Los datos actuales se grabarán.", then leaving unsaved
    asTeacher(QStringLiteral("ocupado"), demo.tutorDni, [&](TFrmEvaluacionPRI6ftp& window) {
        load(window, QStringLiteral("P3A-TUT"));
        tz::evaluation::GradeGridModel* grid = window.grid();
        const QString first = grid->rowAt(0).key;
        grade(window, first, QStringLiteral("a10c"), QStringLiteral("SB"));
        // A fresh lock of another teacher's save, on another computer.
        QFile held(lock);
        ASSERT_TRUE(held.open(QIODevice::WriteOnly));
        held.write(tz::exchange::ExchangeLock::contents({QStringLiteral("Bea"), QStringLiteral("AULA4")},
                                                        QDateTime::currentDateTimeUtc(),
                                                        QStringLiteral("bea")));
        held.close();
        sftpServer().giveToAccount(lock);
        const qsizetype before = avisos.shown.size();
        save(window);
        QFile::remove(lock);
        const QString busy = QStringLiteral(
            "Otro docente está guardando este grupo en este momento (Bea, equipo AULA4, desde el ");
        const QStringList memo = window.Memo1->toPlainText().split(u'\n');
        EXPECT_EQ(
            std::count_if(memo.cbegin(), memo.cend(), [&](const QString& l) { return l.startsWith(busy); }),
            1)
            << memo.join(u'\n').toStdString();
        ASSERT_EQ(avisos.shown.size(), before + 1);
        EXPECT_TRUE(avisos.shown.last().text.startsWith(busy)) << avisos.shown.last().text.toStdString();
        EXPECT_TRUE(window.hayCambios());
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("a10c")), QStringLiteral("SB"));
    });
    EXPECT_FALSE(QFile::exists(serverFile())) << "nothing was sent";
}

// "Fechas de evaluación" on the demo school: the current school year's dates as the server
// delivered them, which the grid shows and no edit reaches.
TEST_F(PrimaryWindowEndToEnd, TheEvaluationDatesOfTheSchoolYear) {
    const tz::demo::Summary& demo = school().summary();
    fromMainWindow<TFrmEvalFechas>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("MenuItem96"), [&](TFrmEvalFechas& window) {
            EXPECT_EQ(window.DBText1->text(), demo.schoolYear);
            QAbstractItemModel* model = window.DBGrid1->model();
            ASSERT_GT(model->rowCount(), 0);
            QStringList evaluations;
            for (int r = 0; r < model->rowCount(); ++r) {
                EXPECT_EQ(model->index(r, 0).data().toString(), demo.schoolYear) << r;
                const QDate date =
                    QDate::fromString(model->index(r, 4).data().toString(), QStringLiteral("dd/MM/yyyy"));
                EXPECT_TRUE(date.isValid()) << r;
                if (model->index(r, 2).data().toString() == u"P3")
                    evaluations.append(model->index(r, 3).data().toString());
            }
            EXPECT_EQ(evaluations, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                QStringLiteral("F")}));

            const QModelIndex first = model->index(0, 4);
            const QString before = first.data().toString();
            window.DBGrid1->setCurrentIndex(first);
            QTest::keyClick(window.DBGrid1, Qt::Key_F2);
            QTest::keyClicks(window.DBGrid1, QStringLiteral("01/01/2000"));
            QTest::keyClick(window.DBGrid1, Qt::Key_Return);
            EXPECT_EQ(first.data().toString(), before);

            const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
            QDir().mkpath(shots);
            EXPECT_TRUE(window.grab().save(shots + QStringLiteral("/tfrmevalfechas.png")));
            window.BitBtn1->click();
        });
    EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();
}
