#pragma once

#include "data/runcontext.h"

#include <memory>
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QWidget;
class TDMplaneslomloe;

namespace tz::exchange {
class ServerConnection;
struct DatabaseSend;
} // namespace tz::exchange
namespace tz::supportplans {
class EnrolmentTable;
class PlanFileSync;
} // namespace tz::supportplans

// The support hub ("PLANES LOMLOE"): a teacher chooses one of the primary groups the identification
// grants, enrols the group's students in the plan types of the current law ("ALTA"), withdraws them
// ("BAJA"), opens the plan of an enrolled student, and finally sends the group's plan file to the
// school's server folder ("GUARDAR y SALIR"). The enrolment lives in the group's plan file and,
// while the group is open, in the school's working table that the two student lists read; the file
// travels through tz::supportplans::PlanFileSync. One group per opening.
class TFrmapoyos : public QDialog {
    Q_OBJECT

public:
    // `dm` must outlive the window.
    TFrmapoyos(const RunContext& context, TDMplaneslomloe& dm, QWidget* parent = nullptr);
    ~TFrmapoyos() override;

    // The main window's command: the presets of the plans page, the identification, then the window
    // shown modally whatever the identification gave.
    static void PLANESLOMLOE1Click(const RunContext& context, QWidget* parent);

    // Identifies the teacher ("planeslomloe") and fills the group list.
    void identifica();

    // Handlers, named as the window's design names them.
    void FormShow();
    void CBgruposChange(int index);
    void preparacion();
    void DBPlanCellClick();
    void DBGrid1CellClick();
    void RzBitBtn1Click(); // "ALTA"
    void RzBitBtn4Click(); // "BAJA"
    void RzBitBtn3Click(); // "Cumplimentar / Modificar Plan"
    void btnsalirClick();  // "GUARDAR y SALIR"
    void btncancelarClick();
    // Enables "GUARDAR y SALIR" and records that the file holds changes not sent: called after every
    // enrolment change and by the windows that change a plan.
    void botones();
    void SQLSI();
    void SQLNO();
    // The student's group in a school year ("2025/2026"); empty when there is none.
    QString localizagrupo(const QString& numero, const QString& anno) const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* T5 = nullptr;
    QComboBox* CBgrupos = nullptr;
    QLabel* lanno105 = nullptr;
    QLabel* lblprofesor = nullptr;
    QTableView* DBPlan = nullptr;
    QTableView* DBGrid4 = nullptr; // students not enrolled in the current type
    QTableView* DBGrid1 = nullptr; // participants
    QPushButton* RzBitBtn1 = nullptr;
    QPushButton* RzBitBtn4 = nullptr;
    QPushButton* RzBitBtn3 = nullptr;
    QPushButton* btnsalir = nullptr;
    QPushButton* btncancelar = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* lblavisos = nullptr;
    QWidget* P1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    // State kept on hidden labels, as the windows opened from here read it.
    QLabel* lanno104bis = nullptr;
    QLabel* lbldniprofesor = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblidentif = nullptr;
    QLabel* lblnumero = nullptr;
    QLabel* lbltipo = nullptr;
    QLabel* lblplan = nullptr;
    QLabel* lblhora = nullptr;
    QLabel* DBcodiH = nullptr;

    QStandardItemModel* planes() const { return m_planes; }
    QStandardItemModel* participantes() const { return m_participantes; }
    QStandardItemModel* noParticipantes() const { return m_noParticipantes; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString anno4() const;
    QString tipoActual() const;
    void tomaActuales();
    void conParticipante(int row);
    bool preparaABS();
    void recuperaInformeRemoto();
    bool conectaABS();
    void btn_grabarClick();
    // Sends the group's file; `apartandoServidor`: over a damaged server copy, kept aside here.
    tz::exchange::DatabaseSend envia(bool apartandoServidor);
    void actualizaABS();
    void ocupado(QLabel* texto);
    void libre();
    void aviso(const QString& texto);
    void planesCursoAnterior(const QModelIndex& index);
    // The plan editor and last year's plans open through these.
    void abreEditorPlan();
    void abrePlanesCursoAnterior(const QString& numero, const QString& alumno);
    void abreVisorCursoAnterior(const QString& ruta, const QString& nombre, const QString& numero,
                                const QString& alumno);
    void borraCopiasDePrograma();

    RunContext m_context;
    TDMplaneslomloe& m_dm;
    std::unique_ptr<tz::supportplans::EnrolmentTable> m_inscripciones;
    std::unique_ptr<tz::supportplans::PlanFileSync> m_sync;
    tz::exchange::ServerConnection* m_connection = nullptr;
    QStandardItemModel* m_planes = nullptr;
    QStandardItemModel* m_participantes = nullptr;
    QStandardItemModel* m_noParticipantes = nullptr;
    bool m_copiaServidor = false; // the server copy is in place for this opening
    bool m_listas = false;        // a group is prepared: the lists follow the plan type
    bool m_shown = false;
};
