/*
 * Prepares the printed absence listings and the monthly collection sheets. prepare(Kind) picks a
 * template and header, reads `trabajo.regausal` through grouped (counts per student, justification
 * and period) and datedRows (one row per absence), reshapes the rows under the dataset names the
 * template expects, and returns nullopt when there is nothing to print. prepare(Sheet) lists the
 * group's students and, for the selected group's sheet, fills one variable per day column of the
 * month.
 */
#include "absencelistings.h"

#include "data/rutinas.h"
#include "evaluation/absences/absencecalendar.h"
#include "evaluation/absences/groupstudents.h"
#include "platform/db/database.h"
#include "platform/report/report.h"
#include "platform/report/reportevent.h"
#include "platform/report/rowset.h"
#include "platform/report/templatelocator.h"
#include "platform/sys/error.h"

#include <QDate>
#include <QSqlQuery>

namespace tz::evaluation {

using report::RowSet;
using Kind = AbsenceListings::Kind;

namespace {

// "R" and any unknown code give an empty text.
QString duration(const QString& sesion) {
    if (sesion == u"1")
        return QStringLiteral("Día completo");
    if (sesion == u"2")
        return QStringLiteral("Medio día (M)");
    if (sesion == u"3")
        return QStringLiteral("Medio día (T)");
    return {};
}

QString yesNo(bool justified) {
    return justified ? QStringLiteral("SÍ") : QStringLiteral("NO");
}

// A zero count prints as a blank cell.
QString countText(int count) {
    return count ? QString::number(count) : QString();
}

// The four kinds restricted to the selected month.
bool ofMonth(Kind kind) {
    return kind == Kind::GroupMonthTotals || kind == Kind::GroupMonthDates ||
           kind == Kind::NotJustifiedMonthDates || kind == Kind::NotJustifiedMonthTotals;
}

// The four kinds limited to absences with justifi = 0, across every group.
bool notJustified(Kind kind) {
    return kind == Kind::NotJustifiedYearDates || kind == Kind::NotJustifiedMonthDates ||
           kind == Kind::NotJustifiedYearTotals || kind == Kind::NotJustifiedMonthTotals;
}

// One row per student, justification and period with the count `fa`. A student is joined through
// the enrolment of the school year that is not "T" or "O".
struct Grouped {
    QString numero;
    bool justificada;
    QString sesion;
    QString ape1, ape2, nomb, curso, grupo;
    int fa;
};

// The column layout shared by totalsPerStudent and datedRows; datedRows puts the day in "alu",
// "SÍ"/"NO" in "curso" and the duration in "sesion".
const QStringList kCds99 = {QStringLiteral("orden"),  QStringLiteral("alu"),    QStringLiteral("curso"),
                            QStringLiteral("j1"),     QStringLiteral("j2"),     QStringLiteral("j3"),
                            QStringLiteral("n1"),     QStringLiteral("n2"),     QStringLiteral("n3"),
                            QStringLiteral("sesion"), QStringLiteral("numero"), QStringLiteral("observa")};

} // namespace

AbsenceListings::AbsenceListings(QSqlDatabase db, Selection selection)
    : m_db(std::move(db)), m_selection(std::move(selection)) {}

// Both not-justified totals kinds fall through to the frxyyy template.
QString AbsenceListings::templateName(Kind kind) {
    switch (kind) {
    case Kind::GroupYearTotals:
    case Kind::GroupMonthTotals:
        return QStringLiteral("absences/frxfalgrutot");
    case Kind::GroupYearDates:
    case Kind::GroupMonthDates:
        return QStringLiteral("absences/frxxx");
    case Kind::Student:
        return QStringLiteral("absences/frxfalalu");
    case Kind::NotJustifiedYearDates:
    case Kind::NotJustifiedMonthDates:
        return QStringLiteral("absences/frxfalno");
    case Kind::NotJustifiedYearTotals:
    case Kind::NotJustifiedMonthTotals:
        break;
    }
    return QStringLiteral("absences/frxyyy");
}

QString AbsenceListings::templateName(Sheet sheet) {
    return sheet == Sheet::School ? QStringLiteral("absences/frxcontrol")
                                  : QStringLiteral("absences/frxcontrol2");
}

QString AbsenceListings::header(Kind kind) const {
    const QString month = rutinas::nombreMes(m_selection.month);
    const QString& group = m_selection.group;
    switch (kind) {
    case Kind::GroupYearTotals:
        return QStringLiteral("TOTAL  DE  FALTAS  DE  ASISTENCIA  DEL  GRUPO  ") + group;
    case Kind::GroupMonthTotals:
        return QStringLiteral("FALTAS  DE  ASISTENCIA  EN  EL  MES  DE  ") + month +
               QStringLiteral(" DEL  GRUPO  ") + group;
    case Kind::GroupYearDates:
        return QStringLiteral("FALTAS  DE  ASISTENCIA  DEL  GRUPO  ") + group;
    case Kind::GroupMonthDates:
        return QStringLiteral("FALTAS  DE  ASISTENCIA  EN  EL  MES  DE  ") + month +
               QStringLiteral("  DEL  GRUPO  ") + group;
    case Kind::Student:
        return QStringLiteral("Faltas del alumno/a  ") + m_selection.alumno;
    case Kind::NotJustifiedYearDates:
    case Kind::NotJustifiedYearTotals:
        return QStringLiteral("FALTAS NO JUSTIFICADAS EN EL CURSO");
    case Kind::NotJustifiedMonthDates:
    case Kind::NotJustifiedMonthTotals:
        break;
    }
    // Both not-justified month kinds fall through to this header.
    return QStringLiteral("FALTAS NO JUSTIFICADAS EN EL MES DE ") + month;
}

QString AbsenceListings::tutor() const {
    // grupos is keyed by the first four characters of the school year: "2026/2027" looks up
    // "2026"; no row gives an empty tutor.
    QSqlQuery q = db::run(m_db, QStringLiteral("SELECT xtutor FROM grupos WHERE clave = ? AND anno = ?"),
                          {m_selection.group, m_selection.anno.left(4)});
    return q.next() ? q.value(0).toString().trimmed() : QString();
}

namespace {

// The bounds of the month in the school year, as dates.
std::pair<QDate, QDate> monthBounds(const QString& anno, int month) {
    // For "2026/2027" and month 2 the bounds are 1/2/2027 and 1/3/2027, used as a half-open range.
    const QDate first(AbsenceCalendar::yearOf(anno, month), month, 1);
    return {first, first.addMonths(1)};
}

QList<Grouped> grouped(const QSqlDatabase& db, const AbsenceListings::Selection& s, Kind kind) {
    QString sql = QStringLiteral(
        "SELECT r.numero, r.justifi, r.sesion, a.ape1, a.ape2, a.nomb, h.curso, h.grupo, COUNT(*) AS fa "
        "FROM trabajo.regausal r JOIN alumnos a ON a.numero = r.numero "
        "JOIN historia h ON h.numero = r.numero AND h.anno = r.anno AND COALESCE(h.estado, '') NOT IN ('T', "
        "'O') "
        "WHERE r.anno = ?");
    QVariantList values{s.anno};
    // The values list follows the placeholders in order: year, then the group when filtered, then
    // the month bounds.
    if (notJustified(kind)) {
        sql += QStringLiteral(" AND r.justifi = 0");
    } else {
        sql += QStringLiteral(" AND h.grupo = ?");
        values.append(s.group);
    }
    if (ofMonth(kind)) {
        const auto [from, to] = monthBounds(s.anno, s.month);
        sql += QStringLiteral(" AND r.f_ini >= ? AND r.f_ini < ?");
        values << from << to;
    }
    // The Spanish collation orders the name columns only.
    const QString collate = QStringLiteral(" COLLATE ") + QLatin1String(db::kSpanishCollation);
    sql += QStringLiteral(
        " GROUP BY r.numero, r.justifi, r.sesion, a.ape1, a.ape2, a.nomb, h.curso, h.grupo ORDER BY ");
    // A group listing sorts by name with justified rows first; the not-justified listing sorts by
    // group and course first.
    if (!notJustified(kind))
        sql +=
            QStringLiteral("a.ape1%1, a.ape2%1, a.nomb%1, r.numero, r.justifi DESC, r.sesion").arg(collate);
    else
        sql +=
            QStringLiteral("h.grupo, h.curso, a.ape1%1, a.ape2%1, a.nomb%1, r.numero, r.sesion").arg(collate);
    QSqlQuery q = db::run(db, sql, values);
    QList<Grouped> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toInt() != 0, q.value(2).toString(),
                     q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
                     q.value(6).toString(), q.value(7).toString(), q.value(8).toInt()});
    return rows;
}

RowSet groupedRows(const QList<Grouped>& rows) {
    RowSet set({QStringLiteral("numero"), QStringLiteral("justifi"), QStringLiteral("sesion"),
                QStringLiteral("ape1"), QStringLiteral("ape2"), QStringLiteral("nomb"),
                QStringLiteral("curso"), QStringLiteral("grupo"), QStringLiteral("fa")});
    for (const Grouped& g : rows)
        set.addRow({g.numero, g.justificada, g.sesion, g.ape1, g.ape2, g.nomb, g.curso, g.grupo, g.fa});
    return set;
}

// The totals per student: justified and not justified, per whole day, morning and afternoon; late
// arrivals are counted nowhere.
RowSet totalsPerStudent(const QList<Grouped>& rows) {
    // counts[0] holds justified and counts[1] not-justified absences, each indexed by period 1 to
    // 3.
    RowSet set(kCds99);
    int counts[2][3] = {};
    const Grouped* current = nullptr;
    int position = 0;
    const auto flush = [&] {
        if (!current)
            return;
        set.addRow({position, current->ape1 + u' ' + current->ape2 + QStringLiteral(", ") + current->nomb,
                    current->curso, countText(counts[0][0]), countText(counts[0][1]), countText(counts[0][2]),
                    countText(counts[1][0]), countText(counts[1][1]), countText(counts[1][2]), QString(),
                    current->numero, QString()});
        // Cleared after each student so the next one starts from zero.
        std::fill(&counts[0][0], &counts[0][0] + 6, 0);
    };
    for (const Grouped& row : rows) {
        // Works because the query's ORDER BY keeps each student's rows together; numero follows
        // the names, so two students with the same name still stay apart.
        if (current && current->numero != row.numero)
            flush();
        current = &row;
        ++position;
        // "R" converts to 0 and falls outside 1 to 3, so late arrivals add nowhere.
        const int period = row.sesion.toInt();
        if (period >= 1 && period <= 3)
            counts[row.justificada ? 0 : 1][period - 1] += row.fa;
    }
    flush();
    return set;
}

RowSet datedRows(const QSqlDatabase& db, const AbsenceListings::Selection& s, const QStringList& numbers,
                 Kind kind) {
    RowSet set(kCds99);
    // One query text, run once per student with the month bounds appended when needed.
    QString sql =
        QStringLiteral("SELECT f_ini, justifi, sesion, observa FROM trabajo.regausal WHERE numero = ? "
                       "AND anno = ?");
    QVariantList bounds;
    // The student's listing leaves out late arrivals.
    if (kind == Kind::Student)
        sql += QStringLiteral(" AND sesion IN ('1', '2', '3')");
    if (notJustified(kind))
        sql += QStringLiteral(" AND justifi = 0");
    if (ofMonth(kind)) {
        const auto [from, to] = monthBounds(s.anno, s.month);
        sql += QStringLiteral(" AND f_ini >= ? AND f_ini < ?");
        bounds << from << to;
    }
    sql += QStringLiteral(" ORDER BY f_ini");
    int position = 0;
    for (const QString& numero : numbers) {
        QSqlQuery q = db::run(db, sql, QVariantList{numero, s.anno} + bounds);
        while (q.next()) {
            // f_ini is read back as ISO text and shown as dd/MM/yyyy.
            const QDate day = QDate::fromString(q.value(0).toString(), Qt::ISODate);
            // The position runs on across all students, not per student.
            set.addRow({++position, day.toString(QStringLiteral("dd/MM/yyyy")),
                        yesNo(q.value(1).toInt() != 0), QString(), QString(), QString(), QString(), QString(),
                        QString(), duration(q.value(2).toString()), numero, q.value(3).toString()});
        }
    }
    return set;
}

} // namespace

std::optional<report::ReportDocument> AbsenceListings::prepare(Kind kind, QString* message) const {
    report::Report report(report::templatePath(templateName(kind)));
    report.setVariable(QStringLiteral("cabeza"), header(kind));
    switch (kind) {
    case Kind::GroupYearTotals:
    case Kind::GroupMonthTotals: {
        const QList<Grouped> rows = grouped(m_db, m_selection, kind);
        // An empty month stops with a message; an empty year goes on and prints the blank line
        // below.
        if (rows.isEmpty() && kind == Kind::GroupMonthTotals) {
            if (message)
                *message = QStringLiteral("No hay faltas del grupo en el mes");
            return std::nullopt;
        }
        RowSet totals = totalsPerStudent(rows);
        if (totals.rowCount() == 0) // the year's list of a group without absences prints one empty line
            totals.addRow({0, QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                           QString(), QString(), QString(), QString()});
        report.setDataset(QStringLiteral("frxDB99"), totals);
        report.setVariable(QStringLiteral("tutori"), tutor());
        break;
    }
    case Kind::GroupYearDates:
    case Kind::GroupMonthDates: {
        RowSet students({QStringLiteral("numero"), QStringLiteral("alu")});
        QStringList numbers;
        for (const GroupStudent& student : groupStudents(m_db, m_selection.anno, m_selection.group)) {
            students.addRow({student.numero, student.alu});
            numbers.append(student.numero);
        }
        // A group without students gives no document and no message.
        if (numbers.isEmpty())
            return std::nullopt;
        report.setDataset(QStringLiteral("frxDBa1"), students);
        report.setDataset(QStringLiteral("frxDBfalgrutot1"), datedRows(m_db, m_selection, numbers, kind));
        report.setVariable(QStringLiteral("tutori"), tutor());
        // Shows the "sinjustificar" object when the row's "curso" column, which holds yesNo, is
        // "NO".
        report.setEventHandler(QStringLiteral("fechaAntes"), [](report::ReportEvent& e) {
            e.object(QStringLiteral("sinjustificar")).visible =
                e.field(QStringLiteral("frxDBfalgrutot1"), QStringLiteral("curso")).toString() == u"NO";
        });
        break;
    }
    case Kind::Student:
        report.setDataset(QStringLiteral("frxDB99"),
                          datedRows(m_db, m_selection, {m_selection.numero}, Kind::Student));
        break;
    case Kind::NotJustifiedYearDates:
    case Kind::NotJustifiedMonthDates: {
        const QList<Grouped> rows = grouped(m_db, m_selection, kind);
        // An empty month listing still prints; only an empty year listing gives no document.
        if (rows.isEmpty() && kind == Kind::NotJustifiedYearDates)
            return std::nullopt;
        QStringList numbers;
        // Each student once, in the order of their first grouped row.
        for (const Grouped& row : rows)
            if (!numbers.contains(row.numero))
                numbers.append(row.numero);
        report.setDataset(QStringLiteral("frxDByy"), groupedRows(rows));
        report.setDataset(QStringLiteral("frxDBcdsnojus"), datedRows(m_db, m_selection, numbers, kind));
        break;
    }
    case Kind::NotJustifiedYearTotals:
    case Kind::NotJustifiedMonthTotals: {
        const QList<Grouped> rows = grouped(m_db, m_selection, kind);
        if (rows.isEmpty() && kind == Kind::NotJustifiedYearTotals)
            return std::nullopt;
        report.setDataset(QStringLiteral("frxDByy"), groupedRows(rows));
        break;
    }
    }
    return report.prepare();
}

// The student list of the collection sheet; the month variables are set only for the selected
// group's sheet.
report::ReportDocument AbsenceListings::prepare(Sheet sheet) const {
    report::Report report(report::templatePath(templateName(sheet)));
    RowSet rows({QStringLiteral("orden"), QStringLiteral("curso"), QStringLiteral("grupo"),
                 QStringLiteral("alumno"), QStringLiteral("control"), QStringLiteral("tutor")});
    int position = 0;
    for (const GroupStudent& student :
         groupStudents(m_db, m_selection.anno, m_selection.group, Enrolments::Every))
        rows.addRow({++position, student.curso, student.grupo, student.alu, QStringLiteral("0"), QString()});
    report.setDataset(QStringLiteral("frxDBcontrol1"), rows);
    // Starts a new page before any student whose control value is "1".
    report.setEventHandler(QStringLiteral("alumnoAntes"), [](report::ReportEvent& e) {
        if (e.field(QStringLiteral("frxDBcontrol1"), QStringLiteral("control")).toString() == u"1")
            e.newPageBefore();
    });
    if (sheet == Sheet::SelectedGroup) {
        // The calendar year of the month within the school year, shown with the month's name.
        const int year = AbsenceCalendar::yearOf(m_selection.anno, m_selection.month);
        const QStringList slots = AbsenceCalendar::collectionSlots(year, m_selection.month);
        report.setVariable(QStringLiteral("mes"), rutinas::nombreMes(m_selection.month) +
                                                      QStringLiteral("—") + QString::number(year));
        report.setVariable(QStringLiteral("gru"), m_selection.group);
        // Slot 0 goes to variable "a" and the following slots to "d2" up to "d27".
        for (int i = 0; i < slots.size(); ++i)
            report.setVariable(i == 0 ? QStringLiteral("a") : QStringLiteral("d%1").arg(i + 1), slots.at(i));
    }
    return report.prepare();
}

} // namespace tz::evaluation
