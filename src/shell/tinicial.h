#pragma once

#include "blankforms.h"
#include "data/runcontext.h"
#include "data/windowopener.h"

#include <functional>
#include <memory>
#include <QMainWindow>

class QLabel;
class QMenuBar;
class QTimer;
class QToolBar;
class MainMenu;
class StartupSteps;

// The program's main window. It lives for the whole run, runs the start-up sequence once it is
// shown, keeps what the start-up learnt (school year, centre, teacher and role) as the run context
// that it hands to every window it opens, shows it in its header, and on closing removes what the
// run left in the program's folders. It is also the run's WindowOpener: a window that opens another
// asks it through the run context.
class TInicial : public QMainWindow, public WindowOpener {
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

    // The school database and the data modules that live for the whole run; the header and the
    // run context read them. Set by the program before the window is shown.
    void setSchool(const QSqlDatabase& db, TDataModuleAlumnos* alumnos, TDMalnew* evaluacion);

    // What the start-up learnt, for every window the main window opens. Until the start-up has
    // identified the teacher the role is "N" (and "X" after the DNI was not given).
    const RunContext& context() const { return m_context; }

    // The header.
    QLabel* DB = nullptr;         // school year ("2026/2027")
    QLabel* DBcodigo = nullptr;   // centre code
    QLabel* denocentro = nullptr; // centre name
    QLabel* Tipocen = nullptr;    // centre type name
    QLabel* lblProfesorConectado = nullptr;
    QLabel* lblNombreProfesor = nullptr;
    QLabel* lblCursoAcademico = nullptr;
    QLabel* Lruego = nullptr;
    QLabel* ruegoactualiza = nullptr;

    QToolBar* RzToolbarPrin = nullptr;
    QMenuBar* MainMenu2 = nullptr;
    QTimer* Timer1 = nullptr;

    const MainMenu& menu() const { return *m_menu; }

    // The toolbar's "Actualizar": asks, then runs the self-update with "Buscando actualizaciones, por
    // favor espere..." shown. An installed update closes the main window.
    void BtnActualizarClick();
    BlankForms& blankForms() { return m_blankForms; }

    void openReportCards(QWidget* parent, const RunContext& context,
                         const ReportCardRequest& request) override;
    void openCompetences(QWidget* parent, const RunContext& context) override;
    void showHelp(QWidget* parent, const QString& subject, const QStringList& lines) override;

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
    // How an opener enters its window: shown modally, or through the window's identification of the
    // teacher, which shows it only when the teacher is identified for it (IdentifyBusy: with the
    // hourglass from before the window is built, which the identification puts back).
    enum class Entry { Modal, Identify, IdentifyBusy };
    // The opener of the window built from the run context, `args` and the main window as parent.
    template <typename Window, Entry entry = Entry::Modal, typename... Args>
    std::function<void()> opens(Args... args);
    // The common part of every opener: the window it opens gets the run context, its errors reach
    // the user, and memory is given back afterwards.
    void open(const std::function<void(const RunContext&)>& opener);

    StartupSteps* m_steps;
    RunContext m_context;
    std::unique_ptr<MainMenu> m_menu;
    BlankForms m_blankForms;
    QLabel* m_version = nullptr;
    bool m_loginRan = false;
    bool m_startupFinished = false;
    bool m_identificationRan = false;
    bool m_closed = false;
};
