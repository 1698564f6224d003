/*
 * Turns a JSON description of variables, datasets and hidden pages into calls on a Report. load
 * reads the file once, checks that it holds a JSON object and keeps the raw bytes along with the
 * path. applyTo parses those bytes again and sets each variable and dataset. It also installs a
 * handler for the template's begin event that hides the pages listed. A dataset's rows come either
 * from inline JSON arrays or from a SQLite query. File names inside the JSON are resolved against
 * the JSON file's folder. Every failure is raised as tz::Error.
 */
#include "renderjob.h"

#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QUuid>

namespace {

// Never returns: it always throws. This lets callers use it as the last step of a check without
// writing a return after it.
[[noreturn]] void fail(const QString& path, const QString& what) {
    throw tz::Error(QStringLiteral("El fichero %1: %2.").arg(QDir::toNativeSeparators(path), what));
}

// An object with a "file" key is replaced by that file's bytes, read from the JSON file's folder.
// Any other value, including null and objects without "file", is converted by
// QJsonValue::toVariant.
QVariant valueOf(const QJsonValue& value, const QDir& folder) {
    if (value.isObject() && value.toObject().contains(QStringLiteral("file")))
        return tz::sys::readFile(folder.filePath(value.toObject().value(QStringLiteral("file")).toString()));
    return value.toVariant();
}

// The column names come from "columns". Each entry of "rows" must be an array, or the whole load
// fails. A missing "rows" gives an empty row set that still has the columns.
tz::report::RowSet inlineRows(const QJsonObject& spec, const QDir& folder, const QString& path) {
    QStringList columns;
    for (const QJsonValue& c : spec.value(QStringLiteral("columns")).toArray())
        columns.append(c.toString());
    tz::report::RowSet rows(columns);
    for (const QJsonValue& r : spec.value(QStringLiteral("rows")).toArray()) {
        if (!r.isArray())
            fail(path, QStringLiteral("cada fila es una lista de valores"));
        QVariantList values;
        for (const QJsonValue& v : r.toArray())
            values.append(valueOf(v, folder));
        rows.addRow(values);
    }
    return rows;
}

tz::report::RowSet sqlRows(const QJsonObject& spec, const QDir& folder) {
    // A fresh UUID names each connection, so datasets opened one after another never clash in Qt's
    // global connection registry.
    const QString connection = QUuid::createUuid().toString();
    tz::report::RowSet rows;
    {
        // The inner block makes sure this handle is destroyed before removeDatabase runs. Qt warns
        // and keeps the connection if it is removed while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(folder.filePath(spec.value(QStringLiteral("sqlite")).toString()));
        // The database is opened read-only, so a query in the JSON cannot change the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            throw tz::Error(QStringLiteral("No se puede abrir la base de datos %1.").arg(db.databaseName()));
        // "bind" is a JSON array whose values are handed to fromSql in order as the query's
        // parameters. For example, ["P3"] fills the single "?".
        rows = tz::report::RowSet::fromSql(db, spec.value(QStringLiteral("query")).toString(),
                                           spec.value(QStringLiteral("bind")).toArray().toVariantList());
    }
    QSqlDatabase::removeDatabase(connection);
    return rows;
}

} // namespace

RenderJob RenderJob::load(const QString& jsonPath) {
    RenderJob job;
    job.m_path = jsonPath;
    job.m_json = tz::sys::readFile(jsonPath);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(job.m_json, &error);
    // The check rejects both text that fails to parse and valid JSON whose top level is not an
    // object, such as an array. The parser's message is included in the error.
    if (document.isNull() || !document.isObject())
        fail(jsonPath, QStringLiteral("no es un objeto JSON (%1)").arg(error.errorString()));
    return job;
}

void RenderJob::applyTo(tz::report::Report& report) const {
    // The bytes here were already checked by load, or are the default "{}", so a parse failure is
    // not expected at this point.
    const QJsonObject root = QJsonDocument::fromJson(m_json).object();
    // With the default path "./valores.json", relative files are looked up in the current folder.
    const QDir folder = QFileInfo(m_path).dir();
    const QJsonObject variables = root.value(QStringLiteral("variables")).toObject();
    for (auto it = variables.begin(); it != variables.end(); ++it)
        report.setVariable(it.key(), it.value().toVariant());
    const QJsonObject datasets = root.value(QStringLiteral("datasets")).toObject();
    for (auto it = datasets.begin(); it != datasets.end(); ++it) {
        const QJsonObject spec = it.value().toObject();
        // The presence of a "sqlite" key alone decides between a database query and inline rows.
        report.setDataset(it.key(), spec.contains(QStringLiteral("sqlite"))
                                        ? sqlRows(spec, folder)
                                        : inlineRows(spec, folder, m_path));
    }
    // The renderer answers the template's report-begin event itself: it hides the pages listed.
    const QJsonArray hidden = root.value(QStringLiteral("hidePages")).toArray();
    const QString event = report.reportTemplate().onBegin;
    // Without a begin event there is nowhere to hide pages, so asking for it is an error rather
    // than being silently ignored.
    if (!hidden.isEmpty() && event.isEmpty())
        fail(m_path, QStringLiteral("hidePages necesita una plantilla con onBegin"));
    if (!event.isEmpty()) {
        // The handler is installed whenever the template has a begin event, even if no pages are
        // to be hidden. The list is captured by value because the handler is called after applyTo
        // has returned.
        report.setEventHandler(event, [hidden](tz::report::ReportEvent& e) {
            for (const QJsonValue& page : hidden) {
                // A number is passed as an int and a string as a page name. The two overloads of
                // setPageVisible tell them apart.
                if (page.isDouble())
                    e.setPageVisible(page.toInt(), false);
                else
                    e.setPageVisible(page.toString(), false);
            }
        });
    }
}
