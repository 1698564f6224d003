// report-render: prepares a report template with the values of a JSON file and writes it as PDF,
// DOCX, XLSX or RTF (by the output file's suffix), and optionally a PNG of the preview window.
//
//   report-render TEMPLATE.xml [--data VALUES.json] [--dump LAYOUT.txt]
//                 [--preview-png FILE.png [--page N] [--zoom Z]] OUTPUT...
#include "layoutdump.h"
#include "platform/report/exportformat.h"
#include "platform/report/report.h"
#include "platform/report/reporttemplate.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/ui/reportpreview.h"
#include "renderjob.h"

#include <clocale>
#include <cstdio>
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// Compares the output's suffix, lower-cased, with the suffix of each known export format, so
// "OUT.PDF" selects PDF. An unknown suffix throws tz::Error, which main reports with exit code 1.
// Outputs are handled in order, so any file listed before the bad one has already been written by
// then.
tz::report::ExportFormat formatFor(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    for (tz::report::ExportFormat format : tz::report::allExportFormats()) {
        if (tz::report::suffix(format) == suffix)
            return format;
    }
    throw tz::Error(QStringLiteral("No se sabe escribir ficheros .%1 (pdf, docx, xlsx, rtf).").arg(suffix));
}

} // namespace

int main(int argc, char** argv) {
    // Without a platform set, the offscreen one is used, so the tool runs with no display. A value
    // already present in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication sets the C locale from the environment on Unix, so this has to come after it.
    // Resetting only the numeric category keeps decimal points as '.' in any C-library number
    // formatting or parsing.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("report-render"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prepara una plantilla de informe y la guarda."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("plantilla"), QStringLiteral("La plantilla (.xml)."));
    parser.addPositionalArgument(QStringLiteral("salida"),
                                 QStringLiteral("Ficheros .pdf, .docx, .xlsx o .rtf."));
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Valores y datos (JSON)."),
                                  QStringLiteral("fichero"));
    const QCommandLineOption png(QStringLiteral("preview-png"), QStringLiteral("PNG de la vista previa."),
                                 QStringLiteral("fichero"));
    const QCommandLineOption page(QStringLiteral("page"),
                                  QStringLiteral("Página de la vista previa (desde 1)."), QStringLiteral("n"),
                                  QStringLiteral("1"));
    const QCommandLineOption zoom(QStringLiteral("zoom"),
                                  QStringLiteral("Zoom de la vista previa (1 = 100 %)."), QStringLiteral("z"),
                                  QStringLiteral("1"));
    const QCommandLineOption dump(QStringLiteral("dump"), QStringLiteral("Lista de lo maquetado (texto)."),
                                  QStringLiteral("fichero"));
    parser.addOptions({data, png, page, zoom, dump});
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    // A template is needed, plus at least one output file, unless --preview-png or --dump is
    // given. In that case the template alone is enough. Anything less prints the help and exits
    // with 2.
    if (args.isEmpty() || (args.size() < 2 && !parser.isSet(png) && !parser.isSet(dump))) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }

    try {
        tz::report::Report report(args.first());
        (parser.isSet(data) ? RenderJob::load(parser.value(data)) : RenderJob()).applyTo(report);
        tz::report::ReportDocument document = report.prepare();
        // Problems found while preparing are printed to stderr but do not stop the export, and
        // they do not change the exit code.
        for (const QString& problem : document.problems)
            std::fprintf(stderr, "%s\n", qPrintable(problem));
        for (const QString& output : args.mid(1))
            tz::report::exportDocument(document, formatFor(output), output);
        if (parser.isSet(dump))
            tz::sys::writeFileAtomically(parser.value(dump), layoutDump(document).toUtf8());
        // The page count goes to stdout, one number on its own line, so scripts can read it.
        std::printf("%d\n", document.pageCount());
        if (parser.isSet(png)) {
            // The document is moved into the preview. The exports and the dump above must come
            // first, because they read it.
            tz::ui::ReportPreview preview(std::move(document), nullptr, tz::ui::fullPreview());
            preview.resize(1000, 1200);
            preview.setZoom(parser.value(zoom).toDouble());
            // --page counts from 1, while the preview counts from 0, so --page 1 selects page 0.
            preview.setCurrentPage(parser.value(page).toInt() - 1);
            preview.show();
            // Runs pending events once so the window lays out and paints before grab() takes its
            // picture.
            QApplication::processEvents();
            if (!preview.grab().save(parser.value(png)))
                throw tz::Error(QStringLiteral("No se puede escribir %1.").arg(parser.value(png)));
        }
    } catch (const tz::Error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
