#pragma once

#include "data/runcontext.h"
#include "studentrecords.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QWidget;

namespace tz::students {
class EnrolmentModel;
class FieldForm;
class RecordTableModel;
class WheelAsArrows;
} // namespace tz::students

// "Alumnado": the school year's students of the teacher's groups, with their personal data,
// enrolments and grades, guardians and addresses, and schools of origin. Personal data edited here
// stay in the run's memory (other windows of the run see them) and reach no file; enrolment changes
// are written to the school's tables (see EnrolmentModel).
class TFrmAlumnado : public QDialog {
    Q_OBJECT

public:
    explicit TFrmAlumnado(const RunContext& context, QWidget* parent = nullptr);
    ~TFrmAlumnado() override;

    // Loads the window: the teacher's group scope, the group list and the students.
    void FormShow();
    // Applies the course, group and surname filters to the student list.
    void Analisisfiltro();
    // A click on a course label: chooses that course, or drops it when it was chosen.
    void cursoClick(QPushButton* label);
    // Shows the student of the list's row (asks first when enrolment changes would be dropped).
    void muestraAlumno(int row);
    // Prints the record card of the current student.
    void RzBitBtn1Click();
    // The two key chords: the key dialog, and the enrolment key columns made read-only.
    void abreClave();
    void bloqueaColumnas();
    // Deletes the enrolment of the row of the grid, after asking.
    void borraMatricula(QTableView* grid);

    const QString& numeroActual() const { return m_numero; }
    tz::students::EnrolmentModel* matriculas() const { return m_historia; }
    tz::students::EnrolmentModel* matriculasEso() const { return m_historiaBis; }
    tz::students::FieldForm* datos() const { return m_form; }
    int filas() const { return int(m_alumnos.size()); }
    const QVariantMap& fila(int row) const { return m_alumnos.at(row); }

    QLabel* lblDniProfesor = nullptr;
    QLabel* Lfiltro = nullptr;
    QLabel* Lclave = nullptr;
    QLabel* DBannox = nullptr;
    QLabel* Laviso = nullptr;   // personal data last for this run only
    QList<QPushButton*> cursos; // boee, boi0 ... bos2
    QComboBox* CBLetragrupo = nullptr;
    QPushButton* BtnBorragrupo = nullptr;
    QLineEdit* Buscalu = nullptr;
    QLineEdit* Buscalu2 = nullptr;
    QPushButton* BtnBorraape1 = nullptr;
    QTableView* Galu = nullptr;
    QTabWidget* PC1 = nullptr;
    QTabWidget* PGmatriculas = nullptr;
    QTabWidget* PGTUTODOMI = nullptr;
    QTableView* GMatri = nullptr;
    QTableView* Gmeso = nullptr;
    QTableView* Gevalpri = nullptr;
    QTableView* Gevaleso = nullptr;
    QTableView* Gpromoeso = nullptr;
    QTableView* Gexpa = nullptr;
    QTableView* DBgp = nullptr;
    QTableView* Gcombi = nullptr;
    QLabel* Lpromoeso = nullptr;
    QCheckBox* cbtodas = nullptr;
    QCheckBox* cbtodasec = nullptr;
    QLineEdit* DBmascara = nullptr;
    QPushButton* Btn_inform = nullptr;
    QLineEdit* N_LBR = nullptr;
    QPushButton* btn_copiar_cie = nullptr;
    QGroupBox* tutor1 = nullptr;
    QGroupBox* tutor2 = nullptr;
    QGroupBox* domicilioTutor1 = nullptr;
    QGroupBox* domicilioTutor2 = nullptr;
    QPushButton* RzBitBtn1 = nullptr;
    QPushButton* BtnSalirA = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void buildList(QWidget* side);
    QWidget* buildPersonalTab();
    QWidget* buildAcademicTab();
    QWidget* buildGuardiansTab();
    QWidget* buildOriginTab();
    QWidget* buildCombinedTab();
    void combogrupo(const QString& curso);
    void refrescaAlumno();
    void refrescaNotas();
    void guardaCampo(const QString& field, const QVariant& value);
    bool conservaMatriculas();
    void informa(const QString& message);

    RunContext m_context;
    QStringList m_grupos; // cadenaGrupos
    QString m_filtroCurso;
    QList<QVariantMap> m_alumnos;
    QString m_numero;
    int m_fila = -1;
    bool m_shown = false;
    tz::students::RecordTableModel* m_lista = nullptr;
    tz::students::FieldForm* m_form = nullptr;
    tz::students::EnrolmentModel* m_historia = nullptr;
    tz::students::EnrolmentModel* m_historiaBis = nullptr;
    tz::students::RecordTableModel* m_evalpri = nullptr;
    tz::students::RecordTableModel* m_evaleso = nullptr;
    tz::students::RecordTableModel* m_promoeso = nullptr;
    tz::students::RecordTableModel* m_expedientes = nullptr;
    tz::students::RecordTableModel* m_procedencia = nullptr;
    QList<QWidget*> m_tutor1;
    QList<QWidget*> m_tutor2;
};
