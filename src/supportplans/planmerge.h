#pragma once

#include <QString>

namespace tz::supportplans {

// What a merge took from the other copy.
struct ResultadoMezcla {
    int planes = 0;        // plans added, replaced or deleted
    int areas = 0;         // students whose set of area plans was added or replaced
    int inscripciones = 0; // enrolments added or withdrawn

    bool cambiado() const { return planes + areas + inscripciones > 0; }
};

// Merges another copy of a group's plan file (the server's) into the local file, in one transaction
// on the local file; the other copy is only read.
//
// Each plan, each student's set of area plans and each enrolment is one unit, and both files know
// when each unit last changed (the files' change times, withdrawals and deletions included). For every
// unit the copy that changed it last wins, whole: so plans that two teachers edited in turn, or that
// only one of them edited, keep the latest texts; a withdrawal made after an enrolment stays a
// withdrawal, and an enrolment made after a withdrawal stays an enrolment. A unit that neither file
// has a change time for is only added when missing. A tie keeps the local unit.
//
// Opens its own connections: it runs in whichever thread calls it. Throws tz::Error (with the local
// file as it was) when either file is not a plan file or cannot be written.
ResultadoMezcla mezclaPlanes(const QString& ficheroLocal, const QString& otraCopia);

} // namespace tz::supportplans
