/*
 * Builds a group's printed grade listing from the tutor grade window's grid, for the current law
 * and for the former one. Each column list pairs a grid field with the subject roles that see it.
 * fieldsOf turns a role and an evaluation into the fields shown. prepareListing passes every
 * column's values to the report, and its `columnas` event hides the columns not shown and, for a
 * specialist, packs the shown ones to the left.
 */
#include "primarylisting.h"

#include "evaluation/common/gradegridmodel.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

namespace tz::evaluation::primary {

namespace {

// Where the area columns start and how wide each is, in millimetres (as in the template).
constexpr double kFirstColumn = 70;
// The first shown column of a specialist starts at 70 mm and the next at 80 mm.
constexpr double kColumnWidth = 10;

} // namespace

const QList<ListadoColumn>& listadoColumns() {
    // An empty role list means only the tutor sees the column. A specialist sees a column only
    // when its code is listed.
    static const QList<ListadoColumn> columns{
        {QStringLiteral("a10c"), {}},
        {QStringLiteral("a11c"), {}},
        {QStringLiteral("a21c"), {QStringLiteral("MUB"), QStringLiteral("MUS")}},
        {QStringLiteral("a20c"), {QStringLiteral("VAL")}},
        {QStringLiteral("a13c"), {QStringLiteral("EFI"), QStringLiteral("EFB")}},
        {QStringLiteral("a14c"), {}},
        {QStringLiteral("a15c"),
         {QStringLiteral("FRA"), QStringLiteral("ALE"), QStringLiteral("ITA"), QStringLiteral("ING"),
          QStringLiteral("INB")}},
        {QStringLiteral("a16c"), {QStringLiteral("FR2"), QStringLiteral("AL2"), QStringLiteral("IT2")}},
        {QStringLiteral("a17c"), {}},
        {QStringLiteral("a18c"), {QStringLiteral("REV"), QStringLiteral("REC"), QStringLiteral("RIS")}},
        {QStringLiteral("a19c"), {QStringLiteral("VEC")}},
        {QStringLiteral("promo"), {}},
    };
    return columns;
}

namespace {

QStringList fieldsOf(const QList<ListadoColumn>& columns, const QString& role, const QString& evaluacion) {
    const bool tutor = role == u"TUT";
    QStringList fields;
    for (const ListadoColumn& column : columns) {
        // The promotion column is shown only to the tutor, and only in evaluation "F".
        if (column.field == u"promo") {
            if (tutor && evaluacion == u"F")
                fields.append(column.field);
        } else if (tutor || column.roles.contains(role)) {
            fields.append(column.field);
        }
    }
    return fields;
}

tz::report::ReportDocument prepareListing(const GradeGridModel& grid, const ListadoValues& values,
                                          const QList<ListadoColumn>& columns, const QString& templateName,
                                          const QStringList& shown) {
    // The dataset carries every column, not only the shown ones. Visibility is decided later, by
    // the event handler.
    QStringList names{QStringLiteral("alumno")};
    for (const ListadoColumn& column : columns)
        names.append(column.field);
    tz::report::RowSet rows(names);
    for (int row = 0; row < grid.rowCount(); ++row) {
        QVariantList line{grid.rowAt(row).name};
        for (const ListadoColumn& column : columns)
            line.append(grid.value(row, column.field));
        rows.addRow(line);
    }

    tz::report::Report report(tz::report::templatePath(templateName));
    report.setDataset(QStringLiteral("notas"), std::move(rows));
    report.setVariable(QStringLiteral("grupo"), values.grupo);
    report.setVariable(QStringLiteral("curso"), values.curso);
    report.setVariable(QStringLiteral("anno"), values.anno);
    report.setVariable(QStringLiteral("evaluacion"), values.evaluacion);
    report.setVariable(QStringLiteral("tutor"), values.tutor);
    const bool tutor = values.especialista == u"TUT";
    // The columns of the role; a specialist's one column moves right after the name.
    report.setEventHandler(QStringLiteral("columnas"), [shown, tutor,
                                                        columns](tz::report::ReportEvent& event) {
        // A title band takes the objects named "t" plus the field, such as "ta13c". Any other band
        // takes "v" plus the field, such as "va13c".
        const QString prefix = event.bandName().compare(QLatin1String("titulos"), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral("t")
                                   : QStringLiteral("v");
        int place = 0;
        for (const ListadoColumn& column : columns) {
            tz::report::ObjectChange& object = event.object(prefix + column.field);
            // Every column's object has its visibility set on each event, so a column not shown is
            // hidden in every band.
            const bool visible = shown.contains(column.field);
            object.visible = visible;
            // The tutor keeps the template's positions. A specialist's shown columns are packed
            // from the first column on, in list order, with hidden ones taking no place.
            if (!tutor && visible)
                object.x = kFirstColumn + kColumnWidth * place++;
        }
    });
    return report.prepare();
}

} // namespace

QStringList listadoFields(const QString& especialista, const QString& evaluacion) {
    // "MAE" is treated as "REC" here, so it sees the religion column listed under that code.
    return fieldsOf(listadoColumns(), especialista == u"MAE" ? QStringLiteral("REC") : especialista,
                    evaluacion);
}

tz::report::ReportDocument listado1(const GradeGridModel& grid, const ListadoValues& values) {
    return prepareListing(grid, values, listadoColumns(), QStringLiteral("evaluation/listado1"),
                          listadoFields(values.especialista, values.evaluacion));
}

const QList<ListadoColumn>& listadoColumnsLeyAnterior() {
    // Unlike the current list, "a12c" is shown only to the tutor, and "VAL" sees "a19c" instead of
    // "a20c".
    static const QList<ListadoColumn> columns{
        {QStringLiteral("a10c"), {}},
        {QStringLiteral("a11c"), {}},
        {QStringLiteral("a12c"), {}},
        {QStringLiteral("a13c"), {QStringLiteral("EFI"), QStringLiteral("EFB")}},
        {QStringLiteral("a14c"), {}},
        {QStringLiteral("a15c"),
         {QStringLiteral("FRA"), QStringLiteral("ALE"), QStringLiteral("ITA"), QStringLiteral("ING"),
          QStringLiteral("INB")}},
        {QStringLiteral("a16c"), {QStringLiteral("FR2"), QStringLiteral("AL2"), QStringLiteral("IT2")}},
        {QStringLiteral("a17c"), {}},
        {QStringLiteral("a18c"), {QStringLiteral("REV"), QStringLiteral("REC"), QStringLiteral("RIS")}},
        {QStringLiteral("a19c"), {QStringLiteral("VAL")}},
        {QStringLiteral("promo"), {}},
    };
    return columns;
}

QStringList listadoFieldsLeyAnterior(const QString& especialista, const QString& evaluacion) {
    // No role is renamed here. A role listed under no column sees no area, and sees the promotion
    // only if it is the tutor.
    return fieldsOf(listadoColumnsLeyAnterior(), especialista, evaluacion);
}

tz::report::ReportDocument listadoLeyAnterior(const GradeGridModel& grid, const ListadoValues& values) {
    return prepareListing(grid, values, listadoColumnsLeyAnterior(),
                          QStringLiteral("evaluation/listadoleyanterior"),
                          listadoFieldsLeyAnterior(values.especialista, values.evaluacion));
}

} // namespace tz::evaluation::primary
