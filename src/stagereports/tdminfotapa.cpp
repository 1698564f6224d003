#include "tdminfotapa.h"

#include "data/appsettings.h"
#include "exchange/databasesyncstate.h"
#include "groupreportfile.h"
#include "platform/db/database.h"
#include "platform/db/encrypteddatabase.h"
#include "platform/sys/folders.h"

#include <QFileInfo>
#include <QMutex>

namespace {

// Picks the file's name for a new connection, or the name with a suffix while that one is taken
// (two windows, or another thread, on the same file), and opens it under the same lock.
QSqlDatabase openUnderFreeName(const QString& path, QString& connectionName) {
    static QMutex naming;
    const QMutexLocker locker(&naming);
    const QString base = QFileInfo(path).fileName();
    connectionName = base;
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
    close();
    tz::sys::makeFolder(QFileInfo(path).absolutePath());
    QString name;
    QSqlDatabase db = openUnderFreeName(path, name);
    try {
        createSchema(db, path);
    } catch (...) {
        db = QSqlDatabase();
        tz::db::close(name);
        throw;
    }
    m_db = db;
    m_path = path;
    m_connectionName = name;
}

void TDMinfotapa::close() {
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

void TDMinfotapa::vaciaOtrosAnnos(const QString& anno) const {
    vaciaOtrosAnnos(m_db, anno);
}

void TDMinfotapa::vaciaOtrosAnnos(const QSqlDatabase& db, const QString& anno) {
    static const char* const tables[] = {"aprendicali",   "atenduca",     "compe",
                                         "Evaindi_infor", "medidasyorga", "medipropuesta"};
    tz::db::Transaction transaction(db);
    // Clearing other years is no edit of this computer's: the record of unsent edits stays as it was.
    const tz::exchange::DatabaseSyncState state = tz::exchange::DatabaseSyncState::read(db);
    int deleted = 0;
    for (const char* table : tables)
        deleted += tz::db::run(db, QStringLiteral("DELETE FROM %1 WHERE anno <> ?").arg(QLatin1String(table)),
                               {anno})
                       .numRowsAffected();
    if (deleted > 0)
        state.write(db);
    transaction.commit();
}

QString TDMinfotapa::TateducaobservaGetText(const QString& observa) {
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
