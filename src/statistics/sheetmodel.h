#pragma once

#include "evaluationsheet.h"

#include <QAbstractTableModel>
#include <QIcon>

// The evaluation sheet as the window's read-only grid shows it: each student's fails marked by a
// coloured square, an arrow where a grade lies beyond the threshold above or below the student's
// mean (or, in a comparison, where it rose or fell against the earlier evaluation), a flag on the
// subjects taught in the bilingual programme, and the summary rows marked by a chart or a person.
class SheetModel : public QAbstractTableModel {
public:
    enum Column { Numero, Alumno, Suspensos, Variacion, Prom, Media, FirstSubject };

    explicit SheetModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // A new sheet; `comparativa` when it compares two evaluations. The law code reads the grades.
    void setSheet(QList<tz::statistics::SheetRow> rows, const QString& ley, bool comparativa);
    void clear();
    void setUmbral(double umbral);

    const QList<tz::statistics::SheetRow>& rows() const { return m_rows; }
    bool isComparison() const { return m_comparativa; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The column of a subject field ("CN"...).
    static int columnOf(const QString& materia);
    // The arrow of a student's subject cell: 1 up, -1 down, 0 none.
    int arrow(int row, const QString& materia) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

private:
    QVariant display(const tz::statistics::SheetRow& row, int column) const;
    QIcon icon(const tz::statistics::SheetRow& row, int r, int column) const;
    QVariant foreground(const tz::statistics::SheetRow& row, int column) const;
    int value(const QString& nota) const;

    QList<tz::statistics::SheetRow> m_rows;
    QString m_ley;
    bool m_comparativa = false;
    double m_umbral = 1.5;
    QHash<int, QString> m_titles;
};

// The window's pictures, drawn rather than shipped: the flag, the arrows, the squares, the person and
// the chart.
namespace sheeticons {
enum Picture {
    Bandera,
    Arriba,
    Abajo,
    VerdeClaro,
    Azul,
    Naranja,
    Rojo,
    Persona,
    Grafico,
    Blanco,
    Magenta,
    Verde
};
QIcon icon(Picture picture);
// Two pictures side by side (an arrow and the flag).
QIcon pair(Picture left, Picture right);
} // namespace sheeticons
