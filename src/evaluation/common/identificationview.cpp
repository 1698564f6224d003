/*
 * Copies an Identification onto whichever of a window's controls exist. Each optional value
 * reaches its label only when both are present, so an unset value leaves the label alone and an
 * empty one clears it.
 */
#include "identificationview.h"

#include "evaluation/common/identificacion.h"
#include "platform/ui/avisos.h"

#include <QComboBox>
#include <QLabel>

namespace tz::evaluation {

namespace {

void show(QLabel* label, const std::optional<QString>& text) {
    if (label && text)
        label->setText(*text);
}

} // namespace

bool showIdentification(const Identification& identification, const IdentificationControls& controls) {
    if (!identification.message.isEmpty())
        Avisos::current().warn(controls.window, identification.message);
    if (!identification.statusLine.isEmpty() && controls.addStatusLine)
        controls.addStatusLine(identification.statusLine);
    show(controls.group, identification.group);
    show(controls.groupCaption, identification.groupCaption);
    show(controls.teacherCaption, identification.teacherCaption);
    show(controls.course, identification.course);
    // The course selector follows only when the course was set, including set to empty on failure.
    if (identification.course && controls.courseChosen)
        controls.courseChosen(*identification.course);
    if (identification.fillsSelector && controls.selector) {
        controls.selector->addItems(identification.items);
        controls.selector->setEnabled(true);
        // Index -1 leaves the appended items unchosen until the user picks one.
        controls.selector->setCurrentIndex(-1);
    }
    if (controls.resultMark)
        controls.resultMark->setText(identification.identified ? QStringLiteral("S") : QStringLiteral("N"));
    return identification.identified;
}

} // namespace tz::evaluation
