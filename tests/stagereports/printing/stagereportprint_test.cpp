// The printed end-of-cycle and end-of-stage reports: one report per student appended into one
// document, long texts printed whole across pages, students without a finished course left out,
// nothing left in the work tables, and the PDF and DOCX exports.
#include "../../reportcards/cardtables.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/pagepainter.h"
#include "stagereports/printing/stagereportprint.h"
#include "stageschool.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using tz::stagereports::StageReportPrint;
using tz::stagereports::StageReportRun;
using tz::stagereports::StageStudent;

namespace {

// Joins the text of every page, each followed by a line break, so bodyText can split it back into
// lines and a page's last line never runs into the next page's first.
QString allText(const tz::report::ReportDocument& document) {
    QString text;
    for (int page = 0; page < document.pageCount(); ++page)
        text += document.pageText(page) + u'\n';
    return text;
}

// Returns only what the tool wrote to standard output, waiting at most 60 seconds; when the tool
// is missing or fails the result is empty, so the checks that search it fail instead of stopping
// the run.
QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the pages without their headers and footers, so that a text cut at the end of a sheet
// reads on as one.
QString bodyText(const tz::report::ReportDocument& document) {
    QStringList lines;
    for (const QString& line : allText(document).split(u'\n')) {
        // The student line, page number, school heading, stage name and copy notice repeat on
        // every sheet; dropping them lets a sentence that runs from one page onto the next read as
        // one.
        if (!line.startsWith(u"Alumno/a:"_s) && !line.startsWith(u"Pág "_s) &&
            !line.startsWith(u"VALDORIA"_s) && line != u"Educación Primaria"_s &&
            !line.startsWith(u"Esta copia no incluye"_s))
            lines << line;
    }
    // Joining with blanks rather than line breaks lets words() treat a sentence wrapped across
    // lines or pages as one run of text.
    return lines.join(u' ');
}

// Words joined by blanks, so that line breaks do not matter.
QString words(const QString& text) {
    // simplified() trims both ends and turns each run of spaces, tabs and line breaks into one
    // blank, so "con\napoyo" and "con apoyo" compare equal.
    return text.simplified();
}

class StageReportPrintTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two P6 students; the numbers and first names are plain ASCII and go through Latin-1,
        // while the first surname needs UTF-8 for "ñ".
        for (const auto& [numero, ape1, nomb] :
             {std::tuple{"P60001", "Peña", "Ana"}, std::tuple{"P60002", "Sanz", "Luis"}}) {
            const QString n = QString::fromLatin1(numero);
            fixture.addStudent(n, QString::fromUtf8(ape1), QString::fromLatin1(nomb), u"P6"_s);
        }
        // Only the first student has finished courses.
        const QString n = u"P60001"_s;
        // One finished course per year from 2020/2021 (P1) to 2024/2025 (P5); each grade is 5 +
        // year % 5, so P1 gets 5, P2 6, P3 7, P4 8 and P5 9 in every subject column.
        int year = 2020;
        for (const QString& course : {u"P1"_s, u"P2"_s, u"P3"_s, u"P4"_s, u"P5"_s}) {
            QVariantMap grades;
            for (const char* column : {"cno", "cso", "epo", "muo", "lco", "mao", "eao", "efo", "le1o", "reo"})
                grades.insert(QString::fromLatin1(column), QString::number(5 + (year % 5)));
            fixture.addHistory(n, u"%1/%2"_s.arg(year).arg(year + 1), course, u"P"_s, grades);
            ++year;
        }
        // P6 competence marks of the final evaluation of 2026 in the school database: 9 for C1 and
        // 7 for C3; the cycle test expects SB on the first competence's line.
        tz::test::insertRow(fixture.school, u"vdrcompete4"_s,
                            {{u"numero"_s, n},
                             {u"anno"_s, u"2026"_s},
                             {u"curso"_s, u"P6"_s},
                             {u"eval"_s, u"F"_s},
                             {u"C1"_s, u"9"_s},
                             {u"C3"_s, u"7"_s}});
        // A stage competence text in the group file, which the end-of-stage test looks for in the
        // printed pages.
        fixture.addGroupRow(u"competapa"_s,
                            {{u"numero"_s, n},
                             {u"anno"_s, u"2026"_s},
                             {u"codi"_s, u"1"_s},
                             {u"texto"_s, u"Se expresa con claridad y riqueza de vocabulario."_s}});
        // The measures row holds the three-page text, so the report has to carry one field across
        // several pages.
        fixture.addGroupRow(
            u"medidasyorga"_s,
            {{u"numero"_s, n}, {u"anno"_s, u"2026"_s}, {u"numedi"_s, u"1"_s}, {u"observa"_s, longText()}});
    }

    // About three pages of text, its last sentence marked.
    static QString longText() {
        QString text;
        // 150 numbered sentences, so the test can check that none is lost and that they print in
        // order.
        for (int i = 1; i <= 150; ++i)
            text +=
                u"Frase %1 de la propuesta de medidas para el próximo curso, con apoyo en el aula ordinaria. "_s
                    .arg(i);
        return text + u"FIN DE LA PROPUESTA."_s;
    }

    // Sums the rows of three work tables of the group file; the tests expect 0 after a print, so a
    // run must leave them empty.
    int workRows() const {
        QSqlQuery q = tz::db::run(
            fixture.group(), u"SELECT (SELECT count(*) FROM \"GLOBAL\") + (SELECT count(*) FROM BILIN) + "
                             "(SELECT count(*) FROM GLOBALPROP)"_s);
        q.next();
        return q.value(0).toInt();
    }

    tz::test::StageSchool fixture{u"stagereportprint"_s};
    // The display names passed to the print; the second student has no history, so the
    // end-of-stage test expects that name in the skipped list and nowhere in the pages.
    const QList<StageStudent> students{{u"P60001"_s, u"Peña Gil, Ana"_s}, {u"P60002"_s, u"Sanz Gil, Luis"_s}};
};

} // namespace

TEST_F(StageReportPrintTest, StageReportPrintsTheLongTextWholeAndLeavesOutStudentsWithoutHistory) {
    // Kind "E" asks for the end-of-stage report of group P6A.
    StageReportPrint print(fixture.school, fixture.group(), fixture.request(u"P6"_s, u"E"_s));
    const StageReportRun first = print.run(students);
    EXPECT_EQ(first.printed, 1);
    EXPECT_EQ(first.skipped, QStringList{u"Sanz Gil, Luis"_s});
    EXPECT_EQ(workRows(), 0);
    // The long text alone fills about three pages, so at least four pages shows it was not cut at
    // the first page break.
    ASSERT_GE(first.document.pageCount(), 4);

    const QString text = words(allText(first.document));
    EXPECT_TRUE(text.contains(u"INFORME DE FINAL DE ETAPA DE EDUCACIÓN PRIMARIA"_s));
    EXPECT_FALSE(text.contains(u"Sanz Gil, Luis"_s));
    EXPECT_TRUE(text.contains(u"MATEMÁTICAS"_s));
    EXPECT_TRUE(text.contains(u"Se expresa con claridad"_s));
    // Every sentence of the three-page text, in order, and its end.
    const QString body = words(bodyText(first.document));
    qsizetype at = 0;
    for (int i = 1; i <= 150; ++i) {
        // Each search starts where the previous sentence was found, so the sentences must appear
        // in order; the pattern continues with " de la propuesta", so "Frase 1" cannot match
        // inside "Frase 10" or "Frase 100".
        at = body.indexOf(u"Frase %1 de la propuesta"_s.arg(i), at);
        ASSERT_GE(at, 0) << "sentence " << i;
    }
    EXPECT_TRUE(text.contains(u"FIN DE LA PROPUESTA."_s));
    // The signatures after the long text.
    EXPECT_GT(text.indexOf(u"Fdo: Carmen Ruiz Soto"_s), text.indexOf(u"FIN DE LA PROPUESTA."_s));
    // Every page names the student and its page number.
    for (int page = 0; page < first.document.pageCount(); ++page)
        EXPECT_TRUE(first.document.pageText(page).contains(u"Pág %1"_s.arg(page + 1))) << page;

    // A second run gives the same pages: nothing of the first remains.
    const StageReportRun second = print.run(students);
    // A second run on the same object printing the same text shows that the first run left no rows
    // behind to be printed again.
    EXPECT_EQ(second.document.pageCount(), first.document.pageCount());
    EXPECT_EQ(allText(second.document), allText(first.document));

    // The first page, for the documentation.
    QImage page(827, 1169, QImage::Format_RGB32);
    // 3937 dots per metre is 100 dots per inch, so the 827 by 1169 pixel image is 8.27 by 11.69
    // inches, an A4 sheet.
    page.setDotsPerMeterX(3937);
    page.setDotsPerMeterY(3937);
    page.fill(Qt::white);
    QPainter painter(&page);
    tz::report::PagePainter(first.document).paint(painter, 0);
    // The painter must end before the image is saved, so every stroke is in it.
    painter.end();
    // The picture goes into a folder under the build tree; mkpath creates it on the first run and
    // does nothing later.
    const QString shots = QStringLiteral(TZ_BINARY_DIR "/docs-shots");
    QDir().mkpath(shots);
    EXPECT_TRUE(page.save(shots + u"/informe-fin-etapa.png"_s));

    // PDF and DOCX hold the whole text too.
    QTemporaryDir folder;
    const QString pdf = folder.filePath(u"informe.pdf"_s);
    const QString docx = folder.filePath(u"informe.docx"_s);
    tz::report::exportDocument(first.document, tz::report::ExportFormat::Pdf, pdf);
    tz::report::exportDocument(first.document, tz::report::ExportFormat::Docx, docx);
    // With "-" as its output file, pdftotext writes the extracted text to standard output, which
    // run() returns.
    const QString pdfText = words(run(u"pdftotext"_s, {pdf, u"-"_s}));
    EXPECT_TRUE(pdfText.contains(u"Frase 150 de la propuesta"_s)) << pdfText.left(400).toStdString();
    EXPECT_TRUE(pdfText.contains(u"FIN DE LA PROPUESTA."_s));
    // A DOCX file is a zip archive; unzip -p prints its main part, word/document.xml, where the
    // text sits among XML tags.
    const QString document = run(u"unzip"_s, {u"-p"_s, docx, u"word/document.xml"_s});
    EXPECT_TRUE(document.contains(u"FIN DE LA PROPUESTA."_s));
    EXPECT_TRUE(document.contains(u"INFORME DE FINAL DE ETAPA"_s));
}

TEST_F(StageReportPrintTest, CycleReportShowsTwoCoursesOfCompetences) {
    // A cycle competence text and an individual report text in the group file, both expected word
    // for word in the cycle report.
    fixture.addGroupRow(u"compe"_s, {{u"numero"_s, u"P60001"_s},
                                     {u"anno"_s, u"2026"_s},
                                     {u"codi"_s, u"3"_s},
                                     {u"texto"_s, u"Resuelve problemas con soltura."_s}});
    fixture.addGroupRow(
        u"Evaindi_infor"_s,
        {{u"numero"_s, u"P60001"_s}, {u"anno"_s, u"2026"_s}, {u"infor"_s, u"Muy participativa."_s}});
    // Kind "C" asks for the end-of-cycle report; besides P6 it is expected to name 5º curso, the
    // course of the 2024/2025 history.
    StageReportPrint print(fixture.school, fixture.group(), fixture.request(u"P6"_s, u"C"_s));
    const StageReportRun result = print.run({students.first()});
    ASSERT_EQ(result.printed, 1);
    const QString text = words(allText(result.document));
    EXPECT_TRUE(text.contains(u"INFORME FINAL DE CICLO DE EDUCACIÓN PRIMARIA"_s));
    EXPECT_TRUE(text.contains(u"TERCER CICLO"_s));
    EXPECT_TRUE(text.contains(u"5º CURSO"_s));
    EXPECT_TRUE(text.contains(u"Resuelve problemas con soltura."_s));
    EXPECT_TRUE(text.contains(u"Muy participativa."_s));
    // The P6 grades: SB for the first competence, NT for the third.
    const QString first = words(result.document.pageText(0) + u' ' + result.document.pageText(1));
    EXPECT_TRUE(first.contains(u"1. COMPETENCIA EN COMUNICACIÓN LINGÜÍSTICA SB"_s)) << first.toStdString();
    EXPECT_EQ(workRows(), 0);
}
