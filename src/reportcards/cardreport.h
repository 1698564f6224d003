#pragma once

#include "platform/report/report.h"
#include "reportcards/reportcard.h"

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace tz::report {
class ReportDocument;
}

namespace tz::reportcards {

// What the cards print besides the students' own data: the centre, the tutor, the date.
struct CardHeader {
    QString deno;    // the centre's name
    QString loca;    // the centre's town, for the date line
    QString tutor;   // the group tutor's full name
    QString visita;  // the tutor's visiting hours
    QDate fecha;     // the print date
    QByteArray logo; // the centre's logo picture, or empty
    // Reads the centre's name, town and logo from the school tables (`d_gene`, `vdrescudologo`).
    static CardHeader fromSchool(const QSqlDatabase& db);
    // The tutor of the group in the year and the group's visiting hours (empty without a tutor).
    void readTutor(const QSqlDatabase& db, const QString& group, const QString& startYear);
};

// The report of a run of cards in the template its options choose, with every dataset and variable
// it asks for. `template` names the report ("frxPrimaria" ... "frxeso3").
tz::report::Report cardReport(const CardRun& run, const CardScope& scope, const CardHeader& header);

// The cards in one document, one page (or more) per student.
tz::report::ReportDocument prepareCards(const CardRun& run, const CardScope& scope, const CardHeader& header);

// One PDF file per card in `folder`, named after the student ("ape1 ape2, nomb.pdf", made safe for a
// file name); when two cards would share a name, the later one adds its student number. A card that
// cannot be prepared or written is listed in `failed` with the reason; the others are written.
struct PdfRun {
    QStringList files;  // written, full paths
    QStringList failed; // "alumno: reason"
};
PdfRun writeCardPdfs(const CardRun& run, const CardScope& scope, const CardHeader& header,
                     const QString& folder);

// The closing message of a PDF run: how many cards were written where, and which failed.
QString pdfRunMessage(const PdfRun& result, const QString& folder);

} // namespace tz::reportcards
