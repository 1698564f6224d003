// The observation codes of a primary group on a real SQLite school database: giving and erasing codes
// in the grid, what a load lists, when tutor mode refuses a group, what a save writes into `eval`,
// the file a save sends after merging another teacher's copy, and the observation listing.
#include "data/schooltables.h"
#include "evaluation/common/gradegridmodel.h"
#include "evaluation/common/groupgradefile.h"
#include "evaluation/common/observationcodes.h"
#include "evaluation/primary/primaryobservations.h"
#include "platform/db/database.h"
#include "platform/report/exportformat.h"
#include "platform/report/reportdocument.h"
#include "platform/sys/files.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using tz::evaluation::GradeGridModel;
using tz::evaluation::GridRow;
using tz::evaluation::GroupGradeFile;
using tz::evaluation::GroupSelection;
using tz::evaluation::primary::PrimaryObservations;
namespace observationcodes = tz::evaluation::observationcodes;

namespace {

// The centre code given to every store; a save writes it into the `codigo` column of the rows it
// creates.
const QString kCentre = QStringLiteral("99000001");
// The fields run year, group, course, evaluation, as the "F" selection built from it further down
// shows: 2026/2027, P3A, P3, evaluation 2.
const GroupSelection kSelection{QStringLiteral("2026/2027"), QStringLiteral("P3A"), QStringLiteral("P3"),
                                QStringLiteral("2")};

// A grid of one student holding `codes`.
void holding(GradeGridModel& grid, const QStringList& codes) {
    // The first four editable fields are the four code places. `codes.value(i)` gives an empty
    // string past the end of the list, so a shorter list leaves the rest of the places empty.
    grid.setColumns(PrimaryObservations::columns());
    grid.setEditableFields(PrimaryObservations::fields());
    GridRow row{QStringLiteral("000101"), QStringLiteral("Ruiz Gil, Ana"), {}};
    for (int i = 0; i < 4; ++i)
        row.values.insert(PrimaryObservations::fields().at(i), codes.value(i));
    grid.setRows({row});
}

// Reads row 0 only, the single row `holding` builds.
QStringList codesOf(const GradeGridModel& grid) {
    return observationcodes::codes(grid, 0, PrimaryObservations::fields());
}

// Each test gets a fresh in-memory SQLite database holding just the five tables the store and the
// listing touch.
class ObservationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The connection name is opened here and closed under the same name in TearDown.
        db = tz::db::openInMemory(QStringLiteral("observaciones"));
        for (const char* table : {"eval", "historia", "alumnos", "claves", "vdrobserva"})
            tz::db::createTable(db, QString::fromLatin1(table), tz::data::layout(QString::fromLatin1(table)));
    }
    void TearDown() override {
        // Clearing the fixture's handle before closing the named connection leaves no copy of it
        // in use while it closes.
        db = {};
        tz::db::close(QStringLiteral("observaciones"));
    }

    // By default the pupil is active (estado "A") in P3 of P3A for the selected year, always at
    // stage 'P'. The second surname and given name are fixed, so a load shows for example "Álvarez
    // Gil, Ana".
    void student(const QString& numero, const QString& ape1, const QString& estado = QStringLiteral("A"),
                 const QString& curso = QStringLiteral("P3"), const QString& grupo = QStringLiteral("P3A")) {
        tz::db::run(db, QStringLiteral("INSERT INTO alumnos (numero, ape1, ape2, nomb) VALUES (?, ?, ?, ?)"),
                    {numero, ape1, QStringLiteral("Gil"), QStringLiteral("Ana")});
        tz::db::run(db,
                    QStringLiteral("INSERT INTO historia (numero, anno, etapa, curso, grupo, estado) "
                                   "VALUES (?, ?, 'P', ?, ?, ?)"),
                    {numero, kSelection.anno, curso, grupo, estado});
    }
    // Upserts the row keyed by student, year, course and evaluation of the selection. `values`
    // holds only the other columns.
    void evalRow(const QString& numero, const QVariantMap& values) {
        tz::db::upsert(db, QStringLiteral("eval"),
                       {{QStringLiteral("numero"), numero},
                        {QStringLiteral("anno"), kSelection.anno},
                        {QStringLiteral("curso"), kSelection.curso},
                        {QStringLiteral("n_eval"), kSelection.nEval}},
                       values);
    }
    // `column` is spliced into the SQL. coalesce turns NULL into "", so an unwritten column reads
    // empty. "<sin fila>" tells a missing row apart from an empty column.
    QString evalOf(const QString& numero, const char* column) {
        QSqlQuery q = tz::db::run(db,
                                  QStringLiteral("SELECT coalesce(%1, '') FROM eval WHERE numero = ? AND "
                                                 "anno = ? AND curso = ? AND n_eval = ?")
                                      .arg(QString::fromLatin1(column)),
                                  {numero, kSelection.anno, kSelection.curso, kSelection.nEval});
        return q.next() ? q.value(0).toString() : QStringLiteral("<sin fila>");
    }
    // The key that hayCalificaciones reads to decide on tutor mode.
    void cliente(const QString& valor) {
        tz::db::run(db, QStringLiteral("INSERT INTO claves (clave, valor) VALUES ('CLIENTE', ?)"), {valor});
    }

    // A new store on every call, so no state carries over between a load and a save.
    PrimaryObservations store() const { return PrimaryObservations(db, kSelection, kCentre); }

    QSqlDatabase db;
};

} // namespace

// Each case starts from `before` and offers `chosen`. An accepted list fills the places from the
// first and empties the rest, so "03","11" over four codes leaves two empty places. Five codes or
// none are refused: the function returns false and the row and modified flag stay as they were.
TEST(ObservationCodes, AssigningReplacesAllFourPlaces) {
    struct Case {
        const char* what;
        QStringList before, chosen, after;
        bool accepted;
    };
    // Four codes, so the refused cases can show that nothing changed.
    const QStringList full{"01", "02", "05", "07"};
    for (const Case& c :
         QList<Case>{{"two over four", full, {"03", "11"}, {"03", "11", "", ""}, true},
                     {"four", {"", "", "", ""}, {"01", "02", "03", "04"}, {"01", "02", "03", "04"}, true},
                     {"five refused", full, {"01", "02", "03", "04", "05"}, full, false},
                     {"none refused", full, {}, full, false}}) {
        SCOPED_TRACE(c.what);
        GradeGridModel grid;
        holding(grid, c.before);
        EXPECT_EQ(observationcodes::assign(grid, 0, PrimaryObservations::fields(), c.chosen), c.accepted);
        EXPECT_EQ(codesOf(grid), c.after);
        EXPECT_EQ(grid.isModified(), c.accepted);
    }
}

TEST(ObservationCodes, ErasingClosesTheGap) {
    struct Case {
        QStringList before;
        int place;
        QStringList after;
    };
    // Places count from 1. Erasing place 2 of A,B,C,D moves C and D up, giving A,C,D,"". Places 0
    // and 5 fall outside and change nothing, leaving the grid unmodified.
    for (const Case& c : QList<Case>{{{"A", "B", "C", ""}, 1, {"B", "C", "", ""}},
                                     {{"A", "B", "C", "D"}, 2, {"A", "C", "D", ""}},
                                     {{"A", "B", "C", "D"}, 3, {"A", "B", "D", ""}},
                                     {{"A", "B", "C", "D"}, 4, {"A", "B", "C", ""}},
                                     {{"A", "B", "", ""}, 0, {"A", "B", "", ""}},
                                     {{"A", "B", "", ""}, 5, {"A", "B", "", ""}}}) {
        SCOPED_TRACE(c.place);
        GradeGridModel grid;
        holding(grid, c.before);
        observationcodes::remove(grid, 0, PrimaryObservations::fields(), c.place);
        EXPECT_EQ(codesOf(grid), c.after);
        // An erasure is unsaved work, as an assignment is.
        EXPECT_EQ(grid.isModified(), c.after != c.before);
    }
}

// Every student of the group and course but those moved or gone, with or without a row for the
// evaluation; the codes of the row of the student's own course.
TEST_F(ObservationsTest, TheLoadListsTheGroupsStudents) {
    // Of the six pupils only three are expected: the two active ones and the finalised one (F).
    student(QStringLiteral("000101"), QStringLiteral("Zamora"));
    student(QStringLiteral("000102"), QStringLiteral("Álvarez"));
    // The transferred (T) and "O" pupils are left out of the load.
    student(QStringLiteral("000103"), QStringLiteral("Trasladado"), QStringLiteral("T"));
    student(QStringLiteral("000104"), QStringLiteral("Otro"), QStringLiteral("O"));
    student(QStringLiteral("000105"), QStringLiteral("Finalizado"), QStringLiteral("F"));
    // Same group but course P4, so a P3 load leaves this pupil out.
    student(QStringLiteral("000106"), QStringLiteral("Cuarto"), QStringLiteral("A"), QStringLiteral("P4"));
    // Only Zamora has an eval row. The others are still listed, with empty codes.
    evalRow(QStringLiteral("000101"), {{"loo", "03"}, {"lom", "11"}, {"lvo", "07"}, {"lvm", "12"}});

    GradeGridModel grid;
    grid.setColumns(PrimaryObservations::columns());
    // ByName orders the rows by the composed name: Álvarez, Finalizado, Zamora.
    grid.setRows(store().Cargardatos(), GradeGridModel::RowOrder::ByName);
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.rowAt(0).name, QStringLiteral("Álvarez Gil, Ana"));
    EXPECT_EQ(grid.rowAt(1).key, QStringLiteral("000105"));
    // Looked up by key because the sort decides Zamora's index.
    const int zamora = grid.rowOf(QStringLiteral("000101"));
    EXPECT_EQ(observationcodes::codes(grid, zamora, PrimaryObservations::fields()),
              (QStringList{"03", "11", "07", "12"}));
    // Row 0 is Álvarez, who has no eval row.
    EXPECT_EQ(observationcodes::codes(grid, 0, PrimaryObservations::fields()), (QStringList{"", "", "", ""}));
}

// In tutor mode ("CLIENTE" present and not "1") a group loads only with grades of the evaluation.
TEST_F(ObservationsTest, TutorModeWaitsForTheGrades) {
    student(QStringLiteral("000101"), QStringLiteral("Ruiz"));
    struct Case {
        const char* what;
        QString cliente; // empty: no row
        bool graded;
        bool loads;
    };
    // CLIENTE missing or "1" loads whatever the grades. "0" loads only once an eval row of the
    // selection exists.
    for (const Case& c : QList<Case>{{"no key", "", false, true},
                                     {"per-subject mode", "1", false, true},
                                     {"tutor mode without grades", "0", false, false},
                                     {"tutor mode with grades", "0", true, true}}) {
        SCOPED_TRACE(c.what);
        // Both tables are emptied each round, so one case's key or grades never reach the next.
        tz::db::run(db, QStringLiteral("DELETE FROM claves"));
        tz::db::run(db, QStringLiteral("DELETE FROM eval"));
        if (!c.cliente.isEmpty())
            cliente(c.cliente);
        if (c.graded)
            evalRow(QStringLiteral("000101"), {{"cno", "SB"}});
        EXPECT_EQ(store().hayCalificaciones(), c.loads);
    }
}

// The codes go into each student's row: a missing one is made with the centre, stage and date; an
// existing one keeps its other columns, and its date when it has one.
TEST_F(ObservationsTest, SavingWritesTheCodesIntoEachRow) {
    student(QStringLiteral("000101"), QStringLiteral("Ruiz"));
    student(QStringLiteral("000102"), QStringLiteral("Sanz"));
    student(QStringLiteral("000103"), QStringLiteral("Toro"));
    // An existing row with other grades, its own date and an old code in the first place.
    evalRow(QStringLiteral("000101"),
            {{"cno", "SB"}, {"efo", "NT"}, {"f_eval", "2027-03-20"}, {"loo", "09"}});
    // A row with a grade but no date.
    evalRow(QStringLiteral("000102"), {{"cno", "BI"}});

    GradeGridModel grid;
    grid.setColumns(PrimaryObservations::columns());
    grid.setEditableFields(PrimaryObservations::fields());
    grid.setRows(store().Cargardatos());
    // Two codes over the old "09": the save must write the first two places and empty the other
    // two.
    observationcodes::assign(grid, grid.rowOf(QStringLiteral("000101")), PrimaryObservations::fields(),
                             {QStringLiteral("03"), QStringLiteral("11")});
    observationcodes::assign(
        grid, grid.rowOf(QStringLiteral("000103")), PrimaryObservations::fields(),
        {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("04"), QStringLiteral("05")});
    // The return value is 3 here, one per student. That includes 000102, whose codes the grid
    // never changed.
    EXPECT_EQ(store().grabar(grid, QDate(2027, 3, 25)), 3);

    EXPECT_EQ(evalOf(QStringLiteral("000101"), "loo"), QStringLiteral("03"));
    EXPECT_EQ(evalOf(QStringLiteral("000101"), "lom"), QStringLiteral("11"));
    // Emptied by the assignment of two codes.
    EXPECT_EQ(evalOf(QStringLiteral("000101"), "lvo"), QString());
    EXPECT_EQ(evalOf(QStringLiteral("000101"), "efo"), QStringLiteral("NT"));
    // The row's own date survives the save date of 25 March.
    EXPECT_EQ(evalOf(QStringLiteral("000101"), "f_eval"), QStringLiteral("2027-03-20"));
    EXPECT_EQ(evalOf(QStringLiteral("000102"), "cno"), QStringLiteral("BI"));
    // No date before, so the row takes the save's date.
    EXPECT_EQ(evalOf(QStringLiteral("000102"), "f_eval"), QStringLiteral("2027-03-25"));
    EXPECT_EQ(evalOf(QStringLiteral("000103"), "lvm"), QStringLiteral("05"));
    // 000103 had no eval row. The save creates it with the centre, stage P and the save date.
    EXPECT_EQ(evalOf(QStringLiteral("000103"), "codigo"), kCentre);
    EXPECT_EQ(evalOf(QStringLiteral("000103"), "etapa"), QStringLiteral("P"));
    EXPECT_EQ(evalOf(QStringLiteral("000103"), "f_eval"), QStringLiteral("2027-03-25"));
}

// The steps of a save after another teacher sent the group's file: the server copy's grades and the
// tutor's promotion travel on, only the four codes come from the grid, and a finalised student's row
// stays out of the file.
TEST_F(ObservationsTest, ASaveSendsOnlyItsOwnColumnsOverTheServerCopy) {
    // The same group and course in the final evaluation.
    const GroupSelection final{kSelection.anno, kSelection.grupo, kSelection.curso, QStringLiteral("F")};
    student(QStringLiteral("000101"), QStringLiteral("Ruiz"));
    // Finalised, so loaded into the grid yet kept out of the file.
    student(QStringLiteral("000102"), QStringLiteral("Finalizado"), QStringLiteral("F"));
    // Builds one record of kFields values: centre, student, stage, year, course and evaluation
    // first, then the given values by index. Every value ends in ';', the line ends in CR LF, and
    // the text is encoded as Latin-1.
    const auto line = [&](const QString& numero, const QMap<int, QString>& values) {
        QStringList fields(GroupGradeFile::kFields);
        fields[0] = kCentre;
        fields[1] = numero;
        fields[2] = QStringLiteral("P");
        fields[3] = final.anno;
        fields[4] = final.curso;
        fields[5] = final.nEval;
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            fields[it.key()] = it.value();
        return (fields.join(u';') + QStringLiteral(";\r\n")).toLatin1();
    };
    const QStringList& names = GroupGradeFile::fieldNames();
    // Indexes come from the field names, so the test holds whatever the file's column order.
    const int efo = int(names.indexOf(QStringLiteral("EFO")));
    const int loo = int(names.indexOf(QStringLiteral("LOO")));
    const int promotion = int(names.indexOf(QStringLiteral("DEC_PRM")));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copia.csv"));
    // The copy the load merged: the tutor's grades and promotion, an old code.
    tz::sys::writeFileAtomically(
        path, line(QStringLiteral("000101"), {{efo, "BI"}, {loo, "09"}, {promotion, "NP"}}));
    const PrimaryObservations observations(db, final, kCentre);
    // Runs before Cargardatos, so the copy's values are in the database when the grid is built.
    observations.actualizanotas(path);

    GradeGridModel grid;
    grid.setColumns(PrimaryObservations::columns());
    grid.setEditableFields(PrimaryObservations::fields());
    grid.setRows(observations.Cargardatos());
    ASSERT_EQ(grid.rowCount(), 2);
    // Both rows get the single code "03" in place of the old "09". The finalised student's row is
    // changed too, to show it still stays out of the file.
    for (int row = 0; row < 2; ++row)
        observationcodes::assign(grid, row, PrimaryObservations::fields(), {QStringLiteral("03")});

    // Meanwhile the physical education teacher sent EF "SB" (and the old code, unchanged).
    tz::sys::writeFileAtomically(
        path,
        line(QStringLiteral("000101"), {{efo, "SB"}, {loo, "09"}, {promotion, "NP"}}) + "unreadable;\r\n");
    // The steps run one at a time in order: merge the server copy, read what it could not parse,
    // write the grid's own work, write the file.
    const tz::evaluation::ExchangeSave::Steps steps = observations.saveSteps(grid, path, QDate(2027, 6, 20));
    steps.mergeServerCopy();
    const QList<QByteArray> unread = steps.unreadLines();
    steps.writeOwnWork();
    // 1 is the count of lines written, 000101's alone.
    EXPECT_EQ(steps.writeFile(), 1) << "the finalised student's row stays out";
    EXPECT_EQ(unread, QList<QByteArray>{"unreadable;"});

    const GroupGradeFile::Contents sent = GroupGradeFile::read(path);
    ASSERT_EQ(sent.lines.size(), 1);
    const QStringList& values = sent.lines.first().values;
    // "SB" from the newer server copy, not the "BI" of the first copy.
    EXPECT_EQ(values.at(efo), QStringLiteral("SB"));
    // The code comes from the grid ("03"), not the copy's "09".
    EXPECT_EQ(values.at(loo), QStringLiteral("03"));
    EXPECT_EQ(values.at(promotion), QStringLiteral("NP")) << "the tutor's promotion travels on";
}

TEST_F(ObservationsTest, TheListingShowsTheTextsOfEachStudentsCodes) {
    // Three texts; "07" is not among the student's codes, so its text must not appear.
    for (const auto& [codigo, texto, tipo] :
         QList<std::tuple<QString, QString, QString>>{{"03", "Debe mejorar la atención.", "A"},
                                                      {"11", "Se expresa con claridad.", "A"},
                                                      {"07", "Se relaciona bien.", "C"}})
        tz::db::run(db, QStringLiteral("INSERT INTO vdrobserva (codigo, texto, tipo) VALUES (?, ?, ?)"),
                    {codigo, texto, tipo});
    GradeGridModel grid;
    // The student holds "11" before "03"; places three and four are empty.
    holding(grid, {QStringLiteral("11"), QStringLiteral("03"), QString(), QString()});
    // The values run group, course, year, evaluation and the signature line, and the header joins
    // the first two as "P3A-P3".
    const tz::report::ReportDocument document = tz::evaluation::primary::listadoObservaciones(
        db, grid,
        {QStringLiteral("P3A"), QStringLiteral("P3"), kSelection.anno, QStringLiteral("2"),
         QStringLiteral("Tutor autorizado: Ana Ruiz")});
    // One student with two codes fits on one page.
    ASSERT_EQ(document.pageCount(), 1);
    const QString text = document.pageText(0);
    for (const char* expected : {"LISTADO DE OBSERVACIONES DEL GRUPO", "P3A-P3", "Evaluación:", "2026/2027",
                                 "Curso académico:", "Ruiz Gil, Ana", "Tutor autorizado: Ana Ruiz"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // In the student's order of codes.
    EXPECT_LT(text.indexOf(QStringLiteral("Se expresa con claridad.")),
              text.indexOf(QStringLiteral("Debe mejorar la atención.")));
    // Only the codes the student holds are listed.
    EXPECT_FALSE(text.contains(QStringLiteral("Se relaciona bien.")));

    QTemporaryDir dir;
    // Each format must start with its own signature. Only the RTF's bytes are also searched for
    // the title.
    for (const auto format : {tz::report::ExportFormat::Pdf, tz::report::ExportFormat::Rtf}) {
        const QString path = dir.filePath(QStringLiteral("listado.") + tz::report::suffix(format));
        tz::report::exportDocument(document, format, path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(format == tz::report::ExportFormat::Pdf ? "%PDF-" : "{\\rtf"));
        if (format == tz::report::ExportFormat::Rtf) {
            EXPECT_TRUE(bytes.contains("LISTADO DE OBSERVACIONES DEL GRUPO"));
        }
    }
}
