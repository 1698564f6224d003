#pragma once

#include "recordwidgets.h"
#include "studentrecords.h"

#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QFormLayout;
class QWidget;

namespace tz::students {

// One field of a student's row and the control that shows it.
struct FieldSpec {
    enum class Kind {
        Edit,   // a line edit
        Shown,  // a label: shown, never edited
        Choice, // a drop-down of a reference table
        Fixed,  // a drop-down of a reference table that cannot be changed
        Date,   // a date picker; an empty date shows blank on red
        Spin,   // a small number
        Check,  // a check box storing 1 / 0
        Radio,  // radio buttons, each storing its value
    };
    QString field; // lower case
    QString label;
    Kind kind = Kind::Edit;
    int maxLength = 0;
    std::optional<KeyRule> rule;
    QString table;
    QString key = QStringLiteral("clave");
    QString text = QStringLiteral("literal");
    QString sector;
    QList<std::pair<QString, QString>> options; // radio: (caption, value)
    int columns = 0;                            // radio: buttons per line; 0: all on one line
    bool readOnly = false;
};

// The controls of a set of fields of one row (a student or a former student): fills them from the
// row and says which field the user changed, with its new value.
class FieldForm : public QObject {
    Q_OBJECT

public:
    FieldForm(const QSqlDatabase& db, QObject* parent = nullptr);

    // Builds the control of a field into the form layout and returns it (named after the field in
    // upper case).
    QWidget* add(QFormLayout* form, const FieldSpec& spec);
    // Builds the controls of several fields on one line of the form: the first after its label, as
    // add() does, each other one after its own label (none when empty).
    void addLine(QFormLayout* form, const QList<FieldSpec>& specs);
    // Builds the control of a field for the caller to place; its label is the caller's.
    QWidget* create(QWidget* parent, const FieldSpec& spec);
    QWidget* control(const QString& field) const { return m_controls.value(field.toLower()); }

    // Shows the row's values (an empty row empties every control); emits nothing.
    void show(const QVariantMap& row);
    // Every control of the form takes no input.
    void setReadOnly(bool readOnly);

Q_SIGNALS:
    void edited(const QString& field, const QVariant& value);

private:
    void showDate(QWidget* control, const QVariant& value, bool hasRow);

    QSqlDatabase m_db;
    QHash<QString, QWidget*> m_controls;
    QHash<QString, FieldSpec> m_specs;
    bool m_showing = false;
};

} // namespace tz::students
