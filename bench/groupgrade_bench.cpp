// Reading and merging a group grade file against the school tables of a 5,000-student demo school
// (about 36,000 `eval` rows), imported as the start-up imports them. The group is made up for the
// purpose, so that one file can hold thousands of lines: real files hold a few hundred. Reading and
// merging must grow in step with the lines; the merge without the tables' indexes shows what each
// lookup costs when it scans the table.
#include "data/schooldatabase.h"
#include "demo-school/demoschool.h"
#include "evaluation/common/exchangetext.h"
#include "evaluation/common/groupgradefile.h"
#include "platform/db/database.h"
#include "platform/sys/files.h"
#include "platform/zip/zip.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;

namespace {

constexpr int kMostLines = 8000;

struct School {
    QTemporaryDir dir;
    QSqlDatabase db;
    GroupSelection selection;
    qint64 evalRows = 0;

    School() {
        tz::demo::Options options;
        options.outputFolder = dir.filePath(QStringLiteral("demo"));
        options.students = 5000;
        const tz::demo::Summary summary = tz::demo::generate(options);
        const QString dataFolder = dir.filePath(QStringLiteral("Data"));
        tz::zip::extractAll(summary.aesPackage, summary.secrets.aesPassword, dataFolder);
        QDir().mkpath(dir.filePath(QStringLiteral("work")));
        db = tz::data::SchoolDatabase::open(dir.filePath(QStringLiteral("work")));
        tz::data::SchoolDatabase::importSchoolTables(dataFolder);
        selection = {summary.schoolYear, QStringLiteral("P3Z"), QStringLiteral("P3"), QStringLiteral("F")};

        tz::db::Transaction transaction(db);
        for (int i = 0; i < kMostLines; ++i)
            tz::db::run(
                db,
                QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado) "
                               "VALUES (?, ?, ?, 'P', ?, ?, 'A')"),
                {numero(i), selection.anno, summary.centreCode, selection.curso, selection.grupo});
        transaction.commit();
        QSqlQuery count = tz::db::run(db, QStringLiteral("SELECT count(*) FROM eval"));
        count.next();
        evalRows = count.value(0).toLongLong();
    }

    static QString numero(int i) { return QStringLiteral("9%1").arg(i, 5, 10, QLatin1Char('0')); }

    // A file of `lines` students of the group, about 200 bytes a line as real ones.
    QByteArray file(int lines) const {
        QByteArray bytes;
        for (int i = 0; i < lines; ++i) {
            QByteArray line = "99000001;" + numero(i).toLatin1() + ";P;" + selection.anno.toLatin1() +
                              ";P3;F;" + "20/06/2024;;0;";
            for (int field = 9; field < 47; ++field)
                line += (field % 2 ? "SB;" : "ACS;");
            line += "P;Observaciones del tutor sobre el progreso del alumno;;;0;0;0;\r\n";
            bytes += line;
        }
        return bytes;
    }
};

School& school() {
    static School instance;
    return instance;
}

void ReadGroupFile(benchmark::State& state) {
    School& s = school();
    const QByteArray bytes = s.file(int(state.range(0)));
    const QString path = s.dir.filePath(QStringLiteral("lectura.csv"));
    tz::sys::writeFileAtomically(path, bytes);
    for (auto _ : state) {
        const GroupGradeFile::Contents contents = GroupGradeFile::read(path);
        benchmark::DoNotOptimize(contents.lines.size());
    }
    state.SetComplexityN(state.range(0));
    state.counters["bytes"] = double(bytes.size());
    state.counters["lines_per_second"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
// 8,000 lines are close to the largest file read (kMaxExchangeFileBytes).
BENCHMARK(ReadGroupFile)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(kMostLines)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The merge of a file whose rows `eval` already holds (every merge after the first).
void mergeBenchmark(benchmark::State& state) {
    School& s = school();
    const GroupGradeFile::Contents contents = GroupGradeFile::parse(s.file(int(state.range(0))));
    GroupGradeFile::actualizanotas(s.db, s.selection, contents, GroupGradeFile::Variant::Tutor);
    for (auto _ : state) {
        const GroupGradeFile::MergeResult merge =
            GroupGradeFile::actualizanotas(s.db, s.selection, contents, GroupGradeFile::Variant::Tutor);
        if (merge.merged != state.range(0))
            state.SkipWithError("not every line was merged");
    }
    state.SetComplexityN(state.range(0));
    state.counters["eval_rows"] = double(s.evalRows);
    state.counters["lines_per_second"] =
        benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void MergeGroupFile(benchmark::State& state) {
    mergeBenchmark(state);
}
BENCHMARK(MergeGroupFile)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(3000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// The same with the indexes of `eval` and `historia` dropped for the run.
void MergeGroupFileWithoutIndexes(benchmark::State& state) {
    School& s = school();
    QStringList names;
    QStringList created;
    QSqlQuery indexes =
        tz::db::run(s.db, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' "
                                         "AND tbl_name IN ('eval', 'historia') AND sql IS NOT NULL"));
    while (indexes.next()) {
        names.append(indexes.value(0).toString());
        created.append(indexes.value(1).toString());
    }
    indexes = QSqlQuery();
    for (const QString& name : names)
        tz::db::run(s.db, QStringLiteral("DROP INDEX %1").arg(tz::db::checkedIdentifier(name)));
    mergeBenchmark(state);
    for (const QString& sql : created)
        tz::db::run(s.db, sql);
}
BENCHMARK(MergeGroupFileWithoutIndexes)->Arg(3000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
