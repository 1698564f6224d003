#pragma once

#include <QDialog>

class QTableWidget;

// "Información de la posición de la máscara": what each letter of the enrolment mask means.
class TFrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrmInfo(QWidget* parent = nullptr);

    QTableWidget* tabla = nullptr;
};
