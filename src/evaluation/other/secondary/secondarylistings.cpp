/*
 * Builds the two printed listings of the secondary windows from the grid. Each one fills report
 * row sets from the grid rows in grid order and loads its template through templatePath. It binds
 * the datasets under the names the template reads, sets the shared header variables and returns
 * the prepared document.
 */
#include "secondarylistings.h"

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/other/secondary/secondarysubjects.h"
#include "platform/report/report.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

namespace tz::evaluation::secondary {

namespace {

// These header variables are shared by both listings; the subject listing adds `area` and
// `materia` after them.
void setVariables(tz::report::Report& report, const ListingValues& values) {
    report.setVariable(QStringLiteral("grupo"), values.grupo);
    report.setVariable(QStringLiteral("curso"), values.curso);
    report.setVariable(QStringLiteral("anno"), values.anno);
    report.setVariable(QStringLiteral("evaluacion"), values.evaluacion);
    report.setVariable(QStringLiteral("tutor"), values.tutor);
}

} // namespace

tz::report::ReportDocument listadoMateria(const GradeGridModel& grid, const ListingValues& values) {
    // listingSubject gives the subject title and the grid fields of its grade and measure. An
    // empty field prints an empty cell for every student instead of reading the grid.
    const ListingSubject subject = listingSubject(values.area);
    tz::report::RowSet rows({QStringLiteral("alumno"), QStringLiteral("nota"), QStringLiteral("medida")});
    for (int row = 0; row < grid.rowCount(); ++row) {
        rows.addRow({grid.rowAt(row).name,
                     subject.grade.isEmpty() ? QString() : grid.value(row, subject.grade),
                     subject.measure.isEmpty() ? QString() : grid.value(row, subject.measure)});
    }
    tz::report::Report report(tz::report::templatePath(QStringLiteral("evaluation/secondary/listado1")));
    // The dataset names must match the ones the template refers to.
    report.setDataset(QStringLiteral("frxDBlis1"), std::move(rows));
    setVariables(report, values);
    report.setVariable(QStringLiteral("area"), values.area);
    report.setVariable(QStringLiteral("materia"), subject.title);
    return report.prepare();
}

tz::report::ReportDocument listadoObservaciones(const GradeGridModel& grid,
                                                const QList<SecondaryObservations::Observation>& catalogo,
                                                const ListingValues& values) {
    // The student set has "alumno" followed by obs1 to obs4, so it holds the codes themselves. The
    // catalogue goes in a separate CODIGO/TEXTO set.
    QStringList names{QStringLiteral("alumno")};
    names += SecondaryObservations::fields();
    tz::report::RowSet students(names);
    for (int row = 0; row < grid.rowCount(); ++row) {
        QVariantList line{grid.rowAt(row).name};
        for (const QString& field : SecondaryObservations::fields())
            line.append(grid.value(row, field));
        students.addRow(line);
    }
    tz::report::RowSet texts({QStringLiteral("CODIGO"), QStringLiteral("TEXTO")});
    for (const SecondaryObservations::Observation& observation : catalogo)
        texts.addRow({observation.codigo, observation.texto});

    tz::report::Report report(
        tz::report::templatePath(QStringLiteral("evaluation/secondary/listado1observaciones")));
    report.setDataset(QStringLiteral("frxDBAlumnos"), std::move(students));
    report.setDataset(QStringLiteral("frxDBlis2"), std::move(texts));
    setVariables(report, values);
    return report.prepare();
}

} // namespace tz::evaluation::secondary
