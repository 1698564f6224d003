/*
 * Manages one group report file's connection and the removal of other years' rows. open() picks a
 * free connection name under a mutex, opens the file and creates its schema, and keeps the
 * connection only if all of that succeeds. close() drops the held handle before closing the named
 * connection. vaciaOtrosAnnos() finds the other years across six yearly tables and, when the sync
 * state shows unsent edits, first keeps a full copy aside. It then deletes those rows in one
 * transaction that writes the sync state back. The GetText helpers cut a text to its shown length.
 */
#include "tdminfotapa.h"

#include "data/appsettings.h"
#include "exchange/databasesyncstate.h"
#include "groupreportfile.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Picks the file's name for a new connection, or the name with a suffix while that one is taken
// (two windows, or another thread, on the same file), and opens it under the same lock.
QSqlDatabase openUnderFreeName(const QString& path, QString& connectionName) {
    // Static, so every caller shares it: the contains() check and the open happen together, and
    // two threads cannot take the same name.
    static QMutex naming;
    const QMutexLocker locker(&naming);
    const QString base = QFileInfo(path).fileName();
    connectionName = base;
    // If "INFOR_P6A.ABS" is taken this tries "INFOR_P6A.ABS#2", then "#3".
    for (int n = 2; QSqlDatabase::contains(connectionName); ++n)
        connectionName = base + u'#' + QString::number(n);
    return tz::db::EncryptedDatabase::open(path, tz::data::settings::databasePassword(), connectionName);
}

} // namespace

namespace tz::stagereports {

TDMinfotapa::~TDMinfotapa() {
    close();
}

void TDMinfotapa::open(const QString& path) {
    // A failed open below leaves the object closed rather than still holding the previous file.
    close();
    tz::sys::makeFolder(QFileInfo(path).absolutePath());
    QString name;
    QSqlDatabase db = openUnderFreeName(path, name);
    try {
        createSchema(db, path);
    } catch (...) {
        // The local handle is dropped before the named connection is closed, so no copy of it is
        // left in use.
        db = QSqlDatabase();
        tz::db::close(name);
        throw;
    }
    // Members change only once the schema step has succeeded.
    m_db = db;
    m_path = path;
    m_connectionName = name;
}

void TDMinfotapa::close() {
    // An empty connection name marks the closed state, which makes a second close do nothing.
    if (m_connectionName.isEmpty())
        return;
    m_db = QSqlDatabase();
    tz::db::close(m_connectionName);
    m_connectionName.clear();
}

bool TDMinfotapa::isOpen() const {
    return m_db.isOpen();
}

QString TDMinfotapa::databaseName() const {
    return QFileInfo(m_path).fileName();
}

QString TDMinfotapa::vaciaOtrosAnnos(const QString& anno) const {
    return vaciaOtrosAnnos(m_db, anno);
}

namespace {

const char* const kYearTables[] = {"aprendicali",   "atenduca",     "compe",
                                   "Evaindi_infor", "medidasyorga", "medipropuesta"};

// The years other than `anno` that the file's yearly tables hold, in order.
QStringList otherYears(const QSqlDatabase& db, const QString& anno) {
    QStringList selects;
    for (const char* table : kYearTables)
        selects.append(QStringLiteral("SELECT anno FROM %1 WHERE anno <> :anno").arg(QLatin1String(table)));
    QSqlQuery q(db);
    // UNION removes duplicate years, ORDER BY 1 sorts them as stored, and the single :anno binding
    // serves all six selects.
    if (!q.prepare(selects.join(QStringLiteral(" UNION ")) + QStringLiteral(" ORDER BY 1")))
        throw tz::db::DbError(QStringLiteral("Error de la base de datos: %1").arg(q.lastError().text()));
    q.bindValue(QStringLiteral(":anno"), anno);
    if (!q.exec())
        throw tz::db::DbError(QStringLiteral("Error de la base de datos: %1").arg(q.lastError().text()));
    QStringList years;
    while (q.next())
        years.append(q.value(0).toString());
    return years;
}

// "<file>.<years>", or with "-2", "-3"... while that name is taken.
QString freeYearCopyPath(const QString& file, const QStringList& years) {
    const QString stem = file + u'.' + years.join(u'-');
    QString candidate = stem;
    // A dangling symlink fails exists() but still counts as taken; file "F" with years 2024 and
    // 2025 gives "F.2024-2025", then "F.2024-2025-2".
    for (int n = 2; QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink(); ++n)
        candidate = stem + u'-' + QString::number(n);
    return candidate;
}

} // namespace

QString TDMinfotapa::vaciaOtrosAnnos(const QSqlDatabase& db, const QString& anno) {
    const QStringList years = otherYears(db, anno);
    // With no other years nothing is copied, written or returned.
    if (years.isEmpty())
        return {};
    // Clearing other years is no edit of this computer's: the record of unsent edits stays as it was.
    const tz::exchange::DatabaseSyncState state = tz::exchange::DatabaseSyncState::read(db);
    QString kept;
    if (state.unsent) {
        const QString file = tz::db::EncryptedDatabase::pathOf(db);
        // An empty path means no copy can be written, so this throws before anything is deleted.
        if (file.isEmpty())
            throw tz::db::DbError(
                QStringLiteral("No se puede guardar aparte el informe antes de vaciar otros cursos."));
        kept = freeYearCopyPath(file, years);
        tz::db::EncryptedDatabase::writeCopy(db, QStringLiteral("main"), kept,
                                             tz::data::settings::databasePassword());
    }
    tz::db::Transaction transaction(db);
    for (const char* table : kYearTables)
        tz::db::run(db, QStringLiteral("DELETE FROM %1 WHERE anno <> ?").arg(QLatin1String(table)), {anno});
    // Writes back the state read before the deletes, inside the same transaction.
    state.write(db);
    transaction.commit();
    return kept;
}

QString TDMinfotapa::otherYearsKeptMessage(const QString& path) {
    return QStringLiteral(
               "El informe de este equipo tenía cambios sin enviar de otro curso escolar. Antes de "
               "quitarlos del informe de este curso se ha guardado una copia completa en:\n%1")
        .arg(QDir::toNativeSeparators(path));
}

QString TDMinfotapa::TateducaobservaGetText(const QString& observa) {
    // left() keeps shorter texts whole; a 300-character observa shows its first 200.
    return observa.left(kShownObservaAtenduca);
}

QString TDMinfotapa::TcurrimeditipoGetText(const QString& tipo) {
    return tipo.left(kShownTipoMedidas);
}

QString TDMinfotapa::TcurrimedicursosGetText(const QString& cursos) {
    return cursos.left(kShownCursosMedidas);
}

QString TDMinfotapa::TcurrimediobservaGetText(const QString& observa) {
    return observa.left(kShownObservaMedidas);
}

QString TDMinfotapa::TcompetextoGetText(const QString& texto) {
    return texto.left(kShownTextoCompe);
}

} // namespace tz::stagereports
