/*
 * Answers the identification queries of the evaluation windows from the school tables: tutored
 * groups in `grupos`, taught subjects in `vdrhorarios` joined to teachers and groups, and posts in
 * `cargos`. `identifica` looks up the window's word in a table of group conditions and reads the
 * tutored groups once with that condition. It then passes them to one of four builders that turn
 * them into an `Identification`; only `itemPattern` runs a second query, for taught subjects. Each
 * builder chooses which optional captions to set: an empty string clears the window's label, and
 * an unset one leaves it as it is.
 */
#include "identificacion.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace identificacion {

using tz::db::run;
using tz::evaluation::Identification;

namespace {

// The warning shared by the tutor-only builders when the teacher tutors no matching group.
const QString kNotTutor = QStringLiteral("DNI NO encontrado como tutor de grupo este curso académico");

// A teacher's full name from the columns of the teacher table aliased `p`.
QString teacherName(const QString& alias) {
    // ifnull turns each missing part into an empty string, so the concatenation is never null, and
    // trim drops the outer spaces a missing first or last part leaves; a missing middle part still
    // leaves two spaces, as nomb 'A', ape1 null, ape2 'B' giving "A  B".
    return QStringLiteral(
               "trim(ifnull(%1.nomb, '') || ' ' || ifnull(%1.ape1, '') || ' ' || ifnull(%1.ape2, ''))")
        .arg(alias);
}

// One bound-value mark per value of an IN list, matched in the same order: a count of 3 gives
// "?,?,?".
QString placeholders(qsizetype count) {
    QStringList marks;
    marks.fill(QStringLiteral("?"), count);
    return marks.join(u',');
}

struct TutorGroup {
    QString clave;
    QString curso;
    QString xtutor;
};

// The groups the teacher tutors in the year, in the order the personal data hold them, with the
// window's own condition on them.
QList<TutorGroup> tutoredGroups(const QSqlDatabase& db, const QString& dni, const QString& anno,
                                const QString& condition) {
    QString sql = QStringLiteral("SELECT clave, curso, xtutor FROM grupos WHERE dni = ? AND anno = ?");
    // The window's condition goes in parentheses, so an OR such as "etapa = 'P' OR etapa = 'S'"
    // stays under the teacher and year filter instead of widening it.
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND (") + condition + u')';
    // ORDER BY rowid keeps the stored order, and every caller relies on it when it takes the first
    // group.
    QSqlQuery q = run(db, sql + QStringLiteral(" ORDER BY rowid"), {dni, anno});
    QList<TutorGroup> groups;
    while (q.next())
        groups.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString()});
    return groups;
}

struct Subject {
    QString grupo;
    QString materia;
    QString profe;
};

QList<Subject> subjectsTaught(const QSqlDatabase& db, const QString& dni, const QString& anno,
                              const QString& condition, const QVariantList& conditionValues) {
    // `condition` is spliced in as %2, so it must start with " AND " or be empty; of the six
    // selected columns only the group (0), subject (4) and name (5) are kept.
    const QString sql =
        QStringLiteral("SELECT DISTINCT c.grupo, g.evaluaespe, c.profesor, c.anno, c.materia, %1 AS profe "
                       "FROM vdrhorarios c, profesores p, grupos g "
                       "WHERE c.profesor = p.dni AND c.grupo = g.clave AND c.anno = g.anno %2 "
                       "AND c.anno = ? AND c.profesor = ? ORDER BY c.grupo, c.materia")
            .arg(teacherName(QStringLiteral("p")), condition);
    // The condition's marks stand before the year and teacher marks in the text, so its values are
    // bound first.
    QSqlQuery q = run(db, sql, conditionValues + QVariantList{anno, dni});
    QList<Subject> subjects;
    while (q.next())
        subjects.append({q.value(0).toString(), q.value(4).toString(), q.value(5).toString()});
    return subjects;
}

QVariantList asValues(const QStringList& list) {
    QVariantList values;
    for (const QString& s : list)
        values.append(s);
    return values;
}

// Single-group builder that takes the first tutored group. On failure it sets both captions to
// empty strings, which clears them in the window, and reports the given warning.
Identification tutorPattern(const QList<TutorGroup>& found, const QString& notFoundMessage) {
    Identification result;
    if (!found.isEmpty()) {
        const TutorGroup& group = found.first();
        result.identified = true;
        result.tutor = true;
        result.statusLine = QStringLiteral("Tutor identificado correctamente");
        result.group = group.clave;
        result.teacherCaption = QStringLiteral("Tutor autorizado: ") + group.xtutor;
        result.groupCaption = QStringLiteral("Grupo: ") + group.clave;
        return result;
    }
    result.message = notFoundMessage;
    result.statusLine = QStringLiteral("DNI de tutor no encontrado");
    result.groupCaption = QString();
    result.teacherCaption = QString();
    return result;
}

// Lists every tutored group for the selector. The teacher caption is set or cleared only when
// `withTutorName` is true, and the group labels are never touched.
Identification groupListPattern(const QList<TutorGroup>& found, bool withTutorName) {
    Identification result;
    if (found.isEmpty()) {
        result.message = kNotTutor;
        if (withTutorName)
            result.teacherCaption = QString();
        return result;
    }
    for (const TutorGroup& group : found)
        result.items.append(group.clave);
    result.fillsSelector = true;
    result.identified = true;
    result.tutor = true;
    if (withTutorName)
        result.teacherCaption = QStringLiteral("Tutor autorizado: ") + found.first().xtutor;
    return result;
}

// Takes the course from the first tutored group and shows the bare group code, without the "Grupo:
// " prefix the other builders use; on failure it clears the course and the teacher caption.
Identification coursePattern(const QList<TutorGroup>& found) {
    Identification result;
    if (found.isEmpty()) {
        result.message = kNotTutor;
        result.course = QString();
        result.teacherCaption = QString();
        return result;
    }
    const TutorGroup& group = found.first();
    result.identified = true;
    result.tutor = true;
    result.course = group.curso;
    result.groupCaption = group.clave;
    result.teacherCaption = QStringLiteral("Tutor autorizado: ") + group.xtutor;
    return result;
}

// Builds the selector items from the tutored group and the taught subjects. Secondary windows list
// no tutor entry. For `planeslomloe` each entry is a bare group code; otherwise the tutor entry is
// the code plus "-TUT" and each subject is "group-subject", as "P5A-MUS".
Identification itemPattern(const QSqlDatabase& db, const QString& word, const QString& dni,
                           const QString& anno, const QList<TutorGroup>& tutored) {
    const bool secondary = word == u"evasecimparte";
    const bool plans = word == u"planeslomloe";
    Identification result;
    QStringList& items = result.items;
    if (!secondary && !tutored.isEmpty())
        items.append(plans ? tutored.first().clave : tutored.first().clave + QStringLiteral("-TUT"));

    QString condition;
    QVariantList values;
    // For the grade windows only the specialist subjects count, and only in groups whose
    // `evaluaespe` is 0; the 18 codes become 18 bound values.
    if (word == u"eva6" || word == u"eva") {
        condition = QStringLiteral(" AND c.materia IN (%1) AND g.evaluaespe = 0")
                        .arg(placeholders(materiasEspecialista().size()));
        values = asValues(materiasEspecialista());
    } else if (secondary) {
        condition = QStringLiteral(" AND g.etapa = 'S' AND c.materia <> '' AND c.tarea = 'LEC' "
                                   "AND substr(c.curso, 1, 1) = 'S'");
    } else {
        condition = QStringLiteral(" AND g.etapa = 'P' AND c.materia <> '' AND c.tarea = 'LEC' "
                                   "AND substr(c.curso, 1, 1) <> 'I'");
    }
    const QList<Subject> subjects = subjectsTaught(db, dni, anno, condition, values);
    for (const Subject& subject : subjects) {
        // existeCadena sorts `items` in place on each call, so for `planeslomloe` the list ends in
        // case-insensitive order, tutor code included, with each group once.
        if (!plans)
            items.append(subject.grupo + u'-' + subject.materia);
        else if (!existeCadena(items, subject.grupo))
            items.append(subject.grupo);
    }

    // Found as a tutor or as a teacher. The tutor caption wins, and a teacher-only caption uses
    // the name on the last subject row.
    if (!tutored.isEmpty() || !subjects.isEmpty()) {
        result.fillsSelector = true;
        result.identified = true;
        result.tutor = !tutored.isEmpty();
        if (tutored.isEmpty()) {
            result.statusLine = QStringLiteral("Docente identificado correctamente");
            result.teacherCaption = QStringLiteral("Docente: ") + subjects.last().profe;
        } else {
            result.statusLine = QStringLiteral("Tutor identificado correctamente");
            result.teacherCaption = QStringLiteral("Tutor autorizado: ") + tutored.first().xtutor;
        }
        return result;
    }
    result.message = QStringLiteral("DNI de docente no encontrado en este grupo y este curso académico");
    result.statusLine = QStringLiteral("DNI de docente no encontrado");
    result.teacherCaption = QString();
    // On failure `planeslomloe` clears its group and course labels and the other words clear the
    // group caption; the teacher caption is cleared in both cases.
    if (plans) {
        result.group = QString();
        result.course = QString();
    } else {
        result.groupCaption = QString();
    }
    return result;
}

} // namespace

const QStringList& materiasEspecialista() {
    static const QStringList codes = {
        QStringLiteral("MUS"), QStringLiteral("MUB"), QStringLiteral("EFI"), QStringLiteral("EFB"),
        QStringLiteral("FRA"), QStringLiteral("ALE"), QStringLiteral("ITA"), QStringLiteral("ING"),
        QStringLiteral("INB"), QStringLiteral("REV"), QStringLiteral("REC"), QStringLiteral("VAL"),
        QStringLiteral("VEC"), QStringLiteral("RIS"), QStringLiteral("FR2"), QStringLiteral("IT2"),
        QStringLiteral("AL2"), QStringLiteral("MAE"),
    };
    return codes;
}

// The role is decided in three steps. A tutor row of the year gives "S" with the stored tutor
// name; failing that, any taught group in the timetable gives "S" with the name from `profedg`.
// Then a post 001, 002 or 003 in `cargos`, which has no year filter, overrides either with "A". A
// teacher found nowhere stays "N" with no name.
StartupResult inicial(const QSqlDatabase& db, const QString& dni, const QString& anno) {
    StartupResult result{QStringLiteral("N"), {}};
    QSqlQuery tutor =
        run(db, QStringLiteral("SELECT xtutor FROM grupos WHERE dni = ? AND anno = ? ORDER BY rowid"),
            {dni, anno});
    if (tutor.next()) {
        result = {QStringLiteral("S"), tutor.value(0).toString()};
    } else {
        QSqlQuery specialist =
            run(db,
                QStringLiteral("SELECT DISTINCT c.grupo, c.profesor, c.anno, %1 AS profe FROM vdrhorarios c "
                               "JOIN profedg p ON c.profesor = p.dni WHERE c.anno = ? AND c.profesor = ? "
                               "AND c.grupo <> ''")
                    .arg(teacherName(QStringLiteral("p"))),
                {anno, dni});
        if (specialist.next())
            result = {QStringLiteral("S"), specialist.value(3).toString()};
    }
    QSqlQuery management =
        run(db,
            QStringLiteral("SELECT %1 AS profe FROM cargos c JOIN profedg p ON c.dni = p.dni "
                           "WHERE c.clave IN ('001', '002', '003') AND c.dni = ?")
                .arg(teacherName(QStringLiteral("p"))),
            {dni});
    if (management.next())
        result = {QStringLiteral("A"), management.value(0).toString()};
    return result;
}

// Each known word reaches exactly one builder: `mencion` first, then the single-group words, then
// the group-list words, then `informef`; every other known word falls to `itemPattern`.
Identification identifica(const QSqlDatabase& db, const QString& word, const QString& dni,
                          const QString& anno) {
    // The condition each window puts on the groups the teacher tutors.
    static const QHash<QString, QString> tutorCondition = {
        {QStringLiteral("fal"), QString()},
        {QStringLiteral("evainf"), QStringLiteral("etapa = 'I'")},
        {QStringLiteral("observ"), QStringLiteral("etapa = 'P'")},
        {QStringLiteral("observsec"), QStringLiteral("etapa = 'S'")},
        {QStringLiteral("observinf"), QStringLiteral("etapa = 'I'")},
        {QStringLiteral("habievalalu2"), QStringLiteral("etapa = 'I'")},
        {QStringLiteral("mencion"), QStringLiteral("curso = 'P6'")},
        {QStringLiteral("estapri2"), QStringLiteral("etapa = 'P' OR etapa = 'S'")},
        {QStringLiteral("competepri"), QStringLiteral("etapa = 'P' OR etapa = 'S'")},
        {QStringLiteral("informef"), QStringLiteral("etapa = 'P'")},
        {QStringLiteral("eva6"), QStringLiteral("etapa = 'P'")},
        {QStringLiteral("eva"), QStringLiteral("etapa = 'P'")},
        {QStringLiteral("evaimparte"), QStringLiteral("etapa = 'P'")},
        {QStringLiteral("planeslomloe"), QStringLiteral("etapa = 'P'")},
        {QStringLiteral("evasecimparte"), QString()},
    };
    // An unknown word returns a default Identification: not identified, no message, no caption
    // touched.
    if (!tutorCondition.contains(word))
        return {};
    const QList<TutorGroup> tutored = tutoredGroups(db, dni, anno, tutorCondition.value(word));

    if (word == u"mencion")
        return tutorPattern(tutored, QStringLiteral("DNI NO encontrado como tutor de curso P6"));
    if (QStringList{QStringLiteral("fal"), QStringLiteral("evainf"), QStringLiteral("observ"),
                    QStringLiteral("observsec"), QStringLiteral("observinf"), QStringLiteral("habievalalu2")}
            .contains(word))
        return tutorPattern(tutored, kNotTutor);
    if (word == u"estapri2" || word == u"competepri")
        return groupListPattern(tutored, word == u"competepri");
    if (word == u"informef")
        return coursePattern(tutored);
    return itemPattern(db, word, dni, anno, tutored);
}

// Management gets every group of the year. Any other role gets one entry, the first tutored group
// or an empty string, so the list is never empty.
QStringList gruposUsuario(const QSqlDatabase& db, const QString& role, const QString& dni,
                          const QString& anno) {
    QStringList groups;
    if (role == u"A") {
        QSqlQuery q =
            run(db, QStringLiteral("SELECT clave FROM grupos WHERE anno = ? ORDER BY rowid"), {anno});
        while (q.next())
            groups.append(q.value(0).toString());
        return groups;
    }
    const QList<TutorGroup> tutored = tutoredGroups(db, dni, anno, QString());
    groups.append(tutored.isEmpty() ? QString() : tutored.first().clave);
    return groups;
}

// Matches the specialist codes plus the teacher's bilingual subjects; a group appears once for
// each such subject the teacher teaches there.
QStringList gruposEspecialista(const QSqlDatabase& db, const QString& dni, const QString& anno) {
    const QStringList subjects = materiasEspecialista() + gruposBilingue(db, dni, anno);
    const QList<Subject> rows = subjectsTaught(
        db, dni, anno, QStringLiteral(" AND c.materia IN (%1)").arg(placeholders(subjects.size())),
        asValues(subjects));
    QStringList groups;
    for (const Subject& row : rows)
        groups.append(row.grupo);
    return groups;
}

// substr from position 3 equals 'B' only for three-character codes ending in B, as "MUB"; only
// primary courses count.
QStringList gruposBilingue(const QSqlDatabase& db, const QString& dni, const QString& anno) {
    QSqlQuery q =
        run(db,
            QStringLiteral("SELECT DISTINCT materia FROM vdrhorarios WHERE anno = ? AND profesor = ? "
                           "AND substr(materia, 3) = 'B' AND substr(curso, 1, 1) = 'P' ORDER BY materia"),
            {anno, dni});
    QStringList subjects;
    while (q.next())
        subjects.append(q.value(0).toString());
    return subjects;
}

// ["INB", "MUB"] gives "INB", "MUB" with quotes; no subjects give an empty string.
QString gruposBilingueString(const QSqlDatabase& db, const QString& dni, const QString& anno) {
    QStringList quoted;
    for (const QString& subject : gruposBilingue(db, dni, anno))
        quoted.append(u'"' + subject + u'"');
    return quoted.join(QStringLiteral(", "));
}

// Sorts the caller's list as a side effect, so any order the caller built is lost.
bool existeCadena(QStringList& lista, const QString& cadena) {
    lista.sort(Qt::CaseInsensitive);
    return lista.contains(cadena, Qt::CaseInsensitive);
}

} // namespace identificacion
