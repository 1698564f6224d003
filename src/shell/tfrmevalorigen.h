#pragma once

#include <QDialog>
#include <QSqlDatabase>

class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;

// The grades of one evaluation, course and group as they came from the server this run (`memeval`),
// read-only. The grade windows set the four labels, show it modally and free it.
class Tfrmevalorigen : public QDialog {
    Q_OBJECT

public:
    explicit Tfrmevalorigen(const QSqlDatabase& db, QWidget* parent = nullptr);

    // Fills the grid from the labels: on showing, or directly.
    void FormShow();
    int filas() const;

    QLabel* lblanno = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lbln_eval = nullptr;
    QTableView* DBGrid1 = nullptr;
    QLabel* lblvacio = nullptr; // the empty grid's text
    QPushButton* BtnSalir = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSqlDatabase m_db;
    QSqlQueryModel* m_modelo = nullptr;
};
