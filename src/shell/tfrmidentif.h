#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks the teacher for the DNI at start-up. The identification of the working windows runs without
// it being shown (see evaluation/common/identificacion.h).
class Tfrmidentif : public QDialog {
    Q_OBJECT

public:
    explicit Tfrmidentif(QWidget* parent = nullptr);

    // The DNI typed, trimmed and in upper case; valid once the dialog was accepted.
    QString dni() const { return m_dni; }

    QLineEdit* edit1 = nullptr;
    QPushButton* RzBitBtn1 = nullptr; // "Aceptar"
    QPushButton* RzBitBtn2 = nullptr; // "Cancelar"

private:
    void RzBitBtn1Click();

    QString m_dni;
};
