#pragma once

#include "evaluation/common/evaluationwindow.h"

#include <memory>
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace tz::evaluation {
class EvaluationCycle;
class GradeGridModel;
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}
namespace tz::competences {
class HonourMarks;
}

// The honours window of the tutor of a year-6 group: when shown it lists the group's students and
// merges the group's honours file from the school's server folder; the tutor marks "MH" in the
// areas and saves, which merges what another teacher sent meanwhile under the server lock and sends
// the whole file again. The file is the marks' only store (tz::competences::HonourMarks); the load
// and save cycle is the kit's EvaluationCycle.
class TFrmMencionH : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit TFrmMencionH(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmMencionH() override;

    tz::evaluation::GradeGridModel* grid() const { return m_grid; }
    // Whether the group's file came from the server: marking and saving need it.
    bool isLoaded() const;

    // Handlers, named as the window's design names them.
    void FormShow() override;
    void RzButton1Click();
    void RzButton2Click();
    void BtnGrabarClick();
    void BtnSalirClick();
    void GMMHHCellClick(const QModelIndex& index);
    void GMMHHColEnter(const QModelIndex& index);

    QLabel* Lanno190 = nullptr;
    QLabel* lblDniProfesor = nullptr;
    QLabel* lblidentif = nullptr;
    QLabel* lblgrupo = nullptr;
    QLabel* lblgrupo2 = nullptr;
    QLabel* lblprofesor = nullptr;
    QLabel* DBCODIGO = nullptr;
    QLabel* lblconex = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* P1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QTableView* GMMHH = nullptr;
    QPushButton* RzButton1 = nullptr;
    QPushButton* RzButton2 = nullptr;
    QPushButton* BtnGrabar = nullptr;
    QPushButton* BtnSalir = nullptr;

protected:
    bool mayLeave() override;
    void keepUnsavedWork() override;
    void closing() override;

private:
    void setMarking(bool enabled);
    void select(int row, int column);

    tz::evaluation::GradeGridModel* m_grid = nullptr;
    tz::evaluation::EvaluationCycle* m_cycle = nullptr;
    tz::exchange::ServerConnection* m_connection = nullptr;
    std::unique_ptr<tz::competences::HonourMarks> m_marks;
    Notices m_notices;
};
