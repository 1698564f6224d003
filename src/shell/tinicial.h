#pragma once

#include "blankforms.h"

#include <functional>
#include <memory>
#include <QMainWindow>

class QLabel;
class QMenuBar;
class QTimer;
class QToolBar;
class MainMenu;
class StartupSteps;

// The program's main window. It lives for the whole run, carries in its labels the run's shared
// state (school year, centre, signed-in centre, teacher and role), runs the start-up sequence once
// it is shown, and on closing removes what the run left in the program's folders.
class TInicial : public QMainWindow {
    Q_OBJECT

public:
    explicit TInicial(StartupSteps* steps, QWidget* parent = nullptr);
    ~TInicial() override;

    static QString versionText();

    // Re-reads the school year and the centre record and shows them in the header.
    void datoscenpantalla();
    // The start-up sequence; normally fired once by Timer1 200 ms after the window is shown.
    void Timer1Timer();
    // True once the start-up sequence ran to its end (toolbar enabled).
    bool startupFinished() const { return m_startupFinished; }

    // Header and shared state.
    QLabel* DB = nullptr;         // school year ("2026/2027")
    QLabel* DBcodigo = nullptr;   // centre code
    QLabel* denocentro = nullptr; // centre name
    QLabel* Tipocen = nullptr;    // centre type name
    QLabel* usuar = nullptr;      // "2" after a centre login, "0" after the service login
    QLabel* lblCentroLogin = nullptr;
    QLabel* lblDniProfesor = nullptr;
    QLabel* lblProfesorConectado = nullptr;
    QLabel* lblNombreProfesor = nullptr;
    QLabel* lblidentif = nullptr; // "N", "S", "A" or "X"
    QLabel* lblCursoAcademico = nullptr;
    QLabel* Lruego = nullptr;
    QLabel* ruegoactualiza = nullptr;

    QToolBar* RzToolbarPrin = nullptr;
    QMenuBar* MainMenu2 = nullptr;
    QTimer* Timer1 = nullptr;

    const MainMenu& menu() const { return *m_menu; }
    BlankForms& blankForms() { return m_blankForms; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void descarga();
    void pump();
    void progress(const QString& text);
    void buildHeader();
    void buildMenu();
    // The common part of every opener: errors reach the user, memory is given back afterwards.
    void open(const std::function<void()>& opener);

    StartupSteps* m_steps;
    std::unique_ptr<MainMenu> m_menu;
    BlankForms m_blankForms;
    QLabel* m_version = nullptr;
    bool m_loginRan = false;
    bool m_startupFinished = false;
    bool m_identificationRan = false;
    bool m_closed = false;
};
