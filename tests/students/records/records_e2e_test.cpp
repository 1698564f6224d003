// The student records on the demo school, each window opened from the main window's command on a
// teacher's own computer: the tutor looks up, edits and prints a student; prints the group's cards
// and photo authorisations; the director looks through the former students. Personal data edited
// in the window stay in memory: no file of the computer ever holds them.
#include "data/schooldatabase.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "students/records/enrolmentmodel.h"
#include "students/records/fieldform.h"
#include "students/records/formerstudents.h"
#include "students/records/studentrecords.h"
#include "students/records/tfrmalumnado.h"
#include "students/records/tfrmasignaalugru.h"
#include "students/records/tfrmhistorico.h"
#include "support/endtoend.h"
#include "support/previewwatcher.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>

using tz::test::sftpServer;

namespace {

const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 40);
    return instance;
}

QString shots() {
    const QString folder = QStringLiteral(TZ_BINARY_DIR "/docs-shots/students");
    QDir().mkpath(folder);
    return folder;
}

void savePage(const tz::report::ReportDocument& document, const QString& name) {
    tz::report::exportDocument(document, tz::report::ExportFormat::Pdf,
                               shots() + u'/' + name + QStringLiteral(".pdf"));
    ASSERT_TRUE(QFile::exists(shots() + u'/' + name + QStringLiteral(".pdf")));
    QImage page(827, 1169, QImage::Format_RGB32);
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    QPainter painter(&page);
    tz::report::PagePainter(document).paint(painter, 0);
    painter.end();
    EXPECT_TRUE(page.save(shots() + u'/' + name + QStringLiteral(".png")));
}

// The files under `folder` whose bytes hold the text (as UTF-8 or Windows-1252).
QStringList filesHolding(const QString& folder, const QString& text) {
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (bytes.contains(text.toUtf8()) || bytes.contains(text.toLatin1()))
            found.append(file.fileName());
    }
    return found;
}

class RecordsEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    void SetUp() override { useSchool(school()); }
};

} // namespace

TEST_F(RecordsEndToEnd, TutorLooksUpEditsAndPrintsAStudent) {
    const tz::demo::Summary& demo = school().summary();
    const QString marker = QStringLiteral("D'ZZMARCA");
    tz::test::PreviewWatcher previews;
    fromMainWindow<TFrmAlumnado>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("BtnAlumnos"), [&](TFrmAlumnado& window) {
            ASSERT_GT(window.filas(), 0) << window.lblDniProfesor->text().toStdString();
            QCollator spanish(QLocale(QLocale::Spanish, QLocale::Spain));
            for (int r = 1; r < window.filas(); ++r) {
                EXPECT_LE(spanish.compare(window.fila(r - 1).value(QStringLiteral("ape1")).toString(),
                                          window.fila(r).value(QStringLiteral("ape1")).toString()),
                          0);
            }
            bool tutorGroup = false;
            for (int r = 0; r < window.filas(); ++r)
                tutorGroup =
                    tutorGroup || window.fila(r).value(QStringLiteral("grupo")).toString() == demo.tutorGroup;
            EXPECT_TRUE(tutorGroup);
            EXPECT_TRUE(window.Laviso->text().contains(QStringLiteral("solo duran")));
            EXPECT_GT(window.matriculas()->rowCount(), 0);
            EXPECT_TRUE(window.DBmascara->isEnabled());
            EXPECT_TRUE(avisos.shown.isEmpty()) << avisos.texts().join(u'\n').toStdString();

            // The pictures of the documentation: the window as it opens on the laptop's screen, and the
            // card of a student as they stand.
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/alumnado.png")));
            window.RzBitBtn1->click();
            ASSERT_EQ(previews.seen.size(), 1u) << avisos.texts().join(u'\n').toStdString();
            savePage(previews.seen.front().document, QStringLiteral("ficha-alumno"));

            // The personal data change in memory, a name with an apostrophe is found again.
            const QString numero = window.numeroActual();
            auto* ape1 = qobject_cast<QLineEdit*>(window.datos()->control(QStringLiteral("ape1")));
            ASSERT_NE(ape1, nullptr);
            ape1->setText(marker);
            ape1->setModified(true);
            Q_EMIT ape1->editingFinished();
            const QSqlDatabase db = tz::data::SchoolDatabase::database();
            EXPECT_EQ(tz::students::records::student(db, numero).value(QStringLiteral("ape1")).toString(),
                      marker);
            window.Buscalu->setText(QStringLiteral("D'ZZ"));
            ASSERT_GE(window.filas(), 1);
            for (int r = 0; r < window.filas(); ++r) // listed once per enrolment of the year
                EXPECT_EQ(window.fila(r).value(QStringLiteral("numero")).toString(), numero);
            EXPECT_EQ(window.numeroActual(), numero);
            EXPECT_TRUE(filesHolding(home.path(), QStringLiteral("ZZMARCA")).isEmpty());

            // The current enrolment's promotion goes to the school's tables at once.
            tz::students::EnrolmentModel* matriculas = window.matriculas();
            ASSERT_GT(matriculas->rowCount(), 0);
            const int last = matriculas->rowCount() - 1;
            EXPECT_TRUE(
                matriculas->setData(matriculas->index(last, matriculas->columnOf(QStringLiteral("promo"))),
                                    QStringLiteral("NP")));
            QSqlQuery q = tz::db::run(
                db, QStringLiteral("SELECT promo FROM historia WHERE numero = ? AND anno = ? AND curso = ?"),
                {numero, matriculas->value(last, QStringLiteral("anno")),
                 matriculas->value(last, QStringLiteral("curso"))});
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("NP"));

            // The record card prints what the window shows.
            window.RzBitBtn1->click();
            ASSERT_EQ(previews.seen.size(), 2u) << avisos.texts().join(u'\n').toStdString();
            const tz::report::ReportDocument& card = previews.seen.back().document;
            ASSERT_EQ(card.pageCount(), 1);
            EXPECT_TRUE(card.pageText(0).contains(marker));
            EXPECT_TRUE(card.pageText(0).contains(QStringLiteral("FICHA DE")));
            tz::report::exportDocument(card, tz::report::ExportFormat::Pdf,
                                       shots() + QStringLiteral("/ficha-editada.pdf"));
            window.Buscalu->clear();
            EXPECT_GT(window.filas(), 1);
            EXPECT_GT(window.matriculas()->rowCount(), 0);
            EXPECT_TRUE(window.DBmascara->isEnabled());
            window.BtnSalirA->click();
        });
    EXPECT_TRUE(filesHolding(home.path(), QStringLiteral("ZZMARCA")).isEmpty());
}

TEST_F(RecordsEndToEnd, TutorPrintsTheGroupsCardsAndPhotoAuthorisations) {
    const tz::demo::Summary& demo = school().summary();
    tz::test::PreviewWatcher previews;
    fromMainWindow<TFrmAsignaAlugru>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("MenuItem29"), [&](TFrmAsignaAlugru& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Fichas del alumnado"));
            ASSERT_GE(window.CBgrupo->findText(demo.tutorGroup), 0);
            window.CBgrupo->setCurrentIndex(window.CBgrupo->findText(demo.tutorGroup));
            window.CBgrupoChange();
            window.BtnImprifi->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("No hay alumnso seleccionados"));
            ASSERT_GT(window.filas(), 2);
            window.marca(2, true);
            window.marca(0, true);
            window.BtnImprifi->click();
            ASSERT_EQ(previews.seen.size(), 1u) << avisos.texts().join(u'\n').toStdString();
            EXPECT_EQ(previews.seen.back().document.pageCount(), 2);
            window.BtnTOClick();
            window.BtnImprifi->click();
            ASSERT_EQ(previews.seen.size(), 2u);
            EXPECT_EQ(previews.seen.back().document.pageCount(), window.filas());
            savePage(previews.seen.back().document, QStringLiteral("fichas-grupo"));
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/fichas-alumnado.png")));
            window.SpeedButton6Click();
            window.BtnImprifi->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Seleccione un grupo"));
            window.BtnSal->click();
        });
    fromMainWindow<TFrmAsignaAlugru>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("MenuItem30"), [&](TFrmAsignaAlugru& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("Asignar permiso del uso de foto"));
            window.CBgrupo->setCurrentIndex(window.CBgrupo->findText(demo.tutorGroup));
            window.CBgrupoChange();
            const size_t before = previews.seen.size();
            window.BtnImprifo->click();
            ASSERT_EQ(previews.seen.size(), before + 1);
            const tz::report::ReportDocument& fotos = previews.seen.back().document;
            EXPECT_TRUE(fotos.pageText(0).contains(QStringLiteral("Grupo: ") + demo.tutorGroup));
            savePage(fotos, QStringLiteral("autorizacion-fotos"));
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/autorizacion-fotos-ventana.png")));
            window.BtnSal->click();
        });
}

TEST_F(RecordsEndToEnd, DirectorLooksThroughTheFormerStudents) {
    const tz::demo::Summary& demo = school().summary();
    tz::test::PreviewWatcher previews;
    fromMainWindow<TFrmHistorico>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("MenuItem3"),
        [&](TFrmHistorico& window) {
            ASSERT_GT(window.filas(), 0);
            EXPECT_EQ(window.CBfa->count(), 7);
            window.RzButton1->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Por favor, seleccione un curso académico"));
            // The latest school year with leavers that have an enrolment of that year.
            const QSqlDatabase db = tz::data::SchoolDatabase::database();
            int item = window.CBfa->count() - 1;
            while (item > 0 && tz::students::former::leavers(db, window.CBfa->itemText(item)).isEmpty())
                --item;
            ASSERT_GT(item, 0) << "the demo school has leavers";
            window.CBfa->setCurrentIndex(item);
            window.filtrado();
            EXPECT_GT(window.filas(), 0);
            window.RzButton1->click();
            ASSERT_EQ(previews.seen.size(), 1u) << avisos.texts().join(u'\n').toStdString();
            savePage(previews.seen.back().document, QStringLiteral("bajas"));
            window.CBfa->setCurrentIndex(0);
            window.filtrado();
            EXPECT_TRUE(window.grab().save(shots() + QStringLiteral("/historico.png")));
            window.RzBitBtn1->click();
        });
}
