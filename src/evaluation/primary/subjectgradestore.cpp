/*
 * Loads the per-subject grade grid of a primary group from `eval` and `historia`, and writes the
 * teacher's cells back. cargardatos counts the students through PrimaryGradeStore, stopping if
 * there are none, calls existeEvaluacion, then maps `eval` columns onto grid fields. Along the way
 * it puts the not-taken marker into second-language and religion cells the student does not take,
 * and filters to the subject's religion. grabareval, grabarmedidas and grabarpromocion each upsert
 * one row per student inside one transaction, for the area's grade, for every measure, or for the
 * promotion in `historia`. Students whose `estado` is "F" are loaded and flagged but skipped by
 * all three writes.
 */
#include "subjectgradestore.h"

#include "data/codetables.h"
#include "evaluation/primary/areagradefile.h"
#include "evaluation/primary/primarygradestore.h"
#include "evaluation/primary/subjectgradegrid.h"
#include "platform/db/database.h"

#include <QSqlQuery>
#include <QVariantMap>

namespace tz::evaluation::primary {

namespace {

const QString kNotTaken = tz::data::codes::notTaken();

// Grid field <- `eval` column, copied as stored.
const QList<std::pair<const char*, const char*>>& plainColumns() {
    static const QList<std::pair<const char*, const char*>> pairs{
        {"a23c", "cmo"}, {"a23m", "cmm"}, {"a10c", "cno"},  {"a10m", "cnm"},  {"a11c", "cso"},
        {"a11m", "csm"}, {"a12c", "eao"}, {"a12m", "eam"},  {"a13c", "efo"},  {"a13m", "efm"},
        {"a14c", "lco"}, {"a14m", "lcm"}, {"a15c", "le1o"}, {"a15m", "le1m"}, {"a17c", "mao"},
        {"a17m", "mam"}, {"a19c", "o2o"}, {"a19m", "o2m"}};
    return pairs;
}

// `eval` measure column <- grid field, written whatever the area.
const QList<std::pair<const char*, const char*>>& measureColumns() {
    static const QList<std::pair<const char*, const char*>> pairs{
        {"cmm", "a23m"}, {"cnm", "a10m"}, {"csm", "a11m"}, {"eam", "a12m"},  {"efm", "a13m"},
        {"mum", "a21m"}, {"epm", "a20m"}, {"lcm", "a14m"}, {"le1m", "a15m"}, {"mam", "a17m"}};
    return pairs;
}

QString text(const QSqlQuery& query, const char* column) {
    return query.value(QString::fromLatin1(column)).toString().trimmed();
}

// Turns the not-taken marker into an empty cell and leaves any other value as it is.
QString withoutNotTaken(const QString& cell) {
    return cell == kNotTaken ? QString() : cell;
}

} // namespace

SubjectGradeStore::SubjectGradeStore(QSqlDatabase db, GroupSelection selection, Options options)
    : m_db(std::move(db)), m_selection(std::move(selection)), m_options(std::move(options)) {}

SubjectGradeStore::Loaded SubjectGradeStore::cargardatos() const {
    const PrimaryGradeStore rows(m_db, m_selection,
                                 {m_options.centre, m_options.subject, m_options.conOptast});
    Loaded loaded;
    loaded.alumnos = rows.contarAlumnos();
    // With no students the result is empty and no further query runs.
    if (loaded.alumnos == 0)
        return loaded;
    // Called before the read; its return value is not used here.
    rows.existeEvaluacion();

    // The inner JOIN on `eval` leaves out students with no row for this evaluation, and only
    // `estado` 'A' or 'F' are read.
    QString sql = QStringLiteral(
        "SELECT a.numero, a.ape1, a.ape2, a.nomb, h.idio2, h.reli, h.objetivos, h.promo, h.estado, "
        "e.cno, e.cso, e.cmo, e.eao, e.efo, e.epo, e.lco, e.le1o, e.le2o, e.mao, e.muo, e.reo, e.cnm, e.csm, "
        "e.cmm, e.eam, e.efm, e.epm, e.lcm, e.le1m, e.le2m, e.mam, e.mum, e.rem, e.o1o, e.o2o, e.o2m "
        "FROM alumnos a JOIN historia h ON a.numero = h.numero "
        "JOIN eval e ON e.numero = h.numero AND e.anno = h.anno AND e.curso = h.curso "
        "WHERE e.n_eval = ? AND h.anno = ? AND h.grupo = ? AND h.curso = ? AND h.estado IN ('A', 'F')");
    QVariantList values{m_selection.nEval, m_selection.anno, m_selection.grupo, m_selection.curso};
    const QString religion = religionCode(m_options.subject);
    // The religion filter is appended last, so its value goes at the end of the bound list. For
    // "VAL" only students with `reli` '15' are loaded.
    if (!religion.isEmpty()) {
        sql += QStringLiteral(" AND h.reli = ?");
        values.append(religion);
    }
    QSqlQuery q = db::run(m_db, sql, values);
    while (q.next()) {
        GridRow row;
        row.key = text(q, "numero");
        row.name = text(q, "ape1") + u' ' + text(q, "ape2") + QStringLiteral(", ") + text(q, "nomb");
        QHash<QString, QString>& v = row.values;
        for (const auto& [field, column] : plainColumns())
            v.insert(QString::fromLatin1(field), text(q, column));

        const QString idio2 = text(q, "idio2");
        // An empty or "00" `idio2` marks both second-language cells as not taken.
        if (idio2.isEmpty() || idio2 == u"00") {
            v.insert(QStringLiteral("a16c"), kNotTaken);
            v.insert(QStringLiteral("a16m"), kNotTaken);
        } else {
            // The student takes the language: a stored "**" is a cell still to grade.
            v.insert(QStringLiteral("a16c"), withoutNotTaken(text(q, "le2o")));
            v.insert(QStringLiteral("a16m"), withoutNotTaken(text(q, "le2m")));
        }

        const QString reli = text(q, "reli");
        // Without a religion, or with "15", both religion cells are marked not taken. `reli` is
        // stored unless it is "00", so an empty or "15" value still reaches shadedRow.
        if (reli.isEmpty() || reli == u"00" || reli == u"15") {
            v.insert(QStringLiteral("a18c"), kNotTaken);
            v.insert(QStringLiteral("a18m"), kNotTaken);
        } else {
            v.insert(QStringLiteral("a18c"), text(q, "reo"));
            v.insert(QStringLiteral("a18m"), text(q, "rem"));
        }
        if (reli != u"00")
            v.insert(QStringLiteral("reli"), reli);

        // a20 and a21 are inserted only when their grade is non-empty; otherwise the row has no
        // such keys.
        if (!text(q, "epo").isEmpty()) {
            v.insert(QStringLiteral("a20c"), text(q, "epo"));
            v.insert(QStringLiteral("a20m"), text(q, "epm"));
        }
        if (!text(q, "muo").isEmpty()) {
            v.insert(QStringLiteral("a21c"), text(q, "muo"));
            v.insert(QStringLiteral("a21m"), text(q, "mum"));
        }
        v.insert(QStringLiteral("a22c"), text(q, "objetivos"));
        v.insert(QStringLiteral("promo"), text(q, "promo"));
        // a32c is filled from `o1o` only when conOptast is set; otherwise it is empty.
        v.insert(QStringLiteral("a32c"), m_options.conOptast ? text(q, "o1o") : QString());
        const QString estado = text(q, "estado");
        v.insert(QStringLiteral("estado"), estado);
        // A single "F" row is enough to flag the whole load as finalised.
        if (estado == u"F")
            loaded.finalised = true;
        loaded.rows.append(std::move(row));
    }
    return loaded;
}

int SubjectGradeStore::grabareval(const GradeGridModel& grid, const QString& area, const QDate& fEval) const {
    // A null result, or a promotion area, leaves only `codigo`, `etapa` and `f_eval` in the
    // upsert.
    const AreaCode* code = findArea(area);
    db::Transaction transaction(m_db);
    int written = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.value(row, QStringLiteral("estado")) == u"F")
            continue;
        QVariantMap values{
            {QStringLiteral("codigo"), m_options.centre},
            {QStringLiteral("etapa"), m_selection.curso.left(1)},
            {QStringLiteral("f_eval"), fEval.isValid() ? QVariant(fEval.toString(Qt::ISODate)) : QVariant()}};
        if (code && !isPromotionArea(area)) {
            const QString cell = grid.value(row, code->gridGrade);
            // I2 and CA write the marker as empty. RE and VA skip the write when the cell holds
            // the marker, which keeps the stored grade. Any other area writes the cell as it is.
            if (area == u"I2" || area == u"CA")
                values.insert(code->evalGrade, withoutNotTaken(cell));
            else if ((area != u"RE" && area != u"VA") || cell != kNotTaken)
                values.insert(code->evalGrade, cell);
        }
        // The `eval` key is student, year, course and evaluation.
        db::upsert(m_db, QStringLiteral("eval"),
                   {{QStringLiteral("numero"), grid.rowAt(row).key},
                    {QStringLiteral("anno"), m_selection.anno},
                    {QStringLiteral("curso"), m_selection.curso},
                    {QStringLiteral("n_eval"), m_selection.nEval}},
                   values);
        ++written;
    }
    transaction.commit();
    return written;
}

int SubjectGradeStore::grabarmedidas(const GradeGridModel& grid) const {
    db::Transaction transaction(m_db);
    int written = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.value(row, QStringLiteral("estado")) == u"F")
            continue;
        const auto cell = [&](const char* field) { return grid.value(row, QString::fromLatin1(field)); };
        QVariantMap values{{QStringLiteral("codigo"), m_options.centre},
                           {QStringLiteral("etapa"), m_selection.curso.left(1)},
                           {QStringLiteral("le2m"), withoutNotTaken(cell("a16m"))}};
        for (const auto& [column, field] : measureColumns())
            values.insert(QString::fromLatin1(column), cell(field));
        // `rem` and `o2m` are written only when the matching grade is not the marker. A student
        // without religion therefore keeps the stored `rem`.
        if (cell("a18c") != kNotTaken)
            values.insert(QStringLiteral("rem"), cell("a18m"));
        if (cell("a19c") != kNotTaken)
            values.insert(QStringLiteral("o2m"), cell("a19m"));
        db::upsert(m_db, QStringLiteral("eval"),
                   {{QStringLiteral("numero"), grid.rowAt(row).key},
                    {QStringLiteral("anno"), m_selection.anno},
                    {QStringLiteral("curso"), m_selection.curso},
                    {QStringLiteral("n_eval"), m_selection.nEval}},
                   values);
        ++written;
    }
    transaction.commit();
    return written;
}

int SubjectGradeStore::grabarpromocion(const GradeGridModel& grid) const {
    db::Transaction transaction(m_db);
    int written = 0;
    for (int row = 0; row < grid.rowCount(); ++row) {
        if (grid.value(row, QStringLiteral("estado")) == u"F")
            continue;
        // `historia` is keyed without the evaluation, so the promotion is stored once per student,
        // year and course.
        db::upsert(m_db, QStringLiteral("historia"),
                   {{QStringLiteral("numero"), grid.rowAt(row).key},
                    {QStringLiteral("anno"), m_selection.anno},
                    {QStringLiteral("curso"), m_selection.curso}},
                   {{QStringLiteral("etapa"), m_selection.curso.left(1)},
                    {QStringLiteral("codigo"), m_options.centre},
                    {QStringLiteral("promo"), grid.value(row, QStringLiteral("promo"))}});
        ++written;
    }
    transaction.commit();
    return written;
}

} // namespace tz::evaluation::primary
