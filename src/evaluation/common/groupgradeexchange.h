#pragma once

#include "evaluation/common/exchangesave.h"
#include "evaluation/common/groupgradefile.h"
#include "exchange/exchangetransfer.h"

#include <functional>
#include <QSqlDatabase>
#include <QStringList>

namespace tz::evaluation {

class ExchangeChannel;

// The `eval` columns (and whether the promotion in `historia`) that a teacher's role owns in a
// group: a save keeps them from the teacher's own tables, and takes every other column from the
// server copy when another teacher changed it.
struct OwnedColumns {
    QStringList eval; // lower-case `eval` column names
    bool promotion = false;
};

// Loads and saves one group's grade file with the tables alone: the load merges the server copy
// whole; the save keeps the teacher's own columns of the group's rows across the merge of a newer
// server copy (as a grade window's grid does) and sends the result. A grade window with a grid uses
// ExchangeSave directly and writes its grid as its own work.
class GroupGradeExchange {
public:
    GroupGradeExchange(QSqlDatabase db, GroupSelection selection, GroupGradeFile::Variant variant);

    QString fileName() const { return GroupGradeFile::archivoNotasGrupo(m_selection); }

    struct Loaded {
        exchange::TransferResult transfer;
        GroupGradeFile::MergeResult merge; // merge.skipped: lines of the file that were not merged
    };
    // Fetches the server copy and, when it came, merges all the columns of the selection's lines. The
    // stamp to keep for the save is transfer.stamp.
    Loaded load(ExchangeChannel& channel) const;

    // The save cycle of ExchangeSave with the merge, the own columns and the file of this group; the
    // lines of the server copy that are not merged travel on unchanged after the group's own.
    ExchangeSave::Result save(ExchangeChannel& channel, const OwnedColumns& own, exchange::ServerStamp& stamp,
                              const std::function<void(const QString&)>& addLine = {},
                              const std::function<bool()>& confirmEmpty = {}) const;

private:
    QSqlDatabase m_db;
    GroupSelection m_selection;
    GroupGradeFile::Variant m_variant;
};

} // namespace tz::evaluation
