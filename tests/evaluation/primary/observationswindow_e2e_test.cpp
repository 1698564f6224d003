// The tutor of P3A gives observation codes from the main window's "Obs. Primaria" on the demo school,
// against the loopback SFTP server: the group waits for its grades; the codes chosen in the catalogue
// go to the students; a save after the physical education teacher sent new grades keeps those grades
// and sends the tutor's codes with them.
#include "demo-school/demoschool.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/primary/tfrmobservftp.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/files.h"
#include "platform/ui/avisos.h"
#include "support/endtoend.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabWidget>
#include <QWheelEvent>

using tz::evaluation::GroupGradeFile;
using tz::test::sftpServer;

namespace {

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

class ObservationsWindowEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override {
        useSchool(school());
        QFile::remove(serverFile());
    }

    QString serverFile() const { return serverExchangeFile(kFile); }

    // The physical education teacher's copy of the group's file, as the demo's server holds it, with
    // EF graded `efo` for every student.
    void specialistSends(const QString& efo) {
        const GroupGradeFile::Contents demo =
            GroupGradeFile::read(school().summary().exchangeFolder + u'/' + kFile);
        const qsizetype field = GroupGradeFile::fieldNames().indexOf(QStringLiteral("EFO"));
        QByteArray bytes;
        for (GroupGradeFile::Line line : demo.lines) {
            line.values[field] = efo;
            bytes += (line.values.join(u';') + QStringLiteral(";\r\n")).toLatin1();
        }
        tz::sys::writeFileAtomically(serverFile(), bytes);
        sftpServer().giveToAccount(serverFile());
    }

    static void chooseEvaluation(TFrmObservFtp& window, const QString& evaluation) {
        window.CBEvalOF->setCurrentIndex(window.CBEvalOF->findText(evaluation));
        window.CBEvalOFChange(window.CBEvalOF->currentIndex());
    }

    // Selects the catalogue's rows of these codes, and only them.
    static void select(TFrmObservFtp& window, const QStringList& codes) {
        window.Btn_ninguno->click();
        QAbstractItemModel* catalogue = window.Gobser->model();
        for (int row = 0; row < catalogue->rowCount(); ++row)
            if (codes.contains(catalogue->index(row, 0).data().toString()))
                window.Gobser->selectionModel()->select(
                    catalogue->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    inline static const QString kFile = QStringLiteral("2026P3A2P3.csv");
};

} // namespace

TEST_F(ObservationsWindowEndToEnd, ASaveKeepsTheGradesASpecialistSentMeanwhile) {
    const tz::demo::Summary& demo = school().summary();
    ASSERT_EQ(demo.tutorGroup, QStringLiteral("P3A"));
    QString first, second;
    avisos.questionAnswers = {true}; // "Los datos actuales se grabarán."
    fromMainWindow<TFrmObservFtp>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("BtnObsPri"), [&](TFrmObservFtp& window) {
            EXPECT_EQ(window.CBGruposOF->currentText(), QStringLiteral("P3A"));
            EXPECT_FALSE(window.CBGruposOF->isEnabled());
            EXPECT_FALSE(window.Rgcurso->isVisible()) << "P3A has one course";
            EXPECT_EQ(window.lblcurso->text(), QStringLiteral("Curso: P3"));

            // The demo centre grades through its tutors: no grades of evaluation 2 yet, no load.
            chooseEvaluation(window, QStringLiteral("2"));
            window.btn_cargar->click();
            EXPECT_TRUE(avisos.texts().contains(
                QStringLiteral("No hay calificaciones de ese grupo: no se puede continuar")))
                << avisos.texts().join(u'\n').toStdString();
            EXPECT_EQ(window.grid()->rowCount(), 0);
            EXPECT_FALSE(window.btn_grabar->isEnabled());

            specialistSends(QStringLiteral("BI"));
            window.btn_cargar->click();
            tz::evaluation::GradeGridModel* grid = window.grid();
            ASSERT_GT(grid->rowCount(), 2) << window.Memo1->toPlainText().toStdString();
            EXPECT_TRUE(window.PGobservaciones->isEnabled());
            EXPECT_FALSE(window.lbl_fechaeval->text().isEmpty());
            QStringList offered;
            for (int row = 0; row < window.Gobser->model()->rowCount(); ++row)
                offered.append(window.Gobser->model()->index(row, 0).data().toString());
            EXPECT_EQ(offered.size(), 12) << "types C and A only: " << offered.join(u' ').toStdString();
            first = grid->rowAt(0).key;
            second = grid->rowAt(1).key;

            // Five codes are too many; two go to the first student, and the cursor moves on.
            window.dbpriobfal->setCurrentIndex(grid->index(0, 2));
            select(window, {"01", "02", "03", "04", "05"});
            window.BtnAsigna->click();
            EXPECT_TRUE(avisos.texts().contains(
                QStringLiteral("Por favor, revise el número de observaciones seleccionadas")));
            EXPECT_FALSE(window.hayCambiosObservaciones());
            select(window, {"11", "03"});
            window.BtnAsigna->click();
            EXPECT_EQ(window.codes(0), (QStringList{"03", "11", "", ""}));
            EXPECT_EQ(window.dbpriobfal->currentIndex().row(), 1);
            EXPECT_EQ(window.dbpriobfal->currentIndex().column(), 3);
            window.BtnAsigna->click(); // the selection stays for the next student
            EXPECT_EQ(window.codes(1), (QStringList{"03", "11", "", ""}));
            EXPECT_TRUE(window.hayCambiosObservaciones());

            // The wheel walks the rows; the erasure of the second student's first code closes up.
            QWheelEvent up(QPointF(10, 10), window.dbpriobfal->viewport()->mapToGlobal(QPointF(10, 10)),
                           QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(window.dbpriobfal->viewport(), &up);
            EXPECT_EQ(window.dbpriobfal->currentIndex().row(), 1);
            window.dbpriobfal->setCurrentIndex(grid->index(1, 2));
            window.borrar2->click();
            EXPECT_EQ(window.codes(1), (QStringList{"11", "", "", ""}));

            // Meanwhile the physical education teacher sends EF again.
            specialistSends(QStringLiteral("SB"));
            window.btn_grabar->click();
            EXPECT_FALSE(window.hayCambiosObservaciones()) << window.Memo1->toPlainText().toStdString();
            EXPECT_TRUE(window.Memo1->toPlainText().contains(
                QStringLiteral("Hay cambios en el archivo: Actualizamos y enviamos")));

            // The listing as the preview exports it, and the pictures the documentation shows.
            const tz::report::ReportDocument listing = window.listado();
            ASSERT_GE(listing.pageCount(), 1);
            EXPECT_TRUE(listing.pageText(0).contains(QStringLiteral("LISTADO DE OBSERVACIONES DEL GRUPO")));
            const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
            QDir().mkpath(shots);
            tz::report::exportDocument(listing, tz::report::ExportFormat::Pdf,
                                       shots + QStringLiteral("/listadoobservaciones.pdf"));
            tz::report::exportDocument(listing, tz::report::ExportFormat::Rtf,
                                       shots + QStringLiteral("/listadoobservaciones.rtf"));
            EXPECT_TRUE(window.grab().save(shots + QStringLiteral("/tfrmobservftp.png")));
            QImage page(827, 1169, QImage::Format_RGB32);
            page.setDotsPerMeterX(3937);
            page.setDotsPerMeterY(3937);
            page.fill(Qt::white);
            QPainter painter(&page);
            tz::report::PagePainter(listing).paint(painter, 0);
            painter.end();
            EXPECT_TRUE(page.save(shots + QStringLiteral("/listadoobservaciones.png")));
            window.RzBitBtn1->click();
        });

    const QStringList& names = GroupGradeFile::fieldNames();
    const GroupGradeFile::Contents sent = GroupGradeFile::read(serverFile());
    QHash<QString, QStringList> byStudent;
    for (const GroupGradeFile::Line& line : sent.lines)
        byStudent.insert(line.values.at(1), line.values);
    ASSERT_TRUE(byStudent.contains(first));
    ASSERT_TRUE(byStudent.contains(second));
    for (const QStringList& values : std::as_const(byStudent))
        EXPECT_EQ(values.at(names.indexOf(QStringLiteral("EFO"))), QStringLiteral("SB"))
            << "the specialist's grades sent after the load";
    EXPECT_EQ(byStudent.value(first).mid(names.indexOf(QStringLiteral("LOO")), 4),
              (QStringList{"03", "11", "", ""}));
    EXPECT_EQ(byStudent.value(second).mid(names.indexOf(QStringLiteral("LOO")), 4),
              (QStringList{"11", "", "", ""}));
    EXPECT_FALSE(QFile::exists(serverFile() + QStringLiteral(".lock"))) << "the save released its lock";
}
