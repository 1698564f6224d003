/*
 * Gathers what the plan models print and turns it into a report. The helpers read the student's
 * details, the signature line and the active teachers from the school database, and they map saved
 * area rows to printable pages. preparePlanReport() loads the template for the plan type, sets
 * every section, student and area variable, and hides unfinished area pages of recovery plans.
 * exportPlanReport() writes the prepared document into a folder.
 */
#include "planreport.h"

#include "data/rutinas.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/templatelocator.h"

#include <QDir>
#include <QSqlRecord>

namespace tz::supportplans::editor {

namespace {

// Each field is trimmed and the fields are joined with single spaces, so an empty field leaves a
// double space: "Ruiz", "", "Ana" gives "Ruiz  Ana".
QString joined(const QSqlRecord& row, std::initializer_list<const char*> fields) {
    QStringList parts;
    for (const char* field : fields)
        parts << row.value(QLatin1String(field)).toString().trimmed();
    return parts.join(u' ');
}

QString birthDate(const QVariant& value) {
    // A date value is formatted directly. Text is parsed as ISO from its first ten characters, so
    // "2010-03-05 00:00:00" gives "05/03/2010". Anything that fails to parse is returned as it
    // stands.
    const QDate date = value.typeId() == QMetaType::QDate
                           ? value.toDate()
                           : QDate::fromString(value.toString().left(10), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : value.toString();
}

} // namespace

StudentDetails studentDetails(const QSqlDatabase& school, const QString& numero) {
    QSqlQuery query = db::run(school, QStringLiteral("SELECT * FROM alumnos WHERE numero = ?"), {numero});
    StudentDetails details;
    // An unknown student number yields empty details rather than an error.
    if (!query.next())
        return details;
    const QSqlRecord row = query.record();
    details.telefono = row.value(QStringLiteral("tfno")).toString().trimmed();
    details.fecha = birthDate(row.value(QStringLiteral("f_naci")));
    details.tutor1 = joined(row, {"ap1_pad", "ap2_pad", "nom_pad"});
    details.tutor2 = joined(row, {"ap1_mad", "ap2_mad", "nom_mad"});
    return details;
}

QString signaturePlace(const QSqlDatabase& school, const QDate& today) {
    QSqlQuery centre = db::run(school, QStringLiteral("SELECT loca FROM d_gene LIMIT 1"));
    // Without a row in d_gene the locality is empty, and the line still carries the long date.
    const QString locality = centre.next() ? centre.value(0).toString().trimmed() : QString();
    return QStringLiteral("En  ") + locality + QStringLiteral("  a   ") + rutinas::fechaLarga(today);
}

QList<Teacher> activeTeachers(const QSqlDatabase& school) {
    // The name is built in SQL so the alias can be sorted with the Spanish collation; the DNI is
    // trimmed afterwards so that it matches stored DNIs.
    QSqlQuery rows = db::run(
        school, QStringLiteral("SELECT trim(ape1) || ' ' || trim(ape2) || ', ' || trim(nomb) AS profe, dni "
                               "FROM profesores WHERE estado = 'A' ORDER BY profe COLLATE %1")
                    .arg(QLatin1String(db::kSpanishCollation)));
    QList<Teacher> teachers;
    while (rows.next())
        teachers.append({rows.value(0).toString(), rows.value(1).toString().trimmed()});
    return teachers;
}

QString teacherName(const QList<Teacher>& teachers, const QString& dni) {
    // This is a linear search, so the first teacher with that DNI wins.
    for (const Teacher& teacher : teachers)
        if (teacher.dni == dni)
            return teacher.name;
    return dni;
}

std::array<AreaPlan, kAreaSlots> areaPagesOf(const QList<AreaPlan>& saved, const QList<Teacher>& teachers) {
    std::array<AreaPlan, kAreaSlots> pages;
    // Rows past the eighth are ignored; when fewer than eight are saved, the remaining pages stay
    // default-empty.
    for (int i = 0; i < kAreaSlots && i < saved.size(); ++i) {
        const AreaPlan& area = saved.at(i);
        pages[size_t(i)] = {area.materia, area.plan, teacherName(teachers, area.profesor)};
    }
    return pages;
}

report::ReportDocument preparePlanReport(const PlanReportValues& values) {
    const QString name = reportTemplateName(values.tipo);
    if (name.isEmpty())
        throw Error(QStringLiteral("El tipo de plan «%1» no tiene modelo de impresión.").arg(values.tipo));
    report::Report model(report::templatePath(name));
    // The order follows Sections: section i on screen feeds the template variable at position i.
    static const char* const sectionNames[kSectionCount] = {
        "trayectoria", "caracteristicas", "circunstancias", "necesidades", "otra",
        "plan",        "areasobjeto",     "seguimiento"};
    for (int i = 0; i < kSectionCount; ++i)
        model.setVariable(QLatin1String(sectionNames[i]), values.sections[size_t(i)].trimmed());
    model.setVariable(QStringLiteral("fechafirma"), values.fechafirma);
    model.setVariable(QStringLiteral("anno"), values.anno);
    model.setVariable(QStringLiteral("annoaca"), values.annoaca);
    model.setVariable(QStringLiteral("apellidos"), values.apellidos);
    model.setVariable(QStringLiteral("telefono"), values.telefono);
    model.setVariable(QStringLiteral("fecha"), values.fecha);
    model.setVariable(QStringLiteral("tutor1"), values.tutor1);
    model.setVariable(QStringLiteral("tutor2"), values.tutor2);
    model.setVariable(QStringLiteral("tutor"), values.tutor);
    for (int n = 1; n <= kAreaSlots; ++n) {
        const AreaPlan& page = values.areaPages[size_t(n - 1)];
        model.setVariable(QStringLiteral("area%1").arg(n), page.materia);
        model.setVariable(QStringLiteral("plan%1").arg(n), page.plan);
        model.setVariable(QStringLiteral("profe%1").arg(n), page.profesor);
    }
    model.setEventHandler(QStringLiteral("planBegin"), [&values](report::ReportEvent& event) {
        // Only recovery plans have area pages to toggle; other types keep the visibility the
        // template sets.
        if (!isRecoveryPlan(values.tipo))
            return;
        for (int n = 1; n <= kAreaSlots; ++n) {
            const AreaPlan& page = values.areaPages[size_t(n - 1)];
            // An area slot stored incomplete at a session's end has no work plan to print.
            event.setPageVisible(QStringLiteral("area%1").arg(n),
                                 !page.materia.isEmpty() && !page.plan.trimmed().isEmpty());
        }
    });
    return model.prepare();
}

QString exportPlanReport(const PlanReportValues& values, const QString& folder, const QString& extension) {
    const report::ReportDocument document = preparePlanReport(values);
    const QString path = QDir(folder).filePath(outputFileName(values.apellidos, values.tipo, extension));
    // Any extension other than "docx" exports a PDF.
    report::exportDocument(
        document, extension == u"docx" ? report::ExportFormat::Docx : report::ExportFormat::Pdf, path);
    return path;
}

} // namespace tz::supportplans::editor
