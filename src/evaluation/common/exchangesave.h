#pragma once

#include "exchange/exchangetransfer.h"

#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace tz::evaluation {

class ExchangeChannel;

// The status lines of a save; the defaults are those of the grade files.
struct SaveTexts {
    QString changed = QStringLiteral("Hay cambios en el archivo: Actualizamos y enviamos");
    QString unchanged = QStringLiteral("Este es archivo más actual: No actualizamos y enviamos");
    QString empty = QStringLiteral("No enviamos archivo de notas, está vacío");
    QString unchecked =
        QStringLiteral("No enviamos archivo de notas: no se ha podido comprobar el archivo del servidor");

    // The line saying that the file sent keeps `lines` lines of the server copy that could not be read.
    static QString kept(qsizetype lines);
};

// The save of an evaluation window, written once: fetch the server copy again and merge it when
// another teacher changed it since the load, write the teacher's own work into the tables, write
// the exchange file (keeping the server copy's lines that the window cannot read), check the server
// copy once more just before the upload (merging again if it changed meanwhile), and upload. The
// window supplies the steps that are its own.
//
// There is no lock on the server: two saves that reach the server within the same instant can still
// cross, but a save never replaces a server copy that it has not merged, whatever the time the
// teacher spent answering a question in between. A save whose server copy cannot be fetched
// (no connection, a failed download) writes the local tables and the file but does not upload.
class ExchangeSave {
public:
    struct Steps {
        // Merges the server copy, just fetched into the channel's local file, into the tables.
        std::function<void()> mergeServerCopy;
        // Writes the teacher's own work (the grid) into the tables; may be empty.
        std::function<void()> writeOwnWork;
        // Writes the exchange file from the tables into the channel's local file; returns its lines.
        std::function<int()> writeFile;
        // The lines of the server copy, just fetched into the local file, that the window's reader
        // does not take (malformed, too long, of another selection), as they stand there; may be
        // empty. The file written carries them after its own lines, so that an upload never drops
        // what this program cannot read; each save takes them afresh from the server copy, so they are
        // never doubled.
        std::function<QList<QByteArray>()> unreadLines;
        // Whether to send a file without lines (a window asks "¿Desea enviar datos vacíos?",
        // askSendEmpty); without it such a file is not sent.
        std::function<bool()> confirmEmpty;
        // A line for the window's status memo.
        std::function<void(const QString& line)> addLine;
    };

    enum class Outcome {
        Sent,
        EmptyNotSent, // the user chose not to send a file without lines
        Unchecked,    // the server copy could not be fetched, or kept changing: not sent
        UploadFailed,
    };

    struct Result {
        Outcome outcome = Outcome::Unchecked;
        bool merged = false; // a server copy from another teacher was merged
    };

    // How many times the check before the upload may find the server copy changed again.
    static constexpr int kRechecks = 3;

    // `stamp` is the stamp of the server copy that the tables already hold (from the load, or from
    // this window's last save). Afterwards it is that of the copy they hold then: the copy sent
    // after an upload, else the last one merged.
    static Result run(ExchangeChannel& channel, const Steps& steps, exchange::ServerStamp& stamp,
                      const SaveTexts& texts = {});
};

} // namespace tz::evaluation
