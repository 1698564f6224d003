#pragma once

#include <functional>
#include <QDate>
#include <QDialog>
#include <QSqlDatabase>

class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The year-6 entry of one enrolment's individualised evaluation: the global grade with the date of
// the evaluation record, or the three partial results of the test. Each "GRABAR" writes the
// student's row at once and tells the consultation to show it again.
class TFrmEvalindi_todos2 : public QDialog {
    Q_OBJECT

public:
    TFrmEvalindi_todos2(QSqlDatabase db, QWidget* parent = nullptr);

    // The record date; invalid while unset.
    QDate fechaActa() const;
    void setFechaActa(const QDate& date);

    void BtnGrabarGlobalClick();
    void BtnParcialesClick();

    // Called after each save.
    std::function<void()> refresca;

    QLabel* lblnumero = nullptr;
    QLabel* Lalu = nullptr;
    QLabel* Lcursoyy = nullptr;
    QLabel* Lcccc = nullptr;
    QLabel* Laviso = nullptr;
    QDateEdit* DTPeva = nullptr;
    QPushButton* BtnBorrarFecha = nullptr;
    QGroupBox* GBglobal = nullptr;
    QLabel* Ltipocali = nullptr;
    QLineEdit* xx6 = nullptr;
    QPushButton* BtnBorrarxx6 = nullptr;
    QPushButton* BtnGrabarGlobal = nullptr;
    QGroupBox* GBparciales = nullptr;
    QLineEdit* calimat = nullptr;
    QLineEdit* calilen = nullptr;
    QLineEdit* calicct = nullptr;
    QPushButton* BtnParciales = nullptr;
    QPushButton* BtnSalir = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSqlDatabase m_db;
};
