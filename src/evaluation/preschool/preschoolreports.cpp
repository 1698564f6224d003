/*
 * Builds the pre-school printouts as report documents. The evaluation report and the blank sheet
 * query the database, and the grade and observation listings copy the values of a loaded grid.
 * Each function fills RowSets under the dataset names its template expects and loads the template
 * by its path. It then gives the report a variable handler that looks names up without regard to
 * case and returns the prepared document. Small helpers build SQL placeholder lists, the list of
 * school years and the captions.
 */
#include "preschoolreports.h"

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/preschool/preschoolcatalogue.h"
#include "evaluation/preschool/preschoolgrades.h"
#include "evaluation/preschool/preschoolobservations.h"
#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

#include <QSqlQuery>

namespace tz::preschool {

using tz::report::RowSet;

namespace {

// Builds one "?" per value joined by ", ", e.g. 3 gives "?, ?, ?", for an IN list filled later
// through binding.
QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

// Keeps the list's order, so the bound values line up with the placeholders placeholders()
// produced for the same list.
QVariantList asValues(const QStringList& list) {
    QVariantList values;
    for (const QString& item : list)
        values << item;
    return values;
}

std::optional<QVariant> variable(const QHash<QString, QVariant>& values, const QString& name) {
    // The requested name is lowercased, so the keys in values must be stored in lowercase, as both
    // callers do. An unknown name gives nullopt.
    const auto found = values.constFind(name.toLower());
    return found == values.cend() ? std::nullopt : std::optional<QVariant>(*found);
}

} // namespace

QStringList lastSchoolYears(const QDate& today) {
    // From September the school year that starts this calendar year is the last one. On 1 October
    // 2026, last is 2027 and the list runs from "2021/2022" to "2026/2027". On 31 August 2026 it
    // runs from "2020/2021" to "2025/2026".
    const int last = today.year() + (today.month() > 8 ? 1 : 0);
    QStringList years;
    for (int end = last - 5; end <= last; ++end)
        years << QStringLiteral("%1/%2").arg(end - 1).arg(end);
    return years;
}

QString evaluationCaption(const QString& nEval) {
    if (nEval == u"F")
        return QStringLiteral("Final");
    // Any other code gets the ordinal suffix: "2" gives "2ª evaluación".
    return nEval + QStringLiteral("ª evaluación");
}

tz::report::ReportDocument evaluationReport(const QSqlDatabase& db, const EvaluationReportRequest& request) {
    // "2026/2027" gives "2026". The other queries' tables are keyed by the start year, while the
    // historia query binds the full school year.
    const QString startYear = request.anno.left(4);
    const QString students = placeholders(request.numeros.size());
    const QString evaluations = placeholders(request.nEvals.size());

    // The query skips students whose estado is 'T' or 'O' and sorts by surnames and then name with
    // the Spanish collation. The bound values follow the order of the '?' marks: school year,
    // group, then each student number.
    RowSet alumnos = RowSet::fromSql(
        db,
        QStringLiteral(
            "SELECT a.numero, coalesce(a.ape1, '') || ' ' || coalesce(a.ape2, '') AS apellidos, a.nomb, "
            "h.curso, "
            "strftime('%d/%m/%Y', a.f_naci) AS f_naci, a.PTS_HER, a.N_HER, a.loc_nac, coalesce(d.literal, "
            "a.pai_nac) AS paisnac, "
            "coalesce(c.literal, a.prv_res) AS provres, coalesce(f.literal, a.nacion) AS nacionalidad, "
            "a.domi, "
            "a.loca, a.codp, a.nom_mad, a.nom_pad, a.tfno, a.TFN_MAD, a.TFN_PAD "
            "FROM alumnos a JOIN historia h ON a.numero = h.numero "
            "LEFT JOIN lprovinc c ON c.clave = a.prv_res LEFT JOIN lpaises d ON d.clave = a.pai_nac "
            "LEFT JOIN lpaises f ON f.clave = a.nacion "
            "WHERE h.anno = ? AND h.estado NOT IN ('T', 'O') AND h.grupo = ? AND a.numero IN (%1) "
            "ORDER BY apellidos COLLATE %2, a.nomb COLLATE %2")
            .arg(students, QLatin1String(tz::db::kSpanishCollation)),
        QVariantList{request.anno, request.grupo} + asValues(request.numeros));

    // Built in memory rather than queried: one row per student and requested evaluation, in nEvals
    // order. Two students and the evaluations "1" and "F" give four rows.
    RowSet evaluaciones(
        QStringList{QStringLiteral("numero"), QStringLiteral("n_eval"), QStringLiteral("literal")});
    const int numero = alumnos.columnIndex(QStringLiteral("numero"));
    for (int row = 0; row < alumnos.rowCount(); ++row) {
        for (const QString& nEval : request.nEvals)
            evaluaciones.addRow({alumnos.value(row, numero), nEval, evaluationCaption(nEval)});
    }

    // Shared by the next two queries, whose marks come in this order: start year, students,
    // evaluations.
    const QVariantList keys = QVariantList{startYear} + asValues(request.numeros) + asValues(request.nEvals);
    RowSet informe = RowSet::fromSql(
        db,
        QStringLiteral("SELECT DISTINCT a.numero, a.tipohabi, a.eval AS n_eval, b.literal, b.orden "
                       "FROM vdrinfevaluacion a JOIN vdrinftipohabi b ON a.tipohabi = b.tipo "
                       "WHERE b.utilizado = 'S' AND a.anno = ? AND a.numero IN (%1) AND a.eval IN (%2) "
                       "ORDER BY a.numero, a.eval, b.orden")
            .arg(students, evaluations),
        keys);
    // An ability the catalogue lacks prints its code; one the catalogue keeps out of use does not print.
    RowSet habilidades = RowSet::fromSql(
        db,
        QStringLiteral(
            "SELECT x.numero, x.eval AS n_eval, x.tipohabi, coalesce(h.literal, x.habilidad) AS habi, "
            "coalesce(j.literal_largo, x.nota) AS notalit "
            "FROM vdrinfevaluacion x JOIN vdrinftipohabi r ON x.tipohabi = r.tipo "
            "LEFT JOIN vdrinfhabilidades h ON x.habilidad = h.codihabi AND x.tipohabi = h.tipo "
            "LEFT JOIN vdrinfcalificaciones j ON x.nota = j.literal_corto "
            "WHERE r.utilizado = 'S' AND (h.codihabi IS NULL OR h.utilizado = 'S') AND x.anno = ? "
            "AND x.numero IN (%1) AND x.eval IN (%2) "
            "ORDER BY r.orden, coalesce(h.orden, 999999), x.habilidad")
            .arg(students, evaluations),
        keys);
    // Each observation code is replaced by its catalogue text. A code the catalogue lacks prints
    // as it stands, and a missing code prints as an empty string.
    RowSet faltas = RowSet::fromSql(
        db,
        QStringLiteral(
            "SELECT o.numero, o.eval AS n_eval, coalesce(o.fj, '') AS faltasjustificadas, "
            "coalesce(o.fnj, '') AS faltasnojustificadas, "
            "coalesce(t1.texto, o.ob1, '') AS ob1, coalesce(t2.texto, o.ob2, '') AS ob2, "
            "coalesce(t3.texto, o.ob3, '') AS ob3, coalesce(t4.texto, o.ob4, '') AS ob4 "
            "FROM vdrinfobserfal o LEFT JOIN vdrobserva t1 ON t1.codigo = o.ob1 "
            "LEFT JOIN vdrobserva t2 ON t2.codigo = o.ob2 LEFT JOIN vdrobserva t3 ON t3.codigo = o.ob3 "
            "LEFT JOIN vdrobserva t4 ON t4.codigo = o.ob4 "
            "WHERE o.anno = ? AND o.grupo = ? AND o.numero IN (%1) AND o.eval IN (%2) "
            "ORDER BY o.numero, o.eval")
            .arg(students, evaluations),
        QVariantList{startYear, request.grupo} + asValues(request.numeros) + asValues(request.nEvals));

    tz::report::Report report(tz::report::templatePath(QStringLiteral("preschool/frxinforme")));
    report.setDataset(QStringLiteral("frxDBAlumnos"), std::move(alumnos));
    report.setDataset(QStringLiteral("frxDBEvaluaciones"), std::move(evaluaciones));
    report.setDataset(QStringLiteral("frxDBinforme1"), std::move(informe));
    report.setDataset(QStringLiteral("frxDBhabili1"), std::move(habilidades));
    report.setDataset(QStringLiteral("frxDBFaltas"), std::move(faltas));
    const QHash<QString, QVariant> values{{QStringLiteral("grupo"), request.grupo},
                                          {QStringLiteral("anno"), request.anno}};
    // The lambda holds its own copy of values, so the handler does not depend on this function's
    // locals once it returns.
    report.setVariableHandler([values](const QString& name) { return variable(values, name); });
    return report.prepare();
}

PreschoolGroup teacherPreschoolGroup(const QSqlDatabase& db, const QString& dni, const QString& startYear) {
    // Reads every group of the teacher in that year in rowid order. The loop keeps the last one
    // whose course begins with 'I', and no such group leaves both fields empty.
    QSqlQuery q = tz::db::run(db,
                              QStringLiteral("SELECT clave, curso FROM grupos WHERE dni = ? AND anno = ? "
                                             "ORDER BY rowid"),
                              {dni, startYear});
    PreschoolGroup found;
    while (q.next()) {
        if (q.value(1).toString().startsWith(u'I'))
            found = {q.value(0).toString(), q.value(1).toString()};
    }
    return found;
}

QString blankSheetTitle(const QString& nEval) {
    if (nEval == u"1")
        return QStringLiteral("Informe de la PRIMERA evaluación");
    if (nEval == u"2")
        return QStringLiteral("Informe de la SEGUNDA evaluación");
    if (nEval == u"3")
        return QStringLiteral("Informe de la TERCERA evaluación");
    if (nEval == u"F")
        return QStringLiteral("Informe de la evaluación FINAL");
    // Any other code gives an empty title.
    return {};
}

tz::report::ReportDocument blankSheet(const QSqlDatabase& db, const BlankSheetRequest& request) {
    RowSet areas =
        RowSet::fromSql(db, QStringLiteral("SELECT tipo AS tipohabi, literal, orden FROM vdrinftipohabi "
                                           "WHERE utilizado = 'S' ORDER BY orden ASC"));
    RowSet habilidades(QStringList{QStringLiteral("tipo"), QStringLiteral("codihabi"),
                                   QStringLiteral("orden"), QStringLiteral("literal")});
    // The course's abilities are looked up only when some area is in use. Otherwise the ability
    // dataset stays empty but keeps its columns.
    if (areas.rowCount() > 0) {
        for (const Ability& a : abilities(db, request.curso, request.nEval))
            habilidades.addRow({a.tipo, a.codihabi, a.orden, a.literal});
    }
    // The pictures travel as Base64 text of PNG files.
    RowSet escudo(QStringList{QStringLiteral("escudo"), QStringLiteral("logo")});
    QSqlQuery pictures = tz::db::run(db, QStringLiteral("SELECT escudo, logo FROM vdrescudologo LIMIT 1"));
    // Without a stored row, one row of empty pictures is added, so the template still gets a row
    // to read.
    if (pictures.next())
        escudo.addRow({QByteArray::fromBase64(pictures.value(0).toByteArray()),
                       QByteArray::fromBase64(pictures.value(1).toByteArray())});
    else
        escudo.addRow({QByteArray(), QByteArray()});

    tz::report::Report report(tz::report::templatePath(QStringLiteral("preschool/frxinformecaliinf")));
    report.setDataset(QStringLiteral("frxDBAreas"), std::move(areas));
    report.setDataset(QStringLiteral("frxDBhabili1"), std::move(habilidades));
    report.setDataset(QStringLiteral("frxDBescu"), std::move(escudo));
    const QHash<QString, QVariant> values{
        {QStringLiteral("deno"), request.centreName},
        {QStringLiteral("eval"), blankSheetTitle(request.nEval)},
        {QStringLiteral("evalua"), request.nEval},
        {QStringLiteral("curso"), request.curso},
        {QStringLiteral("grupo"), request.grupo},
        {QStringLiteral("anno"), QStringLiteral("Curso académico  ") + request.anno},
        {QStringLiteral("fecha"), QDate::currentDate().toString(QStringLiteral("dd/MM/yy"))}};
    report.setVariableHandler([values](const QString& name) { return variable(values, name); });
    return report.prepare();
}

} // namespace tz::preschool

namespace tz::preschool {

namespace {

// Compares the lowercased name, so the template can ask for "Grupo" or "GRUPO". Names other than
// the five give nullopt.
std::optional<QVariant> listingVariable(const ListingHeader& header, const QString& name) {
    const QString key = name.toLower();
    if (key == u"grupo")
        return header.grupo;
    if (key == u"curso")
        return header.curso;
    if (key == u"anno")
        return header.anno;
    if (key == u"evaluacion")
        return header.evaluacion;
    if (key == u"tutor")
        return header.tutor;
    return std::nullopt;
}

} // namespace

tz::report::ReportDocument gradeListing(const tz::evaluation::GradeGridModel& grid,
                                        const QList<Student>& students, const ListingHeader& header) {
    // One row per student in the given order, each carrying the header's evaluation code.
    RowSet alumnos(QStringList{QStringLiteral("numero"), QStringLiteral("alu"), QStringLiteral("evaluacion"),
                               QStringLiteral("promocion")});
    for (const Student& s : students)
        alumnos.addRow({s.numero, s.alu, header.evaluacion, s.promo});
    const QStringList fields{PreschoolGrades::kOrden,  PreschoolGrades::kTipohabi,
                             PreschoolGrades::kHabi,   PreschoolGrades::kCodihabi,
                             PreschoolGrades::kNota,   PreschoolGrades::kHabicort,
                             PreschoolGrades::kNumero, PreschoolGrades::kCurso};
    // One row per grid row, with the columns named after the grid fields and filled in the same
    // order.
    RowSet notas(fields);
    for (int row = 0; row < grid.rowCount(); ++row) {
        QVariantList values;
        for (const QString& field : fields)
            values << grid.value(row, field);
        notas.addRow(values);
    }
    tz::report::Report report(tz::report::templatePath(QStringLiteral("preschool/frxverticalsinacuse")));
    report.setDataset(QStringLiteral("frxDBAlumnos"), std::move(alumnos));
    report.setDataset(QStringLiteral("frxDBNotas"), std::move(notas));
    report.setVariableHandler([header](const QString& name) { return listingVariable(header, name); });
    return report.prepare();
}

tz::report::ReportDocument observationListing(const QSqlDatabase& db,
                                              const tz::evaluation::GradeGridModel& grid,
                                              const ListingHeader& header) {
    RowSet alumnos(QStringList{QStringLiteral("numero"), QStringLiteral("alumno"), QStringLiteral("ob1"),
                               QStringLiteral("ob2"), QStringLiteral("ob3"), QStringLiteral("ob4")});
    for (int row = 0; row < grid.rowCount(); ++row) {
        // The row key is the student number and the row name is the student's name, followed by
        // the four observation codes.
        QVariantList values{grid.rowAt(row).key, grid.rowAt(row).name};
        for (const QString& field : PreschoolObservations::fields())
            values << grid.value(row, field);
        alumnos.addRow(values);
    }
    tz::report::Report report(tz::report::templatePath(QStringLiteral("preschool/frxobservacionesinf")));
    report.setDataset(QStringLiteral("frxDBAlumnos"), std::move(alumnos));
    // The catalogue of codes and texts, without null or empty codes, lets the template turn each
    // code in frxDBAlumnos into its text.
    report.setDataset(
        QStringLiteral("frxDBlis2"),
        RowSet::fromSql(db, QStringLiteral("SELECT codigo AS CODIGO, texto AS TEXTO FROM vdrobserva "
                                           "WHERE codigo IS NOT NULL AND codigo <> '' ORDER BY codigo")));
    report.setVariableHandler([header](const QString& name) { return listingVariable(header, name); });
    return report.prepare();
}

} // namespace tz::preschool
