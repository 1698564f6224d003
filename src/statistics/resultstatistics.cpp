/*
 * Builds the results statistics of a school year and evaluation from the enrolment and grade
 * tables. For each course it either tallies students by how many areas they failed, or spreads
 * each subject's grades over grade bins. All of these read the same enrolment-grade join. The
 * distribution builders append rows course after course and flag each course's last row with "1".
 * The report builders turn the rows into named datasets, and the distribution reports start a new
 * page after each flagged row.
 */
#include "resultstatistics.h"

#include "data/rutinas.h"
#include "figures.h"
#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"

#include <functional>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tz::statistics {

namespace {

using tz::db::run;

QString percentOf(int part, int total) {
    // An empty total gives "0" instead of dividing by zero. Otherwise 7 of 8 gives 87.5, written
    // "87,5".
    if (total == 0)
        return QStringLiteral("0");
    return cifra(redondea(double(part) / total * 100.0));
}

// The rows of a course's enrolments of the year ("A", "F") joined with their grade row of the
// evaluation; students without a grade row are not among them.
QSqlQuery gradeRows(const QSqlDatabase& db, const QString& anno, const QString& curso,
                    const QString& evaluacion, const QString& columns) {
    // This is an inner join with eval, so an enrolment with no grade row for the evaluation yields
    // no row at all. `columns` is pasted into the SQL text; the callers here pass only fixed
    // column lists. The bound values follow the placeholders: year, course, evaluation.
    return run(db,
               QStringLiteral("SELECT h.numero, h.reli, h.idio2, h.opta1, %1 FROM historia h, eval e "
                              "WHERE h.anno = ? AND h.anno = e.anno AND h.numero = e.numero "
                              "AND h.estado IN ('A', 'F') AND h.curso = ? AND h.curso = e.curso "
                              "AND e.n_eval = ?")
                   .arg(columns),
               {anno, curso, evaluacion});
}

QString text(const QSqlQuery& q, const QString& field) {
    // A null column reads as an empty string here.
    return q.value(field).toString().trimmed();
}

// The tally a student's number of failed areas raises.
void raise(ResultRow& row, int fails) {
    // The counters are chosen by the number of fails, not by a grade: 0 fails raises sb, 1 sc, 2
    // in, 3 su, 4 bi, and 5 or more nt. For example, a student with 3 failed areas raises su.
    switch (fails) {
    case 0:
        ++row.sb;
        break;
    case 1:
        ++row.sc;
        break;
    case 2:
        ++row.in;
        break;
    case 3:
        ++row.su;
        break;
    case 4:
        ++row.bi;
        break;
    default:
        ++row.nt;
        break;
    }
}

// Gives one row per primary course, labelled by the course's second character ("P3" becomes "3º
// Primaria"). Each student whose grade row exists is tallied by his number of failed areas.
ResultRow primaryTally(const QSqlDatabase& db, const QString& anno, const QString& curso,
                       const QString& evaluacion, bool libre) {
    // Under either law, a grade word "IN" or a number from 1 to 4 is a fail. Any other non-empty
    // text, "NP" included, is not.
    static const QStringList failing{QStringLiteral("IN"), QStringLiteral("1"), QStringLiteral("2"),
                                     QStringLiteral("3"), QStringLiteral("4")};
    const QString ley = rutinas::leyCurso(curso, anno.left(4));
    QSqlQuery q = gradeRows(db, anno, curso, evaluacion,
                            QStringLiteral("e.cno, e.cso, e.eao, e.efo, e.epo, e.o1o, e.o2o, e.muo, e.lco, "
                                           "e.le1o, e.le2o, e.mao, e.reo"));
    ResultRow row;
    row.materia = curso.mid(1, 1) + QStringLiteral("º Primaria");
    // The four-digit year strings compare as text, so "2023" and later qualify. This adds o2o only
    // for P6 under law "6".
    const bool valores = ley == u"6" && curso == u"P6" && anno.left(4) > u"2022";
    while (q.next()) {
        // The list is rebuilt for each student, because whether the second language and religion
        // count depends on his own enrolment codes.
        QStringList counted{QStringLiteral("cno"), QStringLiteral("cso"),  QStringLiteral("efo"),
                            QStringLiteral("lco"), QStringLiteral("le1o"), QStringLiteral("mao")};
        if (ley == u"5")
            counted << QStringLiteral("eao");
        if (ley == u"6")
            counted << QStringLiteral("epo") << QStringLiteral("muo");
        if (valores)
            counted << QStringLiteral("o2o");
        // A second language counts only when the student takes one; "00" means he does not.
        if (text(q, QStringLiteral("idio2")) != u"00")
            counted << QStringLiteral("le2o");
        const QString reli = text(q, QStringLiteral("reli"));
        // Religion is left out for code "00" and also for "11".
        if (reli != u"00" && reli != u"11")
            counted << QStringLiteral("reo");
        if (libre)
            counted << QStringLiteral("o1o");
        int fails = 0;
        for (const QString& column : counted) {
            const QString grade = text(q, column);
            // A missing grade counts as failed: the area was not graded.
            if (grade.isEmpty() || failing.contains(grade))
                ++fails;
        }
        raise(row, fails);
    }
    return row;
}

// Gives one row per secondary course with curso "S" and label "Nº E.S.O.". S1 and S2 add different
// subjects to the six common ones.
ResultRow secondaryTally(const QSqlDatabase& db, const QString& anno, const QString& curso,
                         const QString& evaluacion) {
    // Unlike primary, "NP" counts as a fail here.
    static const QStringList failing{QStringLiteral("1"), QStringLiteral("2"),  QStringLiteral("3"),
                                     QStringLiteral("4"), QStringLiteral("NP"), QStringLiteral("IN")};
    QSqlQuery q = gradeRows(db, anno, curso, evaluacion,
                            QStringLiteral("e.cno, e.cso, e.efo, e.eco, e.epo, e.lco, e.le1o, e.mao, e.muo, "
                                           "e.teo, e.reo, e.o1o"));
    ResultRow row;
    row.curso = QStringLiteral("S");
    row.materia = curso.mid(1, 1) + QStringLiteral("º E.S.O.");
    while (q.next()) {
        QStringList counted{QStringLiteral("cno"), QStringLiteral("cso"),  QStringLiteral("efo"),
                            QStringLiteral("lco"), QStringLiteral("le1o"), QStringLiteral("mao")};
        if (curso == u"S2")
            counted << QStringLiteral("eco") << QStringLiteral("muo");
        if (curso == u"S1")
            counted << QStringLiteral("epo") << QStringLiteral("teo");
        if (text(q, QStringLiteral("reli")) != u"00")
            counted << QStringLiteral("reo");
        // The optional subject counts only when its column is not null, so a student without it is
        // not failed in it.
        if (!q.value(QStringLiteral("o1o")).isNull())
            counted << QStringLiteral("o1o");
        int fails = 0;
        for (const QString& column : counted) {
            const QVariant grade = q.value(column);
            // Only a null grade counts as missing. A non-null but blank text trims to empty, is
            // not in the list, and so is not a fail.
            if (grade.isNull() || failing.contains(grade.toString().trimmed()))
                ++fails;
        }
        raise(row, fails);
    }
    return row;
}

// The counter a grade value of the distribution goes into; none for values it does not list.
int* bin(ResultRow& row, const QString& grade) {
    // Here the counters are grade bins, unlike in raise. A blank grade goes to sc, and "7" or "NT"
    // goes to nt. Texts such as "NP" or "**" return nullptr and are left out of the distribution.
    if (grade.isEmpty())
        return &row.sc;
    if (grade == u"IN" || grade == u"1" || grade == u"2" || grade == u"3" || grade == u"4")
        return &row.in;
    if (grade == u"SU" || grade == u"5")
        return &row.su;
    if (grade == u"BI" || grade == u"6")
        return &row.bi;
    if (grade == u"NT" || grade == u"7" || grade == u"8")
        return &row.nt;
    if (grade == u"SB" || grade == u"9" || grade == u"10")
        return &row.sb;
    return nullptr;
}

// The counter a grade value of the secondary distribution goes into; none for values it does not
// list.
int* bin(SecondaryRow& row, const QString& grade) {
    // The secondary bins split the fails: 1 to 3 go to in0, while "IN" and 4 go to in4.
    if (grade.isEmpty())
        return &row.sce;
    if (grade == u"1" || grade == u"2" || grade == u"3")
        return &row.in0;
    if (grade == u"IN" || grade == u"4")
        return &row.in4;
    if (grade == u"SU" || grade == u"5")
        return &row.suf;
    if (grade == u"BI" || grade == u"6")
        return &row.bie;
    if (grade == u"NT" || grade == u"7" || grade == u"8")
        return &row.notable;
    if (grade == u"SB" || grade == u"9" || grade == u"10")
        return &row.sob;
    return nullptr;
}

// One enrolment's grades of the evaluation, as the distributions read them.
struct GradeLine {
    QString idio2;
    QString reli;
    QString opta1;
    // The key is the bare column name, without the "e." prefix used in the query.
    QHash<QString, QString> grades;
};

// The grades in `columns` of the course's enrolments of the evaluation.
QList<GradeLine> gradeLines(const QSqlDatabase& db, const QString& anno, const QString& curso,
                            const QString& evaluacion, const QStringList& columns) {
    // The query needs the columns qualified with the eval alias, while the lines are keyed by the
    // plain name.
    QStringList selected;
    for (const QString& column : columns)
        selected.append(QStringLiteral("e.") + column);
    QSqlQuery q = gradeRows(db, anno, curso, evaluacion, selected.join(QStringLiteral(", ")));
    QList<GradeLine> lines;
    while (q.next()) {
        // The enrolment codes are kept so that the per-option rows can filter lines by them. Each
        // grade goes through text, so a null grade is stored empty and later binned as blank.
        GradeLine line{text(q, QStringLiteral("idio2")),
                       text(q, QStringLiteral("reli")),
                       text(q, QStringLiteral("opta1")),
                       {}};
        for (const QString& column : columns)
            line.grades.insert(column, text(q, column));
        lines.append(std::move(line));
    }
    return lines;
}

// The filter for subjects that every student with a grade row is counted in.
bool everyone(const GradeLine&) {
    return true;
}

// Counts into the row, by its own binning, the grades in `column` of the lines that `counts` takes.
template <typename Row>
void tally(Row& row, const QList<GradeLine>& lines, const QString& column,
           const std::function<bool(const GradeLine&)>& counts) {
    // Lines the filter rejects are skipped. The Row type picks which bin overload sorts each
    // grade.
    for (const GradeLine& line : lines) {
        if (!counts(line))
            continue;
        if (int* counter = bin(row, line.grades.value(column)))
            ++*counter;
    }
}

struct Option {
    QString code;
    QString name;
};

QList<Option> options(const QSqlDatabase& db, const QString& sql, const QString& anno, const QString& curso) {
    // `sql` must select the code and its name, in that order, and take the year and the course as
    // its two placeholders.
    QSqlQuery q = run(db, sql, {anno, curso});
    QList<Option> found;
    while (q.next())
        found.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed()});
    return found;
}

// The religion and values options that the course's students of the year take.
QList<Option> religionOptions(const QSqlDatabase& db, const QString& anno, const QString& curso) {
    // Only the listed codes are read. Codes "10" and "16" come back here too, even though
    // religionLabel has no label for them.
    return options(
        db,
        QStringLiteral("SELECT DISTINCT h.reli, r.literal FROM historia h, religion r WHERE h.anno = ? "
                       "AND h.reli IN ('01', '02', '03', '10', '15', '16', '17') AND h.reli = r.clave "
                       "AND h.curso = ? ORDER BY h.reli"),
        anno, curso);
}

// An unlisted code gives an empty label, which makes distributeCourse skip that option.
QString religionLabel(const QString& code) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("01"), QStringLiteral("Religión católica")},
        {QStringLiteral("02"), QStringLiteral("Religión evangélica")},
        {QStringLiteral("03"), QStringLiteral("Religión ortodoxa")},
        {QStringLiteral("15"), QStringLiteral("Valores sociales y cívicos")},
        {QStringLiteral("17"), QStringLiteral("Medidas de atención educativa")},
    };
    return labels.value(code);
}

// Appends to `out` the subject rows of one primary course in report order. Every row carries the
// course digit and control "0", and the course's last row is then set to "1".
void distributeCourse(const QSqlDatabase& db, const QString& anno, const QString& curso,
                      const QString& evaluacion, bool libre, Distribution& out) {
    static const QStringList columns{QStringLiteral("cno"), QStringLiteral("cso"),  QStringLiteral("eao"),
                                     QStringLiteral("epo"), QStringLiteral("muo"),  QStringLiteral("efo"),
                                     QStringLiteral("lco"), QStringLiteral("le1o"), QStringLiteral("le2o"),
                                     QStringLiteral("mao"), QStringLiteral("reo"),  QStringLiteral("o1o"),
                                     QStringLiteral("o2o")};
    const QString ley = rutinas::leyCurso(curso, anno.left(4));
    const QString digit = curso.mid(1, 1);
    const QList<GradeLine> lines = gradeLines(db, anno, curso, evaluacion, columns);

    // The size is taken before this course's rows are added, so the end flag can only land on a
    // row of this course.
    const qsizetype first = out.rows.size();
    // Each call appends a row at once. That is why the filters below may capture the loop
    // variables by reference: tally runs before the loop moves on.
    const auto write = [&](const QString& column, const QString& label,
                           const std::function<bool(const GradeLine&)>& counts) {
        ResultRow row;
        row.curso = digit;
        row.control = QStringLiteral("0");
        row.materia = label;
        tally(row, lines, column, counts);
        out.rows.append(row);
    };

    // Same rule as in primaryTally: a values row only for P6 from the 2023 year on.
    if (curso == u"P6" && anno.left(4) > u"2022")
        write(QStringLiteral("o2o"), QStringLiteral("Valores éticos y cívicos"), everyone);
    if (libre)
        write(QStringLiteral("o1o"), QStringLiteral("Libre configuración autonómica"), everyone);
    write(QStringLiteral("cno"), QStringLiteral("Ciencias de la naturaleza"), everyone);
    write(QStringLiteral("cso"), QStringLiteral("Ciencias sociales"), everyone);
    if (ley == u"5")
        write(QStringLiteral("eao"), QStringLiteral("Educación artística"), everyone);
    if (ley == u"6") {
        write(QStringLiteral("epo"), QStringLiteral("Educación plástica"), everyone);
        write(QStringLiteral("muo"), QStringLiteral("Música y danza"), everyone);
    }
    write(QStringLiteral("efo"), QStringLiteral("Educación física"), everyone);
    write(QStringLiteral("lco"), QStringLiteral("Lengua y literatura castellana"), everyone);
    write(QStringLiteral("le1o"), QStringLiteral("Lengua extranjera: INGLÉS"), everyone);

    const QList<Option> languages = options(
        db,
        QStringLiteral("SELECT DISTINCT h.idio2, y.literal FROM historia h, idiomas y WHERE h.anno = ? "
                       "AND h.idio2 <> '00' AND h.idio2 IS NOT NULL AND h.idio2 <> '' "
                       "AND h.idio2 = y.clave AND h.curso = ? ORDER BY h.idio2"),
        anno, curso);
    // More than one second language in a course raises a warning, but each language still gets its
    // own row, filtered by its code.
    if (languages.size() > 1)
        out.avisos.append(QStringLiteral("Revise la matriculación en el segundo idioma en el curso  ") +
                          curso);
    for (const Option& language : languages)
        write(QStringLiteral("le2o"), QStringLiteral("Segunda lengua extranjera: ") + language.name,
              [&](const GradeLine& line) { return line.idio2 == language.code; });
    write(QStringLiteral("mao"), QStringLiteral("Matemáticas"), everyone);

    // Each religion option with a label gets a row counting only the students enrolled in that
    // option.
    for (const Option& religion : religionOptions(db, anno, curso)) {
        const QString label = religionLabel(religion.code);
        if (!label.isEmpty())
            write(QStringLiteral("reo"), label,
                  [&](const GradeLine& line) { return line.reli == religion.code; });
    }
    // Marks the course's last row so that the distribution report breaks the page after it.
    if (out.rows.size() > first)
        out.rows.last().control = QStringLiteral("1");
}

// The label of a religion or values row of a secondary course under its law, or nothing when the
// option gets no row: the options that are not a religion go by their own name.
QString secondaryReligionLabel(const Option& option, const QString& ley) {
    // Under law "5", code "10" keeps its own name; under law "6", "16" gets no row and "17" keeps
    // its own name. Any other code is prefixed with "Religión ", and every option under any other
    // law gets no row.
    const QString religion = QStringLiteral("Religión ") + option.name;
    if (ley == u"5")
        return option.code == u"10" ? option.name : religion;
    if (ley == u"6") {
        if (option.code == u"16")
            return {};
        return option.code == u"17" ? option.name : religion;
    }
    return {};
}

// The secondary counterpart of distributeCourse. It uses SecondaryRow fields cur, cont and mater,
// and ends the course with cont "1".
void distributeSecondaryCourse(const QSqlDatabase& db, const QString& anno, const QString& curso,
                               const QString& evaluacion, SecondaryDistribution& out) {
    static const QStringList columns{QStringLiteral("cno"),  QStringLiteral("cso"), QStringLiteral("efo"),
                                     QStringLiteral("epo"),  QStringLiteral("eco"), QStringLiteral("lco"),
                                     QStringLiteral("le1o"), QStringLiteral("mao"), QStringLiteral("muo"),
                                     QStringLiteral("teo"),  QStringLiteral("o1o"), QStringLiteral("reo")};
    const QString ley = rutinas::leyCurso(curso, anno.left(4));
    const QList<GradeLine> lines = gradeLines(db, anno, curso, evaluacion, columns);
    const bool first = curso == u"S1";
    const bool second = curso == u"S2";

    const qsizetype start = out.rows.size();
    const auto write = [&](const QString& column, const QString& label,
                           const std::function<bool(const GradeLine&)>& counts) {
        SecondaryRow row;
        row.cur = curso.mid(1, 1);
        row.cont = QStringLiteral("0");
        row.mater = label;
        tally(row, lines, column, counts);
        out.rows.append(row);
    };

    if (first)
        write(QStringLiteral("cno"), QStringLiteral("Biología y geología"), everyone);
    if (second)
        write(QStringLiteral("cno"), QStringLiteral("Física y Química"), everyone);
    write(QStringLiteral("cso"), QStringLiteral("Geografía e Historia"), everyone);
    write(QStringLiteral("efo"), QStringLiteral("Educación física"), everyone);
    if (first)
        write(QStringLiteral("epo"), QStringLiteral("Educación plástica,visual y audiovisual"), everyone);
    if (second)
        write(QStringLiteral("eco"), QStringLiteral("Cultura clásica"), everyone);
    write(QStringLiteral("lco"), QStringLiteral("Lengua castellana y literatura"), everyone);
    write(QStringLiteral("le1o"), QStringLiteral("Lengua extranjera: INGLÉS"), everyone);
    write(QStringLiteral("mao"), QStringLiteral("Matemáticas"), everyone);
    if (second)
        write(QStringLiteral("muo"), QStringLiteral("Música"), everyone);
    if (first)
        write(QStringLiteral("teo"), QStringLiteral("Tecnología"), everyone);

    // The optional subjects in use are read per enrolment code. The query also requires a course
    // starting with "S".
    const QList<Option> optional = options(
        db,
        QStringLiteral("SELECT DISTINCT h.opta1, o.literal FROM historia h, optativa o WHERE h.anno = ? "
                       "AND h.opta1 <> '00' AND h.opta1 IS NOT NULL AND h.opta1 <> '' AND h.opta1 = o.clave "
                       "AND h.curso = ? AND substr(h.curso, 1, 1) = 'S' ORDER BY h.opta1"),
        anno, curso);
    // When no student has an optional subject, a warning is raised and no "LCA" row is written.
    if (optional.isEmpty())
        out.avisos.append(QStringLiteral("Revise la matriculación de las optativas en el curso  ") + curso);
    for (const Option& option : optional)
        write(QStringLiteral("o1o"), QStringLiteral("LCA: ") + option.name,
              [&](const GradeLine& line) { return line.opta1 == option.code; });

    for (const Option& religion : religionOptions(db, anno, curso)) {
        const QString label = secondaryReligionLabel(religion, ley);
        if (!label.isEmpty())
            write(QStringLiteral("reo"), label,
                  [&](const GradeLine& line) { return line.reli == religion.code; });
    }
    // As in primary, only a row appended for this course can carry the end flag.
    if (out.rows.size() > start)
        out.rows.last().cont = QStringLiteral("1");
}

tz::report::RowSet rowSet(const QList<ResultRow>& rows) {
    // The column names are the dataset fields the report template reads. addRow must list its
    // values in this same order.
    tz::report::RowSet set({QStringLiteral("curso"), QStringLiteral("control"), QStringLiteral("materia"),
                            QStringLiteral("tt"), QStringLiteral("sc"), QStringLiteral("in"),
                            QStringLiteral("su"), QStringLiteral("bi"), QStringLiteral("nt"),
                            QStringLiteral("sb"), QStringLiteral("ap"), QStringLiteral("sus"),
                            QStringLiteral("app"), QStringLiteral("susp")});
    for (const ResultRow& row : rows)
        set.addRow({row.curso, row.control, row.materia, row.total(), row.sc, row.in, row.su, row.bi, row.nt,
                    row.sb, row.ap(), row.sus(), row.app(), row.susp()});
    return set;
}

tz::report::RowSet rowSet(const QList<SecondaryRow>& rows) {
    // Here "susp" is the computed fail count and "not" carries notable.
    tz::report::RowSet set({QStringLiteral("cur"), QStringLiteral("cont"), QStringLiteral("mater"),
                            QStringLiteral("tt"), QStringLiteral("sce"), QStringLiteral("in0"),
                            QStringLiteral("in4"), QStringLiteral("susp"), QStringLiteral("suf"),
                            QStringLiteral("bie"), QStringLiteral("not"), QStringLiteral("sob"),
                            QStringLiteral("apro"), QStringLiteral("xapp"), QStringLiteral("xsus")});
    for (const SecondaryRow& row : rows)
        set.addRow({row.cur, row.cont, row.mater, row.total(), row.sce, row.in0, row.in4, row.susp(), row.suf,
                    row.bie, row.notable, row.sob, row.apro(), row.xapp(), row.xsus()});
    return set;
}

} // namespace

// A share of the row's total as a rounded percentage; an empty row gives "0".
QString ResultRow::app() const {
    return percentOf(ap(), total());
}
QString ResultRow::susp() const {
    return percentOf(sus(), total());
}
QString SecondaryRow::xapp() const {
    return percentOf(apro(), total());
}
QString SecondaryRow::xsus() const {
    return percentOf(susp(), total());
}

// A missing OPTAST key keeps the caller's value `anterior`. Any stored value other than "NO", once
// trimmed, turns the area on.
bool libreConfiguracion(const QSqlDatabase& db, bool anterior) {
    QSqlQuery q = run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = 'OPTAST'"));
    if (!q.next())
        return anterior;
    return q.value(0).toString().trimmed() != u"NO";
}

// Lists the distinct primary courses of the year in code order.
CourseList cursosPrimaria(const QSqlDatabase& db, const QString& anno) {
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT DISTINCT curso FROM historia WHERE anno = ? "
                                     "AND substr(curso, 1, 1) = 'P' AND curso <> '' AND curso IS NOT NULL "
                                     "ORDER BY curso"),
                      {anno});
    CourseList list;
    QStringList found;
    while (q.next())
        found.append(q.value(0).toString().trimmed());
    list.count = int(found.size());
    // `count` always holds how many courses were found. The list itself is filled only for at most
    // six, so with seven courses `cursos` is empty and callers iterating it do nothing.
    if (list.count <= 6)
        list.cursos = found;
    return list;
}

QStringList cursosSecundaria(const QSqlDatabase& db, const QString& anno) {
    QStringList cursos;
    // Only S1 and S2 are probed. A course is listed when it has any enrolment that year, whatever
    // its state.
    for (const QString& curso : {QStringLiteral("S1"), QStringLiteral("S2")}) {
        QSqlQuery q = run(db, QStringLiteral("SELECT count(*) FROM historia WHERE anno = ? AND curso = ?"),
                          {anno, curso});
        if (q.next() && q.value(0).toInt() != 0)
            cursos.append(curso);
    }
    return cursos;
}

// Primary course rows come first, then secondary ones, with one row per course.
QList<ResultRow> aprobadosSuspensos(const QSqlDatabase& db, const QString& anno, const QString& evaluacion,
                                    bool libre) {
    QList<ResultRow> rows;
    for (const QString& curso : cursosPrimaria(db, anno).cursos)
        rows.append(primaryTally(db, anno, curso, evaluacion, libre));
    for (const QString& curso : cursosSecundaria(db, anno))
        rows.append(secondaryTally(db, anno, curso, evaluacion));
    return rows;
}

Distribution distribucionPrimaria(const QSqlDatabase& db, const QString& anno, const QString& evaluacion,
                                  bool libre, const QStringList& cursos) {
    Distribution out;
    // All courses share `out`, so the rows and warnings accumulate in the order of `cursos`.
    for (const QString& curso : cursos)
        distributeCourse(db, anno, curso, evaluacion, libre, out);
    return out;
}

SecondaryDistribution distribucionSecundaria(const QSqlDatabase& db, const QString& anno,
                                             const QString& evaluacion, const QStringList& cursos) {
    SecondaryDistribution out;
    for (const QString& curso : cursos) {
        // Called before each course is read.
        rutinas::liberaMemoria();
        distributeSecondaryCourse(db, anno, curso, evaluacion, out);
    }
    return out;
}

tz::report::ReportDocument informeAprobados(const QList<ResultRow>& rows, const QString& evaluacion) {
    tz::report::Report report(tz::report::templatePath(QStringLiteral("statistics/frxaprosus")));
    report.setDataset(QStringLiteral("frxetapacurso"), rowSet(rows));
    // An evaluation code outside "1" to "4", "F" and "R" gives an empty heading.
    report.setVariable(QStringLiteral("FF"), etiquetaEvaluacion(evaluacion));
    return report.prepare();
}

tz::report::ReportDocument informeDistribucion(const QList<ResultRow>& rows, const QString& evaluacion) {
    tz::report::Report report(tz::report::templatePath(QStringLiteral("statistics/frxpri")));
    report.setDataset(QStringLiteral("frxetapacurso"), rowSet(rows));
    report.setVariable(QStringLiteral("FF"), etiquetaEvaluacion(evaluacion));
    // Every course ends its page, so that the next one starts on a page headed with its course.
    report.setEventHandler(QStringLiteral("areaAntes"), [](tz::report::ReportEvent& event) {
        // The event reads the row being laid out. Control "1" is the flag distributeCourse puts on
        // a course's last row.
        if (event.field(QStringLiteral("frxetapacurso"), QStringLiteral("control")).toString() == u"1")
            event.newPageAfter();
    });
    return report.prepare();
}

tz::report::ReportDocument informeDistribucionSecundaria(const QList<SecondaryRow>& rows,
                                                         const QString& evaluacion) {
    tz::report::Report report(tz::report::templatePath(QStringLiteral("statistics/frxESO")));
    report.setDataset(QStringLiteral("frxESOCURMAT"), rowSet(rows));
    report.setVariable(QStringLiteral("FF"), etiquetaEvaluacion(evaluacion));
    report.setEventHandler(QStringLiteral("materiaAntes"), [](tz::report::ReportEvent& event) {
        // The same per-course page break as the primary distribution, keyed on the secondary rows'
        // cont flag.
        if (event.field(QStringLiteral("frxESOCURMAT"), QStringLiteral("cont")).toString() == u"1")
            event.newPageAfter();
    });
    return report.prepare();
}

} // namespace tz::statistics
