#include "preschoolwindowparts.h"

#include "evaluation/preschool/preschoolcatalogue.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace tz::preschool {

CourseSelector CourseSelector::create(QWidget* parent) {
    CourseSelector selector;
    selector.box = new QGroupBox(parent);
    selector.box->setObjectName(QStringLiteral("Rgcurso"));
    auto* row = new QHBoxLayout(selector.box);
    selector.group = new QButtonGroup(parent);
    for (const QString& curso : preschoolCourses()) {
        auto* radio = new QRadioButton(curso, selector.box);
        radio->setObjectName(QStringLiteral("Rgcurso") + curso);
        selector.group->addButton(radio, int(selector.buttons.size()));
        row->addWidget(radio);
        selector.buttons.append(radio);
    }
    return selector;
}

int CourseSelector::offer(const QStringList& courses) {
    for (QRadioButton* radio : std::as_const(buttons))
        radio->setEnabled(false);
    int last = 0;
    for (const QString& curso : courses) {
        const int index = int(preschoolCourses().indexOf(curso));
        if (index < 0)
            continue;
        buttons[index]->setEnabled(true);
        last = index;
    }
    check(last);
    box->setVisible(courses.size() != 1);
    return last;
}

QString CourseSelector::checked() const {
    for (QRadioButton* radio : buttons) {
        if (radio->isChecked())
            return radio->text().toUpper();
    }
    return {};
}

void CourseSelector::check(int index) {
    if (index >= 0 && index < buttons.size())
        buttons[index]->setChecked(true);
}

} // namespace tz::preschool
