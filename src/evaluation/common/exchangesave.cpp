#include "exchangesave.h"

#include "evaluation/common/exchangechannel.h"
#include "evaluation/common/exchangetext.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <QFileInfo>

namespace tz::evaluation {

using exchange::ServerStamp;
using exchange::TransferOutcome;
using exchange::TransferResult;

namespace {

bool fetched(const TransferResult& result) {
    return result.outcome == TransferOutcome::Downloaded || result.outcome == TransferOutcome::NotOnServer;
}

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
    const auto line = [&steps](const QString& text) {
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

    // From here on `stamp` follows the server copy that the tables hold.
    const TransferResult first = channel.download();
    if (!fetched(first)) {
        writeOwnWork();
        writeFile();
        line(texts.unchecked);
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
        const bool send = steps.confirmEmpty && steps.confirmEmpty();
        if (!send) {
            line(texts.empty);
            result.outcome = Outcome::EmptyNotSent;
            return result;
        }
    }

    // The check just before the upload: another teacher may have sent the file since the first
    // download, while this teacher was answering or the tables were being written.
    bool settled = false;
    for (int attempt = 0; attempt < kRechecks && !settled; ++attempt) {
        const TransferResult check = channel.recheck();
        if (!fetched(check))
            break;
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
        return result;
    }
    if (!unread.isEmpty())
        line(SaveTexts::kept(unread.size()));

    const TransferResult sent = channel.upload();
    if (sent.outcome != TransferOutcome::Uploaded) {
        result.outcome = Outcome::UploadFailed;
        return result;
    }
    stamp = sent.stamp;
    result.outcome = Outcome::Sent;
    return result;
}

} // namespace tz::evaluation
