// Two subject teachers and the tutor of one lower-secondary group, each on their own computer, from
// the main window's commands against the loopback SFTP server serving the demo school: the
// mathematics and the Spanish language teachers load their subject's file of the first evaluation and
// see their grades; the tutor gives observation codes and saves; on another computer the tutor finds
// them again, and the server keeps the two subject files and the group file with the codes.
#include "demo-school/demoschool.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/other/secondary/secondarylistings.h"
#include "evaluation/other/secondary/tfrmevasecimparteftp.h"
#include "evaluation/other/secondary/tfrmobservsecftp.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

using tz::evaluation::GradeGridModel;
using tz::test::sftpServer;
namespace secondary = tz::evaluation::secondary;

namespace {

// Built on the first call and then shared by every test of this file, so the demo school is
// generated and served once rather than per test.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 60);
    return instance;
}

// The first page of a report as the documentation shows it.
// The values of each line of an exchange file, by student.
QHash<QString, QStringList> linesOf(const QString& path) {
    // A file that cannot be opened gives an empty hash, which the callers treat as a failure:
    // expectFileGrades asserts the hash is not empty, and the main test asserts that the tutor's
    // student is in it.
    QFile file(path);
    QHash<QString, QStringList> byStudent;
    if (!file.open(QIODevice::ReadOnly))
        return byStudent;
    for (QByteArray line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        line.chop(2); // ";\r"
        // Each line is split on ';' and read as Latin-1. The second field is the key that is
        // matched with grid->rowOf and with rowAt(0).key. If two lines share a key, the later line
        // replaces the earlier one.
        const QStringList values = QString::fromLatin1(line).split(u';');
        byStudent.insert(values.at(1), values);
    }
    return byStudent;
}

// A missing or unreadable file reads as an empty array, not as an error.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every test starts from a known server state: the group file is deleted and the mathematics (MA)
// and language (LC) subject files are served again before any window opens.
class SecondaryWindowsEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        // useSchool runs first so that school().summary() and serverExchangeFile refer to the
        // served school.
        useSchool(school());
        const tz::demo::Summary& demo = school().summary();
        ASSERT_FALSE(demo.secondaryGroup.isEmpty());
        group = demo.secondaryGroup;
        // The group file name is the first four characters of the school year, then the group,
        // then the fixed "1S1.csv". For example, a year starting "2025" and group "3A" give
        // "20253A1S1.csv".
        groupFile = demo.schoolYear.left(4) + group + QStringLiteral("1S1.csv");
        // Deleting the group file means the codes checked after the tutor's save can only come
        // from this run.
        QFile::remove(serverExchangeFile(groupFile));
        for (const QString& code : {QStringLiteral("MA"), QStringLiteral("LC")}) {
            const QString name = subjectFile(code);
            // The failing file's name is streamed so that a missing demo subject file can be
            // identified.
            ASSERT_TRUE(serveDemoExchangeFile(name)) << name.toStdString();
        }
    }

    // The subject file sits under areas/<code>/ and is named after the group file without ".csv",
    // followed by the code. With the example above and "MA", this gives "areas/MA/20253A1MA.csv"
    // (chopped(4) removes ".csv").
    QString subjectFile(const QString& code) const {
        return QStringLiteral("areas/%1/%2%3").arg(code, groupFile.chopped(4), code + QStringLiteral(".csv"));
    }

    // The subject teacher's window: the item, course "S1" and evaluation "1", loaded.
    void loadSubject(TFrmEvasecimparteftp& window, const QString& item) {
        // findText returns -1 for an item the combo does not hold, and the assert below stops the
        // test there.
        const int index = window.CBgrupos->findText(item);
        ASSERT_GE(index, 0) << item.toStdString();
        window.CBgrupos->setCurrentIndex(index);
        // Each setter is followed by a direct call to the window's own handler. The steps go
        // group, course, evaluation and then btn_evaluar, which loads the grid.
        window.CBgruposChange(index);
        window.cursos->button(1)->setChecked(true);
        window.RgcursoClick(1);
        window.CBeval->setCurrentIndex(window.CBeval->findText(QStringLiteral("1")));
        window.CBevalChange(window.CBeval->currentIndex());
        window.btn_evaluar->click();
        // An empty grid fails the test and prints the window's Memo1 log, which holds the load
        // messages.
        ASSERT_GT(window.grid()->rowCount(), 0) << window.Memo1->toPlainText().toStdString();
    }

    // Each of the subject's students shows the grade (and measure) of the server's file.
    void expectFileGrades(TFrmEvasecimparteftp& window, const QString& code, const QString& field) {
        // Each line of the server's subject file is compared with the grid. Column 9 must match
        // field + "c" and column 10 must match field + "m"; for example, field "a13" checks "a13c"
        // and "a13m".
        const QHash<QString, QStringList> lines = linesOf(serverExchangeFile(subjectFile(code)));
        ASSERT_FALSE(lines.isEmpty());
        GradeGridModel* grid = window.grid();
        int seen = 0;
        for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
            const int row = grid->rowOf(it.key());
            // A student of the file who is missing from the grid is skipped here but not counted
            // in seen, so the count check below still fails.
            if (row < 0)
                continue;
            ++seen;
            EXPECT_EQ(grid->value(row, field + u'c'), it.value().at(9)) << it.key().toStdString();
            EXPECT_EQ(grid->value(row, field + u'm'), it.value().at(10)) << it.key().toStdString();
        }
        EXPECT_EQ(seen, lines.size()) << "every student of the file is listed";
        // The subject's own grade column must be shown, while "a10c", a column of another subject,
        // stays hidden.
        EXPECT_FALSE(window.DBEso->isColumnHidden(grid->columnOf(field + u'c')));
        EXPECT_TRUE(window.DBEso->isColumnHidden(grid->columnOf(QStringLiteral("a10c"))));
        // Loading alone leaves the window unchanged: nothing to save, the save button disabled,
        // and only printing available.
        EXPECT_FALSE(window.hayCambios());
        EXPECT_FALSE(window.btn_grabar->isEnabled()) << "a consulting window";
        EXPECT_TRUE(window.btnImprimir->isEnabled());
    }

    QString group;
    QString groupFile;
};

} // namespace

TEST_F(SecondaryWindowsEndToEnd, SubjectTeachersAndTheTutorKeepTheirWorkOnTheServer) {
    const tz::demo::Summary& demo = school().summary();
    ASSERT_TRUE(demo.secondaryTeachers.contains(QStringLiteral("MA")));
    ASSERT_TRUE(demo.secondaryTeachers.contains(QStringLiteral("LC")));
    // The bytes of both subject files are taken before any window opens and compared again at the
    // end of the test, which shows that neither teacher's session or the tutor's save rewrote
    // them.
    const QByteArray maths = bytesOf(serverExchangeFile(subjectFile(QStringLiteral("MA"))));
    const QByteArray language = bytesOf(serverExchangeFile(subjectFile(QStringLiteral("LC"))));

    fromMainWindow<TFrmEvasecimparteftp>(
        QStringLiteral("matematicas"), demo.secondaryTeachers.value(QStringLiteral("MA")),
        QStringLiteral("BtnEvSec"), [&](TFrmEvasecimparteftp& window) {
            // The combo item is the group followed by "-MAT" for mathematics, or "-LCL" for
            // language, and each subject's grades are in its own field: "a13" for MA and "a12" for
            // LC.
            loadSubject(window, group + QStringLiteral("-MAT"));
            expectFileGrades(window, QStringLiteral("MA"), QStringLiteral("a13"));
            EXPECT_EQ(window.materia().title, QStringLiteral("Matemáticas"));
            EXPECT_TRUE(window.barra4->isVisible()) << "the word grades of this year";

            // The listing header takes the group, course "S1", the school year, evaluation "1",
            // the teacher label shown in the window and the subject code.
            const secondary::ListingValues values{group,
                                                  QStringLiteral("S1"),
                                                  demo.schoolYear,
                                                  QStringLiteral("1"),
                                                  window.lblprofesor->text(),
                                                  QStringLiteral("MA")};
            // The listing is built straight from the window's grid model, so its text shows what
            // the window loaded from the server.
            const tz::report::ReportDocument listing = secondary::listadoMateria(*window.grid(), values);
            ASSERT_GE(listing.pageCount(), 1);
            EXPECT_TRUE(listing.pageText(0).contains(QStringLiteral("Área: Matemáticas")));
            tz::report::exportDocument(listing, tz::report::ExportFormat::Pdf,
                                       tz::test::docsShots() +
                                           QStringLiteral("/secondary-subject-listing.pdf"));
            tz::test::saveFirstPage(listing,
                                    tz::test::docsShots() + QStringLiteral("/secondary-subject-listing.png"));
            // The window gets a fixed size before the screenshot so that the saved image always
            // has the same dimensions.
            window.resize(1000, 600);
            EXPECT_TRUE(
                window.grab().save(tz::test::docsShots() + QStringLiteral("/secondary-subject-window.png")));
            window.btnSalir->click();
        });

    fromMainWindow<TFrmEvasecimparteftp>(
        QStringLiteral("lengua"), demo.secondaryTeachers.value(QStringLiteral("LC")),
        QStringLiteral("BtnEvSec"), [&](TFrmEvasecimparteftp& window) {
            loadSubject(window, group + QStringLiteral("-LCL"));
            expectFileGrades(window, QStringLiteral("LC"), QStringLiteral("a12"));
            window.btnSalir->click();
        });

    QString first;
    // One answer is queued because the tutor's save asks exactly one question before sending.
    avisos.questionAnswers = {true}; // "Los datos actuales se grabarán."
    fromMainWindow<Tfrmobservsecftp>(
        QStringLiteral("tutor"), demo.secondaryTutorDni, QStringLiteral("CalificacindeObservFaltas1"),
        [&](Tfrmobservsecftp& window) {
            // The tutor's window opens already on the tutor's group, with course S1 shown, so only
            // the evaluation has to be chosen.
            EXPECT_EQ(window.CBGruposOF->currentText(), group);
            EXPECT_EQ(window.lblcurso->text(), QStringLiteral("Curso: S1"));
            window.CBEvalOF->setCurrentIndex(window.CBEvalOF->findText(QStringLiteral("1")));
            window.btn_cargar->click();
            GradeGridModel* grid = window.grid();
            ASSERT_GT(grid->rowCount(), 1) << window.Memo1->toPlainText().toStdString();
            // The first student's key is kept to find the same student later, both in the server
            // file and on the second computer.
            first = grid->rowAt(0).key;
            // Codes "01" and "03" are marked, row 0 is made current, and BtnAsigna writes them
            // into obs1 and obs2 in that order, then moves the current row to the next student.
            window.marcaObservaciones({QStringLiteral("01"), QStringLiteral("03")});
            window.dbsecobfal->setCurrentIndex(grid->index(0, 2));
            window.BtnAsigna->click();
            EXPECT_EQ(grid->value(0, QStringLiteral("obs1")), QStringLiteral("01"));
            EXPECT_EQ(grid->value(0, QStringLiteral("obs2")), QStringLiteral("03"));
            EXPECT_EQ(window.dbsecobfal->currentIndex().row(), 1) << "on to the next student";
            EXPECT_TRUE(window.hayCambios());
            window.btn_grabar->click();
            // After a successful save the window reports no changes; if the save fails, the Memo1
            // log is printed.
            EXPECT_FALSE(window.hayCambios()) << window.Memo1->toPlainText().toStdString();
            window.btnSalir->click();
        });

    // The server's group file carries the codes.
    const QHash<QString, QStringList> lines = linesOf(serverExchangeFile(groupFile));
    // If the student is missing, the messages the program showed are printed to explain why the
    // save did not reach the server.
    ASSERT_TRUE(lines.contains(first)) << avisos.texts().join(u'\n').toStdString();
    const QStringList& names = tz::evaluation::GroupGradeFile::fieldNames();
    // The line must have exactly kFields values. obs1 is found under the field named "LOO" and
    // obs2 under "LOM".
    EXPECT_EQ(lines.value(first).size(), tz::evaluation::GroupGradeFile::kFields);
    EXPECT_EQ(lines.value(first).at(names.indexOf(QStringLiteral("LOO"))), QStringLiteral("01"));
    EXPECT_EQ(lines.value(first).at(names.indexOf(QStringLiteral("LOM"))), QStringLiteral("03"));
    // No ".lock" file may remain beside the group file once the save has finished.
    EXPECT_FALSE(QFile::exists(serverExchangeFile(groupFile) + QStringLiteral(".lock")));

    // On another computer the tutor finds the codes, and prints them.
    fromMainWindow<Tfrmobservsecftp>(
        QStringLiteral("tutor-casa"), demo.secondaryTutorDni, QStringLiteral("CalificacindeObservFaltas1"),
        [&](Tfrmobservsecftp& window) {
            window.CBEvalOF->setCurrentIndex(window.CBEvalOF->findText(QStringLiteral("1")));
            window.btn_cargar->click();
            GradeGridModel* grid = window.grid();
            // On this computer the student is looked up by key instead of assuming row 0.
            const int row = grid->rowOf(first);
            ASSERT_GE(row, 0);
            EXPECT_EQ(grid->value(row, QStringLiteral("obs1")), QStringLiteral("01"));
            EXPECT_EQ(grid->value(row, QStringLiteral("obs2")), QStringLiteral("03"));

            // The observation listing has no subject, so the last value is left empty.
            const secondary::ListingValues values{
                group, QStringLiteral("S1"), demo.schoolYear, QStringLiteral("1"), window.lblprofesor->text(),
                {}};
            // The texts for codes 01 and 03 are passed in explicitly, and the check below finds
            // one of them on the first page.
            const tz::report::ReportDocument listing = secondary::listadoObservaciones(
                *grid,
                {{QStringLiteral("01"), QStringLiteral("Muestra interés y participa activamente en clase.")},
                 {QStringLiteral("03"), QStringLiteral("Debe mejorar la atención y la concentración.")}},
                values);
            EXPECT_TRUE(listing.pageText(0).contains(QStringLiteral("Muestra interés")));
            tz::report::exportDocument(listing, tz::report::ExportFormat::Pdf,
                                       tz::test::docsShots() +
                                           QStringLiteral("/secondary-observations-listing.pdf"));
            tz::test::saveFirstPage(listing, tz::test::docsShots() +
                                                 QStringLiteral("/secondary-observations-listing.png"));
            // The codes are marked and the row made current for the screenshot only. Nothing is
            // assigned or saved before leaving.
            window.marcaObservaciones({QStringLiteral("01"), QStringLiteral("03")});
            window.dbsecobfal->setCurrentIndex(grid->index(row, 2));
            window.resize(1100, 600);
            EXPECT_TRUE(window.grab().save(tz::test::docsShots() +
                                           QStringLiteral("/secondary-observations-window.png")));
            window.btnSalir->click();
        });

    // The subject files are as their teachers sent them.
    EXPECT_EQ(bytesOf(serverExchangeFile(subjectFile(QStringLiteral("MA")))), maths);
    EXPECT_EQ(bytesOf(serverExchangeFile(subjectFile(QStringLiteral("LC")))), language);
}
