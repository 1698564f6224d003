/*
 * Tests AbsenceListings, which prepares printable listings of a group's absences. Each test
 * prepares a listing by Kind, or a collection Sheet, and checks the text that pdftotext extracts
 * from its PDF export, so the tool must be on the path. The fixture builds alumnos and grupos next
 * to the register's tables and enrols six entries for five students. It fills the register through
 * AbsenceRegister::replaceAll.
 */
#include "absencetables.h"
#include "evaluation/absences/absencelistings.h"
#include "evaluation/absences/absenceregister.h"
#include "platform/db/database.h"
#include "platform/report/pdfexport.h"
#include "platform/sys/error.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

using tz::evaluation::Absence;
using tz::evaluation::AbsenceListings;
using tz::evaluation::AbsenceRegister;
using tz::test::kAbsenceCentre;
using tz::test::kAbsenceYear;
using Kind = AbsenceListings::Kind;

namespace {

// Months from September on fall in 2026 and the rest in 2027, so a month number alone places a
// date inside kAbsenceYear.
Absence absence(const char* numero, int month, int day, bool justified = true, const char* sesion = "1",
                const char* observa = "") {
    return {kAbsenceYear, QLatin1String(numero), QDate(month >= 9 ? 2026 : 2027, month, day),
            justified,    QLatin1String(sesion), QString::fromUtf8(observa)};
}

// Group P3A: Álvarez (two enrolments of the year, one "O"), Núñez, Zamora (no absences) and Gil,
// who left ("T"); P3B: Ruiz. October is the month shown.
class AbsenceListingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // absenceTables gives the register's tables under the connection name "listados". The
        // listings' student names and tutor come from the two tables created here.
        db = tz::test::absenceTables(QStringLiteral("listados"),
                                     dir.filePath(QStringLiteral("trabajo.sqlite")));
        tz::db::run(db,
                    QStringLiteral("CREATE TABLE alumnos (numero TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT)"));
        tz::db::run(db, QStringLiteral("CREATE TABLE grupos (clave TEXT, anno TEXT, xtutor TEXT)"));
        tz::db::run(db, QStringLiteral("INSERT INTO grupos VALUES ('P3A', '2026', 'Begoña Núñez Peña')"));
        const struct {
            const char *numero, *ape1, *ape2, *nomb, *grupo, *estado;
        } students[] = {
            {"000101", "Álvarez", "Núñez", "Ana", "P3A", "A"},
            {"000101", "Álvarez", "Núñez", "Ana", "P3A", "O"},
            {"000102", "Núñez", "Gil", "Iker", "P3A", "A"},
            {"000103", "Zamora", "Peña", "Luz", "P3A", "A"},
            {"000104", "Gil", "Ruiz", "Eva", "P3A", "T"},
            {"000105", "Ruiz", "Sanz", "Hugo", "P3B", "A"},
        };
        for (const auto& s : students) {
            // The WHERE NOT EXISTS insert keeps one alumnos row for 000101 even though it is
            // listed twice, while enrol still runs for both entries.
            tz::db::run(db,
                        QStringLiteral("INSERT INTO alumnos SELECT ?, ?, ?, ? WHERE NOT EXISTS "
                                       "(SELECT 1 FROM alumnos WHERE numero = ?)"),
                        {QString::fromUtf8(s.numero), QString::fromUtf8(s.ape1), QString::fromUtf8(s.ape2),
                         QString::fromUtf8(s.nomb), QString::fromUtf8(s.numero)});
            tz::test::enrol(db, QString::fromUtf8(s.numero), QString::fromUtf8(s.grupo),
                            QString::fromUtf8(s.estado));
        }
        // Ana has a justified period 1, an unjustified period 2 with an observation and an
        // unjustified "R", all in October, plus a justified period 3 in November. Núñez, Gil and
        // Ruiz have one unjustified October day each, and Zamora has none.
        AbsenceRegister(db).replaceAll(
            {absence("000101", 10, 5), absence("000101", 10, 6, false, "2", "sin aviso"),
             absence("000101", 10, 7, false, "R"), absence("000101", 11, 3, true, "3"),
             absence("000102", 10, 8, false, "1"), absence("000104", 10, 9, false, "1"),
             absence("000105", 10, 13, false, "3")},
            kAbsenceCentre);
    }
    void TearDown() override {
        // The handle is released before tz::db::close so this fixture holds no copy of the named
        // connection.
        db = QSqlDatabase();
        tz::db::close(QStringLiteral("listados"));
    }
    AbsenceListings listings(int month = 10) const {
        // The parameters are the year, group P3A, the month (October by default), and Ana as the
        // selected student with her display name.
        return AbsenceListings(db, {kAbsenceYear, QStringLiteral("P3A"), month, QStringLiteral("000101"),
                                    QStringLiteral("Álvarez Núñez, Ana")});
    }
    // The text of a prepared listing as its PDF export holds it.
    QString pdfText(const tz::report::ReportDocument& document) const {
        const QString pdf = dir.filePath(QStringLiteral("listado.pdf"));
        // The PDF is overwritten on each call. pdftotext with -layout writes it to standard
        // output, and the wait is capped at 30 seconds.
        tz::report::writePdf(document, pdf);
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // Counts occurrences, used as a line count where a name appears at most once per line.
    static int lineCount(const QString& text, const QString& what) { return int(text.count(what)); }

    QTemporaryDir dir;
    QSqlDatabase db;
};

} // namespace

// Every listing exports to PDF with its header and its column headings; a student is never counted
// twice, and one who left ("T") is not in the group's counts.
TEST_F(AbsenceListingsTest, EveryListingExportsToPdfWithItsHeaders) {
    // Every string in shows must appear in the listing and none in hides; P3B's Ruiz is absent
    // from the group listings but present in the not-justified ones.
    const struct {
        Kind kind;
        QStringList shows;
        QStringList hides;
    } cases[] = {
        {Kind::GroupYearTotals,
         {"TOTAL  DE  FALTAS  DE  ASISTENCIA  DEL  GRUPO  P3A", "Tutor/a: Begoña Núñez Peña", "Alumnado",
          "JUSTIFICADAS", "NO JUSTIFICADAS", "Álvarez Núñez, Ana", "Núñez Gil, Iker"},
         {"Gil Ruiz", "Ruiz Sanz"}},
        {Kind::GroupMonthTotals,
         {"FALTAS  DE  ASISTENCIA  EN  EL  MES  DE  OCTUBRE DEL  GRUPO  P3A"},
         {"Gil Ruiz"}},
        {Kind::GroupYearDates,
         {"FALTAS  DE  ASISTENCIA  DEL  GRUPO  P3A", "Fecha", "Duración", "Justific.", "Observaciones",
          "Zamora Peña, Luz", "03/11/2026", "Medio día (T)", "sin aviso"},
         {"Gil Ruiz"}},
        {Kind::GroupMonthDates,
         {"FALTAS  DE  ASISTENCIA  EN  EL  MES  DE  OCTUBRE  DEL  GRUPO  P3A", "07/10/2026"},
         {"03/11/2026"}},
        {Kind::Student,
         {"Faltas del alumno/a  Álvarez Núñez, Ana", "Justificación", "Día completo", "Medio día (M)"},
         {"07/10/2026"}},
        {Kind::NotJustifiedYearDates,
         {"FALTAS NO JUSTIFICADAS EN EL CURSO", "Nº de dias", "Ruiz Sanz, Hugo", "13/10/2026", "06/10/2026"},
         {"05/10/2026", "Gil Ruiz"}},
        {Kind::NotJustifiedMonthDates,
         {"FALTAS NO JUSTIFICADAS EN EL MES DE OCTUBRE", "08/10/2026"},
         {"03/11/2026"}},
        {Kind::NotJustifiedYearTotals, {"FALTAS NO JUSTIFICADAS EN EL CURSO", "Grupo", "P3B"}, {"Gil Ruiz"}},
        {Kind::NotJustifiedMonthTotals,
         {"FALTAS NO JUSTIFICADAS EN EL MES DE OCTUBRE", "Núñez Gil, Iker"},
         {}},
    };
    for (const auto& c : cases) {
        QString message;
        const std::optional<tz::report::ReportDocument> document = listings().prepare(c.kind, &message);
        // Each listing here has data, so each must prepare; the template name identifies a failing
        // kind.
        ASSERT_TRUE(document) << AbsenceListings::templateName(c.kind).toStdString();
        // The PDF's text with its blanks as pdftotext lays them out: compared with single blanks.
        const QString text = pdfText(*document).simplified();
        for (const QString& shown : c.shows)
            EXPECT_TRUE(text.contains(shown.simplified())) << shown.toStdString() << " in\n"
                                                           << text.toStdString();
        for (const QString& hidden : c.hides)
            EXPECT_FALSE(text.contains(hidden)) << hidden.toStdString() << " in\n" << text.toStdString();
    }
}

TEST_F(AbsenceListingsTest, TotalsCountEachPeriodOnceAndLateArrivalsNowhere) {
    const QString text = pdfText(*listings().prepare(Kind::GroupYearTotals));
    // Ana: one whole day and one afternoon justified, one morning not justified, a late arrival.
    const QString ana =
        text.section(QStringLiteral("Álvarez Núñez, Ana"), 1).section(u'\n', 0, 0).simplified();
    // Her row must read exactly "P3 1 1 1", so the "R" day adds to no count.
    EXPECT_EQ(ana, QStringLiteral("P3 1 1 1")) << text.toStdString();
    // The not-justified count per period: Ana's morning and late arrival on two lines.
    const QString totals = pdfText(*listings().prepare(Kind::NotJustifiedYearTotals));
    // Ana's unjustified period 2 and her late arrival each give a line of their own.
    EXPECT_EQ(lineCount(totals, QStringLiteral("Álvarez Núñez, Ana")), 2) << totals.toStdString();
}

TEST_F(AbsenceListingsTest, EmptyListingsSayWhyOrPrintNothing) {
    // Empties the register, so each listing below faces no absences at all.
    tz::db::run(db, QStringLiteral("DELETE FROM trabajo.regausal"));
    QString message;
    // December has no absences: no document is returned, and message says why.
    EXPECT_FALSE(listings(12).prepare(Kind::GroupMonthTotals, &message));
    EXPECT_EQ(message, QStringLiteral("No hay faltas del grupo en el mes"));
    // The message argument may be left out; these two kinds give no document when the register is
    // empty.
    EXPECT_FALSE(listings().prepare(Kind::NotJustifiedYearTotals));
    EXPECT_FALSE(listings().prepare(Kind::NotJustifiedYearDates));
    // The year's totals print one empty line; the month's not-justified totals an empty list.
    EXPECT_TRUE(listings().prepare(Kind::GroupYearTotals));
    EXPECT_TRUE(listings().prepare(Kind::NotJustifiedMonthTotals));
    // The group's lists with dates name every student, with or without absences.
    const QString text = pdfText(*listings().prepare(Kind::GroupYearDates));
    EXPECT_TRUE(text.contains(QStringLiteral("Zamora Peña, Luz")));
}

TEST_F(AbsenceListingsTest, CollectionSheetsListEveryEnrolmentOnceWithTheMonthsDays) {
    // Preparing a Sheet yields the document directly, with no optional to unwrap.
    const QString school = pdfText(listings().prepare(AbsenceListings::Sheet::School));
    EXPECT_TRUE(school.contains(QStringLiteral("Control de asistencia")));
    // "31" shows that the sheet lays out October's 31 days.
    EXPECT_TRUE(school.contains(QStringLiteral("31")));
    // Gil left the group ("T") yet still has a line on the sheet.
    EXPECT_TRUE(school.contains(QStringLiteral("Gil Ruiz, Eva"))); // every enrolment state
    // Ana, enrolled twice, appears on a single line.
    EXPECT_EQ(lineCount(school, QStringLiteral("Álvarez Núñez, Ana")), 1);
    // Month 3 falls in the school year's second calendar year, hence MARZO—2027.
    const QString group = pdfText(listings(3).prepare(AbsenceListings::Sheet::SelectedGroup));
    EXPECT_TRUE(group.contains(QStringLiteral("MARZO—2027"))) << group.toStdString();
    EXPECT_TRUE(group.contains(QStringLiteral("P3A")));
}
