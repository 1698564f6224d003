/*
 * Tests AbsenceRegister, the store of absences in the work database's regausal table, and its tie
 * to UnsentWork. A register opened with a group's file name records every day it writes as unsent,
 * in the same transaction as the write. merge folds a server copy into the register: it keeps
 * unsent days and takes the server's version of every other day. Other tests cover how days are
 * stored, which enrolments a group read returns, and that replaceAll is all or nothing.
 */
#include "absencetables.h"
#include "evaluation/absences/absencegridmodel.h"
#include "evaluation/absences/absenceregister.h"
#include "evaluation/common/unsentwork.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::evaluation::Absence;
using tz::evaluation::AbsenceFile;
using tz::evaluation::AbsenceRegister;
using tz::test::kAbsenceCentre;
using tz::test::kAbsenceYear;

namespace {

// The file name of group P3A in 2026/2027. It is passed both to UnsentWork and to the register
// constructor that ties writes to it.
const QString kFile = QStringLiteral("2026P3A_F.csv");

// Months from September on fall in 2026 and the rest in 2027, so every date lands inside
// kAbsenceYear.
Absence absence(const char* numero, int month, int day, bool justified = true, const char* sesion = "1",
                const char* observa = "") {
    return {kAbsenceYear, QLatin1String(numero), QDate(month >= 9 ? 2026 : 2027, month, day),
            justified,    QLatin1String(sesion), QString::fromUtf8(observa)};
}

class AbsenceRegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh database file in its own temporary directory under the connection
        // name "registro".
        db = tz::test::absenceTables(QStringLiteral("registro"),
                                     dir.filePath(QStringLiteral("trabajo.sqlite")));
    }
    void TearDown() override {
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("registro"));
    }
    // Every row as "numero dd/mm sesion J|N observa".
    QStringList dump() const {
        // Rows come in ofYear's order, and trimmed() drops the trailing blank left by an empty
        // observation.
        QStringList rows;
        for (const Absence& a : AbsenceRegister(db).ofYear(kAbsenceYear))
            rows.append(QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(a.numero, a.fecha.toString(QStringLiteral("dd/MM")), a.sesion,
                                 a.justificada ? QStringLiteral("J") : QStringLiteral("N"), a.observa)
                            .trimmed());
        return rows;
    }

    QTemporaryDir dir;
    QSqlDatabase db;
};

} // namespace

TEST_F(AbsenceRegisterTest, MarksUnmarksAndEditsStoringDaysAsDates) {
    AbsenceRegister reg(db);
    reg.insert(absence("000101", 10, 5), kAbsenceCentre);
    reg.insert(absence("000101", 10, 19, true, "R"), kAbsenceCentre);
    reg.insert(absence("000101", 11, 2), kAbsenceCentre);
    reg.insert(absence("000102", 10, 6), kAbsenceCentre);
    // markedDays returns day-of-month numbers for one student and calendar month. The "R" day
    // counts as marked, and 2 November belongs to another month.
    EXPECT_EQ(reg.markedDays(QStringLiteral("000101"), kAbsenceYear, 2026, 10), (QList<int>{5, 19}));
    EXPECT_EQ(reg.markedDays(QStringLiteral("000101"), kAbsenceYear, 2026, 12), QList<int>());

    // Marking a day again replaces its absence: one row per student and day.
    reg.insert(absence("000101", 10, 5, true, "2"), kAbsenceCentre);
    // update changes only the justification and observation; the "R" period stays, as dump shows.
    reg.update(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 10, 19), false, QStringLiteral("autobús"));
    reg.remove(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 11, 2));
    EXPECT_EQ(dump(),
              (QStringList{QStringLiteral("000101 05/10 2 J"), QStringLiteral("000101 19/10 R N autobús"),
                           QStringLiteral("000102 06/10 1 J")}));

    // f_ini holds the ISO date, mes the month number, and codigo the centre passed to insert.
    QSqlQuery stored = tz::db::run(
        db, QStringLiteral("SELECT f_ini, mes, codigo FROM trabajo.regausal WHERE numero = '000102'"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("2026-10-06"));
    EXPECT_EQ(stored.value(1).toInt(), 10);
    EXPECT_EQ(stored.value(2).toString(), kAbsenceCentre);
}

TEST_F(AbsenceRegisterTest, TheGroupsFileCarriesEachEnrolledStudentOnce) {
    // 000101 is enrolled twice, the second time with state "O"; 000102 has state "T", 000103 is in
    // P3B, and 000104 has state "F".
    tz::test::enrol(db, QStringLiteral("000101"), QStringLiteral("P3A"));
    tz::test::enrol(db, QStringLiteral("000101"), QStringLiteral("P3A"), QStringLiteral("O"));
    tz::test::enrol(db, QStringLiteral("000102"), QStringLiteral("P3A"), QStringLiteral("T"));
    tz::test::enrol(db, QStringLiteral("000103"), QStringLiteral("P3B"));
    tz::test::enrol(db, QStringLiteral("000104"), QStringLiteral("P3A"), QStringLiteral("F"));
    AbsenceRegister reg(db);
    for (const char* numero : {"000101", "000102", "000103", "000104"})
        reg.insert(absence(numero, 10, 5), kAbsenceCentre);
    // A day of the previous school year, for 000101.
    reg.insert({QStringLiteral("2025/2026"),
                QStringLiteral("000101"),
                QDate(2025, 10, 6),
                true,
                QStringLiteral("1"),
                {}},
               kAbsenceCentre);
    QStringList numbers;
    for (const Absence& a : reg.ofGroup(kAbsenceYear, QStringLiteral("P3A")))
        numbers.append(a.numero);
    // Only 000101, listed once despite two enrolments, and 000104 come back. The "T" student,
    // P3B's student and the other year's day are left out.
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("000101"), QStringLiteral("000104")}));
}

TEST_F(AbsenceRegisterTest, ReplacingIsWholeOrNothing) {
    AbsenceRegister reg(db);
    reg.insert(absence("000101", 10, 5), kAbsenceCentre);
    // replaceAll drops the earlier 5 October row and leaves exactly the two given.
    reg.replaceAll({absence("000102", 11, 3, false, "3", "médico"), absence("000103", 1, 11)},
                   kAbsenceCentre);
    EXPECT_EQ(dump(),
              (QStringList{QStringLiteral("000102 03/11 3 N médico"), QStringLiteral("000103 11/01 1 J")}));

    // A write that fails half-way leaves the register as it was.
    tz::db::run(db, QStringLiteral("CREATE TRIGGER trabajo.falla BEFORE INSERT ON regausal WHEN NEW.numero = "
                                   "'000109' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    EXPECT_ANY_THROW(reg.replaceAll({absence("000104", 10, 1), absence("000109", 10, 2)}, kAbsenceCentre));
    // Neither the deletion nor 000104's row survives the failed replace.
    EXPECT_EQ(dump(),
              (QStringList{QStringLiteral("000102 03/11 3 N médico"), QStringLiteral("000103 11/01 1 J")}));
}

// The merge of a server copy: a day not sent from here keeps the register's version; every other day
// takes the server's, removals included unless the copy had lines that could not be read.
TEST_F(AbsenceRegisterTest, MergeTakesTheServersDaysButNeverAnUnsentOne) {
    // Each case gives the 000101 day of 5 October as held here and as sent by the server. It also
    // says whether that day is recorded unsent, whether the copy was read whole, and what find
    // must return after the merge.
    const struct {
        const char* what;
        std::optional<Absence> here, server;
        bool unsent;
        bool complete; // the copy was read whole
        std::optional<Absence> result;
    } cases[] = {
        {"added there", std::nullopt, absence("000101", 10, 5), false, true, absence("000101", 10, 5)},
        {"added here", absence("000101", 10, 5), std::nullopt, true, true, absence("000101", 10, 5)},
        {"removed there", absence("000101", 10, 5), std::nullopt, false, true, std::nullopt},
        {"removed there, the copy not read whole", absence("000101", 10, 5), std::nullopt, false, false,
         absence("000101", 10, 5)},
        {"removed here", std::nullopt, absence("000101", 10, 5), true, true, std::nullopt},
        {"justified there", absence("000101", 10, 5), absence("000101", 10, 5, false, "1", "sin aviso"),
         false, true, absence("000101", 10, 5, false, "1", "sin aviso")},
        {"changed on both: here wins", absence("000101", 10, 5, true, "2"),
         absence("000101", 10, 5, true, "3"), true, true, absence("000101", 10, 5, true, "2")},
        {"removed here, changed there: here wins", std::nullopt, absence("000101", 10, 5, false), true, true,
         std::nullopt},
        {"unchanged", absence("000101", 10, 5), absence("000101", 10, 5), false, true,
         absence("000101", 10, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the register, the unsent entries, the sincronia table and historia so no case
        // sees another's rows.
        for (const char* table : {"regausal", "sinenviar", "sincronia"})
            tz::db::run(db, QStringLiteral("DELETE FROM trabajo.%1").arg(QLatin1String(table)));
        tz::db::run(db, QStringLiteral("DELETE FROM historia"));
        tz::test::enrol(db, QStringLiteral("000101"), QStringLiteral("P3A"));
        tz::test::enrol(db, QStringLiteral("000102"), QStringLiteral("P3A"));
        // Agreed with the server: a day nobody touched.
        AbsenceRegister(db).insert(absence("000102", 12, 1), kAbsenceCentre);
        if (c.here)
            AbsenceRegister(db).insert(*c.here, kAbsenceCentre);
        // The state is marked known before the register opens. The days above were written by
        // registers with no file, so none of them is recorded unsent.
        tz::evaluation::UnsentWork(db, kFile).setKnown();
        AbsenceRegister reg(db, kFile);
        if (c.unsent)
            tz::evaluation::UnsentWork(db, kFile).record(
                AbsenceRegister::dayKey(QStringLiteral("000101"), QDate(2026, 10, 5)));
        QList<Absence> server{absence("000102", 12, 1)};
        if (c.server)
            server.append(*c.server);
        // With complete false, a day missing from the copy is not removed.
        reg.merge(server, kAbsenceYear, QStringLiteral("P3A"), kAbsenceCentre, c.complete);
        EXPECT_EQ(reg.find(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 10, 5)), c.result);
        EXPECT_TRUE(reg.find(QStringLiteral("000102"), kAbsenceYear, QDate(2026, 12, 1)));
    }
}

// Every write of a register opened for the group's file records its day as unsent, in the same
// transaction: a write that fails records nothing. A register whose unsent state is unknown (a work
// database of an older version, or its state tables lost) keeps every day it holds of the group.
TEST_F(AbsenceRegisterTest, WritesRecordTheirDaysAsUnsentAndAnUnknownStateKeepsEverything) {
    tz::test::enrol(db, QStringLiteral("000101"), QStringLiteral("P3A"));
    tz::test::enrol(db, QStringLiteral("000102"), QStringLiteral("P3A"));
    // Opened for kFile, so each of the three writes below records its day.
    AbsenceRegister reg(db, kFile);
    reg.insert(absence("000101", 10, 5), kAbsenceCentre);
    reg.update(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 10, 5), false, QStringLiteral("x"));
    // Removing a day that is not held still records that day as unsent.
    reg.remove(QStringLiteral("000102"), kAbsenceYear, QDate(2026, 10, 6));
    const tz::evaluation::UnsentWork unsent(db, kFile);
    // The insert and update of 5 October share one entry. Keys have the form "numero|yyyy-MM-dd".
    EXPECT_EQ(unsent.entries(),
              (QList<tz::evaluation::UnsentWork::Entry>{{QStringLiteral("000101|2026-10-05"), {}, {}},
                                                        {QStringLiteral("000102|2026-10-06"), {}, {}}}));
    // Makes recording any unsent day fail.
    tz::db::run(db, QStringLiteral("CREATE TRIGGER trabajo.falla BEFORE INSERT ON sinenviar BEGIN "
                                   "SELECT RAISE(ABORT, 'disco lleno'); END"));
    EXPECT_ANY_THROW(reg.insert(absence("000101", 10, 7), kAbsenceCentre));
    // The failed insert left no absence behind: the row and its unsent entry stand or fall
    // together.
    EXPECT_FALSE(reg.find(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 10, 7)));
    tz::db::run(db, QStringLiteral("DROP TRIGGER trabajo.falla"));

    // Days held with no state known: all of them stay, whatever the server's copy says.
    AbsenceRegister(db).insert(absence("000102", 10, 8), kAbsenceCentre);
    // Forgetting the entries and emptying sincronia leaves the unsent state unknown.
    unsent.forgetAll();
    tz::db::run(db, QStringLiteral("DELETE FROM trabajo.sincronia"));
    // The server offers a changed 5 October and a new 9 October, and leaves out 8 October.
    const AbsenceRegister::MergeResult merged =
        reg.merge({absence("000101", 10, 5, true, "3"), absence("000102", 10, 9)}, kAbsenceYear,
                  QStringLiteral("P3A"), kAbsenceCentre, true);
    // keptUnsent counts 000101's 5 October and 000102's 8 October, both kept as held. taken counts
    // the server's 9 October.
    EXPECT_EQ(merged.keptUnsent, 2);
    EXPECT_EQ(merged.taken, 1);
    EXPECT_EQ(dump(), (QStringList{QStringLiteral("000101 05/10 1 N x"), QStringLiteral("000102 08/10 1 J"),
                                   QStringLiteral("000102 09/10 1 J")}));
    // After the merge the state is known again, with both kept days recorded unsent.
    EXPECT_TRUE(unsent.isKnown());
    EXPECT_EQ(reg.unsentDays(), 2);
}

// An observation as long as the file's column comes in whole, stays whole while the tutor changes the
// justification in the grid, and goes out whole; what the tutor types is cut at the register's length.
TEST_F(AbsenceRegisterTest, AnObservationAsLongAsTheFilesColumnTravelsWhole) {
    tz::test::enrol(db, QStringLiteral("000101"), QStringLiteral("P3A"));
    // An observation exactly as long as the file's column.
    const QString longest(AbsenceFile::kObservaColumn, u'o');
    const QByteArray line = "2026/2027;000101;True;1;" + longest.toLatin1() + ";05/10/2026;\r\n";
    const AbsenceFile::Contents read = AbsenceFile::parse(line, kAbsenceYear);
    // If parse rejects the line, its faults are printed.
    ASSERT_TRUE(read.faults.isEmpty()) << read.faults.join(u'\n').toStdString();
    AbsenceRegister reg(db, kFile);
    // A complete copy, so the merge stores the day as read.
    reg.merge(read.absences, kAbsenceYear, QStringLiteral("P3A"), kAbsenceCentre, true);

    tz::evaluation::AbsenceGridModel grid(db);
    // The grid shows the student's days in the same database, writing for the same file.
    grid.setStudent(QStringLiteral("000101"), kAbsenceYear, kFile);
    ASSERT_EQ(grid.rowCount(), 1);
    // Unchecking the justification through the grid must succeed and leave the observation
    // untouched.
    ASSERT_TRUE(grid.setData(grid.index(0, tz::evaluation::AbsenceGridModel::Justificada), Qt::Unchecked,
                             Qt::CheckStateRole));
    const QList<Absence> held = reg.ofGroup(kAbsenceYear, QStringLiteral("P3A"));
    ASSERT_EQ(held.size(), 1);
    EXPECT_EQ(held.first().observa, longest);
    EXPECT_FALSE(held.first().justificada);
    // text gives back the incoming line with only the flag changed.
    EXPECT_EQ(AbsenceFile::text(held), "2026/2027;000101;False;1;" + longest.toLatin1() + ";05/10/2026;\r\n");

    ASSERT_TRUE(grid.setData(grid.index(0, tz::evaluation::AbsenceGridModel::Observaciones),
                             QString(100, u'x'), Qt::EditRole));
    // A 100-character edit is stored cut to Absence::kObservaLength characters.
    EXPECT_EQ(reg.ofYear(kAbsenceYear).first().observa, QString(Absence::kObservaLength, u'x'));
}
