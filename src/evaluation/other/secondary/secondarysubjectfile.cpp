/*
 * Reads one subject's exchange file and merges its lines into `eval`, and for "PR" also into
 * `esopromo`. parse splits the bytes into lines, decodes them from Windows-1252 into values and
 * keeps only the lines readable() accepts, counting the rest. actualizanotas applies only the
 * lines of the selection's year, course, evaluation and group, writing centre, stage, date, grade
 * and measure in one transaction. archivoNotasArea derives the subject file's name from the group
 * file's name.
 */
#include "secondarysubjectfile.h"

#include "evaluation/common/exchangetext.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/other/secondary/secondarysubjects.h"
#include "exchange/exchangepaths.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/windows1252.h"

#include <QDate>
#include <QSqlQuery>

namespace tz::evaluation::secondary {

namespace {

// A longer line is counted as unreadable without being decoded.
constexpr int kMaxLine = 4096;
constexpr int kRead = 11; // the values read: up to the measure
// Widths of the values read, as the `eval` columns they go to hold them (-1: not a text column).
constexpr int kWidths[kRead] = {8, 6, 1, 9, 2, 1, -1, -1, -1, 2, 3};

std::optional<QDate> dateOf(const QString& text) {
    // An empty date is accepted and stored as NULL. Unparseable text gives nullopt, which makes
    // the line unreadable. Zero-padded day and month are tried first.
    if (text.isEmpty())
        return QDate();
    for (const QString& format : {QStringLiteral("dd/MM/yyyy"), QStringLiteral("d/M/yyyy")}) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

// A line that stops before the measure is incomplete: taking it would empty what it does not hold.
bool readable(const QStringList& values) {
    // A line needs 11 to kFields values, non-blank values at positions 1, 3, 4 and 5, and each
    // text value within its width. For example, a student number of 7 characters fails width 6.
    if (values.size() < kRead || values.size() > GroupGradeFile::kFields)
        return false;
    for (int key : {1, 3, 4, 5})
        if (values.at(key).trimmed().isEmpty())
            return false;
    for (int field = 0; field < kRead; ++field)
        if (kWidths[field] >= 0 && values.at(field).size() > kWidths[field])
            return false;
    return dateOf(values.at(6)).has_value();
}

QString religionOf(const QSqlDatabase& db, const QString& numero, const QString& anno) {
    QSqlQuery q =
        db::run(db,
                QStringLiteral("SELECT coalesce(reli, '') FROM historia WHERE numero = ? AND anno = ? "
                               "AND estado IN ('A', 'F')"),
                {numero, anno});
    // Gives the religion of the student's first active enrolment of the year, or empty text when
    // there is none.
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

} // namespace

QString SubjectFile::archivoNotasArea(const GroupSelection& selection, const QString& code) {
    // An invalid code throws before any name is built. Otherwise the last four characters of the
    // group file's name are replaced by the code and ".csv".
    if (!exchange::isAreaCode(code))
        throw Error(QStringLiteral("El código de materia «%1» no es válido.").arg(code));
    return GroupGradeFile::archivoNotasGrupo(selection).chopped(4) + code + QStringLiteral(".csv");
}

SubjectFile::Contents SubjectFile::parse(QByteArrayView bytes) {
    Contents contents;
    for (const QByteArrayView line : exchangeByteLines(bytes)) {
        if (line.size() > kMaxLine) {
            ++contents.unreadable;
            continue;
        }
        QStringList values = exchangeValues(sys::fromWindows1252(line));
        if (readable(values))
            contents.lines.append(std::move(values));
        else
            ++contents.unreadable;
    }
    return contents;
}

SubjectFile::Contents SubjectFile::read(const QString& path) {
    return parse(readExchangeFile(path));
}

SubjectFile::MergeResult SubjectFile::actualizanotas(const QSqlDatabase& db, const GroupSelection& selection,
                                                     const QString& code, const Contents& contents) {
    MergeResult result;
    // `skipped` starts as the unreadable count and grows with the out-of-selection lines.
    result.skipped = contents.unreadable;
    // When columnsOf gives no columns, lines still upsert centre, stage and date, but no grade.
    const std::optional<SubjectColumns> columns = columnsOf(code);
    const QSet<QString> members = selectionStudents(db, selection);
    db::Transaction transaction(db);
    for (const QStringList& values : contents.lines) {
        // A line of another year, course or evaluation, or of a student of another group, belongs to
        // another file: taking it would change an evaluation the teacher did not choose.
        if (values.at(3) != selection.anno || values.at(4) != selection.curso ||
            values.at(5) != selection.nEval || !members.contains(values.at(1))) {
            ++result.skipped;
            continue;
        }
        const QString& numero = values.at(1);
        const QVariantMap key{{QStringLiteral("numero"), numero},
                              {QStringLiteral("anno"), values.at(3)},
                              {QStringLiteral("curso"), values.at(4)},
                              {QStringLiteral("n_eval"), values.at(5)}};
        QVariantMap row{{QStringLiteral("codigo"), values.at(0)}, {QStringLiteral("etapa"), values.at(2)}};
        const QDate date = dateOf(values.at(6)).value_or(QDate());
        row.insert(QStringLiteral("f_eval"),
                   date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant());
        // A religion-bound subject writes the grade only for students whose religion code is in
        // its list, costing one query per line.
        if (columns && (columns->religions.isEmpty() ||
                        columns->religions.contains(religionOf(db, numero, values.at(3))))) {
            row.insert(columns->evalGrade, values.at(9));
            row.insert(columns->evalMeasure, values.at(10));
        }
        // `inserted` counts the upserts that added a new row; `merged` counts every applied line.
        if (db::upsert(db, QStringLiteral("eval"), key, row))
            ++result.inserted;
        ++result.merged;

        // A "PR" line of evaluation "F" or "R" also stores its grade value as the ordinary or the
        // extraordinary decision, keyed by student, year and course.
        if (code == u"PR" && (values.at(5) == u"F" || values.at(5) == u"R")) {
            const QString decision =
                values.at(5) == u"F" ? QStringLiteral("ordinaria") : QStringLiteral("extraordinaria");
            db::upsert(db, QStringLiteral("esopromo"),
                       {{QStringLiteral("numero"), numero},
                        {QStringLiteral("anno"), values.at(3)},
                        {QStringLiteral("curso"), selection.curso}},
                       {{decision, values.at(9)}});
            ++result.promotions;
        }
    }
    // The commit comes only after every line; an exception thrown earlier never reaches it.
    transaction.commit();
    return result;
}

} // namespace tz::evaluation::secondary
