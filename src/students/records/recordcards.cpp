/*
 * Builds the student record cards and the lists behind the group printouts. card() reads the
 * student row and the year's enrolment, turns codes into names, then cuts every value to the
 * length kFields gives it. groupCards sorts the chosen students by collated name, builds one card
 * each and renumbers orden. printCards writes the cards as dataset "Fichalu" in kFields order.
 * kFields is thus shared by card() and printCards, and it fixes both the field lengths and the
 * column order. yearStudents and printPhotoAuthorisations feed the photo authorisation report for
 * a group.
 */
#include "recordcards.h"

#include "groupscope.h"
#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"
#include "recordtablemodel.h"
#include "studentrecords.h"

namespace tz::students::cards {

namespace {

// Appended after each sort column so names sort by the collation named ES.
const QString kCollate = QStringLiteral(" COLLATE ES");

// The card's fields and their lengths, in the order the dataset gives them.
struct CardField {
    const char* name;
    // The number of characters kept. A length of 0 marks a field that the loop in card() skips and
    // fills itself (orden).
    int length;
};
// A new card field needs an entry here and a value in card(). A name with no value in card()
// prints empty, because a missing map entry reads as an empty string.
const CardField kFields[] = {
    {"orden", 0},      {"tipo", 40},    {"alu", 75},
    {"dni", 9},        {"cie", 16},     {"nmat", 8},
    {"f_naci", 10},    {"f_alta", 10},  {"nacionalidad", 40},
    {"pai_nac", 40},   {"prv_nac", 15}, {"loc_nac", 50},
    {"correoalu", 50}, {"t1ap1", 25},   {"t1ap2", 25},
    {"t1nom", 25},     {"t1nac", 40},   {"t1tel", 9},
    {"t1dni", 9},      {"t2ap1", 25},   {"t2ap2", 25},
    {"t2nom", 25},     {"t2nac", 40},   {"t2tel", 9},
    {"t2dni", 9},      {"domi", 35},    {"loca", 50},
    {"prv_res", 15},   {"cp", 5},       {"tfno", 9},
    {"contacto", 40},  {"correo", 50},  {"domi2", 35},
    {"loca2", 50},     {"cp2", 5},      {"tfno2", 9},
    {"contacto2", 40}, {"t1sl", 30},    {"t2sl", 30},
    {"t1prof", 40},    {"t2prof", 40},  {"t1nivel", 55},
    {"t2nivel", 55},   {"curso", 2},    {"grupo", 3},
    {"servicios", 35}, {"idioma1", 12}, {"idioma2", 12},
    {"religion", 20},
};

QString services(const QSqlDatabase& db, const QString& schoolYear, const QString& numero) {
    // When usuaserv has no rows at all, the join below is not run and the card shows no services.
    QSqlQuery any = db::run(db, QStringLiteral("SELECT 1 FROM usuaserv LIMIT 1"));
    if (!any.next())
        return {};
    // historia is matched on the full school year, but usuaserv only on its first four characters.
    // Services come in rowid order, each with a leading space, so two services give " A B".
    QSqlQuery q = db::run(
        db,
        QStringLiteral("SELECT y.literal FROM historia h, usuaserv x, servicio y WHERE h.numero = x.numero "
                       "AND h.anno = ? AND h.numero = ? AND x.anno = ? AND x.clave = y.clave "
                       "ORDER BY x.rowid"),
        {schoolYear, numero, schoolYear.left(4)});
    QString out;
    while (q.next())
        out += u' ' + q.value(0).toString();
    return out;
}

QString optionName(const QSqlDatabase& db, const QString& table, const QString& code) {
    // An empty code or "00" means no option was chosen. Returning empty here lets the religion
    // fall back to its default.
    if (code.isEmpty() || code == u"00")
        return {};
    return records::lookupText(db, table, code);
}

// Trims each part and drops blank ones, so a missing second surname leaves no doubled separator:
// {"APE1", " "} joined by " " gives "APE1".
QString joined(const QStringList& parts, const QString& separator) {
    QStringList present;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            present.append(p.trimmed());
    return present.join(separator);
}

} // namespace

// Exact match without trimming; any other value gives no heading.
QString titleBySex(const QString& sexo) {
    if (sexo == u"H")
        return QStringLiteral("FICHA DEL ALUMNO");
    if (sexo == u"M")
        return QStringLiteral("FICHA DE LA ALUMNA");
    return {};
}

QVariantMap card(const QSqlDatabase& db, const QString& schoolYear, const QString& numero,
                 const CardOptions& options) {
    const QVariantMap a = records::student(db, numero);
    // Every student field is read trimmed, and a field missing from the row reads as empty.
    const auto f = [&a](const char* field) {
        return a.value(QString::fromLatin1(field)).toString().trimmed();
    };
    // When the student has more than one enrolment that year, the lowest curso is used. With none,
    // h stays empty: course, group and languages are blank and the religion falls back.
    QSqlQuery q = db::run(
        db,
        QStringLiteral("SELECT curso, grupo, idio1, idio2, reli FROM historia WHERE numero = ? AND anno = ? "
                       "ORDER BY curso LIMIT 1"),
        {numero, schoolYear});
    QVariantMap h;
    if (const QList<QVariantMap> rows = rowsOf(q); !rows.isEmpty())
        h = rows.first();
    const auto country = [&db](const QString& code) {
        return records::lookupText(db, QStringLiteral("lpaises"), code);
    };
    const auto province = [&db](const QString& code) {
        return records::lookupText(db, QStringLiteral("lprovinc"), code);
    };
    const auto studies = [&db](const QString& code) {
        return records::lookupText(db, QStringLiteral("lestudio"), code);
    };
    const auto situation = [&db](const QString& code) {
        return records::lookupText(db, QStringLiteral("lprofsad"), code);
    };
    const QString surnames = joined({f("ape1"), f("ape2")}, QStringLiteral(" "));
    // A null or blank n_mat stays empty; otherwise it prints as a whole number, so a stored 123.0
    // gives "123".
    const QString nmat = a.value(QStringLiteral("n_mat")).isNull() || f("n_mat").isEmpty()
                             ? QString()
                             : QString::number(a.value(QStringLiteral("n_mat")).toDouble(), 'f', 0);
    QString religion = optionName(db, QStringLiteral("religion"), h.value(QStringLiteral("reli")).toString());
    if (religion.isEmpty())
        religion = QStringLiteral("ATENCIÓN EDUCATIVA");

    // Keyed by the card field names in kFields. Only the keys that kFields also lists reach the
    // card.
    const QVariantMap values{
        {QStringLiteral("tipo"), options.title},
        {QStringLiteral("alu"), options.commaName ? joined({surnames, f("nomb")}, QStringLiteral(", "))
                                                  : joined({surnames, f("nomb")}, QStringLiteral(" "))},
        {QStringLiteral("dni"), f("dni")},
        {QStringLiteral("cie"), f("xcie")},
        {QStringLiteral("nmat"), nmat},
        {QStringLiteral("f_naci"), dateText(a.value(QStringLiteral("f_naci")))},
        {QStringLiteral("f_alta"), dateText(a.value(QStringLiteral("f_alta")))},
        {QStringLiteral("nacionalidad"), country(f("nacion"))},
        {QStringLiteral("pai_nac"), country(f("pai_nac"))},
        {QStringLiteral("prv_nac"), province(f("prv_nac"))},
        {QStringLiteral("loc_nac"), f("loc_nac")},
        {QStringLiteral("correoalu"), f("xcorreoalu")},
        {QStringLiteral("t1ap1"), f("ap1_pad")},
        {QStringLiteral("t1ap2"), f("ap2_pad")},
        {QStringLiteral("t1nom"), f("nom_pad")},
        {QStringLiteral("t1nac"), country(f("nac_pad"))},
        {QStringLiteral("t1tel"), f("tfn_pad")},
        {QStringLiteral("t1dni"), f("dni_pad")},
        {QStringLiteral("t2ap1"), f("ap1_mad")},
        {QStringLiteral("t2ap2"), f("ap2_mad")},
        {QStringLiteral("t2nom"), f("nom_mad")},
        {QStringLiteral("t2nac"), country(f("nac_mad"))},
        {QStringLiteral("t2tel"), f("tfn_mad")},
        {QStringLiteral("t2dni"), f("dni_mad")},
        {QStringLiteral("domi"), f("domi")},
        {QStringLiteral("loca"), f("loca")},
        {QStringLiteral("prv_res"), province(f("prv_res"))},
        {QStringLiteral("cp"), f("codp")},
        {QStringLiteral("tfno"), f("tfno")},
        {QStringLiteral("contacto"), f("cntc1")},
        {QStringLiteral("correo"), f("email")},
        {QStringLiteral("domi2"), f("domi2")},
        {QStringLiteral("loca2"), f("loca2")},
        {QStringLiteral("cp2"), f("codp2")},
        {QStringLiteral("tfno2"), f("tfno2")},
        {QStringLiteral("contacto2"), f("cntc2")},
        {QStringLiteral("t1sl"), situation(f("sit_pad"))},
        {QStringLiteral("t2sl"), situation(f("sit_mad"))},
        {QStringLiteral("t1prof"), f("prf_pad")},
        {QStringLiteral("t2prof"), f("prf_mad")},
        {QStringLiteral("t1nivel"), studies(f("est_pad"))},
        {QStringLiteral("t2nivel"), studies(f("est_mad"))},
        {QStringLiteral("curso"), h.value(QStringLiteral("curso")).toString()},
        {QStringLiteral("grupo"), h.value(QStringLiteral("grupo")).toString()},
        {QStringLiteral("servicios"), services(db, schoolYear, numero)},
        {QStringLiteral("idioma1"),
         optionName(db, QStringLiteral("idiomas"), h.value(QStringLiteral("idio1")).toString())},
        {QStringLiteral("idioma2"),
         optionName(db, QStringLiteral("idiomas"), h.value(QStringLiteral("idio2")).toString())},
        {QStringLiteral("religion"), religion},
    };
    QVariantMap out;
    // Each value is cut with left(length); for example, alu keeps at most 75 characters.
    for (const CardField& field : kFields) {
        const QString name = QString::fromLatin1(field.name);
        if (field.length > 0)
            out.insert(name, values.value(name).toString().left(field.length));
    }
    // A single card is numbered 1, and groupCards overwrites this. numero is kept for the caller
    // but is not in kFields, so printCards does not print it.
    out.insert(QStringLiteral("orden"), 1);
    out.insert(QStringLiteral("numero"), numero);
    return out;
}

QList<QVariantMap> groupCards(const QSqlDatabase& db, const QString& schoolYear, const QStringList& numeros) {
    // An empty list stops here, because placeholders(0) would still write one "?" with no value to
    // bind.
    if (numeros.isEmpty())
        return {};
    // The bound values follow the order of the marks: the school year first, then one number per
    // IN placeholder.
    QVariantList values{schoolYear};
    for (const QString& n : numeros)
        values.append(n);
    // The join with historia leaves out chosen students with no enrolment in that year.
    QSqlQuery q = db::run(
        db,
        QStringLiteral("SELECT a.numero FROM alumnos a, historia h WHERE a.numero = h.numero AND h.anno = ? "
                       "AND h.numero IN (%1) ORDER BY a.ape1%2, a.ape2%2, a.nomb%2")
            .arg(placeholders(numeros.size()), kCollate),
        values);
    QList<QVariantMap> cards;
    while (q.next()) {
        QVariantMap c =
            card(db, schoolYear, q.value(0).toString(), {QStringLiteral("FICHA  DEL  ALUMNO"), false});
        // orden follows the sorted order, starting at 1.
        c.insert(QStringLiteral("orden"), int(cards.size()) + 1);
        cards.append(c);
    }
    return cards;
}

QList<QVariantMap> yearStudents(const QSqlDatabase& db, const QString& schoolYear, const QString& grupo) {
    // nullif and coalesce drop a separator whose part is empty or null, so an empty ape2 gives
    // "APE1, NOMB". coalesce also keeps enrolments whose estado is null, which NOT IN alone would
    // exclude.
    QString sql = QStringLiteral(
        "SELECT coalesce(a.ape1, '') || coalesce(' ' || nullif(a.ape2, ''), '') || coalesce(', ' || "
        "nullif(a.nomb, ''), '') "
        "AS alu, a.xfotosn, h.etapa, h.curso, h.grupo, h.numero, h.anno FROM alumnos a, historia h "
        "WHERE a.numero = h.numero AND h.anno = ? AND coalesce(h.estado, '') NOT IN ('T', 'O')");
    QVariantList values{schoolYear};
    // An empty grupo leaves every group of the year in the list.
    if (!grupo.isEmpty()) {
        sql += QStringLiteral(" AND h.grupo = ?");
        values << grupo;
    }
    // The collation applies to the built alias, so the order follows the displayed "APE1 APE2,
    // NOMB".
    sql += QStringLiteral(" ORDER BY alu") + kCollate;
    QSqlQuery q = db::run(db, sql, values);
    return rowsOf(q);
}

QStringList scopeGroups(const QSqlDatabase& db, const QString& schoolYear, const QStringList& scope) {
    return records::groupsOfCourse(db, schoolYear, scope);
}

report::ReportDocument printCards(const QList<QVariantMap>& cards) {
    // Columns are taken in kFields order, orden included, and each value is looked up by name in
    // the card.
    QStringList columns;
    for (const CardField& field : kFields)
        columns.append(QString::fromLatin1(field.name));
    report::RowSet rows(columns);
    for (const QVariantMap& c : cards) {
        QVariantList values;
        for (const QString& column : columns)
            values.append(c.value(column));
        rows.addRow(values);
    }
    // The dataset name "Fichalu" is the one the card template reads.
    report::Report report(report::templatePath(QStringLiteral("students/frxficha")));
    report.setDataset(QStringLiteral("Fichalu"), rows);
    return report.prepare();
}

report::ReportDocument printPhotoAuthorisations(const QList<QVariantMap>& students, const QString& grupo) {
    report::RowSet rows({QStringLiteral("alu"), QStringLiteral("xfotosn")});
    for (const QVariantMap& s : students)
        rows.addRow({s.value(QStringLiteral("alu")), s.value(QStringLiteral("xfotosn"))});
    report::Report report(report::templatePath(QStringLiteral("students/frxautorizafoto")));
    report.setDataset(QStringLiteral("alumnos"), rows);
    // The report asks for "gg" in any letter case and gets the group; every other name returns
    // nullopt. grupo is captured by value, so the handler does not depend on the caller's string.
    report.setVariableHandler([grupo](const QString& name) -> std::optional<QVariant> {
        if (name.compare(QStringLiteral("gg"), Qt::CaseInsensitive) == 0)
            return grupo;
        return std::nullopt;
    });
    return report.prepare();
}

} // namespace tz::students::cards
