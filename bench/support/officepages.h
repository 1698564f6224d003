#pragma once

// LibreOffice converting our DOCX beside the same pages written as plain HTML, for the benchmarks
// that compare the two.
#include <benchmark/benchmark.h>
#include <QByteArray>
#include <QString>

namespace tz::report {
class ReportDocument;
}

namespace tz::bench {

// The pages as HTML, the way a plain writer would put them: a paragraph for a lone text, one table
// for rows of texts side by side (and framed texts), a rule for a line, a page break before every
// page; the header and footer as paragraphs of each page. Each text carries its own style, position
// and width, and the pictures are inline PNG: LibreOffice takes about 1.6 times as long over it as
// over the plainest HTML of the same texts, so a DOCX at R times this floor is at about 1.6 R times
// that plainest form.
QByteArray htmlOf(const tz::report::ReportDocument& document);

// Writes `document` as DOCX and as HTML into `dir` (as NAME.docx and NAME-html.html) and has
// LibreOffice convert the two to PDF in turns, each conversion a whole `soffice` process from its
// start to its end, launch included, on a profile made before the clock runs (its first start
// builds it, which a school's LibreOffice has long done). The iteration time is the DOCX's;
// counters give both sides' seconds, their ratio (overall, and the least, median and largest of the
// ratios pair by pair: run an odd number of iterations), the DOCX's milliseconds per page and the
// pages of each PDF. Skips when soffice is not installed. With TZ_BENCH_KEEP set to a folder, the
// files stay there for a closer look.
void compareInLibreOffice(benchmark::State& state, const tz::report::ReportDocument& document,
                          const QString& name);

} // namespace tz::bench
