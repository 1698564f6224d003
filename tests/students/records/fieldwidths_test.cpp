// The student window's fields offscreen: what is typed or pasted into a field stops at the width the
// school tables give it, so that what the teacher sees is what is stored.
#include "platform/ui/avisos.h"
#include "students/records/enrolmentmodel.h"
#include "students/records/recordtables.h"
#include "students/records/tfrmalumnado.h"
#include "support/fieldwidth.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>

namespace {

struct Width {
    const char* control; // the control's object name
    int width;
    char16_t first = u'a'; // what the typed text starts from: '0' where only digits are taken
};

class StudentFieldWidths : public ::testing::Test {
protected:
    void SetUp() override {
        db = tz::test::recordTables(QStringLiteral("fieldwidths"));
        context.school = db;
        context.schoolYear = tz::test::kRecordsYear;
    }
    void TearDown() override {
        context.school = QSqlDatabase();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("fieldwidths"));
    }

    QSqlDatabase db;
    RunContext context;
    ScriptedAvisos avisos;
};

TEST_F(StudentFieldWidths, TheRecordsFieldsStopAtTheirWidth) {
    TFrmAlumnado window(context);
    // The widths of the student's row in memory; a field whose form asks for less keeps that.
    const Width widths[] = {
        {"APE1", 25},    {"NOMB", 25},    {"OBSERVA", 75}, {"LOC_NAC", 50}, {"XCORREOALU", 50},
        {"XCIE", 16},    {"LIBRE1", 15},  {"N_SS", 20},    {"AP1_PAD", 25}, {"TFN_MAD", 9, u'0'},
        {"CORREO1", 50}, {"TT1DOMI", 40}, {"TT1LOCA", 40}, {"TT1CP", 5},    {"DOMI", 40},
        {"LOCA", 50},    {"CODP", 5},     {"TFNO", 9},     {"CNTC1", 40},   {"EMAIL", 50},
        {"DOMI2", 35},   {"LOCA2", 50},   {"CODP2", 5},    {"TFNO2", 9},    {"CNTC2", 1},
        {"N_LBR", 10},
    };
    for (const Width& w : widths) {
        SCOPED_TRACE(w.control);
        auto* edit = window.findChild<QLineEdit*>(QString::fromLatin1(w.control));
        ASSERT_NE(edit, nullptr);
        edit->setEnabled(true);
        edit->setReadOnly(false);
        const tz::test::Kept kept = tz::test::typeAndPastePast(edit, w.width, w.first);
        EXPECT_EQ(kept.typed, w.width);
        EXPECT_EQ(kept.pasted, w.width);
    }
}

TEST_F(StudentFieldWidths, TheEnrolmentGridsTypedCellsStopAtTheirWidth) {
    tz::test::addStudent(db, QStringLiteral("1"), {{QStringLiteral("ape1"), QStringLiteral("OLIVA")}});
    tz::test::enrol(db, QStringLiteral("1"), QStringLiteral("P3A"));
    TFrmAlumnado window(context);
    tz::students::EnrolmentModel* model = window.matriculas();
    model->load(QStringLiteral("1"));
    ASSERT_EQ(model->rowCount(), 1);
    window.GMatri->setEnabled(true);
    for (const char* field : {"promo", "objetivos", "matbil1", "matbil4"}) {
        SCOPED_TRACE(field);
        const QModelIndex cell = model->index(0, model->columnOf(QString::fromLatin1(field)));
        window.GMatri->setCurrentIndex(cell);
        window.GMatri->edit(cell);
        auto* editor = qobject_cast<QLineEdit*>(window.GMatri->indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        const tz::test::Kept kept = tz::test::typeAndPastePast(editor, 2);
        EXPECT_EQ(kept.typed, 2);
        EXPECT_EQ(kept.pasted, 2);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits from the event loop
        EXPECT_EQ(cell.data(Qt::EditRole).toString(), QStringLiteral("ab"));
    }
}

} // namespace
