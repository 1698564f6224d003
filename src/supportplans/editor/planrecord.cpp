#include "planrecord.h"

#include "planfilestate.h"
#include "platform/db/database.h"

namespace tz::supportplans::editor {

namespace {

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

QString sectionColumns() {
    QStringList columns;
    for (int i = 1; i <= kSectionCount; ++i)
        columns << QStringLiteral("T%1").arg(i);
    return columns.join(u',');
}

bool areaChosen(const AreaPlan& area) {
    return !area.materia.isEmpty();
}
bool areaWritten(const AreaPlan& area) {
    return !area.plan.trimmed().isEmpty();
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

PlanRecord::PlanRecord(const QSqlDatabase& plans, QString databasePath, PlanKey key)
    : m_db(plans), m_path(std::move(databasePath)), m_key(std::move(key)) {}

bool PlanRecord::locate() const {
    QSqlQuery found = db::run(m_db,
                              QStringLiteral("SELECT 1 FROM planeslomloe WHERE anno = ? AND numero = ? "
                                             "AND tipo = ? LIMIT 1"),
                              {m_key.anno, m_key.numero, m_key.tipo});
    return found.next();
}

void PlanRecord::open() {
    m_existed = locate();
    if (isRecoveryPlan(m_key.tipo))
        m_beyondSlots = storedAreas().mid(kAreaSlots);
    if (m_existed)
        return;
    m_unsentBefore = planFileUnsent(m_path);
    db::Transaction transaction(m_db);
    db::run(m_db,
            QStringLiteral("INSERT INTO planeslomloe (anno, numero, tipo, %1) "
                           "VALUES (?, ?, ?, '', '', '', '', '', '', '', '')")
                .arg(sectionColumns()),
            {m_key.anno, m_key.numero, m_key.tipo});
    transaction.commit();
    m_created = true;
    markEdited();
}

Sections PlanRecord::storedSections() const {
    Sections sections;
    QSqlQuery row = db::run(m_db,
                            QStringLiteral("SELECT %1 FROM planeslomloe WHERE anno = ? AND numero = ? "
                                           "AND tipo = ? ORDER BY rowid LIMIT 1")
                                .arg(sectionColumns()),
                            {m_key.anno, m_key.numero, m_key.tipo});
    if (row.next())
        for (int i = 0; i < kSectionCount; ++i)
            sections[size_t(i)] = row.value(i).toString();
    return sections;
}

QList<AreaPlan> PlanRecord::storedAreas() const {
    QList<AreaPlan> areas;
    QSqlQuery rows = db::run(m_db,
                             QStringLiteral("SELECT materia, plan, profesor FROM planmatelomloe "
                                            "WHERE anno = ? AND numero = ? ORDER BY rowid"),
                             {m_key.anno, m_key.numero});
    while (rows.next())
        areas.append({rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString()});
    return areas;
}

QString PlanRecord::incompleteAreaMessage(int slot) {
    return QStringLiteral("Falta de completar el contenido del plan o el nombre de la materia %1").arg(slot);
}

PlanRecord::SaveResult PlanRecord::save(const Sections& sections, const AreaSlots& areas) {
    if (isBlank(sections, areas))
        return {Outcome::Blank};

    {
        db::Transaction transaction(m_db);
        QVariantList values;
        for (const QString& text : sections)
            values << text;
        QVariantList key{m_key.anno, m_key.numero, m_key.tipo};
        QSqlQuery updated = db::run(m_db,
                                    QStringLiteral("UPDATE planeslomloe SET T1 = ?, T2 = ?, T3 = ?, T4 = ?, "
                                                   "T5 = ?, T6 = ?, T7 = ?, T8 = ? "
                                                   "WHERE anno = ? AND numero = ? AND tipo = ?"),
                                    values + key);
        if (updated.numRowsAffected() == 0)
            db::run(m_db,
                    QStringLiteral("INSERT INTO planeslomloe (anno, numero, tipo, %1) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                        .arg(sectionColumns()),
                    key + values);
        transaction.commit();
    }
    m_savedHere = true;
    markEdited();

    if (!isRecoveryPlan(m_key.tipo))
        return {Outcome::Saved};

    for (int slot = 0; slot < kAreaSlots; ++slot) {
        const AreaPlan& area = areas[size_t(slot)];
        // A slot without an area must be empty: even blanks alone are a text that belongs nowhere.
        if (areaChosen(area) ? !areaWritten(area) : !area.plan.isEmpty())
            return {Outcome::AreaIncomplete, slot + 1};
    }
    try {
        db::Transaction transaction(m_db);
        db::run(m_db, QStringLiteral("DELETE FROM planmatelomloe WHERE anno = ? AND numero = ?"),
                {m_key.anno, m_key.numero});
        auto insert = [&](const AreaPlan& area) {
            db::run(m_db,
                    QStringLiteral("INSERT INTO planmatelomloe (anno, numero, materia, plan, profesor) "
                                   "VALUES (?, ?, ?, ?, ?)"),
                    {m_key.anno, m_key.numero, area.materia, area.plan, area.profesor});
        };
        for (const AreaPlan& area : areas)
            if (areaChosen(area) && areaWritten(area))
                insert(area);
        for (const AreaPlan& area : std::as_const(m_beyondSlots))
            insert(area);
        transaction.commit();
    } catch (const Error& error) {
        throw Error(QStringLiteral("Error al insertar registros en la tabla planmatelomloe.\n\n%1")
                        .arg(error.message()));
    }
    markEdited();
    return {Outcome::Saved};
}

bool PlanRecord::leave() {
    if (!m_created)
        return false;
    const Sections stored = storedSections();
    for (const QString& text : stored)
        if (!trimmedSection(text).isEmpty())
            return false;
    if (!storedAreas().isEmpty())
        return false;

    db::Transaction transaction(m_db);
    db::run(m_db, QStringLiteral("DELETE FROM planeslomloe WHERE anno = ? AND numero = ? AND tipo = ?"),
            {m_key.anno, m_key.numero, m_key.tipo});
    transaction.commit();
    m_created = false;
    if (!m_savedHere && !m_unsentBefore) {
        // Only the empty row of this opening came and went: the file holds what it held before, so it
        // is as much in step with the server as it was.
        markPlanFileInStep(m_path);
    } else {
        markEdited();
    }
    return true;
}

void PlanRecord::markEdited() {
    markPlanFileEdited(m_path);
}

} // namespace tz::supportplans::editor
