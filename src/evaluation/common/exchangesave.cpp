#include "exchangesave.h"

#include "evaluation/common/exchangechannel.h"

#include <optional>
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

} // namespace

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
        steps.writeFile();
        return result;
    }

    // From here on `stamp` follows the server copy that the tables hold.
    const TransferResult first = channel.download();
    if (!fetched(first)) {
        writeOwnWork();
        steps.writeFile();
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
    writeOwnWork();
    if (steps.writeFile() == 0) {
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
    steps.writeFile();
    if (!settled) {
        line(texts.unchecked);
        result.message = why;
        return result;
    }

    const TransferResult sent = channel.upload();
    if (sent.outcome != TransferOutcome::Uploaded) {
        result.outcome = Outcome::UploadFailed;
        result.message =
            orDefault(sent.message, QStringLiteral("No se ha podido enviar el archivo al servidor."));
        return result;
    }
    stamp = sent.stamp;
    result.outcome = Outcome::Sent;
    return result;
}

} // namespace tz::evaluation
