#pragma once

#include "platform/sftp/session.h"
#include "platform/zip/zip.h"

#include <functional>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::exchange {

// How a backup or the results upload ended.
struct ServerBackupResult {
    bool done = false;
    // What the user reads: why it failed, or, for a partial backup that is done, its closing line.
    QString message;
    // The archive's path on the server (done, or the upload that failed).
    QString serverFile;
    // The files the archive holds, by member name.
    QStringList members;
};

// The copies of a school's files that go to its folder on the central server (<setting
// Servidor/Raiz>/<centre>): a partial backup of the data folder ("<centre><yyyyMMddHHmm>.zip",
// stamped with the time of the upload), a full one ("<centre>FULL.zip") and the archive of the
// results files ("resulpri<centre>.zip"). The backups hold personal data and are WinZip AES-256
// archives; the results archive keeps the traditional zip password that its readers expect. All
// take the password of the setting Copias/Clave. Each archive is built whole here first (a backup in
// the work folder, the results archive in the results folder) and removed once sent; the server copy
// is replaced only once the new one has arrived whole, so a failure leaves the previous one there.
//
// The work tables, which a running program may be changing, go in as a consistent snapshot.
// Widget-free and confined to the calling thread, like every transfer.
class ServerBackup {
public:
    enum class Kind { Partial, Full };

    // Each may be empty; they are called in the calling thread.
    struct Callbacks {
        std::function<void(const QString& text)> status;
        zip::Progress archiving;
        sftp::Progress transfer;
    };

    // `workFolder` receives the archive while it is built and sent (the program's work folder).
    ServerBackup(QString centre, QString dataFolder, QString workFolder);

    // The wildcard masks (matched without regard to case) of the data folder's files that each
    // backup holds.
    static const QStringList& masks(Kind kind);
    // The file's name on the server: "<centre>" and the time as yyyyMMddHHmm, or "<centre>FULL".
    static QString serverName(Kind kind, const QString& centre, const QDateTime& when);
    static QString resultsName(const QString& centre);
    // The files (not folders, not links) of `folder` whose names match a mask, sorted.
    static QStringList matchingFiles(const QString& folder, const QStringList& masks);

    // The precondition of the partial backup: the reference table `vdrtipotut` holds rows. Once it
    // has failed, the partial backup stays off for the life of this object.
    bool comprueba(const QSqlDatabase& db);
    static QString masterDataMessage() {
        return QStringLiteral("Se han detectado valores maestros vacíos. Contacte con su coordinador Talex "
                              "provincial. Función copia desactivada.");
    }

    // The partial backup, after comprueba(db). Done: message is "Proceso de envío finalizado".
    ServerBackupResult copiaParcial(sftp::Session& session, const QSqlDatabase& db,
                                    const Callbacks& callbacks = {});
    // The full backup.
    ServerBackupResult copiacompletaAUT(sftp::Session& session, const Callbacks& callbacks = {});
    // Zips the "resulpri*.txt" files of `yaye` into "<yaye>/resulpri<centro>.zip" and sends it to
    // the centre's server folder; the local archive is removed once sent.
    static ServerBackupResult ResultadosEvaluacion(sftp::Session& session, const QString& yaye,
                                                   const QString& centro, const Callbacks& callbacks = {});

    static QString doneTitle() { return QStringLiteral("Enviar datos"); }
    static QString doneMessage() { return QStringLiteral("Proceso de envío finalizado"); }
    static QString noConnectionMessage() {
        return QStringLiteral("No se ha establecido la conexión: pulse el botón conectar");
    }

private:
    ServerBackupResult backup(Kind kind, sftp::Session& session, const Callbacks& callbacks) const;

    QString m_centre;
    QString m_dataFolder;
    QString m_workFolder;
    bool m_copiaDesactivada = false;
};

} // namespace tz::exchange
