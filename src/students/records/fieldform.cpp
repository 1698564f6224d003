/*
 * Builds Qt controls for the fields of one row from FieldSpec entries, keeps each control and spec
 * by field name, fills them from a row with show() and emits edited(field, value) when the user
 * changes one. Controls must be created through add(), addLine() or create() before show() can
 * fill them. The shared m_showing flag is raised for the whole of show(), and every change handler
 * checks it, so values set by the program never come back as edits. setReadOnly() later walks the
 * same map of controls.
 */
#include "fieldform.h"

#include "data/textwidth.h"
#include "recordtablemodel.h"

#include <algorithm>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace tz::students {

namespace {

// The empty date: it is the picker's minimum date, and the minimum shows the special blank text,
// so setting this date shows an empty box.
const QDate kNoDate(1900, 1, 1);

} // namespace

FieldForm::FieldForm(const QSqlDatabase& db, QObject* parent) : QObject(parent), m_db(db) {}

QWidget* FieldForm::add(QFormLayout* form, const FieldSpec& spec) {
    QWidget* control = create(form->parentWidget(), spec);
    // A check box carries its label as its own text and a radio group as its box title, so both
    // take a whole row with no label column.
    if (spec.kind == FieldSpec::Kind::Check || spec.kind == FieldSpec::Kind::Radio)
        form->addRow(control);
    else
        form->addRow(spec.label, control);
    return control;
}

void FieldForm::addLine(QFormLayout* form, const QList<FieldSpec>& specs) {
    QWidget* parent = form->parentWidget();
    auto* line = new QHBoxLayout;
    // The first labelled control's label goes in the form's label column and later labels sit
    // inside the line; with specs [A unlabelled, B labelled], B's label heads the row and A's
    // control comes first on the line.
    QLabel* first = nullptr;
    for (const FieldSpec& spec : specs) {
        QWidget* control = create(parent, spec);
        const bool labelled = !spec.label.isEmpty() && spec.kind != FieldSpec::Kind::Check &&
                              spec.kind != FieldSpec::Kind::Radio;
        if (labelled) {
            auto* label = new QLabel(spec.label, parent);
            label->setBuddy(control);
            if (first)
                line->addWidget(label);
            else
                first = label;
        }
        // What is typed or chosen takes the room; a shown value its own width.
        line->addWidget(control, spec.kind == FieldSpec::Kind::Shown ? 0 : 1);
    }
    if (first)
        form->addRow(first, line);
    else
        form->addRow(line);
}

QWidget* FieldForm::create(QWidget* parent, const FieldSpec& spec) {
    QWidget* control = nullptr;
    const QString field = spec.field;
    switch (spec.kind) {
    case FieldSpec::Kind::Edit: {
        auto* edit = new QLineEdit(parent);
        // No more than the field stores (current and former students' rows have one layout), so
        // that what is typed is what is kept.
        int maxLength = tz::data::textWidth(QStringLiteral("alumnos"), field);
        if (spec.maxLength > 0)
            maxLength = maxLength > 0 ? std::min(maxLength, spec.maxLength) : spec.maxLength;
        if (maxLength > 0)
            edit->setMaxLength(maxLength);
        if (spec.rule)
            applyKeyRule(edit, *spec.rule);
        edit->setReadOnly(spec.readOnly);
        // Emits only a change the user typed; clearing the modified flag stops a second
        // editingFinished, such as Return followed by leaving the box, from emitting the same text
        // again.
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, field] {
            if (!m_showing && edit->isModified()) {
                edit->setModified(false);
                Q_EMIT edited(field, edit->text().trimmed());
            }
        });
        control = edit;
        break;
    }
    case FieldSpec::Kind::Shown: {
        auto* label = new QLabel(parent);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMinimumWidth(60);
        control = label;
        break;
    }
    case FieldSpec::Kind::Choice:
    case FieldSpec::Kind::Fixed: {
        auto* combo = new QComboBox(parent);
        // As wide as the form gives it, not as its longest entry (a country's full name); the list
        // that drops down shows every entry whole.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(10);
        // An empty first entry with an empty code, so a value matching no code shows as blank
        // (show() falls back to index 0).
        combo->addItem(QString(), QString());
        for (const auto& [code, text] : records::lookup(m_db, spec.table, spec.key, spec.text, spec.sector))
            combo->addItem(text, code);
        combo->setEnabled(spec.kind == FieldSpec::Kind::Choice);
        // activated comes only from the user's choice and sends the entry's code, not its text.
        connect(combo, &QComboBox::activated, this, [this, combo, field] {
            if (!m_showing)
                Q_EMIT edited(field, combo->currentData().toString());
        });
        control = combo;
        break;
    }
    case FieldSpec::Kind::Date: {
        auto* date = new QDateEdit(parent);
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        date->setMinimumDate(kNoDate);
        date->setSpecialValueText(QStringLiteral(" "));
        connect(date, &QDateEdit::dateChanged, this, [this, date, field](const QDate& value) {
            if (m_showing)
                return;
            // Choosing the minimum date clears the field: the box turns red and a null value is
            // emitted; any other date is sent as an ISO text such as "2024-03-05".
            const bool empty = value == kNoDate;
            date->setStyleSheet(empty ? QStringLiteral("QDateEdit { background: red; }") : QString());
            Q_EMIT edited(field, empty ? QVariant() : QVariant(value.toString(Qt::ISODate)));
        });
        control = date;
        break;
    }
    case FieldSpec::Kind::Spin: {
        auto* spin = new QSpinBox(parent);
        spin->setRange(0, 99);
        connect(spin, &QSpinBox::valueChanged, this, [this, field](int value) {
            if (!m_showing)
                Q_EMIT edited(field, value);
        });
        control = spin;
        break;
    }
    case FieldSpec::Kind::Check: {
        auto* check = new QCheckBox(spec.label, parent);
        connect(check, &QCheckBox::toggled, this, [this, field](bool on) {
            if (!m_showing)
                Q_EMIT edited(field, on ? 1 : 0);
        });
        control = check;
        break;
    }
    case FieldSpec::Kind::Radio: {
        auto* box = new QGroupBox(spec.label, parent);
        auto* grid = new QGridLayout(box);
        auto* group = new QButtonGroup(box);
        // With columns 2 and five options, buttons land on rows 0, 0, 1, 1, 2 in columns 0, 1, 0,
        // 1, 0; with 0 every option shares row 0.
        const int columns = spec.columns > 0 ? spec.columns : int(spec.options.size());
        for (int i = 0; i < spec.options.size(); ++i) {
            const auto& [caption, value] = spec.options.at(i);
            auto* radio = new QRadioButton(caption, box);
            radio->setProperty("value", value);
            group->addButton(radio);
            grid->addWidget(radio, i / columns, i % columns);
        }
        // A stretch on the column after the last button keeps the buttons packed to the left.
        grid->setColumnStretch(columns, 1);
        connect(group, &QButtonGroup::buttonClicked, this, [this, field](QAbstractButton* button) {
            if (!m_showing)
                Q_EMIT edited(field, button->property("value").toString());
        });
        control = box;
        break;
    }
    }
    // The map is keyed by the field as given, while control() looks it up in lower case, so fields
    // must be lower case to be found; creating the same field twice replaces the earlier control
    // and spec in both maps.
    control->setObjectName(field.toUpper());
    m_controls.insert(field, control);
    m_specs.insert(field, spec);
    return control;
}

// Every created control is set, not only those in the row: a missing field reads as an invalid
// QVariant and shows as empty text, zero, unchecked, blank or no radio.
void FieldForm::show(const QVariantMap& row) {
    m_showing = true;
    const bool hasRow = !row.isEmpty();
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        const QVariant value = row.value(it.key());
        QWidget* control = it.value();
        switch (m_specs.value(it.key()).kind) {
        case FieldSpec::Kind::Edit:
            static_cast<QLineEdit*>(control)->setText(value.toString().trimmed());
            // Cleared so the next editingFinished does not report the value just shown as an edit.
            static_cast<QLineEdit*>(control)->setModified(false);
            // Read from its first letter: a text longer than the box shows its start.
            static_cast<QLineEdit*>(control)->setCursorPosition(0);
            break;
        case FieldSpec::Kind::Shown: {
            QString text = value.toString().trimmed();
            // Numbers stored as doubles show without decimals, rounded: 3.0 shows "3", 2.6 shows
            // "3".
            if (value.typeId() == QMetaType::Double)
                text = QString::number(value.toDouble(), 'f', 0);
            static_cast<QLabel*>(control)->setText(text);
            break;
        }
        case FieldSpec::Kind::Choice:
        case FieldSpec::Kind::Fixed: {
            auto* combo = static_cast<QComboBox*>(control);
            combo->setCurrentIndex(qMax(0, combo->findData(value.toString().trimmed())));
            break;
        }
        case FieldSpec::Kind::Date:
            showDate(control, value, hasRow);
            break;
        case FieldSpec::Kind::Spin:
            static_cast<QSpinBox*>(control)->setValue(value.toInt());
            break;
        case FieldSpec::Kind::Check:
            static_cast<QCheckBox*>(control)->setChecked(value.toInt() != 0);
            break;
        case FieldSpec::Kind::Radio:
            for (auto* radio : control->findChildren<QRadioButton*>()) {
                // Auto-exclusivity is lifted while setting, so every button can end unchecked when
                // the value matches none of them.
                radio->setAutoExclusive(false);
                radio->setChecked(radio->property("value").toString() == value.toString().trimmed());
                radio->setAutoExclusive(true);
            }
            break;
        }
    }
    m_showing = false;
}

void FieldForm::showDate(QWidget* control, const QVariant& value, bool hasRow) {
    auto* picker = static_cast<QDateEdit*>(control);
    // Only the first ten characters are parsed, so "2024-03-05 00:00:00" reads as 2024-03-05; an
    // unparsable or missing value gives an invalid date.
    const QDate date = QDate::fromString(value.toString().left(10), Qt::ISODate);
    picker->setDate(date.isValid() ? date : kNoDate);
    // Red marks a row that has no valid date; an empty form (no row) leaves the picker unmarked.
    picker->setStyleSheet(hasRow && !date.isValid() ? QStringLiteral("QDateEdit { background: red; }")
                                                    : QString());
}

void FieldForm::setReadOnly(bool readOnly) {
    for (auto it = m_controls.cbegin(); it != m_controls.cend(); ++it) {
        // Line edits become read-only rather than disabled, and one whose spec is read-only stays
        // so; labels are left alone and every other control is disabled or enabled.
        if (auto* edit = qobject_cast<QLineEdit*>(it.value()))
            edit->setReadOnly(readOnly || m_specs.value(it.key()).readOnly);
        else if (qobject_cast<QLabel*>(it.value()) == nullptr)
            it.value()->setEnabled(!readOnly);
    }
}

} // namespace tz::students
