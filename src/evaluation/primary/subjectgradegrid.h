#pragma once

#include "evaluation/common/gradegridmodel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tz::evaluation::primary {

// The grid of the per-subject grade window: its columns, and which of them a teacher's item shows.
// An item is "<group>-<subject>" ("P3A-EFI") or "<group>-TUT" for the tutor, who grades the
// promotion.

// Every column of the grid in its order; the set-up shows a few of them. Any cell that holds a
// failing grade ("IN", "1" to "4") or "NP" (the promotion's "no") is written in red.
QList<GridColumn> subjectColumns();

// The measure columns: selecting one of them shows the measure bar.
const QStringList& subjectMeasureFields();

// The religion code of a subject, whose teacher sees only the students of that religion: those of
// the tutor window's roles, and "VAL" "15" (the values taught to those without religion).
QString religionCode(const QString& subject);

// The rows that the grid of an item's subject paints silver: the students who do not take the
// subject's area here. For "VAL", those whose values grade holds "**"; for a subject with a religion
// code, those of another religion.
bool shadedRow(const QString& subject, const GridRow& row);

// The area code of an item's subject before the column set-up refines it: its first two letters,
// "RE" for "MAE" and "PR" for the tutor.
QString areaOfSubject(const QString& subject);

// What the column set-up (`bloqueacolumnas`) makes of an item's subject for the course and evaluation
// chosen.
struct ColumnSetup {
    QString area;                   // the area whose file the window loads and sends
    QStringList fields;             // the columns shown besides the name, in order
    QHash<QString, QString> titles; // their headers; a "\n" separates the two levels
    QString selected;               // the column selected first; empty when none is shown
    bool promotionBar = false;      // the promotion bar instead of the grade bar
    bool gradeBar = true;
    bool promotionGreyed = false; // the promotion outside the final evaluation: shown, not graded
};
ColumnSetup bloqueacolumnas(const QString& subject, const QString& curso, const QString& nEval,
                            bool conOptast);
// The same from an area the window chose instead of the subject's own (the switches to artistic
// education "EA" and to the promotion "PR"); the subject's own rules still apply after it.
ColumnSetup bloqueacolumnas(const QString& subject, const QString& area, const QString& curso,
                            const QString& nEval, bool conOptast);

// The cells the item may write: the grade and measure of its area, or the promotion in the final
// evaluation.
QStringList subjectEditableFields(const ColumnSetup& setup);

} // namespace tz::evaluation::primary
