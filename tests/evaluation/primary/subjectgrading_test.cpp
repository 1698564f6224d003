// Per-subject grading of primary groups on a real SQLite school database: the area grade files (their
// bytes, their merge and the fetch of a whole group), the grid's column set-up by subject, and the
// store that fills the grid and writes it back.
#include "data/schooltables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/primary/areagradefile.h"
#include "evaluation/primary/subjectgradegrid.h"
#include "evaluation/primary/subjectgradestore.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <gtest/gtest.h>
#include <QBrush>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;
using tz::evaluation::primary::AreaGradeFile;
using tz::evaluation::primary::SubjectGradeStore;
namespace primary = tz::evaluation::primary;

namespace {

// Centre code written into every `historia` row by `add` and every `eval` row by `setEval`; it is
// also the first field of each expected area-file line.
const QString kCentre = QStringLiteral("99000001");
// School year used as the `historia` year, the `eval` key and the selection's year. Only its first
// part, "2023", reaches the area file name.
const QString kYear = QStringLiteral("2023/2024");

// Builds a selection for group P3A of course P3 in the given evaluation. Fields go in the order
// year, group, course, evaluation, which is the order the file-name example below uses.
GroupSelection selection(const QString& nEval) {
    return {kYear, QStringLiteral("P3A"), QStringLiteral("P3"), nEval};
}

// Field order matters because `add` is called with brace lists. The default religion is "01" and
// the default second language is "02". State "A" is listed, while "F" (finalised) is never
// written. An empty `promo` leaves the promotion blank.
struct Student {
    QString numero;
    QString reli = QStringLiteral("01");
    QString idio2 = QStringLiteral("02");
    QString estado = QStringLiteral("A");
    QString promo;
};

// Each test gets a fresh in-memory database named "areas" holding the `eval`, `historia` and
// `alumnos` tables in their real layouts, plus a temporary directory for area files.
class SubjectGradingTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = tz::db::openInMemory(QStringLiteral("areas"));
        for (const char* table : {"eval", "historia", "alumnos"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
    }
    // The fixture's handle is dropped before the named connection is closed, so no open handle to
    // it remains at close time.
    void TearDown() override {
        db = {};
        tz::db::close(QStringLiteral("areas"));
    }

    // Inserts the pupil into `alumnos` with first surname "Apellido" plus the number, so name
    // order follows number order. It also inserts one `historia` row in stage P, course P3, group
    // P3A of this year and centre.
    void add(const Student& s) {
        tz::db::run(
            db, QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, 'Ruiz', 'Ana')"),
            {s.numero, QStringLiteral("Apellido") + s.numero});
        tz::db::run(
            db,
            QStringLiteral("INSERT INTO historia (numero, anno, codigo, etapa, curso, grupo, estado, reli, "
                           "idio2, promo) VALUES (?, ?, ?, 'P', 'P3', 'P3A', ?, ?, ?, ?)"),
            {s.numero, kYear, kCentre, s.estado, s.reli, s.idio2, s.promo});
    }
    // Upserts the `eval` row keyed by pupil, year, course P3 and evaluation. It adds the centre
    // and stage to the given values, so repeated calls on one key update a single row.
    void setEval(const QString& numero, const QString& nEval, const QVariantMap& values) {
        QVariantMap row = values;
        row.insert(QStringLiteral("codigo"), kCentre);
        row.insert(QStringLiteral("etapa"), QStringLiteral("P"));
        tz::db::upsert(db, QStringLiteral("eval"),
                       {{QStringLiteral("numero"), numero},
                        {QStringLiteral("anno"), kYear},
                        {QStringLiteral("curso"), QStringLiteral("P3")},
                        {QStringLiteral("n_eval"), nEval}},
                       row);
    }
    // Reads one `eval` column with null turned into "", so a null and an empty value compare
    // alike. "<sin fila>" marks a missing row. The column name is spliced into the SQL text rather
    // than bound, so it passes through `checkedIdentifier` first.
    QString evalOf(const QString& numero, const QString& nEval, const QString& column) {
        QSqlQuery q =
            tz::db::run(db,
                        QStringLiteral("SELECT coalesce(%1, '') FROM eval WHERE numero = ? AND anno = ? "
                                       "AND curso = 'P3' AND n_eval = ?")
                            .arg(tz::db::checkedIdentifier(column)),
                        {numero, kYear, nEval});
        return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
    }
    // Looks the promotion up by pupil number alone, which works because `add` gives each pupil
    // exactly one `historia` row.
    QString promoOf(const QString& numero) {
        QSqlQuery q = tz::db::run(
            db, QStringLiteral("SELECT coalesce(promo, '') FROM historia WHERE numero = ?"), {numero});
        return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
    }
    // Writes the area file under the name `archivoNotasArea` derives and returns its raw bytes. A
    // failed open is only an EXPECT, so the function still returns and the comparison against the
    // expected bytes fails.
    QByteArray written(const GroupSelection& s, const QString& area) {
        const QString path = dir.filePath(AreaGradeFile::archivoNotasArea(s, area));
        AreaGradeFile::write(db, s, area, path);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }
    // Runs the real read path: the bytes are parsed as a file of the given area and then merged
    // into the database.
    AreaGradeFile::MergeResult merge(const GroupSelection& s, const QString& area, const QByteArray& bytes) {
        return AreaGradeFile::actualizanotas(db, s, area, AreaGradeFile::parse(bytes, area));
    }

    QSqlDatabase db;
    QTemporaryDir dir;
};

} // namespace

// The example "2023/2024", "P3A", "P3", "2", "MA" traces to "2023" + "P3A" + "2" + "P3" + "MA" +
// ".csv".
TEST(AreaGradeFileName, JoinsYearGroupEvaluationCourseAndArea) {
    EXPECT_EQ(AreaGradeFile::archivoNotasArea({QStringLiteral("2023/2024"), QStringLiteral("P3A"),
                                               QStringLiteral("P3"), QStringLiteral("2")},
                                              QStringLiteral("MA")),
              QStringLiteral("2023P3A2P3MA.csv"));
    // An empty code, one letter, lower case, a path fragment and three letters all throw. Each
    // failure is tagged with the offending code.
    for (const char* bad : {"", "M", "ma", "../", "MAT"})
        EXPECT_THROW(
            AreaGradeFile::archivoNotasArea(selection(QStringLiteral("1")), QString::fromLatin1(bad)),
            tz::Error)
            << bad;
    // Pins both the order and the count (15) of the area codes. The fetch below asks for areas in
    // this order, so CS is the third one asked.
    QStringList order;
    for (const primary::AreaCode& area : primary::areaCodes())
        order.append(area.code);
    EXPECT_EQ(order.join(u' '), QStringLiteral("CM CN CS MA EF EA EP LC MU I1 I2 RE VA CA PR"));
}

// The bytes of an area file: 13 fields with grade and measure, 12 for the promotion; every active
// student with any value of the evaluation, also when the area's own columns are empty; finalised
// students never.
TEST_F(SubjectGradingTest, AreaFilesAreWrittenByteForByte) {
    // 000001 is active with promotion "P". 000002 uses the defaults. 000003 is finalised. 000004
    // is active.
    add({QStringLiteral("000001"), {}, {}, QStringLiteral("A"), QStringLiteral("P")});
    add({QStringLiteral("000002")});
    add({QStringLiteral("000003"), {}, {}, QStringLiteral("F")});
    add({QStringLiteral("000004")}); // nothing filled: absent
    setEval(QStringLiteral("000001"), QStringLiteral("2"),
            {{"mao", "NT"}, {"mam", "RE"}, {"f_eval", "2024-03-15"}, {"fal_ast", "3"}});
    setEval(QStringLiteral("000002"), QStringLiteral("2"), {{"cno", "BI"}});
    setEval(QStringLiteral("000003"), QStringLiteral("2"), {{"mao", "SB"}});
    // 000004's only stored value is "**" in `le2o`, and it appears in neither file below. 000002
    // has only another area's grade (`cno`) and still gets a line.
    setEval(QStringLiteral("000004"), QStringLiteral("2"), {{"le2o", "**"}});

    // Each field, the last included, ends in ";" and each line ends in CRLF. Field 7 is the stored
    // 2024-03-15 turned into 15/03/2024. The stored 3 of `fal_ast` shows in fields 9 and 11. `mao`
    // and `mam` give fields 12 and 13. Finalised 000003 is left out despite its `mao`.
    EXPECT_EQ(written(selection(QStringLiteral("2")), QStringLiteral("MA")),
              QByteArray("99000001;000001;P;2023/2024;P3;2;15/03/2024;;3;;3;NT;RE;\r\n"
                         "99000001;000002;P;2023/2024;P3;2;;;;;;;;\r\n"));
    // The promotion file stops after field 12, which holds `historia.promo` ("P" for 000001, empty
    // for 000002).
    EXPECT_EQ(written(selection(QStringLiteral("2")), QStringLiteral("PR")),
              QByteArray("99000001;000001;P;2023/2024;P3;2;15/03/2024;;3;;3;P;\r\n"
                         "99000001;000002;P;2023/2024;P3;2;;;;;;;\r\n"));
    // An area outside the code list is refused with `tz::Error`.
    EXPECT_THROW(written(selection(QStringLiteral("2")), QStringLiteral("TA")), tz::Error);
}

// Merging: values as they stand (empty ones empty the local grade), rows created when missing, the
// religion guard, and the promotion only from a final file.
TEST_F(SubjectGradingTest, MergingAnAreaFile) {
    // 000001 has religion "01" and promotion "NP". 000002 has religion "15". 000003 has religion
    // "00" and no `eval` row yet.
    add({QStringLiteral("000001"), QStringLiteral("01"), {}, QStringLiteral("A"), QStringLiteral("NP")});
    add({QStringLiteral("000002"), QStringLiteral("15")});
    add({QStringLiteral("000003"), QStringLiteral("00")});
    setEval(QStringLiteral("000001"), QStringLiteral("2"), {{"mao", "SB"}, {"mam", "RE"}});
    setEval(QStringLiteral("000002"), QStringLiteral("2"), {{"reo", "NT"}, {"rem", "PR"}});

    // Builds a 13-field line: six key fields, the date 20/03/2024 in field 7, empty fields 8 to
    // 11, then `rest`. `rest` supplies the area's fields with their trailing ";", such as "NT;RE;"
    // for grade and measure, or "P;" for the single promotion field.
    const auto line = [](const char* numero, const char* nEval, const char* rest) {
        return QByteArray("99000001;") + numero + ";P;2023/2024;P3;" + nEval + ";20/03/2024;;;;;" + rest +
               "\r\n";
    };
    // An empty MA value empties the grade; a student without a row gets one.
    AreaGradeFile::MergeResult ma = merge(selection(QStringLiteral("2")), QStringLiteral("MA"),
                                          line("000001", "2", ";;") + line("000003", "2", "BI;ACS;"));
    // Both lines merge. Only 000003 lacked a row, so one row is inserted.
    EXPECT_EQ(ma.merged, 2);
    EXPECT_EQ(ma.inserted, 1);
    // The ";;" line set `mao`, formerly "SB", to empty.
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("mao")), QString());
    EXPECT_EQ(evalOf(QStringLiteral("000003"), QStringLiteral("2"), QStringLiteral("mam")),
              QStringLiteral("ACS"));
    // The file's day/month/year date is stored as year-month-day.
    EXPECT_EQ(evalOf(QStringLiteral("000003"), QStringLiteral("2"), QStringLiteral("f_eval")),
              QStringLiteral("2024-03-20"));

    // Religion: "01" takes the grade; "15" and "00" keep theirs, but the row is written.
    const AreaGradeFile::MergeResult re =
        merge(selection(QStringLiteral("2")), QStringLiteral("RE"),
              line("000001", "2", "SU;RE;") + line("000002", "2", "IN;;") + line("000003", "2", "IN;;"));
    // Two lines keep the local grade: 000002 ("15") and 000003 ("00"). Only 000001 ("01") takes
    // "SU".
    EXPECT_EQ(re.religionKept, 2);
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("reo")),
              QStringLiteral("SU"));
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("reo")),
              QStringLiteral("NT"));
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("rem")),
              QStringLiteral("PR"));
    // Even where the religion grade is kept, the row still takes the line's date.
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("f_eval")),
              QStringLiteral("2024-03-20"));
    // 000003 had no religion grade, and the kept value stays empty rather than taking "IN".
    EXPECT_EQ(evalOf(QStringLiteral("000003"), QStringLiteral("2"), QStringLiteral("reo")), QString());

    // Promotion: a first-evaluation file creates the row but changes no promotion; a final one does.
    const AreaGradeFile::MergeResult first =
        merge(selection(QStringLiteral("1")), QStringLiteral("PR"), line("000001", "1", "P;"));
    // A promotion file of evaluation 1 creates the evaluation-1 row, which the stored centre code
    // proves, since a missing row would read "<sin fila>". It counts no promotion and leaves "NP"
    // in `historia`.
    EXPECT_EQ(first.promotions, 0);
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("1"), QStringLiteral("codigo")), kCentre);
    EXPECT_EQ(promoOf(QStringLiteral("000001")), QStringLiteral("NP"));
    const AreaGradeFile::MergeResult final =
        merge(selection(QStringLiteral("F")), QStringLiteral("PR"), line("000001", "F", "P;"));
    // Only the final evaluation "F" copies the file's "P" into `historia.promo`.
    EXPECT_EQ(final.promotions, 1);
    EXPECT_EQ(promoOf(QStringLiteral("000001")), QStringLiteral("P"));

    // Lines that cannot be merged: too few fields, no student, a value wider than its column, a date
    // that is none, another group's student. None of them changes anything.
    const AreaGradeFile::MergeResult bad =
        merge(selection(QStringLiteral("2")), QStringLiteral("MA"),
              QByteArray("99000001;000001;P;2023/2024;P3;2;;;;;;NT;\r\n") + line("", "2", "NT;;") +
                  line("000001", "2", "NOTABLE;;") +
                  QByteArray("99000001;000001;P;2023/2024;P3;2;32/13/2024;;;;;NT;;\r\n") +
                  line("999999", "2", "NT;;"));
    EXPECT_EQ(bad.merged, 0);
    EXPECT_EQ(bad.skipped, 5);
    // `mao` is still the empty value left by the first MA merge, so no bad line reached the
    // database.
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("mao")), QString());
}

// The observation codes come from the group grade file into existing rows only.
TEST_F(SubjectGradingTest, ObservationCodesFromTheGroupFile) {
    add({QStringLiteral("000001")});
    add({QStringLiteral("000002")});
    setEval(QStringLiteral("000001"), QStringLiteral("2"), {{"loo", "01"}});
    // Each line starts from `kFields` empty values. Index 1 is the pupil, 3 the year, 4 the course
    // and 5 the evaluation. Indexes 29 and 32 carry the two codes, which the checks below find in
    // `loo` and `lvm`.
    GroupGradeFile::Contents contents;
    for (const char* numero : {"000001", "000002"}) {
        QStringList values(GroupGradeFile::kFields);
        values[1] = QString::fromLatin1(numero);
        values[3] = kYear;
        values[4] = QStringLiteral("P3");
        values[5] = QStringLiteral("2");
        values[29] = QStringLiteral("07");
        values[32] = QStringLiteral("12");
        contents.lines.append({values, {}});
    }
    // The count is 1 because only 000001 has an `eval` row. The line for 000002 creates none.
    EXPECT_EQ(AreaGradeFile::actualizaObservaciones(db, selection(QStringLiteral("2")), contents), 1);
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("loo")),
              QStringLiteral("07"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("lvm")),
              QStringLiteral("12"));
    // 000002 still has no row after the update.
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("loo")),
              QStringLiteral("<sin fila>"));
}

// Fetching a whole group: files the server lacks are skipped; a connection lost at the third area
// leaves the first two merged, whole, and says which areas came and which not.
TEST_F(SubjectGradingTest, FetchingAllAreasStopsAtALostConnection) {
    add({QStringLiteral("000001")});
    const GroupSelection s = selection(QStringLiteral("2"));
    // Puts a line into a "server-" prefixed copy of an area file. Only CM, CN and MA exist on this
    // simulated server.
    const auto put = [&](const QString& area, const QByteArray& rest) {
        QFile file(dir.filePath(QStringLiteral("server-") + AreaGradeFile::archivoNotasArea(s, area)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("99000001;000001;P;2023/2024;P3;2;;;;;;" + rest + "\r\n");
    };
    put(QStringLiteral("CM"), "BI;RE;");
    put(QStringLiteral("CN"), "NT;;");
    put(QStringLiteral("MA"), "SB;;");
    QString lostAt;
    QStringList asked;
    // Simulated download. It records each area asked, and reports no connection for `lostAt`.
    // Otherwise it copies the server file to the local name, reporting NotOnServer when there is
    // no server file to copy.
    const primary::AreaFetch fetch = [&](const QString& area, const QString& name) {
        asked.append(area);
        tz::exchange::TransferResult result;
        if (area == lostAt) {
            result.outcome = tz::exchange::TransferOutcome::NoConnection;
            result.message = QStringLiteral("No hay conexión a Internet");
            return result;
        }
        const QString server = dir.filePath(QStringLiteral("server-") + name);
        // `QFile::copy` does not overwrite an existing file, so the earlier local copy is removed
        // before the second run.
        QFile::remove(dir.filePath(name));
        result.outcome = QFile::copy(server, dir.filePath(name)) ? tz::exchange::TransferOutcome::Downloaded
                                                                 : tz::exchange::TransferOutcome::NotOnServer;
        return result;
    };
    // Maps a file name to its local path in the temporary directory.
    const auto local = [&](const QString& name) { return dir.filePath(name); };

    // CS is the third code, so CM and CN are fetched and merged, and the third request is the one
    // that fails.
    lostAt = QStringLiteral("CS");
    const primary::AreasFetched stopped = primary::descargaAreas(db, s, fetch, local);
    EXPECT_FALSE(stopped.complete());
    EXPECT_EQ(stopped.merged, (QStringList{QStringLiteral("CM"), QStringLiteral("CN")}));
    EXPECT_EQ(stopped.failedArea, QStringLiteral("CS"));
    // Of the 15 areas, CM and CN merged and CS failed, so 12 were never fetched.
    EXPECT_EQ(stopped.notFetched.size(), 12);
    EXPECT_EQ(asked.size(), 3);
    // CM's measure "RE" reached `cmm`, while MA, which comes after the stop, left `mao` empty.
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("cmm")),
              QStringLiteral("RE"));
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("mao")), QString());
    const QStringList report = stopped.report();
    // The report has three lines: the transfer message, the merged areas, and the areas not
    // merged, with the failed CS listed first.
    ASSERT_EQ(report.size(), 3);
    EXPECT_TRUE(report.at(0).contains(QStringLiteral("No hay conexión a Internet")));
    EXPECT_EQ(report.at(1), QStringLiteral("Áreas incorporadas: CM, CN"));
    EXPECT_TRUE(report.at(2).startsWith(QStringLiteral("Áreas sin incorporar: CS, MA, EF")));

    // With no lost connection, all 15 areas are asked. CM, CN and MA merge, and the other 12 are
    // absent, which still counts as complete with an empty report.
    lostAt.clear();
    asked.clear();
    const primary::AreasFetched all = primary::descargaAreas(db, s, fetch, local);
    EXPECT_TRUE(all.complete());
    EXPECT_EQ(asked.size(), 15);
    EXPECT_EQ(all.merged.size(), 3);
    EXPECT_EQ(all.absent.size(), 12);
    EXPECT_TRUE(all.report().isEmpty());
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("mao")),
              QStringLiteral("SB"));
}

// Which columns an item shows and which file it works on.
TEST(SubjectColumnSetup, ShowsTheColumnsOfTheItemsSubject) {
    // Each case pairs the inputs subject, course, evaluation and optional flag with the area
    // chosen, the fields shown, and the promotion bar state.
    struct Case {
        const char* subject;
        const char* curso;
        const char* nEval;
        bool optast;
        const char* area;
        QStringList fields;
        bool promotionBar;
        bool greyed;
    };
    // VEC gives area VE with no fields in P4 but VA in P6. TUT shows `promo` and gets the
    // promotion bar only in the final evaluation, being greyed before it. MAE and REC share RE's
    // columns. LCA gives CA's single `a32c` with the flag set, and LC with no fields without it.
    const QList<Case> cases{
        {"ALE", "P3", "2", false, "I1", {"a15c", "a15m"}, false, false},
        {"IT2", "P5", "2", false, "I2", {"a16c", "a16m"}, false, false},
        {"VEC", "P4", "2", false, "VE", {}, false, false},
        {"VEC", "P6", "2", false, "VA", {"a19c", "a19m"}, false, false},
        {"TUT", "P3", "2", false, "PR", {"promo"}, false, true},
        {"TUT", "P3", "F", false, "PR", {"promo"}, true, false},
        {"EFI", "P3", "1", false, "EF", {"a13c", "a13m"}, false, false},
        {"MUS", "P3", "1", false, "MU", {"a21c", "a21m"}, false, false},
        {"MAE", "P3", "1", false, "RE", {"a18c", "a18m"}, false, false},
        {"REC", "P3", "1", false, "RE", {"a18c", "a18m"}, false, false},
        {"LCL", "P3", "1", false, "LC", {"a14c", "a14m"}, false, false},
        {"LCA", "P3", "1", true, "CA", {"a32c"}, false, false},
        {"LCA", "P3", "1", false, "LC", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " " + c.curso + " " + c.nEval);
        const primary::ColumnSetup setup =
            primary::bloqueacolumnas(QString::fromLatin1(c.subject), QString::fromLatin1(c.curso),
                                     QString::fromLatin1(c.nEval), c.optast);
        EXPECT_EQ(setup.area, QString::fromLatin1(c.area));
        EXPECT_EQ(setup.fields, c.fields);
        EXPECT_EQ(setup.promotionBar, c.promotionBar);
        EXPECT_EQ(setup.promotionGreyed, c.greyed);
        // Every subject except TUT gets the grade bar.
        EXPECT_EQ(setup.gradeBar, QString::fromLatin1(c.subject) != u"TUT");
    }
    const primary::ColumnSetup mae =
        primary::bloqueacolumnas(QStringLiteral("MAE"), QStringLiteral("P3"), QStringLiteral("1"), false);
    EXPECT_EQ(mae.titles.value(QStringLiteral("a18c")), QStringLiteral("Medidas atención educativa\nNota"));
    const primary::ColumnSetup ep =
        primary::bloqueacolumnas(QStringLiteral("EPL"), QStringLiteral("P3"), QStringLiteral("1"), false);
    EXPECT_EQ(ep.titles.value(QStringLiteral("a20m")), QStringLiteral("Medida"));
    // VAL maps to "15" and REC to "01", the religion values stored in `historia.reli`. A
    // non-religion subject gives an empty code.
    EXPECT_EQ(primary::religionCode(QStringLiteral("VAL")), QStringLiteral("15"));
    EXPECT_EQ(primary::religionCode(QStringLiteral("REC")), QStringLiteral("01"));
    EXPECT_EQ(primary::religionCode(QStringLiteral("EFI")), QString());
}

// The switches to artistic education and to the promotion start the set-up from their area; the
// subject's own rules still apply after it.
TEST(SubjectColumnSetup, TheSwitchesStartFromTheirArea) {
    struct Case {
        const char* subject;
        const char* area;
        const char* nEval;
        const char* areaAfter;
        QStringList fields;
        bool gradeBar;
        bool promotionBar;
        bool greyed;
    };
    // ING switched to EA ends in area I1, with EA's fields followed by I1's. EFI switched to PR
    // behaves like TUT: a bar in the final evaluation and greyed in evaluation 2.
    const QList<Case> cases{
        {"MUS", "EA", "2", "EA", {"a12c", "a12m"}, true, false, false},
        {"TUT", "EA", "2", "EA", {"a12c", "a12m"}, true, false, false},
        {"ING", "EA", "2", "I1", {"a12c", "a12m", "a15c", "a15m"}, true, false, false},
        {"EFI", "PR", "F", "PR", {"promo"}, false, true, false},
        {"EFI", "PR", "2", "PR", {"promo"}, false, false, true},
        {"TUT", "PR", "F", "PR", {"promo"}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subject) + " to " + c.area + " " + c.nEval);
        const primary::ColumnSetup setup =
            primary::bloqueacolumnas(QString::fromLatin1(c.subject), QString::fromLatin1(c.area),
                                     QStringLiteral("P3"), QString::fromLatin1(c.nEval), false);
        EXPECT_EQ(setup.area, QString::fromLatin1(c.areaAfter));
        EXPECT_EQ(setup.fields, c.fields);
        EXPECT_EQ(setup.gradeBar, c.gradeBar);
        EXPECT_EQ(setup.promotionBar, c.promotionBar);
        EXPECT_EQ(setup.promotionGreyed, c.greyed);
    }
    EXPECT_EQ(primary::bloqueacolumnas(QStringLiteral("EA"), QStringLiteral("EA"), QStringLiteral("P3"),
                                       QStringLiteral("1"), false)
                  .titles.value(QStringLiteral("a12c")),
              QStringLiteral("Ed. Artística\nNota"));
}

// Filling the grid from an area file: the area's columns of each pupil of the grid take the file's
// values as they stand; "**" of an area the pupil does not take stays, and so does what the teacher
// changed and has not saved; the promotion comes only from a final file; lines of another selection
// or of no pupil of the grid are left out. Nothing becomes unsaved.
TEST(SubjectGridFromAreaFile, TakesTheAreasColumnsOfEachPupil) {
    // Same 13-field line layout as in the merge cases above.
    const auto line = [](const char* numero, const char* nEval, const char* rest) {
        return QByteArray("99000001;") + numero + ";P;2023/2024;P3;" + nEval + ";20/03/2024;;;;;" + rest +
               "\r\n";
    };
    using Cells = QHash<QString, QString>;
    // `before` holds the stored cells of pupil 000001, `unsaved` the teacher's edits made before
    // the fill, and `after` the cells expected afterwards. `rows`, `kept` and `skipped` are the
    // fill's counters.
    struct Case {
        const char* what;
        const char* area;
        const char* nEval;
        QByteArray bytes;
        Cells before;
        Cells unsaved; // what the teacher entered and has not saved
        Cells after;
        int rows;
        int kept;
        int skipped;
    };
    // In the "no ..." cases, "**" cells stay and count no row. The unsaved `a17c` "IN" survives
    // and counts as kept, while its measure still takes "RE". A promotion line of evaluation 1
    // changes nothing. The last case has three lines, each skipped for its own reason.
    const QList<Case> cases{
        {"grade and measure",
         "MU",
         "2",
         line("000001", "2", "SB;RE;"),
         {},
         {},
         {{"a21c", "SB"}, {"a21m", "RE"}},
         1,
         0,
         0},
        {"empty values empty the cells",
         "MA",
         "2",
         line("000001", "2", ";;"),
         {{"a17c", "NT"}, {"a17m", "RE"}},
         {},
         {{"a17c", ""}, {"a17m", ""}},
         1,
         0,
         0},
        {"knowledge of the environment",
         "CM",
         "1",
         line("000001", "1", "BI;PRA;"),
         {},
         {},
         {{"a23c", "BI"}, {"a23m", "PRA"}},
         1,
         0,
         0},
        {"no second language",
         "I2",
         "2",
         line("000001", "2", "NT;RE;"),
         {{"a16c", "**"}, {"a16m", "**"}},
         {},
         {{"a16c", "**"}, {"a16m", "**"}},
         0,
         0,
         0},
        {"no religion",
         "RE",
         "2",
         line("000001", "2", "NT;RE;"),
         {{"a18c", "**"}, {"a18m", "**"}},
         {},
         {{"a18c", "**"}, {"a18m", "**"}},
         0,
         0,
         0},
        {"no values",
         "VA",
         "2",
         line("000001", "2", "NT;RE;"),
         {{"a19c", "**"}, {"a19m", "**"}},
         {},
         {{"a19c", "**"}, {"a19m", "**"}},
         0,
         0,
         0},
        {"the teacher's unsaved grade stays",
         "MA",
         "2",
         line("000001", "2", "SB;RE;"),
         {{"a17c", "NT"}},
         {{"a17c", "IN"}},
         {{"a17c", "IN"}, {"a17m", "RE"}},
         1,
         1,
         0},
        {"promotion from the final file",
         "PR",
         "F",
         line("000001", "F", "P;"),
         {{"promo", "NP"}},
         {},
         {{"promo", "P"}},
         1,
         0,
         0},
        {"no promotion from another evaluation",
         "PR",
         "1",
         line("000001", "1", "P;"),
         {{"promo", "NP"}},
         {},
         {{"promo", "NP"}},
         0,
         0,
         0},
        {"another evaluation, a pupil not listed, an unreadable line",
         "MA",
         "2",
         line("000001", "3", "SB;;") + line("999999", "2", "SB;;") + line("000001", "2", "NOTABLE;;"),
         {{"a17c", "NT"}},
         {},
         {{"a17c", "NT"}},
         0,
         0,
         3},
    };
    // Every case uses a fresh grid with two pupils. Only 000001 ever has a line, so 000002 must
    // stay empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GradeGridModel grid;
        grid.setColumns(primary::subjectColumns());
        grid.setRows({{QStringLiteral("000001"), QStringLiteral("Ana"), c.before},
                      {QStringLiteral("000002"), QStringLiteral("Luis"), {}}});
        // Just the edited fields are made editable, and each edit must be accepted, so the grid
        // holds real unsaved changes before the fill.
        grid.setEditableFields(c.unsaved.keys());
        for (auto cell = c.unsaved.cbegin(); cell != c.unsaved.cend(); ++cell)
            ASSERT_TRUE(grid.setValue(0, cell.key(), cell.value()));
        const QString area = QString::fromLatin1(c.area);
        const AreaGradeFile::GridFill fill = AreaGradeFile::actualizaNotasArea(
            grid, selection(QString::fromLatin1(c.nEval)), area, AreaGradeFile::parse(c.bytes, area));
        for (auto cell = c.after.cbegin(); cell != c.after.cend(); ++cell)
            EXPECT_EQ(grid.value(0, cell.key()), cell.value()) << cell.key().toStdString();
        EXPECT_EQ(grid.value(1, QStringLiteral("a17c")), QString()) << "the other pupil has no line";
        EXPECT_EQ(fill.rows, c.rows);
        EXPECT_EQ(fill.kept, c.kept);
        EXPECT_EQ(fill.skipped, c.skipped);
        // The grid counts as modified only when the teacher edited it, and the changed fields are
        // exactly those edits. The fill itself marks nothing as changed.
        EXPECT_EQ(grid.isModified(), !c.unsaved.isEmpty());
        EXPECT_EQ(grid.changedFields(0), QStringList(c.unsaved.keys()));
    }
    // An unknown area throws even with an empty grid and no lines.
    GradeGridModel grid;
    EXPECT_THROW(
        AreaGradeFile::actualizaNotasArea(grid, selection(QStringLiteral("2")), QStringLiteral("TA"), {}),
        tz::Error);
}

// The grid paints silver the students who do not take the item's area here, and writes failing
// grades and "NP" in red in whatever column they stand.
TEST(SubjectGridColours, SilverRowsAndRedValues) {
    // Traces: VAL silvers its "15" pupil only when `a19c` is "**", and silvers an "01" pupil
    // regardless. REC silvers "02" but not "01" or an absent religion. MAE silvers "01" but not
    // "17". EFI and TUT never silver.
    const struct {
        const char* subject;
        const char* a19c;
        const char* reli; // as the load keeps it: empty for none or "00"
        bool silver;
    } rows[] = {
        {"VAL", "**", "15", true},  {"VAL", "BI", "15", false}, {"VAL", "", "15", false},
        {"VAL", "BI", "01", true},  {"REC", "**", "01", false}, {"REC", "", "02", true},
        {"REC", "", "", false},     {"MAE", "", "17", false},   {"MAE", "", "01", true},
        {"EFI", "**", "02", false}, {"TUT", "**", "", false},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(testing::Message() << c.subject << " a19c " << c.a19c << " reli " << c.reli);
        tz::evaluation::GridRow row{QStringLiteral("000001"), QStringLiteral("Abad Sanz, Eva"), {}};
        row.values.insert(QStringLiteral("a19c"), QString::fromLatin1(c.a19c));
        // An empty religion leaves the key out of the row instead of storing "".
        if (*c.reli)
            row.values.insert(QStringLiteral("reli"), QString::fromLatin1(c.reli));
        EXPECT_EQ(primary::shadedRow(QString::fromLatin1(c.subject), row), c.silver);
    }

    GradeGridModel grid;
    grid.setColumns(primary::subjectColumns());
    grid.setRows({{QStringLiteral("000001"), QStringLiteral("Abad Sanz, Eva"), {}}});
    // "NP", "IN" and the numbers 4 and 3 are red. "P", "SU", a measure and "**" are not. The
    // pupil-name column is never red.
    const struct {
        const char* field;
        const char* value;
        bool red;
    } cells[] = {
        {"promo", "NP", true}, {"promo", "P", false}, {"a10c", "IN", true},  {"a10c", "4", true},
        {"a10c", "SU", false}, {"a10c", "NP", true},  {"a10m", "RE", false}, {"a19c", "**", false},
        {"a32c", "3", true},   {"alumno", "", false},
    };
    for (const auto& c : cells) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.value);
        const QString field = QString::fromLatin1(c.field);
        // The name column has no stored value to set, so only its colour is read.
        if (field != u"alumno")
            grid.setStoredValue(0, field, QString::fromLatin1(c.value));
        const QVariant colour = grid.data(grid.index(0, grid.columnOf(field)), Qt::ForegroundRole);
        // A missing foreground role counts as not red.
        EXPECT_EQ(colour.isValid() && colour.value<QBrush>().color() == QColor(Qt::red), c.red);
    }
}

// The load: who is listed for the subject and the "**" of what a student does not take; the
// writers: the area's grade alone, every measure, never "**" into the second language, and nothing
// for a finalised student.
TEST_F(SubjectGradingTest, StoreLoadsAndWritesTheSubjectsArea) {
    // 000001 takes religion "01" with no second language ("00"). 000002 has "15" and "02". 000003
    // is finalised. 000004 is in state "T". 000002 stores "**" in `le2o`, a natural-science
    // measure and a music measure.
    add({QStringLiteral("000001"), QStringLiteral("01"), QStringLiteral("00")});
    add({QStringLiteral("000002"), QStringLiteral("15"), QStringLiteral("02")});
    add({QStringLiteral("000003"), QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("F")});
    add({QStringLiteral("000004"), QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("T")});
    setEval(QStringLiteral("000002"), QStringLiteral("2"),
            {{"reo", "NT"}, {"le2o", "**"}, {"cnm", "RE"}, {"mum", "ACS"}});
    const GroupSelection s = selection(QStringLiteral("2"));
    // Loads the subject through the store, then fills the grid by name. It returns the load's
    // counts so callers can check them.
    const auto load = [&](const QString& subject, GradeGridModel& grid) {
        const SubjectGradeStore store(db, s, {kCentre, subject, false});
        const SubjectGradeStore::Loaded loaded = store.cargardatos();
        grid.setColumns(primary::subjectColumns());
        grid.setRows(loaded.rows, GradeGridModel::RowOrder::ByName);
        return loaded;
    };
    // Sorted keys make the comparisons independent of the grid's row order.
    const auto keys = [](const GradeGridModel& grid) {
        QStringList list;
        for (int row = 0; row < grid.rowCount(); ++row)
            list.append(grid.rowAt(row).key);
        list.sort();
        return list;
    };

    GradeGridModel grid;
    const SubjectGradeStore::Loaded all = load(QStringLiteral("FR2"), grid);
    // 000004 in state "T" is not listed, leaving three pupils. `finalised` is true, and finalised
    // 000003 is among those listed.
    EXPECT_EQ(all.alumnos, 3);
    EXPECT_TRUE(all.finalised);
    EXPECT_EQ(keys(grid), (QStringList{"000001", "000002", "000003"}));
    const int first = grid.rowOf(QStringLiteral("000001"));
    const int second = grid.rowOf(QStringLiteral("000002"));
    // 000001 has no second language and shows "**". 000002's stored "**" loads as empty.
    EXPECT_EQ(grid.value(first, QStringLiteral("a16c")), QStringLiteral("**"));
    EXPECT_EQ(grid.value(second, QStringLiteral("a16c")), QString()) << "a stored ** is still to grade";
    EXPECT_EQ(grid.value(second, QStringLiteral("a18c")), QStringLiteral("**")) << "religion 15";
    EXPECT_EQ(grid.value(second, QStringLiteral("a21c")), QString()) << "music measure only with a grade";

    // The second language: the student without it is stored empty, never "**".
    grid.setEditableFields({QStringLiteral("a16c"), QStringLiteral("a16m")});
    grid.setValue(second, QStringLiteral("a16c"), QStringLiteral("SB"));
    grid.setValue(grid.rowOf(QStringLiteral("000003")), QStringLiteral("a16c"), QStringLiteral("SB"));
    const SubjectGradeStore store(db, s, {kCentre, QStringLiteral("FR2"), false});
    // Two rows are written: 000001 is stored empty instead of "**", and 000002 gets "SB" with the
    // date as 2024-03-20. Finalised 000003 is skipped.
    EXPECT_EQ(store.grabareval(grid, QStringLiteral("I2"), QDate(2024, 3, 20)), 2);
    EXPECT_EQ(store.grabarmedidas(grid), 2);
    EXPECT_EQ(evalOf(QStringLiteral("000001"), QStringLiteral("2"), QStringLiteral("le2o")), QString());
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("le2o")),
              QStringLiteral("SB"));
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("f_eval")),
              QStringLiteral("2024-03-20"));
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("reo")),
              QStringLiteral("NT"))
        << "religion 15 keeps its grade";
    EXPECT_EQ(evalOf(QStringLiteral("000003"), QStringLiteral("2"), QStringLiteral("le2o")), QString())
        << "finalised: not written";
    // Every measure column is rewritten from the grid, not only the area's.
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("cnm")),
              QStringLiteral("RE"));
    EXPECT_EQ(evalOf(QStringLiteral("000002"), QStringLiteral("2"), QStringLiteral("mum")), QString());

    // A religion teacher sees only that religion's students; "VAL" those without religion ("15").
    GradeGridModel rec;
    load(QStringLiteral("REC"), rec);
    EXPECT_EQ(keys(rec), (QStringList{"000001", "000003"}));
    GradeGridModel val;
    load(QStringLiteral("VAL"), val);
    EXPECT_EQ(keys(val), (QStringList{"000002"}));

    // The tutor's promotion goes into `historia`.
    GradeGridModel tutor;
    load(QStringLiteral("TUT"), tutor);
    // "P" goes into every row's promotion. The write reports 2, and finalised 000003 keeps an
    // empty `historia.promo`.
    tutor.setEditableFields({QStringLiteral("promo")});
    tutor.fillColumn(QStringLiteral("promo"), QStringLiteral("P"));
    EXPECT_EQ(SubjectGradeStore(db, s, {kCentre, QStringLiteral("TUT"), false}).grabarpromocion(tutor), 2);
    EXPECT_EQ(promoOf(QStringLiteral("000001")), QStringLiteral("P"));
    EXPECT_EQ(promoOf(QStringLiteral("000003")), QString());
}
