// The figures of the evaluation sheet, the tallies and the distribution, the class lists and their
// reports, on small school tables in memory.
#include "platform/db/database.h"
#include "platform/report/reportdocument.h"
#include "statistics/classlist.h"
#include "statistics/evaluationsheet.h"
#include "statistics/figures.h"
#include "statistics/resultstatistics.h"
#include "statistics/sheetreports.h"

#include <gtest/gtest.h>
#include <ostream>

// Readable failures: a text prints as itself.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// `PrintTo` sits in Qt's namespace so that googletest finds it through argument-dependent lookup
// for `QString` values. Failed comparisons then print the text itself.
QT_END_NAMESPACE

using namespace tz::statistics;
using tz::db::run;

namespace {

// The current school year of these tests, and the year `student()` enrols into by default.
const QString kYear = QStringLiteral("2026/2027");

// The school tables the statistics read, with only the columns they use.
class SchoolTables : public ::testing::Test {
protected:
    // Each test opens a fresh in-memory database under the connection name "estadisticas", so no
    // rows carry over between tests. The lookup tables get the codes the tests use; for example,
    // religion "15" is 'Valores', "16" is 'Atención' and "17" is 'Medidas'.
    void SetUp() override {
        db = tz::db::openInMemory(QStringLiteral("estadisticas"));
        for (const char* sql :
             {"CREATE TABLE historia (numero TEXT, anno TEXT, etapa TEXT, curso TEXT, grupo TEXT, estado "
              "TEXT, "
              "repe INTEGER, idio2 TEXT, reli TEXT, opta1 TEXT, matbil1 TEXT, matbil2 TEXT, matbil3 TEXT, "
              "matbil4 TEXT)",
              "CREATE TABLE eval (numero TEXT, anno TEXT, curso TEXT, n_eval TEXT, cno TEXT, cso TEXT, eao "
              "TEXT, "
              "eco TEXT, efo TEXT, epo TEXT, lco TEXT, le1o TEXT, le2o TEXT, mao TEXT, muo TEXT, reo TEXT, "
              "o1o TEXT, o2o TEXT, teo TEXT, loo TEXT, lom TEXT, lvo TEXT, lvm TEXT)",
              "CREATE TABLE alumnos (numero TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT)",
              "CREATE TABLE halumnos (numero TEXT, ape1 TEXT, ape2 TEXT, nomb TEXT)",
              "CREATE TABLE claves (clave TEXT, valor TEXT)",
              "CREATE TABLE idiomas (clave TEXT, literal TEXT)",
              "CREATE TABLE religion (clave TEXT, literal TEXT)",
              "CREATE TABLE optativa (clave TEXT, literal TEXT)",
              "CREATE TABLE vdrobserva (codigo TEXT, texto TEXT)",
              "CREATE TABLE vdrhorarios (anno TEXT, profesor TEXT, grupo TEXT, materia TEXT)",
              "CREATE TABLE profesores (dni TEXT, nomb TEXT, ape1 TEXT, ape2 TEXT)",
              "CREATE TABLE vdrcompetecala (expresion TEXT, descripcion TEXT, etapa TEXT, ley TEXT, orden "
              "INT, "
              "utilizado TEXT)",
              "INSERT INTO idiomas VALUES ('02', 'Francés'), ('03', 'Alemán')",
              "INSERT INTO religion VALUES ('01', 'Católica'), ('10', 'Ética'), ('15', 'Valores'), "
              "('16', 'Atención'), ('17', 'Medidas')",
              "INSERT INTO optativa VALUES ('00', 'Ninguna'), ('01', 'Conocimiento del lenguaje'), "
              "('02', 'Francés')",
              "INSERT INTO vdrobserva VALUES ('01', 'Trabaja bien')"})
            run(db, QString::fromUtf8(sql));
    }
    // The fixture's handle is dropped before the named connection is closed, so no copy of the
    // connection is still held when it goes.
    void TearDown() override {
        db = {};
        tz::db::close(QStringLiteral("estadisticas"));
    }

    // An enrolment of the year and, unless `grades` is empty, its grade row of evaluation `eval`.
    void student(const QString& numero, const QString& curso, const QString& grupo,
                 const QVariantMap& grades = {}, const QString& eval = QStringLiteral("1"),
                 const QString& reli = QStringLiteral("01"), const QString& idio2 = QStringLiteral("00"),
                 const QString& estado = QStringLiteral("A"), const QString& anno = kYear) {
        // `enrolled` is keyed by number followed by year. The same student can then get grade rows
        // for several evaluations, while the enrolment and name rows are written only once.
        if (!enrolled.contains(numero + anno)) {
            enrolled.insert(numero + anno);
            // The stage is the course's first letter, so "P6" gives "P" and "S1" gives "S". `repe`
            // starts at 0, and tests set it by hand.
            run(db,
                QStringLiteral(
                    "INSERT INTO historia (numero, anno, etapa, curso, grupo, estado, repe, idio2, reli) "
                    "VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?)"),
                {numero, anno, curso.left(1), curso, grupo, estado, idio2, reli});
            // The second surname is the student's number, so names read like "Apellido 000002,
            // Nombre" and stay distinct from each other.
            run(db, QStringLiteral("INSERT INTO alumnos VALUES (?, 'Apellido', ?, 'Nombre')"),
                {numero, numero});
        }
        // An empty map writes no grade row at all. That is not the same as a row with a missing
        // grade: the tallies, for one, leave such a student out.
        if (grades.isEmpty())
            return;
        // Columns and values are appended in the same pass, so the positional placeholders stay
        // aligned. For example, {cno: "SU"} gives "INSERT INTO eval (numero,anno,curso,n_eval,cno)
        // VALUES (?,?,?,?,?)". Only the values are bound; the column names come straight from the
        // map's keys.
        QStringList columns{QStringLiteral("numero"), QStringLiteral("anno"), QStringLiteral("curso"),
                            QStringLiteral("n_eval")};
        QVariantList values{numero, anno, curso, eval};
        for (auto it = grades.begin(); it != grades.end(); ++it) {
            columns.append(it.key());
            values.append(it.value());
        }
        run(db,
            QStringLiteral("INSERT INTO eval (%1) VALUES (%2)")
                .arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u',')),
            values);
    }

    QSqlDatabase db;
    // The enrolments already written, each stored as number followed by year.
    QSet<QString> enrolled;
};

// Builds a student for the sheet functions that work without a database. The name is "Alumno "
// plus the number, religion defaults to "01" and second language to "00", and the last member is a
// list of four empty texts.
StudentGrades pupil(const QString& numero, QHash<QString, QString> eval,
                    const QString& reli = QStringLiteral("01"), const QString& idio2 = QStringLiteral("00")) {
    return {numero, QStringLiteral("Alumno ") + numero, idio2, reli, {}, std::move(eval), QStringList(4)};
}

// Returns the first row of the given kind. When there is none, the test fails without stopping and
// a static empty row comes back, so callers can still read its fields.
const SheetRow& rowOf(const QList<SheetRow>& rows, RowKind kind) {
    for (const SheetRow& row : rows) {
        if (row.kind == kind)
            return row;
    }
    static const SheetRow none;
    ADD_FAILURE() << "no such row";
    return none;
}

} // namespace

// The cases trace half-to-even rounding at two decimals. 6.125 gives 6.12 and 3.125 gives 3.12,
// since the kept digit is already even; 96.875 gives 96.88, because 7 is odd and rises to 8. Whole
// numbers lose their decimals ("100", "0"), a trailing zero is dropped ("87,5"), and the decimal
// sign is a comma.
TEST(Figures, RoundHalvesToEvenAndWriteACommaDecimal) {
    struct Case {
        double value;
        const char* written;
    };
    for (const Case& c :
         {Case{6.125, "6,12"}, Case{17.0 / 3, "5,67"}, Case{3.125, "3,12"}, Case{96.875, "96,88"},
          Case{100, "100"}, Case{87.5, "87,5"}, Case{-11.111, "-11,11"}, Case{0, "0"}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(cifra(redondea(c.value)), QString::fromUtf8(c.written));
    }
}

// Under law "6", grade words map to points (NT is 8, IN is 4), an unknown word counts as 0, and
// "**" is no grade. Under law "5", only numbers count, and under law "4" nothing does.
TEST(Figures, AGradeCountsOnlyUnderItsLaw) {
    struct Case {
        const char* nota;
        const char* ley;
        std::optional<int> valor;
    };
    for (const Case& c :
         {Case{"NT", "6", 8}, Case{"IN", "6", 4}, Case{"XX", "6", 0}, Case{"**", "6", {}}, Case{"7", "5", 7},
          Case{"NP", "5", {}}, Case{"NE", "5", {}}, Case{"**", "5", {}}, Case{"SB", "4", {}}}) {
        SCOPED_TRACE(std::string(c.nota) + " " + c.ley);
        EXPECT_EQ(valorNota(QString::fromLatin1(c.nota), QString::fromLatin1(c.ley)), c.valor);
    }
    // Evaluation "R" is labelled as the September final.
    EXPECT_EQ(etiquetaEvaluacion(QStringLiteral("R")), QStringLiteral("FINAL SEPTIEMBRE"));
}

TEST(EvaluationSheet, StudentFiguresAndGroupRatesOverTheWholeGroup) {
    // 25 students: 3 fail CN, 2 have no CN grade; the first also has SB in MA.
    QList<StudentGrades> students;
    // The numbers are zero-padded to six digits, "000001" to "000025". Students 1–3 get IN in CN,
    // students 4–23 get BI, and students 24–25 get no CN grade.
    for (int i = 1; i <= 25; ++i) {
        QHash<QString, QString> eval;
        if (i <= 3)
            eval.insert(QStringLiteral("CN"), QStringLiteral("IN"));
        else if (i <= 23)
            eval.insert(QStringLiteral("CN"), QStringLiteral("BI"));
        students.append(pupil(QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), eval));
    }
    students[0].eval.insert(QStringLiteral("MA"), QStringLiteral("SB"));
    SheetRow teachers;
    teachers.kind = RowKind::Profesores;
    const QList<SheetRow> rows = calculaSabana(students, 25, QStringLiteral("6"), teachers);
    // The 25 student rows are followed by three summary rows, 28 in all.
    ASSERT_EQ(rows.size(), 28);
    // Students numbered like the summary rows are students all the same.
    EXPECT_EQ(rows.at(0).kind, RowKind::Alumno);
    EXPECT_EQ(rows.at(0).numero, QStringLiteral("000001"));
    // Student 1 fails only CN, and the mean 7 is (IN 4 + SB 10) / 2.
    EXPECT_EQ(rows.at(0).suspensos, QStringLiteral("1"));
    EXPECT_EQ(rows.at(0).media, QStringLiteral("7"));
    // Student 25 has no grade at all, so the mean is empty rather than 0.
    EXPECT_EQ(rows.at(24).media, QString()) << "no grade, no mean";
    const SheetRow& rates = rowOf(rows, RowKind::Aprobados);
    // The rate is taken over all 25 students, with those lacking a CN grade not counted as
    // failing: (25 − 3) / 25 = 88%.
    EXPECT_EQ(rates.notas.value(QStringLiteral("CN")), QStringLiteral("88%"));
    EXPECT_EQ(rates.suspensos, QStringLiteral("3"));
    // No student has religion code "15", so the values column gets no rate.
    EXPECT_EQ(rates.notas.value(QStringLiteral("VAL")), QString()) << "no values student";
    const SheetRow& means = rowOf(rows, RowKind::Medias);
    // The subject's mean also divides by 25, and the ungraded students add nothing: (3·4 + 20·6) /
    // 25 = 5.28.
    EXPECT_EQ(means.notas.value(QStringLiteral("CN")), cifra(redondea((3 * 4 + 20 * 6) / 25.0)));
    EXPECT_EQ(rows.last().kind, RowKind::Profesores);
}

TEST(EvaluationSheet, SubjectsTakenBySomeCountOverTheirOwnStudents) {
    // Each student takes only some of the subjects: religion codes "15", "01" and "17" send the
    // shared religion grade to different columns, and only student 5 takes a second language (code
    // "02").
    const QList<StudentGrades> students{
        pupil(QStringLiteral("1"), {{QStringLiteral("REVAL"), QStringLiteral("IN")}}, QStringLiteral("15")),
        pupil(QStringLiteral("2"), {{QStringLiteral("REVAL"), QStringLiteral("SB")}}, QStringLiteral("01")),
        pupil(QStringLiteral("3"), {{QStringLiteral("REVAL"), QStringLiteral("**")}}, QStringLiteral("17")),
        pupil(QStringLiteral("4"), {{QStringLiteral("ID2"), QStringLiteral("NT")}}, QStringLiteral("00")),
        pupil(QStringLiteral("5"), {{QStringLiteral("ID2"), QStringLiteral("IN")}}, QStringLiteral("00"),
              QStringLiteral("02")),
    };
    // The group has five students, yet each rate below counts only the students who take that
    // subject.
    const QList<SheetRow> rows = calculaSabana(students, 5, QStringLiteral("6"), {});
    // Student 1, with code "15", shows the grade under VAL and "**" under RE, the subject it does
    // not take.
    EXPECT_EQ(rows.at(0).notas.value(QStringLiteral("VAL")), QStringLiteral("IN"));
    EXPECT_EQ(rows.at(0).notas.value(QStringLiteral("RE")), QStringLiteral("**"));
    EXPECT_EQ(rows.at(2).notas.value(QStringLiteral("RE")), QStringLiteral("**"));
    EXPECT_EQ(rows.at(2).suspensos, QStringLiteral("0")) << "a subject not taken is no fail";
    // Student 4 has an ID2 grade but second-language code "00", so the cell shows "**".
    EXPECT_EQ(rows.at(3).notas.value(QStringLiteral("ID2")), QStringLiteral("**")) << "no second language";
    const SheetRow& rates = rowOf(rows, RowKind::Aprobados);
    // VAL has only student 1, who failed, giving 0%; ID2 has only student 5, who also failed,
    // giving 0%.
    EXPECT_EQ(rates.notas.value(QStringLiteral("VAL")), QStringLiteral("0%"));
    EXPECT_EQ(rates.notas.value(QStringLiteral("RE")), QStringLiteral("100%"));
    EXPECT_EQ(rates.notas.value(QStringLiteral("ID2")), QStringLiteral("0%"));
    // RE's mean is student 2's SB alone, 10, so student 3's "**" adds neither points nor a count.
    EXPECT_EQ(rowOf(rows, RowKind::Medias).notas.value(QStringLiteral("RE")), QStringLiteral("10"));
}

// Under law "4" no grade counts, so the student's cell is empty and nobody fails (100%). The means
// come out as "0" without any division by zero.
TEST(EvaluationSheet, AnotherLawCountsNothingAndDividesByNothing) {
    const QList<SheetRow> rows =
        calculaSabana({pupil(QStringLiteral("1"), {{QStringLiteral("CN"), QStringLiteral("IN")}})}, 1,
                      QStringLiteral("4"), {});
    EXPECT_EQ(rows.at(0).notas.value(QStringLiteral("CN")), QString());
    EXPECT_EQ(rowOf(rows, RowKind::Aprobados).notas.value(QStringLiteral("CN")), QStringLiteral("100%"));
    EXPECT_EQ(rowOf(rows, RowKind::Aprobados).media, QString());
    EXPECT_EQ(rowOf(rows, RowKind::Medias).notas.value(QStringLiteral("CN")), QStringLiteral("0"));
    EXPECT_EQ(rowOf(rows, RowKind::Medias).media, QStringLiteral("0"));
}

// Under law "5", NP is shown as written but neither fails nor enters the mean: (5 + 6 + 6) / 3 =
// 5.67.
TEST(EvaluationSheet, NumericGradesThatAreNoNumberArePresentButNotCounted) {
    const QList<SheetRow> rows =
        calculaSabana({pupil(QStringLiteral("1"), {{QStringLiteral("CN"), QStringLiteral("NP")},
                                                   {QStringLiteral("CS"), QStringLiteral("5")},
                                                   {QStringLiteral("MA"), QStringLiteral("6")},
                                                   {QStringLiteral("LC"), QStringLiteral("6")}})},
                      1, QStringLiteral("5"), {});
    EXPECT_EQ(rows.at(0).notas.value(QStringLiteral("CN")), QStringLiteral("NP"));
    EXPECT_EQ(rows.at(0).suspensos, QStringLiteral("0"));
    EXPECT_EQ(rows.at(0).media, QStringLiteral("5,67"));
}

TEST(EvaluationSheet, TheComparisonChangesFailsAndPassRates) {
    // N = 20; CN: 4 fails earlier, 2 later. One student goes from 3 fails to 1, another back.
    QList<StudentGrades> later, earlier;
    // In the later evaluation students 0–1 fail CN; in the earlier one students 0–3 do.
    for (int i = 0; i < 20; ++i) {
        const QString numero = QString::number(i);
        later.append(
            pupil(numero, {{QStringLiteral("CN"), i < 2 ? QStringLiteral("IN") : QStringLiteral("SU")}}));
        earlier.append(
            pupil(numero, {{QStringLiteral("CN"), i < 4 ? QStringLiteral("IN") : QStringLiteral("SU")}}));
    }
    // Student 5 fails CS and MA in the earlier evaluation and passes them in the later one;
    // student 6 does the reverse.
    for (const char* subject : {"CS", "MA"}) {
        later[5].eval.insert(QString::fromLatin1(subject), QStringLiteral("SU"));
        earlier[5].eval.insert(QString::fromLatin1(subject), QStringLiteral("IN"));
        later[6].eval.insert(QString::fromLatin1(subject), QStringLiteral("IN"));
        earlier[6].eval.insert(QString::fromLatin1(subject), QStringLiteral("SU"));
    }
    // Student 5 also failed CN earlier, which makes three earlier fails and five CN fails in the
    // earlier evaluation.
    earlier[5].eval.insert(QStringLiteral("CN"), QStringLiteral("IN"));
    earlier.removeAt(19); // no earlier row: nothing to compare with
    QList<SheetRow> rows = calculaComparativa(later, earlier, 20, QStringLiteral("6"), {});
    // The change is earlier fails minus later fails. Student 5 goes from 3 to 0, giving "+3";
    // student 6 goes from 0 to 2, giving "-2".
    EXPECT_EQ(rows.at(5).variacion, QStringLiteral("+3"));
    EXPECT_EQ(rows.at(6).variacion, QStringLiteral("-2"));
    // Student 19's earlier row was removed, so its earlier cells stay empty.
    EXPECT_EQ(rows.at(19).anteriores.value(QStringLiteral("CN")), QString());
    EXPECT_EQ(rows.at(0).anteriores.value(QStringLiteral("CN")), QStringLiteral("IN"));
    const SheetRow& change = rowOf(rows, RowKind::Aprobados);
    EXPECT_EQ(change.alumno, QStringLiteral("Variación % aprobados"));
    // For CN, N is 20, with 2 fails in the later evaluation and 5 in the earlier one.
    EXPECT_EQ(change.notas.value(QStringLiteral("CN")), relacionAprobados(20, 2, 5));
    // `relacionAprobados` takes N, the later fails and the earlier fails, and gives the relative
    // change in passes: (18 − 16) / 16 = 12.5% and (16 − 18) / 18 = −11.11%. For the CN row above
    // that is (18 − 15) / 15 = 20%.
    EXPECT_EQ(relacionAprobados(20, 2, 4), QStringLiteral("12,5%"));
    EXPECT_EQ(relacionAprobados(20, 4, 2), QStringLiteral("-11,11%"));
    EXPECT_EQ(relacionAprobados(20, 3, 20), QString()) << "nobody passed before: no figure";
    // No student has the values subject, so it gets no figure.
    EXPECT_EQ(change.notas.value(QStringLiteral("VAL")), QString());
}

TEST_F(SchoolTables, TheSheetListsTheGroupWithItsTeachersAndObservations) {
    // Student 2 has observation code "01", which the sheet turns into 'Trabaja bien'.
    student(QStringLiteral("000002"), QStringLiteral("P6"), QStringLiteral("P6A"),
            {{QStringLiteral("cno"), QStringLiteral("SU")}, {QStringLiteral("loo"), QStringLiteral("01")}});
    student(QStringLiteral("000001"), QStringLiteral("P6"), QStringLiteral("P6A"),
            {{QStringLiteral("cno"), QStringLiteral("IN")}});
    // Student 3 has estado "T" and is left out of the sheet.
    student(QStringLiteral("000003"), QStringLiteral("P6"), QStringLiteral("P6A"), {}, {},
            QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("T"));
    // A former student, who left after last year's sixth year, and one who stayed on.
    run(db, QStringLiteral("INSERT INTO historia (numero, anno, curso, grupo, estado, reli, idio2) VALUES "
                           "('000009', '2025/2026', 'P6', 'P6A', 'A', '01', '00'), "
                           "('000002', '2025/2026', 'P6', 'P6A', 'A', '01', '00')"));
    run(db, QStringLiteral("INSERT INTO halumnos VALUES ('000009', 'Antiguo', 'Alumno', 'Ana')"));
    run(db, QStringLiteral(
                "INSERT INTO profesores VALUES ('1', 'Luis', 'Gil', ''), ('2', 'Eva', 'Sanz', 'Rey')"));
    // The timetable rows use the first year of the school year. Teacher 1 has an empty second
    // surname.
    run(db, QStringLiteral("INSERT INTO vdrhorarios VALUES ('2026', '1', 'P6A', 'LCA'), "
                           "('2026', '2', 'P6A', 'MAE'), ('2026', '2', 'P6A', 'XYZ')"));

    const Sheet sheet =
        cargaSabana(db, {kYear, QStringLiteral("P6A"), QStringLiteral("P6"), QStringLiteral("1"), {}});
    // There are two active students, and the sheet's rows are those two plus three summary rows.
    EXPECT_EQ(sheet.alumnos, 2);
    EXPECT_EQ(sheet.ley, QStringLiteral("6"));
    ASSERT_EQ(sheet.rows.size(), 5);
    // The rows follow student number, even though student 2 was inserted first.
    EXPECT_EQ(sheet.rows.at(0).numero, QStringLiteral("000001"));
    EXPECT_EQ(sheet.rows.at(1).obs.at(0), QStringLiteral("Trabaja bien"));
    const SheetRow& teachers = sheet.rows.last();
    // Initials come from the name and both surnames, and an empty surname adds nothing: Luis Gil
    // gives "LG" and Eva Sanz Rey gives "ESR". The "MAE" entry shows up under MA.
    EXPECT_EQ(teachers.notas.value(QStringLiteral("LCA")), QStringLiteral("LG"));
    EXPECT_EQ(teachers.notas.value(QStringLiteral("MA")), QStringLiteral("ESR"));

    // Last year, student 000009 exists only in `halumnos` and still gets a name, in "ape1 ape2,
    // nomb" form.
    const Sheet lastYear = cargaSabana(
        db,
        {QStringLiteral("2025/2026"), QStringLiteral("P6A"), QStringLiteral("P6"), QStringLiteral("1"), {}});
    QStringList names;
    for (const SheetRow& row : lastYear.rows) {
        if (row.kind == RowKind::Alumno)
            names.append(row.alumno);
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Antiguo Alumno, Ana"),
                                  QStringLiteral("Apellido 000002, Nombre")}));

    // A group with no enrolments gives a sheet with no students.
    EXPECT_EQ(cargaSabana(db, {kYear, QStringLiteral("P5A"), QStringLiteral("P5"), QStringLiteral("1"), {}})
                  .alumnos,
              0);
}

TEST_F(SchoolTables, TalliesCountFailedAreasPerCourse) {
    // Six areas pass. The rest are NP, "**", SB and a failed o1o, and the checks below show that
    // o1o counts only when the free-configuration area is included.
    const QVariantMap allPassed{
        {QStringLiteral("cno"), QStringLiteral("SU")},  {QStringLiteral("cso"), QStringLiteral("SU")},
        {QStringLiteral("efo"), QStringLiteral("SU")},  {QStringLiteral("lco"), QStringLiteral("SU")},
        {QStringLiteral("le1o"), QStringLiteral("SU")}, {QStringLiteral("mao"), QStringLiteral("SU")},
        {QStringLiteral("epo"), QStringLiteral("NP")},  {QStringLiteral("muo"), QStringLiteral("**")},
        {QStringLiteral("reo"), QStringLiteral("SB")},  {QStringLiteral("o1o"), QStringLiteral("IN")}};
    student(QStringLiteral("1"), QStringLiteral("P3"), QStringLiteral("P3A"), allPassed);
    QVariantMap sixFails;
    for (const char* column : {"cno", "cso", "efo", "lco", "le1o", "mao"})
        sixFails.insert(QString::fromLatin1(column), QStringLiteral("IN"));
    // Student 2 fails all six areas.
    student(QStringLiteral("2"), QStringLiteral("P3"), QStringLiteral("P3A"), sixFails);
    QVariantMap noCn = allPassed;
    noCn.remove(QStringLiteral("cno"));
    // Student 3 lacks the CN grade.
    student(QStringLiteral("3"), QStringLiteral("P3"), QStringLiteral("P3A"), noCn);
    student(QStringLiteral("4"), QStringLiteral("P3"), QStringLiteral("P3A")); // no grade row: in no tally
    student(QStringLiteral("5"), QStringLiteral("S1"), QStringLiteral("S1A"), {}, {}, QStringLiteral("01"),
            QStringLiteral("00"), QStringLiteral("T"));

    // While the key OPTAST is "NO", student 1 lands in `sb`. Once the key is cleared, the failed
    // o1o counts and student 1 leaves `sb`.
    run(db, QStringLiteral("INSERT INTO claves VALUES ('OPTAST', 'NO')"));
    QList<ResultRow> rows = aprobadosSuspensos(db, kYear, QStringLiteral("1"), libreConfiguracion(db, true));
    // There is one row per course with enrolments, P3 and S1, in that order.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).materia, QStringLiteral("3º Primaria"));
    EXPECT_EQ(rows.at(0).sb, 1);
    EXPECT_EQ(rows.at(0).sc, 1) << "a missing grade is a failed area";
    EXPECT_EQ(rows.at(0).nt, 1);
    EXPECT_EQ(rows.at(1).materia, QStringLiteral("1º E.S.O."));
    EXPECT_EQ(rows.at(1).curso, QStringLiteral("S"));
    EXPECT_EQ(rows.at(1).total(), 0) << "only students who left: a row of zeros";

    run(db, QStringLiteral("UPDATE claves SET valor = ''"));
    rows = aprobadosSuspensos(db, kYear, QStringLiteral("1"), libreConfiguracion(db, false));
    EXPECT_EQ(rows.at(0).sb, 0) << "the free-configuration area counts";
    EXPECT_EQ(rows.at(0).sc, 1);

    // The report takes the evaluation code and is headed with its label, which is "FINAL
    // SEPTIEMBRE" for "R".
    const tz::report::ReportDocument report = informeAprobados(rows, QStringLiteral("R"));
    ASSERT_EQ(report.pageCount(), 1);
    EXPECT_TRUE(report.pageText(0).contains(QStringLiteral("APROBADOS/SUSPENSOS POR ETAPAS Y CURSOS")));
    EXPECT_TRUE(report.pageText(0).contains(QStringLiteral("FINAL SEPTIEMBRE")));
}

TEST_F(SchoolTables, TheDistributionBinsGradesPerCourseAndArea) {
    // Student 1 takes French (code "02") and Catholic religion; student 2 takes German (code "03")
    // and religion code "16".
    student(QStringLiteral("1"), QStringLiteral("P5"), QStringLiteral("P5A"),
            {{QStringLiteral("cno"), QStringLiteral("SB")},
             {QStringLiteral("le2o"), QStringLiteral("IN")},
             {QStringLiteral("reo"), QStringLiteral("NT")}},
            QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("02"));
    student(QStringLiteral("2"), QStringLiteral("P5"), QStringLiteral("P5A"),
            {{QStringLiteral("cno"), QStringLiteral("NP")},
             {QStringLiteral("le2o"), QStringLiteral("SU")},
             {QStringLiteral("reo"), QStringLiteral("**")}},
            QStringLiteral("1"), QStringLiteral("16"), QStringLiteral("03"));
    student(QStringLiteral("3"), QStringLiteral("P6"), QStringLiteral("P6A"),
            {{QStringLiteral("o2o"), QStringLiteral("BI")}});

    // Only courses with enrolments in the year are listed, P5 then P6.
    const CourseList courses = cursosPrimaria(db, kYear);
    EXPECT_EQ(courses.cursos, (QStringList{QStringLiteral("P5"), QStringLiteral("P6")}));
    const Distribution d = distribucionPrimaria(db, kYear, QStringLiteral("1"), true, courses.cursos);
    EXPECT_EQ(d.avisos,
              QStringList{QStringLiteral("Revise la matriculación en el segundo idioma en el curso  P5")});
    // P5's rows are gathered as "subject=marker", and the marker is "1" only on the course's last
    // row.
    QStringList p5;
    for (const ResultRow& row : d.rows) {
        if (row.curso == u"5")
            p5.append(row.materia + u'=' + row.control);
    }
    EXPECT_EQ(p5, (QStringList{QStringLiteral("Libre configuración autonómica=0"),
                               QStringLiteral("Ciencias de la naturaleza=0"),
                               QStringLiteral("Ciencias sociales=0"), QStringLiteral("Educación plástica=0"),
                               QStringLiteral("Música y danza=0"), QStringLiteral("Educación física=0"),
                               QStringLiteral("Lengua y literatura castellana=0"),
                               QStringLiteral("Lengua extranjera: INGLÉS=0"),
                               QStringLiteral("Segunda lengua extranjera: Francés=0"),
                               QStringLiteral("Segunda lengua extranjera: Alemán=0"),
                               QStringLiteral("Matemáticas=0"), QStringLiteral("Religión católica=1")}));
    // In the CN row the SB is counted and the NP sits in no column, so the total is 1 and the pass
    // share is 100.
    const ResultRow& cn = d.rows.at(1);
    EXPECT_EQ(cn.sb, 1);
    EXPECT_EQ(cn.total(), 1) << "NP is in no column";
    EXPECT_EQ(cn.app(), QStringLiteral("100"));
    // The French row counts only student 1, the one enrolled in French.
    const ResultRow& french = d.rows.at(8);
    EXPECT_EQ(french.in, 1);
    EXPECT_EQ(french.total(), 1);
    // Neither student has a CS grade, so both land in `sc`.
    const ResultRow empty = d.rows.at(2);
    EXPECT_EQ(empty.sc, 2) << "no CS grade";
    // P6's rows begin at index 12, right after P5's twelve.
    EXPECT_EQ(d.rows.at(12).materia, QStringLiteral("Valores éticos y cívicos"));

    // Here 1 of 32 graded students passes, so 3.125% rounds to "3,12" and 96.875% to "96,88" by
    // half to even. An empty row gives "0" without dividing by zero.
    ResultRow odd;
    odd.su = 1;
    odd.in = 31;
    EXPECT_EQ(odd.app(), QStringLiteral("3,12"));
    EXPECT_EQ(odd.susp(), QStringLiteral("96,88"));
    EXPECT_EQ(ResultRow{}.app(), QStringLiteral("0"));

    const tz::report::ReportDocument report = informeDistribucion(d.rows, QStringLiteral("2"));
    ASSERT_EQ(report.pageCount(), 2) << "each course on its own page";
    EXPECT_TRUE(report.pageText(0).contains(QStringLiteral("5º DE PRIMARIA")));
    EXPECT_TRUE(report.pageText(1).contains(QStringLiteral("6º DE PRIMARIA")));
}

// The secondary distribution's rows of one course, as "label=marker".
QStringList labelsOf(const SecondaryDistribution& d, const QString& digit) {
    QStringList labels;
    for (const SecondaryRow& row : d.rows) {
        if (row.cur == digit)
            labels.append(row.mater + u'=' + row.cont);
    }
    return labels;
}

// Each case stores a single mathematics grade for evaluation "R" and checks which counter took it.
// Null and empty go to `sce`, numbers below 4 to `in0`, 4 and IN to `in4`, and the pass bands fill
// `suf` to `sob`. NP, NE and "**" go nowhere.
TEST_F(SchoolTables, TheSecondaryDistributionBinsEachGradeValue) {
    struct Case {
        QVariant grade;
        const char* counter; // nullptr: in no column
    };
    const QList<Case> cases{{QVariant(), "sce"},
                            {QStringLiteral(""), "sce"},
                            {QStringLiteral("1"), "in0"},
                            {QStringLiteral("3"), "in0"},
                            {QStringLiteral("4"), "in4"},
                            {QStringLiteral("IN"), "in4"},
                            {QStringLiteral("SU"), "suf"},
                            {QStringLiteral("5"), "suf"},
                            {QStringLiteral("BI"), "bie"},
                            {QStringLiteral("6"), "bie"},
                            {QStringLiteral("NT"), "not"},
                            {QStringLiteral("8"), "not"},
                            {QStringLiteral("SB"), "sob"},
                            {QStringLiteral("10"), "sob"},
                            {QStringLiteral("NP"), nullptr},
                            {QStringLiteral("NE"), nullptr},
                            {QStringLiteral("**"), nullptr}};
    // The student is enrolled once with no grade row, and each case rewrites the eval table on its
    // own.
    student(QStringLiteral("1"), QStringLiteral("S1"), QStringLiteral("S1A"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grade.toString().toStdString() + (c.grade.isNull() ? "(null)" : ""));
        run(db, QStringLiteral("DELETE FROM eval"));
        run(db,
            QStringLiteral(
                "INSERT INTO eval (numero, anno, curso, n_eval, mao) VALUES ('1', ?, 'S1', 'R', ?)"),
            {kYear, c.grade});
        const SecondaryDistribution d =
            distribucionSecundaria(db, kYear, QStringLiteral("R"), {QStringLiteral("S1")});
        const SecondaryRow* mates = nullptr;
        for (const SecondaryRow& row : d.rows) {
            if (row.mater == u"Matemáticas")
                mates = &row;
        }
        ASSERT_NE(mates, nullptr);
        // The counters are keyed by name, so each case can check that one of them is 1 and all the
        // others are 0.
        const QHash<QString, int> counts{
            {QStringLiteral("sce"), mates->sce}, {QStringLiteral("in0"), mates->in0},
            {QStringLiteral("in4"), mates->in4}, {QStringLiteral("suf"), mates->suf},
            {QStringLiteral("bie"), mates->bie}, {QStringLiteral("not"), mates->notable},
            {QStringLiteral("sob"), mates->sob}};
        for (auto it = counts.begin(); it != counts.end(); ++it)
            EXPECT_EQ(it.value(), c.counter && it.key() == QString::fromLatin1(c.counter) ? 1 : 0)
                << it.key().toStdString();
        EXPECT_EQ(mates->total(), c.counter ? 1 : 0);
        const bool passed = c.counter && QStringList{QStringLiteral("suf"), QStringLiteral("bie"),
                                                     QStringLiteral("not"), QStringLiteral("sob")}
                                             .contains(QString::fromLatin1(c.counter));
        EXPECT_EQ(mates->apro(), passed ? 1 : 0);
        // With one graded student the shares are "100" or "0"; with nothing graded both are "0",
        // and nothing is divided by zero.
        EXPECT_EQ(mates->xapp(), !c.counter ? QStringLiteral("0")
                                 : passed   ? QStringLiteral("100")
                                            : QStringLiteral("0"));
        EXPECT_EQ(mates->xsus(), !c.counter || passed ? QStringLiteral("0") : QStringLiteral("100"));
    }
}

TEST_F(SchoolTables, TheSecondaryDistributionWritesEachCoursesSubjectsOptionsAndReligions) {
    // S1: a student of each of two optional subjects; Catholic religion, values "16" and "17".
    student(QStringLiteral("1"), QStringLiteral("S1"), QStringLiteral("S1A"),
            {{QStringLiteral("cno"), QStringLiteral("7")},
             {QStringLiteral("o1o"), QStringLiteral("2")},
             {QStringLiteral("reo"), QStringLiteral("SB")},
             {QStringLiteral("eco"), QStringLiteral("5")}},
            QStringLiteral("1"), QStringLiteral("01"));
    student(QStringLiteral("2"), QStringLiteral("S1"), QStringLiteral("S1A"),
            {{QStringLiteral("cno"), QStringLiteral("IN")},
             {QStringLiteral("o1o"), QStringLiteral("SU")},
             {QStringLiteral("reo"), QStringLiteral("5")}},
            QStringLiteral("1"), QStringLiteral("16"));
    student(QStringLiteral("3"), QStringLiteral("S1"), QStringLiteral("S1A"),
            {{QStringLiteral("cno"), QStringLiteral("9")}, {QStringLiteral("reo"), QStringLiteral("BI")}},
            QStringLiteral("1"), QStringLiteral("17"));
    // Left the school: counted nowhere, though the options still list what was enrolled.
    student(QStringLiteral("4"), QStringLiteral("S1"), QStringLiteral("S1A"),
            {{QStringLiteral("cno"), QStringLiteral("SB")}}, QStringLiteral("1"), QStringLiteral("01"),
            QStringLiteral("00"), QStringLiteral("T"));
    run(db, QStringLiteral("UPDATE historia SET opta1 = '01' WHERE numero = '1'"));
    run(db, QStringLiteral("UPDATE historia SET opta1 = '02' WHERE numero = '2'"));
    run(db, QStringLiteral("UPDATE historia SET opta1 = '00' WHERE numero = '3'"));
    // S2: no optional subject at all, and only values.
    student(QStringLiteral("5"), QStringLiteral("S2"), QStringLiteral("S2A"),
            {{QStringLiteral("muo"), QStringLiteral("1")}, {QStringLiteral("epo"), QStringLiteral("SB")}},
            QStringLiteral("1"), QStringLiteral("16"));

    // The secondary courses with enrolments are listed, S1 then S2.
    EXPECT_EQ(cursosSecundaria(db, kYear), (QStringList{QStringLiteral("S1"), QStringLiteral("S2")}));
    const SecondaryDistribution d =
        distribucionSecundaria(db, kYear, QStringLiteral("1"), {QStringLiteral("S1"), QStringLiteral("S2")});
    EXPECT_EQ(d.avisos,
              QStringList{QStringLiteral("Revise la matriculación de las optativas en el curso  S2")});
    // S1's twelve rows end with the religion rows. Code "16" has no row under this year's law, so
    // the marker falls on "Medidas".
    EXPECT_EQ(labelsOf(d, QStringLiteral("1")),
              (QStringList{QStringLiteral("Biología y geología=0"), QStringLiteral("Geografía e Historia=0"),
                           QStringLiteral("Educación física=0"),
                           QStringLiteral("Educación plástica,visual y audiovisual=0"),
                           QStringLiteral("Lengua castellana y literatura=0"),
                           QStringLiteral("Lengua extranjera: INGLÉS=0"), QStringLiteral("Matemáticas=0"),
                           QStringLiteral("Tecnología=0"), QStringLiteral("LCA: Conocimiento del lenguaje=0"),
                           QStringLiteral("LCA: Francés=0"), QStringLiteral("Religión Católica=0"),
                           QStringLiteral("Medidas=1")}));
    EXPECT_EQ(labelsOf(d, QStringLiteral("2")),
              (QStringList{QStringLiteral("Física y Química=0"), QStringLiteral("Geografía e Historia=0"),
                           QStringLiteral("Educación física=0"), QStringLiteral("Cultura clásica=0"),
                           QStringLiteral("Lengua castellana y literatura=0"),
                           QStringLiteral("Lengua extranjera: INGLÉS=0"), QStringLiteral("Matemáticas=0"),
                           QStringLiteral("Música=1")}))
        << "without religion rows the last subject ends the page";

    // Biología y geología takes the CN grades: 7 goes to `notable`, IN to `in4` and 9 to `sob`.
    // Two of three pass, giving 66,67 and 33,33.
    const SecondaryRow& science = d.rows.at(0);
    EXPECT_EQ(science.in4, 1);
    EXPECT_EQ(science.notable, 1);
    EXPECT_EQ(science.sob, 1);
    EXPECT_EQ(science.total(), 3) << "the student who left is not counted";
    EXPECT_EQ(science.xapp(), QStringLiteral("66,67"));
    EXPECT_EQ(science.xsus(), QStringLiteral("33,33"));
    // The three counted students all lack a CS grade.
    EXPECT_EQ(d.rows.at(1).sce, 3) << "no grade in Geografía e Historia";
    // Row 8, "LCA: Conocimiento del lenguaje", takes student 1's "2" in `in0`. Row 9, "LCA:
    // Francés", gets student 2's SU.
    const SecondaryRow& language = d.rows.at(8);
    EXPECT_EQ(language.in0, 1);
    EXPECT_EQ(language.total(), 1) << "only the students of that optional subject";
    EXPECT_EQ(d.rows.at(9).suf, 1);
    // Row 10, Catholic religion, has student 1's SB, while the student who left is not counted.
    // Row 11, "Medidas", has student 3's BI.
    EXPECT_EQ(d.rows.at(10).sob, 1);
    EXPECT_EQ(d.rows.at(10).total(), 1);
    EXPECT_EQ(d.rows.at(11).bie, 1);
    // S2's last row, Música, takes student 5's "1" in `in0`.
    EXPECT_EQ(d.rows.last().in0, 1);

    // This is the same arithmetic as the primary rows: 1 of 32 gives 3,12 and 96,88.
    SecondaryRow odd;
    odd.suf = 1;
    odd.in4 = 31;
    EXPECT_EQ(odd.xapp(), QStringLiteral("3,12"));
    EXPECT_EQ(odd.xsus(), QStringLiteral("96,88"));
    EXPECT_EQ(SecondaryRow{}.xapp(), QStringLiteral("0"));

    // The title keeps two spaces between its words. With "R" the report is headed "FINAL
    // SEPTIEMBRE" and shows the "<4" column.
    const tz::report::ReportDocument report = informeDistribucionSecundaria(d.rows, QStringLiteral("R"));
    ASSERT_EQ(report.pageCount(), 2) << "each course on its own page";
    const QString first = report.pageText(0);
    EXPECT_TRUE(first.contains(QStringLiteral("RESULTADOS  ESTADÍSTICOS  POR  MATERIA  Y  CURSO")));
    EXPECT_TRUE(first.contains(QStringLiteral("FINAL SEPTIEMBRE")));
    EXPECT_TRUE(first.contains(QStringLiteral("1º DE E.S.O.")));
    EXPECT_TRUE(first.contains(QStringLiteral("<4")));
    EXPECT_TRUE(first.contains(QStringLiteral("66,67")));
    EXPECT_TRUE(report.pageText(1).contains(QStringLiteral("2º DE E.S.O.")));
    EXPECT_TRUE(report.pageText(1).contains(QStringLiteral("Cultura clásica")));
}

// Each case enrols one S1 student in the given year with a religion code, an NT in religion and
// optional subject "02", then reads S1's last row. That row is either the religion row, holding
// the NT under `notable`, or "LCA: Francés" when the code has no row under that year's law.
TEST_F(SchoolTables, TheSecondaryReligionRowsFollowTheCoursesLaw) {
    struct Case {
        const char* anno; // S1 is under law "4" in 2010, "5" in 2019, "6" in 2026
        const char* reli;
        QString label; // empty: no row
    };
    const QList<Case> cases{
        {"2019/2020", "01", QStringLiteral("Religión Católica")},
        {"2019/2020", "10", QStringLiteral("Ética")},
        {"2019/2020", "16", QStringLiteral("Religión Atención")},
        {"2019/2020", "17", QStringLiteral("Religión Medidas")},
        {"2026/2027", "01", QStringLiteral("Religión Católica")},
        {"2026/2027", "10", QStringLiteral("Religión Ética")},
        {"2026/2027", "16", {}},
        {"2026/2027", "17", QStringLiteral("Medidas")},
        {"2010/2011", "01", {}},
        {"2026/2027", "00", {}},
    };
    for (const Case& c : cases) {
        const QString anno = QString::fromLatin1(c.anno);
        SCOPED_TRACE(std::string(c.anno) + " " + c.reli);
        // Both tables and `enrolled` are cleared so that `student()` writes the enrolment again
        // for this case's year.
        run(db, QStringLiteral("DELETE FROM historia"));
        run(db, QStringLiteral("DELETE FROM eval"));
        enrolled.clear();
        student(QStringLiteral("1"), QStringLiteral("S1"), QStringLiteral("S1A"),
                {{QStringLiteral("reo"), QStringLiteral("NT")}}, QStringLiteral("F"),
                QString::fromLatin1(c.reli), QStringLiteral("00"), QStringLiteral("A"), anno);
        run(db, QStringLiteral("UPDATE historia SET opta1 = '02'"));
        const SecondaryDistribution d =
            distribucionSecundaria(db, anno, QStringLiteral("F"), {QStringLiteral("S1")});
        ASSERT_FALSE(d.rows.isEmpty());
        const SecondaryRow& last = d.rows.last();
        if (c.label.isEmpty()) {
            EXPECT_EQ(last.mater, QStringLiteral("LCA: Francés"));
        } else {
            EXPECT_EQ(last.mater, c.label);
            EXPECT_EQ(last.notable, 1);
        }
        // The marker sits on the course's last row, whichever row that is.
        EXPECT_EQ(last.cont, QStringLiteral("1"));
    }
}

TEST_F(SchoolTables, ClassListsMarkWhatDoesNotApply) {
    struct Case {
        const char* numero;
        const char* reli;
        const char* idio2;
        QString re, val, id;
    };
    const QString mark = marcaVacia();
    // Religion code "15" marks the religion column, "01" marks values, and "00" and "11" mark
    // both. Second-language code "00" marks the language column.
    const QList<Case> cases{{"000001", "15", "02", mark, {}, {}},
                            {"000002", "01", "00", {}, mark, mark},
                            {"000003", "00", "02", mark, mark, {}},
                            {"000004", "11", "02", mark, mark, {}}};
    for (const Case& c : cases)
        student(QString::fromLatin1(c.numero), QStringLiteral("P4"), QStringLiteral("P4A"), {}, {},
                QString::fromLatin1(c.reli), QString::fromLatin1(c.idio2));
    // Estado "F" is not an active enrolment, so this student gets no line.
    student(QStringLiteral("000005"), QStringLiteral("P4"), QStringLiteral("P4A"), {}, {},
            QStringLiteral("01"), QStringLiteral("00"), QStringLiteral("F"));
    // Student 000002 is marked as repeating the year.
    run(db, QStringLiteral("UPDATE historia SET repe = 1 WHERE numero = '000002'"));

    // The course and group, given in lower case, still match "P4" and "P4A".
    const QList<ClassListLine> lines = lineasLista(
        db, {ListMode::PorCursoYGrupo, kYear, QStringLiteral("p4"), QStringLiteral("p4a"), false});
    ASSERT_EQ(lines.size(), cases.size()) << "only active enrolments";
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases.at(i).numero);
        // Lines are numbered from 1 in student-number order.
        EXPECT_EQ(lines.at(i).orden, i + 1);
        EXPECT_EQ(lines.at(i).re, cases.at(i).re);
        EXPECT_EQ(lines.at(i).val, cases.at(i).val);
        EXPECT_EQ(lines.at(i).id, cases.at(i).id);
        // The LCA column is marked on every line here.
        EXPECT_EQ(lines.at(i).lca, mark);
    }
    EXPECT_EQ(lines.at(1).rep, QStringLiteral("(Rep)"));
    // A primary group and course digit give the course's name, while a secondary group gives an
    // empty text.
    EXPECT_EQ(sabercurso(QStringLiteral("P4A"), QStringLiteral("4")), QStringLiteral("4º de Primaria"));
    EXPECT_EQ(sabercurso(QStringLiteral("S1A"), QStringLiteral("3")), QString());

    run(db, QStringLiteral("INSERT INTO vdrcompetecala VALUES ('A', 'Adecuado', 'P', '5', 2, 'S'), "
                           "('I', 'Iniciado', 'P', '5', 1, 'S')"));
    // The scale lists the given law's entries in `orden` order, as "expression:description" joined
    // by an em dash. A law with no entries gives an empty text.
    EXPECT_EQ(escalaCompetencias(db, QStringLiteral("5")), QStringLiteral("I:Iniciado \u2014 A:Adecuado"));
    EXPECT_EQ(escalaCompetencias(db, QStringLiteral("6")), QString());

    const ClassListHeading heading{QStringLiteral("4º de Primaria"), QStringLiteral("P4A"),
                                   QStringLiteral("PRIMERA"), kYear, QStringLiteral("I:Iniciado")};
    // Law "5" lists the competences up to C7, and law "6" adds C8 with its own wording.
    const tz::report::ReportDocument seven = listaCompetencias(lines, heading, QStringLiteral("5"));
    ASSERT_EQ(seven.pageCount(), 1);
    EXPECT_TRUE(seven.pageText(0).contains(QStringLiteral("C7 \u2014 Conciencia y expresiones culturales.")));
    EXPECT_FALSE(seven.pageText(0).contains(QStringLiteral("C8")));
    const tz::report::ReportDocument eight = listaCompetencias(lines, heading, QStringLiteral("6"));
    EXPECT_TRUE(eight.pageText(0).contains(QStringLiteral("C8 - Competencia en conciencia")));
    // With the flag set, the areas list has an observations column, and the mark shows in the
    // cells that do not apply.
    const tz::report::ReportDocument areas = listaAreas(lines, heading, true);
    ASSERT_EQ(areas.pageCount(), 1);
    EXPECT_TRUE(areas.pageText(0).contains(QStringLiteral("Observaciones")));
    EXPECT_TRUE(areas.pageText(0).contains(mark));
}

// Each of the three report kinds is built with and without a comparison evaluation, and each has
// to fit the single student on one page.
TEST(SheetReports, PrintTheStudentsWithTheCoursesSubjects) {
    QList<StudentGrades> students{
        pupil(QStringLiteral("000001"),
              {{QStringLiteral("CN"), QStringLiteral("IN")}, {QStringLiteral("MA"), QStringLiteral("SB")}})};
    const QList<SheetRow> rows = calculaSabana(students, 1, QStringLiteral("6"), {});
    for (const SheetReport kind : {SheetReport::Notas, SheetReport::Sombra, SheetReport::Observaciones}) {
        for (const bool comparativa : {false, true}) {
            SCOPED_TRACE(plantillaInforme(kind, comparativa).toStdString());
            const SheetReportValues values{kYear,
                                           QStringLiteral("S2A"),
                                           QStringLiteral("S2"),
                                           QStringLiteral("2"),
                                           comparativa ? QStringLiteral("1") : QString(),
                                           1.5};
            const tz::report::ReportDocument document = informeSabana(kind, rows, values);
            ASSERT_EQ(document.pageCount(), 1);
            const QString text = document.pageText(0);
            EXPECT_TRUE(text.contains(QStringLiteral("Alumno 000001"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Medias, % aprobados")));
            // The subject heading "F & Q" is checked only outside the observations report.
            if (kind != SheetReport::Observaciones) {
                EXPECT_TRUE(text.contains(QStringLiteral("F & Q")));
            }
        }
    }
    // A numeric grade reads as its number, and anything else reads as 0.
    EXPECT_EQ(convierte(QStringLiteral("7")), 7);
    EXPECT_EQ(convierte(QStringLiteral("NP")), 0);
}
