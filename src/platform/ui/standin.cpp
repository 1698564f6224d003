#include "standin.h"

#include <QWidget>

namespace tz::ui {

void hideWhileStoodIn(QWidget* window) {
    // QDialog::setVisible(false) is what exits the dialog's loop; the widget's own does not.
    window->QWidget::setVisible(false);
}

} // namespace tz::ui
