#pragma once

#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/common/unsentwork.h"
#include "evaluation/other/secondary/secondaryobservations.h"

#include <optional>
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}

// "Introducción de observaciones": the tutor of a lower-secondary group gives each student up to four
// observation codes of the catalogue for one evaluation. The codes live in the students' `eval` rows
// and travel in the group grade file: a load fetches and merges it, a save (under the server lock,
// merging what was sent meanwhile) writes the codes, writes the file from the tables and sends it.
// A save needs a load of the selection shown. Codes not sent yet are kept as unsent work of the group
// file (UnsentCells): a save records them before it begins, a session's end records them too, every
// load puts them back, and a sent file forgets those it carried.
class Tfrmobservsecftp : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit Tfrmobservsecftp(const RunContext& context, QWidget* parent = nullptr);
    ~Tfrmobservsecftp() override;

    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    // Checks the catalogue rows of these codes (the others unchecked).
    void marcaObservaciones(const QStringList& codes);

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void btn_cargarClick();
    void btn_grabarClick();
    void BtnAsignaClick();
    void Btn_ningunoClick();
    void borrar2Click();
    void RzBitBtn2Click();
    void btnSalirClick();

    QLabel* dbannoof = nullptr;
    QLabel* lcen = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lblidentif = nullptr;
    QLabel* lblconex = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lbl_fechaeval = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // "S1" (1) and "S2" (2)
    QComboBox* CBGruposOF = nullptr;
    QComboBox* CBEvalOF = nullptr;
    QPushButton* btnSalir = nullptr;
    QPushButton* btn_cargar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* RzBitBtn2 = nullptr;
    QPushButton* borrar2 = nullptr;
    QPushButton* BtnAsigna = nullptr;
    QPushButton* Btn_ninguno = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTableView* dbsecobfal = nullptr;
    QTabWidget* PGobs = nullptr;
    QTableView* Gobser = nullptr;
    QLabel* P1 = nullptr;

protected:
    void closing() override;
    // Unsaved codes, or codes of the loaded file that this computer has not sent yet.
    bool hasUnsentWork() const override;
    void keepUnsavedWork() override;

private:
    QString courseChosen() const;
    void openCatalogue();
    void layOutGrid();
    QStringList checkedCodes() const;

    tz::evaluation::GradeGridModel* m_grid = nullptr;
    tz::evaluation::EvaluationCycle* m_cycle = nullptr;
    tz::exchange::ServerConnection* m_connection = nullptr;
    QStandardItemModel* m_catalogue = nullptr;
    QList<tz::evaluation::secondary::SecondaryObservations::Observation> m_observations;
    std::optional<tz::evaluation::GroupSelection> m_loaded;
    // The unsent work of the loaded file.
    tz::evaluation::UnsentCells m_unsent;
};
