#pragma once

#include "platform/report/reportdocument.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace tz::students::cards {

// A student's record card as the card template reads it (dataset "Fichalu"): the personal data, the
// guardians, the addresses, and the enrolment of the school year with its languages, religion and
// services, the codes turned into names. Each value is cut to the length the card gives its field.
// A student without a religion or values option in the year gets "ATENCIÓN EDUCATIVA".
struct CardOptions {
    QString title;          // the card's heading
    bool commaName = false; // "APE1 APE2, NOMB" rather than "APE1 APE2 NOMB"
};
QVariantMap card(const QSqlDatabase& db, const QString& schoolYear, const QString& numero,
                 const CardOptions& options);

// The heading of one student's card by sex: "FICHA DEL ALUMNO" ("H"), "FICHA DE LA ALUMNA" ("M"),
// none otherwise.
QString titleBySex(const QString& sexo);

// The cards of the chosen students of the school year, in Spanish surname and name order whatever the
// order of choosing, numbered from 1 (`orden`).
QList<QVariantMap> groupCards(const QSqlDatabase& db, const QString& schoolYear, const QStringList& numeros);

// The students of the school year with an enrolment not in state "T" or "O" (in `grupo` only, when
// given), in Spanish order of `alu` ("APE1 APE2, NOMB"): alu, xfotosn, etapa, curso, grupo, numero, anno.
QList<QVariantMap> yearStudents(const QSqlDatabase& db, const QString& schoolYear, const QString& grupo = {});

// The groups of `scope` with a student in the school year, in Spanish order.
QStringList scopeGroups(const QSqlDatabase& db, const QString& schoolYear, const QStringList& scope);

// The reports: the cards (one page each), the group's photo authorisations, both throwing tz::Error
// when they cannot be prepared.
report::ReportDocument printCards(const QList<QVariantMap>& cards);
report::ReportDocument printPhotoAuthorisations(const QList<QVariantMap>& students, const QString& grupo);

} // namespace tz::students::cards
