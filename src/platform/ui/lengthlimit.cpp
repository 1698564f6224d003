/*
 * Applies a model's MaxLengthRole to a newly created cell editor, whether the delegate made it or
 * a caller passes it to limitEditor().
 */
#include "lengthlimit.h"

#include <QComboBox>
#include <QLineEdit>

namespace tz::ui {

void limitEditor(QWidget* editor, const QModelIndex& index) {
    const QVariant limit = index.data(MaxLengthRole);
    // A missing, zero or negative value sets no limit.
    if (!limit.isValid() || limit.toInt() <= 0)
        return;
    QLineEdit* edit = qobject_cast<QLineEdit*>(editor);
    if (!edit)
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            edit = combo->lineEdit();
    // A combo box that is not editable has a null lineEdit(), and then nothing is limited.
    if (edit)
        edit->setMaxLength(limit.toInt());
}

QWidget* LengthLimitDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    limitEditor(editor, index);
    return editor;
}

} // namespace tz::ui
