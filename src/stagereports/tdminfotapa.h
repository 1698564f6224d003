#pragma once

#include <QSqlDatabase>
#include <QString>

namespace tz::stagereports {

// The connection to one group's report file, through which every report window reaches it: it opens
// the file (creating it, or the tables it lacks, from our own layout), clears other years' rows,
// and says how much of each long text a grid or report shows. Widget-free; one per window that
// works on a group file, used by the thread that opened it.
class TDMinfotapa {
public:
    TDMinfotapa() = default;
    ~TDMinfotapa();
    TDMinfotapa(const TDMinfotapa&) = delete;
    TDMinfotapa& operator=(const TDMinfotapa&) = delete;

    // Opens the group file at `path`, closing the one open before: the file is kept enciphered with the
    // databases' password (tz::db::EncryptedDatabase), deciphered into memory while open, and written
    // back after every committed edit; a plain file of an older version is enciphered in place. A
    // missing folder is created, and every table the file lacks (tz::stagereports::createSchema). The
    // connection is named after the file ("INFOR_P6A.ABS"), with a suffix while another connection
    // holds that name. Throws tz::Error (tz::db::DbError) with a Spanish message when the file cannot
    // be created or is not a database.
    void open(const QString& path);
    // Closes the connection; nothing happens when none is open. Reopen with open(path()).
    void close();
    bool isOpen() const;

    // The open connection; an invalid one while closed.
    QSqlDatabase database() const { return m_db; }
    // The file last opened, and its name ("INFOR_P6A.ABS").
    const QString& path() const { return m_path; }
    QString databaseName() const;
    const QString& connectionName() const { return m_connectionName; }

    // Deletes from the open file every row of a school year other than `anno` (four digits) in
    // aprendicali, atenduca, compe, Evaindi_infor, medidasyorga and medipropuesta, in that order, in
    // one transaction; rows without a year stay, and alumnos and competapa are not touched. The file's
    // record of unsent edits stays as it was: clearing other years is no edit to send. When the file
    // holds edits not sent yet (or cannot tell), those rows may be the only copy of a tutor's work:
    // the whole file is first kept aside, enciphered, beside it as "<file>.<years>" ("-2", "-3"...
    // added while that name is taken), and its path is returned to tell the user
    // (otherYearsKeptMessage()); otherwise nothing is kept and the result is empty. Throws
    // tz::db::DbError; nothing is deleted then.
    QString vaciaOtrosAnnos(const QString& anno) const;
    // The same on any connection to a group file kept enciphered (the school-wide file's windows use
    // their own).
    static QString vaciaOtrosAnnos(const QSqlDatabase& db, const QString& anno);
    // What the user is told when another year's rows were kept aside before they were deleted.
    static QString otherYearsKeptMessage(const QString& path);

    // How many characters of a long text a grid or a report shows; the stored text is never cut.
    static constexpr int kShownObservaAtenduca = 200;
    static constexpr int kShownTipoMedidas = 150;
    static constexpr int kShownCursosMedidas = 75;
    static constexpr int kShownObservaMedidas = 2500;
    static constexpr int kShownTextoCompe = 175;

    static QString TateducaobservaGetText(const QString& observa);   // atenduca.observa
    static QString TcurrimeditipoGetText(const QString& tipo);       // medidasyorga.tipo
    static QString TcurrimedicursosGetText(const QString& cursos);   // medidasyorga.cursos
    static QString TcurrimediobservaGetText(const QString& observa); // medidasyorga.observa
    static QString TcompetextoGetText(const QString& texto);         // compe.texto

private:
    QSqlDatabase m_db;
    QString m_path;
    QString m_connectionName;
};

} // namespace tz::stagereports
