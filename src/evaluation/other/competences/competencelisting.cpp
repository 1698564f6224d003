/*
 * Turns the loaded competence grid into a prepared report. Each grid row becomes one dataset row
 * holding the student's name, the evaluation passed in and the value of every competence field.
 * The group goes to the template as the variable `grupito`.
 */
#include "competencelisting.h"

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/other/competences/competencefile.h"
#include "evaluation/other/competences/competencegrades.h"
#include "platform/report/report.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

namespace tz::competences {

tz::report::ReportDocument listadoCompetencias(const tz::evaluation::GradeGridModel& grid,
                                               const QString& grupo, const QString& evaluacion) {
    // The dataset's column names must match the fields the template reads: "alumno", "eval", then
    // "c1" onward.
    QStringList names{QStringLiteral("alumno"), QStringLiteral("eval")};
    for (int i = 1; i <= CompetenceFile::kCompetences; ++i)
        names.append(CompetenceGrades::field(i));
    tz::report::RowSet rows(names);
    for (int row = 0; row < grid.rowCount(); ++row) {
        // The same evaluation text is repeated on every line, so the template can print it per
        // student.
        QVariantList line{grid.rowAt(row).name, evaluacion};
        for (int i = 1; i <= CompetenceFile::kCompetences; ++i)
            line.append(grid.value(row, CompetenceGrades::field(i)));
        rows.addRow(line);
    }
    tz::report::Report report(tz::report::templatePath(QStringLiteral("evaluation/listadocompetencias")));
    report.setDataset(QStringLiteral("competencias"), std::move(rows));
    report.setVariable(QStringLiteral("grupito"), grupo);
    return report.prepare();
}

} // namespace tz::competences
