#pragma once

#include "evaluation/absences/absencefile.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>

namespace tz::evaluation {

// The absences of one student in the school year, the latest first: "Fecha", "Justificada",
// "Periodo", "Observaciones". Only the justification and the observation can change; each change is
// written to the register at once, and recorded there as not sent in the group's file. A write that
// fails is refused and told through writeFailed.
class AbsenceGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { Fecha, Justificada, Periodo, Observaciones, ColumnCount };

    explicit AbsenceGridModel(QSqlDatabase db, QObject* parent = nullptr);

    // Shows the absences of `numero` in `anno` (an empty number shows none); its changes are unsent
    // work of the group's absence file `unsentFile`.
    void setStudent(const QString& numero, const QString& anno, const QString& unsentFile);
    // Reads them again from the register.
    void refresh();
    const QList<Absence>& absences() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

Q_SIGNALS:
    void writeFailed(const QString& message);

private:
    QSqlDatabase m_db;
    QString m_numero;
    QString m_anno;
    QString m_unsentFile;
    QList<Absence> m_rows;
};

} // namespace tz::evaluation
