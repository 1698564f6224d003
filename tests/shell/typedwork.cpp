/*
 * Drives each evaluation window of the signed-in program the way a teacher would: it loads the
 * tutor's group and evaluation, types values through the window's own buttons and editors, loads
 * the same selection again to read back what the grid shows, saves, and reads the value back out
 * of the server's exchange file. Each window supplies a type, reopen and save step plus a file
 * name and a file reader, gathered in one static table that `windows()` returns and `find()`
 * searches by name. A reopen step runs the same selection routine as its type step, so both reach
 * the same grid rows. Typed cells cross from the program's process to the test as text through
 * `encode` and `decode`. Every step casts the modal widget to its window and uses it unchecked, so
 * callers must pass the widget that the entry's `is` accepted.
 */
#include "shell/typedwork.h"

#include "evaluation/absences/absencefile.h"
#include "evaluation/absences/absencegridmodel.h"
#include "evaluation/absences/tfrmfaltasftp.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/other/secondary/secondaryobservations.h"
#include "evaluation/other/secondary/tfrmobservsecftp.h"
#include "evaluation/primary/areagradefile.h"
#include "evaluation/primary/primaryobservations.h"
#include "evaluation/primary/tfrmevaluacionpri6ftp.h"
#include "evaluation/primary/tfrmevaprimparteftp.h"
#include "evaluation/primary/tfrmobservftp.h"
#include "platform/ui/limitedtextedit.h"
#include "stagereports/singletexteditor.h"
#include "stagereports/tfrmlomcefintapaftp.h"
#include "support/endtoend.h"

#include <QAbstractItemModel>
#include <QButtonGroup>
#include <QComboBox>
#include <QDate>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>

using tz::evaluation::AbsenceFile;
using tz::evaluation::AbsenceGridModel;
using tz::evaluation::GradeGridModel;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::primary::AreaGradeFile;
using tz::evaluation::primary::PrimaryObservations;
using tz::evaluation::secondary::SecondaryObservations;

namespace tz::test::typedwork {

namespace {

// Every primary window below works on this group and evaluation; they also make up the group
// file's name.
const QString kGroup = QStringLiteral("P3A");
const QString kEvaluation = QStringLiteral("2");
// The observation typed into the absence grid, its editor left open.
const QString kAbsenceNote = QStringLiteral("Cita médica, avisó la familia");

// With schoolYear "2026/2027": "2026" + "P3A" + "2" + "P3.csv" gives "2026P3A2P3.csv".
QString groupFile(const tz::demo::Summary& school) {
    return school.schoolYear.left(4) + kGroup + kEvaluation + QStringLiteral("P3.csv");
}

// The value of a group grade file's line of the student `cell.key` in the field `cell.field`.
QString groupFileValue(const QByteArray& file, const QString&, const Cell& cell) {
    // A field name missing from the file's header gives -1, and `value(-1)` then yields an empty
    // string instead of failing.
    const qsizetype field = GroupGradeFile::fieldNames().indexOf(cell.field);
    const qsizetype numero = GroupGradeFile::fieldNames().indexOf(QStringLiteral("NUMERO"));
    // The first line whose NUMERO equals the student key wins; with no such line the result is
    // empty, the same as a field the file lacks.
    for (const GroupGradeFile::Line& line : GroupGradeFile::parse(file).lines)
        if (line.values.value(numero) == cell.key)
            return line.values.value(field);
    return {};
}

// --- the primary tutor grade window

void chooseTutorSelection(TFrmEvaluacionPRI6ftp& window) {
    // Picks the "P3A-TUT" entry. Each change handler is called directly after its index is set,
    // group before evaluation, and only then does evaluar load the grid; reopenGrades repeats this
    // exact sequence.
    const int item = window.CBgrupos->findText(kGroup + QStringLiteral("-TUT"));
    window.CBgrupos->setCurrentIndex(item);
    window.CBgruposChange(item);
    window.CBeval->setCurrentIndex(window.CBeval->findText(kEvaluation));
    window.CBevalChange(window.CBeval->currentIndex());
    window.btn_evaluar->click();
}

// The natural science grade: its grid field and its field in the group grade file.
const QString kGradeField = QStringLiteral("a10c");
const QString kGradeFileField = QStringLiteral("CNO");

QList<Cell> typeGrades(QWidget* modal, QString& problem) {
    auto& window = *qobject_cast<TFrmEvaluacionPRI6ftp*>(modal);
    chooseTutorSelection(window);
    GradeGridModel* grid = window.grid();
    // The check needs two rows because two students are typed below; the memo text is added to the
    // problem to explain why the load failed.
    if (grid->rowCount() < 2) {
        problem =
            QStringLiteral("la ventana de calificaciones no cargó el grupo: ") + window.Memo1->toPlainText();
        return {};
    }
    // Called before typing, and called again in saveGrades before the save click.
    window.desbloquea();
    QList<Cell> typed;
    const QString& field = kGradeField;
    for (int row : {0, 1}) {
        // A grade other than the one the server's copy gave.
        const QString grade = grid->value(row, field) == u"SB" ? QStringLiteral("NT") : QStringLiteral("SB");
        // Makes that student's cell in the natural science column current, so that the toolbar
        // button writes into that cell.
        window.DBpri->setCurrentIndex(grid->index(row, grid->columnOf(field)));
        // The button is found by name, for example "BtnSB" when the grade is "SB".
        window.Barra1->findChild<QPushButton*>(QStringLiteral("Btn") + grade)->click();
        // Reading the grid straight back shows whether the click reached the model. If it did not,
        // typing stops with a problem and no cells are returned.
        if (grid->value(row, field) != grade) {
            problem = QStringLiteral("la nota no se escribió en la fila %1").arg(row);
            return {};
        }
        // The cell is recorded under the file's field name, "CNO", and not the grid's "a10c", so
        // groupFileValue can look it up in the group file directly.
        typed.append({grid->rowAt(row).key, kGradeFileField, grade});
    }
    return typed;
}

Shown reopenGrades(QWidget* modal, const QList<Cell>& cells) {
    auto& window = *qobject_cast<TFrmEvaluacionPRI6ftp*>(modal);
    chooseTutorSelection(window);
    Shown shown;
    for (const Cell& cell : cells) {
        // A student the reloaded grid lacks gives a negative row, and an empty value is then
        // reported for that cell.
        const int row = window.grid()->rowOf(cell.key);
        shown.cells.append(
            {cell.key, cell.field, row < 0 ? QString() : window.grid()->value(row, kGradeField)});
    }
    shown.memo = window.Memo1->toPlainText();
    // The unsent mark is taken as present when the save button's style sheet contains that colour.
    shown.unsentMark = window.btn_grabar->styleSheet().contains(QStringLiteral("#f9bfd0"));
    return shown;
}

void saveGrades(QWidget* modal) {
    auto& window = *qobject_cast<TFrmEvaluacionPRI6ftp*>(modal);
    window.desbloquea();
    window.btn_grabar->click();
}

// --- the primary observations window

void loadObservations(TFrmObservFtp& window) {
    window.CBEvalOF->setCurrentIndex(window.CBEvalOF->findText(kEvaluation));
    window.CBEvalOFChange(window.CBEvalOF->currentIndex());
    window.btn_cargar->click();
}

QList<Cell> typeObservations(QWidget* modal, QString& problem) {
    auto& window = *qobject_cast<TFrmObservFtp*>(modal);
    loadObservations(window);
    GradeGridModel* grid = window.grid();
    // The observation catalogue needs at least three rows because catalogue rows 0, 1 and 2 are
    // chosen below.
    QAbstractItemModel* catalogue = window.Gobser->model();
    if (grid->rowCount() < 2 || catalogue->rowCount() < 3) {
        problem =
            QStringLiteral("la ventana de observaciones no cargó el grupo: ") + window.Memo1->toPlainText();
        return {};
    }
    // Two codes for the first student, one for the second.
    QList<Cell> typed;
    // The first student gets catalogue rows 1 and 2, and the second gets row 0. Btn_ninguno is
    // clicked before each student's rows are selected.
    const QList<QList<int>> chosen = {{1, 2}, {0}};
    for (int row : {0, 1}) {
        window.Btn_ninguno->click();
        for (int code : chosen.at(row))
            window.Gobser->selectionModel()->select(catalogue->index(code, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Column 2 of that student's row is made current before BtnAsigna assigns the selected
        // codes.
        window.dbpriobfal->setCurrentIndex(grid->index(row, 2));
        window.BtnAsigna->click();
        // The i-th selected code must land in the i-th observation field. A code is the catalogue
        // text trimmed of spaces.
        for (int i = 0; i < chosen.at(row).size(); ++i) {
            const QString code = catalogue->index(chosen.at(row).at(i), 0).data().toString().trimmed();
            const QString field = PrimaryObservations::fields().at(i);
            if (grid->value(row, field) != code) {
                problem = QStringLiteral("el código %1 no llegó a la fila %2").arg(code).arg(row);
                return {};
            }
            // The cell's field is the matching evaluation column in upper case, which is the form
            // of name the group grade file uses.
            typed.append({grid->rowAt(row).key, PrimaryObservations::evalColumns().at(i).toUpper(), code});
        }
    }
    return typed;
}

Shown reopenObservations(QWidget* modal, const QList<Cell>& cells) {
    auto& window = *qobject_cast<TFrmObservFtp*>(modal);
    loadObservations(window);
    Shown shown;
    for (const Cell& cell : cells) {
        const int row = window.grid()->rowOf(cell.key);
        // This reverses the mapping in typeObservations: the file field is lowered, found in
        // evalColumns, and the field at the same position is read. An unknown field gives an empty
        // field name.
        const QString field = PrimaryObservations::fields().value(
            PrimaryObservations::evalColumns().indexOf(cell.field.toLower()));
        shown.cells.append({cell.key, cell.field, row < 0 ? QString() : window.grid()->value(row, field)});
    }
    shown.memo = window.Memo1->toPlainText();
    shown.unsentMark = window.btn_grabar->styleSheet().contains(QStringLiteral("#f9bfd0"));
    return shown;
}

void saveObservations(QWidget* modal) {
    // Unlike the grade windows, nothing is unlocked before the save click.
    qobject_cast<TFrmObservFtp*>(modal)->btn_grabar->click();
}

// --- the primary per-subject grade window

const QString kSubjectItem = kGroup + QStringLiteral("-MAT");
// typeSubjectGrades rejects the load unless the window reports this area, and the cells typed are
// filed under it.
const QString kSubjectArea = QStringLiteral("MA");
// The mathematics grade in the grid.
const QString kSubjectField = QStringLiteral("a17c");

// This follows the same sequence as chooseTutorSelection, applied to the "P3A-MAT" entry of the
// per-subject window.
void chooseSubjectSelection(Tfrmevaprimparteftp& window) {
    const int item = window.CBgrupos->findText(kSubjectItem);
    window.CBgrupos->setCurrentIndex(item);
    window.CBgruposChange(item);
    window.CBeval->setCurrentIndex(window.CBeval->findText(kEvaluation));
    window.CBevalChange(window.CBeval->currentIndex());
    window.btn_evaluar->click();
}

QList<Cell> typeSubjectGrades(QWidget* modal, QString& problem) {
    auto& window = *qobject_cast<Tfrmevaprimparteftp*>(modal);
    chooseSubjectSelection(window);
    GradeGridModel* grid = window.grid();
    // Two rows are not enough on their own: the window must also have loaded the "MA" area, or the
    // mathematics column read below is not the one meant.
    if (grid->rowCount() < 2 || window.area() != kSubjectArea) {
        problem = QStringLiteral("la ventana de áreas no cargó las matemáticas del grupo: ") +
                  window.Memo1->toPlainText();
        return {};
    }
    window.desbloquea();
    QList<Cell> typed;
    for (int row : {0, 1}) {
        // A grade other than the one the server's copy gave.
        const QString grade =
            grid->value(row, kSubjectField) == u"SB" ? QStringLiteral("NT") : QStringLiteral("SB");
        // The grade goes through the same alternation and toolbar click as typeGrades, this time
        // in the mathematics column "a17c".
        window.DBPri->setCurrentIndex(grid->index(row, grid->columnOf(kSubjectField)));
        window.Barra1->findChild<QPushButton*>(QStringLiteral("Btn") + grade)->click();
        if (grid->value(row, kSubjectField) != grade) {
            problem = QStringLiteral("la nota no se escribió en la fila %1").arg(row);
            return {};
        }
        // The field recorded is the area code "MA", not a grid column; subjectFileValue ignores it
        // and reads the grade position instead.
        typed.append({grid->rowAt(row).key, kSubjectArea, grade});
    }
    return typed;
}

// Every cell is read from the mathematics column, whatever field it carries.
Shown reopenSubjectGrades(QWidget* modal, const QList<Cell>& cells) {
    auto& window = *qobject_cast<Tfrmevaprimparteftp*>(modal);
    chooseSubjectSelection(window);
    Shown shown;
    for (const Cell& cell : cells) {
        const int row = window.grid()->rowOf(cell.key);
        shown.cells.append(
            {cell.key, cell.field, row < 0 ? QString() : window.grid()->value(row, kSubjectField)});
    }
    shown.memo = window.Memo1->toPlainText();
    shown.unsentMark = window.btn_grabar->styleSheet().contains(QStringLiteral("#f9bfd0"));
    return shown;
}

// This unlocks before the save click, as saveGrades does.
void saveSubjectGrades(QWidget* modal) {
    auto& window = *qobject_cast<Tfrmevaprimparteftp*>(modal);
    window.desbloquea();
    window.btn_grabar->click();
}

// The result is "areas/MA/" followed by the name that AreaGradeFile builds for this year, group,
// "P3", evaluation 2 and area.
QString subjectFile(const tz::demo::Summary& school) {
    const QString& schoolYear = school.schoolYear;
    return QStringLiteral("areas/%1/%2")
        .arg(kSubjectArea, AreaGradeFile::archivoNotasArea(
                               {schoolYear, kGroup, QStringLiteral("P3"), kEvaluation}, kSubjectArea));
}

// The grade of the student `cell.key` in an area grade file: its line's twelfth field.
QString subjectFileValue(const QByteArray& file, const QString&, const Cell& cell) {
    // The student number is compared with field 1. The first matching line wins, and no match
    // gives an empty value.
    for (const GroupGradeFile::Line& line : AreaGradeFile::parse(file, kSubjectArea).lines)
        if (line.values.value(1) == cell.key)
            return line.values.value(11);
    return {};
}

// --- the secondary observations window

const QString kSecondaryEvaluation = QStringLiteral("1");

// Unlike loadObservations, no evaluation change handler is called here; only the index is set
// before loading.
void loadSecondaryObservations(Tfrmobservsecftp& window) {
    window.CBEvalOF->setCurrentIndex(window.CBEvalOF->findText(kSecondaryEvaluation));
    window.btn_cargar->click();
}

QList<Cell> typeSecondaryObservations(QWidget* modal, QString& problem) {
    auto& window = *qobject_cast<Tfrmobservsecftp*>(modal);
    loadSecondaryObservations(window);
    GradeGridModel* grid = window.grid();
    if (grid->rowCount() < 2) {
        problem = QStringLiteral("la ventana de observaciones de secundaria no cargó el grupo: ") +
                  window.Memo1->toPlainText();
        return {};
    }
    // Two codes for the first student, one for the second.
    const QList<QStringList> chosen = {{QStringLiteral("01"), QStringLiteral("03")}, {QStringLiteral("02")}};
    QList<Cell> typed;
    for (int row : {0, 1}) {
        // The codes are marked by value through the window, not by selecting catalogue rows.
        window.marcaObservaciones(chosen.at(row));
        window.dbsecobfal->setCurrentIndex(grid->index(row, 2));
        window.BtnAsigna->click();
        for (int i = 0; i < chosen.at(row).size(); ++i) {
            const QString field = SecondaryObservations::fields().at(i);
            if (grid->value(row, field) != chosen.at(row).at(i)) {
                problem =
                    QStringLiteral("el código %1 no llegó a la fila %2").arg(chosen.at(row).at(i)).arg(row);
                return {};
            }
            // The grid field, such as "obs1", is recorded here. secondaryGroupFileValue translates
            // it into the file's name when the server's file is read.
            typed.append({grid->rowAt(row).key, field, chosen.at(row).at(i)});
        }
    }
    return typed;
}

// Cells carry grid field names, so each is read from the reloaded grid under its own field.
Shown reopenSecondaryObservations(QWidget* modal, const QList<Cell>& cells) {
    auto& window = *qobject_cast<Tfrmobservsecftp*>(modal);
    loadSecondaryObservations(window);
    Shown shown;
    for (const Cell& cell : cells) {
        const int row = window.grid()->rowOf(cell.key);
        shown.cells.append(
            {cell.key, cell.field, row < 0 ? QString() : window.grid()->value(row, cell.field)});
    }
    shown.memo = window.Memo1->toPlainText();
    shown.unsentMark = window.btn_grabar->styleSheet().contains(QStringLiteral("#f9bfd0"));
    return shown;
}

void saveSecondaryObservations(QWidget* modal) {
    qobject_cast<Tfrmobservsecftp*>(modal)->btn_grabar->click();
}

// With schoolYear "2026/2027" and a secondary group G, the name is "2026" + G + "1" + "S1.csv".
QString secondaryGroupFile(const tz::demo::Summary& school) {
    return school.schoolYear.left(4) + school.secondaryGroup + kSecondaryEvaluation +
           QStringLiteral("S1.csv");
}

// The code in the secondary group grade file: the grid's "obs1" to "obs4" travel as "LOO", "LOM",
// "LVO" and "LVM".
QString secondaryGroupFileValue(const QByteArray& file, const QString& schoolYear, const Cell& cell) {
    static const QStringList fileFields = {QStringLiteral("LOO"), QStringLiteral("LOM"),
                                           QStringLiteral("LVO"), QStringLiteral("LVM")};
    // The grid field's position picks the file's field: the field at position 1 of fields() maps
    // to "LOM". A field not in the list maps to an empty name.
    const qsizetype place = SecondaryObservations::fields().indexOf(cell.field);
    return groupFileValue(file, schoolYear, {cell.key, fileFields.value(place), cell.value});
}

// --- the absence register

// The first student's absences as the grid shows them, by day.
QList<Cell> absencesShown(TFrmfaltasftp& window, const QString& numero) {
    // Each row of the grid yields two cells under the key "numero|date": one saying the day is
    // marked and one holding the row's observation text.
    QList<Cell> shown;
    window.selectStudent(numero);
    QAbstractItemModel* grid = window.GR1->model();
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QString key = numero + u'|' + grid->index(row, AbsenceGridModel::Fecha).data().toString();
        shown.append({key, QStringLiteral("DIA"), QStringLiteral("marcado")});
        shown.append({key, QStringLiteral("OBSERVA"),
                      grid->index(row, AbsenceGridModel::Observaciones).data().toString()});
    }
    return shown;
}

QList<Cell> typeAbsences(QWidget* modal, QString& problem) {
    auto& window = *qobject_cast<TFrmfaltasftp*>(modal);
    // A load that leaves Panel1 disabled or lists no students counts as a failed load.
    window.btn_evaluar->click();
    if (!window.Panel1->isEnabled() || window.DBalf->model()->rowCount() == 0) {
        problem = QStringLiteral("el registro de faltas no cargó el grupo: ") + window.Memo1->toPlainText();
        return {};
    }
    // The student number is taken from the first list row's UserRole data, not from its display
    // text.
    const QString numero = window.DBalf->model()->index(0, 0).data(Qt::UserRole).toString();
    window.selectStudent(numero);
    // The first working day of the month shown that has no absence yet.
    QPushButton* day = nullptr;
    // The scan covers calendar rows 1 to 5 and columns 0 to 4, skipping disabled, blank or already
    // marked buttons, and the first match is taken.
    for (int row = 1; row <= 5 && !day; ++row)
        for (int column = 0; column < 5 && !day; ++column)
            if (QPushButton* c = window.cell(row, column);
                c && c->isEnabled() && !c->text().isEmpty() && !window.isMarked(c))
                day = c;
    if (!day) {
        problem = QStringLiteral("no hay día que marcar");
        return {};
    }
    day->click();
    // The date comes from the window's year, its month and the button's day. With year 2026, month
    // 10 and button text "7", it is "07/10/2026", the form the grid's Fecha column is compared
    // with.
    const QString date =
        QDate(window.anx(), window.imes(), day->text().toInt()).toString(QStringLiteral("dd/MM/yyyy"));
    // The observation of that absence typed into the grid, and the session ends before the cell is left.
    QAbstractItemModel* grid = window.GR1->model();
    // When more than one grid row has that date, the last one is used.
    int row = -1;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->index(r, AbsenceGridModel::Fecha).data().toString() == date)
            row = r;
    if (row < 0) {
        problem = QStringLiteral("la falta del %1 no aparece en la rejilla").arg(date);
        return {};
    }
    window.GR1->setCurrentIndex(grid->index(row, AbsenceGridModel::Observaciones));
    window.GR1->edit(grid->index(row, AbsenceGridModel::Observaciones));
    // The editor opened by `edit` is found as a line edit inside the view's viewport.
    auto* editor = window.GR1->viewport()->findChild<QLineEdit*>();
    if (!editor) {
        problem = QStringLiteral("no se abrió el editor de la observación");
        return {};
    }
    // The text is set in the editor only. Until the delegate commits it, the grid's model still
    // holds the old observation.
    editor->setText(kAbsenceNote);
    const QString key = numero + u'|' + date;
    return {{key, QStringLiteral("DIA"), QStringLiteral("marcado")},
            {key, QStringLiteral("OBSERVA"), kAbsenceNote}};
}

Shown reopenAbsences(QWidget* modal, const QList<Cell>& cells) {
    auto& window = *qobject_cast<TFrmfaltasftp*>(modal);
    window.btn_evaluar->click();
    Shown shown;
    // The student number comes from the first cell's key, before the '|'. With no cells it is
    // empty.
    const QString numero = cells.isEmpty() ? QString() : cells.first().key.section(u'|', 0, 0);
    // Each cell takes the value of the held cell with the same key and field, or an empty value if
    // none matches.
    const QList<Cell> held = absencesShown(window, numero);
    for (const Cell& cell : cells) {
        QString value;
        for (const Cell& h : held)
            if (h.key == cell.key && h.field == cell.field)
                value = h.value;
        shown.cells.append({cell.key, cell.field, value});
    }
    // unsentMark keeps its default of true because this window has no such mark.
    shown.memo = window.Memo1->toPlainText();
    return shown;
}

void saveAbsences(QWidget* modal) {
    qobject_cast<TFrmfaltasftp*>(modal)->btn_grabar->click();
}

// The key is split back into student number and date. The date is parsed in the same dd/MM/yyyy
// form that typeAbsences wrote.
QString absenceFileValue(const QByteArray& file, const QString& schoolYear, const Cell& cell) {
    const QString numero = cell.key.section(u'|', 0, 0);
    const QDate day = QDate::fromString(cell.key.section(u'|', 1), QStringLiteral("dd/MM/yyyy"));
    // A matching absence record answers "DIA" with "marcado" and any other field with its
    // observation. With no record, both come back empty.
    for (const tz::evaluation::Absence& absence : AbsenceFile::parse(file, schoolYear).absences)
        if (absence.numero == numero && absence.fecha == day)
            return cell.field == u"DIA" ? QStringLiteral("marcado") : absence.observa;
    return {};
}

// --- the end-of-stage report hub

// The stage measures of the first student of the tutor's year-six group, stored in the section editor
// and not sent: the hub stays open with them.
QList<Cell> typeStageMeasures(QWidget* modal, QString& problem) {
    auto& hub = *qobject_cast<TFrmLOMCEfintapaftp*>(modal);
    // The stage report type must be chosen before btn_alumnos loads the students, and an empty
    // student list counts as a failed load.
    hub.informes->button(TFrmLOMCEfintapaftp::Etapa)->click();
    hub.btn_alumnos->click();
    if (hub.alumnos().isEmpty()) {
        problem = QStringLiteral("el informe no cargó el grupo: ") + hub.Memo1->toPlainText();
        return {};
    }
    // The first student is made current before the Medidas section opens, so that the editor
    // stores that student's measures.
    hub.Gaz->setCurrentCell(0, 0);
    hub.secciones->button(TFrmLOMCEfintapaftp::Medidas)->click();
    const QString text = QStringLiteral("Medidas grabadas en este equipo y nunca enviadas.");
    // The click on Btn_valores is expected to bring up a SingleTextEditor modal. There the text is
    // set, recorded with grabar and the editor closed. A false return is reported as the editor
    // not having opened.
    const bool stored =
        onNextModal<tz::stagereports::SingleTextEditor>([&] { hub.Btn_valores->click(); },
                                                        [&](tz::stagereports::SingleTextEditor& editor) {
                                                            editor.texto->setPlainText(text);
                                                            editor.grabar->click();
                                                            editor.BtnSalir->click();
                                                        });
    if (!stored) {
        problem = QStringLiteral("no se abrió el editor de medidas");
        return {};
    }
    // The single cell is keyed by the first student's number, with "medidas" as its field.
    return {{hub.alumnos().at(0).numero, QStringLiteral("medidas"), text}};
}

} // namespace

// Fields are joined with tab and cells with vertical tab, so values must contain neither
// character. Cells {"7","CNO","SB"} and {"8","CNO","NT"} become "7\tCNO\tSB\v8\tCNO\tNT". An empty
// list gives an empty string.
QString encode(const QList<Cell>& cells) {
    QStringList parts;
    for (const Cell& cell : cells)
        parts.append(QStringList{cell.key, cell.field, cell.value}.join(u'\t'));
    return parts.join(u'\v');
}

// Empty parts are skipped, so an empty string gives no cells. A part with fewer than three fields
// fills the missing ones with empty strings.
QList<Cell> decode(const QString& text) {
    QList<Cell> cells;
    for (const QString& part : text.split(u'\v', Qt::SkipEmptyParts)) {
        const QStringList values = part.split(u'\t');
        cells.append({values.value(0), values.value(1), values.value(2)});
    }
    return cells;
}

const QList<Window>& windows() {
    // The table is built once. Fields follow Window's declaration order: name, command, is, type,
    // reopen, save, fileName, fileValue, then the two flags. "areas" shares BtnEvPri with
    // "calificaciones"; they are told apart by `is` and the per-subject flag. "informe_final" sets
    // only name, command, is and type.
    static const QList<Window> list = {
        {"calificaciones", "BtnEvPri",
         [](QWidget* w) { return qobject_cast<TFrmEvaluacionPRI6ftp*>(w) != nullptr; }, typeGrades,
         reopenGrades, saveGrades, groupFile, groupFileValue},
        {"observaciones", "BtnObsPri", [](QWidget* w) { return qobject_cast<TFrmObservFtp*>(w) != nullptr; },
         typeObservations, reopenObservations, saveObservations, groupFile, groupFileValue},
        {"faltas", "BtnFaltas", [](QWidget* w) { return qobject_cast<TFrmfaltasftp*>(w) != nullptr; },
         typeAbsences, reopenAbsences, saveAbsences,
         [](const tz::demo::Summary& school) {
             // The absence file is named from the school year and the group only, without the
             // evaluation.
             return AbsenceFile::archivoFaltas(school.schoolYear, kGroup);
         },
         absenceFileValue},
        {"areas", "BtnEvPri", [](QWidget* w) { return qobject_cast<Tfrmevaprimparteftp*>(w) != nullptr; },
         typeSubjectGrades, reopenSubjectGrades, saveSubjectGrades, subjectFile, subjectFileValue, true},
        {"observaciones_secundaria", "CalificacindeObservFaltas1",
         [](QWidget* w) { return qobject_cast<Tfrmobservsecftp*>(w) != nullptr; }, typeSecondaryObservations,
         reopenSecondaryObservations, saveSecondaryObservations, secondaryGroupFile, secondaryGroupFileValue,
         false, true},
        {"informe_final", "BtnInfFinal",
         [](QWidget* w) { return qobject_cast<TFrmLOMCEfintapaftp*>(w) != nullptr; }, typeStageMeasures},
    };
    return list;
}

// The comparison is exact and case-sensitive against the Latin-1 name. The first entry that
// matches is returned, and an unknown name gives nullptr.
const Window* find(const QString& name) {
    for (const Window& window : windows())
        if (QString::fromLatin1(window.name) == name)
            return &window;
    return nullptr;
}

} // namespace tz::test::typedwork
