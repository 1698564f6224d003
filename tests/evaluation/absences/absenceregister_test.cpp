#include "absencetables.h"
#include "evaluation/absences/absenceregister.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::evaluation::Absence;
using tz::evaluation::AbsenceRegister;
using tz::test::kAbsenceCentre;
using tz::test::kAbsenceYear;

namespace {

Absence absence(const char* numero, int month, int day, bool justified = true, const char* sesion = "1",
                const char* observa = "") {
    return {kAbsenceYear, QLatin1String(numero), QDate(month >= 9 ? 2026 : 2027, month, day),
            justified,    QLatin1String(sesion), QString::fromUtf8(observa)};
}

class AbsenceRegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = tz::test::absenceTables(QStringLiteral("registro"),
                                     dir.filePath(QStringLiteral("trabajo.sqlite")));
    }
    void TearDown() override {
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("registro"));
    }
    // Every row as "numero dd/mm sesion J|N observa".
    QStringList dump() const {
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
    EXPECT_EQ(reg.markedDays(QStringLiteral("000101"), kAbsenceYear, 2026, 10), (QList<int>{5, 19}));
    EXPECT_EQ(reg.markedDays(QStringLiteral("000101"), kAbsenceYear, 2026, 12), QList<int>());

    // Marking a day again replaces its absence: one row per student and day.
    reg.insert(absence("000101", 10, 5, true, "2"), kAbsenceCentre);
    reg.update(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 10, 19), false, QStringLiteral("autobús"));
    reg.remove(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 11, 2));
    EXPECT_EQ(dump(),
              (QStringList{QStringLiteral("000101 05/10 2 J"), QStringLiteral("000101 19/10 R N autobús"),
                           QStringLiteral("000102 06/10 1 J")}));

    QSqlQuery stored = tz::db::run(
        db, QStringLiteral("SELECT f_ini, mes, codigo FROM trabajo.regausal WHERE numero = '000102'"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("2026-10-06"));
    EXPECT_EQ(stored.value(1).toInt(), 10);
    EXPECT_EQ(stored.value(2).toString(), kAbsenceCentre);
}

TEST_F(AbsenceRegisterTest, TheGroupsFileCarriesEachEnrolledStudentOnce) {
    tz::test::enrol(db, QStringLiteral("000101"), QStringLiteral("P3A"));
    tz::test::enrol(db, QStringLiteral("000101"), QStringLiteral("P3A"), QStringLiteral("O"));
    tz::test::enrol(db, QStringLiteral("000102"), QStringLiteral("P3A"), QStringLiteral("T"));
    tz::test::enrol(db, QStringLiteral("000103"), QStringLiteral("P3B"));
    tz::test::enrol(db, QStringLiteral("000104"), QStringLiteral("P3A"), QStringLiteral("F"));
    AbsenceRegister reg(db);
    for (const char* numero : {"000101", "000102", "000103", "000104"})
        reg.insert(absence(numero, 10, 5), kAbsenceCentre);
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
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("000101"), QStringLiteral("000104")}));
}

TEST_F(AbsenceRegisterTest, ReplacingIsWholeOrNothing) {
    AbsenceRegister reg(db);
    reg.insert(absence("000101", 10, 5), kAbsenceCentre);
    reg.replaceAll({absence("000102", 11, 3, false, "3", "médico"), absence("000103", 1, 11)},
                   kAbsenceCentre);
    EXPECT_EQ(dump(),
              (QStringList{QStringLiteral("000102 03/11 3 N médico"), QStringLiteral("000103 11/01 1 J")}));

    // A write that fails half-way leaves the register as it was.
    tz::db::run(db, QStringLiteral("CREATE TRIGGER trabajo.falla BEFORE INSERT ON regausal WHEN NEW.numero = "
                                   "'000109' BEGIN SELECT RAISE(ABORT, 'disco lleno'); END"));
    EXPECT_ANY_THROW(reg.replaceAll({absence("000104", 10, 1), absence("000109", 10, 2)}, kAbsenceCentre));
    EXPECT_EQ(dump(),
              (QStringList{QStringLiteral("000102 03/11 3 N médico"), QStringLiteral("000103 11/01 1 J")}));
}

// The merge of a server copy: the base is the copy this computer last agreed with.
TEST_F(AbsenceRegisterTest, MergeKeepsTheWorkOfBothSides) {
    const struct {
        const char* what;
        std::optional<Absence> base, here, server;
        std::optional<Absence> result;
    } cases[] = {
        {"added there", std::nullopt, std::nullopt, absence("000101", 10, 5), absence("000101", 10, 5)},
        {"added here", std::nullopt, absence("000101", 10, 5), std::nullopt, absence("000101", 10, 5)},
        {"removed there", absence("000101", 10, 5), absence("000101", 10, 5), std::nullopt, std::nullopt},
        {"removed here", absence("000101", 10, 5), std::nullopt, absence("000101", 10, 5), std::nullopt},
        {"justified there", absence("000101", 10, 5), absence("000101", 10, 5),
         absence("000101", 10, 5, false, "1", "sin aviso"),
         absence("000101", 10, 5, false, "1", "sin aviso")},
        {"changed on both: here wins", absence("000101", 10, 5), absence("000101", 10, 5, true, "2"),
         absence("000101", 10, 5, true, "3"), absence("000101", 10, 5, true, "2")},
        {"removed here, changed there: here wins", absence("000101", 10, 5), std::nullopt,
         absence("000101", 10, 5, false), std::nullopt},
        {"unchanged", absence("000101", 10, 5), absence("000101", 10, 5), absence("000101", 10, 5),
         absence("000101", 10, 5)},
    };
    for (const auto& c : cases) {
        tz::db::run(db, QStringLiteral("DELETE FROM trabajo.regausal"));
        AbsenceRegister reg(db);
        if (c.here)
            reg.insert(*c.here, kAbsenceCentre);
        // A day nobody touched stays.
        reg.insert(absence("000102", 12, 1), kAbsenceCentre);
        QList<Absence> base{absence("000102", 12, 1)}, server{absence("000102", 12, 1)};
        if (c.base)
            base.append(*c.base);
        if (c.server)
            server.append(*c.server);
        reg.merge(base, server, kAbsenceCentre);
        EXPECT_EQ(reg.find(QStringLiteral("000101"), kAbsenceYear, QDate(2026, 10, 5)), c.result) << c.what;
        EXPECT_TRUE(reg.find(QStringLiteral("000102"), kAbsenceYear, QDate(2026, 12, 1))) << c.what;
    }
}
