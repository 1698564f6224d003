// What one edit of a 30-student group's end-of-stage report file costs once it is committed: the
// section editor's save (one transaction) and the file written back enciphered and flushed to disk,
// as the report hub's editors do for every "GRABAR". The file is filled as a tutor leaves it at the
// end of the year: every student with the eight stage competences, the measures, the evolution texts
// and the other relevant aspects written out. A second figure is the same edit on a plain SQLite file
// in rollback-journal mode (what the file was before it was kept enciphered), and a third the opening
// of the enciphered file.
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "stagereports/groupreportfile.h"
#include "stagereports/reportsections.h"
#include "stagereports/tdminfotapa.h"

#include <benchmark/benchmark.h>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using tz::stagereports::CompetenceReport;
using tz::stagereports::SingleText;

constexpr int kStudents = 30;
const QString kAnno = QStringLiteral("2026");

QString numero(int i) {
    return QStringLiteral("1%1").arg(i, 5, 10, QLatin1Char('0'));
}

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

void fill(const QSqlDatabase& db) {
    tz::db::Transaction transaction(db);
    for (int i = 0; i < kStudents; ++i) {
        tz::db::run(db,
                    QStringLiteral("INSERT OR REPLACE INTO alumnos (numero, anno, alu, curso, grupo) "
                                   "VALUES (?, ?, ?, 'P6', 'P6A')"),
                    {numero(i), kAnno, QStringLiteral("Apellido%1 Segundo%1, Nombre%1").arg(i)});
        QStringList competences;
        for (int c = 0; c < 8; ++c)
            competences.append(prose(i + c, 900));
        tz::stagereports::saveCompetenceTexts(db, CompetenceReport::Stage, kAnno, numero(i), competences);
        tz::stagereports::ensureSingleText(db, SingleText::StageMeasures, kAnno, numero(i));
        tz::stagereports::saveSingleText(db, SingleText::StageMeasures, kAnno, numero(i), prose(i, 2400));
        tz::stagereports::ensureSingleText(db, SingleText::OtherAspects, kAnno, numero(i));
        tz::stagereports::saveSingleText(db, SingleText::OtherAspects, kAnno, numero(i), prose(i, 2400));
        for (const char* codi : {"1", "2", "3"}) {
            tz::stagereports::addEvolutionText(db, kAnno, numero(i), QString::fromLatin1(codi));
            tz::stagereports::saveEvolutionText(db, kAnno, numero(i), QString::fromLatin1(codi),
                                                prose(i, 200));
        }
    }
    transaction.commit();
}

// The competence editor's "GRABAR" for one student: one transaction.
void edit(const QSqlDatabase& db, int n) {
    QStringList competences;
    for (int c = 0; c < 8; ++c)
        competences.append(prose(n + c, 900));
    tz::stagereports::saveCompetenceTexts(db, CompetenceReport::Stage, kAnno, numero(n % kStudents),
                                          competences);
}

void BM_EditCommitEnciphered(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS"));
    tz::stagereports::TDMinfotapa dm;
    dm.open(path);
    fill(dm.database());
    int n = 0;
    for (auto _ : state)
        edit(dm.database(), ++n);
    state.counters["file_KiB"] = double(QFileInfo(path).size()) / 1024.0;
}
BENCHMARK(BM_EditCommitEnciphered)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EditCommitPlainFile(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("INFOR_P6A.sqlite"));
    {
        const QSqlDatabase db = tz::db::openFile(path, QStringLiteral("plano"));
        tz::stagereports::createSchema(db, path);
        fill(db);
        int n = 0;
        for (auto _ : state)
            edit(db, ++n);
        state.counters["file_KiB"] = double(QFileInfo(path).size()) / 1024.0;
    }
    tz::db::close(QStringLiteral("plano"));
}
BENCHMARK(BM_EditCommitPlainFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OpenEnciphered(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("inforgrupo6/INFOR_P6A.ABS"));
    {
        tz::stagereports::TDMinfotapa dm;
        dm.open(path);
        fill(dm.database());
    }
    for (auto _ : state) {
        tz::stagereports::TDMinfotapa dm;
        dm.open(path);
    }
}
BENCHMARK(BM_OpenEnciphered)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
