/*
 * Table model over one student's absences in a school year. setStudent stores the student, year
 * and file name and reloads through refresh. setData copies the row, writes the change through an
 * AbsenceRegister bound to the group's file and, only when that write succeeds, updates the cached
 * row and signals the view; a failed write emits writeFailed and leaves the row as it was.
 */
#include "absencegridmodel.h"

#include "evaluation/absences/absenceregister.h"
#include "platform/sys/error.h"
#include "platform/ui/maxlengthrole.h"

namespace tz::evaluation {

AbsenceGridModel::AbsenceGridModel(QSqlDatabase db, QObject* parent)
    : QAbstractTableModel(parent), m_db(std::move(db)) {}

void AbsenceGridModel::setStudent(const QString& numero, const QString& anno, const QString& unsentFile) {
    m_numero = numero;
    m_anno = anno;
    m_unsentFile = unsentFile;
    refresh();
}

void AbsenceGridModel::refresh() {
    beginResetModel();
    // Reading uses a register without a file name; an empty number gives an empty list without
    // querying.
    m_rows = m_numero.isEmpty() ? QList<Absence>() : AbsenceRegister(m_db).ofStudent(m_numero, m_anno);
    endResetModel();
}

int AbsenceGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int AbsenceGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant AbsenceGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Absence& row = m_rows.at(index.row());
    // The check state is answered before the display roles, so this column shows both a box and
    // "Sí"/"No".
    if (index.column() == Justificada && role == Qt::CheckStateRole)
        return row.justificada ? Qt::Checked : Qt::Unchecked;
    // Lets the editor limit typing to the same 75 characters that setData keeps.
    if (index.column() == Observaciones && role == tz::ui::MaxLengthRole)
        return Absence::kObservaLength;
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case Fecha:
        return row.fecha.toString(QStringLiteral("dd/MM/yyyy"));
    case Justificada:
        return row.justificada ? QStringLiteral("Sí") : QStringLiteral("No");
    case Periodo:
        return row.sesion;
    case Observaciones:
        return row.observa;
    default:
        return {};
    }
}

QVariant AbsenceGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Fecha:
        return QStringLiteral("Fecha");
    case Justificada:
        return QStringLiteral("Justificada");
    case Periodo:
        return QStringLiteral("Periodo");
    case Observaciones:
        return QStringLiteral("Observaciones");
    default:
        return {};
    }
}

Qt::ItemFlags AbsenceGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only these two columns accept changes, matching the roles setData handles.
    if (index.column() == Justificada)
        flags |= Qt::ItemIsUserCheckable;
    if (index.column() == Observaciones)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool AbsenceGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= m_rows.size())
        return false;
    // A copy, so the cached row changes only after the register has accepted the write.
    Absence changed = m_rows.at(index.row());
    if (index.column() == Justificada && role == Qt::CheckStateRole)
        changed.justificada = value.toInt() == Qt::Checked;
    else if (index.column() == Observaciones && role == Qt::EditRole)
        changed.observa = value.toString().left(Absence::kObservaLength);
    else
        return false;
    try {
        // The row is found by student, year and day; its justification and observation are both
        // written, whichever one changed.
        AbsenceRegister(m_db, m_unsentFile)
            .update(changed.numero, changed.anno, changed.fecha, changed.justificada, changed.observa);
    } catch (const Error& error) {
        Q_EMIT writeFailed(error.message());
        return false;
    }
    m_rows[index.row()] = changed;
    // The range from Justificada to Observaciones covers both editable columns.
    Q_EMIT dataChanged(this->index(index.row(), Justificada), this->index(index.row(), Observaciones));
    return true;
}

} // namespace tz::evaluation
