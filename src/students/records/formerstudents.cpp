/*
 * Reads students who left (the halumnos table) and their enrolments (historia) for lists, one
 * student's record and the leavers report. period() turns a school year item into a half-open date
 * range on the leaving date, shared by the list filter and leavers(). leavers() reads and shapes
 * the report rows, which printLeavers() copies into the template's dataset. The name expression
 * kName is spliced into the queries with an empty table prefix.
 */
#include "formerstudents.h"

#include "data/rutinas.h"
#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"
#include "recordtablemodel.h"

namespace tz::students::former {

namespace {

const QString kCollate = QStringLiteral(" COLLATE ES");
// Joins surname, second surname and given name, skipping the parts that are null or empty:
// ("Ruiz", "", "Ana") gives "Ruiz, Ana". %1 is a table prefix such as "a.".
const QString kName = QStringLiteral("coalesce(%1ape1, '') || coalesce(' ' || nullif(%1ape2, ''), '') || "
                                     "coalesce(', ' || nullif(%1nomb, ''), '')");

// The first and last day of the leaving period of a school year item ("2022/2023").
bool period(const QString& yearItem, QString& from, QString& to) {
    const QStringList years = yearItem.split(u'/');
    if (years.size() != 2 || years.at(0).size() != 4 || years.at(1).size() != 4)
        return false;
    // "2022/2023" gives 2022-09-01 to 2023-09-01; callers test f_baja >= from and f_baja < to, so
    // a date on the second day falls into the next year.
    from = years.at(0) + QStringLiteral("-09-01");
    to = years.at(1) + QStringLiteral("-09-01");
    return true;
}

} // namespace

QStringList leavingYears(const QString& schoolYear) {
    // The "all years" item always comes first; an unparsable school year returns only it.
    QStringList items{allYears()};
    const int start = schoolYear.left(4).toInt();
    const int end = schoolYear.mid(5, 4).toInt();
    if (start <= 0 || end <= 0)
        return items;
    // For "2023/2024" this appends "2018/2019" through "2023/2024", oldest first, six items.
    for (int back = 5; back >= 0; --back)
        items.append(QStringLiteral("%1/%2").arg(start - back).arg(end - back));
    return items;
}

QList<QVariantMap> formerStudents(const QSqlDatabase& db, const QString& yearItem, const QString& surname) {
    // WHERE 1 = 1 lets each optional filter below be appended as " AND …".
    QString sql =
        QStringLiteral("SELECT ape1, ape2, nomb, %1 AS aluh, numero, f_baja, f_alta, f_naci FROM halumnos "
                       "WHERE 1 = 1")
            .arg(kName.arg(QString()));
    QVariantList values;
    QString from, to;
    // The period filter is skipped for the all-years item and also for an item period() cannot
    // parse, listing every former student.
    if (yearItem != allYears() && period(yearItem, from, to)) {
        sql += QStringLiteral(" AND f_baja >= ? AND f_baja < ?");
        values << from << to;
    }
    if (!surname.isEmpty()) {
        // A prefix match on the first surname: its first surname.size() characters must equal the
        // typed text, so "Ro" matches "Rodríguez" and "Romero".
        sql += QStringLiteral(" AND substr(coalesce(ape1, ''), 1, ?) = ?");
        values << int(surname.size()) << surname;
    }
    sql += QStringLiteral(" ORDER BY ape1%1, ape2%1, nomb%1").arg(kCollate);
    QSqlQuery q = db::run(db, sql, values);
    return rowsOf(q);
}

QVariantMap formerStudent(const QSqlDatabase& db, const QString& numero) {
    QSqlQuery q = db::run(
        db, QStringLiteral("SELECT *, %1 AS aluh FROM halumnos WHERE numero = ?").arg(kName.arg(QString())),
        {numero});
    const QList<QVariantMap> rows = rowsOf(q);
    // An empty map when no former student has that number.
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

QList<QVariantMap> allEnrolments(const QSqlDatabase& db, const QString& numero) {
    QSqlQuery q = db::run(
        db, QStringLiteral("SELECT codigo, anno, curso FROM historia WHERE numero = ? ORDER BY anno, curso"),
        {numero});
    return rowsOf(q);
}

QString leavingReason(const QString& mBaja) {
    if (mBaja == u"20")
        return QStringLiteral("Fin de etapa");
    if (mBaja == u"21")
        return QStringLiteral("Traslado");
    if (mBaja == u"22")
        return QStringLiteral("Otros motivos");
    return {};
}

QList<QVariantMap> leavers(const QSqlDatabase& db, const QString& schoolYear) {
    QString from, to;
    if (!period(schoolYear, from, to))
        return {};
    // One row per student whose enrolment is in this school year and who left within its period;
    // destino is the name of the centre in the first matching centroal row by rowid, or null when
    // none matches.
    QSqlQuery q =
        db::run(db,
                QStringLiteral(
                    "SELECT a.ape1, a.ape2, a.nomb, a.numero, a.f_baja, a.f_alta, a.m_baja, h.curso, "
                    "(SELECT b.deno FROM centroal c, centros b WHERE c.clave = '2' AND c.numero = a.numero "
                    "AND b.c_ofic = c.centro ORDER BY c.rowid LIMIT 1) AS destino "
                    "FROM halumnos a, historia h WHERE a.numero = h.numero AND h.anno = ? "
                    "AND a.f_baja >= ? AND a.f_baja < ? ORDER BY a.ape1%1, a.ape2%1, a.nomb%1")
                    .arg(kCollate),
                {schoolYear, from, to});
    QList<QVariantMap> rows;
    for (const QVariantMap& r : rowsOf(q)) {
        QString alumno = r.value(QStringLiteral("ape1")).toString();
        // Unlike kName, a part is skipped only when null, so an empty second surname still adds a
        // space.
        if (!r.value(QStringLiteral("ape2")).isNull())
            alumno += u' ' + r.value(QStringLiteral("ape2")).toString();
        if (!r.value(QStringLiteral("nomb")).isNull())
            alumno += QStringLiteral(", ") + r.value(QStringLiteral("nomb")).toString();
        // orden numbers the rows from 1 in the query's name order; the name and the destination
        // are cut to 80 characters and the leaving code becomes its text through leavingReason().
        rows.append({{QStringLiteral("orden"), int(rows.size()) + 1},
                     {QStringLiteral("alumno"), alumno.left(80)},
                     {QStringLiteral("f_alta"), dateText(r.value(QStringLiteral("f_alta")))},
                     {QStringLiteral("f_baja"), dateText(r.value(QStringLiteral("f_baja")))},
                     {QStringLiteral("motivo"), leavingReason(r.value(QStringLiteral("m_baja")).toString())},
                     {QStringLiteral("destino"), r.value(QStringLiteral("destino")).toString().left(80)},
                     {QStringLiteral("curso"), r.value(QStringLiteral("curso")).toString()}});
    }
    return rows;
}

report::ReportDocument printLeavers(const QList<QVariantMap>& rows, const QString& schoolYear) {
    const QStringList columns{QStringLiteral("orden"),  QStringLiteral("alumno"), QStringLiteral("f_alta"),
                              QStringLiteral("f_baja"), QStringLiteral("motivo"), QStringLiteral("destino"),
                              QStringLiteral("curso")};
    report::RowSet set(columns);
    for (const QVariantMap& r : rows) {
        QVariantList values;
        for (const QString& c : columns)
            values.append(r.value(c));
        set.addRow(values);
    }
    report::Report report(report::templatePath(QStringLiteral("students/frxbajas")));
    // The dataset and variable names must be the ones the frxbajas template uses.
    report.setDataset(QStringLiteral("CDSlistado"), set);
    report.setVariable(QStringLiteral("anno"), schoolYear);
    return report.prepare();
}

QMap<QString, QString> secondaryTitles(const QString& curso, const QString& anno) {
    // leyCurso() gives its answer as text; a text that is not a number gives 0, which takes the
    // first set of titles.
    const int law = rutinas::leyCurso(curso, anno.left(4)).toInt();
    const QStringList fields{QStringLiteral("cno"), QStringLiteral("cnm"), QStringLiteral("cso"),
                             QStringLiteral("csm"), QStringLiteral("eco"), QStringLiteral("ecm"),
                             QStringLiteral("o1o"), QStringLiteral("o1m")};
    QStringList titles;
    // Titles pair with fields by position: the first title goes to "cno", the second to "cnm" and
    // so on, eight each.
    if (law <= 4)
        titles = {QStringLiteral("CN|cali"),       QStringLiteral("CN|Med."),      QStringLiteral("CS|cali"),
                  QStringLiteral("CS|Med."),       QStringLiteral("EPC|cali"),     QStringLiteral("EPC|Med."),
                  QStringLiteral("Optativa|cali"), QStringLiteral("Optativa|Med.")};
    else if (law == 5)
        titles = {QStringLiteral("BG/FQ|cali"), QStringLiteral("BG/FQ|Med."), QStringLiteral("GH|cali"),
                  QStringLiteral("GH|Med."),    QStringLiteral("CC|cali"),    QStringLiteral("CC|Med."),
                  QStringLiteral("LCA|cali"),   QStringLiteral("LCA|Med.")};
    // A law above 5 leaves titles empty, so the map comes back empty.
    QMap<QString, QString> out;
    for (int i = 0; i < titles.size(); ++i)
        out.insert(fields.at(i), titles.at(i));
    return out;
}

} // namespace tz::students::former
