/*
 * Turns the student rows of the evaluation sheet into the three printouts. rowSet() flattens each
 * student into a fixed dataset of 13 subject slots, each carrying the grade, an arrow text and two
 * shading flags. informeSabana() loads the template plantillaInforme() names, binds that dataset
 * as "frxDBEvalalu" and sets the headings. For the grade and shaded reports it also installs a
 * "columnas" handler that hides the unused slots and shows each line's shaded boxes. A non-empty
 * earlier evaluation switches template, arrow rule and shading to the comparison.
 */
#include "sheetreports.h"

#include "figures.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

namespace tz::statistics {

namespace {

// Room in the templates: as many subjects as primary prints.
constexpr int kSlots = 13;

// The arrows are printed as text in each slot's f column.
const QString kUp = QStringLiteral("\u2191");
const QString kDown = QStringLiteral("\u2193");

// Subjects that some students do not take: a "**" there is no grade.
bool takenBySome(const QString& materia) {
    // Every "**" check in this file goes through here, so these four codes decide where "**" is no
    // grade for the arrows and the shading; for other subjects it reaches convierte like any
    // grade.
    return materia == u"ID2" || materia == u"RE" || materia == u"VAL" || materia == u"LCA";
}

double number(const QString& text) {
    bool ok = false;
    const double value = QString(text).replace(u',', u'.').toDouble(&ok);
    return ok ? value : 0;
}

// The comparison's arrow: the later grade against the earlier one.
QString compared(const QString& materia, const QString& later, const QString& earlier) {
    // An empty grade, or a "**" of a subject above, counts as 0, so a grade that appears counts as
    // a rise; earlier "4" and later "6" give the up arrow.
    const auto value = [&](const QString& text) {
        return text.isEmpty() || (takenBySome(materia) && text == u"**") ? 0 : convierte(text);
    };
    const int now = value(later);
    const int before = value(earlier);
    return before < now ? kUp : before > now ? kDown : QString();
}

// One evaluation's arrow: the grade against the student's mean, beyond the threshold.
QString againstMean(const QString& materia, const QString& grade, const QString& media, double umbral) {
    // A cell without a grade says nothing about the student's mean.
    if (grade.isEmpty() || (takenBySome(materia) && grade == u"**"))
        return {};
    // With mean "5,5" and threshold 1: a 7 gets the up arrow (6.5 < 7), a 4 the down arrow (5.5 >
    // 5), a 6 none.
    const double m = media.isEmpty() ? 0 : number(media);
    const double g = convierte(grade);
    if ((media.isEmpty() ? 0 : m + umbral) < g)
        return kUp;
    if ((media.isEmpty() ? 0 : m) > g + umbral)
        return kDown;
    return {};
}

// The objects of one subject slot in a band of each template, by the prefix of their names.
QStringList slotObjects(SheetReport kind, bool comparativa, bool dataBand) {
    // Each slot's objects are named prefix plus slot number ("n3", "ga3"). The grade report hides
    // its grade and arrow in the student band and its title in the other bands. The shaded report
    // hides its boxes only in the student band, adding the earlier evaluation's pair in a
    // comparison.
    if (kind == SheetReport::Notas)
        return dataBand ? QStringList{QStringLiteral("n"), QStringLiteral("f")}
                        : QStringList{QStringLiteral("h")};
    if (kind == SheetReport::Sombra && dataBand) {
        QStringList names{QStringLiteral("b"), QStringLiteral("g")};
        if (comparativa)
            names << QStringLiteral("ba") << QStringLiteral("ga");
        return names;
    }
    return {};
}

bool shaded(const QString& materia, const QString& grade) {
    // Shaded below 5; a non-empty grade that convierte does not read has value 0, so it is shaded
    // too.
    return !grade.isEmpty() && !(takenBySome(materia) && grade == u"**") && convierte(grade) < 5;
}

QString flag(bool on) {
    return on ? QStringLiteral("1") : QString();
}

tz::report::RowSet rowSet(const QList<SheetRow>& rows, const QStringList& materias,
                          const SheetReportValues& v) {
    // 5 + 8 + 52 = 65 columns; each line below must add its values in this same order.
    QStringList columns{QStringLiteral("alumno"), QStringLiteral("suspensos"), QStringLiteral("variacion"),
                        QStringLiteral("media"), QStringLiteral("foto")};
    for (int i = 1; i <= 4; ++i)
        columns << QStringLiteral("obs%1").arg(i) << QStringLiteral("obs%1_a").arg(i);
    for (int i = 1; i <= kSlots; ++i)
        columns << QStringLiteral("n%1").arg(i) << QStringLiteral("f%1").arg(i)
                << QStringLiteral("s%1").arg(i) << QStringLiteral("sa%1").arg(i);
    tz::report::RowSet set(columns);
    const bool comparativa = !v.anterior.isEmpty();
    for (const SheetRow& row : rows) {
        if (row.kind != RowKind::Alumno)
            continue; // the reports print the students only
        QVariantList line{row.alumno, row.suspensos, row.variacion, row.media, QVariant()};
        for (int i = 0; i < 4; ++i)
            line << row.obs.value(i) << row.obsAnterior.value(i);
        // Each slot adds the grade, the arrow, the shade of this grade and the shade of the
        // earlier one; slots past the course's subjects get no arrow and no shading.
        for (int i = 0; i < kSlots; ++i) {
            const QString materia = materias.value(i);
            const QString grade = row.notas.value(materia);
            const QString earlier = row.anteriores.value(materia);
            line << grade
                 << (materia.isEmpty() ? QString()
                     : comparativa     ? compared(materia, grade, earlier)
                                       : againstMean(materia, grade, row.media, v.umbral))
                 << flag(!materia.isEmpty() && shaded(materia, grade))
                 << flag(!materia.isEmpty() && shaded(materia, earlier));
        }
        set.addRow(std::move(line));
    }
    return set;
}

} // namespace

// A grade word wins when conviertenota reads it; otherwise only whole numbers 1 to 10 count, so
// "0", "11" or "6,5" give 0.
int convierte(const QString& nota) {
    if (const int word = conviertenota(nota); word != 0)
        return word;
    bool ok = false;
    const int value = nota.toInt(&ok);
    return ok && value >= 1 && value <= 10 ? value : 0;
}

// S1 and S2 print 11 subjects; any other course prints the 13 of primary, which fill every slot.
QStringList materiasInforme(const QString& curso) {
    if (curso == u"S1")
        return {QStringLiteral("CN"),  QStringLiteral("CS"),  QStringLiteral("EF"), QStringLiteral("LC"),
                QStringLiteral("ID1"), QStringLiteral("MA"),  QStringLiteral("EP"), QStringLiteral("TE"),
                QStringLiteral("RE"),  QStringLiteral("VAL"), QStringLiteral("LCA")};
    if (curso == u"S2")
        return {QStringLiteral("CN"), QStringLiteral("CS"),  QStringLiteral("EC"), QStringLiteral("EF"),
                QStringLiteral("LC"), QStringLiteral("ID1"), QStringLiteral("MA"), QStringLiteral("MU"),
                QStringLiteral("RE"), QStringLiteral("VAL"), QStringLiteral("LCA")};
    return {QStringLiteral("CN"), QStringLiteral("CS"),  QStringLiteral("EA"),  QStringLiteral("EF"),
            QStringLiteral("LC"), QStringLiteral("ID1"), QStringLiteral("ID2"), QStringLiteral("MA"),
            QStringLiteral("EP"), QStringLiteral("MU"),  QStringLiteral("RE"),  QStringLiteral("VAL"),
            QStringLiteral("LCA")};
}

QString plantillaInforme(SheetReport report, bool comparativa) {
    switch (report) {
    case SheetReport::Notas:
        return comparativa ? QStringLiteral("frxInforme") : QStringLiteral("frxIEval");
    case SheetReport::Sombra:
        return comparativa ? QStringLiteral("frxSombra") : QStringLiteral("frxSEval");
    case SheetReport::Observaciones:
        return comparativa ? QStringLiteral("frxObservaciones") : QStringLiteral("frxOEval");
    }
    return {};
}

tz::report::ReportDocument informeSabana(SheetReport kind, const QList<SheetRow>& rows,
                                         const SheetReportValues& values) {
    // A non-empty earlier evaluation turns the template, the arrows and the earlier shading into
    // the comparison.
    const bool comparativa = !values.anterior.isEmpty();
    const QStringList materias = materiasInforme(values.curso);
    tz::report::Report report(
        tz::report::templatePath(QStringLiteral("statistics/") + plantillaInforme(kind, comparativa)));
    report.setDataset(QStringLiteral("frxDBEvalalu"), rowSet(rows, materias, values));
    report.setVariable(QStringLiteral("anno"), values.anno);
    report.setVariable(QStringLiteral("grupo"), values.grupo);
    report.setVariable(QStringLiteral("evali"), comparativa ? values.anterior : values.evaluacion);
    report.setVariable(QStringLiteral("evalf"), values.evaluacion);
    for (int i = 0; i < kSlots; ++i) {
        const QString materia = materias.value(i);
        // One title per slot, h1 to h13, for the course; "EC" prints as its code.
        report.setVariable(QStringLiteral("h%1").arg(i + 1),
                           materia == u"EC" ? materia : tituloMateria(materia, values.curso));
    }
    // The observations report has no subject slots to hide, so it needs no handler.
    if (kind == SheetReport::Observaciones)
        return report.prepare();
    const int shown = int(materias.size());
    // The slots beyond the course's subjects are left out; a shaded box shows on a failed grade.
    report.setEventHandler(QStringLiteral("columnas"), [shown, kind,
                                                        comparativa](tz::report::ReportEvent& event) {
        const bool dataBand = event.bandName().compare(QLatin1String("alumno"), Qt::CaseInsensitive) == 0;
        // Slots shown+1 to 13 are hidden in each band the handler sees, through the objects
        // slotObjects() names for that band; with 11 subjects, slots 12 and 13 go.
        for (int i = shown + 1; i <= kSlots; ++i) {
            for (const QString& prefix : slotObjects(kind, comparativa, dataBand))
                event.object(prefix + QString::number(i)).visible = false;
        }
        if (kind != SheetReport::Sombra || !dataBand)
            return;
        const auto field = [&](const QString& name) {
            return event.field(QStringLiteral("frxDBEvalalu"), name).toString() == u"1";
        };
        // On the shaded report each student line shows its box only where the dataset's flag is
        // "1", plus the earlier evaluation's box in a comparison; boxes of hidden slots are not
        // touched, so they stay hidden.
        for (int i = 1; i <= shown; ++i) {
            event.object(QStringLiteral("g%1").arg(i)).visible = field(QStringLiteral("s%1").arg(i));
            if (comparativa)
                event.object(QStringLiteral("ga%1").arg(i)).visible = field(QStringLiteral("sa%1").arg(i));
        }
    });
    return report.prepare();
}

} // namespace tz::statistics
