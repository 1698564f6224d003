#pragma once

#include "platform/ui/maxlengthrole.h"

#include <QStyledItemDelegate>

namespace tz::ui {

// Sets on a cell's editor the number of characters its field stores, as the model tells it through
// MaxLengthRole; an editor of another kind than a line edit (or an editable combo box), or a cell
// without the role, is left alone.
void limitEditor(QWidget* editor, const QModelIndex& index);

// The usual editors of a grid, each taking no more characters than its cell's field stores
// (MaxLengthRole): typing or pasting beyond that is stopped at the width.
class LengthLimitDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

} // namespace tz::ui
