/*
 * Wraps one group's grade file in the exchange's load and save cycles. A load downloads the server
 * copy and, only when it arrived, merges it through GroupGradeFile::actualizanotas. A save first
 * takes a snapshot of the teacher's owned `eval` columns and, when owned, the group's `historia`
 * promotions. It then hands ExchangeSave::run closures that merge the server copy, report its
 * unmerged lines, write the snapshot back over what the merge brought, and write the local file.
 * The closures share the database, the selection, the variant and the channel's local file path.
 */
#include "groupgradeexchange.h"

#include "evaluation/common/exchangechannel.h"
#include "platform/db/database.h"

#include <QVariantList>

namespace tz::evaluation {

using exchange::TransferOutcome;

namespace {

// The teacher's own columns of the group's rows, as they stood when the save began.
struct OwnWork {
    QStringList columns;
    QList<QVariantList> evalRows;   // numero, anno, curso, n_eval, then the columns
    QList<QVariantList> promotions; // numero, anno, promo

    // Writes each snapshot row back in one transaction: `eval` rows only when columns were owned,
    // then promotions. Rows the merge inserted after the snapshot are left as the merge wrote
    // them.
    void restore(const QSqlDatabase& db, const GroupSelection& selection) const {
        db::Transaction transaction(db);
        if (!columns.isEmpty()) {
            QStringList assignments;
            for (const QString& column : columns)
                assignments.append(db::checkedIdentifier(column) + QStringLiteral(" = ?"));
            const QString sql =
                QStringLiteral("UPDATE eval SET %1 WHERE numero = ? AND anno = ? AND curso = ? "
                               "AND n_eval = ?")
                    .arg(assignments.join(QStringLiteral(", ")));
            // Each snapshot row starts with its four key values, so the column values (from index
            // 4) are bound before the keys to match the SET-then-WHERE order of the placeholders.
            // With two owned columns, [numero, anno, curso, n_eval, a, b] binds as [a, b, numero,
            // anno, curso, n_eval].
            for (const QVariantList& row : evalRows)
                db::run(db, sql, row.mid(4) + row.mid(0, 4));
        }
        // Group and course come from the selection, since the snapshot keeps only numero, anno and
        // promo.
        for (const QVariantList& row : promotions)
            db::run(
                db,
                QStringLiteral("UPDATE historia SET promo = ? WHERE numero = ? AND anno = ? AND grupo = ? "
                               "AND curso = ?"),
                {row.at(2), row.at(0), row.at(1), selection.grupo, selection.curso});
        transaction.commit();
    }
};

// Reads the owned columns of each `eval` row of the selected year, course and evaluation whose
// student has a `historia` row in the group. Each column name passes db::checkedIdentifier before
// it is spliced into the SQL.
OwnWork takeOwnWork(const QSqlDatabase& db, const GroupSelection& selection, const OwnedColumns& own) {
    OwnWork work;
    work.columns = own.eval;
    if (!own.eval.isEmpty()) {
        QStringList select;
        for (const QString& column : own.eval)
            select.append(QStringLiteral("e.") + db::checkedIdentifier(column));
        QSqlQuery query =
            db::run(db,
                    QStringLiteral(
                        "SELECT e.numero, e.anno, e.curso, e.n_eval, %1 FROM eval e "
                        "WHERE e.anno = ? AND e.curso = ? AND e.n_eval = ? AND e.numero IN "
                        "(SELECT h.numero FROM historia h WHERE h.anno = ? AND h.grupo = ? AND h.curso = ?)")
                        .arg(select.join(QStringLiteral(", "))),
                    {selection.anno, selection.curso, selection.nEval, selection.anno, selection.grupo,
                     selection.curso});
        // The four key columns plus one per owned column, the split point that restore relies on.
        const int fields = 4 + int(own.eval.size());
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < fields; ++i)
                row.append(query.value(i));
            work.evalRows.append(row);
        }
    }
    if (own.promotion) {
        QSqlQuery query = db::run(db,
                                  QStringLiteral("SELECT numero, anno, promo FROM historia "
                                                 "WHERE anno = ? AND grupo = ? AND curso = ?"),
                                  {selection.anno, selection.grupo, selection.curso});
        while (query.next())
            work.promotions.append({query.value(0), query.value(1), query.value(2)});
    }
    return work;
}

} // namespace

GroupGradeExchange::GroupGradeExchange(QSqlDatabase db, GroupSelection selection,
                                       GroupGradeFile::Variant variant)
    : m_db(std::move(db)), m_selection(std::move(selection)), m_variant(variant) {}

GroupGradeExchange::Loaded GroupGradeExchange::load(ExchangeChannel& channel) const {
    Loaded loaded;
    loaded.transfer = channel.download();
    // Any other outcome leaves merge at its zero counts.
    if (loaded.transfer.outcome == TransferOutcome::Downloaded)
        loaded.merge = GroupGradeFile::actualizanotas(m_db, m_selection,
                                                      GroupGradeFile::read(channel.localFile()), m_variant);
    return loaded;
}

ExchangeSave::Result GroupGradeExchange::save(ExchangeChannel& channel, const OwnedColumns& own,
                                              exchange::ServerStamp& stamp,
                                              const std::function<void(const QString&)>& addLine,
                                              const std::function<bool()>& confirmEmpty) const {
    // Taken before ExchangeSave::run, so the snapshot holds the tables as the save began, not as a
    // merge made during it left them.
    const OwnWork work = takeOwnWork(m_db, m_selection, own);
    const QString localFile = channel.localFile();
    ExchangeSave::Steps steps;
    steps.mergeServerCopy = [this, localFile] {
        GroupGradeFile::actualizanotas(m_db, m_selection, GroupGradeFile::read(localFile), m_variant);
    };
    steps.unreadLines = [this, localFile] {
        return GroupGradeFile::ofSelection(m_db, m_selection, GroupGradeFile::read(localFile)).skipped;
    };
    // Refers to the local snapshot by reference; it lives until save returns.
    steps.writeOwnWork = [this, &work] { work.restore(m_db, m_selection); };
    steps.writeFile = [this, localFile] {
        return GroupGradeFile::write(m_db, m_selection, m_variant, localFile);
    };
    steps.confirmEmpty = confirmEmpty;
    steps.addLine = addLine;
    return ExchangeSave::run(channel, steps, stamp);
}

} // namespace tz::evaluation
