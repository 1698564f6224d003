#include "detailindex.h"

#include "platform/report/rowset.h"

namespace tz::report {

DetailIndex::DetailIndex(const RowSet& rows, const QList<int>& keyColumns) {
    QVariantList values;
    for (int row = 0; row < rows.rowCount(); ++row) {
        values.clear();
        for (int column : keyColumns)
            values.append(rows.value(row, column));
        m_rows[key(values)].append(row);
    }
}

const QList<int>& DetailIndex::rows(const QVariantList& masterValues) const {
    const auto it = m_rows.constFind(key(masterValues));
    return it == m_rows.constEnd() ? m_none : it.value();
}

// Values compare as text, so that a number 5 in one dataset matches "5" in another.
QString DetailIndex::key(const QVariantList& values) {
    QString k;
    for (const QVariant& v : values) {
        k += v.toString();
        k += QChar(0x1F);
    }
    return k;
}

} // namespace tz::report
