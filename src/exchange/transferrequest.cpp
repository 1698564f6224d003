#include "transferrequest.h"

#include <QHash>

namespace tz::exchange {

namespace {

const QHash<QString, QString>& kinds() {
    static const QHash<QString, QString> table{
        {QStringLiteral("notas"), QStringLiteral("1")},
        {QStringLiteral("notas6"), QStringLiteral("1b")},
        {QStringLiteral("principal"), QStringLiteral("2")},
        {QStringLiteral("observaciones"), QStringLiteral("3")},
        {QStringLiteral("globalobservaciones"), QStringLiteral("4")},
        {QStringLiteral("faltas"), QStringLiteral("5")},
        {QStringLiteral("globalfaltas"), QStringLiteral("6")},
        {QStringLiteral("evainfftp"), QStringLiteral("7")},
        {QStringLiteral("globalinfftp"), QStringLiteral("8")},
        {QStringLiteral("observinf"), QStringLiteral("9")},
        {QStringLiteral("globalobservacionesinf"), QStringLiteral("10")},
        {QStringLiteral("finetapa"), QStringLiteral("11")},
        {QStringLiteral("imprefinetapa"), QStringLiteral("11b")},
        {QStringLiteral("expediente"), QStringLiteral("12")},
        {QStringLiteral("expedientei"), QStringLiteral("13")},
        {QStringLiteral("evapri"), QStringLiteral("14")},
        {QStringLiteral("observfal"), QStringLiteral("15")},
        {QStringLiteral("evainf"), QStringLiteral("16")},
        {QStringLiteral("observacionesinf"), QStringLiteral("17")},
        {QStringLiteral("faltasbol"), QStringLiteral("18")},
        {QStringLiteral("competeso"), QStringLiteral("19")},
        {QStringLiteral("menciones"), QStringLiteral("20")},
        {QStringLiteral("notasimparte"), QStringLiteral("21")},
        {QStringLiteral("notasimpartesec"), QStringLiteral("22")},
        {QStringLiteral("observasec"), QStringLiteral("23")},
        {QStringLiteral("planeslomloe"), QStringLiteral("24")},
    };
    return table;
}

bool isOneOf(const QString& kind, std::initializer_list<const char*> list) {
    for (const char* k : list)
        if (kind == QLatin1String(k))
            return true;
    return false;
}

} // namespace

QString TransferRequest::kindOf(const QString& word) {
    return kinds().value(word, QStringLiteral("1"));
}

ExchangeLocation TransferRequest::location(const QString& localFolder) const {
    const QString k = kind();
    const bool areaFolder = !upload || k == QLatin1String("21") || k == QLatin1String("22");
    return ExchangeLocation(centre, fileName, areaFolder ? area : QString(), localFolder);
}

QString TransferRequest::groupInName() const {
    return fileName.mid(kind() == QLatin1String("11") ? 6 : 4, 3);
}

QString TransferRequest::areaSuffix() const {
    const QString a = area.trimmed();
    return a.isEmpty() ? QString() : QStringLiteral(" del área ") + a;
}

QString TransferRequest::downloadedLine() const {
    const QString k = kind();
    if (isOneOf(k, {"1", "1b"}))
        return QStringLiteral("Descarga correcta del archivo de notas.");
    if (isOneOf(k, {"3", "9", "23"}))
        return QStringLiteral("Descarga correcta del archivo con observaciones");
    if (k == QLatin1String("5"))
        return QStringLiteral("Descarga correcta del archivo con faltas");
    if (k == QLatin1String("7"))
        return QStringLiteral("Descarga correcta del archivo de notas");
    if (k == QLatin1String("11"))
        return QStringLiteral("Descarga correcta del archivo de informe final");
    if (isOneOf(k, {"11b", "19"}))
        return QStringLiteral("Descarga correcta del archivo de competencias básicas de primaria");
    if (k == QLatin1String("20"))
        return QStringLiteral("Descarga correcta del archivo de menciones honoríficas de primaria");
    if (isOneOf(k, {"21", "22"}))
        return QStringLiteral("Descarga correcta del archivo de notas") + areaSuffix();
    if (k == QLatin1String("24"))
        return QStringLiteral("Descarga correcta del archivo de planes.");
    return {};
}

QString TransferRequest::notFoundLine() const {
    const QString k = kind();
    const QString g = groupInName();
    const QString tail = QStringLiteral(", no se descarga");
    if (isOneOf(k, {"1", "1b", "7"}))
        return QStringLiteral("No se encuentra el archivo de notas de ") + g + tail;
    if (isOneOf(k, {"3", "9", "23"}))
        return QStringLiteral("No se encuentra el archivo con observaciones de ") + g + tail;
    if (k == QLatin1String("5"))
        return QStringLiteral("No se encuentra el archivo con faltas de ") + g + tail;
    if (k == QLatin1String("11"))
        return QStringLiteral("No se encuentra el archivo de informe final de ") + g + tail;
    if (isOneOf(k, {"11b", "19"}))
        return QStringLiteral("No se encuentra el archivo de competencias básicas de primaria de ") + g +
               tail;
    if (k == QLatin1String("20"))
        return QStringLiteral("No se encuentra el archivo de menciones honoríficas de primaria de ") + g +
               tail;
    if (isOneOf(k, {"21", "22"}))
        return QStringLiteral("No se encuentra el archivo de notas de ") + g + areaSuffix() + tail;
    if (k == QLatin1String("24"))
        return QStringLiteral("No se encuentra el archivo de planes, no se descarga");
    return {};
}

QString TransferRequest::uploadedLine() const {
    const QString k = kind();
    if (isOneOf(k, {"1", "1b", "7"}))
        return QStringLiteral("Notas enviadas correctamente al servidor");
    if (isOneOf(k, {"3", "9", "23"}))
        return QStringLiteral("Observaciones enviadas correctamente al servidor");
    if (k == QLatin1String("5"))
        return QStringLiteral("Faltas enviadas correctamente al servidor");
    if (k == QLatin1String("11"))
        return QStringLiteral("Informe final enviado correctamente al servidor");
    if (k == QLatin1String("19"))
        return QStringLiteral("Competencias de primaria enviadas correctamente al servidor");
    if (k == QLatin1String("20"))
        return QStringLiteral("Menciones honoríficas de primaria enviadas correctamente al servidor");
    if (isOneOf(k, {"21", "22"}))
        return QStringLiteral("Notas") + areaSuffix() + QStringLiteral(" enviadas correctamente al servidor");
    if (k == QLatin1String("24"))
        return QStringLiteral("Planes enviados correctamente al servidor");
    return {};
}

QString TransferRequest::uploadFailedLine() const {
    const QString k = kind();
    if (isOneOf(k, {"1", "1b", "7"}))
        return QStringLiteral("Error al enviar notas al servidor");
    if (isOneOf(k, {"3", "9", "23"}))
        return QStringLiteral("Error al enviar observaciones al servidor");
    if (k == QLatin1String("5"))
        return QStringLiteral("Error al enviar faltas al servidor");
    if (k == QLatin1String("11"))
        return QStringLiteral("Error al enviar el informe final al servidor");
    if (k == QLatin1String("19"))
        return QStringLiteral("Error al enviar competencias de primaria al servidor");
    if (k == QLatin1String("20"))
        return QStringLiteral("Error al enviar menciones honoríficas de primaria al servidor");
    if (isOneOf(k, {"21", "22"}))
        return QStringLiteral("Error al enviar notas") + areaSuffix() + QStringLiteral(" al servidor");
    if (k == QLatin1String("24"))
        return QStringLiteral("Error al enviar los planes al servidor");
    return {};
}

QString TransferRequest::downloadFailedText() const {
    return QStringLiteral("Error en la descarga del archivo de notas") + areaSuffix();
}

ConnectionReport TransferRequest::connectionReport() const {
    const QString k = kind();
    if (isOneOf(k, {"1", "1b", "3", "5", "7", "9", "19", "20", "21", "22", "23"}))
        return ConnectionReport::LineAndFlag;
    if (isOneOf(k, {"11", "11b", "24"}))
        return ConnectionReport::LineOnly;
    if (k == QLatin1String("18"))
        return ConnectionReport::FlagOnly;
    return ConnectionReport::Nothing;
}

bool TransferRequest::reportsServerStamp() const {
    return word == QLatin1String("notas") || word == QLatin1String("notas6") ||
           word == QLatin1String("planeslomloe");
}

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
    const auto line = [&status](const QString& text) {
        if (!text.isEmpty() && status.addLine)
            status.addLine(text);
    };
    switch (result.outcome) {
    case TransferOutcome::NoConnection:
        reportNoConnection(request, status);
        break;
    case TransferOutcome::Downloaded:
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
    case TransferOutcome::Failed:
        if (request.upload)
            line(request.uploadFailedLine());
        break;
    case TransferOutcome::Found:
        break;
    }
}

} // namespace tz::exchange
