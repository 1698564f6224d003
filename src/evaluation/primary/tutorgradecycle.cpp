/*
 * Runs the primary tutor's group grade file through the kit's EvaluationCycle. The constructor
 * creates the cycle and a server connection as children of this object. load fetches and merges
 * the selection's file, and save hands the cycle a set of steps built from the window's callbacks.
 * Only a load that succeeds remembers the selection and opens that file's unsent work. Until then
 * keepUnsent, restoreUnsent and unsentCells do nothing or return zero, and save sets no steps for
 * unsent cells.
 */
#include "tutorgradecycle.h"

#include "evaluation/common/cycleprompts.h"
#include "evaluation/common/evaluationcycle.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/windowchannel.h"
#include "exchange/serverconnection.h"
#include "platform/sys/folders.h"

#include <QDir>
#include <QWidget>

namespace tz::evaluation::primary {

TutorGradeCycle::TutorGradeCycle(const RunContext& context, QString word, exchange::TransferStatus status,
                                 QWidget* window)
    : QObject(window), m_context(context), m_word(std::move(word)), m_status(std::move(status)),
      m_window(window) {
    m_cycle = new EvaluationCycle(m_context.school, {}, this);
    m_connection = new exchange::ServerConnection(m_context.server, window, this);
}

TutorGradeCycle::~TutorGradeCycle() = default;

exchange::LockOwner TutorGradeCycle::lockOwner() const {
    // The teacher's name when it is known, else the dni.
    return exchange::LockOwner::onThisMachine(m_context.teacherName.isEmpty() ? m_context.dni
                                                                              : m_context.teacherName);
}

bool TutorGradeCycle::load(const GroupSelection& selection) {
    const QString fileName = GroupGradeFile::archivoNotasGrupo(selection);
    // The work folder's "*.csv" files go before the channel for this download is built.
    removeExchangeFiles();
    auto channel = std::make_unique<WindowChannel>(
        exchange::TransferRequest{m_word, fileName, m_context.centre, {}, false}, m_status, *m_connection,
        lockOwner(), m_window);
    // The local path is read now, because the channel is moved into the cycle just below and
    // `channel` is empty after the move.
    const QString localFile = channel->localFile();
    try {
        const exchange::TransferResult result = m_cycle->load(std::move(channel), [&] {
            GroupGradeFile::actualizanotas(m_context.school, selection, GroupGradeFile::read(localFile),
                                           GroupGradeFile::Variant::Tutor);
        });
        // Only these two outcomes count as nothing loaded. Any other outcome falls through and the
        // selection is taken.
        if (result.outcome == exchange::TransferOutcome::NoConnection ||
            result.outcome == exchange::TransferOutcome::Failed) {
            m_cycle->reset();
            return false;
        }
    } catch (...) {
        // Any exception, including a tz::Error from the merge, leaves the cycle holding no file
        // before it goes on to the caller.
        m_cycle->reset();
        throw;
    }
    m_selection = selection;
    // emplace replaces the unsent work of any file loaded before, so unsent cells always belong to
    // the last selection loaded.
    m_unsent.emplace(m_context.school, fileName);
    // The tables come from the server at every start: nothing of this file was held here before.
    m_unsent->resolveUnknown({});
    return true;
}

void TutorGradeCycle::keepUnsent(const GradeGridModel& grid, const QStringList& fields) const {
    // Nothing is recorded before a successful load, or while the cycle holds no file.
    if (m_unsent && m_cycle->isLoaded())
        recordChangedCells(*m_unsent, grid, fields);
}

int TutorGradeCycle::restoreUnsent(GradeGridModel& grid, const QStringList& fields) const {
    // Unlike keepUnsent and unsentCells, this does not check isLoaded. It returns zero only when
    // no file was ever loaded.
    return m_unsent ? restoreUnsentCells(*m_unsent, grid, fields) : 0;
}

int TutorGradeCycle::unsentCells() const {
    return m_unsent && m_cycle->isLoaded() ? int(m_unsent->entries().size()) : 0;
}

ExchangeSave::Result TutorGradeCycle::save(const RefreshGrid& refreshGrid,
                                           const std::function<void()>& writeGrid,
                                           const std::function<void(const QString&)>& addLine,
                                           const GradeGridModel& grid, const QStringList& fields) {
    // The path is empty when the cycle has no channel.
    const QString localFile = m_cycle->channel() ? m_cycle->channel()->localFile() : QString();
    const GroupSelection selection = m_selection;
    const QSqlDatabase db = m_context.school;
    // The steps capture these locals by reference, so they may run only while this call lasts.
    ExchangeSave::Steps steps;
    // Merges the server copy fetched under the lock, then passes this selection's lines to the
    // window so it can take the other teachers' columns.
    steps.mergeServerCopy = [&] {
        const GroupGradeFile::Contents contents = GroupGradeFile::read(localFile);
        GroupGradeFile::actualizanotas(db, selection, contents, GroupGradeFile::Variant::Tutor);
        refreshGrid(GroupGradeFile::ofSelection(db, selection, contents).lines);
    };
    steps.unreadLines = [&] {
        return GroupGradeFile::ofSelection(db, selection, GroupGradeFile::read(localFile)).skipped;
    };
    steps.writeOwnWork = writeGrid;
    steps.writeFile = [&] {
        return GroupGradeFile::write(db, selection, GroupGradeFile::Variant::Tutor, localFile);
    };
    steps.confirmEmpty = [this] { return askSendEmpty(m_window); };
    steps.addLine = addLine;
    // Without a successful load, neither the step that records unsent cells nor the one that
    // forgets sent cells is set.
    if (m_unsent) {
        const UnsentWork& unsent = *m_unsent;
        steps.recordUnsent = [&] { recordChangedCells(unsent, grid, fields); };
        steps.sent = [&] { forgetSentCells(unsent, grid, fields); };
    }
    return m_cycle->save(steps);
}

void TutorGradeCycle::removeExchangeFiles() {
    // Every "*.csv" file of the work folder is removed, whichever window fetched it.
    QDir work(tz::sys::Folders::work());
    for (const QString& name : work.entryList({QStringLiteral("*.csv")}, QDir::Files))
        work.remove(name);
}

} // namespace tz::evaluation::primary
