#pragma once

#include "evaluation/common/evaluationwindow.h"

#include <memory>
#include <QDialog>
#include <QList>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}
namespace tz::report {
class ReportDocument;
}
namespace tz::competences {
class CompetenceGrades;
}

// The key-competence window of the tutor of a primary or lower-secondary group: the tutor loads one
// evaluation of the group (course chosen for a mixed group) from the school's server folder, sees and
// prints the competence grades on the scale of the stage and law, and, once the key combination has
// lifted the lock that follows every load, grades with the scale buttons, clears, and saves: the
// save writes the competence table, merges what another teacher sent meanwhile under the server lock,
// and sends the file. The grades and the file live in tz::competences::CompetenceGrades; the load and
// save cycle is the kit's EvaluationCycle.
class TFrmCompeteso : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit TFrmCompeteso(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmCompeteso() override;

    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    // The grades of the last load (their selection and law); null before the first.
    const tz::competences::CompetenceGrades* grades() const { return m_grades.get(); }
    bool isLoaded() const;
    // The listing of the grid as "Imprimir" previews it.
    tz::report::ReportDocument listado() const;

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void cbgu9Change(int index);
    void RgcursoClick(int option);
    void CBEvalChange(int index);
    void BtnVerClick();
    // The scale button `B1` .. `B11` (k from 1).
    void BClick(int k);
    void BtnBorrarCClick();
    void BtnBorrarXClick();
    void BtnBorrarTClick();
    void BtnGrabComClick();
    void RzBitBtn1Click();
    void BtnSalirAClick();

    QLabel* Lanno142 = nullptr;
    QLabel* lblDniProfesor = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblidentif = nullptr;
    QLabel* lblCurso = nullptr;
    QLabel* Laley = nullptr;
    QLabel* DBCODIGO = nullptr;
    QLabel* lblconex = nullptr;
    QComboBox* cbgu9 = nullptr;
    QComboBox* CBEval = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // ids 0 to 7: "P1" .. "P6", "S1", "S2"
    QPushButton* BtnVer = nullptr;
    QPushButton* BtnGrabCom = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QPushButton* BtnSalirA = nullptr;
    QList<QPushButton*> B; // B[0] is `B1`
    QGroupBox* GBborrar = nullptr;
    QPushButton* BtnBorrarC = nullptr;
    QPushButton* BtnBorrarX = nullptr;
    QPushButton* BtnBorrarT = nullptr;
    QTableView* Gcompe = nullptr;
    QTableWidget* Gliterales = nullptr;
    QTableWidget* Gescala = nullptr;
    QPlainTextEdit* memo1 = nullptr;
    QWidget* P1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;

protected:
    bool mayLeave() override;
    void keepUnsavedWork() override;
    void done(int result) override;

private:
    static QStringList courseCodes();
    void Ver_ley();
    void Cargar_Compete_escala();
    void chooseCourse(int option);
    void emptyGrid();
    QString etapa() const { return m_grupo.left(1); }
    int currentRow() const;
    QString currentField() const;
    void toC1(int row);

    tz::evaluation::GradeGridModel* m_grid = nullptr;
    tz::evaluation::EvaluationCycle* m_cycle = nullptr;
    tz::exchange::ServerConnection* m_connection = nullptr;
    std::unique_ptr<tz::competences::CompetenceGrades> m_grades;
    QString m_grupo;
    int m_grupoAnterior = -1;
    int m_evalAnterior = -1;
    int m_cursoAnterior = -1;
    int m_alumnos = 0;
};
