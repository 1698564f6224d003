#pragma once

#include "platform/dbf/dbf.h"

#include <functional>
#include <memory>
#include <QSqlDatabase>
#include <QStringList>

namespace tz::db {
class TextFilter;
}

namespace tz::data {

// The school database: one in-memory SQLite database that holds, for the run, the school tables
// imported from the data folder, the reference tables shipped with the program and, attached as
// "trabajo", the work tables kept in a file of the data folder. All the program's SQL runs on it.
// The tables that come from the server last one run, as the downloaded files did.
class SchoolDatabase {
public:
    // Qt connection name of the school database.
    static constexpr auto kConnection = "ESCUELA";
    // File of the work tables in the data folder.
    static constexpr auto kWorkFile = "trabajo.sqlite";

    // Opens the database with the reference tables loaded and the work tables attached (created
    // when missing). Throws tz::Error naming what failed.
    static QSqlDatabase open(const QString& dataFolder);
    static QSqlDatabase database();
    static bool isOpen();
    static void close();

    // Gives, for each school table about to be imported, the filter its texts pass through on their
    // way into the database (none: they go in as they are), so that the caller can turn enciphered
    // values into plain ones in memory.
    using Filters = std::function<std::unique_ptr<db::TextFilter>(const QString& tableName,
                                                                  const QList<dbf::Field>& fields)>;

    struct ImportResult {
        int tables = 0;
        qint64 rows = 0;
        QStringList missing; // school tables that the data folder did not hold (imported empty)
        QStringList absent;  // optional tables that it did not hold (left out of the database)
    };

    // Imports every school table of the data folder (replacing what the database held), each under
    // its lower-case name, straight from the file's records into the database. A table missing from
    // the folder is created empty from its layout. The optional tables (optionalTableLayouts()) are
    // imported the same way when the folder holds them, and are not in the database when it does not.
    // A table that fails (a damaged file, its filter throwing) is left as it was, and the tables after
    // it are not imported.
    static ImportResult importSchoolTables(const QString& dataFolder, const Filters& filters = {});
};

} // namespace tz::data
