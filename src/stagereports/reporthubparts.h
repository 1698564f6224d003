#pragma once

#include "evaluation/common/evaluationwindow.h"
#include "stagereports/reportstudents.h"
#include "stagereports/tdminfotapa.h"

#include <QList>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tz::stagereports {

// "P1" to "P6": the course buttons' captions, in button order.
const QStringList& reportCourseCodes();

// What the report hubs share around their report file: the course choice, the student list with
// its empty notice, the sections of a student's report and their editors, the key-competence box,
// the printing of the listed students, and the window's layout. Each hub keeps where its report file
// comes from and goes, how it chooses the course and the group, and its own way out.
class ReportHub : public tz::evaluation::EvaluationWindow {
    Q_OBJECT

public:
    ~ReportHub() override;

    // The sections of `Rginforlomloe`, in button order.
    enum Seccion { Evolucion = 0, Medidas = 1, OtrosAspectos = 2, Competencias = 3 };

    const QList<ReportStudent>& alumnos() const { return m_alumnos; }
    // The report file while it is open.
    const TDMinfotapa& datos() const { return m_dm; }
    virtual QString curso() const = 0;
    virtual QString grupo() const = 0;

    QLabel* Lanno163 = nullptr;
    QGroupBox* Rgcurso = nullptr;
    QButtonGroup* cursos = nullptr; // ids 0 to 5: "P1" .. "P6"
    QPushButton* btn_alumnos = nullptr;
    QTableWidget* Gaz = nullptr;
    QLabel* LnoHayDatos = nullptr;
    QGroupBox* Rginforlomloe = nullptr;
    QButtonGroup* secciones = nullptr; // Seccion
    QPushButton* Btn_valores = nullptr;
    QPushButton* Btn_imprimir = nullptr;
    QPushButton* RzButton1 = nullptr;
    QPushButton* BtnSalir = nullptr;

protected:
    // The hub's texts: the student list's button, each section's caption with the note shown under
    // it (none when empty), the key-competence box's title and the exit button's caption.
    struct Captions {
        QString students;
        QStringList sections;
        QStringList notes;
        QString competences;
        QString exit;
    };
    ReportHub(const RunContext& context, QWidget* parent, const Captions& captions);

    // An option `id` of `box`, named after it, in `group`.
    static QAbstractButton* addOption(QButtonGroup* group, QGroupBox* box, const QString& caption, int id);
    static void makeBold(QLabel* label);

    // The header, its rows "Curso académico" and "Grupo" (with `group`) filled; the course choice
    // and, when given, `reportKind` under it, then the student list; on the right the sections, the
    // competence box, the `status` widgets and the `exits` buttons.
    QGridLayout* header(QWidget* group);
    void layOut(QGridLayout* header, QWidget* reportKind, const QList<QWidget*>& status,
                const QList<QPushButton*>& exits);

    // Whether a course and a group are chosen; "Falta algún dato" told when not.
    bool courseAndGroupChosen();
    // Lists the students of the chosen group and course in the school year (none without the
    // personal data); a table that cannot be read throws tz::Error.
    void listStudents();
    // Shows the students, the first one current; "NO HAY DATOS" while there are none.
    void showList();
    void emptyList();

    // Opens the report file when it is not open; false, told, when it cannot.
    virtual bool openReportFile() = 0;
    // "Existe un problema con la base de datos y no podemos continuar", with `detail`.
    void tellDatabaseProblem(const QString& detail);

    // The chosen section's editor (of the stage report when `stage`) for the current student, over
    // the report file. False when none ran: no students, no section chosen (told), no file.
    bool runSectionEditor(bool stage);
    // The printing window for the listed students and the report `kind` ("C" cycle, "E" stage), in
    // the printing window's `mode` (StageReportRequest::mode).
    void printReports(const QString& kind, const QString& mode = QStringLiteral("A"));

    TDMinfotapa m_dm;
    QList<ReportStudent> m_alumnos;

private:
    QGroupBox* m_competences = nullptr;
};

} // namespace tz::stagereports
