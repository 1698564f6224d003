#include "reporthubparts.h"

#include "competenceeditor.h"
#include "singletexteditor.h"
#include "tfrmtexto1.h"

#include <QLabel>
#include <QTableWidget>

namespace tz::stagereports {

const QStringList& reportCourseCodes() {
    static const QStringList codes{QStringLiteral("P1"), QStringLiteral("P2"), QStringLiteral("P3"),
                                   QStringLiteral("P4"), QStringLiteral("P5"), QStringLiteral("P6")};
    return codes;
}

std::unique_ptr<QDialog> sectionEditor(const QSqlDatabase& report, ReportSection section, bool stage,
                                       const SectionStudent& student, QWidget* parent) {
    switch (section) {
    case ReportSection::Evolucion:
        return std::make_unique<TFrmTexto1>(report, student, parent);
    case ReportSection::Medidas:
        return std::make_unique<SingleTextEditor>(
            report, stage ? SingleText::StageMeasures : SingleText::CycleMeasures, student, parent);
    case ReportSection::OtrosAspectos:
        return std::make_unique<SingleTextEditor>(report, SingleText::OtherAspects, student, parent);
    case ReportSection::Competencias:
        break;
    }
    return std::make_unique<CompetenceEditor>(
        report, stage ? CompetenceReport::Stage : CompetenceReport::Cycle, student, parent);
}

void showStudents(QTableWidget* grid, QLabel* empty, const QList<ReportStudent>& students) {
    grid->setRowCount(int(students.size()));
    for (int r = 0; r < students.size(); ++r)
        grid->setItem(r, 0, new QTableWidgetItem(students.at(r).alu));
    if (!students.isEmpty())
        grid->setCurrentCell(0, 0);
    empty->setVisible(students.isEmpty());
}

} // namespace tz::stagereports
