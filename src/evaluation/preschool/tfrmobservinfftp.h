#pragma once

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
class TFrmObservInfFtp : public tz::preschool::PreschoolTutorWindow {
    Q_OBJECT

public:
    explicit TFrmObservInfFtp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmObservInfFtp() override;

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

    bool observationsEnabled() const;
    // The codes of a student row of the grid ("ob1" to "ob4").
    QStringList codes(int row) const;
    int students() const;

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
    QLabel* lbl_fechaeval = nullptr;

private:
    // Edits since the load, or codes saved here and not sent yet.
    bool hasWorkToSend() const override;
    void keepUnsavedWork() override;
    void forgetLoad() override;
    void build();
    void estadoinicial();
    void openCatalogue(const QString& order);

    std::unique_ptr<tz::preschool::PreschoolObservations> m_observations;
    QSqlQueryModel* m_catalogue = nullptr;
    bool m_loadedOk = false;
};
