/*
 * Holds the queries behind the student records windows: the filtered student list and its groups,
 * one student's personal row and field-by-field updates of it, and the grades, promotions, record
 * numbers, school-book number and schools of one student. Every query runs through db::run with
 * bound values. Table and column names that are pasted into SQL go through db::checkedIdentifier,
 * or are fixed strings. A few plain helpers sit beside the queries: the key rules of the name and
 * telephone edits, whether a guardian's controls are enabled, and the enrolment mask with its help
 * table. None of these helpers needs the database.
 */
#include "studentrecords.h"

#include "groupscope.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <QSet>

namespace tz::students::records {

namespace {

// Added after each ORDER BY term so that sorting uses the collation named ES, not the default byte
// order.
const QString kCollate = QStringLiteral(" COLLATE ES");

// Wraps each text as a QVariant in the same order, so a list of group names can be appended to the
// bound values of an IN list.
QVariantList asValues(const QStringList& texts) {
    QVariantList values;
    for (const QString& t : texts)
        values.append(t);
    return values;
}

// Both tables and views count. The result is true when at least one row comes back.
bool tableExists(const QSqlDatabase& db, const QString& table) {
    return db::run(db,
                   QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?"),
                   {table})
        .next();
}

// " AND substr(coalesce(<column>, ''), 1, n) = <text>": the column begins with the text.
void beginsWith(QString& sql, QVariantList& values, const QString& column, const QString& text) {
    // An empty prefix adds no condition, so an empty filter field matches every row.
    if (text.isEmpty())
        return;
    // The column's NULL is read as '', so a non-empty prefix never matches it. Example: text "GAR"
    // binds 3 and "GAR", and keeps "GARCÍA" but not "GOMEZ".
    sql += QStringLiteral(" AND substr(coalesce(%1, ''), 1, ?) = ?").arg(column);
    values << int(text.size()) << text;
}

} // namespace

// The values are bound in this order: the school year, the scope groups, then the optional course,
// group and surname prefixes. This is the order in which their placeholders are appended to the
// SQL.
QList<QVariantMap> studentList(const QSqlDatabase& db, const QString& schoolYear, const QStringList& scope,
                               const StudentFilter& filter) {
    QString sql =
        QStringLiteral(
            "SELECT a.ape1, a.ape2, a.nomb, a.sexo, a.numero, a.f_naci, h.etapa, h.curso, h.grupo, "
            "h.anno FROM alumnos a, historia h WHERE a.numero = h.numero AND h.anno = ? "
            "AND h.grupo IN (%1) AND (h.promo = 'P' OR h.promo = 'NP' OR h.promo IS NULL OR h.promo = '')")
            .arg(placeholders(scope.size()));
    QVariantList values{schoolYear};
    // An empty scope still binds one value, an empty QString, in the IN list.
    values += asValues(scope.isEmpty() ? QStringList{QString()} : scope);
    if (!filter.curso.isEmpty()) {
        sql += QStringLiteral(" AND h.curso = ?");
        values << filter.curso;
    }
    if (!filter.grupo.isEmpty()) {
        sql += QStringLiteral(" AND h.grupo = ?");
        values << filter.grupo;
    }
    beginsWith(sql, values, QStringLiteral("a.ape1"), filter.ape1);
    beginsWith(sql, values, QStringLiteral("a.ape2"), filter.ape2);
    // Example: the result is " ORDER BY a.ape1 COLLATE ES, a.ape2 COLLATE ES, a.nomb COLLATE ES".
    sql += QStringLiteral(" ORDER BY a.ape1%1, a.ape2%1, a.nomb%1").arg(kCollate);
    QSqlQuery q = db::run(db, sql, values);
    return rowsOf(q);
}

QStringList groupsOfCourse(const QSqlDatabase& db, const QString& schoolYear, const QStringList& scope,
                           const QString& coursePrefix) {
    // DISTINCT gives each group once, even though there are many enrolments per group. Empty and
    // NULL group names are left out, so they never reach the group combo.
    QString sql = QStringLiteral("SELECT DISTINCT grupo FROM historia WHERE anno = ? AND grupo IN (%1) "
                                 "AND grupo IS NOT NULL AND grupo <> ''")
                      .arg(placeholders(scope.size()));
    QVariantList values{schoolYear};
    values += asValues(scope.isEmpty() ? QStringList{QString()} : scope);
    beginsWith(sql, values, QStringLiteral("curso"), coursePrefix);
    sql += QStringLiteral(" ORDER BY grupo") + kCollate;
    QSqlQuery q = db::run(db, sql, values);
    QStringList groups;
    while (q.next())
        groups.append(q.value(0).toString());
    return groups;
}

bool hasSecondaryEnrolments(const QSqlDatabase& db, const QString& schoolYear) {
    QSqlQuery q =
        db::run(db, QStringLiteral("SELECT count(*) FROM historia WHERE anno = ? AND curso IN ('S1', 'S2')"),
                {schoolYear});
    // An empty result and a count of zero both give false.
    return q.next() && q.value(0).toInt() > 0;
}

QVariantMap student(const QSqlDatabase& db, const QString& numero) {
    QSqlQuery q = db::run(db, QStringLiteral("SELECT * FROM alumnos WHERE numero = ?"), {numero});
    const QList<QVariantMap> rows = rowsOf(q);
    // The first row is taken when there is one. An unknown number gives an empty map.
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

const QStringList& editableFields() {
    // The list is built once, on first use, by splitting the names on blanks. It is then shared by
    // every caller.
    static const QStringList fields = [] {
        QStringList f =
            QStringLiteral(
                "ape1 ape2 nomb f_naci pai_nac nacion loc_nac prv_nac xcorreoalu n_her pts_her observa "
                "sexo f_alta libre1 libre2 libre3 libre4 n_ss ent_ss "
                "ap1_pad ap2_pad nom_pad ap1_mad ap2_mad nom_mad tfn_pad tfn_mad nac_pad nac_mad sit_pad "
                "sit_mad est_pad est_mad correo1 correo2 tt1derinfo tt2derinfo tt1custo tt2custo "
                "tt1domi tt1loca tt1cp tt1prov tt2domi tt2loca tt2cp tt2prov "
                "domi loca codp prv_res tfno cntc1 email xtipodomi notifica domi2 loca2 codp2 tfno2 cntc2")
                .split(u' ', Qt::SkipEmptyParts);
        return f;
    }();
    return fields;
}

void setStudentField(const QSqlDatabase& db, const QString& numero, const QString& field,
                     const QVariant& value) {
    // Lower-cased first, so "APE1" and "ape1" both pass the check and both update the column ape1.
    const QString name = field.toLower();
    if (!editableFields().contains(name))
        throw Error(QStringLiteral("El campo %1 no se puede modificar en esta ventana.").arg(field));
    db::Transaction transaction(db);
    // The name is checked again as an identifier before it is pasted into the SQL. The value and
    // the student number are bound.
    db::run(db, QStringLiteral("UPDATE alumnos SET %1 = ? WHERE numero = ?").arg(db::checkedIdentifier(name)),
            {value, numero});
    // Commit is reached only when the UPDATE did not throw.
    transaction.commit();
}

QList<QVariantMap> grades(const QSqlDatabase& db, const QString& numero, QChar stage, bool finalsOnly) {
    // Any stage other than 'S' reads the primary columns and rows.
    const bool secondary = stage == u'S';
    QString sql =
        secondary
            ? QStringLiteral("SELECT numero, anno, codigo, curso, f_eval, n_eval, cno, cnm, cso, csm, efo, "
                             "efm, eco, ecm, "
                             "epo, epm, lco, lcm, le1o, le1m, mao, mam, muo, mum, teo, tem, o1o, o1m, reo, "
                             "rem FROM eval "
                             "WHERE numero = ? AND substr(curso, 1, 1) = 'S'")
            : QStringLiteral(
                  "SELECT numero, anno, codigo, curso, etapa, f_eval, n_eval, cno, cnm, cso, csm, cmo, cmm, "
                  "eao, eam, efo, efm, eco, ecm, lco, lcm, le1o, le1m, le2o, le2m, mao, mam, reo, rem FROM "
                  "eval "
                  "WHERE numero = ? AND substr(curso, 1, 1) = 'P'");
    if (finalsOnly)
        sql += secondary ? QStringLiteral(" AND n_eval IN ('F', 'R')") : QStringLiteral(" AND n_eval = 'F'");
    sql += QStringLiteral(" ORDER BY anno, curso, n_eval");
    QSqlQuery q = db::run(db, sql, {numero});
    return rowsOf(q);
}

QList<QVariantMap> esoPromotions(const QSqlDatabase& db, const QString& numero) {
    QSqlQuery q =
        db::run(db,
                QStringLiteral("SELECT numero, anno, curso, ordinaria, extraordinaria FROM esopromo "
                               "WHERE numero = ? ORDER BY anno, curso"),
                {numero});
    return rowsOf(q);
}

QList<QVariantMap> recordNumbers(const QSqlDatabase& db, const QString& numero) {
    // Some schools' data have no vdrnumexp. In that case there are no rows, rather than a failed
    // query.
    if (!tableExists(db, QStringLiteral("vdrnumexp")))
        return {};
    QSqlQuery q =
        db::run(db, QStringLiteral("SELECT * FROM vdrnumexp WHERE numero = ? ORDER BY etapa, ley"), {numero});
    QList<QVariantMap> rows = rowsOf(q);
    for (QVariantMap& row : rows)
        row.insert(QStringLiteral("leytexto"), leyTexto(row.value(QStringLiteral("ley")).toString()));
    return rows;
}

QString bookNumber(const QSqlDatabase& db, const QString& numero) {
    if (!tableExists(db, QStringLiteral("vdrlibescol")))
        return {};
    QSqlQuery q = db::run(db, QStringLiteral("SELECT n_lbr FROM vdrlibescol WHERE numero = ?"), {numero});
    return q.next() ? q.value(0).toString() : QString();
}

QList<QVariantMap> schools(const QSqlDatabase& db, const QString& numero, const QString& clave) {
    QSqlQuery q =
        db::run(db,
                QStringLiteral("SELECT c.numero, c.clave, c.centro, c.m_baja, c.f_alta, c.f_baja, c.observa, "
                               "(SELECT deno FROM centros WHERE c_ofic = c.centro) AS nomcen "
                               "FROM centroal c WHERE c.numero = ? AND c.clave = ? ORDER BY %1")
                    .arg(clave == u"2" ? QStringLiteral("c.f_baja") : QStringLiteral("c.f_alta")),
                {numero, clave});
    return rowsOf(q);
}

QString leyTexto(const QString& ley) {
    if (ley == u"3")
        return QStringLiteral("LOGSE");
    if (ley == u"4")
        return QStringLiteral("LOE");
    if (ley == u"5")
        return QStringLiteral("LOMCE");
    return {};
}

Choices lookup(const QSqlDatabase& db, const QString& table, const QString& keyField,
               const QString& textField, const QString& filterSector) {
    // min() with GROUP BY gives one text per code, even when a code appears on several rows.
    QString sql = QStringLiteral("SELECT %1, min(%2) AS texto FROM %3")
                      .arg(db::checkedIdentifier(keyField), db::checkedIdentifier(textField),
                           db::checkedIdentifier(table));
    QVariantList values;
    if (!filterSector.isEmpty()) {
        sql += QStringLiteral(" WHERE sector = ?");
        values << filterSector;
    }
    sql += QStringLiteral(" GROUP BY %1 ORDER BY texto%2").arg(db::checkedIdentifier(keyField), kCollate);
    QSqlQuery q = db::run(db, sql, values);
    Choices choices;
    while (q.next())
        choices.append({q.value(0).toString(), q.value(1).toString()});
    return choices;
}

QString lookupText(const QSqlDatabase& db, const QString& table, const QString& code, const QString& keyField,
                   const QString& textField) {
    // An empty code returns at once, without a query.
    if (code.isEmpty())
        return {};
    // LIMIT 1: when a code appears more than once, one of its texts is taken.
    QSqlQuery q = db::run(db,
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? LIMIT 1")
                              .arg(db::checkedIdentifier(textField), db::checkedIdentifier(table),
                                   db::checkedIdentifier(keyField)),
                          {code});
    return q.next() ? q.value(0).toString() : QString();
}

std::optional<QChar> nameKey(QChar typed) {
    // The character is upper-cased before the test, so lower-case letters are accepted as
    // capitals. For example, 'ñ' returns 'Ñ' and 'a' returns 'A', while '1' and '.' return
    // nullopt.
    const QChar upper = typed.toUpper();
    static const QString accepted = QStringLiteral(" '-ÁÇÉÍÑÓÚÜ");
    if ((upper >= u'A' && upper <= u'Z') || accepted.contains(upper))
        return upper;
    return std::nullopt;
}

bool telephoneKey(QChar typed) {
    return typed.isDigit() || typed == u'.';
}

bool guardianEnabled(const QVariant& tipotut) {
    // Blanks are trimmed first, so a type made only of blanks counts as empty and disables the
    // controls.
    const QString type = tipotut.toString().trimmed();
    return !type.isEmpty() && type != u"X";
}

QString maskText(const QString& typed) {
    // Example: "abc" becomes "ABC". Typing twelve characters keeps the first ten.
    return typed.toUpper().left(10);
}

const QList<MaskMark>& maskMarks() {
    // Position "2" and position "10" each have two possible letters.
    static const QList<MaskMark> marks{
        {QStringLiteral("1"), QStringLiteral("S"),
         QStringLiteral("Alumno con alta capacidad intelectual y que ha promocionado un curso"),
         QStringLiteral("(S+++++++++)")},
        {QStringLiteral("2"), QStringLiteral("M"),
         QStringLiteral("Boletín informativo con datos de la madre"), QStringLiteral("(+M++++++++)")},
        {QStringLiteral("2"), QStringLiteral("X"),
         QStringLiteral("Boletín informativo SIN datos de dirección"), QStringLiteral("(+X++++++++)")},
        {QStringLiteral("9"), QStringLiteral("B"),
         QStringLiteral("British Council en resumen de escolaridad"), QStringLiteral("(++++++++B+)")},
        {QStringLiteral("10"), QStringLiteral("H"),
         QStringLiteral("Alumno que tiene emitido historial académico"), QStringLiteral("(+++++++++H)")},
        {QStringLiteral("10"), QStringLiteral("X"),
         QStringLiteral("No se imprimen las matrículas en otros centros en historial académico "),
         QStringLiteral("(+++++++++X)")},
    };
    return marks;
}

} // namespace tz::students::records
