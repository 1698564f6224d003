#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace tz::report {

class RowSet;

// The rows of a detail dataset grouped by the values of its key columns, so that each master row
// finds its detail rows in one look-up instead of a scan. Rows keep the dataset's order.
class DetailIndex {
public:
    DetailIndex(const RowSet& rows, const QList<int>& keyColumns);

    const QList<int>& rows(const QVariantList& masterValues) const;

    static QString key(const QVariantList& values);

private:
    QHash<QString, QList<int>> m_rows;
    QList<int> m_none;
};

} // namespace tz::report
