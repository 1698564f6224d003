/*
 * Keeps one plan in the plan file in step with the editor's screen. open() finds the plan or
 * inserts an empty one, first remembering the file's sync state. write() stores the sections and,
 * for recovery plans, replaces the student's area rows with the filled slots plus the rows past
 * the eighth that were read on opening. leave() deletes a plan this opening created that still
 * holds nothing, and restores the earlier sync state when nothing was saved here.
 */
#include "planrecord.h"

#include "platform/db/database.h"
#include "platform/sys/error.h"

namespace tz::supportplans::editor {

namespace {

// Trims by code point: every character up to U+0020 counts as blank, so control characters go
// along with spaces, and "\t x \n" gives "x".
QString trimmedSection(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c.unicode() <= 0x20; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

bool areaChosen(const AreaPlan& area) {
    return !area.materia.isEmpty();
}
bool areaWritten(const AreaPlan& area) {
    return !area.plan.trimmed().isEmpty();
}
// A slot without an area must be empty: even blanks alone are a text that belongs nowhere.
bool areaIncomplete(const AreaPlan& area) {
    // An area whose plan is "  " is incomplete because its trimmed text is empty. A plan of "  "
    // with no area is incomplete too. No area and "" is an empty slot.
    return areaChosen(area) ? !areaWritten(area) : !area.plan.isEmpty();
}

} // namespace

bool isBlank(const Sections& sections, const AreaSlots& areas) {
    for (const QString& text : sections)
        if (!trimmedSection(text).isEmpty())
            return false;
    for (const AreaPlan& area : areas)
        if (!area.plan.isEmpty())
            return false;
    return true;
}

QList<int> incompleteSlots(const AreaSlots& areas) {
    QList<int> slots;
    for (int slot = 0; slot < kAreaSlots; ++slot)
        if (areaIncomplete(areas[size_t(slot)]))
            slots.append(slot + 1);
    return slots;
}

PlanRecord::PlanRecord(PlanDatabase& plans, PlanKey key) : m_plans(plans), m_key(std::move(key)) {}

void PlanRecord::open() {
    m_existed = m_plans.plan(m_key.anno, m_key.numero, m_key.tipo).has_value();
    // Rows beyond the eighth are read before anything is written, so write() can append them again
    // after replacing the rows the screen shows.
    if (isRecoveryPlan(m_key.tipo))
        m_beyondSlots = storedAreas().mid(kAreaSlots);
    if (m_existed)
        return;
    // The state is captured before the insert marks the file unsent, so that leave() can put it
    // back.
    m_stateBefore = exchange::DatabaseSyncState::read(m_plans.db());
    m_plans.guardaPlan(Plan{m_key.anno, m_key.numero, m_key.tipo, {}});
    m_created = true;
}

Sections PlanRecord::storedSections() const {
    Sections sections;
    if (const std::optional<Plan> plan = m_plans.plan(m_key.anno, m_key.numero, m_key.tipo))
        std::copy_n(plan->textos.begin(), kSectionCount, sections.begin());
    return sections;
}

QList<AreaPlan> PlanRecord::storedAreas() const {
    return m_plans.materias(m_key.anno, m_key.numero);
}

QString PlanRecord::incompleteAreaMessage(int slot) {
    return QStringLiteral("Falta de completar el contenido del plan o el nombre de la materia %1").arg(slot);
}

PlanRecord::SaveResult PlanRecord::save(const Sections& sections, const AreaSlots& areas) {
    return write(sections, areas, Incomplete::Stop);
}

PlanRecord::SaveResult PlanRecord::keep(const Sections& sections, const AreaSlots& areas) {
    return write(sections, areas, Incomplete::Keep);
}

PlanRecord::SaveResult PlanRecord::write(const Sections& sections, const AreaSlots& areas,
                                         Incomplete incomplete) {
    if (isBlank(sections, areas))
        return {Outcome::Blank};

    // T9 to T11 are never edited here: they keep what the file holds.
    Plan plan = m_plans.plan(m_key.anno, m_key.numero, m_key.tipo)
                    .value_or(Plan{m_key.anno, m_key.numero, m_key.tipo, {}});
    // Only the first kSectionCount texts are overwritten; the later ones come from the stored
    // plan, or stay empty for a new one.
    std::copy(sections.begin(), sections.end(), plan.textos.begin());
    m_plans.guardaPlan(plan);
    // This is set before the area check, so leave() also treats an area-incomplete result as a
    // save.
    m_savedHere = true;

    if (!isRecoveryPlan(m_key.tipo))
        return {Outcome::Saved};

    if (const QList<int> left = incompleteSlots(areas); !left.isEmpty() && incomplete == Incomplete::Stop)
        return {Outcome::AreaIncomplete, left.front()};
    QList<AreaPlan> rows;
    // keep() reaches this point with incomplete slots as well; only slots with neither an area nor
    // a text are dropped, and the rest keep their slot order.
    for (const AreaPlan& area : areas)
        if (areaChosen(area) || !area.plan.isEmpty())
            rows.append(area);
    try {
        m_plans.guardaMaterias(m_key.anno, m_key.numero, rows + m_beyondSlots);
    } catch (const Error& error) {
        throw Error(QStringLiteral("Error al insertar registros en la tabla planmatelomloe.\n\n%1")
                        .arg(error.message()));
    }
    return {Outcome::Saved};
}

bool PlanRecord::leave() {
    if (!m_created)
        return false;
    const std::optional<Plan> stored = m_plans.plan(m_key.anno, m_key.numero, m_key.tipo);
    // The plan stays if any section holds text or if the student has any area row for that year,
    // whichever plan wrote it.
    if (stored && !stored->seccionesEnBlanco())
        return false;
    if (!storedAreas().isEmpty())
        return false;

    db::Transaction transaction(m_plans.db());
    m_plans.borraPlan(m_key.anno, m_key.numero, m_key.tipo);
    // Only the empty plan of this opening came and went: the file holds what it held before, so it
    // is as much in step with the server as it was.
    if (!m_savedHere)
        m_stateBefore.write(m_plans.db());
    transaction.commit();
    m_created = false;
    return true;
}

} // namespace tz::supportplans::editor
