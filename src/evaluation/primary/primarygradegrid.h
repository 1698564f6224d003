#pragma once

#include "evaluation/common/gradegridmodel.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tz::evaluation::primary {

// The grid of the primary tutor grade window: its columns, and which of them each teacher's role sees,
// changes and walks through. The role is the code after the group in a group list item ("TUT" for
// the tutor, else the subject: "EFI", "ING", "REC"...).

// The change marks an entry sets, by the kind of entry.
inline constexpr auto kMarkGrades = "notas";
inline constexpr auto kMarkMeasures = "medidas";

// The columns of the main grid in their order (0 `numero` to 29 `a21m`), then `a32c`, the
// "Prof/Ref" column that the second grid shows.
QList<GridColumn> columns();
// The main grid's column count; `a32c` comes after it.
inline constexpr int kMainColumns = 30;
inline constexpr int kPromotionColumn = 27;

// The columns the tutor cannot change when the specialists grade their own areas (`bloqueaColumnas`).
const QStringList& specialistFields();

// The religion code whose students a religion teacher sees ("REC" "01", "REV" "02", "ROR" "03",
// "RIS" "04", "RJU" "05", "MAE" "17"); empty for any other role.
QString materiaAReligion(const QString& role);
inline bool isTutor(const QString& role) {
    return role == u"TUT";
}

// What a role sees in the areas and measures views (`especialcolums`) and which views it may choose.
struct RoleColumns {
    QStringList grades;   // areas view
    QStringList measures; // measures view
    bool measuresView = false;
    bool tutorViews = false; // the children views and "Prof./Ref."
};
RoleColumns especialcolums(const QString& role, const QString& curso);

// The cells a role may write: its grades and measures, the promotion (every role, in the promotion
// view), the objectives marks and, for the tutor, "Prof/Ref".
QStringList editableFields(const QString& role, const QString& curso);

// The columns the promotion view shows, for every role.
QStringList promotionViewFields(const QString& curso);

// The course option (1 to 6) that a single-course group selects in the school year starting in
// `anno4`: in 2022/2023 the second, fourth and sixth years follow the former law and are refused;
// before 2022 no option is selected (the load then asks for a course).
struct CourseChoice {
    bool refused = false;
    int option = 0; // 0: none
};
CourseChoice cursoPorLey(const QString& anno4, const QString& cursoGrupo);

// The views of the tutor grade window. The overview ("Ver Calificaciones y medidas") is never enabled
// and the two views of the areas' children ("Ver hijas EA / CM" to read them, "CALIFICAR hijas EA /
// CM" to grade them) are never shown: whoever offers them finds them built.
enum class TutorView { None, Areas, Measures, Promotion, ProfRef, Overview, Children, ChildrenGrading };

// The bar of entry buttons a view shows, whether it selects whole rows, and the width of the main
// grid.
enum class EntryBar { None, Grades, Measures, Promotion };
struct ViewShape {
    EntryBar bar = EntryBar::None;
    bool rowSelection = false;
    int gridWidth = 750;
};
ViewShape viewShape(TutorView view);

// The columns the overview shows, whatever the role: every grade and measure but those of the two
// parent areas (EA, CM), the objectives and the promotion.
QStringList overviewFields();
// The children of knowledge of the environment (CN, CS) and of artistic education (EP, MU), in the
// order the tutor grades them in the children view; with a filter box ticked the view shows the
// box's one column.
const QStringList& childrenFields();

// Which delete buttons a view enables ("BORRAR  DATO", "BORRAR  CALIFICACIONES"). The areas,
// measures and promotion views follow the edit lock (the promotion view has no row clear); the
// "Prof./Ref." view enables both whatever the lock, and they empty its one column there
// (clearableWhileLocked).
struct DeleteButtons {
    bool dato = false;
    bool calificaciones = false;
};
DeleteButtons deleteButtons(TutorView view, bool entryLocked);
// The columns that a view's delete buttons may empty while the edit lock holds.
QStringList clearableWhileLocked(TutorView view);

// The order in which the tutor's entry walks a student's grades and measures.
const QStringList& tutorGradeOrder();
// The captions of the grade and the measure buttons.
QStringList gradeButtons();
QStringList measureButtons();
const QStringList& tutorMeasureOrder();

// A grid field's column in the group grade file (0-based), for the columns a save may refresh from
// another teacher's copy.
struct RefreshedField {
    QString gridField;
    int fileField = 0;
    bool keepsNotTaken = false; // not refreshed while the cell holds "**"
};
// The columns a save takes from a newer server copy for this role: those it does not own. A tutor
// who may change the specialists' areas owns every column.
QList<RefreshedField> refreshedFields(const QString& role, bool bloqueoEspecialidades);

} // namespace tz::evaluation::primary
