#pragma once

#include "data/runcontext.h"
#include "evaluation/absences/absencelistings.h"
#include "evaluation/common/evaluationwindow.h"

#include <array>
#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QWidget;

namespace tz::evaluation {
class AbsenceExchange;
class AbsenceGridModel;
} // namespace tz::evaluation
namespace tz::exchange {
class ServerConnection;
}

// "TUTORES: Introducción de faltas del alumno": the tutor of a group marks the absences of each
// student in a monthly calendar (one click records an absence of the working day, a second removes
// it), justifies them and adds observations in the grid, loads and sends the group's absence file,
// and prints the absence listings and the monthly collection sheet.
class TFrmfaltasftp : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    explicit TFrmfaltasftp(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmfaltasftp() override;

    // Identifies the teacher as a tutor and, when found, shows the window modally.
    void identifica();

    // The month shown, and its calendar year.
    int imes() const { return m_imes; }
    int anx() const { return m_anx; }
    // The cell of row 1 to 5 and column 0 (Monday) to 6 ("B23"); nullptr for row 5's weekend.
    QPushButton* cell(int row, int column) const;
    bool isMarked(const QPushButton* cell) const;
    // The month selector of a month ("M10").
    QPushButton* monthSelector(int month) const;
    // Selects a student of the list by number; false when the list does not hold it.
    bool selectStudent(const QString& numero);
    // The listing prepared by a button (for tests and previews), without showing it.
    tz::report::ReportDocument prepareListing(tz::evaluation::AbsenceListings::Kind kind) const;

    // Hidden labels that carry the window's context.
    QLabel* lano;
    QLabel* Lcentro;
    QLabel* lblDniProfesor;
    QLabel* lblgrupo;
    QLabel* lblidentif;
    QLabel* lblconex;
    QLabel* Lpuedo;
    QComboBox* CBGRU;
    QLabel* DBCODIGO;
    QLineEdit* DBnum;

    QLabel* lblprofesor;
    QLabel* lblgrupo2;
    QPlainTextEdit* Memo1;
    QTableView* DBalf;
    QLineEdit* RzDBEdit1;

    QWidget* Panel1;
    QLabel* lano2;
    QLabel* Lmes;
    QGroupBox* GBsesion;
    QTableView* GR1;
    QLabel* lblSinFaltas;

    QPushButton* btn_evaluar;
    QPushButton* btn_grabar;
    QWidget* P1;
    QLabel* Label1;
    QLabel* Label2;

    QGroupBox* RzGroupBox1;
    QPushButton* Btnfalgrutodas;
    QPushButton* BtnGrumestotal;
    QPushButton* BtnGrutot;
    QPushButton* BtnGrupomes;
    QPushButton* BtnFalalu;
    QPushButton* BtncentrotodasNJ;
    QPushButton* BtnNJmes;
    QPushButton* BtncursoNJ;
    QPushButton* RzButton1;
    QGroupBox* RGlisrecogida;
    QRadioButton* modeloEscuela;
    QRadioButton* grupoSeleccionado;
    QPushButton* BtnImprirecogida;
    QPushButton* RzBitBtn1;

    // The handlers of the design.
    void FormShow() override;
    void btn_evaluarClick();
    void btn_grabarClick();
    void DayClick(QPushButton* cell);
    void MonthClick(int month);
    void DBnumChange();
    void RzBitBtn1Click();
    void ListingClick(tz::evaluation::AbsenceListings::Kind kind);
    void BtnImprirecogidaClick();

protected:
    void closing() override;

private:
    void buildCalendar(QWidget* panel);
    void paintCell(QPushButton* cell, bool marked);
    void paintSelectors(int selected);
    void paintSesion();
    QString sesion() const;
    void CambioMesAn();
    void CrearCalendario();
    void desmarcar();
    void LeerDatos();
    void loadStudents();
    void refreshGrid();
    QString selectedNumero() const;
    QString selectedName() const;
    void addLine(const QString& line);
    tz::evaluation::AbsenceListings listings() const;

    int m_imes = 0;
    int m_anx = 0;
    int m_control = 0;
    std::array<std::array<QPushButton*, 7>, 5> m_cells{};
    QList<QPushButton*> m_selectors;
    QButtonGroup* m_sesiones;
    QStandardItemModel* m_students;
    tz::evaluation::AbsenceGridModel* m_grid;
    std::unique_ptr<tz::exchange::ServerConnection> m_connection;
    Notices m_notices;
    std::unique_ptr<tz::evaluation::AbsenceExchange> m_exchange;
};
