#pragma once

#include <functional>
#include <QString>

class QComboBox;
class QLabel;
class QWidget;

namespace tz::evaluation {

struct Identification;

// The controls in which a working window shows its identification; each may be absent when the
// window has no such control.
struct IdentificationControls {
    QWidget* window = nullptr;                         // parent of the warning
    std::function<void(const QString&)> addStatusLine; // the window's status memo
    QLabel* group = nullptr;                           // `lblgrupo`
    QLabel* groupCaption = nullptr;                    // `lblgrupo2`
    QLabel* teacherCaption = nullptr;                  // `lblprofesor`
    QLabel* course = nullptr;                          // `lblcurso`
    std::function<void(const QString&)> courseChosen;  // the window's course selector follows
    QComboBox* selector = nullptr;                     // the group selector (`CBgrupos`)
    QLabel* resultMark = nullptr;                      // `lblidentif`: "S" identified, else "N"
};

// Shows an identification in a window: the warning first, then the status line, the captions it
// sets, the selector's new items (appended, the selector enabled with nothing chosen) and the result
// mark. Returns
// whether the teacher was identified, which decides whether the window opens.
bool showIdentification(const Identification& identification, const IdentificationControls& controls);

} // namespace tz::evaluation
