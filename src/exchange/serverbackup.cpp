/*
 * Builds password-protected zip archives of a school's files and uploads them over an SFTP session
 * to the centre's server folder. Each entry point checks the centre code, connects, picks files by
 * wildcard masks, zips them into a local archive, uploads it, disconnects and removes the local
 * archive. Once connected, every failure disconnects and returns a result with done false and a
 * message for the user. SQLite files go in as snapshots made in a temporary folder, and comprueba
 * keeps a flag that refuses later partial backups once its check fails.
 */
#include "serverbackup.h"

#include "data/appsettings.h"
#include "exchange/exchangepaths.h"
#include "exchange/schoolpackagedownload.h"
#include "exchange/serverparameters.h"
#include "platform/db/database.h"
#include "platform/sftp/sftperror.h"
#include "platform/sys/files.h"

#include <optional>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace tz::exchange {

namespace {

// The status callback may be empty, so it is called only when set.
void report(const ServerBackup::Callbacks& callbacks, const QString& text) {
    if (callbacks.status)
        callbacks.status(text);
}

// Connects when needed; the failure as the user reads it, or nothing.
std::optional<QString> connectionProblem(sftp::Session& session) {
    // SftpError is caught before the general Error so that its kind can shape the message; both
    // end with the hint to press the connect button.
    try {
        session.connect();
        return std::nullopt;
    } catch (const sftp::SftpError& error) {
        return connectionFailureMessage(error.message(), error.kind()) + u'\n' +
               ServerBackup::noConnectionMessage();
    } catch (const Error& error) {
        return connectionFailureMessage(error.message()) + u'\n' + ServerBackup::noConnectionMessage();
    }
}

// The server's absolute form of a path, for messages; the path itself when the server cannot say.
QString absoluteOnServer(sftp::Session& session, const QString& folder, const QString& name) {
    // absolutePath may itself fail, for instance on a lost connection; the message then shows the
    // path as it was given.
    try {
        return session.absolutePath(folder) + u'/' + name;
    } catch (const Error&) {
        return folder + u'/' + name;
    }
}

// Why the upload of a backup to `target` failed, in the user's words: a missing folder is said as
// such, every other cause (access refused, connection lost, server full...) as what it was.
QString backupUploadFailure(const sftp::SftpError& error, const QString& target) {
    // Only NotFound gets the missing-folder wording; any other kind keeps the server's own text
    // and says that the server copy is unchanged.
    if (error.kind() == sftp::ErrorKind::NotFound)
        return QStringLiteral("No existe la carpeta solicitada ") + target + QStringLiteral(".  :") +
               error.message();
    return QStringLiteral("No se ha podido enviar la copia a %1: %2 La copia que hubiera en el servidor "
                          "sigue como estaba.")
        .arg(target, error.message());
}

// A database file copied as one consistent state, whatever another program is writing meanwhile.
void snapshot(const QString& database, const QString& copy) {
    // The connection name comes from the copy's file name, so that each file's snapshot has its
    // own name: ".../trabajo.sqlite" gives "copia-trabajo.sqlite".
    const QString connection = QStringLiteral("copia-") + QFileInfo(copy).fileName();
    {
        // The inner scope destroys the QSqlDatabase handle before db::close, so no handle to the
        // connection is still alive when it is closed.
        const QSqlDatabase db = db::openFile(database, connection);
        // SQLite's VACUUM INTO writes one consistent state of the database to a new file; it
        // refuses an existing file, which the fresh scratch folder rules out.
        db::run(db, QStringLiteral("VACUUM INTO ?"), {copy});
    }
    db::close(connection);
}

// The archive sources of the files, the database files among them as snapshots in `scratch`.
QList<zip::Source> sourcesOf(const QString& folder, const QStringList& names, const QString& scratch) {
    QList<zip::Source> sources;
    for (const QString& name : names) {
        QString path = QDir(folder).filePath(name);
        // The suffix test ignores case, so "trabajo.SQLITE" is snapshotted too; only the source
        // path changes and the member keeps its data-folder name.
        if (name.endsWith(QStringLiteral(".sqlite"), Qt::CaseInsensitive)) {
            const QString copy = QDir(scratch).filePath(name);
            snapshot(path, copy);
            path = copy;
        }
        sources.append({name, path});
    }
    return sources;
}

} // namespace

// The code is trimmed here, so isCentreCode, the archive name and the server name all see it
// without surrounding spaces.
ServerBackup::ServerBackup(QString centre, QString dataFolder, QString workFolder)
    : m_centre(std::move(centre).trimmed()), m_dataFolder(std::move(dataFolder)),
      m_workFolder(std::move(workFolder)) {}

const QStringList& ServerBackup::masks(Kind kind) {
    // The work tables ("trabajo.sqlite": absence register, admission, code and login tables) are
    // files of the data folder like the tables that the masks name.
    static const QStringList partial = {
        QStringLiteral("A*.*"),     QStringLiteral("B*.*"),    QStringLiteral("C*.*"),
        QStringLiteral("vdra*.*"),  QStringLiteral("vdrb*.*"), QStringLiteral("vdrc*.*"),
        QStringLiteral("vdrd*.*"),  QStringLiteral("vdre*.*"), QStringLiteral("vdrfe*.*"),
        QStringLiteral("vdrg*.*"),  QStringLiteral("vdrh*.*"), QStringLiteral("vdri*.*"),
        QStringLiteral("vdrli*.*"), QStringLiteral("vdrm*.*"), QStringLiteral("vdro*.*"),
        QStringLiteral("vdrp*.*"),  QStringLiteral("vdrs*.*"), QStringLiteral("vdrt*.*"),
        QStringLiteral("vdru*.*"),  QStringLiteral("D*.*"),    QStringLiteral("eso*.*"),
        QStringLiteral("Ev*.*"),    QStringLiteral("G*.*"),    QStringLiteral("H*.*"),
        QStringLiteral("Lcr*.*"),   QStringLiteral("Let*.*"),  QStringLiteral("M*.*"),
        QStringLiteral("N*.*"),     QStringLiteral("P*.*"),    QStringLiteral("R*.*"),
        QStringLiteral("S*.*"),     QStringLiteral("U*.*"),    QStringLiteral("trabajo.sqlite"),
    };
    static const QStringList full = {QStringLiteral("*.DBF"), QStringLiteral("*.MDX"),
                                     QStringLiteral("*.DBT"), QStringLiteral("*.ABS"),
                                     QStringLiteral("*.sqlite")};
    return kind == Kind::Partial ? partial : full;
}

// A stamp to the minute means that two partial backups in the same minute get the same name and
// the second replaces the first; the full backup always replaces the previous one.
QString ServerBackup::serverName(Kind kind, const QString& centre, const QDateTime& when) {
    if (kind == Kind::Full)
        return centre + QStringLiteral("FULL.zip");
    return centre + when.toString(QStringLiteral("yyyyMMddHHmm")) + QStringLiteral(".zip");
}

QString ServerBackup::resultsName(const QString& centre) {
    return QStringLiteral("resulpri") + centre + QStringLiteral(".zip");
}

// Each mask becomes a case-insensitive regular expression over the whole name, so "A*.*" matches
// "alumnos.dbf".
QStringList ServerBackup::matchingFiles(const QString& folder, const QStringList& masks) {
    QList<QRegularExpression> patterns;
    for (const QString& mask : masks)
        patterns.append(QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                           QRegularExpression::CaseInsensitiveOption));
    QStringList names;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Links are skipped even though QDir::Files lists them.
        if (entry.isSymLink())
            continue;
        for (const QRegularExpression& pattern : patterns)
            if (pattern.match(entry.fileName()).hasMatch()) {
                names.append(entry.fileName());
                // The break adds a file once even when several masks match it, as "trabajo.sqlite"
                // can.
                break;
            }
    }
    return names;
}

bool ServerBackup::comprueba(const QSqlDatabase& db) {
    // Once disabled, the flag short-circuits every later call without querying.
    if (m_copiaDesactivada)
        return false;
    QSqlQuery query = db::run(db, QStringLiteral("SELECT 1 FROM vdrtipotut LIMIT 1"));
    // An empty vdrtipotut gives no row, so the flag is set and stays set.
    m_copiaDesactivada = !query.next();
    return !m_copiaDesactivada;
}

ServerBackupResult ServerBackup::copiaParcial(sftp::Session& session, const QSqlDatabase& db,
                                              const Callbacks& callbacks) {
    // A refused check returns only masterDataMessage, with no server file and no members.
    if (!comprueba(db))
        return {false, masterDataMessage(), {}, {}};
    ServerBackupResult result = backup(Kind::Partial, session, callbacks);
    // The done message is set only here: the full backup returns an empty message when done.
    if (result.done)
        result.message = doneMessage();
    return result;
}

ServerBackupResult ServerBackup::copiacompletaAUT(sftp::Session& session, const Callbacks& callbacks) {
    return backup(Kind::Full, session, callbacks);
}

ServerBackupResult ServerBackup::backup(Kind kind, sftp::Session& session, const Callbacks& callbacks) const {
    ServerBackupResult result;
    if (!isCentreCode(m_centre)) {
        // left(20) caps how much of an invalid code is echoed back.
        result.message = QStringLiteral("«%1» no es un código de centro.").arg(m_centre.left(20));
        return result;
    }
    if (std::optional<QString> problem = connectionProblem(session)) {
        result.message = *problem;
        return result;
    }

    // Both kinds build "<centre>.zip" in the work folder; only the name on the server differs.
    const QString archive = QDir(m_workFolder).filePath(m_centre + QStringLiteral(".zip"));
    try {
        // Clears any archive left at this path, such as one whose upload failed, before building.
        sys::removeInside(m_workFolder, archive);
        report(callbacks, kind == Kind::Partial ? QStringLiteral("Se está realizando la copia")
                                                : QStringLiteral("Se está realizando la copia completa"));
        const QStringList names = matchingFiles(m_dataFolder, masks(kind));
        // With nothing to copy nothing is uploaded, so the server keeps its previous backup.
        if (names.isEmpty()) {
            session.disconnect();
            result.message = QStringLiteral("La carpeta de datos %1 no tiene ficheros que copiar; no se ha "
                                            "enviado nada y la copia anterior del servidor sigue en él.")
                                 .arg(QDir::toNativeSeparators(m_dataFolder));
            return result;
        }
        // The scratch folder and its snapshots are removed when scratch leaves the try block,
        // after zip::create has read them.
        QTemporaryDir scratch(QDir(m_workFolder).filePath(QStringLiteral("copia-XXXXXX")));
        if (!scratch.isValid())
            throw Error(QStringLiteral("No se puede crear una carpeta temporal en %1.").arg(m_workFolder));
        // The backup takes AES-256 encryption with the password from the settings.
        zip::create(archive, sourcesOf(m_dataFolder, names, scratch.path()), data::settings::backupPassword(),
                    zip::Encryption::Aes256, callbacks.archiving);
        result.members = names;
    } catch (const Error& error) {
        session.disconnect();
        result.message = QStringLiteral("No se ha podido hacer la copia: %1").arg(error.message());
        return result;
    }

    report(callbacks, QStringLiteral("Se está transfiriendo el archivo"));
    const QString folder = SchoolPackageDownload(m_centre).schoolFolder();
    // The stamp is taken after archiving, so it marks when the upload starts.
    const QString name = serverName(kind, m_centre, QDateTime::currentDateTime());
    result.serverFile = folder + u'/' + name;
    try {
        session.upload(archive, result.serverFile, callbacks.transfer);
    } catch (const sftp::SftpError& error) {
        // absoluteOnServer still needs the session, so it is called before disconnecting.
        result.message = backupUploadFailure(error, absoluteOnServer(session, folder, name));
        session.disconnect();
        return result;
    }
    // The local archive is removed only after a successful upload; after a failed one it stays
    // until the next run clears it.
    session.disconnect();
    sys::removeInside(m_workFolder, archive);
    result.done = true;
    return result;
}

ServerBackupResult ServerBackup::ResultadosEvaluacion(sftp::Session& session, const QString& yaye,
                                                      const QString& centro, const Callbacks& callbacks) {
    ServerBackupResult result;
    // This entry point is static, so the code is trimmed here instead of in the constructor.
    const QString centre = centro.trimmed();
    if (!isCentreCode(centre)) {
        result.message = QStringLiteral("«%1» no es un código de centro.").arg(centre.left(20));
        return result;
    }
    if (std::optional<QString> problem = connectionProblem(session)) {
        result.message = *problem;
        return result;
    }

    // The archive sits in the results folder itself; its ".zip" name does not match
    // "resulpri*.txt", so it never becomes one of its own members.
    const QString archive = QDir(yaye).filePath(resultsName(centre));
    try {
        sys::removeInside(yaye, archive);
        const QStringList names = matchingFiles(yaye, {QStringLiteral("resulpri*.txt")});
        if (names.isEmpty()) {
            session.disconnect();
            result.message =
                QStringLiteral("La carpeta %1 no tiene ficheros de resultados (resulpri*.txt); no se ha "
                               "enviado nada.")
                    .arg(QDir::toNativeSeparators(yaye));
            return result;
        }
        QList<zip::Source> sources;
        // The results are text files read directly; no snapshot is taken.
        for (const QString& name : names)
            sources.append({name, QDir(yaye).filePath(name)});
        // The results archive uses the traditional zip password, unlike the backups.
        zip::create(archive, sources, data::settings::backupPassword(), zip::Encryption::Traditional,
                    callbacks.archiving);
        result.members = names;
    } catch (const Error& error) {
        session.disconnect();
        result.message =
            QStringLiteral("No se ha podido hacer el archivo de resultados: %1").arg(error.message());
        return result;
    }

    report(callbacks, QStringLiteral("Se está transfiriendo el archivo"));
    // Unlike backup, the failure message shows this path as built, not the server's absolute form.
    result.serverFile = SchoolPackageDownload(centre).schoolFolder() + u'/' + resultsName(centre);
    try {
        session.upload(archive, result.serverFile, callbacks.transfer);
    } catch (const sftp::SftpError& error) {
        // Said, not kept silent: the results did not reach the server.
        result.message = QStringLiteral("No se ha podido enviar el archivo de resultados %1: %2")
                             .arg(result.serverFile, error.message());
        session.disconnect();
        return result;
    }
    session.disconnect();
    // As with the backups, the archive is removed only once it has been sent.
    sys::removeInside(yaye, archive);
    result.done = true;
    return result;
}

} // namespace tz::exchange
