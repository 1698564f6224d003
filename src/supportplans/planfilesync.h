#pragma once

#include "exchange/databasefileexchange.h"
#include "exchange/exchangelock.h"
#include "exchange/exchangepaths.h"

#include <QString>

namespace tz::sftp {
class Session;
}

namespace tz::supportplans {

// What putting the server's copy of a group's plan file in place did.
enum class PlanFetchOutcome {
    Adopted,      // the server copy replaced the local file, which held nothing unsent
    MergedUnsent, // the local file held changes not sent yet: it kept them and took in the server's
    NotOnServer,  // the server holds no file of the group: the local file (or a new one) is used
    NoConnection, // nothing was fetched; the local file is as it was
    Failed,       // nothing was put in place; the local file is as it was
};

struct PlanFetch {
    PlanFetchOutcome outcome = PlanFetchOutcome::Failed;
    QString message; // NoConnection and Failed: why, in Spanish
    // A local file that could not be read was kept aside here before the server copy replaced it.
    QString localDanado;
    // What the user is told when a link stood in the local file's place and was replaced.
    QString enlaceSustituido;
};

// The group's plan file between this computer and the school's exchange folder: the local file
// ("planes" folder) is an SQLite file; on the server, and in the program folder on its way, it is an
// AES-256 zip under the group file's name. Each teacher works on the local file; sending merges a
// server copy that changed meanwhile into it (mezclaPlanes) under the server lock and uploads it
// whole, so teachers who complete the group's plans in turn, or at the same time, lose nothing.
// A local file with changes not sent is never overwritten: a server copy is merged into it instead.
// The file itself records what is not sent, in the same statement as every change (PlanDatabase).
//
// The operations take the session of the window's connection and run in its background thread.
class PlanFileSync {
public:
    // `centre` and `fileName` name the server file; `workFolder` holds the zip on its way;
    // `localDatabase` is the group's local file. Throws tz::Error when the centre or the name is not
    // valid.
    PlanFileSync(const QString& centre, const QString& fileName, const QString& workFolder,
                 QString localDatabase, QString password, tz::exchange::LockOwner owner);

    // Fetches the server copy and puts it in place (the first download when a group is chosen).
    PlanFetch recupera(tz::sftp::Session& session, const tz::sftp::Progress& progress = {}) const;
    // Sends the local file, merging a server copy that changed since this computer was last in step
    // with it. A server copy that cannot be read stops the send (ServerDamaged). The local file must
    // not be open for writing meanwhile.
    tz::exchange::DatabaseSend envia(tz::sftp::Session& session,
                                     const tz::sftp::Progress& progress = {}) const;
    // The way out when the server copy is damaged and the user chose this computer's file: sends it
    // in its place, keeping the damaged copy aside on this computer as the server held it (the
    // result's `keptAside` says where).
    tz::exchange::DatabaseSend enviaApartandoServidor(tz::sftp::Session& session,
                                                      const tz::sftp::Progress& progress = {}) const;

    // Whether the local file holds changes not sent yet (unknown counts as unsent). Throws tz::Error
    // when the file cannot be read.
    bool sinEnviar() const;
    const QString& ficheroLocal() const { return m_localDatabase; }

    // Fetches a former group's plan file into `destino` (last year's plans of a student, read only)
    // unless `destino` exists already; NotOnServer when the server holds none.
    static PlanFetch recuperaCursoAnterior(tz::sftp::Session& session, const QString& centre,
                                           const QString& fileName, const QString& workFolder,
                                           const QString& destino, const QString& password);

private:
    tz::exchange::DatabaseFileExchange m_exchange;
    QString m_localDatabase;
    QString m_password;
};

} // namespace tz::supportplans
