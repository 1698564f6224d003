#pragma once

#include "exchange/databasefileexchange.h"
#include "exchange/exchangelock.h"

#include <QString>

namespace tz::sftp {
class Session;
}

namespace tz::stagereports {

// How one group's report file travels between this computer and the school's server folder: the
// working file in its "inforgrupo" folder, its packed copy in the program folder and the server file
// of the same name. A server copy replaces the working file only while this computer has no edits
// that were not sent (the file itself records them, in the same statement as every edit: see
// exchange::DatabaseSyncState); otherwise it is kept aside and the working file stays. A send goes
// under the server lock and only when the server copy is still the one this computer was last in
// step with: the report file is never merged. Widget-free.
class GroupReportSync {
public:
    // Throws tz::Error when the centre or group code is not valid.
    GroupReportSync(const QString& centre, const QString& grupo, const QString& dataFolder,
                    const QString& workFolder, const QString& password, exchange::LockOwner owner);

    const QString& fileName() const { return m_fileName; }   // "INFOR_P6A.ABS"
    const QString& localPath() const { return m_localPath; } // the working file
    // The packed copy in the program folder, which the transfers move.
    QString programFolderCopy() const;

    // Whether the working file holds edits that no send has taken to the server yet; a file whose
    // state cannot be told counts as holding some. Throws tz::Error when the file cannot be read.
    bool hasUnsentEdits() const;

    struct Taken {
        enum Kind {
            Adopted,     // the server copy is now the working file
            AlreadyHeld, // the server copy is this computer's own last send: the working file stays
            KeptAside,   // the working file had unsent edits: the server copy waits at `asidePath`
            NotOnServer, // the server has no report file for the group yet
            NoConnection,
            Failed,
        };
        Kind kind = Failed;
        QString asidePath;
        QString message; // NoConnection, Failed: why; KeptAside: what the user is told
        // A working file that could not be read was kept aside here before the server copy replaced it.
        QString damagedLocal;
        // What the user is told when a link stood in the working file's place and was replaced.
        QString replacedLink;
    };
    // Fetches the server copy beside the working file, making its folder when missing (in the calling
    // thread: a window runs it through its connection).
    exchange::DatabaseFetch fetch(sftp::Session& session, const sftp::Progress& progress = {}) const;
    // Puts a fetched copy to use, as the class comment says. The working file must not be open.
    Taken take(const exchange::DatabaseFetch& fetch) const;

    // Sends the working file, which must not be open; see exchange::DatabaseFileExchange::send. A
    // changed server copy stops the send (ServerChanged), and so does a damaged one (ServerDamaged);
    // the working file then keeps its edits unsent.
    exchange::DatabaseSend send(sftp::Session& session, const sftp::Progress& progress = {}) const;
    // The way out when the server copy changed meanwhile, or is damaged, and the user chose this
    // computer's file: sends it all the same, under the server lock, after keeping the server copy it
    // replaces aside on this computer (a damaged one as the server held it), so that nothing the other
    // computer sent is lost; the result's `keptAside` says where.
    exchange::DatabaseSend sendKeepingServerCopyAside(sftp::Session& session,
                                                      const sftp::Progress& progress = {}) const;
    // Where a server copy that was not taken waits on this computer (with "-2", "-3"... when another
    // waits there already).
    QString asidePath() const;
    // The folder of the working file, where copies kept aside go.
    QString folder() const;

    // What the user is told when the send stopped because the server copy changed.
    static QString serverChangedMessage();
    // The questions that offer sendKeepingServerCopyAside(), after ServerChanged and ServerDamaged.
    static QString sendAnywayQuestion(const QString& folder);
    static QString sendOverDamagedQuestion(const QString& folder);
    // What the user is told when a fetched copy was kept aside.
    static QString keptAsideMessage(const QString& asidePath);
    // What the user is told after a send that kept the server copy it replaced aside.
    static QString replacedCopyKeptMessage(const QString& asidePath, bool damaged);
    // What the user is told when a working file that could not be read was kept aside.
    static QString damagedLocalMessage(const QString& path);

private:
    QString m_fileName;
    QString m_localPath;
    QString m_password;
    exchange::ExchangeLocation m_location;
    exchange::DatabaseFileExchange m_exchange;
};

} // namespace tz::stagereports
