#pragma once

#include "data/runcontext.h"
#include "reportcards/cardselection.h"

#include <memory>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace tz::exchange {
class ServerConnection;
}
namespace tz::reportcards {
struct CardScope;
}

// The report cards of one group and evaluation: the tutor loads the group's students, ticks those
// whose cards to print, chooses what the cards carry, and previews them (to print or export) or
// writes one PDF file per student. The absence file of the group is fetched when the window opens,
// for the cards' absence counts; nothing the window does is written back to the school tables.
class TFrmboletin0 : public QDialog {
    Q_OBJECT

public:
    TFrmboletin0(const RunContext& context, const ReportCardRequest& request, QWidget* parent = nullptr);
    ~TFrmboletin0() override;

    // Handlers, named as the window's design names them.
    void FormShow();
    void CBcursosBChange();
    void Btn_verClick();
    void Btn_todosClick();
    void Btn_ningunoClick();
    void CcompeteClick();
    void chekforClick();
    void chFaltasClick();
    void BtnImprimirClick();
    void descargaFaltas();
    void calculaley();

    // The DOCX export of the preview, off at program start and kept for the rest of the run.
    static bool docxActivado();
    void activaDocx();
    void desactivaDocx();

    // The numbers of the ticked students, in list order.
    QStringList seleccionados() const;
    // What a print would assemble with the window's choices now.
    tz::reportcards::CardScope scope() const;

    QLabel* Lanno145 = nullptr;
    QComboBox* CBcursosB = nullptr;
    QComboBox* CBGruposB = nullptr;
    QComboBox* CBEvalB = nullptr;
    QLabel* Leyon = nullptr;
    QDateEdit* DTPFechaB = nullptr;
    QLabel* lbltutor = nullptr;
    QLabel* lblvisita = nullptr;
    QLabel* DBcodigo = nullptr;
    QLabel* lblconex = nullptr;
    QLabel* LPDF = nullptr;
    QLabel* lblNoHayDatos = nullptr;
    QTableView* GBOL = nullptr;
    QStandardItemModel* alumnos = nullptr;
    QCheckBox* cbplasmu = nullptr;
    QCheckBox* cbplasbil = nullptr;
    QCheckBox* cbMusbil = nullptr;
    QCheckBox* hc = nullptr;
    QCheckBox* Cidioxx = nullptr;
    QCheckBox* clogo = nullptr;
    QCheckBox* ctutor = nullptr;
    QCheckBox* cvalor = nullptr;
    QCheckBox* cintegra = nullptr;
    QCheckBox* Ccompete = nullptr;
    QCheckBox* chekfor = nullptr;
    QCheckBox* PDF = nullptr;
    QCheckBox* chFaltas = nullptr;
    QGroupBox* periodo = nullptr;
    QDateEdit* fechaIni = nullptr;
    QDateEdit* fechaFin = nullptr;
    QPushButton* Btn_ver = nullptr;
    QPushButton* Btn_todos = nullptr;
    QPushButton* Btn_ninguno = nullptr;
    QPushButton* BtnImprimir = nullptr;
    QPushButton* Btnsalirbol = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void closeStudentList();
    void setArtsOptions();
    void printCards(bool toPdf);
    QString selectedCourse() const;
    QString selectedGroup() const;
    QString selectedEvaluation() const;

    RunContext m_context;
    ReportCardRequest m_request;
    std::unique_ptr<tz::exchange::ServerConnection> m_connection;
    bool m_preset = false; // the opener's course, group and evaluation, locked
    bool m_listLoaded = false;
    bool m_shown = false;
    bool m_areaLibre = false;
    QString m_areaLibreNombre;
    QString m_absencesOf; // the group whose absence file the register holds, fetched by this window
};
