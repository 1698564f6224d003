// The key-competence and honours windows from the main window's commands on the demo school served by
// the loopback SFTP server: two tutors on their own computers grade the same group in turn and the
// server's file keeps both; a save that cannot reach the server says so; the listing exports to PDF.
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/other/competences/competencegrades.h"
#include "evaluation/other/competences/tfrmcompeteso.h"
#include "evaluation/other/competences/tfrmmencionh.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <functional>
#include <gtest/gtest.h>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using tz::test::sftpServer;

namespace {

// Built on the first call and then shared by every test of the file.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

// The server file's lines, each split into its values (the empty one after the last ";" dropped).
QList<QStringList> serverLines(const QString& path) {
    QFile file(path);
    // A missing file gives no lines, so the loops over it check nothing.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QStringList> lines;
    for (QByteArray line : file.readAll().split('\n')) {
        // Skips the empty piece after the final "\n".
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith(";\r")) << line.constData();
        // Drops the trailing ";\r", so "a;b;\r" gives the two values "a" and "b".
        line.chop(2);
        lines.append(QString::fromLatin1(line).split(u';'));
    }
    return lines;
}

class CompetencesEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        useSchool(school());
        const tz::demo::Summary& demo = school().summary();
        QFile::remove(serverFile());
        // QFile::copy does not overwrite an existing file, so the old copy is removed first. Each
        // test then starts from the demo's content.
        ASSERT_TRUE(QFile::copy(demo.exchangeFolder + u'/' + kFile, serverFile()));
        sftpServer().giveToAccount(serverFile());
    }

    void TearDown() override {
        // Gives the owner write permission on the exchange folder again, since some tests take it
        // away. Without this, a test that failed halfway would leave the folder read-only for the
        // next SetUp's copy.
        QFile::setPermissions(QFileInfo(serverFile()).absolutePath(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    }

    QString serverFile() const { return serverExchangeFile(kFile); }

    void asTutor(const QString& computer, const std::function<void(TFrmCompeteso&)>& work) {
        // The computer name stands for one computer. The tests reuse a name for a restart on the
        // same computer and use different names for different tutors.
        fromMainWindow<TFrmCompeteso>(computer, school().summary().tutorDni,
                                      QStringLiteral("Calificacindecompetencias1"),
                                      [&](TFrmCompeteso& window) {
                                          work(window);
                                          window.BtnSalirA->click();
                                      });
    }

    // Chooses P3A and evaluation 1, loads, and lifts the lock with the key combination.
    void load(TFrmCompeteso& window) {
        const int index = window.cbgu9->findText(school().summary().tutorGroup);
        ASSERT_GE(index, 0);
        window.cbgu9->setCurrentIndex(index);
        // The change handlers are called directly after the index is set, so the window's
        // dependent state follows the choice.
        window.cbgu9Change(index);
        EXPECT_EQ(window.lblCurso->text(), QStringLiteral("P3"));
        window.CBEval->setCurrentIndex(window.CBEval->findText(QStringLiteral("1")));
        window.CBEvalChange(window.CBEval->currentIndex());
        window.BtnVer->click();
        // On failure the message shows the window's memo text.
        ASSERT_GT(window.grid()->rowCount(), 1) << window.memo1->toPlainText().toStdString();
        EXPECT_FALSE(window.BtnGrabCom->isEnabled()) << "locked after the load";
        EXPECT_EQ(window.B.at(0)->text(), QStringLiteral("IN"));
        // The key combination reaches the grid only if the window is active.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(window.Gcompe, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(avisos.texts().contains(QStringLiteral("Activado")));
        EXPECT_TRUE(window.BtnGrabCom->isEnabled());
    }

    // Puts the cursor on the student's competence and presses the scale button k.
    static void grade(TFrmCompeteso& window, const QString& numero, int competence, int k) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        // Selects the cell at the student's row and the competence's column. k counts buttons from
        // 1, so button k is B.at(k - 1).
        window.Gcompe->setCurrentIndex(grid->index(
            grid->rowOf(numero), grid->columnOf(tz::competences::CompetenceGrades::field(competence))));
        window.B.at(k - 1)->click();
    }

    // The exchange file each test copies from the demo's folder and reads back from the server.
    inline static const QString kFile = QStringLiteral("2026P3A1P3_C.csv");
};

} // namespace

TEST_F(CompetencesEndToEnd, TwoTutorsInTurnLoseNothing) {
    QString first, second, firstC2;
    asTutor(QStringLiteral("uno"), [&](TFrmCompeteso& window) {
        load(window);
        tz::evaluation::GradeGridModel* grid = window.grid();
        first = grid->rowAt(0).key;
        second = grid->rowAt(1).key;
        EXPECT_FALSE(grid->value(0, QStringLiteral("c1")).isEmpty())
            << "the grades came with the server's file";
        // The server's c2 for this student is kept so the last session can check that nobody
        // changed it.
        firstC2 = grid->value(0, QStringLiteral("c2"));
        grade(window, first, 1, 1); // IN
        EXPECT_EQ(grid->value(0, QStringLiteral("c1")), QStringLiteral("IN"));
        EXPECT_EQ(window.Gcompe->currentIndex().column(), grid->columnOf(QStringLiteral("c2")))
            << "moves right";
        // The grade on c8, the last competence, moves the cursor on to the next row's c1.
        grade(window, first, 8, 5); // SB, the last competence: on to the next student's C1
        EXPECT_EQ(window.Gcompe->currentIndex().row(), 1);
        EXPECT_EQ(window.Gcompe->currentIndex().column(), grid->columnOf(QStringLiteral("c1")));
        EXPECT_TRUE(window.hayCambios());
        // The notices are cleared first, so only the save's notice is checked.
        avisos.shown.clear();
        window.BtnGrabCom->click();
        EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Datos grabados correctamente.")})
            << window.memo1->toPlainText().toStdString();
        EXPECT_FALSE(window.hayCambios());
    });

    // The second tutor, on another computer, loads after the first one's save and has to see it.
    asTutor(QStringLiteral("dos"), [&](TFrmCompeteso& window) {
        load(window);
        tz::evaluation::GradeGridModel* grid = window.grid();
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("c1")), QStringLiteral("IN"));
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("c8")), QStringLiteral("SB"));
        // Button 3 gives BI to the second student's c2. Then c3 is cleared with BtnBorrarC.
        grade(window, second, 2, 3); // BI
        window.Gcompe->setCurrentIndex(
            grid->index(grid->rowOf(second), grid->columnOf(QStringLiteral("c3"))));
        window.BtnBorrarC->click();
        avisos.shown.clear();
        window.BtnGrabCom->click();
        EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Datos grabados correctamente.")});
    });

    // The first computer loads again and must see both tutors' work. The first student's c2 must
    // be as the server had it.
    asTutor(QStringLiteral("uno"), [&](TFrmCompeteso& window) {
        load(window);
        tz::evaluation::GradeGridModel* grid = window.grid();
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("c1")), QStringLiteral("IN"));
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("c2")), firstC2);
        EXPECT_EQ(grid->value(grid->rowOf(second), QStringLiteral("c2")), QStringLiteral("BI"));
        EXPECT_EQ(grid->value(grid->rowOf(second), QStringLiteral("c3")), QString());

        // The listing as "Imprimir" shows it, exported to PDF, and the pictures of the documentation.
        const tz::report::ReportDocument listing = window.listado();
        ASSERT_GE(listing.pageCount(), 1);
        EXPECT_TRUE(listing.pageText(0).contains(QStringLiteral("Listado de competencias de grupo P3A")));
        const QString pdf = tz::test::docsShots() + QStringLiteral("/listadocompetencias.pdf");
        tz::report::exportDocument(listing, tz::report::ExportFormat::Pdf, pdf);
        QFile exported(pdf);
        ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
        EXPECT_TRUE(exported.read(5).startsWith("%PDF"));
        // Places the cursor for the screenshot of the documentation.
        window.Gcompe->setCurrentIndex(grid->index(1, grid->columnOf(QStringLiteral("c2"))));
        EXPECT_TRUE(window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmcompeteso.png")));
        // 3937 dots per meter is 100 dots per inch, so 827 × 1169 pixels make a page of about 210
        // × 297 mm.
        QImage page(827, 1169, QImage::Format_RGB32);
        page.setDotsPerMeterX(3937);
        page.setDotsPerMeterY(3937);
        page.fill(Qt::white);
        QPainter painter(&page);
        tz::report::PagePainter(listing).paint(painter, 0);
        painter.end();
        EXPECT_TRUE(page.save(tz::test::docsShots() + QStringLiteral("/listadocompetencias.png")));
    });

    // The server's copy: one line per student, twelve values, both tutors' grades.
    QHash<QString, QStringList> byStudent;
    // In a server line, index 4 is c1, 5 is c2, 6 is c3 and 11 is c8, after numero, year, course
    // and evaluation.
    for (const QStringList& values : serverLines(serverFile())) {
        ASSERT_EQ(values.size(), 12);
        EXPECT_EQ(values.at(1), QStringLiteral("2026"));
        EXPECT_EQ(values.at(2), QStringLiteral("P3"));
        EXPECT_EQ(values.at(3), QStringLiteral("1"));
        byStudent.insert(values.at(0), values);
    }
    EXPECT_EQ(byStudent.value(first).at(4), QStringLiteral("IN"));
    EXPECT_EQ(byStudent.value(first).at(11), QStringLiteral("SB"));
    EXPECT_EQ(byStudent.value(second).at(5), QStringLiteral("BI"));
    EXPECT_EQ(byStudent.value(second).at(6), QString());
    EXPECT_FALSE(QFile::exists(serverFile() + QStringLiteral(".lock"))) << "every save released its lock";
}

// A save that cannot send the file says so, and never that the data were saved.
TEST_F(CompetencesEndToEnd, ASaveThatCannotSendIsReportedAsAFailure) {
    // The server file as it was before the save that has to fail.
    const QByteArray before = [&] {
        QFile file(serverFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    asTutor(QStringLiteral("tres"), [&](TFrmCompeteso& window) {
        load(window);
        grade(window, window.grid()->rowAt(0).key, 1, 2);
        // The exchange folder stops taking files.
        ASSERT_TRUE(QFile::setPermissions(QFileInfo(serverFile()).absolutePath(),
                                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        avisos.shown.clear();
        window.BtnGrabCom->click();
        EXPECT_FALSE(avisos.texts().contains(QStringLiteral("Datos grabados correctamente.")));
        ASSERT_FALSE(avisos.shown.isEmpty());
        EXPECT_TRUE(avisos.shown.last().text.contains(QStringLiteral("no se han enviado al servidor")))
            << avisos.texts().join(u'\n').toStdString();
        EXPECT_TRUE(window.hayCambios()) << "the work is still unsent";
    });
    QFile file(serverFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The failed save left the server's file unchanged, byte for byte.
    EXPECT_EQ(file.readAll(), before);
}

// The honours window, reached through its (hidden) menu command: the tutor of a year-6 group finds the
// marks on the server, marks and unmarks, and a second computer finds what the first sent.
TEST_F(CompetencesEndToEnd, HonoursInTurn) {
    const tz::test::ServedSchool::Group group = school().firstGroup(QStringLiteral("P6"));
    ASSERT_FALSE(group.clave.isEmpty());
    // The honours file is named from "2026" and the group's key, and copied from the demo like the
    // competence file.
    const QString name = QStringLiteral("2026") + group.clave + QStringLiteral("MH.csv");
    const QString server = serverExchangeFile(name);
    QFile::remove(server);
    ASSERT_TRUE(QFile::copy(school().summary().exchangeFolder + u'/' + name, server));
    sftpServer().giveToAccount(server);
    // This asTutor stands in for the fixture's and opens the honours window as the tutor of the P6
    // group.
    const auto asTutor = [&](const QString& computer, const std::function<void(TFrmMencionH&)>& work) {
        fromMainWindow<TFrmMencionH>(computer, group.tutorDni, QStringLiteral("Mencinhonorifica1"),
                                     [&](TFrmMencionH& window) {
                                         work(window);
                                         window.BtnSalir->click();
                                     });
    };
    QString first, third;
    asTutor(QStringLiteral("seis"), [&](TFrmMencionH& window) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        ASSERT_TRUE(window.isLoaded()) << window.Memo1->toPlainText().toStdString();
        ASSERT_GT(grid->rowCount(), 2);
        EXPECT_EQ(window.lblgrupo->text(), group.clave);
        QStringList marked;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (!grid->value(row, QStringLiteral("CN")).isEmpty())
                marked.append(grid->rowAt(row).key);
        ASSERT_EQ(marked.size(), 1) << "the demo's file marks CN for one student";
        first = marked.first();
        // Another student: row 0, unless the marked student is on row 0, then row 1.
        third = grid->rowAt(grid->rowOf(first) == 0 ? 1 : 0).key;
        // RzButton1 marks EF for that student, as the check below shows. RzButton2 clears the
        // marked student's CN.
        window.GMMHH->setCurrentIndex(grid->index(grid->rowOf(third), grid->columnOf(QStringLiteral("EF"))));
        window.RzButton1->click();
        window.GMMHH->setCurrentIndex(grid->index(grid->rowOf(first), grid->columnOf(QStringLiteral("CN"))));
        window.RzButton2->click();
        EXPECT_EQ(grid->value(grid->rowOf(third), QStringLiteral("EF")), QStringLiteral("MH"));
        // Answers yes to the question the save asks.
        avisos.questionAnswers = {true};
        window.BtnGrabar->click();
        EXPECT_TRUE(window.Memo1->toPlainText().contains(
            QStringLiteral("Menciones honoríficas de primaria enviadas correctamente al servidor")))
            << window.Memo1->toPlainText().toStdString();
        EXPECT_TRUE(window.grab().save(tz::test::docsShots() + QStringLiteral("/tfrmmencionh.png")));
    });
    asTutor(QStringLiteral("siete"), [&](TFrmMencionH& window) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        EXPECT_EQ(grid->value(grid->rowOf(third), QStringLiteral("EF")), QStringLiteral("MH"));
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("CN")), QString());
        // This test never set MA, so the mark came with the server's file.
        EXPECT_EQ(grid->value(grid->rowOf(first), QStringLiteral("MA")), QStringLiteral("MH"));
    });
    QHash<QString, QStringList> byStudent;
    for (const QStringList& values : serverLines(server)) {
        // Honours lines hold 13 values. Index 2 is CN, 5 is EF and 9 is MA.
        ASSERT_EQ(values.size(), 13);
        byStudent.insert(values.at(0), values);
    }
    EXPECT_EQ(byStudent.value(third).at(5), QStringLiteral("MH"));
    EXPECT_EQ(byStudent.value(first).at(2), QString());
    EXPECT_EQ(byStudent.value(first).at(9), QStringLiteral("MH"));
}

// A grade saved while the server takes no file is kept on the computer: the next load, and the next
// start of the program, show it over the server's copy, and the next save sends it.
TEST_F(CompetencesEndToEnd, AGradeNotSentSurvivesALoadAndARestart) {
    QString numero, given;
    const QString folder = QFileInfo(serverFile()).absolutePath();
    // An ASSERT inside the lambda returns only from the lambda, not from the test.
    const auto writable = [&](bool yes) {
        QFile::Permissions p = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                               QFile::ReadOther | QFile::ExeOther;
        if (yes)
            p |= QFile::WriteOwner;
        ASSERT_TRUE(QFile::setPermissions(folder, p));
    };
    asTutor(QStringLiteral("cuatro"), [&](TFrmCompeteso& window) {
        load(window);
        tz::evaluation::GradeGridModel* grid = window.grid();
        numero = grid->rowAt(0).key;
        // A grade other than the one the server's copy holds.
        const int k = grid->value(0, QStringLiteral("c1")) == window.B.at(1)->text() ? 3 : 2;
        grade(window, numero, 1, k);
        given = grid->value(0, QStringLiteral("c1"));
        writable(false);
        // The save runs while the folder cannot take files, and the folder is made writable again
        // before the reload.
        window.BtnGrabCom->click();
        writable(true);
        avisos.questionAnswers = {true};
        // The reload asks a question, which is answered yes. It must still show the unsent grade
        // and say in the memo that it is not yet on the server.
        window.BtnVer->click();
        EXPECT_EQ(grid->value(grid->rowOf(numero), QStringLiteral("c1")), given)
            << window.memo1->toPlainText().toStdString();
        EXPECT_TRUE(
            window.memo1->toPlainText().contains(QStringLiteral("aún no se han enviado al servidor")));
    });
    // The same computer name again, as a new start of the program.
    asTutor(QStringLiteral("cuatro"), [&](TFrmCompeteso& window) {
        load(window);
        tz::evaluation::GradeGridModel* grid = window.grid();
        EXPECT_EQ(grid->value(grid->rowOf(numero), QStringLiteral("c1")), given) << "after a restart too";
        avisos.shown.clear();
        window.BtnGrabCom->click();
        EXPECT_EQ(avisos.texts(), QStringList{QStringLiteral("Datos grabados correctamente.")});
    });
    QHash<QString, QStringList> byStudent;
    for (const QStringList& values : serverLines(serverFile()))
        byStudent.insert(values.at(0), values);
    // value(4) gives an empty string, not a failed check on the index, if the student's line is
    // missing.
    EXPECT_EQ(byStudent.value(numero).value(4), given);
}

// An honour saved while the server takes no file is kept on the computer: the window opened again, on
// the next start of the program, shows it, and its save sends it.
TEST_F(CompetencesEndToEnd, AnHonourNotSentSurvivesTheWindowAndARestart) {
    const tz::test::ServedSchool::Group group = school().firstGroup(QStringLiteral("P6"));
    const QString name = QStringLiteral("2026") + group.clave + QStringLiteral("MH.csv");
    const QString server = serverExchangeFile(name);
    QFile::remove(server);
    ASSERT_TRUE(QFile::copy(school().summary().exchangeFolder + u'/' + name, server));
    sftpServer().giveToAccount(server);
    const QString folder = QFileInfo(server).absolutePath();
    const auto asTutor = [&](const std::function<void(TFrmMencionH&)>& work) {
        fromMainWindow<TFrmMencionH>(QStringLiteral("cinco"), group.tutorDni,
                                     QStringLiteral("Mencinhonorifica1"), [&](TFrmMencionH& window) {
                                         work(window);
                                         window.BtnSalir->click();
                                     });
    };
    QString numero;
    asTutor([&](TFrmMencionH& window) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        ASSERT_TRUE(window.isLoaded());
        numero = grid->rowAt(0).key;
        // RzButton1 marks LC for the first student.
        window.GMMHH->setCurrentIndex(grid->index(0, grid->columnOf(QStringLiteral("LC"))));
        window.RzButton1->click();
        // The save runs while the folder cannot take files. Write permission comes back right
        // after it.
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        avisos.questionAnswers = {true};
        window.BtnGrabar->click();
        ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther));
    });
    // The window opened again on the same computer must still show the mark, and its save sends
    // it.
    asTutor([&](TFrmMencionH& window) {
        tz::evaluation::GradeGridModel* grid = window.grid();
        EXPECT_EQ(grid->value(grid->rowOf(numero), QStringLiteral("LC")), QStringLiteral("MH"))
            << window.Memo1->toPlainText().toStdString();
        avisos.questionAnswers = {true};
        window.BtnGrabar->click();
    });
    QHash<QString, QStringList> byStudent;
    for (const QStringList& values : serverLines(server))
        byStudent.insert(values.at(0), values);
    // Index 6 of an honours line is LC.
    EXPECT_EQ(byStudent.value(numero).value(6), QStringLiteral("MH"));
}
