/*
 * Connects one group's absence file on the server with the local absence register. read splits a
 * fetched copy into the group's absences of the year and the lines that must travel on unchanged,
 * using the enrolments in `historia`. load fetches through the evaluation cycle and merges inside
 * the cycle's callback. save lets the cycle drive three steps (merge the server copy, collect the
 * carried lines, write the local file) and afterwards tells the register which written days were
 * sent. save needs a load that left the cycle loaded, and loadLines turns a load's counts into
 * status lines.
 */
#include "absenceexchange.h"

#include "evaluation/common/exchangechannel.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "platform/sys/files.h"

#include <QSet>
#include <QSqlQuery>

namespace tz::evaluation {

using exchange::TransferOutcome;

// The four messages the cycle's save shows, one per situation it finds: nothing to write, a server
// copy that could not be checked, a changed copy, an unchanged copy.
SaveTexts absenceSaveTexts() {
    SaveTexts texts;
    texts.empty = QStringLiteral("No enviamos archivo de notas, está vacío");
    texts.unchecked =
        QStringLiteral("No enviamos las faltas: no se ha podido comprobar el archivo del servidor");
    texts.changed = QStringLiteral("Hay cambios en el archivo de faltas: Actualizamos y enviamos");
    texts.unchanged = QStringLiteral("Este es archivo más actual: No actualizamos y enviamos");
    return texts;
}

// m_fileName is built from m_schoolYear and m_group, and m_store from m_db and m_fileName, so the
// members must keep their declaration order; archivoFaltas throws on an invalid year or group
// code, and the constructor then fails.
AbsenceExchange::AbsenceExchange(QSqlDatabase db, QString schoolYear, QString group, QString centre)
    : m_db(std::move(db)), m_schoolYear(std::move(schoolYear)), m_group(std::move(group)),
      m_centre(std::move(centre)), m_fileName(AbsenceFile::archivoFaltas(m_schoolYear, m_group)),
      m_store(m_db, m_fileName), m_cycle(std::make_unique<EvaluationCycle>(m_db)) {}

AbsenceExchange::~AbsenceExchange() = default;

AbsenceExchange::Copy AbsenceExchange::read(const QString& path) const {
    const AbsenceFile::Contents contents = AbsenceFile::read(path, m_schoolYear);
    // The group's students as the file carries them: enrolled in the group that year, not moved away.
    QSet<QString> members;
    // coalesce makes a row with a NULL estado count as a member; only estado 'T' is left out.
    QSqlQuery q = db::run(m_db,
                          QStringLiteral("SELECT numero FROM historia WHERE anno = ? AND grupo = ? AND "
                                         "coalesce(estado, '') <> 'T'"),
                          {m_schoolYear, m_group});
    while (q.next())
        members.insert(q.value(0).toString());
    Copy copy;
    // contents.absences and contents.lines run in parallel, so the same index gives the raw bytes
    // of an absence whose student is not a member; those bytes are carried on unchanged and
    // counted in otherStudents.
    for (qsizetype i = 0; i < contents.absences.size(); ++i) {
        if (members.contains(contents.absences.at(i).numero)) {
            copy.absences.append(contents.absences.at(i));
        } else {
            copy.otherLines.append(contents.lines.at(i));
            ++copy.otherStudents;
        }
    }
    // otherLines ends up as other students' lines, then other years', then unreadable ones, each
    // group in file order.
    copy.otherLines += contents.otherYears;
    copy.otherLines += contents.unreadable;
    // Unreadable lines are not counted here; they are reported through faults instead.
    copy.otherYears = int(contents.otherYears.size());
    copy.faults = contents.faults;
    return copy;
}

AbsenceExchange::Loaded AbsenceExchange::load(std::unique_ptr<ExchangeChannel> channel) {
    Loaded loaded;
    const QString localFile = channel->localFile();
    // Read and merged inside the cycle's load: a copy that cannot be read counts as not loaded.
    loaded.transfer = m_cycle->load(std::move(channel), [this, &loaded, &localFile] {
        const Copy copy = read(localFile);
        loaded.merge = m_store.merge(copy.absences, m_schoolYear, m_group, m_centre, copy.faults.isEmpty());
        loaded.otherYears = copy.otherYears;
        loaded.otherStudents = copy.otherStudents;
        loaded.faults = copy.faults;
    });
    // No copy on the server: what the register holds stands, and goes with the next save.
    loaded.replaced = loaded.transfer.outcome == TransferOutcome::Downloaded ||
                      loaded.transfer.outcome == TransferOutcome::NotOnServer;
    if (!loaded.replaced)
        m_cycle->reset(); // without the server's copy a save could not merge what others sent
    // Counted from the register after the merge, so this includes days held only on this computer,
    // not just those read from the copy.
    loaded.absences = int(m_store.ofYear(m_schoolYear).size());
    loaded.unsent = m_store.unsentDays();
    return loaded;
}

ExchangeSave::Result AbsenceExchange::save(const std::function<void(const QString&)>& addLine,
                                           const std::function<bool()>& confirmEmpty) {
    // Precondition: a successful load, which left the cycle loaded with its channel.
    if (!m_cycle->isLoaded())
        throw Error(QStringLiteral("No hay faltas cargadas que grabar: cargue antes los datos."));
    // Every step below works on this one local path, the copy the cycle fetched and later sends.
    const QString localFile = m_cycle->channel()->localFile();
    QList<Absence> written;
    ExchangeSave::Steps steps;
    // The steps capture by reference; `written` is filled by writeFile and read here after the
    // cycle's save has returned.
    steps.mergeServerCopy = [&] {
        const Copy copy = read(localFile);
        m_store.merge(copy.absences, m_schoolYear, m_group, m_centre, copy.faults.isEmpty());
    };
    // Reads the file again on each call, so the lines reflect the copy as it stands at that step.
    steps.unreadLines = [&] { return read(localFile).otherLines; };
    steps.writeFile = [&] {
        written = m_store.ofGroup(m_schoolYear, m_group);
        return AbsenceFile::write(written, localFile);
    };
    steps.confirmEmpty = confirmEmpty;
    steps.addLine = addLine;
    const ExchangeSave::Result result = m_cycle->save(steps, absenceSaveTexts());
    // Only a sent file clears unsent days; the list is filtered by writable because
    // AbsenceFile::text skipped the others, and those stay recorded as not sent.
    if (result.outcome == ExchangeSave::Outcome::Sent) {
        QList<Absence> sent;
        for (const Absence& absence : std::as_const(written))
            if (AbsenceFile::writable(absence))
                sent.append(absence);
        m_store.forgetSent(sent, m_schoolYear);
    }
    return result;
}

// The order of the lines is fixed: kept unsent days, unreadable lines (with the first fault as a
// sample), other students, then the plain count of days still to send.
QStringList loadLines(const AbsenceExchange::Loaded& loaded) {
    QStringList lines;
    if (loaded.merge.keptUnsent > 0)
        lines.append(
            QStringLiteral("Se conservan %1 días marcados o cambiados en este equipo que aún no se han "
                           "enviado al servidor")
                .arg(loaded.merge.keptUnsent));
    if (!loaded.faults.isEmpty())
        lines.append(QStringLiteral("%1 líneas del archivo de faltas del servidor no se han podido leer y no "
                                    "se han tomado (%2); se conservan en el archivo")
                         .arg(loaded.faults.size())
                         .arg(loaded.faults.first()));
    if (loaded.otherStudents > 0)
        lines.append(
            QStringLiteral("%1 líneas del archivo de faltas son de alumnos que no están en el grupo: "
                           "no se han tomado y se conservan en el archivo")
                .arg(loaded.otherStudents));
    // Without a server copy that differs from them, the days still to send are told all the same: the
    // teacher sees at the opening what the next save sends.
    if (loaded.merge.keptUnsent == 0 && loaded.unsent > 0)
        lines.append(
            QStringLiteral("Hay %1 días marcados o cambiados en este equipo que aún no se han enviado "
                           "al servidor: se conservan, y se enviarán al grabar")
                .arg(loaded.unsent));
    // Empty when nothing was kept, skipped or pending.
    return lines;
}

} // namespace tz::evaluation
