/*
 * Builds a student's primary grade history for the certificate report: one row per area, each with
 * six per-course cells for the grade, the measure and bil. LlenarCDScalificacionesLOMCE() lays out
 * the area rows from the centre's settings. LOMCEPrimaria() first checks for a finished course,
 * then walks every final evaluation and fills the cells of each course. rowSet() flattens the rows
 * into the report's dataset. Every read goes to the school database given to the constructor.
 */
#include "gradehistory.h"

#include "data/rutinas.h"
#include "platform/db/database.h"
#include "platform/report/rowset.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tz::stagereports {

using namespace Qt::StringLiterals;

namespace {

bool present(const QString& value) {
    return !value.isEmpty();
}

// Reads by column name and trims; a NULL column gives an empty string.
QString text(const QSqlQuery& q, const char* column) {
    return q.value(QString::fromLatin1(column)).toString().trimmed();
}

// A linear search by key. It returns null when the area row was never added, such as an optional
// area the centre does not offer, so grade writes for that area are skipped silently.
GradeHistoryRow* rowOf(QList<GradeHistoryRow>& rows, QStringView clave) {
    for (GradeHistoryRow& row : rows)
        if (row.clave == clave)
            return &row;
    return nullptr;
}

} // namespace

GradeHistory::GradeHistory(QSqlDatabase school) : m_db(std::move(school)) {}

QString GradeHistory::LOMCEgraba(const QString& grade) {
    if (grade.isEmpty())
        return dashed();
    const QString word = rutinas::literalNota(grade);
    // A grade with no word, such as "NP", prints unchanged.
    return word.isEmpty() ? grade : word + u"–"_s + grade;
}

QString GradeHistory::dashed() {
    return u"——"_s;
}

QList<GradeHistoryRow> GradeHistory::LlenarCDScalificacionesLOMCE(const QString& numero) const {
    QList<GradeHistoryRow> rows;
    const auto add = [&](int orden, const QString& clave, const QString& area) {
        GradeHistoryRow row;
        row.orden = orden;
        row.clave = clave;
        row.area = area;
        row.numero = numero;
        rows << row;
    };
    add(1, u"CN"_s, u"CIENCIAS DE LA NATURALEZA"_s);
    add(2, u"CS"_s, u"CIENCIAS SOCIALES"_s);
    add(3, u"EP"_s, u"EDUCACIÓN PLÁSTICA Y VISUAL"_s);
    add(4, u"MU"_s, u"MÚSICA Y DANZA"_s);
    add(5, u"LC"_s, u"LENGUA CASTELLANA Y LITERATURA"_s);
    add(6, u"MA"_s, u"MATEMÁTICAS"_s);
    add(7, u"I1"_s, u"LENGUA EXTRANJERA:"_s);
    add(8, u"EA"_s, u"EDUCACIÓN ARTÍSTICA"_s);
    add(9, u"EF"_s, u"EDUCACIÓN FÍSICA"_s);
    add(10, u"RE"_s, u"RELIGIÓN / ATENCIÓN EDUCATIVA"_s);
    add(11, u"VS"_s, u"VALORES SOCIALES Y CÍVICOS"_s);
    // The second-language row exists only when the centre has a second-language literal set, and
    // rows 14 and 15 only when their settings are marked "S". Skipped rows leave gaps in `orden`,
    // so the remaining rows still sort into place.
    if (!rutinas::literalIdioma2(m_db).isEmpty())
        add(12, u"I2"_s, u"SEGUNDA LENGUA EXTRANJERA: "_s);
    add(13, u"VC"_s, u"EDUCACIÓN EN VALORES CÍVICOS Y ÉTICOS (6º): "_s);
    if (const rutinas::AreaOpcional optast = rutinas::leeOptast(m_db); optast.marca == u"S")
        add(14, u"AU"_s,
            optast.nombre.isEmpty() ? u"ÁREA DE PROFUNDIZACIÓN /REFUERZO"_s : optast.nombre.toUpper());
    if (const rutinas::AreaOpcional ambito = rutinas::leeAmbito(m_db); ambito.marca == u"S")
        add(15, u"AM"_s, ambito.nombre.isEmpty() ? u"ÁMBITO"_s : ambito.nombre.toUpper());
    return rows;
}

std::optional<QList<GradeHistoryRow>> GradeHistory::LOMCEPrimaria(const QString& numero) const {
    // A finished course: a promoted primary enrolment after 2014/2015, or an odd course of 2014/2015
    // (the first year of the current rules, which started with the odd courses).
    QSqlQuery gate = db::run(m_db,
                             u"SELECT anno FROM historia WHERE numero = ? AND substr(promo, 1, 1) = 'P' AND "
                             "((substr(curso, 1, 1) = 'P' AND substr(anno, 1, 4) > '2014') OR "
                             "(curso IN ('P1', 'P3', 'P5') AND anno = '2014/2015'))"_s,
                             {numero});
    // No qualifying enrolment means no rows at all, and so no report for the student.
    if (!gate.next())
        return std::nullopt;

    QList<GradeHistoryRow> rows = LlenarCDScalificacionesLOMCE(numero);

    // The second language's name comes from promoted P5 and P6 enrolments only; code "00" and
    // empty codes are excluded.
    QSqlQuery languages =
        db::run(m_db,
                u"SELECT DISTINCT h.idio2, y.literal FROM historia h, idiomas y WHERE h.numero = ? AND "
                "((h.curso IN ('P5', 'P6') AND substr(h.anno, 1, 4) > '2014') OR "
                "(h.curso = 'P5' AND substr(h.anno, 1, 4) = '2014')) AND h.idio2 = y.clave AND "
                "substr(h.promo, 1, 1) = 'P' AND h.idio2 <> '00' AND h.idio2 <> '' AND h.idio2 IS NOT NULL "
                "ORDER BY h.idio2"_s,
                {numero});
    QString firstCode, languageName;
    if (languages.next()) {
        firstCode = text(languages, "idio2");
        languageName = text(languages, "literal");
        // Only the first two rows are looked at. A second row with a different code appends "/"
        // and its literal, so literals A and B give "A/B"; any third row is ignored. ORDER BY
        // idio2 puts equal codes next to each other, which is what makes the comparison with
        // firstCode enough.
        if (languages.next() && text(languages, "idio2") != firstCode)
            languageName += u"/"_s + text(languages, "literal");
    }
    // I2's label ends in ": ", and the lower-cased language name is appended after it. I1 always
    // gets "Inglés".
    if (GradeHistoryRow* i2 = rowOf(rows, u"I2"); i2 && present(languageName))
        i2->area += languageName.toLower();
    if (GradeHistoryRow* i1 = rowOf(rows, u"I1"))
        i1->area += u"Inglés"_s;

    QSqlQuery grades = db::run(
        m_db,
        u"SELECT h.anno, h.curso, h.reli, h.idio2, cno, cnm, epo, epm, muo, mum, cso, csm, eao, eam, efo, "
        "efm, lco, lcm, le1o, le1m, le2o, le2m, mao, mam, reo, rem, o1o, o1m, o2o, o2m, o3o, o3m "
        "FROM historia h, eval x WHERE h.numero = ? AND h.numero = x.numero AND h.anno = x.anno AND "
        "h.curso = x.curso AND x.n_eval = 'F' AND "
        "((substr(h.anno, 1, 4) = '2014' AND h.curso IN ('P1', 'P3', 'P5')) OR "
        "(substr(h.anno, 1, 4) > '2014' AND substr(h.curso, 1, 1) = 'P')) ORDER BY h.anno"_s,
        {numero});
    while (grades.next()) {
        // "P4" gives 4 through mid(1). Anything outside 1 to 6 is skipped, which keeps c a valid
        // index into the six-cell arrays.
        const int course = text(grades, "curso").mid(1).toInt();
        if (course < 1 || course > 6)
            continue;
        const int c = course - 1;
        // graded() always writes the grade cell, as two dashes when the grade is empty. Only when
        // a grade exists does it also fill the measure and clear bil, so an empty grade leaves the
        // measure cell as it was. Rows come in anno order, so a course taken in two years ends
        // with the later year's values.
        const auto graded = [&](QStringView clave, const char* grade, const char* measure) {
            GradeHistoryRow* row = rowOf(rows, clave);
            if (!row)
                return;
            const QString value = text(grades, grade);
            row->nota[c] = LOMCEgraba(value);
            if (value.isEmpty())
                return;
            row->ma[c] = text(grades, measure);
            row->bil[c].clear();
        };
        // Dashes the grade and the measure but leaves bil untouched.
        const auto dash = [&](QStringView clave) {
            if (GradeHistoryRow* row = rowOf(rows, clave)) {
                row->nota[c] = dashed();
                row->ma[c] = dashed();
            }
        };
        // An area the student does not take ("**") or with no grade is dashed.
        const auto gradedUnlessNotTaken = [&](QStringView clave, const char* grade, const char* measure) {
            const QString value = text(grades, grade);
            if (present(value) && value != u"**")
                graded(clave, grade, measure);
            else
                dash(clave);
        };

        graded(u"CN", "cno", "cnm");
        graded(u"CS", "cso", "csm");
        graded(u"EP", "epo", "epm");
        graded(u"MU", "muo", "mum");
        graded(u"LC", "lco", "lcm");
        graded(u"MA", "mao", "mam");
        graded(u"EA", "eao", "eam");
        graded(u"EF", "efo", "efm");
        graded(u"I1", "le1o", "le1m");
        // P1 to P4 have no second language. In P5 and P6 the I2 row is graded only when the
        // enrolment names a language other than "00"; otherwise its cells stay as an earlier year
        // left them.
        if (course <= 4) {
            dash(u"I2");
        } else {
            const QString idio2 = text(grades, "idio2");
            if (present(idio2) && idio2 != u"00")
                graded(u"I2", "le2o", "le2m");
        }
        // The o2 columns fill VC only in 6th; every other course dashes it.
        if (course == 6)
            gradedUnlessNotTaken(u"VC", "o2o", "o2m");
        else
            dash(u"VC");
        gradedUnlessNotTaken(u"AU", "o1o", "o1m");
        gradedUnlessNotTaken(u"AM", "o3o", "o3m");
        const QString reli = text(grades, "reli");
        if (present(reli) && reli != u"00") {
            // reli "15" sends the reo/rem grade to the VS row and dashes RE; any other code sends
            // it to RE and dashes VS. An empty reli or "00" touches neither row.
            const bool values = reli == u"15";
            graded(values ? u"VS" : u"RE", "reo", "rem");
            dash(values ? u"RE" : u"VS");
        }
    }
    return rows;
}

tz::report::RowSet GradeHistory::rowSet(const QList<GradeHistoryRow>& rows) {
    // The columns are orden, area, clave, nota1-6, ma1-6, bil1-6 and numero, 22 in all. The values
    // below are appended in the same order, so the two loops must stay in step.
    QStringList columns{u"orden"_s, u"area"_s, u"clave"_s};
    for (const char* prefix : {"nota", "ma", "bil"})
        for (int i = 1; i <= 6; ++i)
            columns << QString::fromLatin1(prefix) + QString::number(i);
    columns << u"numero"_s;
    tz::report::RowSet set(columns);
    for (const GradeHistoryRow& row : rows) {
        QVariantList values{row.orden, row.area, row.clave};
        for (const auto* cells : {&row.nota, &row.ma, &row.bil})
            for (const QString& cell : *cells)
                values << cell;
        values << row.numero;
        set.addRow(values);
    }
    return set;
}

} // namespace tz::stagereports
