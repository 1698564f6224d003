/*
 * Keeps the school database as one named Qt connection. open() builds an in-memory SQLite
 * database, loads the reference tables and attaches the work file. importSchoolTables() then fills
 * it with the school tables read from the data folder's dBase files, passing each through an
 * optional text filter, and adds the lookup indexes. Every member reaches the database through the
 * connection name, so open() must come before an import.
 */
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

// The keys by which the program finds single rows of the large school tables: every merge of an
// exchange file looks up each of its lines, which without an index would scan the table once per line.
struct TableIndex {
    const char* table;
    const char* name;
    const char* columns;
};
// Entries are matched by exact table name, and the layout names are lower case, so these entries
// must be written in lower case to be found.
constexpr TableIndex kIndexes[] = {
    {"eval", "eval_clave", "numero, anno, curso, n_eval"},
    {"historia", "historia_alumno", "numero, anno"},
};

void createIndexes(const QSqlDatabase& db, const QString& tableName) {
    // A table with no entry here gets no index. The index is built once the table's rows are in.
    for (const TableIndex& index : kIndexes)
        if (tableName == QLatin1String(index.table))
            db::run(db, QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                            .arg(QLatin1String(index.name), db::checkedIdentifier(tableName),
                                 QLatin1String(index.columns)));
}

} // namespace

// A second open() closes the earlier connection first, so a run holds only one. On failure the
// local handle is dropped before close(), so no copy of the connection is held here while it is
// taken down, and the error goes on to the caller.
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
    // Adds the rows each import reports and counts the table. A file that cannot be read, or a
    // filter that throws, leaves this loop, so the tables after it are not imported. Without
    // Filters the filter pointer stays null.
    const auto import = [&](const TableLayout& layout, const QString& path) {
        dbf::Reader reader = dbf::Reader::open(path);
        const std::unique_ptr<db::TextFilter> filter =
            filters ? filters(layout.name, reader.fields()) : nullptr;
        result.rows += db::importRecords(db, reader, layout.name, filter.get());
        createIndexes(db, layout.name);
        ++result.tables;
    };
    for (const TableLayout& layout : schoolTableLayouts()) {
        const QString path = dbf::findTable(dataFolder, layout.file);
        // A missing school table still exists afterwards, empty and indexed, so SQL that reads it
        // finds it. It counts in `missing`, not in `tables`.
        if (path.isEmpty()) {
            db::createTable(db, layout.name, layout.fields);
            createIndexes(db, layout.name);
            result.missing.append(layout.file);
            continue;
        }
        import(layout, path);
    }
    for (const TableLayout& layout : optionalTableLayouts()) {
        const QString path = dbf::findTable(dataFolder, layout.file);
        if (path.isEmpty()) {
            // An optional table left by an earlier import is dropped, so the table is present only
            // when this folder held its file.
            db::run(db,
                    QStringLiteral("DROP TABLE IF EXISTS main.%1").arg(db::checkedIdentifier(layout.name)));
            result.absent.append(layout.file);
            continue;
        }
        import(layout, path);
    }
    return result;
}

} // namespace tz::data
