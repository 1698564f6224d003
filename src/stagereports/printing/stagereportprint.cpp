/*
 * Prints end-of-cycle or end-of-stage reports for a list of students into one document. run()
 * handles one student at a time: beginStudent() and gatherStudent() fill the group database's work
 * tables, the grade history is read, and a student without one is skipped. For every other
 * student, studentReport() reads the work rows back into report datasets and prepares the report
 * into the run's document. WorkTablesCleared holds the gathering by reference and empties the work
 * tables when run() returns or throws.
 */
#include "stagereportprint.h"

#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"
#include "stagereports/printing/stagereportgathering.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace tz::stagereports {

using namespace Qt::StringLiterals;

namespace {

// Empties the work tables when a run ends, also when it ends with an error.
class WorkTablesCleared {
public:
    // The referenced gathering must outlive the guard; run() declares the gathering first, so the
    // guard is destroyed before it.
    explicit WorkTablesCleared(StageReportGathering& gathering) : m_gathering(gathering) {}
    // Only tz::Error is caught, so a failing cleanup during unwinding from another error does not
    // terminate the program. Any other exception thrown from here still would.
    ~WorkTablesCleared() {
        try {
            m_gathering.DC_vacios();
            m_gathering.emptyWorkTables();
        } catch (const tz::Error&) {
            // The next run empties them before its first student.
        }
    }
    // Not copyable, so the cleanup runs exactly once per guard.
    WorkTablesCleared(const WorkTablesCleared&) = delete;
    WorkTablesCleared& operator=(const WorkTablesCleared&) = delete;

private:
    StageReportGathering& m_gathering;
};

tz::report::RowSet rowsOf(const QSqlDatabase& db, const QString& sql, const QVariantList& values) {
    return tz::report::RowSet::fromSql(db, sql, values);
}

} // namespace

StageReportPrint::StageReportPrint(QSqlDatabase school, QSqlDatabase group, StageReportRequest request)
    : m_school(std::move(school)), m_group(std::move(group)), m_request(std::move(request)) {}

// The list is built once on first call and returned by reference, so its order fixes which title
// each competence row gets.
const QStringList& StageReportPrint::competenceTitles() {
    static const QStringList titles{
        u"1. COMPETENCIA EN COMUNICACIÓN LINGÜÍSTICA"_s,
        u"2. COMPETENCIA PLURILINGÜE"_s,
        u"3. COMPETENCIA MATEMÁTICA Y COMPETENCIA EN CIENCIA, TECNOLOGÍA E INGENIERÍA"_s,
        u"4. COMPETENCIA DIGITAL"_s,
        u"5. COMPETENCIA PERSONAL, SOCIAL Y DE APRENDER A APRENDER"_s,
        u"6. COMPETENCIA CIUDADANA"_s,
        u"7. COMPETENCIA EMPRENDEDORA"_s,
        u"8. COMPETENCIA EN CONCIENCIA Y EXPRESIÓN CULTURALES"_s};
    return titles;
}

// Any course other than "P2" or "P4" gets the third-cycle headings, including an empty or unknown
// code.
QStringList StageReportPrint::cycleHeadings(const QString& course) {
    if (course == u"P2")
        return {u"PRIMER CICLO"_s, u"1er CURSO"_s, u"2º CURSO"_s};
    if (course == u"P4")
        return {u"SEGUNDO CICLO"_s, u"3er CURSO"_s, u"4º CURSO"_s};
    return {u"TERCER CICLO"_s, u"5º CURSO"_s, u"6º CURSO"_s};
}

tz::report::Report StageReportPrint::studentReport(const StageReportGathering& gathering,
                                                   const QList<GradeHistoryRow>& history) const {
    const QString numero = gathering.numero();
    const QString year = m_request.startYear();

    // The main section prints from the student's first work row; the course row's own text of
    // other relevant aspects travels with it. The row numbers are texts that grow a third digit in
    // long runs, so they sort as numbers.
    QSqlQuery work = db::run(
        m_group, u"SELECT * FROM \"GLOBAL\" WHERE NUMERO = ? ORDER BY CAST(ORDEN AS INTEGER)"_s, {numero});
    const QSqlRecord record = work.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns << record.fieldName(i);
    tz::report::RowSet first(columns);
    // One list per competence, holding that competence's cell from each work row in ORDEN order.
    // For example, a stage report with rows P1 to P4, previous and current gives six entries per
    // list.
    std::array<QStringList, 8> cells;
    QVariantList firstValues;
    QVariant evainfor;
    while (work.next()) {
        // Only the first row, the lowest ORDEN, supplies the main section's values; later rows
        // contribute only their C1 to C8 cells and EVAINFOR.
        if (firstValues.isEmpty()) {
            for (int i = 0; i < record.count(); ++i) {
                QVariant value = work.value(i);
                // Dates are kept as ISO text; the report prints them as dates.
                if (record.fieldName(i).compare(u"f_naci"_s, Qt::CaseInsensitive) == 0 && !value.isNull())
                    value = QDate::fromString(value.toString().left(10), Qt::ISODate);
                firstValues << value;
            }
        }
        for (int c = 0; c < 8; ++c)
            cells[size_t(c)] << work.value(u"C"_s + QString::number(c + 1)).toString();
        // If several rows match the requested course, the last one wins. If none matches, EVAINFOR
        // stays null and overwrites the first row's value.
        if (work.value(u"CURSO"_s).toString() == m_request.course)
            evainfor = work.value(u"EVAINFOR"_s);
    }
    // With no work rows for the student, the main dataset stays without rows.
    if (!firstValues.isEmpty()) {
        for (int i = 0; i < columns.size(); ++i)
            if (columns.at(i).compare(u"EVAINFOR"_s, Qt::CaseInsensitive) == 0)
                firstValues[i] = evainfor;
        first.addRow(firstValues);
    }

    // The eight competences, each with one grade cell per work row in course order and its text.
    tz::report::RowSet competences({u"numero"_s, u"titulo"_s, u"nota1"_s, u"nota2"_s, u"nota3"_s, u"nota4"_s,
                                    u"nota5"_s, u"nota6"_s, u"texto"_s});
    for (int c = 0; c < 8; ++c) {
        QVariantList values{numero, competenceTitles().at(c)};
        for (int i = 0; i < 6; ++i)
            values << cells[size_t(c)].value(i);
        // A memo variable the gathering does not know becomes a null text.
        values << gathering.variable(u"memo"_s + QString::number(c + 1)).value_or(QVariant());
        competences.addRow(values);
    }

    tz::report::Report report(tz::report::templatePath(m_request.templateName()));
    report.setDataset(u"FrxGlobal1"_s, first);
    // The same row for the sections that print after the details.
    report.setDataset(u"frxcierre"_s, first);
    report.setDataset(u"frxcompetencias"_s, competences);
    report.setDataset(u"frxDBbilin1"_s,
                      rowsOf(m_group, u"SELECT * FROM BILIN WHERE NUMERO = ? ORDER BY ORDEN"_s, {numero}));
    report.setDataset(u"frxDBPropu1"_s,
                      rowsOf(m_group, u"SELECT NUMERO, propu FROM GLOBALPROP WHERE NUMERO = ?"_s, {numero}));
    report.setDataset(u"frxDBcurrimedi1"_s,
                      rowsOf(m_group,
                             u"SELECT anno, numero, tipo, cursos, observa, numedi FROM medidasyorga "
                             "WHERE numero = ? AND anno = ? ORDER BY numedi"_s,
                             {numero, year}));
    report.setDataset(u"frxcertilomce1"_s, GradeHistory::rowSet(history));
    const QStringList headings = cycleHeadings(m_request.course);
    report.setVariable(u"ciclo"_s, headings.at(0));
    report.setVariable(u"curso1"_s, headings.at(1));
    report.setVariable(u"curso2"_s, headings.at(2));
    report.setVariable(u"cursoinforme"_s, m_request.course);
    // A copy of the variables: the handler outlives this student's gathering.
    QHash<QString, QVariant> variables;
    // The names are lower-case because the handler lowers the requested name before looking it up.
    // Any name not in this list yields no value.
    for (const char* name :
         {"anx",      "fecha1", "fecha2",  "cendeno",      "cencodi",   "centipo", "cenloca",
          "cenprovi", "cencp",  "cendomi", "centel",       "tutor_cab", "tutor",   "jefe_cab",
          "jefe",     "memo1",  "memo2",   "memo3",        "memo4",     "memo5",   "memo6",
          "memo7",    "memo8",  "optast",  "escalacompete"}) {
        const QString key = QString::fromLatin1(name);
        variables.insert(key, gathering.variable(key).value_or(QVariant()));
    }
    // The copy is captured by value, so the report can still resolve these names after the
    // gathering moves on to the next student.
    report.setVariableHandler([variables](const QString& name) -> std::optional<QVariant> {
        const auto it = variables.constFind(name.toLower());
        if (it == variables.cend())
            return std::nullopt;
        return *it;
    });
    return report;
}

StageReportRun StageReportPrint::run(const QList<StageStudent>& students) {
    StageReportRun result;
    // The guard must be declared after the gathering so that it is destroyed while the gathering
    // still exists.
    StageReportGathering gathering(m_school, m_group, m_request);
    WorkTablesCleared cleared(gathering);
    GradeHistory history(m_school);
    // k counts every student, skipped ones included, so each student's work rows get their own
    // ORDEN values.
    int k = 0;
    for (const StageStudent& student : students) {
        ++k;
        // Never committed: what the student's gathering wrote goes when the report is prepared.
        db::Transaction transaction(m_group);
        gathering.beginStudent(student.numero, student.alu, k);
        gathering.gatherStudent();
        // The history is read only after gathering, so a skipped student's gathering work has
        // still been done and is dropped with the transaction.
        const std::optional<QList<GradeHistoryRow>> grades = history.LOMCEPrimaria(student.numero);
        if (!grades) {
            result.skipped << student.alu;
            continue;
        }
        tz::report::Report report = studentReport(gathering, *grades);
        // Each prepared report is appended to the same document; printed counts only these
        // reports.
        report.prepareInto(result.document);
        ++result.printed;
    }
    return result;
}

} // namespace tz::stagereports
