#pragma once

#include <QString>
#include <QStringList>

// The codes the school tables share and what they stand for.
namespace tz::data::codes {

// Keys of the settings table `claves`.
namespace claves {
inline constexpr auto kSchoolYear = "LASTOPI1";  // valor: "2026/2027"
inline constexpr auto kCentre = "XNUM";          // codigo: the centre's 8 digits
inline constexpr auto kOptionalArea = "OPTAST";  // valor: "SI <name>" or "NO"
inline constexpr auto kScope = "AMBITO";         // valor: as OPTAST
inline constexpr auto kClientMode = "CLIENTE";   // valor "1": grading per subject
inline constexpr auto kServerBackups = "VERFTP"; // valor "N": no automatic backups
inline constexpr auto kLastBackup = "LASTBCK";
inline constexpr auto kLastFullBackup = "LASTBCK2";
inline constexpr auto kLastUpdate = "LASTUPD";
} // namespace claves

// The start year of a school year ("2023" for "2023/2024"): the key of the tables that keep years
// in four characters and of the exchange file names.
QString startYear(const QString& schoolYear);

// The stage of a course: its first character ("I", "P", "S"; "E" for "EE").
QString stageOfCourse(const QString& curso);

// "PRIMERA", "SEGUNDA", "TERCERA", "CUARTA", "FINAL", "EXTRAORDINARIA" for "1", "2", "3", "4", "F",
// "R"; empty for anything else.
QString evaluationName(const QString& nEval);

// "Insuficiente" ... "Sobresaliente" for "IN" ... "SB", "No Presentado" for "NP"; empty otherwise.
QString gradeName(const QString& grade);

// "Refuerzo", "Adaptación curricular significativa" ... for the measure codes; empty otherwise.
QString measureName(const QString& measure);

// The mark of an area that the student does not take; never overwritten.
inline QString notTaken() {
    return QStringLiteral("**");
}

// Enrolment states left out of every group list and count.
inline bool countsInGroup(const QString& estado) {
    return estado != u"T" && estado != u"O";
}

// "PÚBLICO" or "CONCERTADO" for the ownership code of the centre.
QString ownershipName(const QString& tipocen);

} // namespace tz::data::codes
