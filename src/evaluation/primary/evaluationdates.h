#pragma once

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation::primary {

// One evaluation date as the central server delivers it in `vdrevaluacion`.
struct EvaluationDate {
    QString anno; // school year, "2023/2024"
    QString etapa;
    QString curso;
    QString evaluacion;
    QDate fecha; // null when the row holds none

    bool operator==(const EvaluationDate&) const = default;
};

// The evaluation dates of a school year in the table's key order (course, then evaluation).
// Throws tz::db::DbError when the table cannot be read.
QList<EvaluationDate> evaluationDates(const QSqlDatabase& db, const QString& schoolYear);

// The dates as a read-only table: the server owns them, so nothing typed here could be kept.
class EvaluationDatesModel : public QAbstractTableModel {
public:
    enum Column { Anno, Etapa, Curso, Evaluacion, Fecha, ColumnCount };

    explicit EvaluationDatesModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setDates(QList<EvaluationDate> dates);
    const QList<EvaluationDate>& dates() const { return m_dates; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<EvaluationDate> m_dates;
};

} // namespace tz::evaluation::primary
