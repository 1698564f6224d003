#pragma once

#include "evaluation/common/exchangesave.h"
#include "exchange/exchangetransfer.h"

#include <functional>
#include <memory>
#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation {

class ExchangeChannel;

// What a change of the window's selection (or leaving it) would throw away, asked before it.
enum class DiscardingChange { Group, Course, Evaluation, Reload, Leave };

// The questions asked before a change discards unsaved work; the defaults are those of the grade
// windows.
struct DiscardQuestions {
    QString group =
        QStringLiteral("Está cambiando de grupo. Los cambios actuales se perderán.\n¿Desea continuar?");
    QString course =
        QStringLiteral("Está cambiando de curso. Los cambios actuales se perderán.\n¿Desea continuar?");
    QString evaluation =
        QStringLiteral("Está cambiando de evaluación. Los cambios actuales se perderán.\n¿Desea continuar?");
    QString reload =
        QStringLiteral("Han habido cambios de calificaciones o medidas, si carga datos de nuevo, se "
                       "perderán. ¿Desea continuar?");
    QString leave =
        QStringLiteral("Han habido cambios de calificaciones o medidas, si sale sin grabar antes, se "
                       "perderán. ¿Desea continuar?");

    const QString& forChange(DiscardingChange change) const;
};

// The load and save of one evaluation window's exchange file, written once: the window chooses its
// selection and gives the channel of that selection's file; the cycle fetches it and has the window
// merge it, keeps the server copy's stamp, knows whether the teacher's work is unsaved, saves
// through the shared save (which merges what other teachers sent meanwhile before it uploads), and
// decides whether a change of selection must ask first. The window keeps only what is its own: its
// merge, its grid and its file layout.
class EvaluationCycle : public QObject {
    Q_OBJECT

public:
    // `db` holds the tables that the window's merge and writes change.
    explicit EvaluationCycle(QSqlDatabase db, DiscardQuestions questions = {}, QObject* parent = nullptr);
    ~EvaluationCycle() override;

    // Fetches the server copy of the selection's file through `channel` and, when it came, has
    // `merge` take it into the tables (from channel.localFile()). Whatever the outcome, the cycle
    // now works on this channel, the stamp is that of the copy fetched (unknown when there was none)
    // and nothing is unsaved. `merge` may throw tz::Error: the load then counts as not done.
    exchange::TransferResult load(std::unique_ptr<ExchangeChannel> channel,
                                  const std::function<void()>& merge);

    // Saves on the loaded channel: first the window's work is recorded as unsent (Steps::recordUnsent,
    // committed on its own), then the steps of ExchangeSave (the window's merge, its own work and its
    // file) run as one transaction of the tables: a step that throws leaves the tables and the stamp as
    // they were before the save. After a sent file nothing is unsaved. Throws tz::Error when nothing was
    // loaded.
    ExchangeSave::Result save(const ExchangeSave::Steps& steps, const SaveTexts& texts = {});

    bool isLoaded() const { return m_channel != nullptr; }
    ExchangeChannel* channel() const { return m_channel.get(); }
    // The server copy the tables hold: from the load, or from the last save.
    const exchange::ServerStamp& stamp() const { return m_stamp; }

    // Unsaved work: set by the window's grid on every edit, cleared by a load and a sent save.
    bool isModified() const { return m_modified; }
    void setModified(bool modified);

    // The question to ask before `change` (confirmDiscard asks it); empty when nothing unsaved
    // would be lost.
    QString discardQuestion(DiscardingChange change) const;

    // Forgets the loaded file (the selection changed): nothing loaded, nothing unsaved.
    void reset();

Q_SIGNALS:
    void modifiedChanged(bool modified);

private:
    QSqlDatabase m_db;
    DiscardQuestions m_questions;
    std::unique_ptr<ExchangeChannel> m_channel;
    exchange::ServerStamp m_stamp;
    bool m_modified = false;
};

} // namespace tz::evaluation
