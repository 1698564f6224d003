/*
 * Builds the comparison behind the report benchmarks. htmlOf turns each laid-out page of a report
 * into plain HTML. compareInLibreOffice writes that HTML beside the DOCX and times LibreOffice
 * converting each one to PDF as a separate process. The helpers run soffice to convert and pdfinfo
 * to count pages, and they encode pictures as PNG for inline images. Every timing covers a whole
 * process run, so launch time is part of each number.
 */
#include "support/officepages.h"

#include "platform/report/docxexport.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/files.h"

#include <algorithm>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <vector>

namespace tz::bench {

namespace {

// One conversion to PDF by a whole LibreOffice process, from its start to its end; the seconds.
double convertWithLibreOffice(const QString& office, const QString& profile, const QString& file,
                              const QString& outDir) {
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    // The -env:UserInstallation switch points soffice at the given profile folder, so every run
    // shares the profile the warm-up built. LibreOffice names the PDF after the input and puts it
    // in outDir.
    process.start(office, {QStringLiteral("-env:UserInstallation=file://") + profile,
                           QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                           QStringLiteral("pdf"), QStringLiteral("--outdir"), outDir, file});
    // Waits up to thirty minutes. A timeout, crash or non-zero exit returns -1, which callers take
    // as failure because a real duration is never negative.
    if (!process.waitForFinished(30 * 60 * 1000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e9;
}

int pdfPageCount(const QString& pdf) {
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype at = text.indexOf(QStringLiteral("Pages:"));
    // Reads the number after pdfinfo's "Pages:" label, up to the end of that line. Returns -1 when
    // the label does not appear in the output.
    return at < 0 ? -1 : text.mid(at + 6).section(u'\n', 0, 0).trimmed().toInt();
}

QByteArray png(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

QByteArray htmlOf(const tz::report::ReportDocument& document) {
    using namespace tz::report;
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                                  "<style>body{font-family:Arial;font-size:10pt}p{margin:0}"
                                  "table{border-collapse:collapse}td{padding:0 0.5mm}</style></head><body>")
                       .arg(document.title.toHtmlEscaped());
    // Builds a text's inline CSS from its font entry and alignment. For example, a bold 12pt
    // centred text gives "font-size:12pt;font-weight:bold;text-align:center".
    const auto style = [&](const TextItem& text) {
        const FontStyle& font = document.font(text.font);
        return QStringLiteral("font-size:%1pt;%2%3text-align:%4")
            .arg(font.size)
            .arg(font.bold ? QStringLiteral("font-weight:bold;") : QString(),
                 font.italic ? QStringLiteral("font-style:italic;") : QString(),
                 text.align == HAlign::Center  ? QStringLiteral("center")
                 : text.align == HAlign::Right ? QStringLiteral("right")
                                               : QStringLiteral("left"));
    };
    const auto escaped = [](const QString& text) {
        return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    };
    for (size_t p = 0; p < document.pages().size(); ++p) {
        const LaidOutPage& page = document.pages()[p];
        struct Cell {
            const TextItem* text;
            const RectItem* frame;
            const ImageItem* image = nullptr;
        };
        // Each row pairs a top coordinate with the cells starting there. An image gets a row of
        // its own, with one cell that carries only the image.
        std::vector<std::pair<double, std::vector<Cell>>> rows; // by top
        std::vector<double> rules;
        for (size_t i = 0; i < page.items.size(); ++i) {
            const RectItem* frame = std::get_if<RectItem>(&page.items[i]);
            // A rectangle directly followed by a text with the very same box makes one framed
            // cell, and the loop steps past that text.
            const TextItem* text =
                frame && i + 1 < page.items.size() ? std::get_if<TextItem>(&page.items[i + 1]) : nullptr;
            if (frame && text && text->box == frame->box)
                ++i;
            else if (!frame)
                text = std::get_if<TextItem>(&page.items[i]);
            else
                frame = nullptr;
            if (const auto* line = std::get_if<LineItem>(&page.items[i]))
                rules.push_back(line->from.y());
            if (const auto* image = std::get_if<ImageItem>(&page.items[i])) {
                rows.push_back({image->box.top(), {{nullptr, nullptr, image}}});
                continue;
            }
            if (!text || text->text.trimmed().isEmpty())
                continue;
            // A text joins the first non-image row whose top is within 0.3 of its own. Texts at
            // 20.0 and 20.2 share a row, while one at 20.4 starts a new row.
            auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
                return !r.second[0].image && std::abs(r.first - text->box.top()) < 0.3;
            });
            if (row == rows.end())
                row = rows.insert(rows.end(), {text->box.top(), {}});
            row->second.push_back({text, frame});
        }
        // Rules are added as empty rows after all texts. The stable sort by top keeps
        // earlier-added rows first where tops tie, so a rule at a text row's y comes after that
        // row.
        for (double y : rules)
            rows.push_back({y, {}});
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // The page's first paragraph or table starts a new page (LibreOffice does not break before a
        // division).
        QString pageBreak = p > 0 ? QStringLiteral("page-break-before:always;") : QString();
        bool inTable = false;
        for (auto& [top, cells] : rows) {
            std::sort(cells.begin(), cells.end(),
                      [](const Cell& a, const Cell& b) { return a.text->box.left() < b.text->box.left(); });
            // A row is a table row when it has several cells or a single framed one. Anything else
            // becomes a paragraph, a rule or a picture.
            const bool tableRow = cells.size() > 1 || (cells.size() == 1 && cells[0].frame);
            if (inTable && !tableRow)
                html += QStringLiteral("</table>");
            if (cells.empty()) {
                html += QStringLiteral("<hr style=\"%1\">").arg(pageBreak);
            } else if (const ImageItem* image = cells[0].image) {
                html +=
                    QStringLiteral("<p style=\"%1margin-left:%2mm\"><img src=\"data:image/png;base64,%3\" "
                                   "style=\"width:%4mm;height:%5mm\"></p>")
                        .arg(pageBreak)
                        .arg(image->box.left())
                        .arg(QString::fromLatin1(png(document.image(image->image)).toBase64()))
                        .arg(image->box.width())
                        .arg(image->box.height());
            } else if (!tableRow) {
                html += QStringLiteral("<p style=\"%1margin-left:%2mm;width:%3mm;%4\">%5</p>")
                            .arg(pageBreak)
                            .arg(cells[0].text->box.left())
                            .arg(cells[0].text->box.width())
                            .arg(style(*cells[0].text), escaped(cells[0].text->text));
            } else {
                // Consecutive table rows share one table; only the row that opens it carries the
                // page break.
                if (!inTable)
                    html += QStringLiteral("<table style=\"%1\">").arg(pageBreak);
                html += QStringLiteral("<tr>");
                for (const Cell& cell : cells) {
                    QString css =
                        QStringLiteral("width:%1mm;%2").arg(cell.text->box.width()).arg(style(*cell.text));
                    // A frame adds a border only when any of its sides is set, and a background
                    // only when its fill colour is valid.
                    if (cell.frame && cell.frame->frame.any())
                        css += QStringLiteral(";border:0.2mm solid black");
                    if (cell.frame && cell.frame->fill.isValid())
                        css += QStringLiteral(";background:") + cell.frame->fill.name();
                    html += QStringLiteral("<td style=\"%1\">%2</td>").arg(css, escaped(cell.text->text));
                }
                html += QStringLiteral("</tr>");
            }
            inTable = tableRow;
            pageBreak.clear();
        }
        // A table still open at the page's end is closed here, so the next page's first element
        // can carry its own break.
        if (inTable)
            html += QStringLiteral("</table>");
    }
    return (html + QStringLiteral("</body></html>")).toUtf8();
}

void compareInLibreOffice(benchmark::State& state, const tz::report::ReportDocument& document,
                          const QString& name) {
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) {
        state.SkipWithError("LibreOffice (soffice) is not installed");
        return;
    }
    QTemporaryDir temporary;
    const QString keep = qEnvironmentVariable("TZ_BENCH_KEEP");
    // With TZ_BENCH_KEEP set, the files and PDFs go to that folder and stay there. Otherwise they
    // go to the temporary folder, which is removed when it goes out of scope.
    const QDir dir(keep.isEmpty() ? temporary.path() : keep);
    const QString docx = dir.filePath(name + QStringLiteral(".docx"));
    const QString html = dir.filePath(name + QStringLiteral("-html.html"));
    tz::sys::writeFileAtomically(docx, tz::report::docxBytes(document, docx));
    tz::sys::writeFileAtomically(html, htmlOf(document));
    // A profile of its own, made before the clock runs: its first start builds it.
    const QString profile = temporary.filePath(QStringLiteral("perfil"));
    const QString warmUp = temporary.filePath(QStringLiteral("calentar.html"));
    tz::sys::writeFileAtomically(warmUp, "<html><body><p>Hola</p></body></html>");
    // Converting a tiny page first builds the profile, so no timed run pays for that. A failure
    // here skips the benchmark.
    if (convertWithLibreOffice(office, profile, warmUp, temporary.path()) < 0) {
        state.SkipWithError("LibreOffice failed");
        return;
    }
    double docxSeconds = 0, htmlSeconds = 0;
    std::vector<double> ratios; // the DOCX's over the HTML's, pair by pair
    int round = 0;
    for (auto _ : state) {
        // The two in turn, each first every other time, so that neither gets the quieter moments.
        double seconds[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            // which is 0 for the DOCX and 1 for the HTML. Round 0 runs DOCX then HTML, round 1
            // runs HTML then DOCX, and so on alternately.
            const int which = (k + round) % 2;
            seconds[which] = convertWithLibreOffice(office, profile, which == 0 ? docx : html, dir.path());
            if (seconds[which] < 0) {
                state.SkipWithError("LibreOffice failed");
                return;
            }
        }
        ++round;
        docxSeconds += seconds[0];
        htmlSeconds += seconds[1];
        ratios.push_back(seconds[0] / seconds[1]);
        // Only the DOCX time counts as the iteration's time; the HTML time appears only in the
        // counters.
        state.SetIterationTime(seconds[0]);
    }
    const double n = double(state.iterations());
    state.counters["pages"] = document.pageCount();
    // Page counts come from the PDFs left by the last iteration, which LibreOffice named NAME.pdf
    // and NAME-html.pdf after the inputs.
    state.counters["pages_lo_docx"] = pdfPageCount(dir.filePath(name + QStringLiteral(".pdf")));
    state.counters["pages_lo_html"] = pdfPageCount(dir.filePath(name + QStringLiteral("-html.pdf")));
    state.counters["docx_s"] = docxSeconds / n;
    state.counters["html_s"] = htmlSeconds / n;
    // The overall ratio divides the two sums, so slower rounds weigh more here than in the
    // pair-by-pair ratios below.
    state.counters["docx_per_html"] = docxSeconds / htmlSeconds;
    std::sort(ratios.begin(), ratios.end());
    state.counters["docx_per_html_min"] = ratios.front();
    // After sorting, index size/2 is the middle ratio for an odd count; with 4 ratios it takes the
    // third.
    state.counters["docx_per_html_median"] = ratios[ratios.size() / 2];
    state.counters["docx_per_html_max"] = ratios.back();
    // Mean DOCX seconds per page, in milliseconds: 3 s over 60 pages gives 50.
    state.counters["docx_ms_per_page"] = docxSeconds / n / document.pageCount() * 1e3;
}

} // namespace tz::bench
