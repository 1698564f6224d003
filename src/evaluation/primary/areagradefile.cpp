/*
 * Builds, reads and merges the per-area grade files of a primary group. rows() selects one
 * header-plus-grade line for each active student of the selection who holds any evaluation value,
 * and write() turns that query into the CSV. parse() and read() split a received file into
 * mergeable lines and skipped ones, checking field count, key fields and widths against the `eval`
 * and `historia` layouts. actualizanotas() merges lines into the tables in one transaction,
 * actualizaNotasArea() fills a grade grid instead, and actualizaObservaciones() copies observation
 * codes from the group file. descargaAreas() fetches and merges area by area in areaCodes() order
 * and stops at the first failure.
 */
#include "areagradefile.h"

#include "data/codetables.h"
#include "data/schooltables.h"
#include "evaluation/common/exchangetext.h"
#include "evaluation/common/gradegridmodel.h"
#include "exchange/exchangepaths.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/windows1252.h"

#include <QHash>
#include <QVariantMap>

namespace tz::evaluation::primary {

namespace {

// Lines longer than this many bytes are set aside before they are decoded or split.
constexpr int kMaxLine = 4096;
// Zero-based positions in a split line: the six key and header values sit at 0 to 5, the date at
// 6, the two repeated pairs at 7 to 10, and the area's grade and measure at 11 and 12.
constexpr int kDateField = 6;
constexpr int kGradeField = 11;
constexpr int kMeasureField = 12;
// The observation codes `loo`, `lom`, `lvo`, `lvm` in the group grade file.
constexpr int kFirstObservation = 29;

// The key and header columns of a line, in file order; fields 8 to 11 repeat `f_sob` and `fal_ast`.
const QStringList& headerColumns() {
    // The same list drives both the SELECT in rows() and the width checks in mergeable(), so the
    // write order and the read positions stay in step; `f_eval` is at index 6, which is
    // kDateField.
    static const QStringList columns{
        QStringLiteral("codigo"), QStringLiteral("numero"), QStringLiteral("etapa"),
        QStringLiteral("anno"),   QStringLiteral("curso"),  QStringLiteral("n_eval"),
        QStringLiteral("f_eval"), QStringLiteral("f_sob"),  QStringLiteral("fal_ast"),
        QStringLiteral("f_sob"),  QStringLiteral("fal_ast")};
    return columns;
}

int width(const QString& column) {
    // Built once from the `eval` layout, keyed by lower-cased field name, plus `promo` from
    // `historia`. An unknown column gives width 0, so any non-empty value checked against it fails
    // mergeable().
    static const QHash<QString, int> widths = [] {
        QHash<QString, int> w;
        for (const dbf::Field& field : data::layout(QStringLiteral("eval")))
            w.insert(field.name.toLower(), field.length);
        for (const dbf::Field& field : data::layout(QStringLiteral("historia")))
            if (field.name.compare(QLatin1String("promo"), Qt::CaseInsensitive) == 0)
                w.insert(QStringLiteral("promo"), field.length);
        return w;
    }();
    return widths.value(column, 0);
}

// The religions whose students a religion file grades; the others keep what they hold.
bool gradedReligion(const QString& reli) {
    // Compared with the trimmed `historia.reli`; the empty string that reliOf() returns when no
    // row matches is not in the list, so that student's RE grade is not taken either.
    static const QStringList graded{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"),
                                    QStringLiteral("04"), QStringLiteral("17"), QStringLiteral("05")};
    return graded.contains(reli);
}

// rows, parse, actualizanotas and actualizaNotasArea resolve the area here, so an unknown code
// throws before any query, file or grid work.
const AreaCode& areaOrThrow(const QString& code) {
    const AreaCode* area = findArea(code);
    if (!area)
        throw Error(QStringLiteral("El área «%1» no tiene archivo de calificaciones.").arg(code));
    return *area;
}

// A line is kept only with at least fieldsOf() values (12 for PR, 13 otherwise), non-blank
// student, year, course and evaluation (indexes 1, 3, 4, 5), key and header values no wider than
// their columns, a grade and, where the area has one, a measure that fit, and a date
// exchangeDate() can read. The count check comes first, so a MA line of 12 fields is rejected
// before index 12 is read.
bool mergeable(const QStringList& values, const AreaCode& area) {
    if (values.size() < AreaGradeFile::fieldsOf(area.code))
        return false;
    for (int key : {1, 3, 4, 5})
        if (values.at(key).trimmed().isEmpty())
            return false;
    for (int field = 0; field < kDateField; ++field)
        if (values.at(field).size() > width(headerColumns().at(field)))
            return false;
    if (values.at(kGradeField).size() > width(area.evalGrade))
        return false;
    if (!area.evalMeasure.isEmpty() && values.at(kMeasureField).size() > width(area.evalMeasure))
        return false;
    return exchangeDate(values.at(kDateField)).has_value();
}

// Only a row with estado 'A' or 'F' counts; when none matches the result is an empty string.
QString reliOf(const QSqlDatabase& db, const QString& numero, const QString& anno) {
    QSqlQuery q = db::run(db,
                          QStringLiteral("SELECT reli FROM historia WHERE numero = ? AND anno = ? "
                                         "AND estado IN ('A', 'F')"),
                          {numero, anno});
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

} // namespace

// Each entry holds code, caption, `eval` grade column, `eval` measure column, grid grade column
// and grid measure column; an empty string marks a measure the area does not have. This order is
// the fetch order of descargaAreas().
const QList<AreaCode>& areaCodes() {
    static const QList<AreaCode> codes{
        {QStringLiteral("CM"), QStringLiteral("Área:Conocimiento del medio"), QStringLiteral("cmo"),
         QStringLiteral("cmm"), QStringLiteral("a23c"), QStringLiteral("a23m")},
        {QStringLiteral("CN"), QStringLiteral("Área: Ciencias Naturales"), QStringLiteral("cno"),
         QStringLiteral("cnm"), QStringLiteral("a10c"), QStringLiteral("a10m")},
        {QStringLiteral("CS"), QStringLiteral("Área: Ciencias Sociales"), QStringLiteral("cso"),
         QStringLiteral("csm"), QStringLiteral("a11c"), QStringLiteral("a11m")},
        {QStringLiteral("MA"), QStringLiteral("Área: Matemáticas"), QStringLiteral("mao"),
         QStringLiteral("mam"), QStringLiteral("a17c"), QStringLiteral("a17m")},
        {QStringLiteral("EF"), QStringLiteral("Área: Educación Física"), QStringLiteral("efo"),
         QStringLiteral("efm"), QStringLiteral("a13c"), QStringLiteral("a13m")},
        {QStringLiteral("EA"), QStringLiteral("Área:Educación Artística"), QStringLiteral("eao"),
         QStringLiteral("eam"), QStringLiteral("a12c"), QStringLiteral("a12m")},
        {QStringLiteral("EP"), QStringLiteral("Área: Educación Plástica y visual"), QStringLiteral("epo"),
         QStringLiteral("epm"), QStringLiteral("a20c"), QStringLiteral("a20m")},
        {QStringLiteral("LC"), QStringLiteral("Área: Lengua Castellana"), QStringLiteral("lco"),
         QStringLiteral("lcm"), QStringLiteral("a14c"), QStringLiteral("a14m")},
        {QStringLiteral("MU"), QStringLiteral("Área: Música y danza"), QStringLiteral("muo"),
         QStringLiteral("mum"), QStringLiteral("a21c"), QStringLiteral("a21m")},
        {QStringLiteral("I1"), QStringLiteral("Área: Primer Idioma"), QStringLiteral("le1o"),
         QStringLiteral("le1m"), QStringLiteral("a15c"), QStringLiteral("a15m")},
        {QStringLiteral("I2"), QStringLiteral("Área: Segundo Idioma"), QStringLiteral("le2o"),
         QStringLiteral("le2m"), QStringLiteral("a16c"), QStringLiteral("a16m")},
        {QStringLiteral("RE"), QStringLiteral("Área: Religión/Medidas atención educativa"),
         QStringLiteral("reo"), QStringLiteral("rem"), QStringLiteral("a18c"), QStringLiteral("a18m")},
        {QStringLiteral("VA"), QStringLiteral("Área: Valores éticos"), QStringLiteral("o2o"),
         QStringLiteral("o2m"), QStringLiteral("a19c"), QStringLiteral("a19m")},
        {QStringLiteral("CA"), QStringLiteral("Profundización / Refuerzo"), QStringLiteral("o1o"),
         QStringLiteral("o1m"), QStringLiteral("a32c"), QString()},
        {QStringLiteral("PR"), QStringLiteral("PROMOCIÓN"), QStringLiteral("promo"), QString(),
         QStringLiteral("promo"), QString()},
    };
    return codes;
}

// Linear scan; the pointer refers into the function-static list, so it stays valid for the rest of
// the program.
const AreaCode* findArea(const QString& code) {
    for (const AreaCode& area : areaCodes())
        if (area.code == code)
            return &area;
    return nullptr;
}

// The code is validated first, then the last four characters of the group file name are dropped
// and the area code and `.csv` are appended.
QString AreaGradeFile::archivoNotasArea(const GroupSelection& selection, const QString& area) {
    if (!exchange::isAreaCode(area))
        throw Error(QStringLiteral("El código de área «%1» no es válido.").arg(area));
    return GroupGradeFile::archivoNotasGrupo(selection).chopped(4) + area + QStringLiteral(".csv");
}

// Date columns pass through exchangeDateExpression so they leave in the form exchangeDate() reads
// back. PR adds only `h.promo`, giving 12 columns; the other areas add grade and measure, giving
// 13, matching fieldsOf().
QSqlQuery AreaGradeFile::rows(const QSqlDatabase& db, const GroupSelection& selection, const QString& area) {
    const AreaCode& code = areaOrThrow(area);
    QStringList select;
    for (const QString& column : headerColumns())
        select.append(column == u"f_eval" || column == u"f_sob"
                          ? exchangeDateExpression(QStringLiteral("e.") + column)
                          : QStringLiteral("e.") + column);
    if (isPromotionArea(area)) {
        select.append(QStringLiteral("h.promo"));
    } else {
        select.append(QStringLiteral("e.") + code.evalGrade);
        select.append(QStringLiteral("e.") + code.evalMeasure);
    }
    // A student is in every area's file as soon as any area of the evaluation holds a value.
    QStringList holdsData;
    for (const char* column : {"loo", "lom", "lvo", "lvm", "cno", "cnm", "cmo", "cmm", "cso", "csm", "eao",
                               "eam", "mao", "mam", "muo", "mum"})
        holdsData.append(QStringLiteral("coalesce(e.%1, '') <> ''").arg(QLatin1String(column)));
    // For these columns a "**" counts as no value, so a row holding only that mark does not bring
    // the student into the file; the first list counts any non-empty value.
    for (const char* column : {"eco",  "ecm",  "efo", "efm", "epo", "epm", "lco", "lcm", "le1o", "le1m",
                               "le2o", "le2m", "reo", "rem", "teo", "tem", "o1o", "o1m", "o2o",  "o2m"})
        holdsData.append(QStringLiteral("coalesce(e.%1, '') NOT IN ('', '**')").arg(QLatin1String(column)));
    holdsData.append(QStringLiteral("coalesce(h.promo, '') <> ''"));

    // The course is bound twice, once for `historia` and once for `eval`; only students with
    // estado 'A' in the group appear, ordered by student number.
    const QString sql =
        QStringLiteral("SELECT %1 FROM eval e JOIN historia h ON h.anno = e.anno AND h.numero = e.numero "
                       "WHERE h.anno = ? AND h.grupo = ? AND h.curso = ? AND e.curso = ? AND e.n_eval = ? "
                       "AND h.estado = 'A' AND (%2) ORDER BY e.numero")
            .arg(select.join(QStringLiteral(", ")), holdsData.join(QStringLiteral(" OR ")));
    return db::run(db, sql,
                   {selection.anno, selection.grupo, selection.curso, selection.curso, selection.nEval});
}

// rows() runs before the file is touched, so an unknown area throws without writing anything.
int AreaGradeFile::write(const QSqlDatabase& db, const GroupSelection& selection, const QString& area,
                         const QString& path) {
    QSqlQuery query = rows(db, selection, area);
    return DataSetToCsv(query, path);
}

GroupGradeFile::Contents AreaGradeFile::parse(QByteArrayView bytes, const QString& area) {
    const AreaCode& code = areaOrThrow(area);
    GroupGradeFile::Contents contents;
    for (const QByteArrayView line : exchangeByteLines(bytes)) {
        // Rejected lines keep their raw bytes, and accepted ones keep them beside the decoded
        // values, so every line can still be reported as it stood.
        if (line.size() > kMaxLine) {
            contents.skipped.append(line.toByteArray());
            continue;
        }
        QStringList values = exchangeValues(sys::fromWindows1252(line));
        if (mergeable(values, code))
            contents.lines.append({std::move(values), line.toByteArray()});
        else
            contents.skipped.append(line.toByteArray());
    }
    return contents;
}

GroupGradeFile::Contents AreaGradeFile::read(const QString& path, const QString& area) {
    return parse(readExchangeFile(path), area);
}

AreaGradeFile::MergeResult AreaGradeFile::actualizanotas(const QSqlDatabase& db,
                                                         const GroupSelection& selection, const QString& area,
                                                         const GroupGradeFile::Contents& contents) {
    const AreaCode& code = areaOrThrow(area);
    const GroupGradeFile::Contents own = GroupGradeFile::ofSelection(db, selection, contents);
    MergeResult result;
    // Lines of another selection that ofSelection() drops are counted as skipped together with
    // those parse() already rejected.
    result.skipped = int(own.skipped.size());
    db::Transaction transaction(db);
    for (const GroupGradeFile::Line& line : own.lines) {
        const QStringList& values = line.values;
        const QString& numero = values.at(1);
        const QString& anno = values.at(3);
        const QVariantMap key{{QStringLiteral("numero"), numero},
                              {QStringLiteral("anno"), anno},
                              {QStringLiteral("curso"), values.at(4)},
                              {QStringLiteral("n_eval"), values.at(5)}};
        QVariantMap row{{QStringLiteral("codigo"), values.at(0)}, {QStringLiteral("etapa"), values.at(2)}};
        // An unreadable date writes NULL into `f_eval` instead of failing the merge.
        const QDate date = exchangeDate(values.at(kDateField)).value_or(QDate());
        row.insert(QStringLiteral("f_eval"),
                   date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant());
        if (!isPromotionArea(area)) {
            // A RE line of a student whose religion is not graded still upserts centre, stage and
            // date, only without the grade and measure, so the row still exists.
            if (area == u"RE" && !gradedReligion(reliOf(db, numero, anno))) {
                ++result.religionKept;
            } else {
                row.insert(code.evalGrade, values.at(kGradeField));
                row.insert(code.evalMeasure, values.at(kMeasureField));
            }
        }
        // upsert() reports true when it inserted; `merged` counts inserts and updates alike.
        if (db::upsert(db, QStringLiteral("eval"), key, row))
            ++result.inserted;
        ++result.merged;

        // The promotion reaches `historia` only in evaluation "F", and counts only when a row
        // matched; a PR line of another evaluation still upserts the header fields of `eval`.
        if (isPromotionArea(area) && values.at(5) == u"F") {
            QSqlQuery update =
                db::run(db, QStringLiteral("UPDATE historia SET promo = ? WHERE numero = ? AND anno = ?"),
                        {values.at(kGradeField), numero, anno});
            if (update.numRowsAffected() > 0)
                ++result.promotions;
        }
    }
    // Committed only after every line; an exception on the way leaves the transaction uncommitted,
    // so nothing of this file is kept.
    transaction.commit();
    return result;
}

AreaGradeFile::GridFill AreaGradeFile::actualizaNotasArea(GradeGridModel& grid,
                                                          const GroupSelection& selection,
                                                          const QString& area,
                                                          const GroupGradeFile::Contents& contents) {
    const AreaCode& code = areaOrThrow(area);
    // The areas that a pupil may not take: their "**" says so and stays.
    const bool keepsNotTaken = area == u"I2" || area == u"RE" || area == u"VA";
    GridFill fill;
    fill.skipped = int(contents.skipped.size());
    for (const GroupGradeFile::Line& line : contents.lines) {
        const QStringList& values = line.values;
        // A line whose pupil is not in the grid, or whose year, course or evaluation differ from
        // the selection, is skipped and counted with the unreadable ones.
        const int row = grid.rowOf(values.at(1));
        if (row < 0 || values.at(3) != selection.anno || values.at(4) != selection.curso ||
            values.at(5) != selection.nEval) {
            ++fill.skipped;
            continue;
        }
        QList<std::pair<QString, QString>> cells;
        if (isPromotionArea(area)) {
            if (values.at(5) == u"F")
                cells.append({code.gridGrade, values.at(kGradeField)});
        } else {
            cells.append({code.gridGrade, values.at(kGradeField)});
            if (!code.gridMeasure.isEmpty())
                cells.append({code.gridMeasure, values.at(kMeasureField)});
        }
        const QStringList unsaved = grid.changedFields(row);
        bool took = false;
        for (const auto& [field, value] : cells) {
            // The check reads the grid's current value, so a "**" in an I2, RE or VA cell is never
            // overwritten and counts neither as kept nor as taken.
            if (keepsNotTaken && grid.value(row, field) == data::codes::notTaken())
                continue;
            // The teacher's unsaved edit wins and adds to `kept`; a row counts in `rows` only when
            // at least one of its cells was set.
            if (unsaved.contains(field)) {
                ++fill.kept;
                continue;
            }
            grid.setStoredValue(row, field, value);
            took = true;
        }
        if (took)
            ++fill.rows;
    }
    return fill;
}

int AreaGradeFile::actualizaObservaciones(const QSqlDatabase& db, const GroupSelection& selection,
                                          const GroupGradeFile::Contents& contents) {
    const GroupGradeFile::Contents own = GroupGradeFile::ofSelection(db, selection, contents);
    int changed = 0;
    db::Transaction transaction(db);
    for (const GroupGradeFile::Line& line : own.lines) {
        const QStringList& v = line.values;
        QSqlQuery update =
            db::run(db,
                    QStringLiteral("UPDATE eval SET loo = ?, lom = ?, lvo = ?, lvm = ? WHERE numero = ? "
                                   "AND anno = ? AND curso = ? AND n_eval = ?"),
                    {v.at(kFirstObservation), v.at(kFirstObservation + 1), v.at(kFirstObservation + 2),
                     v.at(kFirstObservation + 3), v.at(1), v.at(3), v.at(4), v.at(5)});
        // A line counts once when its UPDATE touched a row; `eval` rows that do not exist stay
        // missing.
        changed += update.numRowsAffected() > 0 ? 1 : 0;
    }
    transaction.commit();
    return changed;
}

// Empty for a complete fetch. Otherwise three lines: where and why it stopped, the areas merged or
// "ninguna", and the failed area followed by those never fetched. Areas absent from the server
// appear in none of them.
QStringList AreasFetched::report() const {
    if (complete())
        return {};
    QStringList lines{QStringLiteral("Se detuvo la descarga de las áreas en %1: %2").arg(failedArea, reason)};
    lines.append(QStringLiteral("Áreas incorporadas: %1")
                     .arg(merged.isEmpty() ? QStringLiteral("ninguna") : merged.join(QStringLiteral(", "))));
    lines.append(QStringLiteral("Áreas sin incorporar: %1")
                     .arg((QStringList{failedArea} + notFetched).join(QStringLiteral(", "))));
    return lines;
}

// A file the server lacks only goes into `absent` and the loop goes on. Any other outcome but a
// download, or a tz::Error while naming, reading or merging, records the area and the reason. Each
// merge commits its own transaction, so the areas merged before the failure stay in the tables.
AreasFetched descargaAreas(const QSqlDatabase& db, const GroupSelection& selection, const AreaFetch& fetch,
                           const std::function<QString(const QString& fileName)>& localFile) {
    AreasFetched fetched;
    const QList<AreaCode>& codes = areaCodes();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QString& area = codes.at(i).code;
        try {
            const QString name = AreaGradeFile::archivoNotasArea(selection, area);
            const exchange::TransferResult result = fetch(area, name);
            if (result.outcome == exchange::TransferOutcome::NotOnServer) {
                fetched.absent.append(area);
                continue;
            }
            if (result.outcome != exchange::TransferOutcome::Downloaded) {
                fetched.failedArea = area;
                // An empty transfer message is replaced by a no-connection text so report() always
                // has a reason to show.
                fetched.reason = result.message.isEmpty() ? QStringLiteral("no hay conexión con el servidor")
                                                          : result.message;
            } else {
                AreaGradeFile::actualizanotas(db, selection, area,
                                              AreaGradeFile::read(localFile(name), area));
                fetched.merged.append(area);
            }
        } catch (const Error& error) {
            fetched.failedArea = area;
            fetched.reason = error.message();
        }
        // The first failure lists every later area in `notFetched` and ends the loop; failing at
        // MA, index 3, leaves EF through PR, eleven areas, unfetched.
        if (!fetched.complete()) {
            for (qsizetype j = i + 1; j < codes.size(); ++j)
                fetched.notFetched.append(codes.at(j).code);
            break;
        }
    }
    return fetched;
}

} // namespace tz::evaluation::primary
