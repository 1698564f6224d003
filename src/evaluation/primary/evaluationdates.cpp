/*
 * Reads the evaluation dates of one school year from `vdrevaluacion` and shows them in a read-only
 * table model. evaluationDates() trims the text columns and parses the date from the first ten
 * characters of `fecha`. setDates() replaces the list inside a model reset, so attached views
 * reload every row.
 */
#include "evaluationdates.h"

#include "platform/db/database.h"

#include <QSqlQuery>

namespace tz::evaluation::primary {

QList<EvaluationDate> evaluationDates(const QSqlDatabase& db, const QString& schoolYear) {
    QSqlQuery q = db::run(db,
                          QStringLiteral("SELECT anno, etapa, curso, evaluacion, fecha FROM vdrevaluacion "
                                         "WHERE anno = ? ORDER BY curso, evaluacion, etapa"),
                          {schoolYear});
    QList<EvaluationDate> dates;
    while (q.next()) {
        dates.append({q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                      q.value(2).toString().trimmed(), q.value(3).toString().trimmed(),
                      QDate::fromString(q.value(4).toString().left(10), Qt::ISODate)});
    }
    return dates;
}

void EvaluationDatesModel::setDates(QList<EvaluationDate> dates) {
    beginResetModel();
    m_dates = std::move(dates);
    endResetModel();
}

int EvaluationDatesModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_dates.size());
}

int EvaluationDatesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant EvaluationDatesModel::data(const QModelIndex& index, int role) const {
    // An index past the list gives no data instead of reading out of range.
    if (!index.isValid() || index.row() >= m_dates.size())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    const EvaluationDate& d = m_dates.at(index.row());
    switch (index.column()) {
    case Anno:
        return d.anno;
    case Etapa:
        return d.etapa;
    case Curso:
        return d.curso;
    case Evaluacion:
        return d.evaluacion;
    case Fecha:
        // A null date formats as an empty string.
        return d.fecha.toString(QStringLiteral("dd/MM/yyyy"));
    default:
        return {};
    }
}

QVariant EvaluationDatesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Anno:
        return QStringLiteral("Año académico");
    case Etapa:
        return QStringLiteral("Etapa");
    case Curso:
        return QStringLiteral("Curso");
    case Evaluacion:
        return QStringLiteral("Evaluacion");
    case Fecha:
        return QStringLiteral("Fecha");
    default:
        return {};
    }
}

Qt::ItemFlags EvaluationDatesModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without ItemIsEditable, views open no editor on any cell.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace tz::evaluation::primary
