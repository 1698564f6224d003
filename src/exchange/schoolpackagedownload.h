#pragma once

#include "platform/sftp/session.h"

#include <functional>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace tz::exchange {

// How the school data download at start-up ended; the start-up decides what comes next from it.
enum class DownloadOutcome {
    Done,         // the data folder holds the new tables
    NoConnection, // no connection with the server: the program cannot go on
    NoData,       // the server holds no package for the centre: go on with the tables in the data folder
    Failed,       // the download or the extraction failed: the data folder keeps its previous tables
};

struct DownloadResult {
    DownloadOutcome outcome = DownloadOutcome::Failed;
    QString message;       // what to tell the user; empty when Done
    QStringList listed;    // the package names found on the server, in server order
    QString package;       // the name of the package downloaded
    QStringList installed; // the files placed in the data folder, relative to it
};

// The names a listing of a server folder keeps for `mode`: "CARGA" the two package names of
// `centre`, "VERSION" "noisrev.txt", "ACTUALIZADOR" "actualizacion.zip". Files only (folders and
// links are skipped); names compare exactly, letter case included; in server order.
QStringList filterListing(const QList<sftp::Entry>& entries, const QString& mode, const QString& centre);

// Downloads a school's data package from its folder on the central server and installs its tables
// in the data folder. The package comes in two forms, "<centre>DIA.enc" (WinZip AES-256, every
// member is installed and must be under AES-256) and "<centre>DIA.zip" (traditional password, only
// the school tables); the enciphered one is preferred. The package is downloaded to the temporary
// folder "Temptizanova" and installed by PackageInstaller (with eval's untouched copy, evalorigen),
// so that a failed download or extraction, a member not under AES-256 or a table that does not read
// leaves the data folder's tables as they were.
//
// Widget-free and confined to the calling thread: a window runs perform() in the background (see
// ServerConnection::run) and passes callbacks that forward to its own thread.
class SchoolPackageDownload {
public:
    enum class Form { Enciphered, Zip };

    // Each is called in the thread that runs perform(); any may be empty.
    struct Callbacks {
        std::function<void(const QStringList& packages)> listed;
        std::function<void(const QString& name, qint64 size)> downloading;
        sftp::Progress transfer;
        std::function<void(Form form)> extracting;
        // Percent of the extraction done; returning false cancels it.
        std::function<bool(int percent)> extraction;
    };

    explicit SchoolPackageDownload(QString centre);

    static QString packageName(const QString& centre, Form form);
    // The server folder of the centre: <setting Servidor/Raiz>/<centre>.
    QString schoolFolder() const;

    // Runs the whole download on `session`, connecting first when needed. Reads the settings (server
    // root, data folder, package passwords) as it goes. Never throws: the outcome and the message
    // for the user are in the result.
    DownloadResult perform(sftp::Session& session, const Callbacks& callbacks = {}) const;

private:
    QString m_centre;
};

} // namespace tz::exchange

Q_DECLARE_METATYPE(tz::exchange::DownloadResult)
