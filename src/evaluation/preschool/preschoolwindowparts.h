#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QButtonGroup;
class QPushButton;
class QRadioButton;
class QWidget;

// What the pre-school grade and observation windows show alike: the course selector.
namespace tz::preschool {

// The course selector: a box with one radio button per pre-school course ("I0" to "I5"), in one row.
struct CourseSelector {
    QWidget* box = nullptr;
    QList<QRadioButton*> buttons;
    QButtonGroup* group = nullptr;

    // Builds the box (object name `Rgcurso`) in `parent`.
    static CourseSelector create(QWidget* parent);
    // Offers only the group's courses: every other one disabled, the last of them checked (the first
    // course when there is none); the box is hidden when there is exactly one. Returns the index checked.
    int offer(const QStringList& courses);
    QString checked() const;
    void check(int index);
};

} // namespace tz::preschool
