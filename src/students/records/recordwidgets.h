#pragma once

#include "recordtablemodel.h"

#include <QObject>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QLineEdit;
class QTableView;
class QWidget;

namespace tz::students {

// What the student windows share of their controls: the key rules of the entry fields, the combo
// editor of the coded enrolment columns, the mouse wheel that steps grids one row at a time and the
// look of their grids.

// How typed characters are taken by an edit.
enum class KeyRule {
    Name,      // letters, blank, apostrophe and hyphen, upper-cased; anything else is refused aloud
    Upper,     // everything, upper-cased
    Lower,     // everything, lower-cased
    Telephone, // digits and "."; anything else is dropped silently
};
void applyKeyRule(QLineEdit* edit, KeyRule rule);

// Edits the coded columns of an EnrolmentModel with a drop-down of their choices.
class ChoiceDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};

// While it lives, a turn of the mouse wheel over a grid of `window` moves the grid's current row by
// one, as the arrow keys do.
class WheelAsArrows : public QObject {
    Q_OBJECT
public:
    explicit WheelAsArrows(QWidget* window);
    ~WheelAsArrows() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
};

// The columns of the grade and promotion grids.
QList<RecordColumn> primaryGradeColumns();
QList<RecordColumn> secondaryGradeColumns();
// The lower-secondary grades of a former student, titled as before the current law.
QList<RecordColumn> formerSecondaryGradeColumns();
QList<RecordColumn> promotionColumns();

// A read-only grid that selects whole rows, the selection drawn yellow with black text, each
// column at least as wide as its title (fitHeaderTexts).
void setUpGrid(QTableView* grid, bool editable = false);
// Widens every column whose title would be cut, now and whenever the grid's rows or titles change
// (a centred title too wide for its column loses both ends).
void fitHeaderTexts(QTableView* grid);

} // namespace tz::students
