#pragma once

#include "evaluation/primary/primarygradegrid.h"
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
class PrimaryGradeStore;
} // namespace tz::evaluation::primary

// The primary tutor grade window of the current law: the tutor of a primary group, or a specialist
// for the area he or she teaches in it, loads one evaluation of the group from the school's server
// folder, enters grades, measures and promotion with the buttons, and saves: the save takes the
// server lock of the group file, merges what other teachers sent meanwhile, writes the tables and
// sends the file. The grid's rules and the tables live in primary::PrimaryGradeStore and
// primary::columns(); what both laws' windows share is TutorGradeWindow.
class TFrmEvaluacionPRI6ftp : public tz::evaluation::primary::TutorGradeWindow {
    Q_OBJECT

public:
    explicit TFrmEvaluacionPRI6ftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmEvaluacionPRI6ftp() override;

    // The five lines of the help pop-up.
    static QStringList textoAyuda();

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void CBgruposChange(int index) override;
    void RgcursoClick(int option) override;
    void CBevalChange(int index) override;
    void btn_evaluarClick();
    void btn_grabarClick();
    void btnImprimirClick();
    void btnverClick();
    void gra(const QString& grade);
    void BtnREClick(const QString& measure);
    void BtnProClick() override;
    void BtnNProClick() override;
    void BtnProtoClick() override;
    void BtnBorrarXClick();
    // The views that the window never offers (RB4 is never enabled, RB5 and RB7 never shown), and the
    // filter boxes of the children grading view.
    void RB4Click();
    void RB5Click();
    void RB7Click();
    void cbCNClick();
    void cbCSClick();
    void musClick();
    void PlasClick();
    // The objectives marks ("SÍ", "NO") of a student, then the next student; and "SÍ" for every
    // student. No control reaches them and the save does not write them.
    void grabarobjetivo(const QString& numero, const QString& field, const QString& mark);
    void grabarobjetivotodos();

    QLabel* lblActivado = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* btnImprimir = nullptr;
    QPushButton* btnImprimirBoletin = nullptr;
    QPushButton* btnver = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QPushButton* btnSalir = nullptr;
    QGroupBox* Panop = nullptr;
    QRadioButton* RB1 = nullptr;
    QRadioButton* RB2 = nullptr;
    QRadioButton* RB3 = nullptr;
    QRadioButton* RB4 = nullptr;
    QRadioButton* RB5 = nullptr;
    QRadioButton* RB7 = nullptr;
    QRadioButton* RB8 = nullptr;
    QWidget* Barra1 = nullptr;
    QWidget* Barra2 = nullptr;
    QWidget* Barra3 = nullptr;
    QWidget* panepmus = nullptr;
    QCheckBox* cbCN = nullptr;
    QCheckBox* cbCS = nullptr;
    QCheckBox* mus = nullptr;
    QCheckBox* Plas = nullptr;

protected:
    bool inFreeAreaView() const override;
    void DBpriColEnter(const QModelIndex& index) override;

private:
    using View = tz::evaluation::primary::TutorView;

    void limpieza();
    void hideGradeColumns();
    void showView(View view);
    // A view's handler: nothing while the grid has no rows.
    void choose(View view);
    // Exactly these columns of the main grid shown.
    void showFields(const QStringList& fields);
    void especialcolums();
    // The filter boxes cleared and their panel hidden.
    void hideChildren();
    // A filter box of the children grading view: ticked, its column alone; cleared, all four.
    void filterChildren(QCheckBox* box, const QString& field);
    void cellGuard(const QModelIndex& index);
    // The next cell after an entry in the column `field` of the current row.
    void moveAfterEntry(const QString& field, const QStringList& tutorOrder);

    std::unique_ptr<tz::evaluation::primary::PrimaryGradeStore> m_store;
    View m_view = View::None;
};
