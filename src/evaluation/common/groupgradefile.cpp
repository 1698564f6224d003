/*
 * Builds, reads and merges the group grade file. columns() fixes the 54 field positions and
 * widths() the `eval` column widths that parse checks each decoded line against; rows selects the
 * same positions from `eval` joined to `historia` for writing. Reading runs parse, then
 * ofSelection, then actualizanotas. parse splits lines into mergeable ones and skipped raw bytes,
 * ofSelection moves lines of other selections to the skipped list, and actualizanotas upserts the
 * rest into `eval` in one transaction. archivoNotasGrupo validates each selection part before it
 * builds the name.
 */
#include "groupgradefile.h"

#include "data/schooltables.h"
#include "evaluation/common/exchangetext.h"
#include "exchange/exchangepaths.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"
#include "platform/sys/windows1252.h"

#include <algorithm>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QSqlRecord>

namespace tz::evaluation {

namespace {

constexpr int kMaxLine = 4096;
// Zero-based positions into columns(); 9 to 46 are the 19 areas' two columns each, 38 in all.
constexpr int kDateField = 6;       // F_EVAL
constexpr int kFirstGrade = 9;      // CMO
constexpr int kLastGrade = 46;      // O3M
constexpr int kPromotionField = 47; // DEC_PRM

// The `eval` columns in file order; field 48 is the promotion, which the tutor writer takes from
// `historia`.
const QStringList& columns() {
    // Built once: nine leading columns, then each area's `o` and `m` columns in that order, then
    // seven trailing ones, 9 + 38 + 7 = 54, matching kFields.
    static const QStringList list = [] {
        QStringList c{QStringLiteral("codigo"), QStringLiteral("numero"), QStringLiteral("etapa"),
                      QStringLiteral("anno"),   QStringLiteral("curso"),  QStringLiteral("n_eval"),
                      QStringLiteral("f_eval"), QStringLiteral("f_sob"),  QStringLiteral("fal_ast")};
        for (const char* area : {"cm", "cn", "cs", "ea", "ec", "ef", "ep", "lc", "le1", "le2", "lo", "lv",
                                 "ma", "mu", "re", "te", "o1", "o2", "o3"})
            c << QString::fromLatin1(area) + u'o' << QString::fromLatin1(area) + u'm';
        c << QStringLiteral("dec_prm") << QStringLiteral("observa1") << QStringLiteral("observa2")
          << QStringLiteral("observa3") << QStringLiteral("fj") << QStringLiteral("fnj")
          << QStringLiteral("retra");
        return c;
    }();
    return list;
}

// The width of each `eval` column, by name.
const QHash<QString, int>& widths() {
    static const QHash<QString, int> table = [] {
        QHash<QString, int> w;
        for (const dbf::Field& field : data::layout(QStringLiteral("eval")))
            w.insert(field.name.toLower(), field.length);
        return w;
    }();
    return table;
}

// Field 6 is checked by parsing instead of by width; fields 7, 8 and 48 to 53 are not checked at
// all.
bool mergeable(const QStringList& values) {
    if (values.size() != GroupGradeFile::kFields)
        return false;
    // numero, anno, curso and n_eval form the row's key, so a blank one (after trimming) rejects
    // the line.
    for (int key : {1, 3, 4, 5})
        if (values.at(key).trimmed().isEmpty())
            return false;
    const auto fits = [&values](int field) {
        // A column without a width counts as 0, so only an empty value fits it.
        return values.at(field).size() <= widths().value(columns().at(field), 0);
    };
    for (int field = 0; field < kDateField; ++field)
        if (!fits(field))
            return false;
    for (int field = kFirstGrade; field <= kPromotionField; ++field)
        if (!fits(field))
            return false;
    return exchangeDate(values.at(kDateField)).has_value();
}

// Exactly `size` ASCII letters or digits. For example, isCode("1A", 2) holds, but isCode("1-", 2)
// and isCode("1", 2) do not.
bool isCode(const QString& text, int size) {
    return text.size() == size && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
           });
}

} // namespace

// Each student with a `historia` row of the year, group and course, whatever its `estado`, as
// numero strings to compare with file values.
QSet<QString> selectionStudents(const QSqlDatabase& db, const GroupSelection& selection) {
    QSet<QString> members;
    QSqlQuery query =
        db::run(db, QStringLiteral("SELECT numero FROM historia WHERE anno = ? AND grupo = ? AND curso = ?"),
                {selection.anno, selection.grupo, selection.curso});
    while (query.next())
        members.insert(query.value(0).toString());
    return members;
}

const QStringList& GroupGradeFile::fieldNames() {
    static const QStringList names = [] {
        QStringList n;
        for (const QString& column : columns())
            n.append(column.toUpper());
        // Index 27 is `le2o`; every other name is its column in upper case.
        n[27] = QStringLiteral("LE20");
        return n;
    }();
    return names;
}

QString GroupGradeFile::archivoNotasGrupo(const GroupSelection& selection) {
    // Only the first four characters of anno count. isCode limits them to ASCII and isDigit to
    // digits, so "2023-24" gives "2023", while "23-24" fails on "23-2".
    const QString year = selection.anno.left(4);
    if (!isCode(year, 4) || !std::all_of(year.cbegin(), year.cend(), [](QChar c) { return c.isDigit(); }))
        throw Error(QStringLiteral("El curso escolar «%1» no es válido.").arg(selection.anno));
    if (!exchange::isGroupCode(selection.grupo))
        throw Error(QStringLiteral("El código de grupo «%1» no es válido.").arg(selection.grupo));
    if (!isCode(selection.nEval, 1))
        throw Error(QStringLiteral("La evaluación «%1» no es válida.").arg(selection.nEval));
    if (!isCode(selection.curso, 2))
        throw Error(QStringLiteral("El curso «%1» no es válido.").arg(selection.curso));
    return year + selection.grupo + selection.nEval + selection.curso + QStringLiteral(".csv");
}

QSqlQuery GroupGradeFile::rows(const QSqlDatabase& db, const GroupSelection& selection, Variant variant) {
    QStringList select;
    for (int field = 0; field < kFields; ++field) {
        const QString column = QStringLiteral("e.") + columns().at(field);
        // Tutor files take the promotion from `historia`. Fields 6 and 7 (f_eval, f_sob) go
        // through exchangeDateExpression to get the file's date form.
        if (field == kPromotionField && variant == Variant::Tutor)
            select.append(QStringLiteral("h.promo"));
        else if (field == kDateField || field == kDateField + 1)
            select.append(exchangeDateExpression(column));
        else
            select.append(column);
    }
    const auto filled = [](const char* column) {
        return QStringLiteral("coalesce(e.%1, '') <> ''").arg(QLatin1String(column));
    };
    const auto graded = [](const char* column) {
        return QStringLiteral("coalesce(e.%1, '') NOT IN ('', '**')").arg(QLatin1String(column));
    };
    QStringList holdsData;
    // A row travels when one of these areas holds any value, "**" included.
    for (const char* column : {"loo", "lom", "lvo", "lvm", "cno", "cnm", "cmo", "cmm", "cso", "csm", "eao",
                               "eam", "mao", "mam", "muo", "mum"})
        holdsData.append(filled(column));
    // It also travels when one of these holds a value other than "**"; a row with only "**" in
    // them stays out.
    for (const char* column : {"eco",  "ecm",  "efo", "efm", "epo", "epm", "lco", "lcm", "le1o", "le1m",
                               "le2o", "le2m", "reo", "rem", "teo", "tem", "o1o", "o1m", "o2o",  "o2m"})
        holdsData.append(graded(column));

    const QString sql =
        QStringLiteral("SELECT %1 FROM eval e JOIN historia h ON h.anno = e.anno AND h.numero = e.numero "
                       "WHERE h.anno = ? AND h.grupo = ? AND h.curso = ? AND e.curso = ? AND e.n_eval = ? "
                       "AND h.estado = 'A' AND (%2) ORDER BY e.numero")
            .arg(select.join(QStringLiteral(", ")), holdsData.join(QStringLiteral(" OR ")));
    // Bound in placeholder order: year, group and course for `historia`, then course and
    // evaluation for `eval`.
    return db::run(db, sql,
                   {selection.anno, selection.grupo, selection.curso, selection.curso, selection.nEval});
}

int GroupGradeFile::write(const QSqlDatabase& db, const GroupSelection& selection, Variant variant,
                          const QString& path) {
    QSqlQuery query = rows(db, selection, variant);
    return DataSetToCsv(query, path);
}

GroupGradeFile::Contents GroupGradeFile::parse(QByteArrayView bytes) {
    Contents contents;
    for (const QByteArrayView line : exchangeByteLines(bytes)) {
        // Measured in bytes before decoding; such a line is kept raw and not split.
        if (line.size() > kMaxLine) {
            contents.skipped.append(line.toByteArray());
            continue;
        }
        // Lines decode as Windows-1252; the original bytes stay with the values so a line can be
        // written back as it came.
        QStringList values = exchangeValues(sys::fromWindows1252(line));
        if (mergeable(values))
            contents.lines.append({std::move(values), line.toByteArray()});
        else
            contents.skipped.append(line.toByteArray());
    }
    return contents;
}

GroupGradeFile::Contents GroupGradeFile::read(const QString& path) {
    return parse(readExchangeFile(path));
}

GroupGradeFile::Contents GroupGradeFile::ofSelection(const QSqlDatabase& db, const GroupSelection& selection,
                                                     Contents contents) {
    const QSet<QString> members = selectionStudents(db, selection);

    Contents own;
    own.skipped = std::move(contents.skipped);
    for (Line& line : contents.lines) {
        const QStringList& values = line.values;
        // Exact comparisons: year, course and evaluation must equal the selection's, and the
        // student must be a member.
        const bool belongs = values.at(3) == selection.anno && values.at(4) == selection.curso &&
                             values.at(5) == selection.nEval && members.contains(values.at(1));
        if (belongs)
            own.lines.append(std::move(line));
        else
            own.skipped.append(std::move(line.bytes));
    }
    return own;
}

GroupGradeFile::MergeResult GroupGradeFile::actualizanotas(const QSqlDatabase& db,
                                                           const GroupSelection& selection,
                                                           const Contents& contents, Variant variant) {
    const Contents own = ofSelection(db, selection, contents);
    MergeResult result;
    result.skipped = int(own.skipped.size());
    db::Transaction transaction(db);
    for (const Line& line : own.lines) {
        const QStringList& values = line.values;
        // The four key values of the `eval` row; db::upsert inserts `row` when no row has this
        // key.
        const QVariantMap key{{QStringLiteral("numero"), values.at(1)},
                              {QStringLiteral("anno"), values.at(3)},
                              {QStringLiteral("curso"), values.at(4)},
                              {QStringLiteral("n_eval"), values.at(5)}};
        QVariantMap row{{QStringLiteral("codigo"), values.at(0)}, {QStringLiteral("etapa"), values.at(2)}};
        const QDate date = exchangeDate(values.at(kDateField)).value_or(QDate());
        row.insert(QStringLiteral("f_eval"),
                   date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant());
        // Fields 7, 8 and 48 to 53 are never written here; with Variant::Tutor, field 47 is not
        // written to `eval` either.
        for (int field = kFirstGrade; field <= kLastGrade; ++field)
            row.insert(columns().at(field), values.at(field));
        // The observations writer sends the row's own `dec_prm`: keeping the file's promotion there
        // is what lets the tutor's decisions travel on through an observations save.
        if (variant == Variant::Observations)
            row.insert(columns().at(kPromotionField), values.at(kPromotionField));
        // upsert reports true on an insert, so merged counts every line and inserted only new
        // rows.
        if (db::upsert(db, QStringLiteral("eval"), key, row))
            ++result.inserted;
        ++result.merged;

        // Only lines of evaluation "F" carry the promotion into `historia`.
        if (variant == Variant::Tutor && values.at(5) == QLatin1String("F")) {
            QSqlQuery update = db::run(
                db,
                QStringLiteral("UPDATE historia SET promo = ? WHERE numero = ? AND "
                               "anno = ? AND grupo = ? AND curso = ?"),
                {values.at(kPromotionField), values.at(1), values.at(3), selection.grupo, selection.curso});
            // An update that matched no row counts nothing, since none is created.
            if (update.numRowsAffected() > 0)
                ++result.promotions;
        }
    }
    transaction.commit();
    return result;
}

} // namespace tz::evaluation
