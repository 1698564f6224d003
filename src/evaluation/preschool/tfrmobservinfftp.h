#pragma once

#include "data/runcontext.h"
#include "evaluation/common/evaluationwindow.h"
#include "evaluation/common/groupselection.h"
#include "evaluation/preschool/preschoolwindowparts.h"

#include <memory>
#include <QList>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSqlQueryModel;
class QTabWidget;
class QTableView;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}
namespace tz::preschool {
class PreschoolObservations;
}

// "Observaciones educación infantil": the tutor of a pre-school group gives each student up to four
// observations of the catalogue for one course and evaluation. The observations travel only in the
// group's observation file on the server; the window works only where the group's grade file of that
// course and evaluation is already on the server.
//
// Observations are given and saved only after a load that reached the server; changing course or
// evaluation empties the grid and forgets it.
class TFrmObservInfFtp : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit TFrmObservInfFtp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmObservInfFtp() override;

    // Identifies the teacher as tutor of a pre-school group and, when identified, shows the window
    // modally. Returns whether it was shown.
    // The identification alone.
    bool identificaTutor();

    void FormShow() override;
    void RgcursoClick(int index);
    void CBEvalOFChange(int index);
    void btn_cargarClick();
    void btn_grabarClick();
    void BtnAsignaClick();
    void Btn_ningunoClick();
    void borrar2Click();
    void GobserTitleClick(int column);
    void btnImprimirClick();

    bool isModified() const;
    bool observationsEnabled() const;
    // The codes of a student row of the grid ("ob1" to "ob4").
    QStringList codes(int row) const;
    int students() const;

    QWidget* Rgcurso = nullptr;
    QLabel* dbannoof = nullptr;
    QComboBox* CBGruposOF = nullptr;
    QComboBox* CBEvalOF = nullptr;
    QPushButton* btn_cargar = nullptr;
    QPushButton* btn_grabar = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QTableView* dbpriobfal = nullptr;
    QTabWidget* PGtys = nullptr;
    QTableView* Gobser = nullptr;
    QPushButton* BtnAsigna = nullptr;
    QPushButton* Btn_ninguno = nullptr;
    QPushButton* borrar2 = nullptr;
    QPushButton* btnImprimir = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* lblcurso = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lbl_fechaeval = nullptr;
    QLabel* P1 = nullptr;

protected:
    void done(int result) override;

private:
    // Edits since the load, or codes saved here and not sent yet.
    bool hasWorkToSend() const;
    bool hasUnsentWork() const override;
    void build();
    void addLine(const QString& line);
    QString selectedCourse() const;
    void estadoinicial();
    void forgetLoad();
    void removeExchangeFiles();
    void openCatalogue(const QString& order);

    tz::preschool::CourseSelector m_courses;
    std::unique_ptr<tz::evaluation::GradeGridModel> m_grid;
    std::unique_ptr<tz::preschool::PreschoolObservations> m_observations;
    QSqlQueryModel* m_catalogue = nullptr;
    std::unique_ptr<tz::exchange::ServerConnection> m_connection;
    std::unique_ptr<tz::evaluation::EvaluationCycle> m_cycle;

    bool m_loadedOk = false;
    int m_lastCourse = -1;
    int m_lastEval = -1;
    bool m_restoring = false;
};
