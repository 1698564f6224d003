/*
 * Tests the exchange layer. They check how a TransferRequest's operation word maps to a kind, and
 * which lines, connection flags and stamps reportOutcome sends for each kind and outcome. They
 * also check when a ServerStamp counts as changed, the checks that stop names read from data from
 * becoming paths, where ExchangeLocation puts server and local files, and which files the
 * work-folder clean-up removes. Requests come from requestFor with a fixed centre, and
 * reportOutcome is watched through a TransferStatus of three callbacks (line, connection flag,
 * stamp), any of which may be left empty. The location tests use the ExchangeTest fixture, which
 * provides m_root, m_home and the work folder.
 */
#include "exchange/exchangepaths.h"
#include "exchange/exchangetransfer.h"
#include "exchange/transferrequest.h"
#include "exchangetest.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using tz::exchange::ConnectionReport;
using tz::exchange::ExchangeLocation;
using tz::exchange::ServerStamp;
using tz::exchange::TransferOutcome;
using tz::exchange::TransferRequest;
using tz::exchange::TransferResult;
using tz::exchange::TransferStatus;

namespace {

// Builds the request most tests need: only the word, file and area vary. The centre is the
// eight-digit form that isCentreCode accepts, so request.location() does not throw on the centre.
TransferRequest requestFor(const char* word, const char* file = "2023P3A1P3.csv", const char* area = "") {
    TransferRequest request;
    request.word = QString::fromLatin1(word);
    request.fileName = QString::fromLatin1(file);
    request.centre = QStringLiteral("99000001");
    request.area = QString::fromLatin1(area);
    return request;
}

} // namespace

// kindOf matches the word exactly. Upper case ("NOTAS6"), a trailing space ("notas6 "), the empty
// word and an unknown word all fall back to kind "1". Kinds are strings because some carry a
// letter suffix, as in "1b" and "11b".
TEST(TransferRequest, EveryOperationWordHasItsKindAndAnyOtherIsKindOne) {
    const std::pair<const char*, const char*> words[] = {
        {"notas", "1"},
        {"notas6", "1b"},
        {"principal", "2"},
        {"observaciones", "3"},
        {"globalobservaciones", "4"},
        {"faltas", "5"},
        {"globalfaltas", "6"},
        {"evainfftp", "7"},
        {"globalinfftp", "8"},
        {"observinf", "9"},
        {"globalobservacionesinf", "10"},
        {"finetapa", "11"},
        {"imprefinetapa", "11b"},
        {"expediente", "12"},
        {"expedientei", "13"},
        {"evapri", "14"},
        {"observfal", "15"},
        {"evainf", "16"},
        {"observacionesinf", "17"},
        {"faltasbol", "18"},
        {"competeso", "19"},
        {"menciones", "20"},
        {"notasimparte", "21"},
        {"notasimpartesec", "22"},
        {"observasec", "23"},
        {"planeslomloe", "24"},
        {"", "1"},
        {"NOTAS6", "1"},
        {"notas6 ", "1"},
        {"otra", "1"},
    };
    // Streaming the word makes a failure name the row that broke.
    for (const auto& [word, kind] : words)
        EXPECT_EQ(TransferRequest::kindOf(QString::fromLatin1(word)), QString::fromLatin1(kind)) << word;
}

// The lines each kind writes: downloaded, not found, uploaded, upload failed.
struct LinesCase {
    const char* word;
    const char* file;
    // An empty area leaves the "del área" part out of every line, as the second notasimparte case
    // shows.
    const char* area;
    // An empty expected string means the kind writes no line for that outcome. Examples are the
    // upload lines of imprefinetapa and all four lines of faltasbol, principal and globalfaltas.
    const char* downloaded;
    const char* notFound;
    const char* uploaded;
    const char* uploadFailed;
};

// gtest calls this overload to name each parameter in test names and failure output by its word
// instead of dumping the struct's bytes.
void PrintTo(const LinesCase& c, std::ostream* os) {
    *os << c.word;
}

// An empty fixture: each instance gets its whole case through GetParam().
class OutcomeLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(OutcomeLines, AreThoseOfTheKind) {
    const LinesCase& c = GetParam();
    // The group named in the not-found line follows the file name in the cases below. For example,
    // "2023P5B2P5.csv" gives P5B, "INFOR_P6A.ABS" gives P6A and "2023S1A1S1GE.csv" gives S1A. The
    // planeslomloe line names no group.
    const TransferRequest request = requestFor(c.word, c.file, c.area);
    EXPECT_EQ(request.downloadedLine(), QString::fromUtf8(c.downloaded));
    EXPECT_EQ(request.notFoundLine(), QString::fromUtf8(c.notFound));
    EXPECT_EQ(request.uploadedLine(), QString::fromUtf8(c.uploaded));
    EXPECT_EQ(request.uploadFailedLine(), QString::fromUtf8(c.uploadFailed));
}

// notas and notas6 share their lines; only the download line of evainfftp drops the final period.
// notasimparte appears twice, once with area MA and once with no area, so both forms of its lines
// are pinned.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OutcomeLines,
    ::testing::Values(
        LinesCase{"notas6", "2023P3A1P3.csv", "", "Descarga correcta del archivo de notas.",
                  "No se encuentra el archivo de notas de P3A, no se descarga",
                  "Notas enviadas correctamente al servidor", "Error al enviar notas al servidor"},
        LinesCase{"notas", "2023P5B2P5.csv", "", "Descarga correcta del archivo de notas.",
                  "No se encuentra el archivo de notas de P5B, no se descarga",
                  "Notas enviadas correctamente al servidor", "Error al enviar notas al servidor"},
        LinesCase{"observaciones", "2023P3A1P3.csv", "", "Descarga correcta del archivo con observaciones",
                  "No se encuentra el archivo con observaciones de P3A, no se descarga",
                  "Observaciones enviadas correctamente al servidor",
                  "Error al enviar observaciones al servidor"},
        LinesCase{"faltas", "2023P3A1P3.csv", "", "Descarga correcta del archivo con faltas",
                  "No se encuentra el archivo con faltas de P3A, no se descarga",
                  "Faltas enviadas correctamente al servidor", "Error al enviar faltas al servidor"},
        LinesCase{"evainfftp", "2023I5A1I5.csv", "", "Descarga correcta del archivo de notas",
                  "No se encuentra el archivo de notas de I5A, no se descarga",
                  "Notas enviadas correctamente al servidor", "Error al enviar notas al servidor"},
        LinesCase{"finetapa", "INFOR_P6A.ABS", "", "Descarga correcta del archivo de informe final",
                  "No se encuentra el archivo de informe final de P6A, no se descarga",
                  "Informe final enviado correctamente al servidor",
                  "Error al enviar el informe final al servidor"},
        LinesCase{"imprefinetapa", "2023P6AFP6_C.csv", "",
                  "Descarga correcta del archivo de competencias básicas de primaria",
                  "No se encuentra el archivo de competencias básicas de primaria de P6A, no se descarga", "",
                  ""},
        LinesCase{"competeso", "2023P6AFP6_C.csv", "",
                  "Descarga correcta del archivo de competencias básicas de primaria",
                  "No se encuentra el archivo de competencias básicas de primaria de P6A, no se descarga",
                  "Competencias de primaria enviadas correctamente al servidor",
                  "Error al enviar competencias de primaria al servidor"},
        LinesCase{"menciones", "2023P6AFP6_M.csv", "",
                  "Descarga correcta del archivo de menciones honoríficas de primaria",
                  "No se encuentra el archivo de menciones honoríficas de primaria de P6A, no se descarga",
                  "Menciones honoríficas de primaria enviadas correctamente al servidor",
                  "Error al enviar menciones honoríficas de primaria al servidor"},
        LinesCase{"notasimparte", "2023P3A2P3MA.csv", "MA",
                  "Descarga correcta del archivo de notas del área MA",
                  "No se encuentra el archivo de notas de P3A del área MA, no se descarga",
                  "Notas del área MA enviadas correctamente al servidor",
                  "Error al enviar notas del área MA al servidor"},
        LinesCase{"notasimpartesec", "2023S1A1S1GE.csv", "GE",
                  "Descarga correcta del archivo de notas del área GE",
                  "No se encuentra el archivo de notas de S1A del área GE, no se descarga",
                  "Notas del área GE enviadas correctamente al servidor",
                  "Error al enviar notas del área GE al servidor"},
        LinesCase{"notasimparte", "2023P3A2P3.csv", "", "Descarga correcta del archivo de notas",
                  "No se encuentra el archivo de notas de P3A, no se descarga",
                  "Notas enviadas correctamente al servidor", "Error al enviar notas al servidor"},
        LinesCase{"observasec", "2023S1A1S1.csv", "", "Descarga correcta del archivo con observaciones",
                  "No se encuentra el archivo con observaciones de S1A, no se descarga",
                  "Observaciones enviadas correctamente al servidor",
                  "Error al enviar observaciones al servidor"},
        LinesCase{"planeslomloe", "PLAN_P3A.ABS", "", "Descarga correcta del archivo de planes.",
                  "No se encuentra el archivo de planes, no se descarga",
                  "Planes enviados correctamente al servidor", "Error al enviar los planes al servidor"},
        LinesCase{"faltasbol", "2023P3A1P3.csv", "", "", "", "", ""},
        LinesCase{"principal", "2023P3A1P3.csv", "", "", "", "", ""},
        LinesCase{"globalfaltas", "2023P3A1P3.csv", "", "", "", "", ""}));

// ConnectionReport decides what a NoConnection outcome sends. LineAndFlag sends the "no
// connection" line and a false connection flag, LineOnly and FlagOnly send one of the two, and
// Nothing sends neither.
TEST(TransferRequest, AConnectionFailureIsReportedAsTheKindSays) {
    const std::pair<const char*, ConnectionReport> words[] = {
        {"notas", ConnectionReport::LineAndFlag},
        {"notas6", ConnectionReport::LineAndFlag},
        {"observaciones", ConnectionReport::LineAndFlag},
        {"faltas", ConnectionReport::LineAndFlag},
        {"evainfftp", ConnectionReport::LineAndFlag},
        {"observinf", ConnectionReport::LineAndFlag},
        {"competeso", ConnectionReport::LineAndFlag},
        {"menciones", ConnectionReport::LineAndFlag},
        {"notasimparte", ConnectionReport::LineAndFlag},
        {"notasimpartesec", ConnectionReport::LineAndFlag},
        {"observasec", ConnectionReport::LineAndFlag},
        {"finetapa", ConnectionReport::LineOnly},
        {"imprefinetapa", ConnectionReport::LineOnly},
        {"planeslomloe", ConnectionReport::LineOnly},
        {"faltasbol", ConnectionReport::FlagOnly},
        {"principal", ConnectionReport::Nothing},
        {"globalobservaciones", ConnectionReport::Nothing},
        {"expediente", ConnectionReport::Nothing},
        {"evainf", ConnectionReport::Nothing},
    };
    for (const auto& [word, report] : words) {
        QStringList lines;
        QList<bool> flags;
        // The fields run in the order line, connection, stamp. The stamp callback is left empty
        // because no stamp is expected for a NoConnection outcome.
        const TransferStatus status{[&](const QString& line) { lines.append(line); },
                                    [&](bool connected) { flags.append(connected); },
                                    {}};
        TransferResult result;
        result.outcome = TransferOutcome::NoConnection;
        tz::exchange::reportOutcome(requestFor(word), result, status);
        // Turns the expected report into the two expectations. For example, faltasbol (FlagOnly)
        // gives line false and flag true, so lines must stay empty and flags must be exactly
        // {false}.
        const bool line = report == ConnectionReport::LineAndFlag || report == ConnectionReport::LineOnly;
        const bool flag = report == ConnectionReport::LineAndFlag || report == ConnectionReport::FlagOnly;
        EXPECT_EQ(lines, line ? QStringList{QStringLiteral("No hay conexión a Internet")} : QStringList())
            << word;
        EXPECT_EQ(flags, flag ? QList<bool>{false} : QList<bool>()) << word;
    }
}

// Among these words, only notas, notas6 and planeslomloe pass the download's ServerStamp on. All
// six still write exactly one line.
TEST(TransferRequest, OnlyTheGradeAndPlanWordsReportTheStampOfADownload) {
    const std::pair<const char*, bool> words[] = {{"notas", true},         {"notas6", true},
                                                  {"planeslomloe", true},  {"faltas", false},
                                                  {"notasimparte", false}, {"observaciones", false}};
    for (const auto& [word, reports] : words) {
        QList<ServerStamp> stamps;
        QStringList lines;
        TransferResult result;
        result.outcome = TransferOutcome::Downloaded;
        // The stamp holds a time, a size of 120 and contents "abc". The test then checks that the
        // same value reaches the callback.
        result.stamp = {QDateTime(QDate(2024, 3, 5), QTime(10, 11, 12), Qt::UTC), 120, "abc"};
        // The connection callback is left empty because a Downloaded outcome is expected not to
        // report a flag.
        tz::exchange::reportOutcome(requestFor(word), result,
                                    {[&](const QString& line) { lines.append(line); },
                                     {},
                                     [&](const ServerStamp& stamp) { stamps.append(stamp); }});
        EXPECT_EQ(stamps, reports ? QList<ServerStamp>{result.stamp} : QList<ServerStamp>()) << word;
        // The one line is the kind's downloaded line, written whether or not the stamp is
        // reported.
        EXPECT_EQ(lines.size(), 1) << word;
    }
}

// A failed download writes nothing, while a failed upload writes the kind's upload-failed line.
// The text for a failed download is available separately through downloadFailedText.
TEST(TransferRequest, AFailedDownloadWritesNoLineAndAFailedUploadItsErrorLine) {
    QStringList lines;
    const TransferStatus status{[&](const QString& line) { lines.append(line); }, {}, {}};
    TransferResult failed;
    failed.outcome = TransferOutcome::Failed;
    TransferRequest request = requestFor("notas6");
    tz::exchange::reportOutcome(request, failed, status);
    EXPECT_TRUE(lines.isEmpty());
    // The same request and status are reused. lines keeps what the first call wrote, so the single
    // expected line also proves the download wrote nothing.
    request.upload = true;
    tz::exchange::reportOutcome(request, failed, status);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Error al enviar notas al servidor")});
    // The file "x.csv" carries no group, and the expected text names only the kind and the area,
    // so this text does not depend on the file name.
    EXPECT_EQ(requestFor("notasimpartesec", "x.csv", "EF").downloadFailedText(),
              QStringLiteral("Error en la descarga del archivo de notas del área EF"));
    // The absence file is named as what it is, by the register and by the report cards.
    for (const char* word : {"faltas", "faltasbol"})
        EXPECT_EQ(requestFor(word, "2026P4A_F.csv").downloadFailedText(),
                  QStringLiteral("Error en la descarga del archivo con faltas"))
            << word;
}

// changedSince is true when a stamp appears where there was none, or when the time, size or known
// contents differ. A stamp that disappears, two empty stamps, or contents that are unknown while
// time and size match do not count as a change.
TEST(ServerStamp, ChangedMeansAppearedOrAnotherTimeSizeOrContents) {
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0, 0), Qt::UTC);
    // The reference stamp: noon UTC, 100 bytes, contents "aaa".
    const ServerStamp loaded{noon, 100, "aaa"};
    struct Case {
        const char* name;
        ServerStamp now;
        ServerStamp earlier;
        bool changed;
    } cases[] = {
        {"igual", loaded, loaded, false},
        {"aparece", loaded, ServerStamp{}, true},
        {"desaparece", ServerStamp{}, loaded, false},
        {"ninguno", ServerStamp{}, ServerStamp{}, false},
        // The time of day alone would call this one older.
        {"otro dia a hora anterior", {noon.addDays(1).addSecs(-3600), 100, "aaa"}, loaded, true},
        {"otro segundo", {noon.addSecs(1), 100, "aaa"}, loaded, true},
        {"otro tamano", {noon, 101, "aaa"}, loaded, true},
        {"otro contenido en el mismo segundo", {noon, 100, "bbb"}, loaded, true},
        {"contenido desconocido", {noon, 100, {}}, loaded, false},
    };
    // Each case compares the full date-time rather than the time of day. The earlier hour on the
    // next day is therefore a change, and a single second's difference is too.
    for (const Case& c : cases)
        EXPECT_EQ(c.now.changedSince(c.earlier), c.changed) << c.name;
}

// isCentreCode wants exactly eight digits (seven, nine, a letter, "../" or a trailing slash fail).
// isGroupCode wants exactly three letters or digits. isAreaCode wants exactly two upper-case
// letters or digits. isPlainFileName rejects empty names, dot names, separators of either kind, a
// leading dot, spaces, non-ASCII characters and control characters.
TEST(ExchangePaths, NamesFromDataAreCheckedBeforeTheyBecomePaths) {
    EXPECT_TRUE(tz::exchange::isCentreCode(QStringLiteral("99000001")));
    for (const char* centre : {"9900001", "990000012", "9900000a", "../00001", "", "99000001/"})
        EXPECT_FALSE(tz::exchange::isCentreCode(QString::fromLatin1(centre))) << centre;
    EXPECT_TRUE(tz::exchange::isGroupCode(QStringLiteral("P3A")));
    EXPECT_TRUE(tz::exchange::isGroupCode(QStringLiteral("123")));
    for (const char* group : {"P3", "P3AB", "P/A", "P.A", "..", ""})
        EXPECT_FALSE(tz::exchange::isGroupCode(QString::fromLatin1(group))) << group;
    for (const char* area : {"CM", "MA", "I1", "PR", "GE", "CC", "ZZ", "LT", "42"})
        EXPECT_TRUE(tz::exchange::isAreaCode(QString::fromLatin1(area))) << area;
    for (const char* area : {"ma", "Ma", "..", "MA/", "", "M", "MAT", "M.", "M "})
        EXPECT_FALSE(tz::exchange::isAreaCode(QString::fromLatin1(area))) << area;
    for (const char* name : {"2023P3A1P3.csv", "INFOR_P6A.ABS", "PLAN_P3A.ABS", "2023P6AFP6_C.csv", "a-b.c"})
        EXPECT_TRUE(tz::exchange::isPlainFileName(QString::fromLatin1(name))) << name;
    for (const char* name : {"", ".", "..", "../x.csv", "a/b.csv", "a\\b.csv", ".oculto", "con espacio.csv",
                             "año.csv", "x\n.csv"})
        EXPECT_FALSE(tz::exchange::isPlainFileName(QString::fromLatin1(name))) << name;
    // Every character is allowed here, so a rejection at 101 characters can only come from the
    // length. The limit lies at or below 101.
    EXPECT_FALSE(tz::exchange::isPlainFileName(QString(101, u'a')));

    // ExchangeLocation applies the checks in its constructor and throws tz::Error when the centre,
    // the file name or the area fails. It never builds a path from them.
    EXPECT_THROW(ExchangeLocation(QStringLiteral("../99000"), QStringLiteral("x.csv")), tz::Error);
    EXPECT_THROW(ExchangeLocation(QStringLiteral("99000001"), QStringLiteral("../../x.csv")), tz::Error);
    EXPECT_THROW(
        ExchangeLocation(QStringLiteral("99000001"), QStringLiteral("x.csv"), QStringLiteral("../..")),
        tz::Error);
}

// The fixture supplies m_root (the server root) and m_home, and sets the folder that
// Folders::work() returns.
class ExchangeLocations : public tz::test::ExchangeTest {};

// The server folder is <root>/<centre>/ENV. The local copy goes into the work folder.
TEST_F(ExchangeLocations, ServerFoldersHangFromTheRootAndTheAreaFolderOnlyWhereTheKindSaysSo) {
    const QString env = m_root + QStringLiteral("/99000001/ENV");
    const ExchangeLocation plain(QStringLiteral("99000001"), QStringLiteral("2023P3A1P3.csv"));
    EXPECT_EQ(plain.serverFile(), env + QStringLiteral("/2023P3A1P3.csv"));
    EXPECT_EQ(plain.localFile(), tz::sys::Folders::work() + QStringLiteral("/2023P3A1P3.csv"));

    // A kind-1 request with area MA downloads from areas/MA under ENV.
    TransferRequest request = requestFor("notas", "2023P3A2P3MA.csv", "MA");
    EXPECT_EQ(request.location().serverFolder(), env + QStringLiteral("/areas/MA"))
        << "downloads use the area";
    request.upload = true;
    EXPECT_EQ(request.location().serverFolder(), env) << "uploads of kind 1 do not";
    // upload stays true through this loop, so it shows that the area kinds keep the areas/MA
    // folder for uploads as well.
    for (const char* word : {"notasimparte", "notasimpartesec"}) {
        request.word = QString::fromLatin1(word);
        EXPECT_EQ(request.location().serverFolder(), env + QStringLiteral("/areas/MA")) << word;
    }
}

// removeExchangeCopies removes .csv files in any letter case, and only at the top of the work
// folder. It leaves other extensions and subfolders alone. It returns bare file names.
TEST_F(ExchangeLocations, TheCsvCleanUpTouchesOnlyTheWorkFolder) {
    const QString work = tz::sys::Folders::work();
    const QString outside = m_home.filePath(QStringLiteral("fuera"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/sub")));
    for (const QString& path : {work + QStringLiteral("/2023P3A1P3.csv"), work + QStringLiteral("/MAYUS.CSV"),
                                work + QStringLiteral("/notas.txt"), work + QStringLiteral("/sub/otro.csv"),
                                outside + QStringLiteral("/ajeno.csv")}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // enlace.csv in the work folder is a link to a file outside it. The check at the end shows the
    // link is deleted and the target survives.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/ajeno.csv"), work + QStringLiteral("/enlace.csv")));

    QStringList removed = tz::exchange::removeExchangeCopies();
    // Sorted so the comparison does not depend on the order in which removal reports the files.
    removed.sort();
    EXPECT_EQ(removed, (QStringList{QStringLiteral("2023P3A1P3.csv"), QStringLiteral("MAYUS.CSV"),
                                    QStringLiteral("enlace.csv")}));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/notas.txt")));
    EXPECT_TRUE(QFile::exists(work + QStringLiteral("/sub/otro.csv")));
    EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/ajeno.csv"))) << "a link is removed, never followed";
}
