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
// that were not sent; otherwise it is kept aside and the working file stays. A send goes under the
// server lock and only when the server copy is still the one this computer was last in step with:
// the report file is never merged. Widget-free.
class GroupReportSync {
public:
    // Throws tz::Error when the centre or group code is not valid.
    GroupReportSync(const QString& centre, const QString& grupo, const QString& dataFolder,
                    const QString& workFolder, const QString& password, exchange::LockOwner owner);

    const QString& fileName() const { return m_fileName; }   // "INFOR_P6A.ABS"
    const QString& localPath() const { return m_localPath; } // the working file
    // The packed copy in the program folder, which the transfers move.
    QString programFolderCopy() const;

    // Whether the working file holds edits that no send has taken to the server yet.
    bool hasUnsentEdits() const;
    // Records that an edit was committed to the working file.
    void markEdited() const;

    struct Taken {
        enum Kind {
            Adopted,     // the server copy is now the working file
            KeptAside,   // the working file had unsent edits: the server copy waits at `asidePath`
            NotOnServer, // the server has no report file for the group yet
            NoConnection,
            Failed,
        };
        Kind kind = Failed;
        QString asidePath;
        QString message; // NoConnection, Failed: why; KeptAside: what the user is told
    };
    // Fetches the server copy beside the working file, making its folder when missing (in the calling
    // thread: a window runs it through its connection).
    exchange::DatabaseFetch fetch(sftp::Session& session, const sftp::Progress& progress = {}) const;
    // Puts a fetched copy to use, as the class comment says. The working file must not be open.
    Taken take(const exchange::DatabaseFetch& fetch) const;

    // Sends the working file, which must not be open; see exchange::DatabaseFileExchange::send. A
    // changed server copy stops the send (ServerChanged) and the working file keeps its edits unsent.
    exchange::DatabaseSend send(sftp::Session& session, const sftp::Progress& progress = {}) const;
    // The way out when the server copy changed meanwhile and the user chose this computer's file:
    // sends it all the same, under the server lock, after keeping the server copy it replaces at
    // asidePath(), so that nothing the other computer sent is lost.
    exchange::DatabaseSend sendKeepingServerCopyAside(sftp::Session& session,
                                                      const sftp::Progress& progress = {}) const;
    // Where a server copy that was not taken waits on this computer.
    QString asidePath() const;

    // What the user is told when the send stopped because the server copy changed.
    static QString serverChangedMessage();
    // The question that offers sendKeepingServerCopyAside().
    static QString sendAnywayQuestion(const QString& asidePath);
    // What the user is told when a fetched copy was kept aside.
    static QString keptAsideMessage(const QString& asidePath);

private:
    QString m_fileName;
    QString m_localPath;
    exchange::ExchangeLocation m_location;
    exchange::DatabaseFileExchange m_exchange;
};

} // namespace tz::stagereports
