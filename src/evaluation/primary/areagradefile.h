#pragma once

#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/groupselection.h"
#include "exchange/exchangetransfer.h"

#include <functional>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

namespace tz::evaluation {
class GradeGridModel;
}

namespace tz::evaluation::primary {

// One area of the per-subject grading: the columns it owns in `eval` and in the grid, and its
// caption in the listings. The promotion "PR" owns `historia.promo` and no measure; the
// free-configuration area "CA" has no grid measure.
struct AreaCode {
    QString code;
    QString caption;
    QString evalGrade;
    QString evalMeasure;
    QString gridGrade;
    QString gridMeasure;
};

// The fifteen areas in the order in which a group's files are fetched: CM, CN, CS, MA, EF, EA, EP,
// LC, MU, I1, I2, RE, VA, CA, PR.
const QList<AreaCode>& areaCodes();
// Null for a code that is none of them.
const AreaCode* findArea(const QString& code);
inline bool isPromotionArea(const QString& code) {
    return code == u"PR";
}

// The area grade file `archivoNotasArea`: one teacher's grade and measure of one area (or the tutor's
// promotion decision) for one group, course and evaluation, travelling between the teachers'
// computers in the sub-folder of its area. One line per `eval` row of the group's active students
// that holds any value: centre, student, stage, school year, course, evaluation, the evaluation date,
// two unused pairs, then the area's grade and measure (12 fields for PR, whose one value is the
// promotion).
class AreaGradeFile {
public:
    // "<4-digit year><group><evaluation><course><area>.csv", e.g. "2023P3A2P3MA.csv". Throws tz::Error
    // when a part is not valid.
    static QString archivoNotasArea(const GroupSelection& selection, const QString& area);

    // The fields of a line of the area.
    static int fieldsOf(const QString& area) { return isPromotionArea(area) ? 12 : 13; }

    // The rows written. Throws tz::Error for an area that is none of the fifteen.
    static QSqlQuery rows(const QSqlDatabase& db, const GroupSelection& selection, const QString& area);
    // `Button3Click`: writes the file of the area at `path`, replacing it atomically; returns its lines.
    static int write(const QSqlDatabase& db, const GroupSelection& selection, const QString& area,
                     const QString& path);

    // The lines that can be merged, and those that cannot (too few fields, longer than 4096 characters,
    // without a student, school year, course or evaluation, a value wider than its column, a date that
    // is no date), as they stood.
    static GroupGradeFile::Contents parse(QByteArrayView bytes, const QString& area);
    // Throws tz::Error naming the file when it cannot be read or is too large.
    static GroupGradeFile::Contents read(const QString& path, const QString& area);

    struct MergeResult {
        int merged = 0;       // lines merged into `eval`
        int inserted = 0;     // of those, rows that `eval` did not hold yet
        int promotions = 0;   // `historia` rows whose promotion was set
        int religionKept = 0; // RE lines whose grade was not taken: the student has no religion
        int skipped = 0;      // lines not merged: unreadable, or of another selection
    };
    // `actualizanotas`: every line of the selection into its `eval` row (inserted when missing): the
    // centre, stage and evaluation date, and the area's grade and measure as they stand, empty ones
    // included. A RE line takes its grade only for a student of religion "01" to "05" or "17"; a PR
    // line writes no grade, and sets `historia.promo` only in the final evaluation "F". One
    // transaction: a database error leaves the tables as they were and throws.
    static MergeResult actualizanotas(const QSqlDatabase& db, const GroupSelection& selection,
                                      const QString& area, const GroupGradeFile::Contents& contents);

    struct GridFill {
        int rows = 0;    // grid rows that took values of the file
        int kept = 0;    // cells that kept what the teacher changed and has not saved
        int skipped = 0; // lines not taken: unreadable, of another selection, of no pupil of the grid
    };
    // `actualizaNotasArea`: the area's grade and measure of each line of the selection into the grid
    // row of its pupil, instead of into the tables; a PR line gives the promotion, and only in the
    // final evaluation "F". Values go in as they stand, empty ones included, as values from the
    // tables (nothing is marked unsaved), except that a second language, religion or values cell
    // holding "**" stays (the pupil does not take the area) and so does a cell the teacher changed
    // and has not saved. Throws tz::Error for an area that is none of the fifteen.
    static GridFill actualizaNotasArea(GradeGridModel& grid, const GroupSelection& selection,
                                       const QString& area, const GroupGradeFile::Contents& contents);

    // `actualizaObservaciones`: the four observation codes of the group grade file's lines into the
    // `eval` rows of the selection that exist (none is created). Returns the rows changed.
    static int actualizaObservaciones(const QSqlDatabase& db, const GroupSelection& selection,
                                      const GroupGradeFile::Contents& contents);
};

// `descargaAreas`: fetches and merges the fifteen area files of a group in the order of areaCodes().
// `fetch` brings one file (area, file name) into the work folder and says how it went; `localFile`
// names where it lands. A lost connection or a failed transfer stops the fetch at once: the areas
// before it stay merged, whole, and the rest are not fetched.
struct AreasFetched {
    QStringList merged;     // areas whose file came and was merged
    QStringList absent;     // areas whose file the server does not have
    QStringList notFetched; // areas not fetched because the fetch stopped
    QString failedArea;     // where it stopped, empty when it went through
    QString reason;         // why it stopped

    bool complete() const { return failedArea.isEmpty(); }
    // What the window's memo says about an incomplete fetch.
    QStringList report() const;
};
using AreaFetch = std::function<exchange::TransferResult(const QString& area, const QString& fileName)>;
AreasFetched descargaAreas(const QSqlDatabase& db, const GroupSelection& selection, const AreaFetch& fetch,
                           const std::function<QString(const QString& fileName)>& localFile);

} // namespace tz::evaluation::primary
