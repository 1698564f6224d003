#pragma once

#include "exchange/databasesyncstate.h"
#include "plantexts.h"
#include "supportplans/plandatabase.h"

#include <array>
#include <QList>
#include <QString>

namespace tz::supportplans::editor {

// Which plan: the four-digit start year, the student number and the plan type ("102", "103", "104").
struct PlanKey {
    QString anno;
    QString numero;
    QString tipo;
};

// An area slot on screen is an area plan: an empty `materia` is no area chosen, an empty
// `profesor` no teacher.
using tz::supportplans::AreaPlan;
using Sections = std::array<QString, kSectionCount>;
using AreaSlots = std::array<AreaPlan, kAreaSlots>;

// A plan counts as blank when every section is empty once blanks and control characters are
// trimmed, and every area text is empty as it stands (a text of blanks is content).
bool isBlank(const Sections& sections, const AreaSlots& areas);

// The incomplete area slots (1 to 8), in order: an area with no text (blanks do not count), or a
// text (blanks included) with no area. "GUARDAR" stores no area plan while one is left.
QList<int> incompleteSlots(const AreaSlots& areas);

// The plan the editor works on, in the group's plan file: found or created when the editor opens,
// saved on "GUARDAR", and removed again on "SALIR" when this opening created it and nothing was ever
// stored in it. Every committed write marks the plan file as holding edits not yet sent (the file does
// so itself, in the same statement); a plan that came and went untouched leaves that mark as it was.
//
// A session's end stores the screen with keep(): nobody is there to complete an area slot, so the
// incomplete ones are stored among the complete ones, in their order, and the next opening shows
// them again where the editor names them as incomplete.
class PlanRecord {
public:
    PlanRecord(PlanDatabase& plans, PlanKey key);

    // Finds the plan; when there is none, creates it empty at once. Throws tz::Error.
    void open();
    bool existedOnOpening() const { return m_existed; }
    bool createdHere() const { return m_created; }
    const PlanKey& key() const { return m_key; }

    // What is stored now.
    Sections storedSections() const;
    // The student's area plans of the year in the file's order (all of them, also beyond the eighth).
    QList<AreaPlan> storedAreas() const;

    enum class Outcome { Saved, Blank, AreaIncomplete };
    struct SaveResult {
        Outcome outcome = Outcome::Saved;
        // AreaIncomplete: the first slot (1 to 8) with an area and no text (blanks do not count), or
        // with a text (blanks included) and no area.
        int slot = 0;
    };
    // "GUARDAR": a blank plan writes nothing. Otherwise the sections are written; for a recovery plan
    // whose area slots are all complete (or empty), the student's area rows are then replaced by the
    // chosen slots in one transaction, keeping rows beyond the eighth that the editor cannot show.
    // An incomplete slot leaves the area rows as they were. Throws tz::Error on a database error
    // (the area rows then stay as they were).
    SaveResult save(const Sections& sections, const AreaSlots& areas);
    // The session's end: as save(), but an incomplete area slot stops nothing. The area rows become
    // every slot that holds an area or a text, complete or not, in slot order (then the rows beyond the
    // eighth), so that no typed text is lost; the outcome is Saved or Blank. Throws tz::Error.
    SaveResult keep(const Sections& sections, const AreaSlots& areas);

    // "SALIR": removes the plan when this opening created it and nothing is stored in it. Returns
    // true when it was removed. Throws tz::Error.
    bool leave();

    static QString incompleteAreaMessage(int slot);

private:
    enum class Incomplete { Stop, Keep };
    SaveResult write(const Sections& sections, const AreaSlots& areas, Incomplete incomplete);

    PlanDatabase& m_plans;
    PlanKey m_key;
    bool m_existed = false;
    bool m_created = false;
    bool m_savedHere = false;
    exchange::DatabaseSyncState m_stateBefore;
    QList<AreaPlan> m_beyondSlots;
};

} // namespace tz::supportplans::editor
