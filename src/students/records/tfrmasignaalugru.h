#pragma once

#include "data/runcontext.h"

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

// The students of one of the teacher's groups in the school year, to print the record cards of the
// chosen ones ("Fichas del alumnado") or the group's photo authorisations ("Asignar permiso del uso
// de foto"). It reads only.
class TFrmAsignaAlugru : public QDialog {
    Q_OBJECT

public:
    enum class Pagina { Fotos = 1, Fichas = 2 };
    TFrmAsignaAlugru(const RunContext& context, Pagina pagina, QWidget* parent = nullptr);

    // Set-up on the first showing: the group scope, the group list, the students of its first group.
    void FormActivate();
    void CBgrupoChange();
    void SpeedButton6Click();
    void BtnTOClick();
    void BtnNinClick();
    void BtnImprifiClick();
    void BtnImprifoClick();

    // The numbers of the checked students, in list order.
    QStringList seleccionados() const;
    int filas() const;
    void marca(int row, bool checked);

    QLabel* lanno = nullptr;
    QLabel* lblDniProfesor = nullptr;
    QTabWidget* PG99 = nullptr;
    QComboBox* CBgrupo = nullptr;
    QPushButton* SpeedButton6 = nullptr;
    QTableView* Gasigna = nullptr;
    QPushButton* BtnTO = nullptr;
    QPushButton* BtnNin = nullptr;
    QPushButton* BtnImprifi = nullptr;
    QPushButton* BtnImprifo = nullptr;
    QLabel* Procesando = nullptr;
    QPushButton* BtnSal = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cargaAlumnos();

    RunContext m_context;
    Pagina m_pagina;
    QStringList m_grupos;
    QStandardItemModel* m_lista = nullptr;
    bool m_activado = false;
};
