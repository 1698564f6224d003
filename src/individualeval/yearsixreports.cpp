/*
 * Moves year-6 report data between the school database, per-group report files and the school-wide
 * report file. sixthGroups lists the groups to offer. exportGroup builds a group file under a
 * scratch name, fills its alumnos table in one transaction and renames the file into place.
 * importGroupFile attaches the group file to the school-wide file under the schema name "grupo"
 * and copies the tables from importedTables with INSERT OR REPLACE ... SELECT in one transaction,
 * then detaches it. Each file is reached through its own uniquely named connection, which closes
 * when its FileConnection goes out of scope.
 */
#include "yearsixreports.h"

#include "data/appsettings.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/error.h"
#include "stagereports/groupreportfile.h"

#include <cstdio>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QUuid>

namespace tz::individualeval {

using tz::db::run;

namespace {

// A connection of its own to one report file (kept enciphered), closed however the work ends.
class FileConnection {
public:
    // The random suffix makes each connection name distinct, so the school-wide file and a group
    // file can be open at once, and two exports can run at once, without their names clashing.
    explicit FileConnection(const QString& path)
        : m_name(QStringLiteral("infor6-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          m_db(tz::db::EncryptedDatabase::open(path, tz::data::settings::databasePassword(), m_name)) {}
    // The handle is dropped first, so no QSqlDatabase still refers to the connection when
    // tz::db::close removes it.
    ~FileConnection() {
        m_db = QSqlDatabase();
        tz::db::close(m_name);
    }
    // Copying is refused because each copy's destructor would close and remove the same connection
    // name.
    FileConnection(const FileConnection&) = delete;
    FileConnection& operator=(const FileConnection&) = delete;
    const QSqlDatabase& db() const { return m_db; }

private:
    // Declared before m_db because members initialise in declaration order, and m_db's initialiser
    // reads m_name.
    QString m_name;
    QSqlDatabase m_db;
};

struct ImportedTable {
    const char* table;
    QStringList columns;
    const char* extra = ""; // a further condition on the group file's rows
};

// The order here is the order in which tables are copied. aprendicali takes numero, anno and curso
// plus the area columns, and only rows whose curso is 'P6'.
QList<ImportedTable> importedTables() {
    QStringList aprendicali{QStringLiteral("numero"), QStringLiteral("anno"), QStringLiteral("curso")};
    aprendicali.append(tz::stagereports::areaColumns());
    return {
        {"alumnos",
         {QStringLiteral("numero"), QStringLiteral("anno"), QStringLiteral("alu"), QStringLiteral("idio1"),
          QStringLiteral("idio2"), QStringLiteral("reli"), QStringLiteral("curso"), QStringLiteral("grupo")}},
        {"atenduca",
         {QStringLiteral("numero"), QStringLiteral("anno"), QStringLiteral("codi"),
          QStringLiteral("observa")}},
        {"medidasyorga",
         {QStringLiteral("numero"), QStringLiteral("anno"), QStringLiteral("numedi"), QStringLiteral("tipo"),
          QStringLiteral("cursos"), QStringLiteral("observa")}},
        {"aprendicali", aprendicali, " AND curso = 'P6'"},
        {"Evaindi_infor", {QStringLiteral("numero"), QStringLiteral("anno"), QStringLiteral("infor")}},
        {"medipropuesta", {QStringLiteral("numero"), QStringLiteral("anno"), QStringLiteral("texto")}},
    };
}

} // namespace

// The tutor is taken from the first matching row of grupos whose anno is the first four characters
// of schoolYear, while historia is matched on the whole schoolYear. A group with no tutor row gets
// an empty name, and a missing surname or first name leaves its place blank.
QList<SixthGroup> sixthGroups(const QSqlDatabase& school, const QString& schoolYear) {
    QSqlQuery q =
        run(school,
            QStringLiteral(
                "SELECT g.grupo, coalesce((SELECT coalesce(p.ape1, '') || ' ' || coalesce(p.ape2, '') || "
                "', ' || coalesce(p.nomb, '') FROM grupos t JOIN profesores p ON p.dni = t.dni "
                "WHERE t.clave = g.grupo AND t.anno = ? LIMIT 1), '') FROM (SELECT DISTINCT grupo "
                "FROM historia WHERE anno = ? AND substr(grupo, 1, 2) = 'P6' AND estado IN ('A', 'F')) g "
                "ORDER BY g.grupo"),
            {schoolYear.left(4), schoolYear});
    QList<SixthGroup> out;
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString()});
    return out;
}

// Trailing slashes are removed first so that the chop takes the folder name's last four
// characters. For example, "D:\Escuela\DAT1\" becomes "D:/Escuela/DAT1", then "D:/Escuela/", then
// "D:/Escuela/inforetapa6". A path of four characters or fewer leaves just "inforetapa6".
QString exportFolder(const QString& dataFolder) {
    QString base = QDir::fromNativeSeparators(dataFolder);
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    base.chop(4);
    return base + QStringLiteral("inforetapa6");
}

QString exportGroup(const QSqlDatabase& school, const QString& schoolYear, const QString& grupo,
                    const QString& folder) {
    const QString name = tz::stagereports::groupFileName(grupo);
    if (!QDir().mkpath(folder))
        throw tz::Error(QStringLiteral("Existe un problema con la base de datos y no podemos continuar"));
    // Built under a name of its own and put in place whole.
    const QString building = QDir(folder).filePath(QStringLiteral("INFOR6VACIA.ABS"));
    // An older scratch file is removed so that createSchema starts from an empty file.
    QFile::remove(building);
    {
        FileConnection file(building);
        tz::stagereports::createSchema(file.db(), building);
        QSqlQuery students = run(
            school,
            QStringLiteral("SELECT h.numero, coalesce(a.ape1, '') || ' ' || coalesce(a.ape2, '') || ', ' || "
                           "coalesce(a.nomb, ''), h.curso, h.grupo, h.idio1, h.idio2, h.reli FROM historia h "
                           "JOIN alumnos a ON a.numero = h.numero WHERE h.anno = ? AND h.curso = 'P6' AND "
                           "h.grupo = ? AND h.estado IN ('A', 'F')"),
            {schoolYear, grupo});
        // All the inserts commit together; an exception before commit rolls them back when
        // transaction is destroyed. anno is stored as the first four characters of schoolYear.
        tz::db::Transaction transaction(file.db());
        while (students.next())
            run(file.db(),
                QStringLiteral(
                    "INSERT OR REPLACE INTO alumnos (numero, anno, alu, curso, grupo, idio1, idio2, "
                    "reli) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {students.value(0), schoolYear.left(4), students.value(1), students.value(2),
                 students.value(3), students.value(4), students.value(5), students.value(6)});
        transaction.commit();
    }
    const QString target = QDir(folder).filePath(name);
    if (std::rename(QFile::encodeName(building).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(building);
        throw tz::Error(
            QStringLiteral("No se puede crear el archivo %1.").arg(QDir::toNativeSeparators(target)));
    }
    return target;
}

int importGroupFile(const QString& groupFile, const QString& schoolWide, const QString& anno,
                    const std::function<void(int)>& step) {
    // isFile is false for a folder as well as for a missing path.
    if (!QFileInfo(groupFile).isFile())
        throw tz::Error(QStringLiteral("No se encuentra el archivo %1: no se ha importado nada.")
                            .arg(QDir::toNativeSeparators(groupFile)));
    // step may be empty, so every report goes through this check.
    const auto tell = [&step](int n) {
        if (step)
            step(n);
    };
    tell(1);
    FileConnection target(schoolWide);
    tz::stagereports::createSchema(target.db(), schoolWide);
    int copied = 0;
    // The group file is read in memory, as it is (enciphered, or plain from an older version: a file
    // chosen to import is never changed).
    try {
        // A failure here leaves the school-wide file's rows untouched, because nothing has been
        // copied yet.
        tz::db::EncryptedDatabase::attach(target.db(), QStringLiteral("grupo"), groupFile,
                                          tz::data::settings::databasePassword());
    } catch (const tz::Error& error) {
        throw tz::Error(QStringLiteral("El archivo %1 no es un archivo de informes válido: %2")
                            .arg(QDir::toNativeSeparators(groupFile), error.message()));
    }
    try {
        // The transaction lives inside the try, so on an error it rolls back during unwinding,
        // before the catch detaches; SQLite refuses to detach a database while a transaction is
        // open. On success, commit ends it before the detach below.
        tz::db::Transaction transaction(target.db());
        int n = 1;
        for (const ImportedTable& t : importedTables()) {
            QStringList columns;
            for (const QString& c : t.columns)
                columns.append(tz::db::checkedIdentifier(c));
            const QString list = columns.join(QStringLiteral(", "));
            const QString table = tz::db::checkedIdentifier(QString::fromLatin1(t.table));
            // %2 stands for the column list twice, so the same columns are read from grupo and
            // written to main. Rows of another year, or with a null or empty numero, are skipped,
            // and extra adds its condition. numRowsAffected adds each table's written rows,
            // replaced rows included.
            copied += run(target.db(),
                          QStringLiteral("INSERT OR REPLACE INTO main.%1 (%2) SELECT %2 FROM grupo.%1 WHERE "
                                         "anno = ? AND coalesce(numero, '') <> ''%3")
                              .arg(table, list, QLatin1String(t.extra)),
                          {anno})
                          .numRowsAffected();
            // n starts at 1, the step reported above, so the six tables report 2 to 7.
            tell(++n);
        }
        transaction.commit();
    } catch (const tz::Error& error) {
        tz::db::EncryptedDatabase::detach(target.db(), QStringLiteral("grupo"));
        throw tz::Error(QStringLiteral("El archivo %1 no es un archivo de informes válido: %2")
                            .arg(QDir::toNativeSeparators(groupFile), error.message()));
    }
    tz::db::EncryptedDatabase::detach(target.db(), QStringLiteral("grupo"));
    // 7 is reported again once the group file is detached, so the last table and the finish share
    // that step.
    tell(7);
    return copied;
}

} // namespace tz::individualeval
