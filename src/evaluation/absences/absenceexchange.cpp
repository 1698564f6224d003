#include "absenceexchange.h"

#include "evaluation/common/exchangechannel.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

namespace tz::evaluation {

using exchange::TransferOutcome;

SaveTexts absenceSaveTexts() {
    SaveTexts texts;
    texts.empty = QStringLiteral("No enviamos archivo de notas, está vacío");
    texts.unchecked =
        QStringLiteral("No enviamos las faltas: no se ha podido comprobar el archivo del servidor");
    texts.changed = QStringLiteral("Hay cambios en el archivo de faltas: Actualizamos y enviamos");
    texts.unchanged = QStringLiteral("Este es archivo más actual: No actualizamos y enviamos");
    return texts;
}

AbsenceExchange::AbsenceExchange(QSqlDatabase db, QString schoolYear, QString group, QString centre)
    : m_db(std::move(db)), m_schoolYear(std::move(schoolYear)), m_group(std::move(group)),
      m_centre(std::move(centre)), m_fileName(AbsenceFile::archivoFaltas(m_schoolYear, m_group)),
      m_store(m_db), m_cycle(std::make_unique<EvaluationCycle>(m_db)) {}

AbsenceExchange::~AbsenceExchange() = default;

AbsenceExchange::Loaded AbsenceExchange::load(std::unique_ptr<ExchangeChannel> channel) {
    Loaded loaded;
    const QString localFile = channel->localFile();
    std::optional<AbsenceFile::Contents> contents;
    // Read and checked whole inside the cycle's load: a copy that cannot be read counts as not loaded.
    loaded.transfer = m_cycle->load(std::move(channel), [this, &contents, &localFile] {
        contents = AbsenceFile::read(localFile, m_schoolYear);
    });
    if (loaded.transfer.outcome == TransferOutcome::Downloaded && contents) {
        m_store.replaceAll(contents->absences, m_centre);
        m_base = contents->absences;
        loaded.otherYears = int(contents->otherYears.size());
        loaded.replaced = true;
    } else if (loaded.transfer.outcome == TransferOutcome::NotOnServer) {
        // The group has no file yet: the register starts empty, as the server holds it.
        m_store.replaceAll({}, m_centre);
        m_base.clear();
        loaded.replaced = true;
    } else if (!m_replacedOnce) {
        // Not fetched, and the register holds nothing of this group's file: nothing to save.
        m_cycle->reset();
    }
    // Not fetched after an earlier load: the register and the copy it agreed with stay, and a save
    // merges whatever the server holds by then against that copy.
    m_replacedOnce = m_replacedOnce || loaded.replaced;
    loaded.absences = int(m_store.ofYear(m_schoolYear).size());
    return loaded;
}

ExchangeSave::Result AbsenceExchange::save(const std::function<void(const QString&)>& addLine,
                                           const std::function<bool()>& confirmEmpty) {
    if (!m_cycle->isLoaded())
        throw Error(QStringLiteral("No hay faltas cargadas que grabar: cargue antes los datos."));
    const QString localFile = m_cycle->channel()->localFile();
    QList<Absence> base = m_base;
    QList<QByteArray> otherYears;
    ExchangeSave::Steps steps;
    steps.mergeServerCopy = [&] {
        const AbsenceFile::Contents server = AbsenceFile::read(localFile, m_schoolYear);
        m_store.merge(base, server.absences, m_centre);
        base = server.absences;
    };
    steps.unreadLines = [&] { return AbsenceFile::read(localFile, m_schoolYear).otherYears; };
    steps.writeFile = [&] { return AbsenceFile::write(m_store.ofGroup(m_schoolYear, m_group), localFile); };
    steps.confirmEmpty = confirmEmpty;
    steps.addLine = addLine;
    const ExchangeSave::Result result = m_cycle->save(steps, absenceSaveTexts());
    if (result.outcome == ExchangeSave::Outcome::Sent)
        m_base = AbsenceFile::read(localFile, m_schoolYear).absences; // what the server holds now
    else if (result.merged)
        m_base = base;
    return result;
}

} // namespace tz::evaluation
