// The unsent cells of a grade file that two windows write, each its own columns (the tutor's grades
// and the observation codes of the same group file): what one records comes back into the next grid
// of the file, and what one sends forgets only its own cells, and only those the file carried.
#include "data/worktables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/unsentwork.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QSqlDatabase>
#include <QTemporaryDir>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GridColumn;
using tz::evaluation::GridRow;
using tz::evaluation::UnsentWork;

namespace {

const QString kFile = QStringLiteral("2026P3A2P3.csv");
const QStringList kGrades{QStringLiteral("a10c"), QStringLiteral("a13c")};
const QStringList kCodes{QStringLiteral("obs1")};

class UnsentCells : public ::testing::Test {
protected:
    void SetUp() override {
        db = tz::db::openInMemory(QStringLiteral("unsentcells"));
        tz::data::WorkTables::attach(db, dir.filePath(QStringLiteral("trabajo.sqlite")));
    }
    void TearDown() override {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("unsentcells"));
    }

    // A grid of the file as one window shows it: two students, `fields` editable.
    static void fill(GradeGridModel& grid, const QStringList& fields) {
        QList<GridColumn> columns{GridColumn::key(QStringLiteral("numero")),
                                  GridColumn::name(QStringLiteral("alumno"), QStringLiteral("Alumnado"))};
        for (const QString& field : fields)
            columns.append(GridColumn::text(field, field));
        grid.setColumns(columns);
        grid.setEditableFields(fields);
        grid.setRows({GridRow{QStringLiteral("000101"), QStringLiteral("Ana"), {}},
                      GridRow{QStringLiteral("000102"), QStringLiteral("Luis"), {}}});
    }

    QTemporaryDir dir;
    QSqlDatabase db;
};

TEST_F(UnsentCells, EachWindowGetsBackAndForgetsOnlyItsOwnCellsAndOnlyThoseSent) {
    const UnsentWork unsent(db, kFile);
    GradeGridModel tutor;
    fill(tutor, kGrades);
    tutor.setValue(0, QStringLiteral("a10c"), QStringLiteral("SB"));
    tutor.setValue(1, QStringLiteral("a13c"), QStringLiteral("NT"));
    tz::evaluation::recordChangedCells(unsent, tutor, kGrades);
    GradeGridModel codes;
    fill(codes, kCodes);
    codes.setValue(1, QStringLiteral("obs1"), QStringLiteral("07"));
    tz::evaluation::recordChangedCells(unsent, codes, kCodes);
    ASSERT_EQ(unsent.entries().size(), 3);

    // The next opening of each window: its own cells come back, as stored values, not as edits.
    GradeGridModel tutorAgain;
    fill(tutorAgain, kGrades);
    EXPECT_EQ(tz::evaluation::restoreUnsentCells(unsent, tutorAgain, kGrades), 2);
    EXPECT_EQ(tutorAgain.value(0, QStringLiteral("a10c")), u"SB");
    EXPECT_EQ(tutorAgain.value(1, QStringLiteral("a13c")), u"NT");
    EXPECT_FALSE(tutorAgain.isModified());
    GradeGridModel codesAgain;
    fill(codesAgain, kCodes);
    EXPECT_EQ(tz::evaluation::restoreUnsentCells(unsent, codesAgain, kCodes), 1);
    EXPECT_EQ(codesAgain.value(1, QStringLiteral("obs1")), u"07");

    // The tutor's save took another teacher's newer grade into a13c before it sent: the file carried
    // that grade, not the one kept here, which stays unsent; and the observation code is not the
    // tutor's to send.
    tutorAgain.setStoredValue(1, QStringLiteral("a13c"), QStringLiteral("BI"));
    tz::evaluation::forgetSentCells(unsent, tutorAgain, kGrades);
    EXPECT_EQ(
        unsent.entries(),
        (QList<UnsentWork::Entry>{{QStringLiteral("000102"), QStringLiteral("a13c"), QStringLiteral("NT")},
                                  {QStringLiteral("000102"), QStringLiteral("obs1"), QStringLiteral("07")}}));
    EXPECT_TRUE(unsent.isKnown());
}

} // namespace
