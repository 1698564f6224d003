/*
 * Reads a subcommand and the --centro option, checks that they fit together, and runs exactly one
 * operation. Admission opens the school database in the data folder, works out the school year and
 * imports the file. The three upload commands open an SFTP session from the server parameters and
 * print progress through a status callback. Each operation returns the exit code: 0 on success, 1
 * when it throws tz::Error or its result is not done, and kUsage for a malformed command line.
 */
#include "data/rutinas.h"
#include "data/schooldatabase.h"
#include "exchange/admissionimport.h"
#include "exchange/serverbackup.h"
#include "exchange/serverparameters.h"
#include "platform/db/database.h"
#include "platform/dbf/dbf.h"
#include "platform/sys/error.h"
#include "platform/sys/folders.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

// tizanova-admin runs the operations that the program itself offers to no one: the import of the
// external admission file into the work table `vdradmision`, and the archives that go to the
// centre's server folder (results, partial and full backup of the data folder). It reads the same
// settings file as the program and trusts only the server keys already in its known-hosts file.

using tz::exchange::AdmissionImport;
using tz::exchange::ServerBackup;
using tz::exchange::ServerBackupResult;

namespace {

// The exit code for a command line that cannot be run. It is kept apart from 1, which means the
// operation itself failed.
constexpr int kUsage = 2;

// One shared stream per channel, created on first use. Text is buffered, so callers flush before
// any long step so the user sees the message in time.
QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err() {
    static QTextStream stream(stderr);
    return stream;
}

// The current school year: the one given, else the one of the data's `claves` table.
QString schoolYearOf(const QSqlDatabase& db, const QString& given, const QString& dataFolder) {
    if (!given.isEmpty())
        return given;
    // An empty path means the data folder has no Claves.dbf, so the program goes straight to the
    // error.
    const QString claves = tz::dbf::findTable(dataFolder, QStringLiteral("Claves.dbf"));
    if (!claves.isEmpty()) {
        // Loads the DBF into the open database as table "claves" so that rutinas::annoAcademico
        // can read the year from it.
        tz::db::importDbf(db, claves, QStringLiteral("claves"));
        const QString year = rutinas::annoAcademico(db);
        if (!year.isEmpty())
            return year;
    }
    // This is reached both when the table is missing and when it yields an empty year. The message
    // gives an example of --curso.
    throw tz::Error(QStringLiteral("La carpeta de datos %1 no tiene el curso académico del centro (tabla "
                                   "claves): indíquelo con --curso, por ejemplo --curso 2026/2027.")
                        .arg(QDir::toNativeSeparators(dataFolder)));
}

int admission(const QString& centre, const QString& schoolYear, QString file) {
    const QString dataFolder = tz::sys::Folders::data();
    const QSqlDatabase db = tz::data::SchoolDatabase::open(dataFolder);
    const QString year = schoolYearOf(db, schoolYear, dataFolder);
    // With no file given, the default is the work folder joined with
    // AdmissionImport::fileName(centre).
    if (file.isEmpty())
        file = QDir(tz::sys::Folders::work()).filePath(AdmissionImport::fileName(centre));
    out() << AdmissionImport::workingMessage() << "\n";
    // Flushed before the import so the working message appears while it runs, not after.
    out().flush();
    // The count and the last student's name show a file that came cut short: the format cannot.
    out() << AdmissionImport::doneMessage(AdmissionImport::admision(db, file, centre, year), year) << "\n";
    return 0;
}

ServerBackup::Callbacks printingCallbacks() {
    ServerBackup::Callbacks callbacks;
    // Only the status callback is set. Each status text goes out as its own line and is flushed at
    // once.
    callbacks.status = [](const QString& text) {
        out() << text << "\n";
        out().flush();
    };
    return callbacks;
}

// A result that is not done sends its message to stderr and exits with 1. A result that is done
// prints any message, then the server file name and how many members were sent.
int finish(const ServerBackupResult& result) {
    if (!result.done) {
        err() << result.message << "\n";
        return 1;
    }
    if (!result.message.isEmpty())
        out() << result.message << "\n";
    out() << "Enviado " << result.serverFile << " (" << result.members.size() << " ficheros).\n";
    return 0;
}

int backup(const QString& centre, ServerBackup::Kind kind) {
    const QString dataFolder = tz::sys::Folders::data();
    tz::sftp::Session session(tz::exchange::serverParameters());
    ServerBackup backup(centre, dataFolder, tz::sys::Folders::work());
    // The full backup runs without opening the school database. Only the partial backup below
    // needs it.
    if (kind == ServerBackup::Kind::Full)
        return finish(backup.copiacompletaAUT(session, printingCallbacks()));
    // The partial backup checks the master data first.
    const QSqlDatabase db = tz::data::SchoolDatabase::open(dataFolder);
    return finish(backup.copiaParcial(session, db, printingCallbacks()));
}

int results(const QString& centre, const QString& folder) {
    tz::sftp::Session session(tz::exchange::serverParameters());
    // Compresses and sends the results files found in the given folder, using the same session and
    // printing as the backups.
    return finish(ServerBackup::ResultadosEvaluacion(session, folder, centre, printingCallbacks()));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tizanova-admin"));

    const QString usage = QStringLiteral(
        "Uso: tizanova-admin admision --centro CÓDIGO [--curso AAAA/AAAA] [FICHERO]\n"
        "     tizanova-admin resultados --centro CÓDIGO CARPETA\n"
        "     tizanova-admin copia-parcial --centro CÓDIGO\n"
        "     tizanova-admin copia-completa --centro CÓDIGO\n"
        "\n"
        "  admision        graba el archivo de admisión externa (por defecto\n"
        "                  <carpeta de trabajo>/<centro>_admision_externa.txt) en la tabla de admisión;\n"
        "                  el curso académico es el de la tabla claves de la carpeta de datos, o --curso\n"
        "  resultados      comprime los ficheros resulpri*.txt de CARPETA y los envía al servidor como\n"
        "                  resulpri<centro>.zip\n"
        "  copia-parcial   envía al servidor la copia de la carpeta de datos <centro><aaaammddhhmm>.zip\n"
        "  copia-completa  envía al servidor la copia completa de la carpeta de datos <centro>FULL.zip\n"
        "\n"
        "Usa el fichero de configuración de Tizanova (o el de la variable TIZANOVA_CONFIG). La clave del\n"
        "servidor debe estar ya en su fichero de claves conocidas.\n");
    QCommandLineParser parser;
    const QCommandLineOption centreOption(QStringLiteral("centro"), QString(), QStringLiteral("CÓDIGO"));
    const QCommandLineOption yearOption(QStringLiteral("curso"), QString(), QStringLiteral("AAAA/AAAA"));
    const QCommandLineOption helpOption(
        QStringList{QStringLiteral("ayuda"), QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({centreOption, yearOption, helpOption});
    // parse is used rather than process so that an unknown option prints this tool's own Spanish
    // usage and exits with kUsage.
    if (!parser.parse(QCoreApplication::arguments())) {
        err() << "Opciones no válidas.\n\n" << usage;
        return kUsage;
    }
    if (parser.isSet(helpOption)) {
        out() << usage;
        return 0;
    }
    const QStringList arguments = parser.positionalArguments();
    const QString command = arguments.value(0);
    const QString centre = parser.value(centreOption).trimmed();
    const bool admissionCommand = command == u"admision";
    const bool resultsCommand = command == u"resultados";
    const bool backupCommand = command == u"copia-parcial" || command == u"copia-completa";
    // admision takes an optional file and resultados exactly one folder, so each allows two
    // positionals counting the command. The backups allow only the command itself.
    const qsizetype maxArguments = admissionCommand || resultsCommand ? 2 : 1;
    // Any of these sends the usage to stderr: an unknown command, a missing or blank --centro, too
    // many positionals, resultados without its folder, or --curso on any command but admision. For
    // example, "resultados --centro X" fails because it has only one positional.
    if (!(admissionCommand || resultsCommand || backupCommand) || centre.isEmpty() ||
        arguments.size() > maxArguments || (resultsCommand && arguments.size() != 2) ||
        (parser.isSet(yearOption) && !admissionCommand)) {
        err() << usage;
        return kUsage;
    }

    try {
        if (admissionCommand)
            return admission(centre, parser.value(yearOption).trimmed(), arguments.value(1));
        if (resultsCommand)
            return results(centre, arguments.at(1));
        return backup(centre,
                      command == u"copia-parcial" ? ServerBackup::Kind::Partial : ServerBackup::Kind::Full);
    } catch (const tz::Error& e) {
        err() << e.message() << "\n";
        return 1;
    }
}
