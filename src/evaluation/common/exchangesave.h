#pragma once

#include "exchange/exchangetransfer.h"

#include <functional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace tz::evaluation {

class ExchangeChannel;

// The status lines of a save; the defaults are those of the grade files. "%1" stands for the lock's
// holder as ExchangeLock describes it.
struct SaveTexts {
    QString changed = QStringLiteral("Hay cambios en el archivo: Actualizamos y enviamos");
    QString unchanged = QStringLiteral("Este es archivo más actual: No actualizamos y enviamos");
    QString empty = QStringLiteral("No enviamos archivo de notas, está vacío");
    QString unchecked =
        QStringLiteral("No enviamos archivo de notas: no se ha podido comprobar el archivo del servidor");
    QString busy = QStringLiteral(
        "Otro docente está guardando este grupo en este momento (%1). Inténtelo de nuevo en unos segundos.");
    QString waited = QStringLiteral("Se ha esperado a que otro docente terminase de guardar este grupo (%1)");
    QString lockBroken =
        QStringLiteral("Se ha retirado el bloqueo que dejó en el servidor un guardado que no terminó (%1)");
    QString lockNotReleased = QStringLiteral(
        "No se ha podido retirar el bloqueo del archivo en el servidor: los demás docentes no podrán "
        "guardar este grupo durante unos minutos");
    QString lockLost = QStringLiteral(
        "El bloqueo de este guardado se retiró antes de terminar, por tardar demasiado: compruebe que el "
        "servidor tiene los datos de todos");

    // The line saying that the file sent keeps `lines` lines of the server copy that could not be read.
    static QString kept(qsizetype lines);
};

// The save of an evaluation window, written once: take the server lock of the file, fetch the server
// copy again and merge it when another teacher changed it since the load, write the teacher's own work
// into the tables, write the exchange file (keeping the server copy's lines that the window cannot read),
// check the server copy once more just before the upload (merging again if it changed meanwhile), upload, and
// release the lock. The window supplies the steps that are its own.
//
// The lock keeps every other save of the file out from the fetch to the upload, so two saves never
// cross; the check before the upload stays as a second guard, and is what catches up after the
// question about an empty file, which is asked with the lock released so that a teacher who leaves it
// open holds up nobody. The lock is released on every path, a step that throws too. A save that cannot
// take the lock (another teacher's save holds it for the whole wait, or no connection), or whose server
// copy cannot be fetched, writes the local tables and the file but does not upload.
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
        // Once the file is on the server: what it holds is no longer unsent; may be empty.
        std::function<void()> sent;
        // Records the teacher's work as unsent before the save begins (EvaluationCycle commits it on its
        // own, so that no fault of the save, a killed program included, can lose it); may be empty.
        std::function<void()> recordUnsent;
    };

    enum class Outcome {
        Sent,
        EmptyNotSent, // the user chose not to send a file without lines
        Unchecked,    // the lock could not be taken or the server copy fetched, or it kept changing: not sent
        Busy,         // another teacher's save held the lock for the whole wait: not sent
        UploadFailed,
    };

    struct Result {
        Outcome outcome = Outcome::Unchecked;
        bool merged = false; // a server copy from another teacher was merged
        // Unchecked, Busy and UploadFailed: why, in the user's words. Busy: the save has written it
        // among its lines already.
        QString message;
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
