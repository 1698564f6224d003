/*
 * Tests the shell's openers helpers against an in-memory SQL database that holds one claves table
 * of key and value rows, and tests the text that failureMessage builds from a captured exception.
 * The fixture creates the table before each test and releases its handle before closing the named
 * connection. The set helper replaces a key's row, so each case reads exactly the value it wrote.
 */
#include "platform/db/database.h"
#include "platform/sys/error.h"
#include "shell/openers.h"

#include <gtest/gtest.h>
#include <new>
#include <QSqlQuery>
#include <stdexcept>

using tz::db::run;

namespace {

class Openers : public ::testing::Test {
protected:
    void SetUp() override {
        db = tz::db::openInMemory(QStringLiteral("openers"));
        run(db, QStringLiteral("CREATE TABLE claves (clave, codigo, valor)"));
    }
    void TearDown() override {
        // The handle is reset before closing, so no live QSqlDatabase still refers to the named
        // connection when it is removed.
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("openers"));
    }
    // Deleting first keeps at most one row per key, so a lookup cannot pick up a value written by
    // an earlier case; codigo is left null.
    void set(const QString& key, const QVariant& value) {
        run(db, QStringLiteral("DELETE FROM claves WHERE clave = ?"), {key});
        run(db, QStringLiteral("INSERT INTO claves (clave, valor) VALUES (?, ?)"), {key, value});
    }
    QSqlDatabase db;
};

} // namespace

TEST_F(Openers, OnlyClienteOneOpensThePerSubjectGradeWindow) {
    // With no CLIENTE row at all, the tutor window is chosen.
    EXPECT_EQ(openers::primaryGradesWindow(db), openers::PrimaryGrades::Tutor); // no row
    // Only the exact string "1" selects the per-subject window: "0", " 1" with a leading space, an
    // empty string and a null value all fall back to Tutor.
    const std::pair<QVariant, openers::PrimaryGrades> cases[] = {
        {QStringLiteral("1"), openers::PrimaryGrades::PerSubject},
        {QStringLiteral("0"), openers::PrimaryGrades::Tutor},
        {QStringLiteral(" 1"), openers::PrimaryGrades::Tutor},
        {QString(), openers::PrimaryGrades::Tutor},
        {QVariant(), openers::PrimaryGrades::Tutor},
    };
    for (const auto& [value, window] : cases) {
        set(QStringLiteral("CLIENTE"), value);
        // The streamed value names the failing case; a null QVariant prints as an empty string.
        EXPECT_EQ(openers::primaryGradesWindow(db), window) << value.toString().toStdString();
    }
}

TEST_F(Openers, SchoolYearAndBackupKeys) {
    // With no VERFTP row the check yields "S".
    EXPECT_EQ(openers::checkarchivoFTP(db), QStringLiteral("S"));
    set(QStringLiteral("VERFTP"), QStringLiteral("N"));
    EXPECT_EQ(openers::checkarchivoFTP(db), QStringLiteral("N"));

    set(QStringLiteral("LASTOPI1"), QStringLiteral("2025/2026"));
    // The new year carries a double quote and SQL text; reading it back intact below shows it was
    // stored as data and the table still exists.
    openers::cambiarlastopi1(db, QStringLiteral("2026/2027\"; DROP TABLE claves; --"));
    QSqlQuery q = run(db, QStringLiteral("SELECT valor FROM claves WHERE clave = 'LASTOPI1'"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("2026/2027\"; DROP TABLE claves; --"));
}

// A failure that escapes a window is told in Spanish whatever was thrown.
TEST(FailureMessage, EveryKindOfFailureIsToldInSpanish) {
    // Rethrowing inside the lambda turns any value, even an int, into an exception_ptr, as a
    // handler that catches everything would hold it.
    const auto told = [](const auto& thrown) {
        try {
            throw thrown;
        } catch (...) {
            return openers::failureMessage(std::current_exception());
        }
    };
    EXPECT_EQ(told(tz::Error(QStringLiteral("No se puede abrir la tabla eval."))),
              QStringLiteral("No se puede abrir la tabla eval."));
    EXPECT_EQ(
        told(std::out_of_range("vector::_M_range_check")),
        QStringLiteral("Se ha producido un error inesperado (vector::_M_range_check). La operación no se "
                       "ha completado."));
    EXPECT_EQ(told(std::bad_alloc()),
              QStringLiteral("No queda memoria libre para terminar la operación. La operación no se ha "
                             "completado."));
    // A thrown int carries no text, so the generic message has no parenthesised detail.
    EXPECT_EQ(told(42),
              QStringLiteral("Se ha producido un error inesperado. La operación no se ha completado."));
}
