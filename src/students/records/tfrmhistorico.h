#pragma once

#include "data/runcontext.h"

#include <QDialog>
#include <QList>
#include <QVariantMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace tz::students {
class EnrolmentModel;
class RecordTableModel;
} // namespace tz::students

// "Histórico de alumnos": the students who left the school, with their enrolments, grades,
// promotion decisions and schools of origin and destination; the list of a year's leavers and the
// record card of one of them. It shows every former student the run holds, whatever the teacher's
// groups.
class TFrmHistorico : public QDialog {
    Q_OBJECT

public:
    explicit TFrmHistorico(const RunContext& context, QWidget* parent = nullptr);

    void FormShow();
    // Applies the year and surname filters.
    void filtrado();
    void muestraAlumno(int row);
    void BtnVerfichaClick();
    void RzButton1Click();
    // The lower-secondary grade titles follow the law of the grade row.
    void DBGevalesoCellClick(int row);

    int filas() const { return int(m_alumnos.size()); }
    const QVariantMap& fila(int row) const { return m_alumnos.at(row); }
    tz::students::EnrolmentModel* matriculas() const { return m_q2; }
    tz::students::EnrolmentModel* matriculasEso() const { return m_q2eso; }
    tz::students::RecordTableModel* notasEso() const { return m_q4; }

    QLabel* dbanno3 = nullptr;
    QLabel* DBcodiH = nullptr;
    QComboBox* CBfa = nullptr;
    QLineEdit* apeyido = nullptr;
    QPushButton* RzButton3 = nullptr; // "BORRAR"
    QTableView* dbg3 = nullptr;
    QTableView* Gtodas = nullptr;
    QTabWidget* PGmatri = nullptr;
    QTabWidget* PGestudios = nullptr;
    QRadioButton* finales1 = nullptr;
    QRadioButton* todas1 = nullptr;
    QRadioButton* finales2 = nullptr;
    QRadioButton* todas2 = nullptr;
    QTableView* DBGevalpri = nullptr;
    QTableView* GMatriHI = nullptr;
    QTableView* Gpromoesoh = nullptr;
    QTableView* GmesoHi = nullptr;
    QTableView* DBGevaleso = nullptr;
    QTableView* dbgtras = nullptr;
    QTableView* Gtras = nullptr;
    QPushButton* BtnVerficha = nullptr;
    QPushButton* RzButton1 = nullptr;
    QPushButton* RzBitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void refrescaNotas();
    void conservaMatriculas();
    void informa(const QString& message);

    RunContext m_context;
    QList<QVariantMap> m_alumnos;
    QString m_numero;
    int m_fila = -1;
    bool m_shown = false;
    tz::students::RecordTableModel* m_lista = nullptr;
    tz::students::RecordTableModel* m_todas = nullptr;
    tz::students::EnrolmentModel* m_q2 = nullptr;
    tz::students::EnrolmentModel* m_q2eso = nullptr;
    tz::students::RecordTableModel* m_q3 = nullptr;
    tz::students::RecordTableModel* m_q4 = nullptr;
    tz::students::RecordTableModel* m_promo = nullptr;
    tz::students::RecordTableModel* m_cepro = nullptr;
    tz::students::RecordTableModel* m_cetras = nullptr;
};
