/*
 * Copies the final key-competence grades from a group's competence file into the school table
 * vdrcompete4. fileName() names the file from the request, with evaluation "F". merge() reads that
 * file and upserts one row per line, keyed on student number, year, course and evaluation.
 */
#include "competencemerge.h"

#include "data/rutinas.h"
#include "evaluation/other/competences/competencefile.h"
#include "platform/db/database.h"

namespace tz::stagereports {

using namespace Qt::StringLiterals;

QString CompetenceMerge::fileName(const StageReportRequest& request) {
    return competences::CompetenceFile::archivoCompetencias(
        {request.schoolYear, request.group, request.course, u"F"_s});
}

int CompetenceMerge::merge(const QSqlDatabase& school, const QString& path,
                           const StageReportRequest& request) {
    const competences::CompetenceFile::Read file = competences::CompetenceFile::read(path);
    // A course that leyCurso() does not place under law "6", for the request's start year, merges
    // nothing even when the file has lines.
    if (file.lines.isEmpty() || rutinas::leyCurso(request.course, request.startYear()) != u"6")
        return 0;
    db::Transaction transaction(school);
    for (const competences::CompetenceLine& line : file.lines) {
        QVariantMap grades;
        for (int i = 0; i < competences::CompetenceFile::kCompetences; ++i)
            grades.insert(u"C"_s + QString::number(i + 1), line.grades.value(i));
        db::upsert(school, u"vdrcompete4"_s,
                   {{u"numero"_s, line.numero},
                    {u"anno"_s, line.anno},
                    {u"curso"_s, line.curso},
                    {u"eval"_s, u"F"_s}},
                   grades);
    }
    transaction.commit();
    return int(file.lines.size());
}

} // namespace tz::stagereports
