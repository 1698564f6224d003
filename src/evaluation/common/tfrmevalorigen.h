#pragma once

#include "evaluation/common/groupselection.h"

#include <QDialog>
#include <QSqlDatabase>
#include <QStringList>

class QLabel;
class QPushButton;
class QSqlQueryModel;
class QTableView;

// The grades of one evaluation, course and group as they came from the server this run (`memeval`),
// read-only. A grade window creates it with its selection, shows it modally and frees it.
class Tfrmevalorigen : public QDialog {
    Q_OBJECT

public:
    explicit Tfrmevalorigen(const QSqlDatabase& db, QWidget* parent = nullptr);

    // The evaluation, course and group shown; the four labels display them.
    void setSelection(const tz::evaluation::GroupSelection& selection);
    const tz::evaluation::GroupSelection& selection() const { return m_selection; }

    // The lines of the help that the grade windows show beside their button to this viewer: where
    // the grades on the server come from.
    // The help of the grade windows about where the server's grades come from: its subject and text.
    static QString temaAyuda();
    static QStringList textoAyuda();

    // Fills the grid for the selection: on showing, or directly.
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
    tz::evaluation::GroupSelection m_selection;
    QSqlQueryModel* m_modelo = nullptr;
};
