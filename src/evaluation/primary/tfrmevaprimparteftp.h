#pragma once

#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/common/unsentwork.h"
#include "evaluation/primary/subjectgradegrid.h"

#include <functional>
#include <memory>
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QModelIndex;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShortcut;
class QTableView;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
namespace primary {
class SubjectGradeStore;
struct AreasFetched;
struct SubjectListingValues;
} // namespace primary
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
} // namespace tz::exchange

// The primary grade window of a school that grades per subject ("Calificación de áreas impartidas"):
// each teacher grades, group by group, the area that the timetable gives them, and the tutor decides
// the promotion of the tutored group. One area of one group, course and evaluation travels as an area
// grade file through the area's folder on the server; the save takes the server lock of that file
// and merges what another teacher of the same area sent meanwhile. The tutor also prints the whole
// group after fetching every area's file, and fetches areas and observations for the report cards.
// The columns, the store and the files live in subjectgradegrid.h, SubjectGradeStore and
// AreaGradeFile; the load and save cycle is the kit's EvaluationCycle. The grades not sent yet are
// kept as unsent work of the area file (UnsentCells): a save records them before it begins, a session's
// end records them too, every load puts them back, and a sent file forgets those it carried.
class Tfrmevaprimparteftp : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit Tfrmevaprimparteftp(const RunContext& context, QWidget* parent = nullptr);
    ~Tfrmevaprimparteftp() override;

    const tz::evaluation::GroupSelection& seleccion() const { return m_selection; }
    // The subject code of the chosen item ("EFI", "TUT"...).
    QString materia() const;
    // The area code of the chosen item after the column set-up.
    QString area() const { return m_setup.area; }
    const tz::evaluation::primary::ColumnSetup& columnas() const { return m_setup; }
    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    tz::evaluation::primary::SubjectListingValues valoresListado() const;
    // What the last fetch of every area brought (empty before the first).
    const tz::evaluation::primary::AreasFetched& areasDescargadas() const { return *m_fetched; }

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void CBgruposChange(int index);
    void RgcursoClick(int option);
    void CBevalChange(int index);
    void btn_evaluarClick();
    void btn_grabarClick();
    void Btn1Click(const QString& grade);
    void BtnREClick(const QString& measure);
    void BtnProClick();
    void BtnNProClick();
    void BtnProtoClick();
    void BtnBorrarCClick();
    void DBPriCellClick(const QModelIndex& index);
    void RzButton2Click();
    void btnImprimirNotasClick();
    void btnBoletinClick();
    void btnverClick();
    void RzBitBtn2Click();
    // `descargaAreas` and `descargaObservaciones` for the loaded selection: false when the fetch of
    // the areas stopped (the memo says which areas came and which not) and the grid was not reloaded.
    bool descargaAreas();
    void descargaObservaciones();

    // Operations that no control of the window offers: each is a hidden command of the window named
    // after its handler, there for whoever offers it.
    // The grid of artistic education (`RB1Click`) or of the promotion (`RB2Click`) instead of the
    // item's own area, to be loaded anew.
    void RB1Click();
    void RB2Click();
    // The measures "ACS" and "PA" into the selected measure cell, as the measure buttons write.
    void BtnACSClick();
    void BtnPAClick();
    // `actualizaNotasArea`: the loaded area's file fetched again and its values put into the grid.
    void actualizaNotasArea();
    // `actualizamenciones`: the group's honours file fetched and its marks taken into `lomcemh`.
    void actualizamenciones();

    QComboBox* CBgrupos = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // the six options "P1" to "P6" of Rgcurso
    QComboBox* CBeval = nullptr;
    QDateEdit* DTPeval = nullptr;
    QLabel* DBannop = nullptr;
    QLabel* DBCODIGO = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblidentif = nullptr;
    QLabel* lblconex = nullptr;
    QLabel* lblActivado = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* consejo = nullptr; // the tip about the promotion
    QWidget* P1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* carga = nullptr;
    QProgressBar* Progreso = nullptr;
    QPushButton* btn_evaluar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QPushButton* btnver = nullptr;
    QPushButton* RzBitBtn2 = nullptr;
    QPushButton* BtnBorrarC = nullptr;
    QPushButton* RzButton2 = nullptr;
    QPushButton* btnImprimirNotas = nullptr;
    QPushButton* btnBoletin = nullptr;
    QWidget* Barra1 = nullptr;
    QWidget* Barra9 = nullptr;
    QWidget* Barra3 = nullptr;
    QTableView* DBPri = nullptr;

protected:
    void identified(const tz::evaluation::Identification& found) override;
    void closing() override;
    // Unsaved grades, or grades of the loaded file that this computer has not sent yet.
    bool hasUnsentWork() const override;
    void keepUnsavedWork() override;
    // `FormHide`: the group list and the selections go with the window.
    void hideEvent(QHideEvent* event) override;

private:
    void bloqueacolumnas();
    // The area the grid shows changed to `area`: what it held of the loaded one goes, after asking.
    void cambiarArea(const QString& area);
    // A measure that only a hidden command writes.
    void medidaOculta(const QString& measure);
    void showBar(QWidget* bar);
    void vaciarGrid();
    QString courseChosen() const;
    int currentRow() const;
    QString currentField() const;
    // Where an entry button of `kind` writes in the current row: the current cell when it is a shown
    // column of that kind, else the item's own column of that kind (empty when the item has none).
    QString entryField(tz::evaluation::ColumnKind kind) const;
    // After an entry: the same column one row down, after the last row the first.
    void nextStudent(int row, const QString& field);
    // Whether the row's student is one the item grades (a religion teacher's own religion).
    bool ownStudent(int row) const;
    bool cargardatos();
    // A transfer refused before it began (a name that is not valid): the memo and the connection
    // flag say so, besides the message box.
    void refused(const QString& message);

    tz::evaluation::GroupSelection m_selection;
    tz::evaluation::primary::ColumnSetup m_setup;
    std::unique_ptr<tz::evaluation::primary::SubjectGradeStore> m_store;
    std::unique_ptr<tz::evaluation::primary::AreasFetched> m_fetched;
    tz::evaluation::GradeGridModel* m_grid = nullptr;
    tz::evaluation::EvaluationCycle* m_cycle = nullptr;
    tz::exchange::ServerConnection* m_connection = nullptr;
    Notices m_notices;
    QString m_fileName;
    // The unsent work of the loaded file.
    tz::evaluation::UnsentCells m_unsent;
    // The area that a switch chose for the item; empty: the item's own.
    QString m_areaElegida;
    bool m_conOptast = false;
    int m_grupoAnterior = -1;
    int m_cursoAnterior = -1;
    int m_evalAnterior = -1;
    QString m_evalSalida;
    int m_alumnos = 0;
};
