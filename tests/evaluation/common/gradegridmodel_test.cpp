/*
 * Tests GradeGridModel, the table model behind a grade-entry grid. The fixture loads a slice of
 * columns and three students, and applyRole sets which fields are editable and locked. Each test
 * then checks which writes the model accepts through setData, setValue, clearValue, clearRow and
 * fillColumn, and what it marks as changed. Other tests check what the display, foreground and
 * background roles return and where the cursor moves. Cells holding "**" are treated as not taken.
 * An entry lock refuses user edits while setStoredValue still merges values. Table-driven tests
 * call SetUp again so each case starts from the same rows.
 */
#include "evaluation/common/gradegridmodel.h"

#include <gtest/gtest.h>
#include <QBrush>
#include <QSignalSpy>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GridColumn;
using tz::evaluation::GridRow;
using RowOrder = GradeGridModel::RowOrder;

namespace {

// Category names are passed as the last argument of the grade, measure and promotion columns.
// hasChanges takes one of them to ask whether any edited cell belongs to that category.
const QString kNotes = QStringLiteral("notas");
const QString kMeasures = QStringLiteral("medidas");

// A slice of the primary tutor grid: the tutor's natural science, the specialists' physical
// education, first and second language and religion, the promotion and the free area.
QList<GridColumn> primaryColumns() {
    // Twelve columns: key, name, four grade columns with measure pairs for three of them, a
    // promotion column and an uncategorised text column. The tests reach cells through columnOf,
    // but the loops over columnCount see all twelve.
    return {GridColumn::key(QStringLiteral("numero")),
            GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumnado")),
            GridColumn::grade(QStringLiteral("a10c"), QStringLiteral("CN"), kNotes),
            GridColumn::measure(QStringLiteral("a10m"), QStringLiteral("CNM"), kMeasures),
            GridColumn::grade(QStringLiteral("a13c"), QStringLiteral("EF"), kNotes),
            GridColumn::measure(QStringLiteral("a13m"), QStringLiteral("EFM"), kMeasures),
            GridColumn::grade(QStringLiteral("a15c"), QStringLiteral("1ºID"), kNotes),
            GridColumn::measure(QStringLiteral("a15m"), QStringLiteral("1ºI/M"), kMeasures),
            GridColumn::grade(QStringLiteral("a16c"), QStringLiteral("2ºID"), kNotes),
            GridColumn::grade(QStringLiteral("a18c"), QStringLiteral("RE/MAE"), kNotes),
            GridColumn::promotion(QStringLiteral("promo"), QStringLiteral("PROM"), kMeasures),
            GridColumn::text(QStringLiteral("a32c"), QStringLiteral("Prof/Ref"))};
}

// The six specialist fields the tutor cannot change when lockSpecialists is true. The list
// includes the measure columns a13m and a15m as well as the grades.
const QStringList kSpecialistFields{QStringLiteral("a13c"), QStringLiteral("a13m"), QStringLiteral("a15c"),
                                    QStringLiteral("a15m"), QStringLiteral("a16c"), QStringLiteral("a18c")};

// What the window's role rule gives the model: the tutor edits every column (the specialists' ones
// locked when the group's specialists grade them), an English teacher the first language only.
void applyRole(GradeGridModel& model, const QString& role, bool lockSpecialists) {
    // Roles other than "TUT" and "ING" leave the model as it was. The tutor's list also names
    // numero and alumno, yet the table test expects those cells to stay read-only, so the key and
    // name columns refuse writes even when listed.
    if (role == u"TUT") {
        QStringList all;
        for (int column = 0; column < model.columnCount(); ++column)
            all.append(model.columnAt(column).field);
        // Editable fields are set before locked ones. A field in both lists is refused, as the
        // TUT-locked a13c cases show.
        model.setEditableFields(all);
        model.setLockedFields(lockSpecialists ? kSpecialistFields : QStringList());
    } else if (role == u"ING") {
        model.setEditableFields({QStringLiteral("a15c"), QStringLiteral("a15m")});
        // The lock list is reset so a tutor's lock from an earlier call does not carry over to
        // this role.
        model.setLockedFields({});
    }
}

// GridRow is built as key, display name, then a field-to-value hash. A field absent from the hash
// reads back as an empty QString.
GridRow student(const QString& numero, const QString& name, const QHash<QString, QString>& values = {}) {
    return {numero, name, values};
}

// Collects display names in the model's current row order so sort results can be compared as one
// list.
QStringList names(const GradeGridModel& model) {
    QStringList list;
    for (int row = 0; row < model.rowCount(); ++row)
        list.append(model.rowAt(row).name);
    return list;
}

class GradeGridModelTest : public ::testing::Test {
protected:
    // Row 0 has a not-taken a16c ("**") and an "NE" in a18c. Row 1 has a not-taken a18c. Row 2 has
    // no values at all, which is why the edit cases write into it.
    void SetUp() override {
        model.setColumns(primaryColumns());
        model.setRows({student(QStringLiteral("000101"), QStringLiteral("Nieto Gil, Ana"),
                               {{QStringLiteral("a10c"), QStringLiteral("SU")},
                                {QStringLiteral("a16c"), QStringLiteral("**")},
                                {QStringLiteral("a18c"), QStringLiteral("NE")}}),
                       student(QStringLiteral("000102"), QStringLiteral("Ortega Ruiz, Luis"),
                               {{QStringLiteral("a15c"), QStringLiteral("BI")},
                                {QStringLiteral("a18c"), QStringLiteral("**")}}),
                       student(QStringLiteral("000103"), QStringLiteral("Abad Sanz, Eva"))});
    }

    QModelIndex cell(int row, const QString& field) const { return model.index(row, model.columnOf(field)); }
    bool editable(int row, const QString& field) const {
        return model.flags(cell(row, field)).testFlag(Qt::ItemIsEditable);
    }

    GradeGridModel model;
};

// Each case resets the fixture, applies a role and tries to write "SB" into row 2. The single
// changes flag must agree with flags, canEdit, setData, the stored value, isModified and the
// result of clearValue.
TEST_F(GradeGridModelTest, RoleAndColumnLockDecideWhichCellsChange) {
    struct Case {
        const char* role;
        bool lockSpecialists;
        const char* field;
        bool changes;
    };
    const Case cases[] = {
        {"TUT", false, "a10c", true},  {"TUT", false, "a13c", true},    {"TUT", false, "a15m", true},
        {"TUT", false, "promo", true}, {"TUT", false, "numero", false}, {"TUT", false, "alumno", false},
        {"TUT", true, "a10c", true},   {"TUT", true, "a10m", true},     {"TUT", true, "promo", true},
        {"TUT", true, "a13c", false},  {"TUT", true, "a15c", false},    {"TUT", true, "a15m", false},
        {"ING", false, "a15c", true},  {"ING", false, "a15m", true},    {"ING", false, "a10c", false},
        {"ING", false, "a13c", false}, {"ING", false, "promo", false},  {"ING", false, "alumno", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.role << (c.lockSpecialists ? " locked " : " ") << c.field);
        // Calling SetUp again reloads the rows, which also drops the modified marks left by the
        // previous case; applyRole then replaces both field lists.
        SetUp();
        applyRole(model, QString::fromLatin1(c.role), c.lockSpecialists);
        const QString field = QString::fromLatin1(c.field);
        const QString before = model.value(2, field);

        EXPECT_EQ(editable(2, field), c.changes);
        EXPECT_EQ(model.canEdit(2, field), c.changes);
        EXPECT_EQ(model.setData(cell(2, field), QStringLiteral("SB")), c.changes);
        EXPECT_EQ(model.value(2, field), c.changes ? QStringLiteral("SB") : before);
        EXPECT_EQ(model.isModified(), c.changes);
        // When the write succeeded the cell now holds "SB", so clearValue has something to empty
        // and returns true. A refused cell is still empty, so it returns false.
        EXPECT_EQ(model.clearValue(2, field), c.changes);
    }
}

// With the tutor able to edit everything, the "**" cell in row 0 still refuses every kind of
// write.
TEST_F(GradeGridModelTest, NotTakenCellsAreNeverOverwrittenNorEmptied) {
    applyRole(model, QStringLiteral("TUT"), false);
    const QString a16c = QStringLiteral("a16c");
    const QString a18c = QStringLiteral("a18c");

    EXPECT_FALSE(editable(0, a16c));
    EXPECT_FALSE(model.setValue(0, a16c, QStringLiteral("SB")));
    EXPECT_FALSE(model.setData(cell(0, a16c), QStringLiteral("SB")));
    EXPECT_FALSE(model.clearValue(0, a16c));
    // clearRow limited to a field list returns how many cells it emptied; here it is zero because
    // the only listed cell is not taken.
    EXPECT_EQ(model.clearRow(0, {a16c}), 0);
    // a18c holds "NE" in row 0, "**" in row 1 and nothing in row 2. The fill overwrites rows 0 and
    // 2 and skips row 1, giving 2, so the changed keys come from the fill alone.
    EXPECT_EQ(model.fillColumn(a18c, QStringLiteral("SU")), 2); // not row 1's "**"

    EXPECT_EQ(model.value(0, a16c), QStringLiteral("**"));
    EXPECT_EQ(model.value(1, a18c), QStringLiteral("**"));
    EXPECT_EQ(model.changedKeys(), (QStringList{QStringLiteral("000101"), QStringLiteral("000103")}));
}

// setStoredValue seeds "IN" into row 0 without marking it as edited. a10m lies outside the grade
// view, and a13c is locked by the specialist rule.
TEST_F(GradeGridModelTest, BulkClearKeepsNotTakenNotEvaluatedLockedAndOtherViewsCells) {
    applyRole(model, QStringLiteral("TUT"), true);
    for (const char* field : {"a10c", "a10m", "a13c"})
        model.setStoredValue(0, QString::fromLatin1(field), QStringLiteral("IN"));
    const QStringList gradeView{QStringLiteral("a10c"), QStringLiteral("a13c"), QStringLiteral("a15c"),
                                QStringLiteral("a16c"), QStringLiteral("a18c")};

    // Of the five view fields only a10c is emptied: a13c is locked, a16c is "**", a18c is "NE" and
    // a15c is already empty, so the count is 1.
    EXPECT_EQ(model.clearRow(0, gradeView), 1);

    EXPECT_EQ(model.value(0, QStringLiteral("a10c")), QString());
    EXPECT_EQ(model.value(0, QStringLiteral("a10m")), QStringLiteral("IN")); // not in the view
    EXPECT_EQ(model.value(0, QStringLiteral("a13c")), QStringLiteral("IN")); // locked
    EXPECT_EQ(model.value(0, QStringLiteral("a16c")), QStringLiteral("**"));
    EXPECT_EQ(model.value(0, QStringLiteral("a18c")), QStringLiteral("NE"));
    EXPECT_EQ(model.changedFields(0), QStringList{QStringLiteral("a10c")});

    // One cell at a time, "NE" can be emptied.
    model.setStoredValue(0, QStringLiteral("a10c"), QStringLiteral("NE"));
    // Unlike the bulk row clear, a single-cell clear does empty an "NE" value.
    EXPECT_TRUE(model.clearValue(0, QStringLiteral("a10c")));
    EXPECT_EQ(model.value(0, QStringLiteral("a10c")), QString());
}

// setEntryLocked emits entryLockedChanged only when the state actually changes. The second call
// with true adds no signal, so the count stays at 1.
TEST_F(GradeGridModelTest, EntryLockRefusesEveryEditButNotStoredValues) {
    applyRole(model, QStringLiteral("TUT"), false);
    QSignalSpy lockSpy(&model, &GradeGridModel::entryLockedChanged);
    model.setEntryLocked(true);
    model.setEntryLocked(true);
    ASSERT_EQ(lockSpy.count(), 1);

    // Under the entry lock no column reports ItemIsEditable, including those the tutor role made
    // editable.
    for (int column = 0; column < model.columnCount(); ++column)
        EXPECT_FALSE(model.flags(model.index(2, column)).testFlag(Qt::ItemIsEditable)) << column;
    EXPECT_FALSE(model.setValue(2, QStringLiteral("a10c"), QStringLiteral("SB")));
    EXPECT_FALSE(model.setData(cell(2, QStringLiteral("a10c")), QStringLiteral("SB")));
    EXPECT_FALSE(model.clearValue(0, QStringLiteral("a10c")));
    // clearRow without a field list covers the whole row and still empties nothing while locked.
    EXPECT_EQ(model.clearRow(0), 0);
    EXPECT_EQ(model.fillColumn(QStringLiteral("promo"), QStringLiteral("P")), 0);
    EXPECT_FALSE(model.isModified());

    // A merge during a save still refreshes the grid.
    model.setStoredValue(2, QStringLiteral("a13c"), QStringLiteral("NT"));
    EXPECT_EQ(model.value(2, QStringLiteral("a13c")), QStringLiteral("NT"));
    EXPECT_FALSE(model.isModified());

    // Unlocking emits a second signal, and ordinary writes are accepted again.
    model.setEntryLocked(false);
    EXPECT_EQ(lockSpy.count(), 2);
    EXPECT_TRUE(model.setValue(2, QStringLiteral("a10c"), QStringLiteral("SB")));
}

// A view whose delete buttons work under the edit lock names its columns clearable: their cells can
// be emptied, and nothing else can change, not even those cells to another value.
TEST_F(GradeGridModelTest, ClearableColumnsCanBeEmptiedUnderTheEntryLock) {
    // lockSpecialists is true, so a13c stays refused even though it is named clearable. Row 1's
    // a32c is seeded with "**" to check that not-taken cells stay protected.
    applyRole(model, QStringLiteral("TUT"), true);
    model.setStoredValue(0, QStringLiteral("a32c"), QStringLiteral("NT"));
    model.setStoredValue(1, QStringLiteral("a32c"), QStringLiteral("**"));
    model.setEntryLocked(true);
    model.setClearableWhileLocked({QStringLiteral("a32c"), QStringLiteral("a13c")});

    const struct {
        const char* name;
        int row;
        const char* field;
        const char* value;
        bool written;
    } cases[] = {
        {"clear the clearable column", 0, "a32c", "", true},
        {"another value into it", 2, "a32c", "SB", false},
        {"clear a column not named", 0, "a10c", "", false},
        {"a not-taken cell stays", 1, "a32c", "", false},
        {"a locked column stays locked", 2, "a13c", "", false},
    };
    for (const auto& c : cases) {
        const QString field = QString::fromLatin1(c.field);
        const QString before = model.value(c.row, field);
        // An empty value passed to setValue is a clear. Only that clear, on a clearable column
        // whose cell is neither not taken nor column-locked, is written.
        EXPECT_EQ(model.setValue(c.row, field, QString::fromLatin1(c.value)), c.written) << c.name;
        EXPECT_EQ(model.value(c.row, field), c.written ? QString::fromLatin1(c.value) : before) << c.name;
    }
    EXPECT_TRUE(model.isRowChanged(0)); // an emptied cell is unsaved work like any other
    // The clearable exception does not make the cell editable for typing. Only clears through
    // setValue, clearValue or clearRow get through.
    EXPECT_FALSE(model.flags(cell(2, QStringLiteral("a32c"))).testFlag(Qt::ItemIsEditable));

    // The row clear empties only the clearable cells.
    model.setStoredValue(2, QStringLiteral("a32c"), QStringLiteral("BI"));
    model.setStoredValue(2, QStringLiteral("a10c"), QStringLiteral("SU"));
    // Row 2 holds "BI" in a32c and "SU" in a10c. Only the clearable a32c is emptied, so the count
    // is 1.
    EXPECT_EQ(model.clearRow(2), 1);
    EXPECT_EQ(model.value(2, QStringLiteral("a32c")), QString());
    EXPECT_EQ(model.value(2, QStringLiteral("a10c")), QStringLiteral("SU"));

    // Leaving that view takes the exception away.
    model.setClearableWhileLocked({});
    model.setStoredValue(2, QStringLiteral("a32c"), QStringLiteral("BI"));
    EXPECT_FALSE(model.clearValue(2, QStringLiteral("a32c")));
}

// modifiedChanged fires once on the first real edit and once when the marks are cleared, not on
// every write.
TEST_F(GradeGridModelTest, EditsMarkTheRowTheCategoryAndTheModelOnce) {
    applyRole(model, QStringLiteral("TUT"), true);
    QSignalSpy spy(&model, &GradeGridModel::modifiedChanged);

    // Nothing written, nothing marked: a refused edit, a value that was already there, a merge.
    EXPECT_FALSE(model.setValue(1, QStringLiteral("a13c"), QStringLiteral("SB")));
    // setValue returns true for a value already stored ("SU" in row 0), but it writes nothing and
    // marks nothing, as the spy count and isModified confirm.
    EXPECT_TRUE(model.setValue(0, QStringLiteral("a10c"), QStringLiteral("SU")));
    model.setStoredValue(1, QStringLiteral("a10c"), QStringLiteral("BI"));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(model.isModified());

    EXPECT_TRUE(model.setValue(1, QStringLiteral("a10m"), QStringLiteral("RE")));
    EXPECT_TRUE(model.setValue(1, QStringLiteral("a10c"), QStringLiteral("NT")));
    // a10m is a measure column, a10c a notes column and a32c has no category. So both categories
    // report changes while row 0 stays unmarked.
    EXPECT_TRUE(model.setValue(2, QStringLiteral("a32c"), QStringLiteral("AB")));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(model.isModified());
    EXPECT_TRUE(model.hasChanges(kMeasures));
    EXPECT_TRUE(model.hasChanges(kNotes));
    EXPECT_FALSE(model.isRowChanged(0));
    EXPECT_EQ(model.changedFields(1), (QStringList{QStringLiteral("a10c"), QStringLiteral("a10m")}));
    EXPECT_EQ(model.changedKeys(), (QStringList{QStringLiteral("000102"), QStringLiteral("000103")}));

    // A save clears everything.
    model.setModified(false);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_TRUE(model.changedKeys().isEmpty());
    EXPECT_FALSE(model.hasChanges(kNotes));

    // So does a load.
    EXPECT_TRUE(model.clearValue(1, QStringLiteral("a10m")));
    EXPECT_TRUE(model.hasChanges(kMeasures));
    EXPECT_FALSE(model.hasChanges(kNotes));
    // Loading rows emits the fourth signal, with false, and leaves no row or category marked.
    model.setRows({student(QStringLiteral("000101"), QStringLiteral("Nieto Gil, Ana"))});
    EXPECT_EQ(spy.count(), 4);
    EXPECT_FALSE(model.isModified());
    EXPECT_FALSE(model.isRowChanged(0));
    EXPECT_FALSE(model.hasChanges(kMeasures));
}

// The keys run 000100 to 000107 in the given order, so key 000101 belongs to the second name.
TEST_F(GradeGridModelTest, NameOrderIsSpanish) {
    const QStringList given{QStringLiteral("Zamora Gil, Ana"),   QStringLiteral("Ñúñez Ruiz, Eva"),
                            QStringLiteral("Ortega Gil, Luis"),  QStringLiteral("Nieto Sanz, Pedro"),
                            QStringLiteral("Álvarez Paz, Rosa"), QStringLiteral("Alonso Díaz, Juan"),
                            QStringLiteral("Núñez Ruiz, Eva"),   QStringLiteral("nuñez Ruiz, Aitor")};
    QList<GridRow> rows;
    for (int i = 0; i < given.size(); ++i)
        rows.append(student(QStringLiteral("0001%1").arg(i, 2, 10, QLatin1Char('0')), given.at(i)));

    // Without an order argument setRows keeps rows as given.
    model.setRows(rows);
    EXPECT_EQ(names(model), given);

    // ByName sorts by Spanish collation. Accents and case count only as tie-breakers, so "Álvarez"
    // follows "Alonso" (l, o before l, v). The two Núñez rows are told apart by the given name
    // ("Aitor" before "Eva"). Ñ is a letter of its own, so "Ñúñez" sorts after every N and before
    // "Ortega".
    model.setRows(rows, RowOrder::ByName);
    EXPECT_EQ(names(model),
              (QStringList{QStringLiteral("Alonso Díaz, Juan"), QStringLiteral("Álvarez Paz, Rosa"),
                           QStringLiteral("Nieto Sanz, Pedro"), QStringLiteral("nuñez Ruiz, Aitor"),
                           QStringLiteral("Núñez Ruiz, Eva"), QStringLiteral("Ñúñez Ruiz, Eva"),
                           QStringLiteral("Ortega Gil, Luis"), QStringLiteral("Zamora Gil, Ana")}));
    // The key still finds its student after sorting.
    EXPECT_EQ(model.rowAt(model.rowOf(QStringLiteral("000101"))).name, QStringLiteral("Ñúñez Ruiz, Eva"));
}

// promo is not among the specialist fields, so the tutor's lock leaves it open. All three rows
// start empty and are filled, giving 3.
TEST_F(GradeGridModelTest, AllPromoteFillsEveryRowUnlessLocked) {
    applyRole(model, QStringLiteral("TUT"), true);
    const QString promo = QStringLiteral("promo");

    EXPECT_EQ(model.fillColumn(promo, QStringLiteral("P")), 3);
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.value(row, promo), QStringLiteral("P"));
    EXPECT_EQ(model.changedKeys().size(), 3);
    EXPECT_TRUE(model.hasChanges(kMeasures));

    EXPECT_TRUE(model.setValue(1, promo, QStringLiteral("NP")));
    EXPECT_EQ(model.value(1, promo), QStringLiteral("NP"));

    // Once promo is locked, the fill writes nothing and row 1's individual "NP" survives.
    model.setLockedFields({promo});
    EXPECT_EQ(model.fillColumn(promo, QStringLiteral("P")), 0);
    EXPECT_EQ(model.value(1, promo), QStringLiteral("NP"));
}

// The extra column is a grade column with no category and its own failing list. On the plain grade
// column a10c, "IN" and "4" are painted red here while "SU" and "**" are not.
TEST_F(GradeGridModelTest, FailingValuesAreRedAndLockedColumnsGrey) {
    QList<GridColumn> columns = primaryColumns();
    GridColumn secondary = GridColumn::grade(QStringLiteral("a30c"), QStringLiteral("L.C. Auton."));
    secondary.failing = {QStringLiteral("NP"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("4")};
    columns.append(secondary);
    model.setColumns(columns);

    struct Case {
        const char* field;
        const char* value;
        bool red;
    };
    const Case cases[] = {
        {"a10c", "IN", true},  {"a10c", "4", true},    {"a10c", "SU", false}, {"a10c", "**", false},
        {"a10m", "1", false},  {"promo", "IN", false}, {"a30c", "NP", true},  {"a30c", "3", true},
        {"a30c", "IN", false}, {"a30c", "5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.value);
        const QString field = QString::fromLatin1(c.field);
        model.setStoredValue(2, field, QString::fromUtf8(c.value));
        const QVariant foreground = model.data(cell(2, field), Qt::ForegroundRole);
        // Red is read from ForegroundRole; an invalid variant counts as not red. Measure and
        // promotion cells holding "1" or "IN" stay uncoloured, and on a30c only values from its
        // own list are red, so its "IN" is not.
        EXPECT_EQ(foreground.isValid() && foreground.value<QBrush>().color() == QColor(Qt::red), c.red);
        // The display role always returns the stored text unchanged, whatever its colour.
        EXPECT_EQ(model.data(cell(2, field)).toString(), QString::fromUtf8(c.value));
    }

    model.setLockedFields({QStringLiteral("a13c")});
    // A locked column's cells get a (227, 227, 227) background, while unlocked, unshaded cells
    // return no background at all.
    EXPECT_EQ(model.data(cell(0, QStringLiteral("a13c")), Qt::BackgroundRole).value<QBrush>().color(),
              QColor(227, 227, 227));
    EXPECT_FALSE(model.data(cell(0, QStringLiteral("a10c")), Qt::BackgroundRole).isValid());
    // Horizontal header data is the column's title, not its field name.
    EXPECT_EQ(model.headerData(model.columnOf(QStringLiteral("a15c")), Qt::Horizontal).toString(),
              QStringLiteral("1ºID"));
}

TEST_F(GradeGridModelTest, ShadedRowsAreSilverUnderTheLockedColumnsGrey) {
    EXPECT_FALSE(model.data(cell(1, QStringLiteral("a10c")), Qt::BackgroundRole).isValid());
    // The predicate shades rows whose a18c is "**", which here is only row 1.
    model.setShadedRows([](const GridRow& row) { return row.values.value(QStringLiteral("a18c")) == u"**"; });
    model.setLockedFields({QStringLiteral("a13c")});
    const auto background = [&](int row, const char* field) {
        return model.data(cell(row, QString::fromLatin1(field)), Qt::BackgroundRole).value<QBrush>().color();
    };
    // Every cell of a shaded row, the name column included, gets (192, 192, 192). The locked
    // column keeps its (227, 227, 227) grey, so the lock colour takes precedence.
    EXPECT_EQ(background(1, "alumno"), QColor(192, 192, 192));
    EXPECT_EQ(background(1, "a10c"), QColor(192, 192, 192));
    EXPECT_EQ(background(1, "a13c"), QColor(227, 227, 227));
    EXPECT_FALSE(model.data(cell(0, QStringLiteral("a10c")), Qt::BackgroundRole).isValid());
}

// nextRow keeps the column and moves down, wrapping from the last row (2) to row 0.
TEST_F(GradeGridModelTest, CursorMovesWrapAfterTheLastStudent) {
    const int cn = model.columnOf(QStringLiteral("a10c"));
    const int ef = model.columnOf(QStringLiteral("a13c"));
    const int re = model.columnOf(QStringLiteral("a18c"));
    const QStringList order{QStringLiteral("a10c"), QStringLiteral("a13c"), QStringLiteral("a18c")};

    EXPECT_EQ(model.nextRow(model.index(0, ef)), model.index(1, ef));
    EXPECT_EQ(model.nextRow(model.index(2, ef)), model.index(0, ef));

    // nextInOrder walks the given field list along a row and continues with the first field of the
    // next row. From the last row's last field it wraps to row 0.
    EXPECT_EQ(model.nextInOrder(model.index(0, cn), order), model.index(0, ef));
    EXPECT_EQ(model.nextInOrder(model.index(0, ef), order), model.index(0, re));
    EXPECT_EQ(model.nextInOrder(model.index(0, re), order), model.index(1, cn));
    EXPECT_EQ(model.nextInOrder(model.index(2, re), order), model.index(0, cn));
    // From a column not in the list, such as the name column, it jumps to the first listed field
    // of the same row.
    EXPECT_EQ(model.nextInOrder(model.index(1, model.columnOf(QStringLiteral("alumno"))), order),
              model.index(1, cn));

    // With no rows every index is invalid, and both moves return an invalid index rather than
    // wrapping.
    model.setRows({});
    EXPECT_FALSE(model.nextRow(model.index(0, ef)).isValid());
    EXPECT_FALSE(model.nextInOrder(QModelIndex(), order).isValid());
}

} // namespace

// A column that only buttons write takes no typing but takes the buttons' writes; a column that
// accepts a set of values refuses any other and stores the accepted spelling.
TEST(GradeGridModel, ButtonOnlyAndAcceptedValueColumns) {
    // No editable list is set here, yet the val column reports itself editable.
    GradeGridModel model;
    GridColumn buttons = GridColumn::text(QStringLiteral("cn"), QStringLiteral("CN"));
    // A column with typed off refuses typing through flags and setData, while setValue, the path
    // the buttons use, still writes to it.
    buttons.typed = false;
    GridColumn honour = GridColumn::text(QStringLiteral("val"), QStringLiteral("VAL"));
    honour.accepted = {QStringLiteral("MH")};
    model.setColumns({GridColumn::key(QStringLiteral("numero")), buttons, honour});
    model.setRows({GridRow{QStringLiteral("1"), QStringLiteral("A"), {}}});

    EXPECT_FALSE(model.flags(model.index(0, 1)).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("MH")));
    EXPECT_TRUE(model.setValue(0, QStringLiteral("cn"), QStringLiteral("MH")));
    EXPECT_EQ(model.value(0, QStringLiteral("cn")), QStringLiteral("MH"));

    EXPECT_TRUE(model.flags(model.index(0, 2)).testFlag(Qt::ItemIsEditable));
    // The accepted list refuses every other value, including a prefix ("M") or an extension
    // ("MHX"), and leaves the cell empty.
    for (const char* refused : {"SB", "M", "MHX", "10"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(model.setData(model.index(0, 2), QString::fromLatin1(refused)));
        EXPECT_EQ(model.value(0, QStringLiteral("val")), QString());
    }
    // Input is matched with surrounding spaces and case ignored, and the accepted spelling is
    // stored, so " mh" becomes "MH".
    EXPECT_TRUE(model.setData(model.index(0, 2), QStringLiteral(" mh")));
    EXPECT_EQ(model.value(0, QStringLiteral("val")), QStringLiteral("MH"));
    // An empty value is still accepted as a clear, even though it is not in the accepted list.
    EXPECT_TRUE(model.setData(model.index(0, 2), QString()));
    EXPECT_EQ(model.value(0, QStringLiteral("val")), QString());
}
