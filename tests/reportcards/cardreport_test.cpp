// The report cards' report: every template variant prepares with what the assembly gives, a card is
// one page per student, and the PDF run writes one safe-named file per student.
#include "cardtables.h"
#include "platform/db/database.h"
#include "platform/report/docxexport.h"
#include "platform/report/pagepainter.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporttesttools.h"
#include "reportcards/cardassembly.h"
#include "reportcards/cardreport.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

using namespace tz::reportcards;
using tz::test::addCardStudent;
using tz::test::kCardYear;
using tz::test::setCardEval;

namespace {

// Fixture for the report tests: two students in P6 and two in S2 plus a school header, on a
// connection named "cardreport".
class CardReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = tz::test::cardTables(QStringLiteral("cardreport"));
        // Each course gets numeros course+"0001" and course+"0002", and Nieto sorts before Ñandú,
        // so the second student's card comes first. Only the first student has a final grade (NT
        // in mao) and one justified absence. Only the second has a "+M" mask.
        for (const QString& course : {QStringLiteral("P6"), QStringLiteral("S2")}) {
            addCardStudent(db, course + QStringLiteral("0001"), QStringLiteral("Ñandú"),
                           QStringLiteral("Gil"), QStringLiteral("Ana"), course, course + u'A');
            addCardStudent(db, course + QStringLiteral("0002"), QStringLiteral("Nieto"),
                           QStringLiteral("Sanz"), QStringLiteral("Bruno"), course, course + u'A',
                           {{QStringLiteral("h.mascara"), QStringLiteral("+M++++++++")}});
            setCardEval(
                db, course + QStringLiteral("0001"), course, QStringLiteral("F"),
                {{QStringLiteral("mao"), QStringLiteral("NT")}, {QStringLiteral("fj"), QStringLiteral("1")}});
        }
        // Header values that the printed cards and the Word test look for, such as the school's
        // name.
        header.deno = QStringLiteral("CEIP Río Claro");
        header.loca = QStringLiteral("Valdoria");
        header.tutor = QStringLiteral("Carmen Ruiz Soto");
        header.visita = QStringLiteral("Martes de 16 a 17");
        header.fecha = QDate(2027, 6, 22);
    }
    void TearDown() override {
        db = {};
        tz::db::close(QStringLiteral("cardreport"));
    }
    // Every test prints the final evaluation under law "6" for the course's "A" group.
    CardScope scope(const QString& course) const {
        CardScope s;
        s.schoolYear = kCardYear;
        s.course = course;
        s.group = course + u'A';
        s.evaluation = QStringLiteral("F");
        s.law = QStringLiteral("6");
        return s;
    }
    // Both students of the course are assembled together, so each run gives two cards in surname
    // order.
    CardRun run(const CardScope& s) {
        CardAssembly assembly(db, s);
        return assembly.assemble({s.course + QStringLiteral("0001"), s.course + QStringLiteral("0002")});
    }
    QSqlDatabase db;
    CardHeader header;
};

// Runs pdftotext with layout kept, writes the text to standard output, and waits up to 30 seconds.
// If the tool is missing or fails, the result is empty and the caller's contains checks fail.
QString pdfText(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// The 16 variants cover every combination of four bits, and each bit after the first drives two
// options: bit 1 sinAnteriores and logotipo, bit 2 faltas and valoracion, bit 3 pieConfirmacion
// and datosTutor. Variant 5, for example, turns on competences, absences and valoracion. With two
// students, a run without competences must take exactly two pages.
TEST_F(CardReportTest, EveryVariantPreparesOnePagePerStudent) {
    for (const QString& course : {QStringLiteral("P6"), QStringLiteral("S2")}) {
        for (int variant = 0; variant < 16; ++variant) {
            CardScope s = scope(course);
            s.options.competencias = variant & 1;
            s.options.sinAnteriores = variant & 2;
            s.options.faltas = variant & 4;
            s.options.pieConfirmacion = variant & 8;
            s.options.datosTutor = variant & 8;
            s.options.valoracion = variant & 4;
            s.options.logotipo = variant & 2;
            const tz::report::ReportDocument document = prepareCards(run(s), s, header);
            // A card with its competences and the tear-off may run onto a second page.
            if (s.options.competencias)
                EXPECT_GE(document.pageCount(), 2) << course.toStdString() << " variant " << variant;
            else
                EXPECT_EQ(document.pageCount(), 2) << course.toStdString() << " variant " << variant;
        }
    }
}

// The first page of a secondary card, for the documentation.
TEST_F(CardReportTest, SecondaryCardPicture) {
    CardScope s = scope(QStringLiteral("S2"));
    s.options.faltas = true;
    const tz::report::ReportDocument document = prepareCards(run(s), s, header);
    // Two students give two pages, and the first page's header shows the academic year as
    // 2026/2027.
    ASSERT_EQ(document.pageCount(), 2);
    EXPECT_TRUE(document.pageText(0).contains(QStringLiteral("Año académico: 2026/2027")));
    // An A4 page at 100 dpi: 3937 dots per metre is about 100 per inch, and 210 × 297 mm at that
    // density gives 827 × 1169 pixels.
    QImage page(827, 1169, QImage::Format_RGB32);
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    QPainter painter(&page);
    tz::report::PagePainter(document).paint(painter, 0);
    // The painter is ended before saving, so all drawing has reached the image.
    painter.end();
    // The picture goes under the build directory, and mkpath creates the folder when it is
    // missing.
    const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
    QDir().mkpath(shots);
    EXPECT_TRUE(page.save(shots + QStringLiteral("/boletin-eso.png")));
}

TEST_F(CardReportTest, PdfRunWritesOneSafeFilePerStudent) {
    QTemporaryDir folder;
    CardScope s = scope(QStringLiteral("P6"));
    s.options.faltas = true;
    // The run starts with the two P6 cards. The lines below turn it into three cards whose names
    // clash or try to leave the folder.
    CardRun cards = run(s);
    ASSERT_EQ(cards.cards.size(), 2);
    // Two students who share surnames and name, and one whose name would leave the folder.
    cards.cards[1].ape1 = cards.cards[0].ape1;
    cards.cards[1].ape2 = cards.cards[0].ape2;
    cards.cards[1].nomb = cards.cards[0].nomb;
    // A copy of the first card gets its own numero and an ape1 holding "../../", so its file name
    // has to be made harmless.
    ReportCard escaping = cards.cards[0];
    escaping.numero = QStringLiteral("P60003");
    escaping.ape1 = QStringLiteral("../../fuera");
    cards.cards.append(escaping);
    // result.failed lists the cards that could not be written, and it must stay empty.
    const PdfRun result = writeCardPdfs(cards, s, header, folder.path());
    EXPECT_TRUE(result.failed.isEmpty()) << result.failed.join(u'\n').toStdString();
    const QStringList files =
        QDir(folder.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name);
    // The first card in surname order keeps the plain name, and the clash gets its numero in
    // parentheses. "../../fuera" comes out as "_._fuera". In name order the parenthesised file
    // lists first, because the space before "(" sorts before ".".
    EXPECT_EQ(files, QStringList({QStringLiteral("Nieto Sanz, Bruno (P60001).pdf"),
                                  QStringLiteral("Nieto Sanz, Bruno.pdf"),
                                  QStringLiteral("_._fuera Sanz, Bruno.pdf")}))
        << files.join(u'|').toStdString();
    // The first file holds the first card in surname order; the clash holds the other student's card.
    const QString text = pdfText(QDir(folder.path()).filePath(QStringLiteral("Nieto Sanz, Bruno.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Nieto Sanz, Bruno"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Informe de la evaluación FINAL")));
    EXPECT_TRUE(text.contains(QStringLiteral("Faltas de asistencia en la evaluación")));
    // Only ape1, ape2 and nomb were overwritten, so the clash file still prints the card's own
    // name, Ñandú Gil, Ana, with her NT grade and one justified absence.
    const QString clash =
        pdfText(QDir(folder.path()).filePath(QStringLiteral("Nieto Sanz, Bruno (P60001).pdf")));
    EXPECT_TRUE(clash.contains(QStringLiteral("Ñandú Gil, Ana"))) << clash.toStdString();
    EXPECT_TRUE(clash.contains(QStringLiteral("Notable")));
    EXPECT_TRUE(clash.contains(QStringLiteral("Justificadas 1")));
    // The run message reports all three files written.
    EXPECT_TRUE(pdfRunMessage(result, folder.path()).contains(QStringLiteral("Boletines escritos: 3")));
}

// The cards of two groups as one Word document: the school's logo, shown by both groups, is stored
// once; nothing is a drawn (VML) shape; and LibreOffice takes each card's header and footer as
// its page style's, the tear-off footer of each page naming that page's student.
TEST_F(CardReportTest, DocxCardsKeepTheirOwnFooterWithOneLogoAndNoDrawnShapes) {
    // The logo is a 60×15 PNG written into the header's logo bytes, so both groups' cards show it.
    QImage logo(60, 15, QImage::Format_RGB32);
    logo.fill(Qt::darkRed);
    QBuffer png(&header.logo);
    png.open(QIODevice::WriteOnly);
    ASSERT_TRUE(logo.save(&png, "PNG"));
    // Appending both groups' prepared documents gives four pages, two per group.
    tz::report::ReportDocument cards;
    for (const QString& course : {QStringLiteral("P6"), QStringLiteral("S2")}) {
        CardScope s = scope(course);
        s.options.logotipo = true;
        cards.append(prepareCards(run(s), s, header));
    }
    ASSERT_EQ(cards.pageCount(), 4);
    QTemporaryDir folder;
    const QString docx = QDir(folder.path()).filePath(QStringLiteral("boletines.docx"));
    tz::report::writeDocx(cards, docx);

    // unzip -Z1 lists one member name per line. A single word/media/ entry means the logo shown on
    // four pages is stored once.
    const QString listing =
        QString::fromUtf8(tz::test::runTool(QStringLiteral("unzip"), {QStringLiteral("-Z1"), docx}));
    EXPECT_EQ(listing.count(QStringLiteral("word/media/")), 1) << listing.toStdString();
    // Every XML part under word/ is scanned for VML elements ("<v:") and frame properties.
    for (const QString& part : listing.split(u'\n', Qt::SkipEmptyParts)) {
        if (part.endsWith(QStringLiteral(".xml")) && part.startsWith(QStringLiteral("word/"))) {
            const QString xml = QString::fromUtf8(tz::test::zipMember(docx, part));
            EXPECT_FALSE(xml.contains(QStringLiteral("<v:"))) << part.toStdString();
            EXPECT_FALSE(xml.contains(QStringLiteral("framePr"))) << part.toStdString();
        }
    }

    // Page by page, the footer names the page's student, under the school's header.
    const QString pdf = tz::test::officeToPdf({docx}, folder.path()).first();
    const QStringList students{QStringLiteral("Nieto Sanz, Bruno"), QStringLiteral("Ñandú Gil, Ana")};
    for (int page = 1; page <= 4; ++page) {
        const QString text = QString::fromUtf8(
            tz::test::runTool(QStringLiteral("pdftotext"),
                              {QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                               QString::number(page), QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
        // Each group prints Nieto before Ñandú, so odd pages belong to Nieto and even pages to
        // Ñandú. students[page % 2] is always the other student.
        const QString& student = students[(page - 1) % 2];
        EXPECT_TRUE(text.contains(QStringLiteral("Alumno:") + student)) << page << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Alumno:") + students[page % 2])) << page;
        EXPECT_TRUE(text.contains(QStringLiteral("CEIP Río Claro"))) << page;
    }
    // In the ODT conversion, footers live in styles.xml as page-style content. The pattern cannot
    // cross a closing footer tag, so each name must sit inside one footer element.
    const QString odt = tz::test::officeConvert({docx}, folder.path(), QStringLiteral("odt")).first();
    const QString styles = QString::fromUtf8(tz::test::zipMember(odt, QStringLiteral("styles.xml")));
    const QString content = QString::fromUtf8(tz::test::zipMember(odt, QStringLiteral("content.xml")));
    for (const QString& student : students) {
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("<style:footer>((?!</style:footer>).)*Alumno:") + student)
                .match(styles)
                .hasMatch())
            << student.toStdString();
    }
    EXPECT_TRUE(styles.contains(QStringLiteral("<style:header>")));
    // The tear-off text must not appear in the document body.
    EXPECT_FALSE(content.contains(QStringLiteral("Recórtese")));
}
