// The printing window, offscreen, on a group file filled by the fixture: marking students, printing
// into the preview, exporting from it, and what a print leaves behind.
#include "../../reportcards/cardtables.h"
#include "platform/report/exportformat.h"
#include "platform/ui/avisos.h"
#include "platform/ui/reportpreview.h"
#include "stagereports/printing/tfrmlomceimprefintapa.h"
#include "stageschool.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

using namespace Qt::StringLiterals;
using tz::stagereports::StageStudent;

namespace {

class PrintingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The work folder, which the window cleans of exchange copies, lies in the test's folder.
        oldDataHome = qgetenv("XDG_DATA_HOME");
        // XDG_DATA_HOME now points into the test's temporary folder, so the work folder the window
        // cleans, home/Tizanova as built near the end of the first test, lies there; TearDown puts
        // the old value back.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        // Notices go to the scripted avisos, which records their texts and hands out the file
        // answers; TearDown uninstalls it.
        Avisos::install(&avisos);
        fixture.addStudent(u"P60001"_s, u"Peña"_s, u"Ana"_s, u"P6"_s);
        // One finished course, P5 of 2025/2026, with grades in two subjects only, is enough for
        // the first student to be printed.
        fixture.addHistory(u"P60001"_s, u"2025/2026"_s, u"P5"_s, u"P"_s,
                           {{u"mao"_s, u"8"_s}, {u"lco"_s, u"6"_s}});
        fixture.addStudent(u"P60002"_s, u"Sanz"_s, u"Luis"_s, u"P6"_s); // no finished course
        fixture.addGroupRow(u"medidasyorga"_s, {{u"numero"_s, u"P60001"_s},
                                                {u"anno"_s, u"2026"_s},
                                                {u"numedi"_s, u"1"_s},
                                                {u"observa"_s, u"Refuerzo de lectura."_s}});
        // The window's context: the fixture's school, the card year, the centre code written into
        // d_gene and the tutor's dni.
        context.school = fixture.school;
        context.schoolYear = tz::test::kCardYear;
        context.centre = u"37000001"_s;
        context.dni = u"11111111H"_s;
    }
    void TearDown() override {
        Avisos::install(nullptr);
        qputenv("XDG_DATA_HOME", oldDataHome);
    }

    QTemporaryDir home;
    QByteArray oldDataHome;
    ScriptedAvisos avisos;
    tz::test::StageSchool fixture{u"printingwindow"_s};
    RunContext context;
    const QList<StageStudent> students{{u"P60001"_s, u"Peña Gil, Ana"_s}, {u"P60002"_s, u"Sanz Gil, Luis"_s}};
};

} // namespace

TEST_F(PrintingWindowTest, PrintsTheMarkedStudentsIntoOnePreviewThatExports) {
    QWidget hub;
    // The hub is shown first so the test can check that the window hides it while open and shows
    // it again on leaving.
    hub.show();
    // Taken before the window opens; the date check accepts this date or today's, so a run across
    // midnight still passes.
    const QDate openedOn = QDate::currentDate();
    TFrmLOMCEimprefintapa window(context, fixture.infotapa, fixture.request(u"P6"_s, u"E"_s), students, &hub);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.windowTitle(), u"IMPRESIÓN DE INFORMES"_s);
    EXPECT_EQ(window.Lanno168->text(), u"2026/2027"_s);
    EXPECT_FALSE(hub.isVisible()); // the hub is hidden while the window is open
    // Today, also when the test runs across midnight.
    EXPECT_TRUE(window.DTPFechax->date() == openedOn || window.DTPFechax->date() == QDate::currentDate())
        << window.DTPFechax->date().toString(Qt::ISODate).toStdString();
    EXPECT_TRUE(window.lblNoHayDatos->isHidden());

    // Nothing marked.
    window.BtnImprix->click();
    // With nothing marked, printing only shows this notice; shown is cleared so the later count of
    // notices starts empty.
    EXPECT_EQ(avisos.texts(), QStringList{u"No hay alumnos seleccionados"_s});
    avisos.shown.clear();

    window.BtnTodos->click();
    // BtnTodos marks both students, and a marked row is painted yellow.
    ASSERT_EQ(window.seleccionados().size(), 2);
    EXPECT_EQ(window.alumnos->item(1, 0)->background().color(), QColor(Qt::yellow));
    // A fixed date, so the preview can be searched for "22/06/2027".
    window.DTPFechax->setDate(QDate(2027, 6, 22));

    QTemporaryDir out;
    const QString pdf = out.filePath(u"informes.pdf"_s);
    const QString docx = out.filePath(u"informes.docx"_s);
    // The two exports below take these answers in order: the PDF path first, then the DOCX path.
    avisos.fileAnswers = {pdf, docx};
    int previews = 0;
    QString previewText;
    QTimer watcher;
    // click() on the print button does not return while the preview runs modally, so a 10 ms timer
    // firing inside the preview's event loop finds it, copies its pages, exports both files and
    // rejects it so click() can return.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* preview = qobject_cast<tz::ui::ReportPreview*>(QApplication::activeModalWidget());
        // Before the preview opens there may be no modal widget, or another one; those ticks do
        // nothing.
        if (!preview)
            return;
        ++previews;
        for (int page = 0; page < preview->pageCount(); ++page)
            previewText += preview->document().pageText(page) + u'\n';
        preview->exportAs(tz::report::ExportFormat::Pdf);
        preview->exportAs(tz::report::ExportFormat::Docx);
        preview->reject();
    });
    watcher.start(10);
    window.BtnImprix->click();
    watcher.stop();

    // Exactly one preview means all the marked students went into one document.
    EXPECT_EQ(previews, 1);
    EXPECT_TRUE(previewText.contains(u"INFORME DE FINAL DE ETAPA DE EDUCACIÓN PRIMARIA"_s));
    EXPECT_TRUE(previewText.contains(u"Peña Gil, Ana"_s));
    EXPECT_FALSE(previewText.contains(u"Sanz Gil, Luis"_s));
    EXPECT_TRUE(previewText.contains(u"22/06/2027"_s));
    // The student left out is told once; the competence file could not be fetched (no server).
    EXPECT_EQ(avisos.texts().count(u"No tiene cursos finalizados en primaria bajo esta norma educativa"_s),
              1);
    // After the print, the notice label and P1 are both hidden.
    EXPECT_TRUE(window.Lavisox->isHidden());
    EXPECT_TRUE(window.P1->isHidden());

    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {pdf, u"-"_s});
    pdftotext.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(pdftotext.readAllStandardOutput()).contains(u"Refuerzo de lectura."_s));
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, docx, u"word/document.xml"_s});
    unzip.waitForFinished(30000);
    EXPECT_TRUE(QString::fromUtf8(unzip.readAllStandardOutput()).contains(u"Refuerzo de lectura."_s));

    // The picture of the window, for the documentation.
    window.BtnBorrarsel->click();
    // BtnBorrarsel unmarks everyone; one student is then marked by hand for the picture.
    EXPECT_TRUE(window.seleccionados().isEmpty());
    window.alumnos->item(0, 0)->setCheckState(Qt::Checked);
    const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
    QDir().mkpath(shots);
    EXPECT_TRUE(window.grab().save(shots + u"/impresion-informes.png"_s));

    // Leaving: the exchange copies of the work folder go, and the hub shows again.
    const QString work = QDir(home.path()).filePath(u"Tizanova"_s);
    QDir().mkpath(work);
    // An empty exchange copy is created in the work folder just before leaving, so only BtnSalir
    // can have removed it.
    QFile csv(QDir(work).filePath(u"2026P6AFP6_C.csv"_s));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    csv.close();
    window.BtnSalir->click();
    EXPECT_FALSE(QFile::exists(csv.fileName()));
    EXPECT_TRUE(hub.isVisible());
}

TEST_F(PrintingWindowTest, AnEmptyGroupSaysSo) {
    // An empty student list and no hub parent: the window shows its "NO HAY DATOS" label.
    TFrmLOMCEimprefintapa window(context, fixture.infotapa, fixture.request(u"P6"_s, u"E"_s), {});
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(window.lblNoHayDatos->isHidden());
    EXPECT_EQ(window.lblNoHayDatos->text(), u"NO HAY DATOS"_s);
}
