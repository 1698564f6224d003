// The start-up's import of the school tables of generated 1,000- and 5,000-student schools, the
// personal fields deciphered on the way, against a C floor program (bench/floor/import_floor.c)
// that reads the same .dbf files, converts the texts, deciphers with OpenSSL and inserts the same
// rows with the least work. Both run in each iteration, so the ratio holds under any machine load.
// A second benchmark imports the tables without deciphering and reports rows per second.
#include "data/appsettings.h"
#include "data/descifrado.h"
#include "data/schooldatabase.h"
#include "data/schooltables.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/zip/zip.h"
#include "support/generatedschool.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace {

struct School {
    QTemporaryDir dir;
    tz::bench::GeneratedSchool generated;
    QString unpacked;
    QString keyHex;
    QStringList enciphered; // table.field

    explicit School(int students) {
        generated = tz::bench::generateSchool(QStringLiteral(TZ_DEMO_SCHOOL),
                                              dir.filePath(QStringLiteral("demo")), students);
        qputenv("TIZANOVA_CONFIG", generated.settingsFile.toUtf8());
        unpacked = dir.filePath(QStringLiteral("unpacked"));
        tz::zip::extractAll(generated.aesPackage, tz::data::settings::packageAesPassword(), unpacked);
        keyHex = QString::fromLatin1(
            descifrado::derivaClave(tz::data::settings::fieldPassPhrase(), tz::data::settings::fieldSalt())
                .clave.toHex());
        for (const tz::data::EncipheredField& f : tz::data::encipheredFields())
            enciphered.append(f.table + u'.' + f.field);
    }
};

School& school(int students) {
    static std::map<int, std::unique_ptr<School>> schools;
    std::unique_ptr<School>& s = schools[students];
    if (!s)
        s = std::make_unique<School>(students);
    qputenv("TIZANOVA_CONFIG", s->generated.settingsFile.toUtf8());
    return *s;
}

void ImportAndDecipher(benchmark::State& state) {
    School& s = school(int(state.range(0)));
    descifrado::preparaClave(); // once per run, at the main window's creation
    double ours = 0;
    double floor = 0;
    qint64 rows = 0;
    qint64 floorRows = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        QTemporaryDir work;
        tz::data::SchoolDatabase::open(work.path());
        timer.start();
        const descifrado::Importacion import = descifrado::importaDatosEscuela(s.unpacked);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        tz::data::SchoolDatabase::close();
        rows = import.tablas.rows;

        const tz::bench::ChildRun run = tz::bench::runChild(
            QStringList{QStringLiteral(TZ_IMPORT_FLOOR), s.unpacked, s.keyHex} + s.enciphered);
        const QStringList printed = QString::fromLatin1(run.output).split(u' ');
        floor += printed.value(0).toDouble() / 1e3;
        floorRows = printed.value(1).trimmed().toLongLong();
        ours += seconds;
        state.SetIterationTime(seconds);
        if (import.recuento.fallidos() != 0)
            state.SkipWithError("some values did not decipher");
    }
    const double n = double(state.iterations());
    state.counters["rows"] = double(rows);
    state.counters["floor_rows"] = double(floorRows);
    state.counters["ours_ms"] = ours / n * 1e3;
    state.counters["floor_ms"] = floor / n * 1e3;
    state.counters["ours_per_floor"] = ours / floor;
}
BENCHMARK(ImportAndDecipher)
    ->Arg(1000)
    ->Arg(5000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void ImportSchoolTables(benchmark::State& state) {
    School& s = school(int(state.range(0)));
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlDatabase db = tz::db::openInMemory(QStringLiteral("bench"));
        for (const tz::data::TableLayout& table : tz::data::schoolTableLayouts())
            rows += tz::db::importDbf(db, tz::dbf::findTable(s.unpacked, table.file), table.name);
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("bench"));
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(ImportSchoolTables)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
