/*
 * Loads the grid rows of one lower-secondary group, course and evaluation from the local tables,
 * and runs the all-subjects fetch that fills those tables. Each load counts the group's students
 * that count, then adds any missing empty `eval` rows so that the joined select lists every active
 * student. It then builds one GridRow per student: name, religion and option, the subject grades
 * and measures when `ley` is "5", and the promotion decision. The extraordinary load keeps only
 * students whose ordinary decision is neither empty nor "P", and shows only the subjects they
 * still have to pass. descargaAreas fetches and merges each subject file through SubjectFile, and
 * areasLines turns what it gathered into status text.
 */
#include "secondarygradestore.h"

#include "evaluation/other/secondary/secondarysubjectfile.h"
#include "evaluation/other/secondary/secondarysubjects.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace tz::evaluation::secondary {

namespace {

// "**" fills a cell of a subject the student does not take, or need not sit at the extraordinary
// evaluation.
const QString kNotTaken = QStringLiteral("**");

QString text(const QSqlQuery& query, const QString& column) {
    return query.value(column).toString().trimmed();
}

// Religion codes "15" and "16" send the `reo`/`rem` grades to the values pair `a17`.
bool takesValues(const QString& reli) {
    return reli == u"15" || reli == u"16";
}

// Codes "01" to "05" send them to the religion pair `a16`. "17" does the same only when
// `withMeasures` is set: the ordinary load passes true and the extraordinary load false. At the
// extraordinary load a "17" student therefore keeps both pairs at "**".
bool takesReligion(const QString& reli, bool withMeasures) {
    static const QStringList religions{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                                       QStringLiteral("04"), QStringLiteral("05")};
    return religions.contains(reli) || (withMeasures && reli == u"17");
}

// The subjects a row shows by their own columns: all but religion and values, which the student's
// religion code places.
QList<SubjectColumns> ownColumns(const QString& curso) {
    QList<SubjectColumns> list;
    // A column with no course applies to every course; a column with a course applies only to that
    // course.
    for (const SubjectColumns& c : subjectColumns())
        if (c.religions.isEmpty() && (c.course.isEmpty() || c.course == curso))
            list.append(c);
    return list;
}

// The student's decisions of the school year and course; both empty without a row.
struct Decisions {
    bool found = false;
    QString ordinaria;
    QString extraordinaria;
};

Decisions decisionsOf(const QSqlDatabase& db, const QString& numero, const GroupSelection& s) {
    // coalesce turns NULL decisions into empty text, so an empty decision and a missing row differ
    // only in `found`.
    QSqlQuery q =
        db::run(db,
                QStringLiteral("SELECT coalesce(ordinaria, ''), coalesce(extraordinaria, '') FROM esopromo "
                               "WHERE numero = ? AND curso = ? AND anno = ?"),
                {numero, s.curso, s.anno});
    // Without a row, both decisions are empty and `found` is false.
    if (!q.next())
        return {};
    return {true, q.value(0).toString().trimmed(), q.value(1).toString().trimmed()};
}

// The extraordinary evaluation shows a subject only when it is still to pass: a grade above 4 (or no
// number at all) needs no exam.
void extraordinaryPair(QHash<QString, QString>& values, const QString& grade, const QString& measure,
                       const QString& gridGrade, const QString& gridMeasure) {
    // An empty grade leaves both cells unset, and so does any measure that comes with it.
    if (grade.isEmpty())
        return;
    // A grade that traduceNota turns into more than 4 needs no exam, so both cells read "**". For
    // example, a translated 6 gives "**", while a translated 3 shows the grade and, when present,
    // the measure.
    if (traduceNota(grade) > 4) {
        values.insert(gridGrade, kNotTaken);
        values.insert(gridMeasure, kNotTaken);
        return;
    }
    values.insert(gridGrade, grade);
    // An empty measure leaves its cell unset while the grade still shows.
    if (!measure.isEmpty())
        values.insert(gridMeasure, measure);
}

} // namespace

SecondaryGradeStore::SecondaryGradeStore(QSqlDatabase db, GroupSelection selection, QString centre)
    : m_db(std::move(db)), m_selection(std::move(selection)), m_centre(std::move(centre)) {}

int SecondaryGradeStore::contarAlumnos() const {
    // A NULL `estado` counts, since coalesce makes it empty text, which is not in ('T', 'O').
    QSqlQuery q =
        db::run(m_db,
                QStringLiteral("SELECT count(*) FROM historia WHERE anno = ? AND curso = ? AND grupo = ? "
                               "AND coalesce(estado, '') NOT IN ('T', 'O')"),
                {m_selection.anno, m_selection.curso, m_selection.grupo});
    // With no result row the count is 0.
    return q.next() ? q.value(0).toInt() : 0;
}

int SecondaryGradeStore::existeEvaluacion() const {
    // The select and insert run in one transaction. For each "A" or "F" enrolment that has an
    // `alumnos` row, the insert adds an `eval` row for the selection's evaluation with the centre
    // as `codigo`, unless the student already has one. DISTINCT keeps a student with duplicate
    // joined rows to a single insert. The ten bound values follow the placeholders in order.
    db::Transaction transaction(m_db);
    QSqlQuery q = db::run(
        m_db,
        QStringLiteral(
            "INSERT INTO eval (codigo, numero, curso, n_eval, anno) "
            "SELECT DISTINCT ?, h.numero, ?, ?, ? FROM historia h JOIN alumnos a ON a.numero = h.numero "
            "WHERE h.anno = ? AND h.grupo = ? AND h.curso = ? AND h.estado IN ('A', 'F') "
            "AND NOT EXISTS (SELECT 1 FROM eval e WHERE e.numero = h.numero AND e.anno = ? "
            "AND e.curso = ? AND e.n_eval = ?)"),
        {m_centre, m_selection.curso, m_selection.nEval, m_selection.anno, m_selection.anno,
         m_selection.grupo, m_selection.curso, m_selection.anno, m_selection.curso, m_selection.nEval});
    // numRowsAffected counts the rows this insert created; it is read before the commit.
    const int created = q.numRowsAffected();
    transaction.commit();
    return created;
}

namespace {

// Only students with an `eval` row of the evaluation are listed, which is why both loads call
// existeEvaluacion first.
QSqlQuery gradeRows(const QSqlDatabase& db, const GroupSelection& s) {
    // The `eval` row of the student's own course: a student with rows of two courses in one year is
    // listed once.
    return db::run(
        db,
        QStringLiteral(
            "SELECT a.numero, a.ape1, a.ape2, a.nomb, h.reli, h.opta1, h.estado, e.cno, e.cnm, "
            "e.cso, e.csm, e.lco, e.lcm, e.mao, e.mam, e.le1o, e.le1m, e.efo, e.efm, e.epo, e.epm, "
            "e.muo, e.mum, e.teo, e.tem, e.eco, e.ecm, e.reo, e.rem, e.o1o, e.o1m "
            "FROM alumnos a JOIN historia h ON a.numero = h.numero "
            "JOIN eval e ON e.numero = h.numero AND e.anno = h.anno AND e.curso = h.curso "
            "WHERE e.n_eval = ? AND h.anno = ? AND h.grupo = ? AND h.curso = ? "
            "AND h.estado IN ('A', 'F') ORDER BY a.ape1, a.ape2, a.nomb"),
        {s.nEval, s.anno, s.grupo, s.curso});
}

// The row key is the trimmed student number, and the name reads "ape1 ape2, nomb". `reli` and
// `opta1` travel in the values for the window's shading.
GridRow baseRow(const QSqlQuery& q) {
    GridRow row;
    row.key = text(q, QStringLiteral("numero"));
    row.name = text(q, QStringLiteral("ape1")) + u' ' + text(q, QStringLiteral("ape2")) +
               QStringLiteral(", ") + text(q, QStringLiteral("nomb"));
    row.values.insert(QStringLiteral("numero"), row.key);
    row.values.insert(QStringLiteral("alumno"), row.name);
    row.values.insert(QStringLiteral("reli"), text(q, QStringLiteral("reli")));
    row.values.insert(QStringLiteral("opta1"), text(q, QStringLiteral("opta1")));
    return row;
}

// Presets the religion pair (`a16`) and the values pair (`a17`) to "**". The load then overwrites
// whichever pair the religion code chooses.
void notTakenReligionAndValues(QHash<QString, QString>& v) {
    for (const char* field : {"a16c", "a16m", "a17c", "a17m"})
        v.insert(QString::fromLatin1(field), kNotTaken);
}

} // namespace

SecondaryGradeStore::Loaded SecondaryGradeStore::cargardatos(const QString& ley) const {
    Loaded loaded;
    loaded.alumnos = contarAlumnos();
    // With no students that count, it returns no rows and `alumnos` 0, and leaves `eval`
    // untouched.
    if (loaded.alumnos == 0)
        return loaded;
    // Only the side effect matters here: the created rows let gradeRows list every student.
    existeEvaluacion();
    QSqlQuery q = gradeRows(m_db, m_selection);
    while (q.next()) {
        GridRow row = baseRow(q);
        QHash<QString, QString>& v = row.values;
        // Only `ley` "5" fills grades. Any other value leaves rows with names, religion, option
        // and, at the final evaluation, the decision.
        if (ley == u"5") {
            for (const SubjectColumns& c : ownColumns(m_selection.curso)) {
                if (const QString grade = text(q, c.evalGrade); !grade.isEmpty())
                    v.insert(c.gridGrade, grade);
                if (const QString measure = text(q, c.evalMeasure); !measure.isEmpty())
                    v.insert(c.gridMeasure, measure);
            }
            notTakenReligionAndValues(v);
            // For example, reli "02" puts `reo`/`rem` into `a16c`/`a16m` even when they are empty,
            // and "15" puts them into `a17`. Any other code leaves both pairs at "**".
            const QString reli = v.value(QStringLiteral("reli"));
            const QString prefix = takesValues(reli)           ? QStringLiteral("a17")
                                   : takesReligion(reli, true) ? QStringLiteral("a16")
                                                               : QString();
            if (!prefix.isEmpty()) {
                v.insert(prefix + u'c', text(q, QStringLiteral("reo")));
                v.insert(prefix + u'm', text(q, QStringLiteral("rem")));
            }
        }
        // At the final evaluation ("F") each row gets its ordinary decision, with one extra query
        // per student. The decision is empty when there is no `esopromo` row.
        if (m_selection.nEval == u"F")
            v.insert(QStringLiteral("promo"), decisionsOf(m_db, row.key, m_selection).ordinaria);
        // `finalised` turns true as soon as any listed student's enrolment is "F", and stays true.
        loaded.finalised = loaded.finalised || text(q, QStringLiteral("estado")) == u"F";
        loaded.rows.append(std::move(row));
    }
    return loaded;
}

SecondaryGradeStore::Loaded SecondaryGradeStore::cargardatosextraordinaria(const QString& ley) const {
    Loaded loaded;
    loaded.alumnos = contarAlumnos();
    if (loaded.alumnos == 0)
        return loaded;
    existeEvaluacion();
    QSqlQuery q = gradeRows(m_db, m_selection);
    while (q.next()) {
        GridRow row = baseRow(q);
        // The decision is read first, so students who are not candidates are skipped before any
        // cell is built.
        const Decisions decisions = decisionsOf(m_db, row.key, m_selection);
        // Only those not promoted at the ordinary evaluation sit the extraordinary one.
        if (decisions.ordinaria.isEmpty() || decisions.ordinaria == u"P")
            continue;
        QHash<QString, QString>& v = row.values;
        if (ley == u"5") {
            for (const SubjectColumns& c : ownColumns(m_selection.curso))
                extraordinaryPair(v, text(q, c.evalGrade), text(q, c.evalMeasure), c.gridGrade,
                                  c.gridMeasure);
            notTakenReligionAndValues(v);
            const QString reli = v.value(QStringLiteral("reli"));
            // false: at the extraordinary load, code "17" places no grades.
            const QString prefix = takesValues(reli)            ? QStringLiteral("a17")
                                   : takesReligion(reli, false) ? QStringLiteral("a16")
                                                                : QString();
            if (!prefix.isEmpty())
                extraordinaryPair(v, text(q, QStringLiteral("reo")), text(q, QStringLiteral("rem")),
                                  prefix + u'c', prefix + u'm');
        }
        // The decision column shows the extraordinary decision, which is empty when none is
        // recorded.
        v.insert(QStringLiteral("promo"), decisions.extraordinaria);
        loaded.finalised = loaded.finalised || text(q, QStringLiteral("estado")) == u"F";
        loaded.rows.append(std::move(row));
    }
    return loaded;
}

AreasResult descargaAreas(const QSqlDatabase& db, const GroupSelection& selection,
                          const std::function<exchange::TransferResult(const QString& code)>& fetch,
                          const std::function<QString(const QString& code)>& localFile) {
    AreasResult result;
    for (const QString& code : codigosAreas()) {
        const QString path = localFile(code);
        // A stale copy that cannot be deleted is recorded as a failure, and the subject is skipped
        // without fetching, so an old file is never merged.
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            result.failed.append({code, QStringLiteral("no se puede borrar la copia anterior %1").arg(path)});
            continue;
        }
        const exchange::TransferResult fetched = fetch(code);
        switch (fetched.outcome) {
        // A lost connection returns at once with what was gathered; the remaining codes are
        // neither fetched nor listed as missing.
        case exchange::TransferOutcome::NoConnection:
            result.connectionLost = true;
            return result;
        case exchange::TransferOutcome::NotOnServer:
            result.missing.append(code);
            continue;
        case exchange::TransferOutcome::Downloaded:
            break;
        // Any other outcome records the transfer's message, or a default text when the message is
        // empty.
        default:
            result.failed.append({code, fetched.message.isEmpty()
                                            ? QStringLiteral("no se ha podido descargar")
                                            : fetched.message});
            continue;
        }
        // A sys Error from reading or merging is recorded against the code, and the loop goes on
        // to the next subject. `skipped` adds each merged file's unreadable and out-of-selection
        // lines.
        try {
            const SubjectFile::MergeResult merged =
                SubjectFile::actualizanotas(db, selection, code, SubjectFile::read(path));
            result.merged.append(code);
            result.skipped += merged.skipped;
        } catch (const Error& error) {
            result.failed.append({code, error.message()});
        }
    }
    return result;
}

QStringList areasLines(const AreasResult& result) {
    // The first line is always there: the merged codes joined by ", " (or the text saying none),
    // plus the skipped count when it is positive. For example, two merged codes with 3 skipped
    // lines give "Materias actualizadas: <a>, <b> (3 líneas …)". Missing codes follow, then one
    // line per failure, then the connection line last.
    QString line =
        result.merged.isEmpty()
            ? QStringLiteral("No se ha actualizado ninguna materia")
            : QStringLiteral("Materias actualizadas: %1").arg(result.merged.join(QStringLiteral(", ")));
    if (result.skipped > 0)
        line += QStringLiteral(" (%1 líneas no se han tomado: ilegibles, incompletas, o de otro curso, "
                               "evaluación, año o grupo)")
                    .arg(result.skipped);
    QStringList lines{line};
    if (!result.missing.isEmpty())
        lines.append(QStringLiteral("Materias sin archivo en el servidor: %1")
                         .arg(result.missing.join(QStringLiteral(", "))));
    for (const auto& [code, why] : result.failed)
        lines.append(QStringLiteral("No se ha podido actualizar la materia %1: %2").arg(code, why));
    if (result.connectionLost)
        lines.append(
            QStringLiteral("Se ha perdido la conexión: no se han actualizado las materias restantes"));
    return lines;
}

QString areasLine(const AreasResult& result) {
    // first() always finds a line, since areasLines starts its list with one.
    return areasLines(result).first();
}

} // namespace tz::evaluation::secondary
