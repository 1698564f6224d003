#pragma once

#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/unsentwork.h"

#include <memory>
#include <optional>
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;
class QTabWidget;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
namespace primary {
class PrimaryObservations;
struct ObservationListingValues;
} // namespace primary
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}
namespace tz::report {
class ReportDocument;
}

// The tutor of a primary group gives each student up to four observation codes of the region's
// catalogue for one evaluation. The codes travel in the group grade file: the load merges the server
// copy; the save takes the server lock, merges what other teachers sent meanwhile and sends the file
// with only the four observation columns taken from this window. The rows and the tables live in
// primary::PrimaryObservations; the load and save cycle is the kit's EvaluationCycle. Codes not sent
// yet are kept as unsent work of the group file (UnsentCells): a save records them before it begins,
// a session's end records them too, every load puts them back, and a sent file forgets them.
class TFrmObservFtp : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit TFrmObservFtp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmObservFtp() override;

    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    bool hayCambiosObservaciones() const;
    // The codes of a student row, one per place.
    QStringList codes(int row) const;
    // What the listing shows of the window's choice.
    tz::evaluation::primary::ObservationListingValues valoresListado() const;
    // "LISTADO DE OBSERVACIONES DEL GRUPO" of the loaded group, as IMPRIMIR previews it.
    tz::report::ReportDocument listado() const;

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void CBEvalOFChange(int index);
    void CBGruposOFChange(int index);
    void RgcursoClick(int option);
    void btn_cargarClick();
    void btn_grabarClick();
    void BtnAsignaClick();
    void Btn_ningunoClick();
    void borrar2Click();
    void GobserTitleClick(int column);
    void RzBitBtn2Click();

    QComboBox* CBGruposOF = nullptr;
    QComboBox* CBEvalOF = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // the six options "P1" to "P6" of Rgcurso
    QLabel* dbannoof = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblconex = nullptr;
    QLabel* lbl_fechaeval = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* P1 = nullptr;
    QTableView* dbpriobfal = nullptr;
    QTabWidget* PGobservaciones = nullptr;
    QTableView* Gobser = nullptr;
    QPushButton* BtnAsigna = nullptr;
    QPushButton* Btn_ninguno = nullptr;
    QPushButton* btn_cargar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* borrar2 = nullptr;
    QPushButton* RzBitBtn2 = nullptr;
    QPushButton* RzBitBtn1 = nullptr;

protected:
    void done(int result) override;
    // Unsaved codes, or codes of the loaded file that this computer has not sent yet.
    bool hasUnsentWork() const override;
    void keepUnsavedWork() override;
    // A turn of the mouse wheel over the window moves one row up or down, as the arrow keys do: in the
    // catalogue when over it, else in the students grid.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ask(const QString& question);
    QString courseChosen() const;
    void chooseCourse(const QString& curso);
    // Back to the state before a load: grid emptied, catalogue disabled, nothing loaded.
    void estadoInicial();
    void openCatalogue(int order);
    void removeExchangeFiles() const;
    void addLine(const QString& line);

    tz::evaluation::GradeGridModel* m_grid = nullptr;
    tz::evaluation::EvaluationCycle* m_cycle = nullptr;
    tz::exchange::ServerConnection* m_connection = nullptr;
    QSqlQueryModel* m_catalogue = nullptr;
    std::unique_ptr<tz::evaluation::primary::PrimaryObservations> m_store;
    // The unsent work of the loaded file.
    tz::evaluation::UnsentCells m_unsent;
    int m_evalAnterior = -1;
    int m_grupoAnterior = -1;
    int m_cursoAnterior = -1;
};
