/*
 * Builds the blank class lists. lineasLista reads a group's active students and turns each one
 * into a line, filling the cells that do not apply with marcaVacia. listaAreas or
 * listaCompetencias then pour those lines into a report template together with the heading
 * variables. sabercurso and escalaCompetencias produce heading texts that the caller passes in
 * through ClassListHeading. The templates read the lines as the dataset "frxlista", and a
 * "paginas" event picks which of the template's pages is shown.
 */
#include "classlist.h"

#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

#include <QSqlQuery>

namespace tz::statistics {

namespace {

tz::report::RowSet rowSet(const QList<ClassListLine>& lines) {
    // The column names are matched by position with the values added in each row below, so a new
    // field must be added at the same place in both lists.
    tz::report::RowSet set({QStringLiteral("Orden"), QStringLiteral("nu"), QStringLiteral("alu"),
                            QStringLiteral("re"), QStringLiteral("id"), QStringLiteral("rep"),
                            QStringLiteral("curso"), QStringLiteral("VAL"), QStringLiteral("lca")});
    for (const ClassListLine& line : lines)
        set.addRow(
            {line.orden, line.nu, line.alu, line.re, line.id, line.rep, line.curso, line.val, line.lca});
    return set;
}

void setHeading(tz::report::Report& report, const ClassListHeading& heading) {
    report.setVariable(QStringLiteral("cur"), heading.cur);
    report.setVariable(QStringLiteral("gru"), heading.gru);
    report.setVariable(QStringLiteral("eval"), heading.eval);
    report.setVariable(QStringLiteral("anoa"), heading.anoa);
}

} // namespace

QString marcaVacia() {
    return QStringLiteral("\u2014\u2014");
}

QList<ClassListLine> lineasLista(const QSqlDatabase& db, const ClassListRequest& request) {
    QString sql = QStringLiteral(
        "SELECT h.numero, ifnull(a.ape1, '') || ' ' || ifnull(a.ape2, '') || ', ' || ifnull(a.nomb, '') AS "
        "alumno, h.curso, h.reli, h.idio2, "
        "h.repe "
        "FROM alumnos a, historia h WHERE a.numero = h.numero AND h.anno = ? AND h.estado = 'A'");
    QVariantList values{request.anno};
    // Only a request that is not PorGrupo, for a course starting with S or s such as "s1", also
    // admits secondary-stage rows; every other request is limited to the primary stage.
    sql += request.curso.startsWith(u'S', Qt::CaseInsensitive) && request.mode != ListMode::PorGrupo
               ? QStringLiteral(" AND (h.etapa = 'P' OR h.etapa = 'S') AND h.grupo = ?")
               : QStringLiteral(" AND h.etapa = 'P' AND h.grupo = ?");
    values.append(request.grupo.toUpper());
    if (request.mode != ListMode::PorGrupo) {
        sql += QStringLiteral(" AND h.curso = ?");
        values.append(request.curso.toUpper());
    }
    // Only PorGrupo with porCurso sorts by course first; every other list is in name order under
    // the ES collation.
    sql += request.mode == ListMode::PorGrupo && request.porCurso
               ? QStringLiteral(" ORDER BY h.curso, alumno COLLATE ES")
               : QStringLiteral(" ORDER BY alumno COLLATE ES");
    QSqlQuery q = tz::db::run(db, sql, values);
    QList<ClassListLine> lines;
    while (q.next()) {
        ClassListLine line;
        line.orden = int(lines.size()) + 1;
        line.nu = q.value(0).toString().trimmed();
        // simplified collapses runs of spaces, such as padding inside the surname fields, to
        // single spaces.
        line.alu = q.value(1).toString().simplified();
        if (request.mode == ListMode::PorGrupo)
            line.curso = q.value(2).toString().trimmed();
        line.lca = marcaVacia();
        const QString reli = q.value(3).toString().trimmed();
        // Religion codes "11" and "00" mark both the religion and the values cells, "15" marks
        // only the religion cell, and any other code marks only the values cell, so the one
        // subject the student takes stays blank.
        if (reli == u"11" || reli == u"00") {
            line.re = marcaVacia();
            line.val = marcaVacia();
        } else if (reli == u"15") {
            line.re = marcaVacia();
        } else {
            line.val = marcaVacia();
        }
        // A second-language code "00" marks the language cell; any other code leaves it blank.
        if (q.value(4).toString().trimmed() == u"00")
            line.id = marcaVacia();
        const QVariant repe = q.value(5);
        // The repeater flag may come back as a boolean or as the text "T"; either one gives
        // "(Rep)".
        if (repe.toBool() || repe.toString() == u"T")
            line.rep = QStringLiteral("(Rep)");
        lines.append(std::move(line));
    }
    return lines;
}

// The digit must parse as an integer, and the group's first letter is compared case-sensitively,
// so ("P3B", "3") gives "3º de Primaria" while ("p3B", "3") or ("S2A", "3") give an empty string.
QString sabercurso(const QString& grupo, const QString& digito) {
    bool ok = false;
    const int d = digito.toInt(&ok);
    if (!ok)
        return {};
    if (grupo.startsWith(u'P') && d >= 1 && d <= 6)
        return QStringLiteral("%1º de Primaria").arg(d);
    if (grupo.startsWith(u'S') && d >= 1 && d <= 2)
        return QStringLiteral("%1º de Secundaria").arg(d);
    return {};
}

QString escalaCompetencias(const QSqlDatabase& db, const QString& ley) {
    QSqlQuery q =
        tz::db::run(db,
                    QStringLiteral("SELECT expresion, descripcion FROM vdrcompetecala WHERE etapa = 'P' "
                                   "AND ley = ? AND utilizado = 'S' ORDER BY orden"),
                    {ley});
    QStringList parts;
    while (q.next())
        parts.append(q.value(0).toString().trimmed() + u':' + q.value(1).toString().trimmed());
    return parts.join(QStringLiteral(" \u2014 "));
}

tz::report::ReportDocument listaAreas(const QList<ClassListLine>& lines, const ClassListHeading& heading,
                                      bool conMaterias) {
    tz::report::Report report(tz::report::templatePath(QStringLiteral("statistics/frxprigru")));
    report.setDataset(QStringLiteral("frxlista"), rowSet(lines));
    setHeading(report, heading);
    // The handler captures conMaterias by value and shows exactly one of the two pages.
    report.setEventHandler(QStringLiteral("paginas"), [conMaterias](tz::report::ReportEvent& event) {
        event.setPageVisible(QStringLiteral("sinmaterias"), !conMaterias);
        event.setPageVisible(QStringLiteral("conmaterias"), conMaterias);
    });
    return report.prepare();
}

tz::report::ReportDocument listaCompetencias(const QList<ClassListLine>& lines,
                                             const ClassListHeading& heading, const QString& ley) {
    tz::report::Report report(tz::report::templatePath(QStringLiteral("statistics/frxprilis")));
    report.setDataset(QStringLiteral("frxlista"), rowSet(lines));
    setHeading(report, heading);
    report.setVariable(QStringLiteral("escacom"), heading.escacom);
    // Under a law other than "5", "4" or "6" the handler changes no page, so both pages keep the
    // visibility the template gives them.
    report.setEventHandler(QStringLiteral("paginas"), [ley](tz::report::ReportEvent& event) {
        if (ley == u"5") {
            event.setPageVisible(QStringLiteral("ocho"), false);
            event.setPageVisible(QStringLiteral("siete"), true);
        } else if (ley == u"4" || ley == u"6") {
            event.setPageVisible(QStringLiteral("ocho"), true);
            event.setPageVisible(QStringLiteral("siete"), false);
        }
    });
    return report.prepare();
}

} // namespace tz::statistics
