#include "exchangesave.h"

#include "evaluation/common/exchangechannel.h"

namespace tz::evaluation {

using exchange::ServerStamp;
using exchange::TransferOutcome;
using exchange::TransferResult;

namespace {

bool fetched(const TransferResult& result) {
    return result.outcome == TransferOutcome::Downloaded || result.outcome == TransferOutcome::NotOnServer;
}

} // namespace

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
    Result result;

    // From here on `stamp` follows the server copy that the tables hold.
    const TransferResult first = channel.download();
    if (!fetched(first)) {
        writeOwnWork();
        steps.writeFile();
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
    writeOwnWork();
    if (steps.writeFile() == 0) {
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
        return result;
    }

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
