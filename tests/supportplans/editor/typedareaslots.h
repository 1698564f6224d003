#pragma once

// The area slots of a recovery plan as a teacher may leave them when the session ends, and how they
// are typed into the plan editor: for the editor's tests and the support hub's.

#include "supportplans/editor/tfrmplaneslomloe.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <vector>

namespace tz::test {

struct SlotState {
    const char* name;
    QList<tz::supportplans::AreaPlan> slots; // slots 1, 2, ...
    QList<int> incomplete;                   // the slots "GUARDAR" would refuse
};

// All complete; one complete and one area without text; one text without an area; a missing teacher.
// The complete slots carry about 3,000 characters, as pasted from another document.
inline const std::vector<SlotState>& slotStates() {
    using tz::supportplans::AreaPlan;
    static const QString pasted =
        QStringLiteral("Necesita apoyo en el cálculo mental y las tablas. ").repeated(60);
    static const AreaPlan complete{QStringLiteral("Matemáticas"), pasted, QStringLiteral("22222222B")};
    static const std::vector<SlotState> states{
        {"AllComplete",
         {complete, {QStringLiteral("Música"), QStringLiteral("Ritmo y canto"), QStringLiteral("11111111A")}},
         {}},
        {"OneCompleteOneAreaWithoutText", {complete, {QStringLiteral("Música"), QString(), QString()}}, {2}},
        {"OneTextWithoutAnArea",
         {{QString(), QStringLiteral("Escrito antes de elegir el área"), QString()},
          {QStringLiteral("Música"), QStringLiteral("Ritmo"), QStringLiteral("11111111A")}},
         {1}},
        {"MissingTeacher", {{QStringLiteral("Matemáticas"), pasted, QString()}}, {}},
    };
    return states;
}

// The same slots with the two teachers of another school: "11111111A" becomes `first`, "22222222B"
// `second`.
inline SlotState withTeachers(SlotState state, const QString& first, const QString& second) {
    for (tz::supportplans::AreaPlan& area : state.slots) {
        if (area.profesor == u"11111111A")
            area.profesor = first;
        else if (area.profesor == u"22222222B")
            area.profesor = second;
    }
    return state;
}

// Chooses each slot's area and teacher (by DNI, one of the school's active teachers) and pastes its
// text, as a teacher does.
inline void typeSlots(Tfrmplaneslomloe& window, const SlotState& state) {
    for (int slot = 0; slot < state.slots.size(); ++slot) {
        const tz::supportplans::AreaPlan& area = state.slots.at(slot);
        if (!area.materia.isEmpty())
            window.areaLists[size_t(slot)]->setCurrentIndex(
                window.areaLists[size_t(slot)]->findText(area.materia));
        if (!area.profesor.isEmpty())
            window.teacherLists[size_t(slot)]->setCurrentIndex(
                window.teacherLists[size_t(slot)]->findData(area.profesor));
        if (!area.plan.isEmpty()) {
            QGuiApplication::clipboard()->setText(area.plan);
            window.areaTexts[size_t(slot)]->paste();
        }
    }
}

} // namespace tz::test
