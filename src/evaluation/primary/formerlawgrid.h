#pragma once

#include "evaluation/common/gradegridmodel.h"
#include "evaluation/primary/primarygradegrid.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The grid of the primary tutor grade window of the former laws: the second, fourth and sixth years
// graded under law "4" (grades "IN" to "SB", knowledge of the environment and citizenship) or law
// "5" (grades "1" to "10", natural and social science, and social values beside religion). Its
// columns, their titles by law, which of them each role sees and owns, and where the cursor goes
// after an entry.
namespace tz::evaluation::primary::formerlaw {

inline const QString kLey4 = QStringLiteral("4");
inline const QString kLey5 = QStringLiteral("5");

// The law of a load (`leyCarga`) from the start year of the school year and the chosen course:
// "5" after 2014, "4" before; in 2014/2015 the odd years already follow law "5".
QString leyCarga(const QString& anno4, const QString& curso);

// Whether a single-course group may be graded here (`CBgruposChange`): the first, third and fifth
// years are refused; another course selects no option.
struct CourseRule {
    bool refused = false;
    int option = 0; // 1 to 6 of the course selector; 0: none
};
CourseRule reglaCurso(const QString& cursoGrupo);
// The options a mixed group offers: the second, fourth and sixth years.
bool cursoOfrecido(int option);

// The main grid's columns in their order (0 `numero` to 25 `promo`), then `a32c`, the "LCA" column
// of the second grid. Titles are those of law "5" until cabeceraGrid sets others.
QList<GridColumn> columns();
inline constexpr int kMainColumns = 26;
inline constexpr int kPromotionColumn = 25;
inline constexpr int kObjectivesColumn = 24;
inline constexpr int kEpColumn = 22;
inline constexpr int kMuColumn = 23;

// The column titles of a law (`Cabeceragrid`), by field.
QHash<QString, QString> cabeceraGrid(const QString& ley);

// The grade buttons of a law: "IN" to "SB" under "4", "1" to "10" under "5".
QStringList botonesNota(const QString& ley);
// The measure buttons, and whether "PA" may be used under the law.
QStringList botonesMedida();
bool medidaPermitida(const QString& ley, const QString& medida);

// The columns the tutor cannot change when the specialists grade their own areas (`bloqueaColumnas`).
const QStringList& specialistFields();

// The religion code whose students a role sees: religion teachers and "VAL" (social values, code
// "15"); empty for every other role.
QString religionDelRol(const QString& role);

// What a role sees in the areas and measures views (`especialcolums`) and the views it may choose.
struct RoleColumns {
    QList<int> grades;
    QList<int> measures;
    bool measuresView = false; // "CALIFICAR  medidas"
    bool eaView = false;       // "Ver EA (PLAS-MUS)" (music: only from the areas view)
    bool tutorViews = false;   // EP and MU, "Prof./Ref." and the objectives
};
RoleColumns especialcolums(const QString& role);

// The cells a role may write: its grades and measures, the promotion and objectives, and for the
// tutor EP, MU and "LCA".
QStringList editableFields(const QString& role);

// The columns of the views that do not follow the role (indices of the main grid).
QList<int> promotionViewColumns(const QString& ley);
QList<int> overviewColumns(const QString& ley, const QString& curso);
QList<int> eaViewColumns(const QString& ley);

// Where the cursor goes after an entry of the tutor: the next column of the same student, or a
// column of the next student.
struct CellMove {
    bool nextStudent = false;
    int column = 0;
};
// After a grade in `column` (`grabarnota` with `analisis`); `value(field)` reads the row's cells.
using RowValue = std::function<QString(const QString& field)>;
CellMove siguienteNota(const QString& ley, int column, const RowValue& value);
// After a measure (`grabarmedida` with `analisismedida`).
CellMove siguienteMedida(const QString& ley, int column, const RowValue& value);
// After a grade in the EP and MU view (`grabarnotaEPMUS`) with no filter box ticked.
CellMove siguienteEpMu(int column);

// The columns a save takes from a newer server copy for this role under the law (`recarga`).
QList<RefreshedField> refreshedFields(const QString& ley, const QString& role, bool bloqueoEspecialidades);

} // namespace tz::evaluation::primary::formerlaw
