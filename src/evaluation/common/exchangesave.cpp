#include "exchangesave.h"

#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/exchangetext.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <optional>
#include <QFileInfo>
#include <utility>

namespace tz::evaluation {

using exchange::LockOutcome;
using exchange::LockResult;
using exchange::ServerStamp;
using exchange::TransferOutcome;
using exchange::TransferResult;
using exchange::UnlockOutcome;

namespace {

using Line = std::function<void(const QString&)>;

bool fetched(const TransferResult& result) {
    return result.outcome == TransferOutcome::Downloaded || result.outcome == TransferOutcome::NotOnServer;
}

QString orDefault(const QString& message, const QString& fallback) {
    return message.isEmpty() ? fallback : message;
}

// The server lock while the save holds it: released when this goes out of scope, whatever the path.
class HeldLock {
public:
    HeldLock(ExchangeChannel& channel, const Line& line, const SaveTexts& texts)
        : m_channel(channel), m_line(line), m_texts(texts) {}
    ~HeldLock() {
        try {
            const exchange::UnlockResult released = m_channel.unlock();
            if (released.outcome == UnlockOutcome::Failed)
                m_line(m_texts.lockNotReleased);
            else if (released.outcome == UnlockOutcome::NotHeld)
                m_line(m_texts.lockLost);
        } catch (...) {
            // Nothing may leave a destructor; a lock left behind goes stale and the next save breaks it.
        }
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    ExchangeChannel& m_channel;
    const Line& m_line;
    const SaveTexts& m_texts;
};

// A file that no one could read again is not written.
void appendLines(const QString& path, const QList<QByteArray>& lines) {
    QByteArray bytes = sys::readFile(path);
    for (const QByteArray& line : lines)
        bytes += line + "\r\n";
    if (bytes.size() > kMaxExchangeFileBytes)
        throw Error(QStringLiteral("El archivo %1, con las %2 líneas del servidor que no se han podido leer, "
                                   "ocuparía %3 KB, más de los %4 KB que puede ocupar un archivo de "
                                   "intercambio: no se graba.")
                        .arg(QFileInfo(path).fileName())
                        .arg(lines.size())
                        .arg((bytes.size() + 1023) / 1024)
                        .arg(kMaxExchangeFileBytes / 1024));
    sys::writeFileAtomically(path, bytes);
}

} // namespace

QString SaveTexts::kept(qsizetype lines) {
    if (lines == 1)
        return QStringLiteral("Se conserva 1 línea del archivo del servidor que no se ha podido leer");
    return QStringLiteral("Se conservan %1 líneas del archivo del servidor que no se han podido leer")
        .arg(lines);
}

ExchangeSave::Result ExchangeSave::run(ExchangeChannel& channel, const Steps& steps, ServerStamp& stamp,
                                       const SaveTexts& texts) {
    const Line line = [&steps](const QString& text) {
        if (steps.addLine)
            steps.addLine(text);
    };
    const auto writeOwnWork = [&steps] {
        if (steps.writeOwnWork)
            steps.writeOwnWork();
    };
    // The lines of the server copy last fetched that the window cannot read: every file written
    // carries them.
    QList<QByteArray> unread;
    const auto takeUnread = [&steps, &unread](const TransferResult& fetch) {
        unread.clear();
        if (fetch.outcome == TransferOutcome::Downloaded && steps.unreadLines)
            unread = steps.unreadLines();
    };
    const auto writeFile = [&steps, &unread, &channel] {
        const int lines = steps.writeFile();
        if (!unread.isEmpty())
            appendLines(channel.localFile(), unread);
        return lines;
    };
    Result result;
    std::optional<HeldLock> held;

    // Takes the lock; when it cannot, the outcome and the line say why and the save goes no further.
    const auto takeLock = [&] {
        const LockResult lock = channel.lock();
        if (lock.broken)
            line(texts.lockBroken.arg(lock.broken->describe()));
        if (lock.acquired()) {
            if (lock.holder)
                line(texts.waited.arg(lock.holder->describe()));
            held.emplace(channel, line, texts);
            return true;
        }
        if (lock.outcome == LockOutcome::Busy) {
            result.outcome = Outcome::Busy;
            result.message =
                texts.busy.arg(lock.holder ? lock.holder->describe() : QStringLiteral("sin identificar"));
        } else {
            result.outcome = Outcome::Unchecked;
            result.message = orDefault(lock.message, texts.unchecked);
        }
        line(result.outcome == Outcome::Busy ? result.message : texts.unchecked);
        return false;
    };

    if (!takeLock()) {
        writeOwnWork();
        writeFile();
        return result;
    }

    // From here on `stamp` follows the server copy that the tables hold.
    const TransferResult first = channel.download();
    if (!fetched(first)) {
        writeOwnWork();
        writeFile();
        line(texts.unchecked);
        result.message = orDefault(first.message, texts.unchecked);
        return result;
    }
    if (first.stamp.changedSince(stamp)) {
        line(texts.changed);
        steps.mergeServerCopy();
        result.merged = true;
        stamp = first.stamp;
    } else {
        line(texts.unchanged);
    }
    takeUnread(first);
    writeOwnWork();
    if (writeFile() == 0) {
        // Without a way to ask, a file without lines is not sent: it would empty the server copy.
        held.reset();
        const bool send = steps.confirmEmpty && steps.confirmEmpty();
        if (!send) {
            line(texts.empty);
            result.outcome = Outcome::EmptyNotSent;
            return result;
        }
        if (!takeLock())
            return result;
    }

    // The check just before the upload: whatever reached the server while the lock was let go for the
    // question (or without the lock at all) is merged first.
    bool settled = false;
    QString why = QStringLiteral("El archivo del servidor ha cambiado varias veces mientras se guardaba.");
    for (int attempt = 0; attempt < kRechecks && !settled; ++attempt) {
        const TransferResult check = channel.recheck();
        if (!fetched(check)) {
            why = orDefault(check.message, texts.unchecked);
            break;
        }
        takeUnread(check);
        if (!check.stamp.changedSince(stamp)) {
            settled = true;
            break;
        }
        steps.mergeServerCopy();
        writeOwnWork();
        result.merged = true;
        stamp = check.stamp;
    }
    // The check fetched over the local file: write it again from the tables.
    writeFile();
    if (!settled) {
        line(texts.unchecked);
        result.message = why;
        return result;
    }
    if (!unread.isEmpty())
        line(SaveTexts::kept(unread.size()));

    const TransferResult sent = channel.upload();
    if (sent.outcome != TransferOutcome::Uploaded) {
        result.outcome = Outcome::UploadFailed;
        result.message =
            orDefault(sent.message, QStringLiteral("No se ha podido enviar el archivo al servidor."));
        return result;
    }
    stamp = sent.stamp;
    result.outcome = Outcome::Sent;
    if (steps.sent)
        steps.sent();
    return result;
}

} // namespace tz::evaluation
