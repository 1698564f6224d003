#pragma once

#include "platform/db/database.h"
#include "supportplans/editor/planrecord.h"

#include <ostream>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

namespace tz::test {

// A group's plan file on disk, open with the plan file's schema.
class PlanFile {
public:
    explicit PlanFile(const QString& folder, const QString& name = QStringLiteral("PLAN_P5A.ABS"));

    const QString& path() const { return m_plans.ruta(); }
    QSqlDatabase db() const { return m_plans.db(); }
    tz::supportplans::PlanDatabase& plans() { return m_plans; }

    // Rows of a table matching `where` (SQL with bound values).
    int count(const QString& table, const QString& where = QStringLiteral("1"),
              const QVariantList& values = {}) const;

private:
    tz::supportplans::PlanDatabase m_plans;
};

// The school tables the plan windows read (students, teachers, the centre), in memory.
class PlanSchool {
public:
    PlanSchool();
    ~PlanSchool();
    QSqlDatabase db() const { return m_db; }

private:
    QString m_connection;
    QSqlDatabase m_db;
};

} // namespace tz::test

namespace tz::supportplans {
inline void PrintTo(const AreaPlan& area, std::ostream* out) {
    *out << '{' << area.materia.toStdString() << " | " << area.plan.toStdString() << " | "
         << area.profesor.toStdString() << '}';
}
} // namespace tz::supportplans
