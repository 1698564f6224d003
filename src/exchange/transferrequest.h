#pragma once

#include "exchange/exchangepaths.h"
#include "exchange/exchangetransfer.h"

#include <functional>
#include <QString>

namespace tz::exchange {

// Where the transfer window reports to: the status controls of the window that asked for the
// transfer. Each member may be empty; which ones a transfer uses depends on its operation word.
struct TransferStatus {
    // A line for the caller's status memo (`Memo1`).
    std::function<void(const QString& line)> addLine;
    // The caller's connection flag (`lblconex`): true ("SI") before every transfer, false ("NO")
    // when connecting failed.
    std::function<void(bool connected)> setConnected;
    // The server copy's stamp after a download that fetched it (`lblhora`).
    std::function<void(const ServerStamp& stamp)> setServerStamp;
};

// How a failed connection is reported for a kind of transfer.
enum class ConnectionReport {
    LineAndFlag, // "No hay conexión a Internet" and the flag set to "NO"
    LineOnly,
    FlagOnly,
    Nothing,
};

// One request to the transfer window: the operation word names the kind of file and the window that
// asked, and decides every per-kind answer below; the file name is the same here and on the server.
struct TransferRequest {
    QString word;        // the operation word ("notas6", "faltas", ...)
    QString fileName;    // without folder
    QString centre;      // the centre code: the school's folder on the server
    QString area;        // the area or subject of a per-area file, else empty
    bool upload = false; // else a download

    // The kind code of the word: "1", "1b", "2" ... "11b" ... "24"; a word that is none of the
    // known ones (the empty word too) is kind "1". Compared exactly, letter case included.
    static QString kindOf(const QString& word);
    QString kind() const { return kindOf(word); }

    // Where the file goes: for a download the area's folder whenever an area is set; for an upload
    // only for kinds 21 and 22 with an area, otherwise the exchange folder. Throws tz::Error when the
    // centre, the file name or the area is not valid. `localFolder` empty means the work folder.
    ExchangeLocation location(const QString& localFolder = {}) const;

    // The group code the outcome lines name: characters 5 to 7 of the file name (7 to 9 after
    // "INFOR_" for kind 11).
    QString groupInName() const;
    // " del área " + area when an area is set.
    QString areaSuffix() const;

    // The outcome lines of the kind; empty where the kind writes none.
    QString downloadedLine() const;
    QString notFoundLine() const;
    QString uploadedLine() const;
    QString uploadFailedLine() const;
    // The message box of a failed download: "Error en la descarga del archivo de notas" (+ area); the
    // absence file's words say "del archivo con faltas".
    QString downloadFailedText() const;

    ConnectionReport connectionReport() const;
    // The words whose downloads report the server copy's stamp: "notas", "notas6", "planeslomloe".
    bool reportsServerStamp() const;
    // Whether an upload with an area goes to the area's folder (kinds 21 and 22).
    bool uploadsToAreaFolder() const;
};

// Writes the outcome of a transfer into the caller's status, as the kind of the request says: the
// outcome line, the connection failure, and the stamp of a downloaded copy. A failed download writes
// nothing here: the transfer window shows it in a message box.
void reportOutcome(const TransferRequest& request, const TransferResult& result,
                   const TransferStatus& status);

// The connection failure alone, as the kind says.
void reportNoConnection(const TransferRequest& request, const TransferStatus& status);

} // namespace tz::exchange
