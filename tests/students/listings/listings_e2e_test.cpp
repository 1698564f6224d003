// The listings window as the management and a tutor use it: the program started against the
// loopback SFTP server serving the demo school, the window opened from the main window's toolbar
// and menu, a listing chosen, previewed and exported to PDF and XLSX.
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "shell/mainmenu.h"
#include "students/listings/tfrmlistadosgru.h"
#include "support/endtoend.h"
#include "support/previewwatcher.h"
#include "support/sftpserver.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>

using tz::test::sftpServer;

namespace {

// Function-local static: the served school is built on the first call and then shared by every
// test in this binary, so all tests read the same demo data and the same summary.
const tz::test::ServedSchool& school() {
    static const tz::test::ServedSchool instance(sftpServer(), 60);
    return instance;
}

class ListingsEndToEnd : public tz::test::ProgramEndToEnd {
protected:
    // Runs before each test, so every program start made through fromMainWindow is pointed at the
    // one shared school.
    void SetUp() override { useSchool(school()); }

    // Runs pdftotext with -layout, which keeps the page's column arrangement in the text, and
    // writes to standard output ("-"). It waits up to 30 seconds and returns whatever was printed.
    // That is empty if the tool failed, and an empty text then fails the caller's contains checks.
    QString pdfText(const QString& pdf) const {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // Exports what the last preview showed to PDF and XLSX in the home folder; the PDF's text.
    QString exported(const tz::test::PreviewWatcher& previews, const QString& name) {
        // An EXPECT does not end the test, so the early return below is what keeps back() from
        // being called on an empty list.
        EXPECT_FALSE(previews.seen.empty());
        if (previews.seen.empty())
            return {};
        const tz::report::ReportDocument& document = previews.seen.back().document;
        // Both files go to home under the same base name, so a later export with the same name
        // replaces an earlier one.
        const QString pdf = home.filePath(name + QStringLiteral(".pdf"));
        const QString xlsx = home.filePath(name + QStringLiteral(".xlsx"));
        tz::report::exportDocument(document, tz::report::ExportFormat::Pdf, pdf);
        tz::report::exportDocument(document, tz::report::ExportFormat::Xlsx, xlsx);
        // Only the XLSX size is checked here; the PDF is checked through the text it yields.
        EXPECT_GT(QFileInfo(xlsx).size(), 0);
        return pdfText(pdf);
    }

    // 3937 dots per metre is 100 dots per inch (3937 × 0.0254 ≈ 100), so 1169 × 827 pixels is an
    // 11.69 × 8.27 inch page, A4 in landscape. Page 0 is painted onto a white image, and the
    // painter is ended before saving so all drawing is finished.
    static void firstPagePng(const tz::report::ReportDocument& document, const QString& path) {
        QImage page(1169, 827, QImage::Format_RGB32);
        page.setDotsPerMeterX(3937);
        page.setDotsPerMeterY(3937);
        page.fill(Qt::white);
        QPainter painter(&page);
        tz::report::PagePainter(document).paint(painter, 0);
        painter.end();
        EXPECT_TRUE(page.save(path));
    }
};

} // namespace

TEST_F(ListingsEndToEnd, TheManagementPrintsTheWholeSchoolFromTheToolbar) {
    const tz::demo::Summary& demo = school().summary();
    tz::test::PreviewWatcher previews;
    // Logs in as "direccion" with demo.directorDni, opens the window through the toolbar button
    // BtnListados and runs the lambda against the open window.
    fromMainWindow<TFrmListadosGRU>(
        QStringLiteral("direccion"), demo.directorDni, QStringLiteral("BtnListados"),
        [&](TFrmListadosGRU& window) {
            EXPECT_EQ(window.windowTitle(), QStringLiteral("LISTADOS DE ALUMNOS"));
            // Six years are offered, and the summary's school year is the one preselected.
            EXPECT_EQ(window.CbAnno->count(), 6);
            EXPECT_EQ(window.CbAnno->currentText(), demo.schoolYear);
            EXPECT_FALSE(window.Pglistas->isTabVisible(TFrmListadosGRU::kTabCra))
                << "not a rural grouped school";

            window.BtnImpritodos->click();
            // value() rather than last(): on an empty list value() gives an empty string and the
            // comparison simply fails, where last() on an empty list is undefined.
            EXPECT_EQ(avisos.texts().value(avisos.texts().size() - 1),
                      QStringLiteral("Selecciona una opción"));
            // Printing with no option chosen must stop at the message, before any preview is made.
            EXPECT_TRUE(previews.seen.empty());

            window.RGlistodos->button(0)->click();
            window.BtnImpritodos->click();
            const QString text = exported(previews, QStringLiteral("todo"));
            EXPECT_TRUE(text.contains(QStringLiteral("LISTADO DEL ALUMNADO DEL CENTRO")));
            EXPECT_TRUE(text.contains(QStringLiteral("Curso académico ") + demo.schoolYear));
            // At least one numbered row must appear. On failure, the first 2000 characters of the
            // text are printed to show what came out instead.
            EXPECT_TRUE(text.contains(QStringLiteral("1. "))) << text.left(2000).toStdString();

            // The family the demo school holds: the younger children, listed under the header.
            window.RGlistodos->button(5)->click();
            // Same button as before; only the chosen option differs, so the newest preview is the
            // siblings listing.
            window.BtnImpritodos->click();
            const QString siblings = exported(previews, QStringLiteral("hermanos"));
            EXPECT_TRUE(siblings.contains(QStringLiteral("Listado de hermanos menores")));
            EXPECT_EQ(previews.seen.back().document.pageCount(), 1);
            EXPECT_TRUE(siblings.contains(QStringLiteral("2. "))) << siblings.toStdString();

            // TZ_BINARY_DIR is a string literal joined to the folder name at compile time. mkpath
            // creates any missing parents and also succeeds when the folder already exists.
            const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
            QDir().mkpath(shots);
            firstPagePng(previews.seen.back().document, shots + QStringLiteral("/listado-direcciones.png"));

            // By groups: the group list of the whole school; two groups, two blocks.
            window.Pglistas->setCurrentIndex(3);
            // An ASSERT inside the lambda returns from the lambda only, skipping the rest of this
            // scenario. Two items are ticked below, and the test needs more than two groups in the
            // list.
            ASSERT_GT(window.clbgru->count(), 2);
            window.BtnImprigrupo->click();
            // The option is checked before the groups. With no option chosen, the option message
            // appears even though no group is ticked either.
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Selecciona una opción"));
            window.RGlisgrupo->button(2)->click();
            window.BtnImprigrupo->click();
            // Now the option is set, so the next check, the empty group selection, is the one
            // reported.
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("No se han seleccionado grupos"));
            window.clbgru->item(0)->setCheckState(Qt::Checked);
            window.clbgru->item(1)->setCheckState(Qt::Checked);
            // Counting previews before and after proves this click made exactly one. The export
            // below therefore reads this listing's document, not the siblings one.
            const std::size_t before = previews.seen.size();
            window.BtnImprigrupo->click();
            ASSERT_EQ(previews.seen.size(), before + 1);
            const QString groups = exported(previews, QStringLiteral("grupos"));
            EXPECT_TRUE(groups.contains(QStringLiteral("GRUPO: ") + window.clbgru->item(0)->text()));
            EXPECT_TRUE(groups.contains(QStringLiteral("GRUPO: ") + window.clbgru->item(1)->text()));
            EXPECT_TRUE(groups.contains(QStringLiteral("Leyenda")));
            // At least two pages, since each ticked group is printed as its own block.
            EXPECT_GE(previews.seen.back().document.pageCount(), 2);
            firstPagePng(previews.seen.back().document, shots + QStringLiteral("/listado-grupos.png"));
            // grab() renders the window itself, not a report page.
            EXPECT_TRUE(window.grab().save(shots + QStringLiteral("/tfrmlistadosgru.png")));

            // By mask: a letter at a position, typed in lower case.
            window.Pglistas->setCurrentIndex(4);
            EXPECT_GE(window.Qmasca->count(), 1);
            window.BtnImprimas->click();
            // Order of checks on this tab: first an option, then the letter and position.
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("NO se ha seleccionado una opción"));
            window.posle->click();
            window.BtnImprimas->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Falta la letra o la posición"));
            // cbp index 8; the header typed below names position 9.
            window.cbp->setCurrentIndex(8);
            QTest::keyClicks(window.letra, QStringLiteral("b"));
            // The letter field turns lower-case input into upper case.
            EXPECT_EQ(window.letra->text(), QStringLiteral("B"));
            window.enca->setText(QStringLiteral("Marca B en la posición 9"));
            window.BtnImprimas->click();
            const QString masked = exported(previews, QStringLiteral("mascara"));
            EXPECT_TRUE(masked.contains(QStringLiteral("Marca B en la posición 9")));
            EXPECT_TRUE(masked.contains(QStringLiteral("P4")));
            // The header field is cleared once the listing has printed.
            EXPECT_TRUE(window.enca->text().isEmpty()) << "emptied after printing";
            window.RzBitBtn1->click();
        });
}

// The foreign students of the school year: nationality codes are numeric, the home country is 724;
// each foreign student is listed with the country's name, no Spanish one is.
TEST_F(ListingsEndToEnd, TheManagementListsTheForeignStudents) {
    const tz::demo::Summary& demo = school().summary();
    // Only these codes get a name here. A code missing from this map becomes "<code>" below.
    const QMap<QString, QString> countries{{QStringLiteral("504"), QStringLiteral("Marruecos")},
                                           {QStringLiteral("642"), QStringLiteral("Rumanía")},
                                           {QStringLiteral("170"), QStringLiteral("Colombia")},
                                           {QStringLiteral("218"), QStringLiteral("Ecuador")},
                                           {QStringLiteral("804"), QStringLiteral("Ucrania")}};
    // Students of the year (current and former), by number: surname and country name when foreign.
    QMap<QString, std::pair<QString, QString>> foreign;
    int spanish = 0;
    // QMap::value gives an empty table when the file is missing. In that case no students are
    // gathered, and the ASSERT below fails instead of the test passing with nothing to check.
    const tz::dbf::Table& historia = demo.plainTables.value(QStringLiteral("historia.dbf"));
    QSet<QString> ofTheYear;
    // Collects the numbers of students with a history row in the school year whose estado is "A"
    // or "F".
    for (const tz::dbf::Record& r : historia.records)
        if (r.at(historia.fieldIndex(QStringLiteral("anno"))).toString() == demo.schoolYear &&
            QStringList{"A", "F"}.contains(r.at(historia.fieldIndex(QStringLiteral("estado"))).toString()))
            ofTheYear.insert(r.at(historia.fieldIndex(QStringLiteral("numero"))).toString());
    // Both the current and the former student tables are searched, since both kinds appear in the
    // listing.
    for (const char* file : {"Alumnos.dbf", "halumnos.dbf"}) {
        const tz::dbf::Table& people = demo.plainTables.value(QString::fromLatin1(file));
        for (const tz::dbf::Record& r : people.records) {
            const QString numero = r.at(people.fieldIndex(QStringLiteral("numero"))).toString();
            const QString nacion = r.at(people.fieldIndex(QStringLiteral("nacion"))).toString();
            if (!ofTheYear.contains(numero))
                continue;
            if (nacion == u"724")
                ++spanish;
            else
                foreign.insert(numero, {r.at(people.fieldIndex(QStringLiteral("ape1"))).toString(),
                                        countries.value(nacion, QStringLiteral("<%1>").arg(nacion))});
        }
    }
    ASSERT_FALSE(foreign.isEmpty()) << "the demo school has foreign students";
    // At least one Spanish student, so the España check below has someone it could wrongly show.
    ASSERT_GT(spanish, 0);

    tz::test::PreviewWatcher previews;
    fromMainWindow<TFrmListadosGRU>(QStringLiteral("direccion"), demo.directorDni,
                                    QStringLiteral("BtnListados"), [&](TFrmListadosGRU& window) {
                                        window.RGlistodos->button(4)->click();
                                        window.BtnImpritodos->click();
                                        const QString text =
                                            exported(previews, QStringLiteral("extranjeros"));
                                        EXPECT_TRUE(text.contains(QStringLiteral("Nacionalidad")));
                                        // Iterating a QMap yields its values, here the pair, so
                                        // the structured binding gives surname and country.
                                        // std::as_const keeps the range-for from detaching the
                                        // map.
                                        for (const auto& [ape1, country] : std::as_const(foreign)) {
                                            EXPECT_TRUE(text.contains(ape1)) << ape1.toStdString();
                                            EXPECT_TRUE(text.contains(country)) << country.toStdString();
                                        }
                                        EXPECT_FALSE(text.contains(QStringLiteral("España")));
                                        window.RzBitBtn1->click();
                                    });
}

TEST_F(ListingsEndToEnd, ATutorListsTheirGroupFromTheMenu) {
    const tz::demo::Summary& demo = school().summary();
    tz::test::PreviewWatcher previews;
    // Logs in as "tutor" with demo.tutorDni and opens the same window through MenuItem28 rather
    // than the toolbar.
    fromMainWindow<TFrmListadosGRU>(
        QStringLiteral("tutor"), demo.tutorDni, QStringLiteral("MenuItem28"), [&](TFrmListadosGRU& window) {
            EXPECT_TRUE(window.cadenaGrupos().contains(demo.tutorGroup));
            // By course and group: the course buttons of the teacher's courses only.
            window.Pglistas->setCurrentIndex(2);
            // Index 9 of Rgcurso is one of the tutor's courses and is enabled; index 0 is not.
            const int p3 = 9;
            EXPECT_TRUE(window.Rgcurso->button(p3)->isEnabled());
            EXPECT_FALSE(window.Rgcurso->button(0)->isEnabled()) << "EE";
            window.BtnImprocurgru->click();
            // Order of checks on this tab: course, then group, then listing option. Each click
            // below supplies one more and moves on to the next message.
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Falta el dato del curso"));
            window.Rgcurso->button(p3)->click();
            window.BtnImprocurgru->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Falta el dato del grupo"));
            // findText gives -1 if the tutor group is not in CBG. That clears the selection, and
            // the click below would then report the missing group again.
            window.CBG->setCurrentIndex(window.CBG->findText(demo.tutorGroup));
            window.BtnImprocurgru->click();
            EXPECT_EQ(avisos.texts().last(), QStringLiteral("Selecciona una opción de listado"));
            window.Rgliscursogrupo->button(1)->click();
            window.BtnImprocurgru->click();
            const QString text = exported(previews, QStringLiteral("curso-grupo"));
            EXPECT_TRUE(text.contains(QStringLiteral("Listado de alumnos")));
            EXPECT_TRUE(text.contains(QStringLiteral("Grupo: ") + demo.tutorGroup));
            window.RzBitBtn1->click();
        });
}
