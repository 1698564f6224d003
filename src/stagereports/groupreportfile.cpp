/*
 * Names, places and builds the per-group report file, an SQLite database, and checks group folders
 * for reports not yet sent. The file name and folder come from the group code and the program's
 * data folder, and every public path function validates the code first. createSchema creates all
 * tables in one transaction, fills the two lookup tables, stamps the schema version and declares
 * the written tables to DatabaseSyncState for the exchange. holdsUnsentReports relies on that sync
 * state and on set-aside copies of report files. The table lists, code/text rows and area columns
 * are function-local statics built on first use.
 */
#include "groupreportfile.h"

#include "exchange/databasesyncstate.h"
#include "exchange/exchangepaths.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <QDir>
#include <QFileInfo>

namespace tz::stagereports {

namespace {

// Throws before any file or folder name is built from a code that isGroupCode rejects.
QString checkedGroup(const QString& grupo) {
    if (!exchange::isGroupCode(grupo))
        throw Error(QStringLiteral("El código de grupo «%1» no es válido.").arg(grupo));
    return grupo;
}

// "CN1 VARCHAR(22), CN2 VARCHAR(22), ..." for the learning-level columns.
QString areaColumnList(int width) {
    // One column per area column, all of the same width: 41 columns, at width 22 in GLOBAL and
    // width 1 in aprendicali.
    QStringList columns;
    for (const QString& column : areaColumns())
        columns.append(QStringLiteral("%1 VARCHAR(%2)").arg(column).arg(width));
    return columns.join(QStringLiteral(", "));
}

QString joinedWith(const QStringList& names, const QString& type) {
    // Every name gets the same type; for example {"ape1","ape2"} with "VARCHAR(25)" gives "ape1
    // VARCHAR(25), ape2 VARCHAR(25)".
    QStringList columns;
    for (const QString& name : names)
        columns.append(name + u' ' + type);
    return columns.join(QStringLiteral(", "));
}

// The whole layout. Widths are declared as the text limits the report works with; memo columns are
// TEXT. Every statement may run again on a file that has it already.
QStringList schemaStatements() {
    // Each piece is already a comma-separated column list, so joining them gives GLOBAL's full
    // column list, with ORDEN as its primary key.
    const QString globalColumns =
        QStringList{
            QStringLiteral("ORDEN VARCHAR(2) NOT NULL PRIMARY KEY"),
            QStringLiteral("NUMERO VARCHAR(6)"),
            QStringLiteral("ALU VARCHAR(75)"),
            QStringLiteral("CURSO VARCHAR(2)"),
            areaColumnList(22),
            joinedWith({QStringLiteral("ATE1"), QStringLiteral("ATE2"), QStringLiteral("ATE3"),
                        QStringLiteral("COMPELEN"), QStringLiteral("COMPEMAT"), QStringLiteral("COMPETEC"),
                        QStringLiteral("EVAINFOR"), QStringLiteral("MED1A"), QStringLiteral("MED1B"),
                        QStringLiteral("MED1C"), QStringLiteral("MED2A"), QStringLiteral("MED2B"),
                        QStringLiteral("MED2C"), QStringLiteral("MED3A"), QStringLiteral("MED3B"),
                        QStringLiteral("MED3C"), QStringLiteral("MED4A"), QStringLiteral("MED4B"),
                        QStringLiteral("MED4C")},
                       QStringLiteral("TEXT")),
            joinedWith({QStringLiteral("ape1"), QStringLiteral("ape2"), QStringLiteral("nomb")},
                       QStringLiteral("VARCHAR(25)")),
            QStringLiteral("dni VARCHAR(9), f_naci DATE"),
            joinedWith({QStringLiteral("pai_nac"), QStringLiteral("nacionalidad"), QStringLiteral("prv_nac")},
                       QStringLiteral("VARCHAR(40)")),
            joinedWith({QStringLiteral("loc_nac"), QStringLiteral("loc_res"), QStringLiteral("domi_res")},
                       QStringLiteral("VARCHAR(50)")),
            QStringLiteral("prv_res VARCHAR(20), cp_res VARCHAR(5), tfno1 VARCHAR(9), tfno2 VARCHAR(9)"),
            QStringLiteral("T1ape VARCHAR(50), T1nom VARCHAR(25), T1tipo VARCHAR(15), T1dni VARCHAR(9)"),
            QStringLiteral("T2ape VARCHAR(50), T2nom VARCHAR(25), T2tipo VARCHAR(15), T2dni VARCHAR(9)"),
            joinedWith({QStringLiteral("CNO"), QStringLiteral("CSO"), QStringLiteral("EAO"),
                        QStringLiteral("EFO"), QStringLiteral("LCO"), QStringLiteral("MAO"),
                        QStringLiteral("REO"), QStringLiteral("VSO"), QStringLiteral("LE1O"),
                        QStringLiteral("LE2O"), QStringLiteral("LCA_cali")},
                       QStringLiteral("VARCHAR(17)")),
            joinedWith({QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3"),
                        QStringLiteral("C4"), QStringLiteral("C5"), QStringLiteral("C6"),
                        QStringLiteral("C7"), QStringLiteral("C8")},
                       QStringLiteral("VARCHAR(20)")),
            QStringLiteral("Eva61 VARCHAR(17), F_eva61 VARCHAR(12), Eva62 VARCHAR(17), F_eva62 VARCHAR(12)"),
            QStringLiteral("CIE VARCHAR(16), LCA VARCHAR(23), O1O VARCHAR(22), idio2 VARCHAR(10)"),
        }
            .join(QStringLiteral(", "));

    // The UNIQUE and primary keys allow one row per student, year and code (or per student and
    // year), and the indexes cover the code columns and NUMERO.
    return {
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS alumnos (numero VARCHAR(6) NOT NULL, anno VARCHAR(4) NOT NULL, "
            "alu VARCHAR(80), curso VARCHAR(2), grupo VARCHAR(3), idio1 VARCHAR(2), idio2 VARCHAR(2), "
            "reli VARCHAR(2), PRIMARY KEY (numero, anno))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS atenduca (anno VARCHAR(4), numero VARCHAR(6), codi VARCHAR(1), "
            "observa TEXT, UNIQUE (anno, numero, codi))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS codi ON atenduca (codi)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS atenducalit (codi VARCHAR(1) NOT NULL UNIQUE, texto VARCHAR(60))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS orden ON atenducalit (codi)"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS medipropuesta (anno VARCHAR(4), numero VARCHAR(6), texto TEXT, "
            "UNIQUE (anno, numero))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS medidasyorga (anno VARCHAR(4), numero VARCHAR(6), tipo TEXT, "
            "cursos TEXT, observa TEXT, numedi VARCHAR(1), UNIQUE (anno, numero, numedi))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS numedi ON medidasyorga (numedi)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS compe (numero VARCHAR(6), codi VARCHAR(1), texto TEXT, "
                       "anno VARCHAR(4), UNIQUE (numero, anno, codi))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS compelit (codi VARCHAR(1) NOT NULL UNIQUE, texto VARCHAR(120))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS competapa (anno VARCHAR(4), numero VARCHAR(6), codi VARCHAR(1), "
            "texto TEXT, CONSTRAINT anonumcodi PRIMARY KEY (anno, numero, codi))"),
        QStringLiteral(
            "CREATE TABLE IF NOT EXISTS Evaindi_infor (anno VARCHAR(4), numero VARCHAR(6), infor TEXT, "
            "UNIQUE (anno, numero))"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS aprendicali (numero VARCHAR(6), anno VARCHAR(4), "
                       "curso VARCHAR(2), %1, UNIQUE (numero, anno, curso))")
            .arg(areaColumnList(1)),
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"GLOBAL\" (%1)").arg(globalColumns),
        QStringLiteral("CREATE TABLE IF NOT EXISTS BILIN (ORDEN INTEGER CHECK (ORDEN BETWEEN 0 AND 65535), "
                       "MATERIA VARCHAR(80), NORMA VARCHAR(50), CURSOS VARCHAR(20), IDIOMA VARCHAR(10), "
                       "BILPRO VARCHAR(8), NUMERO VARCHAR(6))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS bilin_numero ON BILIN (NUMERO)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS GLOBALPROP (NUMERO VARCHAR(6), propu TEXT)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS globalprop_numero ON GLOBALPROP (NUMERO)"),
    };
}

void fillLookup(const QSqlDatabase& db, const QString& table, const QList<CodeText>& rows) {
    // INSERT OR IGNORE against the UNIQUE codi keeps any existing row, so reruns add nothing and
    // never overwrite an existing text. The table name is interpolated rather than bound, so it
    // goes through checkedIdentifier.
    for (const CodeText& row : rows)
        db::run(db,
                QStringLiteral("INSERT OR IGNORE INTO %1 (codi, texto) VALUES (?, ?)")
                    .arg(db::checkedIdentifier(table)),
                {row.codi, row.texto});
}

} // namespace

QString groupFileName(const QString& grupo) {
    // The group code is validated and placed between "INFOR_" and ".ABS".
    return QStringLiteral("INFOR_") + checkedGroup(grupo) + QStringLiteral(".ABS");
}

namespace {

// The data folder's path less its last four characters, followed by "inforgrupo".
QString groupFolderStem(const QString& dataFolder) {
    // Trailing slashes are stripped first, keeping a lone "/", so the four characters chopped are
    // the folder name's own. For example, "C:\prog\data\" becomes "C:/prog/data", then "C:/prog/",
    // and gives "C:/prog/inforgrupo".
    QString base = QDir::fromNativeSeparators(dataFolder);
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    base.chop(4);
    return base + QStringLiteral("inforgrupo");
}

} // namespace

QString groupFolder(const QString& dataFolder, const QString& grupo) {
    // The folder takes the group code's second character; with the stem above, a code whose second
    // character is 3 gives "C:/prog/inforgrupo3".
    return groupFolderStem(dataFolder) + checkedGroup(grupo).at(1);
}

QStringList groupFolders(const QString& dataFolder) {
    // Lists directories, not symlinks, next to the stem whose names start with the stem's name,
    // sorted by name, so every existing group folder is found whatever its suffix.
    const QFileInfo stem(groupFolderStem(dataFolder));
    QStringList folders;
    const QFileInfoList found = stem.dir().entryInfoList(
        {stem.fileName() + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& folder : found)
        folders.append(folder.absoluteFilePath());
    return folders;
}

bool holdsUnsentReports(const QString& folder, const QString& password) {
    // Set-aside copies whose names carry ".danado", ".servidor" or four digits after ".ABS." count
    // as unsent reports by their presence alone; hidden files are included.
    const QStringList keptAside = {QStringLiteral("INFOR_*.ABS.danado*"),
                                   QStringLiteral("INFOR_*.ABS.servidor*"),
                                   QStringLiteral("INFOR_*.ABS.[0-9][0-9][0-9][0-9]*")};
    if (!QDir(folder).entryList(keptAside, QDir::Files | QDir::NoSymLinks | QDir::Hidden).isEmpty())
        return true;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("INFOR_*.ABS")},
                                                           QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    // After the copies, each report file's sync state decides. The result is false only when every
    // file loads and none is marked unsent, which includes a folder with no report files.
    for (const QFileInfo& file : files) {
        try {
            if (exchange::DatabaseSyncState::load(file.absoluteFilePath(), password).unsent)
                return true;
        } catch (const Error&) {
            // A file whose state cannot be read counts as unsent, so it is never taken as already
            // sent.
            return true;
        }
    }
    return false;
}

QString groupFilePath(const QString& dataFolder, const QString& grupo) {
    return groupFolder(dataFolder, grupo) + u'/' + groupFileName(grupo);
}

void createSchema(const QSqlDatabase& db, const QString& filePath) {
    // commit is reached only after every step below has returned.
    db::Transaction transaction(db);
    // Checked before any statement runs, because afterwards the database is no longer empty.
    const bool newFile = exchange::DatabaseSyncState::isEmptyDatabase(db);
    for (const QString& statement : schemaStatements())
        db::run(db, statement);
    fillLookup(db, QStringLiteral("atenducalit"), caracteres());
    fillLookup(db, QStringLiteral("compelit"), competencias());
    // The schema version is written on every run, also over a file that already had one.
    db::run(db, QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    // Only writtenTables is declared; the lookup tables, alumnos, GLOBAL, BILIN and GLOBALPROP are
    // left out.
    exchange::DatabaseSyncState::declare(db, writtenTables(), filePath, newFile);
    transaction.commit();
}

const QStringList& writtenTables() {
    // The seven tables the report writes, all also in tableNames.
    static const QStringList names = {
        QStringLiteral("atenduca"),    QStringLiteral("medipropuesta"), QStringLiteral("medidasyorga"),
        QStringLiteral("compe"),       QStringLiteral("competapa"),     QStringLiteral("Evaindi_infor"),
        QStringLiteral("aprendicali"),
    };
    return names;
}

const QStringList& tableNames() {
    // All thirteen tables that schemaStatements creates.
    static const QStringList names = {
        QStringLiteral("alumnos"),       QStringLiteral("atenduca"),     QStringLiteral("atenducalit"),
        QStringLiteral("medipropuesta"), QStringLiteral("medidasyorga"), QStringLiteral("compe"),
        QStringLiteral("compelit"),      QStringLiteral("competapa"),    QStringLiteral("Evaindi_infor"),
        QStringLiteral("aprendicali"),   QStringLiteral("GLOBAL"),       QStringLiteral("BILIN"),
        QStringLiteral("GLOBALPROP"),
    };
    return names;
}

const QList<CodeText>& caracteres() {
    // Codes 1 to 3, loaded into atenducalit by createSchema.
    static const QList<CodeText> rows = {
        {QStringLiteral("1"), QStringLiteral("Psicopedagógico")},
        {QStringLiteral("2"), QStringLiteral("Médico")},
        {QStringLiteral("3"), QStringLiteral("Sociofamiliar")},
    };
    return rows;
}

const QList<CodeText>& competencias() {
    // Codes 1 to 8, loaded into compelit, in the same order as the competence editor's headings.
    static const QList<CodeText> rows = {
        {QStringLiteral("1"), QStringLiteral("Competencia en comunicación lingüística")},
        {QStringLiteral("2"), QStringLiteral("Competencia plurilingüe")},
        {QStringLiteral("3"),
         QStringLiteral("Competencia matemática y competencia en ciencia, tecnología e ingeniería")},
        {QStringLiteral("4"), QStringLiteral("Competencia digital")},
        {QStringLiteral("5"), QStringLiteral("Competencia personal, social y de aprender a aprender")},
        {QStringLiteral("6"), QStringLiteral("Competencia ciudadana")},
        {QStringLiteral("7"), QStringLiteral("Competencia emprendedora")},
        {QStringLiteral("8"), QStringLiteral("Competencia en conciencia y expresión culturales")},
    };
    return rows;
}

const QStringList& areaColumns() {
    // Built once as each prefix followed by 1 up to its count: CN1 to CN5, CS1 to CS4, and on to
    // RE1 and VS1, 41 names in this order.
    static const QStringList columns = [] {
        QStringList list;
        const auto add = [&list](const QString& prefix, int count) {
            for (int i = 1; i <= count; ++i)
                list.append(prefix + QString::number(i));
        };
        add(QStringLiteral("CN"), 5);
        add(QStringLiteral("CS"), 4);
        add(QStringLiteral("LC"), 5);
        add(QStringLiteral("MA"), 5);
        add(QStringLiteral("I1"), 4);
        add(QStringLiteral("I2"), 4);
        add(QStringLiteral("EA"), 6);
        add(QStringLiteral("EF"), 6);
        add(QStringLiteral("RE"), 1);
        add(QStringLiteral("VS"), 1);
        return list;
    }();
    return columns;
}

} // namespace tz::stagereports
