// The whole-school listing of a 1,000-student demo school, prepared as the listings window prepares
// it for the management: the statement over the current and former students, the rows in Spanish
// order and the laid-out pages. The goal is under a second.
#include "data/descifrado.h"
#include "data/schooldatabase.h"
#include "data/tdmdatospersonales.h"
#include "demo-school/demoschool.h"
#include "platform/zip/zip.h"
#include "students/listings/listingscope.h"
#include "students/listings/studentlistings.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <QDir>
#include <QTemporaryDir>

namespace {

// The demo school is built once: 1,000 generated students, the settings file exported through
// TIZANOVA_CONFIG, the encrypted package unpacked into Data, the school tables imported, and the
// director's personal data loaded.
struct School {
    QTemporaryDir dir;
    tz::demo::Summary summary;
    std::unique_ptr<TDMDatosPersonales> personal;
    QStringList groups;

    School() {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("demo"));
        options.students = 1000;
        summary = tz::demo::generate(options);
        // Set before the key is prepared and the database opened below, so those steps see the
        // generated settings.
        qputenv("TIZANOVA_CONFIG", summary.settingsFile.toUtf8());
        const QString data = dir.filePath(QStringLiteral("Data"));
        tz::zip::extractAll(summary.aesPackage, summary.secrets.aesPassword, data);
        descifrado::preparaClave();
        QDir().mkpath(dir.filePath(QStringLiteral("work")));
        const QSqlDatabase db = tz::data::SchoolDatabase::open(dir.filePath(QStringLiteral("work")));
        descifrado::importaDatosEscuela(data);
        personal = std::make_unique<TDMDatosPersonales>(db, data);
        (void)personal->cargaDatoPersonalesDirector(summary.directorDni, summary.schoolYear);
        namespace scope = tz::students::listingscope;
        // The groups come from the director's DNI and only the first four characters of the school
        // year; the listings below cover these groups.
        groups = scope::teacherGroups(db, personal.get(), QStringLiteral("A"), summary.directorDni,
                                      summary.schoolYear.left(4), scope::generalMode(db));
    }
};

void WholeSchoolListing(benchmark::State& state) {
    // Static, so the costly setup runs once per process, before any timed loop, and both arguments
    // share it.
    static School school;
    const tz::students::StudentListings listings(tz::data::SchoolDatabase::database(),
                                                 school.summary.schoolYear, school.groups,
                                                 school.personal.get());
    tz::students::ListingRequest request;
    // Argument 0 times the alphabetical listing, 1 the guardians' addresses.
    request.listing =
        state.range(0) == 0 ? tz::students::Listing::Alphabetical : tz::students::Listing::GuardiansAddresses;
    qsizetype rows = 0;
    int pages = 0;
    for (auto _ : state) {
        // Only preparing the documents is timed; the page count of the first document is kept for
        // the counter.
        const auto documents = listings.prepare(request);
        pages = documents.first().pageCount();
        benchmark::DoNotOptimize(pages);
    }
    // Rows are counted after the loop, outside the timed part.
    rows = listings.rows(request).size();
    state.counters["students"] = double(rows);
    state.counters["pages"] = pages;
}
BENCHMARK(WholeSchoolListing)
    ->ArgName("guardians")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace
