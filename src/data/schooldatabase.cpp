#include "schooldatabase.h"

#include "platform/db/database.h"
#include "referencetables.h"
#include "schooltables.h"
#include "worktables.h"

#include <QDir>

namespace tz::data {

namespace {

QString connectionName() {
    return QString::fromLatin1(SchoolDatabase::kConnection);
}

} // namespace

QSqlDatabase SchoolDatabase::open(const QString& dataFolder) {
    if (isOpen())
        close();
    QSqlDatabase db = db::openInMemory(connectionName());
    try {
        loadReferenceTables(db);
        WorkTables::attach(db, QDir(dataFolder).filePath(QString::fromLatin1(kWorkFile)));
    } catch (...) {
        db = QSqlDatabase();
        close();
        throw;
    }
    return db;
}

QSqlDatabase SchoolDatabase::database() {
    return QSqlDatabase::database(connectionName(), false);
}

bool SchoolDatabase::isOpen() {
    return QSqlDatabase::contains(connectionName()) && database().isOpen();
}

void SchoolDatabase::close() {
    if (QSqlDatabase::contains(connectionName()))
        db::close(connectionName());
}

SchoolDatabase::ImportResult SchoolDatabase::importSchoolTables(const QString& dataFolder,
                                                                const Filters& filters) {
    const QSqlDatabase db = database();
    ImportResult result;
    for (const TableLayout& layout : schoolTableLayouts()) {
        const QString path = dbf::findTable(dataFolder, layout.file);
        if (path.isEmpty()) {
            db::createTable(db, layout.name, layout.fields);
            result.missing.append(layout.file);
            continue;
        }
        dbf::Reader reader = dbf::Reader::open(path);
        const std::unique_ptr<db::TextFilter> filter =
            filters ? filters(layout.name, reader.fields()) : nullptr;
        result.rows += db::importRecords(db, reader, layout.name, filter.get());
        ++result.tables;
    }
    return result;
}

} // namespace tz::data
