#pragma once

#include "data/runcontext.h"
#include "students/records/groupassignment.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVariantMap>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QVBoxLayout;

// The students of one of the teacher's groups in the school year, to print the record cards of the
// chosen ones ("Fichas del alumnado") or the group's photo authorisations ("Asignar permiso del uso
// de foto"). It reads only. Its first page, for putting students into groups, opens with no command:
// muestraAsignacion() shows it, with the year's groups beside the year's students and the course
// labels that narrow both; its "Asignar  grupo" does nothing.
class TFrmAsignaAlugru : public QDialog {
    Q_OBJECT

public:
    enum class Pagina { Asignacion = 0, Fotos = 1, Fichas = 2 };
    TFrmAsignaAlugru(const RunContext& context, Pagina pagina, QWidget* parent = nullptr);

    // Set-up on the first showing: the group scope, the group list, the students of its first group.
    void FormActivate();
    // Shows the page for putting students into groups (its tab otherwise hidden) and sets it up.
    void muestraAsignacion();
    // A course label of that page (`bosg`: "SIN GRUPO") pressed: yellow alone and narrowing the
    // groups and the students, or, when it was yellow, back to normal and narrowing nothing.
    void cursoClick(QPushButton* label);
    void CBgrupoChange();
    void SpeedButton6Click();
    void BtnTOClick();
    void BtnNinClick();
    void BtnImprifiClick();
    void BtnImprifoClick();

    // The numbers of the checked students, in list order.
    QStringList seleccionados() const;
    int filas() const;
    // The student list's column (`alu`, `curso`, `grupo`...) in list order.
    QStringList columna(const char* campo) const;
    // The group grid's codes, in order.
    QStringList gruposMostrados() const;
    // The label pressed last, when it is still yellow.
    bool amarilla(const QPushButton* label) const;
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
    QGroupBox* GBgrupo = nullptr;
    // The page for putting students into groups.
    QTableView* Ggru = nullptr;
    QPushButton* BtnAsigna = nullptr;
    QList<QPushButton*> cursos; // boee, boi0 ... bos2, then bosg
    QPushButton* bosg = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void preparaAsignacion();
    void cargaAlumnos();
    // The loaded students into the list, narrowed by the course label on the assignment page; the
    // ticks of the students still listed are kept.
    void muestraAlumnos();
    void muestraGrupos();

    RunContext m_context;
    Pagina m_pagina;
    QStringList m_grupos;
    QStandardItemModel* m_lista = nullptr;
    QVBoxLayout* m_derecha = nullptr;
    QList<QVariantMap> m_alumnos;
    QStandardItemModel* m_gruposAnno = nullptr;
    QList<tz::students::assignment::Grupo> m_gruposDelAnno;
    tz::students::assignment::SeleccionCurso m_seleccion;
    bool m_activado = false;
};
