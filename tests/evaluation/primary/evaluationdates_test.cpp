// The evaluation dates of a school year read from a real SQLite `vdrevaluacion`, and the read-only
// table that shows them.
#include "data/schooltables.h"
#include "evaluation/primary/evaluationdates.h"
#include "platform/db/database.h"
#include "platform/sys/error.h"

#include <gtest/gtest.h>

using tz::evaluation::primary::EvaluationDate;
using tz::evaluation::primary::EvaluationDatesModel;

namespace {

class EvaluationDatesTest : public ::testing::Test {
protected:
    // Every test uses the fixed connection name "fechas", so TearDown has to let go of it before
    // the next test opens it again.
    void SetUp() override {
        db = tz::db::openInMemory(QStringLiteral("fechas"));
        tz::db::createTable(db, QStringLiteral("vdrevaluacion"),
                            tz::data::layout(QStringLiteral("vdrevaluacion")));
    }
    void TearDown() override {
        // The handle is dropped before close so the named connection is no longer held when it is
        // removed.
        db = {};
        tz::db::close(QStringLiteral("fechas"));
    }
    // Binds each value as a parameter; an empty QVariant for the date stores NULL.
    void add(const QString& anno, const QString& etapa, const QString& curso, const QString& evaluacion,
             const QVariant& fecha) {
        tz::db::run(db,
                    QStringLiteral("INSERT INTO vdrevaluacion (anno, etapa, curso, evaluacion, fecha) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {anno, etapa, curso, evaluacion, fecha});
    }
    QSqlDatabase db;
};

TEST_F(EvaluationDatesTest, OnlyTheSchoolYearsRowsInKeyOrder) {
    // The rows go in out of key order, together with one from another year, one with no date and
    // one whose year is SQL text.
    add(QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P3"), QStringLiteral("2"),
        QStringLiteral("2024-03-22"));
    add(QStringLiteral("2022/2023"), QStringLiteral("P"), QStringLiteral("P3"), QStringLiteral("1"),
        QStringLiteral("2022-12-21"));
    add(QStringLiteral("2023/2024"), QStringLiteral("I"), QStringLiteral("I4"), QStringLiteral("F"),
        QStringLiteral("2024-06-21"));
    add(QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P3"), QStringLiteral("1"),
        QStringLiteral("2023-12-20"));
    add(QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P4"), QStringLiteral("1"),
        QVariant());
    // A year typed into the filter must match as a value, never as SQL.
    add(QStringLiteral("x' OR '1'='1"), QStringLiteral("P"), QStringLiteral("P1"), QStringLiteral("1"),
        QStringLiteral("2024-01-01"));

    // The expected rows are sorted by stage, course and evaluation, not by insertion: I4 comes
    // before P3, and within P3 evaluation 1 comes before 2. The NULL date reads back as an invalid
    // QDate.
    const QList<EvaluationDate> expected{
        {QStringLiteral("2023/2024"), QStringLiteral("I"), QStringLiteral("I4"), QStringLiteral("F"),
         QDate(2024, 6, 21)},
        {QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P3"), QStringLiteral("1"),
         QDate(2023, 12, 20)},
        {QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P3"), QStringLiteral("2"),
         QDate(2024, 3, 22)},
        {QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P4"), QStringLiteral("1"),
         QDate()},
    };
    EXPECT_EQ(tz::evaluation::primary::evaluationDates(db, QStringLiteral("2023/2024")), expected);

    // An empty year matches no row, and the quoted text matches only the one row stored with
    // exactly that year, so it finds 1 row and not every row.
    const struct {
        const char* year;
        qsizetype rows;
    } years[] = {{"2022/2023", 1}, {"2024/2025", 0}, {"", 0}, {"x' OR '1'='1", 1}};
    for (const auto& y : years)
        EXPECT_EQ(tz::evaluation::primary::evaluationDates(db, QString::fromLatin1(y.year)).size(), y.rows)
            << y.year;
}

TEST_F(EvaluationDatesTest, AMissingTableIsAnError) {
    tz::db::run(db, QStringLiteral("DROP TABLE vdrevaluacion"));
    // Without the table the read throws instead of returning an empty list.
    EXPECT_THROW(tz::evaluation::primary::evaluationDates(db, QStringLiteral("2023/2024")), tz::Error);
}

TEST_F(EvaluationDatesTest, TheTableShowsTheDatesCentredAndRefusesEdits) {
    EvaluationDatesModel model;
    // The second row has no date, so its date cell shows an empty string.
    model.setDates({{QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P3"),
                     QStringLiteral("1"), QDate(2023, 12, 5)},
                    {QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P3"),
                     QStringLiteral("F"), QDate()}});
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 5);

    QStringList headers;
    for (int c = 0; c < model.columnCount(); ++c) {
        headers.append(model.headerData(c, Qt::Horizontal).toString());
        EXPECT_EQ(model.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    }
    EXPECT_EQ(headers,
              (QStringList{QStringLiteral("Año académico"), QStringLiteral("Etapa"), QStringLiteral("Curso"),
                           QStringLiteral("Evaluacion"), QStringLiteral("Fecha")}));

    QStringList first;
    for (int c = 0; c < model.columnCount(); ++c)
        first.append(model.index(0, c).data().toString());
    // The date column shows day/month/year: QDate(2023, 12, 5) reads "05/12/2023".
    EXPECT_EQ(first, (QStringList{QStringLiteral("2023/2024"), QStringLiteral("P"), QStringLiteral("P3"),
                                  QStringLiteral("1"), QStringLiteral("05/12/2023")}));
    EXPECT_EQ(model.index(1, EvaluationDatesModel::Fecha).data().toString(), QString());

    // Every column is centred and read-only, and setData refuses even a well-formed date.
    for (int c = 0; c < model.columnCount(); ++c) {
        const QModelIndex cell = model.index(0, c);
        EXPECT_EQ(cell.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        EXPECT_FALSE(model.flags(cell).testFlag(Qt::ItemIsEditable)) << c;
        EXPECT_FALSE(model.setData(cell, QStringLiteral("01/01/2000"))) << c;
    }
    // insertRows and removeRows refuse too, and afterwards the row count and the first date are
    // unchanged.
    EXPECT_FALSE(model.insertRows(0, 1));
    EXPECT_FALSE(model.removeRows(0, 1));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, EvaluationDatesModel::Fecha).data().toString(), QStringLiteral("05/12/2023"));
}

} // namespace
