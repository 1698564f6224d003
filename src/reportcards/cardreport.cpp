/*
 * Turns assembled report cards into a report built from a template. cardReport picks the template
 * by stage and fills six named datasets from the cards. It answers the template's variables from a
 * fixed table built from the options and the header. It then registers band handlers that show or
 * hide objects by stage, evaluation and options. prepareCards renders that report; writeCardPdfs
 * renders one card per PDF file, each through its own report, and pdfRunMessage summarises the
 * run. CardHeader gathers the school name, locality, date, logo and tutor data the report prints.
 */
#include "cardreport.h"

#include "data/rutinas.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"
#include "platform/sys/error.h"
#include "reportcards/cardselection.h"
#include "reportcards/cardtexts.h"

#include <QDir>
#include <QSet>
#include <QSqlQuery>

namespace tz::reportcards {

using tz::report::ReportEvent;
using tz::report::RowSet;

namespace {

// Template flags travel as the text "S" or "N", not as booleans.
QString yesNo(bool on) {
    return on ? QStringLiteral("S") : QStringLiteral("N");
}

// Rows are positional, so this order must match masterValues entry by entry; the master and
// closing datasets share these columns.
QStringList masterColumns() {
    return {QStringLiteral("Orden"),  QStringLiteral("numero"),  QStringLiteral("ape1"),
            QStringLiteral("ape2"),   QStringLiteral("nomb"),    QStringLiteral("alumno"),
            QStringLiteral("pama"),   QStringLiteral("curso"),   QStringLiteral("grupo"),
            QStringLiteral("domi"),   QStringLiteral("loca"),    QStringLiteral("codp"),
            QStringLiteral("provi"),  QStringLiteral("faltaJ"),  QStringLiteral("FaltaNJ"),
            QStringLiteral("obs1"),   QStringLiteral("obs2"),    QStringLiteral("obs3"),
            QStringLiteral("obs4"),   QStringLiteral("prom"),    QStringLiteral("eval"),
            QStringLiteral("escudo"), QStringLiteral("idioma"),  QStringLiteral("evalin"),
            QStringLiteral("cursin"), QStringLiteral("Kalicon"), QStringLiteral("IdiomaCOM"),
            QStringLiteral("valor"),  QStringLiteral("integra")};
}

// Same order as masterColumns; the four observations fill obs1 to obs4.
QVariantList masterValues(const ReportCard& c) {
    return {c.orden,  c.numero,  c.ape1,      c.ape2,  c.nomb,   c.alumno, c.pama,    c.curso,
            c.grupo,  c.domi,    c.loca,      c.codp,  c.provi,  c.faltaJ, c.faltaNJ, c.obs[0],
            c.obs[1], c.obs[2],  c.obs[3],    c.prom,  c.eval,   c.escudo, c.idioma,  c.evalin,
            c.cursin, c.kalicon, c.idiomaCom, c.valor, c.integra};
}

// Builds "En  " + locality + ",  a " + the long date from rutinas::fechaLarga, with the double
// spaces kept as written.
QString dateLine(const CardHeader& header) {
    return QStringLiteral("En  ") + header.loca + QStringLiteral(",  a ") + rutinas::fechaLarga(header.fecha);
}

} // namespace

// The date is always today. The name and locality come from the first d_gene row, trimmed, and
// stay empty when that table has no row.
CardHeader CardHeader::fromSchool(const QSqlDatabase& db) {
    CardHeader header;
    header.fecha = QDate::currentDate();
    QSqlQuery centre = db::run(db, QStringLiteral("SELECT deno, loca FROM d_gene LIMIT 1"));
    if (centre.next()) {
        header.deno = centre.value(0).toString().trimmed();
        header.loca = centre.value(1).toString().trimmed();
    }
    // The picture query runs on its own prepared statement, so when prepare, exec or next fails
    // the header just has no logo. The loop takes the logo column first and falls back to the
    // escudo column only when the logo decodes to nothing.
    QSqlQuery probe(db);
    if (probe.prepare(QStringLiteral("SELECT logo, escudo FROM vdrescudologo LIMIT 1")) && probe.exec() &&
        probe.next()) {
        // The pictures travel as Base64 text of PNG files.
        for (int i = 0; i < 2 && header.logo.isEmpty(); ++i)
            header.logo = QByteArray::fromBase64(probe.value(i).toString().toLatin1());
    }
    return header;
}

// Fills only the tutor and visiting hours for the group and starting year; the other header fields
// stay as they were.
void CardHeader::readTutor(const QSqlDatabase& db, const QString& group, const QString& startYear) {
    const GroupTutor found = tutorGrupo(db, group, startYear);
    tutor = found.tutor;
    visita = found.visita;
}

// The template file depends only on the stage. `name` from plantilla is passed as a variable and
// compared with "frxESO" or "frxPrimaria" to choose objects.
tz::report::Report cardReport(const CardRun& run, const CardScope& scope, const CardHeader& header) {
    const bool secondary = scope.secondary();
    const CardOptions& o = scope.options;
    const QString name = plantilla(secondary, o.competencias, o.sinAnteriores);
    tz::report::Report report(tz::report::templatePath(secondary
                                                           ? QStringLiteral("reportcards/boletineso")
                                                           : QStringLiteral("reportcards/boletinprimaria")));

    // Master and closing get the same row for each card, one per band (frxDBPrimaster and
    // frxDBCierre).
    RowSet master(masterColumns());
    RowSet closing(masterColumns());
    RowSet subjects({QStringLiteral("numero"), QStringLiteral("materia"), QStringLiteral("codigomat"),
                     QStringLiteral("Califica"), QStringLiteral("califica1"), QStringLiteral("califica2"),
                     QStringLiteral("califica3"), QStringLiteral("medidas"), QStringLiteral("bilin")});
    RowSet competences({QStringLiteral("orden"), QStringLiteral("numero"), QStringLiteral("clave"),
                        QStringLiteral("Comlit"), QStringLiteral("Comcali")});
    RowSet honours({QStringLiteral("numero"), QStringLiteral("asignaturas")});
    // Subject and competence rows repeat card.numero so each can be matched to its student's
    // master row. A card gets an honours row only when its menciones text is not empty.
    for (const ReportCard& card : run.cards) {
        master.addRow(masterValues(card));
        closing.addRow(masterValues(card));
        for (const SubjectRow& s : card.subjects)
            subjects.addRow({card.numero, s.materia, s.codigomat, s.califica, s.califica1, s.califica2,
                             s.califica3, s.medidas, s.bilin});
        for (const CompetenceRow& c : card.competences)
            competences.addRow({c.orden, card.numero, c.clave, c.comlit, c.comcali});
        if (!card.menciones.isEmpty())
            honours.addRow({card.numero, card.menciones});
    }
    // The logo dataset always has one row, even when the header has no picture.
    RowSet logo({QStringLiteral("logo")});
    logo.addRow({header.logo});
    // These dataset names are the ones the template binds to, so renaming any of them leaves its
    // band without data.
    report.setDataset(QStringLiteral("frxDBPrimaster"), std::move(master));
    report.setDataset(QStringLiteral("frxDBCierre"), std::move(closing));
    report.setDataset(QStringLiteral("frxDBPridetal1"), std::move(subjects));
    report.setDataset(QStringLiteral("frxDBPridetalbis1"), std::move(competences));
    report.setDataset(QStringLiteral("frxDBMencionesH"), std::move(honours));
    report.setDataset(QStringLiteral("frxDBescu"), std::move(logo));

    const bool anteriores = !o.sinAnteriores;
    const bool competencias = o.competencias;
    // The table is copied into the handler, so it stays valid after this function returns. escala
    // is filled only for primary cards with competences, and verfooter2 is "S" only with both
    // competences and the confirmation footer.
    const QHash<QString, QString> values{
        {QStringLiteral("verfaltas"), yesNo(o.faltas)},
        {QStringLiteral("deno"), header.deno},
        {QStringLiteral("tutor"), header.tutor},
        {QStringLiteral("visita"), QStringLiteral("Horario de visitas: ") + header.visita},
        {QStringLiteral("eval"), tituloEvaluacion(scope.evaluation, secondary)},
        {QStringLiteral("anno"), secondary ? QStringLiteral("Año académico: ") + scope.schoolYear
                                           : QStringLiteral("Curso académico ") + scope.schoolYear},
        {QStringLiteral("fecha"), dateLine(header)},
        {QStringLiteral("escala"), competencias && !secondary ? run.escala : QString()},
        {QStringLiteral("vertutores"), yesNo(o.datosTutor)},
        {QStringLiteral("vervalor"), yesNo(o.valoracion)},
        {QStringLiteral("verintegra"), yesNo(o.integracion)},
        {QStringLiteral("verfooter"), yesNo(o.idiomaComplementario)},
        {QStringLiteral("verfooter2"), yesNo(competencias && o.pieConfirmacion)},
        {QStringLiteral("plantilla"), name},
    };
    // Returns nullopt for any variable name not in the table.
    report.setVariableHandler([values](const QString& variable) -> std::optional<QVariant> {
        auto it = values.constFind(variable);
        if (it == values.cend())
            return std::nullopt;
        return *it;
    });

    // "F" is the final evaluation and "R" the other case promotion is shown for on secondary
    // cards. The individualised evaluation is shown only at the final evaluation of P3 or P6.
    const bool final = scope.evaluation == u"F";
    const bool finalOrExtra = final || scope.evaluation == u"R";
    const bool individual = final && (scope.course == u"P3" || scope.course == u"P6");
    const bool faltas = o.faltas;
    // Hiding also sets the height to zero so the band takes no space. Passing true does nothing,
    // so the band keeps the visibility the template gives it.
    auto hideUnless = [](ReportEvent& e, bool show) {
        if (!show) {
            e.setBandVisible(false);
            e.setBandHeight(0);
        }
    };
    // Shows the logo only for cards whose escudo field is "L".
    report.setEventHandler(QStringLiteral("cabeceraAntes"), [](ReportEvent& e) {
        e.object(QStringLiteral("logo")).visible =
            e.field(QStringLiteral("frxDBPrimaster"), QStringLiteral("escudo")).toString() == u"L";
    });
    // The headings of earlier evaluations follow the same switch as their columns c1 to c3 below.
    report.setEventHandler(QStringLiteral("alumnoAntes"), [anteriores](ReportEvent& e) {
        for (const char* object : {"cabAnteriores", "cab1", "cab2", "cab3"})
            e.object(QString::fromLatin1(object)).visible = anteriores;
    });
    // Secondary cards show the bilin column only with the frxESO template and return before the
    // colouring. Primary cards print the MU and EP subject names in dark blue when competences are
    // on.
    report.setEventHandler(
        QStringLiteral("materiaAntes"), [anteriores, competencias, secondary, name](ReportEvent& e) {
            for (const char* object : {"c1", "c2", "c3"})
                e.object(QString::fromLatin1(object)).visible = anteriores;
            if (secondary) {
                e.object(QStringLiteral("bilin")).visible = name == u"frxESO";
                return;
            }
            const QString code =
                e.field(QStringLiteral("frxDBPridetal1"), QStringLiteral("codigomat")).toString();
            if (competencias && (code == u"MU" || code == u"EP"))
                e.object(QStringLiteral("materia")).color = QColor(Qt::darkBlue);
        });
    // The primary acknowledgement band is hidden only when competences are on without the
    // confirmation footer. On secondary cards it shows only without competences. Both lambdas can
    // also make the band visible.
    auto acuse = [competencias, o](ReportEvent& e) { e.setBandVisible(!competencias || o.pieConfirmacion); };
    auto secondaryAcuse = [competencias](ReportEvent& e) { e.setBandVisible(!competencias); };
    // Secondary cards use pieAntes or pieCompetenciasAntes, one of the two depending on
    // competencias, and both show promotion at F or R. The early return keeps the primary handlers
    // off secondary reports.
    if (secondary) {
        report.setEventHandler(QStringLiteral("acuseAntes"), secondaryAcuse);
        report.setEventHandler(QStringLiteral("pieAntes"), [=](ReportEvent& e) {
            hideUnless(e, !competencias);
            e.object(QStringLiteral("idioma")).visible = name == u"frxESO";
            e.object(QStringLiteral("faltas")).visible = faltas;
            e.object(QStringLiteral("promoTitulo")).visible = finalOrExtra;
            e.object(QStringLiteral("promoValor")).visible = finalOrExtra;
        });
        report.setEventHandler(QStringLiteral("pieCompetenciasAntes"), [=](ReportEvent& e) {
            hideUnless(e, competencias);
            e.object(QStringLiteral("faltas")).visible = faltas;
            e.object(QStringLiteral("promoTitulo")).visible = finalOrExtra;
            e.object(QStringLiteral("promoValor")).visible = finalOrExtra;
        });
        report.setEventHandler(QStringLiteral("soloCompetencias"),
                               [=](ReportEvent& e) { hideUnless(e, competencias); });
        return report;
    }
    report.setEventHandler(QStringLiteral("acuseAntes"), acuse);
    report.setEventHandler(QStringLiteral("direccionAntes"),
                           [=](ReportEvent& e) { hideUnless(e, o.datosTutor); });
    report.setEventHandler(QStringLiteral("idiomaAntes"),
                           [=](ReportEvent& e) { hideUnless(e, o.idiomaComplementario); });
    // leyenda1 appears only with the frxPrimaria template, leyenda2 with any other. Absences go on
    // faltas1 without competences and on faltas2 with them, in both cases only when absences are
    // asked for.
    report.setEventHandler(QStringLiteral("leyendasAntes"), [=](ReportEvent& e) {
        e.object(QStringLiteral("leyenda1")).visible = name == u"frxPrimaria";
        e.object(QStringLiteral("leyenda2")).visible = name != u"frxPrimaria";
        const bool firstAbsenceLine = !competencias;
        e.object(QStringLiteral("faltas1")).visible = faltas && firstAbsenceLine;
        e.object(QStringLiteral("faltas2")).visible = faltas && !firstAbsenceLine;
    });
    // Unlike secondary cards, primary promotion shows only at the final evaluation "F", not at
    // "R".
    report.setEventHandler(QStringLiteral("promocionCompetenciasAntes"), [=](ReportEvent& e) {
        hideUnless(e, competencias);
        e.object(QStringLiteral("promoTitulo2")).visible = final;
        e.object(QStringLiteral("promoValor2")).visible = final;
    });
    report.setEventHandler(QStringLiteral("valoracionAntes"),
                           [=](ReportEvent& e) { hideUnless(e, o.valoracion); });
    report.setEventHandler(QStringLiteral("integracionAntes"),
                           [=](ReportEvent& e) { hideUnless(e, o.integracion); });
    // The closing band belongs to cards without competences. For example, the final evaluation of
    // P6 shows both promotion and the individualised evaluation, while P4 shows promotion only.
    report.setEventHandler(QStringLiteral("cierreAntes"), [=](ReportEvent& e) {
        hideUnless(e, !competencias);
        e.object(QStringLiteral("promoTitulo")).visible = final;
        e.object(QStringLiteral("promoValor")).visible = final;
        e.object(QStringLiteral("indivTitulo")).visible = individual;
        e.object(QStringLiteral("indivValor")).visible = individual;
    });
    report.setEventHandler(QStringLiteral("soloCompetencias"),
                           [=](ReportEvent& e) { hideUnless(e, competencias); });
    return report;
}

// Renders the report cardReport builds; the result can be exported or shown.
tz::report::ReportDocument prepareCards(const CardRun& run, const CardScope& scope,
                                        const CardHeader& header) {
    tz::report::Report report = cardReport(run, scope, header);
    return report.prepare();
}

// Each card gets its own CardRun, carrying the shared competence scale, so every PDF is prepared
// and written independently. One failing card is recorded and the loop goes on.
PdfRun writeCardPdfs(const CardRun& run, const CardScope& scope, const CardHeader& header,
                     const QString& folder) {
    PdfRun result;
    QSet<QString> used;
    const QDir dir(folder);
    for (const ReportCard& card : run.cards) {
        // Names are compared in lower case, so "A.pdf" and "a.pdf" clash. The later one loses its
        // last four characters and gets " (numero).pdf"; the new name is recorded too.
        QString file = nombrePdf(card.ape1, card.ape2, card.nomb);
        if (used.contains(file.toLower()))
            file = file.chopped(4) + QStringLiteral(" (") + card.numero + QStringLiteral(").pdf");
        used.insert(file.toLower());
        const QString path = dir.filePath(file);
        CardRun one;
        one.escala = run.escala;
        one.cards.append(card);
        // Only tz::Error is caught here; any other exception leaves the loop and the function.
        try {
            tz::report::exportDocument(prepareCards(one, scope, header), tz::report::ExportFormat::Pdf, path);
            result.files << path;
        } catch (const tz::Error& error) {
            result.failed << card.alumno + QStringLiteral(": ") + error.message();
        }
    }
    return result;
}

// Lists the folder with native separators and the count of files written. The failures follow, one
// per line, only when there are any.
QString pdfRunMessage(const PdfRun& result, const QString& folder) {
    QString text = QStringLiteral("Boletines PDF generados en la carpeta ") +
                   QDir::toNativeSeparators(folder) +
                   QStringLiteral("\n\nBoletines escritos: %1").arg(result.files.size());
    if (!result.failed.isEmpty())
        text += QStringLiteral("\n\nNo se han podido escribir:\n") + result.failed.join(u'\n');
    return text;
}

} // namespace tz::reportcards
