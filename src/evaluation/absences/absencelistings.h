#pragma once

#include "platform/report/reportdocument.h"

#include <optional>
#include <QSqlDatabase>
#include <QString>

namespace tz::evaluation {

// The absence listings of the register and its monthly collection sheet, prepared from `regausal`
// and the group's students. The group listings cover the group; the not-justified ones every student
// the register holds absences of. Students are joined through their enrolment of the school year
// that is not "T" or "O", so that none is counted twice.
class AbsenceListings {
public:
    enum class Kind {
        GroupYearTotals,         // "POR GRUPO  (TOTAL CURSO)"
        GroupMonthTotals,        // "DE UN GRUPO (TOTAL MES)"
        GroupYearDates,          // "DE UN GRUPO TODAS (por fechas)"
        GroupMonthDates,         // "POR GRUPO MES (por fechas)"
        Student,                 // "DE ALUMNO (con fechas)"
        NotJustifiedYearDates,   // "NO JUSTIFICADAS (Todas con fechas)"
        NotJustifiedMonthDates,  // "NO JUSTIFICADAS (En el MES con fechas)"
        NotJustifiedYearTotals,  // "NO JUSTIFICADAS (Total todo el curso)"
        NotJustifiedMonthTotals, // "NO JUSTIFICADAS (Total en el MES)"
    };
    enum class Sheet {
        School,        // "Modelo 1 (escuela)": 31 day columns
        SelectedGroup, // "Grupo seleccionado": the month's working days
    };

    struct Selection {
        QString anno;   // school year "2026/2027"
        QString group;  // the tutor's group
        int month = 0;  // the month the calendar shows
        QString numero; // the selected student
        QString alumno; // and its name as the list shows it
    };

    AbsenceListings(QSqlDatabase db, Selection selection);

    // The template of a listing ("absences/frxfalgrutot").
    static QString templateName(Kind kind);
    static QString templateName(Sheet sheet);
    // The page header of a listing.
    QString header(Kind kind) const;

    // The listing's pages; nothing when it prints nothing, with `message` set when the user is to be
    // told why ("No hay faltas del grupo en el mes"). Throws tz::Error when it cannot be prepared.
    std::optional<report::ReportDocument> prepare(Kind kind, QString* message = nullptr) const;
    report::ReportDocument prepare(Sheet sheet) const;

    // The tutor of the group in the school year (`grupos.xtutor`), empty when none.
    QString tutor() const;

private:
    QSqlDatabase m_db;
    Selection m_selection;
};

} // namespace tz::evaluation
