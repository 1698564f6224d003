#pragma once

#include "data/runcontext.h"
#include "individualeval/resultentry.h"

#include <memory>
#include <QDialog>
#include <QList>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace tz::evaluation {
class GradeGridModel;
}
namespace tz::report {
class ReportDocument;
}

// The entry of a course's individualised evaluation results for one school year: in mode
// "Calificar" the result buttons write into the grid and "GRABAR  DATOS" stores the listed rows;
// in mode "Fecha" the marked rows get the date of the evaluation record, written at once. The
// tables are the run's copies of the school tables: nothing here sends them anywhere, which the
// window tells the user.
class TFrmevaindi2 : public QDialog {
    Q_OBJECT

public:
    enum class Modo { Calificar, Fecha };

    TFrmevaindi2(const RunContext& context, const tz::individualeval::EntryRequest& request, Modo modo,
                 QWidget* parent = nullptr);
    ~TFrmevaindi2() override;

    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    const tz::individualeval::ResultEntry& entry() const { return *m_entry; }
    // The rows the grid shows (those of the chosen group, or all), in order.
    QList<int> listedRows() const;
    // The rows marked in mode "Fecha".
    QList<int> markedRows() const;
    // The printout of the chosen group, as "IMPRIMIR" previews it; throws tz::Error.
    tz::report::ReportDocument informe() const;

    // Handlers, named as the window's design names them.
    void FormShow();
    void cargadatos();
    void grabarnota(const QString& value);
    void BtnBorrarDatoClick();
    void RzBitBtn4Click();
    void BtnGrabarFechaClick();
    void BtnSeleccionarTodosClick();
    void BtnBorrarSeleccionClick();
    void BtnBorrarFechaClick();
    void BtnRecargarClick();
    void CBgrupoChange(int index);
    void BtnQuitarFiltroClick();
    void BtnImprimirClick();

    QLabel* Lanno162 = nullptr;
    QLabel* LannoXYZ = nullptr;
    QLabel* Lcuan = nullptr;
    QLabel* Ltipo = nullptr;
    QLabel* Lcurso = nullptr;
    QLabel* Laviso = nullptr;
    QLabel* Lnota = nullptr;
    QWidget* GBgrupo = nullptr;
    QComboBox* CBgrupo = nullptr;
    QPushButton* BtnQuitarFiltro = nullptr;
    QWidget* PanelCalifica = nullptr;
    QWidget* BarraNumeros = nullptr;
    QWidget* BarraPalabras = nullptr;
    QList<QPushButton*> BotonesNumero;  // "0" to "10"
    QList<QPushButton*> BotonesPalabra; // "IN" to "SB"
    QPushButton* BtnBorrarDato = nullptr;
    QWidget* PanelFecha = nullptr;
    QDateEdit* DTfecha = nullptr;
    QPushButton* BtnGrabarFecha = nullptr;
    QPushButton* BtnSeleccionarTodos = nullptr;
    QPushButton* BtnBorrarSeleccion = nullptr;
    QPushButton* BtnBorrarFecha = nullptr;
    QTableView* Geca = nullptr;
    QPushButton* BtnRecargar = nullptr;
    QPushButton* RzBitBtn4 = nullptr;
    QPushButton* BtnImprimir = nullptr;
    QPushButton* BtnSalir = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void applyFilter();
    void selectResult(int row);

    RunContext m_context;
    Modo m_modo;
    tz::evaluation::GradeGridModel* m_grid = nullptr;
    std::unique_ptr<tz::individualeval::ResultEntry> m_entry;
    QString m_grupo; // the group of the filter; empty for all
    bool m_shown = false;
};
