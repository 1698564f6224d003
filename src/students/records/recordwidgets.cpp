/*
 * Widget helpers shared by the student windows. A key filter rewrites or refuses what is typed
 * into a line edit, and a delegate edits coded columns of the enrolment model with a combo box. An
 * application-wide filter turns mouse wheel turns over a window's grids into up and down keys.
 * Column lists are parsed from "field:Title" strings. setUpGrid fixes a grid's selection, row
 * height and colours, then widens headers to fit their text.
 */
#include "recordwidgets.h"

#include "enrolmentmodel.h"
#include "platform/ui/avisos.h"
#include "platform/ui/lengthlimit.h"
#include "studentrecords.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QWheelEvent>

namespace tz::students {

namespace {

class KeyRuleFilter : public QObject {
public:
    // The edit is the filter's parent, so the filter is deleted with the edit.
    KeyRuleFilter(QLineEdit* edit, KeyRule rule) : QObject(edit), m_edit(edit), m_rule(rule) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_edit || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only single printable characters are ruled on. Every other key reaches the edit
        // untouched.
        if (text.size() != 1 || !text.at(0).isPrint())
            return false; // moves, deletions and shortcuts pass
        const QChar typed = text.at(0);
        switch (m_rule) {
        case KeyRule::Name: {
            // nameKey gives the character to insert or none. A refused key beeps, shows the
            // warning, takes focus back to the edit and is swallowed.
            const std::optional<QChar> accepted = records::nameKey(typed);
            if (!accepted) {
                QApplication::beep();
                Avisos::current().warn(m_edit, records::refusedCharacter());
                m_edit->setFocus();
                return true;
            }
            // The mapped character is inserted and the original key is swallowed, so the edit
            // never sees the raw key.
            m_edit->insert(QString(*accepted));
            return true;
        }
        case KeyRule::Upper:
            // The cased text is inserted in place of the key, so the stored text is always in the
            // rule's case.
            m_edit->insert(text.toUpper());
            return true;
        case KeyRule::Lower:
            m_edit->insert(text.toLower());
            return true;
        case KeyRule::Telephone:
            // An allowed character passes on to the edit as usual; any other printable character
            // is dropped without a warning.
            if (records::telephoneKey(typed))
                return false;
            return true;
        }
        return false;
    }

private:
    QLineEdit* m_edit;
    KeyRule m_rule;
};

} // namespace

void applyKeyRule(QLineEdit* edit, KeyRule rule) {
    // Ownership passes to the edit through the filter's parent.
    edit->installEventFilter(new KeyRuleFilter(edit, rule));
}

QWidget* ChoiceDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const auto* model = qobject_cast<const EnrolmentModel*>(index.model());
    // For another model, or for a column with no choices, the default editor is used.
    if (!model || model->choices(index.column()).isEmpty()) {
        // A typed value takes no more characters than its field stores.
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        tz::ui::limitEditor(editor, index);
        return editor;
    }
    auto* combo = new QComboBox(parent);
    // The blank first entry carries an empty code, so a value can be cleared. It is also the
    // fallback for an unknown code.
    combo->addItem(QString(), QString());
    for (const auto& [code, text] : model->choices(index.column()))
        combo->addItem(text, code);
    return combo;
}

void ChoiceDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // findData returns -1 for a code not in the list; qMax turns that into the blank entry.
        combo->setCurrentIndex(qMax(0, combo->findData(index.data(Qt::EditRole).toString())));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void ChoiceDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // Stores the entry's code, not its shown text.
        model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

WheelAsArrows::WheelAsArrows(QWidget* window) : QObject(window), m_window(window) {
    // Installed on the whole application, since wheel events reach the grid's viewport and cell
    // editors rather than the grid. The destructor removes it, so it lives exactly as long as the
    // window.
    qApp->installEventFilter(this);
}

WheelAsArrows::~WheelAsArrows() {
    qApp->removeEventFilter(this);
}

bool WheelAsArrows::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    QAbstractItemView* grid = nullptr;
    // Walks up from the widget that got the event to the nearest item view, such as a viewport's
    // grid.
    for (QWidget* w = widget; w && !grid; w = w->parentWidget())
        grid = qobject_cast<QAbstractItemView*>(w);
    // Grids of other windows, and widgets outside any grid, scroll as usual.
    if (!grid || grid->window() != m_window)
        return false;
    const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
    if (delta == 0)
        return false;
    // One arrow key per wheel event whatever its size: a delta of -120 sends Key_Down, and +240
    // sends a single Key_Up.
    QKeyEvent key(QEvent::KeyPress, delta < 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(grid, &key);
    // The wheel event is swallowed, so the grid moves its current cell instead of scrolling.
    return true;
}

namespace {

// "field:Title;field:Title" (a field ending in "*" is a date).
QList<RecordColumn> parseColumns(const QString& spec) {
    QList<RecordColumn> columns;
    for (const QString& item : spec.split(u';', Qt::SkipEmptyParts)) {
        RecordColumn c;
        // The title is everything after the first ':'. A trailing '*' on the field marks a date
        // column, so "f_eval*:F. eval" gives a Date column named f_eval.
        c.field = item.section(u':', 0, 0);
        c.title = item.section(u':', 1);
        if (c.field.endsWith(u'*')) {
            c.field.chop(1);
            c.kind = RecordColumn::Kind::Date;
        }
        columns.append(c);
    }
    return columns;
}

} // namespace

QList<RecordColumn> primaryGradeColumns() {
    return parseColumns(QStringLiteral(
        "codigo:Centro;anno:C. Acade.;curso:Cur.;n_eval:Ev.;cno:CN|Cal.;cnm:CN|Med;cso:CS|Cal.;csm:CS|Med;"
        "cmo:CM|Cal.;cmm:CM|Med;eao:EA|Cal.;eam:EA|Med;efo:EF|Cal.;efm:EF|Med;lco:LC|Cal.;lcm:LC|Med;"
        "le1o:1º id.|Cal.;le1m:1º id.|Med;le2o:2º id.|Cal;le2m:2º id.|med;mao:MA|Cal.;mam:MA|Med;reo:REL|Cal;"
        "rem:REL|Med;eco:EPC|Cal;ecm:EPC|med"));
}

QList<RecordColumn> secondaryGradeColumns() {
    return parseColumns(QStringLiteral(
        "codigo:Centro;anno:C. Acade.;n_eval:Ev.;f_eval*:F. eval;curso:Cur.;cno:BG/FQ|cali;cnm:BG/FQ|Med.;"
        "cso:GH|cali;csm:GH|Med.;efo:EF|cali;efm:EF|Med.;eco:CC|cali;ecm:CC|Med.;epo:EPV|cali;epm:EPV|Med.;"
        "lco:LC|cali;lcm:LC|Med.;le1o:1º idi.|cali;le1m:1º idi.|Med.;mao:MA|cali;mam:MA|Med.;muo:MU|cali;"
        "mum:MU|Med.;teo:TEC|cali;tem:TEC|Med.;reo:REL/VAL|cali;rem:REL/VAL|Med.;o1o:LCA|cali;o1m:LCA|Med."));
}

QList<RecordColumn> formerSecondaryGradeColumns() {
    return parseColumns(QStringLiteral(
        "codigo:Centro;anno:C. Acade.;n_eval:Ev.;f_eval*:F. "
        "eval;curso:Cur.;cno:CN|cali;cnm:CN|Med.;cso:CS|cali;"
        "csm:CS|Med.;efo:EF|cali;efm:EF|Med.;eco:EPC|cali;ecm:EPC|Med.;epo:EPV|cali;epm:EPV|Med.;lco:LC|cali;"
        "lcm:LC|Med.;le1o:1º idi.|cali;le1m:1º idi.|Med.;mao:MA|cali;mam:MA|Med.;muo:MU|cali;mum:MU|Med.;"
        "teo:TEC|cali;tem:TEC|Med.;reo:REL|cali;rem:REL|Med.;o1o:Optativa|cali;o1m:Optativa|Med."));
}

QList<RecordColumn> promotionColumns() {
    return parseColumns(QStringLiteral(
        "anno:C.Academ.;curso:Cur.;ordinaria:Evaluación|Ord.;extraordinaria:Evaluación|Extr."));
}

void fitHeaderTexts(QTableView* grid) {
    QHeaderView* header = grid->horizontalHeader();
    // Sections only grow to their size hint, never shrink, and hidden sections are skipped.
    const auto fit = [header] {
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            const int needed = header->sectionSizeHint(section);
            if (header->sectionSize(section) < needed)
                header->resizeSection(section, needed);
        }
    };
    fit();
    // A new set of rows lays the columns out anew at their default width.
    if (const QAbstractItemModel* model = grid->model()) {
        QObject::connect(model, &QAbstractItemModel::modelReset, header, fit);
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, header, fit);
    }
    // A change in the number of sections, such as new model columns, also refits.
    QObject::connect(header, &QHeaderView::sectionCountChanged, header, fit);
}

void setUpGrid(QTableView* grid, bool editable) {
    // Editable grids select single cells to edit; read-only ones select whole rows.
    grid->setSelectionBehavior(editable ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    if (!editable)
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Row height is the font's line height plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    fitHeaderTexts(grid);
    grid->setStyleSheet(QStringLiteral("QTableView::item:selected { background: yellow; color: black; }"));
}

} // namespace tz::students
