#pragma once

// The work a teacher leaves typed and unsaved in an evaluation window when the session ends under the
// program, for the windows the session's end is tried on: how it is typed (in the signed-in program,
// a process of its own), how the window shows it when it opens again after a restart, how it is saved,
// and where the server's file holds it.

#include "demo-school/demoschool.h"

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace tz::test::typedwork {

// One value the teacher gave: the record of the exchange file (a student, a student's day), the field
// as the file names it, and the value.
struct Cell {
    QString key;
    QString field;
    QString value;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// "key|field|value;..." and back: how the signed-in program tells the test what it typed.
QString encode(const QList<Cell>& cells);
QList<Cell> decode(const QString& text);

// What a window shows after its load.
struct Shown {
    QList<Cell> cells;      // the values it holds for the cells asked about
    QString memo;           // its status memo
    bool unsentMark = true; // whether its save button shows work to send (true for a window without)
};

struct Window {
    const char* name;
    const char* command; // the main window's command that opens it
    // Whether the modal widget is this window.
    std::function<bool(QWidget*)> is;
    // Loads the window's selection and types the work, leaving it unsaved (a cell editor may still be
    // open); the cells typed, or an empty list with `problem` said.
    std::function<QList<Cell>(QWidget*, QString& problem)> type;
    // Loads the same selection again; what the window shows of `cells`.
    std::function<Shown(QWidget*, const QList<Cell>& cells)> reopen;
    // Saves, the teacher answering Yes (the caller's scripted answers).
    std::function<void(QWidget*)> save;
    // The server's file (its name in the exchange folder) and the value it holds for a cell, empty when
    // it holds none; `schoolYear` as "2026/2027".
    std::function<QString(const tz::demo::Summary& school)> fileName;
    std::function<QString(const QByteArray& file, const QString& schoolYear, const Cell& cell)> fileValue;
    // Whether the window needs a school that grades per subject.
    bool perSubjectSchool = false;
    // Whether the teacher is the tutor of the school's secondary group (else the primary tutor's).
    bool secondaryTutor = false;
};

// The primary tutor grade window, the primary observations window, the absence register and the primary
// per-subject grade window (mathematics, in a school that grades per subject), on the tutor of the demo
// school's P3A, evaluation 2. The observations need the group's grade file "2026P3A2P3.csv" on the
// server. The secondary observations window, on the tutor of the demo school's secondary group,
// evaluation 1. "informe_final": the end-of-stage report hub of the tutor of the demo school's first
// year-six group, with a section stored in its editor and not sent (it has only `is` and `type`).
const QList<Window>& windows();
const Window* find(const QString& name);

} // namespace tz::test::typedwork
