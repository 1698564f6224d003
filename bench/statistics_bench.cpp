// The whole school's results statistics of one evaluation on a 1,000-student demo school, as the
// program holds it after the start-up (tables imported, personal data loaded for the management):
// the pass/fail tallies of every course, the grade distributions of the primary and the secondary
// courses with the three reports laid out, and the evaluation sheet of every primary and secondary
// group. The goal is under a second; the program prints the figure.
#include "data/appsettings.h"
#include "data/descifrado.h"
#include "data/schooldatabase.h"
#include "data/tdmdatospersonales.h"
#include "platform/db/database.h"
#include "platform/report/reportdocument.h"
#include "platform/zip/zip.h"
#include "statistics/evaluationsheet.h"
#include "statistics/resultstatistics.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using namespace tz::statistics;

struct School {
    QTemporaryDir dir;
    QString year;
    std::unique_ptr<TDMDatosPersonales> personal;
    QList<SheetRequest> groups;

    School() {
        QProcess demo;
        demo.start(QStringLiteral(TZ_DEMO_SCHOOL),
                   {QStringLiteral("--out"), dir.filePath(QStringLiteral("demo")),
                    QStringLiteral("--students"), QStringLiteral("1000")});
        demo.waitForFinished(-1);
        const QString out = QString::fromUtf8(demo.readAllStandardOutput());
        year = QRegularExpression(QStringLiteral("curso (\\d{4}/\\d{4})")).match(out).captured(1);
        const QString directorDni =
            QRegularExpression(QStringLiteral("DNI del director: (\\S+)")).match(out).captured(1);
        qputenv("TIZANOVA_CONFIG", dir.filePath(QStringLiteral("demo/tizanova.conf")).toUtf8());
        const QString data = dir.filePath(QStringLiteral("Data"));
        const QString package =
            QRegularExpression(QStringLiteral("Paquetes: .*, (\\S+\\.enc)")).match(out).captured(1);
        tz::zip::extractAll(package, tz::data::settings::packageAesPassword(), data);
        descifrado::preparaClave();
        const QString work = dir.filePath(QStringLiteral("work"));
        QDir().mkpath(work);
        tz::data::SchoolDatabase::open(work);
        descifrado::importaDatosEscuela(data);
        personal = std::make_unique<TDMDatosPersonales>(tz::data::SchoolDatabase::database(), data);
        const QStringList failures = personal->cargaDatoPersonalesDirector(directorDni, year);
        if (!failures.isEmpty())
            std::fprintf(stderr, "%s\n", failures.join(u'\n').toLocal8Bit().constData());
        QSqlQuery q =
            tz::db::run(db(),
                        QStringLiteral("SELECT DISTINCT grupo, curso FROM historia WHERE anno = ? "
                                       "AND substr(curso, 1, 1) IN ('P', 'S') ORDER BY grupo, curso"),
                        {year});
        while (q.next())
            groups.append({year, q.value(0).toString(), q.value(1).toString(), QStringLiteral("1"), {}});
    }

    static QSqlDatabase db() { return tz::data::SchoolDatabase::database(); }
};

// Everything the statistics windows compute for the school, once.
int wholeSchool(const School& school) {
    const QSqlDatabase db = School::db();
    const bool libre = libreConfiguracion(db, false);
    const QList<ResultRow> tallies = aprobadosSuspensos(db, school.year, QStringLiteral("1"), libre);
    const Distribution distribution = distribucionPrimaria(db, school.year, QStringLiteral("1"), libre,
                                                           cursosPrimaria(db, school.year).cursos);
    const SecondaryDistribution secondary =
        distribucionSecundaria(db, school.year, QStringLiteral("1"), cursosSecundaria(db, school.year));
    int pages = informeAprobados(tallies, QStringLiteral("1")).pageCount() +
                informeDistribucion(distribution.rows, QStringLiteral("1")).pageCount() +
                informeDistribucionSecundaria(secondary.rows, QStringLiteral("1")).pageCount();
    int rows = 0;
    for (const SheetRequest& group : school.groups)
        rows += int(cargaSabana(db, group).rows.size());
    return pages + rows;
}

void WholeSchoolStatistics(benchmark::State& state) {
    static School school;
    int produced = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(produced = wholeSchool(school));
    state.counters["groups"] = double(school.groups.size());
    state.counters["pages_and_rows"] = produced;

    static bool printed = false; // the library runs this function more than once
    if (printed)
        return;
    printed = true;
    QElapsedTimer timer;
    timer.start();
    wholeSchool(school);
    std::printf(
        "Estadísticas de todo el centro (1.000 alumnos, %d grupos): %lld ms (objetivo: menos de 1.000 ms)\n",
        int(school.groups.size()), static_cast<long long>(timer.elapsed()));
}
BENCHMARK(WholeSchoolStatistics)->Unit(benchmark::kMillisecond);

} // namespace
