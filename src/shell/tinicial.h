#pragma once

#include <QMainWindow>

class QLabel;

// The program's main window: the centre and school year in its header, the version in its status
// bar. It lives for the whole run.
class TInicial : public QMainWindow {
    Q_OBJECT

public:
    explicit TInicial(QWidget* parent = nullptr);

    // Fills the header from the school tables of the data folder (centre and school year).
    void datoscenpantalla();

    static QString versionText();

    QLabel* DB = nullptr;
    QLabel* DBcodigo = nullptr;
    QLabel* denocentro = nullptr;
    QLabel* Tipocen = nullptr;
    QLabel* lblNombreProfesor = nullptr;

private:
    QLabel* m_status = nullptr;
};
