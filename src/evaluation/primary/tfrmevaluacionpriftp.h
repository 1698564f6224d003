#pragma once

#include "evaluation/primary/tutorgradewindow.h"

#include <memory>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tz::evaluation::primary {
class FormerLawGradeStore;
} // namespace tz::evaluation::primary

// The primary tutor grade window of the former laws: the second, fourth and sixth years of the
// school years graded under law "4" or "5". The tutor of the group, or a specialist for the area
// he or she teaches in it, loads one evaluation from the school's server folder (at the final one
// also the group's honours marks, into `lomcemh`), enters grades, measures, promotion and "LCA" with
// the buttons, and saves under the server lock of the group file. The law of the load decides the
// columns' titles, the grade buttons and what each area holds (formerlaw::leyCarga); what both laws'
// windows share is TutorGradeWindow, and the grid's rules live in primary::formerlaw and
// primary::FormerLawGradeStore.
class TFrmEvaluacionPRIftp : public tz::evaluation::primary::TutorGradeWindow {
    Q_OBJECT

public:
    explicit TFrmEvaluacionPRIftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmEvaluacionPRIftp() override;

    // The law of the load ("4", "5"; empty before the first load).
    const QString& leyCarga() const { return m_leyCarga; }

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void CBgruposChange(int index) override;
    void RgcursoClick(int option) override;
    void CBevalChange(int index) override;
    void CBevalExit();
    void Btn_evaluarClick();
    void Btn_GrabarClick();
    void RzButton2Click();
    // The grade buttons of both scales ("IN" to "SB", "1" to "10").
    void gradeClick(const QString& grade);
    void measureClick(const QString& measure);
    void BtnProClick() override;
    void BtnNProClick() override;
    void BtnProtoClick() override;
    void BtnobjsiClick();
    void BtnobjnoClick();
    void btnobjsitoClick();
    void BtnBorrarXClick();
    void PlasClick();
    void musClick();
    // The objectives marks of the loaded group into the students' enrolments (`historia`). No
    // control reaches it, and the save does not write them.
    void grabarobjetivos();

    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* RzButton2 = nullptr;
    QPushButton* RzBitBtn2 = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QGroupBox* Panop = nullptr;
    QRadioButton* RB1 = nullptr;
    QRadioButton* RB2 = nullptr;
    QRadioButton* RB3 = nullptr;
    QRadioButton* RB4 = nullptr;
    QRadioButton* RB5 = nullptr;
    QRadioButton* RB6 = nullptr;
    QRadioButton* RB7 = nullptr;
    QRadioButton* RB8 = nullptr;
    QWidget* Barra1 = nullptr;
    QWidget* Barra2 = nullptr;
    QWidget* Barra3 = nullptr;
    QWidget* Barra4 = nullptr;
    QWidget* Barra8 = nullptr;
    QWidget* panepmus = nullptr;
    QCheckBox* Plas = nullptr;
    QCheckBox* mus = nullptr;

protected:
    // The mouse wheel over the window becomes the arrow keys (`ApplicationEvents1Message`).
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool inFreeAreaView() const override;
    void DBpriColEnter(const QModelIndex& index) override;

private:
    enum class View { None, Areas, Measures, Promotion, Overview, Ea, Objectives, EpMu, ProfRef };

    void limpieza();
    void showView(View view);
    void showColumns(const QList<int>& columns);
    void especialcolums();
    void cellGuard(const QModelIndex& index);
    void moveTo(int row, int column);
    void downloadHonours();

    QString m_leyCarga;
    std::unique_ptr<tz::evaluation::primary::FormerLawGradeStore> m_store;
    View m_view = View::None;
};
