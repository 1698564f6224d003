// What one edit of an end-of-stage report file costs once it is committed: the section editor's save
// (one transaction) and the file written back enciphered and flushed to disk, as the report hub's
// editors do for every "GRABAR". The files are filled as tutors leave them at the end of the year:
// every student with the eight stage competences, the measures, the evolution texts and the other
// relevant aspects written out.
//
// Two files (argument 0 and 1): a 30-student group's file, and the school-wide file of the year-6
// pupils of a 5,000-pupil demo school (about 450 pupils, an image of several megabytes), which the
// local report window edits straight. For each: the commit as the window's thread sees it (the group's
// file is written before the commit returns; the school-wide one in the background, a later commit
// replacing a pending one), the same commit until the file on disk holds it, and the opening of the
// file. Beside them, in the same run, the floor: the same edit committed to a plain SQLite file in
// rollback-journal mode (what the file was before it was kept enciphered), and the plain file's
// opening with SQLite's quick check of it (what our opening checks after deciphering).
#include "demo-school/demorandom.h"
#include "demo-school/schoolbuilder.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "stagereports/groupreportfile.h"
#include "stagereports/reportsections.h"
#include "stagereports/tdminfotapa.h"
#include "support/pairedruns.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <vector>

namespace {

using tz::stagereports::CompetenceReport;
using tz::stagereports::SingleText;

const QString kAnno = QStringLiteral("2026");

struct Pupil {
    QString numero;
    QString name;
};

QString prose(int i, int length) {
    const QString sentence =
        QStringLiteral(
            "El alumno %1 muestra interés, participa en clase y progresa adecuadamente en lectura. ")
            .arg(i);
    QString text;
    while (text.size() < length)
        text += sentence;
    return text.left(length);
}

QList<Pupil> groupPupils() {
    QList<Pupil> pupils;
    for (int i = 0; i < 30; ++i)
        pupils.append({QStringLiteral("1%1").arg(i, 5, 10, QLatin1Char('0')),
                       QStringLiteral("Apellido%1 Segundo%1, Nombre%1").arg(i)});
    return pupils;
}

// The year-6 pupils of the current year of a demo school of `students`, with enrolment "A" or "F".
QList<Pupil> sixthYearPupils(int students) {
    tz::demo::DemoRandom random(1);
    const tz::demo::BuiltSchool school = tz::demo::buildSchool(students, random);
    const QString name = QStringLiteral("reportfile_bench_school");
    QList<Pupil> pupils;
    {
        const QSqlDatabase db = tz::db::openInMemory(name);
        tz::db::importTable(db, school.tables.value(QStringLiteral("Alumnos.dbf")),
                            QStringLiteral("alumnos"));
        tz::db::importTable(db, school.tables.value(QStringLiteral("historia.dbf")),
                            QStringLiteral("historia"));
        QSqlQuery q = tz::db::run(
            db,
            QStringLiteral("SELECT h.numero, a.ape1 || ' ' || a.ape2 || ', ' || a.nomb FROM historia h "
                           "JOIN alumnos a ON a.numero = h.numero WHERE h.anno = ? AND h.curso = 'P6' "
                           "AND h.estado IN ('A', 'F') ORDER BY h.numero"),
            {school.schoolYear});
        while (q.next())
            pupils.append({q.value(0).toString(), q.value(1).toString()});
    }
    tz::db::close(name);
    return pupils;
}

const QList<Pupil>& schoolWidePupils() {
    static const QList<Pupil> pupils = sixthYearPupils(5000);
    return pupils;
}

// The same at a 10,000-pupil school (about 900 pupils).
const QList<Pupil>& largeSchoolWidePupils() {
    static const QList<Pupil> pupils = sixthYearPupils(10000);
    return pupils;
}

void fill(const QSqlDatabase& db, const QList<Pupil>& pupils) {
    tz::db::Transaction transaction(db);
    for (int i = 0; i < pupils.size(); ++i) {
        const QString& numero = pupils.at(i).numero;
        tz::db::run(db,
                    QStringLiteral("INSERT OR REPLACE INTO alumnos (numero, anno, alu, curso, grupo) "
                                   "VALUES (?, ?, ?, 'P6', 'P6A')"),
                    {numero, kAnno, pupils.at(i).name});
        QStringList competences;
        for (int c = 0; c < 8; ++c)
            competences.append(prose(i + c, 900));
        tz::stagereports::saveCompetenceTexts(db, CompetenceReport::Stage, kAnno, numero, competences);
        tz::stagereports::ensureSingleText(db, SingleText::StageMeasures, kAnno, numero);
        tz::stagereports::saveSingleText(db, SingleText::StageMeasures, kAnno, numero, prose(i, 2400));
        tz::stagereports::ensureSingleText(db, SingleText::OtherAspects, kAnno, numero);
        tz::stagereports::saveSingleText(db, SingleText::OtherAspects, kAnno, numero, prose(i, 2400));
        for (const char* codi : {"1", "2", "3"}) {
            tz::stagereports::addEvolutionText(db, kAnno, numero, QString::fromLatin1(codi));
            tz::stagereports::saveEvolutionText(db, kAnno, numero, QString::fromLatin1(codi), prose(i, 200));
        }
    }
    transaction.commit();
}

// The competence editor's "GRABAR" for one student: one transaction.
void edit(const QSqlDatabase& db, const QList<Pupil>& pupils, int n) {
    QStringList competences;
    for (int c = 0; c < 8; ++c)
        competences.append(prose(n + c, 900));
    tz::stagereports::saveCompetenceTexts(db, CompetenceReport::Stage, kAnno,
                                          pupils.at(n % pupils.size()).numero, competences);
}

const QList<Pupil>& pupilsOf(const benchmark::State& state) {
    static const QList<Pupil> group = groupPupils();
    return state.range(0) == 0 ? group : state.range(0) == 1 ? schoolWidePupils() : largeSchoolWidePupils();
}

QString fileOf(const QTemporaryDir& folder, const benchmark::State& state) {
    return folder.filePath(state.range(0) == 0 ? QStringLiteral("inforgrupo6/INFOR_P6A.ABS")
                                               : QStringLiteral("INFOR6TODOS.ABS"));
}

void counters(benchmark::State& state, const QString& path) {
    state.counters["pupils"] = double(pupilsOf(state).size());
    state.counters["file_MiB"] = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
}

// The commit as the window's thread sees it; the file is written in the background meanwhile.
void BM_EditCommit(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = fileOf(folder, state);
    tz::stagereports::TDMinfotapa dm;
    dm.open(path);
    fill(dm.database(), pupilsOf(state));
    tz::db::EncryptedDatabase::flush(path);
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        edit(dm.database(), pupilsOf(state), ++n);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    tz::db::EncryptedDatabase::flush(path);
    counters(state, path);
}
BENCHMARK(BM_EditCommit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// The same commit until the file on disk holds it.
void BM_EditCommitWritten(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = fileOf(folder, state);
    tz::stagereports::TDMinfotapa dm;
    dm.open(path);
    fill(dm.database(), pupilsOf(state));
    tz::db::EncryptedDatabase::flush(path);
    int n = 0;
    for (auto _ : state) {
        edit(dm.database(), pupilsOf(state), ++n);
        tz::db::EncryptedDatabase::flush(path);
    }
    counters(state, path);
}
BENCHMARK(BM_EditCommitWritten)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The same database as a plain SQLite file in rollback-journal mode, filled.
QString filledPlainFile(const QTemporaryDir& folder, const benchmark::State& state) {
    const QString path = folder.filePath(QStringLiteral("plano.sqlite"));
    {
        const QSqlDatabase db = tz::db::openFile(path, QStringLiteral("plano"));
        tz::stagereports::createSchema(db, path);
        fill(db, pupilsOf(state));
    }
    tz::db::close(QStringLiteral("plano"));
    return path;
}

// The floor: the same edit on a plain file in rollback-journal mode, flushed to disk by SQLite.
void BM_EditCommitPlainFile(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = filledPlainFile(folder, state);
    {
        const QSqlDatabase db = tz::db::openFile(path, QStringLiteral("plano"));
        int n = 0;
        for (auto _ : state)
            edit(db, pupilsOf(state), ++n);
    }
    tz::db::close(QStringLiteral("plano"));
    counters(state, path);
}
BENCHMARK(BM_EditCommitPlainFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Opening the enciphered file as a window does: deciphered into memory, checked, its layout made sure of.
void BM_Open(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = fileOf(folder, state);
    {
        tz::stagereports::TDMinfotapa dm;
        dm.open(path);
        fill(dm.database(), pupilsOf(state));
    }
    for (auto _ : state) {
        tz::stagereports::TDMinfotapa dm;
        dm.open(path);
    }
    counters(state, path);
}
BENCHMARK(BM_Open)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The floor of the opening: the same database as a plain file, opened and quick-checked by SQLite.
void BM_OpenPlainFile(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = filledPlainFile(folder, state);
    for (auto _ : state) {
        {
            const QSqlDatabase db = tz::db::openFile(path, QStringLiteral("plano"));
            QSqlQuery check = tz::db::run(db, QStringLiteral("PRAGMA quick_check"));
            check.next();
        }
        tz::db::close(QStringLiteral("plano"));
    }
    counters(state, path);
}
BENCHMARK(BM_OpenPlainFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The first opening in a program just started: open_report_file (support/openreportfile.cpp) opens
// the enciphered file as a window does, in a fresh process of its own, and ends. The floor, in turns
// with it: `sqlite3` opening the same database as a plain file and quick-checking it, a fresh process
// too. Both are timed as whole processes, from the fork to the exit, through the same measuring
// process (support/childprocess.h); the ratio pair by pair. Argument 2 is the school-wide file of a
// 10,000-pupil demo school (about 900 pupils).
void BM_OpenFreshProcess(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = fileOf(folder, state);
    {
        tz::stagereports::TDMinfotapa dm;
        dm.open(path);
        fill(dm.database(), pupilsOf(state));
    }
    const QString plain = filledPlainFile(folder, state);
    const QString self = QCoreApplication::applicationFilePath();
    const QString peak = folder.filePath(QStringLiteral("peak"));
    tz::bench::PairedRuns runs;
    double oursOpening = 0;
    for (auto _ : state) {
        const auto runOurs = [&] {
            return tz::bench::runMeasured(self, peak, {QStringLiteral(TZ_OPEN_REPORT_FILE), path});
        };
        const auto runFloor = [&] {
            return tz::bench::runMeasured(self, peak,
                                          {QStringLiteral("sqlite3"), QStringLiteral("-readonly"), plain,
                                           QStringLiteral("PRAGMA quick_check")});
        };
        const auto [oursRun, floorRun] = runs.run(runOurs, runFloor);
        if (floorRun.output.trimmed() != "ok")
            throw std::runtime_error("the plain file did not pass its quick check");
        oursOpening += oursRun.output.trimmed().toDouble();
        state.SetIterationTime(oursRun.seconds);
    }
    runs.report(state, "floor");
    // The opening alone, inside the process.
    state.counters["ours_opening_ms"] = oursOpening / double(state.iterations()) * 1e3;
    counters(state, path);
}
BENCHMARK(BM_OpenFreshProcess)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
