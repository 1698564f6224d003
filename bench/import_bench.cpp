// Imports every table of a 1,000-student demo school from its .dbf files into an in-memory SQLite
// database, as the start-up does after the download. Reports rows per second.
#include "data/schooltables.h"
#include "demo-school/demoschool.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/zip/zip.h"

#include <benchmark/benchmark.h>
#include <QTemporaryDir>

namespace {

struct School {
    QTemporaryDir dir;
    QString dataFolder;

    School() {
        tz::demo::Options options;
        options.outputFolder = dir.path();
        options.students = 1000;
        const tz::demo::Summary summary = tz::demo::generate(options);
        dataFolder = dir.filePath(QStringLiteral("unpacked"));
        tz::zip::extractAll(summary.aesPackage, summary.secrets.aesPassword, dataFolder);
    }
};

void ImportSchoolTables(benchmark::State& state) {
    static School school;
    qint64 rows = 0;
    for (auto _ : state) {
        QSqlDatabase db = tz::db::openInMemory(QStringLiteral("bench"));
        for (const tz::data::TableLayout& table : tz::data::schoolTableLayouts())
            rows += tz::db::importDbf(db, tz::dbf::findTable(school.dataFolder, table.file), table.name);
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("bench"));
    }
    state.counters["rows_per_second"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
    state.counters["rows"] = double(rows) / double(state.iterations());
}
BENCHMARK(ImportSchoolTables)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
