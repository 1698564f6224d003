#include "lastyearplans.h"

#include "platform/db/database.h"
#include "supportplans/editor/planfilestate.h"

namespace tz::supportplans::lastyear {

using editor::AreaPlan;
using editor::kSectionCount;
using editor::PlanKey;
using editor::Sections;

QList<StoredPlan> plansOf(const QSqlDatabase& lastYear, const QString& numero) {
    QSqlQuery rows = db::run(
        lastYear, QStringLiteral("SELECT anno, tipo FROM planeslomloe WHERE numero = ? ORDER BY rowid"),
        {numero});
    QList<StoredPlan> plans;
    while (rows.next()) {
        const QString tipo = rows.value(1).toString();
        plans.append({rows.value(0).toString(), tipo, editor::planLiteral(tipo)});
    }
    return plans;
}

Sections sectionsOf(const QSqlDatabase& lastYear, const PlanKey& key) {
    Sections sections;
    QSqlQuery row =
        db::run(lastYear,
                QStringLiteral("SELECT T1, T2, T3, T4, T5, T6, T7, T8 FROM planeslomloe "
                               "WHERE anno = ? AND numero = ? AND tipo = ? ORDER BY rowid LIMIT 1"),
                {key.anno, key.numero, key.tipo});
    if (row.next())
        for (int i = 0; i < kSectionCount; ++i)
            sections[size_t(i)] = row.value(i).toString();
    return sections;
}

QList<AreaPlan> areasOf(const QSqlDatabase& lastYear, const QString& anno, const QString& numero) {
    QSqlQuery rows = db::run(lastYear,
                             QStringLiteral("SELECT materia, plan, profesor FROM planmatelomloe "
                                            "WHERE anno = ? AND numero = ? ORDER BY rowid"),
                             {anno, numero});
    QList<AreaPlan> areas;
    while (rows.next())
        areas.append({rows.value(0).toString(), rows.value(1).toString(), rows.value(2).toString()});
    return areas;
}

CopyOutcome copyPlan(const QSqlDatabase& lastYear, const PlanKey& from, const QSqlDatabase& current,
                     const QString& currentPath, const QString& currentYear) {
    const QString& numero = from.numero;
    QSqlQuery existing = db::run(current,
                                 QStringLiteral("SELECT 1 FROM planeslomloe WHERE anno = ? AND numero = ? "
                                                "AND tipo = ? LIMIT 1"),
                                 {currentYear, numero, from.tipo});
    if (existing.next())
        return CopyOutcome::AlreadyExists;

    const Sections sections = sectionsOf(lastYear, from);
    const QList<AreaPlan> areas =
        editor::isRecoveryPlan(from.tipo) ? areasOf(lastYear, from.anno, numero) : QList<AreaPlan>();

    db::Transaction transaction(current);
    QVariantList values{currentYear, numero, from.tipo};
    for (const QString& text : sections)
        values << text;
    db::run(current,
            QStringLiteral("INSERT INTO planeslomloe (anno, numero, tipo, T1, T2, T3, T4, T5, T6, T7, T8) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values);
    if (editor::isRecoveryPlan(from.tipo)) {
        db::run(current, QStringLiteral("DELETE FROM planmatelomloe WHERE anno = ? AND numero = ?"),
                {currentYear, numero});
        for (const AreaPlan& area : areas)
            db::run(current,
                    QStringLiteral("INSERT INTO planmatelomloe (anno, numero, materia, plan, profesor) "
                                   "VALUES (?, ?, ?, ?, '')"),
                    {currentYear, numero, area.materia, area.plan});
    }
    QSqlQuery enrolled = db::run(current,
                                 QStringLiteral("SELECT 1 FROM vdraluproB WHERE anno = ? AND numero = ? "
                                                "AND clave = ? LIMIT 1"),
                                 {currentYear, numero, from.tipo});
    if (!enrolled.next())
        db::run(current, QStringLiteral("INSERT INTO vdraluproB (anno, numero, clave) VALUES (?, ?, ?)"),
                {currentYear, numero, from.tipo});
    transaction.commit();
    editor::markPlanFileEdited(currentPath);
    return CopyOutcome::Copied;
}

} // namespace tz::supportplans::lastyear
