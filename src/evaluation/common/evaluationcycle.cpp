/*
 * Holds the state between loading an exchange file and saving it: the channel that loaded it, the
 * server stamp of that download, and a modified flag. save throws unless load ran first. A save
 * that ends as Sent clears the flag. discardQuestion asks only while the flag is set.
 */
#include "evaluationcycle.h"

#include "evaluation/common/exchangechannel.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

namespace tz::evaluation {

using exchange::TransferOutcome;
using exchange::TransferResult;

// Leave, and any value outside the listed cases, falls through to the leave question.
const QString& DiscardQuestions::forChange(DiscardingChange change) const {
    switch (change) {
    case DiscardingChange::Group:
        return group;
    case DiscardingChange::Course:
        return course;
    case DiscardingChange::Evaluation:
        return evaluation;
    case DiscardingChange::Reload:
        return reload;
    case DiscardingChange::Leave:
        break;
    }
    return leave;
}

EvaluationCycle::EvaluationCycle(QSqlDatabase db, DiscardQuestions questions, QObject* parent)
    : QObject(parent), m_db(std::move(db)), m_questions(std::move(questions)) {}

EvaluationCycle::~EvaluationCycle() = default;

TransferResult EvaluationCycle::load(std::unique_ptr<ExchangeChannel> channel,
                                     const std::function<void()>& merge) {
    // Resetting first means a throwing download leaves no old channel or stamp behind. The new
    // channel is kept even when nothing was downloaded, so save still works.
    reset();
    TransferResult result = channel->download();
    if (result.outcome == TransferOutcome::Downloaded)
        merge();
    m_channel = std::move(channel);
    // Only a real download keeps its stamp; any other outcome starts from an empty stamp.
    m_stamp = result.outcome == TransferOutcome::Downloaded ? result.stamp : exchange::ServerStamp();
    return result;
}

ExchangeSave::Result EvaluationCycle::save(const ExchangeSave::Steps& steps, const SaveTexts& texts) {
    if (!m_channel)
        throw Error(QStringLiteral("No hay datos cargados que grabar."));
    if (steps.recordUnsent)
        steps.recordUnsent();
    db::Transaction transaction(m_db);
    // The save works on a copy of the stamp, which is stored only after commit returns. If a step
    // or the commit throws, m_stamp stays as it was.
    exchange::ServerStamp stamp = m_stamp;
    const ExchangeSave::Result result = ExchangeSave::run(*m_channel, steps, stamp, texts);
    transaction.commit();
    m_stamp = stamp;
    if (result.outcome == ExchangeSave::Outcome::Sent)
        setModified(false);
    return result;
}

void EvaluationCycle::setModified(bool modified) {
    // Emits modifiedChanged only on an actual change of value.
    if (m_modified == modified)
        return;
    m_modified = modified;
    Q_EMIT modifiedChanged(modified);
}

QString EvaluationCycle::discardQuestion(DiscardingChange change) const {
    return m_modified ? m_questions.forChange(change) : QString();
}

void EvaluationCycle::reset() {
    m_channel.reset();
    m_stamp = {};
    setModified(false);
}

} // namespace tz::evaluation
