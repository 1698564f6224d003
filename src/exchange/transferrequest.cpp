/*
 * Maps a request's operation word to one row of a fixed table, which holds its kind code, its
 * status lines, how a lost connection is reported, whether the server stamp is passed on, whether
 * uploads go to the area folder, where the group code sits in the file name, and its
 * failed-download text. Each TransferRequest accessor looks its row up again through kindRow() and
 * fills the "{g}" and "{a}" placeholders. reportNoConnection() and reportOutcome() turn a result
 * into calls on the caller's TransferStatus callbacks, and they skip any callback left empty.
 */
#include "transferrequest.h"

#include <algorithm>
#include <array>
#include <QStringView>

namespace tz::exchange {

namespace {

// The status lines of one kind of file. "{g}" stands for the group code in the file name, "{a}" for
// " del área " + area when an area is set. An empty line is one the kind does not write.
struct OutcomeLines {
    // Used for TransferOutcome::Downloaded, and the three fields below for NotOnServer, Uploaded
    // and a failed upload, in that order.
    QStringView downloaded;
    QStringView notFound;
    QStringView uploaded;
    QStringView uploadFailed;
};

constexpr OutcomeLines kGrades{
    u"Descarga correcta del archivo de notas.", u"No se encuentra el archivo de notas de {g}, no se descarga",
    u"Notas enviadas correctamente al servidor", u"Error al enviar notas al servidor"};
// Differs from kGrades only in the downloaded line, which has no closing full stop.
constexpr OutcomeLines kPreSchoolGrades{
    u"Descarga correcta del archivo de notas", u"No se encuentra el archivo de notas de {g}, no se descarga",
    u"Notas enviadas correctamente al servidor", u"Error al enviar notas al servidor"};
constexpr OutcomeLines kAreaGrades{u"Descarga correcta del archivo de notas{a}",
                                   u"No se encuentra el archivo de notas de {g}{a}, no se descarga",
                                   u"Notas{a} enviadas correctamente al servidor",
                                   u"Error al enviar notas{a} al servidor"};
constexpr OutcomeLines kObservations{u"Descarga correcta del archivo con observaciones",
                                     u"No se encuentra el archivo con observaciones de {g}, no se descarga",
                                     u"Observaciones enviadas correctamente al servidor",
                                     u"Error al enviar observaciones al servidor"};
constexpr OutcomeLines kAbsences{u"Descarga correcta del archivo con faltas",
                                 u"No se encuentra el archivo con faltas de {g}, no se descarga",
                                 u"Faltas enviadas correctamente al servidor",
                                 u"Error al enviar faltas al servidor"};
constexpr OutcomeLines kFinalReport{u"Descarga correcta del archivo de informe final",
                                    u"No se encuentra el archivo de informe final de {g}, no se descarga",
                                    u"Informe final enviado correctamente al servidor",
                                    u"Error al enviar el informe final al servidor"};
// Downloads only: the two upload lines are empty, so an upload of this kind writes no status line.
constexpr OutcomeLines kCompetencesDownload{
    u"Descarga correcta del archivo de competencias básicas de primaria",
    u"No se encuentra el archivo de competencias básicas de primaria de {g}, no se descarga",
    {},
    {}};
// Reuses the download lines of kCompetencesDownload and adds upload lines.
constexpr OutcomeLines kCompetences{kCompetencesDownload.downloaded, kCompetencesDownload.notFound,
                                    u"Competencias de primaria enviadas correctamente al servidor",
                                    u"Error al enviar competencias de primaria al servidor"};
constexpr OutcomeLines kHonours{
    u"Descarga correcta del archivo de menciones honoríficas de primaria",
    u"No se encuentra el archivo de menciones honoríficas de primaria de {g}, no se descarga",
    u"Menciones honoríficas de primaria enviadas correctamente al servidor",
    u"Error al enviar menciones honoríficas de primaria al servidor"};
constexpr OutcomeLines kPlans{
    u"Descarga correcta del archivo de planes.", u"No se encuentra el archivo de planes, no se descarga",
    u"Planes enviados correctamente al servidor", u"Error al enviar los planes al servidor"};
// All four lines are empty: reportOutcome() writes no line for these kinds, whatever the outcome.
constexpr OutcomeLines kNoLines{};

constexpr QStringView kGradesDownloadFailed = u"Error en la descarga del archivo de notas";
// The absence register and the report cards fetch the absence file: the message names it.
constexpr QStringView kAbsencesDownloadFailed = u"Error en la descarga del archivo con faltas";

using enum ConnectionReport;

// Everything that depends on the operation word. A new kind of transfer is one more row.
struct TransferKind {
    // Matched exactly against TransferRequest::word.
    QStringView word;
    // The code returned by kindOf(); several words share a code, such as "notas" and "notas6".
    QStringView kind;
    OutcomeLines lines;
    ConnectionReport connectionReport;
    bool reportsServerStamp = false;  // a download hands the server copy's stamp to the caller
    bool uploadsToAreaFolder = false; // an upload with an area goes to the area's folder
    int groupAt = 4;                  // where the group code starts in the file name
    // The message box of a failed download, before the area.
    QStringView downloadFailed = kGradesDownloadFailed;
};

// Rows are initialised by position: word, kind, lines, connection report, stamp, area folder,
// group offset, failed-download text. To set a later field, a row must also spell out the defaults
// before it, as the "faltas" and "faltasbol" rows do. Only the first row with a given word can
// ever be found.
constexpr std::array kKinds{
    TransferKind{u"notas", u"1", kGrades, LineAndFlag, true},
    TransferKind{u"notas6", u"1b", kGrades, LineAndFlag, true},
    TransferKind{u"principal", u"2", kNoLines, Nothing},
    TransferKind{u"observaciones", u"3", kObservations, LineAndFlag},
    TransferKind{u"globalobservaciones", u"4", kNoLines, Nothing},
    TransferKind{u"faltas", u"5", kAbsences, LineAndFlag, false, false, 4, kAbsencesDownloadFailed},
    TransferKind{u"globalfaltas", u"6", kNoLines, Nothing},
    TransferKind{u"evainfftp", u"7", kPreSchoolGrades, LineAndFlag},
    TransferKind{u"globalinfftp", u"8", kNoLines, Nothing},
    TransferKind{u"observinf", u"9", kObservations, LineAndFlag},
    TransferKind{u"globalobservacionesinf", u"10", kNoLines, Nothing},
    // Its files are named "INFOR_" + group.
    TransferKind{u"finetapa", u"11", kFinalReport, LineOnly, false, false, 6},
    TransferKind{u"imprefinetapa", u"11b", kCompetencesDownload, LineOnly},
    TransferKind{u"expediente", u"12", kNoLines, Nothing},
    TransferKind{u"expedientei", u"13", kNoLines, Nothing},
    TransferKind{u"evapri", u"14", kNoLines, Nothing},
    TransferKind{u"observfal", u"15", kNoLines, Nothing},
    TransferKind{u"evainf", u"16", kNoLines, Nothing},
    TransferKind{u"observacionesinf", u"17", kNoLines, Nothing},
    TransferKind{u"faltasbol", u"18", kNoLines, FlagOnly, false, false, 4, kAbsencesDownloadFailed},
    TransferKind{u"competeso", u"19", kCompetences, LineAndFlag},
    TransferKind{u"menciones", u"20", kHonours, LineAndFlag},
    TransferKind{u"notasimparte", u"21", kAreaGrades, LineAndFlag, false, true},
    TransferKind{u"notasimpartesec", u"22", kAreaGrades, LineAndFlag, false, true},
    TransferKind{u"observasec", u"23", kObservations, LineAndFlag},
    TransferKind{u"planeslomloe", u"24", kPlans, LineOnly, true},
};

// Any other word, the empty one too: kind 1 without the stamp, which only the named words report.
constexpr TransferKind kOtherWord{{}, u"1", kGrades, LineAndFlag};

// Words are compared exactly, letter case included.
const TransferKind& kindRow(const QString& word) {
    // A linear search that runs again on every accessor call; the table is small enough for this.
    const auto row =
        std::find_if(kKinds.begin(), kKinds.end(), [&word](const TransferKind& k) { return k.word == word; });
    return row == kKinds.end() ? kOtherWord : *row;
}

// "{a}" is replaced before "{g}". A pattern with no placeholders comes back unchanged, and an
// empty pattern gives an empty text, which reportOutcome() then skips. Example:
// kAreaGrades.uploaded with area "Lengua" gives "Notas del área Lengua enviadas correctamente al
// servidor".
QString filled(QStringView pattern, const TransferRequest& request) {
    QString text = pattern.toString();
    text.replace(QLatin1String("{a}"), request.areaSuffix());
    text.replace(QLatin1String("{g}"), request.groupInName());
    return text;
}

} // namespace

QString TransferRequest::kindOf(const QString& word) {
    return kindRow(word).kind.toString();
}

ExchangeLocation TransferRequest::location(const QString& localFolder) const {
    // A download always uses the area folder when an area is set. An upload uses it only for rows
    // marked uploadsToAreaFolder: "notasimparte" does, while a "notas" upload drops the area and
    // goes to the centre's folder.
    const bool areaFolder = !upload || kindRow(word).uploadsToAreaFolder;
    return ExchangeLocation(centre, fileName, areaFolder ? area : QString(), localFolder);
}

QString TransferRequest::groupInName() const {
    // Takes three characters from groupAt on. For "finetapa" (groupAt 6), "INFOR_3AB" gives "3AB".
    // A shorter name gives fewer characters, or an empty text.
    return fileName.mid(kindRow(word).groupAt, 3);
}

QString TransferRequest::areaSuffix() const {
    // Blank or whitespace-only areas give an empty suffix, so "{a}" disappears from the line.
    const QString a = area.trimmed();
    return a.isEmpty() ? QString() : QStringLiteral(" del área ") + a;
}

QString TransferRequest::downloadedLine() const {
    return filled(kindRow(word).lines.downloaded, *this);
}

QString TransferRequest::notFoundLine() const {
    return filled(kindRow(word).lines.notFound, *this);
}

QString TransferRequest::uploadedLine() const {
    return filled(kindRow(word).lines.uploaded, *this);
}

QString TransferRequest::uploadFailedLine() const {
    return filled(kindRow(word).lines.uploadFailed, *this);
}

// Example: "faltas" with area "X" gives "Error en la descarga del archivo con faltas del área X";
// words without their own text use the grades message.
QString TransferRequest::downloadFailedText() const {
    return kindRow(word).downloadFailed.toString() + areaSuffix();
}

ConnectionReport TransferRequest::connectionReport() const {
    return kindRow(word).connectionReport;
}

bool TransferRequest::reportsServerStamp() const {
    return kindRow(word).reportsServerStamp;
}

bool TransferRequest::uploadsToAreaFolder() const {
    return kindRow(word).uploadsToAreaFolder;
}

// LineAndFlag writes the line and clears the connected flag, LineOnly only writes the line,
// FlagOnly only clears the flag, and Nothing does neither.
void reportNoConnection(const TransferRequest& request, const TransferStatus& status) {
    const ConnectionReport report = request.connectionReport();
    if ((report == ConnectionReport::LineAndFlag || report == ConnectionReport::LineOnly) && status.addLine)
        status.addLine(QStringLiteral("No hay conexión a Internet"));
    if ((report == ConnectionReport::LineAndFlag || report == ConnectionReport::FlagOnly) &&
        status.setConnected)
        status.setConnected(false);
}

void reportOutcome(const TransferRequest& request, const TransferResult& result,
                   const TransferStatus& status) {
    // Keeps empty table entries and a missing addLine callback from producing calls.
    const auto line = [&status](const QString& text) {
        if (!text.isEmpty() && status.addLine)
            status.addLine(text);
    };
    switch (result.outcome) {
    case TransferOutcome::NoConnection:
        reportNoConnection(request, status);
        break;
    case TransferOutcome::Downloaded:
        // The stamp is handed over before the status line, and only for rows marked
        // reportsServerStamp; kOtherWord never hands it over.
        if (request.reportsServerStamp() && status.setServerStamp)
            status.setServerStamp(result.stamp);
        line(request.downloadedLine());
        break;
    case TransferOutcome::NotOnServer:
        line(request.notFoundLine());
        break;
    case TransferOutcome::Uploaded:
        line(request.uploadedLine());
        break;
    // A failed download writes no line here; only failed uploads get the row's uploadFailed text,
    // when the row has one.
    case TransferOutcome::Failed:
        if (request.upload)
            line(request.uploadFailedLine());
        break;
    // Found answers an existence check rather than a transfer, so it reports nothing.
    case TransferOutcome::Found:
        break;
    }
}

} // namespace tz::exchange
