/*
 * Checks the BackupDates readers and writers against an in-memory claves table laid out as the
 * school tables define it. Each test gets a fresh database in SetUp. TearDown drops the handle
 * before closing the named connection. Rows are seeded with put and read back with rowsOf, so the
 * stored codigo, valor and descrip of each key can be compared as whole strings.
 */
#include "data/schooltables.h"
#include "exchange/backupdates.h"
#include "platform/db/database.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

using tz::exchange::BackupDates;

namespace {

// Centre code that put writes into codigo and that the readers taking a centre are given; stored
// rows are compared against it.
const QString kCentre = QStringLiteral("99000001");

class BackupDatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Named connection; TearDown closes it by the same name, so the two strings must match.
        db = tz::db::openInMemory(QStringLiteral("fechas"));
        // Only the claves table is created, empty, so every test starts with no keys at all.
        tz::db::createTable(db, QStringLiteral("claves"), tz::data::layout(QStringLiteral("claves")));
    }
    void TearDown() override {
        // The member's handle is dropped first, so no QSqlDatabase copy still refers to the
        // connection when it is closed by name.
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("fechas"));
    }
    // Inserts a row for key under kCentre with a fixed descrip, so a test can see whether a writer
    // keeps or replaces that description.
    void put(const QString& key, const QString& valor) {
        tz::db::run(db,
                    QStringLiteral("INSERT INTO claves (clave, codigo, valor, descrip) VALUES (?, ?, ?, ?)"),
                    {key, kCentre, valor, QStringLiteral("de la administración")});
    }
    // The rows of the key as "codigo|valor|descrip".
    QStringList rowsOf(const QString& key) {
        QSqlQuery q = tz::db::run(
            db, QStringLiteral("SELECT codigo, valor, descrip FROM claves WHERE clave = ?"), {key});
        QStringList rows;
        // Rows come in query order; tests expecting one row compare against a one-element list.
        while (q.next())
            rows.append(
                QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()}.join(u'|'));
        return rows;
    }

    QSqlDatabase db;
    // 5 March 2027, which the writers store as 05/03/2027, as checked below.
    const QDate day{2027, 3, 5};
};

} // namespace

TEST_F(BackupDatesTest, AMissingFullBackupDateIsAddedAndReadsAsNeverDone) {
    // The first read of a missing LASTBCK2 answers 1/01/1970 and inserts a row with the centre
    // code and empty valor and descrip, seen as "99000001||".
    EXPECT_EQ(BackupDates::checkUltiFechaFULL(db, kCentre), QStringLiteral("1/01/1970"));
    EXPECT_EQ(rowsOf(QStringLiteral("LASTBCK2")), QStringList{kCentre + QStringLiteral("||")});
    // The row is there now, empty.
    EXPECT_EQ(BackupDates::checkUltiFechaFULL(db, kCentre), QString());
    // A second read finds the row and adds no duplicate.
    EXPECT_EQ(rowsOf(QStringLiteral("LASTBCK2")).size(), 1);

    // cambiarlastbckfull takes no centre, yet it updates the row the reader created for kCentre.
    BackupDates::cambiarlastbckfull(db, day);
    EXPECT_EQ(BackupDates::checkUltiFechaFULL(db, kCentre), QStringLiteral("05/03/2027"));
}

TEST_F(BackupDatesTest, TheDailyBackupDateIsOnlyEverUpdated) {
    // Unlike LASTBCK2, a missing LASTBCK is created neither by the reader nor by cambiarlastbck;
    // both leave the table without that key.
    EXPECT_EQ(BackupDates::checkUltiFechaDIA(db), QString());
    BackupDates::cambiarlastbck(db, day);
    EXPECT_TRUE(rowsOf(QStringLiteral("LASTBCK")).isEmpty());
    EXPECT_EQ(BackupDates::checkUltiFechaDIA(db), QString());

    put(QStringLiteral("LASTBCK"), QStringLiteral("12/12/2026"));
    EXPECT_EQ(BackupDates::checkUltiFechaDIA(db), QStringLiteral("12/12/2026"));
    // With a row present, only valor changes: the codigo and the description that put wrote are
    // kept.
    BackupDates::cambiarlastbck(db, day);
    EXPECT_EQ(rowsOf(QStringLiteral("LASTBCK")),
              QStringList{kCentre + QStringLiteral("|05/03/2027|de la administración")});
    // Writing the daily date leaves LASTBCK2 untouched.
    EXPECT_TRUE(rowsOf(QStringLiteral("LASTBCK2")).isEmpty());
}

TEST_F(BackupDatesTest, TheUpdateDateIsAddedWhenMissingAndUpdatedAfter) {
    EXPECT_EQ(BackupDates::checkUltiFechaUpdate(db), QString());
    // A missing LASTUPD is inserted by the writer with its own description, not by the reader.
    BackupDates::cambiarlastupd(db, day, kCentre);
    EXPECT_EQ(rowsOf(QStringLiteral("LASTUPD")),
              QStringList{kCentre + QStringLiteral("|05/03/2027|Fecha de la última actualización")});
    // A second write replaces the date in the same single row, so 05/03/2027 becomes 30/11/2027.
    BackupDates::cambiarlastupd(db, QDate(2027, 11, 30), kCentre);
    EXPECT_EQ(rowsOf(QStringLiteral("LASTUPD")),
              QStringList{kCentre + QStringLiteral("|30/11/2027|Fecha de la última actualización")});
    EXPECT_EQ(BackupDates::checkUltiFechaUpdate(db), QStringLiteral("30/11/2027"));
}
