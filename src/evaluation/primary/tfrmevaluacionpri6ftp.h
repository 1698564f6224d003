#pragma once

#include "evaluation/primary/primarygradegrid.h"
#include "evaluation/primary/tutorgradewindow.h"

#include <memory>
#include <QStringList>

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
    QRadioButton* RB8 = nullptr;
    QWidget* Barra1 = nullptr;
    QWidget* Barra2 = nullptr;
    QWidget* Barra3 = nullptr;

protected:
    bool inFreeAreaView() const override;
    void DBpriColEnter(const QModelIndex& index) override;

private:
    using View = tz::evaluation::primary::TutorView;

    void limpieza();
    void hideGradeColumns();
    void showView(View view);
    void especialcolums();
    void cellGuard(const QModelIndex& index);
    // The next cell after an entry in the column `field` of the current row.
    void moveAfterEntry(const QString& field, const QStringList& tutorOrder);

    std::unique_ptr<tz::evaluation::primary::PrimaryGradeStore> m_store;
    View m_view = View::None;
};
