#pragma once

#include "demoschool.h"
#include "platform/dbf/dbf.h"

#include <QMap>
#include <QString>

namespace tz::demo {

class DemoRandom;

// The plain tables of a demo school, before anything is enciphered.
struct BuiltSchool {
    QMap<QString, dbf::Table> tables; // by file name of the school table list ("Alumnos.dbf")
    QString centreCode;
    QString centreName;
    QString schoolYear; // the current one, "2026/2027"

    // Teachers to sign in with, one per role.
    QString tutorDni; // tutor of an ordinary primary group of the current year
    QString tutorGroup;
    QString mixedGroup; // a group holding pupils of two courses
    QString mixedGroupTutorDni;
    QString preschoolTutorDni;
    QString preschoolGroup;
    QString specialistDni; // physical education: many groups, no tutorship
    QString directorDni;
    QString headOfStudiesDni;
    QString secretaryDni;

    QMap<QString, DniForm> dniForms; // plain DNI -> how it is delivered
};

// Builds a school of about `students` current students (at least 20) from the random source. Its
// tables include the optional record-number and school-book tables; a rural grouped school
// (`ruralGrouped`: centre type "021") also has its units and their group letters (`lcra`, `letracra`).
// None of these draws from the random source, so the other tables are the same either way.
BuiltSchool buildSchool(int students, DemoRandom& random, bool ruralGrouped = false);

} // namespace tz::demo
