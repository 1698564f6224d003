/*
 * Exercises the report exporters for PDF, DOCX, XLSX, RTF and the prepared-report format by
 * writing each file into a per-test temporary directory and inspecting the result. Checks read
 * archive members with zipMember, extract PDF text with the test tools, run command-line programs
 * such as pdffonts and unzip through runTool, and hand files to LibreOffice through officeToPdf
 * and officeConvert. Most tests start from sample(), a freshly prepared copy of one fixture
 * template, and compare what each format carries against kLabels. The later DOCX tests instead
 * build small templates inline to check how bands map to sections, header and footer parts and
 * tables.
 */
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "platform/report/pdfexport.h"
#include "platform/report/preparedfile.h"
#include "platform/report/report.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reporterror.h"
#include "platform/report/reporttesttools.h"
#include "platform/report/templateparser.h"
#include "platform/zip/zip.h"

#include <clocale>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

using namespace tz::report;
using namespace tz::test;

namespace {

// The texts of the sample that every format must carry, special characters included.
const QStringList kLabels{"1º de Primaria – Año académico — Niño",
                          "Enseñanza: Religión Católica",
                          "Nota media",
                          "Sí",
                          "NO",
                          "Curso",
                          "segunda línea"};

// Each call prepares a new document from the fixture, so tests can append or export copies without
// sharing state; the number 8.5 later shows up as "8,5" in the PDF text but must stay 8.5 in the
// spreadsheet.
ReportDocument sample() {
    Report report(QStringLiteral(TZ_FIXTURES_DIR "/report/allobjects.xml"));
    report.setVariable(QStringLiteral("variante"), QStringLiteral("Religión Católica"));
    report.setVariable(QStringLiteral("media"), 8.5);
    report.setVariable(QStringLiteral("codigo"), QStringLiteral("007"));
    report.setVariable(QStringLiteral("marca"), QStringLiteral("N"));
    return report.prepare();
}

// gtest builds a new fixture for every test, so each test gets its own empty temporary directory,
// which the streamed-PDF test relies on when it lists the files left behind.
class ReportExport : public ::testing::Test {
protected:
    // Joins a bare file name onto the temporary directory, so nothing a test writes lands outside
    // it.
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

} // namespace

// The templates' Arial is drawn with Liberation Sans (the same widths), embedded as a subset.
TEST_F(ReportExport, PdfEmbedsItsFontsAndItsTextCanBeSelected) {
    const QString pdf = file(QStringLiteral("muestra.pdf"));
    exportDocument(sample(), ExportFormat::Pdf, pdf);
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString fonts = QString::fromUtf8(runTool(QStringLiteral("pdffonts"), {pdf}));
    // pdffonts prints two heading lines (column titles and a rule) before one row per font, so
    // mid(2) keeps only the font rows.
    const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty()) << fonts.toStdString();
    for (const QString& row : rows) {
        EXPECT_TRUE(row.contains(QStringLiteral("LiberationSans"))) << row.toStdString();
        // The fifth whitespace-separated field of each row is the one compared with "yes"; a font
        // that was not embedded fails here with its row printed.
        EXPECT_EQ(row.split(u' ', Qt::SkipEmptyParts).at(4), QStringLiteral("yes"))
            << "not embedded: " << row.toStdString();
    }
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // A subset font's name carries a tag of six capital letters and a plus sign before the family
    // name, so this match distinguishes a subset from the full font.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/FontName\\s*/[A-Z]{6}\\+LiberationSans"))
                    .match(QString::fromLatin1(bytes))
                    .hasMatch())
        << "not a subset";
    EXPECT_LT(bytes.size(), 60000); // the whole font alone is 140 kB
    const QString text = pdfText(pdf);
    // The test expects an empty string back, which it takes as every label being found in the
    // extracted text in the given order.
    EXPECT_EQ(firstLabelOutOfOrder(text, kLabels), QString()) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("8,5")));
}

// Reports added one after another to a PDF file, each drawn as it comes, give the pages that one
// document holding them all gives; the file appears only when finished.
TEST_F(ReportExport, PdfWrittenAsItsReportsComeHoldsTheSamePages) {
    // Appending a second prepared sample gives the two-page reference that the streamed file must
    // match page for page.
    ReportDocument all = sample();
    all.append(sample());
    const QString whole = file(QStringLiteral("entero.pdf"));
    exportDocument(all, ExportFormat::Pdf, whole);

    const QString streamed = file(QStringLiteral("por-partes.pdf"));
    {
        // Scoped so the PdfFile is destroyed before the checks below look at the file on disk.
        PdfFile pdf(streamed);
        pdf.add(sample());
        pdf.add(sample());
        EXPECT_EQ(pdf.pageCount(), 2);
        // Pages are already counted after add, yet nothing exists at the target path until finish
        // writes it.
        EXPECT_FALSE(QFile::exists(streamed)) << "only once finished";
        pdf.finish();
    }
    EXPECT_EQ(pdfPages(streamed), 2);
    EXPECT_EQ(pdfText(streamed), pdfText(whole));

    const QString unfinished = file(QStringLiteral("sin-terminar.pdf"));
    {
        // This PdfFile is destroyed without finish, and the listing at the end expects it to leave
        // no file.
        PdfFile pdf(unfinished);
        pdf.add(sample());
    }
    const QString empty = file(QStringLiteral("vacio.pdf"));
    {
        PdfFile pdf(empty);
        // Finishing with no report added throws a ReportError instead of writing an empty PDF.
        EXPECT_THROW(pdf.finish(), ReportError);
    }
    // entryList sorts by name, so exactly the two finished files, in this order, may remain.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList({"entero.pdf", "por-partes.pdf"}))
        << "nothing left of the unfinished ones";
}

TEST_F(ReportExport, DocxIsAWordDocumentWithTheTextsAndThePicture) {
    const QString docx = file(QStringLiteral("muestra.docx"));
    exportDocument(sample(), ExportFormat::Docx, docx);
    // unzip -tq tests every member of the archive quietly, catching a malformed zip before its XML
    // is read.
    runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), docx});
    const QString xml = QString::fromUtf8(zipMember(docx, QStringLiteral("word/document.xml")));
    for (const QString& label : kLabels)
        EXPECT_TRUE(xml.contains(label.section(u' ', 0, 1))) << label.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("1º de Primaria – Año académico — Niño")));
    // A line break inside one text object becomes a w:br between two runs, with the space before
    // the break kept by xml:space="preserve".
    EXPECT_TRUE(xml.contains(QStringLiteral("Curso </w:t><w:br/><w:t xml:space=\"preserve\">segunda línea")));
    // Both the checked and the unchecked box characters must be present, so the sample's marks
    // come out as text characters.
    EXPECT_TRUE(xml.contains(QStringLiteral("☒")) && xml.contains(QStringLiteral("☐")));
    EXPECT_EQ(QImage::fromData(zipMember(docx, QStringLiteral("word/media/image1.png"))).size(),
              QSize(64, 64));
}

// Under a Spanish numeric locale printf writes decimal commas; the spreadsheet must still get
// 8.5 as a number, and a code such as "007" as text.
TEST_F(ReportExport, XlsxWritesNumbersAsNumbersWhateverTheLocale) {
    const QString xlsx = file(QStringLiteral("muestra.xlsx"));
    const ReportDocument document = sample();
    // The current locale name is copied into a std::string because the pointer setlocale returns
    // may be overwritten by the next setlocale call.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "es_ES.UTF-8"))
        GTEST_SKIP() << "the es_ES.UTF-8 locale is not installed (scripts/install-deps generates it)";
    // The previous numeric locale is restored on both the throwing and the normal path, so a
    // failing export cannot leave later tests under decimal commas.
    try {
        exportDocument(document, ExportFormat::Xlsx, xlsx);
    } catch (...) {
        std::setlocale(LC_NUMERIC, previous.c_str());
        throw;
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    const QString sheet = QString::fromUtf8(zipMember(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    const QString strings = QString::fromUtf8(zipMember(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    // The value element must hold 8.5 with a point even though printf under es_ES would write 8,5.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>8.5</v>"))) << sheet.toStdString();
    // "007" is stored as a shared string, which keeps its leading zeros that a number cell would
    // drop.
    EXPECT_TRUE(strings.contains(QStringLiteral("<t>007</t>")));
    EXPECT_TRUE(strings.contains(QStringLiteral("1º de Primaria – Año académico — Niño")));
    const QString styles = QString::fromUtf8(zipMember(xlsx, QStringLiteral("xl/styles.xml")));
    // The spreadsheet names the template's font, Arial, and never the Liberation face used for
    // drawing.
    EXPECT_TRUE(styles.contains(QStringLiteral("<name val=\"Arial\"/>"))) << styles.toStdString();
    EXPECT_FALSE(styles.contains(QStringLiteral("Liberation")));
    // The heading and the note share the first column; the value cells sit in columns of their own.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<c r=\"A1\"")));
}

TEST_F(ReportExport, RtfIsSevenBitWithUnicodeEscapes) {
    const QString rtf = file(QStringLiteral("muestra.rtf"));
    exportDocument(sample(), ExportFormat::Rtf, rtf);
    QFile f(rtf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    EXPECT_TRUE(data.startsWith("{\\rtf1"));
    EXPECT_TRUE(data.contains("\\fswiss\\fcharset0 Arial;"));
    EXPECT_FALSE(data.contains("Liberation"));
    // Every byte must be below 0x80, so all non-ASCII text has to travel as escapes.
    EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](char c) { return uchar(c) < 0x80; }));
    for (const char* escape : {"1\\u186? de Primaria \\u8211? A\\u241?o acad\\u233?mico \\u8212? Ni\\u241?o",
                               "\\pict\\pngblip", "\\u9746?", "\\u9744?"})
        EXPECT_TRUE(data.contains(escape)) << escape;
}

// LibreOffice opens the three word-processing and spreadsheet exports and shows their text.
TEST_F(ReportExport, LibreOfficeOpensEveryExport) {
    const ReportDocument document = sample();
    QStringList files;
    for (ExportFormat format : {ExportFormat::Docx, ExportFormat::Xlsx, ExportFormat::Rtf}) {
        // The suffix fills both %1 places, giving names such as muestra-docx.docx, so the three
        // files never collide in one directory.
        files.append(file(QStringLiteral("muestra-%1.%1").arg(suffix(format))));
        exportDocument(document, format, files.last());
    }
    const QStringList pdfs = officeToPdf(files, m_dir.path());
    for (const QString& pdf : pdfs) {
        // Several text extractions of each PDF are gathered and showsLabel is given all of them
        // for each label.
        const QStringList texts = pdfTextEveryWay(pdf);
        for (const QString& label : kLabels)
            EXPECT_TRUE(showsLabel(texts, label)) << pdf.toStdString() << " lacks " << label.toStdString();
    }
}

TEST_F(ReportExport, ErrorsNameTheFile) {
    // An empty ReportDocument cannot be exported and throws ReportError.
    EXPECT_THROW(exportDocument(ReportDocument(), ExportFormat::Pdf, file(QStringLiteral("vacio.pdf"))),
                 ReportError);
    for (ExportFormat format : allExportFormats()) {
        // The directory does not exist, so every exporter has to fail on open and put the target's
        // file name into its message.
        const QString target = QStringLiteral("/no/existe/informe.") + suffix(format);
        try {
            exportDocument(sample(), format, target);
            // Reached only when no exception was thrown, which counts as a failure for that
            // format.
            ADD_FAILURE() << target.toStdString();
        } catch (const tz::Error& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("informe.") + suffix(format)))
                << e.message().toStdString();
        }
    }
}

namespace {

// Draws one page into a white 420 × 594 pixel image at 50 dots per inch, which is 50 / 0.0254 ≈
// 1968.5, rounded to 1969 dots per metre, or roughly 213 × 302 mm; equal images mean identical
// drawing at this resolution.
QImage rendered(const ReportDocument& document, int page) {
    QImage image(420, 594, QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(50 / 0.0254));
    image.setDotsPerMeterY(qRound(50 / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    PagePainter(document).paint(painter, page);
    return image;
}

} // namespace

// A prepared report saved in our own format and read back draws the same pages, outline and
// notes included; a file that is not one, or is damaged, is refused by name.
TEST_F(ReportExport, PreparedReportSavedAndLoadedDrawsTheSamePages) {
    ReportDocument document = sample();
    // An outline entry and a note are added so the round trip is checked on more than the pages
    // alone.
    document.outline().push_back({QStringLiteral("Niño"), 0, 12.5, 0});
    document.problems.append(QStringLiteral("una nota"));
    const QString path = file(QStringLiteral("muestra.tzp"));
    savePrepared(document, path);
    const ReportDocument loaded = loadPrepared(path);
    ASSERT_EQ(loaded.pageCount(), document.pageCount());
    EXPECT_EQ(loaded.title, document.title);
    EXPECT_EQ(loaded.problems, document.problems);
    EXPECT_EQ(loaded.outline(), document.outline());
    for (int i = 0; i < document.pageCount(); ++i) {
        EXPECT_EQ(loaded.pageText(i), document.pageText(i));
        EXPECT_EQ(rendered(loaded, i), rendered(document, i)) << i;
    }
    // Serialising the loaded document gives the very same bytes, so saving is deterministic and
    // loading loses nothing that saving writes.
    EXPECT_EQ(preparedBytes(loaded), preparedBytes(document));

    const QByteArray bytes = preparedBytes(document);
    // Returns the ReportError message, or an empty string when the data was accepted.
    const auto refused = [](const QByteArray& data) {
        try {
            documentFromPrepared(data, QStringLiteral("/tmp/informe.tzp"));
        } catch (const ReportError& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_TRUE(refused("%PDF-1.4").contains(QStringLiteral("no es un informe preparado")));
    // Cutting the data after 12 bytes, at the middle or one byte short of the end must each be
    // refused with a message naming the path.
    for (const qsizetype cut : {qsizetype(12), bytes.size() / 2, bytes.size() - 1})
        EXPECT_TRUE(refused(bytes.left(cut)).contains(QStringLiteral("/tmp/informe.tzp"))) << cut;
    QByteArray flipped = bytes;
    // Inverting every bit of the middle byte must be noticed; only a refusal is required, not a
    // particular message.
    flipped[flipped.size() / 2] = char(~flipped[flipped.size() / 2]);
    EXPECT_FALSE(refused(flipped).isEmpty());
    // The size the packed pages declare (after the 8 bytes of magic and version) is the most they may
    // unpack to, and may be no more than any archive member's.
    const quint32 declared = qFromBigEndian<quint32>(bytes.constData() + 8);
    for (const quint32 lie :
         {declared - 1, declared + 1, quint32(tz::zip::kMaxUnpackedSize + 1), 0xFFFFFFFFu}) {
        QByteArray lying = bytes;
        qToBigEndian(lie, lying.data() + 8);
        // Every false size gets the same damaged-file message naming the path.
        EXPECT_EQ(refused(lying),
                  QStringLiteral("El fichero /tmp/informe.tzp está dañado: no se puede abrir el informe."))
            << lie;
    }
}

// A word processor gets flowing content: paragraphs and tables, the page header and footer in
// header and footer parts, each student's report a section numbered from 1, no frame around any
// text that sits alone; LibreOffice lays it out on as many pages as ours, with the whole text, and
// takes the header and footer as such, the page count of each report its own.
TEST_F(ReportExport, DocxFlowsAsParagraphsAndTablesOnTheSamePages) {
    // Each student's band restarts page numbers, and the header prints the student's name, a logo
    // and a rule, so the DOCX needs a section per student.
    Report report(parseTemplate(R"(<report name="informes"><page margins="10">
        <pageHeader height="20">
          <image w="15" h="15" file="logo.png"/>
          <text x="20" w="170" h="8" bold="true" align="center">Informe de [alumnos.nombre]</text>
          <line x1="0" y1="17" x2="190" y2="17" width="0.4"/>
        </pageHeader>
        <data dataset="alumnos" height="30" resetPageNumbers="true">
          <text w="40" h="6" frame="all" fill="#E0E0E0">Alumno/a</text><text x="40" w="150" h="6" frame="all">[alumnos.nombre]</text>
          <text y="8" w="190" h="20" stretch="text">[alumnos.observa]</text>
        </data>
        <pageFooter height="8"><text w="190" h="6" align="right">Pág [Page] de [TotalPages]</text></pageFooter>
      </page></report>)",
                                QStringLiteral(TZ_FIXTURES_DIR "/report/informes.xml")));
    QStringList words;
    // Zero-padding to four digits (obs0001 to obs1500) keeps every word the same length, so no
    // word is contained in another and the order check cannot match the wrong one.
    for (int i = 1; i <= 1500; ++i)
        words.append(QStringLiteral("obs%1").arg(i, 4, 10, QChar(u'0')));
    RowSet rows({"nombre", "observa"});
    rows.addRow({QStringLiteral("Ana Núñez"), words.join(u' ')});
    // Ana's 1500 words span several pages while Luis's 100 fit on one, which is why Ana's page
    // count is the total minus one.
    rows.addRow({QStringLiteral("Luis Peña"), words.mid(0, 100).join(u' ')});
    report.setDataset(QStringLiteral("alumnos"), rows);
    const ReportDocument document = report.prepare();
    const int anaPages = document.pageCount() - 1;
    ASSERT_GE(anaPages, 2);

    const QString docx = file(QStringLiteral("informes.docx"));
    exportDocument(document, ExportFormat::Docx, docx);
    const QString xml = QString::fromUtf8(zipMember(docx, QStringLiteral("word/document.xml")));
    EXPECT_FALSE(xml.contains(QStringLiteral("framePr")));
    // One section break per student, each restarting its page numbers at 1.
    EXPECT_EQ(xml.count(QStringLiteral("<w:sectPr>")), 2);
    EXPECT_EQ(xml.count(QStringLiteral("<w:pgNumType w:start=\"1\"/>")), 2);
    // Inside Ana's section every page after her first begins with a page break, anaPages - 1 in
    // all.
    EXPECT_EQ(xml.count(QStringLiteral("<w:pageBreakBefore/>")), anaPages - 1);
    EXPECT_EQ(xml.count(QStringLiteral("<w:tbl>")),
              document.pageCount() - 1); // the name rows of the two students
    EXPECT_TRUE(xml.contains(QStringLiteral("w:fill=\"E0E0E0\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("w:ascii=\"Arial\"")));
    // Header and footer texts must live only in their own parts, never in the body.
    EXPECT_FALSE(xml.contains(QStringLiteral("Informe de")));
    EXPECT_FALSE(xml.contains(QStringLiteral("Pág")));
    EXPECT_FALSE(xml.contains(QStringLiteral("v:line")));
    const QString header = QString::fromUtf8(zipMember(docx, QStringLiteral("word/header1.xml")));
    EXPECT_TRUE(header.contains(QStringLiteral("Informe de Ana Núñez")));
    // The header's rule is written as a top paragraph border rather than a drawn line shape.
    EXPECT_TRUE(header.contains(QStringLiteral("<w:pBdr><w:top w:val=\"single\"")));
    // The logo is referenced through rIdPic1, whose relationship in the header's own rels file
    // points at media/image1.png.
    EXPECT_TRUE(header.contains(QStringLiteral("r:embed=\"rIdPic1\"")));
    EXPECT_TRUE(QString::fromUtf8(zipMember(docx, QStringLiteral("word/_rels/header1.xml.rels")))
                    .contains(QStringLiteral("Target=\"media/image1.png\"")));
    const QString footer = QString::fromUtf8(zipMember(docx, QStringLiteral("word/footer1.xml")));
    EXPECT_TRUE(footer.contains(QStringLiteral("w:instr=\" PAGE \"")));
    // The PAGE and SECTIONPAGES fields let the word processor number each student's pages within
    // that student's section.
    EXPECT_TRUE(footer.contains(QStringLiteral("w:instr=\" SECTIONPAGES \"")));
    const QString relationships =
        QString::fromUtf8(zipMember(docx, QStringLiteral("word/_rels/document.xml.rels")));
    // Each of the two sections gets its own header and footer part, all four listed in the
    // document's relationships.
    for (const char* part : {"header1.xml", "header2.xml", "footer1.xml", "footer2.xml"})
        EXPECT_TRUE(relationships.contains(QLatin1String(part))) << part;

    const QString pdf = officeToPdf({docx}, m_dir.path()).first();
    EXPECT_EQ(pdfPages(pdf), document.pageCount());
    const QString text = pdfText(pdf);
    EXPECT_EQ(firstLabelOutOfOrder(text, words), QString());
    // LibreOffice must repeat Ana's header on each of her pages and show "Pág n de anaPages"
    // exactly once per page.
    EXPECT_EQ(occurrences(text, QStringLiteral("Informe de Ana Núñez")), anaPages);
    for (int page = 1; page <= anaPages; ++page)
        EXPECT_EQ(occurrences(text, QStringLiteral("Pág %1 de %2").arg(page).arg(anaPages)), 1) << page;
    // Luis's single page counts on its own, giving "Pág 1 de 1".
    EXPECT_EQ(occurrences(text, QStringLiteral("Pág 1 de 1")), 1);

    // Opened in LibreOffice, the header and footer are its page styles' header and footer.
    const QString odt = officeConvert({docx}, m_dir.path(), QStringLiteral("odt")).first();
    const QString styles = QString::fromUtf8(zipMember(odt, QStringLiteral("styles.xml")));
    const QString content = QString::fromUtf8(zipMember(odt, QStringLiteral("content.xml")));
    for (const QString& name : {QStringLiteral("Ana Núñez"), QStringLiteral("Luis Peña")}) {
        // The tempered pattern never crosses a closing </style:header>, so the name has to appear
        // inside one header element of the page styles.
        const QRegularExpression header(QStringLiteral("<style:header>((?!</style:header>).)*Informe de ") +
                                        name);
        EXPECT_TRUE(header.match(styles).hasMatch()) << name.toStdString();
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<style:footer>((?!</style:footer>).)*Pág "))
                    .match(styles)
                    .hasMatch());
    EXPECT_FALSE(content.contains(QStringLiteral("Informe de")));
    EXPECT_FALSE(content.contains(QStringLiteral("Pág")));
}

// A report title printed above the page header: that page keeps its header in its body, in its
// own section, and the pages after it show the header part.
TEST_F(ReportExport, DocxKeepsAHeaderBelowATitleInTheBody) {
    // A report title sits above the page header, so the first page's header text cannot use a
    // header part without appearing before the title.
    Report report(parseTemplate(R"(<report name="plan"><page margins="10">
        <reportTitle height="12"><text w="190" h="8" bold="true">PLAN DE TRABAJO</text></reportTitle>
        <pageHeader height="8"><text w="190" h="6" align="right">[Page] / [TotalPages]</text></pageHeader>
        <data dataset="filas" height="40"><text w="190" h="30">[filas.texto]</text></data>
      </page></report>)",
                                QStringLiteral("plan.xml")));
    RowSet rows({"texto"});
    for (int i = 1; i <= 12; ++i)
        rows.addRow({QStringLiteral("Fila %1").arg(i)});
    report.setDataset(QStringLiteral("filas"), rows);
    const ReportDocument document = report.prepare();
    // Twelve rows of 40 mm bands do not fit on one page, giving the two pages the checks below
    // depend on.
    ASSERT_EQ(document.pageCount(), 2);
    const QString docx = file(QStringLiteral("plan.docx"));
    exportDocument(document, ExportFormat::Docx, docx);
    const QString xml = QString::fromUtf8(zipMember(docx, QStringLiteral("word/document.xml")));
    // The first page's "1 / 2" is plain text in the body and comes after the title, while the
    // second page's number is never written literally.
    EXPECT_TRUE(xml.contains(QStringLiteral(">1 / 2<"))) << "the first page's header in its body";
    EXPECT_LT(xml.indexOf(QStringLiteral("PLAN DE TRABAJO")), xml.indexOf(QStringLiteral(">1 / 2<")));
    EXPECT_FALSE(xml.contains(QStringLiteral(">2 / 2<")));
    EXPECT_EQ(xml.count(QStringLiteral("<w:sectPr>")), 2);
    // The second section's header part computes the numbers with PAGE and NUMPAGES fields.
    const QString header = QString::fromUtf8(zipMember(docx, QStringLiteral("word/header2.xml")));
    EXPECT_TRUE(header.contains(QStringLiteral("w:instr=\" PAGE \""))) << header.toStdString();
    EXPECT_TRUE(header.contains(QStringLiteral("w:instr=\" NUMPAGES \"")));
}

// Headings above one another (one spanning the columns of two below it) are rows of one table,
// the spanning heading's cells merged, with no frame or drawn box; reports that start their page
// numbers again without showing them, under the same header, stay one section.
TEST_F(ReportExport, DocxStacksHeadingsInTableRowsAndKeepsUnnumberedReportsInOneSection) {
    // "Área" is 12 mm high beside two rows of 6 mm, and "Evaluaciones" spans the widths of the two
    // cells below it, so each student's headings form one table of two rows.
    Report report(parseTemplate(R"(<report name="notas"><page margins="10">
        <pageHeader height="8"><text w="190" h="6">CEIP Los Almendros</text></pageHeader>
        <data dataset="alumnos" height="20" resetPageNumbers="true">
          <text w="100" h="12" frame="all" fill="#E0E0E0">Área</text>
          <text x="100" w="90" h="6" frame="all" fill="#E0E0E0" align="center">Evaluaciones</text>
          <text x="100" y="6" w="45" h="6" frame="all" align="center">1ª Eva.</text>
          <text x="145" y="6" w="45" h="6" frame="all" align="center">2ª Eva.</text>
          <text y="13" w="190" h="6">[alumnos.nombre]</text>
        </data>
      </page></report>)",
                                QStringLiteral("notas.xml")));
    RowSet rows({"nombre"});
    for (const char* name : {"Ana Núñez", "Luis Peña", "Eva Ruiz"})
        rows.addRow({QString::fromUtf8(name)});
    report.setDataset(QStringLiteral("alumnos"), rows);
    const ReportDocument document = report.prepare();
    ASSERT_EQ(document.pageCount(), 3);
    const QString docx = file(QStringLiteral("notas.docx"));
    exportDocument(document, ExportFormat::Docx, docx);
    const QString xml = QString::fromUtf8(zipMember(docx, QStringLiteral("word/document.xml")));
    EXPECT_FALSE(xml.contains(QStringLiteral("framePr")));
    EXPECT_FALSE(xml.contains(QStringLiteral("<w:pict>")));
    EXPECT_EQ(xml.count(QStringLiteral("<w:tbl>")), 3);
    // For each of the three students, "Área" opens a vertical merge in the first row and continues
    // it in the second, giving three of each mark.
    EXPECT_EQ(xml.count(QStringLiteral("<w:vMerge w:val=\"restart\"/>")), 3); // "Área" down two rows
    EXPECT_EQ(xml.count(QStringLiteral("<w:vMerge/>")), 3);
    // "Evaluaciones" spans two grid columns once per student, three in all.
    EXPECT_EQ(xml.count(QStringLiteral("<w:gridSpan w:val=\"2\"/>")), 3); // "Evaluaciones"
    // Page numbers restart but are never shown and the header is the same, so all three reports
    // stay in one section, separated by two page breaks.
    EXPECT_EQ(xml.count(QStringLiteral("<w:sectPr>")), 1);
    EXPECT_EQ(xml.count(QStringLiteral("<w:pageBreakBefore/>")), 2);

    const QString text = pdfText(officeToPdf({docx}, m_dir.path()).first());
    for (const char* name : {"Ana Núñez", "Luis Peña", "Eva Ruiz"})
        EXPECT_EQ(occurrences(text, QString::fromUtf8(name)), 1) << name;
    // LibreOffice's PDF shows each student's headings and the shared header once per page, three
    // times in all.
    EXPECT_EQ(occurrences(text, QStringLiteral("Evaluaciones")), 3);
    EXPECT_EQ(occurrences(text, QStringLiteral("CEIP Los Almendros")), 3);
}
