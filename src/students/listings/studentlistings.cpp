/*
 * Builds the row sets and prepared report documents for the student listings. StudentListings
 * holds a database, a year text and the permitted groups. rows sends each Listing kind to a
 * builder (wholeSchool, siblings, names, addresses, servicesRows, photoCards, mask, ruralUnits,
 * tally); most join alumnos, and for former students halumnos, to historia, rename columns to the
 * template's fields and sort the result. prepare picks the template, sets the shared header
 * variables, fills the datasets and installs handlers that start a new page after each row whose
 * `control` is "1", as appendBlock marks the last row of every block. Request and group values are
 * always bound, never spliced into the SQL.
 */
#include "studentlistings.h"

#include "data/tdmdatospersonales.h"
#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"
#include "platform/sys/error.h"
#include "students/listings/listingscope.h"

#include <algorithm>
#include <QCollator>
#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

namespace tz::students {

using db::run;
using report::RowSet;
using Rows = StudentListings::Rows;
using Row = StudentListings::Row;

namespace {

// The fields of the working dataset of the list-type listings.
const QStringList& listFields() {
    // The column order of the generic "lis" dataset. A row lacking one of these fields prints
    // empty text there.
    static const QStringList fields{
        QStringLiteral("orden"),      QStringLiteral("curso"),      QStringLiteral("grupo"),
        QStringLiteral("alumno"),     QStringLiteral("fnaci"),      QStringLiteral("repe"),
        QStringLiteral("loca"),       QStringLiteral("domi"),       QStringLiteral("tfno"),
        QStringLiteral("tfnop"),      QStringLiteral("tfnom"),      QStringLiteral("control"),
        QStringLiteral("padre"),      QStringLiteral("madre"),      QStringLiteral("xcorreo"),
        QStringLiteral("correo1"),    QStringLiteral("correo2"),    QStringLiteral("tt1derinfo"),
        QStringLiteral("tt1custo"),   QStringLiteral("tt2derinfo"), QStringLiteral("tt2custo"),
        QStringLiteral("tfno2"),      QStringLiteral("tt1domi"),    QStringLiteral("tt1loca"),
        QStringLiteral("tt2domi"),    QStringLiteral("tt2loca"),    QStringLiteral("anno"),
        QStringLiteral("xcorreoalu"), QStringLiteral("literal"),    QStringLiteral("titulo")};
    return fields;
}

// The count columns shared by both tally datasets: one per course, then the stage totals and the
// grand total "tt".
const QStringList kTallyCounts{
    QStringLiteral("i3"),  QStringLiteral("i4"),   QStringLiteral("i5"),   QStringLiteral("p1"),
    QStringLiteral("p2"),  QStringLiteral("p3"),   QStringLiteral("p4"),   QStringLiteral("p5"),
    QStringLiteral("p6"),  QStringLiteral("s1"),   QStringLiteral("s2"),   QStringLiteral("tee"),
    QStringLiteral("tin"), QStringLiteral("tpri"), QStringLiteral("teso"), QStringLiteral("tt")};

// Columns follow `columns`, not the row's keys. A missing key becomes an empty QString, so every
// row has every column.
RowSet rowSet(const QStringList& columns, const Rows& rows) {
    RowSet set(columns);
    for (const Row& row : rows) {
        QVariantList values;
        values.reserve(columns.size());
        for (const QString& column : columns)
            values.append(row.value(column, QString()));
        set.addRow(std::move(values));
    }
    return set;
}

QVariantList asValues(const QStringList& list) {
    QVariantList values;
    for (const QString& s : list)
        values.append(s);
    return values;
}

QString text(const QVariant& value) {
    // Null becomes empty text; anything else is converted to text and trimmed.
    return value.isNull() ? QString() : value.toString().trimmed();
}

// Dates print with the day without a leading zero, as the listings always have.
QString dateText(const QVariant& value) {
    // "2012-03-05" prints as "5/03/2012". Text that is not an ISO date gives empty text.
    const QDate date = QDate::fromString(text(value), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("d/MM/yyyy")) : QString();
}

QString wholeNumber(const QVariant& value) {
    if (value.isNull() || text(value).isEmpty())
        return {};
    bool ok = false;
    // Numeric values are rounded to a whole number ("123.0" gives "123"). Text that does not
    // convert comes back trimmed as it is.
    const double number = value.toDouble(&ok);
    return ok ? QString::number(qRound64(number)) : text(value);
}

bool sixthYear(const QString& courseOrGroup) {
    // Compares the first two characters without case, so "P6A" and "p6b" both count.
    return courseOrGroup.left(2).compare(QStringLiteral("P6"), Qt::CaseInsensitive) == 0;
}

// The rows in the order of the dataset's index on `keys`: texts in Spanish order, `orden` as a number.
void sortBy(Rows& rows, const QStringList& keys) {
    // `orden` compares as a number and every other key with the Spanish collator. stable_sort
    // keeps rows that tie on all keys in their existing order.
    QCollator spanish(QLocale(QLocale::Spanish, QLocale::Spain));
    std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
        for (const QString& key : keys) {
            int order = 0;
            if (key == u"orden")
                order = a.value(key).toInt() - b.value(key).toInt();
            else
                order = spanish.compare(a.value(key).toString(), b.value(key).toString());
            if (order != 0)
                return order < 0;
        }
        return false;
    });
}

// Numbers a block from 1 and marks its last row, then appends it.
void appendBlock(Rows& out, Rows block, const QString& numberField = QStringLiteral("orden")) {
    // A block of three gets orden 1, 2, 3 and control "0", "0", "1". An empty block appends
    // nothing and marks nothing.
    for (qsizetype i = 0; i < block.size(); ++i) {
        block[i].insert(numberField, int(i + 1));
        block[i].insert(QStringLiteral("control"),
                        i + 1 == block.size() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    out += block;
}

// "ape1 ape2, nomb" with null parts as empty text: surname "García", no second surname and name
// "Ana" give "García , Ana".
const QString kName =
    QStringLiteral("COALESCE(a.ape1, '') || ' ' || COALESCE(a.ape2, '') || ', ' || COALESCE(a.nomb, '')");

QString guardianName(const char* nom, const char* ap1, const char* ap2) {
    // The outer trim drops the edge spaces left by missing parts; a missing middle part still
    // leaves two spaces inside.
    return QStringLiteral(
               "trim(COALESCE(a.%1, '') || ' ' || COALESCE(a.%2, '') || ' ' || COALESCE(a.%3, ''))")
        .arg(QLatin1String(nom), QLatin1String(ap1), QLatin1String(ap2));
}

// The columns every student statement gives, from a student table `a` and `historia` `h`.
const QString& studentColumns() {
    // Built once. %1 to %3 are the student name and the two guardian names, so every statement
    // gives the same aliases for fetch and addressRow.
    static const QString columns =
        QStringLiteral(
            "a.numero AS numero, COALESCE(a.ape1, '') AS ape1, COALESCE(a.ape2, '') AS ape2, "
            "COALESCE(a.nomb, '') AS nomb, %1 AS alumno, a.n_mat AS n_mat, h.curso AS curso, "
            "h.grupo AS grupo, h.anno AS anno, a.xcorreoalu AS xcorreoalu, a.correo1 AS correo1, "
            "a.correo2 AS correo2, a.domi AS domi, a.f_naci AS f_naci, a.loca AS loca, h.repe AS "
            "repe, a.tfno AS tfno, a.tfn_pad AS tfn_pad, a.tfn_mad AS tfn_mad, a.tfno2 AS tfno2, "
            "%2 AS padre, %3 AS madre, a.tt1derinfo AS tt1derinfo, a.tt1custo AS tt1custo, "
            "a.tt2derinfo AS tt2derinfo, a.tt2custo AS tt2custo, a.tt1domi AS tt1domi, a.tt1loca AS "
            "tt1loca, a.tt2domi AS tt2domi, a.tt2loca AS tt2loca")
            .arg(kName, guardianName("nom_pad", "ap1_pad", "ap2_pad"),
                 guardianName("nom_mad", "ap1_mad", "ap2_mad"));
    return columns;
}

// CurrentOnly reads alumnos alone; CurrentAndFormer adds halumnos through a UNION.
enum class Students { CurrentOnly, CurrentAndFormer };

struct Select {
    QString condition;   // on `a` and `h`, after the year and the enrolment state
    QVariantList values; // of the condition
    Students students = Students::CurrentAndFormer;
    bool sixthYear = false; // former students of the sixth year only when they left to go on ("20")
    QString orderBy;
    QString extraColumns; // ", y.literal AS literal"
    QString extraJoin;    // " JOIN lpaises y ON ..."
};

// Stores every column under its field name, so callers read the aliases set in studentColumns and
// by extraColumns.
Rows fetch(QSqlQuery query) {
    Rows rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        Row row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows.append(row);
    }
    return rows;
}

// Each table gets its own SELECT, and the halves are joined with UNION, which also drops duplicate
// rows. The year and the condition values are appended once per half, matching that half's marks,
// and ORDER BY applies to the whole union through the output aliases.
Rows students(const QSqlDatabase& db, const QString& anno, const Select& s) {
    QStringList halves;
    QVariantList values;
    const auto half = [&](const char* table, bool former) {
        QString sql =
            QStringLiteral("SELECT %1%2 FROM %3 a JOIN historia h ON a.numero = h.numero%4 WHERE "
                           "h.anno = ? AND h.estado IN ('A', 'F') AND %5")
                .arg(studentColumns(), s.extraColumns, QLatin1String(table), s.extraJoin, s.condition);
        // The '20' filter applies only to former students, and only when the Select asks for it.
        if (former && s.sixthYear)
            sql += QStringLiteral(" AND a.m_baja = '20'");
        halves.append(sql);
        values.append(anno);
        values += s.values;
    };
    half("alumnos", false);
    if (s.students == Students::CurrentAndFormer)
        half("halumnos", true);
    return fetch(
        run(db, halves.join(QStringLiteral(" UNION ")) + QStringLiteral(" ORDER BY ") + s.orderBy, values));
}

// Appended after ORDER BY terms so names sort by the database's Spanish collation.
const QString kCollate = QStringLiteral(" COLLATE ") + QLatin1String(db::kSpanishCollation);

// The two readings of the stored flags, chosen in addressRow.
enum class Marks { RuleN, RuleS };

// The address row of a student.
Row addressRow(const Row& r, Marks marks) {
    const auto mark = [&](const char* field) {
        const QVariant stored = r.value(QLatin1String(field));
        return marks == Marks::RuleN ? StudentListings::markRuleN(stored)
                                     : StudentListings::markRuleS(stored);
    };
    Row row;
    row.insert(QStringLiteral("curso"), text(r.value(QStringLiteral("curso"))));
    row.insert(QStringLiteral("grupo"), text(r.value(QStringLiteral("grupo"))));
    row.insert(QStringLiteral("alumno"), r.value(QStringLiteral("alumno")).toString());
    row.insert(QStringLiteral("anno"), text(r.value(QStringLiteral("anno"))));
    row.insert(QStringLiteral("fnaci"), dateText(r.value(QStringLiteral("f_naci"))));
    // A stored repe of 1 prints "Rep"; any other value prints nothing.
    row.insert(QStringLiteral("repe"),
               r.value(QStringLiteral("repe")).toInt() == 1 ? QStringLiteral("Rep") : QString());
    for (const char* field :
         {"domi", "loca", "tfno", "tfno2", "padre", "madre", "tt1domi", "tt1loca", "tt2domi", "tt2loca"})
        row.insert(QLatin1String(field), text(r.value(QLatin1String(field))));
    // The stored phone fields tfn_pad and tfn_mad go out under the template's names tfnop and
    // tfnom.
    row.insert(QStringLiteral("tfnop"), text(r.value(QStringLiteral("tfn_pad"))));
    row.insert(QStringLiteral("tfnom"), text(r.value(QStringLiteral("tfn_mad"))));
    for (const char* field : {"tt1derinfo", "tt1custo", "tt2derinfo", "tt2custo"})
        row.insert(QLatin1String(field), mark(field));
    // The student's e-mail is copied into both xcorreo and xcorreoalu.
    row.insert(QStringLiteral("xcorreo"), text(r.value(QStringLiteral("xcorreoalu"))));
    row.insert(QStringLiteral("xcorreoalu"), text(r.value(QStringLiteral("xcorreoalu"))));
    row.insert(QStringLiteral("correo1"), text(r.value(QStringLiteral("correo1"))));
    row.insert(QStringLiteral("correo2"), text(r.value(QStringLiteral("correo2"))));
    return row;
}

// The names row: the e-mail travels in `madre` and the enrolment number in `tfno`.
Row nameRow(const Row& r, bool withEmail) {
    Row row;
    row.insert(QStringLiteral("curso"), text(r.value(QStringLiteral("curso"))));
    row.insert(QStringLiteral("grupo"), text(r.value(QStringLiteral("grupo"))));
    row.insert(QStringLiteral("alumno"), r.value(QStringLiteral("alumno")).toString());
    row.insert(QStringLiteral("anno"), text(r.value(QStringLiteral("anno"))));
    row.insert(QStringLiteral("madre"), withEmail ? text(r.value(QStringLiteral("xcorreoalu"))) : QString());
    // The enrolment number goes through wholeNumber, so a stored 123.0 prints as "123".
    row.insert(QStringLiteral("tfno"), wholeNumber(r.value(QStringLiteral("n_mat"))));
    return row;
}

QString courseTitle(const QString& course, const QString& previous) {
    // "P4" gives " Curso: 4º Primaria", "I3" gives " Curso: INFANTIL 3 años" and "S2" gives "
    // Curso: 2º E.S.O.". Any other code, "EE" among them, keeps the previous title.
    if (course.size() == 2 && course.at(0) == u'P' && course.at(1) >= u'1' && course.at(1) <= u'6')
        return QStringLiteral(" Curso: %1º Primaria").arg(course.at(1));
    if (course == u"I3" || course == u"I4" || course == u"I5")
        return QStringLiteral(" Curso: INFANTIL %1 años").arg(course.at(1));
    if (course == u"S1" || course == u"S2")
        return QStringLiteral(" Curso: %1º E.S.O.").arg(course.at(1));
    return previous;
}

bool withEmail(Listing l) {
    return l == Listing::CourseNamesEmail || l == Listing::CourseGroupNamesEmail ||
           l == Listing::GroupNamesEmail;
}

QString count(int n) {
    // Zero prints blank, so empty courses leave empty cells in the tally.
    return n > 0 ? QString::number(n) : QString();
}

} // namespace

StudentListings::StudentListings(QSqlDatabase db, QString anno, QStringList groups,
                                 const TDMDatosPersonales* personal)
    : m_db(std::move(db)), m_anno(std::move(anno)), m_groups(std::move(groups)), m_personal(personal) {
    // The same empty-code guard as teacherGroups, so every IN list on m_groups has at least one
    // mark.
    if (m_groups.isEmpty())
        m_groups.append(QString());
}

// Shows "N" only when the trimmed stored value is "N"; null or anything else shows nothing.
QString StudentListings::markRuleN(const QVariant& stored) {
    return text(stored) == u"N" ? QStringLiteral("N") : QString();
}

// The inverse reading: nothing only for "S", and "N" for everything else, null included.
QString StudentListings::markRuleS(const QVariant& stored) {
    return text(stored) == u"S" ? QString() : QStringLiteral("N");
}

QString StudentListings::paca() const {
    return QStringLiteral("Curso académico ") + m_anno;
}

QString StudentListings::tutorOf(const QString& group) const {
    if (!m_personal)
        return {};
    // Upper-cases the group and uses the year's first four characters. With several rows the last
    // tutor wins; with none, or without personal data, the tutor is empty.
    QSqlQuery q = m_personal->FDQTutor(group.toUpper(), m_anno.left(4));
    QString tutor;
    while (q.next())
        tutor = text(q.value(QStringLiteral("tutor")));
    return tutor;
}

// Three cases, one block per entry of `blocks`. With `course`, each block is a group of that
// course. With byGroup, each block is a whole group. Otherwise each block is a course within the
// permitted groups. Each block is numbered from 1 by appendBlock.
Rows StudentListings::names(const QStringList& blocks, bool byGroup, const QString& course) const {
    Rows out;
    for (const QString& block : blocks) {
        Select s;
        if (!course.isEmpty()) {
            s.condition = QStringLiteral("h.curso = ? AND h.grupo = ?");
            s.values = {course, block};
            // The sixth-year filter applies when either the course or the group starts with "P6".
            s.sixthYear = sixthYear(course) || sixthYear(block);
            s.orderBy = QStringLiteral("alumno") + kCollate;
        } else if (byGroup) {
            s.condition = QStringLiteral("h.grupo = ?");
            s.values = {block};
            s.sixthYear = sixthYear(block);
            s.orderBy = QStringLiteral("alumno") + kCollate;
        } else {
            s.condition = QStringLiteral("h.grupo IN (%1) AND h.curso = ?")
                              .arg(listingscope::placeholders(m_groups.size()));
            // The groups come first and the course last, matching the condition's marks.
            s.values = asValues(m_groups) << block;
            s.sixthYear = sixthYear(block);
            s.orderBy = QStringLiteral("curso, alumno%1, grupo").arg(kCollate);
        }
        // The tutor is looked up only per group and rides in `padre`; by-course blocks leave it
        // unset.
        const QString tutor = byGroup ? tutorOf(block) : QString();
        Rows rows;
        for (const Row& r : students(m_db, m_anno, s)) {
            // The e-mail is always filled here; rows blanks `madre` for the listings without
            // e-mail.
            Row row = nameRow(r, true);
            if (byGroup)
                row.insert(QStringLiteral("padre"), tutor);
            rows.append(row);
        }
        appendBlock(out, rows);
    }
    return out;
}

Rows StudentListings::addresses(const ListingRequest& request) const {
    Rows out;
    const Listing l = request.listing;
    // One block per requested course within the permitted groups. The group is blanked because
    // these lists are per course.
    if (l == Listing::CourseAddresses || l == Listing::CourseAddressesGuardians) {
        for (const QString& course : request.courses) {
            Select s;
            s.condition = QStringLiteral("h.grupo IN (%1) AND h.curso = ?")
                              .arg(listingscope::placeholders(m_groups.size()));
            s.values = asValues(m_groups) << course;
            s.sixthYear = sixthYear(course);
            s.orderBy = QStringLiteral("curso, alumno") + kCollate;
            Rows rows;
            for (const Row& r : students(m_db, m_anno, s)) {
                Row row = addressRow(r, Marks::RuleS);
                row.insert(QStringLiteral("grupo"), QString());
                rows.append(row);
            }
            appendBlock(out, rows);
        }
        // Each course's block is numbered from 1, so sorting by curso, then orden keeps each
        // course in its own numbered order.
        sortBy(out, {QStringLiteral("curso"), QStringLiteral("orden"), QStringLiteral("alumno")});
        return out;
    }
    if (l == Listing::CourseGroupAddresses || l == Listing::CourseGroupAddressesGuardians) {
        Select s;
        s.condition = QStringLiteral("h.curso = ? AND h.grupo = ?");
        s.values = {request.course, request.group};
        // The single course-and-group list reads only current students, so no sixth-year filter is
        // needed, and it reads the flags with RuleN.
        s.students = Students::CurrentOnly;
        s.orderBy = QStringLiteral("curso, alumno") + kCollate;
        Rows rows;
        for (const Row& r : students(m_db, m_anno, s))
            rows.append(addressRow(r, Marks::RuleN));
        appendBlock(out, rows);
        sortBy(out, {QStringLiteral("curso"), QStringLiteral("alumno")});
        return out;
    }
    // Every remaining address kind, group e-mails included, gets one block per requested group.
    for (const QString& group : request.groups) {
        Select s;
        s.condition = QStringLiteral("h.grupo = ?");
        s.values = {group};
        s.sixthYear = sixthYear(group);
        s.orderBy = QStringLiteral("grupo, curso, alumno") + kCollate;
        Rows rows;
        for (const Row& r : students(m_db, m_anno, s))
            rows.append(addressRow(r, Marks::RuleN));
        appendBlock(out, rows);
    }
    sortBy(out, {QStringLiteral("grupo"), QStringLiteral("orden"), QStringLiteral("alumno")});
    return out;
}

Rows StudentListings::wholeSchool(Listing listing) const {
    Select s;
    // Covers every permitted group, in one unnumbered list.
    s.condition = QStringLiteral("h.grupo IN (%1)").arg(listingscope::placeholders(m_groups.size()));
    s.values = asValues(m_groups);
    s.orderBy = QStringLiteral("alumno") + kCollate;
    if (listing == Listing::Foreign) {
        // Countries are stored by their numeric code; the home country is 724.
        s.extraColumns = QStringLiteral(", y.literal AS literal");
        s.extraJoin = QStringLiteral(" JOIN lpaises y ON y.clave = a.nacion");
        // The inner join to lpaises also drops students whose country code has no row there.
        s.condition += QStringLiteral(" AND a.nacion IS NOT NULL AND a.nacion <> '' AND a.nacion <> '724'");
    }
    Rows rows;
    for (const Row& r : students(m_db, m_anno, s)) {
        Row row = addressRow(r, Marks::RuleN);
        // `literal` exists only in the Foreign query; elsewhere it is null and prints empty.
        row.insert(QStringLiteral("literal"), text(r.value(QStringLiteral("literal"))));
        rows.append(row);
    }
    // Alphabetical and GuardiansAddresses sort by name alone; the others sort by course, then
    // group, then name.
    if (listing == Listing::Alphabetical || listing == Listing::GuardiansAddresses)
        sortBy(rows, {QStringLiteral("alumno")});
    else
        sortBy(rows, {QStringLiteral("curso"), QStringLiteral("grupo"), QStringLiteral("alumno")});
    return rows;
}

Rows StudentListings::siblings(bool eldest) const {
    const QString in = listingscope::placeholders(m_groups.size());
    // A family is an (ape1, ape2) pair with more than one enrolment in the year among the
    // permitted groups. Each table is grouped on its own inside the union.
    const QString families =
        QStringLiteral("SELECT a.ape1 AS ape1, a.ape2 AS ape2, COUNT(*) AS pepe FROM %1 a JOIN historia h ON "
                       "a.numero = h.numero WHERE h.anno = ? AND h.grupo IN (%2) GROUP BY a.ape1, a.ape2 "
                       "HAVING COUNT(*) > 1");
    QSqlQuery found =
        run(m_db,
            QStringLiteral("SELECT ape1, ape2, pepe FROM (") + families.arg(QStringLiteral("alumnos"), in) +
                QStringLiteral(" UNION ") + families.arg(QStringLiteral("halumnos"), in) +
                QStringLiteral(") ORDER BY ape1%1, ape2%1").arg(kCollate),
            QVariantList{m_anno} + asValues(m_groups) + QVariantList{m_anno} + asValues(m_groups));
    const QString members = QStringLiteral(
        "SELECT a.numero AS numero, a.ape1 AS ape1, a.ape2 AS ape2, a.nomb AS nomb, a.f_naci AS f_naci, "
        "h.curso "
        "AS curso, h.grupo AS grupo FROM %1 a JOIN historia h ON a.numero = h.numero WHERE a.ape1 = ? AND "
        "a.ape2 = ? AND h.anno = ?");
    Rows rows;
    while (found.next()) {
        // The family's surnames and the year, bound twice for the two halves below.
        const QVariantList family{found.value(0), found.value(1), m_anno};
        // Within a course the one born first counts as the elder.
        QSqlQuery q = run(m_db,
                          members.arg(QStringLiteral("alumnos")) + QStringLiteral(" UNION ") +
                              members.arg(QStringLiteral("halumnos")) +
                              QStringLiteral(" ORDER BY curso DESC, f_naci, numero"),
                          family + family);
        // Position 0 is the first row in course-descending, then birth-date order. eldest keeps
        // only that row; otherwise every row but that one is kept. For P6, P6 and P2, eldest gives
        // the earlier-born P6 and the younger list gives the other two.
        for (int position = 0; q.next(); ++position) {
            if (eldest != (position == 0))
                continue;
            Row row;
            // Columns 1 to 3 are ape1, ape2 and nomb, and 5 and 6 are curso and grupo, as listed
            // in `members`.
            row.insert(QStringLiteral("alumno"),
                       text(q.value(1)) + u' ' + text(q.value(2)) + QStringLiteral(", ") + text(q.value(3)));
            row.insert(QStringLiteral("curso"), text(q.value(5)));
            row.insert(QStringLiteral("grupo"), text(q.value(6)));
            rows.append(row);
        }
    }
    sortBy(rows, {QStringLiteral("curso"), QStringLiteral("grupo"), QStringLiteral("alumno")});
    return rows;
}

Rows StudentListings::mask(const ListingRequest& request) const {
    QString sql =
        QStringLiteral("SELECT %1 AS alx, h.curso AS curso, h.grupo AS grupo, h.anno AS anno FROM alumnos a "
                       "JOIN historia h ON a.numero = h.numero WHERE h.anno = ? AND h.grupo IN (%2) AND "
                       "h.estado IN ('A', 'F')")
            .arg(kName, listingscope::placeholders(m_groups.size()));
    QVariantList values = QVariantList{m_anno} + asValues(m_groups);
    // A positive position tests one 1-based character of the mask, so position 3 with letter "X"
    // keeps masks whose third character is "X". Otherwise the whole mask must match.
    if (request.position > 0) {
        sql += QStringLiteral(" AND substr(h.mascara, ?, 1) = ?");
        values << request.position << request.letter;
    } else {
        sql += QStringLiteral(" AND h.mascara = ?");
        values << request.mask;
    }
    const QString alx = QStringLiteral("alx") + kCollate;
    const QString course = QStringLiteral("h.curso");
    const QString group = QStringLiteral("h.grupo");
    QStringList order;
    // Six orders, each a permutation of name, course and group; only the name term carries the
    // collation.
    switch (request.order) {
    case MaskOrder::NameCourseGroup:
        order = {alx, course, group};
        break;
    case MaskOrder::NameGroupCourse:
        order = {alx, group, course};
        break;
    case MaskOrder::CourseNameGroup:
        order = {course, alx, group};
        break;
    case MaskOrder::CourseGroupName:
        order = {course, group, alx};
        break;
    case MaskOrder::GroupNameCourse:
        order = {group, alx, course};
        break;
    case MaskOrder::GroupCourseName:
        order = {group, course, alx};
        break;
    }
    return fetch(run(m_db, sql + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")), values));
}

QList<std::pair<QString, QString>> StudentListings::ruralUnitsWithLetters(QList<QStringList>* letters) const {
    QList<std::pair<QString, QString>> units;
    // sqlite_master is SQLite's catalog. Both tables must exist, or an Error is thrown before any
    // unit query runs.
    QSqlQuery tables = run(m_db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                                "lower(name) IN ('lcra', 'letracra')"));
    if (!tables.next() || tables.value(0).toInt() < 2)
        throw Error(
            QStringLiteral("Faltan las tablas de las unidades escolares del C.R.A. (lcra, letracra)."));
    QSqlQuery q =
        run(m_db, QStringLiteral("SELECT DISTINCT idloca, loca FROM lcra WHERE util = 'S' ORDER BY loca") +
                      kCollate);
    while (q.next()) {
        units.append({text(q.value(0)), text(q.value(1))});
        QStringList unitLetters;
        QSqlQuery l = run(m_db, QStringLiteral("SELECT letra FROM letracra WHERE idloca = ? ORDER BY letra"),
                          {q.value(0)});
        while (l.next())
            unitLetters.append(text(l.value(0)));
        // letters stays parallel to units: letters[i] holds the letters of units[i].
        letters->append(unitLetters);
    }
    return units;
}

Rows StudentListings::ruralUnits() const {
    QList<QStringList> letters;
    const auto units = ruralUnitsWithLetters(&letters);
    Rows out;
    // running numbers rows across all units and is never reset, while `control` still marks the
    // last row of each unit.
    int running = 0;
    for (qsizetype u = 0; u < units.size(); ++u) {
        if (letters[u].isEmpty()) // a unit without letters has no groups, hence no students
            continue;
        QSqlQuery q =
            run(m_db,
                QStringLiteral("SELECT %1 AS alumno, a.f_naci, h.curso, h.grupo, h.anno FROM alumnos a JOIN "
                               "historia h ON a.numero = h.numero WHERE h.anno = ? AND substr(h.grupo, 3, 1) "
                               "IN (%2) AND h.estado IN ('A', 'F') ORDER BY a.f_naci DESC, alumno%3")
                    .arg(kName, listingscope::placeholders(letters[u].size()), kCollate),
                QVariantList{m_anno} + asValues(letters[u]));
        Rows block;
        while (q.next()) {
            Row row;
            row.insert(QStringLiteral("orden"), ++running);
            row.insert(QStringLiteral("alumno"), q.value(0).toString());
            row.insert(QStringLiteral("fnaci"), dateText(q.value(1)));
            row.insert(QStringLiteral("curso"), text(q.value(2)));
            row.insert(QStringLiteral("grupo"), text(q.value(3)));
            row.insert(QStringLiteral("anno"), text(q.value(4)));
            row.insert(QStringLiteral("loca"), units[u].second);
            row.insert(QStringLiteral("control"), QStringLiteral("0"));
            block.append(row);
        }
        if (!block.isEmpty())
            block.last().insert(QStringLiteral("control"), QStringLiteral("1"));
        out += block;
    }
    return out;
}

// Three levels in one pass. masters gets one row per unit, details one row per group of each unit,
// and totals the school's figures by course and stage. The school map is fed only by the unit
// queries, so each enrolment is counted once.
Rows StudentListings::tally(Rows* details, QVariantMap* totals) const {
    QList<QStringList> letters;
    const auto units = ruralUnitsWithLetters(&letters);
    QMap<QString, int> school; // course count field -> whole-school total
    // Fills a row's counts from (course, count) pairs; returns nothing, adds to `sums`.
    const auto fill = [](Row& row, QSqlQuery q, QMap<QString, int>* schoolTotals) {
        // Per row: each recognised course gets its own field, and its count is added to a stage
        // total.
        int preschool = 0, primary = 0, secondary = 0, special = 0;
        while (q.next()) {
            const QString course = text(q.value(0));
            const int n = q.value(1).toInt();
            QString field;
            if (course == u"I3" || course == u"I4" || course == u"I5") {
                field = course.toLower();
                preschool += n;
            } else if (course.size() == 2 && course.at(0) == u'P' && course.at(1) >= u'1' &&
                       course.at(1) <= u'6') {
                field = course.toLower();
                primary += n;
            } else if (course == u"S1" || course == u"S2") {
                field = course.toLower();
                secondary += n;
            } else if (course == u"EE") {
                field = QStringLiteral("tee");
                special += n;
            } else {
                // Courses outside I3 to I5, P1 to P6, S1, S2 and EE are skipped and appear in no
                // total.
                continue;
            }
            row.insert(field, count(n));
            if (schoolTotals)
                (*schoolTotals)[field] += n;
        }
        row.insert(QStringLiteral("tin"), count(preschool));
        row.insert(QStringLiteral("tpri"), count(primary));
        row.insert(QStringLiteral("teso"), count(secondary));
        // tt is the sum of the four stages, "EE" included, so 10 in infantil and 3 in EE give
        // "13".
        row.insert(QStringLiteral("tt"), count(preschool + primary + secondary + special));
    };
    Rows masters;
    for (qsizetype u = 0; u < units.size(); ++u) {
        Row master;
        master.insert(QStringLiteral("orden"), int(u + 1));
        master.insert(QStringLiteral("idloca"), units[u].first);
        master.insert(QStringLiteral("loca"), units[u].second);
        // A unit without letters has no groups: its row prints with empty counts.
        const QStringList unitLetters = letters[u].isEmpty() ? QStringList{QString()} : letters[u];
        const QString in = listingscope::placeholders(unitLetters.size());
        const QVariantList values = QVariantList{m_anno} + asValues(unitLetters);
        fill(master,
             run(m_db,
                 QStringLiteral(
                     "SELECT curso, COUNT(*) FROM historia WHERE anno = ? AND estado IN ('A', 'F') AND "
                     "substr(grupo, 3, 1) IN (%1) GROUP BY curso ORDER BY curso")
                     .arg(in),
                 values),
             &school);
        masters.append(master);
        QSqlQuery groups =
            run(m_db,
                QStringLiteral("SELECT DISTINCT grupo FROM historia WHERE anno = ? AND estado IN ('A', "
                               "'F') AND substr(grupo, 3, 1) IN (%1) ORDER BY grupo")
                    .arg(in),
                values);
        // Group rows are numbered from 1 within each unit and carry the unit's idloca to link them
        // to their master row.
        for (int q = 1; groups.next(); ++q) {
            Row detail;
            detail.insert(QStringLiteral("orden"), q);
            detail.insert(QStringLiteral("idloca"), units[u].first);
            detail.insert(QStringLiteral("grupo"), text(groups.value(0)));
            fill(detail,
                 run(m_db,
                     QStringLiteral(
                         "SELECT curso, COUNT(*) FROM historia WHERE anno = ? AND estado IN ('A', 'F') "
                         "AND grupo = ? GROUP BY curso ORDER BY curso"),
                     {m_anno, groups.value(0)}),
                 nullptr);
            details->append(detail);
        }
    }
    // Sums the named school fields; a course never seen counts 0.
    const auto total = [&](std::initializer_list<const char*> fields) {
        int n = 0;
        for (const char* f : fields)
            n += school.value(QLatin1String(f));
        return n;
    };
    const auto put = [&](const char* name, std::initializer_list<const char*> fields) {
        totals->insert(QLatin1String(name), count(total(fields)));
    };
    put("to3", {"i3"});
    put("to4", {"i4"});
    put("to5", {"i5"});
    put("toinf", {"i3", "i4", "i5"});
    put("top1", {"p1"});
    put("top2", {"p2"});
    put("top3", {"p3"});
    put("top4", {"p4"});
    put("top5", {"p5"});
    put("top6", {"p6"});
    put("topri", {"p1", "p2", "p3", "p4", "p5", "p6"});
    put("tos1", {"s1"});
    put("tos2", {"s2"});
    put("tosec", {"s1", "s2"});
    put("toesp", {"tee"});
    // The grand total uses QString::number, so it prints "0" where the other totals print blank.
    totals->insert(QStringLiteral("retot"), QString::number(total({"i3", "i4", "i5", "p1", "p2", "p3", "p4",
                                                                   "p5", "p6", "s1", "s2", "tee"})));
    return masters;
}

QList<std::pair<QString, QString>> StudentListings::services() const {
    // Keys in code order for the year's first four characters. An empty list, or more than five
    // services, throws.
    QSqlQuery q =
        run(m_db,
            QStringLiteral("SELECT DISTINCT u.clave, s.literal FROM usuaserv u JOIN servicio s ON u.clave = "
                           "s.clave WHERE u.anno = ? ORDER BY u.clave"),
            {m_anno.left(4)});
    QList<std::pair<QString, QString>> list;
    while (q.next())
        list.append({text(q.value(0)), text(q.value(1))});
    if (list.isEmpty())
        throw Error(QStringLiteral("No hay alumnos matriculados de servicios"));
    if (list.size() > 5)
        throw Error(QStringLiteral("El programa no está preparado para más de 5 servicios"));
    return list;
}

Rows StudentListings::servicesRows(const QStringList& groups) const {
    const auto list = services();
    Rows out;
    for (const QString& group : groups) {
        Select s;
        s.condition = QStringLiteral("h.grupo = ?");
        s.values = {group};
        s.sixthYear = sixthYear(group);
        s.orderBy = QStringLiteral("grupo, curso, alumno") + kCollate;
        Rows block;
        for (const Row& r : students(m_db, m_anno, s)) {
            Row row;
            row.insert(QStringLiteral("alu"), r.value(QStringLiteral("alumno")).toString());
            row.insert(QStringLiteral("curso"), text(r.value(QStringLiteral("curso"))));
            row.insert(QStringLiteral("grupo"), text(r.value(QStringLiteral("grupo"))));
            QSqlQuery used =
                run(m_db, QStringLiteral("SELECT clave FROM usuaserv WHERE numero = ? AND anno = ?"),
                    {r.value(QStringLiteral("numero")), m_anno.left(4)});
            QStringList keys;
            while (used.next())
                keys.append(text(used.value(0)));
            // Always five columns servi1 to servi5. A column is "X" when the student uses that
            // service; columns past the list stay blank.
            for (qsizetype k = 0; k < 5; ++k)
                row.insert(QStringLiteral("servi%1").arg(k + 1),
                           k < list.size() && keys.contains(list[k].first) ? QStringLiteral("X") : QString());
            block.append(row);
        }
        appendBlock(out, block);
    }
    // Blocks are numbered per group, so sorting by grupo, then orden keeps each group's numbered
    // order.
    sortBy(out, {QStringLiteral("grupo"), QStringLiteral("orden"), QStringLiteral("alu")});
    return out;
}

Rows StudentListings::photoCards(const QString& group) const {
    Select s;
    s.condition = QStringLiteral("h.grupo = ?");
    s.values = {group};
    s.sixthYear = sixthYear(group);
    // Cards run by course, then surnames; a card holds the name and surnames separately.
    s.orderBy = QStringLiteral("curso, ape1%1, ape2%1").arg(kCollate);
    const QString tutor = tutorOf(group);
    Rows cards;
    for (const Row& r : students(m_db, m_anno, s)) {
        Row card;
        card.insert(QStringLiteral("curso"), text(r.value(QStringLiteral("curso"))));
        card.insert(QStringLiteral("grupo"), text(r.value(QStringLiteral("grupo"))));
        card.insert(QStringLiteral("nombre"), text(r.value(QStringLiteral("nomb"))));
        card.insert(QStringLiteral("apellidos"),
                    text(r.value(QStringLiteral("ape1"))) + u' ' + text(r.value(QStringLiteral("ape2"))));
        cards.append(card);
    }
    // Filler cards complete the last row of five.
    while (cards.size() % 5 != 0) {
        Row filler;
        filler.insert(QStringLiteral("grupo"), group);
        cards.append(filler);
    }
    // Numbering and the `control` mark cover the fillers too, so the page break comes after the
    // last filler.
    for (qsizetype i = 0; i < cards.size(); ++i) {
        cards[i].insert(QStringLiteral("orden"), int(i + 1));
        cards[i].insert(QStringLiteral("tutor"), tutor);
        cards[i].insert(QStringLiteral("control"),
                        i + 1 == cards.size() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    return cards;
}

Rows StudentListings::rows(const ListingRequest& request) const {
    switch (request.listing) {
    case Listing::Alphabetical:
    case Listing::ByCourseAndGroup:
    case Listing::GuardiansAddresses:
    case Listing::GuardiansEmails:
    case Listing::Foreign:
        return wholeSchool(request.listing);
    case Listing::YoungerSiblings:
        return siblings(false);
    case Listing::EldestSibling:
        return siblings(true);
    case Listing::CourseNames:
    case Listing::CourseNamesEmail: {
        Rows rows = names(request.courses, false);
        QString title;
        for (Row& row : rows) {
            // The title carries over between rows, so codes courseTitle does not know take the
            // title of the rows before them.
            title = courseTitle(row.value(QStringLiteral("curso")).toString(), title);
            row.insert(QStringLiteral("titulo"), title);
            if (!withEmail(request.listing))
                row.insert(QStringLiteral("madre"), QString());
        }
        sortBy(rows, {QStringLiteral("curso"), QStringLiteral("orden"), QStringLiteral("alumno")});
        return rows;
    }
    case Listing::CourseGroupNames:
    case Listing::CourseGroupNamesEmail:
    case Listing::GroupNames:
    case Listing::GroupNamesEmail: {
        const bool byCourse =
            request.listing == Listing::CourseGroupNames || request.listing == Listing::CourseGroupNamesEmail;
        // The course-and-group kinds read one block: request.group within request.course. The
        // group kinds read one block per requested group.
        Rows rows = byCourse ? names({request.group}, false, request.course) : names(request.groups, true);
        for (Row& row : rows) {
            if (!withEmail(request.listing))
                row.insert(QStringLiteral("madre"), QString());
        }
        if (byCourse)
            sortBy(rows, {QStringLiteral("orden"), QStringLiteral("alumno")});
        else
            sortBy(rows, {QStringLiteral("grupo"), QStringLiteral("orden"), QStringLiteral("alumno")});
        return rows;
    }
    case Listing::CourseAddresses:
    case Listing::CourseAddressesGuardians:
    case Listing::CourseGroupAddresses:
    case Listing::CourseGroupAddressesGuardians:
    case Listing::GroupAddresses:
    case Listing::GroupAddressesCourse:
    case Listing::GroupAddressesGuardians:
    case Listing::GroupGuardiansEmails:
        return addresses(request);
    case Listing::GroupServices:
        return servicesRows(request.groups);
    case Listing::GroupPhotos: {
        Rows all;
        for (const QString& group : request.groups)
            all += photoCards(group);
        return all;
    }
    case Listing::Mask:
        return mask(request);
    case Listing::RuralUnits:
        return ruralUnits();
    case Listing::RuralTally: {
        Rows details;
        QVariantMap totals;
        // Only the unit rows are returned. tallyDetails and tallyTotals each run the whole tally
        // again for their part.
        return tally(&details, &totals);
    }
    }
    return {};
}

Rows StudentListings::tallyDetails() const {
    Rows details;
    QVariantMap totals;
    tally(&details, &totals);
    return details;
}

QVariantMap StudentListings::tallyTotals() const {
    Rows details;
    QVariantMap totals;
    tally(&details, &totals);
    return totals;
}

QString StudentListings::templateName(Listing listing) {
    // Template names are relative to "students/" and passed to templatePath by prepare.
    const auto name = [](const char* file) { return QStringLiteral("students/") + QLatin1String(file); };
    switch (listing) {
    case Listing::Alphabetical:
    case Listing::ByCourseAndGroup:
        return name("frxLisgeneral");
    case Listing::GuardiansAddresses:
        return name("frxlistodo");
    case Listing::GuardiansEmails:
        return name("frxcorreos");
    case Listing::Foreign:
        return name("frxextranjero");
    case Listing::YoungerSiblings:
    case Listing::EldestSibling:
        return name("frxHermanospeques");
    case Listing::CourseNames:
    case Listing::CourseNamesEmail:
        return name("frxliscurcor");
    case Listing::CourseGroupNames:
    case Listing::CourseGroupNamesEmail:
        return name("frxliscurgru");
    case Listing::GroupNames:
    case Listing::GroupNamesEmail:
        return name("frxlistado");
    case Listing::CourseAddresses:
    case Listing::CourseGroupAddresses:
    case Listing::GroupAddresses:
        return name("frxlisdirtel");
    case Listing::GroupAddressesCourse:
        return name("frxlisdirtelcur");
    case Listing::CourseAddressesGuardians:
    case Listing::CourseGroupAddressesGuardians:
    case Listing::GroupAddressesGuardians:
        return name("frxlisdirteltutor");
    case Listing::GroupGuardiansEmails:
        return name("frxcorreosgru");
    case Listing::GroupServices:
        return name("frxservialu");
    case Listing::GroupPhotos:
        return name("frxfotos5");
    case Listing::Mask:
        return name("frxlis8");
    case Listing::RuralUnits:
        return name("frxCRAlis");
    case Listing::RuralTally:
        return name("frxestadillo");
    }
    return {};
}

QString StudentListings::header(const ListingRequest& request) {
    // The sibling listings have fixed headings; every other kind uses the request's header.
    if (request.listing == Listing::YoungerSiblings)
        return QStringLiteral("Listado de hermanos menores  ( El hermano mayor en cursos superiores )");
    if (request.listing == Listing::EldestSibling)
        return QStringLiteral("Hermano mayor en el centro");
    return request.header;
}

namespace {

// Which header items the address templates show: the course (`verdato`) and the group (`verdatoG`).
std::pair<QString, QString> headerItems(Listing l) {
    // "S" shows and "N" hides: course-and-group address lists show both items, group lists only
    // the group.
    const QString yes = QStringLiteral("S");
    const QString no = QStringLiteral("N");
    switch (l) {
    case Listing::CourseNamesEmail:
    case Listing::CourseGroupNamesEmail:
    case Listing::GroupNamesEmail:
        return {yes, no};
    case Listing::CourseAddresses:
    case Listing::CourseAddressesGuardians:
        return {yes, no};
    case Listing::CourseGroupAddresses:
    case Listing::CourseGroupAddressesGuardians:
        return {yes, yes};
    case Listing::GroupAddresses:
    case Listing::GroupAddressesCourse:
    case Listing::GroupAddressesGuardians:
    case Listing::GroupGuardiansEmails:
        return {no, yes};
    default:
        return {no, no};
    }
}

void breakAfterBlocks(report::Report& report, const QString& dataset) {
    // "fila" starts a new page after any row whose control is "1", which is the last row of each
    // block.
    report.setEventHandler(QStringLiteral("fila"), [dataset](report::ReportEvent& e) {
        if (e.field(dataset, QStringLiteral("control")).toString() == u"1")
            e.newPageAfter();
    });
    report.setEventHandler(QStringLiteral("cabecera"), [](report::ReportEvent& e) {
        // The header's course and group items follow the verdato and verdatog variables set in
        // makeReport.
        e.object(QStringLiteral("curso")).visible = e.variable(QStringLiteral("verdato")).toString() == u"S";
        e.object(QStringLiteral("grupo")).visible = e.variable(QStringLiteral("verdatog")).toString() == u"S";
    });
    report.setEventHandler(QStringLiteral("cabeceraGrupo"), [](report::ReportEvent& e) {
        e.object(QStringLiteral("grupo")).visible = e.variable(QStringLiteral("verdatog")).toString() == u"S";
    });
}

} // namespace

QList<report::ReportDocument> StudentListings::prepare(const ListingRequest& request) const {
    // Every template gets the same variables: the year line, the two header switches, the e-mail
    // column heading (empty without e-mail) and the heading text.
    const auto makeReport = [&] {
        report::Report report(report::templatePath(templateName(request.listing)));
        const auto [verdato, verdatoG] = headerItems(request.listing);
        report.setVariable(QStringLiteral("paca"), paca());
        report.setVariable(QStringLiteral("verdato"), verdato);
        report.setVariable(QStringLiteral("verdatog"), verdatoG);
        report.setVariable(QStringLiteral("cabcorreo"),
                           withEmail(request.listing) ? QStringLiteral("Correo electrónico") : QString());
        report.setVariable(QStringLiteral("cabezado"), header(request));
        return report;
    };
    QList<report::ReportDocument> documents;
    switch (request.listing) {
    case Listing::GroupPhotos: {
        static const QStringList fields{QStringLiteral("orden"),     QStringLiteral("curso"),
                                        QStringLiteral("grupo"),     QStringLiteral("nombre"),
                                        QStringLiteral("apellidos"), QStringLiteral("foto"),
                                        QStringLiteral("control"),   QStringLiteral("tutor")};
        // One document per group, so each group's cards print as a separate report.
        for (const QString& group : request.groups) {
            report::Report report = makeReport();
            Rows cards = photoCards(group);
            for (Row& card : cards)
                card.insert(QStringLiteral("foto"), QByteArray());
            report.setDataset(QStringLiteral("fotos"), rowSet(fields, cards));
            breakAfterBlocks(report, QStringLiteral("fotos"));
            documents.append(report.prepare());
        }
        return documents;
    }
    case Listing::GroupServices: {
        const auto list = services();
        report::Report report = makeReport();
        // The services' names fill s1 to s5; the unused ones are empty.
        for (int k = 0; k < 5; ++k)
            report.setVariable(QStringLiteral("s%1").arg(k + 1),
                               k < list.size() ? list[k].second : QString());
        static const QStringList fields{QStringLiteral("orden"),  QStringLiteral("alu"),
                                        QStringLiteral("curso"),  QStringLiteral("grupo"),
                                        QStringLiteral("servi1"), QStringLiteral("servi2"),
                                        QStringLiteral("servi3"), QStringLiteral("servi4"),
                                        QStringLiteral("servi5"), QStringLiteral("control")};
        report.setDataset(QStringLiteral("servicios"), rowSet(fields, servicesRows(request.groups)));
        breakAfterBlocks(report, QStringLiteral("servicios"));
        documents.append(report.prepare());
        return documents;
    }
    case Listing::Mask: {
        report::Report report = makeReport();
        report.setDataset(QStringLiteral("lis"), rowSet({QStringLiteral("alx"), QStringLiteral("curso"),
                                                         QStringLiteral("grupo"), QStringLiteral("anno")},
                                                        mask(request)));
        documents.append(report.prepare());
        return documents;
    }
    case Listing::RuralTally: {
        report::Report report = makeReport();
        Rows details;
        QVariantMap totals;
        // A single tally run feeds both datasets and the totals, so they agree.
        const Rows masters = tally(&details, &totals);
        QStringList masterFields{QStringLiteral("orden"), QStringLiteral("idloca"), QStringLiteral("loca")};
        QStringList detailFields{QStringLiteral("orden"), QStringLiteral("idloca"), QStringLiteral("grupo")};
        masterFields += kTallyCounts;
        detailFields += kTallyCounts;
        report.setDataset(QStringLiteral("unidades"), rowSet(masterFields, masters));
        report.setDataset(QStringLiteral("grupos"), rowSet(detailFields, details));
        // Each total becomes a report variable of the same name, such as "topri" or "retot".
        for (auto it = totals.cbegin(); it != totals.cend(); ++it)
            report.setVariable(it.key(), it.value());
        documents.append(report.prepare());
        return documents;
    }
    default: {
        report::Report report = makeReport();
        // Every other kind uses the generic field list with its page breaks after each block.
        report.setDataset(QStringLiteral("lis"), rowSet(listFields(), rows(request)));
        breakAfterBlocks(report, QStringLiteral("lis"));
        documents.append(report.prepare());
        return documents;
    }
    }
}

} // namespace tz::students
